// Exact classification of polygons against planes, splitting a stored polygon
// in two and clipping a polygon given by its boundary planes.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>

using namespace zvcdPlanarGeometryPrimitives;
using zvcdPlanarGeometryCorners::samePlane;

namespace
{
    typedef zvcdPlanarGeometryPredicates Predicates;
    typedef zvcdPlanarGeometryCorners::Walk CornerWalk;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;

    const zvUint32 kNoVertex = zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);

    /// Boundary plane and start-vertex pairs of a part under construction;
    /// m_repeated marks the slots whose vertex is computed from the slot's
    /// own corner planes (in the same order, one perhaps flipped), so the
    /// cache check's recomputation would give the same bits. Each corner
    /// adds at most two slots to a part, so room for 2n is taken at once (in
    /// place up to 64) and a slot is written without a check of its own.
    struct PartList
    {
        explicit PartList(int n)
        {
            m_planes.setSize(2 * n);
            m_vertices.setSize(2 * n);
            m_repeated.setSize(2 * n);
            m_size = 0;
            m_hasRoom = m_planes.getSize() == 2 * n && m_vertices.getSize() == 2 * n && m_repeated.getSize() == 2 * n;
        }
        void add(zvUint32 plane, zvUint32 vertex, bool repeated = false)
        {
            m_planes.begin()[m_size] = plane;
            m_vertices.begin()[m_size] = vertex;
            m_repeated.begin()[m_size] = repeated || vertex == kNoVertex;
            m_size++;
        }
        zvInplaceArray<zvUint32, 64> m_planes;
        zvInplaceArray<zvUint32, 64> m_vertices;
        zvInplaceArray<bool, 64> m_repeated;
        int m_size;
        bool m_hasRoom;
    };

    /// The side of a polygon whose corners do not lie on both sides of a plane.
    zvcdPlanarGeometryPredicates::Orientation sideOfUncrossed(int numFront, int numBehind, int numCoplanar, int n)
    {
        if (numBehind > 0)
        {
            return Predicates::BEHIND;
        }
        if (numFront > 0)
        {
            return Predicates::IN_FRONT_OF;
        }
        ZV_ASSERT(0x4ADD6EE2, numCoplanar == n, "numCoplanar == numPolyVerts");
        return Predicates::ON_PLANE;
    }
} // namespace

zvcdPlanarGeometry::PolygonId zvcdPlanarGeometry::allocPolygon(int n, zvUint32 materialId, zvUint32 supportPlaneId)
{
    // A geometry refused its store has no room for any polygon.
    const PolygonId id = m_polys ? m_polys->addPolygon(supportPlaneId, materialId, n) : 0;
    if (id == 0)
    {
        return 0;
    }
    // A fresh block keeps whatever its words held: no cell (0 is the invalid
    // cell id), no planes, no vertices until the caller writes them.
    Polygon polygon = m_polys->getPolygon(id);
    polygon.setPosCellId(0);
    polygon.setNegCellId(0);
    for (int k = 0; k < n; k++)
    {
        polygon.setBoundaryPlaneId(k, zvUint32(INVALID_PLANE_ID));
        polygon.setVertexId(k, kNoVertex);
    }
    return id;
}

zvcdPlanarGeometry::Orientation zvcdPlanarGeometry::classify(PolygonId polygonId, PlaneId planeId) const
{
    Predicates::OrientationCache* cache = m_planes->getOrientationCache();
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid())
    {
        return Predicates::ON_PLANE;
    }
    if (samePlane(polygon.getSupportPlaneId(), planeId))
    {
        return Predicates::ON_PLANE;
    }
    Plane test;
    m_planes->getPlane(planeId, test);
    const int n = m_polys->getNumBoundaryPlanes(polygonId);
    int numCoplanar = 0, numFront = 0, numBehind = 0;
    CornerWalk walk(*m_planes, polygon, n);
    for (int k = 0; k < n; k++)
    {
        walk.advance(k);
        switch (walk.side(m_vertices, polygon.getVertexId(k), test, planeId, cache))
        {
        case Predicates::ON_PLANE:
            numCoplanar++;
            break;
        case Predicates::IN_FRONT_OF:
            numFront++;
            break;
        default:
            numBehind++;
            break;
        }
        if (numFront > 0 && numBehind > 0)
        {
            return Predicates::INTERSECT;
        }
    }
    return sideOfUncrossed(numFront, numBehind, numCoplanar, n);
}

