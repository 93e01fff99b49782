#pragma once

// References held by generation inputs and their holders. Objects of a loaded
// block are not counted and may already be cleaned up when their holder is,
// so only counted ones are referenced and released.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

ZV_FORCE_INLINE void zvaiAddCountedReference(const zvReferencedObject* object)
{
    if (object != ZV_NULL && zvReferencedObject::isCounted(object))
    {
        object->addReference();
    }
}

ZV_FORCE_INLINE void zvaiReleaseCounted(const zvReferencedObject* object)
{
    if (object != ZV_NULL && zvReferencedObject::isCounted(object))
    {
        object->removeReference();
    }
}

/// Stores object in slot with a reference of its own; the new one is referenced first, as it may be the old.
template <typename T> void zvaiReplaceCounted(const T*& slot, const T* object)
{
    zvaiAddCountedReference(object);
    zvaiReleaseCounted(slot);
    slot = object;
}

/// Releases from last to first and empties the array.
template <typename T> void zvaiReleaseAllCounted(zvArray<const T*>& objects)
{
    for (int i = objects.getSize() - 1; i >= 0; --i)
    {
        zvaiReleaseCounted(objects[i]);
    }
    objects.clearAndDeallocate();
}

/// target becomes a shared copy of source: the new elements are referenced before the old are released.
/// ZV_FAILURE, with target as it was, when memory runs out.
template <typename T> zvResult zvaiShareCounted(zvArray<const T*>& target, const zvArray<const T*>& source)
{
    if (&target == &source)
    {
        return ZV_SUCCESS;
    }
    zvArray<const T*> copy;
    if (copy.reserveExactly(source.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < source.getSize(); ++i)
    {
        zvaiAddCountedReference(source[i]);
        copy.pushBackUnchecked(source[i]);
    }
    zvaiReleaseAllCounted(target);
    target.swap(copy);
    return ZV_SUCCESS;
}
