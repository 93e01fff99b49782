#include <Rigidsim/Dynamics/World/Memory/zvpWorldMemoryUtil.h>

#include <Rigidsim/Dynamics/World/zvpWorld.h>

void zvpWorldMemoryUtil::watchDogCheck(zvpWorld* world)
{
    if (world->m_memoryWatchDog == ZV_NULL)
        return;
}
