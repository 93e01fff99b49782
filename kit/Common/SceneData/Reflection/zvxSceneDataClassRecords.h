/*
 * Keeps one list of the scene-data classes and expands it into declarations, so that a class is
 * named once and its record, type info and helper functions follow from that entry. The list macro
 * takes another macro as its argument and applies it to the entries; the kind tag beside a class
 * name selects, by token pasting, which set of declarations comes out. The list is expanded here
 * to declare the records, and an including file can pass its own two-argument macro to walk the
 * same classes in the same order. The declarations need definitions under exactly the pasted
 * names.
 */
#pragma once

// The scene-data classes' records in registration order: TYPE_INFO for the
// classes with virtual operations (finish constructor over loaded bytes,
// in-place clean-up, virtual table filled into the type info at start-up),
// CONSTANT for the plain structures, whose type info is constant data.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// The order is not base first: zvxNode stands before zvxAttributeHolder and
// zvxSparselyAnimatedEnum before zvxSparselyAnimatedInt, though the tracker layouts name the later
// class as the parent, so code walking the list must not expect to have met a parent already.
// Entries have no separator, so X has to end its own output. Nested types use a flat name, such as
// zvxVertexDescriptionElementDecl, because the name is pasted into new identifiers. The last row
// has no backslash; a row added below it needs one on the row above. A // comment among the rows
// would swallow the rows after it.
#define ZVX_SCENE_DATA_CLASS_RECORDS(X)                                                                                \
    X(zvxVertexDescriptionElementDecl, CONSTANT)                                                                       \
    X(zvxVertexDescription, CONSTANT)                                                                                  \
    X(zvxVertexBufferVertexData, CONSTANT)                                                                             \
    X(zvxVertexBuffer, TYPE_INFO)                                                                                      \
    X(zvxVertexAnimationUsageMap, CONSTANT)                                                                            \
    X(zvxVertexAnimation, TYPE_INFO)                                                                                   \
    X(zvxSplineControlPoint, CONSTANT)                                                                                 \
    X(zvxSpline, TYPE_INFO)                                                                                            \
    X(zvxNodeAnnotationData, CONSTANT)                                                                                 \
    X(zvxNode, TYPE_INFO)                                                                                              \
    X(zvxMaterialTextureStage, CONSTANT)                                                                               \
    X(zvxMaterialProperty, CONSTANT)                                                                                   \
    X(zvxMaterial, TYPE_INFO)                                                                                          \
    X(zvxEnvironmentVariable, CONSTANT)                                                                                \
    X(zvxEnvironment, TYPE_INFO)                                                                                       \
    X(zvxEnumItem, CONSTANT)                                                                                           \
    X(zvxEnum, TYPE_INFO)                                                                                              \
    X(zvxSparselyAnimatedEnum, TYPE_INFO)                                                                              \
    X(zvxAttributeGroup, CONSTANT)                                                                                     \
    X(zvxAttribute, CONSTANT)                                                                                          \
    X(zvxVertexVectorDataChannel, TYPE_INFO)                                                                           \
    X(zvxVertexSelectionChannel, TYPE_INFO)                                                                            \
    X(zvxVertexIntDataChannel, TYPE_INFO)                                                                              \
    X(zvxVertexFloatDataChannel, TYPE_INFO)                                                                            \
    X(zvxTriangleSelectionChannel, TYPE_INFO)                                                                          \
    X(zvxTextureInplace, TYPE_INFO)                                                                                    \
    X(zvxTextureFile, TYPE_INFO)                                                                                       \
    X(zvxSparselyAnimatedString, TYPE_INFO)                                                                            \
    X(zvxSparselyAnimatedInt, TYPE_INFO)                                                                               \
    X(zvxSparselyAnimatedBool, TYPE_INFO)                                                                              \
    X(zvxSkinBinding, TYPE_INFO)                                                                                       \
    X(zvxScene, TYPE_INFO)                                                                                             \
    X(zvxNodeSelectionSet, TYPE_INFO)                                                                                  \
    X(zvxMeshUserChannelInfo, TYPE_INFO)                                                                               \
    X(zvxMesh, TYPE_INFO)                                                                                              \
    X(zvxMeshSection, TYPE_INFO)                                                                                       \
    X(zvxMaterialShaderSet, TYPE_INFO)                                                                                 \
    X(zvxMaterialShader, TYPE_INFO)                                                                                    \
    X(zvxMaterialEffect, TYPE_INFO)                                                                                    \
    X(zvxLight, TYPE_INFO)                                                                                             \
    X(zvxIndexBuffer, TYPE_INFO)                                                                                       \
    X(zvxEdgeSelectionChannel, TYPE_INFO)                                                                              \
    X(zvxCamera, TYPE_INFO)                                                                                            \
    X(zvxBlobMeshShape, TYPE_INFO)                                                                                     \
    X(zvxBlob, TYPE_INFO)                                                                                              \
    X(zvxAttributeHolder, TYPE_INFO)                                                                                   \
    X(zvxAnimatedVector, TYPE_INFO)                                                                                    \
    X(zvxAnimatedQuaternion, TYPE_INFO)                                                                                \
    X(zvxAnimatedMatrix, TYPE_INFO)                                                                                    \
    X(zvxAnimatedFloat, TYPE_INFO)                                                                                     \
    X(zvAlignSceneToNodeOptions, TYPE_INFO)

// Pastes the kind onto the macro name, so X(zvxNode, TYPE_INFO) becomes
// ZVX_DECLARE_RECORD_TYPE_INFO(zvxNode). KIND stands next to ##, so it is used as spelled and not
// macro-expanded first. A new kind needs a ZVX_DECLARE_RECORD_ macro of its own; a misspelt one
// leaves an unknown name behind and the header stops compiling.
#define ZVX_DECLARE_RECORD(NAME, KIND) ZVX_DECLARE_RECORD_##KIND(NAME)
// For zvxNode this declares zvxNodeClass, zvxNodeTypeInfo, zvxNode_staticClass,
// zvxNode_finishCtor, zvxNode_cleanup and zvxNode_getVtable. The type info is not const here
// because its virtual table pointer is written at run time. The object parameters are void*, which
// keeps the scene-data class headers out of this one, but also means the compiler cannot check
// that the object passed is of the class in the function's name.
#define ZVX_DECLARE_RECORD_TYPE_INFO(NAME)                                                                             \
    extern zvClass NAME##Class;                                                                                        \
    extern zvTypeInfo NAME##TypeInfo;                                                                                  \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);                                                                                 \
    const void* NAME##_getVtable();
// Differs from the other kind in two ways: the type info is const, and there is no getVtable, as a
// plain structure has no table to hand out. The extern matters: a const object at namespace scope
// has internal linkage by default in C++, so its definition must see this declaration, or repeat
// extern, to be found by other translation units.
#define ZVX_DECLARE_RECORD_CONSTANT(NAME)                                                                              \
    extern zvClass NAME##Class;                                                                                        \
    extern const zvTypeInfo NAME##TypeInfo;                                                                            \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);
// No semicolon follows because the last declaration in either kind brings its own. Listing a class
// twice with the same kind would only repeat its declarations here, but listing it under both
// kinds fails to compile, since its type info would be declared once const and once not.
ZVX_SCENE_DATA_CLASS_RECORDS(ZVX_DECLARE_RECORD)

/// Called once by the program's product-feature initialisation; links the scene-data library in.
void zvSceneDataFeatureHook();
