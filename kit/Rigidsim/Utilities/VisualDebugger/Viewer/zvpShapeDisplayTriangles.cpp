// Triangles of mesh-like shapes, appended to the one raw display of a build.
// Every vertex is stored already placed by the accumulated transform.

#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShapeBuilder.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <cmath>

namespace
{
    // Marks an absent reference or transform index in a compressed mesh. It has to be tested
    // before the range check, which would otherwise reject it as an index past the end.
    const zvUint16 NO_REF = 0xFFFF;

    // All callers receive the same geometry, so indices they add must be offset by the vertex
    // count found on entry. The id only tells their asserts apart.
    zvGeometry& rawGeometry(zvpShapeDisplayBuilder* builder, zvArrayBase<zvDisplayGeometry*>& list, zvUint32 id)
    {
        zvGeometry* geom = builder->getCurrentGeometry(list)->getGeometry();
        ZV_ASSERT(id, geom != ZV_NULL, "geom != ZV_NULL");
        return *geom;
    }

    // Clears the fourth component after the transform, so a stored vertex ends in 0 whatever the
    // source held there.
    void appendPoint(zvGeometry& geom, const zvTransformf& t, const zvVector4f& p)
    {
        zvVector4f v;
        v.setTransformedPos(t, p);
        v.setComponent<3>(0.0f);
        geom.m_vertices.pushBack(v);
    }

    // The same for a transform with a scale, which acts on the point in the shape's own space
    // before rotation and translation.
    void appendPointQs(zvGeometry& geom, const zvQsTransformf& t, const zvVector4f& p)
    {
        zvVector4f v;
        v.setTransformedPosQs(t, p);
        v.setComponent<3>(0.0f);
        geom.m_vertices.pushBack(v);
    }

    /// False, and nothing appended, when the triangle array could not grow.
    bool appendTriangle(zvGeometry& geom, int a, int b, int c)
    {
        // Vertices appended before a failed growth stay in the geometry; they are then simply not
        // used by a triangle.
        zvGeometry::Triangle* t = geom.m_triangles.expandBy(1);
        if (t == ZV_NULL)
        {
            return false;
        }
        t->set(a, b, c, -1);
        return true;
    }

    void reportNoRoom(const char* what)
    {
        ZV_WARN(0x5E1D0A19, "Stopping " << what << ": the display has no room for more triangles.");
    }

    /// The two side faces of each edge and the reversed far cap of an extruded triangle.
    void appendPrism(zvGeometry& geom, int a, int b, int c, int a2, int b2, int c2)
    {
        // Each edge gives two triangles and the far cap one, 7 in all, or 8 with the near cap the
        // caller has already added. Each shared edge is walked in opposite directions by its two
        // triangles (a to b in the near cap, b to a here), so the whole prism faces one way.
        appendTriangle(geom, a2, b, a);
        appendTriangle(geom, a2, b2, b);
        appendTriangle(geom, b2, c2, b);
        appendTriangle(geom, c2, c, b);
        appendTriangle(geom, c2, a, c);
        appendTriangle(geom, c2, a2, a);
        appendTriangle(geom, c2, b2, a2);
    }

    /// Grows an array once for what a whole shape or chunk will add, at least doubling it.
    template <typename A> void reserveMore(A& array, zvInt64 more)
    {
        // Counts come from stored data: an impossible total is left to the growth on append to refuse.
        const zvInt64 need = array.getSize() + more;
        // The sum is taken in 64 bits so that a huge count cannot wrap into a small one. A count
        // of 0 or less changes nothing.
        if (need <= 0x7FFFFFFF && need > array.getCapacity())
        {
            // Many small shapes share the array, and reserving the exact need would reallocate for
            // each of them. With 100 of 100 used and 3 more wanted, the array grows to 200.
            array.reserve(int(zvMax2(need, 2 * zvInt64(array.getCapacity()))));
        }
    }

    /// The two triangles of a height-field cell with corners K = (i, j), L = (i, j + 1), M = (i + 1, j),
    /// N = (i + 1, j + 1).
    void appendCell(zvGeometry& geom, bool flip, int k, int l, int m, int n, bool startAtN)
    {
        // The flip chooses the diagonal that splits the cell: K to N when set, L to M otherwise.
        // With positive scales, all the triangles face +y.
        if (flip)
        {
            appendTriangle(geom, k, l, n);
            appendTriangle(geom, k, n, m);
        }
        else
        {
            appendTriangle(geom, k, l, m);
            if (startAtN)
            {
                // N, M, L and L, N, M run round the triangle in the same direction; only the
                // starting corner differs.
                appendTriangle(geom, n, m, l);
            }
            else
            {
                appendTriangle(geom, l, n, m);
            }
        }
    }

