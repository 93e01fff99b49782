/*
 * The constructor swaps the broadphase of a TestWorld for one of the requested size and points the
 * world at the dispatchers, filter and collision input held here as members. When a body is added
 * or removed, the broadphase only collects the overlap pairs; the pair dispatcher then carries
 * them to the router, which calls the phantom on either side. Teardown runs the other way:
 * phantoms leave, then bodies, and then the world's pointers to the members are cleared before the
 * world itself is destroyed.
 */
#pragma once

// A world with what phantoms use of it, until the world builds itself from
// a construction record: a gridded sweep broadphase whose pairs with
// phantoms reach the phantoms, a dispatcher with every agent, the world's
// collision input over the broadphase grid and a filter. Static bodies are
// plain shaped collidables over their own transforms, put straight into the
// broadphase. The world stays marked for writing while the fixture lives.

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Support/zvpTestWorld.h>

#include <memory>
#include <vector>

namespace zvTest
{
    /// Routes the pairs that hold a phantom to it; every other pair is ignored.
    class PhantomPairRouter : public zvpBroadPhaseListener
    {
    public:
        // Both sides are tested independently, so a pair of two phantoms tells each about the
        // other, while a pair without a phantom falls through both tests.
        void addCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override
        {
            if (zvpPhantom* p = phantomOf(pair.getElementA()))
                p->addOverlappingCollidable(collidableOf(pair.getElementB()));
            if (zvpPhantom* p = phantomOf(pair.getElementB()))
                p->addOverlappingCollidable(collidableOf(pair.getElementA()));
        }
        void removeCollisionPair(zvpTypedBroadPhaseHandlePair& pair) override
        {
            if (zvpPhantom* p = phantomOf(pair.getElementA()))
                p->removeOverlappingCollidable(collidableOf(pair.getElementB()));
            if (zvpPhantom* p = phantomOf(pair.getElementB()))
                p->removeOverlappingCollidable(collidableOf(pair.getElementA()));
        }

    private:
        static zvpCollidable* collidableOf(zvpTypedBroadPhaseHandle* h)
        {
            return static_cast<zvpCollidable*>(h->getOwner());
        }
        static zvpPhantom* phantomOf(zvpTypedBroadPhaseHandle* h)
        {
            // The type must be tested before the cast, which is unchecked: the collidable of a
            // StaticBody is tagged BROAD_PHASE_ENTITY and belongs to no zvpWorldObject, so it has
            // to stop here.
            if (h->getType() != zvpWorldObject::BROAD_PHASE_PHANTOM)
                return ZV_NULL;
            return static_cast<zvpPhantom*>(static_cast<zvpWorldObject*>(collidableOf(h)->getOwner()));
        }
    };

    /// A static, shaped collidable in the broadphase, as a fixed body looks to a phantom.
    struct StaticBody
    {
        StaticBody(const zvpShape* shape, const zvTransformf& transform)
            : m_transform(transform), m_collidable(shape, &m_transform, zvpWorldObject::BROAD_PHASE_ENTITY)
        {
        }
        // Declared before m_collidable, which is given its address. A copied or moved StaticBody
        // would leave the collidable pointing into the old object, so m_bodies holds each one
        // through a unique_ptr.
        zvTransformf m_transform;
        zvpCollidable m_collidable;
    };

    class PhantomWorld
    {
    public:
        // The world is a cube around the origin, from -50 to 50 on each axis by default. halfSize
        // must be positive, since setGrid divides by twice its value.
        explicit PhantomWorld(float halfSize = 50.0f)
        {
            zvpWorld* w = m_world.m_world;
            // A broadphase is destroyed under its write mark.
            w->m_broadPhase->m_multiThreadCheck.markForWrite();
            w->m_broadPhase->removeReference();
            const zvVector4f lo(-halfSize, -halfSize, -halfSize), hi(halfSize, halfSize, halfSize);
            // No matching release is needed in this class: ~TestWorld releases whichever
            // broadphase the world holds at that point.
            w->m_broadPhase = new zvp3AxisSweep(lo, hi, 0);
            w->m_broadPhase->m_multiThreadCheck.enableChecks();
            w->markForWrite();
            // Must follow the swap, because setGrid writes to the broadphase the world holds now.
            setGrid(halfSize);

            // Every combination of types goes to the one router, which itself sorts out the pairs
            // without a phantom.
            for (auto& row : m_pairDispatcher.m_broadPhaseListeners)
                for (zvpBroadPhaseListener*& cell : row)
                    cell = &m_router;
            w->m_broadPhaseDispatcher = &m_pairDispatcher;

            m_dispatcher = new zvpCollisionDispatcher(zvpNullAgent::createNullAgent, ZV_NULL);
            zvpAgentRegisterUtil::registerAllAgents(m_dispatcher);
            m_dispatcher->initCollisionQualityInfo(zvpCollisionDispatcher::InitCollisionQualityInfo());
            w->m_collisionDispatcher = m_dispatcher;
            m_input.m_dispatcher = m_dispatcher;
            m_input.m_filter = &m_filter;
            m_input.m_tolerance = 0.1f;
            m_input.m_config = &m_config;
            // Read only after initCollisionQualityInfo has filled the dispatcher's table.
            m_input.m_collisionQualityInfo =
                m_dispatcher->getCollisionQualityInfo(zvpCollisionDispatcher::COLLISION_QUALITY_PSI);
            w->m_collisionInput = &m_input;
            w->m_collisionFilter = &m_filter;
            w->m_broadPhaseQuerySize = 64;
            w->m_broadPhaseUpdateSize = 32;
        }

