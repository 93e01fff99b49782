#pragma once

// The counted members of the world's records: taken when set, dropped and
// cleared on release.

#include <Common/Base/Object/zvReferencedObject.h>

ZV_FORCE_INLINE void zvpAddReferenceIfSet(const zvReferencedObject* object)
{
    if (object)
        object->addReference();
}

/// An object of a loaded block is never counted and may already be cleaned up
/// with its file, so no call is made on it.
template <typename T> ZV_FORCE_INLINE void zvpReleaseAndClear(T*& object)
{
    if (object && zvReferencedObject::isCounted(object))
        object->removeReference();
    object = ZV_NULL;
}

/// Drops the world's reference on an object that just left it. When that is
/// the last one, the object is destroyed under the world's write access: it
/// is marked for writing first, as nobody else can still hold it.
template <typename T> ZV_FORCE_INLINE void zvpReleaseLeavingObject(T* object)
{
    if (object->getReferenceCount() == 1)
        object->markForWrite();
    object->removeReference();
}
