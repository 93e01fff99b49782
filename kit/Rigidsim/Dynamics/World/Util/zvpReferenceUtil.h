#pragma once

// The counted members of the world's records: taken when set, dropped and
// cleared on release.

#include <Common/Base/Object/zvReferencedObject.h>

ZV_FORCE_INLINE void zvpAddReferenceIfSet(const zvReferencedObject* object)
{
    if (object)
        object->addReference();
}

template <typename T> ZV_FORCE_INLINE void zvpReleaseAndClear(T*& object)
{
    if (object)
        object->removeReference();
    object = ZV_NULL;
}