    void reportBadIndices(const char* what)
    {
        ZV_WARN(0x5E1D0A17, "Skipping " << what << " whose indices fall outside its vertices.");
    }
} // namespace

// The list receives the only reference and the member is a borrowed pointer. It must be null when
// a build starts: a pointer kept from an earlier build would send triangles to a display that is
// not in the new list and may be gone.
zvDisplayGeometry* zvpShapeDisplayBuilder::getCurrentGeometry(zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    if (m_currentGeometry == ZV_NULL)
    {
        m_currentGeometry = new zvDisplayConvex(new zvGeometry());
        displayGeometries._pushBack(zvContainerHeapAllocator::get(), m_currentGeometry);
    }
    return m_currentGeometry;
}

void zvpShapeDisplayBuilder::buildTriangleDisplay(const zvpTriangleShape* shape, const zvTransformf& transform,
                                                  zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                  const zvVector4f* scale)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    zvQsTransformf q;
    // Sets rotation and translation with a scale of 1, which stays when the caller passes no
    // scale.
    q.setFromTransformNoScale(transform);
    if (scale != ZV_NULL)
    {
        if (scale->getComponent<0>() != scale->getComponent<1>() || scale->getComponent<0>() != scale->getComponent<2>())
        {
            ZV_WARN(0x39D9A3A3, "Shape type not supported with non-uniform scale");
        }
        q.m_scale = *scale;
    }
    // Other shapes of the build may already have vertices here, so the triangle's indices start at
    // the current count.
    const int b = geom.m_vertices.getSize();
    for (int i = 0; i < 3; ++i)
    {
        appendPointQs(geom, q, shape->getVertex(i));
    }
    appendTriangle(geom, b, b + 1, b + 2);
    const zvVector4f& e = shape->getExtrusion();
    // An extrusion of zero length leaves a single flat triangle; otherwise the triangle becomes a
    // closed prism.
    if (e.lengthSquared<3>().getReal() > 0.0f)
    {
        for (int i = 0; i < 3; ++i)
        {
            zvVector4f p;
            // The extrusion is added before the transform, so it is scaled and rotated together
            // with the corners.
            p.setAdd(shape->getVertex(i), e);
            appendPointQs(geom, q, p);
        }
        appendPrism(geom, b, b + 1, b + 2, b + 3, b + 4, b + 5);
    }
}

