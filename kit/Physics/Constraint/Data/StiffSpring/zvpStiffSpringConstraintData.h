#pragma once

// Keeps the distance between the two pivots between a rest length and a maximum length.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpStiffSpringConstraintDataAtoms
{
    zvpStiffSpringConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_pivots; }
    /// Ends with the 12-byte spring, without the record's trailing alignment bytes.
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_spring); }

    zvpSetLocalTranslationsConstraintAtom m_pivots;
    zvpSetupStabilizationAtom m_setupStabilization;
    zvpStiffSpringConstraintAtom m_spring;
};

class zvpStiffSpringConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpStiffSpringConstraintData)

    zvpStiffSpringConstraintData() = default;

    int getType() const override { return CONSTRAINT_TYPE_STIFFSPRING; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    /// 0 < length <= maximum length: the default lengths (0, 0) are not valid.
    zvBool isValid() const override
    {
        return m_atoms.m_spring.m_length > 0.0f && m_atoms.m_spring.m_length <= m_atoms.m_spring.m_maxLength;
    }
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 8, 1, infoOut);
    }

    zvpStiffSpringConstraintDataAtoms m_atoms;
};
