/*
 * Builds compressed mesh shapes from triangle geometry and convex point sets, places them as
 * instances, and reads finished shapes back as plain geometry. The usual order is createMeshShape,
 * beginSubpart, the adding calls, endSubpart, then addInstance for each placement. In addGeometry
 * a working copy in m_geometry is welded, snapped and filtered; what fits the 16-bit grid is split
 * recursively into chunks, while the rest gathers in m_leftOver and is stored last as
 * full-precision big triangles. An optional mapping follows the triangles through these steps to
 * give them shape keys. Failures travel through m_limitReached and m_outOfMemory, and addGeometry
 * then restores the earlier sizes.
 */
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShapeBuilder.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Geometry/Internal/Util/zvcdTriangleUtil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
    // A geometry with more vertices than this is split further in createChunks, so vertex indices
    // within a chunk run from 0 to 254. They must also fit the key's index bits, which encodeChunk
    // checks: with 5 bits per index the mask is 31, and a chunk of 40 vertices is refused.
    constexpr int MAX_CHUNK_VERTICES = 255;
    // Marks an input triangle without a shape key, such as a degenerate one or one that went into
    // a convex piece. It equals -1 cast to unsigned, so a mapping entry whose key was not assigned
    // writes this same value.
    constexpr zvUint32 NO_KEY = 0xFFFFFFFFu;
    constexpr int TOO_MANY_TRIANGLES_ID = 0x735E3138;
    constexpr int TOO_MANY_CHUNKS_ID = 0x5FD1AB23;
    constexpr int TOO_MANY_REFERENCES_ID = 0x3DAC21C0;

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    // With no points the box stays empty, with its minimum above its maximum; addConvexPiece
    // therefore tests for an empty point list itself.
    void boxOf(const zvArray<zvVector4f>& points, zvAabb& box)
    {
        box.setEmpty();
        for (const zvVector4f& p : points)
        {
            box.m_min.setMin(box.m_min, p);
            box.m_max.setMax(box.m_max, p);
        }
    }

    // Returns the length along the longest axis and, on request, the axis, which createChunks uses
    // as its split direction. Extents of (2, 5, 5) give length 5 and axis 2.
    ZV_FORCE_INLINE zvReal longestExtent(const zvAabb& box, int* axisOut = ZV_NULL)
    {
        const zvVector4f e = sub(box.m_max, box.m_min);
        // Among equal extents the last axis wins.
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (e.getComponent(i) >= e.getComponent(axis))
                axis = i;
        if (axisOut)
            *axisOut = axis;
        return e.getComponent(axis);
    }

    /// The largest chunk count whose keys stay below the all-ones section of the convex pieces.
    ZV_FORCE_INLINE zvInt64 maxChunks(const zvpCompressedMeshShape* mesh)
    {
        // Section 0 belongs to the big triangles and chunk c uses section c + 1. With 17 index
        // bits there are 14 section bits: the convex section is 16383, chunks may use sections 1
        // to 16382, and the result is 16382.
        return zvInt64(mesh->getConvexSection()) - 1;
    }

    /// Big triangles and convex pieces are named by their index in the key's index bits.
    ZV_FORCE_INLINE zvInt64 maxIndexed(const zvpCompressedMeshShape* mesh)
    {
        // With 17 index bits the mask is 131071, so indices 0 to 131071 allow 131072 records.
        return zvInt64(mesh->m_indexMask) + 1;
    }

    // Clears the caller's pointer as well as the node. The MappingTree destructor deletes m_left
    // and m_right, so a pointer left standing would be freed a second time with its parent.
    void deleteTree(zvpCompressedMeshShapeBuilder::MappingTree*& node)
    {
        delete node;
        node = ZV_NULL;
    }

    /// The record holding the geometry of records[index]: itself or the one it references, which must own its
    /// data; null when broken.
    template <typename Record> const Record* geometryRecord(const zvArray<Record>& records, int index)
    {
        if (index < 0 || index >= records.getSize())
            return ZV_NULL;
        const Record& r = records[index];
        if (r.m_reference == ZV_CMS_NULL_REF)
            return &r;
        // Just one step is followed: a reference past the end, or to a record that is itself a
        // reference, counts as broken. addInstance fits this by pointing its copies at the
        // subpart's own range of records and not at earlier copies.
        if (r.m_reference >= records.getSize() || records[r.m_reference].m_reference != ZV_CMS_NULL_REF)
            return ZV_NULL;
        return &records[r.m_reference];
    }

    /// The placement of a record: identity without a transform or for an index past the transforms.
    zvQsTransformf placementOf(const zvpCompressedMeshShape* mesh, zvUint16 transformIndex)
    {
        zvQsTransformf t;
        t.setIdentity();
        if (transformIndex != ZV_CMS_NULL_REF && transformIndex < mesh->m_transforms.getSize())
            t = mesh->m_transforms[transformIndex];
        return t;
    }
} // namespace

// Deleting the root frees the whole tree by recursion. Leaves need no test, as deleting a null
// pointer does nothing.
zvpCompressedMeshShapeBuilder::MappingTree::~MappingTree()
{
    delete m_left;
    delete m_right;
}

// T-junction repair starts switched on, vertex welding and mapping switched off. Keys are recorded
// while triangles are being added, so m_createMapping has to be set before addGeometry if the
// caller wants them.
zvpCompressedMeshShapeBuilder::zvpCompressedMeshShapeBuilder()
    : m_error(1.0f), m_bigTriangleRatio(0.4f), m_weldVertices(false), m_fixTjunctions(true),
      m_TjunctionTolerance(0.0001f), m_weldTolerance(0.001f), m_createMapping(false), m_mesh(ZV_NULL),
      m_TjunctionStart(0), m_limitReached(false), m_outOfMemory(false)
{
}

zvpCompressedMeshShapeBuilder::~zvpCompressedMeshShapeBuilder() {}

// Sets the flag without stopping anything by itself: a caller either returns or carries on with
// work that addGeometry later discards.
void zvpCompressedMeshShapeBuilder::reportLimit(int id, const char* text)
{
    ZV_ASSERT(id, false, text);
    m_limitReached = true;
}

// Passes its argument through so that it can wrap a condition. Running out of memory also raises
// m_limitReached, so the final test in addGeometry has one flag to look at, while m_outOfMemory
// lets the inner steps stop early.
bool zvpCompressedMeshShapeBuilder::granted(bool ok)
{
    if (!ok)
    {
        m_outOfMemory = true;
        m_limitReached = true;
    }
    return ok;
}

// Sets the builder's m_error and the mesh's m_error to the same value. Both are used later, the
// first for snapping and size limits and the second for encoding chunks, so changing one alone
// would put the vertices on a different grid from the one they are stored in.
zvpCompressedMeshShape*
zvpCompressedMeshShapeBuilder::createMeshShape(zvReal error, zvpCompressedMeshShape::MaterialType materialType,
                                               int bitsPerIndex)
{
    zvpCompressedMeshShape* mesh = new zvpCompressedMeshShape(bitsPerIndex, 0.05f);
    mesh->m_error = error;
    mesh->m_materialType = zvUint8(materialType);
    mesh->m_bounds.setEmpty();
    m_shapeKeys.clear();
    m_mesh = mesh;
    m_error = error;
    return mesh;
}

// Notes where the mesh's lists and the key list end at this moment. Records added from here until
// endSubpart form the subpart, so a subpart is one unbroken range in each list.
int zvpCompressedMeshShapeBuilder::beginSubpart(zvpCompressedMeshShape* mesh)
{
    Subpart& s = *m_subparts.expandBy(1);
    s = Subpart();
    s.m_chunkOffset = mesh->m_chunks.getSize();
    s.m_bigOffset = mesh->m_bigTriangles.getSize();
    s.m_convexOffset = mesh->m_convexPieces.getSize();
    s.m_keyOffset = m_shapeKeys.getSize();
    return m_subparts.getSize() - 1;
}

// Closes the most recently begun subpart by turning the growth of each list into a count.
// addInstance loops over these counts, so it has to come after this call.
void zvpCompressedMeshShapeBuilder::endSubpart(zvpCompressedMeshShape* mesh)
{
    if (m_subparts.isEmpty())
        return;
    Subpart& s = m_subparts.back();
    s.m_numChunks = mesh->m_chunks.getSize() - s.m_chunkOffset;
    s.m_numBigTriangles = mesh->m_bigTriangles.getSize() - s.m_bigOffset;
    s.m_numConvexPieces = mesh->m_convexPieces.getSize() - s.m_convexOffset;
    if (m_createMapping)
        s.m_numKeys = m_shapeKeys.getSize() - s.m_keyOffset;
}

// Grid

void zvpCompressedMeshShapeBuilder::snapToGrid(zvVector4f& point, zvReal error)
{
    const zvReal r = 1.0f / error;
    for (int i = 0; i < 3; ++i)
        point.setComponent(i, std::trunc(point.getComponent(i) * r + 0.5f) * error);
}

