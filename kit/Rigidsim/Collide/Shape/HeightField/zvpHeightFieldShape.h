#pragma once

// Common base of terrain-like shapes (sampled height fields, the plane): the
// two queries the height-field collision agent asks of them.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>

class zvpCdBody;
class zvpRayHitCollector;

class zvpHeightFieldShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpHeightFieldShape(zvFinishFlag f) : zvpShape(f) {}
    struct CollideSpheresInput
    {
        /// Centres in the shape's local space, radius in w.
        const zvSphere* m_spheres;
        zvInt32 m_numSpheres;
    };

    /// A sphere centre moving from m_from to m_to.
    struct zvpSphereCastInput : public zvpShapeRayCastInput
    {
        zvReal m_radius = 0.0f;
        /// How deep the sphere may already sink into the surface before a hit is reported.
        zvReal m_maxExtraPenetration = 0.0f;
    };

    ZV_FORCE_INLINE explicit zvpHeightFieldShape(zvcdShapeType::ShapeTypeEnum type) : zvpShape(type) {}
    virtual ~zvpHeightFieldShape() {}

    /// One vector per sphere: contact normal in x, y, z, signed surface distance in w
    /// (3.40282e38 when the sphere is not over the field).
    virtual void collideSpheres(const CollideSpheresInput& input, zvVector4f* outputArray) const = 0;

    virtual void castSphere(const zvpSphereCastInput& input, const zvpCdBody& cdBody,
                            zvpRayHitCollector& collector) const = 0;
};
