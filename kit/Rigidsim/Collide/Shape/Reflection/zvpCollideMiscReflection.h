#pragma once

// Loader entry points of the collide library's classes that are not shapes:
// the terminal-removal Tazu modifier, the convex vertices connectivity, the
// shape info record and the collision filters. Same forms as the shape hooks.

#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

ZVP_DECLARE_SHAPE_HOOKS(zvpRemoveTerminalsTazuModifier)
ZVP_DECLARE_SHAPE_HOOKS(zvpConvexVerticesConnectivity)
ZVP_DECLARE_SHAPE_HOOKS(zvpShapeInfo)
ZVP_DECLARE_SHAPE_HOOKS(zvpNullCollisionFilter)
ZVP_DECLARE_SHAPE_HOOKS(zvpGroupFilter)
ZVP_DECLARE_SHAPE_HOOKS(zvpDefaultConvexListFilter)
ZVP_DECLARE_SHAPE_HOOKS(zvpCollisionFilterList)
