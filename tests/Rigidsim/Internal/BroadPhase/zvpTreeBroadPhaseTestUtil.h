#pragma once

// Test doubles of the tree broadphase tests: a fake rigid body embedding its
// collidable, with a motion type and a velocity, and the readers that let the
// broadphase see them.

#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweepTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zvTreeTest
{
    /// A body as the broadphase sees it: its collidable (owner = the body), motion type, velocity.
    struct FakeBody
    {
        explicit FakeBody(int motionType = zvpRigidBodyAccess::MOTION_DYNAMIC, int handleType = BROAD_PHASE_ENTITY)
            : m_collidable(handleType, this), m_motionType(motionType)
        {
            m_velocity.setZero();
        }
        FakeBody(const FakeBody&) = delete;

        zvpBroadPhaseHandle* handle() { return m_collidable.getBroadPhaseHandle(); }

        zvpCollidable m_collidable;
        int m_motionType;
        zvVector4f m_velocity;
    };

    /// Reports every broken record invariant of the broadphase as a test failure.
    template <typename BP> void expectConsistent(const BP& bp)
    {
        zvTest::MessageCapture cap;
        bp.checkConsistency();
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }

    /// Installs the fake body readers for its lifetime.
    struct ScopedFakeBodies
    {
        ScopedFakeBodies()
        {
            zvpRigidBodyAccess::s_getMotionType = [](const zvpRigidBody* b)
            { return reinterpret_cast<const FakeBody*>(b)->m_motionType; };
            zvpRigidBodyAccess::s_getLinearVelocity = [](const zvpRigidBody* b, zvVector4f& v)
            { v = reinterpret_cast<const FakeBody*>(b)->m_velocity; };
        }
        ~ScopedFakeBodies()
        {
            zvpRigidBodyAccess::s_getMotionType = ZV_NULL;
            zvpRigidBodyAccess::s_getLinearVelocity = ZV_NULL;
        }
    };

    /// A tree broadphase (either width) on the world grid.
    template <typename BP = zvpTreeBroadPhase32> BP* makeTree(zvpBroadPhase* child = ZV_NULL, float halfSize = 100.0f)
    {
        BP* bp = new BP(child);
        const zvVector4f mn(-halfSize, -halfSize, -halfSize), mx(halfSize, halfSize, halfSize);
        zvBpTest::setWorldGrid(*bp, mn, mx);
        return bp;
    }

    /// A float box on the 31-bit grid of the broadphase (offsets and scale as the world sets them).
    inline void quantize(const zvAabb& b, zvAabbUint32& out, float halfSize = 100.0f)
    {
        const double scale = double(0x7FFE0000) / (2.0 * halfSize);
        alignas(16) float mn[4], mx[4];
        b.m_min.store<4>(mn);
        b.m_max.store<4>(mx);
        for (int a = 0; a < 3; a++)
        {
            out.m_min[a] = zvUint32(std::clamp((double(mn[a]) + halfSize) * scale, 0.0, double(0x7FFE0000)));
            out.m_max[a] = zvUint32(std::clamp((double(mx[a]) + halfSize) * scale, 0.0, double(0x7FFE0000)));
        }
    }
} // namespace zvTreeTest
