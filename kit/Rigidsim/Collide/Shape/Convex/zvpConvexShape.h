#pragma once

// Base of every convex shape: a core geometry grown by the convex radius.
// Collision detection works on the core through getSupportingVertex and adds
// the radii; ray casts, boxes and projections include the radius.

#include <Rigidsim/Collide/Shape/SphereRep/zvpSphereRepShape.h>

/// Convex radius the kit gives shapes built without one (0.05); read at run time.
extern zvReal zvpConvexShapeDefaultRadius;

class zvpConvexShape : public zvpSphereRepShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexShape(zvFinishFlag f) : zvpSphereRepShape(f) {}
    enum WeldResult
    {
        WELD_RESULT_REJECT_CONTACT_POINT = 0,
        WELD_RESULT_ACCEPT_CONTACT_POINT_MODIFIED = 1,
        WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED = 2
    };

    /// A radius that is not >= 0 (negative or NaN) asserts and is stored all the same.
    zvpConvexShape(zvcdShapeType::ShapeTypeEnum type, zvReal radius);

    bool isConvex() const override { return true; }

    /// Centre of the box under the identity.
    void getCentre(zvVector4f& centreOut) const override;

    /// Casts through castRay into a local output and hands a hit, with the
    /// normal rotated into the body's world space, to the collector. Leaf
    /// shapes only: wrappers with children override it.
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;

    /// Accepts every point unchanged.
    int weldContactPoint(zvpVertexId* featurePoints, zvUint8& numFeaturePoints, zvVector4f& contactPointWs,
                         const zvTransformf* thisObjTransform, const zvpConvexShape* collidingShape,
                         const zvTransformf* collidingTransform, zvVector4f& separatingNormalInOut) const override;

    /// support(direction) . direction + radius * |direction|.
    zvReal getMaximumProjection(const zvVector4f& direction) const override;

    /// Any one vertex of the core shape, with its id in w.
    virtual void getFirstVertex(zvVector4f& v) const = 0;

    /// Size of the concrete object in bytes; the base reports "Not implemented" and answers 0.
    virtual int getObjectSize() const;

    ZV_FORCE_INLINE zvReal getRadius() const { return m_radius; }
    /// Convex-vertices shapes warn that a change after creation may give inconsistent collisions.
    void setRadius(zvReal radius);

    /// The convex radius.
    zvReal m_radius;

protected:
    static void checkRadius(zvReal radius);
};
static_assert(sizeof(zvpConvexShape) == 32, "zvpConvexShape layout (64-bit)");
