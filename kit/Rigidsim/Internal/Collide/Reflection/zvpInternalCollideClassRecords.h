#pragma once

// Class records of the internal collide library: the compressed mesh shape
// with its static mesh tree and data runs, the static compound shape
// with its instance and disabled-key table, the Tazu code with its info and
// re-indexing records, and the convex piece stream. The records are
// constant data; the list gives them in registration order, rows as in the
// collide library's list.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>

#define ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(X)                                                                             \
    X(zvpBvCompressedMeshShapeTree, NONE)                                                                                 \
    X(zvpBvCompressedMeshShapeTreeDataRun, NONE)                                                                          \
    X(zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint, CONSTANT)                                                    \
    X(zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun, \
      CONSTANT)                                                                                                           \
    X(zvpStaticCompoundShapeInstance, CONSTANT)                                                                           \
    X(zvpStaticCompoundShape, TYPE_INFO)                                                                                  \
    X(zvpSimpleContactConstraintDataInfo, CONSTANT)                                                                       \
    X(zvpShapeKeyTableBlock, CONSTANT)                                                                                    \
    X(zvpShapeKeyTable, CONSTANT)                                                                                         \
    X(zvpTazuCodeCodeInfo, CONSTANT)                                                                                      \
    X(zvpTazuCode, TYPE_INFO)                                                                                             \
    X(zvpTazuCodeReindexedTerminal, CONSTANT)                                                                             \
    X(zvpConvexPieceStreamData, TYPE_INFO)                                                                                \
    X(zvpBvCompressedMeshShape, TYPE_INFO)

ZVP_INTERNAL_COLLIDE_CLASS_RECORDS(ZVP_DECLARE_LISTED_RECORD)
