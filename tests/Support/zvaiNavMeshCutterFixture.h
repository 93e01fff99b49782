#pragma once

// Cut states for the nav-mesh cutter's users: owned pieces appended to an
// instance and recorded in the cutter's bookkeeping, and two 2 x 2-quad
// sections joined by a streaming set, loaded the way a world loads them.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <new>
#include <vector>

namespace zvaiTest
{
    /// An owned face of the instance with the given corners (section space), flagged FACE_CUT. Its
    /// edges have no opposite; edge k gets flags and cutting info from the lists when given
    /// (default: no flags, NOT_CUT_EDGE).
    inline int appendPiece(zvaiNavMeshInstance& instance, const std::vector<zvVector4f>& corners,
                           const std::vector<int>& cutInfo = {}, const std::vector<int>& edgeFlags = {})
    {
        const int n = int(corners.size());
        const int v0 = instance.getNumVertices();
        instance.appendOwnedVertices(corners.data(), n);
        std::vector<zvaiNavMeshInstance::AddEdgeContext> edges(n);
        for (int k = 0; k < n; ++k)
        {
            zvaiNavMesh::Edge& e = edges[k].m_edge;
            e.m_a = v0 + k;
            e.m_b = v0 + (k + 1) % n;
            e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
            e.m_flags = zvUint8(k < int(edgeFlags.size()) ? edgeFlags[k] : 0);
            e.m_paddingByte = 0;
            e.m_userEdgeCost.setBits(0);
            for (zvaiNavMesh::EdgeData& d : edges[k].m_data)
            {
                d = 0;
            }
            edges[k].m_cutInfo =
                zvUint16(k < int(cutInfo.size()) ? cutInfo[k] : int(zvaiNavMeshInstance::NOT_CUT_EDGE));
        }
        zvaiNavMeshInstance::AddFaceContext face = {};
        face.m_face = zvaiNavMesh::Face();
        face.m_face.m_startEdgeIndex = instance.appendOwnedEdges(edges.data(), n);
        face.m_face.m_numEdges = zvInt16(n);
        face.m_faceFlags = zvaiNavMesh::FACE_CUT;
        const int piece = instance.appendFaceFlagsAndData(&face, 1);
        if (instance.m_faceClearanceIndices.getSize() == piece)
        {
            instance.m_faceClearanceIndices.pushBack(-1);
        }
        return piece;
    }

    /// Records owned face piece as the next piece of original face f and hides f. Pieces of one
    /// face must be recorded one after another.
    inline void recordCutPiece(zvaiNavMeshCutter& cutter, zvaiNavMeshInstance& instance, int f, int piece)
    {
        zvArray<zvInt32>& magic = cutter.m_meshInfos[instance.getRuntimeId()].m_magic;
        const int oldSize = magic.getSize();
        if (oldSize <= piece)
        {
            magic.setSize(piece + 1);
            for (int i = oldSize; i <= piece; ++i)
            {
                magic[i] = zvaiNavMeshCutter::FACE_NOT_CUT;
            }
        }
        magic[piece] = f;
        if (magic[f] < 0 || piece < magic[f])
        {
            magic[f] = piece;
        }
        instance.m_faceFlags[f] =
            zvUint8((instance.m_faceFlags[f] & zvaiNavMesh::FACE_STREAMING) | zvaiNavMesh::FACE_HIDDEN);
    }

    /// Hides original face f with no pieces left.
    inline void cutAway(zvaiNavMeshCutter& cutter, zvaiNavMeshInstance& instance, int f)
    {
        cutter.m_meshInfos[instance.getRuntimeId()].m_magic[f] = zvaiNavMeshCutter::FACE_COMPLETELY_CUT;
        instance.m_faceFlags[f] =
            zvUint8((instance.m_faceFlags[f] & zvaiNavMesh::FACE_STREAMING) | zvaiNavMesh::FACE_HIDDEN);
    }

    /// Two 2 x 2 grids of unit quads side by side along x (UIDs 1 and 2, the second at x = 2,
    /// clearance caches set up, a static mediator each), each mesh holding the streaming set that joins its seam faces
    /// (A's faces 1 and 3 by their right edges, B's faces 0 and 2 by their left edges). Sections are loaded into the
    /// collection and then announced to the cutter, as a world does.
    struct TwoSectionWorld
    {
        TwoSectionWorld()
        {
            for (int m = 0; m < 2; ++m)
            {
                m_meshes[m] = new zvaiNavMesh();
                buildGrid(*m_meshes[m], 2, 2);
                m_instances[m] = ZV_NULL;
            }
            addSeam(*m_meshes[0], 1, 2, {1, 3}, 1, {0, 2}, 3);
            addSeam(*m_meshes[1], 2, 1, {0, 2}, 3, {1, 3}, 1);
            for (int m = 0; m < 2; ++m)
            {
                m_mediators[m] = zvaiNavMeshUtils::setupQueryMediator(*m_meshes[m]);
            }
            m_collection = new zvaiStreamingCollection();
            m_cutter = new zvaiNavMeshCutter();
            m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
            m_cutter->init(m_up, m_collection);
        }
        ~TwoSectionWorld()
        {
            m_cutter->removeReference();
            m_collection->clear();
            for (int m = 0; m < 2; ++m)
            {
                if (m_instances[m])
                {
                    m_instances[m]->setRuntimeId(-1);
                    m_instances[m]->removeReference();
                }
                m_mediators[m]->removeReference();
                m_meshes[m]->removeReference();
            }
            m_collection->removeReference();
        }

        /// Loads section m (0 or 1) and tells the cutter; answers the instance.
        zvaiNavMeshInstance* load(int m, bool validate = true)
        {
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(m_meshes[m], zvUint32(m + 1), true);
            instance->getReferenceFrame().m_transform.setTranslation(zvVector4f(2.0f * float(m), 0.0f, 0.0f));
            m_collection->addInstance(instance, m_mediators[m]);
            m_instances[m] = instance;
            m_cutter->addSection(instance->getRuntimeId(), instance, validate);
            return instance;
        }

        zvaiPackedKey faceKey(int m, int f) const { return zvaiGetPackedKey(m_instances[m]->getRuntimeId(), f); }
        zvaiPackedKey edgeKey(int m, int e) const { return zvaiGetPackedKey(m_instances[m]->getRuntimeId(), e); }

        static void addSeam(zvaiNavMesh& mesh, zvUint32 thisUid, zvUint32 oppositeUid, std::vector<int> faces,
                            int edgeInFace, std::vector<int> oppositeFaces, int oppositeEdgeInFace)
        {
            zvaiStreamingSet& set = *mesh.m_streamingSets.expandBy(1);
            new (&set) zvaiStreamingSet();
            set.m_thisUid = thisUid;
            set.m_oppositeUid = oppositeUid;
            for (size_t i = 0; i < faces.size(); ++i)
            {
                zvaiStreamingSet::NavMeshConnection c;
                c.m_faceIndex = faces[i];
                c.m_edgeIndex = 4 * faces[i] + edgeInFace;
                c.m_oppositeFaceIndex = oppositeFaces[i];
                c.m_oppositeEdgeIndex = 4 * oppositeFaces[i] + oppositeEdgeInFace;
                set.m_meshConnections.pushBack(c);
            }
        }

        zvaiNavMesh* m_meshes[2];
        zvaiNavMeshInstance* m_instances[2];
        zvaiStaticTreeNavMeshQueryMediator* m_mediators[2];
        zvaiStreamingCollection* m_collection;
        zvaiNavMeshCutter* m_cutter;
        zvVector4f m_up;
    };
} // namespace zvaiTest
