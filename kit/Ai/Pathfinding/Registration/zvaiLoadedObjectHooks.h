/*
 * Generates, for one class, three free functions that let code holding only untyped pointers
 * finish, clean up or identify an object of it. Each body forwards to a zvFinishInPlace.h template
 * instantiated with the class, so the type is fixed at expansion and not looked up at run time.
 */
#pragma once

// The three functions a loader calls for a listed class with a virtual
// table: finish over loaded bytes, clean-up in place and the table itself.

#include <Common/Base/Reflection/zvFinishInPlace.h>

// NAME is pasted in front of each suffix and the functions have external linkage, so one NAME may
// be expanded only once per program. The void pointer carries no type: object must really be a
// TYPE.
#define ZVAI_DEFINE_LOADED_OBJECT_HOOKS(NAME, TYPE)                                                                    \
    void NAME##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        zvFinishInPlace<TYPE>(object, finishFlag);                                                                     \
    }                                                                                                                  \
    void NAME##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<TYPE>(object);                                                                                \
    }                                                                                                                  \
    const void* NAME##_getVtable()                                                                                     \
    {                                                                                                                  \
        return zvVtableOf<TYPE>();                                                                                     \
    }
