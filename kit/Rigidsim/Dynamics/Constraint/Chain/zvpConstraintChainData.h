#pragma once

// Data of a chain of bodies solved as one block: one record per link between
// neighbouring bodies. The solver reaches it through its bridge atom; the
// chain instance lists the bodies.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>

class zvpConstraintChainData : public zvpConstraintData
{
public:
    zvpConstraintChainData() = default;
    explicit zvpConstraintChainData(zvFinishFlag) {}

    /// The number of link records.
    virtual int getNumConstraintInfos() const = 0;
};

/// What every chain data class shares: the bridge atom pointing back at the data and the
/// answers that follow from it.
template <class INFO> class zvpConstraintChainDataBase : public zvpConstraintChainData
{
public:
    zvpConstraintChainDataBase() { m_atoms.m_bridgeAtom.init(this); }
    /// Installs the tables only; the loader keeps every other byte.
    explicit zvpConstraintChainDataBase(zvFinishFlag flag) : zvpConstraintChainData(flag) {}
    /// After the bytes of a loaded object are back: the bridge points at the data again.
    void finishLoaded(int) { m_atoms.m_bridgeAtom.init(this); }

    int getNumConstraintInfos() const override { return m_infos.getSize(); }
    zvBool isValid() const override { return true; }

    zvpBridgeAtoms m_atoms;
    zvArray<INFO> m_infos;

protected:
    /// The schema, result and temp sizes of n links; the atoms are the bridge.
    void fillConstraintInfo(int schemaBytes, int numResults, ConstraintInfo& infoOut) const
    {
        infoOut.m_maxSizeOfSchema = 0;
        infoOut.m_sizeOfSchemas = schemaBytes;
        infoOut.m_numSolverResults = numResults;
        infoOut.m_numSolverElemTemps = numResults;
        infoOut.m_atoms = m_atoms.getAtoms();
        infoOut.m_sizeOfAllAtoms = sizeof(zvpBridgeAtoms);
    }
};