void zvpCompressedMeshShapeBuilder::snapGeometryToGrid(zvGeometry& geometry, zvReal error)
{
    for (zvVector4f& v : geometry.m_vertices)
        snapToGrid(v, error);
}

// Stores each coordinate as a whole number of cells of size error above offset, x, y and z in
// turn, three entries per point. The offset should be the minimum corner of the points, because
// the stored values have no sign.
void zvpCompressedMeshShapeBuilder::quantizeVertices(zvReal error, const zvVector4f& offset,
                                                     const zvArray<zvVector4f>& points, zvArray<zvUint16>& vertices)
{
    const zvReal r = 1.0f / error;
    if (!granted(vertices.reserve(3 * points.getSize()) == ZV_SUCCESS))
        return;
    vertices.setSizeUnchecked(3 * points.getSize());
    for (int p = 0; p < points.getSize(); ++p)
        for (int i = 0; i < 3; ++i)
        {
            // Adding a half before truncating rounds to the nearest cell for values above the
            // offset. With error 0.01, offset 2.0 and coordinate 2.537, 53.7 + 0.5 truncates to
            // 54, which stands for 2.54.
            const zvInt64 q = zvInt64(std::trunc((points[p].getComponent(i) - offset.getComponent(i)) * r + 0.5f));
            // 0xFFFE is 65534, the same bound as the extent limit of error * 65534 that callers
            // test beforehand. A larger value would not be held to the range by the 16-bit cast
            // below.
            ZV_ASSERT(0x1E4361B1, q <= 0xFFFE, "");
            vertices[3 * p + i] = zvUint16(q);
        }
}

// T-junctions

void zvpCompressedMeshShapeBuilder::projectOnEdge(zvVector4f& point, const zvVector4f& start, const zvVector4f& end)
{
    // Keeps the point's distance from start instead of dropping a perpendicular onto the edge. For
    // an edge from (0,0,0) to (10,0,0) and the point (3,4,0), the distance is 5, the ratio 0.5,
    // and the point moves to (5,0,0).
    const zvReal edge = std::sqrt(sub(end, start).lengthSquared<3>().getReal());
    const zvReal r = std::sqrt(sub(point, start).lengthSquared<3>().getReal()) / edge;
    // A ratio above 1 means the point is farther from start than the edge is long. An edge of zero
    // length gives infinity or NaN, which fails this test too. In both cases the point keeps its
    // position and the ratios are reported.
    if (r >= 0.0f && r <= 1.0f)
    {
        point.setInterpolate(start, end, zvSimdReal(r));
        return;
    }
    const zvReal other = 1.0f - std::sqrt(sub(end, point).lengthSquared<3>().getReal()) / edge;
    char text[64];
    std::snprintf(text, sizeof(text), "ratio: %f, %f", double(r), double(other));
    zvError::messageReport(int(0xFFFFFFFF), text, __FILE__, __LINE__);
}

// Each step relies on the one before. Welding comes first so that detection works on merged
// vertices, detection sees positions not yet snapped, and the found vertices are moved onto their
// face or edge after snapping. Snapping after that move could pull them off again.
void zvpCompressedMeshShapeBuilder::fixTjunctions(MappingTree* mappingTree)
{
    if (m_weldVertices)
    {
        zvArray<int> vertexMap, triangleMap;
        if (!granted(zvGeometryUtils::weldVerticesWithRemap(m_geometry, m_weldTolerance, false, vertexMap,
                                                            triangleMap) == ZV_SUCCESS))
            return;
        // triangleMap is indexed by the old triangle number and is negative for a triangle the
        // weld removed. Dropping the same entries here keeps the mapping parallel to
        // m_geometry.m_triangles, which filterTriangles reads with one shared index.
        if (mappingTree)
        {
            zvArray<TriangleMapping> kept;
            if (!granted(kept.reserve(mappingTree->m_triangles.getSize()) == ZV_SUCCESS))
                return;
            for (int t = 0; t < mappingTree->m_triangles.getSize() && t < triangleMap.getSize(); ++t)
            {
                if (triangleMap[t] < 0)
                    ++m_statistics.m_numDegenerate;
                else
                    kept.pushBackUnchecked(mappingTree->m_triangles[t]);
            }
            mappingTree->m_triangles.swap(kept);
        }
    }
    // Records of earlier addGeometry calls stay in the list, but their vertex indices refer to
    // geometry that has since been replaced. The loops here and in filterTriangles start at this
    // mark so that they see this call's records alone.
    m_TjunctionStart = m_Tjunctions.getSize();
    if (!granted(zvTjunctionDetector::detect(m_geometry, m_Tjunctions, m_weldedVertices, m_TjunctionTolerance,
                                             m_weldTolerance) == ZV_SUCCESS))
        return;
    snapGeometryToGrid(m_geometry, m_error);

    for (int r = m_TjunctionStart; r < m_Tjunctions.getSize(); ++r)
    {
        zvTjunctionDetector::ProximityInfo& rec = m_Tjunctions[r];
        zvVector4f& v = m_geometry.m_vertices[rec.m_vertexIndex];
        const zvGeometry::Triangle& t = m_geometry.m_triangles[rec.m_triangleIndex];
        // Copied by value because v refers into the same vertex array, and a later record may move
        // one of these corners. rec.m_corners then holds the positions that were really used for
        // this record.
        const zvVector4f c[3] = {m_geometry.m_vertices[t.m_a], m_geometry.m_vertices[t.m_b],
                                 m_geometry.m_vertices[t.m_c]};
        if (rec.m_proximityType == zvTjunctionDetector::ON_FACE)
        {
            zvVector4f n;
            n.setCross(sub(c[1], c[0]), sub(c[2], c[0]));
            n.normalize<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
            // Takes away the vertex's distance from the face plane along the unit normal. With the
            // plane z = 2 and a vertex at (1, 1, 2.3), the dot product is 0.3 and the vertex moves
            // to (1, 1, 2).
            v.subMul(n, n.dot<3>(sub(v, c[0])));
        }
        else
        {
            // Edge e runs from corner e to the next one, and the modulo closes the loop: for e = 2
            // the edge goes from c[2] back to c[0].
            const int e = rec.m_proximityType - zvTjunctionDetector::ON_EDGE_0;
            projectOnEdge(v, c[e], c[(e + 1) % 3]);
        }
        rec.m_vertexPosition = v;
        for (int k = 0; k < 3; ++k)
            rec.m_corners[k] = c[k];
    }
}

// Filtering and big triangles

void zvpCompressedMeshShapeBuilder::addBigTriangle(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                   int material, const TriangleMapping* mapping)
{
    // Gathers the triangle in m_leftOver, reusing a vertex there if all four components are
    // exactly equal; near matches are left to the weld in flushBigTriangles. The search walks the
    // whole vertex list for each corner, so it gets slow when many triangles end up here. Room for
    // three vertices and one mapping entry is reserved first because the pushes are unchecked.
    const zvVector4f* p[3] = {&p0, &p1, &p2};
    if (!granted(m_leftOver.m_vertices.reserve(m_leftOver.m_vertices.getSize() + 3) == ZV_SUCCESS &&
                 (mapping == ZV_NULL || m_bigMapping.reserve(m_bigMapping.getSize() + 1) == ZV_SUCCESS)))
        return;
    int idx[3];
    for (int k = 0; k < 3; ++k)
    {
        idx[k] = -1;
        for (int v = 0; v < m_leftOver.m_vertices.getSize(); ++v)
            if (m_leftOver.m_vertices[v].allExactlyEqual<4>(*p[k]))
            {
                idx[k] = v;
                break;
            }
        if (idx[k] < 0)
        {
            idx[k] = m_leftOver.m_vertices.getSize();
            m_leftOver.m_vertices.pushBackUnchecked(*p[k]);
        }
    }
    zvGeometry::Triangle* added = m_leftOver.m_triangles.expandBy(1);
    if (!granted(added != ZV_NULL))
        return;
    added->set(idx[0], idx[1], idx[2], material);
    // Added together with the triangle, so m_bigMapping and m_leftOver.m_triangles grow in step.
    // addGeometry relies on this when it turns position i into the key firstBig + i.
    if (mapping)
        m_bigMapping.pushBackUnchecked(*mapping);
}

