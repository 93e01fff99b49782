// The vertex cache of a planar geometry (approximate corners for the cheap
// filters), loading, and extraction of exact corners into triangle soups.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>

#include <cmath>
#include <cstring>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryCorners::Walk CornerWalk;
    typedef zvcdPlanarGeometryPolygonCollection::Polygon Polygon;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;

    const zvUint32 kNoVertex = zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
} // namespace

// Solves the three planes for their corner in integer units, then maps it to world space: divide
// by the scale kept in the fourth component, add the offset. With scale 100 and x offset 5,
// integer x 250 gives 250 * 0.01 + 5 = 7.5.
void zvcdPlanarGeometry::computeWorldVertex(const zvcdPlanarGeometryPlanesCollection& planes, const Plane* triple,
                                            zvVector4f& cornerOut)
{
    zvIntVector iv;
    computeIntegerVertex(triple, iv);
    const zvVector4f& os = planes.getOffsetAndScale();
    const float invScale = 1.0f / os.getComponent<3>();
    cornerOut.set(float(iv.getComponent<0>()) * invScale + os.getComponent<0>(),
                  float(iv.getComponent<1>()) * invScale + os.getComponent<1>(),
                  float(iv.getComponent<2>()) * invScale + os.getComponent<2>(), 0.0f);
}

namespace
{
    // Plane ids use the low 29 bits; an entry marked within half a unit keeps
    // its planes unordered and unflipped, tagged by the top bit.
    const zvUint32 kAnyOrderTag = 0x80000000u;

    // Sorts the three masked ids with three compare-and-swap steps, so any order or flip of the
    // same planes gives one key. Ids 9, flipped 4 and 7 become 4, 9, 7 after the first step and 4,
    // 7, 9 after the second.
    void anyOrderKey(const zvUint32* ids, zvUint32* key)
    {
        // Taking the flip bit out of the mask makes both orientations of a plane the same id.
        const zvUint32 mask = zvUint32(zvcdPlanarGeometryPrimitives::PLANE_ID_MASK) &
                              ~zvUint32(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG);
        zvUint32 a = ids[0] & mask, b = ids[1] & mask, c = ids[2] & mask;
        if (a > b)
        {
            const zvUint32 t = a;
            a = b;
            b = t;
        }
        if (b > c)
        {
            const zvUint32 t = b;
            b = c;
            c = t;
        }
        // The second step may have moved the smallest id into b: 9, 7, 4 is 7, 4, 9 by now and
        // needs this last swap.
        if (a > b)
        {
            const zvUint32 t = a;
            a = b;
            b = t;
        }
        // The tag goes on after sorting, since it would otherwise make its id the largest. One
        // tagged word is enough, as isChecked looks only at the first.
        key[0] = a | kAnyOrderTag;
        key[1] = b;
        key[2] = c;
    }
} // namespace

