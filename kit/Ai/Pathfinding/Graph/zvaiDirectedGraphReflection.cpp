// Class records of the explicit-cost directed graph and its instance.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    typedef zvaiDirectedGraphExplicitCost Graph;
    typedef zvaiDirectedGraphInstance Instance;
    // The three views of the instance carry this flag. They stay listed in its record, but
    // finishLoaded derives their values from the graph instead of relying on stored ones.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    constexpr zvClassEnum::Item s_constantItems[] = {
        ZV_ENUM_ITEM(Graph, INVALID_NODE_INDEX),
        ZV_ENUM_ITEM(Graph, INVALID_EDGE_INDEX),
        ZV_ENUM_ITEM(Graph, INVALID_VERTEX_INDEX),
    };
    constexpr zvClassEnum::Item s_edgeBitItems[] = {
        ZV_ENUM_ITEM(Graph, EDGE_IS_USER),
        ZV_ENUM_ITEM(Graph, EDGE_EXTERNAL_OPPOSITE),
    };
    // Positions in this array count: the flags entry of s_edgeMembers points at element 1, the
    // edge bits. A new enum has to go after these two, or that pointer must move with it.
    constexpr zvClassEnum s_graphEnums[] = {
        ZV_ENUM("Constants", s_constantItems),
        ZV_ENUM("EdgeBits", s_edgeBitItems),
    };

    // These two fields also describe the entries of m_instancedNodes. The static_assert beside the
    // instance class compares sizes only, so both structs have to keep the start before the count.
    constexpr zvClassMember s_nodeMembers[] = {
        ZV_MEMBER(Graph::Node, m_startEdgeIndex, INT32, VOID),
        ZV_MEMBER(Graph::Node, m_numEdges, INT32, VOID),
    };
    // The flags entry gives the stored width (UINT16) as well as the enum that names the bits. The
    // owned edges of an instance use this record too, so a changed field affects both classes.
    constexpr zvClassMember s_edgeMembers[] = {
        ZV_MEMBER(Graph::Edge, m_cost, HALF, VOID),
        ZV_MEMBER(Graph::Edge, m_flags, FLAGS, UINT16, ZV_NULL, &s_graphEnums[1]),
        ZV_MEMBER(Graph::Edge, m_target, UINT32, VOID),
    };
    // Arrays of structs name the record of their element, plain arrays only the element type. No
    // entry is marked as ignored, so the stridings are stored with the graph and an instance can
    // take its view from them after loading.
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

    // The size of the runs is not stored here. It follows from the list's place in
    // m_freeEdgeBlocks, so the order of that array is data as well: a start found in list 2 stands
    // for a free run of 3 owned edges.
    constexpr zvClassMember s_freeBlockListMembers[] = {
        ZV_MEMBER(Instance::FreeBlockList, m_blocks, ARRAY, INT32),
    };
    // The views of the graph (counts and striding) are taken again from the loaded graph.
    constexpr zvClassMember s_instanceMembers[] = {
        ZV_MEMBER(Instance, m_numOriginalNodes, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_numOriginalEdges, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_edgeDataStriding, INT32, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Instance, m_sectionUid, UINT32, VOID),
        ZV_MEMBER(Instance, m_runtimeId, INT32, VOID),
        ZV_MEMBER(Instance, m_originalGraph, POINTER, STRUCT, &zvaiDirectedGraphExplicitCostClass),
        ZV_MEMBER(Instance, m_nodeMap, ARRAY, INT32),
        // An instanced node is laid out as a graph node: the start and count of its owned run.
        ZV_MEMBER(Instance, m_instancedNodes, ARRAY, STRUCT, &zvaiDirectedGraphExplicitCostNodeClass),
        ZV_MEMBER(Instance, m_ownedEdges, ARRAY, STRUCT, &zvaiDirectedGraphExplicitCostEdgeClass),
        ZV_MEMBER(Instance, m_ownedEdgeData, ARRAY, UINT32),
        ZV_MEMBER(Instance, m_userEdgeCount, ARRAY, INT32),
        ZV_MEMBER(Instance, m_freeEdgeBlocks, ARRAY, STRUCT, &zvaiDirectedGraphInstanceFreeBlockListClass),
        ZV_MEMBER(Instance, m_transform, TRANSFORM, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiDirectedGraphInstanceFreeBlockList, Instance::FreeBlockList, ZV_NULL, 0, 0, ZV_NULL,
                s_freeBlockListMembers, ZV_NULL);
// The instance's members point at node, edge and graph records that are defined after this one.
// Only their addresses are needed, so a declaration ahead of the tables is enough.
ZV_CLASS_RECORD(zvaiDirectedGraphInstance, Instance, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_instanceMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCostNode, Graph::Node, ZV_NULL, 1, 0, ZV_NULL, s_nodeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCostEdge, Graph::Edge, ZV_NULL, 1, 0, ZV_NULL, s_edgeMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiDirectedGraphExplicitCost, Graph, &zvReferencedObjectClass, 7, 0, s_graphEnums, s_graphMembers,
                ZV_NULL);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_SCOPED(zvaiDirectedGraphInstanceFreeBlockList, "!zvaiDirectedGraphInstance::FreeBlockList",
                    Instance::FreeBlockList, ZV_NULL, zvCleanupInPlace<Instance::FreeBlockList>);
ZV_TYPE_INFO_SCOPED(zvaiDirectedGraphExplicitCostNode, "!zvaiDirectedGraphExplicitCost::Node", Graph::Node, ZV_NULL,
                    zvCleanupInPlace<Graph::Node>);
ZV_TYPE_INFO_SCOPED(zvaiDirectedGraphExplicitCostEdge, "!zvaiDirectedGraphExplicitCost::Edge", Graph::Edge, ZV_NULL,
                    zvCleanupInPlace<Graph::Edge>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiDirectedGraphInstance, zvaiDirectedGraphInstance, zvaiDirectedGraphInstance_finishCtor,
             zvaiDirectedGraphInstance_cleanup);
ZV_TYPE_INFO(zvaiDirectedGraphExplicitCost, zvaiDirectedGraphExplicitCost, zvaiDirectedGraphExplicitCost_finishCtor,
             zvaiDirectedGraphExplicitCost_cleanup);

const zvClass* zvaiDirectedGraphExplicitCost::getReflectedClass() const
{
    return &zvaiDirectedGraphExplicitCostClass;
}

// Nothing follows the in-place finish, unlike for the instance below: the graph's record has no
// ignored members that would have to be derived again.
void zvaiDirectedGraphExplicitCost_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiDirectedGraphExplicitCost>(object, finishFlag);
}