// Gives each triangle one of three outcomes: dropped as degenerate, moved to m_leftOver as a big
// triangle, or kept for the chunks. Kept triangles and their mapping entries move down together,
// so the two lists still match index for index when createChunks reads them.
void zvpCompressedMeshShapeBuilder::filterTriangles(MappingTree* mappingTree)
{
    const int numVertices = m_geometry.m_vertices.getSize();
    zvArray<int> marked, used;
    if (!granted(marked.reserve(numVertices) == ZV_SUCCESS && used.reserve(numVertices) == ZV_SUCCESS))
        return;
    marked.setSizeUnchecked(numVertices);
    for (int v = 0; v < numVertices; ++v)
        marked[v] = 0;
    // fixTjunctions may have moved these vertices off the grid. A triangle that uses one becomes a
    // big triangle, whose corners keep full precision; in a chunk the vertex would be rounded and
    // the junction could open again.
    if (m_fixTjunctions)
        for (int r = m_TjunctionStart; r < m_Tjunctions.getSize(); ++r)
            marked[m_Tjunctions[r].m_vertexIndex] = 1;

    // The longest side that the 16-bit cells can cover, with 65534 as the highest cell. With error
    // 0.01 this is 655.34.
    const zvReal maxExtent = m_error * 65534.0f;
    int kept = 0;
    for (int t = 0; t < m_geometry.m_triangles.getSize(); ++t)
    {
        const zvGeometry::Triangle tri = m_geometry.m_triangles[t];
        const TriangleMapping* entry = mappingTree ? &mappingTree->m_triangles[t] : ZV_NULL;
        if (tri.m_a < 0 || tri.m_b < 0 || tri.m_c < 0 || tri.m_a >= numVertices || tri.m_b >= numVertices ||
            tri.m_c >= numVertices)
        {
            // A corner outside the vertex list: nothing to build from.
            ++m_statistics.m_numDegenerate;
            continue;
        }
        const zvVector4f& a = m_geometry.m_vertices[tri.m_a];
        const zvVector4f& b = m_geometry.m_vertices[tri.m_b];
        const zvVector4f& c = m_geometry.m_vertices[tri.m_c];
        if (zvcdTriangleUtil::isDegenerate(a, b, c))
        {
            ++m_statistics.m_numDegenerate;
            continue;
        }
        if (m_fixTjunctions && (marked[tri.m_a] || marked[tri.m_b] || marked[tri.m_c]))
        {
            addBigTriangle(a, b, c, tri.m_material, entry);
            continue;
        }
        zvAabb box;
        box.setEmpty();
        for (const zvVector4f* p : {&a, &b, &c})
        {
            box.m_min.setMin(box.m_min, *p);
            box.m_max.setMax(box.m_max, *p);
        }
        if (longestExtent(box) > maxExtent)
        {
            addBigTriangle(a, b, c, tri.m_material, entry);
            continue;
        }
        // The list is packed in place. kept is never larger than t, so this write cannot reach a
        // triangle that has not been read yet.
        m_geometry.m_triangles[kept] = tri;
        if (mappingTree)
            mappingTree->m_triangles[kept] = *entry;
        ++kept;
    }
    m_geometry.m_triangles.setSize(kept);
    if (mappingTree)
        mappingTree->m_triangles.setSize(kept);

    // Keep the vertices the chunk triangles use, in their old order: junction vertices and those of
    // dropped or big triangles would only widen the chunk boxes.
    used.setSizeUnchecked(numVertices);
    for (int v = 0; v < numVertices; ++v)
        used[v] = -1;
    // The array holds three kinds of value in turn: -1 for unused, 0 for in use, then the new
    // index. The renumbering loop tests each slot before writing it, so new index 0 is not taken
    // for the mark. If the triangles use vertices 1, 3 and 4 of five, these become 0, 1 and 2.
    for (const zvGeometry::Triangle& t : m_geometry.m_triangles)
        used[t.m_a] = used[t.m_b] = used[t.m_c] = 0;
    int next = 0;
    for (int v = 0; v < numVertices; ++v)
        if (used[v] == 0)
        {
            m_geometry.m_vertices[next] = m_geometry.m_vertices[v];
            used[v] = next++;
        }
    m_geometry.m_vertices.setSize(next);
    for (zvGeometry::Triangle& t : m_geometry.m_triangles)
    {
        t.m_a = used[t.m_a];
        t.m_b = used[t.m_b];
        t.m_c = used[t.m_c];
    }
}

// Appends the gathered triangles behind those already in the mesh and returns the index of the
// first. The same number comes back on failure, so the caller must look at m_limitReached before
// using it. The limits are checked and the space reserved before the mesh's contents change.
int zvpCompressedMeshShapeBuilder::flushBigTriangles(zvpCompressedMeshShape* mesh)
{
    const int base = mesh->m_bigVertices.getSize();
    const int first = mesh->m_bigTriangles.getSize();
    if (!granted(zvGeometryUtils::weldVertices(m_leftOver, 0.001f) == ZV_SUCCESS))
        return first;
    // Corner indices have 16 bits, so the list may hold 65536 vertices with 65535 as the highest
    // index. It is shared by the whole mesh, so the big triangles of all subparts count together.
    if (zvInt64(base) + m_leftOver.m_vertices.getSize() > 0x10000)
    {
        reportLimit(TOO_MANY_TRIANGLES_ID, "Too many big triangle vertices for 16-bit indices.");
        return first;
    }
    if (zvInt64(first) + m_leftOver.m_triangles.getSize() > maxIndexed(mesh))
    {
        reportLimit(TOO_MANY_TRIANGLES_ID,
                    "You have too many triangles in a chunk.Try setting the bits per index in the shape key to a "
                    "larger value. See zvpCompressedMeshShape::setShapeKeyBitsPerIndex.");
        return first;
    }
    if (!granted(mesh->m_bigVertices.reserve(base + m_leftOver.m_vertices.getSize()) == ZV_SUCCESS &&
                 mesh->m_bigTriangles.reserve(first + m_leftOver.m_triangles.getSize()) == ZV_SUCCESS))
        return first;
    for (const zvVector4f& v : m_leftOver.m_vertices)
        mesh->m_bigVertices.pushBackUnchecked(v);
    for (const zvGeometry::Triangle& t : m_leftOver.m_triangles)
    {
        zvpCompressedMeshShape::BigTriangle& b = *mesh->m_bigTriangles.expandByUnchecked(1);
        // The default record has no transform and no welding info; the transform index is filled
        // in by addInstance.
        b = zvpCompressedMeshShape::BigTriangle();
        // Left-over indices count from 0, so they are shifted by the vertices already present:
        // with 100 in the mesh, left-over vertex 7 becomes 107.
        b.m_a = zvUint16(t.m_a + base);
        b.m_b = zvUint16(t.m_b + base);
        b.m_c = zvUint16(t.m_c + base);
        b.m_material = zvUint32(t.m_material);
        ZV_ASSERT(0x23674F5A,
                  !zvcdTriangleUtil::isDegenerate(m_leftOver.m_vertices[t.m_a], m_leftOver.m_vertices[t.m_b],
                                                  m_leftOver.m_vertices[t.m_c]),
                  "degenerate");
    }
    m_statistics.m_numBigVertices += m_leftOver.m_vertices.getSize();
    m_statistics.m_numBigTriangles += m_leftOver.m_triangles.getSize();
    m_leftOver.clear();
    return first;
}

// Chunks

void zvpCompressedMeshShapeBuilder::addMaterial(zvpCompressedMeshShape::Chunk& chunk, int material)
{
    zvpCompressedMeshShape* mesh = m_mesh;
    // Called once per stored index and not once per triangle, so that the per-triangle lists line
    // up with index positions: the material of the triangle at position p lies at the chunk's
    // m_materialInfo + p. An index that starts no triangle passes -1, which fills its slot with
    // all ones.
    switch (mesh->m_materialType)
    {
    case zvpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
        mesh->m_materials.pushBack(zvUint32(material));
        break;
    case zvpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
        ZV_ASSERT(0x59AAECDB, material < 0x10000, " materials exceed two bytes per triangle");
        mesh->m_materials16.pushBack(zvUint16(material));
        break;
    case zvpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
        ZV_ASSERT(0x59AAECDB, material < 256, " materials exceed one byte per triangle");
        mesh->m_materials8.pushBack(zvUint8(material));
        break;
    case zvpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK:
        // All ones means not set yet, so the first triangle decides. createChunks has split until
        // the triangles of such a chunk agree on their material, so the later ones have nothing to
        // add.
        if (chunk.m_materialInfo == 0xFFFFFFFFu)
            chunk.m_materialInfo = zvUint32(material);
        break;
    default:
        break;
    }
}

