// Rewriting the plane and material ids stored in the polygons of a planar
// geometry, and the queries of which planes and materials they use.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <Common/Base/Types/zvHandle.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPolygonCollection PolygonCollection;
    typedef PolygonCollection::PolygonId PolygonId;
    typedef PolygonCollection::Polygon Polygon;

    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);
    // The invalid id has the index bits set, so it serves both as the mask that strips the flip
    // flag and as the value to compare with before an index is taken.
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);
    // Material ids from this value upwards count as no material.
    const zvUint32 kInvalidMaterial = 0x0FFFFFFF;

    /// Calls f(polygon, word index) for the plane words of every polygon:
    /// boundaries n - 1 down to 0 (word 4 + 2k), then the support (word 3).
    template <typename F> void forEachPlaneWord(PolygonCollection& polys, F&& f)
    {
        for (PolygonId id = polys.getFirstPolygonId(); id != 0; id = polys.getNextPolygonId(id))
        {
            // The polygon is a handle held by value: writes made through it reach the stored
            // words, which the rewriting callers rely on.
            Polygon polygon = polys.getPolygon(id);
            for (int k = polys.getNumBoundaryPlanes(id) - 1; k >= -1; k--)
            {
                // A false result ends the whole traversal, not just this polygon.
                if (!f(polygon, k))
                {
                    return;
                }
            }
        }
    }
    /// Slot k's plane id; -1 is the support plane.
    ZV_FORCE_INLINE zvUint32 planeOf(const Polygon& polygon, int k)
    {
        return k < 0 ? polygon.getSupportPlaneId() : polygon.getBoundaryPlaneId(k);
    }
    ZV_FORCE_INLINE void setPlaneOf(Polygon& polygon, int k, zvUint32 id)
    {
        if (k < 0)
        {
            polygon.setSupportPlaneId(id);
        }
        else
        {
            polygon.setBoundaryPlaneId(k, id);
        }
    }

    // Zero has its own result, so a product of two signs is negative only when the values are
    // strictly opposite.
    ZV_FORCE_INLINE int sign(double v)
    {
        return v < 0.0 ? -1 : (v > 0.0 ? 1 : 0);
    }
} // namespace

// Tells whether two planes face the same way, given that they are the same plane up to direction.
// It compares signs only, so planes that differ in size or tilt can still agree.
bool zvcdPlanarGeometryCorners::orientationsAgree(const Plane& a, const Plane& b)
{
    for (int i = 0; i < 3; i++)
    {
        // Example: normals (0, 0, 1) and (0, 0, -1) give -1 for the last component and so
        // disagree; a component that is zero in either plane decides nothing.
        if (sign(a.m_dEqn[i]) * sign(b.m_dEqn[i]) < 0)
        {
            return false;
        }
    }
    zvSimdInt128 oa, ob;
    a.getExactOffset(oa);
    b.getExactOffset(ob);
    // The offset is read as unsigned bits and cast back to recover its sign. The signs are then
    // compared directly, as a product of two 128-bit values could overflow.
    const __int128 va = __int128(oa.getU128()), vb = __int128(ob.getU128());
    return !((va < 0 && vb > 0) || (va > 0 && vb < 0));
}

// The index r must come without the flip flag. Example: for r = 7 the result is 7 when the new
// plane faces like the old one, otherwise 7 with the flag set.
zvUint32 zvcdPlanarGeometryCorners::orientedId(const Plane& oldPlane, const zvcdPlanarGeometryPlanesCollection& planes,
                                               zvUint32 r)
{
    return orientationsAgree(oldPlane, planes.getPlane(int(r))) ? r : (r | kFlip);
}