// True only if vertex v was marked under this planes serial, with these planes, and has not moved
// since. A false answer only costs the caller a recomputation.
bool zvcdPlanarGeometry::VertexStorage::isChecked(zvUint32 v, const zvUint32* ids, zvUint32 planesSerial) const
{
    // Serial 0 stands for no marks, as clearChecked leaves it. The mark array grows on demand in
    // markChecked, so it can be shorter than the vertex array, and v is tested against both.
    if (planesSerial == 0 || planesSerial != m_checkedSerial || v >= zvUint32(m_checked.getSize()) ||
        v >= zvUint32(getSize()))
    {
        return false;
    }
    // v is below both sizes, checked above.
    const CheckedCorner& c = m_checked.begin()[v];
    const zvVector4d& p = begin()[v];
    const double position[3] = {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
    // The bytes are compared exactly, so a slot that was overwritten or reused for another corner
    // loses its mark by itself.
    if (std::memcmp(c.m_position, position, sizeof(position)) != 0)
    {
        return false;
    }
    // The stored entry decides how to compare, not the caller: a tagged one matches its planes in
    // any order, an untagged one needs the same order and the same flip bits.
    if (c.m_ids[0] & kAnyOrderTag)
    {
        zvUint32 key[3];
        anyOrderKey(ids, key);
        return c.m_ids[0] == key[0] && c.m_ids[1] == key[1] && c.m_ids[2] == key[2];
    }
    return c.m_ids[0] == ids[0] && c.m_ids[1] == ids[1] && c.m_ids[2] == ids[2];
}

// Remembers which planes vertex v was confirmed against, and its position at that moment. The
// vertex must be stored before this call, because the position is read from the storage.
void zvcdPlanarGeometry::VertexStorage::markChecked(zvUint32 v, const zvUint32* ids, zvUint32 planesSerial,
                                                    bool withinHalf)
{
    // All marks belong to one planes serial, so the first mark under a new serial drops every
    // older one.
    if (planesSerial != m_checkedSerial)
    {
        m_checked.setSize(0);
        m_checkedSerial = planesSerial;
    }
    if (v >= zvUint32(getSize()))
    {
        return;
    }
    const int size = m_checked.getSize();
    if (zvUint32(size) <= v)
    {
        // Grown at least twice over so a run of new corners stays linear; a
        // refused block leaves the corner unmarked, to be recomputed later.
        const int needed = int(v) + 1;
        // With 10 entries and v = 10, 11 are needed and 20 are reserved; with v = 49, 50 exceeds
        // the doubled size and is reserved as is.
        if (m_checked.getCapacity() < needed &&
            m_checked.reserveExactly(needed > 2 * size ? needed : 2 * size) != ZV_SUCCESS)
        {
            return;
        }
        // No plane id has all 32 bits set, so the filler entries match no corner.
        const CheckedCorner none = {{~0u, ~0u, ~0u}, {0.0, 0.0, 0.0}};
        m_checked.setSize(needed);
        // Covers the vertices between the old end and v that were never marked: with 3 entries and
        // v = 6, entries 3 to 6 are filled, and 6 is then overwritten below.
        for (int i = size; i < needed; i++)
        {
            m_checked[i] = none;
        }
    }
    // v is below both sizes, checked or grown to above.
    CheckedCorner& c = m_checked.begin()[v];
    const zvVector4d& p = begin()[v];
    zvUint32 key[3];
    if (withinHalf)
    {
        anyOrderKey(ids, key);
        // ids now points into key, which is why key is declared outside this block: it must
        // outlive the copies below.
        ids = key;
    }
    c.m_ids[0] = ids[0];
    c.m_ids[1] = ids[1];
    c.m_ids[2] = ids[2];
    c.m_position[0] = p.getComponent<0>();
    c.m_position[1] = p.getComponent<1>();
    c.m_position[2] = p.getComponent<2>();
}

void zvcdPlanarGeometry::VertexStorage::clearChecked()
{
    m_checked.setSize(0);
    m_checkedSerial = 0;
}

// Computes approximate corners and appends them to the vertex storage, which must exist. With
// onlyMissing, slots that already name a vertex are left alone. Returns false at the first corner
// the storage refuses; slots filled before it keep their new vertices.
bool zvcdPlanarGeometry::appendPolygonVertices(PolygonId polygonId, bool onlyMissing, int numBounds)
{
    Polygon polygon = m_polys->getPolygon(polygonId);
    // A negative numBounds asks the collection for the count. An invalid polygon counts as having
    // no corners, which is success, not failure.
    const int n = !polygon.isValid() ? 0 : numBounds >= 0 ? numBounds : m_polys->getNumBoundaryPlanes(polygonId);
    if (n == 0)
    {
        return true;
    }
    CornerWalk walk(*m_planes, polygon, n);
    for (int k = 0; k < n; k++)
    {
        // A slot that keeps its vertex needs only the ids (a split's parts
        // keep nearly all of theirs); the others load the same planes next would.
        if (onlyMissing)
        {
            // The walk advances before the test, so it passes through each slot in order even when
            // the slot is skipped.
            walk.advance(k);
            if (polygon.getVertexId(k) != kNoVertex)
            {
                continue;
            }
            walk.loadCorner();
        }
        else
        {
            walk.next(k);
        }
        const Plane* triple = walk.m_triple;
        zvVector4d v;
        const bool withinHalf = approximateVertexWithMargin(triple, v);
        // The new vertex will land at the current size, so the id is taken before the push; a size
        // that is unchanged afterwards means the push was refused.
        const zvUint32 id = zvUint32(m_vertices->getSize());
        m_vertices->pushBack(v);
        if (m_vertices->getSize() == int(id))
        {
            // Refused: the corner stays missing rather than naming a vertex past the end.
            polygon.setVertexId(k, kNoVertex);
            return false;
        }
        polygon.setVertexId(k, id);
        // Its own recomputation, so checked unless it is not finite.
        if (std::isfinite(v.getComponent<0>()) && std::isfinite(v.getComponent<1>()) &&
            std::isfinite(v.getComponent<2>()))
        {
            m_vertices->markChecked(id, walk.m_ids, m_planes->getSerial(), withinHalf);
        }
    }
    return true;
}

// Fills in just the missing corners, so calling it again after a success adds nothing. False means
// there is no storage or it could not grow.
bool zvcdPlanarGeometry::computePolygonVertices(PolygonId polygonId)
{
    ZV_ASSERT(0x2BCFD3B2, m_vertices != ZV_NULL, "m_vertices");
    return m_vertices && appendPolygonVertices(polygonId, true);
}

// Drops the whole cache and recomputes each polygon's corners, all or nothing: on failure no slot
// of this collection names a vertex and the storage is empty. Vertex ids read before the call no
// longer hold after it.
zvResult zvcdPlanarGeometry::rebuildVertexStorage(int expectedNumVertices)
{
    if (m_vertices == ZV_NULL)
    {
        m_vertices = new VertexStorage();
    }
    bool whole = m_vertices != ZV_NULL;
    if (whole)
    {
        m_vertices->setSize(0);
        // Ids start again from 0, so the marks of the old vertices go too.
        m_vertices->clearChecked();
        const int capacity = m_vertices->getCapacity();
        // Grows to at least double: capacity 100 with 150 expected reserves 200, with 500 expected
        // reserves 500. The result is not tested here, because a refused push below ends the
        // rebuild anyway.
        if (expectedNumVertices > 0 && capacity < expectedNumVertices)
        {
            m_vertices->reserve(expectedNumVertices > 2 * capacity ? expectedNumVertices : 2 * capacity);
        }
    }
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0 && whole; id = m_polys->getNextPolygonId(id))
    {
        // onlyMissing must be false: the slots still hold ids into the storage just emptied and
        // would pass for filled.
        whole = appendPolygonVertices(id, false);
    }
    if (whole)
    {
        return ZV_SUCCESS;
    }
    // Refused: the slots not yet rebuilt would name the dropped vertices, so none keeps one.
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        Polygon polygon = m_polys->getPolygon(id);
        for (int k = m_polys->getNumBoundaryPlanes(id) - 1; k >= 0; k--)
        {
            polygon.setVertexId(k, kNoVertex);
        }
    }
    if (m_vertices)
    {
        // The corners rebuilt before the refusal are dropped as well, now that no slot names them.
        m_vertices->setSize(0);
        m_vertices->clearChecked();
    }
    return ZV_FAILURE;
}

