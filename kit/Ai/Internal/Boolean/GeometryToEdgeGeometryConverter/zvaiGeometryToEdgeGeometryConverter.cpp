/*
 * Merges neighbouring, nearly coplanar triangles into faces and writes each face's outline as
 * directed edges. convert copies the triangles, records in an EdgeMap who lies across each edge,
 * lets floodFill grow faces from the largest triangles outward, then emits the edges not shared
 * within a face. A triangle's m_face carries the state throughout: -1 is unassigned, -2 is
 * excluded, and 1 or more is its face. The triangles of a face lie consecutively in
 * m_faceTriangleIndices, with run lengths in m_numTrianglesPerFace. The arrays must be reserved
 * before the flood, because it pushes without checks.
 */
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalMath.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <cmath>

namespace
{
    // Compared with squared lengths, so it stands for a length of about 1e-5.
    constexpr zvReal s_minLengthSquared = 9.9999994e-11f;
    // Cannot be mistaken for a triangle, as indices are stored zero-extended from 32 bits and
    // leave the upper half clear.
    constexpr zvUint64 s_blocked = ~zvUint64(0);

    // Keeps the direction: 3->7 has 7 in the upper half and 3 in the lower, 7->3 the reverse. The
    // casts through zvUint32 stop a sign from spreading into the other half.
    ZV_FORCE_INLINE zvUint64 edgeKey(zvInt32 from, zvInt32 to)
    {
        return (zvUint64(zvUint32(to)) << 32) | zvUint32(from);
    }

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    ZV_FORCE_INLINE zvVector4f triangleCross(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2)
    {
        zvVector4f n;
        n.setCross(sub(p1, p0), sub(p2, p0));
        return n;
    }
} // namespace

/// Which triangle lies across a directed edge: the key of a->b holds the one
/// triangle owning b->a, s_blocked when the edge never merges (same winding
/// on both sides, or more than two triangles), nothing on the boundary.
class zvaiGeometryToEdgeGeometryConverter::EdgeMap
{
public:
    ~EdgeMap() { m_map.clearAndDeallocate(alloc()); }

    // A registerEdge call adds at most one new key, so three per triangle cover every insert and
    // the results of the later inserts need no check.
    zvResult init(int numTriangles) { return m_map.reserve(alloc(), 3 * numTriangles); }

    // Stores t under the reversed edge, which is the key its neighbour will look up. If triangles
    // 4 and 9 both own 1->2, the first call stores 4 under 2->1; the second finds that key, blocks
    // it and adds a blocked 1->2, so neither can merge across the edge.
    void registerEdge(zvInt32 x, zvInt32 y, zvInt32 t)
    {
        zvResult res = ZV_SUCCESS;
        const Map::Iterator it = m_map.findKey(edgeKey(y, x));
        if (!m_map.isValid(it))
        {
            m_map.tryInsert(alloc(), edgeKey(y, x), zvUint64(zvUint32(t)), res);
            return;
        }
        m_map.setValue(it, s_blocked);
        m_map.tryInsert(alloc(), edgeKey(x, y), s_blocked, res);
    }

    /// Triangle across a->b, -1 when blocked, -2 when none.
    zvInt32 lookup(zvInt32 a, zvInt32 b) const
    {
        const Map::Iterator it = m_map.findKey(edgeKey(a, b));
        if (!m_map.isValid(it))
        {
            return -2;
        }
        const zvUint64 v = m_map.getValue(it);
        return v == s_blocked ? -1 : zvInt32(v);
    }

private:
    typedef zvMapBase<zvUint64, zvUint64> Map;
    static zvMemoryAllocator& alloc() { return zvContainerHeapAllocator::get(); }
    Map m_map;
};

zvaiGeometryToEdgeGeometryConverter::~zvaiGeometryToEdgeGeometryConverter()
{
    m_orderedTriangles.clearAndDeallocate();
    m_numTrianglesPerFace.clearAndDeallocate();
    m_faceTriangleIndices.clearAndDeallocate();
    m_triangles.clearAndDeallocate();
    // The vertex array is only a view of the input geometry's memory, so it is detached rather
    // than freed.
    m_vertices.setDataUserFree(ZV_NULL, 0, 0);
}

// Direction counts: triangle (0, 1, 2) has the edge 2->0 but not 0->2.
bool zvaiGeometryToEdgeGeometryConverter::_hasEdge(const Triangle& tri, zvInt32 a, zvInt32 b)
{
    const zvInt32* v = tri.m_vertexIndices;
    return (v[0] == a && v[1] == b) || (v[1] == a && v[2] == b) || (v[2] == a && v[0] == b);
}

