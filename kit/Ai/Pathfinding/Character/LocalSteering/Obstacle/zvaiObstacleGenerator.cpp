/*
 * Keeps sphere and boundary obstacles in the generator's local space and hands those near a query
 * box to a collector in world space. `m_transform` links the two spaces, so moving the generator
 * leaves the stored obstacles untouched, but sphere velocities are stored in world space and have
 * to be updated separately. The simple generator caches its local box for `getAabb`, so
 * `recalcCachedData` must run after its obstacles change. Boundaries are cut to the query box by
 * the segment helpers.
 */
#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>

#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>

namespace
{
    bool pointInAabb(const zvAabb& box, const zvVector4f& p)
    {
        return box.m_min.lessEqual(p).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               p.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Entry and exit parameters of the ray from p along d through the box's slabs.
    bool clipParameters(const zvAabb& box, const zvVector4f& p, const zvVector4f& d, zvReal& entry, zvReal& exit)
    {
        // Starting from 0 and 1 limits the ray to the segment from p to p + d. Along an axis with
        // box 0 to 10, p = -5 and d = 20, the slab gives 5/20 = 0.25 and 15/20 = 0.75.
        entry = 0.0f;
        exit = 1.0f;
        for (int c = 0; c < 3; ++c)
        {
            const zvReal dc = d.getComponent(c);
            const zvReal lo = box.m_min.getComponent(c) - p.getComponent(c);
            const zvReal hi = box.m_max.getComponent(c) - p.getComponent(c);
            if (dc == 0.0f)
            {
                // Parallel to the slab: inside it (bounds inclusive) constrains nothing.
                if (lo > 0.0f || hi < 0.0f)
                    return false;
                continue;
            }
            const zvReal inv = 1.0f / dc;
            zvReal t0 = lo * inv;
            zvReal t1 = hi * inv;
            // A negative direction meets the upper bound first, so the two parameters are put in
            // order.
            if (t0 > t1)
            {
                const zvReal t = t0;
                t0 = t1;
                t1 = t;
            }
            entry = t0 > entry ? t0 : entry;
            exit = t1 < exit ? t1 : exit;
        }
        // Equal parameters count as a hit, so a segment that only touches a corner or an edge
        // passes.
        return !(entry > exit);
    }

    /// The point where the segment from an outside end towards the other end enters the box.
    bool clipEnd(const zvAabb& box, const zvVector4f& from, const zvVector4f& to, zvVector4f& clippedOut)
    {
        zvVector4f d;
        d.setSub(to, from);
        zvReal entry, exit;
        if (!clipParameters(box, from, d, entry, exit))
            return false;
        clippedOut.setAddMul(from, d, zvSimdReal(entry));
        return true;
    }

    void sphereBounds(const zvaiAvoidanceSolver::SphereObstacle& s, zvVector4f& lo, zvVector4f& hi)
    {
        lo.setSub(s.m_sphere.getPosition(), s.m_sphere.getRadius());
        hi.setAdd(s.m_sphere.getPosition(), s.m_sphere.getRadius());
    }

    void transformBox(const zvTransformf& transform, const zvAabb& local, zvAabb& out)
    {
        zvAabbUtil::transformAabbExpanded(transform, local, zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), out);
    }
} // namespace

// Shortens a and b to the part inside the box, and leaves both unchanged when it returns false. An
// end already inside stays where it is.
bool segmentIntersectsAabb(const zvAabb& aabb, zvVector4f& a, zvVector4f& b)
{
    const bool aInside = pointInAabb(aabb, a);
    const bool bInside = pointInAabb(aabb, b);
    if (aInside && bInside)
    {
        return true;
    }
    // Each outside end is clipped along the original segment, from its own side. On one axis with
    // box 0 to 10, ends -5 and 15 become 0 and 10: the second enters at 0.25 of the way back, 15 -
    // 0.25 * 20.
    zvVector4f newA = a, newB = b;
    if ((!aInside && !clipEnd(aabb, a, b, newA)) || (!bInside && !clipEnd(aabb, b, a, newB)))
    {
        return false;
    }
    a = newA;
    b = newB;
    return true;
}

zvaiObstacleGenerator::zvaiObstacleGenerator()
    : m_useSpheres(true), m_useBoundaries(true), m_clipBoundaries(true), m_userData(0)
{
    m_transform.setIdentity();
}

zvaiObstacleGenerator::~zvaiObstacleGenerator() {}

// Rebuilds the local box from all obstacles on every call; the simple generator overrides this
// with its cached box.
void zvaiObstacleGenerator::getAabb(zvAabb& aabbOut) const
{
    zvAabb local;
    getLocalAabb(local);
    transformBox(m_transform, local, aabbOut);
}

void zvaiObstacleGenerator::shift(const zvVector4f& offset)
{
    // Only the translation moves, so local obstacles and a cached local box remain valid.
    m_transform.getTranslation().add(offset);
}

