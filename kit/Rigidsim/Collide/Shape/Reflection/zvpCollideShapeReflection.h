#pragma once

// Loader entry points of the collide library's shape classes: finish an
// object whose bytes were loaded in place (flag 1) or give a zero-filled
// object its tables (flag 0), destroy one without freeing it, and find a
// class's main virtual table. Each class's type info CLASS##TypeInfo bundles
// them; the library's static lists hold the type infos.

#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVP_DECLARE_SHAPE_HOOKS(CLASS)                                                                                 \
    void CLASS##_finishCtor(void* object, int finishFlag);                                                             \
    void CLASS##_cleanup(void* object);                                                                                \
    const void* CLASS##_getVtable();                                                                                   \
    extern zvTypeInfo CLASS##TypeInfo;

ZVP_DECLARE_SHAPE_HOOKS(zvpSingleShapeContainer)
ZVP_DECLARE_SHAPE_HOOKS(zvpShapeBase)
ZVP_DECLARE_SHAPE_HOOKS(zvpShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpSphereRepShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpSphereShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpBoxShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpCapsuleShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpCylinderShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpTriangleShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexVerticesShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexTranslateShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexTransformShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexListShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpTransformShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpBvShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpMultiSphereShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpMultiRayShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpPlaneShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpListShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpSimpleMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpExtendedMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageExtendedMeshShapeMeshSubpartStorage)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageExtendedMeshShapeShapeSubpartStorage)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageExtendedMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpTazuBvTreeShape)