zvaiGeometryToEdgeGeometryConverter::Plane zvaiGeometryToEdgeGeometryConverter::seedPlane(const Triangle& seed) const
{
    const zvVector4f& p0 = m_vertices[seed.m_vertexIndices[0]];
    zvVector4f n = triangleCross(p0, m_vertices[seed.m_vertexIndices[1]], m_vertices[seed.m_vertexIndices[2]]);
    const zvReal len2 = n.lengthSquared<3>().getReal();
    if (len2 >= s_minLengthSquared)
    {
        n.mul(zvSimdReal::fromFloat(1.0f / std::sqrt(len2)));
    }
    else
    {
        // A triangle with almost no area has no usable normal, and dividing by its length would
        // blow up; a fixed axis keeps the plane finite.
        n.set(1.0f, 0.0f, 0.0f, 0.0f);
    }
    n.zeroComponent3();
    Plane plane;
    plane.m_normal = n;
    plane.m_w = -dot3(n, p0);
    return plane;
}

// Tries to take the triangle across edge a->b into the face of triangle k. The distance is
// measured from the seed's plane, not from k's, so small bends cannot add up over a long chain of
// triangles. Only the vertex opposite the edge is tested, since a and b already belong to the
// face.
void zvaiGeometryToEdgeGeometryConverter::expand(const EdgeMap& map, int k, zvInt32 a, zvInt32 b, const Plane& plane)
{
    const Triangle& startTri = m_triangles[k];
    ZV_ASSERT(0x5E1C0A01, _hasEdge(startTri, a, b), "_hasEdge(startTri, a, b)");
    const zvInt32 c = map.lookup(a, b);
    if (c < 0)
    {
        return;
    }
    Triangle& tri = m_triangles[c];
    ZV_ASSERT(0x5E1C0A02, _hasEdge(tri, b, a), "_hasEdge(tri, b, a)");
    // The first face to reach a triangle keeps it; this also stops the flood from walking back
    // into its own face.
    if (tri.m_face >= 0 || (tri.m_material != startTri.m_material && !m_ignoreMaterials))
    {
        return;
    }
    zvInt32 far = -1;
    for (zvInt32 v : tri.m_vertexIndices)
    {
        if (v != a && v != b)
        {
            far = v;
            break;
        }
    }
    // A triangle whose corners are all a or b has no opposite vertex. It is not merged here and
    // later seeds a face of its own.
    if (far < 0)
    {
        return;
    }
    const zvVector4f& v = m_vertices[far];
    zvReal d = std::fabs(dot3(plane.m_normal, v) + plane.m_w);
    // Scales the deviation of tall triangles to what it would be at m_normalizationHeight, so
    // their size does not count against them. With a = (0,0,0), b = (2,0,0) and v = (1,3,0), along
    // is 1 and h is sqrt(10 - 1) = 3; at a normalization height of 1, a distance of 0.3 becomes
    // 0.1. Shorter triangles keep their raw distance.
    if (m_normalizationHeight > 0.0f)
    {
        const zvVector4f& pa = m_vertices[a];
        const zvVector4f ab = sub(m_vertices[b], pa);
        const zvVector4f av = sub(v, pa);
        const zvReal ab2 = ab.lengthSquared<3>().getReal();
        zvReal h;
        if (ab2 >= s_minLengthSquared)
        {
            const zvReal along = dot3(av, ab) / std::sqrt(ab2);
            // Rounding can push the difference slightly below zero, which would make the root NaN.
            h = std::sqrt(zvMax2(av.lengthSquared<3>().getReal() - along * along, 0.0f));
        }
        else
        {
            h = std::sqrt(av.lengthSquared<3>().getReal());
        }
        if (h >= m_normalizationHeight)
        {
            d = d * m_normalizationHeight * (1.0f / h);
        }
    }
    // Written as a negated comparison so that a NaN distance is rejected as well.
    if (!(d <= m_planeTolerance))
    {
        return;
    }
    tri.m_face = startTri.m_face;
    // Setting m_face first means a triangle enters this list once at most, so the capacity of one
    // slot per triangle holds. The push also queues the triangle for floodFill's running sweep.
    m_faceTriangleIndices.pushBackUnchecked(c);
}

