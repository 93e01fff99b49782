// Directed graphs as outside bytes give them: any runs, targets, flags,
// costs, positions and node data, with an instance that adds and removes
// owned edges, and a cluster graph whose clusters the node data names. When
// the graph and instance validate, every run, every local target and the
// closest node of a byte-chosen point must lie inside them; then a search
// between byte-chosen nodes (with the hierarchy, and an external edge into a
// section without a graph) and removeNodes of a byte-chosen set must stay in
// bounds, and the graph must still validate afterwards.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Astar/Search/DirectedGraphSearch/zvaiDirectedGraphSearch.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>

#include <vector>

namespace
{
    // Gives the vectors of search memory a 16-byte alignment and a 16-byte unit, so sizes in bytes
    // are divided by 16 below.
    struct alignas(16) Block
    {
        unsigned char b[16];
    };

    // Mostly small whole numbers, with x and y up to 255 and z up to 3, so nodes often share
    // coordinates. From 250 on, the coordinates are floats taken from the input.
    zvVector4f readPosition(zvFuzz::Input& in)
    {
        if (in.u8() >= 250)
        {
            return zvVector4f(in.f32(), in.f32(), in.f32());
        }
        return zvVector4f(zvReal(in.u8()), zvReal(in.u8()), zvReal(in.u8() & 3));
    }

