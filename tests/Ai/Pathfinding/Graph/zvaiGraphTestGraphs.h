#pragma once

// Small directed graphs for the graph-search tests: a graph with its
// instance built from positions and edge lists, owned edges added through
// the instance, and aligned buffers for the searches.

#include <Ai/Pathfinding/Astar/zvaiSearchParameters.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphVisitor.h>

#include <vector>

namespace zvaiGraphTest
{
    struct EdgeSpec
    {
        int from;
        zvUint32 target;
        zvReal cost;
        zvUint16 flags = 0;
    };

    /// A graph of the given positions whose edges are stored in list order per node.
    struct TestGraph
    {
        TestGraph(const std::vector<zvVector4f>& positions, const std::vector<EdgeSpec>& edges, int runtimeId = 0,
                  int edgeDataStriding = 0)
        {
            m_graph = new zvaiDirectedGraphExplicitCost();
            for (size_t n = 0; n < positions.size(); ++n)
            {
                m_graph->m_positions.pushBack(positions[n]);
                zvaiDirectedGraphExplicitCost::Node node = {m_graph->m_edges.getSize(), 0};
                for (const EdgeSpec& e : edges)
                {
                    if (e.from == int(n))
                    {
                        zvaiDirectedGraphExplicitCost::Edge edge;
                        edge.m_cost.setRealRounded(e.cost);
                        edge.m_flags = e.flags;
                        edge.m_target = e.target;
                        m_graph->m_edges.pushBack(edge);
                        ++node.m_numEdges;
                    }
                }
                m_graph->m_nodes.pushBack(node);
            }
            m_graph->setEdgeDataStriding(edgeDataStriding, 0);
            m_instance = new zvaiDirectedGraphInstance();
            m_instance->init(m_graph, zvUint32(runtimeId));
            m_instance->setRuntimeId(runtimeId);
        }
        ~TestGraph()
        {
            m_instance->removeReference();
            m_graph->removeReference();
        }
        TestGraph(const TestGraph&) = delete;
        TestGraph& operator=(const TestGraph&) = delete;

        void addOwnedEdge(int node, zvUint32 target, zvReal cost, zvUint16 flags = 0)
        {
            zvaiDirectedGraphInstance::EdgeData* data;
            zvaiDirectedGraphExplicitCost::Edge* e = m_instance->addEdgeForNode(node, data);
            e->m_cost.setRealRounded(cost);
            e->m_flags = flags;
            e->m_target = target;
        }

        /// One data word per node: its cluster (-1 for none).
        void setClusters(const std::vector<zvUint32>& clusters)
        {
            m_graph->m_nodeDataStriding = 1;
            m_graph->m_nodeData.clear();
            for (zvUint32 c : clusters)
                m_graph->m_nodeData.pushBack(c);
        }

        zvaiDirectedGraphExplicitCost* m_graph;
        zvaiDirectedGraphInstance* m_instance;
    };

    /// 16-byte aligned memory for one search (and its hierarchy).
    struct SearchMemory
    {
        explicit SearchMemory(int openSetBytes = zvaiSearchParameters::OPEN_SET_SIZE_MULTI_THREADED,
                              int stateBytes = zvaiSearchParameters::SEARCH_STATE_SIZE_MULTI_THREADED)
            : m_openSet(size_t(openSetBytes) / 16 + 1), m_state(size_t(stateBytes) / 16 + 1)
        {
            m_info.m_openSetBuffer = m_openSet.data();
            m_info.m_openSetSize = openSetBytes;
            m_info.m_searchStateBuffer = m_state.data();
            m_info.m_searchStateSize = stateBytes;
        }
        struct alignas(16) Block
        {
            unsigned char b[16];
        };
        std::vector<Block> m_openSet;
        std::vector<Block> m_state;
        zvaiSearchMemoryInfo m_info;
    };

    /// An instance-info array whose section i holds graphs[i] (null for a section without one).
    inline void setSections(zvaiStreamingInfoArray& infos, const std::vector<zvaiDirectedGraphInstance*>& graphs)
    {
        infos.setSize(int(graphs.size()));
        for (size_t i = 0; i < graphs.size(); ++i)
            infos[int(i)].m_clusterGraphInstance = graphs[i];
    }

    inline zvUint32 key(int section, int node)
    {
        return (zvUint32(section) << 22) | zvUint32(node);
    }
} // namespace zvaiGraphTest
