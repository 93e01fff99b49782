#pragma once

// What a world consults before each step to learn whether memory runs short.
// The world holds it by reference; the recovery operations come with the
// watchdog itself.

#include <Common/Base/Object/zvReferencedObject.h>

class zvWorldMemoryAvailableWatchDog : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvWorldMemoryAvailableWatchDog)
};

class zvClass;
extern const zvClass zvWorldMemoryAvailableWatchDogClass;
