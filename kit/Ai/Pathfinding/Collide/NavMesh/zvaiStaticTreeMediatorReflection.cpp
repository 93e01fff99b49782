/*
 * Describes the static-tree query mediator to the reflection system: its base class record, its
 * two pointer members and the functions its type info uses to finish and clean up an object.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeMediatorReflection.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Registration/zvaiLoadedObjectHooks.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiStaticTreeNavMeshQueryMediator Mediator;

    // Each row pairs a pointer with the class record of what it points to, so changing the type of
    // m_tree or m_navMesh means changing its row as well.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Mediator, m_tree, POINTER, STRUCT, &zvcdStaticAabbTreeClass),
        ZV_MEMBER(Mediator, m_navMesh, POINTER, STRUCT, &zvaiNavMeshClass),
    };
} // namespace

ZV_CONST_CLASS_RECORD(zvaiStaticTreeNavMeshQueryMediator, Mediator, &zvaiNavMeshQueryMediatorClass, 0, 0, ZV_NULL,
                      s_members, ZV_NULL);

/// Its virtual table is filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiStaticTreeNavMeshQueryMediator, Mediator, zvaiStaticTreeNavMeshQueryMediator_finishCtor,
             zvaiStaticTreeNavMeshQueryMediator_cleanup);

ZVAI_DEFINE_LOADED_OBJECT_HOOKS(zvaiStaticTreeNavMeshQueryMediator, Mediator)