// Swaps the planes collection and, given a table from old to new indices, rewrites the polygons'
// ids to match. Without a table, or with the same collection, the ids stay as they are. A refused
// table returns before any reference is touched.
void zvcdPlanarGeometry::setPlanesCollection(zvcdPlanarGeometryPlanesCollection* newPlanes, const zvUint32* remapTable)
{
    if (m_planes && newPlanes && remapTable && newPlanes != m_planes)
    {
        // Every reached entry is checked first, so a bad table leaves the
        // polygons and the old collection as they were.
        const zvUint32 numNew = zvUint32(newPlanes->getNumPlanes());
        const zvUint32 numOld = zvUint32(m_planes->getNumPlanes());
        bool valid = true;
        forEachPlaneWord(*m_polys,
                         [&](const Polygon& polygon, int k)
                         {
                             const zvUint32 id = planeOf(polygon, k);
                             if (id == kIndexMask)
                             {
                                 return true;
                             }
                             const zvUint32 index = id & kIndexMask;
                             // The old index is checked before it is used to read the table. The
                             // result is assigned rather than accumulated, so the traversal has to
                             // stop at the first false or a later good word would hide it.
                             valid = index < numOld && (remapTable[index] & ~kFlip) < numNew;
                             return valid;
                         });
        ZV_ASSERT(0x3C5B8E11, valid, "the plane remap table names no plane of the new collection");
        if (!valid)
        {
            return;
        }
        forEachPlaneWord(*m_polys,
                         [&](Polygon& polygon, int k)
                         {
                             const zvUint32 id = planeOf(polygon, k);
                             if (id == kIndexMask)
                             {
                                 return true;
                             }
                             Plane oldPlane;
                             // Looked up with the flag still in the id, so that oldPlane faces the
                             // way this polygon uses it. The table's own flag is dropped below and
                             // the direction is settled by comparing the planes.
                             m_planes->getPlane(id, oldPlane);
                             const zvUint32 r = remapTable[id & kIndexMask] & ~kFlip;
                             setPlaneOf(polygon, k, zvcdPlanarGeometryCorners::orientedId(oldPlane, *newPlanes, r));
                             return true;
                         });
    }
    // The checked marks were made for plane ids of the old collection and do not carry over to
    // another one.
    if (m_vertices && newPlanes != m_planes)
    {
        m_vertices->clearChecked();
    }
    // The new reference is taken before the old one is dropped: if both are the same collection,
    // the reverse order could release it while still in use.
    if (newPlanes)
    {
        newPlanes->addReference();
    }
    if (m_planes)
    {
        m_planes->removeReference();
    }
    m_planes = newPlanes;
}

// Welds the collection in place, so m_planes ends up pointing at the same object with new
// numbering. The caller's table, if given, is cleared and refilled, and lets other holders of the
// collection translate their ids.
zvResult zvcdPlanarGeometry::weldPlanes(zvArray<int>* remapOut)
{
    if (m_planes == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // Other holders of the collection would keep ids of the old numbering
    // with no table to fix them; this geometry's reference and its caller's
    // are not others.
    const bool shared = m_planes->getReferenceCount() > 2;
    ZV_ASSERT(0x3C5B8E12, !shared || remapOut, "weldPlanes on a shared planes collection needs a remap table");
    if (shared && !remapOut)
    {
        return ZV_FAILURE;
    }
    zvcdPlanarGeometryPlanesCollection* welded = m_planes;
    // The copy must be made before welding, as the rewrite needs the old planes to find which way
    // each polygon used them.
    zvcdPlanarGeometryPlanesCollection* before = new zvcdPlanarGeometryPlanesCollection(*welded);
    zvArray<int> localRemap;
    zvArray<int>& remap = remapOut ? *remapOut : localRemap;
    remap.clear();
    welded->weldPlanes(&remap);
    // Rewrite against the planes as they were, then point back at the welded
    // ones; this geometry's reference on the welded collection is held here
    // meanwhile, the copy's own reference is given up last.
    before->addReference();
    m_planes = before;
    const bool complete = remap.getSize() >= before->getNumPlanes();
    ZV_ASSERT(0x3C5B8E13, complete, "the weld remap table is short");
    setPlanesCollection(welded, complete ? reinterpret_cast<const zvUint32*>(remap.begin()) : ZV_NULL);
    if (m_planes != welded)
    {
        // A refused table left the copy in place; the welded collection is the one to keep.
        setPlanesCollection(welded, ZV_NULL);
    }
    // The call above added a second reference to the welded collection for this geometry, so the
    // one held since the start is given up and its count ends unchanged. The copy has already lost
    // the reference m_planes had on it and now loses its last.
    welded->removeReference();
    before->removeReference();
    return ZV_SUCCESS;
}

// Shifts the stored ids by a fixed amount, leaving the collection itself alone. The checked marks
// are cleared first because they belong to the old ids.
void zvcdPlanarGeometry::offsetPlaneIds(int offset)
{
    if (m_vertices)
    {
        m_vertices->clearChecked();
    }
    forEachPlaneWord(*m_polys,
                     [&](Polygon& polygon, int k)
                     {
                         const zvUint32 id = planeOf(polygon, k);
                         if (id == kIndexMask)
                         {
                             zvHandleUtil::reportInvalid();
                             return true;
                         }
                         // The first NUM_BOUNDS planes keep their ids whatever the offset. The
                         // flag is masked out for this test only.
                         if ((id & ~kFlip) >= zvUint32(zvcdPlanarGeometryPlanesCollection::NUM_BOUNDS))
                         {
                             // A negative offset works through unsigned wrap-around: -3 lowers the
                             // id by 3. The mask cuts off what lies outside the payload.
                             setPlaneOf(polygon, k, (id + zvUint32(offset)) & PAYLOAD_MASK);
                         }
                         return true;
                     });
}

// True when each plane index lies within the collection. Without a collection the limit is 0, so
// the first polygon already fails, while a geometry without polygons passes.
bool zvcdPlanarGeometry::checkPlaneIds() const
{
    const zvUint32 numPlanes = m_planes ? zvUint32(m_planes->getNumPlanes()) : 0;
    bool valid = true;
    forEachPlaneWord(*m_polys,
                     [&](const Polygon& polygon, int k)
                     {
                         const zvUint32 id = planeOf(polygon, k);
                         if (id == kIndexMask)
                         {
                             zvHandleUtil::reportInvalid();
                         }
                         valid = (id & ~kFlip) < numPlanes;
                         return valid;
                     });
    return valid;
}

// Only sets bits and never clears them, so one field can gather the planes of several geometries.
// It must be sized beforehand; an index beyond its end is left out.
void zvcdPlanarGeometry::collectUsedPlanes(zvBitField& usedPlanesOut) const
{
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        const Polygon polygon = m_polys->getPolygon(id);
        const int n = m_polys->getNumBoundaryPlanes(id);
        for (int k = -1; k < n; k++)
        {
            const zvUint32 planeId = planeOf(polygon, k);
            if (planeId == kIndexMask)
            {
                zvHandleUtil::reportInvalid();
                continue;
            }
            // Both directions of a plane share one bit: id 5, flipped or not, sets bit 5.
            const int index = int(planeId & kIndexMask);
            const bool inRange = index < usedPlanesOut.getSize();
            ZV_ASSERT(0x149F6EFB, inRange, "m_storage.isBitInRange(index)");
            if (inRange)
            {
                usedPlanesOut.set(index);
            }
        }
    }
}

