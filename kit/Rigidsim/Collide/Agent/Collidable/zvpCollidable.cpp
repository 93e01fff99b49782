#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>

#include <Common/Base/System/Error/zvError.h>

zvpCollidable::zvpCollidable(int broadPhaseType, const void* owner) : m_owner(owner), m_broadPhaseHandle(broadPhaseType)
{
    setOwnerOffset(m_broadPhaseHandle, this);
}

zvpCollidable::zvpCollidable(const zvpShape* shape, const zvTransformf* transform, int broadPhaseType)
    : zvpCdBody(shape, transform), m_owner(ZV_NULL), m_broadPhaseHandle(broadPhaseType)
{
    setOwnerOffset(m_broadPhaseHandle, this);
}

void zvpCollidable::setOwner(const void* owner)
{
    m_owner = owner;
    setOwnerOffset(m_broadPhaseHandle, this);
}

bool zvpCollidable::setOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner)
{
    const zvLong offset = zvLong(reinterpret_cast<const char*>(owner) - reinterpret_cast<const char*>(&handle));
    if (offset < -128 || offset >= 127)
    {
        ZV_ASSERT(0x2a4bdd3e, false,
                  "Can't store offset to typed broadphase handle owner (more than 128 bytes difference).");
        return false;
    }
    handle.m_ownerOffset = zvInt8(offset);
    return true;
}

void zvpCollidable::finishLoaded(int finishFlag)
{
    if (finishFlag)
        m_broadPhaseHandle.m_ownerOffset = zvInt8(getHandleOwnerOffset());
}

void zvpCollidable_finishCtor(void* object, int finishFlag)
{
    if (object != ZV_NULL)
        static_cast<zvpCollidable*>(object)->finishLoaded(finishFlag);
}

void zvpCollidable_cleanup(void* object)
{
    if (object != ZV_NULL)
        static_cast<zvpCollidable*>(object)->~zvpCollidable();
}
