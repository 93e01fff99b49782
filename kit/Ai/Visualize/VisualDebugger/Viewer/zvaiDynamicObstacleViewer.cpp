#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Common/Base/Math/Vector/zvVector4Util.h>

#include <cmath>

ZVAI_DEFINE_VIEWER(zvaiDynamicObstacleViewer, "AI - Dynamic Obstacles")

zvaiDynamicObstacleViewer::zvaiDynamicObstacleViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts)
{
}

zvaiDynamicObstacleViewer::~zvaiDynamicObstacleViewer()
{
    removeFromContextWorlds(this);
}

void zvaiDynamicObstacleViewer::stepCallback(zvaiWorld* world, zvUlong)
{
    if (m_displayHandler == ZV_NULL || world->m_obstacleGenerators.isEmpty())
    {
        return;
    }
    const zvVector4f& up = world->m_up;
    ZV_ASSERT(0x1E90FF01, up.isNormalized<3>(zvSimdReal(1e-3f)), "vectorIn.template isNormalized<3>(1e-3f)");
    zvVector4f u, v;
    zvVector4Util::computeUnitPerpendicular(up, u);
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
                const zvSimdReal r(sphere.getComponent<3>());
                zvVector4f previous;
                previous.setAddMul(c, u, r);
                float angle = 0.0f;
                for (int k = 1; k <= CIRCLE_SEGMENTS; ++k)
                {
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
