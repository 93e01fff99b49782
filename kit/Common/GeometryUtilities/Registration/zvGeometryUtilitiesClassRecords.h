/*
 * Declares, from one list of names and kinds, the reflection symbols that go with the geometry
 * library's classes. The list macro calls whatever macro it is handed once per row, and the
 * dispatch macro glues the row's kind onto its own name to pick one of three declaration sets. The
 * last line runs the list through that dispatcher, so including the header yields declarations
 * alone, with no storage and no code. A symbol's name is the row's name plus a fixed suffix, so
 * definitions elsewhere must use exactly that spelling to link.
 */
#pragma once

// The library's records in link order: TYPE_INFO for the classes
// the loader creates (finish constructor over loaded bytes, in-place clean-up,
// virtual table filled into the type info at start-up), CONSTANT for the
// plain structures, NONE for the interfaces, which are never created alone.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

// Names are pasted into identifiers, so a nested type needs a flat name here: "::" cannot be part
// of a pasted token, hence zvMemoryMeshShapeSection for zvMemoryMeshShape::Section. Rows other
// than the last end in a backslash, so a row added at the end needs one put after
// zvMemoryMeshBody's. Do not add // comments between rows: lines are joined before comments are
// stripped, and the comment would swallow the rows after it. The macro stays defined, so an
// includer can walk the same rows with another two-argument macro.
#define ZV_GEOMETRY_UTILITIES_CLASS_RECORDS(X)                                                                         \
    X(zvSkinnedMeshShapeBoneSet, CONSTANT)                                                                             \
    X(zvSkinnedMeshShapeBoneSection, CONSTANT)                                                                         \
    X(zvSkinnedMeshShapePart, CONSTANT)                                                                                \
    X(zvSkinnedMeshShape, NONE)                                                                                        \
    X(zvStorageSkinnedMeshShape, TYPE_INFO)                                                                            \
    X(zvMeshVertexBuffer, NONE)                                                                                        \
    X(zvVertexFormatElement, CONSTANT)                                                                                 \
    X(zvVertexFormat, CONSTANT)                                                                                        \
    X(zvMeshTextureRawBufferDescriptor, CONSTANT)                                                                      \
    X(zvMeshTexture, NONE)                                                                                             \
    X(zvMeshMaterial, NONE)                                                                                            \
    X(zvMeshSection, CONSTANT)                                                                                         \
    X(zvMeshSectionCinfo, CONSTANT)                                                                                    \
    X(zvMeshShape, NONE)                                                                                               \
    X(zvMeshBody, NONE)                                                                                                \
    X(zvMultipleVertexBufferVertexBufferInfo, CONSTANT)                                                                \
    X(zvMultipleVertexBufferElementInfo, CONSTANT)                                                                     \
    X(zvMultipleVertexBufferLockedElement, CONSTANT)                                                                   \
    X(zvMultipleVertexBuffer, TYPE_INFO)                                                                               \
    X(zvIndexedTransformSet, TYPE_INFO)                                                                                \
    X(zvMeshBoneIndexMapping, CONSTANT)                                                                                \
    X(zvMemoryMeshShapeSection, CONSTANT)                                                                              \
    X(zvMemoryMeshShape, TYPE_INFO)                                                                                    \
    X(zvMassProperties, CONSTANT)                                                                                      \
    X(zvSkinnedRefMeshShape, TYPE_INFO)                                                                                \
    X(zvSkinBinding, TYPE_INFO)                                                                                        \
    X(zvMemoryMeshVertexBuffer, TYPE_INFO)                                                                             \
    X(zvMemoryMeshTexture, TYPE_INFO)                                                                                  \
    X(zvMemoryMeshMaterial, TYPE_INFO)                                                                                 \
    X(zvMemoryMeshBody, TYPE_INFO)

// KIND is an operand of ##, so it is pasted as written: X(zvMeshBody, NONE) becomes
// ZV_GEOMETRY_UTILITIES_DECLARE_RECORD_NONE(zvMeshBody). A kind without a matching macro below is
// left as an unknown call and fails to compile.
#define ZV_GEOMETRY_UTILITIES_DECLARE_RECORD(NAME, KIND) ZV_GEOMETRY_UTILITIES_DECLARE_RECORD_##KIND(NAME)
// The type info is not const here because its virtual table is written at start-up; _getVtable is
// declared for this kind alone.
#define ZV_GEOMETRY_UTILITIES_DECLARE_RECORD_TYPE_INFO(NAME)                                                           \
    extern zvClass NAME##Class;                                                                                        \
    extern zvTypeInfo NAME##TypeInfo;                                                                                  \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);                                                                                 \
    const void* NAME##_getVtable();
// The type info is const, as nothing has to be filled in at start-up. A const object at namespace
// scope is local to its file by default, so the defining file must see this extern declaration or
// repeat the extern, or other files will not link to it.
#define ZV_GEOMETRY_UTILITIES_DECLARE_RECORD_CONSTANT(NAME)                                                            \
    extern zvClass NAME##Class;                                                                                        \
    extern const zvTypeInfo NAME##TypeInfo;                                                                            \
    const zvClass* NAME##_staticClass();                                                                               \
    void NAME##_finishCtor(void* object, int finishFlag);                                                              \
    void NAME##_cleanup(void* object);
// There is no type info, finish constructor or clean-up to refer to, so code that uses those names
// for an interface row fails to compile.
#define ZV_GEOMETRY_UTILITIES_DECLARE_RECORD_NONE(NAME)                                                                \
    extern zvClass NAME##Class;                                                                                        \
    const zvClass* NAME##_staticClass();
// No semicolon follows, as each expansion brings its own.
ZV_GEOMETRY_UTILITIES_CLASS_RECORDS(ZV_GEOMETRY_UTILITIES_DECLARE_RECORD)
