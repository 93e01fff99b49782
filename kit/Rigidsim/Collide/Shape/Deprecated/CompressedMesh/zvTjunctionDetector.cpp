/*
 * Finds vertices of a triangle geometry that touch a triangle they do not belong to. detect copies
 * the geometry into a temporary mesh, builds a tree over it, and findProximities queries that tree
 * with a small box around each vertex. A triangle that was hit is first checked for a nearly
 * coincident corner, then classified as edge or face contact, and the results are appended to the
 * caller's lists. Shape keys are used directly as triangle indices, so the mesh must keep the
 * geometry's order. A refused allocation comes back as ZV_FAILURE, and detect then cuts both lists
 * back to their earlier lengths.
 */
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvTjunctionDetector.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <cmath>

namespace
{
    /// The run-time build's advice against building codes at run time: this tree lives for one call only.
    constexpr int RUNTIME_BUILD_WARNING = 0x6E8D163B;
    /// The query's note that its room was too small: the detector then takes more room and asks again.
    constexpr int SMALL_HIT_ARRAY_WARNING = 0x67756543;

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvReal len(const zvVector4f& v)
    {
        return std::sqrt(v.lengthSquared<3>().getReal());
    }

    // Compares the detour s-v-e with the straight length, so tol bounds the extra path and not the
    // distance from the line: 0.1 beside the middle of a segment of length 10 adds only about
    // 0.002. The strict length tests reject a vertex exactly on an end, and a segment of zero
    // length matches nothing.
    ZV_FORCE_INLINE bool onSegment(const zvVector4f& v, const zvVector4f& s, const zvVector4f& e, zvReal tol)
    {
        const zvReal l = len(sub(e, s));
        const zvReal ds = len(sub(v, s)), de = len(sub(v, e));
        return ds < l && de < l && ds + de - l < tol;
    }

    ZV_FORCE_INLINE bool isVertexClose(const zvVector4f& v, const zvVector4f& p, zvReal weldTolerance)
    {
        // The exact test also compares w; vertices that differ there are still close when their x,
        // y and z are within the tolerance.
        if (v.allExactlyEqual<4>(p))
            return true;
        return sub(v, p).lengthSquared<3>().getReal() <= weldTolerance * weldTolerance;
    }
} // namespace

int zvTjunctionDetector::classifyVertex(const zvVector4f& v, const zvVector4f& t0, const zvVector4f& t1,
                                        const zvVector4f& t2, zvReal tolerance)
{
    // Edges go before the face, so a vertex that satisfies both is reported on the edge, and the
    // lowest numbered matching edge wins.
    if (onSegment(v, t0, t1, tolerance))
        return ON_EDGE_0;
    if (onSegment(v, t1, t2, tolerance))
        return ON_EDGE_1;
    if (onSegment(v, t2, t0, tolerance))
        return ON_EDGE_2;
    zvVector4f n;
    n.setCross(sub(t1, t0), sub(t2, t1));
    const zvReal nl = len(n);
    // Written as a negation so that a NaN length leaves here too, before the division.
    if (!(nl > 0.0f))
        return NONE;
    n.mul(zvSimdReal(1.0f / nl));
    if (std::fabs(n.dot<3>(sub(v, t0)).getReal()) > tolerance)
        return NONE;
    const zvVector4f* t[3] = {&t0, &t1, &t2};
    for (int i = 0; i < 3; ++i)
    {
        // With this operand order the product is negative inside: for corners (0,0), (1,0), (0,1)
        // and v (0.25, 0.25) the first edge gives -0.25. The value is distance times edge length,
        // so along an edge of length 10 a vertex may lie outside by up to a tenth of the
        // tolerance.
        zvVector4f c;
        c.setCross(sub(v, *t[i]), sub(*t[(i + 1) % 3], *t[i]));
        if (!(n.dot<3>(c).getReal() < tolerance))
            return NONE;
    }
    return ON_FACE;
}

