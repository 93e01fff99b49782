#pragma once

// Declarations shared by the record headers of the static, dynamic and SIMD
// trees. FLAT is a class's flattened name, the one stored in files. The
// macros stay defined: several record headers expand them.

class zvClass;
class zvTypeInfo;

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
