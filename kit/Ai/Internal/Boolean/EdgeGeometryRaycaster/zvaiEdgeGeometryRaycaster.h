#pragma once

// Tells whether segments cross the planar faces of an edge geometry or of a
// triangle set, optionally with every face swept along an extrusion vector
// into a prism. A face AABB tree drives the multi-face queries; four
// segments travel through it together. Queries keep their state on the
// stack and take temporaries from the calling thread's stack allocator.

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryHitFilter.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

class zvGeometry;
class zvaiCarver;
class zvcdDynamicAabbTree;

class zvaiEdgeGeometryRaycaster : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiEdgeGeometryRaycaster)

    enum BundleEarlyOut : zvUint32
    {
        /// A hit by any ray sets all four fractions to 0 and ends the bundle.
        BUNDLE_EARLY_OUT_ANY_HIT = 0,
        /// A hit by ray i sets fraction i to 0 and ends ray i.
        BUNDLE_EARLY_OUT_PER_RAY = 1,
        /// A hit lowers fraction i to the nearest hit.
        BUNDLE_EARLY_OUT_NONE = 2
    };

    zvaiEdgeGeometryRaycaster();
    ~zvaiEdgeGeometryRaycaster() override;

    /// Drops the tree and the planes; mask 15, no ignored face. Geometries and filter stay.
    void reset();
    void setHitFilter(const zvaiEdgeGeometryHitFilter* filter);
    /// Generation's rays see input geometry, carvers and extrusions (mask 13) and exclude no face.
    void configureForGeneration();

    // Every builder first drops the tree, the planes and the other mode's geometry.

    /// Edge-geometry mode: one plane and one tree leaf per face with edges.
    zvResult setEdgeGeometry(const zvaiEdgeGeometry* edgeGeometry);
    /// Triangle mode with face planes for every triangle (face t + 1) and no tree.
    zvResult setTriangleGeometry(const zvGeometry* geometry);
    /// Triangle mode over geometry plus the carvers' volume triangles; only the
    /// input triangles whose bit is set in cuttingTriangles get a plane and a leaf.
    zvResult buildFromGeometry(const zvGeometry* geometry, const zvArray<const zvaiCarver*>& carvers,
                               const zvBitField& cuttingTriangles);

    // Face accessors

    int getNumFaceEdges(int face) const;
    /// Start and end point of each edge, edge after edge; vertsOut needs the capacity.
    void getFaceEdgeVertices(int face, zvArray<zvVector4f>& vertsOut) const;
    zvUint8 getFaceFlags(int face) const;
    bool isFaceIgnored(int face) const;

    // Single-face tests: a hit lowers fractionInOut (all lanes) when nearer.

    bool castRayAgainstOffsetFace(int face, const zvVector4f& from, const zvVector4f& to, const zvVector4f& plane,
                                  const zvVector4f& offset, zvVector4f& fractionInOut) const;
    bool castRayAgainstFace(int face, const zvVector4f& from, const zvVector4f& to, zvVector4f& fractionInOut) const;
    /// The prism swept by the face along extrusion: side walls, base and top.
    bool castRayAgainstExtrudedFace(int face, const zvVector4f& from, const zvVector4f& to, const zvcdRay& ray,
                                    const zvVector4f& extrusion, bool stopAtFirstHit, zvVector4f& fractionInOut) const;
    /// Tests the lanes set in activeLanes (bits 0-3) and updates fractions by earlyOut.
    void castRayBundleAgainstFace(int face, const zvVector4f* from, const zvVector4f* to, const zvcdRay* rays,
                                  zvVector4f& fractions, int activeLanes, BundleEarlyOut earlyOut, bool useExtrusion,
                                  const zvVector4f& extrusion) const;

    /// Crossing parity on the plane of the two axes other than the normal's
    /// dominant one; a test line through a vertex retries shifted by a jitter
    /// (same sequence on every call), maxAttempts degenerate tries mean outside.
    static bool isPointInsidePolygonEdges(const zvVector4f& point, const zvVector4f& offset,
                                          const zvVector4f* edgeVertices, int numEdges, const zvVector4f& planeNormal,
                                          int maxAttempts);
    static zvReal calcJitterRadius(const zvVector4f* points, int n);

    // Tree queries (false without a tree)

    /// Closest-hit cast against the plain faces; true when something is hit.
    bool castSegment(const zvVector4f& from, const zvVector4f& to) const;
    /// True when all four final fractions are below 1.
    bool castRayBundle(const zvVector4f* from, const zvVector4f* to, BundleEarlyOut earlyOut) const;
    /// As castRayBundle with faces (not painters or carvers) swept along extrusion.
    bool castExtrudedRayBundle(const zvVector4f* from, const zvVector4f* to, const zvVector4f& extrusion,
                               BundleEarlyOut earlyOut) const;
    bool castRay(const zvVector4f& from, const zvVector4f& to, const zvVector4f& extrusion) const;
    /// True when each group of segments 0-2, 3-5, 6-8 has a blocked segment; every face but carver faces swept.
    bool castRayGroups(const zvVector4f* from, const zvVector4f* to, const zvVector4f& extrusion) const;

    /// The ray record of a segment, limit 1.
    static void buildRay(const zvVector4f& from, const zvVector4f& to, zvcdRay& rayOut);

    zvInt32 m_ignoredFaceIndex;
    zvUint8 m_faceFlagMask;
    const zvaiEdgeGeometry* m_edgeGeometry;
    const zvGeometry* m_geometry;
    zvGeometry* m_carverGeometry;
    zvaiFaceEdges m_faceEdges;
    zvArray<zvVector4f> m_facePlanes;
    zvcdDynamicAabbTree* m_aabbTree;
    const zvaiEdgeGeometryHitFilter* m_hitFilter;

private:
    void dropBuiltFaces();
    zvInt32 getOriginalFaceIndex(int face) const;
    int getNumInputTriangles() const;
    bool castBundle(const zvVector4f* from, const zvVector4f* to, const zvVector4f& extrusion, bool useExtrusion,
                    BundleEarlyOut earlyOut) const;
};
