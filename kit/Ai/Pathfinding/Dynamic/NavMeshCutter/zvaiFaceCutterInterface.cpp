/*
 * Defines the two face-cutter slots, both null until something installs them.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>

zvaiFaceCutterHooks::CreateFunc zvaiFaceCutterHooks::s_create = ZV_NULL;
zvaiFaceCutterHooks::DestroyFunc zvaiFaceCutterHooks::s_destroy = ZV_NULL;
