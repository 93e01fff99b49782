#pragma once

// Convex hull of a point set of dimension 0 (a point) to 3 (a solid). The points
// are quantised onto a 14-bit grid and the hull is decided by exact integer
// predicates; planes, vertex numbering and unit-mass properties follow on demand.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvSimdReal.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>

class zvgpConvexHullImpl;
class zvGeometry;

class zvgpConvexHull : public zvReferencedObject
{
public:
    static const char* getTypeIdentifier() { return "zvgpConvexHull::getTypeIdentifier"; }
    ZV_FORCE_INLINE static void* operator new(std::size_t nbytes) noexcept
    {
        return zvMemoryAllocator::allocateReferencedObject(int(nbytes), "zvgpConvexHull::getTypeIdentifier");
    }
    ZV_FORCE_INLINE static void operator delete(void* p, std::size_t nbytes) { freeReferencedBlock(p, nbytes); }
    ZV_FORCE_INLINE static void* operator new(std::size_t, void* place) { return place; }
    ZV_FORCE_INLINE static void operator delete(void*, void*) {}

    /// A caller's payload attached to a hull, owned by it.
    class IUserObject
    {
    public:
        virtual ~IUserObject() {}
        /// A new object owned by the caller.
        virtual IUserObject* clone() const = 0;
    };

    /// Which vertex positions an operation reads.
    enum Inputs
    {
        /// The positions handed to the build, w included.
        SOURCE_VERTICES = 0,
        /// The dequantised positions the hull computes with.
        INTERNAL_VERTICES = 1
    };

    enum Side
    {
        ON_PLANE = 0,
        POSITIVE = 1,
        NEGATIVE = 2,
        CROSSING = 3
    };

    struct BuildConfig
    {
        BuildConfig();

        /// Coplanar input to a solid build gives a polygon instead of failing.
        bool m_acceptLowerDimension = false;
        /// Fit the projection plane to the input before construction.
        bool m_fitProjectionPlane = false;
        /// Adjacent triangles whose unit normals are at least this close share one plane.
        zvReal m_coplanarCosine = 0.99999f;
        /// Each kept point carries its input index in w (0x3F000000 | index).
        bool m_tagSourceIndices = false;
        bool m_buildIndices = true;
        bool m_buildMassProperties = false;
        /// Sort the input before a non-planar construction.
        bool m_sortPoints = true;
        /// Quantise to the nearest integers instead of fitting the domain to the input box.
        bool m_identityDomain = false;
        /// Mark the mass properties degenerate when the centre of mass lies outside.
        bool m_validateCenterOfMass = true;
        /// Move every plane out until each source position lies on or inside it.
        bool m_pushPlanesOut = false;
    };

    /// Settings of simplify.
    struct SimplifyConfig
    {
        /// Decimate to at most this many vertices when above 3; -1: no limit.
        int m_vertexLimit = -1;
        /// Decimation moves planes out so that the old vertices stay inside.
        bool m_ensureContainment = true;
        /// Drop vertices of triangles smaller than this; must not be negative.
        zvReal m_areaThreshold = 0.0f;
        zvReal m_unused = 0.0f;
        /// Drop vertices that are no face corner.
        bool m_dropUnusedVertices = false;
        bool m_alwaysRebuild = false;
    };

    /// Settings of absoluteScale.
    struct AbsoluteScaleConfig
    {
        /// 0 move vertices from the centre of mass, 1 move planes, 2 move planes with limits.
        int m_scaleMethod = 1;
        /// The smallest distance a shrink leaves between the centre of mass and the surface.
        zvReal m_minComDistance = 1e-5f;
        /// Method 2, in [0, 1]: how far the offset is pulled towards the one that moves no vertex
        /// further than requested.
        zvReal m_clampDistance = 0.0f;
    };

    struct Vertex;
    struct Triangle;

    zvgpConvexHull();
    ~zvgpConvexHull() override;
    zvgpConvexHull(const zvgpConvexHull&) = delete;
    zvgpConvexHull& operator=(const zvgpConvexHull&) = delete;

