/*
 * Drives all declarations of the class records from a single list macro, which the source file
 * reuses for its accessors and its start-up registration. Each entry is a record name and a kind,
 * and the kind is pasted onto a macro name to choose what gets declared. A new entry therefore
 * also needs its class record in the source file and, unless its kind is NONE, a type info with
 * finish and clean-up functions.
 */
#pragma once

// The serialisation library's class records in registration order:
// TYPE_INFO for the classes with virtual operations (finish constructor over
// loaded bytes, in-place clean-up, virtual table filled into the type info at
// start-up), CONSTANT for the plain records, whose type info is constant
// data, NONE for the interfaces, which are never loaded themselves.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// The second word must be one of the three suffixes defined below, or the pasted macro name does
// not exist and compilation fails.
#define ZV_SERIALIZE_CLASS_RECORDS(X)                                                                                  \
    X(zvMemoryResourceContainer, TYPE_INFO)                                                                            \
    X(zvMemoryResourceHandleExternalLink, CONSTANT)                                                                    \
    X(zvMemoryResourceHandle, TYPE_INFO)                                                                               \
    X(zvResourceBase, NONE)                                                                                            \
    X(zvResourceContainer, NONE)                                                                                       \
    X(zvResourceHandle, NONE)                                                                                          \
    X(zvRootLevelContainerNamedVariant, CONSTANT)                                                                      \
    X(zvRootLevelContainer, CONSTANT)

// For X(zvResourceBase, NONE) this declares zvResourceBaseClass and zvResourceBase_staticClass(),
// then calls the NONE variant, which adds nothing.
#define ZV_SERIALIZE_DECLARE_RECORD(NAME, KIND)                                                                        \
    extern zvClass NAME##Class;                                                                                        \
    const zvClass* NAME##_staticClass();                                                                               \
    ZV_SERIALIZE_DECLARE_RECORD_##KIND(NAME)
#define ZV_SERIALIZE_DECLARE_RECORD_TYPE_INFO(NAME)                                                                    \
    extern zvTypeInfo NAME##TypeInfo;                                                                                  \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);                                                                                 \
    const void* NAME##_getVtable();
// The type info is const here and there is no _getVtable; a definition that differs in constness
// would not match this declaration.
#define ZV_SERIALIZE_DECLARE_RECORD_CONSTANT(NAME)                                                                     \
    extern const zvTypeInfo NAME##TypeInfo;                                                                            \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);
#define ZV_SERIALIZE_DECLARE_RECORD_NONE(NAME)
// The list is expanded once at file scope, so including this header declares everything.
ZV_SERIALIZE_CLASS_RECORDS(ZV_SERIALIZE_DECLARE_RECORD)
