/*
 * Turns a shape change into virtual removed-then-added calls, so overrides of those two see it.
 */
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>

#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

void zvpEntityListener::entityShapeSetCallback(zvpEntity* entity)
{
    if (entity->getWorld() != ZV_NULL)
    {
        entityRemovedCallback(entity);
        entityAddedCallback(entity);
    }
}