void zvaiDirectedGraphExplicitCost_cleanup(void* object)
{
    zvCleanupInPlace<zvaiDirectedGraphExplicitCost>(object);
}

// Gives the table's address without needing an object, in a form that code unaware of the class
// can store.
const void* zvaiDirectedGraphExplicitCost_getVtable()
{
    return zvVtableOf<zvaiDirectedGraphExplicitCost>();
}

const zvClass* zvaiDirectedGraphInstance::getReflectedClass() const
{
    return &zvaiDirectedGraphInstanceClass;
}

void zvaiDirectedGraphInstance_finishCtor(void* object, int finishFlag)
{
    // This has to come first, since finishLoaded is a member function and needs a finished object.
    zvFinishInPlace<zvaiDirectedGraphInstance>(object, finishFlag);
    // The finish constructor's body sets nothing, so the counts and the striding are only usable
    // once finishLoaded has read them from the graph. A finish flag of 0 skips that step and
    // leaves the views alone.
    if (object != ZV_NULL && finishFlag != 0)
    {
        static_cast<zvaiDirectedGraphInstance*>(object)->finishLoaded();
    }
}

void zvaiDirectedGraphInstance_cleanup(void* object)
{
    zvCleanupInPlace<zvaiDirectedGraphInstance>(object);
}

const void* zvaiDirectedGraphInstance_getVtable()
{
    return zvVtableOf<zvaiDirectedGraphInstance>();
}