    /// A new hull owned by the caller, with the same hull, user data and a clone of the user object.
    zvgpConvexHull* clone() const;
    void reset();
    void releaseUserObject();
    ZV_FORCE_INLINE void*& getUserData() { return m_userData; }
    ZV_FORCE_INLINE IUserObject*& getUserObject() { return m_userObject; }
    zvUint32 getUid() const;
    void setUid(zvUint32 uid);
    static void resetUidCounter();

    /// Every build returns the dimension: -1 nothing built, 0 point, 1 segment, 2 polygon, 3 solid.
    int buildFromPoints(const zvVector4f* points, int numPoints, const BuildConfig& config = BuildConfig());
    int build(const zvStridedVertices& vertices, const BuildConfig& config = BuildConfig());
    int buildPlanarFromPoints(const zvVector4f* points, int numPoints, const zvVector4f& plane,
                              const BuildConfig& config = BuildConfig());
    int buildPlanar(const zvStridedVertices& vertices, const zvVector4f& plane,
                    const BuildConfig& config = BuildConfig());
    /// Hulls of the corners where the half-spaces (n . p + w <= 0) meet. -1 when too few corners
    /// were found (4 for a solid, 3 for a polygon); the previous hull then stays untouched.
    int buildFromPlanes(const zvVector4f* planes, int numPlanes, const BuildConfig& config = BuildConfig());
    /// As buildFromPlanes, but a pair of planes only makes corners when their line crosses both
    /// bounding spheres (centre, radius in w; one per plane) over a common stretch.
    int buildFromBoundedPlanes(const zvVector4f* planes, const zvVector4f* spheres, int numPlanes,
                               const BuildConfig& config = BuildConfig());
    /// A polygon in the projection plane bounded by side planes whose normals lie in it.
    int buildPlanarFromPlanes(const zvVector4f* planes, int numPlanes, const zvVector4f& projectionPlane,
                              const BuildConfig& config = BuildConfig());
    /// Appends the corner of planes i, j, k (lineIJ is n_i x n_j, whose meeting with plane k decides
    /// whether the three meet) when it lies within tolerance inside every plane, its own three included;
    /// failure, with cornersOut unchanged, when the corner cannot be appended.
    static zvResult addPlanesIntersection(const zvVector4f* planes, int numPlanes, int i, int j, int k,
                                          const zvVector4f& lineIJ, zvReal tolerance, zvArray<zvVector4f>& cornersOut);
    void buildIndices(zvReal minCosine = 0.99999f, bool force = false);
    zvResult buildMassProperties();

    int getDimensions() const;
    bool hasIndices() const;
    bool hasMassProperties() const;
    bool hasValidMassProperties() const;
    /// Null when the constructor was refused the block for it: every build of such a hull then gives -1 and
    /// every query an empty answer (no elements, zeros, failures).
    ZV_FORCE_INLINE zvgpConvexHullImpl* getData() const { return m_data; }
    BuildConfig& getConfiguration();
    zvVector4f getProjectionAxis() const;
    zvVector4f& getProjectionPlane();

    int getNumVertices() const;
    int getNumTriangles() const;
    const Vertex* getFirstVertex() const;
    const Vertex* getNext(const Vertex* v) const;
    const Triangle* getFirstTriangle() const;
    const Triangle* getNext(const Triangle* t) const;
    /// Null for an index outside 0..2 (asserted).
    const Vertex* getVertex(const Triangle* t, int i) const;
    const Triangle* getNeighbour(const Triangle* t, int i) const;
    const zvVector4f& getPosition(const Vertex* v) const;
    zvVector4f getInternalPosition(const Vertex* v) const;
    int getIndex(const Vertex* v) const;
    int getIndex(const Triangle* t) const;
    int getPlaneIndex(const Triangle* t) const;
    int getNumPlanes() const;
    const zvVector4f& getPlane(int i) const;
    /// The plane through the triangle's source positions.
    zvVector4f getPlane(const Triangle* t) const;
    /// Mean of the vertices' source positions, cached.
    const zvVector4f& getCentroid() const;