bool zvTjunctionDetector::isTriangleFromVertices(const zvpSimpleMeshShape* mesh, const zvArray<zvpShapeKey>& keys,
                                                 int i, int j, int k)
{
    for (const zvpShapeKey key : keys)
    {
        const zvpSimpleMeshShape::Triangle& t = mesh->m_triangles[int(key)];
        // Corner order does not matter: (2, 7, 1) matches i = 7, j = 1, k = 2. A triangle that
        // repeats one of the three indices matches as well.
        auto in = [&](int x) { return x == i || x == j || x == k; };
        if (in(t.m_a) && in(t.m_b) && in(t.m_c))
            return true;
    }
    return false;
}

zvpSimpleMeshShape* zvTjunctionDetector::createSimpleMeshFromGeometry(const zvGeometry& geometry)
{
    zvpSimpleMeshShape* mesh = new zvpSimpleMeshShape(0.05f);
    if (mesh == ZV_NULL)
        return ZV_NULL;
    mesh->m_vertices = geometry.m_vertices;
    mesh->m_triangles.setSize(geometry.m_triangles.getSize());
    // A refused allocation shows only as a size that differs, so both arrays are compared before
    // anything is written into them.
    if (mesh->m_vertices.getSize() != geometry.m_vertices.getSize() ||
        mesh->m_triangles.getSize() != geometry.m_triangles.getSize())
    {
        mesh->removeReference();
        return ZV_NULL;
    }
    for (int t = 0; t < geometry.m_triangles.getSize(); ++t)
    {
        const zvGeometry::Triangle& g = geometry.m_triangles[t];
        // Triangle t keeps its index, which lets records name triangles of the geometry.
        mesh->m_triangles[t] = {g.m_a, g.m_b, g.m_c, 0};
    }
    return mesh;
}

zvResult zvTjunctionDetector::findProximities(const zvpSimpleMeshShape* mesh, const zvpBvTreeShape* tree,
                                              zvArray<ProximityInfo>& records, zvArray<zvVector4f>& closeVertices,
                                              zvReal tolerance, zvReal weldTolerance)
{
    // The hits go into room of their own, never grown by the query: a refused growth there would drop hits
    // unsaid. A query of more hits than the room takes larger room and runs again.
    zvInplaceArray<zvpShapeKey, 128> hits;
    // One more than the triangle count, because the loop below accepts only answers that leave a
    // slot free.
    if (hits.reserve(mesh->m_triangles.getSize() + 1) != ZV_SUCCESS)
        return ZV_FAILURE;
    zvError* handler = zvError::getInstancePtr();
    const bool wasEnabled = handler != ZV_NULL && handler->isEnabled(SMALL_HIT_ARRAY_WARNING);
    const zvVector4f margin(tolerance, tolerance, tolerance, tolerance);
    for (int i = 0; i < mesh->m_vertices.getSize(); ++i)
    {
        const zvVector4f& v = mesh->m_vertices[i];
        zvAabb box;
        box.m_min.setSub(v, margin);
        box.m_max.setAdd(v, margin);
        int numHits = 0;
        for (;;)
        {
            // The warning is off just around the query and restored at once, so every return below
            // leaves the handler as it was found.
            if (wasEnabled)
                handler->setEnabled(SMALL_HIT_ARRAY_WARNING, false);
            numHits = int(tree->queryAabbImpl(box, hits.begin(), hits.getCapacity()));
            if (wasEnabled)
                handler->setEnabled(SMALL_HIT_ARRAY_WARNING, true);
            // A full array cannot be told from a cut-off one, so it counts as too small: with a
            // capacity of 128, 127 hits pass and 128 make the loop ask for 256.
            if (numHits < hits.getCapacity())
                break;
            if (hits.reserve(2 * hits.getCapacity()) != ZV_SUCCESS)
                return ZV_FAILURE;
        }
        // The query wrote past the array's recorded size; setting it makes the keys visible to the
        // loop below and to isTriangleFromVertices.
        hits.setSize(numHits);
        // Collected in a flag so that a vertex near the corners of several triangles is appended
        // once.
        bool close = false;
        for (const zvpShapeKey key : hits)
        {
            const int k = int(key);
            const zvpSimpleMeshShape::Triangle& t = mesh->m_triangles[k];
            // Membership goes by index; a duplicate vertex at the same position under another
            // index goes on to the closeness test.
            if (i == t.m_a || i == t.m_b || i == t.m_c)
                continue;
            const int corner[3] = {t.m_a, t.m_b, t.m_c};
            const zvVector4f c[3] = {mesh->m_vertices[t.m_a], mesh->m_vertices[t.m_b], mesh->m_vertices[t.m_c]};
            if (isVertexClose(v, c[0], weldTolerance) || isVertexClose(v, c[1], weldTolerance) ||
                isVertexClose(v, c[2], weldTolerance))
            {
                close = true;
                // A nearly coincident corner is a welding matter, so this triangle gets no
                // junction record.
                continue;
            }
            const int type = classifyVertex(v, c[0], c[1], c[2], tolerance);
            if (type == NONE)
                continue;
            if (type != ON_FACE)
            {
                // ON_EDGE_2 is 3 and gives e = 2, whose edge runs from corner 2 back to corner 0
                // through the modulo.
                const int e = type - ON_EDGE_0;
                // A vertex with a triangle of its own on that edge is a proper split, not a junction.
                if (isTriangleFromVertices(mesh, hits, i, corner[e], corner[(e + 1) % 3]))
                    continue;
            }
            ProximityInfo* added = records.expandBy(1);
            if (added == ZV_NULL)
                return ZV_FAILURE;
            ProximityInfo& r = *added;
            r.m_vertexPosition = v;
            r.m_vertexIndex = i;
            r.m_triangleIndex = k;
            r.m_proximityType = type;
            r.m_unused = 0;
            for (int q = 0; q < 3; ++q)
                r.m_corners[q] = c[q];
        }
        if (close)
        {
            if (closeVertices.reserve(closeVertices.getSize() + 1) != ZV_SUCCESS)
                return ZV_FAILURE;
            closeVertices.pushBackUnchecked(v);
        }
    }
    return ZV_SUCCESS;
}

