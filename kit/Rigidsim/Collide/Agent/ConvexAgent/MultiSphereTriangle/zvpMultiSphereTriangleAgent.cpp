/*
 * Tests the spheres of a multi-sphere one at a time against a triangle moved once into world
 * space. The contact step and the queries share the same walk, which differs only in tolerance and
 * in the edge cache it is given. An agent builds that cache once in its constructor, while the
 * static queries build one for each call. In the contact step a sphere's index decides its id
 * entry, so the sphere count has to stay within the entries and unchanged between steps.
 */
#include <Rigidsim/Collide/Agent/ConvexAgent/MultiSphereTriangle/zvpMultiSphereTriangleAgent.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/zvpConvexAgentGeometry.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

using namespace zvpConvexAgentGeometry;
using namespace zvpCollideTriangleUtil;

namespace
{
    // The cast is unchecked: body B must hold a triangle.
    ZV_FORCE_INLINE const zvpTriangleShape* triangleOf(const zvpCdBody& body)
    {
        return static_cast<const zvpTriangleShape*>(body.getShape());
    }

    /// Walks the spheres of body A against body B's triangle in world space.
    struct SphereWalk
    {
        // Body A and the cache are kept by reference and must outlive the walk. Members are
        // initialised in the order of their declaration, and m_numSpheres is computed from
        // m_shape, so m_shape has to stay declared before it.
        SphereWalk(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const ClosestPointTriangleCache& cache)
            : m_bodyA(bodyA), m_cache(cache), m_shape(static_cast<const zvpMultiSphereShape*>(bodyA.getShape())),
              m_numSpheres(zvpMultiSphereTriangleAgent::getNumSpheres(m_shape)),
              m_triangleRadius(triangleOf(bodyB)->getRadius())
        {
            // Three vertices are read starting at the address of vertex 0, so the shape must store
            // them side by side.
            toWorld(bodyB, &triangleOf(bodyB)->getVertex(0), 3, m_vertices);
        }

        /// Sphere i's point; false when it lies beyond the tolerance (or, with a zero tolerance, when it
        /// does not penetrate).
        bool point(int i, zvReal tolerance, zvContactPoint& pointOut) const
        {
            const zvVector4f& sphere = m_shape->getSpheres()[i];
            zvVector4f centre;
            // Only x, y and z are the sphere's centre; w holds its radius and is read separately
            // below.
            centre.setTransformedPos(m_bodyA.getTransform(), sphere);
            ClosestPointTriangleResult r;
            closestPointTriangle(centre, m_vertices, m_cache, r);
            const zvReal R = m_triangleRadius + sphere.getComponent<3>();
            // With radii 0.05 and 0.5 and a tolerance of 0.1, a distance of 0.6 is kept with
            // separation 0.05, and 0.7 is refused. The negated comparison also refuses a distance
            // that is not a number.
            if (!(r.m_distance < R + tolerance))
                return false;
            pointOut.m_separatingNormal.setXYZ_W(r.m_hitDirection, zvSimdReal(r.m_distance - R));
            // The point lies on the triangle's rounded surface, not on the sphere. At distance 0.6
            // and triangle radius 0.05 the centre moves back by 0.55 along the hit direction,
            // which ends 0.05 off the triangle.
            pointOut.m_position.setAddMul(centre, r.m_hitDirection, zvSimdReal(m_triangleRadius - r.m_distance));
            return true;
        }

        const zvpCdBody& m_bodyA;
        const ClosestPointTriangleCache& m_cache;
        const zvpMultiSphereShape* m_shape;
        int m_numSpheres;
        zvReal m_triangleRadius;
        zvVector4f m_vertices[3];
    };

