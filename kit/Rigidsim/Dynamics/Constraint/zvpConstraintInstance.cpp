#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

zvpConstraintInstance::RemoveFromWorldFunc zvpConstraintInstance::s_removeFromWorld = ZV_NULL;

zvpConstraintInstance::zvpConstraintInstance(zvpEntity* entityA, zvpEntity* entityB, zvpConstraintData* data,
                                             ConstraintPriority priority)
    : m_owner(ZV_NULL), m_data(data), m_constraintModifiers(ZV_NULL), m_priority(zvUint8(priority)),
      m_wantRuntime(true), m_vovevavevivRemapInfo(ON_VOVEVAVEVIV_REMAP), m_userData(0), m_internal(ZV_NULL),
      m_uid(0xFFFFFFF0)
{
    m_entities[0] = entityA;
    m_entities[1] = entityB;
    ZV_ASSERT(0xf0fe4356, entityA != ZV_NULL, "EntityA not set.");
    zvReferencedObject::lockAll();
    for (zvpEntity* entity : m_entities)
        if (entity != ZV_NULL)
            entity->addReference();
    if (data != ZV_NULL)
        data->addReference();
    zvReferencedObject::unlockAll();
}

zvpConstraintInstance::~zvpConstraintInstance()
{
    ZV_ASSERT(0x733aae9d, m_owner == ZV_NULL, "zvpConstraintInstance has an owner and should not be deleted.");
    for (zvpEntity* entity : m_entities)
        if (entity != ZV_NULL)
            entity->removeReference();
    if (m_data != ZV_NULL)
        m_data->removeReference();
}

void zvpConstraintInstance::entityAddedCallback(zvpEntity*)
{
    ZV_ASSERT(0x11f2a0b1, false, "Internal Error");
}

void zvpConstraintInstance::entityRemovedCallback(zvpEntity* entity)
{
    if (m_owner == ZV_NULL)
        return;
    ZV_ASSERT(0xad4bd4d3, entity->getWorld() != ZV_NULL,
              "Internal error: entity passed in zvpConstraintInstance::entityRemovedCallback is already removed from "
              "the world (Constraints must be removed first).");
    if (s_removeFromWorld != ZV_NULL)
        s_removeFromWorld(this, entity);
}

void zvpConstraintInstance::entityDeletedCallback(zvpEntity*)
{
    ZV_ASSERT(0x11f2a0b1, false, "Internal Error: the constraint should be holding a reference to its bodies.");
}