void zvcdPlanarGeometry::split(PolygonId polygonId, PlaneId splitPlaneId, PolygonId& splitInside,
                               PolygonId& splitOutside)
{
    Predicates::OrientationCache* cache = m_planes->getOrientationCache();
    splitInside = 0;
    splitOutside = 0;
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid())
    {
        return;
    }
    const zvUint32 support = polygon.getSupportPlaneId();
    if (samePlane(support, splitPlaneId))
    {
        (support == splitPlaneId ? splitInside : splitOutside) = polygonId;
        return;
    }
    const int n = m_polys->getNumBoundaryPlanes(polygonId);
    ZV_ASSERT(0x28587A13, n >= 3, "numOrigBounds >= 3");
    if (n < 3)
    {
        return;
    }
    Plane split;
    m_planes->getPlane(splitPlaneId, split);
    zvInplaceArray<Orientation, 64> o;
    o.setSize(n);
    {
        CornerWalk walk(*m_planes, polygon, n);
        for (int k = 0; k < n; k++)
        {
            walk.advance(k);
            o[k] = walk.side(m_vertices, polygon.getVertexId(k), split, splitPlaneId, cache);
        }
    }
    splitClassified(polygonId, splitPlaneId, o.begin(), n, splitInside, splitOutside);
}

zvcdPlanarGeometry::Orientation zvcdPlanarGeometry::classifyOrSplit(PolygonId polygonId, PlaneId planeId,
                                                                    PolygonId& splitInside, PolygonId& splitOutside)
{
    splitInside = 0;
    splitOutside = 0;
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid() || samePlane(polygon.getSupportPlaneId(), planeId))
    {
        return Predicates::ON_PLANE;
    }
    Predicates::OrientationCache* cache = m_planes->getOrientationCache();
    Plane test;
    m_planes->getPlane(planeId, test);
    const int n = m_polys->getNumBoundaryPlanes(polygonId);
    zvInplaceArray<Orientation, 64> o;
    o.setSize(n);
    int numCoplanar = 0, numFront = 0, numBehind = 0;
    CornerWalk walk(*m_planes, polygon, n);
    for (int k = 0; k < n; k++)
    {
        walk.advance(k);
        o[k] = walk.side(m_vertices, polygon.getVertexId(k), test, planeId, cache);
        numCoplanar += o[k] == Predicates::ON_PLANE;
        numFront += o[k] == Predicates::IN_FRONT_OF;
        numBehind += o[k] == Predicates::BEHIND;
    }
    if (numFront > 0 && numBehind > 0)
    {
        // A crossing polygon has corners on both sides, so at least two.
        ZV_ASSERT(0x28587A13, n >= 3, "numOrigBounds >= 3");
        if (n >= 3)
        {
            splitClassified(polygonId, planeId, o.begin(), n, splitInside, splitOutside);
        }
        return Predicates::INTERSECT;
    }
    return sideOfUncrossed(numFront, numBehind, numCoplanar, n);
}