// Draws the part of the plane inside the shape's box: a box face is projected onto the plane, the
// resulting quad is clipped to the box along one axis, and what is left is drawn as a fan. A plane
// that misses the box adds nothing.
void zvpShapeDisplayBuilder::buildPlaneDisplay(const zvpPlaneShape* shape, const zvTransformf& transform,
                                               zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    const zvVector4f& n = shape->m_plane;
    const zvVector4f& c = shape->m_aabbCenter;
    const zvVector4f& h = shape->m_aabbHalfExtents;
    // Finds the axis along which the normal is largest; on a tie the later axis wins. Dividing by
    // that component below keeps the shift along the axis as small as possible.
    int k = 0;
    for (int i = 1; i < 3; ++i)
    {
        if (std::fabs(n.getComponent(i)) >= std::fabs(n.getComponent(k)))
        {
            k = i;
        }
    }
    // The remaining two axes in cyclic order, which the choice of winding at the end relies on.
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    const zvReal nk = n.getComponent(k);
    const zvReal w = n.getComponent<3>();
    // The four corners of the box face, moved along k onto the plane, closed by the first again;
    // clipping adds at most one point per edge.
    zvVector4f points[12];
    int count = 0;
    // The signs go round the face, so neighbouring entries are joined by an edge; a row-by-row
    // order would give a crossed quad.
    const zvReal signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int s = 0; s < 4; ++s)
    {
        zvVector4f p;
        p.setZero();
        p.setComponent(k, 1.0f);
        p.setComponent(k1, signs[s][0]);
        p.setComponent(k2, signs[s][1]);
        p.mul(h);
        p.add(c);
        p.setComponent<3>(0.0f);
        const zvReal d = n.dot<3>(p).getReal() + w;
        // Moves the corner along k until it satisfies the plane equation. For the normal (0, 1, 0)
        // with w = -2 and a box of half extent 5 round the origin, a corner starts at y = 5, d is
        // 3, and y becomes 2.
        p.setComponent(k, p.getComponent(k) - d / nk);
        points[count++] = p;
    }
    // The repeated first point gives the last edge an end. It also keeps the original first corner
    // available after that corner has been clipped away.
    points[count++] = points[0];
    const zvReal lo = c.getComponent(k) - h.getComponent(k);
    const zvReal hi = c.getComponent(k) + h.getComponent(k);
    // Walks the edges from point i to i + 1. A crossing is inserted behind point i, then point i
    // is removed if it lies outside; in that case i stays, because the next point has moved into
    // its place.
    for (int i = 0; i < count - 1;)
    {
        const zvReal a = points[i].getComponent(k);
        const zvReal b = points[i + 1].getComponent(k);
        int bound = -1;
        zvReal bestT = 0.0f;
        const zvReal bounds[2] = {lo, hi};
        for (int j = 0; j < 2; ++j)
        {
            const zvReal x = bounds[j];
            // The comparisons are strict, so a point lying exactly on a bound is not found as a
            // crossing again, and b - a below cannot be 0.
            if ((a < x && x < b) || (b < x && x < a))
            {
                const zvReal t = (x - a) * (1.0f / (b - a));
                // An edge can cross both bounds, and the nearer crossing is taken first. With
                // bounds -1 and 1 and an edge from -3 to 3, -1 is met at t = 1/3; the next step
                // starts from that new point and finds 1 at t = 1/2.
                if (bound < 0 || t < bestT)
                {
                    bound = j;
                    bestT = t;
                }
            }
        }
        if (bound >= 0 && count < 12)
        {
            zvVector4f p;
            p.setSub(points[i + 1], points[i]);
            p.mul(zvSimdReal(bestT));
            p.add(points[i]);
            // Set to the exact bound, because rounding in the interpolation could leave the point
            // just outside, where the test below would remove it.
            p.setComponent(k, bounds[bound]);
            for (int m = count; m > i + 1; --m)
            {
                points[m] = points[m - 1];
            }
            points[i + 1] = p;
            ++count;
        }
        if (a < lo || a > hi)
        {
            for (int m = i; m < count - 1; ++m)
            {
                points[m] = points[m + 1];
            }
            --count;
        }
        else
        {
            ++i;
        }
    }
    // Drops the closing point, which is either a copy of the first or a corner that was clipped.
    --count;
    const int f = geom.m_vertices.getSize();
    for (int i = 0; i < count; ++i)
    {
        appendPoint(geom, transform, points[i]);
    }
    for (int j = 0; j + 2 < count; ++j)
    {
        // The corners run clockwise seen from +k, so the order is reversed for a positive
        // component. The front then lies on the side the normal points to in both cases.
        if (nk > 0.0f)
        {
            appendTriangle(geom, f, f + j + 2, f + j + 1);
        }
        else
        {
            appendTriangle(geom, f, f + j + 1, f + j + 2);
        }
    }
}

// A ray becomes a thin triangle from its start, through a point 0.01 further along x, to its end.
// The offset is added in the shape's space, so it turns with the transform.
void zvpShapeDisplayBuilder::appendRay(const zvpMultiRayShape* shape, int i, const zvTransformf& transform,
                                       zvGeometry& geom)
{
    const zvpMultiRayShape::Ray& ray = shape->getRays()[i];
    const int n = geom.m_vertices.getSize();
    zvVector4f side;
    side.setAdd(ray.m_start, zvVector4f(0.01f, 0, 0, 0));
    appendPoint(geom, transform, ray.m_start);
    appendPoint(geom, transform, side);
    appendPoint(geom, transform, ray.m_end);
    appendTriangle(geom, n, n + 1, n + 2);
}

void zvpShapeDisplayBuilder::buildMultiRayDisplay(const zvpMultiRayShape* shape, const zvTransformf& transform,
                                                  zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x142CB874);
    const int n = shape->getRays().getSize();
    // Matches what appendRay adds: three vertices and one triangle for each ray, with nothing
    // shared between rays.
    reserveMore(geom.m_vertices, 3 * n);
    reserveMore(geom.m_triangles, n);
    for (int i = 0; i < n; ++i)
    {
        appendRay(shape, i, transform, geom);
    }
}

