#pragma once

// Fewer polygons for the same surface: inside one material, coplanar
// polygons joined by shared edges form a patch, rebuilt as a 2-D solid over
// the planes of its outer edges whose convex IN cells replace the patch when
// there are fewer of them. Connectivity comes from the vertex geometry of
// the same planar geometry.

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree2D.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdVertexGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

class zvcdPlanarGeometrySimplifier
{
public:
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdVertexGeometry::VPolygonId VPolygonId;

    /// An edge id (or material) and a polygon id (or index).
    struct Pair
    {
        zvUint32 m_a;
        zvUint32 m_b;
    };

    /// Simplifies every material's patches of geometry in place; polygon ids
    /// change and the vertex geometry (only read) is stale afterwards. A failure,
    /// reported once, when the heap refused any of the work: each patch it refused
    /// keeps its polygons, so the surface is whole.
    static zvResult simplify(zvcdPlanarGeometry* geometry, const zvcdVertexGeometry* vertexGeometry);
    /// The solid of one coplanar patch of material 0 into solidOut; a patch
    /// without boundary edges leaves it untouched. A failure, reported, when the
    /// heap refused the build: solidOut is then part built.
    static zvResult buildSolidFromPolygons(zvcdPlanarGeometry* geometry, const zvcdVertexGeometry* vertexGeometry,
                                           const zvArray<VPolygonId>& polygonIds, zvcdPlanarSolid* solidOut);

    static bool lessByMaterialThenPolygon(const Pair& x, const Pair& y)
    {
        return x.m_a < y.m_a || (x.m_a == y.m_a && x.m_b < y.m_b);
    }
    static bool lessByPolygon(const Pair& x, const Pair& y) { return x.m_b < y.m_b; }
    static bool lessByEdge(const Pair& x, const Pair& y) { return (x.m_a & kEdgeMask) < (y.m_a & kEdgeMask); }
    static bool equalEdges(const Pair& x, const Pair& y) { return (x.m_a & kEdgeMask) == (y.m_a & kEdgeMask); }

private:
    static constexpr zvUint32 kEdgeMask = 0xEFFFFFFFu;

    zvcdPlanarGeometrySimplifier(zvcdPlanarGeometry* geometry, const zvcdVertexGeometry* vertexGeometry);
    ~zvcdPlanarGeometrySimplifier();
    zvcdPlanarGeometrySimplifier(const zvcdPlanarGeometrySimplifier&) = delete;
    zvcdPlanarGeometrySimplifier& operator=(const zvcdPlanarGeometrySimplifier&) = delete;

    enum PatchSolid
    {
        PATCH_NONE,
        PATCH_BUILT,
        PATCH_REFUSED
    };

    /// False when the heap refused any of the work objects.
    bool isWhole() const;
    void simplifyAllMaterials();
    /// run: (material, polygon) entries of one material, ascending by polygon.
    void simplifyMaterialGroup(const Pair* run, int numPolygons, zvUint32 materialId);
    void simplifyPatch(const zvArray<VPolygonId>& patch, zvUint32 materialId);
    /// PATCH_NONE, with nothing built, for a patch without boundary edges or one
    /// that is not on one plane or of one material; PATCH_REFUSED, part built,
    /// when the heap refused the build.
    PatchSolid buildPatchSolid(zvcdPlanarSolid* solid, const zvArray<VPolygonId>& patch,
                               zvArray<PolygonId>& planarIdsOut, PlaneId& supportPlaneIdInOut, zvUint32 materialId);
    /// The edges of the patch that only one of its polygons uses; false, none, when refused.
    bool collectBoundaryEdges(const zvArray<VPolygonId>& patch, zvArray<Pair>& edgePairs) const;
    /// Pushes value, marking the work refused when the list could not grow.
    template <typename T> void put(zvArray<T>& list, const T& value)
    {
        const int before = list.getSize();
        list.pushBack(value);
        m_refused = m_refused || list.getSize() == before;
    }
    /// The plane along each boundary edge other than the support plane, unflipped; false when refused.
    bool computeBoundaryPlanes(PlaneId supportPlaneId, const zvArray<Pair>& edgePairs,
                               zvArray<PlaneId>& planesOut) const;

    zvcdPlanarGeometry* m_geometry;
    const zvcdVertexGeometry* m_vertexGeometry;
    zvArray<Pair> m_edgePairs;
    zvArray<VPolygonId> m_patchPolygons;
    zvArray<PlaneId> m_boundaryPlanes;
    zvcdPlanarGeometry* m_workGeometry;
    zvcdPlanarSolid* m_solid;
    zvcdConvexCellsTree2D* m_cellsTree;
    zvPseudoRandomGenerator m_random;
    /// Set when the heap refused any of the work; the refused patch is kept.
    bool m_refused = false;
};
