/*
 * Holds one reference on the physics shape and one on the material from construction to
 * destruction, so both outlive the pair; a null pointer takes no reference.
 */
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableShape.h>

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>

zvpBreakableShape::zvpBreakableShape(const zvcdShape* physicsShape, zvpBreakableMaterial* material)
    : m_physicsShape(physicsShape), m_material(material)
{
    zvpAddReferenceIfSet(m_physicsShape);
    zvpAddReferenceIfSet(m_material);
}

zvpBreakableShape::~zvpBreakableShape()
{
    zvpReleaseAndClear(m_material);
    zvpReleaseAndClear(m_physicsShape);
}