// Turns one small geometry into a chunk: quantised vertices, strips, a plain triangle list and
// materials. A given mapping is brought into the order in which the triangles are written and
// receives each one's position and winding, from which createChunks makes the key. The geometry
// must already be within the vertex and extent limits tested there.
void zvpCompressedMeshShapeBuilder::encodeChunk(const zvGeometry& geometry, const zvVector4f& boxMin,
                                                zvpCompressedMeshShape::Chunk& chunk, MappingTree* mapping)
{
    zvpCompressedMeshShape* mesh = m_mesh;
    chunk.m_offset = boxMin;
    chunk.m_offset.setComponent<3>(0.0f);
    // The per-triangle modes share one list for the whole mesh, so the chunk notes where its own
    // run begins. This has to happen before the first addMaterial call, which makes that list
    // longer.
    switch (mesh->m_materialType)
    {
    case zvpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
        chunk.m_materialInfo = zvUint32(mesh->m_materials8.getSize());
        break;
    case zvpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
        chunk.m_materialInfo = zvUint32(mesh->m_materials16.getSize());
        break;
    case zvpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
        chunk.m_materialInfo = zvUint32(mesh->m_materials.getSize());
        break;
    default:
        chunk.m_materialInfo = 0xFFFFFFFFu;
        break;
    }
    quantizeVertices(mesh->m_error, chunk.m_offset, geometry.m_vertices, chunk.m_vertices);
    if (m_outOfMemory)
        return;

    zvArray<zvArray<zvInt32>> strips;
    zvArray<zvInt32> leftovers, triangleMap;
    {
        zvgpIndexedMesh indexed;
        // A refused append stops at the triangle it could not take, keeping those before it: the
        // strips and the map then lack the rest, which the pass below writes as plain triangles.
        (void)indexed.appendFromGeometry(geometry);
        zvgpIndexedMesh::StripConfig config;
        config.minLength = 4;
        // Strip lengths are stored in 16 bits, so a longer strip could not be recorded.
        config.maxLength = 65535;
        config.searchDepth = 0;
        if (!granted(indexed.buildStrips(strips, leftovers, triangleMap, config) == ZV_SUCCESS))
            return;
    }
    // Triangles the stripper did not hand back (rejected as duplicates) stay plain triangles.
    const int numInput = geometry.m_triangles.getSize();
    {
        zvArray<zvUint8> seen;
        if (!granted(seen.reserve(numInput) == ZV_SUCCESS))
            return;
        seen.setSizeUnchecked(numInput);
        for (int t = 0; t < numInput; ++t)
            seen[t] = 0;
        // Counts the input triangles that triangleMap does not name. With 10 input triangles and 8
        // of them in the map, room is made for 6 more list indices and 2 more map entries. Without
        // this step those triangles would be missing from the chunk.
        int missing = numInput;
        for (const zvInt32 t : triangleMap)
            if (t >= 0 && t < numInput && !seen[t])
            {
                seen[t] = 1;
                --missing;
            }
        if (!granted(leftovers.reserve(leftovers.getSize() + 3 * missing) == ZV_SUCCESS &&
                     triangleMap.reserve(triangleMap.getSize() + missing) == ZV_SUCCESS))
            return;
        for (int t = 0; t < numInput; ++t)
            if (!seen[t])
            {
                const zvGeometry::Triangle& g = geometry.m_triangles[t];
                leftovers.pushBackUnchecked(g.m_a);
                leftovers.pushBackUnchecked(g.m_b);
                leftovers.pushBackUnchecked(g.m_c);
                triangleMap.pushBackUnchecked(t);
            }
    }

    if (mapping)
    {
        // Afterwards mapping entry k belongs to the k-th triangle written, the same order as
        // triangleMap: strip triangles first, then the list. The writing loops step through both
        // with the one counter out.
        zvArray<TriangleMapping> reordered;
        if (!granted(reordered.reserve(triangleMap.getSize()) == ZV_SUCCESS))
            return;
        reordered.setSizeUnchecked(triangleMap.getSize());
        for (int k = 0; k < triangleMap.getSize(); ++k)
            reordered[k] = mapping->m_triangles[triangleMap[k]];
        mapping->m_triangles.swap(reordered);
    }

    // Every index takes a material slot; the writes below are unchecked.
    int numIndices = leftovers.getSize();
    // Strips of 6 and 5 indices plus two list triangles give 6 + 5 + 6 = 17 indices for 4 + 3 + 2
    // = 9 triangles. A per-triangle material list then grows by 17 entries, 8 of them fillers.
    for (const zvArray<zvInt32>& s : strips)
        numIndices += s.getSize();
    const int firstIndex = chunk.m_indices.getSize();
    bool room = chunk.m_indices.reserve(firstIndex + numIndices) == ZV_SUCCESS &&
                chunk.m_stripLengths.reserve(chunk.m_stripLengths.getSize() + strips.getSize()) == ZV_SUCCESS;
    switch (mesh->m_materialType)
    {
    case zvpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
        room = room && mesh->m_materials.reserve(mesh->m_materials.getSize() + numIndices) == ZV_SUCCESS;
        break;
    case zvpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
        room = room && mesh->m_materials16.reserve(mesh->m_materials16.getSize() + numIndices) == ZV_SUCCESS;
        break;
    case zvpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
        room = room && mesh->m_materials8.reserve(mesh->m_materials8.getSize() + numIndices) == ZV_SUCCESS;
        break;
    default:
        break;
    }
    if (!granted(room))
        return;

    int out = 0;
    auto checkIndex = [&](int index, int position)
    {
        // The position becomes the index part of the key, and a value past the mask would run into
        // the winding and section bits. Writing continues after the report; addGeometry removes
        // the chunk once the flag is seen.
        if (index > mesh->m_indexMask || position > mesh->m_indexMask)
            reportLimit(TOO_MANY_TRIANGLES_ID,
                        "You have too many triangles in a chunk. Try setting the bits per index in the shape key to "
                        "a larger value.See zvpCompressedMeshShape::setShapeKeyBitsPerIndex.");
    };
    for (const zvArray<zvInt32>& s : strips)
    {
        const int n = s.getSize();
        const int before = chunk.m_indices.getSize();
        chunk.m_stripLengths.pushBack(zvUint16(n));
        for (int i = 0; i < n; ++i)
        {
            checkIndex(s[i], before + i);
            chunk.m_indices.pushBack(zvUint16(s[i]));
            // A strip of n indices holds n - 2 triangles, one starting at each index except the
            // last two. Every second one runs the other way round, which i & 1 records: a strip of
            // 5 has triangles at offsets 0, 1 and 2 with windings 0, 1 and 0.
            if (i < n - 2)
            {
                const int input = triangleMap[out];
                if (mapping)
                {
                    // Positions count through the chunk's whole index list, so the indices of the
                    // earlier strips are included through before.
                    mapping->m_triangles[out].m_triangleIndex = before + i;
                    mapping->m_triangles[out].m_winding = i & 1;
                }
                ++out;
                addMaterial(chunk, geometry.m_triangles[input].m_material);
            }
            else
                addMaterial(chunk, -1);
        }
    }
    const int stripIndices = chunk.m_indices.getSize();
    for (int i = 0; i < leftovers.getSize(); ++i)
    {
        checkIndex(leftovers[i], stripIndices + i);
        chunk.m_indices.pushBack(zvUint16(leftovers[i]));
        // List triangles take three indices each, share none with their neighbours and have
        // winding 0. After 11 strip indices they start at positions 11, 14, 17 and so on.
        if (i % 3 == 0)
        {
            const int input = triangleMap[out];
            if (mapping)
            {
                mapping->m_triangles[out].m_triangleIndex = stripIndices + i;
                mapping->m_triangles[out].m_winding = 0;
            }
            ++out;
            addMaterial(chunk, geometry.m_triangles[input].m_material);
        }
        else
            addMaterial(chunk, -1);
    }
    chunk.m_indices.optimizeCapacity(0, true);
}

