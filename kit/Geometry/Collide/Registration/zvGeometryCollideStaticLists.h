// The geometry collide library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list
// (TYPE_INFO: the type info's virtual table is filled at start-up; CONSTANT:
// a wholly constant type info). The shape root and its three enum holders
// lead the table; their records are built with the shape root's class in the
// internal geometry library, and the shape libraries link this one for them.

#ifndef ZV_GEOMETRY_COLLIDE_STATIC_LIST_DECLARATIONS
#define ZV_GEOMETRY_COLLIDE_STATIC_LIST_DECLARATIONS
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperandReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolidReflection.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntityReflection.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>

#define ZV_GEOMETRY_COLLIDE_CLASS_RECORDS(X)                                                                           \
    X(zvcdShape, TYPE_INFO)                                                                                            \
    X(zvcdShapeDispatchType, CONSTANT)                                                                                 \
    X(zvcdShapeInfoCodecType, CONSTANT)                                                                                \
    X(zvcdShapeType, CONSTANT)                                                                                         \
    X(zvcdPlanarSolidNodeStorage, TYPE_INFO)                                                                           \
    X(zvcdPlanarSolidNode, CONSTANT)                                                                                   \
    X(zvcdPlanarSolid, TYPE_INFO)                                                                                      \
    X(zvcdPlanarGeometryPrimitivesPlane, CONSTANT)                                                                     \
    X(zvcdPlanarCsgOperandGeomSource, CONSTANT)                                                                        \
    X(zvcdPlanarCsgOperand, TYPE_INFO)                                                                                 \
    X(zvcdPlanarGeometryPrimitivesCollection28, TYPE_INFO)                                                             \
    X(zvcdPlanarGeometryPolygonCollection, TYPE_INFO)                                                                  \
    X(zvcdPlanarGeometryPlanesCollection, TYPE_INFO)                                                                   \
    X(zvcdPlanarGeometry, TYPE_INFO)                                                                                   \
    X(zvcdPlanarEntity, TYPE_INFO)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZV_GEOMETRY_COLLIDE_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
