#pragma once

// The bridge atom: for data classes that keep their parameters outside atoms,
// the atom walk calls the bridge's function, which hands the build to the
// data's own buildJacobian.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

class zvpConstraintData;
class zvpConstraintQueryIn;
class zvpConstraintQueryOut;

struct alignas(16) zvpBridgeConstraintAtom : public zvpConstraintAtom
{
    typedef void (*BuildJacobianFunc)(zvpConstraintData* data, const zvpConstraintQueryIn& in,
                                      zvpConstraintQueryOut& out);

    zvpBridgeConstraintAtom() : zvpConstraintAtom(TYPE_BRIDGE), m_buildJacobianFunc(ZV_NULL), m_constraintData(ZV_NULL)
    {
    }
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpBridgeConstraintAtom)

    /// Points the bridge at data and at the function forwarding to its buildJacobian.
    void init(zvpConstraintData* constraintData);

    /// Calls data->buildJacobian(in, out).
    static void buildJacobianOfData(zvpConstraintData* data, const zvpConstraintQueryIn& in,
                                    zvpConstraintQueryOut& out);

    /// Not stored.
    BuildJacobianFunc m_buildJacobianFunc;
    /// The owning data, not owned.
    zvpConstraintData* m_constraintData;
    zvUint8 m_padding[4];
};

struct alignas(16) zvpBridgeAtoms
{
    ZV_FORCE_INLINE const zvpConstraintAtom* getAtoms() const { return &m_bridgeAtom; }
    ZV_FORCE_INLINE int getSizeOfAllAtoms() const { return int(sizeof(zvpBridgeConstraintAtom)); }

    zvpBridgeConstraintAtom m_bridgeAtom;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpBridgeConstraintAtom, m_buildJacobianFunc) == 8 &&
              offsetof(zvpBridgeConstraintAtom, m_constraintData) == 16 && sizeof(zvpBridgeConstraintAtom) == 32);
#pragma GCC diagnostic pop
