/*
 * Builds one grid for two engines in such a way that a face index names the same quad in both and
 * their path lengths can be compared. Layout decides holes, heights, vertex numbers and
 * neighbours, and makePairs() draws start and goal faces from it. KitWorld and DetourWorld turn
 * the layout into their own mesh on construction; find() then takes a pair and returns a length or
 * -1. Both keep a reference to the Layout, so it must outlive them. Searches write into buffers
 * held by the world, so one world serves one search at a time.
 */
#pragma once

// The nav-mesh worlds the path-finding benchmarks share: a grid of unit quads
// (with holes, or rising over a ramp to an upper floor), the request pairs
// over it, and the same quads as a kit section and as one Detour tile.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <cmath>
#include <vector>

#if ZV_BENCH_HAVE_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

namespace zvBenchAi
{
    inline constexpr int NUM_PAIRS = 1000;
    inline constexpr int MAX_PATH = 4096;

    /// width x depth unit quads; layout 0 is flat with about one face in eight a hole, layout 1 rises
    /// from the ground over a ramp band to an upper floor 3 high (and has no holes).
    struct Layout
    {
        Layout(int width, int depth, int kind) : m_width(width), m_depth(depth)
        {
            m_hole.assign(width * depth, false);
            // A fixed seed gives the same holes on every run. The first step takes 12345 to
            // 87628868 after the 32-bit wrap; shifted right by 11 that is 42787, which leaves 3
            // modulo 8, so face 0 is open in every flat layout.
            zvUint32 state = 12345;
            for (int f = 0; kind == 0 && f < width * depth; ++f)
            {
                state = state * 1664525u + 1013904223u;
                m_hole[f] = (state >> 11) % 8u == 0;
            }
            // Integer thirds of the depth bound the ramp: depth 30 gives rows 10 and 20, so row 15
            // has t = 0.5 and height 1.5. Rows before the ramp clamp to 0 and rows after it to 3.
            const int rampStart = depth / 3;
            const int rampEnd = 2 * depth / 3;
            for (int y = 0; y <= depth; ++y)
            {
                const float t =
                    kind == 0 ? 0.0f
                              : std::fmin(std::fmax(float(y - rampStart) / float(rampEnd - rampStart), 0.0f), 1.0f);
                // One height per row of vertices, depth + 1 in all, so a face in row y can read
                // both y and y + 1.
                m_heights.push_back(3.0f * t);
            }
        }
        int faces() const { return m_width * m_depth; }
        // A row has one vertex more than it has faces: at width 4, vertex(1, 2) is 2 * 5 + 1 = 11.
        int vertex(int x, int y) const { return y * (m_width + 1) + x; }
        /// Neighbour across side k (bottom, right, top, left) or -1.
        int neighbour(int f, int k) const
        {
            const int x = f % m_width, y = f / m_width;
            const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
            const int nx = x + dx[k], ny = y + dy[k];
            // The range test comes before g is formed, since at width 10 the right side of face 29
            // would otherwise give 30, the first face of the next row. A hole has no neighbours of
            // its own either, so it stays in the mesh as an isolated quad and face numbers need no
            // remapping.
            if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_depth || m_hole[f])
            {
                return -1;
            }
            const int g = ny * m_width + nx;
            return m_hole[g] ? -1 : g;
        }

