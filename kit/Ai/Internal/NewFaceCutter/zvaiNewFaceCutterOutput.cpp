/*
 * Turns the finished edge rings held in State into the results block, in steps whose order
 * matters. Spikes and collapsed regions go first, since dropping them changes twins and the set of
 * regions. The surviving edges are then numbered, and the pieces are written with neighbours named
 * by those numbers. Last, the grid vertices are mapped to world space and shifted along the up
 * vector onto the face. In a ring an edge runs from its own vertex to that of its m_next, and its
 * connectivity code describes that side.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterOutput.h>

#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterChecks.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

#include <cmath>

namespace zvaiNewFaceCutterUtil
{
    namespace
    {
        /// Edges d and e run there and back and go away: their twins become each other's, or take
        /// over the other side's face-edge or silhouette code. A lone edge's twin loses its neighbour.
        void joinTwins(State& state, zvInt32 d, zvInt32 e)
        {
            typedef RegionEdgeConnectivity Conn;
            // Both codes are copied before the writes, because d and e can be each other's twins
            // and a write would then change the code still to be handed over. With d INTERNAL to
            // edge 7 and e ORIGINAL on face edge 2, edge 7 becomes ORIGINAL 2 and nothing is
            // written for e.
            const Conn dc = state.getRegionEdge(d).m_connectivity;
            const Conn ec = d == e ? Conn::make(Conn::SILHOUETTE, 0) : state.getRegionEdge(e).m_connectivity;
            if (dc.getType() == Conn::INTERNAL)
                state.getRegionEdge(dc.m_payload).m_connectivity = ec;
            if (d != e && ec.getType() == Conn::INTERNAL)
                state.getRegionEdge(ec.m_payload).m_connectivity = dc;
        }
    } // namespace

    // Searches the ring for an edge d whose follower e leads straight back to d's start vertex,
    // cuts out both and begins again, as the cut can bring another such pair together. From the
    // vertices A, B, C, B, D the sides B-C and C-B go, which leaves A, B, D. A cut shortens the
    // ring by two edges, so the number of passes is bounded by the edge count.
    bool removeSpikes(State& state, zvInt32 regionIndex)
    {
        typedef RegionEdgeConnectivity Conn;
        const int numEdges = state.m_regionEdges.getSize();
        for (int pass = 0; pass <= numEdges; ++pass)
        {
            Region& region = state.getRegion(regionIndex);
            zvInt32 before = region.m_head;
            // One edge, or two running there and back (even along face edges), encloses nothing.
            const zvInt32 second = state.getRegionEdge(before).m_next;
            if (second == before || state.getRegionEdge(second).m_next == before)
            {
                joinTwins(state, before, second);
                return false;
            }
            bool changed = false;
            int guard = numEdges + 1;
            zvInt32 start = before;
            do
            {
                const zvInt32 d = state.getRegionEdge(before).m_next;
                const zvInt32 e = state.getRegionEdge(d).m_next;
                const zvInt32 f = state.getRegionEdge(e).m_next;
                RegionEdge& de = state.getRegionEdge(d);
                RegionEdge& ee = state.getRegionEdge(e);
                const bool bothOriginal =
                    de.m_connectivity.getType() == Conn::ORIGINAL && ee.m_connectivity.getType() == Conn::ORIGINAL;
                // A spike with both sides on face edges stays in the ring; such a pair is dropped
                // only by the test above, when it is all that is left.
                if (state.getRegionEdge(f).m_outputVertexIndex == de.m_outputVertexIndex && !bothOriginal)
                {
                    joinTwins(state, d, e);
                    if (d == f)
                        return false;
                    // f has the same vertex as d, so the side of before still ends where it did
                    // and keeps its code.
                    state.getRegionEdge(before).m_next = f;
                    // Later walks start at m_head, so it must not stay on an edge that was cut
                    // out; before is still in the ring.
                    if (d == region.m_head || e == region.m_head)
                    {
                        region.m_head = before;
                        region.m_tail = before;
                    }
                    changed = true;
                    break;
                }
                before = d;
            } while (before != start && guard-- > 0);
            if (!changed)
                return true;
        }
        return true;
    }

    void removeCollapsedRegions(State& state)
    {
        int i = 0;
        while (i < state.m_regions.getSize())
        {
            if (!removeSpikes(state, i))
            {
                // The removal brings the next unseen region, if there is one, into slot i, so i
                // must not advance here.
                state.m_regions.removeAt(i);
                continue;
            }
            ++i;
        }
    }

    namespace
    {
        // Walks the ring twice, first to count its edges for the array sizes and then to fill the
        // arrays. numbers must already hold the output number of the edges in all surviving rings,
        // because a twin may belong to a piece that is written later.
        bool appendRegionAsPiece(State& state, zvInt32 r, const zvArray<zvInt32>& numbers,
                                 zvaiFaceCutResultsWriter& writer)
        {
            typedef RegionEdgeConnectivity Conn;
            const Region& region = state.getRegion(r);
            int n = 0;
            for (zvInt32 e = region.m_head;;)
            {
                ++n;
                e = state.getRegionEdge(e).m_next;
                if (e == region.m_head || n > state.m_regionEdges.getSize())
                    break;
            }
            zvLocalArray<zvInt32> vertices(n);
            zvLocalArray<zvInt32> connections(n);
            zvLocalArray<zvUint8> bytes(n);
            zvInt32 e = region.m_head;
            for (int i = 0; i < n; ++i)
            {
                const RegionEdge& edge = state.getRegionEdge(e);
                const Conn c = edge.m_connectivity;
                vertices.pushBack(edge.m_outputVertexIndex);
                // A twin that left with a collapsed region leaves a side without a neighbour.
                const bool paired = c.getType() == Conn::INTERNAL && numbers[c.m_payload] >= 0;
                // The type tells how the connection is to be read: the twin's output number for
                // INTERNAL, the face edge for ORIGINAL, otherwise 0. An INTERNAL edge whose twin
                // has the number -1 goes out as SILHOUETTE with 0, so the -1 never reaches the
                // results.
                const Conn::Type type = c.getType() == Conn::INTERNAL && !paired ? Conn::SILHOUETTE : c.getType();
                connections.pushBack(paired ? numbers[c.m_payload] : type == Conn::ORIGINAL ? c.m_payload : 0);
                // Bit 2 on every edge: no edge of this cutter is an untouched copy of a face edge.
                bytes.pushBack(zvUint8((type & 3) | 4));
                e = edge.m_next;
            }
            const zvInt32 material = state.m_painters.getValue(region.m_painterIndex, state.m_unpaintedMaterial);
            return writer.addPiece(n, material, vertices.begin(), connections.begin(), bytes.begin());
        }
    } // namespace

    // Returns true with all counts zero when no region survives, which is a valid result and not a
    // failure. A refused piece or a non-finite vertex gives false, after the block has been
    // released.
    bool writeResults(State& state, zvaiFaceCutResults& results, const zvVector4f* faceVertices, int numFaceVertices)
    {
        removeCollapsedRegions(state);
        checkRegions(state);
        const int numRegions = state.m_regions.getSize();
        const int numVertices = state.m_outputVertices.getSize();
        if (numRegions == 0)
        {
            results.releaseData();
            results.m_numFaces = 0;
            results.m_numEdges = 0;
            results.m_numVertices = 0;
            return true;
        }
        // The edge count is an upper bound: m_regionEdges still holds the edges that were cut out
        // as spikes or belonged to collapsed regions.
        if (!results.allocateData(numRegions, state.m_regionEdges.getSize(), numVertices) || results.m_data == ZV_NULL)
            return false;
        zvLocalArray<zvInt32> numbers(state.m_regionEdges.getSize());
        numbers.setSize(state.m_regionEdges.getSize());
        for (zvInt32& number : numbers)
            number = -1;
        // Numbers run through the regions and along each ring from its head, the same order in
        // which the pieces are written below. If region 0 has four edges they get 0 to 3 and
        // region 1 starts at 4. Edges in no ring keep -1.
        int next = 0;
        for (int r = 0; r < numRegions; ++r)
        {
            const Region& region = state.getRegion(r);
            int guard = state.m_regionEdges.getSize();
            zvInt32 e = region.m_head;
            do
            {
                numbers[e] = next++;
                e = state.getRegionEdge(e).m_next;
            } while (e != region.m_head && guard-- > 0);
        }
        zvaiFaceCutResultsWriter writer(results);
        bool ok = true;
        for (int r = 0; r < numRegions && ok; ++r)
            ok = appendRegionAsPiece(state, r, numbers, writer);
        if (!ok)
        {
            results.releaseData();
            return false;
        }
        results.m_numVertices = zvInt16(numVertices);
        const zvVector4f& du = state.m_domainToWorld[0];
        const zvVector4f& dv = state.m_domainToWorld[1];
        const zvVector4f& origin = state.m_domainToWorld[3];
        zvVector4f* out = results.getVertices();
        for (int i = 0; i < numVertices; ++i)
        {
            // A grid point (3, 2) lands at origin + 3 * du + 2 * dv. That is a point of the flat
            // domain, which fitPlanes then moves to the height of the face.
            const float x = float(state.m_outputVertices[i].getX());
            const float y = float(state.m_outputVertices[i].getY());
            out[i].set(x * du.getComponent(0) + y * dv.getComponent(0) + origin.getComponent(0),
                       x * du.getComponent(1) + y * dv.getComponent(1) + origin.getComponent(1),
                       x * du.getComponent(2) + y * dv.getComponent(2) + origin.getComponent(2), 1.0f);
        }
        fitPlanes(state.m_up, faceVertices, numFaceVertices, out, numVertices);
        // Tested after the fitting, so that bad values from the mapping and from the projection
        // are both caught.
        for (int i = 0; i < numVertices; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                if (!std::isfinite(out[i].getComponent(c)))
                {
                    ZV_WARN(0x2C4E1404, "Cut face with a non-finite vertex refused");
                    results.releaseData();
                    return false;
                }
            }
        }
        return true;
    }

    namespace
    {
        struct Vec3
        {
            float x, y, z;
        };
        Vec3 v3(const zvVector4f& v)
        {
            return {v.getComponent(0), v.getComponent(1), v.getComponent(2)};
        }
        Vec3 sub(Vec3 a, Vec3 b)
        {
            return {a.x - b.x, a.y - b.y, a.z - b.z};
        }
        Vec3 crossf(Vec3 a, Vec3 b)
        {
            return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        }
        float dotf(Vec3 a, Vec3 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }

        /// The plane pre-scaled so that p + up * (plane . (p, 1)) lies on it; zero when up runs in it.
        struct Plane
        {
            float nx, ny, nz, d;
            float apply(Vec3 p) const { return nx * p.x + ny * p.y + nz * p.z + d; }
        };
        // Solves n . (p + up * k - q) = 0 for k, which gives k = -(n . p - n . q) / (n . up). The
        // length of n cancels out, so it need not be normalised. With n = (0, 0, 2), q at height 5
        // and up = (0, 0, 1) the plane is (0, 0, -1, 5), and a point at height 3 gets k = 2.
        Plane heightPlane(Vec3 n, Vec3 q, Vec3 up)
        {
            const float nu = dotf(n, up);
            if (nu == 0.0f)
                return {0.0f, 0.0f, 0.0f, 0.0f};
            const float s = -1.0f / nu;
            return {n.x * s, n.y * s, n.z * s, -dotf(n, q) * s};
        }
        void project(const Plane& t, Vec3 up, zvVector4f& p)
        {
            const Vec3 q = v3(p);
            const float k = t.apply(q);
            p.set(q.x + up.x * k, q.y + up.y * k, q.z + up.z * k, p.getComponent(3));
        }
    } // namespace

    // A triangle is flat, so one plane serves all points. For other faces each point is first
    // assigned to the sector between two rays from the centroid and then projected onto that
    // sector's triangle.
    void fitPlanes(const zvVector4f& upIn, const zvVector4f* v, int n, zvVector4f* points, int numPoints)
    {
        const Vec3 up = v3(upIn);
        if (n == 3)
        {
            const Plane t = heightPlane(crossf(sub(v3(v[1]), v3(v[0])), sub(v3(v[2]), v3(v[0]))), v3(v[0]), up);
            for (int i = 0; i < numPoints; ++i)
                project(t, up, points[i]);
            return;
        }
        if (n <= 0)
        {
            ZV_ASSERT(0x2C4E1401, n > 0, "nv > 0");
            return;
        }
        Vec3 c = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < n; ++k)
        {
            const Vec3 p = v3(v[k]);
            c = {c.x + p.x, c.y + p.y, c.z + p.z};
        }
        c = {c.x / float(n), c.y / float(n), c.z / float(n)};
        zvLocalArray<Plane> wedges(n);
        zvLocalArray<Plane> heights(n);
        for (int k = 0; k < n; ++k)
        {
            const Vec3 a = sub(v3(v[k]), c);
            const Vec3 b = sub(v3(v[(k + 1) % n]), c);
            const Vec3 w = crossf(up, a);
            // Wedge k stands upright along up through the centroid and vertex k, and is positive
            // on the counter-clockwise side as seen against up. Sector k therefore lies at or past
            // wedge k and not past wedge k + 1; heights[k] is the plane of its triangle.
            wedges.pushBack({w.x, w.y, w.z, -dotf(w, c)});
            heights.pushBack(heightPlane(crossf(a, b), c, up));
        }
        // The sector found for one point is where the search for the next one starts.
        int s = 0;
        for (int i = 0; i < numPoints; ++i)
        {
            const Vec3 p = v3(points[i]);
            // Past the next ray the search goes forward, otherwise it stays at s and the loop
            // below steps back. On a square with corners (1, 1), (-1, 1), (-1, -1), (1, -1) and s
            // = 0, the point (2, 0) is before rays 1 and 0, so the search steps back to sector 3,
            // where it belongs.
            int b = (s + 1) % n;
            if (wedges[b].apply(p) >= 0.0f)
            {
                // Strictly: a point on the next ray (the centroid lies on all of them) is in both sectors.
                while (wedges[(b + 1) % n].apply(p) > 0.0f)
                {
                    b = (b + 1) % n;
                    if (b == s)
                    {
                        ZV_WARN(0x2C4E1402, "Avoided infinite loop in plane fitting.");
                        break;
                    }
                }
            }
            else
            {
                b = s;
            }
            s = b;
            while (wedges[s].apply(p) < 0.0f)
            {
                s = (s + n - 1) % n;
                if (s == b)
                {
                    ZV_WARN(0x2C4E1403, "Avoided infinite loop in plane fitting.");
                    break;
                }
            }
            project(heights[s], up, points[i]);
        }
    }
} // namespace zvaiNewFaceCutterUtil
