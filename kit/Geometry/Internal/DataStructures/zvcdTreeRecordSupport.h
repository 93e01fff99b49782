#pragma once

// Declarations and definition helpers shared by the record units of the
// static, dynamic and SIMD trees. FLAT is a class's flattened name, the one
// stored in files. The macros stay defined: several record units expand them.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

/// FLAT##Class, FLAT##TypeInfo and FLAT##_staticClass.
#define ZV_DECLARE_TREE_CLASS_RECORD(FLAT)                                                                             \
    extern const zvClass FLAT##Class;                                                                                  \
    extern const zvTypeInfo FLAT##TypeInfo;                                                                            \
    const zvClass* FLAT##_staticClass()

/// The record triple and the loader's FLAT##_finishCtor and FLAT##_cleanup.
#define ZV_DECLARE_TREE_RECORD(FLAT)                                                                                   \
    ZV_DECLARE_TREE_CLASS_RECORD(FLAT);                                                                                \
    void FLAT##_finishCtor(void* object, int finishFlag);                                                              \
    void FLAT##_cleanup(void* object)

/// A virtual class: its type info gets the table at start-up, hence not const.
#define ZV_DECLARE_TREE_VIRTUAL_RECORD(FLAT)                                                                           \
    extern const zvClass FLAT##Class;                                                                                  \
    extern zvTypeInfo FLAT##TypeInfo;                                                                                  \
    const zvClass* FLAT##_staticClass();                                                                               \
    void FLAT##_finishCtor(void* object, int finishFlag);                                                              \
    void FLAT##_cleanup(void* object);                                                                                 \
    const void* FLAT##_getVtable()

/// The hooks of a virtual tree class TYPE: finishing restores the table and
/// runs the class's finishLoadedObject, cleanup runs the virtual destructor in
/// place, and the table comes from a finished scratch object.
#define ZV_DEFINE_TREE_VIRTUAL_HOOKS(FLAT, TYPE)                                                                       \
    void FLAT##_finishCtor(void* object, int finishFlag)                                                               \
    {                                                                                                                  \
        if (object)                                                                                                    \
        {                                                                                                              \
            zvFinishInPlace<TYPE>(object, finishFlag);                                                                 \
            static_cast<TYPE*>(object)->finishLoadedObject(finishFlag);                                                \
        }                                                                                                              \
    }                                                                                                                  \
    void FLAT##_cleanup(void* object)                                                                                  \
    {                                                                                                                  \
        zvCleanupInPlace<TYPE>(object);                                                                                \
    }                                                                                                                  \
    const void* FLAT##_getVtable()                                                                                     \
    {                                                                                                                  \
        return zvVtableOf<TYPE>();                                                                                     \
    }
