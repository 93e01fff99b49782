/*
 * Runs one midphase agent on a pair of bodies and records which children it creates, processes and
 * destroys. MidphaseFixture registers the recording functions with its dispatcher for the shapes
 * that makeBoxList() builds, then calls the midphase agent's own functions on a raw data block.
 * The child functions are plain functions and write to one global log, which a new fixture
 * empties, so two fixtures cannot usefully overlap. A test calls create() once, moves the bodies
 * and calls step() as often as it likes; the destructor destroys the agent if the test has not.
 */
#pragma once

// What the midphase agent tests share: a child agent that records the keys
// it is created, run and destroyed with, lists of boxes, a tree over a list
// that answers queries by brute force and records its query box, and a step
// input over a dispatcher with every agent.

#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>

#include "../Agent/zvpAgentTestUtil.h"

#include <Common/Base/Math/Aabb/zvAabb.h>

#include <set>
#include <vector>

namespace zvTest
{
    /// Every call of the recording child agent, as key of B (and key of A for child pairs).
    struct ChildLog
    {
        std::vector<zvpShapeKeyPair> created, processed, destroyed;
        // Holds the (key A, key B) pairs that were created and not yet destroyed, which is how a
        // double create or a stray destroy shows up.
        std::set<std::pair<zvUint32, zvUint32>> live;
        static std::vector<zvUint32> keysB(const std::vector<zvpShapeKeyPair>& v)
        {
            std::vector<zvUint32> out;
            for (const zvpShapeKeyPair& p : v)
                out.push_back(p.m_shapeKeyB);
            return out;
        }
    };
    inline ChildLog g_childLog;

    inline zvpShapeKeyPair childKeys(const zvpAgentEntry* e)
    {
        // Valid only for entries in a 1n track, where the entry passed to a child is the base of a
        // zvpAgent1nMachineEntry.
        return static_cast<const zvpAgent1nMachineEntry*>(e)->m_shapeKeyPair;
    }
    inline zvpAgentData* childCreate(const zvpAgent3Input&, zvpAgentEntry* e, zvpAgentData* data)
    {
        g_childLog.created.push_back(childKeys(e));
        // insert() reports false when the pair is already live, so creating the same child twice
        // fails here.
        EXPECT_TRUE(g_childLog.live.insert({childKeys(e).m_shapeKeyA, childKeys(e).m_shapeKeyB}).second);
        // Claims 16 bytes without writing them. childProcess() returns the same end, so a child's
        // data keeps its size from step to step.
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }
    inline void childDestroy(zvpAgentEntry* e, zvpAgentData*, zvpContactMgr*, zvpConstraintOwner*,
                             zvpCollisionDispatcher*)
    {
        g_childLog.destroyed.push_back(childKeys(e));
        // erase() returns 0 for a pair that is not live, which catches a destroy without a create
        // and a second destroy.
        EXPECT_EQ(1u, g_childLog.live.erase({childKeys(e).m_shapeKeyA, childKeys(e).m_shapeKeyB}));
    }
    inline zvpAgentData* childProcess(const zvpAgent3ProcessInput& in, zvpAgentEntry* e, zvpAgentData* data,
                                      zvVector4f*, zvpProcessCollisionOutput&)
    {
        // The body handed to the child has to carry the same key as the child's entry; a mismatch
        // would mean it runs against the wrong shape.
        EXPECT_EQ(childKeys(e).m_shapeKeyB, in.m_bodyB->getShapeKey());
        g_childLog.processed.push_back(childKeys(e));
        return reinterpret_cast<zvpAgentData*>(reinterpret_cast<char*>(data) + 16);
    }

    /// A list of boxes of half extent h centred at the given points; owns them.
    inline zvpListShape* makeBoxList(const std::vector<zvVector4f>& centres, zvReal h = 0.4f)
    {
        std::vector<const zvpShape*> shapes;
        // One box is shared by all the transform shapes, which differ only in their translation.
        zvpBoxShape* box = new zvpBoxShape(zvVector4f(h, h, h), 0.0f);
        for (const zvVector4f& c : centres)
        {
            zvTransformf t;
            t.setIdentity();
            t.setTranslation(c);
            shapes.push_back(new zvpConvexTransformShape(box, t));
        }
        zvpListShape* list = new zvpListShape(shapes.data(), int(shapes.size()));
        // Each new shape starts with a reference held by this function. Dropping them only once
        // the list is built leaves the list as the owner, and the box goes with the last transform
        // shape.
        for (const zvpShape* s : shapes)
            s->removeReference();
        box->removeReference();
        return list;
    }

