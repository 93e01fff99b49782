// Copying polygons, with their cached vertices, from another planar geometry:
// on the same planes collection, or on another one through a plane remap table.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Types/zvHandle.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometry::Polygon Polygon;
    typedef zvcdPlanarGeometry::PolygonId PolygonId;

    const zvUint32 kNoVertex = zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);

    /// One source polygon read out before the destination store may grow
    /// (source and destination may share a store).
    struct SourcePolygon
    {
        /// False when id names no polygon of the source.
        bool read(const zvcdPlanarGeometry& source, PolygonId id)
        {
            zvcdPlanarGeometryPolygonCollection& polys = *source.getPolygons();
            const Polygon polygon = polys.getPolygon(id);
            if (!polygon.isValid())
            {
                return false;
            }
            m_n = polys.getNumBoundaryPlanes(id);
            m_material = polygon.getMaterialId();
            m_support = polygon.getSupportPlaneId();
            m_planes.setSize(m_n);
            m_vertices.setSize(m_n);
            m_refused = m_planes.getSize() != m_n || m_vertices.getSize() != m_n;
            if (m_refused)
            {
                return false;
            }
            const zvcdPlanarGeometry::VertexStorage* vertices = source.getVertices();
            for (int k = 0; k < m_n; k++)
            {
                m_planes[k] = polygon.getBoundaryPlaneId(k);
                const zvUint32 v = polygon.getVertexId(k);
                if (v == kNoVertex || vertices == ZV_NULL || v >= zvUint32(vertices->getSize()))
                {
                    // Callers compute vertices first; a missing one is
                    // recomputed in the copy.
                    zvHandleUtil::reportInvalid();
                    m_vertices[k].setZero();
                    const int before = m_missing.getSize();
                    m_missing.pushBack(k);
                    if (m_missing.getSize() == before)
                    {
                        // Unlisted, the zero corner would be copied as the polygon's.
                        m_refused = true;
                        return false;
                    }
                    continue;
                }
                m_vertices[k] = (*vertices)[int(v)];
            }
            return true;
        }
        bool hasVertex(int k) const
        {
            for (int i = 0; i < m_missing.getSize(); i++)
            {
                if (m_missing[i] == k)
                {
                    return false;
                }
            }
            return true;
        }

        int m_n = 0;
        /// Set by a read the heap refused.
        bool m_refused = false;
        zvUint32 m_material = 0;
        zvUint32 m_support = 0;
        zvInplaceArray<zvUint32, 128> m_planes;
        zvArray<zvVector4d, zvcdAlignedHeapAllocator> m_vertices;
        zvInplaceArray<int, 4> m_missing;
    };

    /// The material plus the offset, reported when it leaves 29 bits.
    zvUint32 offsetMaterial(zvUint32 material, zvUint32 materialOffset)
    {
        const zvUint32 m = material + materialOffset;
        ZV_ASSERT(0x1CF0DCAF, !(m & BLOCK_FLAGS_MASK), "!(mtlId & BLOCK_FLAGS_MASK)");
        return m & PAYLOAD_MASK;
    }

    /// A copy refused at ids[from]: the rest of outIds names no copy.
    zvResult refuseAppend(zvArray<PolygonId>& outIds, int from)
    {
        for (int i = from; i < outIds.getSize(); i++)
        {
            outIds[i] = 0;
        }
        return ZV_FAILURE;
    }
} // namespace

zvResult zvcdPlanarGeometry::appendPolygonsFrom(const zvcdPlanarGeometry& source, const zvArray<PolygonId>& ids,
                                                bool reverse, zvArray<PolygonId>& outIds, zvUint32 materialOffset)
{
    const int count = ids.getSize();
    if (outIds.reserve(count).isFailure())
    {
        outIds.clear();
        return ZV_FAILURE;
    }
    outIds.setSizeUnchecked(count);
    if (m_vertices == ZV_NULL)
    {
        m_vertices = new VertexStorage();
    }
    SourcePolygon src;
    for (int i = 0; i < count; i++)
    {
        outIds[i] = 0;
        src.m_missing.clear();
        if (!src.read(source, ids[i]))
        {
            if (src.m_refused)
            {
                return refuseAppend(outIds, i);
            }
            continue;
        }
        const int n = src.m_n;
        zvUint32 support = src.m_support;
        if (reverse)
        {
            // An invalid support stays invalid rather than turning into a flipped non-plane.
            if (support == kIndexMask)
            {
                zvHandleUtil::reportInvalid();
            }
            else
            {
                support ^= kFlip;
            }
        }
        // The corners' room is taken first, so that a polygon made names only stored vertices.
        if (m_vertices == ZV_NULL || m_vertices->reserve(m_vertices->getSize() + n).isFailure())
        {
            return refuseAppend(outIds, i);
        }
        const PolygonId id = allocPolygon(n, offsetMaterial(src.m_material, materialOffset), support);
        if (id == 0)
        {
            return refuseAppend(outIds, i);
        }
        outIds[i] = id;
        Polygon polygon = m_polys->getPolygon(id);
        for (int j = 0; j < n; j++)
        {
            const int from = reverse ? (n - j) % n : j;
            polygon.setBoundaryPlaneId(reverse ? j : n - 1 - j, src.m_planes[n - 1 - j]);
            if (src.hasVertex(from))
            {
                polygon.setVertexId(j, zvUint32(m_vertices->getSize()));
                m_vertices->pushBackUnchecked(src.m_vertices[from]);
            }
        }
        if (src.m_missing.getSize())
        {
            computePolygonVertices(id);
        }
    }
    return ZV_SUCCESS;
}

