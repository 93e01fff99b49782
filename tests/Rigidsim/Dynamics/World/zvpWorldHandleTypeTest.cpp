/*
 * Forces a chosen handle type onto freshly built bodies and phantoms, then offers them to a world
 * to see which it takes. The wrongly typed ones go in first, one through the single add and one
 * through the batch add, and must end with no world and one report each. Correctly typed ones
 * follow through the same world, which must still step and find overlaps. The creating test keeps
 * its own reference to each object, so it releases them all at the end, refused or not.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Support/zvTestSupport.h>

#include "zvpStepTestWorld.h"

#include <gtest/gtest.h>

// The broadphase listeners and the activation pass take a handle's type for
// the kind of its owner, so a world object whose stored type says otherwise
// (a damaged file) must stay out of the world.

namespace
{
    // Reports are counted by these ids. Each is expected twice: one single add plus one batch
    // holding a single object.
    constexpr zvUint32 ENTITY_REFUSED = 0xF0FF00C7;
    constexpr zvUint32 PHANTOM_REFUSED = 0xF0FF00C8;

    // The type is overwritten after construction and before any add, so the world meets it as
    // stored. The caller owns the returned reference.
    zvpRigidBody* bodyOfType(zvTest::Pile& pile, int type)
    {
        zvpRigidBodyCinfo info;
        info.m_shape = pile.m_box;
        info.m_position.set(0.0f, 0.5f, 0.0f);
        zvpRigidBody* body = new zvpRigidBody(info);
        body->getCollidableRw()->getBroadPhaseHandle()->setType(type);
        return body;
    }

    // The box reaches 2 units either way from the origin, so it encloses the centre of a body
    // placed at height 0.5. That is what the overlap count at the end of the test relies on.
    zvpAabbPhantom* phantomOfType(int type)
    {
        zvAabb box;
        box.m_min.set(-2.0f, -2.0f, -2.0f);
        box.m_max.set(2.0f, 2.0f, 2.0f);
        zvpAabbPhantom* phantom = new zvpAabbPhantom(box, 0);
        phantom->getCollidableRw()->getBroadPhaseHandle()->setType(type);
        return phantom;
    }
} // namespace

TEST(zvpWorldHandleType, ObjectsOfTheWrongHandleTypeAreRefusedSinglyAndInBatches)
{
    zvTest::MessageCapture capture;
    zvTest::Pile pile;
    zvpWorld* world = pile.m_world;

    zvpRigidBody* border = bodyOfType(pile, zvpWorldObject::BROAD_PHASE_BORDER);
    zvpRigidBody* phantomTyped = bodyOfType(pile, zvpWorldObject::BROAD_PHASE_PHANTOM);
    EXPECT_EQ(world->addEntity(border), nullptr);
    zvpEntity* batch[] = {phantomTyped};
    world->addEntityBatch(batch, 1);
    EXPECT_EQ(border->getWorld(), nullptr);
    EXPECT_EQ(phantomTyped->getWorld(), nullptr);
    EXPECT_EQ(capture.countId(ENTITY_REFUSED), 2);

    zvpAabbPhantom* entityTyped = phantomOfType(zvpWorldObject::BROAD_PHASE_ENTITY);
    zvpAabbPhantom* invalid = phantomOfType(zvpWorldObject::BROAD_PHASE_INVALID);
    EXPECT_EQ(world->addPhantom(entityTyped), nullptr);
    zvpPhantom* phantoms[] = {invalid};
    world->addPhantomBatch(phantoms, 1);
    EXPECT_EQ(entityTyped->getWorld(), nullptr);
    EXPECT_EQ(invalid->getWorld(), nullptr);
    EXPECT_EQ(capture.countId(PHANTOM_REFUSED), 2);

    // Rightly typed objects still enter, border phantoms included, and step together.
    zvpRigidBody* body = bodyOfType(pile, zvpWorldObject::BROAD_PHASE_ENTITY);
    zvpAabbPhantom* phantom = phantomOfType(zvpWorldObject::BROAD_PHASE_PHANTOM);
    zvpAabbPhantom* borderPhantom = phantomOfType(zvpWorldObject::BROAD_PHASE_BORDER);
    // An accepted add returns its argument, where a refused one returned null.
    EXPECT_EQ(world->addEntity(body), body);
    EXPECT_EQ(world->addPhantom(phantom), phantom);
    EXPECT_EQ(world->addPhantom(borderPhantom), borderPhantom);
    world->stepDeltaTime(1.0f / 60.0f);
    // The ground and the body at least.
    EXPECT_GE(phantom->getOverlappingCollidables().getSize(), 2);
    // Only the accepted objects have to leave the world before their references are dropped.
    world->removePhantom(phantom);
    world->removePhantom(borderPhantom);
    world->removeEntity(body);

    border->removeReference();
    phantomTyped->removeReference();
    body->removeReference();
    entityTyped->removeReference();
    invalid->removeReference();
    phantom->removeReference();
    borderPhantom->removeReference();
}
