// Turning the sections of a streaming collection into one plain nav mesh (and
// one cluster graph): sections are appended in slot order with their keys
// re-packed, links between sections become local links once every section's
// offset is known, and faces that cutting hid are removed at the end.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

namespace
{
    // A packed key holds the section in its upper 10 bits and the element's index in the lower 22;
    // this mask takes the index, and the largest count allowed is the same number, 4194303.
    constexpr zvUint32 INDEX_MASK = 0x3FFFFF;
    constexpr int MAX_ELEMENTS = 0x3FFFFF;

    /// The key in the section it names: its own for an external link, else the section it was read from.
    zvUint32 repack(zvUint32 key, bool external, int section)
    {
        const zvUint32 keySection = external ? (key >> 22) : zvUint32(section);
        // Index 5 in section 3 becomes (3 << 22) | 5 = 12582917. A local link gets the section
        // being appended, whatever its upper bits held, so that resolveLinks can treat all links
        // alike.
        return (keySection << 22) | (key & INDEX_MASK);
    }

    template <typename T> zvResult reserveMore(zvArray<T>& a, zvInt64 more)
    {
        // The sum is formed in 64 bits, so it cannot wrap before the test. 2000000000 elements
        // plus 200000000 more exceed 2147483647 and give ZV_FAILURE instead of a negative
        // capacity.
        const zvInt64 n = zvInt64(a.getSize()) + more;
        return n > 0x7FFFFFFF ? zvResult(ZV_FAILURE) : a.reserve(int(n));
    }

    /// The slot's nav-mesh instance; a slot without one is reported and left out.
    const zvaiNavMeshInstance* meshInstanceAt(const zvaiStreamingCollection& collection, int slot)
    {
        const zvaiNavMeshInstance* instance = collection.m_instances[slot].m_instancePtr;
        ZV_ASSERT(0x122AE0CA, instance != ZV_NULL, "meshInstance");
        return instance;
    }

    /// Appends n data words from source (null for none) and zeros up to the output striding.
    template <typename T> void appendData(T* out, const T* source, int n, int striding)
    {
        for (int i = 0; i < striding; ++i)
        {
            // The output striding is the largest of all sections, so a narrower section is padded:
            // one source word with a striding of 3 gives that word and two zeros.
            out[i] = (source != ZV_NULL && i < n) ? source[i] : T(0);
        }
    }