    zvSimdReal getVolume() const;
    zvSimdReal getSurfaceArea() const;
    const zvVector4f& getCenterOfMass() const;
    /// Unit-mass inertia about the centre of mass.
    zvMatrix3f getInertiaTensor() const;
    void getPrincipalAxes(zvTransformf& frameOut, zvVector4f& momentsOut) const;

    /// 1 for a sphere: pi^(1/3) 6^(2/3) V^(2/3) / A.
    zvSimdReal getSphericity() const;
    /// The plane through the centre of mass across the direction along which the body is longest.
    zvVector4f getSplittingPlane() const;
    void getPrincipalTransform(zvTransformf& frameOut) const;
    /// Planes through the centre of mass across the principal axes, widest axis first.
    void getPrincipalPlanes(zvVector4f* planesOut) const;

    /// With planes: within tolerance of every plane (needs indices). Without: the exact integer
    /// test, surface points inside.
    bool isPointInside(const zvVector4f& point, bool usePlanes = false, zvReal tolerance = 0.0f) const;
    /// Clips the segment against the planes; true when a part of it lies inside.
    bool clipLine(const zvVector4f& start, const zvVector4f& end, zvReal& fractionInOut, zvReal& fractionOutOut,
                  zvReal tolerance = 0.0f) const;
    void clipLine(bool& resultOut, const zvVector4f& start, const zvVector4f& end, zvReal& fractionInOut,
                  zvReal& fractionOutOut, zvReal tolerance = 0.0f) const;
    /// Solids only. fractionInOut bounds the accepted hit and receives it; a ray starting inside does not hit.
    bool castRay(const zvVector4f& origin, const zvVector4f& direction, zvReal& fractionInOut,
                 int* planeIndexOut = ZV_NULL) const;
    /// The side of the hull against the plane; rangeOut, when given, gets the smallest and largest
    /// signed distance of the vertices.
    Side classify(const zvVector4f& plane, zvReal tolerance, zvReal* rangeOut = ZV_NULL) const;
    /// The largest signed distance of the point to a plane, and that plane's index (-1 without planes).
    zvSimdReal getMaximumDistance(const zvVector4f& point, int* planeIndexOut = ZV_NULL) const;
    /// True when the point quantises onto one of the vertices.
    bool hasVertex(const zvVector4f& point) const;
    void fetchPlanes(zvArray<zvVector4f>& planesOut) const;
    /// The supporting source position, its list position in w (0x3F000000 | index).
    void getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const;
    zvSimdReal getMinimumProjection(const zvVector4f& plane) const;
    zvSimdReal getMaximumProjection(const zvVector4f& plane) const;
    zvSimdReal getWidth(const zvVector4f& direction) const;
    /// Ties keep the vertex first in list order; the point itself when there is no vertex.
    void getNearestVertex(Inputs inputs, const zvVector4f& point, zvVector4f& positionOut) const;
    void getFarthestVertex(Inputs inputs, const zvVector4f& point, zvVector4f& positionOut) const;
    /// Segment length, polygon perimeter, or a solid's edges once each (with indices, face edges only).
    zvSimdReal getEdgesLength() const;
    /// The box of the positions, each side grown by margin x half its diagonal, then scaled about its centre.
    zvAabb getBoundingBox(Inputs inputs, zvReal scale = 1.0f, zvReal margin = 0.0f) const;
    /// The parameters where the line (unit direction) enters and leaves the sphere (radius in w).
    static bool intersectLineSphere(const zvVector4f& sphere, const zvVector4f& origin, const zvVector4f& direction,
                                    zvSimdReal& nearOut, zvSimdReal& farOut);