// Hands each triangle whole to one half, or to m_leftOver; none is cut. A vertex used on both
// sides is copied into both halves, and a half's box may reach past the split plane. With a
// mapping, each entry follows its triangle into the child node of that side.
void zvpCompressedMeshShapeBuilder::splitGeometry(const zvGeometry& geometry, zvGeometry& lowHalf, zvGeometry& highHalf,
                                                  int axis, zvReal split, MappingTree* mappingTree)
{
    // A triangle that crosses the plane and is longer than this along the axis becomes a big
    // triangle instead of widening one of the halves. With error 0.01 and the starting ratio 0.4
    // the limit is 0.01 * 65535 * 0.4 = 262.14.
    const zvReal bigExtent = m_error * 65535.0f * m_bigTriangleRatio;
    zvArray<int> lowMap, highMap;
    const int numVertices = geometry.m_vertices.getSize(), numTriangles = geometry.m_triangles.getSize();
    // Each half may take every vertex and triangle: the writes below are unchecked.
    bool room = lowMap.reserve(numVertices) == ZV_SUCCESS && highMap.reserve(numVertices) == ZV_SUCCESS;
    for (zvGeometry* half : {&lowHalf, &highHalf})
        room = room && half->m_vertices.reserve(half->m_vertices.getSize() + numVertices) == ZV_SUCCESS &&
               half->m_triangles.reserve(half->m_triangles.getSize() + numTriangles) == ZV_SUCCESS;
    if (mappingTree)
        for (MappingTree* side : {mappingTree->m_left, mappingTree->m_right})
            room = room && side->m_triangles.reserve(side->m_triangles.getSize() + numTriangles) == ZV_SUCCESS;
    if (!granted(room))
        return;
    lowMap.setSizeUnchecked(numVertices);
    highMap.setSizeUnchecked(numVertices);
    for (int v = 0; v < geometry.m_vertices.getSize(); ++v)
        lowMap[v] = highMap[v] = -1;
    auto take = [&](zvGeometry& half, zvArray<int>& map, int v)
    {
        // A vertex is copied to a half at its first use there, and -1 says that this has not
        // happened yet. The halves thus hold no unused vertices, which keeps their boxes tight for
        // the next split.
        if (map[v] < 0)
        {
            map[v] = half.m_vertices.getSize();
            half.m_vertices.pushBackUnchecked(geometry.m_vertices[v]);
        }
        return map[v];
    };
    for (int t = 0; t < geometry.m_triangles.getSize(); ++t)
    {
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        const zvVector4f& a = geometry.m_vertices[tri.m_a];
        const zvVector4f& b = geometry.m_vertices[tri.m_b];
        const zvVector4f& c = geometry.m_vertices[tri.m_c];
        const zvReal va = a.getComponent(axis), vb = b.getComponent(axis), vc = c.getComponent(axis);
        const zvReal mn = std::min(va, std::min(vb, vc)), mx = std::max(va, std::max(vb, vc));
        const TriangleMapping* entry = mappingTree ? &mappingTree->m_triangles[t] : ZV_NULL;
        // Strict on both sides: a triangle that merely touches the plane with its lowest or
        // highest corner does not cross it and stays out of m_leftOver.
        if (mn < split && split < mx)
        {
            if (mx - mn > bigExtent)
            {
                addBigTriangle(a, b, c, tri.m_material, entry);
                if (m_outOfMemory)
                    return;
                continue;
            }
            m_statistics.m_maxSplitExtent = std::max(m_statistics.m_maxSplitExtent, mx - mn);
        }
        // The middle of the triangle's extent decides. With the split at 200, a triangle from 100
        // to 280 has its middle at 190 and goes low; one from 100 to 300 has it at 200 and goes
        // high, because the comparison is strict.
        const bool low = split > (mn + mx) * 0.5f;
        zvGeometry& half = low ? lowHalf : highHalf;
        zvArray<int>& map = low ? lowMap : highMap;
        // The language does not fix the order of the three take calls, so the order of new
        // vertices in a half may vary, but each corner still receives the index of its own vertex.
        half.m_triangles.expandByUnchecked(1)->set(take(half, map, tri.m_a), take(half, map, tri.m_b),
                                                   take(half, map, tri.m_c), tri.m_material);
        if (mappingTree)
            (low ? mappingTree->m_left : mappingTree->m_right)->m_triangles.pushBackUnchecked(*entry);
    }
}

// Encodes a geometry that fits one chunk; otherwise halves it at the middle of its longest axis
// and treats each half the same way. The recursion ends because each call passes on fewer
// triangles than it received, and a set that cannot be divided goes to m_leftOver. The low half is
// finished first, which fixes the numbering of the chunks.
void zvpCompressedMeshShapeBuilder::createChunks(zvGeometry& geometry, zvArray<zvpCompressedMeshShape::Chunk>& chunks,
                                                 MappingTree* mappingTree)
{
    zvpCompressedMeshShape* mesh = m_mesh;
    if (m_outOfMemory)
        return;
    zvAabb box;
    boxOf(geometry.m_vertices, box);
    int axis;
    const zvReal extent = longestExtent(box, &axis);

    bool single = geometry.m_vertices.getSize() <= MAX_CHUNK_VERTICES && extent <= m_error * 65534.0f;
    // In this mode a chunk has room for one material, so mixed materials force a split even when
    // the geometry is small enough. Triangles that no split can part end up as big triangles, each
    // with its own material.
    if (single && mesh->m_materialType == zvpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK)
        for (const zvGeometry::Triangle& t : geometry.m_triangles)
            if (t.m_material != geometry.m_triangles[0].m_material)
            {
                single = false;
                break;
            }

    if (single)
    {
        // chunks is the mesh's own list, so chunks of earlier subparts and the copies made by
        // addInstance use up the same range of sections.
        if (zvInt64(chunks.getSize()) + 1 > maxChunks(mesh))
        {
            reportLimit(TOO_MANY_CHUNKS_ID, "You have exceeded the maximum number of chunks.Try reducing the number "
                                            "of bits per index in the shape key.");
            return;
        }
        zvpCompressedMeshShape::Chunk* added = chunks.expandBy(1);
        if (!granted(added != ZV_NULL))
            return;
        // The reference stays valid during encodeChunk, which appends to the mesh's material lists
        // but not to its chunk list.
        zvpCompressedMeshShape::Chunk& chunk = *new (added) zvpCompressedMeshShape::Chunk();
        encodeChunk(geometry, box.m_min, chunk, mappingTree);
        if (m_outOfMemory)
            return;
        const int chunkIndex = chunks.getSize() - 1;
        if (mappingTree)
            for (TriangleMapping& m : mappingTree->m_triangles)
            {
                m.m_chunkIndex = chunkIndex;
                // With 17 index bits the winding sits in bit 17 and the section starts at bit 18.
                // The triangle at position 5 of chunk 2 with winding 1 gets 131072 + 3 * 262144 +
                // 5 = 917509.
                m.m_key = zvInt32((zvUint32(m.m_winding & 1) << mesh->m_bitsPerIndex) |
                                  (zvUint32(chunkIndex + 1) << mesh->m_bitsPerWIndex) |
                                  (zvUint32(m.m_triangleIndex) & zvUint32(mesh->m_wIndexMask)));
            }
        return;
    }

    const zvReal split = (box.m_min.getComponent(axis) + box.m_max.getComponent(axis)) * 0.5f;
    zvGeometry low, high;
    if (mappingTree)
    {
        // splitGeometry uses both child nodes without testing them, so both must exist before it
        // runs, even if one receives no entries.
        mappingTree->m_left = new MappingTree();
        mappingTree->m_right = new MappingTree();
        if (!granted(mappingTree->m_left != ZV_NULL && mappingTree->m_right != ZV_NULL))
            return;
    }
    splitGeometry(geometry, low, high, axis, split, mappingTree);
    if (m_outOfMemory)
        return;
    const bool hasLow = !low.m_triangles.isEmpty(), hasHigh = !high.m_triangles.isEmpty();
    if (hasLow && hasHigh)
    {
        createChunks(low, chunks, mappingTree ? mappingTree->m_left : ZV_NULL);
        createChunks(high, chunks, mappingTree ? mappingTree->m_right : ZV_NULL);
        return;
    }
    if (hasLow || hasHigh)
    {
        zvGeometry& rest = hasLow ? low : high;
        if (rest.m_triangles.getSize() < geometry.m_triangles.getSize())
        {
            // Only the straddling big triangles kept the sides apart: what is left may still split.
            MappingTree* node = mappingTree ? (hasLow ? mappingTree->m_left : mappingTree->m_right) : ZV_NULL;
            if (node)
            {
                // The call below needs this node's entries to match rest one for one, and it may
                // create children of its own. The entries of the side that still has triangles
                // therefore move up, and both old children are deleted.
                mappingTree->m_triangles.swap(node->m_triangles);
                deleteTree(mappingTree->m_left);
                deleteTree(mappingTree->m_right);
            }
            createChunks(rest, chunks, mappingTree);
            return;
        }
        // Nothing separates these triangles: keep them at full precision.
        zvGeometry& only = hasLow ? low : high;
        // Vertices are copied as they are, with base added to the corner indices, and duplicates
        // are left to the weld in flushBigTriangles. The mapping entries follow in the same order,
        // so m_bigMapping stays in step with the triangles.
        const int base = m_leftOver.m_vertices.getSize();
        const MappingTree* side = mappingTree ? (hasLow ? mappingTree->m_left : mappingTree->m_right) : ZV_NULL;
        if (!granted(m_leftOver.m_vertices.reserve(base + only.m_vertices.getSize()) == ZV_SUCCESS &&
                     m_leftOver.m_triangles.reserve(m_leftOver.m_triangles.getSize() + only.m_triangles.getSize()) ==
                         ZV_SUCCESS &&
                     (side == ZV_NULL ||
                      m_bigMapping.reserve(m_bigMapping.getSize() + side->m_triangles.getSize()) == ZV_SUCCESS)))
            return;
        for (const zvVector4f& v : only.m_vertices)
            m_leftOver.m_vertices.pushBackUnchecked(v);
        for (const zvGeometry::Triangle& t : only.m_triangles)
            m_leftOver.m_triangles.expandByUnchecked(1)->set(t.m_a + base, t.m_b + base, t.m_c + base, t.m_material);
        if (side)
            for (const TriangleMapping& m : side->m_triangles)
                m_bigMapping.pushBackUnchecked(m);
    }
    // Reached when all triangles of this node went to m_leftOver. The node's own entries remain
    // with key -1, and addGeometry writes the real keys from m_bigMapping afterwards.
    if (mappingTree)
    {
        deleteTree(mappingTree->m_left);
        deleteTree(mappingTree->m_right);
    }
}