zvResult zvTjunctionDetector::detect(const zvGeometry& geometry, zvArray<ProximityInfo>& records,
                                     zvArray<zvVector4f>& closeVertices, zvReal tolerance, zvReal weldTolerance)
{
    bool anyProper = false;
    const int numVertices = geometry.m_vertices.getSize();
    // One proper triangle is enough to go on; without any, detect succeeds before it allocates
    // anything.
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        if (t.m_a < 0 || t.m_b < 0 || t.m_c < 0 || t.m_a >= numVertices || t.m_b >= numVertices || t.m_c >= numVertices)
            continue;
        if (!zvcdTriangleUtil::isDegenerate(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                                            geometry.m_vertices[t.m_c]))
        {
            anyProper = true;
            break;
        }
    }
    if (!anyProper)
        return ZV_SUCCESS;

    zvpSimpleMeshShape* mesh = createSimpleMeshFromGeometry(geometry);
    if (mesh == ZV_NULL)
        return ZV_FAILURE;
    zvError* handler = zvError::getInstancePtr();
    const bool wasEnabled = handler != ZV_NULL && handler->isEnabled(RUNTIME_BUILD_WARNING);
    if (wasEnabled)
        handler->setEnabled(RUNTIME_BUILD_WARNING, false);
    zvpTazuCompilerInput input;
    zvpTazuCode* code = zvpTazuUtility::buildTazuCode(mesh->getContainer(), input);
    if (wasEnabled)
        handler->setEnabled(RUNTIME_BUILD_WARNING, true);
    // The code of a mesh with a proper triangle is refused only by the heap.
    if (code == ZV_NULL)
    {
        mesh->removeReference();
        return ZV_FAILURE;
    }
    zvpTazuBvTreeShape* tree = new zvpTazuBvTreeShape(mesh, code);
    // The tree keeps its own hold on the code, so the local reference goes whether or not the tree
    // was created.
    code->removeReference();
    if (tree == ZV_NULL)
    {
        mesh->removeReference();
        return ZV_FAILURE;
    }
    // From here the tree keeps the mesh alive; it must not be released until findProximities is
    // done with both.
    mesh->removeReference();
    const int numRecords = records.getSize(), numClose = closeVertices.getSize();
    const zvResult found = findProximities(mesh, tree, records, closeVertices, tolerance, weldTolerance);
    tree->removeReference();
    if (found != ZV_SUCCESS)
    {
        // Only what this call appended is cut off; entries the caller already had stay.
        records.setSize(numRecords);
        closeVertices.setSize(numClose);
    }
    return found;
}
