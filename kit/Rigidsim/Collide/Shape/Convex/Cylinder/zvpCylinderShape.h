#pragma once

// A flat-capped cylinder between two cap centres with a disc radius, rounded
// by the convex radius. The round side is tessellated virtually: a
// supporting vertex is one of a fixed number of rim points per octant, named
// with its cap by an 8-bit vertex id, so collision algorithms see a polytope
// with a stable, finite vertex set; ray casts and boxes use the exact shape.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>

#include <atomic>

class zvpCylinderShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpCylinderShape(zvFinishFlag f) : zvpConvexShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCylinderShape);

    enum VertexIdEncoding
    {
        VERTEX_ID_ENCODING_IS_BASE_A_SHIFT = 7,
        VERTEX_ID_ENCODING_SIN_SIGN_SHIFT = 6,
        VERTEX_ID_ENCODING_COS_SIGN_SHIFT = 5,
        VERTEX_ID_ENCODING_IS_SIN_LESSER_SHIFT = 4,
        VERTEX_ID_ENCODING_VALUE_MASK = 15
    };

    /// Identical end points assert; the shape is kept.
    zvpCylinderShape(const zvVector4f& vertexA, const zvVector4f& vertexB, zvReal cylinderRadius,
                     zvReal convexRadius = 0.0f);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override { return 18; }
    /// 8 rim spheres per cap, then one on the axis at each end.
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return int(sizeof(*this)); }
    void getFirstVertex(zvVector4f& v) const override { v = m_vertexB; }
    int getObjectSize() const override { return int(sizeof(*this)); }

    ZV_FORCE_INLINE zvReal getCylinderRadius() const { return m_cylRadius; }
    /// Also writes m_radius + r into the w lanes of both end points.
    void setCylinderRadius(zvReal r);
    /// 0 gives m_vertexA, 1 m_vertexB; other values assert (and give m_vertexB).
    const zvVector4f& getVertex(int i) const;
    ZV_FORCE_INLINE const zvVector4f& getPerpendicular1() const { return m_perpendicular1; }
    ZV_FORCE_INLINE const zvVector4f& getPerpendicular2() const { return m_perpendicular2; }

    /// Rim points per cap, 8..128 in steps of 8, for every cylinder from now on.
    /// Values outside the range assert and are clamped; others are rounded down to a multiple of 8 with a warning.
    static void setNumberOfVirtualSideSegments(int numSegments);
    /// Recomputes the float-to-integer compensation T (after the rounding mode changed).
    static void initRoundUpThreshold();
    /// initRoundUpThreshold unless the threshold is already set.
    static void initRoundUpThresholdOnce();

    /// Ray from + t*dir, 0 <= t < fractionInOut, against the flat-capped
    /// cylinder [a, b] of radius r: lowers the fraction and writes the unit
    /// normal on a hit. Starts inside miss.
    static bool rayCylinder(const zvVector4f& from, const zvVector4f& dir, const zvVector4f& a, const zvVector4f& b,
                            zvSimdReal r, zvSimdReal& fractionInOut, zvVector4f& normalOut);

    /// P: turns the lesser of |cos| and |sin| into the quantised value of an id.
    static zvReal s_virtualTesselationParameter;
    static zvReal s_virtualTesselationParameterInv;
    /// T; negative until computed.
    static std::atomic<zvReal> s_intRoundUpThreshold;

    zvReal m_cylRadius;
    /// Scales the disc radius of the rim collision spheres of long cylinders.
    zvReal m_cylBaseRadiusFactorForHeightFieldCollisions;
    /// Cap centres; w = m_radius + m_cylRadius.
    zvVector4f m_vertexA;
    zvVector4f m_vertexB;
    /// Unit vectors perpendicular to the axis a and to each other: p2 = a x p1, p1 x p2 = a.
    zvVector4f m_perpendicular1;
    zvVector4f m_perpendicular2;

private:
    static bool rayCylinderUnitAxis(const zvVector4f& from, const zvVector4f& dir, const zvVector4f& a,
                                    const zvVector4f& b, const zvVector4f& axis, zvSimdReal r,
                                    zvSimdReal& fractionInOut, zvVector4f& normalOut);
    void presetPerpendicularVectors();
    void decodeVertex(int id, zvcdVertex& out) const;
    /// The same with the cap of bit 7 as a lane mask.
    void decodeVertex(int id, zvVector4fComparison isBaseA, zvcdVertex& out) const;
    /// getSupportingVertex from the raw dot products, normalised, with every check; for directions near a
    /// quantisation step, an octant boundary or the ends of the float range.
    [[gnu::noinline]] void supportingVertexExact(zvVector4f dots, zvSimdReal f, zvSimdReal lesser,
                                                 zvcdVertex& out) const;
};
static_assert(sizeof(zvpCylinderShape) == 112, "zvpCylinderShape layout (64-bit)");
