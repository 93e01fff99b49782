#pragma once

// Loader entry points of the deprecated mesh shapes and the compressed mesh
// shape, in the form of the other shape classes' hooks: finish an object
// loaded in place (flag 1) or give a zero-filled object its tables (flag 0),
// destroy one without freeing it, and find a class's main virtual table.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

ZVP_DECLARE_SHAPE_HOOKS(zvpMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpFastMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageMeshShapeSubpartStorage)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpCompressedMeshShape)

// Plain records of the compressed mesh (no virtual table, not registered):
// finishing keeps the loaded bytes; cleanup runs the destructor, which frees
// the arrays the record owns.
void zvpCompressedMeshShapeChunk_finishCtor(void* object, int finishFlag);
void zvpCompressedMeshShapeChunk_cleanup(void* object);
void zvpCompressedMeshShapeConvexPiece_finishCtor(void* object, int finishFlag);
void zvpCompressedMeshShapeConvexPiece_cleanup(void* object);