// Each polygon is read and written once, so a table that swaps ids works: with {1, 0}, material 0
// becomes 1 and 1 becomes 0.
void zvcdPlanarGeometry::remapMaterialIds(const zvArray<zvUint32>& remapTable)
{
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        Polygon polygon = m_polys->getPolygon(id);
        const zvUint32 m = polygon.getMaterialId();
        // A material outside the table, or without a new value, keeps its id.
        if (m >= zvUint32(remapTable.getSize()))
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            continue;
        }
        const zvUint32 v = remapTable[int(m)];
        ZV_ASSERT(0x6AD5C2F4, v != 0xFFFFFFFFu, "remapTable[poly.getMaterialId()] != 0xffffffff");
        // 0xFFFFFFFF marks an entry without a new value. With the table {2, 0xFFFFFFFF}, material
        // 0 becomes 2 and material 1 stays 1.
        if (v == 0xFFFFFFFFu)
        {
            continue;
        }
        ZV_ASSERT(0x1CF0DCAF, !(v & BLOCK_FLAGS_MASK), "!(mtlId & BLOCK_FLAGS_MASK)");
        polygon.setMaterialId(v & PAYLOAD_MASK);
    }
}

void zvcdPlanarGeometry::collectUsedMaterials(zvBitField& usedMaterialsOut) const
{
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        const zvUint32 m = m_polys->getPolygon(id).getMaterialId();
        // Skipped before the range test, so polygons without a material do not set off the
        // assertion. As with the planes, bits are added to what the field already holds.
        if (m >= kInvalidMaterial)
        {
            continue;
        }
        const bool inRange = m < zvUint32(usedMaterialsOut.getSize());
        ZV_ASSERT(0x149F6EFB, inRange, "m_storage.isBitInRange(index)");
        if (inRange)
        {
            usedMaterialsOut.set(int(m));
        }
    }
}

bool zvcdPlanarGeometry::hasPolygonsWithInvalidMaterial() const
{
    for (PolygonId id = m_polys->getFirstPolygonId(); id != 0; id = m_polys->getNextPolygonId(id))
    {
        // The same threshold as in collectUsedMaterials, so this finds exactly the polygons which
        // that method skips as having no material.
        if (m_polys->getPolygon(id).getMaterialId() >= kInvalidMaterial)
        {
            return true;
        }
    }
    return false;
}
