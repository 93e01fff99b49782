#pragma once

// A rope from each body's attachment point over a fixed pulley point in world
// space, with a rope length and a leverage on body B. Its pivots and atom
// fields are written directly.

#include <Physics/Constraint/Data/zvpConstraintData.h>

struct alignas(16) zvpPulleyConstraintDataAtoms
{
    zvpPulleyConstraintDataAtoms();

    const zvpConstraintAtom* getAtoms() const { return &m_translations; }
    int getSizeOfAllAtoms() const { return zvpGetSizeOfAtomBlock(this, m_pulley); }

    /// The rope attachment point in each body.
    zvpSetLocalTranslationsConstraintAtom m_translations;
    zvpPulleyConstraintAtom m_pulley;
};

class zvpPulleyConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPulleyConstraintData)

    zvpPulleyConstraintData() = default;

    int getType() const override { return CONSTRAINT_TYPE_PULLEY; }
    ZVP_ATOMS_CONSTRAINT_INFO(m_atoms)
    /// The default rope length 0 is not valid.
    zvBool isValid() const override
    {
        return m_atoms.m_pulley.m_ropeLength > 0.0f && m_atoms.m_pulley.m_leverageOnBodyB > 0.0f;
    }
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override
    {
        setRuntimeInfo(wantRuntime, 8, 1, infoOut);
    }

    zvpPulleyConstraintDataAtoms m_atoms;
};
