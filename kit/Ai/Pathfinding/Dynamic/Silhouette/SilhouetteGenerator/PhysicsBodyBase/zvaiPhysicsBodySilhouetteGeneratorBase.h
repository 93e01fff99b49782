#pragma once

// A point-cloud obstacle that follows a physics body: a physics-engine
// subclass says where the body is and how fast it moves, and the generator
// casts no silhouette while the body slides across the floor at the
// threshold speed or faster (it will have left before a cut is worth it).

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>

class zvaiPhysicsBodySilhouetteGeneratorBase : public zvaiPointCloudSilhouetteGenerator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPhysicsBodySilhouetteGeneratorBase)

    /// 1.3 / sqrt(3) in single precision: the corner points lie 1.3 r from the centre.
    static constexpr float SPHERE_CORNER_FACTOR = 0.75055534f;
    static const int NUM_SPHERE_POINTS = 14;

    explicit zvaiPhysicsBodySilhouetteGeneratorBase(GeneratorType type);
    explicit zvaiPhysicsBodySilhouetteGeneratorBase(zvFinishFlag flag) : zvaiPointCloudSilhouetteGenerator(flag) {}
    ~zvaiPhysicsBodySilhouetteGeneratorBase() override;

    const zvClass* getReflectedClass() const override;

    /// The point-cloud update, then the body's state when it is in a world.
    void update(const zvVector4f& up) override;
    /// The point-cloud flag, and the speed across up (relative to the section's frame) below the threshold.
    bool isEnabled(const zvaiNavMeshInstance* instance, const zvVector4f& up) const override;
    void updateStoredState() override;

    /// Stores the body's placement and velocity; invalid values are reported and stored all the same.
    void updateFromBody(const zvQuaternionf& rotation, const zvVector4f& translation, const zvVector4f& linearVelocity);
    void updateFromBodyIfInWorld();
    /// The threshold in all four lanes.
    zvVector4f getVelocityThreshold() const;
    void setVelocityThreshold(zvReal threshold) { m_linearVelocityAndThreshold.setComponent(3, threshold); }

    virtual void getBodyTransform(zvQuaternionf& rotationOut, zvVector4f& translationOut) const = 0;
    virtual void getBodyLinearVelocity(zvVector4f& velocityOut) const = 0;
    virtual bool isBodyInWorld() const = 0;

    /// The 14 points of a sphere: the six axis points, then the eight corners at 1.3 r.
    static void buildSpherePoints(const zvVector4f& centre, const zvVector4f& radius, zvArray<zvVector4f>& pointsOut);
    /// The sphere points around both ends, alternating a, b.
    static void buildCapsulePoints(const zvVector4f& a, const zvVector4f& b, const zvVector4f& radius,
                                   zvArray<zvVector4f>& pointsOut);
    /// Older names of the two point sets.
    static void getSpherePoints(const zvVector4f& centre, const zvVector4f& radius, zvArray<zvVector4f>& pointsOut)
    {
        buildSpherePoints(centre, radius, pointsOut);
    }
    static void getCapsulePoints(const zvVector4f& a, const zvVector4f& b, const zvVector4f& radius,
                                 zvArray<zvVector4f>& pointsOut)
    {
        buildCapsulePoints(a, b, radius, pointsOut);
    }

    /// x, y, z: the body's last linear velocity; w: the speed across up from which no silhouette is cast.
    zvVector4f m_linearVelocityAndThreshold;
};

extern zvClass zvaiPhysicsBodySilhouetteGeneratorBaseClass;
