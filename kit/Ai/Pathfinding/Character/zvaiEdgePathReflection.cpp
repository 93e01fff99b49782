// Class records of the edge path, its edges and their cached following
// corners. A stored path keeps its edges (end points, corner radii, frames,
// persistent keys, cached corners and flags), their user data and its radii.

#include <Ai/Pathfinding/Character/zvaiEdgePath.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshReflection.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/System/Error/zvError.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiEdgePath Path;
    typedef zvaiEdgePath::Edge Edge;
    typedef zvaiEdgePath::FollowingCornerInfo Corner;

    constexpr zvClassMember s_cornerMembers[] = {
        ZV_MEMBER(Corner, m_data, UINT16, VOID),
    };

    constexpr zvClassMember s_edgeMembers[] = {
        ZV_MEMBER(Edge, m_left, VECTOR4, VOID),
        ZV_MEMBER(Edge, m_right, VECTOR4, VOID),
        ZV_MEMBER(Edge, m_up, VECTOR4, VOID),
        ZV_MEMBER(Edge, m_followingTransform, MATRIX4, VOID),
        ZV_MEMBER(Edge, m_edge, STRUCT, VOID, &zvaiPersistentEdgeKeyClass),
        ZV_MEMBER(Edge, m_leftFollowingCorner, STRUCT, VOID, &zvaiEdgePathFollowingCornerInfoClass),
        ZV_MEMBER(Edge, m_rightFollowingCorner, STRUCT, VOID, &zvaiEdgePathFollowingCornerInfoClass),
        // The mesh's own enum record, not a copy of it.
        ZV_MEMBER(Edge, m_flags, FLAGS, UINT8, ZV_NULL, &zvaiNavMeshEnums[3]),
    };

    constexpr zvClassEnum::Item s_ppivItems[] = {
        ZV_ENUM_ITEM(Path, PPIV_RESULT_SUCCESS),
        ZV_ENUM_ITEM(Path, PPIV_RESULT_HIT_PATH_END),
        ZV_ENUM_ITEM(Path, PPIV_RESULT_INVALID_PATH),
    };
    constexpr zvClassEnum s_pathEnums[] = {ZV_ENUM("PpivResult", s_ppivItems)};
    constexpr zvClassMember s_pathMembers[] = {
        ZV_MEMBER(Path, m_edges, ARRAY, STRUCT, &zvaiEdgePathEdgeClass),
        ZV_MEMBER(Path, m_edgeData, ARRAY, INT32),
        ZV_MEMBER(Path, m_edgeDataStriding, INT32, VOID),
        ZV_MEMBER(Path, m_leftTurnRadius, REAL, VOID),
        ZV_MEMBER(Path, m_rightTurnRadius, REAL, VOID),
        ZV_MEMBER(Path, m_characterRadius, REAL, VOID),
    };
    constexpr auto s_pathDefaults = zvReflect::defaults(s_pathMembers, ZV_DEFAULT_ZERO(Path, m_edgeDataStriding));
} // namespace

ZV_CLASS_RECORD(zvaiEdgePathFollowingCornerInfo, Corner, ZV_NULL, 1, 0, ZV_NULL, s_cornerMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiEdgePathEdge, Edge, ZV_NULL, 2, 0, ZV_NULL, s_edgeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiEdgePath, Path, &zvReferencedObjectClass, 1, 0, s_pathEnums, s_pathMembers, &s_pathDefaults);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiEdgePathFollowingCornerInfo, "!zvaiEdgePath::FollowingCornerInfo", Corner, ZV_NULL,
                    zvCleanupInPlace<Corner>);
ZV_TYPE_INFO_SCOPED(zvaiEdgePathEdge, "!zvaiEdgePath::Edge", Edge, ZV_NULL, zvCleanupInPlace<Edge>);

/// Its virtual table is filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiEdgePath, Path, zvaiEdgePath_finishCtor, zvaiEdgePath_cleanup);

const zvClass* zvaiEdgePath::getReflectedClass() const
{
    return &zvaiEdgePathClass;
}

namespace
{
    /// A stored path is outside input: a user-data block that does not match the edges (or a negative
    /// stride) empties the path, and a cached corner pointing past the last edge is forgotten so that
    /// it is searched again.
    void checkLoadedPath(Path& path)
    {
        const int numEdges = path.m_edges.getSize();
        if (path.m_edgeDataStriding < 0 ||
            zvInt64(path.m_edgeData.getSize()) != zvInt64(numEdges) * zvInt64(path.m_edgeDataStriding))
        {
            ZV_WARN(0x3C5A9E21, "Loaded edge path has " << path.m_edgeData.getSize() << " user data words for "
                                                        << numEdges << " edges with stride " << path.m_edgeDataStriding
                                                        << "; the path is emptied.");
            path.m_edges.clear();
            path.m_edgeData.clear();
            path.m_edgeDataStriding = 0;
            return;
        }
        bool cleared = false;
        for (int i = 0; i < numEdges; ++i)
        {
            for (Path::FollowingCornerInfo* corner :
                 {&path.m_edges[i].m_leftFollowingCorner, &path.m_edges[i].m_rightFollowingCorner})
            {
                const int offset = corner->m_data & Path::FollowingCornerInfo::OFFSET_MASK;
                if ((corner->m_data & Path::FollowingCornerInfo::HAS_CORNER) != 0 && i + offset >= numEdges)
                {
                    corner->m_data = 0;
                    cleared = true;
                }
            }
        }
        if (cleared)
        {
            ZV_WARN(0x3C5A9E22, "Loaded edge path has following corners past its last edge; they are cleared.");
        }
    }
} // namespace

void zvaiEdgePath_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Path>(object, finishFlag);
    if (object != ZV_NULL && finishFlag != 0)
    {
        checkLoadedPath(*static_cast<Path*>(object));
    }
}

void zvaiEdgePath_cleanup(void* object)
{
    zvCleanupInPlace<Path>(object);
}

const void* zvaiEdgePath_getVtable()
{
    return zvVtableOf<Path>();
}
