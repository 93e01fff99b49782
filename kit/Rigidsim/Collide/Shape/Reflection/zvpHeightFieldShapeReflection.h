#pragma once

// Loader entry points of the height fields, the tri-sampled shapes and the
// convex piece mesh (collide library), and of the convex piece stream data
// (internal collide library). Finishing with a non-zero flag also checks the
// loaded counts; a shape that fails is reported and answers as empty.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

ZVP_DECLARE_SHAPE_HOOKS(zvpSampledHeightFieldShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpStorageSampledHeightFieldShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpCompressedSampledHeightFieldShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpTriSampledHeightFieldCollection)
ZVP_DECLARE_SHAPE_HOOKS(zvpTriSampledHeightFieldBvTreeShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexPieceMeshShape)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexPieceStreamData)