// Gives the cell four vertices of its own instead of sharing them with its neighbours, because in
// a budgeted build the neighbour may have gone into the raw display of an earlier portion.
void zvpShapeDisplayBuilder::appendHeightFieldCell(const zvpSampledHeightFieldShape* shape, int i, int j,
                                                   const zvTransformf& transform, zvGeometry& geom)
{
    const int k = geom.m_vertices.getSize();
    const int corners[4][2] = {{i, j}, {i, j + 1}, {i + 1, j}, {i + 1, j + 1}};
    for (const auto& corner : corners)
    {
        // Sample (i, j) lies at x = i and z = j with its height in y, then the stored scale is
        // applied: with a scale of (2, 1, 2), sample (3, 4) of height 7 lands at (6, 7, 8).
        zvVector4f p(zvReal(corner[0]), shape->getHeightAtImpl(corner[0], corner[1]), zvReal(corner[1]), 0.0f);
        p.mul(shape->m_intToFloatScale);
        appendPoint(geom, transform, p);
    }
    // The cell's own corners: its second unflipped triangle starts at N.
    appendCell(geom, shape->getTriangleFlipImpl(), k, k + 1, k + 2, k + 3, true);
}

// Draws the whole field at once with each sample stored as one vertex shared by its neighbouring
// cells, unlike appendHeightFieldCell, which repeats the corners.
void zvpShapeDisplayBuilder::buildHeightFieldDisplay(const zvpSampledHeightFieldShape* shape,
                                                     const zvTransformf& transform,
                                                     zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x34673AFE);
    // A negative stored resolution is treated as 0, so the product checked below cannot come out
    // positive from two negative values.
    const int xRes = zvMax2(shape->m_xRes, 0), zRes = zvMax2(shape->m_zRes, 0);
    // Vertex indices are 32-bit: a stored resolution past them cannot be drawn.
    if (zvInt64(xRes) * zRes > zvInt64(0x7FFFFFFF) / 4 - geom.m_vertices.getSize())
    {
        ZV_WARN(0x5E1D0A18, "Skipping a height field too large to display.");
        return;
    }
    const int b = geom.m_vertices.getSize();
    // The check above keeps the sample count under a quarter of the int range, so this product and
    // the doubled cell count further down both fit an int.
    reserveMore(geom.m_vertices, xRes * zRes);
    // Samples are stored row after row with j running fastest; the index formula in the triangle
    // loop depends on that order.
    for (int i = 0; i < xRes; ++i)
    {
        for (int j = 0; j < zRes; ++j)
        {
            zvVector4f p(zvReal(i), shape->getHeightAtImpl(i, j), zvReal(j), 0.0f);
            p.mul(shape->m_intToFloatScale);
            appendPoint(geom, transform, p);
        }
    }
    // Fewer than two samples in a direction form no cell. Without the early return, resolutions of
    // 0 and 0 would multiply (-1) by (-1) and reserve room for one cell.
    if (xRes < 2 || zRes < 2)
    {
        return;
    }
    reserveMore(geom.m_triangles, 2 * (xRes - 1) * (zRes - 1));
    for (int i = 0; i < xRes - 1; ++i)
    {
        for (int j = 0; j < zRes - 1; ++j)
        {
            // With zRes = 4, cell (1, 2) has K at b + 6 and L at b + 7, and one row further M at b
            // + 10 and N at b + 11.
            const int k = b + i * zRes + j, m = k + zRes;
            appendCell(geom, shape->getTriangleFlipImpl(), k, k + 1, m, m + 1, false);
        }
    }
}