    /// Cuts the hull by the plane; the parts that could be built are new hulls owned by the caller
    /// (each output may be null when not wanted; both stay null when the heap refuses their points' lists).
    /// Returns a Side, or 4 for an unsupported dimension.
    int split(const zvVector4f& plane, zvgpConvexHull** frontOut, zvgpConvexHull** backOut,
              zvReal tolerance = 0.0f) const;
    /// New hulls owned by the caller whose union is this hull, cut up to 2^levels pieces along
    /// their longest directions.
    void decompose(int levels, zvArray<zvgpConvexHull*>& piecesOut, zvReal tolerance = 0.0f) const;
    zvResultEnum simplify(const SimplifyConfig& config);
    void getMinimumAreaRectangle(const zvVector4f& projectionPlane, zvVector4f& halfExtentsOut,
                                 zvTransformf& frameOut) const;
    /// An enclosing oriented box: half extents and a frame (axis columns and centre).
    void getOrientedBoundingBox(zvVector4f& halfExtentsOut, zvTransformf& frameOut) const;
    /// The smallest and largest half extent of the oriented box over the hull's dimensions.
    void getExtents(zvSimdReal& minimumOut, zvSimdReal& maximumOut) const;
    zvSimdReal getMinimumExtent() const;
    zvSimdReal getMaximumExtent() const;
    /// A unit direction along which the hull is thinnest.
    zvVector4f getMinimumExtentAxis() const;
    void getVertexNeighbours(zvArray<int>& adjacencyOut, zvArray<int>& offsetsOut) const;
    void getVertexPlanes(zvArray<int>& offsetsOut, zvArray<int>& planeIndicesOut) const;

    /// Grows (offset > 0) or shrinks the surface by an absolute distance; returns the offset
    /// applied after the limits, 0 when nothing was rebuilt. Rebuilds indices and mass properties.
    zvReal absoluteScale(zvReal offset, const AbsoluteScaleConfig& config);

    /// Collapses crease edges by quadric error until at most target vertices remain and no collapse
    /// is cheaper than the tolerance; returns the tolerance used, 0 when nothing changed or the
    /// result degenerated (the old hull is rebuilt then). Needs indices; hulls of 65536 or more
    /// vertices or planes are left alone.
    zvReal simplifyByEdgeCollapse(zvReal maxDistance, int targetVertices);

    /// Merges neighbouring faces whose depth behind each other is below the distance; returns the
    /// merge limit used, 0 when nothing merged, the hull is not solid or the result degenerated.
    zvReal simplifyByPlaneMerging(zvReal maxDistance);

    /// Makes the hull contain the points: a solid moves its planes out and is rebuilt from them, a
    /// polygon is stretched across its most violated side. False when the plane rebuild failed.
    bool ensureContainment(const zvArray<zvVector4f>& points);
    /// Reduces a polygon or solid to at most numVertices vertices (3 or 4 at least) by removing the
    /// cheapest vertices, never two neighbours or two sharing a neighbour in one pass. With the
    /// optimiser the hull's triangles are collapsed instead and the hull rebuilt from what is left.
    bool decimateVertices(int numVertices, bool ensureContainment, bool useOptimizer = false);

    /// Rebuilds the hull grown into a solid by the margin; true when the result is a solid.
    bool expandByPlanarMargin(zvReal margin);

    /// Appends the hull's vertices and triangles; dimensions below 2 append nothing, and so does a refused block
    /// (the geometry is left as it was).
    void generateGeometry(Inputs inputs, zvGeometry& geometry, int material = 0, bool bothSides = false) const;
    void fetchPositions(Inputs inputs, zvArray<zvVector4f>& positionsOut) const;
    int generateIndexedFaces(Inputs inputs, zvArray<int>& faceSizesOut, zvArray<int>& indicesOut,
                             bool startAtBestCorner = false) const;
    int generateIndexedFacesCompact(Inputs inputs, zvArray<zvUint8>& faceSizesOut, zvArray<zvUint16>& indicesOut,
                                    bool startAtBestCorner = false) const;
    void generateBevelPlanes(zvReal maxCosine, zvArray<zvVector4f>& planesOut) const;

private:
    bool decimateVerticesByOptimizer(int numVertices, bool ensureContainment);

    zvgpConvexHullImpl* m_data;
    void* m_userData = ZV_NULL;
    IUserObject* m_userObject = ZV_NULL;
};
