#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>

namespace
{
    /// What an ignore modifier takes back: the cost of the constraint's own atoms, so that a
    /// disabled constraint costs nothing. Contacts and bridges cost nothing here to begin with.
    void subtractOwnAtoms(const zvpModifierConstraintAtom* modifier, zvpConstraintInfo& info)
    {
        const zvpConstraintAtom* atom = modifier;
        int leafSize = 0;
        while (atom->isModifierType())
        {
            const zvpModifierConstraintAtom* m = static_cast<const zvpModifierConstraintAtom*>(atom);
            if (m->m_child == ZV_NULL)
            {
                ZV_ASSERT(0xad3423ab, false,
                          "This function can only be called once the modifier is attached to a constraint.");
                return;
            }
            leafSize = m->m_childSize;
            atom = m->m_child;
        }
        ZV_ASSERT(0xad875533, leafSize != 0, "Leaf atoms size is zero.");
        if (atom->getType() == zvpConstraintAtom::TYPE_CONTACT || atom->getType() == zvpConstraintAtom::TYPE_BRIDGE)
            return;
        zvpConstraintData::ConstraintInfo own = {};
        zvpConstraintData::getConstraintInfoUtil(atom, zvUint32(leafSize), own);
        info.add(-own.m_sizeOfSchemas, -own.m_numSolverResults, -own.m_numSolverElemTemps);
    }
} // namespace

zvUint8 zvpModifierConstraintAtom::getResponseBit(int type)
{
    switch (type)
    {
    case TYPE_MODIFIER_SOFT_CONTACT:
        return RESPONSE_SOFT_CONTACT;
    case TYPE_MODIFIER_MASS_CHANGER:
        return RESPONSE_MASS_CHANGER;
    case TYPE_MODIFIER_VISCOUS_SURFACE:
        return RESPONSE_VISCOUS_SURFACE;
    case TYPE_MODIFIER_MOVING_SURFACE:
        return RESPONSE_MOVING_SURFACE;
    case TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
        return RESPONSE_CENTER_OF_MASS_CHANGER;
    default:
        return 0;
    }
}

int zvpModifierConstraintAtom::addModifierInfo(const zvpModifierConstraintAtom* modifier, zvpConstraintInfo& info,
                                               zvUint8& flags)
{
    switch (modifier->getType())
    {
    case TYPE_MODIFIER_SOFT_CONTACT:
    case TYPE_MODIFIER_VISCOUS_SURFACE:
        break;
    case TYPE_MODIFIER_MASS_CHANGER:
        info.m_sizeOfSchemas += zvpMassChangerModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_MOVING_SURFACE:
        info.m_sizeOfSchemas += zvpMovingSurfaceModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
        info.m_sizeOfSchemas += zvpCenterOfMassChangerModifierConstraintAtom::SCHEMA_BYTES;
        break;
    case TYPE_MODIFIER_IGNORE_CONSTRAINT:
        subtractOwnAtoms(modifier, info);
        break;
    default:
        ZV_ASSERT(0xaf673682, false, "Unknown constraint modifier type.");
        return 0;
    }
    flags = zvUint8(flags | getResponseBit(modifier->getType()));
    return 0;
}

int zvpModifierConstraintAtom::addModifierChainInfo(const zvpModifierConstraintAtom* first, zvpConstraintInfo& info,
                                                    zvUint8& flags)
{
    int request = 0;
    for (const zvpConstraintAtom* atom = first; atom != ZV_NULL && atom->isModifierType();
         atom = static_cast<const zvpModifierConstraintAtom*>(atom)->m_child)
        request |= addModifierInfo(static_cast<const zvpModifierConstraintAtom*>(atom), info, flags);
    return request;
}