void zvcdPlanarGeometry::checkPolygonVertexCache(PolygonId polygonId) const
{
    checkPolygonVertexCache(polygonId, ZV_NULL);
}

// Compares each cached corner with one recomputed from its planes, and stops at the first that is
// too far off. Corners flagged in repeated, which needs an entry per corner, or already marked as
// checked are not recomputed. It is const, yet adds marks to the storage.
void zvcdPlanarGeometry::checkPolygonVertexCache(PolygonId polygonId, const bool* repeated, int numBounds) const
{
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid() || m_vertices == ZV_NULL)
    {
        ZV_ASSERT(0x2BCFD3B2, m_vertices != ZV_NULL, "m_vertices");
        return;
    }
    const int n = numBounds >= 0 ? numBounds : m_polys->getNumBoundaryPlanes(polygonId);
    if (n == 0)
    {
        return;
    }
    CornerWalk walk(*m_planes, polygon, n);
    for (int k = 0; k < n; k++)
    {
        const zvUint32 v = polygon.getVertexId(k);
        ZV_ASSERT(0x2BCFD3B1, v != kNoVertex, "cVId.isValid()");
        if (v == kNoVertex || int(v) >= m_vertices->getSize())
        {
            // The walk has to move past a skipped slot too, to stay in step with k.
            walk.advance(k);
            ZV_ASSERT(0x394E9C6C, v == kNoVertex, "i >= 0 && i < m_size");
            continue;
        }
        const zvVector4d& c = m_vertices->begin()[v];
        zvVector4d r;
        walk.advance(k);
        // The ids from advance are enough for this lookup; the planes themselves are loaded only
        // when the corner must be recomputed.
        const bool checked = m_vertices->isChecked(v, walk.m_ids, m_planes->getSerial());
        if ((repeated && repeated[k]) || checked)
        {
            // c minus itself: 0, or NaN when c is not finite.
            r = c;
        }
        else
        {
            walk.loadCorner();
            approximateVertex(walk.m_triple, r);
        }
        // Subtracted as doubles and only then narrowed: 100000001 and 100000000 differ by 1 here,
        // but would round to the same float first.
        const float dx = float(r.getComponent<0>() - c.getComponent<0>());
        const float dy = float(r.getComponent<1>() - c.getComponent<1>());
        const float dz = float(r.getComponent<2>() - c.getComponent<2>());
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float d = d2 > 0.0f ? std::sqrt(d2) : 0.0f;
        // NaN counts as a mismatch too.
        if (!(d <= 2.0f))
        {
            ZV_REPORT(0xFFFFFFFF, "Invalid caches value!!");
            return;
        }
        if (!checked)
        {
            // Later checks can skip this corner until its position, its planes or the planes
            // serial change.
            m_vertices->markChecked(v, walk.m_ids, m_planes->getSerial());
        }
    }
}

