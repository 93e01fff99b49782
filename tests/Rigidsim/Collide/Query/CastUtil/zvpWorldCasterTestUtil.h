#pragma once

// A scene of collidables at fixed poses in a broadphase, for the world caster
// tests and benchmarks: the broadphase is built by the caller, the bodies are
// owned here.

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <memory>
#include <vector>

namespace zvTest
{
    struct PosedBody
    {
        PosedBody(const zvpShape* shape, const zvTransformf& t) : m_transform(t), m_collidable(shape, &m_transform) {}
        zvTransformf m_transform;
        zvpCollidable m_collidable;
    };

    class CastScene
    {
    public:
        /// Takes the broadphase's reference.
        explicit CastScene(zvpBroadPhase* broadPhase) : m_broadPhase(broadPhase) {}
        ~CastScene()
        {
            zvArray<zvpBroadPhaseHandlePair> pairs;
            for (auto& b : m_bodies)
                m_broadPhase->removeObject(b->m_collidable.getBroadPhaseHandle(), pairs);
            m_broadPhase->removeReference();
        }

        const zvpCollidable& add(const zvpShape* shape, const zvTransformf& t)
        {
            m_bodies.push_back(std::make_unique<PosedBody>(shape, t));
            zvpCollidable& c = m_bodies.back()->m_collidable;
            zvAabb aabb;
            shape->getAabb(t, 0.0f, aabb);
            zvArray<zvpBroadPhaseHandlePair> pairs;
            m_broadPhase->addObject(c.getBroadPhaseHandle(), aabb, pairs);
            return c;
        }
        const zvpCollidable& add(const zvpShape* shape, const zvVector4f& position)
        {
            zvTransformf t;
            t.set(zvQuaternionf::getIdentity(), position);
            return add(shape, t);
        }

        zvpBroadPhase* m_broadPhase;
        std::vector<std::unique_ptr<PosedBody>> m_bodies;
    };
} // namespace zvTest