    void reportClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                             const ClosestPointTriangleCache& cache, zvpCdPointCollector& collector)
    {
        ZV_TIMER_BEGIN("TtMultiSphereTriangle");
        const SphereWalk walk(bodyA, bodyB, cache);
        for (int i = 0; i < walk.m_numSpheres; ++i)
        {
            zvContactPoint point;
            // Each sphere within the tolerance is reported on its own. No closest one is picked
            // here, so one call can hand over several points.
            if (walk.point(i, input.m_tolerance, point))
                zvpSimplePairAgentUtil::reportPoint(bodyA, bodyB, point, point.m_separatingNormal, collector);
        }
        ZV_TIMER_END();
    }

    void reportPenetration(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const ClosestPointTriangleCache& cache,
                           zvpCdBodyPairCollector& collector)
    {
        const SphereWalk walk(bodyA, bodyB, cache);
        for (int i = 0; i < walk.m_numSpheres; ++i)
        {
            zvContactPoint point;
            if (walk.point(i, 0.0f, point))
            {
                // One penetrating sphere settles the answer for the pair; going on would report
                // the same pair again.
                collector.addCdBodyPair(bodyA, bodyB);
                return;
            }
        }
    }
} // namespace

int zvpMultiSphereTriangleAgent::getNumSpheres(const zvpMultiSphereShape* shape)
{
    const int n = shape->getNumSpheres();
    // Ten spheres give a warning and a count of eight, and a negative count gives zero. Without
    // the clamp, sphere 0 of ten would use id entry 9, past the last one.
    if (ZV_UNLIKELY(n > NUM_CONTACT_POINT_IDS || n < 0))
    {
        ZV_WARN(0x70E70D19, "zvpMultiSphereShape with " << n << " spheres: only the first " << NUM_CONTACT_POINT_IDS
                                                        << " are used");
        return n < 0 ? 0 : NUM_CONTACT_POINT_IDS;
    }
    return n;
}

// The edge data describe the triangle that body B holds now, so later calls must come with the
// same triangle.
zvpMultiSphereTriangleAgent::zvpMultiSphereTriangleAgent(const zvpCdBody&, const zvpCdBody& bodyB,
                                                         const zvpCollisionInput&, zvpContactMgr* mgr)
    : zvpSimplePairAgent(mgr)
{
    // Edge lengths and angles do not change under the body's transform: the shape's own vertices do.
    setupClosestPointTriangleCache(&triangleOf(bodyB)->getVertex(0), m_triangleCache);
}

void zvpMultiSphereTriangleAgent::getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                  const zvpCollisionInput&, zvpCdBodyPairCollector& collector)
{
    reportPenetration(bodyA, bodyB, m_triangleCache, collector);
}

void zvpMultiSphereTriangleAgent::getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    reportClosestPoints(bodyA, bodyB, input, m_triangleCache, collector);
}

void zvpMultiSphereTriangleAgent::queryPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                    const zvpCollisionInput&, zvpCdBodyPairCollector& collector)
{
    // There is no agent to hold a cache here. The local one lives until the report returns, which
    // the walk's reference needs.
    ClosestPointTriangleCache cache;
    setupClosestPointTriangleCache(&triangleOf(bodyB)->getVertex(0), cache);
    reportPenetration(bodyA, bodyB, cache, collector);
}

void zvpMultiSphereTriangleAgent::queryClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                     const zvpCollisionInput& input, zvpCdPointCollector& collector)
{
    ClosestPointTriangleCache cache;
    setupClosestPointTriangleCache(&triangleOf(bodyB)->getVertex(0), cache);
    reportClosestPoints(bodyA, bodyB, input, cache, collector);
}

void zvpMultiSphereTriangleAgent::processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                                   const zvpProcessCollisionInput& input,
                                                   zvpProcessCollisionOutput& output)
{
    // The exit comes before the timer starts, so its begin and end stay paired.
    if (!checkContactMgr())
        return;
    ZV_TIMER_BEGIN("TtMultiSphereTri");
    const SphereWalk walk(bodyA, bodyB, m_triangleCache);
    const int n = walk.m_numSpheres;
    // Every sphere either writes or clears its entry in each step, so a sphere that has moved away
    // loses its old point. With three spheres, sphere 0 uses entry 2 and sphere 2 uses entry 0.
    for (int i = 0; i < n; ++i)
    {
        zvContactPoint point;
        if (walk.point(i, input.m_tolerance, point))
            writePoint(n - 1 - i, bodyA, bodyB, input, output, point);
        else
            removePoint(n - 1 - i, output);
    }
    ZV_TIMER_END();
}