// Completes a geometry after loading, in a fixed order: the polygon store is checked, emptied if
// damaged, and only then are vertices built, since building them follows the plane ids of each
// polygon. With finishFlag zero only the two pointers are reset.
void zvcdPlanarGeometry::constructLoaded(int finishFlag)
{
    m_debugger = ZV_NULL;
    // A null storage makes rebuildVertexStorage create a new one.
    m_vertices = ZV_NULL;
    if (!finishFlag)
    {
        return;
    }
    if (m_polys == ZV_NULL)
    {
        m_polys = new zvcdPlanarGeometryPolygonCollection();
    }
    // Stored data may be hostile: the block chain first, then every payload
    // end and plane id of every polygon.
    const int numPlanes = m_planes ? m_planes->getNumLoadedPlanes() : 0;
    const char* fault = m_polys->findLoadedFault(numPlanes);
    const bool valid = fault == ZV_NULL;
    // An empty fault was reported by the store check itself.
    ZV_ASSERT(0x3C5B8E10, valid || *fault == 0, "the loaded planar geometry is damaged: " << fault);
    if (!valid)
    {
        // One fault discards all polygons, not just the damaged one.
        m_polys->clear();
    }
    // A failure here is only a warning, as the polygons stay and their slots are left naming no
    // vertex.
    if (rebuildVertexStorage(0).isFailure())
    {
        ZV_WARN(0x5A17E0ED, "Out of memory building a loaded planar geometry's vertices: its corners have none.");
    }
}