        int m_width;
        int m_depth;
        std::vector<bool> m_hole;
        std::vector<float> m_heights;
    };

    struct Pair
    {
        int m_a;
        int m_b;
    };

    // The fixed seed gives the same pairs for the same layout. Both ends are open faces, but they
    // may be equal, or cut off from each other by holes. At least one face must be open, or the
    // loop cannot end.
    inline std::vector<Pair> makePairs(const Layout& layout, int numPairs = NUM_PAIRS)
    {
        std::vector<Pair> pairs;
        zvUint32 state = 99;
        while (int(pairs.size()) < numPairs)
        {
            // The shift by 8 drops the low bits, which repeat with short periods in a generator of
            // this kind.
            state = state * 1664525u + 1013904223u;
            const int a = int((state >> 8) % zvUint32(layout.faces()));
            state = state * 1664525u + 1013904223u;
            const int b = int((state >> 8) % zvUint32(layout.faces()));
            if (!layout.m_hole[a] && !layout.m_hole[b])
            {
                pairs.push_back({a, b});
            }
        }
        return pairs;
    }

    /// A one-goal input for a point agent, z up, with its search buffers in the storage.
    inline zvaiPathfindingUtil::FindPathInput* newPointInput(zvaiSearchMemoryStorage& storage)
    {
        // The caller owns the returned reference and releases it with removeReference().
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput(1);
        input->m_searchParameters.m_up = zvVector4f(0.0f, 0.0f, 1.0f, 0.0f);
        input->m_searchParameters.m_simpleRadiusThreshold = -1.0f;
        input->m_agentInfo.m_diameter = 0.0f;
        // The input now uses buffers in the storage, so the storage must live until
        // clearSearchBuffers() has been called, as ~KitWorld() does.
        input->setupSearchBuffers(storage);
        return input;
    }

    /// The layout as one section (z up), with clearance caches and reusable search buffers.
    struct KitWorld
    {
        explicit KitWorld(const Layout& layout) : m_layout(layout)
        {
            m_mesh = new zvaiNavMesh();
            for (int y = 0; y <= layout.m_depth; ++y)
            {
                for (int x = 0; x <= layout.m_width; ++x)
                {
                    // Row by row with x running fastest, the order Layout::vertex() counts in.
                    m_mesh->m_vertices.pushBack(zvVector4f(float(x), float(y), layout.m_heights[y], 0.0f));
                }
            }
            const int n = layout.faces();
            m_mesh->expandFacesBy(n);
            m_mesh->expandEdgesBy(4 * n);
            for (int f = 0; f < n; ++f)
            {
                const int x = f % layout.m_width, y = f / layout.m_width;
                zvaiNavMesh::Face& face = m_mesh->m_faces[f];
                face = zvaiNavMesh::Face();
                // Face f owns edges 4 * f to 4 * f + 3, which lets an edge index be computed
                // without a lookup.
                face.m_startEdgeIndex = 4 * f;
                face.m_numEdges = 4;
                // Corners run counter-clockwise seen from above, so edge k from v[k] to v[k + 1]
                // lies on side k of Layout::neighbour().
                const int v[4] = {layout.vertex(x, y), layout.vertex(x + 1, y), layout.vertex(x + 1, y + 1),
                                  layout.vertex(x, y + 1)};
                for (int k = 0; k < 4; ++k)
                {
                    zvaiNavMesh::Edge& e = m_mesh->m_edges[4 * f + k];
                    const int g = layout.neighbour(f, k);
                    e.m_a = v[k];
                    e.m_b = v[(k + 1) % 4];
                    e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    e.m_paddingByte = 0;
                    e.m_userEdgeCost.setBits(0);
                    e.m_oppositeFace = g < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(g);
                    // Side k touches the neighbour's side k + 2 modulo 4. At width 10 the right
                    // edge of face 7, number 29, meets the left edge of face 8, 4 * 8 + 3 = 35,
                    // and edge 35 points back to 29.
                    e.m_oppositeEdge = g < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(4 * g + (k + 2) % 4);
                }
            }
            zvAabbUtil::calcAabbOfPoints(m_mesh->m_vertices.begin(), m_mesh->getNumVertices(), m_mesh->m_aabb);
            m_instance = new zvaiNavMeshInstance();
            m_instance->init(m_mesh, 1, true);
            m_collection = new zvaiStreamingCollection();
            m_collection->addInstance(m_instance, ZV_NULL);
            m_input = newPointInput(m_storage);
            m_output = new zvaiPathfindingUtil::FindPathOutput();
        }
        ~KitWorld()
        {
            // Objects go before those they were set up with: the input gives up its buffers before
            // its release, the collection is emptied before the instance goes, and the mesh is
            // last.
            m_output->removeReference();
            m_input->clearSearchBuffers();
            m_input->removeReference();
            m_collection->clear();
            m_instance->setRuntimeId(-1);
            m_instance->removeReference();
            m_collection->removeReference();
            m_mesh->removeReference();
        }

        zvVector4f centre(int f) const
        {
            const int x = f % m_layout.m_width, y = f / m_layout.m_width;
            // Height changes only along y, so the mean of the two row heights lies on the quad, on
            // the ramp as well.
            const float z = 0.5f * (m_layout.m_heights[y] + m_layout.m_heights[y + 1]);
            return zvVector4f(float(x) + 0.5f, float(y) + 0.5f, z, 0.0f);
        }

        /// The path's length, or -1 when the search did not succeed.
        float find(const Pair& p)
        {
            m_input->m_startPoint = centre(p.m_a);
            // The section part of the key is 0 for the collection's only instance; the face part
            // is the layout's own index.
            m_input->m_startFaceKey = zvaiGetPackedKey(0, p.m_a);
            m_input->m_goalPoints[0] = centre(p.m_b);
            m_input->m_goalFaceKeys[0] = zvaiGetPackedKey(0, p.m_b);
            // The output object is reused, and length() adds up everything in m_pathOut, so the
            // last search's points must go first.
            m_output->m_visitedEdges.clear();
            m_output->m_pathOut.clear();
            zvaiPathfindingUtil::findPath(*m_collection, *m_input, *m_output);
            if (m_output->m_outputParameters.m_status != zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
            {
                return -1.0f;
            }
            return length(m_output->m_pathOut);
        }

        // No points or a single one gives 0. A sum of distances is not negative, so -1 stays free
        // to mean failure.
        static float length(const zvArray<zvaiPath::PathPoint>& points)
        {
            float sum = 0.0f;
            for (int i = 1; i < points.getSize(); ++i)
            {
                sum += points[i].m_position.distanceTo<ZV_ACCURACY_FULL>(points[i - 1].m_position).getReal();
            }
            return sum;
        }

        const Layout& m_layout;
        zvaiNavMesh* m_mesh;
        zvaiNavMeshInstance* m_instance;
        zvaiStreamingCollection* m_collection;
        zvaiPathfindingUtil::FindPathInput* m_input;
        zvaiPathfindingUtil::FindPathOutput* m_output;
        zvaiSearchMemoryStorage m_storage;
    };

#if ZV_BENCH_HAVE_DETOUR
    /// The same quads as one Detour tile, y up there.
    struct DetourWorld
    {
        explicit DetourWorld(const Layout& layout) : m_layout(layout)
        {
            const int nv = (layout.m_width + 1) * (layout.m_depth + 1);
            const int np = layout.faces();
            const int nvp = 4;
            const float ch = 0.05f;
            // Each polygon takes 2 * nvp entries, first its corners and then its neighbours. The
            // flags are 1 because a default dtQueryFilter passes only polygons with some flag set.
            // Indices are 16 bits wide, which limits the grid: Detour refuses 65535 vertices or
            // more.
            std::vector<unsigned short> verts(3 * nv), polys(2 * nvp * np), flags(np, 1);
            std::vector<unsigned char> areas(np, 0);
            for (int y = 0; y <= layout.m_depth; ++y)
            {
                for (int x = 0; x <= layout.m_width; ++x)
                {
                    const int v = layout.vertex(x, y);
                    verts[3 * v] = (unsigned short)x;
                    // Heights are stored in steps of ch, so the upper floor at 3.0 becomes 60.
                    // With cs = 1 the grid x and y need no scaling, and the layout's y becomes
                    // Detour's z.
                    verts[3 * v + 1] = (unsigned short)std::lround(layout.m_heights[y] / ch);
                    verts[3 * v + 2] = (unsigned short)y;
                }
            }
            for (int f = 0; f < np; ++f)
            {
                const int x = f % layout.m_width, y = f / layout.m_width;
                const int v[4] = {layout.vertex(x, y), layout.vertex(x + 1, y), layout.vertex(x + 1, y + 1),
                                  layout.vertex(x, y + 1)};
                for (int j = 0; j < 4; ++j)
                {
                    // Detour winds the other way round seen from above: its edge j is the kit's edge 3 - j.
                    polys[2 * nvp * f + j] = (unsigned short)v[(4 - j) % 4];
                    // The corners go in as 0, 3, 2, 1. Edge 0 thus runs from corner 0 to corner 3,
                    // the left side, which is side 3 of the layout.
                    const int g = layout.neighbour(f, 3 - j);
                    polys[2 * nvp * f + nvp + j] = g < 0 ? 0x800F : (unsigned short)g;
                }
            }
            dtNavMeshCreateParams params = {};
            params.verts = verts.data();
            params.vertCount = nv;
            params.polys = polys.data();
            params.polyFlags = flags.data();
            params.polyAreas = areas.data();
            params.polyCount = np;
            params.nvp = nvp;
            params.bmin[0] = 0.0f;
            params.bmin[1] = 0.0f;
            params.bmin[2] = 0.0f;
            params.bmax[0] = float(layout.m_width);
            params.bmax[1] = 4.0f;
            params.bmax[2] = float(layout.m_depth);
            params.walkableHeight = 2.0f;
            params.walkableClimb = 1.0f;
            params.cs = 1.0f;
            params.ch = ch;
            params.buildBvTree = true;
            unsigned char* data = nullptr;
            int size = 0;
            m_mesh = dtAllocNavMesh();
            m_query = dtAllocNavMeshQuery();
            // Each step runs only if the one before succeeded. DT_TILE_FREE_DATA hands the data to
            // the mesh, which frees it with the tile. Check m_ok before searching, since
            // corridor() does not.
            m_ok = dtCreateNavMeshData(&params, &data, &size) &&
                   dtStatusSucceed(m_mesh->init(data, size, DT_TILE_FREE_DATA)) &&
                   dtStatusSucceed(m_query->init(m_mesh, 65535));
            // Polygons keep the order they were given in, so m_base | f is the reference of face
            // f.
            m_base = m_ok ? m_mesh->getPolyRefBase(m_mesh->getTileAt(0, 0, 0)) : 0;
            m_path.resize(MAX_PATH);
            m_straight.resize(3 * MAX_PATH);
        }
        ~DetourWorld()
        {
            // The query goes first because it points at the mesh.
            dtFreeNavMeshQuery(m_query);
            dtFreeNavMesh(m_mesh);
        }

        void centre(int f, float out[3]) const
        {
            const int x = f % m_layout.m_width, y = f / m_layout.m_width;
            out[0] = float(x) + 0.5f;
            out[1] = 0.5f * (m_layout.m_heights[y] + m_layout.m_heights[y + 1]);
            out[2] = float(y) + 0.5f;
        }

        /// The corridor; false when Detour finds no complete path.
        bool corridor(const Pair& p, int& count)
        {
            float a[3], b[3];
            centre(p.m_a, a);
            centre(p.m_b, b);
            const dtStatus status = m_query->findPath(m_base | dtPolyRef(p.m_a), m_base | dtPolyRef(p.m_b), a, b,
                                                      &m_filter, m_path.data(), &count, MAX_PATH);
            // Detour also reports success for a path that stops short of the goal, so the partial
            // flag and the last polygon are both checked. count > 0 guards the index count - 1.
            return dtStatusSucceed(status) && !dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 &&
                   m_path[count - 1] == (m_base | dtPolyRef(p.m_b));
        }

        // Reads the corridor left in m_path, so it must follow a successful corridor() call for
        // the same pair, with that call's count.
        float straight(const Pair& p, int count)
        {
            float a[3], b[3];
            centre(p.m_a, a);
            centre(p.m_b, b);
            int n = 0;
            m_query->findStraightPath(a, b, m_path.data(), count, m_straight.data(), ZV_NULL, ZV_NULL, &n, MAX_PATH);
            float sum = 0.0f;
            for (int i = 1; i < n; ++i)
            {
                const float* q = &m_straight[3 * i];
                const float* r = &m_straight[3 * i - 3];
                sum += std::sqrt((q[0] - r[0]) * (q[0] - r[0]) + (q[1] - r[1]) * (q[1] - r[1]) +
                                 (q[2] - r[2]) * (q[2] - r[2]));
            }
            return sum;
        }

        /// The path's length, or -1 when Detour finds no complete path.
        float find(const Pair& p)
        {
            int count = 0;
            return corridor(p, count) ? straight(p, count) : -1.0f;
        }

        const Layout& m_layout;
        dtNavMesh* m_mesh;
        dtNavMeshQuery* m_query;
        dtQueryFilter m_filter;
        dtPolyRef m_base;
        bool m_ok;
        std::vector<dtPolyRef> m_path;
        std::vector<float> m_straight;
    };

#endif
} // namespace zvBenchAi