namespace
{
    /// The three indices of triangle t of a subpart in the order the display takes them; false for an
    /// index type that is not set.
    bool readIndices(const zvpExtendedMeshShape::TrianglesSubpart& part, int t, int idx[3])
    {
        // The product is taken as zvLong, so a large triangle number times the striding does not
        // wrap an int.
        const zvUint8* base = static_cast<const zvUint8*>(part.m_indexBase) + zvLong(t) * part.m_indexStriding;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
        {
            switch (part.m_stridingType)
            {
            case zvpExtendedMeshShape::INDICES_INT8:
                idx[k] = base[k];
                break;
            case zvpExtendedMeshShape::INDICES_INT16:
                idx[k] = reinterpret_cast<const zvUint16*>(base)[k];
                break;
            case zvpExtendedMeshShape::INDICES_INT32:
                // An index of 0x80000000 or more becomes negative here, and inRange then drops its
                // triangle.
                idx[k] = int(reinterpret_cast<const zvUint32*>(base)[k]);
                break;
            default:
                // The indices are still filled in, as the callers go on with them whatever the
                // answer is.
                idx[k] = 0;
                ok = false;
                break;
            }
        }
        ZV_ASSERT(0x12131A31, ok, "Subpart index type is not set or out of range.");
        // Swapping two indices on odd triangles undoes the alternating direction of a strip. With
        // indices 0 1 2 3 and a striding of one index, triangle 1 reads 1, 2, 3 and comes out as
        // 1, 3, 2.
        if (part.m_flipAlternateTriangles && (t & 1) != 0)
        {
            const int second = idx[1];
            idx[1] = idx[2];
            idx[2] = second;
        }
        return ok;
    }

    /// True when every triangle's indices are read from inside the storage's index array of the
    /// subpart's width: a stored triangle count or striding may claim more than the array holds.
    bool indicesInside(const zvpExtendedMeshShape::TrianglesSubpart& part,
                       const zvpStorageExtendedMeshShape::MeshSubpartStorage& storage)
    {
        // Nothing will be read, so the base pointer and striding do not matter.
        if (part.m_numTriangleShapes <= 0)
        {
            return true;
        }
        const zvUint8* begin = ZV_NULL;
        zvLong bytes = 0;
        int width = 0;
        switch (part.m_stridingType)
        {
        case zvpExtendedMeshShape::INDICES_INT8:
            begin = storage.m_indices8.begin();
            bytes = storage.m_indices8.getSize();
            width = 1;
            break;
        case zvpExtendedMeshShape::INDICES_INT16:
            begin = reinterpret_cast<const zvUint8*>(storage.m_indices16.begin());
            bytes = zvLong(storage.m_indices16.getSize()) * 2;
            width = 2;
            break;
        case zvpExtendedMeshShape::INDICES_INT32:
            begin = reinterpret_cast<const zvUint8*>(storage.m_indices32.begin());
            bytes = zvLong(storage.m_indices32.getSize()) * 4;
            width = 4;
            break;
        default:
            // No index is read: the triangles take 0, 0, 0.
            return true;
        }
        // Without a forward striding every triangle reads the same bytes, so the count would go unchecked.
        if (part.m_numTriangleShapes > 1 && part.m_indexStriding <= 0)
        {
            return false;
        }
        const zvUint8* base = static_cast<const zvUint8*>(part.m_indexBase);
        // The base may point into the middle of the array but not outside it, which also makes the
        // subtraction below meaningful.
        if (begin == ZV_NULL || base < begin || base > begin + bytes)
        {
            return false;
        }
        // Bytes from the base to the end of the last triangle's third index. For 4 triangles of
        // 16-bit indices with a striding of 6 that is 3 * 6 + 3 * 2 = 24, which an array of 12
        // indices just holds; a base two bytes further in would fail.
        const zvLong last = zvLong(part.m_numTriangleShapes - 1) * part.m_indexStriding + 3 * width;
        return (base - begin) + last <= bytes;
    }

    // With a count of 0 no index passes, so a subpart without vertices draws no triangle.
    bool inRange(const int idx[3], int count)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (idx[k] < 0 || idx[k] >= count)
            {
                return false;
            }
        }
        return true;
    }
} // namespace