// Seeds go from largest to smallest, so planes come from triangles with a reliable normal and
// slivers tend to join a larger neighbour. The work list doubles as the queue of the search.
void zvaiGeometryToEdgeGeometryConverter::floodFill(const EdgeMap& map)
{
    const int numTriangles = m_triangles.getSize();
    m_orderedTriangles.setSizeUnchecked(numTriangles);
    for (int t = 0; t < numTriangles; t++)
    {
        Triangle& tri = m_triangles[t];
        zvReal area = 0.0f;
        if (tri.m_face == -1)
        {
            const zvInt32* v = tri.m_vertexIndices;
            // This is twice the area, which sorts the same way. Excluded triangles keep 0 and are
            // skipped below.
            area = std::sqrt(
                triangleCross(m_vertices[v[0]], m_vertices[v[1]], m_vertices[v[2]]).lengthSquared<3>().getReal());
        }
        // Holds a pointer into m_triangles, so that array must not be resized while the ordering
        // is in use.
        m_orderedTriangles[t].m_triangle = &tri;
        m_orderedTriangles[t].m_area = area;
    }
    if (numTriangles > 1)
    {
        zvAlgorithm::sortRecords(m_orderedTriangles.begin(), numTriangles,
                                 [](const TriangleArea& l, const TriangleArea& r) { return l.m_area > r.m_area; });
    }

    bool reported = false;
    for (const TriangleArea& entry : m_orderedTriangles)
    {
        Triangle& seed = *entry.m_triangle;
        if (seed.m_face != -1)
        {
            continue;
        }
        // The count array already has the entry for face 0, so the first face gets number 1. Its
        // own count is pushed only after the flood, which keeps number and position equal.
        seed.m_face = m_numTrianglesPerFace.getSize();
        const int start = m_faceTriangleIndices.getSize();
        // Sorting lost the triangle's position; the pointer difference recovers it.
        m_faceTriangleIndices.pushBackUnchecked(zvInt32(&seed - m_triangles.begin()));
        const Plane plane = seedPlane(seed);

        int passes = 0;
        for (;;)
        {
            const int s0 = m_faceTriangleIndices.getSize();
            // The size grows during the pass: one pass is a whole breadth-first sweep.
            for (int j = start; j < m_faceTriangleIndices.getSize(); j++)
            {
                const int k = m_faceTriangleIndices[j];
                const zvInt32 i0 = m_triangles[k].m_vertexIndices[0];
                const zvInt32 i1 = m_triangles[k].m_vertexIndices[1];
                const zvInt32 i2 = m_triangles[k].m_vertexIndices[2];
                expand(map, k, i0, i1, plane);
                expand(map, k, i1, i2, plane);
                expand(map, k, i2, i0, plane);
            }
            // A pass that adds nothing ends the face. The first pass also visits what it appends,
            // so a second one is expected to find nothing new; growth there trips the check below.
            if (m_faceTriangleIndices.getSize() == s0)
            {
                break;
            }
            if (++passes >= 2 && !reported)
            {
                ZV_ASSERT(0x5E1C0A03, false, "Sanity check on looping of triangle planarity floodfill failed");
                reported = true;
            }
        }
        m_numTrianglesPerFace.pushBackUnchecked(m_faceTriangleIndices.getSize() - start);
    }
}

