#pragma once

// Debug drawing of the directed graphs of a streaming collection: nodes as
// stars with optional labels, each edge as a line from its source to half-way
// to its target, so that the two directions of a pair show apart.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>

class zvClass;
class zvTypeInfo;
class zvDebugDisplayHandler;
class zvaiStreamingCollection;
class zvaiDirectedGraphInstance;
class zvaiDirectedGraphExplicitCost;
class zvStringBuf;
class zvClass;

class zvaiGraphDebugUtils
{
public:
    struct alignas(16) DebugInfo
    {
        DebugInfo();
        static const zvClass& staticClass();

        /// Applied to every drawn position after the graph's own transform.
        zvMatrix4f m_displayTransform;
        zvBool m_showNodes;
        zvBool m_showEdges;
        zvBool m_labelNodes;
        zvBool m_labelEdges;
        /// Nodes and edges coloured by the first node-data word modulo the count.
        zvArray<zvUint32> m_materialColors;
        zvBool m_showNodeData;
        zvBool m_colorNodesByUserData;
        zvBool m_colorEdgesByUserData;
        zvReal m_nodeSize;
        zvReal m_edgeWidth;
        zvUint32 m_nodeColor;
        zvUint32 m_internalEdgeColor;
        zvUint32 m_externalEdgeColor;
        zvUint32 m_nodeLabelColor;
        zvUint32 m_edgeLabelColor;
        zvAabb m_pruneLabelsAabb;
        zvBitField m_instanceEnabled;
    };

    static void showGraphs(const DebugInfo& info, const zvaiStreamingCollection& collection,
                           zvDebugDisplayHandler* handler, int tag);
    static void showGraph(const DebugInfo& info, const zvaiDirectedGraphExplicitCost& graph,
                          zvDebugDisplayHandler* handler, int tag);
    /// One edge of graph from the source position p; sourceData is the source node's words or null.
    static void showEdge(const DebugInfo& info, const zvVector4f& p, const zvaiDirectedGraphInstance& graph, int e,
                         const zvaiStreamingCollection& collection, const zvUint32* sourceData,
                         zvDebugDisplayHandler* handler, int tag);
    /// Appends "[w]" or "[w0, w1, ...]" (signed); nothing when every word is 0.
    static void formatNodeData(int numWords, zvStringBuf& text, const zvUint32* words);
};

extern zvClass zvaiGraphDebugUtilsDebugInfoClass;
extern const zvTypeInfo zvaiGraphDebugUtilsDebugInfoTypeInfo;
