/*
 * Gathers the spheres and boundary segments around one character, flattened onto the plane across
 * m_up, and keeps the nearest ones once a list is full. A call to reset starts a new character and
 * drops m_referenceFrame, so a frame has to be set after it and before the add calls. Both add
 * methods take the obstacle into that frame, project it, then append it or let it replace the
 * farthest entry. Distances are measured from m_position, which is used as given and so must be in
 * the obstacles' final frame.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>

#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Common/Base/Math/Collide/zvLineSegmentUtil.h>

namespace
{
    zvReal segmentDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f closest;
        zvLineSegmentUtil::closestPointLineSeg(p, a, b, closest);
        return closest.distanceToSquared(p).getReal();
    }

    // Negative when p is inside the sphere. Squared distances would not do, as the radius comes
    // off: radius 3 at distance 5 ranks before radius 1 at distance 4 (2 against 3).
    zvReal surfaceDistance(const zvVector4f& p, const zvaiAvoidanceSolver::SphereObstacle& s)
    {
        return s.m_sphere.getPosition().distanceTo<ZV_ACCURACY_FULL>(p).getReal() - s.m_sphere.getRadius().getReal();
    }
} // namespace

zvaiObstacleCollector::zvaiObstacleCollector() : m_referenceFrame(ZV_NULL)
{
    // The asserts ahead of the pushes count on this room.
    m_spheres.reserve(MAX_OBSTACLES);
    m_boundaries.reserve(MAX_OBSTACLES);
    m_up.setZero();
    m_position.setZero();
}

zvaiObstacleCollector::zvaiObstacleCollector(int numNeighbors, const zvVector4f& position, const zvVector4f& up)
    : zvaiObstacleCollector()
{
    m_neighborAgents.setSize(numNeighbors);
    m_position = position;
    m_up = up;
}

void zvaiObstacleCollector::reset(int numNeighbors, const zvVector4f& position, const zvVector4f& up)
{
    m_spheres.clear();
    m_boundaries.clear();
    m_neighborAgents.setSize(numNeighbors);
    m_position = position;
    m_up = up;
    m_referenceFrame = ZV_NULL;
}

void zvaiObstacleCollector::project(zvVector4f& v) const
{
    // Removes the part along m_up, which must have unit length for that; a zero m_up leaves v
    // unchanged.
    v.subMul(m_up, v.dot<3>(m_up));
}

void zvaiObstacleCollector::addBoundary(const zvVector4f& start, const zvVector4f& end)
{
    zvaiAvoidanceSolver::BoundaryObstacle boundary;
    boundary.m_start = start;
    boundary.m_end = end;
    if (m_referenceFrame != ZV_NULL)
    {
        m_referenceFrame->transformPointToLocal(start, boundary.m_start);
        m_referenceFrame->transformPointToLocal(end, boundary.m_end);
    }
    project(boundary.m_start);
    project(boundary.m_end);
    if (m_boundaries.getSize() < MAX_OBSTACLES)
    {
        ZV_ASSERT(0x3A2B4ABB, m_boundaries.getSize() < m_boundaries.getCapacity(), "m_size < getCapacity()");
        m_boundaries.pushBack(boundary);
        return;
    }
    const zvReal distance = segmentDistanceSquared(m_position, boundary.m_start, boundary.m_end);
    int farthest = -1;
    // Starting from the newcomer's own distance leaves farthest at -1, and the newcomer dropped,
    // unless a kept boundary is strictly farther. If the farthest kept is at 9 (squared), a new
    // one at 6 replaces it and one at 10 is dropped.
    zvReal farthestDistance = distance;
    for (int i = 0; i < m_boundaries.getSize(); ++i)
    {
        const zvReal d = segmentDistanceSquared(m_position, m_boundaries[i].m_start, m_boundaries[i].m_end);
        if (d > farthestDistance)
        {
            farthestDistance = d;
            farthest = i;
        }
    }
    if (farthest >= 0)
    {
        m_boundaries[farthest] = boundary;
    }
}

void zvaiObstacleCollector::addSphere(const zvaiAvoidanceSolver::SphereObstacle& sphereIn)
{
    zvaiAvoidanceSolver::SphereObstacle sphere = sphereIn;
    if (m_referenceFrame != ZV_NULL)
    {
        zvVector4f centre;
        m_referenceFrame->transformPointToLocal(sphereIn.m_sphere.getPosition(), centre);
        // The velocity is converted at the sphere's position before the transform, hence sphereIn
        // on both arguments.
        m_referenceFrame->transformVelocityToLocal(sphereIn.m_sphere.getPosition(), sphereIn.m_velocity,
                                                   sphere.m_velocity);
        sphere.m_sphere.setPosition(centre);
    }
    zvVector4f centre = sphere.m_sphere.getPosition();
    project(centre);
    sphere.m_sphere.setPosition(centre);
    project(sphere.m_velocity);
    if (m_spheres.getSize() < MAX_OBSTACLES)
    {
        ZV_ASSERT(0x3A2B4ABB, m_spheres.getSize() < m_spheres.getCapacity(), "m_size < getCapacity()");
        m_spheres.pushBack(sphere);
        return;
    }
    int farthest = -1;
    zvReal farthestDistance = surfaceDistance(m_position, sphere);
    for (int i = 0; i < m_spheres.getSize(); ++i)
    {
        const zvReal d = surfaceDistance(m_position, m_spheres[i]);
        if (d > farthestDistance)
        {
            farthestDistance = d;
            farthest = i;
        }
    }
    if (farthest >= 0)
    {
        m_spheres[farthest] = sphere;
    }
}