// Needs out to be a different object from the source of the geometry's arrays, since it is cleared
// first. A failure can leave out partly filled, so its content counts only on success.
zvResult zvaiGeometryToEdgeGeometryConverter::convert(const zvGeometry& geometry, zvaiEdgeGeometry::FaceFlags flags,
                                                      zvaiEdgeGeometry& out)
{
    out.clear();
    m_triangles.clear();
    m_faceTriangleIndices.clear();
    m_numTrianglesPerFace.clear();
    m_orderedTriangles.clear();
    m_vertices.setDataUserFree(ZV_NULL, 0, 0);

    const int numTriangles = geometry.m_triangles.getSize();
    const int numVertices = geometry.m_vertices.getSize();
    if (m_triangles.reserve(numTriangles).isFailure())
    {
        return ZV_FAILURE;
    }
    m_triangles.setSizeUnchecked(numTriangles);
    // Borrows the vertices without copying them; the view is only read, and it must not be used
    // after the geometry is gone.
    m_vertices.setDataUserFree(const_cast<zvVector4f*>(geometry.m_vertices.begin()), numVertices, numVertices);
    for (int t = 0; t < numTriangles; t++)
    {
        const zvGeometry::Triangle& src = geometry.m_triangles[t];
        Triangle& tri = m_triangles[t];
        tri.m_material = src.m_material;
        tri.m_face = -1;
        tri.m_vertexIndices[0] = src.m_a;
        tri.m_vertexIndices[1] = src.m_b;
        tri.m_vertexIndices[2] = src.m_c;
        bool usable = true;
        for (zvInt32 v : tri.m_vertexIndices)
        {
            // The range checks come first, so a vertex is read only when its index is valid.
            usable = usable && v >= 0 && v < numVertices && m_vertices[v].isFinite<3>();
        }
        if (!usable)
        {
            // Never seeded, never registered: no face holds it and no edge names it.
            tri.m_face = -2;
            ZV_WARN_ONCE(0x5E1C0A04, "Triangle " << t
                                                 << " has a vertex index outside the vertex array or a non-finite "
                                                    "vertex; it is left out of the edge geometry");
        }
    }

    EdgeMap map;
    if (map.init(numTriangles).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int t = 0; t < numTriangles; t++)
    {
        const Triangle& tri = m_triangles[t];
        // Leaving excluded triangles out of the map makes their neighbours see an open boundary
        // there.
        if (tri.m_face == -2)
        {
            continue;
        }
        const zvInt32* v = tri.m_vertexIndices;
        map.registerEdge(v[0], v[1], t);
        map.registerEdge(v[1], v[2], t);
        map.registerEdge(v[2], v[0], t);
    }

    // In the worst case nothing merges and each triangle is its own face; the extra slot is for
    // face 0. floodFill relies on these sizes.
    if (m_numTrianglesPerFace.reserve(numTriangles + 1).isFailure() ||
        m_orderedTriangles.reserve(numTriangles).isFailure() || m_faceTriangleIndices.reserve(numTriangles).isFailure())
    {
        return ZV_FAILURE;
    }
    // Face 0 gets an empty run, which makes real faces start at 1.
    m_numTrianglesPerFace.pushBackUnchecked(0);
    floodFill(map);

    const int numFaces = m_numTrianglesPerFace.getSize();
    if (out.m_faces.reserve(numFaces).isFailure())
    {
        return ZV_FAILURE;
    }
    out.m_faces.setSizeUnchecked(numFaces);
    for (int i = 0; i < numFaces; i++)
    {
        out.m_faces[i].set(0, zvUint32(i), flags);
    }
    out.m_faces[0].m_flags = zvaiEdgeGeometry::FLAGS_NONE;

    int run = 0;
    for (int f = 1; f < numFaces; f++)
    {
        const int numInRun = m_numTrianglesPerFace[f];
        const zvInt32* tris = m_faceTriangleIndices.begin() + run;
        run += numInRun;
        if (numInRun < 1)
        {
            continue;
        }
        // The first triangle of a run is its seed, so when materials are ignored and a face mixes
        // them, the largest triangle's material stands for the face.
        out.m_faces[f].m_data = zvUint32(m_triangles[tris[0]].m_material);
        // Three edges per triangle is the most either branch below can write, so the pushes need
        // no checks.
        if (out.m_edges.reserve(out.getNumEdges() + 3 * numInRun).isFailure())
        {
            return ZV_FAILURE;
        }
        const int m = out.getNumEdges();
        for (int i = 0; i < numInRun; i++)
        {
            const zvInt32* v = m_triangles[tris[i]].m_vertexIndices;
            const zvInt32 from[3] = {v[2], v[0], v[1]};
            const zvInt32 to[3] = {v[0], v[1], v[2]};
            for (int k = 0; k < 3; k++)
            {
                // An edge is dropped only when the triangle across it is in the same face; open,
                // blocked and foreign edges stay. For (0,1,2) and (0,2,3) in one face, 2->0 and
                // 0->2 cancel, leaving the outline 0->1, 1->2, 3->0, 2->3.
                const zvInt32 across = map.lookup(from[k], to[k]);
                if (across >= 0)
                {
                    const zvInt32 face = m_triangles[across].m_face;
                    if (face == f)
                    {
                        continue;
                    }
                    // Triangles in the map are never excluded ones, and the flood has given each
                    // of the others a face by now.
                    ZV_ASSERT(0x5E1C0A05, face > 0, "face > 0");
                }
                zvaiEdgeGeometry::Edge e;
                e.set(zvUint32(from[k]), zvUint32(to[k]), zvUint32(f), 0);
                out.m_edges.pushBackUnchecked(e);
            }
        }
        // Happens when edges cancel inside the face: the back-to-back pair (0,1,2) and (0,2,1)
        // loses all six. The size goes back to m and all edges are written again unfiltered, so
        // the face does not vanish.
        if (out.getNumEdges() - m < 3)
        {
            // A boundary shorter than a triangle: keep the face's triangulation.
            out.m_edges.setSizeUnchecked(m);
            for (int i = 0; i < numInRun; i++)
            {
                const zvInt32* v = m_triangles[tris[i]].m_vertexIndices;
                const zvInt32 from[3] = {v[2], v[0], v[1]};
                const zvInt32 to[3] = {v[0], v[1], v[2]};
                for (int k = 0; k < 3; k++)
                {
                    zvaiEdgeGeometry::Edge e;
                    e.set(zvUint32(from[k]), zvUint32(to[k]), zvUint32(f), 0);
                    out.m_edges.pushBackUnchecked(e);
                }
            }
        }
    }

    if (out.m_vertices.reserveExactly(numVertices).isFailure())
    {
        return ZV_FAILURE;
    }
    // All vertices are copied, unused ones too, because the edges still refer to them by their
    // input indices.
    out.m_vertices = geometry.m_vertices;
    return ZV_SUCCESS;
}
