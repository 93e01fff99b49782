/*
 * Holds one operand of a planar CSG operation in several forms at once: a boundary geometry, a
 * dangling geometry, a solid tree and a convex-cell tree of regions, plus the source geometries
 * its polygons came from. The forms refer to planes by index, so solid, geometry and regions have
 * to share one planes collection, which the setters and checkInvariants test. Regions are a cache:
 * getOrCreateRegions builds them from the solid, and rebuildSolidFromBoundary drops them once the
 * solid is replaced. Members are counted references, stored through assign, which adds a
 * reference, or assignNew, which takes over the one a new object starts with. Operations that may
 * run out of memory build their result aside and store it when whole, or report and leave a null.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>

#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cstring>
#include <unordered_map>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarCsgOperand Operand;

    using zvcdPlanarCsgReferences::assign;
    using zvcdPlanarCsgReferences::assignNew;

    // Gives null both for absent regions and for regions without a geometry. In the checks below,
    // regions without a geometry therefore count as disagreeing with a solid that has planes.
    zvcdPlanarGeometryPlanesCollection* planesOf(const zvcdConvexCellsTree3D* regions)
    {
        return regions && regions->getGeometry() ? regions->getGeometry()->getPlanesCollection() : ZV_NULL;
    }

    /// The index of every source plane in planes (flipped when it faces the
    /// other way), INVALID_PLANE_ID for a plane planes lacks.
    /// False when the heap refused the map its room.
    bool mapPlanes(const zvcdPlanarGeometryPlanesCollection& source, const zvcdPlanarGeometryPlanesCollection& planes,
                   zvArray<zvUint32>& mapOut)
    {
        // The four integer plane coefficients, compared bit for bit. Two equations that describe
        // the same plane at different scales are different keys, so only exactly equal equations
        // are matched.
        struct Key
        {
            zvInt64 e[4];
            bool operator==(const Key& o) const { return std::memcmp(e, o.e, sizeof(e)) == 0; }
        };
        // Mixes the four coefficients one after the other, so their order matters. A collision
        // costs only time, because Key's comparison decides the match.
        struct Hash
        {
            size_t operator()(const Key& k) const
            {
                zvUint64 h = 1469598103934665603ull;
                for (zvInt64 v : k.e)
                {
                    h = (h ^ zvUint64(v)) * 1099511628211ull;
                }
                return size_t(h);
            }
        };
        // Filled from the last plane to the first, so the lowest index wins among equal planes:
        // with the same equation at 7 and 2, index[k] is first 7 and is then overwritten with 2.
        std::unordered_map<Key, zvUint32, Hash> index;
        for (int i = planes.getNumPlanes() - 1; i >= 0; i--)
        {
            Key k;
            std::memcpy(k.e, planes.getPlane(i).m_iEqn, sizeof(k.e));
            index[k] = zvUint32(i);
        }
        mapOut.setSize(source.getNumPlanes());
        // A size that did not change as asked is how a refused allocation shows here; writing the
        // entries below would then run past the storage.
        if (mapOut.getSize() != source.getNumPlanes())
        {
            return false;
        }
        for (int i = 0; i < source.getNumPlanes(); i++)
        {
            const Plane& p = source.getPlane(i);
            Plane q;
            // The opposite equation is prepared for the second lookup. The plane as it stands is
            // tried first, so a plane present in both orientations maps to the unflipped one.
            q.setOpposite(p);
            Key k, o;
            std::memcpy(k.e, p.m_iEqn, sizeof(k.e));
            std::memcpy(o.e, q.m_iEqn, sizeof(o.e));
            auto it = index.find(k);
            if (it != index.end())
            {
                mapOut[i] = it->second;
                continue;
            }
            it = index.find(o);
            // A source plane whose opposite sits at index 4 becomes 4 with FLIPPED_PLANE_FLAG set,
            // so a reader has to mask the flag off before using the value as an index.
            mapOut[i] = it != index.end() ? (it->second | zvUint32(FLIPPED_PLANE_FLAG)) : zvUint32(INVALID_PLANE_ID);
        }
        return true;
    }
} // namespace

// Sources.

zvcdPlanarCsgOperand::GeomSource::GeomSource(const zvcdPlanarCsgOperand& operand, int numMaterialIds)
    : m_geometry(ZV_NULL), m_materialOffset(0), m_numMaterialIds(numMaterialIds), m_flipPolygons(0)
{
    // m_geometry is null before this call because assign gives up whatever the pointer held. The
    // source keeps the geometry the operand has now and does not follow a later setGeometry on the
    // operand.
    assign(m_geometry, operand.m_geometry);
}

// The material offset starts at 0 and is only a placeholder: addGeomSource works out the real one
// when the source joins an operand.
zvcdPlanarCsgOperand::GeomSource::GeomSource(zvcdPlanarGeometry* geometry, int numMaterialIds, bool flipPolygons)
    : m_geometry(ZV_NULL), m_materialOffset(0), m_numMaterialIds(numMaterialIds), m_flipPolygons(flipPolygons ? 1 : 0)
{
    assign(m_geometry, geometry);
}

// Shares the geometry and takes a reference of its own, so copies made while the source array
// grows can be destroyed independently.
zvcdPlanarCsgOperand::GeomSource::GeomSource(const GeomSource& other)
    : m_geometry(ZV_NULL), m_materialOffset(other.m_materialOffset), m_numMaterialIds(other.m_numMaterialIds),
      m_flipPolygons(other.m_flipPolygons)
{
    assign(m_geometry, other.m_geometry);
}

zvcdPlanarCsgOperand::GeomSource& zvcdPlanarCsgOperand::GeomSource::operator=(const GeomSource& other)
{
    assign(m_geometry, other.m_geometry);
    m_materialOffset = other.m_materialOffset;
    m_numMaterialIds = other.m_numMaterialIds;
    m_flipPolygons = other.m_flipPolygons;
    return *this;
}

zvcdPlanarCsgOperand::GeomSource::~GeomSource()
{
    assign(m_geometry, static_cast<zvcdPlanarGeometry*>(ZV_NULL));
}

// Swaps the geometry only. The material range and the flip flag stay, which lets appendSourcesFrom
// point an entry at a copy of its geometry without renumbering materials.
void zvcdPlanarCsgOperand::GeomSource::setGeometry(zvcdPlanarGeometry* geometry)
{
    assign(m_geometry, geometry);
}

// Construction and members.

zvcdPlanarCsgOperand::zvcdPlanarCsgOperand()
    : m_geometry(ZV_NULL), m_danglingGeometry(ZV_NULL), m_solid(ZV_NULL), m_regions(ZV_NULL)
{
}

// Gives up one reference per member; an object shared with another operand or with a GeomSource
// lives on until its last holder lets go.
zvcdPlanarCsgOperand::~zvcdPlanarCsgOperand()
{
    assign(m_regions, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
    assign(m_solid, static_cast<zvcdPlanarSolid*>(ZV_NULL));
    assign(m_geometry, static_cast<zvcdPlanarGeometry*>(ZV_NULL));
    m_geomSources.clearAndDeallocate();
    assign(m_danglingGeometry, static_cast<zvcdPlanarGeometry*>(ZV_NULL));
}

// Makes this operand share the other's objects instead of copying them, so a later change to a
// shared geometry shows in both. cloneFrom and copyFrom make separate copies.
zvcdPlanarCsgOperand& zvcdPlanarCsgOperand::operator=(const zvcdPlanarCsgOperand& other)
{
    if (&other == this)
    {
        return *this;
    }
    assign(m_geometry, other.m_geometry);
    assign(m_danglingGeometry, other.m_danglingGeometry);
    assign(m_solid, other.m_solid);
    m_geomSources = other.m_geomSources;
    assign(m_regions, other.m_regions);
    return *this;
}

// Asserts each rule and also returns the result, so callers can refuse to work on an inconsistent
// operand. An absent member agrees with everything, and the dangling geometry is not part of the
// test.
bool zvcdPlanarCsgOperand::checkInvariants() const
{
    const bool geometrySolid =
        !m_geometry || !m_solid || (m_geometry->getPlanesCollection() == m_solid->getPlanesCollection());
    ZV_ASSERT(0x3F10C2A1, geometrySolid,
              "!m_geometry || !m_solid || (m_geometry->getPlanesCollection() == m_solid->getPlanesCollection())");
    // The regions need a geometry object of their own: setPlanesCollection and offsetPlaneIds
    // visit both pointers, so a shared object would have its plane ids changed twice.
    const bool ownRegionsGeometry = !m_geometry || !m_regions || (m_geometry != m_regions->getGeometry());
    ZV_ASSERT(0x3F10C2A2, ownRegionsGeometry, "!m_geometry || !m_regions || (m_geometry != m_regions->getGeometry())");
    const bool solidRegions = !m_solid || !m_regions || (m_solid->getPlanesCollection() == planesOf(m_regions));
    ZV_ASSERT(0x3F10C2A3, solidRegions,
              "!m_solid || !m_regions || (m_solid->getPlanesCollection() == "
              "m_regions->getGeometry()->getPlanesCollection())");
    return geometrySolid && ownRegionsGeometry && solidRegions;
}

zvcdPlanarGeometry* zvcdPlanarCsgOperand::getGeometry() const
{
    ZV_ASSERT(0x3F10C2A4, !m_regions || !m_solid || planesOf(m_regions) == m_solid->getPlanesCollection(),
              "!m_regions || !m_solid || m_regions->getGeometry()->getPlanesCollection() == "
              "m_solid->getPlanesCollection()");
    ZV_ASSERT(0x3F10C2A5,
              !m_geometry || !m_solid || m_geometry->getPlanesCollection() == m_solid->getPlanesCollection(),
              "!m_geometry|| !m_solid || m_geometry->getPlanesCollection() == m_solid->getPlanesCollection()");
    return m_geometry;
}

// A geometry on other planes than the solid's is refused and the old one stays. Null is accepted,
// which is how the member is cleared. To move to another collection, use setPlanesCollection,
// which moves the members together.
void zvcdPlanarCsgOperand::setGeometry(zvcdPlanarGeometry* geometry)
{
    const bool ok = !geometry || !m_solid || geometry->getPlanesCollection() == m_solid->getPlanesCollection();
    ZV_ASSERT(0x3F10C2A6, ok, "!geom || !m_solid || geom->getPlanesCollection() == m_solid->getPlanesCollection()");
    if (ok)
    {
        assign(m_geometry, geometry);
    }
}

// Takes the geometry without comparing planes. The caller has to supply one on the operand's
// collection, because setPlanesCollection applies the same remap to it and getGeometryWithDangling
// merges it by plain plane ids.
void zvcdPlanarCsgOperand::setDanglingGeometry(zvcdPlanarGeometry* geometry)
{
    assign(m_danglingGeometry, geometry);
}

zvcdPlanarSolid* zvcdPlanarCsgOperand::getSolid() const
{
    // Called for its two assertions; the returned geometry is not needed.
    getGeometry();
    return m_solid;
}

// Tested against the geometry only. When the solid changes, regions built from the previous one
// are not dropped here, so the caller replaces or clears them.
void zvcdPlanarCsgOperand::setSolid(zvcdPlanarSolid* solid)
{
    const bool ok = !m_geometry || !solid || m_geometry->getPlanesCollection() == solid->getPlanesCollection();
    ZV_ASSERT(0x3F10C2A7, ok,
              "!m_geometry || !solid || m_geometry->getPlanesCollection() == solid->getPlanesCollection()");
    if (ok)
    {
        assign(m_solid, solid);
    }
}

zvcdConvexCellsTree3D* zvcdPlanarCsgOperand::getRegions() const
{
    ZV_ASSERT(0x3F10C2A4, !m_regions || !m_solid || planesOf(m_regions) == m_solid->getPlanesCollection(),
              "!m_regions || !m_solid || m_regions->getGeometry()->getPlanesCollection() == "
              "m_solid->getPlanesCollection()");
    return m_regions;
}

// Regions are compared with the solid through their cells' geometry. Null clears the cache, and
// getOrCreateRegions can then build it again from the solid.
void zvcdPlanarCsgOperand::setRegions(zvcdConvexCellsTree3D* regions)
{
    const bool ok = !regions || !m_solid || planesOf(regions) == m_solid->getPlanesCollection();
    ZV_ASSERT(0x3F10C2A8, ok,
              "!regions || !m_solid || regions->getGeometry()->getPlanesCollection() == "
              "m_solid->getPlanesCollection()");
    if (ok)
    {
        assign(m_regions, regions);
    }
}

// The solid's collection comes first, then the geometry's, then the regions'. An operand with none
// of the three gives null, even if it has a dangling geometry. The pointer is borrowed: no
// reference is added for the caller.
zvcdPlanarGeometryPlanesCollection* zvcdPlanarCsgOperand::getPlanesCollection() const
{
    checkInvariants();
    if (m_solid)
    {
        return m_solid->getPlanesCollection();
    }
    if (m_geometry)
    {
        return m_geometry->getPlanesCollection();
    }
    return planesOf(m_regions);
}

// Plane ids.

zvResult zvcdPlanarCsgOperand::setPlanesCollection(zvcdPlanarGeometryPlanesCollection* planes, const zvArray<int>* remap)
{
    // Tested before anything moves, since one remap can only be right for members that start on
    // the same collection.
    if (!checkInvariants())
    {
        return ZV_FAILURE;
    }
    zvArray<zvUint32> table;
    zvArray<int> solidTable;
    // The remap is needed in two forms, unsigned for the geometries and signed for the solid. Both
    // copies are made and their sizes checked first, so a refused allocation returns while the
    // members are still untouched.
    if (remap)
    {
        table.setSize(remap->getSize());
        solidTable = *remap;
        if (table.getSize() != remap->getSize() || solidTable.getSize() != remap->getSize())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < remap->getSize(); i++)
        {
            table[i] = zvUint32((*remap)[i]);
        }
    }
    // Without a remap the geometries get null and their plane ids are meant to stay as they are,
    // so the new collection must hold the same planes at the same indices.
    const zvUint32* t = remap ? table.begin() : ZV_NULL;
    zvcdPlanarGeometry* geometries[3] = {m_geometry, m_danglingGeometry,
                                         m_regions ? m_regions->getGeometry() : ZV_NULL};
    for (zvcdPlanarGeometry* g : geometries)
    {
        if (g)
        {
            g->setPlanesCollection(planes, t);
        }
    }
    if (m_solid)
    {
        m_solid->setPlanesCollection(planes, remap ? &solidTable : ZV_NULL, false);
    }
    return ZV_SUCCESS;
}

// Shifts the plane ids in every form by the same delta, so that they keep agreeing with each
// other. The collection itself is not changed: with a delta of 10, id 3 becomes 13, and the caller
// has to provide a collection where plane 3 now sits at 13.
void zvcdPlanarCsgOperand::offsetPlaneIds(int delta)
{
    if (!checkInvariants())
    {
        return;
    }
    zvcdPlanarGeometry* geometries[3] = {m_geometry, m_danglingGeometry,
                                         m_regions ? m_regions->getGeometry() : ZV_NULL};
    for (zvcdPlanarGeometry* g : geometries)
    {
        if (g)
        {
            g->offsetPlaneIds(delta);
        }
    }
    if (m_solid)
    {
        m_solid->offsetPlaneIds(delta);
    }
}

// The bits of all forms gather in one field, so the caller passes it cleared and large enough for
// every plane index of the collection.
void zvcdPlanarCsgOperand::markUsedPlanes(zvBitField& usedPlanes) const
{
    const zvcdPlanarGeometry* geometries[3] = {m_geometry, m_danglingGeometry,
                                               m_regions ? m_regions->getGeometry() : ZV_NULL};
    for (const zvcdPlanarGeometry* g : geometries)
    {
        if (g)
        {
            g->collectUsedPlanes(usedPlanes);
        }
    }
    if (m_solid)
    {
        m_solid->markUsedPlanes(usedPlanes);
    }
}

void zvcdPlanarCsgOperand::removeUnusedPlanes()
{
    // Borrowed from a member. The extra reference taken below keeps the collection alive once the
    // members have moved to the parked copy, which may release the last reference they held.
    zvcdPlanarGeometryPlanesCollection* planes = getPlanesCollection();
    if (planes == ZV_NULL)
    {
        return;
    }
    const int numPlanes = planes->getNumPlanes();
    zvBitField used(numPlanes, 0);
    markUsedPlanes(used);
    // Park the members on a copy while the shared collection loses planes.
    zvcdPlanarGeometryPlanesCollection* parked = new zvcdPlanarGeometryPlanesCollection(*planes);
    planes->addReference();
    // No remap is needed here, because the parked copy has the planes in the same order and each
    // id still means the same plane.
    setPlanesCollection(parked, ZV_NULL);
    // removePlanes wants the complement of what was marked. With 10 planes of which 3 and 7 are
    // not used, only bits 3 and 7 are set here.
    zvBitField unused(numPlanes, 0);
    for (int i = 0; i < numPlanes; i++)
    {
        if (!used.get(i))
        {
            unused.set(i);
        }
    }
    zvArray<int> remap;
    planes->removePlanes(unused, &remap);
    // Brings the members back and translates their ids through the table that removePlanes filled;
    // without it they would point at the old positions.
    setPlanesCollection(planes, &remap);
    planes->removeReference();
    parked->removeReference();
}

// Sources.

zvcdPlanarCsgOperand::GeomSource* zvcdPlanarCsgOperand::addGeomSource(const GeomSource& source)
{
    // A source needs a geometry and at least one material id. Null is also returned for a
    // duplicate, so a null result does not by itself mean that memory ran out.
    if (source.m_geometry == ZV_NULL || source.m_numMaterialIds < 1)
    {
        return ZV_NULL;
    }
    for (int i = m_geomSources.getSize() - 1; i >= 0; i--)
    {
        // The same geometry may be listed twice if one entry is flipped and the other is not; only
        // a match in both counts as a duplicate.
        if (m_geomSources[i].m_geometry == source.m_geometry &&
            m_geomSources[i].m_flipPolygons == source.m_flipPolygons)
        {
            return ZV_NULL;
        }
    }
    // A copy first: source may be an element of the array that is about to grow.
    const GeomSource copy(source);
    const int n = m_geomSources.getSize();
    m_geomSources.pushBack(copy);
    if (m_geomSources.getSize() == n)
    {
        // Refused room: the sources stay as they were.
        return ZV_NULL;
    }
    GeomSource& stored = m_geomSources.back();
    // Each source gets the material range right after the previous one, whatever offset the caller
    // had set. Sources with 3, 2 and 4 ids get offsets 0, 3 and 5. The returned pointer is into
    // the array and holds only until the array next grows.
    stored.m_materialOffset = n ? m_geomSources[n - 1].m_materialOffset + m_geomSources[n - 1].m_numMaterialIds : 0;
    return &stored;
}

// Appends the polygons of source i to destination, with plane ids of this operand's collection and
// material ids shifted by the source's offset. Having nothing to append counts as success; failure
// means that memory ran out. scratch is the caller's, so its storage can serve several calls.
zvResult zvcdPlanarCsgOperand::appendSourcePolygons(int i, zvcdPlanarGeometry* destination, zvUint32 planeLimit,
                                                    zvArray<PolygonId>& newIdsOut, zvArray<zvUint32>& scratch) const
{
    const bool inRange = i >= 0 && i < m_geomSources.getSize();
    ZV_ASSERT(0x394E9C6C, inRange, "i >= 0 && i < m_size");
    if (!inRange || destination == ZV_NULL || m_geomSources[i].m_geometry == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    const GeomSource& source = m_geomSources[i];
    zvArray<PolygonId> ids;
    if (source.m_geometry->collectAllPolygons(ids).isFailure())
    {
        return ZV_FAILURE;
    }
    const zvcdPlanarGeometryPlanesCollection* planes = getPlanesCollection();
    // On the same collection the plane ids already mean the same planes, so the lookup table is
    // skipped.
    if (source.m_geometry->getPlanesCollection() == planes)
    {
        return destination->appendPolygonsFrom(*source.m_geometry, ids, source.m_flipPolygons != 0, newIdsOut,
                                               zvUint32(source.m_materialOffset));
    }
    if (planes == ZV_NULL || source.m_geometry->getPlanesCollection() == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    // On different collections the planes are matched by equation. A source plane this operand
    // lacks reaches the append as INVALID_PLANE_ID.
    if (!mapPlanes(*source.m_geometry->getPlanesCollection(), *planes, scratch))
    {
        return ZV_FAILURE;
    }
    return destination->appendPolygonsFromRemapped(*source.m_geometry, scratch, planeLimit, ids, newIdsOut,
                                                   source.m_flipPolygons != 0, zvUint32(source.m_materialOffset));
}

// Regions and rebuilding.

zvcdConvexCellsTree3D* zvcdPlanarCsgOperand::refuseRegions()
{
    // Regions that were only partly built must not stay cached, or the next getOrCreateRegions
    // call would return them as complete. Returning null lets callers pass the result straight on.
    assign(m_regions, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
    ZV_WARN(0x5A17E0EE, "Out of memory building an operand's regions: it has none.");
    return ZV_NULL;
}

// Returns the cached regions or builds them from the solid. With rebuildOnMismatch false, cached
// regions are returned even if their connectivity differs from withConnectivity, so a caller that
// depends on connectivity passes true. The pointer is borrowed, and a rebuild gives up the
// reference to the tree returned earlier.
zvcdConvexCellsTree3D* zvcdPlanarCsgOperand::getOrCreateRegions(bool withConnectivity, bool rebuildOnMismatch)
{
    if (m_regions && (!rebuildOnMismatch || m_regions->hasConnectivity() == withConnectivity))
    {
        return m_regions;
    }
    // Without a solid there is nothing to build from, so the caller gets what is cached: null, or
    // regions whose connectivity is not the one asked for.
    if (m_solid == ZV_NULL)
    {
        return m_regions;
    }
    zvcdPlanarGeometry* cellsGeometry =
        new zvcdPlanarGeometry(m_solid->getPlanesCollection(), 0, m_solid->getDebugger());
    // Refused its geometry or its tree, the operand has no regions.
    if (cellsGeometry == ZV_NULL || cellsGeometry->getPolygons() == ZV_NULL || cellsGeometry->getVertices() == ZV_NULL)
    {
        if (cellsGeometry)
        {
            cellsGeometry->removeReference();
        }
        return refuseRegions();
    }
    assignNew(m_regions, new zvcdConvexCellsTree3D(cellsGeometry, withConnectivity));
    // The tree holds its own reference to the geometry, so the local one goes now, before the
    // checks, and no exit path has to release it.
    cellsGeometry->removeReference();
    if (m_regions == ZV_NULL || m_regions->getCells() == ZV_NULL || !m_regions->buildFromSolid(m_solid))
    {
        return refuseRegions();
    }
    return m_regions;
}

zvResult zvcdPlanarCsgOperand::rebuildSolidFromBoundary()
{
    if (m_solid == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    // The tree is built aside and takes the solid's nodes only whole, so that a refusal leaves the
    // solid as it was (its node storage may be shared, so its contents are swapped, not the storage).
    zvcdPlanarGeometryPlanesCollection* scratchPlanes = new zvcdPlanarGeometryPlanesCollection();
    // The boundary goes on a collection of its own, so the planes it adds do not reach the
    // operand's. A new collection that lacks its NUM_BOUNDS planes was refused memory and is not
    // used.
    zvcdPlanarGeometry* boundary =
        scratchPlanes && scratchPlanes->getNumPlanes() == zvcdPlanarGeometryPlanesCollection::NUM_BOUNDS
            ? new zvcdPlanarGeometry(scratchPlanes)
            : ZV_NULL;
    if (scratchPlanes)
    {
        scratchPlanes->removeReference();
    }
    zvcdPlanarSolid* built = new zvcdPlanarSolid(m_solid->getPlanesCollection(), m_solid->getDebugger());
    zvcdConvexCellsTree3D* regions = ZV_NULL;
    bool whole = boundary && boundary->getPolygons() && boundary->getVertices() && built && built->getNodes();
    if (whole)
    {
        // Extracting the boundary needs connectivity, so cached regions without it are replaced
        // here. That replacement stays even if a later step fails.
        regions = getOrCreateRegions(true, true);
        whole = regions != ZV_NULL && regions->getCells() != ZV_NULL;
    }
    zvArray<PolygonId> ids;
    if (whole)
    {
        whole = m_solid->extractBoundary(*regions, boundary).isSuccess() &&
                boundary->collectAllPolygons(ids).isSuccess();
    }
    // An empty boundary is not a failure. The solid then keeps its nodes, the regions are dropped
    // and the result is success.
    const bool rebuild = whole && !ids.isEmpty();
    if (rebuild)
    {
        whole = built->buildFromSupportPlanes(boundary, ids).isSuccess();
    }
    if (whole && rebuild)
    {
        zvcdPlanarSolid::NodeStorage* nodes = m_solid->getNodes();
        // The storage, the free-list head and the root id belong together, since ids from one tree
        // mean nothing in the other. After the swap, built owns the old nodes and frees them with
        // its last reference.
        nodes->m_storage.swap(built->getNodes()->m_storage);
        nodes->m_firstFreeNodeId = built->getNodes()->m_firstFreeNodeId;
        m_solid->setRootNodeId(built->getRootNodeId());
    }
    if (whole)
    {
        // These regions describe the cells of the old tree, so the next request has to build them
        // from the new nodes.
        assign(m_regions, static_cast<zvcdConvexCellsTree3D*>(ZV_NULL));
    }
    else
    {
        ZV_WARN(0x5A17E1A1, "Out of memory rebuilding an operand's solid from its boundary: it keeps the solid it had.");
    }
    if (built)
    {
        built->removeReference();
    }
    if (boundary)
    {
        boundary->removeReference();
    }
    return whole ? ZV_SUCCESS : ZV_FAILURE;
}

void zvcdPlanarCsgOperand::getGeometryWithDangling(zvcdPlanarGeometry*& geometryInOut) const
{
    if (m_danglingGeometry == ZV_NULL)
    {
        // With nothing to merge, the caller gets the operand's own geometry and not a copy, so
        // changing it changes the operand. With a dangling geometry the result is a separate
        // object.
        assign(geometryInOut, m_geometry);
        return;
    }
    zvcdPlanarGeometry* merged = new zvcdPlanarGeometry(getPlanesCollection());
    bool whole = merged && merged->getPolygons() && merged->getVertices();
    const zvcdPlanarGeometry* parts[2] = {m_geometry, m_danglingGeometry};
    for (const zvcdPlanarGeometry* g : parts)
    {
        if (g && whole)
        {
            zvArray<PolygonId> ids, newIds;
            whole = g->collectAllPolygons(ids).isSuccess() &&
                    merged->appendPolygonsFrom(*g, ids, false, newIds, 0).isSuccess();
        }
    }
    // A merge missing polygons of either part would pass for the operand's whole surface.
    if (!whole)
    {
        ZV_WARN(0x5A17E0E3, "Out of memory merging an operand's geometry with its dangling one: there is none.");
        if (merged)
        {
            merged->removeReference();
            merged = ZV_NULL;
        }
    }
    // Also runs with null after a failed merge, so the caller does not go on with the geometry it
    // passed in.
    assignNew(geometryInOut, merged);
}

// Copies.

void zvcdPlanarCsgOperand::appendSourcesFrom(const zvcdPlanarCsgOperand& source, const zvcdPlanarGeometry* fromGeometry,
                                             zvcdPlanarGeometry* toGeometry)
{
    // Room first, so that source may be this operand: its entries stay where they are while they are appended.
    const int n = source.m_geomSources.getSize();
    // Returns without appending when room is refused. copyFrom reserves the same room before it
    // changes anything, so for it this call finds the room already there.
    if (m_geomSources.reserve(m_geomSources.getSize() + n).isFailure())
    {
        return;
    }
    for (int i = 0; i < n; i++)
    {
        m_geomSources.pushBackUnchecked(source.m_geomSources[i]);
    }
    if (toGeometry && fromGeometry)
    {
        // Goes through all entries, including those present before the call, so that each one
        // naming the original geometry names its copy. Entries for other geometries stay shared
        // with the source operand.
        for (int i = 0; i < m_geomSources.getSize(); i++)
        {
            if (m_geomSources[i].m_geometry == fromGeometry)
            {
                m_geomSources[i].setGeometry(toGeometry);
            }
        }
    }
}

// The order matters: the solid goes in first, because setRegions and setGeometry compare their
// planes with it. A copy that a setter refuses is freed when the local reference is given up.
void zvcdPlanarCsgOperand::cloneFrom(const zvcdPlanarCsgOperand& source, bool cloneSolid, bool cloneRegions,
                                     bool cloneGeometry, bool cloneSources)
{
    ZV_TIMER_BEGIN("TtClone operand");

    ZV_TIMER_BEGIN("TtClone solid");
    if (cloneSolid && source.m_solid)
    {
        // Refused, the copy keeps the solid it had, for its caller to see.
        zvcdPlanarSolid* solid = zvcdPlanarSolid::createCopy(*source.m_solid);
        if (solid)
        {
            setSolid(solid);
            solid->removeReference();
        }
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtClone regions");
    if (cloneRegions && source.m_regions)
    {
        // Refused (and reported), the copy has no regions: they are built from its solid when asked for.
        zvcdConvexCellsTree3D* regions = zvcdConvexCellsTree3D::createCopy(*source.m_regions);
        setRegions(regions);
        if (regions)
        {
            regions->removeReference();
        }
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtClone planar geom");
    zvcdPlanarGeometry* newGeometry = ZV_NULL;
    if (cloneGeometry && source.m_geometry)
    {
        newGeometry = zvcdPlanarGeometry::createCopy(*source.m_geometry);
        // If the copy was refused this stores null, so the operand has no geometry instead of an
        // outdated one.
        setGeometry(newGeometry);
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtClone planar geom 2");
    // Copied whenever the source has one, whatever the flags say.
    if (source.m_danglingGeometry)
    {
        assignNew(m_danglingGeometry, zvcdPlanarGeometry::createCopy(*source.m_danglingGeometry));
    }
    ZV_TIMER_END();

    if (cloneSources)
    {
        // The sources are redirected to the new geometry only if setGeometry accepted it;
        // otherwise they go on naming the source operand's geometry.
        appendSourcesFrom(source, source.m_geometry, newGeometry == m_geometry ? newGeometry : ZV_NULL);
    }
    if (newGeometry)
    {
        newGeometry->removeReference();
    }
    ZV_TIMER_END();
}

// Copies source onto planes, taking polygon and cell storage from the two managers. Plane ids are
// copied without translation, so planes must hold the source's planes at the same indices. Failure
// leaves the operand's members as they were.
zvResult zvcdPlanarCsgOperand::copyFrom(const zvcdPlanarCsgOperand& source, zvcdPlanarGeometryPlanesCollection* planes,
                                        PolygonsManager& polygonsManager, CellsManager& cellsManager, bool copyRegions,
                                        bool copyGeometry, bool copySources)
{
    ZV_TIMER_BEGIN("TtCopy operand");
    // Every member this copy makes must land on planes, or none does.
    const bool geometryAgrees = !m_geometry || copyGeometry || m_geometry->getPlanesCollection() == planes;
    ZV_ASSERT(0x3F10C2A9, geometryAgrees,
              "!m_geometry || !solid || m_geometry->getPlanesCollection() == solid->getPlanesCollection()");
    const bool regionsAgree = !m_regions || copyRegions || planesOf(m_regions) == planes;
    ZV_ASSERT(0x3F10C2AA, regionsAgree,
              "!regions || !m_solid || regions->getGeometry()->getPlanesCollection() == "
              "m_solid->getPlanesCollection()");
    // Leaves before any copy is made, so nothing has to be released here except the timer.
    if (!geometryAgrees || !regionsAgree)
    {
        ZV_TIMER_END();
        return ZV_FAILURE;
    }

    ZV_TIMER_BEGIN("TtCopy solid");
    zvcdPlanarSolid* newSolid = ZV_NULL;
    if (source.m_solid)
    {
        newSolid = zvcdPlanarSolid::createCopy(*source.m_solid);
        if (newSolid)
        {
            newSolid->setPlanesCollection(planes, ZV_NULL, false);
        }
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtCopy regions");
    zvcdConvexCellsTree3D* newRegions = ZV_NULL;
    if (copyRegions && source.m_regions && source.m_regions->getGeometry() && source.m_regions->getCells())
    {
        // Refused any part, the copy has no regions: they are built from its solid when asked for.
        zvcdPlanarGeometryPolygonCollection* polys = ZV_NULL;
        polygonsManager.getCollection(polys);
        const zvcdPlanarGeometry& sourceGeometry = *source.m_regions->getGeometry();
        zvcdPlanarGeometry* cellsGeometry =
            polys && polys->copyFrom(*sourceGeometry.getPolygons()).isSuccess()
                ? zvcdPlanarGeometry::createShared(planes, polys, ZV_NULL)
                : ZV_NULL;
        zvcdConvexCellsCollection* cells = ZV_NULL;
        cellsManager.getCollection(cells);
        if (cellsGeometry && cellsGeometry->copyVerticesFrom(sourceGeometry).isSuccess() && cells &&
            cells->copyFrom(*source.m_regions->getCells()).isSuccess())
        {
            // The tree and the geometry keep references to what they were built from, so the local
            // references are released below whether or not this line was reached.
            newRegions = new zvcdConvexCellsTree3D(cells, cellsGeometry, *source.m_regions);
        }
        const zvReferencedObject* parts[3] = {cellsGeometry, cells, polys};
        for (const zvReferencedObject* o : parts)
        {
            if (o)
            {
                o->removeReference();
            }
        }
    }
    ZV_TIMER_END();

    ZV_TIMER_BEGIN("TtCopy planar geom");
    zvcdPlanarGeometry* newGeometry = ZV_NULL;
    if (copyGeometry && source.m_geometry)
    {
        zvcdPlanarGeometryPolygonCollection* polys = ZV_NULL;
        polygonsManager.getCollection(polys);
        if (polys && polys->copyFrom(*source.m_geometry->getPolygons()).isSuccess())
        {
            newGeometry = zvcdPlanarGeometry::createShared(planes, polys, ZV_NULL);
            // A geometry without its vertices is not kept: it is released and set to null, which
            // counts as a refusal below.
            if (newGeometry && newGeometry->copyVerticesFrom(*source.m_geometry).isFailure())
            {
                newGeometry->removeReference();
                newGeometry = ZV_NULL;
            }
        }
        if (polys)
        {
            polys->removeReference();
        }
    }
    ZV_TIMER_END();

    // The regions are built from the solid when asked for; a solid, a geometry or the sources refused leave the
    // operand as it was.
    const bool refused =
        (source.m_solid && !newSolid) || (copyGeometry && source.m_geometry && !newGeometry) ||
        (copySources && m_geomSources.reserve(m_geomSources.getSize() + source.m_geomSources.getSize()).isFailure());
    // The copies' own references, given up whether the operand took them or not.
    const zvReferencedObject* const made[3] = {newSolid, newRegions, newGeometry};
    auto releaseMade = [&made]
    {
        for (const zvReferencedObject* o : made)
        {
            if (o)
            {
                o->removeReference();
            }
        }
    };
    if (refused)
    {
        ZV_WARN(0x3F10C2C1, "Out of memory copying a CSG operand: it is left as it was.");
        releaseMade();
        ZV_TIMER_END();
        return ZV_FAILURE;
    }

    // Stored together, so that the members never sit on two collections.
    if (newSolid)
    {
        // Stored directly and not through the setters. Those compare with the members still in
        // place, so setSolid would refuse a solid on planes while the old geometry is on another
        // collection.
        assign(m_solid, newSolid);
    }
    if (newRegions || (copyRegions && source.m_regions))
    {
        // Refused, regions of the solid this operand had would not fit the new one.
        assign(m_regions, newRegions);
    }
    if (newGeometry)
    {
        assign(m_geometry, newGeometry);
    }
    checkInvariants();
    if (copySources)
    {
        appendSourcesFrom(source, source.m_geometry, newGeometry);
    }
    releaseMade();
    ZV_TIMER_END();
    return ZV_SUCCESS;
}

// Makes an operand with its own planes collection that shares the polygon, cell and node storage
// of source. Planes added to the copy do not reach the source, but changes to the shared storage
// show in both. Ids stay valid because the planes are copied in order.
void zvcdPlanarCsgOperand::createSharedCopy(const zvcdPlanarCsgOperand& source, zvcdPlanarCsgOperand*& operandInOut)
{
    const zvcdPlanarGeometryPlanesCollection* planes = source.getPlanesCollection();
    zvcdPlanarGeometryPlanesCollection* copy =
        planes ? new zvcdPlanarGeometryPlanesCollection(*planes) : new zvcdPlanarGeometryPlanesCollection();
    zvcdPlanarCsgOperand* o = new zvcdPlanarCsgOperand();
    if (source.m_geometry)
    {
        assignNew(o->m_geometry, zvcdPlanarGeometry::createShared(copy, source.m_geometry->getPolygons(),
                                                                  source.m_geometry->getDebugger()));
    }
    if (source.m_regions && source.m_regions->getGeometry())
    {
        zvcdPlanarGeometry* cellsGeometry =
            zvcdPlanarGeometry::createShared(copy, source.m_regions->getGeometry()->getPolygons(), ZV_NULL);
        assignNew(o->m_regions,
                  new zvcdConvexCellsTree3D(source.m_regions->getCells(), cellsGeometry, *source.m_regions));
        cellsGeometry->removeReference();
    }
    if (source.m_solid)
    {
        zvcdPlanarSolid* solid = new zvcdPlanarSolid(source.m_solid->getNodes(), source.m_solid->getRootNodeId(), copy,
                                                     source.m_solid->getDebugger());
        solid->setPlanesCollection(copy, ZV_NULL, false);
        assignNew(o->m_solid, solid);
    }
    // Entries that name the source's geometry are redirected to the shared copy, so they match the
    // new operand's planes collection.
    o->appendSourcesFrom(source, source.m_geometry, o->m_geometry);
    if (operandInOut != o)
    {
        assignNew(operandInOut, o);
    }
    // The members hold their own references, so the collection lives as long as they do; for an
    // empty source it is freed here.
    copy->removeReference();
}

void zvcdPlanarCsgOperand::finishLoaded(int)
{
    // Set directly and not through assign, so no reference is given up: this is for a pointer that
    // holds none. The regions can be built again from the solid.
    m_regions = ZV_NULL;
}

// Tests a loaded operand before use. The first fault found ends the search, and the operand is
// then emptied as a whole, since its members are only meaningful together.
void zvcdPlanarCsgOperand::checkLoaded()
{
    const char* fault = ZV_NULL;
    const zvcdPlanarGeometryPlanesCollection* planes = ZV_NULL;
    const zvcdPlanarGeometryPlanesCollection* held[3] = {m_geometry ? m_geometry->getPlanesCollection() : ZV_NULL,
                                                         m_danglingGeometry ? m_danglingGeometry->getPlanesCollection()
                                                                            : ZV_NULL,
                                                         m_solid ? m_solid->getPlanesCollection() : ZV_NULL};
    const bool present[3] = {m_geometry != ZV_NULL, m_danglingGeometry != ZV_NULL, m_solid != ZV_NULL};
    for (int i = 0; i < 3 && !fault; i++)
    {
        if (!present[i])
        {
            continue;
        }
        // The first member present sets the collection that the others must match. A member with
        // no collection is a fault even if it is the only one.
        if (planes == ZV_NULL)
        {
            planes = held[i];
        }
        if (held[i] == ZV_NULL || held[i] != planes)
        {
            fault = "members on different planes collections";
        }
    }
    // Material ids live in 29 bits, and a source's range must start at 0 or above.
    for (int i = 0; i < m_geomSources.getSize() && !fault; i++)
    {
        const GeomSource& s = m_geomSources[i];
        if (s.m_geometry == ZV_NULL)
        {
            fault = "a geometry source without a geometry";
        }
        else if (s.m_materialOffset < 0 || s.m_numMaterialIds < 1 ||
                 zvInt64(s.m_materialOffset) + zvInt64(s.m_numMaterialIds) > (zvInt64(1) << 29))
        {
            fault = "a geometry source's material range outside 0 .. 2^29";
        }
        else
        {
            // The offset is added to each polygon's own id when sources are merged.
            zvcdPlanarGeometryPolygonCollection* polys = s.m_geometry->getPolygons();
            // Polygon id 0 marks the end of the walk, so a collection without polygons passes.
            for (zvUint32 id = polys ? polys->getFirstPolygonId() : 0; id != 0 && !fault;
                 id = polys->getNextPolygonId(id))
            {
                // Summed in 64 bits so that the test cannot overflow. With offset 5, a polygon id
                // of 2^29 - 6 gives 2^29 - 1 and passes, while 2^29 - 5 reaches 2^29 and is a
                // fault.
                if (zvInt64(s.m_materialOffset) + zvInt64(polys->getPolygon(id).getMaterialId()) >= (zvInt64(1) << 29))
                {
                    fault = "a geometry source's polygon material id past 2^29 with the offset";
                }
            }
        }
    }
    ZV_ASSERT(0x3F10C2C0, fault == ZV_NULL, "the loaded CSG operand is damaged: " << fault);
    if (fault)
    {
        assign(m_solid, static_cast<zvcdPlanarSolid*>(ZV_NULL));
        assign(m_geometry, static_cast<zvcdPlanarGeometry*>(ZV_NULL));
        m_geomSources.clear();
        assign(m_danglingGeometry, static_cast<zvcdPlanarGeometry*>(ZV_NULL));
    }
}
