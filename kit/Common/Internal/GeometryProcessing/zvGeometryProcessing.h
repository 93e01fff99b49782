#pragma once

// Small geometric routines and clustering of the geometry-processing library.
// Only x, y and z take part in the geometric formulas unless a function says
// otherwise; a splat is the same number in all four lanes.

#include <Common/Base/Algorithm/PseudoRandom/zvJkissRandomGenerator.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <Common/Internal/GeometryProcessing/zvGeometryProcessingFunction.h>

class zvGeometry;
class zvgpMesh;
class zvPseudoRandomGenerator;
struct zvStridedVertices;

namespace zvGeometryProcessing
{
    /// Where a plane crosses two edges of a triangle. Edge k runs from vertex k to
    /// vertex (k + 1) mod 3; parameter t places the point at v[k] + t (v[k+1] - v[k]).
    struct TriangleCrossing
    {
        int m_edge0;
        float m_t0;
        int m_edge1;
        float m_t1;
    };

    // Distances. A zero-length segment counts as its point.

    /// Squared distance from p to segment a-b; t receives the parameter of the closest point.
    zvSimdReal pointSegmentDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                           zvSimdReal& t);
    /// The closest point of a-b to p with its parameter in w; also written to closestOut when given.
    zvVector4f closestPointOnSegment(zvSimdReal& distanceSquaredOut, zvVector4f* closestOut, const zvVector4f& p,
                                     const zvVector4f& a, const zvVector4f& b);
    /// Squared distance; separationOut = p - closest point.
    zvSimdReal pointSegmentSeparation(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                      zvVector4f& separationOut, float* tOut = ZV_NULL);
    /// Distance (not squared) between a0 + s (a1 - a0) and b0 + t (b1 - b0), the closest pair.
    zvSimdReal segmentSegmentDistance(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                      const zvVector4f& b1, zvSimdReal& s, zvSimdReal& t);

    // Lines and planes (normal in x, y, z, offset in w).

    /// false when the line is (nearly) parallel to the plane; else p0 + t (p1 - p0) lies on it.
    bool intersectLinePlane(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& plane, zvSimdReal& t);
    /// false when the three normals are (nearly) dependent.
    bool intersectThreePlanes(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, zvVector4f& pointOut);
    /// Signed vertex distances in x, y, z. Returns the crossed-edge mask 3, 5 or 6 and fills
    /// out, pairs ordered by the orientation sign; 0 (out untouched) otherwise.
    int computeTrianglePlaneCrossing(const zvVector4f& distances, TriangleCrossing& out, float sign);

    // Triangles: (a, b, c) has the normal cross(b - a, c - a).

    /// Each of the three edge tests is at least tolerance.
    bool isPointInTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                           float tolerance);
    /// True when the three weights of p along n exceed the tolerance lanes; baryOut gets them normalised.
    bool projectPointOnTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                const zvVector4f& n, const zvVector4f& tolerance, zvVector4f* baryOut = ZV_NULL);
    /// Squared distance from p to the triangle. directionOut is the plane facing p when the
    /// nearest point is inside, else the separation from the nearest edge point.
    zvSimdReal pointTriangleDistanceSquared(zvSimdReal& distanceSquaredOut, const zvVector4f& p, const zvVector4f& a,
                                            const zvVector4f& b, const zvVector4f& c, zvVector4f& directionOut,
                                            zvVector4f* baryOut = ZV_NULL);

    zvVector4f computeMidpoint(const zvVector4f& a, const zvVector4f& b);
    zvVector4f computeTriangleCentroid(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c);
    zvVector4f computeQuadCentroid(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& d);
    /// 1 for an equilateral triangle, 0 for a degenerate one.
    zvSimdReal computeTriangleQuality(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c);
    float computeSurfaceArea(const zvGeometry& geometry);
    /// The box turned into a cube about its centre.
    void makeAabbCubic(zvAabb& aabb);

    /// Appends the points as blocks of four; a last short group repeats its first point.
    void transposePoints(const zvArray<zvVector4f>& points, zvArray<zvFourTransposedPoints>& blocks);
    /// The point farthest along direction with its source index in w (0x3F000000 | index).
    zvVector4f getSupportingVertex(const zvArray<zvFourTransposedPoints>& blocks, const zvVector4f& direction);

    /// Equal-area octahedral map of the unit square (x, y) to the unit sphere.
    zvVector4f squareToUnitSphere(const zvVector4f& uv);
    /// Its inverse: a unit direction to (u, v, 0, 0).
    zvVector4f unitSphereToSquare(const zvVector4f& direction);

    /// Appends the convex hull of the vertices (a planar one with both windings); nothing when it
    /// cannot be built.
    void computeConvexHullGeometry(const zvStridedVertices& vertices, zvGeometry& geometry);

    // Whole-geometry repair. A geometry with a NaN position or an index outside its vertices is
    // reported and left unchanged.

    /// Every triangle gets three vertices of its own.
    void unshareVertices(zvGeometry& geometry);
    /// Every triangle is split into four at its edge midpoints; the centre one keeps its slot.
    void subdivideTriangles(zvGeometry& geometry);
    /// Each vertex's w becomes the largest angle between the normals of the triangles meeting
    /// at one of its edges; maxOut the largest of all.
    void computeMaxEdgeAngles(zvGeometry& geometry, zvSimdReal& maxOut);
    /// Welds the vertices and splits triangles whose naked edge passes within tolerance of a
    /// boundary vertex, pass after pass until a pass changes nothing.
    void fixTJunctions(zvGeometry& geometry, float tolerance);
    /// Laplacian smoothing: each pass moves every vertex factor of the way to the mean of its
    /// edge neighbours.
    void smoothVertices(zvGeometry& geometry, int iterations, float factor);
    /// True when every half-edge has a twin.
    bool isClosed(const zvGeometry& geometry);
    /// The geometry rebuilt through a processing mesh: exactly equal positions become one vertex.
    void weldThroughMesh(zvGeometry& geometry);

    // Clustering.

    /// Weighted k-means over all four lanes; assignments get one cluster per point.
    /// weights may be null (weight 1); points beyond a short weight array weigh 1.
    void clusterPoints(const zvArray<zvVector4f>& points, const zvArray<zvSimdReal>* weights, int numClusters,
                       zvArray<int>& assignments, int maxIterations);
    /// clusterPoints over (value, 0, 0, 0).
    void clusterValues(const zvArray<float>& values, const zvArray<zvSimdReal>* weights, int numClusters,
                       zvArray<int>& assignments, int maxIterations);
    /// At most numClusters spatially coherent groups of boxes, cut from an AABB tree. Each
    /// group is a list: clusterFirst holds its first box, nextInCluster the following ones (-1 ends).
    void clusterAabbs(const zvAabb* aabbs, int numAabbs, int numClusters, zvArray<int>& clusterFirst,
                      zvArray<int>& nextInCluster);

    /// Appends the corners of the region behind every plane (n . p + d <= 0), through the
    /// convex hull; ZV_FAILURE, with the output unchanged, for 3 planes or fewer or an empty region.
    zvResult computeVerticesFromPlanes(const zvArray<zvVector4f>& planes, zvArray<zvVector4f>& verticesOut);

    // Random sampling.

    typedef IFunction<zvVector4f, float> Density;

    /// Picks triangles with probability proportional to their area.
    struct SurfaceSampler
    {
        struct Entry
        {
            /// The total weight of the entries before this one.
            float m_cumulative;
            zvInt32 m_triangle;
        };

        /// Empties the entries, keeping their storage.
        void clear();
        void addTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int triangleIndex);
        /// Every triangle i as index i + indexBase; a geometry with indices outside its vertices is
        /// reported and adds nothing.
        void addGeometry(const zvGeometry& geometry, int indexBase);
        /// The first entry of the triangle, or -1.
        int findTriangle(int triangleIndex) const;
        /// The last entry whose cumulative weight does not exceed value (0 below all); -1 when empty.
        int locate(float value) const;
        /// A triangle index and barycentric weights uniform over it; -1 when there are no entries.
        int sample(zvJkissRandomGenerator& generator, zvVector4f& barycentricOut) const;

        zvArray<Entry> m_entries;
        float m_totalWeight = 0.0f;
    };

    /// Appends up to count points inside the closed mesh (w 1), drawn in its vertex box; gives up
    /// after 8 x count misses in a row. True when all were found. Needs the tree and normals.
    bool sampleVolume(const zvgpMesh& mesh, int count, zvArray<zvVector4f>& pointsOut,
                      zvPseudoRandomGenerator& generator);
    /// Appends count points inside the closed geometry, then moves them iterations times to the
    /// density-weighted centroids of their regions, estimated from random samples. With
    /// iterations each point holds (x d, y d, z d, d), d the density there. density may be null (1).
    bool distributePointsInVolume(const zvGeometry& geometry, int count, zvArray<zvVector4f>& points, int iterations,
                                  zvUint32 seed, const Density* density);
    bool distributePointsInVolume(const zvGeometry& geometry, int count, zvArray<zvVector4f>& points, int iterations);
} // namespace zvGeometryProcessing