// Geometry

bool zvpCompressedMeshShapeBuilder::addGeometry(const zvGeometry& geometry, const zvMatrix4f& transform,
                                                zvpCompressedMeshShape* mesh)
{
    // Adds all of the geometry or none of it. The result is true even when every triangle was
    // dropped as degenerate; on false the mesh's lists and the builder's keys and junction records
    // are as long as before. The flags are cleared here so that an earlier failure does not count
    // against this call.
    m_mesh = mesh;
    m_limitReached = false;
    m_outOfMemory = false;
    // Written as negated comparisons so that NaN is refused together with zero and negative
    // values. The grid functions divide by the error.
    if (!(m_error > 0.0f) || !(mesh->m_error > 0.0f))
    {
        ZV_WARN(0x4D2A7C11, "The quantisation error must be positive; nothing added.");
        return false;
    }
    if (!geometry.isValid())
    {
        ZV_WARN(0x4D2A7C10, "Geometry has a NaN vertex or a triangle index outside its vertices; nothing added.");
        return false;
    }
    // Everything below only appends: these sizes restore the shape when a limit is reached.
    const int numChunks = mesh->m_chunks.getSize(), numBigTriangles = mesh->m_bigTriangles.getSize(),
              numBigVertices = mesh->m_bigVertices.getSize(), numMaterials = mesh->m_materials.getSize(),
              numMaterials16 = mesh->m_materials16.getSize(), numMaterials8 = mesh->m_materials8.getSize(),
              numKeys = m_shapeKeys.getSize(), numTjunctions = m_Tjunctions.getSize(),
              numWelded = m_weldedVertices.getSize();
    // Taken before the counters are raised, so a failed call leaves no trace in the statistics.
    // m_transforms and m_bounds need no such copy: they change in addInstance, not here.
    const Statistics statistics = m_statistics;

    m_statistics.m_numVertices += geometry.m_vertices.getSize();
    m_statistics.m_numTriangles += geometry.m_triangles.getSize();

    m_geometry.clear();
    granted(m_geometry.appendGeometry(geometry) == ZV_SUCCESS);
    zvQsTransformf qs;
    qs.setFromMatrix4(transform);
    for (zvVector4f& v : m_geometry.m_vertices)
    {
        zvVector4f p;
        p.setTransformedPosQs(qs, v);
        v = p;
    }
    // Copied after the transform but before welding and snapping. Its triangle numbers are those
    // of the input, which is what m_originalIndex refers to when checkMapping compares positions.
    m_originalGeometry.clear();
    granted(m_originalGeometry.appendGeometry(m_geometry) == ZV_SUCCESS);
    m_leftOver.clear();

    MappingTree* root = ZV_NULL;
    const int base = m_shapeKeys.getSize();
    if (m_createMapping && !m_outOfMemory)
    {
        const int numTriangles = geometry.m_triangles.getSize();
        root = new MappingTree();
        if (granted(root != ZV_NULL && root->m_triangles.reserve(numTriangles) == ZV_SUCCESS &&
                    m_shapeKeys.reserve(base + numTriangles) == ZV_SUCCESS))
        {
            // Entry i stands for input triangle i and starts with key -1. One NO_KEY slot per
            // input triangle is added at the same time, so triangle i of this call owns slot base
            // + i however the triangles are reordered or dropped later.
            root->m_triangles.setSizeUnchecked(numTriangles);
            for (int i = 0; i < numTriangles; ++i)
                root->m_triangles[i] = {i, -1, -1, 0, -1};
            m_bigMapping.clear();
            for (int i = 0; i < numTriangles; ++i)
                m_shapeKeys.pushBackUnchecked(NO_KEY);
        }
    }

    if (!m_outOfMemory)
    {
        if (m_fixTjunctions)
            fixTjunctions(root);
        else
            snapGeometryToGrid(m_geometry, m_error);
    }
    if (!m_outOfMemory)
        filterTriangles(root);

    if (!m_outOfMemory && (!m_geometry.m_triangles.isEmpty() || !m_leftOver.m_triangles.isEmpty()))
    {
        if (!m_geometry.m_triangles.isEmpty())
            createChunks(m_geometry, mesh->m_chunks, root);
        // Big triangles are stored last because splitting can still add to m_leftOver until
        // createChunks returns. They then form one unbroken run that starts at firstBig.
        const int firstBig = m_limitReached ? 0 : flushBigTriangles(mesh);
        if (root && !m_limitReached)
        {
            // A node's own entries, then its left subtree, then its right.
            zvArray<const MappingTree*> stack;
            auto push = [&](const MappingTree* node)
            {
                if (granted(stack.reserve(stack.getSize() + 1) == ZV_SUCCESS))
                    stack.pushBackUnchecked(node);
            };
            push(root);
            while (!stack.isEmpty() && !m_outOfMemory)
            {
                const MappingTree* node = stack.back();
                stack.popBack();
                // A node that was split still holds its own entries with key -1. Visiting it
                // before its children lets the real chunk keys overwrite those values; the other
                // way round they would be reset to NO_KEY.
                for (const TriangleMapping& m : node->m_triangles)
                    m_shapeKeys[base + m.m_originalIndex] = zvUint32(m.m_key);
                if (node->m_right)
                    push(node->m_right);
                if (node->m_left)
                    push(node->m_left);
            }
            for (int i = 0; i < m_bigMapping.getSize(); ++i)
            {
                TriangleMapping& m = m_bigMapping[i];
                // Big triangles use section 0 and have no winding bit, so the key is simply the
                // index: with firstBig = 4, the third entry gets key 6. This runs after the tree
                // walk because the nodes may still hold -1 for these triangles.
                m.m_triangleIndex = m.m_key = firstBig + i;
                m_shapeKeys[base + m.m_originalIndex] = zvUint32(firstBig + i);
            }
        }
    }
    delete root;

    if (!m_limitReached)
        return true;
    if (m_outOfMemory)
        ZV_WARN(0x5A17E1C1, "Out of memory adding geometry to a compressed mesh: none of it is added.");
    mesh->m_chunks.setSize(numChunks);
    mesh->m_bigTriangles.setSize(numBigTriangles);
    mesh->m_bigVertices.setSize(numBigVertices);
    mesh->m_materials.setSize(numMaterials);
    mesh->m_materials16.setSize(numMaterials16);
    mesh->m_materials8.setSize(numMaterials8);
    m_shapeKeys.setSize(numKeys);
    m_Tjunctions.setSize(numTjunctions);
    m_weldedVertices.setSize(numWelded);
    m_statistics = statistics;
    m_leftOver.clear();
    m_bigMapping.clear();
    return false;
}

// Convex pieces

bool zvpCompressedMeshShapeBuilder::addConvexPiece(const zvArray<zvVector4f>& points, zvpCompressedMeshShape* mesh)
{
    // Stores the convex hull of the points as a quantised piece. Nothing is added, and the result
    // is false, when an error is not positive, a point fails isOk, the set is empty or too wide,
    // or the hull is empty or has too many vertices. The points are used where they are; placement
    // comes from addInstance.
    if (!(m_error > 0.0f) || !(mesh->m_error > 0.0f))
        return false;
    for (const zvVector4f& p : points)
        if (!p.isOk<3>())
            return false;
    zvAabb box;
    boxOf(points, box);
    if (points.isEmpty() || longestExtent(box) >= m_error * 65534.0f)
        return false;

    zvArray<zvVector4f> hullVertices;
    {
        zvgpConvexHull hull;
        zvgpConvexHull::BuildConfig config;
        config.m_acceptLowerDimension = true;
        hull.build(zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.begin()), points.getSize(),
                                     int(sizeof(zvVector4f))),
                   config);
        hull.fetchPositions(zvgpConvexHull::SOURCE_VERTICES, hullVertices);
    }
    // A piece is later handed out as a child shape with room for 32 vertices, so a larger hull is
    // refused as a whole and not shortened.
    if (hullVertices.getSize() > zvpCompressedMeshShape::MAX_CONVEX_PIECE_VERTICES)
    {
        ZV_WARN(0x1CC91291, "Number of convex hull vertices (" << hullVertices.getSize()
                                                               << ") too large, maximum allowed: "
                                                               << zvpCompressedMeshShape::MAX_CONVEX_PIECE_VERTICES);
        return false;
    }
    if (hullVertices.isEmpty())
        return false;
    // Pieces are named by their index, and the copies made by addInstance lie in the same list and
    // count against the same range.
    if (zvInt64(mesh->m_convexPieces.getSize()) + 1 > maxIndexed(mesh))
    {
        ZV_ASSERT(TOO_MANY_TRIANGLES_ID, false,
                  "You have too many triangles in a chunk.Try setting the bits per index in the shape key to a "
                  "larger value. See zvpCompressedMeshShape::setShapeKeyBitsPerIndex.");
        return false;
    }
    m_statistics.m_numVertices += hullVertices.getSize();
    zvpCompressedMeshShape::ConvexPiece& piece = *mesh->m_convexPieces.expandBy(1);
    new (&piece) zvpCompressedMeshShape::ConvexPiece();
    piece.m_offset = box.m_min;
    snapToGrid(piece.m_offset, mesh->m_error);
    piece.m_offset.setComponent<3>(0.0f);
    quantizeVertices(mesh->m_error, piece.m_offset, hullVertices, piece.m_vertices);
    return true;
}