        ~PhantomWorld()
        {
            zvpWorld* w = m_world.m_world;
            // Phantoms go first, while the bodies they overlap, the router and the dispatcher
            // still exist. The loop ends because removePhantom shortens m_phantoms.
            while (!w->m_phantoms.isEmpty())
                w->removePhantom(w->m_phantoms.back());
            for (std::unique_ptr<StaticBody>& body : m_bodies)
                removeBody(body.get());
            // The broadphase keeps its mark: it is destroyed under it.
            w->m_multiThreadCheck.unmarkForWrite();
            // The input is a member here, so a spare sector left in it is given back here, with
            // the size of the whole sector.
            if (m_input.m_spareAgentSector)
                zvMemoryRouter::getInstance().heap().freeBlock(m_input.m_spareAgentSector,
                                                               int(sizeof(zvpAgent1nSector)));
            // These point to members that are destroyed before m_world, so the world must not keep
            // them into its own destruction.
            w->m_collisionInput = ZV_NULL;
            w->m_collisionFilter = ZV_NULL;
            w->m_collisionDispatcher = ZV_NULL;
            w->m_broadPhaseDispatcher = ZV_NULL;
            m_dispatcher->removeReference();
        }

        PhantomWorld(const PhantomWorld&) = delete;
        PhantomWorld& operator=(const PhantomWorld&) = delete;

        zvpWorld* world() const { return m_world.m_world; }
        zvpWorld* operator->() const { return m_world.m_world; }

        /// A static body whose pairs with phantoms go to the phantoms at once.
        StaticBody* addBody(const zvpShape* shape, const zvTransformf& transform)
        {
            m_bodies.push_back(std::make_unique<StaticBody>(shape, transform));
            StaticBody* body = m_bodies.back().get();
            zvAabb box;
            // The box grows by half the tolerance, 0.05 here: a shape reaching from -0.5 to 0.5 is
            // entered as -0.55 to 0.55.
            shape->getAabb(transform, m_input.m_tolerance * 0.5f, box);
            zvArray<zvpBroadPhaseHandlePair> pairs;
            world()->m_broadPhase->addObject(body->m_collidable.getBroadPhaseHandle(), box, pairs);
            // Without this step the phantoms would never hear of the overlaps that addObject
            // collected.
            m_pairDispatcher.addPairs(static_cast<zvpTypedBroadPhaseHandlePair*>(pairs.begin()), pairs.getSize(),
                                      &m_filter);
            return body;
        }
        StaticBody* addBox(const zvpShape* shape, const zvVector4f& position)
        {
            zvTransformf t;
            t.setIdentity();
            t.setTranslation(position);
            return addBody(shape, t);
        }
        // The StaticBody stays in m_bodies, so its pointer remains valid until the fixture ends.
        void removeBody(StaticBody* body)
        {
            // Id 0 means the handle is not in the broadphase, so the destructor passes over bodies
            // that a test has already removed.
            if (body->m_collidable.getBroadPhaseHandle()->m_id == 0)
                return;
            zvArray<zvpBroadPhaseHandlePair> pairs;
            world()->m_broadPhase->removeObject(body->m_collidable.getBroadPhaseHandle(), pairs);
            m_pairDispatcher.removePairs(static_cast<zvpTypedBroadPhaseHandlePair*>(pairs.begin()), pairs.getSize());
        }

        // Declared first and so destroyed last, after all the members the world was pointed at.
        TestWorld m_world;
        zvpTypedBroadPhaseDispatcher m_pairDispatcher;
        PhantomPairRouter m_router;
        zvpCollisionDispatcher* m_dispatcher;
        zvpNullCollisionFilter m_filter;
        zvpCollisionAgentConfig m_config;
        zvpProcessCollisionInput m_input;
        std::vector<std::unique_ptr<StaticBody>> m_bodies;

    private:
        /// The 31-bit grid over the world cube, for the broadphase and the input alike.
        void setGrid(float halfSize)
        {
            const float ext = 2 * halfSize;
            // With halfSize 50, ext is 100 and the scale about 21473526 steps per unit: -50 maps
            // to 0, the origin to 0x3FFF0000 and 50 to 0x7FFE0000, which still fits a signed
            // 32-bit integer.
            const zvVector4f scale(0x7FFE0000 / ext, 0x7FFE0000 / ext, 0x7FFE0000 / ext, 0);
            const zvVector4f low(halfSize, halfSize, halfSize, 0);
            const zvVector4f high(halfSize + ext / 0x7FFE0000, halfSize + ext / 0x7FFE0000, halfSize + ext / 0x7FFE0000,
                                  0);
            m_world->m_broadPhase->set32BitOffsetAndScale(low, high, scale);
            m_input.m_aabb32Info.m_bitOffsetLow = low;
            m_input.m_aabb32Info.m_bitOffsetHigh = high;
            m_input.m_aabb32Info.m_bitScale = scale;
        }
    };
} // namespace zvTest