    /// A graph of up to 48 nodes; runs are mostly laid end to end, sometimes anywhere.
    zvaiDirectedGraphExplicitCost* readGraph(zvFuzz::Input& in, int maxNodes)
    {
        zvaiDirectedGraphExplicitCost* g = new zvaiDirectedGraphExplicitCost();
        const int n = 1 + in.below(maxNodes);
        int next = 0;
        for (int i = 0; i < n; ++i)
        {
            g->m_positions.pushBack(readPosition(in));
            zvaiDirectedGraphExplicitCost::Node node;
            const zvUint8 k = in.u8();
            node.m_numEdges = k % 6;
            // With k = 4 and then 9, the first node has 4 edges from 0 and the second 3 edges from
            // 4. From 250 on, the start is anything from -8 to 65527, but next still advances, so
            // later runs keep their places.
            node.m_startEdgeIndex = k < 250 ? next : int(in.u16()) - 8;
            next += node.m_numEdges;
            g->m_nodes.pushBack(node);
        }
        // Sometimes one position short of the nodes.
        if (in.u8() >= 253)
        {
            g->m_positions.popBack();
        }
        // next is the sum of all run lengths, so runs laid end to end fit exactly; now and then up
        // to three edges belong to no run.
        const int numEdges = next + (in.u8() >= 250 ? in.below(4) : 0);
        for (int e = 0; e < numEdges; ++e)
        {
            zvaiDirectedGraphExplicitCost::Edge edge;
            const zvUint8 k = in.u8();
            edge.m_target = k < 240 ? zvUint32(k % n) : in.u32();
            // An odd k from 240 on marks the arbitrary target as external. An even one, such as
            // 242, leaves it mostly without that flag, a local edge whose target may be no node,
            // which validate() has to judge.
            edge.m_flags = k >= 240 && (k & 1) ? zvUint16(zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE)
                                               : zvUint16(in.u8() >= 252 ? in.u16() : 0);
            edge.m_cost.setBits(zvInt16(in.u8() >= 248 ? in.u16() : 0x3F80 + in.below(0x200)));
            g->m_edges.pushBack(edge);
        }
        g->m_nodeDataStriding = in.below(3);
        // Rarely one word more than the striding calls for, so that the size does not match the
        // node count.
        const int words = g->m_nodeDataStriding * n + (in.u8() >= 252 ? 1 : 0);
        for (int w = 0; w < words; ++w)
        {
            const zvUint8 k = in.u8();
            // Mostly 0 to 7, to suit a cluster graph of at most 8 nodes. With fewer clusters, some
            // words name none: 5 is out of range when there are 3.
            g->m_nodeData.pushBack(k < 250 ? zvUint32(k % 8) : in.u32());
        }
        return g;
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiDirectedGraphExplicitCost* graph = readGraph(in, 48);
        zvaiDirectedGraphExplicitCost* clusters = readGraph(in, 8);
        zvaiDirectedGraphInstance* instance = new zvaiDirectedGraphInstance();
        instance->init(graph, 1);
        instance->setRuntimeId(0);
        zvaiDirectedGraphInstance* clusterInstance = new zvaiDirectedGraphInstance();
        clusterInstance->init(clusters, 1);
        clusterInstance->setRuntimeId(0);
        const int numOps = in.below(16);
        for (int i = 0; i < numOps; ++i)
        {
            // The + 1 lets node be one past the last, so adding and looking up owned edges also
            // meet an index without a node.
            const int node = in.below(graph->getNumNodes() + 1);
            const zvUint8 k = in.u8();
            if (k < 160)
            {
                zvaiDirectedGraphInstance::EdgeData* words;
                zvaiDirectedGraphExplicitCost::Edge* e = instance->addEdgeForNode(node, words);
                if (e)
                {
                    // Local targets, or an external one into section 1, which has no graph.
                    e->m_target = k < 140 ? zvUint32(in.below(graph->getNumNodes())) : (1u << 22) | in.u8();
                    // The same k decides target and flag, so a target in section 1 is marked
                    // external and a local one is not.
                    e->m_flags = k < 140 ? 0 : zvUint16(zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE);
                    e->m_cost.setBits(zvInt16(0x3F80 + in.below(0x200)));
                }
            }
            else
            {
                const zvaiInstancedEdgeRun run = instance->getOwnedEdgeRun(node);
                if (run.m_numEdges > 0)
                {
                    // Picks an edge inside the owned run; the test above keeps below() from being
                    // called with 0 for an empty run.
                    instance->removeOwnedEdge(node, run.m_startEdgeIndex + in.below(run.m_numEdges));
                }
            }
        }

        // Input that fails validation is a normal outcome and goes straight to the releases at the
        // end. Everything inside relies on all three checks, such as following targets without
        // testing them first.
        if (graph->validate() && instance->validate() && clusters->validate())
        {
            // Every run of a validated instance and every local target lies inside it.
            for (int node = 0; node < instance->getNumNodes(); ++node)
            {
                const zvaiInstancedEdgeRun runs[2] = {instance->getOriginalEdgeRun(node),
                                                      instance->getOwnedEdgeRun(node)};
                for (const zvaiInstancedEdgeRun& run : runs)
                {
                    for (int k = 0; k < run.m_numEdges; ++k)
                    {
                        const int e = run.m_startEdgeIndex + k;
                        zvFuzz::require(e >= 0 && e < instance->getNumEdges(), "a run lies inside the edges");
                        const zvaiDirectedGraphExplicitCost::Edge& edge = instance->getEdge(e);
                        // The low 22 bits of a target are the node index and the bits above them
                        // the section: 0x00400005 is node 5 of section 1. External edges are left
                        // out because their index counts in another graph.
                        zvFuzz::require((edge.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) ||
                                            int(edge.m_target & 0x3FFFFF) < instance->getNumNodes(),
                                        "a local target is a node");
                    }
                }
            }
            const zvaiPackedKey closest = instance->getClosestNode(readPosition(in));
            zvFuzz::require(closest == ZVAI_INVALID_PACKED_KEY || int(closest & 0x3FFFFF) < instance->getNumNodes(),
                            "the closest node is a node");

            // The position in infos is the runtime id, so the instance with id 0 goes into slot 0.
            // Slot 1 exists but gets no graph, and external edges lead there.
            zvaiStreamingInfoArray infos, clusterInfos;
            infos.setSize(2);
            infos[0].m_clusterGraphInstance = instance;
            clusterInfos.setSize(1);
            clusterInfos[0].m_clusterGraphInstance = clusterInstance;
            const int n = graph->getNumNodes();
            // One or two starts and one to three goals, possibly repeated or the same node. finals
            // runs parallel to goals and holds 0 to 63.75 in steps of 0.25.
            std::vector<zvUint32> starts, goals;
            std::vector<zvReal> finals;
            for (int i = 1 + in.below(2); i > 0; --i)
                starts.push_back(zvUint32(in.below(n)));
            for (int i = 1 + in.below(3); i > 0; --i)
            {
                goals.push_back(zvUint32(in.below(n)));
                finals.push_back(zvReal(in.u8()) * 0.25f);
            }
            std::vector<Block> open(1024 / 16), state(size_t(512 + 18 * 64) / 16 + 1);
            // The state size is 512 + 18 * 16 = 800 bytes, and 800 / 16 + 1 = 51 blocks give 816,
            // so the buffer is a little larger than the size the search is told.
            std::vector<Block> hierarchyOpen(256 / 16), hierarchyState(size_t(512 + 18 * 16) / 16 + 1);
            zvaiSearchMemoryInfo memory, hierarchy;
            memory.m_openSetBuffer = open.data();
            memory.m_openSetSize = 1024;
            memory.m_searchStateBuffer = state.data();
            memory.m_searchStateSize = 512 + 18 * 64;
            hierarchy.m_openSetBuffer = hierarchyOpen.data();
            hierarchy.m_openSetSize = 256;
            hierarchy.m_searchStateBuffer = hierarchyState.data();
            hierarchy.m_searchStateSize = 512 + 18 * 16;
            zvaiDirectedGraphSearch search(memory, hierarchy);
            zvaiDirectedGraphVisitor visitor;
            visitor.setStreamingInfo(&infos);
            zvaiDirectedGraphSearch::StartGoalInfo info;
            // info takes raw pointers into the vectors, so these must not grow or go away while
            // the search uses them.
            info.m_startNodeKeys = starts.data();
            info.m_numStartNodes = int(starts.size());
            info.m_goalNodeKeys = goals.data();
            info.m_finalCosts = finals.data();
            info.m_numGoals = int(goals.size());
            search.startSearch(&visitor, in.u8() < 128 ? &clusterInfos : ZV_NULL, info);
            int status = 0;
            // A status other than 0 ends the search. The limit of 200 may stop it midway, and the
            // checks below must hold in that case too.
            for (int i = 0; i < 200 && status == 0; ++i)
            {
                status = search.iteration();
            }
            const zvaiHashSearchState& s = search.m_state;
            for (int i = 0; i < s.getNumNodes(); ++i)
            {
                const zvaiSearchStateNode& node = s.getNodeAt(i);
                // Section 0 is required, so following an external edge into section 1 must not
                // leave a node in the state.
                zvFuzz::require(int(node.m_index >> 22) == 0 && int(node.m_index & 0x3FFFFF) < n,
                                "search nodes lie in the searched graph");
                // The parent index is a position in the state, not a node key; a negative one
                // means no parent and passes.
                zvFuzz::require(node.m_parentIndex < s.getNumNodes(), "parents are nodes of the state");
            }
            const zvUint32 last = search.getLastClosedNode();
            if (last != ZVAI_INVALID_PACKED_KEY)
            {
                const zvaiSearchStateNode* node = s.getNode(last);
                int steps = 0;
                // A chain without a loop has fewer steps than the state has nodes, so the step
                // limit ends a walk round a loop. The check after it then fails, because no start
                // was reached.
                while (!node->hasFlag(zvaiSearchStateNode::NODE_START) && node->m_parentIndex >= 0 &&
                       steps <= s.getNumNodes())
                {
                    node = &s.getNodeAt(node->m_parentIndex);
                    ++steps;
                }
                zvFuzz::require(node->hasFlag(zvaiSearchStateNode::NODE_START), "the route leads back to a start");
            }

            zvArray<int> removal;
            // Up to n entries from -1 to n, in any order and with repeats. For n = 10 that
            // includes -1 and 10, which are not nodes.
            for (int i = in.below(n + 1); i > 0; --i)
                removal.pushBack(in.below(n + 2) - 1);
            zvArray<int> reindex;
            // The instance reads the graph through its node and edge counts: it goes first.
            instance->removeReference();
            // Cleared so that the release at the end of run() does not drop the reference a second
            // time.
            instance = ZV_NULL;
            zvaiGraphUtils::removeNodes(*graph, removal, true, ZV_NULL, &reindex);
            zvFuzz::require(graph->validate(), "the graph validates after removing nodes");
            // n was read before the removal, so the table must have an entry for each old node,
            // not for the nodes that are left.
            zvFuzz::require(reindex.getSize() == n, "every old node has a new index or none");
        }
        if (instance)
        {
            instance->removeReference();
        }
        // Instances are released before the graphs they were set up on, here as for the first
        // instance above.
        clusterInstance->removeReference();
        clusters->removeReference();
        graph->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int s = 0; s < 48; ++s)
        {
            zvFuzz::Bytes b;
            zvUint32 state = 0x9E3779B9u * zvUint32(s + 1);
            for (int i = 0; i < 600; ++i)
            {
                // The top eight bits of the state are used because the low bits of such a
                // generator repeat after short periods. Two seeds in three stay below 200 and so
                // miss the rare branches that begin at 240 or more; each third seed covers the
                // full byte range.
                state = state * 1664525u + 1013904223u;
                // Mostly small bytes, so that runs and targets stay valid and the search runs.
                b.push_back(zvUint8((state >> 24) % (s % 3 ? 200 : 256)));
            }
            out.push_back(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(directedGraph, run, seeds);