// The shape comes from the vertices alone. The triangles matter just for the mapping, where each
// receives a NO_KEY slot, so that m_shapeKeys keeps one entry per input triangle when a subpart
// mixes meshes and convex pieces.
bool zvpCompressedMeshShapeBuilder::addConvexPiece(const zvGeometry& geometry, zvpCompressedMeshShape* mesh)
{
    m_mesh = mesh;
    if (!addConvexPiece(geometry.m_vertices, mesh))
        return false;
    if (m_createMapping)
        for (int t = 0; t < geometry.m_triangles.getSize(); ++t)
            m_shapeKeys.pushBack(NO_KEY);
    return true;
}

// Instances

const zvpCompressedMeshShapeBuilder::Subpart& zvpCompressedMeshShapeBuilder::addInstance(int subpartIndex,
                                                                                         const zvMatrix4f& transform,
                                                                                         zvpCompressedMeshShape* mesh,
                                                                                         zvArray<zvUint32>* keysOut)
{
    // The first instance gives the subpart's own records their transform; later ones append
    // records that refer to them, so chunk and piece vertices are stored once. The subpart must
    // have been closed, since its counts are set in endSubpart. The returned reference points into
    // m_subparts and may become invalid when another subpart is begun.
    static const Subpart s_none;
    if (subpartIndex < 0 || subpartIndex >= m_subparts.getSize())
    {
        ZV_ASSERT(0x3DAC21C1, false, "No such subpart.");
        return s_none;
    }
    Subpart& s = m_subparts[subpartIndex];
    const bool first = s.m_numInstances == 0;

    // Every limit is checked before anything is written.
    const int t = mesh->m_transforms.getSize();
    // Index 0xFFFF means no transform, so 65534 is the highest usable one. A refused call leaves
    // m_numInstances unchanged: a first instance that fails is still treated as the first on the
    // next try.
    if (t >= ZV_CMS_NULL_REF)
    {
        ZV_ASSERT(TOO_MANY_REFERENCES_ID, false,
                  "Exceeded the number of supported transforms in the Compressed Mesh Shape");
        return s;
    }
    // The first instance adds no chunk, triangle or piece records, so these limits concern later
    // instances.
    if (!first)
    {
        // Copies name their source by a 16-bit index with 0xFFFF reserved. The last source lies at
        // offset + count - 1, so a sum of 65535 is still allowed and gives 65534.
        if (s.m_chunkOffset + s.m_numChunks > ZV_CMS_NULL_REF)
        {
            ZV_ASSERT(TOO_MANY_REFERENCES_ID, false,
                      "Exceeded the number of supported chunks in the Compressed Mesh Shape");
            return s;
        }
        if (s.m_convexOffset + s.m_numConvexPieces > ZV_CMS_NULL_REF)
        {
            ZV_ASSERT(TOO_MANY_REFERENCES_ID, false,
                      "Exceeded the index range of convex pieces in the Compressed Mesh Shape");
            return s;
        }
        if (zvInt64(mesh->m_chunks.getSize()) + s.m_numChunks > maxChunks(mesh))
        {
            ZV_ASSERT(TOO_MANY_CHUNKS_ID, false,
                      "You have exceeded the maximum number of chunks.Try reducing the number of bits per index in "
                      "the shape key.");
            return s;
        }
        if (zvInt64(mesh->m_bigTriangles.getSize()) + s.m_numBigTriangles > maxIndexed(mesh) ||
            zvInt64(mesh->m_convexPieces.getSize()) + s.m_numConvexPieces > maxIndexed(mesh))
        {
            ZV_ASSERT(TOO_MANY_TRIANGLES_ID, false,
                      "You have too many triangles in a chunk.Try setting the bits per index in the shape key to a "
                      "larger value. See zvpCompressedMeshShape::setShapeKeyBitsPerIndex.");
            return s;
        }
    }

    zvQsTransformf qs;
    qs.setFromMatrix4(transform);
    mesh->m_transforms.pushBack(qs);

    auto grow = [&](const zvAabb& box)
    {
        // The bounds are set empty in createMeshShape and grow here, so geometry that has been
        // added but not yet placed does not count towards the shape's box.
        mesh->m_bounds.m_min.setMin(mesh->m_bounds.m_min, box.m_min);
        mesh->m_bounds.m_max.setMax(mesh->m_bounds.m_max, box.m_max);
    };

    const int chunksBefore = mesh->m_chunks.getSize();
    for (int i = s.m_chunkOffset; i < s.m_chunkOffset + s.m_numChunks; ++i)
    {
        int c = i;
        if (first)
            mesh->m_chunks[i].m_transformIndex = zvUint16(t);
        else
        {
            // The copy's own lists stay empty; its geometry is found through m_reference. The list
            // may move when it grows, which is why the record is addressed by the index c
            // afterwards.
            zvpCompressedMeshShape::Chunk& copy = *mesh->m_chunks.expandBy(1);
            new (&copy) zvpCompressedMeshShape::Chunk();
            copy.m_materialInfo = 0;
            copy.m_reference = zvUint16(i);
            copy.m_transformIndex = zvUint16(t);
            c = mesh->m_chunks.getSize() - 1;
            ++m_statistics.m_numChunkInstances;
        }
        zvAabb box;
        // The transform has been stored and its index set by now, so this is the box of the chunk
        // in its final place.
        mesh->getChunkAabb(mesh->m_chunks[c], box);
        grow(box);
    }

    const int bigBefore = mesh->m_bigTriangles.getSize();
    for (int i = s.m_bigOffset; i < s.m_bigOffset + s.m_numBigTriangles; ++i)
    {
        int b = i;
        if (first)
            mesh->m_bigTriangles[i].m_transformIndex = zvUint16(t);
        else
        {
            // Copied out first because pushBack may move the array it would be read from. Big
            // triangles have no reference field, so each instance gets full records, but their
            // corners still name the same entries of m_bigVertices.
            const zvpCompressedMeshShape::BigTriangle copy = mesh->m_bigTriangles[i];
            mesh->m_bigTriangles.pushBack(copy);
            b = mesh->m_bigTriangles.getSize() - 1;
            mesh->m_bigTriangles[b].m_transformIndex = zvUint16(t);
        }
        zvVector4f v[3];
        mesh->getBigTriangle(b, v);
        for (const zvVector4f& p : v)
            grow(zvAabb(p, p));
    }

    if (m_createMapping && keysOut)
    {
        for (int k = s.m_keyOffset; k < s.m_keyOffset + s.m_numKeys; ++k)
        {
            zvUint32 key = m_shapeKeys[k];
            // Stored keys name the records of the first instance, so they need no change for it.
            // NO_KEY passes through as well, and keysOut thus receives one entry per triangle of
            // the subpart, in input order.
            if (key != NO_KEY && !first)
            {
                // A key moves by the distance between the subpart's records and their copies. For
                // big triangles with offset 2 and 8 present before, index 3 becomes 3 + 8 - 2 = 9.
                // For chunks with offset 3 and 10 present before, section 5 (chunk 4) becomes 12
                // (chunk 11), and the index and winding bits stay.
                const zvUint32 section = key >> mesh->m_bitsPerWIndex;
                const zvUint32 wIndex = key & zvUint32(mesh->m_wIndexMask);
                if (section == 0)
                    key = wIndex + zvUint32(bigBefore) - zvUint32(s.m_bigOffset);
                else if (section != mesh->getConvexSection())
                    key = wIndex |
                          ((section + zvUint32(chunksBefore) - zvUint32(s.m_chunkOffset)) << mesh->m_bitsPerWIndex);
            }
            keysOut->pushBack(key);
        }
    }

    for (int j = s.m_convexOffset; j < s.m_convexOffset + s.m_numConvexPieces; ++j)
    {
        int p = j;
        if (first)
            mesh->m_convexPieces[j].m_transformIndex = zvUint16(t);
        else
        {
            zvpCompressedMeshShape::ConvexPiece& copy = *mesh->m_convexPieces.expandBy(1);
            new (&copy) zvpCompressedMeshShape::ConvexPiece();
            copy.m_reference = zvUint16(j);
            copy.m_transformIndex = zvUint16(t);
            p = mesh->m_convexPieces.getSize() - 1;
        }
        zvAabb box;
        mesh->getConvexPieceAabb(mesh->m_convexPieces[p], box);
        grow(box);
    }

    ++s.m_numInstances;
    return s;
}

