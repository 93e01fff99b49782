/*
 * Draws the obstacles of a world's generators as lines after each step: boundaries as single
 * segments, spheres as one circle each in the plane across the world's up direction. stepCallback
 * builds two axes of that plane once and reuses them for every sphere. Obstacles are stored in
 * their generator's space, so each point goes through the generator's transform first.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>

#include <cmath>

ZVAI_DEFINE_VIEWER(zvaiDynamicObstacleViewer, "AI - Dynamic Obstacles")

zvaiDynamicObstacleViewer::zvaiDynamicObstacleViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts)
{
}

zvaiDynamicObstacleViewer::~zvaiDynamicObstacleViewer()
{
    // The worlds must stop calling this listener before it is gone.
    removeFromContextWorlds(this);
}

void zvaiDynamicObstacleViewer::stepCallback(zvaiWorld* world, zvUlong)
{
    const zvVector4f& up = world->m_up;
    // Reported for every step, with or without anything to draw.
    ZV_ASSERT(0x1E90FF01, up.isNormalized<3>(zvSimdReal(1e-3f)), "vectorIn.template isNormalized<3>(1e-3f)");
    if (m_displayHandler == ZV_NULL || world->m_obstacleGenerators.isEmpty())
    {
        return;
    }
    // Choose on y^2 < z^2 itself: the sums x^2 + y^2 and x^2 + z^2 round together when x dominates.
    const float x = up.getComponent<0>(), y = up.getComponent<1>(), z = up.getComponent<2>();
    zvVector4f u, v;
    // Drops the smaller of y and z, so the vector stays long enough to normalise. For up (0, 0, 1)
    // the test holds, giving u = (-1, 0, 0) and v = (0, 1, 0).
    if (y * y < z * z)
    {
        u.set(-z, 0.0f, x, 0.0f);
    }
    else
    {
        u.set(-y, x, 0.0f, 0.0f);
    }
    u.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    v.setCross(u, up);
    const int tag = getProcessTag();

    for (int g = 0; g < world->m_obstacleGenerators.getSize(); ++g)
    {
        const zvaiObstacleGenerator* generator = world->m_obstacleGenerators[g];
        if (generator->m_useBoundaries)
        {
            for (int i = 0; i < generator->m_boundaries.getSize(); ++i)
            {
                zvVector4f a, b;
                a.setTransformedPos(generator->m_transform, generator->m_boundaries[i].m_start);
                b.setTransformedPos(generator->m_transform, generator->m_boundaries[i].m_end);
                m_displayHandler->displayLine(a, b, OBSTACLE_COLOR, boundaryId(g, i), tag);
            }
        }
        if (generator->m_useSpheres)
        {
            for (int i = 0; i < generator->m_spheres.getSize(); ++i)
            {
                const zvVector4f& sphere = generator->m_spheres[i].m_sphere.getPositionAndRadius();
                zvVector4f c;
                c.setTransformedPos(generator->m_transform, sphere);
                // The radius is taken from the untransformed sphere, whose fourth component holds
                // it.
                const zvSimdReal r(sphere.getComponent<3>());
                zvVector4f previous;
                previous.setAddMul(c, u, r);
                float angle = 0.0f;
                for (int k = 1; k <= CIRCLE_SEGMENTS; ++k)
                {
                    // Steps of 30 degrees, so twelve of them make a full turn. All segments of one
                    // circle share the sphere's id.
                    angle += 3.14159265358979f / 6.0f;
                    zvVector4f offset;
                    offset.setMul(u, zvSimdReal(std::cos(angle)));
                    offset.addMul(v, zvSimdReal(std::sin(angle)));
                    zvVector4f next;
                    next.setAddMul(c, offset, r);
                    m_displayHandler->displayLine(previous, next, OBSTACLE_COLOR, sphereId(g, i), tag);
                    previous = next;
                }
            }
        }
    }
}
