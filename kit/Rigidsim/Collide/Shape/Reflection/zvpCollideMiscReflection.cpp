/*
 * Defines the loader hooks and the type infos of three collide classes that are not shapes. Each
 * class needs one line in both groups, and each hooks line passes ZV_NULL as its second argument.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>

ZVP_DEFINE_SHAPE_HOOKS(zvpRemoveTerminalsTazuModifier, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexVerticesConnectivity, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpShapeInfo, ZV_NULL)

ZVP_DEFINE_TYPE_INFO(zvpShapeInfo)
ZVP_DEFINE_TYPE_INFO(zvpRemoveTerminalsTazuModifier)
ZVP_DEFINE_TYPE_INFO(zvpConvexVerticesConnectivity)