void zvcdPlanarGeometry::applyTransform(const zvQTransformf& transform, bool applyRotation)
{
    // The shared planes cannot move for one geometry, and a cache moved off
    // its planes would misclassify the polygons: refused, nothing changes.
    (void)transform;
    (void)applyRotation;
    ZV_ASSERT(0x12C1D2A4, false, "false");
    ZV_ASSERT(0xF0237ABD, m_vertices != ZV_NULL && m_vertices->getSize() > 0, "At least one element required");
}

// Turns every polygon into a triangle fan over exact corners, merging equal positions so that
// neighbours share vertices. Triangles are appended while the vertices are replaced, so the
// indices fit when geometryOut starts with no triangles.
void zvcdPlanarGeometry::extractGeometry(zvGeometry& geometryOut) const
{
    zvFindUniquePositionsUtil unique;
    zvArray<int> indices;
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        const Polygon polygon = m_polys->getPolygon(id);
        const int n = m_polys->getNumBoundaryPlanes(id);
        indices.setSize(n);
        if (n == 0)
        {
            continue;
        }
        CornerWalk walk(*m_planes, polygon, n);
        for (int k = 0; k < n; k++)
        {
            zvVector4f corner;
            computeWorldVertex(*m_planes, walk.next(k), corner);
            indices[k] = unique.addPosition(corner);
        }
        // A fan around the first corner: five corners give 0 1 2, 0 2 3 and 0 3 4, fewer than
        // three give nothing. The fourth value keeps the polygon id with the triangle.
        for (int j = 2; j < n; j++)
        {
            geometryOut.m_triangles.expandBy(1)[0].set(indices[0], indices[j - 1], indices[j], int(id));
        }
    }
    // The swap hands over the merged positions without copying; the clear then discards what
    // geometryOut held before.
    unique.m_positions.swap(geometryOut.m_vertices);
    unique.clear();
}

// Extracts one polygon without merging: vertex k is corner k, so the fan indices start at 0. An
// invalid id leaves geometryOut untouched.
void zvcdPlanarGeometry::extractPolygonGeometry(PolygonId polygonId, zvGeometry& geometryOut) const
{
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid())
    {
        return;
    }
    const int n = m_polys->getNumBoundaryPlanes(polygonId);
    geometryOut.m_vertices.setSize(n);
    if (n == 0)
    {
        return;
    }
    CornerWalk walk(*m_planes, polygon, n);
    for (int k = 0; k < n; k++)
    {
        computeWorldVertex(*m_planes, walk.next(k), geometryOut.m_vertices[k]);
    }
    for (int j = 2; j < n; j++)
    {
        geometryOut.m_triangles.expandBy(1)[0].set(0, j - 1, j, int(polygonId));
    }
}

// Replaces the contents of geometryOut with the listed polygons, skipping invalid ids. Vertices
// are not shared between polygons, and an id listed twice is extracted twice.
void zvcdPlanarGeometry::extractPolygonsGeometry(const zvArray<PolygonId>& polygonIds, zvGeometry& geometryOut) const
{
    geometryOut.m_vertices.setSize(0);
    geometryOut.m_triangles.setSize(0);
    for (int i = 0; i < polygonIds.getSize(); i++)
    {
        const PolygonId id = polygonIds[i];
        const Polygon polygon = m_polys->getPolygon(id);
        if (!polygon.isValid())
        {
            continue;
        }
        const int n = m_polys->getNumBoundaryPlanes(id);
        // Taken before this polygon's corners are added, to shift its fan to them: after a quad, a
        // triangle has base 4 and indices 4, 5, 6.
        const int base = geometryOut.m_vertices.getSize();
        if (n == 0)
        {
            continue;
        }
        CornerWalk walk(*m_planes, polygon, n);
        for (int k = 0; k < n; k++)
        {
            computeWorldVertex(*m_planes, walk.next(k), geometryOut.m_vertices.expandBy(1)[0]);
        }
        for (int j = 2; j < n; j++)
        {
            geometryOut.m_triangles.expandBy(1)[0].set(base, base + j - 1, base + j, int(id));
        }
    }
}
