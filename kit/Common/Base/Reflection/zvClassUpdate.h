#pragma once

// Rewrites class descriptions stored by older versions of the kit, in place,
// so that they read as current zvClass and zvClassMember records.

#include <Common/Base/Container/PointerMap/zvMap.h>

class zvClass;

namespace zvClassUpdate
{
    /// Steps already applied per class during one update.
    typedef zvPointerMap<const zvClass*, int> DoneMap;

    enum StepBits
    {
        STEP_VTABLE_FLAG = 1,
        STEP_CHAR_POINTERS = 2,
        STEP_CONSTRAINT_ENTITIES = 4,
        STEP_ZERO_AND_ENUMS = 8
    };

    /// classes is null-terminated; version is the class version they were written with (>= 1).
    void updateClasses(zvClass* const* classes, int version);
    void updateDescription(zvClass* klass, DoneMap& done, int version);
} // namespace zvClassUpdate
