/*
 * Builds an operand's boundary geometry out of its sources' polygons, and trims the dangling
 * geometry against a solid. Sources are first copied into temporary geometries on the operand's
 * planes collection, then cut by the solid or by one flat solid per oriented plane, and the
 * surviving pieces are copied into a fresh geometry. The operand receives that geometry only after
 * the last step that can fail, so running out of memory leaves its members as they were. The
 * dangling filter differs: it edits its geometry in place. Polygons are grouped by keys made from
 * plane index and orientation, which also index the lists of plane solids.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarGeometryBooleanUtil.h>
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometrySimplifier.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarCsgOperand::PolygonId PolygonId;

    // Plane index times two, plus one for the flipped side. Plane 5 gives key 10 and flipped plane
    // 5 gives key 11, so n planes need 2 * n buckets and the two sides of a plane never share one.
    ZV_FORCE_INLINE zvUint32 orientedKey(zvUint32 planeId)
    {
        return 2 * (planeId & zvUint32(INVALID_PLANE_ID)) + ((planeId & zvUint32(FLIPPED_PLANE_FLAG)) ? 1 : 0);
    }

    // Drops the orientation but keeps the even numbering: plane 5 and flipped plane 5 both give
    // key 10. Merging uses this key, so coplanar pieces that face opposite ways land in the same
    // group.
    ZV_FORCE_INLINE zvUint32 unorientedKey(zvUint32 planeId)
    {
        return 2 * (planeId & zvUint32(INVALID_PLANE_ID));
    }

    /// The listed polygons by the oriented key of their support plane; keys
    /// at or above the bucket count are passed over. False when the heap
    /// refused a bucket its growth.
    bool bucketByPlane(const zvcdPlanarGeometry& geometry, const zvArray<PolygonId>& ids,
                       zvArray<zvArray<PolygonId>>& buckets)
    {
        zvcdPlanarGeometryPolygonCollection* polys = geometry.getPolygons();
        // Runs backwards, so each bucket holds its ids in the reverse of their order in the list.
        for (int i = ids.getSize() - 1; i >= 0; i--)
        {
            const zvUint32 p = polys->getPolygon(ids[i]).getSupportPlaneId();
            const bool valid = p != zvUint32(INVALID_PLANE_ID);
            ZV_ASSERT(0x2C61D0A1, valid, "m_value != (TYPE)INVALID_VALUE");
            const zvUint32 key = orientedKey(p);
            // The key is compared as unsigned before it is narrowed to an int index. A polygon on
            // a plane added after the buckets were sized is skipped here without counting as a
            // failure.
            if (valid && key < zvUint32(buckets.getSize()))
            {
                zvArray<PolygonId>& bucket = buckets[int(key)];
                // The push returns nothing to test, so an unchanged size is how a refused growth
                // is noticed.
                const int before = bucket.getSize();
                bucket.pushBack(ids[i]);
                if (bucket.getSize() == before)
                {
                    return false;
                }
            }
        }
        return true;
    }

    /// A geometry made whole, with its polygon and vertex stores; false for one the heap refused any of them.
    bool isWhole(const zvcdPlanarGeometry* g)
    {
        return g && g->getPolygons() && g->getVertices();
    }

    /// buckets of n empty lists, false when refused.
    bool takeBuckets(zvArray<zvArray<PolygonId>>& buckets, int n)
    {
        if (buckets.reserveExactly(n).isFailure())
        {
            return false;
        }
        buckets.setSizeUnchecked(n);
        return true;
    }

    // Keeps the plane key next to the id, so that sorting and walking the lists need no further
    // polygon lookups.
    struct KeyedPolygon
    {
        PolygonId m_id;
        zvUint32 m_key;
    };

    /// Unites newIds into idsInOut plane by plane: the pieces already there
    /// stay whole, and only the parts of the new ones they do not cover are
    /// added. A failure, with idsInOut as it was, when the heap refused room.
    zvResult mergeCoplanarPieces(zvcdPlanarGeometry* work, const zvArray<PolygonId>& newIds,
                                 zvArray<PolygonId>& idsInOut)
    {
        zvcdPlanarGeometryPolygonCollection* polys = work->getPolygons();
        zvArray<KeyedPolygon> added, kept;
        zvArray<PolygonId> merged, group;
        // All the room is requested before any work on the polygons, so the pushes below need no
        // checks of their own.
        if (added.reserveExactly(newIds.getSize()).isFailure() ||
            kept.reserveExactly(idsInOut.getSize()).isFailure() ||
            merged.reserve(newIds.getSize() + idsInOut.getSize()).isFailure() ||
            group.reserve(newIds.getSize() + idsInOut.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < newIds.getSize(); i++)
        {
            added.pushBack({newIds[i], unorientedKey(polys->getPolygon(newIds[i]).getSupportPlaneId())});
        }
        for (int i = 0; i < idsInOut.getSize(); i++)
        {
            kept.pushBack({idsInOut[i], unorientedKey(polys->getPolygon(idsInOut[i]).getSupportPlaneId())});
        }
        const auto less = [](const KeyedPolygon& x, const KeyedPolygon& y) { return x.m_key < y.m_key; };
        // Both lists are sorted by the same key so that the loop below can walk them side by side
        // and meet each plane once.
        zvAlgorithm::sort(added.begin(), added.getSize(), less);
        zvAlgorithm::sort(kept.begin(), kept.getSize(), less);
        int a = 0, b = 0;
        while (a < added.getSize() || b < kept.getSize())
        {
            // The smallest key still waiting in either list, or the other list's key once one has
            // run out. With kept keys 4, 10 and added keys 10, 12 the groups are 4 (one kept), 10
            // (one kept, one added) and 12 (one added).
            const zvUint32 key = b >= kept.getSize()              ? added[a].m_key
                                 : a >= added.getSize()           ? kept[b].m_key
                                 : kept[b].m_key < added[a].m_key ? kept[b].m_key
                                                                  : added[a].m_key;
            // group has room for every id, so its pushes cannot be refused.
            group.clear();
            for (; b < kept.getSize() && kept[b].m_key == key; b++)
            {
                group.pushBack(kept[b].m_id);
            }
            // Marks where the pieces already there end and the new ones begin. The kept ids must
            // be pushed first, because this count is all that tells the union which polygons stay
            // whole; it is 0 on a plane that only the new ids use.
            const int k = group.getSize();
            for (; a < added.getSize() && added[a].m_key == key; a++)
            {
                group.pushBack(added[a].m_id);
            }
            // merged is not cleared between groups: it gathers the result of every plane. Planes
            // with only kept pieces must go through here too, or their ids would be missing after
            // the swap.
            if (zvcdPlanarGeometryBooleanUtil::computeCoplanarUnion(work, group, k, merged).isFailure())
            {
                return ZV_FAILURE;
            }
        }
        // Swapped only after the last group has succeeded, which is what leaves idsInOut untouched
        // on a failure.
        idsInOut.swap(merged);
        return ZV_SUCCESS;
    }
} // namespace

// Each list entry owns one reference, which the caller must release. The index is the oriented
// key, so solidsOut[11] belongs to flipped plane 5. A null collection gives zero keys and shrinks
// the list to nothing.
zvResult zvcdPlanarCsgOperand::buildPlaneSolids(zvcdPlanarGeometry* boundary, const zvArray<PolygonId>& polygonIds,
                                                zvcdPlanarGeometryPlanesCollection* planes,
                                                zvArray<zvcdPlanarSolid*>& solidsOut)
{
    const int numKeys = planes ? 2 * planes->getNumPlanes() : 0;
    zvArray<zvArray<PolygonId>> buckets;
    // The lists' room is taken before any solid goes, so that a refusal leaves solidsOut as it was.
    if (!takeBuckets(buckets, numKeys) || !bucketByPlane(*boundary, polygonIds, buckets) ||
        solidsOut.reserveExactly(numKeys).isFailure())
    {
        ZV_WARN(0x5A17E0D8, "Out of memory sorting the boundary by plane: no plane's solid is built.");
        return ZV_FAILURE;
    }
    // A plane that fails does not stop the loop: the others still get their solids, and the
    // failure is returned at the end. The caller therefore has to release the entries on failure
    // as well.
    bool whole = true;
    // Entries beyond the new key count are about to be cut off by the resize, so their references
    // are given back first.
    for (int j = numKeys; j < solidsOut.getSize(); j++)
    {
        if (solidsOut[j])
        {
            solidsOut[j]->removeReference();
        }
    }
    const int old = solidsOut.getSize();
    solidsOut.setSizeUnchecked(numKeys);
    // New slots must be null before the loop below, which releases whatever it finds in a slot
    // before storing into it.
    for (int j = old; j < numKeys; j++)
    {
        solidsOut[j] = ZV_NULL;
    }
    zvcdPlanarGeometryPolygonCollection* polys = boundary->getPolygons();
    zvArray<PlaneId> bounds;
    for (int j = 0; j < numKeys; j++)
    {
        const zvArray<PolygonId>& bucket = buckets[j];
        if (bucket.isEmpty())
        {
            continue;
        }
        zvcdPlanarSolid* solid = new zvcdPlanarSolid(planes);
        if (solidsOut[j])
        {
            solidsOut[j]->removeReference();
        }
        // The list takes over the creation reference. Every failure path below must therefore both
        // release the solid and reset the slot to null, or the list would keep a dangling pointer.
        solidsOut[j] = solid;
        if (solid == ZV_NULL || solid->getNodes() == ZV_NULL)
        {
            // A solid refused its node store would build through a null one.
            ZV_WARN(0x5A17E0D2, "Out of memory building a plane's solid: the plane has none.");
            if (solid)
            {
                solid->removeReference();
                solidsOut[j] = ZV_NULL;
            }
            whole = false;
            continue;
        }
        // A lone polygon is convex, so the planes through its edges describe its area completely.
        // A quad gives four bounds. Its support plane is not among them, so the solid is unbounded
        // along the plane's normal and a coplanar polygon is cut only by the edges.
        if (bucket.getSize() == 1)
        {
            const int n = polys->getNumBoundaryPlanes(bucket[0]);
            if (bounds.reserveExactly(n).isFailure())
            {
                ZV_WARN(0x5A17E0D2, "Out of memory building a plane's solid: the plane has none.");
                solid->removeReference();
                solidsOut[j] = ZV_NULL;
                whole = false;
                continue;
            }
            bounds.setSizeUnchecked(n);
            for (int k = 0; k < n; k++)
            {
                bounds[k] = polys->getPolygon(bucket[0]).getBoundaryPlaneId(k);
            }
            if (solid->buildConvex(bounds.begin(), n).isFailure())
            {
                ZV_WARN(0x5A17E0D2, "Out of memory building a plane's solid: the plane has none.");
                solid->removeReference();
                solidsOut[j] = ZV_NULL;
                whole = false;
            }
            continue;
        }
        // Several polygons on one plane may form a concave or disconnected area, which a single
        // convex solid cannot express. They are turned into a vertex geometry and the solid is
        // built from all of them together.
        zvcdVertexGeometry* vertices = zvcdVertexGeometry::createFromPlanarGeometry(*boundary, bucket);
        if (vertices == ZV_NULL)
        {
            // Refused (and reported): the plane has no solid, as a plane without polygons.
            solid->removeReference();
            solidsOut[j] = ZV_NULL;
            whole = false;
            continue;
        }
        // The bucket holds at least two polygons at this point, so an empty id list can be treated
        // as a failure and not as a plane without area.
        zvArray<zvUint32> vIds;
        // A construction refused comes back empty (and reported), which would build no solid for the plane.
        if (vertices->collectAllPolygons(vIds).isFailure() || vIds.isEmpty() ||
            zvcdPlanarGeometrySimplifier::buildSolidFromPolygons(boundary, vertices, vIds, solid).isFailure())
        {
            ZV_WARN(0x5A17E0D2, "Out of memory building a plane's solid: the plane has none.");
            vertices->removeReference();
            solid->removeReference();
            solidsOut[j] = ZV_NULL;
            whole = false;
            continue;
        }
        vertices->removeReference();
    }
    return whole ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvcdPlanarCsgOperand::selectPolygonsInPlaneSolids(const zvArray<PolygonId>& polygonIds,
                                                           zvArray<PolygonId>& polygonIdsOut,
                                                           zvcdPlanarGeometry* geometry,
                                                           const zvArray<zvcdPlanarSolid*>& planeSolids)
{
    // The output is cleared before the input is read, so the two arguments must be different
    // lists.
    polygonIdsOut.clear();
    zvArray<zvArray<PolygonId>> buckets;
    // There are as many buckets as plane solids. That pairs bucket j with solid j and drops
    // polygons whose key lies past the end of the solids.
    if (!takeBuckets(buckets, planeSolids.getSize()) || !bucketByPlane(*geometry, polygonIds, buckets))
    {
        ZV_WARN(0x5A17E0D9, "Out of memory selecting polygons in the planes' solids: none is selected.");
        return ZV_FAILURE;
    }
    zvArray<PolygonId> inside, boundary, outside;
    for (int j = 0; j < buckets.getSize(); j++)
    {
        const zvcdPlanarSolid* solid = planeSolids[j];
        // Without a usable solid the boundary has no area on this oriented plane, so its polygons
        // are left out. This is also why a polygon facing the other way than the boundary is not
        // selected.
        if (buckets[j].isEmpty() || solid == ZV_NULL || !solid->isValid())
        {
            continue;
        }
        zvcdPlanarSolid::ArrayMgr* arrays = new zvcdPlanarSolid::ArrayMgr();
        // A store refused its first words gives no block, and the classification would lose polygons.
        if (arrays == ZV_NULL || arrays->getStorageSize() == 0)
        {
            if (arrays)
            {
                arrays->removeReference();
            }
            polygonIdsOut.clear();
            ZV_WARN(0x5A17E0D9, "Out of memory selecting polygons in the planes' solids: none is selected.");
            return ZV_FAILURE;
        }
        // Polygons that straddle the solid's edges are cut, and the pieces are added to geometry
        // itself. The selected ids can therefore name polygons that were not in polygonIds.
        const zvResult classified =
            solid->classifyPolygons(geometry, solid->getRootNodeId(), buckets[j], inside, boundary, outside, *arrays);
        arrays->removeReference();
        // Earlier planes' results are discarded too, so a caller never sees a partial selection.
        if (classified.isFailure() || polygonIdsOut.reserve(polygonIdsOut.getSize() + inside.getSize()).isFailure())
        {
            polygonIdsOut.clear();
            ZV_WARN(0x5A17E0D9, "Out of memory selecting polygons in the planes' solids: none is selected.");
            return ZV_FAILURE;
        }
        // Only the inside part is taken: the polygons lie across the solid, whose bounds are the
        // edges of the covered area, so inside means covered by the boundary.
        polygonIdsOut.append(inside.begin(), inside.getSize());
    }
    return ZV_SUCCESS;
}

void zvcdPlanarCsgOperand::buildGeometry(bool useSolid, bool mergeCoplanar)
{
    // An existing geometry is never overwritten here; a caller that wants a rebuild has to clear
    // it first.
    const bool ok = !getGeometry() && getSolid();
    ZV_ASSERT(0x2C61D0A2, ok, "!getGeometry() && getSolid()");
    if (!ok)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtBuild geometry");
    zvcdPlanarGeometryPlanesCollection* planes = getPlanesCollection();
    // Collects the pieces of all sources. Cutting and merging can leave polygons in it that no
    // list names any more, so it is never stored itself: only the collected ids are copied into
    // the final geometry.
    zvcdPlanarGeometry* work = new zvcdPlanarGeometry(planes, 0, ZV_NULL);
    zvArray<PolygonId> collected;
    zvArray<zvcdPlanarSolid*> planeSolids;
    // A plane's solid or selection refused would drop that plane's polygons from the geometry unsaid.
    bool refused = !isWhole(work);
    if (!useSolid && !refused)
    {
        zvcdConvexCellsTree3D* tree = m_regions;
        // Cached regions will do only if they have connectivity. The extra reference lets the
        // release further down treat a borrowed tree and a temporary one alike.
        if (tree && tree->hasConnectivity())
        {
            tree->addReference();
        }
        else
        {
            // The temporary tree takes the place of the missing regions for this call only;
            // m_regions is not changed.
            zvcdPlanarGeometry* cellsGeometry = new zvcdPlanarGeometry(planes, 0, ZV_NULL);
            tree = isWhole(cellsGeometry) ? new zvcdConvexCellsTree3D(cellsGeometry, true) : ZV_NULL;
            if (cellsGeometry)
            {
                cellsGeometry->removeReference();
            }
            if (tree && (tree->getCells() == ZV_NULL || !tree->buildFromSolid(m_solid)))
            {
                // A tree short of cells would give part of the boundary.
                tree->removeReference();
                tree = ZV_NULL;
            }
        }
        zvcdPlanarGeometry* boundary = tree ? new zvcdPlanarGeometry(planes, 0, ZV_NULL) : ZV_NULL;
        refused = !isWhole(boundary);
        if (!refused)
        {
            zvArray<zvUint32> cells;
            zvArray<PolygonId> boundaryIds;
            // The chain runs from the solid cells, to the polygons on their outer boundary, to one
            // solid per oriented plane. These extracted polygons serve only as a stencil; the
            // final polygons come from the sources.
            refused = tree->collectSolidLeafCells(cells).isFailure() ||
                      tree->extractBoundaryPolygons(cells, boundary, boundaryIds).isFailure() ||
                      buildPlaneSolids(boundary, boundaryIds, planes, planeSolids).isFailure();
        }
        if (boundary)
        {
            boundary->removeReference();
        }
        if (tree)
        {
            tree->removeReference();
        }
    }

    // Read before the sources are brought in. Mapping a source from another collection may add
    // planes, and a support plane that is new here cannot carry this solid's boundary. With 20
    // planes, a source polygon whose support maps to index 20 is not taken.
    const zvUint32 numPlanes = zvUint32(planes->getNumPlanes());
    zvArray<PolygonId> ids, kept, newIds, inside, boundaryIds, outside;
    zvArray<zvUint32> scratch;
    for (int i = 0; i < m_geomSources.getSize() && !refused; i++)
    {
        zvcdPlanarGeometry* source = new zvcdPlanarGeometry(planes, 0, ZV_NULL);
        if (!isWhole(source))
        {
            if (source)
            {
                source->removeReference();
            }
            refused = true;
            break;
        }
        ids.clear();
        refused = appendSourcePolygons(i, source, numPlanes, ids, scratch).isFailure();
        // Must be emptied for each source: with an invalid solid or no ids nothing below fills it,
        // and the previous source's ids would be applied to the wrong geometry.
        kept.clear();
        if (!refused && useSolid)
        {
            if (m_solid->isValid() && !ids.isEmpty())
            {
                zvcdPlanarSolid::ArrayMgr* arrays = new zvcdPlanarSolid::ArrayMgr();
                // kept is passed in the place of the boundary list, so only the parts lying on the
                // solid's surface survive; inside and outside parts are ignored.
                refused =
                    arrays == ZV_NULL || arrays->getStorageSize() == 0 ||
                    m_solid->classifyPolygons(source, m_solid->getRootNodeId(), ids, inside, kept, outside, *arrays)
                        .isFailure();
                if (arrays)
                {
                    arrays->removeReference();
                }
            }
        }
        else if (!refused)
        {
            refused = selectPolygonsInPlaneSolids(ids, kept, source, planeSolids).isFailure();
        }
        newIds.clear();
        // The ids in kept belong to source, while newIds are the ids of the copies in work.
        // Everything after this line must use newIds.
        refused = refused || work->appendPolygonsFrom(*source, kept, false, newIds, 0).isFailure();
        if (refused)
        {
            source->removeReference();
            break;
        }
        if (mergeCoplanar)
        {
            // The order of the sources matters: a piece collected earlier stays whole, and a later
            // source adds only what is still uncovered. If sources 0 and 1 cover the same square,
            // the result shows source 0 there.
            refused = mergeCoplanarPieces(work, newIds, collected).isFailure();
        }
        else if (collected.reserve(collected.getSize() + newIds.getSize()).isFailure())
        {
            refused = true;
        }
        else
        {
            collected.append(newIds.begin(), newIds.getSize());
        }
        source->removeReference();
    }

    if (refused)
    {
        ZV_WARN(0x5A17E0DA, "Out of memory building the operand's geometry: it has none.");
    }
    else
    {
        zvcdPlanarGeometry* result = new zvcdPlanarGeometry(planes, 0, ZV_NULL);
        zvArray<PolygonId> resultIds;
        if (isWhole(result) && result->appendPolygonsFrom(*work, collected, false, resultIds, 0).isSuccess())
        {
            setGeometry(result);
        }
        else
        {
            ZV_WARN(0x5A17E0DA, "Out of memory building the operand's geometry: it has none.");
        }
        if (result)
        {
            result->removeReference();
        }
    }
    ZV_TIMER_END();
    if (work)
    {
        work->removeReference();
    }
    // Entries are null for planes without a solid, and the list may be partly filled after a
    // failure, so each one is tested.
    for (zvcdPlanarSolid* s : planeSolids)
    {
        if (s)
        {
            s->removeReference();
        }
    }
}

// Unlike buildGeometry, this may run while the operand has a geometry, which it replaces. The old
// geometry stays readable as a source until the swap at the end.
zvResult zvcdPlanarCsgOperand::buildCutoutGeometry(PolygonsManager& polygonsManager,
                                                   ArrayMgrsManager& arrayMgrsManager,
                                                   const zvcdPlanarSolid* cutoutSolid, int numMaterialIds)
{
    const bool hasSolid = getSolid() != ZV_NULL;
    ZV_ASSERT(0x2C61D0A3, hasSolid, "getSolid()");
    const bool samePlanes = cutoutSolid && cutoutSolid->getPlanesCollection() == getPlanesCollection();
    ZV_ASSERT(0x2C61D0A4, samePlanes, "cutoutSolid->getPlanesCollection() == getPlanesCollection()");
    if (!hasSolid || !samePlanes)
    {
        return ZV_FAILURE;
    }
    ZV_TIMER_BEGIN("TtBuildGeometry");
    zvcdPlanarGeometryPlanesCollection* planes = getPlanesCollection();
    const zvUint32 numPlanes = zvUint32(planes->getNumPlanes());
    zvcdPlanarGeometry* result = new zvcdPlanarGeometry(planes, 0, ZV_NULL);
    bool refused = result == ZV_NULL || result->getPolygons() == ZV_NULL || result->getVertices() == ZV_NULL;
    // For an invalid solid, or one whose root is already an outside leaf, there is nothing to cut.
    // The work is skipped without a failure, and the operand ends up with an empty geometry.
    const zvcdPlanarSolid::Node* root = m_solid->isValid() ? m_solid->getNode(m_solid->getRootNodeId()) : ZV_NULL;
    if (!refused && root && root->m_typeAndFlags != zvcdPlanarSolid::NODE_TYPE_OUT)
    {
        zvArray<PolygonId> idsA, idsB, listIn, listOn, listOut, newIds;
        zvArray<zvUint32> scratch;
        ZV_TIMER_BEGIN("TtSelectPlanesAndPolys");
        zvcdPlanarGeometryPolygonCollection* polysA = ZV_NULL;
        // The working polygons live in pooled stores, wrapped in a geometry that shares the store
        // and the planes. Store and wrapper are held by separate references, so both are released
        // after the passes.
        polygonsManager.getCollection(polysA);
        zvcdPlanarGeometry* geomA = polysA ? zvcdPlanarGeometry::createShared(planes, polysA, ZV_NULL) : ZV_NULL;
        refused = geomA == ZV_NULL || appendSourcePolygons(0, geomA, numPlanes, idsA, scratch).isFailure();
        zvcdPlanarGeometryPolygonCollection* polysB = ZV_NULL;
        zvcdPlanarGeometry* geomB = ZV_NULL;
        if (!refused)
        {
            polygonsManager.getCollection(polysB);
            geomB = polysB ? zvcdPlanarGeometry::createShared(planes, polysB, ZV_NULL) : ZV_NULL;
            // A second source is optional: without it idsB stays empty and the second pass adds
            // nothing.
            refused = geomB == ZV_NULL ||
                      (m_geomSources.getSize() > 1 && appendSourcePolygons(1, geomB, numPlanes, idsB, scratch).isFailure());
        }
        ZV_TIMER_END();

        zvcdPlanarSolid::ArrayMgr* arrays = ZV_NULL;
        const auto classify = [&](const zvcdPlanarSolid* solid, zvcdPlanarGeometry* geometry,
                                  const zvArray<PolygonId>& ids, zvArray<PolygonId>& in, zvArray<PolygonId>& on,
                                  zvArray<PolygonId>& out, zvArray<PolygonId>& clipped)
        {
            // A single inside leaf means the solid is one intersection of half-spaces and
            // therefore convex, so plain clipping replaces the classification. Its result goes
            // straight into clipped, which the caller binds to the list it keeps.
            if (solid->countNodesOfType(zvcdPlanarSolid::NODE_TYPE_IN) == 1)
            {
                return solid->clipPolygonsToInside(geometry, ids, clipped).isSuccess();
            }
            // Fetched on first use, so two convex solids never take a store from the pool. If both
            // passes classify, they share it, and the reset below clears the first pass's blocks.
            if (arrays == ZV_NULL)
            {
                arrayMgrsManager.getCollection(arrays);
            }
            if (arrays == ZV_NULL)
            {
                return false;
            }
            arrays->reset();
            // An invalid solid or an empty id list counts as success and writes nothing, which is
            // right only because the caller clears the lists before each pass.
            return !solid->isValid() || ids.isEmpty() ||
                   solid->classifyPolygons(geometry, solid->getRootNodeId(), ids, in, on, out, *arrays).isSuccess();
        };
        // Source 0's part inside the cutout, then source 1's on the operand's boundary.
        for (int pass = 0; pass < 2 && !refused; pass++)
        {
            const bool first = pass == 0;
            zvcdPlanarGeometry* geometry = first ? geomA : geomB;
            // An alias of the inside list in the first pass and of the boundary list in the
            // second, so both ways through classify leave the wanted ids in it.
            zvArray<PolygonId>& kept = first ? listIn : listOn;
            listIn.clear();
            listOn.clear();
            listOut.clear();
            if (first)
            {
                ZV_TIMER_BEGIN("TtClassify1");
            }
            else
            {
                ZV_TIMER_BEGIN("TtClassify2");
            }
            const zvcdPlanarSolid* solid = first ? cutoutSolid : m_solid;
            refused = !classify(solid, geometry, first ? idsA : idsB, listIn, listOn, listOut, kept);
            ZV_TIMER_END();
            if (!refused)
            {
                ZV_TIMER_BEGIN("TtAppendPolys");
                refused = result->appendPolygonsFrom(*geometry, kept, false, newIds, 0).isFailure();
                ZV_TIMER_END();
            }
        }
        zvcdPlanarRefs::release(arrays);
        zvcdPlanarRefs::release(geomB);
        zvcdPlanarRefs::release(polysB);
        zvcdPlanarRefs::release(geomA);
        zvcdPlanarRefs::release(polysA);
    }
    // The sources are replaced only once the new one is stored (none for no materials, as addGeomSource).
    zvArray<GeomSource> sources;
    if (!refused && numMaterialIds >= 1)
    {
        sources.pushBack(GeomSource(result, numMaterialIds, false));
        refused = sources.getSize() != 1;
    }
    // Neither the geometry nor the sources have been touched up to this point, so giving back the
    // new geometry is all the undoing the operand needs.
    if (refused)
    {
        zvcdPlanarRefs::release(result);
        ZV_TIMER_END();
        ZV_WARN(0x5A17E0E6, "Out of memory building the cut-out geometry: the operand keeps the geometry it had.");
        return ZV_FAILURE;
    }
    // No step from here on reports a refusal. The swap hands the old sources to the local array,
    // which drops them on return, and the last release gives up only this function's own
    // reference.
    setGeometry(result);
    m_geomSources.swap(sources);
    result->removeReference();
    ZV_TIMER_END();
    return ZV_SUCCESS;
}

// Edits the dangling geometry in place and does not copy it. Operand assignment shares members, so
// any other operand holding the same geometry sees the filtered polygons too.
void zvcdPlanarCsgOperand::filterDanglingGeometry(bool enabled, bool keepOutside, const zvcdPlanarSolid* solid)
{
    if (!enabled || m_danglingGeometry == ZV_NULL || solid == ZV_NULL || !solid->isValid())
    {
        return;
    }
    zvArray<PolygonId> ids, inside, boundary, outside;
    // Taken before the classification, this list is also the record of the original polygons that
    // the failure path restores from.
    if (m_danglingGeometry->collectAllPolygons(ids).isFailure())
    {
        ZV_WARN(0x5A17E1A5, "Out of memory filtering the dangling geometry: it is kept whole.");
        return;
    }
    if (ids.isEmpty())
    {
        return;
    }
    zvcdPlanarSolid::ArrayMgr* arrays = new zvcdPlanarSolid::ArrayMgr();
    const bool classified =
        arrays &&
        solid->classifyPolygons(m_danglingGeometry, solid->getRootNodeId(), ids, inside, boundary, outside, *arrays)
            .isSuccess();
    if (arrays)
    {
        arrays->removeReference();
    }
    if (!classified)
    {
        // The pieces a classification cut stay in the geometry: only the polygons it had are kept.
        m_danglingGeometry->keepPolygons(ids);
        ZV_WARN(0x5A17E1A5, "Out of memory filtering the dangling geometry: it is kept whole.");
        return;
    }
    // Neither choice includes the boundary list, which is how polygons on the solid's surface are
    // dropped in both modes. If the chosen list is empty, the geometry object stays in the member
    // and is not replaced by null.
    zvArray<PolygonId>& keep = keepOutside ? outside : inside;
    if (keep.getSize() > 1)
    {
        // The ids come out as the classification produced them, with cut pieces among them, so
        // they are put in ascending order before being handed on. One id or none needs no sorting.
        zvAlgorithm::sort(keep.begin(), keep.getSize(), [](PolygonId x, PolygonId y) { return x < y; });
    }
    m_danglingGeometry->keepPolygons(keep);
}
