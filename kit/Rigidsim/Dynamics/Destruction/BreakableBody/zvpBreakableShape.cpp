#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableShape.h>

#include <Geometry/Internal/Types/zvcdShape.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>

zvpBreakableShape::zvpBreakableShape(const zvcdShape* physicsShape, zvpBreakableMaterial* material)
    : m_physicsShape(physicsShape), m_material(material)
{
    if (m_physicsShape)
        m_physicsShape->addReference();
    if (m_material)
        m_material->addReference();
}

zvpBreakableShape::~zvpBreakableShape()
{
    if (m_material)
        m_material->removeReference();
    if (m_physicsShape)
        m_physicsShape->removeReference();
}
