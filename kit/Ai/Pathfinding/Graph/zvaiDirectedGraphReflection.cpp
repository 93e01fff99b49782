// Class records of the explicit-cost directed graph.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiDirectedGraphExplicitCost Graph;

    constexpr zvClassEnum::Item s_constantItems[] = {
        ZV_ENUM_ITEM(Graph, INVALID_NODE_INDEX),
        ZV_ENUM_ITEM(Graph, INVALID_EDGE_INDEX),
        ZV_ENUM_ITEM(Graph, INVALID_VERTEX_INDEX),
    };
    constexpr zvClassEnum::Item s_edgeBitItems[] = {
        ZV_ENUM_ITEM(Graph, EDGE_IS_USER),
        ZV_ENUM_ITEM(Graph, EDGE_EXTERNAL_OPPOSITE),
    };
    constexpr zvClassEnum s_graphEnums[] = {
        ZV_ENUM("Constants", s_constantItems),
        ZV_ENUM("EdgeBits", s_edgeBitItems),
    };

    constexpr zvClassMember s_nodeMembers[] = {
        ZV_MEMBER(Graph::Node, m_startEdgeIndex, INT32, VOID),
        ZV_MEMBER(Graph::Node, m_numEdges, INT32, VOID),
    };
    constexpr zvClassMember s_edgeMembers[] = {
        ZV_MEMBER(Graph::Edge, m_cost, HALF, VOID),
        ZV_MEMBER(Graph::Edge, m_flags, FLAGS, UINT16, ZV_NULL, &s_graphEnums[1]),
        ZV_MEMBER(Graph::Edge, m_target, UINT32, VOID),
    };
    constexpr zvClassMember s_graphMembers[] = {
        ZV_MEMBER(Graph, m_positions, ARRAY, VECTOR4),
        ZV_MEMBER(Graph, m_nodes, ARRAY, STRUCT, &zvaiDirectedGraphExplicitCostNodeClass),
        ZV_MEMBER(Graph, m_edges, ARRAY, STRUCT, &zvaiDirectedGraphExplicitCostEdgeClass),
        ZV_MEMBER(Graph, m_nodeData, ARRAY, UINT32),
        ZV_MEMBER(Graph, m_edgeData, ARRAY, UINT32),
        ZV_MEMBER(Graph, m_nodeDataStriding, INT32, VOID),
        ZV_MEMBER(Graph, m_edgeDataStriding, INT32, VOID),
        ZV_MEMBER(Graph, m_streamingSets, ARRAY, STRUCT, &zvaiStreamingSetClass),
    };
} // namespace

ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCostNode, Graph::Node, ZV_NULL, 1, 0, ZV_NULL, s_nodeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCostEdge, Graph::Edge, ZV_NULL, 1, 0, ZV_NULL, s_edgeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCost, Graph, &zvReferencedObjectClass, 7, 0, s_graphEnums, s_graphMembers,
                ZV_NULL);

/// Its virtual table is filled by the start-up registration of the library's table.
constinit zvTypeInfo zvaiDirectedGraphExplicitCostTypeInfo("zvaiDirectedGraphExplicitCost",
                                                           "!zvaiDirectedGraphExplicitCost",
                                                           zvaiDirectedGraphExplicitCost_finishCtor,
                                                           zvaiDirectedGraphExplicitCost_cleanup, ZV_NULL,
                                                           int(sizeof(zvaiDirectedGraphExplicitCost)));

const zvClass* zvaiDirectedGraphExplicitCost::getReflectedClass() const
{
    return &zvaiDirectedGraphExplicitCostClass;
}

void zvaiDirectedGraphExplicitCost_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiDirectedGraphExplicitCost>(object, finishFlag);
}

void zvaiDirectedGraphExplicitCost_cleanup(void* object)
{
    zvCleanupInPlace<zvaiDirectedGraphExplicitCost>(object);
}

const void* zvaiDirectedGraphExplicitCost_getVtable()
{
    return zvVtableOf<zvaiDirectedGraphExplicitCost>();
}
