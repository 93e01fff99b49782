#pragma once

// Builders that collect node positions and weighted links one at a time and
// then turn them into the nodes, edges and positions of a directed graph.
// Face clustering builds cluster graphs with them. The hashing builder merges
// positions whose coordinates give the same key into one node.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Common/Base/Container/PointerMap/zvMap.h>

class zvaiGraphBuilder
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiGraphBuilder)

    virtual ~zvaiGraphBuilder() {}
    /// Index of the new node.
    virtual int addPosition(const zvVector4f& position) = 0;
    /// Index of the new link.
    virtual int addEdge(int source, int target, zvReal cost) = 0;
    /// Hooks for builders that group nodes; both builders here leave them empty.
    virtual void beginGroup(int /*node*/, int /*count*/, const zvVector4f& /*position*/) {}
    virtual void endGroup(int /*node*/, int /*count*/, const zvVector4f& /*position*/) {}
};

class zvaiDirectedGraphExplicitCostBuilder : public zvaiGraphBuilder
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiDirectedGraphExplicitCostBuilder)

    struct Link
    {
        zvInt32 m_source;
        zvInt32 m_target;
        zvReal m_cost;
    };

    enum BuildOptions : zvUint8
    {
        /// Links with equal source and target collapse to the cheapest before building.
        REMOVE_DUPLICATE_LINKS = 0,
        KEEP_ALL_LINKS = 1
    };

    zvaiDirectedGraphExplicitCostBuilder() : m_buildOptions(KEEP_ALL_LINKS) {}
    ~zvaiDirectedGraphExplicitCostBuilder() override;

    int addPosition(const zvVector4f& position) override;
    int addEdge(int source, int target, zvReal cost) override;

    /// Fills the graph's nodes, edges and positions (the positions move out of the builder); its
    /// data, stridings and streaming sets are left alone. Null when memory runs out, the graph
    /// unchanged then.
    zvaiDirectedGraphExplicitCost* build(zvaiDirectedGraphExplicitCost* graph);
    /// Keeps the cheapest of each group of links with equal source and target; answers how many
    /// went. The order of the links is not kept.
    int removeDuplicateLinks();

    zvArray<zvVector4f> m_positions;
    zvArray<Link> m_links;
    zvUint8 m_buildOptions;
};

class zvaiHashingDirectedGraphBuilder : public zvaiDirectedGraphExplicitCostBuilder
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiHashingDirectedGraphBuilder)

    zvaiHashingDirectedGraphBuilder() : m_numCollisions(0) {}

    /// The index of a node whose position gives the same key, else of a new node.
    int addPosition(const zvVector4f& position) override;

    static zvUint64 positionKey(const zvVector4f& position);
    int getNumCollisions() const { return m_numCollisions; }

    zvPointerMap<zvUint64, zvInt32> m_keyToIndexMap;
    /// Positions merged into a node with other coordinates but the same key.
    zvInt32 m_numCollisions;
};