    // Copies one section to the end of the mesh and records under its runtime id where its edges
    // and faces begin. The unchecked expansions rely on the caller having reserved room for every
    // section beforehand. Links are left as packed keys until resolveLinks runs.
    void appendSection(const zvaiNavMeshInstance& instance, int r, zvArray<int>& edgeOffset, zvArray<int>& faceOffset,
                       const zvArray<int>* clusterOffset, zvaiNavMesh& mesh, zvArray<int>& hiddenFaces)
    {
        // These sizes must be read before the arrays are expanded below; they are the positions
        // where this section's element 0 will land.
        edgeOffset[r] = mesh.m_edges.getSize();
        faceOffset[r] = mesh.m_faces.getSize();
        const int vertexBase = mesh.m_vertices.getSize();
        const int numEdges = instance.getNumEdges();
        const int numFaces = instance.getNumFaces();
        const int numVertices = instance.getNumVertices();
        const int faceStriding = mesh.m_faceDataStriding;
        const int edgeStriding = mesh.m_edgeDataStriding;

        zvaiNavMesh::Edge* edges = mesh.m_edges.expandByUnchecked(numEdges);
        zvaiNavMesh::EdgeData* edgeData = mesh.m_edgeData.expandByUnchecked(numEdges * edgeStriding);
        for (int e = 0; e < numEdges; ++e)
        {
            zvaiNavMesh::Edge edge = instance.getEdge(e);
            edge.m_a += vertexBase;
            edge.m_b += vertexBase;
            ZV_ASSERT(0x1F6A0C2D,
                      (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ==
                          (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                      "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
            // An edge without an opposite must skip the re-packing, which would put section bits
            // into the invalid key and make the boundary look like a link.
            if (edge.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY)
            {
                const bool external = edge.isExternal();
                edge.m_oppositeEdge = repack(edge.m_oppositeEdge, external, r);
                edge.m_oppositeFace = repack(edge.m_oppositeFace, external, r);
            }
            edges[e] = edge;
            appendData(edgeData + e * edgeStriding, instance.getEdgeDataPtr(e), instance.getEdgeDataStriding(),
                       edgeStriding);
        }

        zvaiNavMesh::Face* faces = mesh.m_faces.expandByUnchecked(numFaces);
        zvaiNavMesh::FaceData* faceData = mesh.m_faceData.expandByUnchecked(numFaces * faceStriding);
        for (int f = 0; f < numFaces; ++f)
        {
            zvaiNavMesh::Face face = instance.getFace(f);
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                // A hidden face keeps its slot as an empty placeholder. Leaving it out now would
                // shift the faces after it, and links computed as offset plus index would name the
                // wrong ones.
                face.m_startEdgeIndex = -1;
                face.m_startUserEdgeIndex = -1;
                face.m_numEdges = 0;
                face.m_numUserEdges = 0;
                face.m_clusterIndex = -1;
                hiddenFaces.pushBackUnchecked(f + faceOffset[r]);
            }
            else
            {
                // Start indices count from the section's first edge: edge 12 in a section whose
                // edges begin at 400 becomes 412.
                face.m_startEdgeIndex += edgeOffset[r];
                // Without a merged graph there is nothing for a cluster index to name, so the face
                // is marked as having none.
                if (clusterOffset == ZV_NULL || face.m_clusterIndex < 0)
                {
                    face.m_clusterIndex = -1;
                }
                else
                {
                    const int offset = (*clusterOffset)[r];
                    ZV_ASSERT(0x7299EE17, offset >= 0, "clusterIdxOffset >= 0");
                    // The graph's nodes were appended section by section too. Cluster 2 in a
                    // section whose nodes begin at 10 becomes node 12.
                    face.m_clusterIndex = offset < 0 ? zvInt16(-1) : zvInt16(face.m_clusterIndex + offset);
                }
            }
            faces[f] = face;
            appendData(faceData + f * faceStriding, instance.getFaceDataPtr(f), instance.getFaceDataStriding(),
                       faceStriding);
        }

        zvVector4f* vertices = mesh.m_vertices.expandByUnchecked(numVertices);
        for (int v = 0; v < numVertices; ++v)
        {
            // Positions are taken in world space, since the sections may be placed differently and
            // the merged mesh has a single space for all of them.
            instance.getVertexPositionWorld(v, vertices[v]);
        }
        zvAabb aabb;
        instance.getAabbWorld(aabb);
        mesh.m_aabb.includeAabb(aabb);
    }

    /// Every link names its section's copy in the output. A link into a section that was not appended is
    /// reported and becomes a boundary; linked edges keep their width blocking.
    void resolveLinks(zvaiNavMesh& mesh, int firstEdge, const zvArray<int>& edgeOffset, const zvArray<int>& faceOffset)
    {
        // Edges before firstEdge were in the output already and hold plain indices. Read as a
        // packed key, such an index would seem to name section 0 and be shifted by mistake.
        for (int e = firstEdge; e < mesh.m_edges.getSize(); ++e)
        {
            zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            if (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
            {
                continue;
            }
            ZV_ASSERT(0x5D3E8C21,
                      zvaiGetRuntimeIdFromPacked(edge.m_oppositeFace) ==
                          zvaiGetRuntimeIdFromPacked(edge.m_oppositeEdge),
                      "zvaiGetRuntimeIdFromPacked(m_oppositeFace) == zvaiGetRuntimeIdFromPacked(m_oppositeEdge)");
            const int t = int(edge.m_oppositeEdge >> 22);
            // An id outside the table and a section that was never appended both yield -1, so the
            // one test below covers both.
            const int eOffset = t < edgeOffset.getSize() ? edgeOffset[t] : -1;
            const int fOffset = t < faceOffset.getSize() ? faceOffset[t] : -1;
            ZV_ASSERT(0x6E208B0F, eOffset >= 0 && fOffset >= 0, "edgeOffset >= 0 && faceOffset >= 0");
            if (eOffset < 0 || fOffset < 0)
            {
                // Both keys are cleared together to keep the rule, asserted in appendSection, that
                // an edge has either both opposites or neither.
                edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                edge.m_flags = zvUint8(edge.m_flags & ~zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
                continue;
            }
            // The section bits are dropped and the offset added: key 12582917 names edge 5 of
            // section 3, and with that section's edges at 400 the link becomes 405.
            edge.m_oppositeEdge = zvUint32(eOffset) + (edge.m_oppositeEdge & INDEX_MASK);
            edge.m_oppositeFace = zvUint32(fOffset) + (edge.m_oppositeFace & INDEX_MASK);
            // The flags are rebuilt rather than edited, which also drops the external flag: after
            // this the opposite lies in the same mesh.
            edge.m_flags = zvUint8(zvaiNavMesh::EDGE_ORIGINAL | (edge.m_flags & zvaiNavMesh::EDGE_BLOCKED));
        }
    }
} // namespace

// Works in a fixed order: merge the graphs, reserve for all sections, append them, resolve the
// links, remove hidden faces. Sections are added behind whatever meshOut already holds. Each
// return once the tables exist goes through done, which frees them.
zvResult zvaiSplitGenerationUtils::mergeCollectionToNavMesh(const zvaiStreamingCollection& collection,
                                                            zvaiNavMesh& meshOut,
                                                            zvaiDirectedGraphExplicitCost* graphOut)
{
    const int numSlots = collection.m_instances.getSize();
    zvArray<int> edgeOffset;
    zvArray<int> faceOffset;
    zvArray<int> clusterOffset;
    zvArray<int> hiddenFaces;
    const auto done = [&](zvResult result)
    {
        hiddenFaces.clearAndDeallocate();
        clusterOffset.clearAndDeallocate();
        faceOffset.clearAndDeallocate();
        edgeOffset.clearAndDeallocate();
        return result;
    };
    if (edgeOffset.reserveExactly(numSlots).isFailure() || faceOffset.reserveExactly(numSlots).isFailure() ||
        clusterOffset.reserveExactly(numSlots).isFailure())
    {
        return done(ZV_FAILURE);
    }
    edgeOffset.setSize(numSlots);
    faceOffset.setSize(numSlots);
    clusterOffset.setSize(numSlots);
    // The tables are indexed by runtime id, and -1 means not appended. Zero would not do, as it is
    // the genuine offset of the first section in an empty mesh.
    std::fill(edgeOffset.begin(), edgeOffset.end(), -1);
    std::fill(faceOffset.begin(), faceOffset.end(), -1);
    std::fill(clusterOffset.begin(), clusterOffset.end(), -1);

    if (graphOut != ZV_NULL)
    {
        // This has to come before the sections are appended, because appendSection reads
        // clusterOffset to renumber each face's cluster.
        mergeClusterGraphs(collection, *graphOut, clusterOffset);
    }
    meshOut.m_aabb.setEmpty();

    zvInt64 faces = 0;
    zvInt64 edges = 0;
    zvInt64 vertices = 0;
    int faceStriding = 0;
    int edgeStriding = 0;
    for (int s = 0; s < numSlots; ++s)
    {
        // An empty slot is passed over silently here; meshInstanceAt reports it in the appending
        // loop, so it is reported once.
        if (const zvaiNavMeshInstance* instance = collection.m_instances[s].m_instancePtr)
        {
            faces += instance->getNumFaces();
            edges += instance->getNumEdges();
            vertices += instance->getNumVertices();
            faceStriding = std::max(faceStriding, instance->getFaceDataStriding());
            edgeStriding = std::max(edgeStriding, instance->getEdgeDataStriding());
        }
    }
    // Faces already in the output keep their data words: its striding only grows, and its data is re-laid.
    if (meshOut.getNumFaces() > 0)
    {
        faceStriding = std::max(faceStriding, meshOut.m_faceDataStriding);
    }
    if (meshOut.getNumEdges() > 0)
    {
        edgeStriding = std::max(edgeStriding, meshOut.m_edgeDataStriding);
    }
    // Re-packed keys hold 22 bits of index: a larger mesh could not be linked. Every hidden face must be
    // remembered, or its placeholder would stay.
    if (meshOut.m_faces.getSize() + faces > MAX_ELEMENTS || meshOut.m_edges.getSize() + edges > MAX_ELEMENTS ||
        meshOut.setFaceDataStriding(faceStriding, 0).isFailure() ||
        meshOut.setEdgeDataStriding(edgeStriding, 0).isFailure() || reserveMore(meshOut.m_faces, faces).isFailure() ||
        reserveMore(meshOut.m_edges, edges).isFailure() || reserveMore(meshOut.m_vertices, vertices).isFailure() ||
        reserveMore(meshOut.m_faceData, faces * faceStriding).isFailure() ||
        reserveMore(meshOut.m_edgeData, edges * edgeStriding).isFailure() ||
        reserveMore(hiddenFaces, faces).isFailure())
    {
        return done(ZV_FAILURE);
    }

    const int firstEdge = meshOut.m_edges.getSize();
    for (int s = 0; s < numSlots; ++s)
    {
        const zvaiNavMeshInstance* instance = meshInstanceAt(collection, s);
        // A section without faces is skipped and its offsets stay -1, so links into it end as
        // boundaries.
        if (instance == ZV_NULL || instance->getNumFaces() == 0)
        {
            continue;
        }
        // The runtime id, not the slot number, selects the table entry, because it is what the
        // keys of external links carry in their upper bits.
        const int r = instance->getRuntimeId();
        if (r < 0 || r >= numSlots)
        {
            ZV_ASSERT(0x4B81D0E2, false, "The runtime id of a section lies outside the collection's slots.");
            continue;
        }
        appendSection(*instance, r, edgeOffset, faceOffset, graphOut != ZV_NULL ? &clusterOffset : ZV_NULL, meshOut,
                      hiddenFaces);
    }
    // This waits until all sections are in: a link from the first section to the last needs an
    // offset that is known only after the last is appended.
    resolveLinks(meshOut, firstEdge, edgeOffset, faceOffset);

    // A failed removal would leave the hidden faces' placeholders in a mesh reported as finished.
    if (zvaiNavMeshUtils::removeFaces(meshOut, hiddenFaces, true).isFailure())
    {
        return done(ZV_FAILURE);
    }
    return done(ZV_SUCCESS);
}

// Appends every section's nodes, positions and edges to graph and fills clusterOffset, which the
// caller must already have sized and set to -1. Targets stay packed until the second loop, for the
// same reason as mesh links do.
void zvaiSplitGenerationUtils::mergeClusterGraphs(const zvaiStreamingCollection& collection,
                                                  zvaiDirectedGraphExplicitCost& graph, zvArray<int>& clusterOffset)
{
    const int firstEdge = graph.m_edges.getSize();
    for (int s = 0; s < collection.m_instances.getSize(); ++s)
    {
        const zvaiDirectedGraphInstance* instance = collection.m_instances[s].m_clusterGraphInstance;
        ZV_ASSERT(0x122AE0CB, instance != ZV_NULL, "clusterGraphInstance");
        if (instance == ZV_NULL)
        {
            continue;
        }
        const int r = instance->getRuntimeId();
        if (r < 0 || r >= clusterOffset.getSize())
        {
            ZV_ASSERT(0x4B81D0E2, false, "The runtime id of a section lies outside the collection's slots.");
            continue;
        }
        clusterOffset[r] = graph.m_nodes.getSize();
        const int numNodes = instance->getNumNodes();
        if (reserveMore(graph.m_nodes, numNodes).isFailure() || reserveMore(graph.m_positions, numNodes).isFailure() ||
            reserveMore(graph.m_edges, instance->getNumEdges()).isFailure())
        {
            return;
        }
        for (int j = 0; j < numNodes; ++j)
        {
            // An instance keeps a node's edges in two runs, the original and the owned ones. They
            // are written one after the other, so runs of 3 and 2 edges become a single run of 5,
            // as a plain node has only one start and one count.
            const zvaiInstancedEdgeRun runs[2] = {instance->getOriginalEdgeRun(j), instance->getOwnedEdgeRun(j)};
            zvaiDirectedGraphExplicitCost::Node node;
            node.m_startEdgeIndex = graph.m_edges.getSize();
            node.m_numEdges = 0;
            for (const zvaiInstancedEdgeRun& run : runs)
            {
                for (int k = 0; k < run.m_numEdges; ++k)
                {
                    const zvaiDirectedGraphExplicitCost::Edge& in = instance->getEdge(run.m_startEdgeIndex + k);
                    zvaiDirectedGraphExplicitCost::Edge out;
                    out.m_cost = in.m_cost;
                    // The external flag is not carried over, since each valid target will name a
                    // node in this same graph.
                    out.m_flags = 0;
                    const bool external = (in.m_flags & zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE) != 0;
                    out.m_target =
                        in.m_target == ZVAI_INVALID_PACKED_KEY ? in.m_target : repack(in.m_target, external, r);
                    graph.m_edges.pushBack(out);
                    ++node.m_numEdges;
                }
            }
            graph.m_nodes.pushBack(node);
            zvVector4f position;
            instance->getNodePositionWorld(j, position);
            graph.m_positions.pushBack(position);
        }
    }
    // Starts at the first appended edge, so targets that were in the graph before keep their plain
    // indices.
    for (int e = firstEdge; e < graph.m_edges.getSize(); ++e)
    {
        zvUint32& target = graph.m_edges[e].m_target;
        const int t = target == ZVAI_INVALID_PACKED_KEY ? -1 : int(target >> 22);
        // An invalid target and a section without an offset both give -1 here, and so both end as
        // the invalid key.
        const int offset = t >= 0 && t < clusterOffset.getSize() ? clusterOffset[t] : -1;
        ZV_ASSERT(0x6E208B10, offset >= 0, "clusterOffset >= 0");
        // An edge into a graph that was not merged leads nowhere.
        target = offset < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(offset) + (target & INDEX_MASK);
    }
    graph.validate();
}
