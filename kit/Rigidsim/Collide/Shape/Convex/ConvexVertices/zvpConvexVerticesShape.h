#pragma once

// A convex polytope: the hull of a point set, grown by the convex radius.
// The points are kept four at a time in transposed blocks so that support
// queries test four vertices per SIMD step; the last block repeats the last
// point in its unused lanes. Optional face planes make ray casts a clipping
// test; without them rays go through the GSK ray cast. The shape does not
// compute a hull: callers supply hull points and, where wanted, the planes.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>

class zvpConvexVerticesConnectivity;

class zvpConvexVerticesShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexVerticesShape(zvFinishFlag f) : zvpConvexShape(f) {}
    /// Checks a loaded vertex count against the stored blocks; a failing
    /// count is reported and cut to the vertices the blocks hold.
    bool validateLoadedData();
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexVerticesShape);

    /// An empty shape for a caller that fills the fields itself.
    explicit zvpConvexVerticesShape(zvReal radius);

    /// Copies the points and the planes (none, or at least 4).
    zvpConvexVerticesShape(const zvStridedVertices& vertices, const zvArrayBase<zvVector4f>& planeEquations,
                           zvReal radius);

    /// Wraps caller storage without copying: (numVertices + 3) / 4 blocks and
    /// numPlanes planes that the caller keeps alive for the shape's life.
    zvpConvexVerticesShape(zvFourTransposedPoints* rotatedVertices, int numVertices, zvVector4f* planes, int numPlanes,
                           const zvAabb& aabb, zvReal radius);

    ~zvpConvexVerticesShape() override;

    // Shape queries
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override;
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void getFirstVertex(zvVector4f& v) const override;
    int getObjectSize() const override;

    /// Rebuilds the blocks and the box from numVertices float triples strideInBytes apart.
    /// A count <= 0 is reported and leaves the shape without vertices.
    void copyVertexData(const zvFloat32* vertices, int strideInBytes, int numVertices);

    /// The vertices in id order, w holding the id as a plain integer bit pattern.
    void getOriginalVertices(zvArray<zvVector4f>& out) const;

    /// Moves the vertices and the planes by a rigid transform; the connectivity still holds.
    void transformVerticesAndPlaneEquations(const zvTransformf& transform);

    /// Replaces the planes (none, or at least 4) and sorts them when a connectivity is set.
    void setPlaneEquations(const zvArrayBase<zvVector4f>& planes);
    ZV_FORCE_INLINE const zvArray<zvVector4f>& getPlaneEquations() const { return m_planeEquations; }

    /// Replaces the connectivity (the shape holds one reference) and optionally sorts the planes to it.
    void setConnectivity(zvpConvexVerticesConnectivity* connectivity, bool sortPlanes = true);
    ZV_FORCE_INLINE const zvpConvexVerticesConnectivity* getConnectivity() const { return m_connectivity; }

    /// Reorders the planes so that plane i is the plane of face i.
    void sortPlaneEquations();

    /// For builders that have just filled the shape: no warning, only the radius check.
    void setRadius(zvReal radius);

    ZV_FORCE_INLINE int getNumVertices() const { return m_numVertices; }
    ZV_FORCE_INLINE const zvArray<zvFourTransposedPoints>& getRotatedVertices() const { return m_rotatedVertices; }

    /// Half extents of the box of the vertices (the radius not included).
    zvVector4f m_aabbHalfExtents;
    zvVector4f m_aabbCenter;
    /// Vertex i lies in block i / 4, lane i mod 4.
    zvArray<zvFourTransposedPoints> m_rotatedVertices;
    zvInt32 m_numVertices;
    /// The block storage is a scratch area another object provides; not serialised.
    bool m_useSpuBuffer;
    /// Face planes (n, d): n.p + d > 0 outside. Empty or at least 4.
    zvArray<zvVector4f> m_planeEquations;
    zvpConvexVerticesConnectivity* m_connectivity;

protected:
    bool castRayPlanes(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const;
    bool castRayGsk(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const;
    /// True when the segment from + t direction, t in [0, fraction], surely misses the shape.
    bool missesBounds(const zvVector4f& from, const zvVector4f& direction, zvReal fraction) const;
    /// Vertex id as stored, for ids known to lie inside the blocks.
    void getVertex(int id, zvVector4f& out) const;
};
static_assert(sizeof(zvpConvexVerticesShape) <= 512, "a convex vertices shape must fit zvpShapeBufferStorage");
