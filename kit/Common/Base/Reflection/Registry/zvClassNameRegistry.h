#pragma once

// Class records by name. Loaders and data worlds hold one of these without
// knowing whether it is filled at run time or walks a fixed static list.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;

class zvClassNameRegistry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvClassNameRegistry)

    /// The registry's name (the kit version text for the default registries).
    virtual const char* getName() const = 0;
    /// Exact, case-sensitive compare; null when no class has the name.
    virtual const zvClass* getClassByName(const char* className) const = 0;
    /// Appends every registered class; the array is not cleared first.
    virtual void getClasses(zvArray<const zvClass*>& classesOut) const = 0;
};
