/*
 * Gives a whole shape one material, so a key lookup ignores both shape and key.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpSimpleBreakableMaterial.h>

zvpSimpleBreakableMaterial::zvpSimpleBreakableMaterial(zvReal strength) : zvpBreakableMaterial(TYPE_AND_FLAGS, strength)
{
}

zvpSimpleBreakableMaterial::zvpSimpleBreakableMaterial(zvFinishFlag f) : zvpBreakableMaterial(f)
{
    // Only a finishing load rewrites m_typeAndFlags; otherwise the value left by the base
    // constructor stands.
    if (f.m_finishing)
    {
        m_typeAndFlags = TYPE_AND_FLAGS;
    }
}

zvpBreakableMaterial* zvpSimpleBreakableMaterial::duplicate()
{
    return new zvpSimpleBreakableMaterial(*this);
}

void zvpSimpleBreakableMaterial::setMapping()
{
    setMappingType(MAPPING_SIMPLE);
}

zvpBreakableMaterial* zvpSimpleBreakableMaterial::getShapeKeyMaterial(const zvpShape*, zvpShapeKey)
{
    return this;
}