// Runs the whole sequence with one subpart and one identity instance. If addGeometry refuses the
// input, the caller still gets a mesh, but one without triangles. The 17 index bits allow 16382
// chunks and 131072 big triangles.
zvpCompressedMeshShape*
zvpCompressedMeshShapeBuilder::createMeshFromGeometry(const zvGeometry& geometry, zvReal error,
                                                      zvpCompressedMeshShape::MaterialType materialType)
{
    zvpCompressedMeshShapeBuilder builder;
    zvpCompressedMeshShape* mesh = builder.createMeshShape(error, materialType, 17);
    const int subpart = builder.beginSubpart(mesh);
    zvMatrix4f identity;
    identity.setIdentity();
    builder.addGeometry(geometry, identity, mesh);
    builder.endSubpart(mesh);
    builder.addInstance(subpart, identity, mesh, ZV_NULL);
    return mesh;
}

// Statistics and extraction

void zvpCompressedMeshShapeBuilder::gatherStatistics(const zvpCompressedMeshShape* mesh)
{
    // The input counts were gathered while geometry was being added, and the rest is computed from
    // the mesh. The numbers fit together when the builder that built the mesh is the one asked,
    // after its last addition.
    Statistics& s = m_statistics;
    zvInt64 chunkSize = sizeof(zvpCompressedMeshShape), pieceSize = 0, vertices = mesh->m_bigVertices.getSize();
    int strips = 0;
    for (const zvpCompressedMeshShape::Chunk& c : mesh->m_chunks)
    {
        // The four lists hold 16-bit entries, hence 2 bytes each. An instance copy adds the size
        // of its record but no list entries.
        chunkSize +=
            sizeof(zvpCompressedMeshShape::Chunk) + 2 * (c.m_vertices.getSize() + c.m_indices.getSize() +
                                                         c.m_stripLengths.getSize() + c.m_weldingInfo.getSize());
        vertices += c.m_vertices.getSize() / 3;
        strips += c.m_stripLengths.getSize();
    }
    for (const zvpCompressedMeshShape::ConvexPiece& p : mesh->m_convexPieces)
        pieceSize += sizeof(zvpCompressedMeshShape::ConvexPiece) + 2 * p.m_vertices.getSize();
    s.m_chunkSize = zvInt32(chunkSize);
    s.m_convexPieceSize = zvInt32(pieceSize);
    // A vertex takes 16 bytes, and so does a big triangle: 6 for the corners, 2 of padding, 4 for
    // the material and 4 for its last two fields.
    s.m_bigTriangleSize = 16 * (mesh->m_bigVertices.getSize() + mesh->m_bigTriangles.getSize());
    s.m_totalSize = zvInt32(s.m_chunkSize + s.m_convexPieceSize + s.m_bigTriangleSize + mesh->m_materials8.getSize() +
                            2 * mesh->m_materials16.getSize() + 4 * mesh->m_materials.getSize() +
                            zvInt64(sizeof(zvQsTransformf)) * mesh->m_transforms.getSize());
    s.m_vertexDelta = zvInt32(vertices - s.m_numVertices);
    s.m_numChunks = mesh->m_chunks.getSize();
    s.m_numStrips = strips;
    s.m_quantizationError = m_error;
    s.m_maxChunkExtent = m_error * 65535.0f;
    s.m_maxChunkValue = 65535;
    // Compares the stored size with 16 bytes per input triangle and vertex, so values below 1 mean
    // the mesh got smaller. A total of 800 bytes for 60 triangles and 38 vertices gives 800 / 1600
    // = 0.5. The added 2 keeps the divisor above zero when nothing has been added.
    s.m_compressionRatio = zvReal(s.m_totalSize) / (16.0f * zvReal(s.m_numTriangles + s.m_numVertices + 2));
}

// Compares centroids, which do not depend on the order of a triangle's corners, so reversed strip
// triangles match as well. m_originalGeometry holds the input of the latest addGeometry call, and
// the mapping has to come from that same call. Entries without a valid original triangle are
// skipped.
void zvpCompressedMeshShapeBuilder::checkMapping(const zvArray<TriangleMapping>& mapping,
                                                 const zvGeometry& geometry) const
{
    auto centroid = [](const zvGeometry& g, int t)
    {
        const zvGeometry::Triangle& tri = g.m_triangles[t];
        zvVector4f c;
        c.setAdd(g.m_vertices[tri.m_a], g.m_vertices[tri.m_b]);
        c.add(g.m_vertices[tri.m_c]);
        c.mul(zvSimdReal(1.0f / 3.0f));
        return c;
    };
    for (int i = 0; i < geometry.m_triangles.getSize() && i < mapping.getSize(); ++i)
    {
        const int o = mapping[i].m_originalIndex;
        if (o < 0 || o >= m_originalGeometry.m_triangles.getSize())
            continue;
        const zvReal d =
            std::sqrt(sub(centroid(geometry, i), centroid(m_originalGeometry, o)).lengthSquared<3>().getReal());
        ZV_ASSERT(0x7DA0C48D, d < 0.5f, " triangles not equal");
    }
}

// Appends one chunk to geometry as plain triangles, leaving what is already there. The material is
// written as 0. A broken reference or a chunk without indices adds nothing.
void zvpCompressedMeshShapeBuilder::getChunkGeometry(const zvpCompressedMeshShape* mesh, int chunkIndex,
                                                     zvGeometry& geometry)
{
    const zvpCompressedMeshShape::Chunk* data = geometryRecord(mesh->m_chunks, chunkIndex);
    if (data == ZV_NULL || data->m_indices.isEmpty())
        return;
    // Geometry comes from the referenced record, but the placement comes from the record that was
    // asked for; taking the source's transform would put each copy on top of the first instance.
    const zvQsTransformf placement = placementOf(mesh, mesh->m_chunks[chunkIndex].m_transformIndex);

    zvArray<int> firstUse;
    firstUse.setSize(data->getNumVertices());
    for (int v = 0; v < firstUse.getSize(); ++v)
        firstUse[v] = -1;
    int winding = 0;
    for (int p = data->getNextIndex(-1, winding); p >= 0; p = data->getNextIndex(p, winding))
    {
        zvVector4f corners[3];
        data->getTriangle(p, mesh->m_error, corners);
        int idx[3];
        for (int k = 0; k < 3; ++k)
        {
            const int v = data->m_indices[p + k];
            if (v >= firstUse.getSize())
                return;
            // Vertices are shared within the chunk: the first use places the corner and notes its
            // new index, and later uses take that index again.
            if (firstUse[v] < 0)
            {
                firstUse[v] = geometry.m_vertices.getSize();
                zvVector4f placed;
                placed.setTransformedPosQs(placement, corners[k]);
                geometry.m_vertices.pushBack(placed);
            }
            idx[k] = firstUse[v];
        }
        // Odd strip triangles are turned round so that the strip faces one way. A strip 0, 1, 2, 3
        // gives the triangles (0, 1, 2) and (3, 2, 1).
        if (winding)
            geometry.m_triangles.expandBy(1)->set(idx[2], idx[1], idx[0], 0);
        else
            geometry.m_triangles.expandBy(1)->set(idx[0], idx[1], idx[2], 0);
    }
}

// Appends the big triangles of the whole mesh, with instances included and already placed. Corners
// are not shared, so 5 triangles add 15 vertices.
void zvpCompressedMeshShapeBuilder::getBigTrianglesGeometry(const zvpCompressedMeshShape* mesh, zvGeometry& geometry)
{
    for (int b = 0; b < mesh->m_bigTriangles.getSize(); ++b)
    {
        zvVector4f v[3];
        mesh->getBigTriangle(b, v);
        const int i = geometry.m_vertices.getSize();
        for (const zvVector4f& p : v)
            geometry.m_vertices.pushBack(p);
        geometry.m_triangles.expandBy(1)->set(i, i + 1, i + 2, 0);
    }
}

// A piece stores vertices but no faces, so the hull is computed again from the dequantised and
// placed points. As with chunks, the points come from the referenced record and the transform from
// the requested one.
void zvpCompressedMeshShapeBuilder::getConvexPieceGeometry(const zvpCompressedMeshShape* mesh, int pieceIndex,
                                                           zvGeometry& geometry)
{
    const zvpCompressedMeshShape::ConvexPiece* data = geometryRecord(mesh->m_convexPieces, pieceIndex);
    if (data == ZV_NULL)
        return;
    const zvQsTransformf placement = placementOf(mesh, mesh->m_convexPieces[pieceIndex].m_transformIndex);
    zvArray<zvVector4f> points;
    data->getVertices(mesh->m_error, placement, points);
    if (points.isEmpty())
        return;
    zvGeometryProcessing::computeConvexHullGeometry(
        zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.begin()), points.getSize(),
                          int(sizeof(zvVector4f))),
        geometry);
}
