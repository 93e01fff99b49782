// Nav-mesh repair on meshes made from bytes: faces over points of a small
// lattice (so that coincident and near vertices are common), linked across
// their shared sides, some links cut, blocked or external. Whatever
// validateMesh accepts must still validate after the vertex weld, an edge
// collapse, the removal of collapsed faces and the degenerate-face collapse
// of an instance of it.

#include "../zvFuzzTarget.h"

#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <map>
#include <utility>

namespace
{
    // Builds a small linked polygon mesh from the input and runs the repair steps over it in
    // sequence, with a validation after each one. The mesh from readMesh is changed in place, so
    // every step works on what the one before left behind, and readCollapseFlags has to run on the
    // welded mesh because its flags are edge indices. A mesh that fails the first validation ends
    // the run without an error. The instance comes last, over the already repaired mesh.
    constexpr int MAX_VERTICES = 48;
    // An exclusive bound, like the vertex limit: a mesh gets 0 to 23 faces and 20 to 47 vertices.
    constexpr int MAX_FACES = 24;

    void readMesh(zvFuzz::Input& in, zvaiNavMesh& mesh)
    {
        // Lattice steps of 1/64 with a rare larger jitter: duplicates, slivers and near misses.
        const int numVertices = 20 + in.below(MAX_VERTICES - 20);
        for (int i = 0; i < numVertices; ++i)
        {
            // Points sit 0.25 apart in x and y, from 0 to 7.75, at four heights from 0 to 1.5.
            float x = float(in.u8() % 32) * 0.25f, y = float(in.u8() % 32) * 0.25f;
            const zvUint8 jitter = in.u8();
            // Jitter under 64 moves x by at most 63/4096, about 0.015; 64 to 95 moves y by at most
            // 31/4096; anything higher leaves the point exactly on the lattice.
            if (jitter < 64)
            {
                x += float(jitter) / 4096.0f;
            }
            else if (jitter < 96)
            {
                y += float(jitter - 64) / 4096.0f;
            }
            mesh.m_vertices.pushBack(zvVector4f(x, y, float(in.u8() % 4) * 0.5f, 0.0f));
        }
        const int stride = in.u8() % 3;
        mesh.setEdgeDataStriding(stride, 0);
        // Maps a directed side (from, to) to its edge and face index. A neighbour that runs the
        // shared side the other way is found under the swapped key.
        std::map<std::pair<int, int>, std::pair<int, int>> byEnds;
        const int numFaces = in.below(MAX_FACES);
        for (int f = 0; f < numFaces; ++f)
        {
            // Three to six distinct corners: each step moves one to three places along the vertex list.
            const int n = 3 + in.u8() % 4;
            // Taken before the edges are added, so it is the index of the face's first edge.
            const int e0 = mesh.getNumEdges();
            zvaiNavMesh::Face* face = mesh.expandFacesBy(1);
            *face = zvaiNavMesh::Face();
            face->m_startEdgeIndex = e0;
            face->m_numEdges = zvInt16(n);
            zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(n);
            const int first = in.below(numVertices);
            int a = first;
            for (int k = 0; k < n; ++k)
            {
                // The last edge closes on the first corner. Five steps of at most three places
                // cover 15, fewer than the minimum of 20 vertices, so no corner repeats even when
                // the index wraps: with 20 vertices, 18 plus 3 gives 1.
                const int b = k + 1 == n ? first : (a + 1 + in.below(3)) % numVertices;
                zvaiNavMesh::Edge& e = edges[k];
                e = zvaiNavMesh::Edge();
                e.m_a = a;
                e.m_b = b;
                e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                e.m_flags = zvUint8(zvaiNavMesh::EDGE_ORIGINAL | (in.u8() % 8 == 0 ? zvaiNavMesh::EDGE_BLOCKED : 0));
                e.m_paddingByte = 0;
                e.m_userEdgeCost.setBits(0);
                // A side two faces run the same way cannot be linked.
                const auto placed = byEnds.emplace(std::make_pair(a, b), std::make_pair(e0 + k, f));
                if (!placed.second)
                {
                    // The emplace call leaves an existing entry as it was, so this turns the first
                    // face's entry into a marker. A third face on the same side finds the marker
                    // and stays unlinked too.
                    placed.first->second = {-1, -1};
                }
                a = b;
            }
        }
        for (int i = 0; i < mesh.m_edgeData.getSize(); ++i)
        {
            mesh.m_edgeData[i] = zvInt32(in.u8());
        }
        for (const auto& entry : byEnds)
        {
            const auto twin = byEnds.find({entry.first.second, entry.first.first});
            const int e = entry.second.first;
            // Both directions of a side are in the map, and this test handles the pair once, from
            // the lower edge index. With edges 2 and 9 as twins, the entry for 2 goes on and the
            // entry for 9 stops. A twin marked -1 is also below e and drops out.
            if (e < 0 || twin == byEnds.end() || twin->second.first < e)
            {
                continue;
            }
            zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            zvaiNavMesh::Edge& other = mesh.m_edges[twin->second.first];
            const zvUint8 kind = in.u8();
            // Leaves both sides without an opposite, as boundary edges between faces that touch.
            if (kind < 16)
            {
                continue;
            }
            if (kind < 24)
            {
                // Into another section: never followed, never renumbered.
                edge.m_flags |= zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
                // The bits from 22 up hold the section, here 1, and the low bits the index. Only
                // this side gets the link; its twin stays a boundary.
                edge.m_oppositeEdge = (1u << 22) | zvUint32(in.u8());
                edge.m_oppositeFace = (1u << 22) | zvUint32(in.u8());
                continue;
            }
            edge.m_oppositeEdge = zvUint32(twin->second.first);
            edge.m_oppositeFace = zvUint32(twin->second.second);
            other.m_oppositeEdge = zvUint32(e);
            other.m_oppositeFace = zvUint32(entry.second.second);
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }

    /// Flags for collapseEdges: an edge and its opposite together.
    void readCollapseFlags(zvFuzz::Input& in, const zvaiNavMesh& mesh, zvBitField& flags)
    {
        flags.setSizeAndFill(mesh.getNumEdges(), 0);
        const int count = in.below(4);
        // The edge count is tested before each pick because a mesh may have no faces, and then
        // there is no index to draw.
        for (int i = 0; i < count && mesh.getNumEdges() > 0; ++i)
        {
            const int e = in.below(mesh.getNumEdges());
            flags.set(e);
            const zvaiNavMesh::Edge& edge = mesh.m_edges[e];
            // An external opposite is an index into another section's mesh. Flagging it here would
            // hit an unrelated edge or fall past the end of the field.
            if (edge.hasOpposite() && !edge.isExternal())
            {
                flags.set(edge.getOppositeEdgeIndex());
            }
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavMesh* mesh = new zvaiNavMesh();
        readMesh(in, *mesh);
        // The tolerance runs from 0 to 15/256, about 0.059. Its upper values exceed the largest
        // jitter of 0.015 but stay well below the lattice step of 0.25.
        const float tolerance = float(in.u8() % 16) / 256.0f;
        const bool accepted = zvaiNavMeshUtils::validateMesh(*mesh, false);
        if (accepted)
        {
            zvReal quantum = 0.0f;
            zvaiVertexWelding::weldVertices(*mesh, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), tolerance, quantum);
            zvFuzz::require(zvaiNavMeshUtils::validateMesh(*mesh, false), "valid after weldVertices");
            zvBitField flags;
            readCollapseFlags(in, *mesh, flags);
            zvaiVertexWelding::collapseEdges(*mesh, flags);
            zvFuzz::require(zvaiNavMeshUtils::validateMesh(*mesh, false), "valid after collapseEdges");
            zvaiVertexWelding::removeCollapsedFaces(*mesh);
            zvFuzz::require(zvaiNavMeshUtils::validateMesh(*mesh, false), "valid after removeCollapsedFaces");

            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(mesh, 0, false);
            instance->setRuntimeId(0);
            // An instance that fails here is skipped without an error; only one that passes has to
            // remain valid after the collapse.
            if (zvaiNavMeshUtils::validateInstance(*instance, false, false))
            {
                // Runs from 1/256 to 0.25, so it is never zero and at most one lattice step.
                zvaiVertexWelding::collapseDegenerateFaces(*instance, float(1 + in.u8() % 64) / 256.0f);
                zvFuzz::require(zvaiNavMeshUtils::validateInstance(*instance, false, false),
                                "valid after collapseDegenerateFaces");
            }
            instance->removeReference();
        }
        mesh->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // Two quads sharing a side, a near-duplicate corner and a sliver along the top.
        zvFuzz::SeedWriter w;
        w.u16(5);
        const zvUint8 pts[8][3] = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {8, 4, 0},
                                   {4, 4, 2}, {0, 4, 0}, {4, 4, 0}, {0, 4, 1}};
        for (const auto& p : pts)
        {
            // Bytes follow the order readMesh takes them: x, y, jitter, height. The third number
            // is therefore a jitter, and a 1 there moves x by 1/4096, which sets the last point
            // just beside (0, 4).
            w.u8(p[0]).u8(p[1]).u8(p[2]).u8(0);
        }
        w.u8(1);
        for (int i = 0; i < 4; ++i)
        {
            w.u8(zvUint8(i * 7));
        }
        out.push_back(w.m_bytes);
        for (int i = 0; i < 200; ++i)
        {
            // Lengths cycle through 160, 240, 320, 400 and 480 bytes.
            out.push_back(zvFuzz::pseudoRandomBytes(0x2070u + zvUint32(i), 160 + (i % 5) * 80));
        }
    }
} // namespace

ZV_FUZZ_TARGET(navMeshRepair, run, seeds);
