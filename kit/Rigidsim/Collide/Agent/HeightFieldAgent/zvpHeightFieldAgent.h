#pragma once

// The agent of a body that can describe itself as spheres (body A) against a
// height field (body B): each step all of A's collision spheres go to the
// height field at once, and each sphere keeps at most one contact point by
// its id. Registered only when the "zvpHeightFieldAgent" component is asked
// for.

#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>

class zvpCollisionDispatcher;
class zvOptionalComponent;

class zvpHeightFieldAgent : public zvpCollisionAgent
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpHeightFieldAgent);

    /// bodyA gives the spheres, bodyB is the height field.
    zvpHeightFieldAgent(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                        zvpContactMgr* mgr);

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override;
    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override;
    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override;
    /// A changed sphere count is reported; the ids follow it and the points of vanished spheres are removed.
    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override;
    void cleanup(zvpConstraintOwner* constraintOwner) override;

    static zvpCollisionAgent* create(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpContactMgr* mgr);
    /// Body A is the height field.
    static zvpCollisionAgent* createFlipped(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                            const zvpCollisionInput& input, zvpContactMgr* mgr);

    /// Reports the pair once when any sphere overlaps the height field.
    static void queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                  zvpCdBodyPairCollector& collector);
    /// One point on the height field's surface per sphere within the tolerance, in sphere order.
    static void queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                   zvpCdPointCollector& collector);
    /// Casts the spheres one after the other; the best hit so far limits the later casts.
    static void queryLinearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                const zvpLinearCastCollisionInput& input, zvpCdPointCollector& castCollector,
                                zvpCdPointCollector* startCollector);

    /// One 16-bit id per collision sphere of body A, ZV_INVALID_CONTACT_POINT for none; empty without a
    /// contact manager.
    zvArray<zvUint16> m_contactPointId;

private:
    void removePoints(int from, zvpConstraintOwner* constraintOwner);
};

/// Turns the hits of one sphere's cast through the height field back into world-space points on the sphere.
class alignas(16) zvHeightFieldRayForwardingCollector : public zvpRayHitCollector
{
public:
    zvHeightFieldRayForwardingCollector(const zvpCdBody& cdBodyA, const zvVector4f& path,
                                        zvpCdPointCollector& collector)
        : m_path(path), m_cdBodyA(cdBodyA), m_collector(collector)
    {
        m_sphereCenter.setZero();
    }

    void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) override;

    /// World centre of the sphere being cast at the start of the cast.
    zvVector4f m_sphereCenter;
    zvReal m_sphereRadius = 0.0f;
    /// World-space cast path.
    zvVector4f m_path;
    const zvpCdBody& m_cdBodyA;
    zvpCdPointCollector& m_collector;
};

/// Marks the component used and registers (HEIGHT_FIELD, SPHERE_REP) flipped, then (SPHERE_REP, HEIGHT_FIELD).
void zvpHeightFieldAgent_registerFeature(zvpCollisionDispatcher* dispatcher);
/// Links the "zvpHeightFieldAgent" optional component into the program and returns it; requesting it makes
/// the full agent registration include the height-field agent. Static libraries drop unreferenced objects, so
/// programs call this before they request it.
zvOptionalComponent& zvpHeightFieldAgent_registerComponent();
