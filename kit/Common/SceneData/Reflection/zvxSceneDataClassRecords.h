#pragma once

// The scene-data classes' records in registration order: TYPE_INFO for the
// classes with virtual operations (finish constructor over loaded bytes,
// in-place clean-up, virtual table filled into the type info at start-up),
// CONSTANT for the plain structures, whose type info is constant data.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVX_SCENE_DATA_CLASS_RECORDS(X)                                                                                \
    X(zvxVertexDescriptionElementDecl, CONSTANT)                                                                       \
    X(zvxVertexDescription, CONSTANT)                                                                                  \
    X(zvxVertexBufferVertexData, CONSTANT)                                                                             \
    X(zvxVertexBuffer, TYPE_INFO)                                                                                      \
    X(zvxEnumItem, CONSTANT)                                                                                           \
    X(zvxEnum, TYPE_INFO)                                                                                              \
    X(zvxSparselyAnimatedEnum, TYPE_INFO)                                                                              \
    X(zvxAttributeGroup, CONSTANT)                                                                                     \
    X(zvxAttribute, CONSTANT)                                                                                          \
    X(zvxSparselyAnimatedString, TYPE_INFO)                                                                            \
    X(zvxSparselyAnimatedInt, TYPE_INFO)                                                                               \
    X(zvxSparselyAnimatedBool, TYPE_INFO)                                                                              \
    X(zvxIndexBuffer, TYPE_INFO)                                                                                       \
    X(zvxAttributeHolder, TYPE_INFO)                                                                                   \
    X(zvxAnimatedVector, TYPE_INFO)                                                                                    \
    X(zvxAnimatedQuaternion, TYPE_INFO)                                                                                \
    X(zvxAnimatedMatrix, TYPE_INFO)                                                                                    \
    X(zvxAnimatedFloat, TYPE_INFO)

#define ZVX_DECLARE_RECORD(NAME, KIND) ZVX_DECLARE_RECORD_##KIND(NAME)
#define ZVX_DECLARE_RECORD_TYPE_INFO(NAME)                                                                             \
    extern zvClass NAME##Class;                                                                                        \
    extern zvTypeInfo NAME##TypeInfo;                                                                                  \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);                                                                                 \
    const void* NAME##_getVtable();
#define ZVX_DECLARE_RECORD_CONSTANT(NAME)                                                                              \
    extern zvClass NAME##Class;                                                                                        \
    extern const zvTypeInfo NAME##TypeInfo;                                                                            \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);
ZVX_SCENE_DATA_CLASS_RECORDS(ZVX_DECLARE_RECORD)

/// Called once by the program's product-feature initialisation; links the scene-data library in.
void zvSceneDataFeatureHook();
