#pragma once

// Where a loaded collision filter keeps virtual-table pointers besides its
// first word: the sub-objects of its four query interfaces. Finishing puts
// back every other byte.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>

template <typename T> void zvpAddCollisionFilterTableSlots(T* filter, zvFinishTableSlots& slots)
{
    slots.add(filter, sizeof(T), static_cast<zvpCollidableCollidableFilter*>(filter));
    slots.add(filter, sizeof(T), static_cast<zvpShapeCollectionFilter*>(filter));
    slots.add(filter, sizeof(T), static_cast<zvpRayShapeCollectionFilter*>(filter));
    slots.add(filter, sizeof(T), static_cast<zvpRayCollidableFilter*>(filter));
}
