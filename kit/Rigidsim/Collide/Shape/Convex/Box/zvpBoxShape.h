#pragma once

// An axis-aligned box centred at the origin of its own space, its edges
// rounded by the convex radius. Vertex ids 0..7: bit 0 set means x is
// negative, bit 1 y, bit 2 z.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

class zvpBoxShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpBoxShape(zvFinishFlag f) : zvpConvexShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBoxShape);

    /// Half extents must be > 0; others assert and are kept.
    zvpBoxShape(const zvVector4f& halfExtents, zvReal radius = 0.0f);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override { centreOut.setZero(); }
    int getNumCollisionSpheres() const override { return 8; }
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return int(sizeof(*this)); }
    /// The half extents, w the smallest of them.
    void getFirstVertex(zvVector4f& v) const override { v = m_halfExtents; }
    int getObjectSize() const override { return int(sizeof(*this)); }

    ZV_FORCE_INLINE const zvVector4f& getHalfExtents() const { return m_halfExtents; }
    void setHalfExtents(const zvVector4f& halfExtents);

    /// Ray from + t*dir, 0 <= t < fractionInOut, against a box: lowers the
    /// fraction and writes the unit face normal on a hit (starts inside miss).
    static bool rayBox(const zvVector4f& from, const zvVector4f& dir, const zvAabb& box, zvSimdReal& fractionInOut,
                       zvVector4f& normalOut);

    /// Half extents of the core box; w = min(x, y, z).
    zvVector4f m_halfExtents;

private:
    void storeHalfExtents(const zvVector4f& halfExtents, int assertId);
};
static_assert(sizeof(zvpBoxShape) == 48);