// Copies all vertices of a subpart first and then adds its triangles with plain index offsets, so
// no lookup of shared vertices is needed. Vertices come from the storage array, and the asserts
// check that the subpart describes that same array.
void zvpShapeDisplayBuilder::buildStorageMeshTrianglesDisplay(const zvpStorageExtendedMeshShape* shape,
                                                              const zvTransformf& transform,
                                                              zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    // One warning for the whole shape; later bad subparts and triangles are left out silently.
    bool reported = false;
    for (int i = 0; i < shape->getNumTrianglesSubparts(); ++i)
    {
        const zvpExtendedMeshShape::TrianglesSubpart& part = shape->getTrianglesSubpartAt(i);
        // A subpart without storage of its own is passed over.
        if (i >= shape->m_meshstorage.getSize() || shape->m_meshstorage[i] == ZV_NULL)
        {
            continue;
        }
        const zvpStorageExtendedMeshShape::MeshSubpartStorage& storage = *shape->m_meshstorage[i];
        const bool compatible = part.m_vertexBase == reinterpret_cast<const zvFloat32*>(storage.m_vertices.begin());
        ZV_ASSERT(0x3D37A812, compatible, "Parts in storage extended mesh shape not compatible.");
        ZV_ASSERT(0x3D37A813, part.m_vertexStriding == 16,
                  "storage extended mesh shape with unexpected vertex striding");
        // Has to come before anything of the subpart is appended and before readIndices, which
        // checks no bounds itself.
        if (!indicesInside(part, storage))
        {
            if (!reported)
            {
                reportBadIndices("a storage mesh subpart");
                reported = true;
            }
            continue;
        }
        const bool extruded = part.m_extrusion.lengthSquared<3>().getReal() > 0.0f;
        // The size of the storage array, not the subpart's own vertex count, is the limit for the
        // indices below.
        const int nv = storage.m_vertices.getSize();
        const int b = geom.m_vertices.getSize();
        reserveMore(geom.m_vertices, extruded ? 2 * nv : nv);
        // The second pass repeats all vertices moved by the extrusion, so the far copy of vertex v
        // is at b + nv + v. With b = 10 and nv = 3, the near vertices are 10 to 12 and the far
        // ones 13 to 15.
        for (int pass = 0; pass < (extruded ? 2 : 1); ++pass)
        {
            for (int j = 0; j < nv; ++j)
            {
                zvVector4f p;
                p.setTransformedPosQs(part.m_transform, storage.m_vertices[j]);
                if (pass == 1)
                {
                    // Added after the subpart's transform, so that transform does not turn or
                    // scale the extrusion; the shape's own transform still does.
                    p.add(part.m_extrusion);
                }
                appendPoint(geom, transform, p);
            }
        }
        // An extruded triangle needs 8: itself and the 7 of appendPrism.
        reserveMore(geom.m_triangles, zvInt64(part.m_numTriangleShapes) * (extruded ? 8 : 1));
        for (int t = 0; t < part.m_numTriangleShapes; ++t)
        {
            int idx[3];
            readIndices(part, t, idx);
            // Stored indices are not trusted: one outside the vertices drops its triangle.
            if (!inRange(idx, nv))
            {
                if (!reported)
                {
                    reportBadIndices("a storage mesh triangle");
                    reported = true;
                }
                continue;
            }
            if (!appendTriangle(geom, b + idx[0], b + idx[1], b + idx[2]))
            {
                // Once the array cannot grow, the triangles still to come would fail the same way,
                // so the shape ends here with what has been drawn.
                reportNoRoom("a storage mesh");
                return;
            }
            if (extruded)
            {
                appendPrism(geom, b + idx[0], b + idx[1], b + idx[2], b + nv + idx[0], b + nv + idx[1],
                            b + nv + idx[2]);
            }
        }
    }
}

// Reads vertices through the subpart's base and striding and adds only those that a triangle uses,
// found again by their address. That works for any vertex layout that starts with three floats.
void zvpShapeDisplayBuilder::buildMeshTrianglesDisplay(const zvpExtendedMeshShape* shape,
                                                       const zvTransformf& transform,
                                                       zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    zvPointerMap<zvUlong, int> plain;
    for (int i = 0; i < shape->getNumTrianglesSubparts(); ++i)
    {
        const zvpExtendedMeshShape::TrianglesSubpart& part = shape->getTrianglesSubpartAt(i);
        const bool extruded = part.m_extrusion.lengthSquared<3>().getReal() > 0.0f;
        // The far copies have a map of their own, because a near vertex and its far copy share one
        // address, and one map for each subpart, because the extrusion belongs to the subpart.
        zvPointerMap<zvUlong, int> pushed;
        auto vertexIndex = [&](int index, bool far) {
            const zvUlong address = zvUlong(reinterpret_cast<const zvUint8*>(part.m_vertexBase) +
                                            zvLong(index) * part.m_vertexStriding);
            zvPointerMap<zvUlong, int>& map = far ? pushed : plain;
            // Display indices are 0 or more, so -1 can stand for a vertex not added yet.
            const int found = map.getWithDefault(address, -1);
            if (found >= 0)
            {
                return found;
            }
            // Only three floats are read, since a striding of 12 bytes leaves no fourth one
            // belonging to this vertex.
            const zvFloat32* f = reinterpret_cast<const zvFloat32*>(address);
            zvVector4f p;
            p.setTransformedPosQs(part.m_transform, zvVector4f(f[0], f[1], f[2], 0.0f));
            if (far)
            {
                p.add(part.m_extrusion);
            }
            const int n = geom.m_vertices.getSize();
            appendPoint(geom, transform, p);
            map.insert(address, n);
            return n;
        };
        for (int t = 0; t < part.m_numTriangleShapes; ++t)
        {
            int idx[3];
            readIndices(part, t, idx);
            // Tested before vertexIndex turns an index into an address and reads from it.
            if (!inRange(idx, part.m_numVertices))
            {
                continue;
            }
            const int a = vertexIndex(idx[0], false), b = vertexIndex(idx[1], false), c = vertexIndex(idx[2], false);
            appendTriangle(geom, a, b, c);
            if (extruded)
            {
                appendPrism(geom, a, b, c, vertexIndex(idx[0], true), vertexIndex(idx[1], true),
                            vertexIndex(idx[2], true));
            }
        }
        pushed.clear();
    }
    plain.clear();
}

