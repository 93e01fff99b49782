#include <Rigidsim/Collide/Agent/Collidable/zvpCollidableBoundingVolumeData.h>

#include <Common/Base/Reflection/zvFinishInPlace.h>

void zvpCollidableBoundingVolumeData_finishCtor(void* object, int finishFlag)
{
    if (object == ZV_NULL || finishFlag == 0)
        return;
    zvpCollidableBoundingVolumeData* data = static_cast<zvpCollidableBoundingVolumeData*>(object);
    // The world rebuilds the cache on demand; an empty one is what it expects.
    data->m_numChildShapeAabbs = 0;
    data->m_capacityChildShapeAabbs = 0;
    data->m_childShapeAabbs = ZV_NULL;
    data->m_childShapeKeys = ZV_NULL;
}

void zvpCollidableBoundingVolumeData_cleanup(void* object)
{
    zvCleanupInPlace<zvpCollidableBoundingVolumeData>(object);
}