zvResult zvcdPlanarGeometry::appendPolygonsFromRemapped(const zvcdPlanarGeometry& source, zvArray<zvUint32>& remapTable,
                                                        zvUint32 supportLimit, const zvArray<PolygonId>& ids,
                                                        zvArray<PolygonId>& outIds, bool reverse,
                                                        zvUint32 materialOffset)
{
    outIds.clear();
    if (m_vertices == ZV_NULL)
    {
        // Callers may pass a geometry made over a shared store.
        m_vertices = new VertexStorage();
    }
    if (m_vertices == ZV_NULL || outIds.reserve(ids.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    bool planeRefused = false;
    const zvcdPlanarGeometryPlanesCollection& sourcePlanes = *source.getPlanesCollection();
    // The id in this collection of a source plane id, adding the plane when
    // the table has none for it yet.
    const auto translate = [&](zvUint32 sourceId) -> zvUint32
    {
        const zvUint32 index = sourceId & kIndexMask;
        if (index >= zvUint32(remapTable.getSize()) || index >= zvUint32(sourcePlanes.getNumPlanes()))
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            return kIndexMask;
        }
        Plane a;
        sourcePlanes.getPlane(sourceId, a);
        zvUint32 r = remapTable[int(index)] & ~kFlip;
        if (r == kIndexMask)
        {
            r = zvUint32(m_planes->getNumPlanes());
            m_planes->appendPlane(a);
            if (zvUint32(m_planes->getNumPlanes()) == r)
            {
                planeRefused = true;
                return kIndexMask;
            }
            remapTable[int(index)] = r;
        }
        else if (r >= zvUint32(m_planes->getNumPlanes()))
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            return kIndexMask;
        }
        return zvcdPlanarGeometryCorners::orientedId(a, *m_planes, r);
    };

    SourcePolygon src;
    for (int i = ids.getSize() - 1; i >= 0; i--)
    {
        src.m_missing.clear();
        if (!src.read(source, ids[i]))
        {
            if (src.m_refused)
            {
                return ZV_FAILURE;
            }
            continue;
        }
        const int n = src.m_n;
        const bool supportValid = src.m_support != kIndexMask;
        if (!supportValid)
        {
            zvHandleUtil::reportInvalid();
        }
        if (supportLimit != 0)
        {
            const zvUint32 index = src.m_support & kIndexMask;
            const zvUint32 e =
                (supportValid && index < zvUint32(remapTable.getSize())) ? remapTable[int(index)] : kIndexMask;
            if (!supportValid || e == kIndexMask || (e & ~kFlip) >= supportLimit)
            {
                continue;
            }
        }
        // The corners' room is taken first, so that a polygon made names only stored vertices.
        if (m_vertices->reserve(m_vertices->getSize() + n).isFailure())
        {
            return ZV_FAILURE;
        }
        const PolygonId id = allocPolygon(n, offsetMaterial(src.m_material, materialOffset), kIndexMask);
        if (id == 0)
        {
            return ZV_FAILURE;
        }
        outIds.pushBackUnchecked(id);
        zvUint32 support = kIndexMask;
        if (supportValid)
        {
            support = translate(src.m_support);
            if (reverse && support != kIndexMask)
            {
                support ^= kFlip;
            }
            ZV_ASSERT(0x1C0AF246, support != kIndexMask, "newPlaneId.isValid()");
        }
        // Planes were appended above, never the polygon store: the new block stays put.
        Polygon polygon = m_polys->getPolygon(id);
        polygon.setSupportPlaneId(support);
        for (int j = 0; j < n; j++)
        {
            const zvUint32 sourceId = src.m_planes[n - 1 - j];
            if (sourceId == kIndexMask)
            {
                continue;
            }
            polygon.setBoundaryPlaneId(reverse ? j : n - 1 - j, translate(sourceId));
            const int from = reverse ? (n - j) % n : j;
            if (src.hasVertex(from))
            {
                polygon.setVertexId(j, zvUint32(m_vertices->getSize()));
                m_vertices->pushBackUnchecked(src.m_vertices[from]);
            }
        }
        if (planeRefused)
        {
            // A plane the collection could not take leaves the polygon naming none.
            return ZV_FAILURE;
        }
        if (src.m_missing.getSize())
        {
            computePolygonVertices(id);
        }
    }
    return ZV_SUCCESS;
}
