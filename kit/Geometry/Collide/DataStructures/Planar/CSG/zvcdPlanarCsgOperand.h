#pragma once

// One argument (and the result) of a planar boolean operation: a boundary
// geometry, a dangling geometry carried along, a solid, its convex regions
// (a cache) and the geometry sources the boundary is rebuilt from, all on
// one shared planes collection. Every member holds one reference.

#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionManager.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

/// Counted references as the CSG members hold them.
namespace zvcdPlanarCsgReferences
{
    /// Stores object in member: the new one gains a reference before the old one loses its own.
    template <typename T> void assign(T*& member, T* object)
    {
        if (object)
        {
            object->addReference();
        }
        if (member)
        {
            member->removeReference();
        }
        member = object;
    }

    /// Stores a new object whose creation reference the member takes over.
    template <typename T> void assignNew(T*& member, T* object)
    {
        assign(member, object);
        if (object)
        {
            object->removeReference();
        }
    }
} // namespace zvcdPlanarCsgReferences

class zvcdPlanarCsgOperand : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarCsgOperand)

    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdPlanarGeometryPrimitives::CollectionManager<zvcdPlanarGeometryPolygonCollection> PolygonsManager;
    typedef zvcdPlanarGeometryPrimitives::CollectionManager<zvcdConvexCellsCollection> CellsManager;
    typedef zvcdPlanarGeometryPrimitives::CollectionManager<zvcdPlanarSolid::ArrayMgr> ArrayMgrsManager;

    /// An input geometry of the boundary, its material range and orientation.
    struct GeomSource
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdPlanarCsgOperand::GeomSource)

        GeomSource() : m_geometry(ZV_NULL), m_materialOffset(0), m_numMaterialIds(0), m_flipPolygons(0) {}
        /// The operand's geometry with numMaterialIds materials.
        GeomSource(const zvcdPlanarCsgOperand& operand, int numMaterialIds);
        GeomSource(zvcdPlanarGeometry* geometry, int numMaterialIds, bool flipPolygons);
        GeomSource(const GeomSource& other);
        GeomSource& operator=(const GeomSource& other);
        ~GeomSource();
        void setGeometry(zvcdPlanarGeometry* geometry);

        zvcdPlanarGeometry* m_geometry;
        zvInt32 m_materialOffset;
        zvInt32 m_numMaterialIds;
        zvUint32 m_flipPolygons;
    };

    zvcdPlanarCsgOperand();
    /// Leaves every member to the loader; finishLoaded completes the object.
    explicit zvcdPlanarCsgOperand(zvFinishFlag) {}
    ~zvcdPlanarCsgOperand() override;
    zvcdPlanarCsgOperand(const zvcdPlanarCsgOperand&) = delete;
    /// Shares every member of other.
    zvcdPlanarCsgOperand& operator=(const zvcdPlanarCsgOperand& other);

    // Members. A setter whose object is on another planes collection than
    // the others' reports and changes nothing.

    zvcdPlanarGeometry* getGeometry() const;
    void setGeometry(zvcdPlanarGeometry* geometry);
    ZV_FORCE_INLINE zvcdPlanarGeometry* getDanglingGeometry() const { return m_danglingGeometry; }
    void setDanglingGeometry(zvcdPlanarGeometry* geometry);
    zvcdPlanarSolid* getSolid() const;
    void setSolid(zvcdPlanarSolid* solid);
    zvcdConvexCellsTree3D* getRegions() const;
    void setRegions(zvcdConvexCellsTree3D* regions);
    ZV_FORCE_INLINE zvArray<GeomSource>& getGeomSources() { return m_geomSources; }
    ZV_FORCE_INLINE const zvArray<GeomSource>& getGeomSources() const { return m_geomSources; }
    /// The solid's collection, else the geometry's, else the regions'; null
    /// without them (a dangling geometry alone counts for nothing).
    zvcdPlanarGeometryPlanesCollection* getPlanesCollection() const;
    /// Reports each broken agreement of geometry, solid and regions; true when they agree.
    bool checkInvariants() const;
    /// Completes an operand loaded in place: no regions (never stored).
    void finishLoaded(int finishFlag);
    /// The loaders' last step (its "zv.PostFinish"), once every object of the
    /// file is finished and counted: members on different planes collections
    /// or a source without a geometry, with a material range outside
    /// 0 .. 2^29 or with a polygon whose id plus the offset leaves 29 bits
    /// are reported and leave the operand empty. The members are
    /// given back here, since only now do their counts hold.
    void checkLoaded();

    // Plane ids, rewritten in every member together.

    /// Moves every member onto planes, renumbering through remap (indexed by old plane index) when given.
    /// Refused room for its tables, it fails and moves none.
    zvResult setPlanesCollection(zvcdPlanarGeometryPlanesCollection* planes, const zvArray<int>* remap);
    /// Adds delta to every plane id above the six bounds.
    void offsetPlaneIds(int delta);
    /// Sets the bit of every plane index a member uses (the solid adds the bounds).
    void markUsedPlanes(zvBitField& usedPlanes) const;
    /// Deletes the planes nothing uses and renumbers the members.
    void removeUnusedPlanes();

    // Geometry sources.

    /// Stores a copy with the next material range; null for a null geometry,
    /// no material ids, or a geometry already stored with the same flip.
    GeomSource* addGeomSource(const GeomSource& source);
    /// Appends every polygon of source i to destination, its materials
    /// offset and flipped as the source says; a source on another planes
    /// collection goes through a mapping of its planes (in scratch) and only
    /// polygons whose support maps below planeLimit (0: any) are taken. A
    /// failure when the heap refused the list of the source's polygons or
    /// their copy on the same collection.
    zvResult appendSourcePolygons(int i, zvcdPlanarGeometry* destination, zvUint32 planeLimit,
                                  zvArray<PolygonId>& newIdsOut, zvArray<zvUint32>& scratch) const;

    // Regions and rebuilding.

    /// The regions, built from the solid when missing or, with
    /// rebuildOnMismatch, when their connectivity differs. Null, reported, when the
    /// heap refused the build: the operand then has no regions.
    zvcdConvexCellsTree3D* getOrCreateRegions(bool withConnectivity, bool rebuildOnMismatch);
    /// The solid rebuilt from its own boundary; the regions are dropped. A failure, reported,
    /// when the heap refused the rebuild: the solid is then as it was.
    zvResult rebuildSolidFromBoundary();
    /// The geometry itself without a dangling geometry, else a new one with copies of both; null, reported,
    /// when the heap refused the copies.
    void getGeometryWithDangling(zvcdPlanarGeometry*& geometryInOut) const;

    // Boundary geometry.

    /// Builds the geometry, which must be missing, from the sources' polygons
    /// on the solid's boundary: by classifying them against the solid
    /// (useSolid), or through one coplanar solid per oriented plane of the
    /// boundary; mergeCoplanar unites coplanar pieces of different sources.
    void buildGeometry(bool useSolid, bool mergeCoplanar);
    /// The geometry becomes source 0's part inside cutoutSolid (on these
    /// planes) and source 1's part on the solid's boundary; the sources are
    /// replaced by one source of numMaterialIds for it. A failure, reported, when the heap refused the
    /// build its room: the geometry and the sources are then as they were.
    zvResult buildCutoutGeometry(PolygonsManager& polygonsManager, ArrayMgrsManager& arrayMgrsManager,
                                 const zvcdPlanarSolid* cutoutSolid, int numMaterialIds);
    /// When enabled, keeps only the dangling polygons outside (keepOutside)
    /// or inside the solid; boundary ones always go.
    void filterDanglingGeometry(bool enabled, bool keepOutside, const zvcdPlanarSolid* solid);
    /// One solid per oriented support plane (2 per plane, null without
    /// polygons) covering the listed polygons of boundary on that plane. A
    /// failure, reported, when the heap refused a plane its solid (that plane
    /// has none) or refused the lists (solidsOut is then as it was).
    static zvResult buildPlaneSolids(zvcdPlanarGeometry* boundary, const zvArray<PolygonId>& polygonIds,
                                     zvcdPlanarGeometryPlanesCollection* planes, zvArray<zvcdPlanarSolid*>& solidsOut);
    /// The parts of the polygons inside the solid of their oriented support
    /// plane; a failure, reported, when the heap refused the selection room.
    static zvResult selectPolygonsInPlaneSolids(const zvArray<PolygonId>& polygonIds, zvArray<PolygonId>& polygonIdsOut,
                                                zvcdPlanarGeometry* geometry,
                                                const zvArray<zvcdPlanarSolid*>& planeSolids);

    // Copies.

    /// Deep copies of the flagged members on the same planes collection; the
    /// dangling geometry is always copied.
    void cloneFrom(const zvcdPlanarCsgOperand& source, bool cloneSolid, bool cloneRegions, bool cloneGeometry,
                   bool cloneSources);
    /// Copies onto planes, whose ids must name the same planes as the
    /// source's, on pooled stores; the solid always, the dangling geometry never.
    /// Regions the heap refuses are left to be built from the solid. A
    /// failure, with the operand as it was: members on another collection, or
    /// (said) the heap refused the solid, the geometry or the sources' room.
    zvResult copyFrom(const zvcdPlanarCsgOperand& source, zvcdPlanarGeometryPlanesCollection* planes,
                      PolygonsManager& polygonsManager, CellsManager& cellsManager, bool copyRegions, bool copyGeometry,
                      bool copySources);
    /// A new operand on a private copy of the planes collection sharing every other store.
    static void createSharedCopy(const zvcdPlanarCsgOperand& source, zvcdPlanarCsgOperand*& operandInOut);

    /// Public for reflection; use the accessors otherwise.
    zvcdPlanarGeometry* m_geometry;
    zvcdPlanarGeometry* m_danglingGeometry;
    zvcdPlanarSolid* m_solid;
    zvArray<GeomSource> m_geomSources;
    zvcdConvexCellsTree3D* m_regions;

private:
    /// Drops the regions and says that the heap refused them.
    zvcdConvexCellsTree3D* refuseRegions();
    /// Appends copies of source's sources; then, with a toGeometry, every
    /// source on fromGeometry is redirected to it.
    void appendSourcesFrom(const zvcdPlanarCsgOperand& source, const zvcdPlanarGeometry* fromGeometry,
                           zvcdPlanarGeometry* toGeometry);
};