void zvaiObstacleGenerator::getLocalAabb(zvAabb& aabbOut) const
{
    // With no obstacles the box stays empty. The use flags are not consulted, so obstacles
    // switched off for collection still widen it.
    aabbOut.setEmpty();
    for (const zvaiAvoidanceSolver::SphereObstacle& s : m_spheres)
    {
        zvVector4f lo, hi;
        sphereBounds(s, lo, hi);
        aabbOut.includePoint(lo);
        aabbOut.includePoint(hi);
    }
    for (const zvaiAvoidanceSolver::BoundaryObstacle& b : m_boundaries)
    {
        aabbOut.includePoint(b.m_start);
        aabbOut.includePoint(b.m_end);
    }
}

void zvaiObstacleGenerator::collectObstacles(const zvAabb& queryAabb, zvaiObstacleCollector& collector) const
{
    if (m_useSpheres)
    {
        for (const zvaiAvoidanceSolver::SphereObstacle& s : m_spheres)
        {
            zvVector4f centre, nearest;
            centre.setTransformedPos(m_transform, s.m_sphere.getPosition());
            // The point of the box closest to the centre; it is the centre itself when that lies
            // inside, giving distance 0. Comparing squares avoids a root, and touching counts: a
            // centre 3 away with radius 3 passes as 9 <= 9.
            nearest.setClamped(centre, queryAabb.m_min, queryAabb.m_max);
            const zvSimdReal radius = s.m_sphere.getRadius();
            if (centre.distanceToSquared(nearest).getReal() <= (radius * radius).getReal())
            {
                zvaiAvoidanceSolver::SphereObstacle world;
                world.m_sphere = zvSphere(centre, radius);
                // Copied without rotation, because `updateSphereVelocities` already stores it in
                // world space.
                world.m_velocity = s.m_velocity;
                collector.addSphere(world);
            }
        }
    }
    if (m_useBoundaries)
    {
        for (const zvaiAvoidanceSolver::BoundaryObstacle& b : m_boundaries)
        {
            zvVector4f start, end;
            start.setTransformedPos(m_transform, b.m_start);
            end.setTransformedPos(m_transform, b.m_end);
            // The test also clips `start` and `end`, which are copies, so the stored boundary
            // keeps its length. With clipping off, every boundary is added whole, even one far
            // from the query box.
            if (!m_clipBoundaries || segmentIntersectsAabb(queryAabb, start, end))
            {
                collector.addBoundary(start, end);
            }
        }
    }
}

void zvaiObstacleGenerator::updateSphereVelocities(const zvVector4f& linearVelocity, const zvVector4f& angularVelocity)
{
    for (zvaiAvoidanceSolver::SphereObstacle& s : m_spheres)
    {
        zvVector4f arm, spin;
        // Only the rotation is applied: the arm runs from the generator's origin to the sphere in
        // world directions. Since it uses the current rotation, velocities go stale when the
        // generator turns.
        arm.setRotatedDir(m_transform.getRotation(), s.m_sphere.getPosition());
        // Spin adds angular velocity cross arm: (0, 0, 2) with arm (1, 0, 0) gives (0, 2, 0).
        spin.setCross(angularVelocity, arm);
        s.m_velocity.setAdd(linearVelocity, spin);
    }
}

zvaiSimpleObstacleGenerator::zvaiSimpleObstacleGenerator()
{
    // The cached box holds nothing until `recalcCachedData` runs.
    m_localAabb.setEmpty();
}

void zvaiSimpleObstacleGenerator::recalcCachedData()
{
    getLocalAabb(m_localAabb);
}

void zvaiSimpleObstacleGenerator::getAabb(zvAabb& aabbOut) const
{
    // The widened copy serves only the checks below, so that tiny rounding differences do not trip
    // them; the result is built from the exact cached box.
    zvAabb widened = m_localAabb;
    const zvSimdReal slack(1e-5f);
    widened.m_min.sub(slack);
    widened.m_max.add(slack);
    for (const zvaiAvoidanceSolver::SphereObstacle& s : m_spheres)
    {
        zvVector4f lo, hi;
        sphereBounds(s, lo, hi);
        ZV_ASSERT(0x575F51F3, pointInAabb(widened, lo),
                  "zvaiSimpleObstacleGenerator::m_localAabb doens't contain sphere obstacle. Did you forget to call "
                  "recalcCachedData() after modifying an obstacle?");
        ZV_ASSERT(0x575F51F4, pointInAabb(widened, hi),
                  "zvaiSimpleObstacleGenerator::m_localAabb doens't contain sphere obstacle. Did you forget to call "
                  "recalcCachedData() after modifying an obstacle?");
    }
    for (const zvaiAvoidanceSolver::BoundaryObstacle& b : m_boundaries)
    {
        ZV_ASSERT(0x575F51F3, pointInAabb(widened, b.m_start) && pointInAabb(widened, b.m_end),
                  "zvaiSimpleObstacleGenerator::m_localAabb doens't contain boundary obstacle. Did you forget to call "
                  "recalcCachedData() after modifying an obstacle?");
    }
    transformBox(m_transform, m_localAabb, aabbOut);
}