// Draws the three kinds of content in turn: big triangles, chunks of quantized vertices and convex
// pieces. Each item is checked before it is drawn, and a bad one is left out while the rest go on;
// only the first is reported.
void zvpShapeDisplayBuilder::buildCompressedMeshDisplay(const zvpCompressedMeshShape* shape,
                                                        const zvTransformf& transform,
                                                        zvArrayBase<zvDisplayGeometry*>& displayGeometries)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    const int numTransforms = shape->m_transforms.getSize();
    bool reported = false;
    auto report = [&reported](const char* what) {
        if (!reported)
        {
            reportBadIndices(what);
            reported = true;
        }
    };

    const int numBig = shape->m_bigVertices.getSize();
    for (const zvpCompressedMeshShape::BigTriangle& big : shape->m_bigTriangles)
    {
        const int idx[3] = {big.m_a, big.m_b, big.m_c};
        // A transform index equal to NO_REF means that no transform applies, so only other values
        // have to lie inside the array.
        if (!inRange(idx, numBig) || (big.m_transformIndex != NO_REF && big.m_transformIndex >= numTransforms))
        {
            report("a big triangle");
            continue;
        }
        // Big triangles do not share vertices: each adds three of its own.
        const int n = geom.m_vertices.getSize();
        for (int k = 0; k < 3; ++k)
        {
            zvVector4f p = shape->m_bigVertices[idx[k]];
            if (big.m_transformIndex != NO_REF)
            {
                // Copied so that the transform reads an unchanged source while it writes p.
                const zvVector4f local = p;
                p.setTransformedPosQs(shape->m_transforms[big.m_transformIndex], local);
            }
            appendPoint(geom, transform, p);
        }
        appendTriangle(geom, n, n + 1, n + 2);
    }

    const int numChunks = shape->m_chunks.getSize();
    for (int i = 0; i < numChunks; ++i)
    {
        const zvpCompressedMeshShape::Chunk& own = shape->m_chunks[i];
        if ((own.m_reference != NO_REF && own.m_reference >= numChunks) ||
            (own.m_transformIndex != NO_REF && own.m_transformIndex >= numTransforms))
        {
            report("a chunk");
            continue;
        }
        // A chunk that refers to another takes its vertices, indices, strips and offset from there
        // but keeps its own transform, so one set of data can appear in several places. One step
        // is followed: a reference held by the source is not looked at.
        const zvpCompressedMeshShape::Chunk& source = own.m_reference != NO_REF ? shape->m_chunks[own.m_reference] : own;
        const int nv = source.getNumVertices();
        // Every index and strip is checked before anything of the chunk is appended.
        // 64 bits: enough lengths of 0xFFFF would wrap an int and pass the check below.
        zvInt64 stripTotal = 0;
        for (zvUint16 length : source.m_stripLengths)
        {
            stripTotal += length;
        }
        // The strips use the first stripTotal indices and plain triples follow, so a total within
        // the array keeps both loops below inside it.
        bool valid = stripTotal <= source.m_indices.getSize();
        for (int k = 0; valid && k < source.m_indices.getSize(); ++k)
        {
            valid = source.m_indices[k] < nv;
        }
        if (!valid)
        {
            report("a chunk");
            continue;
        }
        const int b = geom.m_vertices.getSize();
        reserveMore(geom.m_vertices, nv);
        for (int v = 0; v < nv; ++v)
        {
            zvVector4f p(zvReal(source.m_vertices[3 * v]), zvReal(source.m_vertices[3 * v + 1]),
                         zvReal(source.m_vertices[3 * v + 2]), 0.0f);
            // Vertices are stored as whole steps of m_error from the chunk's offset. With a step
            // of 0.01 and an offset of (10, 0, 0), the stored values 100, 200, 50 give (11, 2,
            // 0.5).
            p.mul(zvSimdReal(shape->m_error));
            p.add(source.m_offset);
            if (own.m_transformIndex != NO_REF)
            {
                const zvVector4f local = p;
                p.setTransformedPosQs(shape->m_transforms[own.m_transformIndex], local);
            }
            appendPoint(geom, transform, p);
        }
        const zvUint16* idx = source.m_indices.begin();
        int position = 0;
        for (zvUint16 length : source.m_stripLengths)
        {
            // A strip of n indices gives n - 2 triangles, and one shorter than 3 gives none, yet
            // position still moves past it.
            for (int k = 0; k + 2 < length; ++k)
            {
                const int at = position + k;
                if ((k & 1) == 0)
                {
                    appendTriangle(geom, b + idx[at], b + idx[at + 1], b + idx[at + 2]);
                }
                else
                {
                    // Odd triangles of a strip run the other way round, so their last two indices
                    // are swapped: the strip 5 6 7 8 gives 5, 6, 7 and then 6, 8, 7.
                    appendTriangle(geom, b + idx[at], b + idx[at + 2], b + idx[at + 1]);
                }
            }
            position += length;
        }
        // The indices after the strips are independent triples. With 10 indices and one strip of
        // 4, triangles start at positions 4 and 7; one or two left over at the end are ignored.
        for (; position + 2 < source.m_indices.getSize(); position += 3)
        {
            appendTriangle(geom, b + idx[position], b + idx[position + 1], b + idx[position + 2]);
        }
    }

    for (int p = 0; p < shape->m_convexPieces.getSize(); ++p)
    {
        const zvpCompressedMeshShape::ConvexPiece& piece = shape->m_convexPieces[p];
        // Checked here because the call below receives only the piece's number.
        if ((piece.m_reference != NO_REF && piece.m_reference >= shape->m_convexPieces.getSize()) ||
            (piece.m_transformIndex != NO_REF && piece.m_transformIndex >= numTransforms))
        {
            report("a convex piece");
            continue;
        }
        zvGeometry local;
        // Only the shape's transform is added afterwards, so the piece's vertices are taken as
        // already lying in the mesh's space.
        zvpCompressedMeshShapeBuilder::getConvexPieceGeometry(shape, p, local);
        const int b = geom.m_vertices.getSize();
        for (const zvVector4f& v : local.m_vertices)
        {
            appendPoint(geom, transform, v);
        }
        for (const zvGeometry::Triangle& t : local.m_triangles)
        {
            // The piece numbers its vertices from 0, hence the offset into the shared geometry.
            appendTriangle(geom, b + t.m_a, b + t.m_b, b + t.m_c);
        }
    }
}

// Lets the mesh unpack itself into a local geometry, places those vertices, and joins the result
// to the raw display. Placing them before the join leaves the vertices of earlier shapes alone.
void zvpShapeDisplayBuilder::buildBvCompressedMeshDisplay(const zvpBvCompressedMeshShape* shape,
                                                          const zvTransformf& transform,
                                                          zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                          const zvVector4f* scale)
{
    zvGeometry& geom = rawGeometry(this, displayGeometries, 0x4B5BB14E);
    zvGeometry local;
    shape->convertToGeometry(local);
    zvQsTransformf q;
    q.setFromTransformNoScale(transform);
    if (scale != ZV_NULL)
    {
        // Replaces the scale of 1 set above. The three axes may differ, and no warning is given
        // for that.
        q.m_scale = *scale;
    }
    for (zvVector4f& v : local.m_vertices)
    {
        const zvVector4f p = v;
        v.setTransformedPosQs(q, p);
        v.setComponent<3>(0.0f);
    }
    // Joins the geometry as a whole, so no first vertex index has to be kept here.
    zvGeometryUtils::appendGeometry(local, geom);
}