void zvcdPlanarGeometry::splitClassified(PolygonId polygonId, PlaneId splitPlaneId, const Orientation* o, int n,
                                         PolygonId& splitInside, PolygonId& splitOutside)
{
    const Polygon polygon = m_polys->getPolygon(polygonId);
    const zvUint32 support = polygon.getSupportPlaneId();
    Plane split, supportPlane;
    m_planes->getPlane(splitPlaneId, split);
    m_planes->getPlane(support, supportPlane);

    int numFront = 0, numBehind = 0;
    for (int k = 0; k < n; k++)
    {
        numFront += o[k] == Predicates::IN_FRONT_OF;
        numBehind += o[k] == Predicates::BEHIND;
    }
    if (numFront == 0 && numBehind == 0)
    {
        // Every corner on the plane: it is the support plane under another
        // id. Parallel normals multiply without cancellation, so the sign of
        // the double dot product is exact.
        const double* a = supportPlane.m_dEqn;
        const double* b = split.m_dEqn;
        (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 0.0 ? splitInside : splitOutside) = polygonId;
        return;
    }
    // Past 32 corners the lists are heap blocks: one refused gives no part,
    // as a refused polygon does.
    zvInplaceArray<zvUint32, 64> planeList, vertexList;
    planeList.setSize(n);
    vertexList.setSize(n);
    PartList inside(n), outside(n);
    if (planeList.getSize() != n || vertexList.getSize() != n || !inside.m_hasRoom || !outside.m_hasRoom)
    {
        ZV_WARN(0x5A17E2C1, "Out of memory splitting a polygon: it has no parts.");
        return;
    }
    zvUint32* const planes = planeList.begin();
    zvUint32* const vertices = vertexList.begin();
    for (int k = 0; k < n; k++)
    {
        planes[k] = polygon.getBoundaryPlaneId(k);
        vertices[k] = polygon.getVertexId(k);
    }
    const zvUint32 material = polygon.getMaterialId();

    // The crossing vertices, on the edge b(p) from corner p to corner k.
    zvUint32 newVert1 = kNoVertex, newVert2 = kNoVertex;
    bool margin1 = false, margin2 = false;
    const int numVertices = m_vertices->getSize();
    int numNewVertices = 0;
    for (int k = 0; k < n; k++)
    {
        const int p = (k + n - 1) % n;
        const bool enters = o[p] == Predicates::IN_FRONT_OF && o[k] == Predicates::BEHIND;
        const bool leaves = o[p] == Predicates::BEHIND && o[k] == Predicates::IN_FRONT_OF;
        if (!enters && !leaves)
        {
            continue;
        }
        zvUint32& target = enters ? newVert1 : newVert2;
        ZV_ASSERT(0xC2AA3222, !enters || target == kNoVertex, "!newVert1.isValid()");
        ZV_ASSERT(0xC2AA3333, !leaves || target == kNoVertex, "!newVert2.isValid()");
        Plane triple[3];
        triple[0] = supportPlane;
        triple[1] = split;
        m_planes->getPlane(planes[p], triple[2]);
        zvVector4d v;
        const bool withinHalf = approximateVertexWithMargin(triple, v);
        (enters ? margin1 : margin2) = withinHalf;
        target = zvUint32(m_vertices->getSize());
        m_vertices->pushBack(v);
        if (m_vertices->getSize() != numVertices + ++numNewVertices)
        {
            // A part may not name a corner that is not there.
            ZV_WARN(0x5A17E2C1, "Out of memory splitting a polygon: it has no parts.");
            return;
        }
        if (withinHalf)
        {
            // Both parts take the corner, walking its planes in other orders:
            // marked for any order, neither part's later splits recompute it.
            const zvUint32 ids[3] = {support, splitPlaneId, planes[p]};
            m_vertices->markChecked(target, ids, m_planes->getSerial(), true);
        }
    }

    // The part behind keeps the back side and gains the split plane along the
    // cut; the part in front keeps the front side and gains its opposite.
    const zvUint32 s = splitPlaneId;
    const zvUint32 sFlipped = splitPlaneId ^ kFlip;
    for (int k = 0; k < n; k++)
    {
        const int p = (k + n - 1) % n;
        const int q = (k + n - 2) % n;
        const Orientation op = o[p], ok = o[k], oq = o[q];
        if (op == Predicates::BEHIND)
        {
            inside.add(planes[p], vertices[p]);
            if (ok == Predicates::IN_FRONT_OF)
            {
                outside.add(sFlipped, newVert1, margin1);
                outside.add(planes[p], newVert2, true);
            }
        }
        else if (op == Predicates::IN_FRONT_OF)
        {
            if (ok == Predicates::BEHIND)
            {
                inside.add(s, newVert2, margin2);
                inside.add(planes[p], newVert1, true);
            }
            outside.add(planes[p], vertices[p]);
        }
        else if (ok == Predicates::BEHIND)
        {
            if (oq != Predicates::BEHIND)
            {
                inside.add(s, oq == Predicates::IN_FRONT_OF ? newVert2 : vertices[q]);
            }
            inside.add(planes[p], kNoVertex);
        }
        else if (ok == Predicates::IN_FRONT_OF)
        {
            if (oq != Predicates::IN_FRONT_OF)
            {
                outside.add(sFlipped, oq == Predicates::BEHIND ? newVert1 : vertices[q]);
            }
            outside.add(planes[p], kNoVertex);
        }
    }

    // A side without boundaries gets no polygon. The source words may move
    // as the store grows, so everything was read above.
    PartList* parts[2] = {&inside, &outside};
    PolygonId* outIds[2] = {&splitInside, &splitOutside};
    for (int side = 0; side < 2; side++)
    {
        const PartList& part = *parts[side];
        const int m = part.m_size;
        if (m == 0)
        {
            continue;
        }
        const PolygonId id = allocPolygon(m, material, support);
        if (id == 0)
        {
            // The other part may be made: the caller sees this one missing.
            ZV_WARN(0x5A17E2C1, "Out of memory splitting a polygon: it has no parts.");
            continue;
        }
        Polygon out = m_polys->getPolygon(id);
        for (int k = 0; k < m; k++)
        {
            out.setBoundaryPlaneId(k, part.m_planes.begin()[k]);
            out.setVertexId(k, part.m_vertices.begin()[k]);
        }
        *outIds[side] = id;
    }
    bool withVertices = true;
    for (int side = 0; side < 2; side++)
    {
        if (*outIds[side] && m_vertices)
        {
            withVertices = appendPolygonVertices(*outIds[side], true, parts[side]->m_size) && withVertices;
        }
        else if (*outIds[side])
        {
            withVertices = computePolygonVertices(*outIds[side]) && withVertices;
        }
    }
    if (!withVertices)
    {
        // A part whose corners the heap refused a vertex is no part: neither is given, as for a crossing vertex.
        for (int side = 0; side < 2; side++)
        {
            if (*outIds[side])
            {
                m_polys->removePolygon(*outIds[side]);
                *outIds[side] = 0;
            }
        }
        ZV_WARN(0x5A17E2C1, "Out of memory splitting a polygon: it has no parts.");
        return;
    }
    for (int side = 0; side < 2; side++)
    {
        if (*outIds[side])
        {
            checkPolygonVertexCache(*outIds[side], parts[side]->m_repeated.begin(), parts[side]->m_size);
        }
    }
}