    /// A tree over a container that finds its hits by testing every child's box, and keeps its last query box.
    class BruteForceTree : public zvpBvTreeShape
    {
    public:
        // Keeps a bare pointer and takes no reference, so the container has to outlive the tree.
        explicit BruteForceTree(const zvpShapeContainer* container) : m_container(container) {}
        const zvpShapeContainer* getContainer() const override { return m_container; }
        // Leaves the array untouched; hits come only from queryAabbImpl().
        void queryAabb(const zvAabb&, zvArray<zvpShapeKey>&) const override {}
        zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override
        {
            m_lastQuery = aabb;
            zvpShapeBufferStorage buffer;
            int n = 0;
            for (zvpShapeKey k = m_container->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = m_container->getNextKey(k))
            {
                zvTransformf identity;
                identity.setIdentity();
                zvAabb box;
                m_container->getChildShape(k, buffer)->getAabb(identity, 0.0f, box);
                // The count goes up for every overlap, even when the buffer is full, and only the
                // first maxNumKeys keys are stored. With five overlaps and room for three, hits[0]
                // to hits[2] are written and 5 is returned, so the caller can tell that keys were
                // left out.
                if (box.overlaps(aabb) && n++ < maxNumKeys)
                    hits[n - 1] = k;
            }
            return zvUint32(n);
        }
        void getAabb(const zvTransformf&, zvReal, zvAabb& out) const override
        {
            // Fixed bounds that ignore transform and tolerance, large enough to cover the small
            // scenes built here.
            out.m_min.setAll(-1e3f);
            out.m_max.setAll(1e3f);
        }
        const zvpShapeContainer* m_container;
        mutable zvAabb m_lastQuery;
    };

    /// Body A against body B through one midphase agent, its children recorded.
    struct MidphaseFixture : AgentDispatcher
    {
        MidphaseFixture()
        {
            g_childLog = ChildLog();
            zvpCollisionDispatcher::Agent3Funcs f;
            f.m_createFunc = childCreate;
            f.m_destroyFunc = childDestroy;
            f.m_processFunc = childProcess;
            // Two pairs of types are needed: a sphere against a child of a list, and a child of
            // one list against a child of another.
            m_dispatcher->registerAgent3(f, zvcdShapeType::SPHERE, zvcdShapeType::CONVEX_TRANSFORM);
            m_dispatcher->registerAgent3(f, zvcdShapeType::CONVEX_TRANSFORM, zvcdShapeType::CONVEX_TRANSFORM);
            m_input.m_filter = &m_filter;
            m_input.m_aabb32Info.m_bitOffsetLow = zvVector4f(1000, 1000, 1000, 0);
            m_input.m_aabb32Info.m_bitOffsetHigh = zvVector4f(1000, 1000, 1000, 0);
            m_input.m_aabb32Info.m_bitScale = zvVector4f(1000, 1000, 1000, 0);
            m_in.m_input = &m_input;
            m_in.m_contactMgr = &m_mgr;
            m_in.m_overrideBodyA = ZV_NULL;
            m_in.m_distAtT1 = 0.0f;
            m_in.m_linearTimInfo.setZero();
        }
        ~MidphaseFixture() { destroy(); }
        void destroy()
        {
            if (m_funcs)
                m_funcs->m_destroyFunc(&m_entry, data(), &m_mgr, ZV_NULL, m_dispatcher);
            // Clearing the pointer makes a second call do nothing, so a test may call destroy()
            // itself before the destructor does. A fixture that never created an agent is skipped
            // in the same way.
            m_funcs = ZV_NULL;
        }
        zvpAgentData* data() { return reinterpret_cast<zvpAgentData*>(m_data); }
        void create(const zvpCollisionDispatcher::Agent3Funcs& funcs, const zvpCdBody& a, const zvpCdBody& b)
        {
            // The function table and both bodies are kept by address, so they have to stay alive
            // until destroy().
            m_funcs = &funcs;
            m_in.m_bodyA = &a;
            m_in.m_bodyB = &b;
            m_in.m_aTb.setMulInverseMul(a.getTransform(), b.getTransform());
            EXPECT_EQ(reinterpret_cast<char*>(funcs.m_createFunc(m_in, &m_entry, data())),
                      m_data + ZV_MIDPHASE_AGENT_DATA_SIZE);
        }
        /// One step with the bodies where they are now; returns the keys of B the children ran with.
        std::vector<zvUint32> step()
        {
            m_in.m_aTb.setMulInverseMul(m_in.m_bodyA->getTransform(), m_in.m_bodyB->getTransform());
            // Only the processed keys are cleared; created and destroyed keep growing over the
            // fixture's life, so a test can look back over several steps.
            g_childLog.processed.clear();
            m_output->reset();
            m_funcs->m_processFunc(m_in, &m_entry, data(), &m_plane, *m_output);
            return ChildLog::keysB(g_childLog.processed);
        }

        zvpNullCollisionFilter m_filter;
        zvpAgent3ProcessInput m_in;
        const zvpCollisionDispatcher::Agent3Funcs* m_funcs = ZV_NULL;
        zvpAgentEntry m_entry{};
        zvVector4f m_plane;
        alignas(16) char m_data[zvpAgentNnTrack::MAX_NET_SIZE];
    };

    // The end is left out: keyRange(2, 5) gives 2, 3, 4, and the result is empty when from is not
    // below to.
    inline std::vector<zvUint32> keyRange(zvUint32 from, zvUint32 to)
    {
        std::vector<zvUint32> v;
        for (zvUint32 k = from; k < to; ++k)
            v.push_back(k);
        return v;
    }
} // namespace zvTest