int zvcdPlanarGeometry::clipPolygonBounds(PlaneId supportPlaneId, PlaneId*& boundsA, PlaneId*& boundsB, int numBounds,
                                          const PlaneId* clipPlaneIds, int numClipPlanes) const
{
    Predicates::OrientationCache* cache = m_planes->getOrientationCache();
    Plane triple[3];
    m_planes->getPlane(supportPlaneId, triple[0]);
    zvInplaceArray<Orientation, 128> o;
    // One exchange here so that each pass's exchange reads the current bounds
    // from the first buffer and writes the next into the second.
    PlaneId* t = boundsA;
    boundsA = boundsB;
    boundsB = t;
    int count = numBounds;
    for (int i = 0; i < numClipPlanes; i++)
    {
        t = boundsA;
        boundsA = boundsB;
        boundsB = t;
        if (count == 0)
        {
            return 0;
        }
        const PlaneId clip = clipPlaneIds[i];
        if (samePlane(clip, supportPlaneId))
        {
            if (clip != supportPlaneId)
            {
                return 0;
            }
            t = boundsA;
            boundsA = boundsB;
            boundsB = t;
            continue;
        }
        ZV_ASSERT(0x4FE84F3A, count >= 3, "numBounds >= 3");
        if (count < 3)
        {
            return 0;
        }
        Plane clipPlane;
        m_planes->getPlane(clip, clipPlane);
        o.setSize(count);
        const PlaneId* in = boundsA;
        m_planes->getPlane(in[count - 1], triple[2]);
        const zvUint32 mask = ~kFlip;
        for (int k = 0; k < count; k++)
        {
            triple[1] = triple[2];
            m_planes->getPlane(in[k], triple[2]);
            const zvUint32 ids[4] = {supportPlaneId, in[(k + count - 1) % count], in[k], clip};
            const zvUint32 c = clip & mask;
            o[k] = (c == (ids[1] & mask) || c == (ids[2] & mask))
                       ? Predicates::ON_PLANE
                       : Predicates::exactOrientation(triple[0], triple[1], triple[2], clipPlane, ids, cache);
        }
        PlaneId* out = boundsB;
        int numOut = 0;
        for (int k = 0; k < count; k++)
        {
            const int p = (k + count - 1) % count;
            const int q = (k + count - 2) % count;
            if (o[p] == Predicates::BEHIND)
            {
                out[numOut++] = in[p];
            }
            else if (o[k] == Predicates::BEHIND)
            {
                if (o[p] == Predicates::IN_FRONT_OF || o[q] != Predicates::BEHIND)
                {
                    out[numOut++] = clip;
                }
                out[numOut++] = in[p];
            }
        }
        count = numOut;
    }
    return count;
}
