/*
 * Builds rigid bodies from small construction records and checks their state through the body's
 * getters, its motion and its collidable. The helpers cinfo(), Box, Collection and BodyPtr supply
 * the record, the shapes and the release of references. Reported problems are checked by opening a
 * message capture before the call under test and looking up the message identifier afterwards.
 * Calls made under a locked world are collected as operations, compared with the order of the
 * calls, and then fed back through replay() to show that their payloads carry enough to repeat
 * them. Several checks read reference counts, so who holds a shape or a motion matters to the
 * expected numbers.
 */
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpTestWorld.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    /// Shape of a box of the given full extents, no convex radius.
    struct Box
    {
        // The shape takes half extents: Box(0.4f, 1.0f, 2.0f) passes 0.2, 0.5 and 1.
        explicit Box(float x = 1, float y = 1, float z = 1)
            : m_shape(new zvpBoxShape(zvVector4f(0.5f * x, 0.5f * y, 0.5f * z), 0.0f))
        {
        }
        // Drops the reference that came with new. Bodies hold references of their own, so a Box
        // counts as one holder wherever a test reads the shape's count.
        ~Box() { m_shape->removeReference(); }
        zvpBoxShape* m_shape;
    };

    /// A collection of n unit boxes reporting the given shape type.
    class Collection : public zvpShapeCollection
    {
    public:
        // The child is kept as a bare pointer without a reference, so it must outlive the
        // collection.
        Collection(zvcdShapeType::ShapeTypeEnum type, int n, const zvpShape* child) : m_n(n), m_child(child)
        {
            // Replaces the type set by the base class, which lets one class pose as a tree, a list
            // or a transform while its children stay the same.
            setType(type);
        }
        int getNumChildShapes() const override { return m_n; }
        zvpShapeKey getFirstKey() const override { return m_n > 0 ? 0 : ZV_INVALID_SHAPE_KEY; }
        // Keys run from 0 to n - 1. With n = 2, key 0 leads to 1 and key 1 leads to the invalid
        // key, which ends the walk.
        zvpShapeKey getNextKey(zvpShapeKey k) const override { return int(k) + 1 < m_n ? k + 1 : ZV_INVALID_SHAPE_KEY; }
        // The same child is returned for any key, so 101 children cost no more than one box. The
        // buffer is not needed because the child already exists.
        const zvpShape* getChildShape(zvpShapeKey, zvpShapeBufferStorage&) const override { return m_child; }
        int m_n;
        const zvpShape* m_child;
    };

    // Sets just the shape and the motion type; the other fields keep the record's defaults, which
    // the tests rely on as valid settings.
    zvpRigidBodyCinfo cinfo(const zvpShape* shape, int motionType = zvpMotion::MOTION_DYNAMIC)
    {
        zvpRigidBodyCinfo c;
        c.m_shape = shape;
        c.m_motionType = zvInt8(motionType);
        return c;
    }

    // Takes over the reference that new or clone() hands out; the body must not be released
    // elsewhere as well.
    struct BodyPtr
    {
        explicit BodyPtr(zvpRigidBody* b) : m_body(b) {}
        ~BodyPtr()
        {
            // Tests set m_world by hand without adding the body to the world. The pointer is
            // cleared first so that the body is released as one that belongs to no world.
            m_body->m_world = ZV_NULL;
            m_body->removeReference();
        }
        zvpRigidBody* operator->() const { return m_body; }
        zvpRigidBody* m_body;
    };
} // namespace

// A dynamic body is a request to choose: equal inertia on the axes gives a sphere motion, a
// differing z element a box motion. The other types in the table are kept as given. The quality is
// left at the record's default, so the body derives it from the motion type.
TEST(zvpRigidBody, ConstructionChoosesMotionQualityAndDepth)
{
    // The library's registration installs the collide side's readers of the body.
    zvModuleRegistration::registerModule();
    Box unit;
    struct Row
    {
        int m_type;
        float m_inertiaZ;
        int m_expectedType;
        int m_quality;
    } rows[] = {
        {zvpMotion::MOTION_DYNAMIC, 1.0f, zvpMotion::MOTION_SPHERE_INERTIA, 2},
        {zvpMotion::MOTION_DYNAMIC, 0.8f, zvpMotion::MOTION_BOX_INERTIA, 2},
        {zvpMotion::MOTION_DYNAMIC, 0.7f, zvpMotion::MOTION_BOX_INERTIA, 2},
        {zvpMotion::MOTION_KEYFRAMED, 1.0f, zvpMotion::MOTION_KEYFRAMED, 1},
        {zvpMotion::MOTION_FIXED, 1.0f, zvpMotion::MOTION_FIXED, 0},
        {zvpMotion::MOTION_CHARACTER, 1.0f, zvpMotion::MOTION_CHARACTER, 2},
    };
    for (const Row& r : rows)
    {
        zvTest::MessageCapture capture;
        zvpRigidBodyCinfo c = cinfo(unit.m_shape, r.m_type);
        // Changes the z element of the diagonal alone; x and y keep their defaults.
        c.m_inertiaTensor.setElement(2, 2, r.m_inertiaZ);
        BodyPtr body(new zvpRigidBody(c));
        EXPECT_EQ(r.m_expectedType, body->getMotionType()) << r.m_type << " " << r.m_inertiaZ;
        EXPECT_EQ(r.m_quality, body->getQualityType()) << r.m_type;
        // The collide side reads the body through these accessors, so they must agree with the
        // body's own getters.
        EXPECT_EQ(r.m_expectedType, zvpRigidBodyAccess::getMotionType(body.m_body));
        // Starts non-zero, so an accessor that wrote nothing would fail the check below.
        zvVector4f v(1, 1, 1);
        zvpRigidBodyAccess::getLinearVelocity(body.m_body, v);
        EXPECT_TRUE(v.allExactlyEqual<3>(zvVector4f(0, 0, 0)));
        // Identifiers are printed as "[0x...", so a count of zero means that construction reported
        // no identified message.
        EXPECT_EQ(0, capture.count("[0x")) << capture.text();
        if (r.m_type == zvpMotion::MOTION_FIXED)
        {
            // Compared by bits because the value lies just 17 steps below the largest finite
            // float, 0x7F7FFFFF, and the exact one is wanted.
            EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(body->getAllowedPenetrationDepth()));
            EXPECT_EQ(1, body->getMotion()->getDeactivationClass());
        }
        if (r.m_type == zvpMotion::MOTION_KEYFRAMED)
        {
            // The limit is stored in a coarse 8-bit form, so the expected number is encoded the
            // same way and the stored codes are compared.
            EXPECT_EQ(zvUFloat8::encode(1000000.0f).m_value,
                      body->getMotion()->m_motionState.m_maxLinearVelocity.m_value);
            EXPECT_EQ(zvUFloat8::encode(1000000.0f).m_value,
                      body->getMotion()->m_motionState.m_maxAngularVelocity.m_value);
        }
    }

    // The default depth follows the smallest extent.
    Box slab(0.4f, 1.0f, 2.0f);
    BodyPtr thin(new zvpRigidBody(cinfo(slab.m_shape)));
    // 0.08 is a fifth of the 0.4 extent. The unit cube below gives 0.1, not 0.2, so the depth is
    // not a constant share of the extent.
    EXPECT_FLOAT_EQ(0.08f, thin->getAllowedPenetrationDepth());
    BodyPtr cube(new zvpRigidBody(cinfo(unit.m_shape)));
    EXPECT_FLOAT_EQ(0.1f, cube->getAllowedPenetrationDepth());
    // Half the diagonal of the unit cube: three half extents of 0.5 give sqrt(3 * 0.25).
    EXPECT_NEAR(std::sqrt(0.75f), cube->getMotion()->m_motionState.m_objectRadius, 1e-5f);

    // A fixed body with another quality asserts and keeps it.
    zvTest::MessageCapture capture;
    zvpRigidBodyCinfo c = cinfo(unit.m_shape, zvpMotion::MOTION_FIXED);
    c.m_qualityType = 2;
    BodyPtr wrongQuality(new zvpRigidBody(c));
    EXPECT_TRUE(capture.hasId(0xf0ed54f7));
    EXPECT_EQ(2, wrongQuality->getQualityType());
}

// Slow shapes are reported by type and child count, bad settings by one identifier per row. Both
// checks run inside the constructor, so the capture has to exist before the body does.
TEST(zvpRigidBody, ConstructionReportsBadAndSlowSettings)
{
    Box unit;
    struct Row
    {
        zvcdShapeType::ShapeTypeEnum m_type;
        int m_motionType;
        zvUint32 m_id;
    } rows[] = {
        {zvcdShapeType::BV_TREE, zvpMotion::MOTION_DYNAMIC, 0x2ff8c16d},
        {zvcdShapeType::TAZU, zvpMotion::MOTION_DYNAMIC, 0x2ff8c16d},
        {zvcdShapeType::COLLECTION, zvpMotion::MOTION_DYNAMIC, 0x578cef50},
        {zvcdShapeType::LIST, zvpMotion::MOTION_DYNAMIC, 0x2ff8c16c},
        {zvcdShapeType::TRIANGLE_COLLECTION, zvpMotion::MOTION_DYNAMIC, 0x2ff8c16e},
    };
    for (const Row& r : rows)
    {
        // The two counts straddle the limit: 100 children pass quietly and 101 are reported.
        for (int n : {100, 101})
        {
            Collection* shape = new Collection(r.m_type, n, unit.m_shape);
            zvTest::MessageCapture capture;
            BodyPtr body(new zvpRigidBody(cinfo(shape, r.m_motionType)));
            // The collidable of the world object warns with the same identifier.
            EXPECT_EQ(n == 101, capture.hasId(r.m_id)) << r.m_type << " " << n;
            // Counts the text of the body's own message, since the identifier alone could come
            // from the collidable.
            EXPECT_EQ(n == 101 ? 1 : 0, capture.count("Rigid body at address")) << capture.text();
            // Asked after the count above, so nothing this call reports can alter that count.
            EXPECT_EQ(n != 101, body->checkPerformance());
            // Gives up the test's reference while the body still holds one; the collection goes
            // when the body does, at the end of the round.
            shape->removeReference();
        }
    }

    // A fixed bv-tree is fine; a transform root always warns.
    {
        // 101 children would be reported on a dynamic body, so silence here comes from the fixed
        // motion type.
        Collection* tree = new Collection(zvcdShapeType::BV_TREE, 101, unit.m_shape);
        zvTest::MessageCapture capture;
        BodyPtr fixed(new zvpRigidBody(cinfo(tree, zvpMotion::MOTION_FIXED)));
        // Must be read before the transform body is built, because both bodies share this capture.
        EXPECT_EQ(0, capture.count("[0x"));
        tree->removeReference();
        // A single child shows that the warning comes from the type of the root, not from the
        // number of children.
        Collection* transform = new Collection(zvcdShapeType::TRANSFORM, 1, unit.m_shape);
        BodyPtr rooted(new zvpRigidBody(cinfo(transform)));
        EXPECT_TRUE(capture.hasId(0x2ff8c16f));
        transform->removeReference();
    }

    // One change to an otherwise valid dynamic record, with the identifier it should raise. An
    // identifier of 0 marks a change that must raise none.
    struct BadRow
    {
        std::function<void(zvpRigidBodyCinfo&)> m_change;
        zvUint32 m_id;
    } bad[] = {
        {[](zvpRigidBodyCinfo& c) { c.m_collisionResponse = 2; }, 0x23a78ac2},
        {[](zvpRigidBodyCinfo& c) { c.m_solverDeactivation = 0; }, 0xf0010434},
        {[](zvpRigidBodyCinfo& c) { c.m_mass = 0.0f; }, 0x305ac731},
        {[](zvpRigidBodyCinfo& c) { c.m_friction = 256.0f; }, 0xf0160299},
        {[](zvpRigidBodyCinfo& c) { c.m_restitution = 1.99f; }, 0xf0160256},
        {[](zvpRigidBodyCinfo& c) { c.m_shape = ZV_NULL; }, 0x7cdcd39f},
        {[](zvpRigidBodyCinfo& c) { c.m_linearVelocity.set(std::nanf(""), 0, 0); }, 0x19142e8b},
        {[](zvpRigidBodyCinfo& c)
         {
             c.m_motionType = zvpMotion::MOTION_THIN_BOX_INERTIA;
             c.m_maxAngularVelocity = 11.0f;
         },
         0xf03243df},
        {[](zvpRigidBodyCinfo& c) { c.m_numShapeKeysInContactPointProperties = 1; }, 0},
    };
    for (const BadRow& r : bad)
    {
        // A fresh record per row, so that one bad setting cannot carry over into the next.
        zvpRigidBodyCinfo c = cinfo(unit.m_shape);
        r.m_change(c);
        zvTest::MessageCapture capture;
        BodyPtr body(new zvpRigidBody(c));
        if (r.m_id)
            EXPECT_TRUE(capture.hasId(r.m_id)) << std::hex << r.m_id << capture.text();
        else
            EXPECT_EQ(0, capture.count("[0x")) << capture.text();
    }
    // The invalid motion type of createMotion builds a fixed motion.
    zvTest::MessageCapture capture;
    // Gives createMotion room for whichever motion class it picks; the result is built in this
    // storage, not on the heap.
    zvpMaxSizeMotion storage;
    zvMatrix3f inertia;
    inertia.setIdentity();
    zvpMotion* m = zvpRigidBody::createMotion(9, zvVector4f(0, 0, 0), zvQuaternionf::getIdentity(), 1.0f, inertia,
                                              zvVector4f(0, 0, 0), 10.0f, 10.0f, &storage);
    EXPECT_TRUE(capture.hasId(0x6fd67199));
    EXPECT_EQ(zvpMotion::MOTION_FIXED, m->getType());
    // The motion in the storage is ended by hand and a new one put in its place, because the
    // storage's own destructor still runs at the end of the scope and needs a live object there.
    m->~zvpMotion();
    new (&storage) zvpMaxSizeMotion();
}

// Each row passes one bad argument and expects the identifier belonging to that setter and
// argument. Where a call takes two vectors, the other is valid, so the rows tell the two checks
// apart.
TEST(zvpRigidBody, SettersCheckTheirInput)
{
    Box unit;
    BodyPtr body(new zvpRigidBody(cinfo(unit.m_shape)));
    const float nan = std::nanf("");
    const zvVector4f bad(nan, 0, 0);
    // Finite but far too large, which reaches the speed checks instead of the ones for invalid
    // numbers.
    const zvVector4f fast(5e9f, 0, 0);
    const zvVector4f ok(1, 0, 0);
    zvQuaternionf notUnit;
    // A quaternion of length 2: its numbers are all finite, and just the unit length is broken.
    notUnit.m_vec = zvVector4f(0, 0, 0, 2);
    zvTransformf badTransform = zvTransformf::getIdentity();
    // The rotation stays the identity, so the translation is the sole reason for the report.
    badTransform.m_translation = bad;
    zvpRigidBody* b = body.m_body;
    struct Row
    {
        std::function<void()> m_call;
        zvUint32 m_id;
    } rows[] = {
        {[&] { b->setPosition(bad); }, 0x43249f20},
        {[&] { b->setRotation(notUnit); }, 0x275ec1fd},
        {[&] { b->setPositionAndRotation(ok, notUnit); }, 0x4669e4a0},
        {[&] { b->setTransform(badTransform); }, 0x65fd5e95},
        {[&] { b->setLinearVelocity(bad); }, 0x19142e8b},
        {[&] { b->setLinearVelocity(fast); }, 0x7a88aed7},
        {[&] { b->setAngularVelocity(bad); }, 0x38c5ec40},
        {[&] { b->setAngularVelocity(fast); }, 0x59810264},
        {[&] { b->applyLinearImpulse(bad); }, 0x1f476204},
        {[&] { b->applyLinearImpulse(fast); }, 0x407443ff},
        {[&] { b->applyPointImpulse(bad, ok); }, 0x69b4b47f},
        {[&] { b->applyPointImpulse(ok, bad); }, 0x39557915},
        {[&] { b->applyAngularImpulse(bad); }, 0x7659db28},
        {[&] { b->applyForce(1.0f, bad, ok); }, 0x5817ffd7},
        {[&] { b->applyForce(1.0f, ok, bad); }, 0x6f65e274},
        {[&] { b->applyTorque(1.0f, bad); }, 0x32bce075},
        {[&]
         {
             zvVector4f v;
             b->getPointVelocity(bad, v);
         },
         0x49da7b54},
    };
    for (const Row& r : rows)
    {
        // An earlier row may have left a NaN or a huge velocity in the motion, and impulses add to
        // what is there. Without the reset a row could be reported for its predecessor's value.
        b->getMotion()->m_linearVelocity.setZero();
        b->getMotion()->m_angularVelocity.setZero();
        zvTest::MessageCapture capture;
        r.m_call();
        EXPECT_TRUE(capture.hasId(r.m_id)) << std::hex << r.m_id << " " << capture.text();
    }

    // Point velocity: linear + angular x (point - centre of mass).
    b->setPosition(zvVector4f(0, 0, 0));
    // Written straight into the motion. At the point (1, 0, 0) the spin (0, 0, 1) adds (0, 1, 0),
    // so the expected velocity is (1, 1, 0).
    b->getMotion()->m_linearVelocity = zvVector4f(1, 0, 0);
    b->getMotion()->m_angularVelocity = zvVector4f(0, 0, 1);
    zvVector4f v;
    b->getPointVelocity(zvVector4f(1, 0, 0), v);
    EXPECT_FLOAT_EQ(1.0f, v.getComponent<0>());
    EXPECT_FLOAT_EQ(1.0f, v.getComponent<1>());
}

namespace
{
    /// The body calls a queued operation stands for, with its payload.
    void replay(const zvpWorldOperation& op)
    {
        // Single vectors travel in m_vector, pairs of vectors in m_block. Both are picked up here
        // for any type, but a case uses just the one its operation fills.
        zvpRigidBody* body = static_cast<zvpRigidBody*>(op.m_object);
        const zvVector4f v(op.m_vector[0], op.m_vector[1], op.m_vector[2]);
        const zvVector4f* block = static_cast<const zvVector4f*>(op.m_block);
        switch (op.m_type)
        {
        case zvpWorldOperation::SET_RIGID_BODY_POSITION_AND_ROTATION:
        {
            zvQuaternionf q;
            // The second vector of the block holds the four quaternion components, with the real
            // part last.
            q.m_vec = block[1];
            body->setPositionAndRotation(block[0], q);
            break;
        }
        case zvpWorldOperation::SET_RIGID_BODY_LINEAR_VELOCITY:
            body->setLinearVelocity(v);
            break;
        case zvpWorldOperation::SET_RIGID_BODY_ANGULAR_VELOCITY:
            body->setAngularVelocity(v);
            break;
        case zvpWorldOperation::APPLY_RIGID_BODY_LINEAR_IMPULSE:
            body->applyLinearImpulse(v);
            break;
        case zvpWorldOperation::APPLY_RIGID_BODY_POINT_IMPULSE:
            // The block stores the point first and the impulse second, the reverse of the argument
            // order.
            body->applyPointImpulse(block[1], block[0]);
            break;
        case zvpWorldOperation::APPLY_RIGID_BODY_ANGULAR_IMPULSE:
            body->applyAngularImpulse(v);
            break;
        case zvpWorldOperation::SET_WORLD_OBJECT_SHAPE:
            body->setShape(static_cast<const zvpShape*>(op.m_pointer));
            break;
        case zvpWorldOperation::UPDATE_WORLD_OBJECT_SHAPE:
            body->updateShape(ZV_NULL);
            break;
        default:
            // Transform changes and motion types need the world's own operations.
            break;
        }
    }
} // namespace

// Ten calls under the lock must yield ten operations in call order. The same operations are
// replayed after unlocking to show that their payloads are complete.
TEST(zvpRigidBody, LockedWorldQueuesAndMovesNothing)
{
    zvTest::TestWorld world;
    world->markForWrite();
    Box unit;
    Box other(2, 2, 2);
    BodyPtr body(new zvpRigidBody(cinfo(unit.m_shape)));
    // The body is only pointed at the world, not added to it; that is enough for its setters to
    // see the lock.
    body->m_world = world.m_world;
    // A count above zero makes critical operations wait in the queue.
    world->m_criticalOperationsLockCount = 1;

    zvTest::BodyOperationQueue queue;
    const zvVector4f p(3, 4, 5);
    const zvQuaternionf q = zvQuaternionf::getIdentity();
    body->setPosition(p);
    body->setPositionAndRotationAsCriticalOperation(zvVector4f(7, 0, 0), q);
    body->setLinearVelocityAsCriticalOperation(zvVector4f(1, 2, 3));
    body->setAngularVelocityAsCriticalOperation(zvVector4f(1, 2, 3));
    body->applyLinearImpulseAsCriticalOperation(zvVector4f(1, 2, 3));
    body->applyPointImpulseAsCriticalOperation(zvVector4f(1, 2, 3), zvVector4f(0, 1, 0));
    body->applyAngularImpulseAsCriticalOperation(zvVector4f(1, 2, 3));
    body->setMotionType(zvpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(zvpWorldObject::POSTPONED, body->setShape(other.m_shape));
    EXPECT_EQ(zvpWorldObject::POSTPONED, body->updateShape());
    EXPECT_EQ((std::vector<int>{23, 25, 26, 27, 28, 29, 30, 4, 5, 6}), queue.types());

    // The plain setter moved the motion; the queued forms left it alone.
    EXPECT_FLOAT_EQ(3.0f, body->getPosition().getComponent<0>());
    EXPECT_TRUE(body->getLinearVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 0)));
    EXPECT_EQ(unit.m_shape, body->m_collidable.getShape());
    EXPECT_NE(zvpMotion::MOTION_KEYFRAMED, body->getMotionType());
    // Index 2 is the third call above, the linear velocity (1, 2, 3), so component 1 holds 2.
    const zvpWorldOperation& velocity = queue.m_operations[2];
    EXPECT_EQ(body.m_body, velocity.m_object);
    EXPECT_EQ(2.0f, velocity.m_vector[1]);
    const zvVector4f* block = static_cast<const zvVector4f*>(queue.m_operations[1].m_block);
    EXPECT_EQ(7.0f, block[0].getComponent<0>());
    // The identity quaternion has 1 in its last component, which shows that the rotation was
    // stored behind the position.
    EXPECT_EQ(1.0f, block[1].getComponent<3>());
    EXPECT_EQ(zvpMotion::MOTION_KEYFRAMED, queue.m_operations[7].m_motionType.m_motionType);

    // Unlocked, the critical forms run at once.
    world->m_criticalOperationsLockCount = 0;
    body->setLinearVelocityAsCriticalOperation(zvVector4f(1, 2, 3));
    EXPECT_FLOAT_EQ(2.0f, body->getLinearVelocity().getComponent<1>());
    // Still ten: the call made without the lock added nothing to the queue.
    EXPECT_EQ(10u, queue.m_operations.size());

    // Run as the world runs its queue, the payloads reproduce the calls.
    body->getMotion()->m_linearVelocity.setZero();
    // The lock has to be off here. Under it, setShape would be postponed again and add to the
    // queue this loop is walking.
    for (const zvpWorldOperation& op : queue.m_operations)
        replay(op);
    EXPECT_FLOAT_EQ(7.0f, body->getPosition().getComponent<0>());
    // The velocity operation sets (1, 2, 3), then the linear and the point impulse add (1, 2, 3)
    // each, giving (3, 6, 9). The motion type change is skipped by replay(), so the body is still
    // dynamic and takes the impulses.
    EXPECT_TRUE(body->getLinearVelocity().allExactlyEqual<3>(zvVector4f(3, 6, 9)));
    EXPECT_EQ(other.m_shape, body->m_collidable.getShape());
    world->unmarkForWrite();
}

TEST(zvpRigidBody, MaterialDampingAndDeactivation)
{
    zvTest::TestWorld world;
    world->markForWrite();
    Box unit;
    BodyPtr body(new zvpRigidBody(cinfo(unit.m_shape)));

    // Outside a world the rolling friction may switch; inside only between non-zero values.
    body->setRollingFrictionMultiplier(0.1f);
    // Goes from non-zero to zero outside the world, leaving 0 as the start value for the refused
    // change below.
    body->setRollingFrictionMultiplier(0.0f);
    body->m_world = world.m_world;
    {
        zvTest::MessageCapture capture;
        body->setRollingFrictionMultiplier(0.5f);
        EXPECT_TRUE(capture.hasId(0xad811071));
        // The refused call leaves the old value in place.
        EXPECT_EQ(0.0f, body->getRollingFrictionMultiplier());
    }
    body->m_world = ZV_NULL;
    // Leaves a non-zero value, so the next change inside the world is from 0.1 to 0.5 and is
    // accepted without a message.
    body->setRollingFrictionMultiplier(0.1f);
    body->m_world = world.m_world;
    {
        zvTest::MessageCapture capture;
        body->setRollingFrictionMultiplier(0.5f);
        EXPECT_EQ(0, capture.count("[0x"));
        EXPECT_NEAR(0.5f, body->getRollingFrictionMultiplier(), 0.01f);
    }
    body->m_world = ZV_NULL;

    body->setFriction(0.7f);
    body->setRestitution(0.2f);
    body->setLinearDamping(0.25f);
    body->setAngularDamping(0.5f);
    body->setTimeFactor(2.0f);
    EXPECT_FLOAT_EQ(0.7f, body->getFriction());
    EXPECT_FLOAT_EQ(0.2f, body->getRestitution());
    EXPECT_FLOAT_EQ(0.25f, body->getLinearDamping());
    EXPECT_FLOAT_EQ(0.5f, body->getAngularDamping());
    EXPECT_FLOAT_EQ(2.0f, body->getTimeFactor());

    // Deactivation: the counter starts at the uid's low four bits.
    body->enableDeactivation(false);
    EXPECT_FALSE(body->isDeactivationEnabled());
    // 21 is 16 + 5, so its low four bits give a counter of 5.
    body->m_uid = 21;
    body->enableDeactivation(true);
    EXPECT_EQ(5, body->getMotion()->m_deactivationIntegrateCounter);
    // The low bits of 22 would give 6, but deactivation is already enabled and the repeated call
    // leaves the counter at 5.
    body->m_uid = 22;
    body->enableDeactivation(true);
    EXPECT_EQ(5, body->getMotion()->m_deactivationIntegrateCounter);
    world->unmarkForWrite();
}

// The 16-bit reals keep the nearest value (0.3 reads 0.30078, where truncation gave 0.29883), whether they
// come from the construction record or a setter, and a value read back is stored again unchanged.
TEST(zvpRigidBody, DampingTimeAndGravityFactorsRoundToSixteenBits)
{
    Box unit;
    zvpRigidBodyCinfo c = cinfo(unit.m_shape);
    // One body gets 0.3 through the record and the other through the setters, so both ways of
    // storing are held to the same result.
    c.m_linearDamping = c.m_angularDamping = c.m_timeFactor = c.m_gravityFactor = 0.3f;
    BodyPtr built(new zvpRigidBody(c));
    BodyPtr set(new zvpRigidBody(cinfo(unit.m_shape)));
    set->setLinearDamping(0.3f);
    set->setAngularDamping(0.3f);
    set->setTimeFactor(0.3f);
    set->getMotion()->setGravityFactor(0.3f);
    for (zvpRigidBody* b : {built.m_body, set.m_body})
    {
        const zvReal values[] = {b->getLinearDamping(), b->getAngularDamping(), b->getTimeFactor(),
                                 b->getMotion()->getGravityFactor()};
        // Near 0.3 the stored values lie 1/512 apart. 0.3 is 153.6 such steps, and the nearest,
        // 154, is exactly 0.30078125, so exact equality is right here.
        for (zvReal v : values)
            EXPECT_EQ(0.30078125f, v) << (b == built.m_body ? "record" : "setter");
    }
    set->setAngularDamping(set->getAngularDamping());
    EXPECT_EQ(0.30078125f, set->getAngularDamping());
    set->setTimeFactor(1.0f);
    EXPECT_EQ(1.0f, set->getTimeFactor());
}

// Takes one body with unusual settings through two routes, a record read back from it and clone(),
// and holds both results to the same checks.
TEST(zvpRigidBody, CinfoAndCloneRoundTrip)
{
    Box slab(0.4f, 1.0f, 2.0f);
    zvpRigidBodyCinfo c = cinfo(slab.m_shape, zvpMotion::MOTION_BOX_INERTIA);
    c.m_mass = 3.0f;
    c.m_inertiaTensor.setDiagonal(1.0f, 2.0f, 4.0f);
    c.m_centerOfMass = zvVector4f(0.1f, 0, 0);
    c.m_position = zvVector4f(1, 2, 3);
    c.m_linearVelocity = zvVector4f(4, 5, 6);
    c.m_angularVelocity = zvVector4f(0.5f, 0, 0);
    c.m_friction = 0.9f;
    c.m_restitution = 0.3f;
    c.m_rollingFrictionMultiplier = 0.25f;
    c.m_timeFactor = 0.5f;
    c.m_responseModifierFlags = 4;
    c.m_forceCollideOntoPpu = true;
    c.m_collisionFilterInfo = 77;
    BodyPtr body(new zvpRigidBody(c));

    zvpRigidBodyCinfo back;
    // Values that differ from the body's 0.5 and 4. They survive getCinfo, which shows that it
    // does not write these two fields, so a rebuilt body takes them from whatever the record held
    // before.
    back.m_timeFactor = 3.0f;
    back.m_responseModifierFlags = 9;
    body->getCinfo(back);
    EXPECT_EQ(3.0f, back.m_timeFactor);
    EXPECT_EQ(9, back.m_responseModifierFlags);
    BodyPtr rebuilt(new zvpRigidBody(back));
    BodyPtr copy(body->clone());
    for (zvpRigidBody* b : {rebuilt.m_body, copy.m_body})
    {
        EXPECT_FLOAT_EQ(3.0f, b->getMass());
        EXPECT_EQ(zvpMotion::MOTION_BOX_INERTIA, b->getMotionType());
        zvMatrix3f inertia;
        b->getMotion()->getInertiaLocal(inertia);
        EXPECT_NEAR(4.0f, inertia.getElement(2, 2), 1e-4f) << (b == copy.m_body);
        EXPECT_FLOAT_EQ(0.1f, b->getCenterOfMassLocal().getComponent<0>());
        EXPECT_FLOAT_EQ(2.0f, b->getPosition().getComponent<1>());
        EXPECT_FLOAT_EQ(5.0f, b->getLinearVelocity().getComponent<1>());
        EXPECT_FLOAT_EQ(0.5f, b->getAngularVelocity().getComponent<0>());
        EXPECT_FLOAT_EQ(0.9f, b->getFriction());
        EXPECT_FLOAT_EQ(0.3f, b->getRestitution());
        // Compared with the source body's reading and not with 0.25, so any rounding in storage
        // cannot fail the check.
        EXPECT_FLOAT_EQ(body->getRollingFrictionMultiplier(), b->getRollingFrictionMultiplier());
        EXPECT_FLOAT_EQ(body->getAllowedPenetrationDepth(), b->getAllowedPenetrationDepth());
        EXPECT_EQ(77u, b->m_collidable.getBroadPhaseHandle()->m_collisionFilterInfo);
        EXPECT_EQ(slab.m_shape, b->m_collidable.getShape());
        // The collidable must point at the motion state inside its own body; a pointer carried
        // over from the source body would fail here.
        EXPECT_EQ(b->getMotionState(), b->m_collidable.getMotionState());
    }
    // The copied motion starts with a count of its own.
    EXPECT_EQ(1, copy->getMotion()->getReferenceCount());
}

TEST(zvpRigidBody, ShapeChangeAndEntityBoxes)
{
    Box unit;
    Box slab(0.4f, 1.0f, 2.0f);
    BodyPtr dynamic(new zvpRigidBody(cinfo(unit.m_shape)));
    BodyPtr fixed(new zvpRigidBody(cinfo(unit.m_shape, zvpMotion::MOTION_FIXED)));
    EXPECT_EQ(zvpWorldObject::DONE, dynamic->setShape(slab.m_shape));
    EXPECT_EQ(zvpWorldObject::DONE, fixed->setShape(slab.m_shape));
    // The depth is worked out again from the new shape for the dynamic body, while the fixed one
    // keeps its huge value.
    EXPECT_FLOAT_EQ(0.08f, dynamic->getAllowedPenetrationDepth());
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(fixed->getAllowedPenetrationDepth()));
    EXPECT_EQ(slab.m_shape, dynamic->m_collidable.getShape());
    // Held by the Box and the two bodies. The unit box is back to one holder, so setShape released
    // the old shape as well.
    EXPECT_EQ(3, slab.m_shape->getReferenceCount());
    EXPECT_EQ(1, unit.m_shape->getReferenceCount());

    // The entity form of the box update reads the body's own motion state.
    zvpCollisionInput input;
    // Boxes are stored as integers computed as (coordinate + 100) * 1000; the offset keeps
    // negative coordinates above zero before the unsigned conversion.
    input.m_aabb32Info.m_bitOffsetLow = zvVector4f(100, 100, 100);
    input.m_aabb32Info.m_bitOffsetHigh = zvVector4f(100, 100, 100);
    input.m_aabb32Info.m_bitScale = zvVector4f(1000, 1000, 1000);
    dynamic->setPosition(zvVector4f(1, 0, 0));
    zvpEntity* entities[] = {dynamic.m_body, fixed.m_body};
    zvpEntityAabbUtil::invalidateAabbs(entities, 2);
    // Shows the box as invalid before the update, so the values below must come from the update
    // and not from an earlier one.
    EXPECT_FALSE(dynamic->m_collidable.m_boundingVolumeData.isValid());
    zvpEntityAabbUtil::updateAabbs(&input, entities, 2);
    // The slab reaches 0.2 to each side in x. Centred at 1 its lower edge is 0.8, stored as about
    // 100800; the fixed body at 0 gives about 99800.
    EXPECT_EQ(zvUint32((1.0f - 0.2f + 100.0f) * 1000.0f), dynamic->m_collidable.m_boundingVolumeData.m_min[0]);
    EXPECT_EQ(zvUint32((-0.2f + 100.0f) * 1000.0f), fixed->m_collidable.m_boundingVolumeData.m_min[0]);
}

TEST(zvpRigidBody, BoxUpdateChecksEveryBody)
{
    // More bodies than the update fetches ahead: a body without a mark is reported wherever it lies, and the
    // marked ones are not.
    zvTest::TestWorld checksOn;
    Box unit;
    constexpr int N = 20;
    std::vector<zvpRigidBody*> bodies;
    for (int i = 0; i < N; i++)
        bodies.push_back(new zvpRigidBody(cinfo(unit.m_shape)));
    zvpEntity* entities[N];
    for (int i = 0; i < N; i++)
        entities[i] = bodies[i];
    zvpCollisionInput input;
    input.m_aabb32Info.m_bitOffsetLow = zvVector4f(100, 100, 100);
    input.m_aabb32Info.m_bitOffsetHigh = zvVector4f(100, 100, 100);
    input.m_aabb32Info.m_bitScale = zvVector4f(1000, 1000, 1000);
    // -1 leaves no body unmarked and expects silence. The other values put the unmarked body
    // first, last and at places between.
    for (int unmarked : {-1, 0, 7, 8, 11, N - 1})
    {
        for (int i = 0; i < N; i++)
            if (i != unmarked)
                bodies[i]->m_multiThreadCheck.markForRead();
        {
            zvTest::MessageCapture capture;
            zvpEntityAabbUtil::updateAabbs(&input, entities, N);
            // Exactly one report is expected, so a marked neighbour reported by mistake fails as
            // well as a missed body.
            EXPECT_EQ(unmarked < 0 ? 0 : 1, capture.countId(0xF043D534)) << "unmarked " << unmarked << "\n"
                                                                         << capture.text();
        }
        for (int i = 0; i < N; i++)
            if (i != unmarked)
                bodies[i]->m_multiThreadCheck.unmarkForRead();
    }
    // The list holds bare pointers, so the references from new are released here by hand.
    for (zvpRigidBody* body : bodies)
        body->removeReference();
}

// A keyframed body can store a second motion beside its active one. The clone must get its own
// copy of it, since sharing would let a change to one body reach the other.
TEST(zvpRigidBody, CloneCopiesTheSavedMotion)
{
    Box unit;
    BodyPtr body(new zvpRigidBody(cinfo(unit.m_shape, zvpMotion::MOTION_KEYFRAMED)));
    zvpMaxSizeMotion* saved = new zvpMaxSizeMotion();
    saved->m_linearVelocity = zvVector4f(1, 2, 3);
    // The cast relies on the body having been built as keyframed. The body takes its own reference
    // to the stored motion, so the test can drop the one from new.
    static_cast<zvpKeyframedRigidMotion*>(body->getMotion())->setStoredMotion(saved);
    saved->removeReference();
    body->m_name = "crate";
    body->m_userData = 42;

    BodyPtr copy(body->clone());
    zvpMotion* copied = copy->getStoredDynamicMotion();
    // Stops the test on null, because the checks below read through the pointer.
    ASSERT_NE(ZV_NULL, copied);
    EXPECT_NE(saved, copied);
    EXPECT_EQ(1, copied->getReferenceCount());
    // Cloning left the original with the source body as its one holder.
    EXPECT_EQ(1, saved->getReferenceCount());
    EXPECT_FLOAT_EQ(2.0f, copied->getLinearVelocity().getComponent<1>());
    EXPECT_EQ(zvpMotion::MOTION_KEYFRAMED, copy->getMotionType());
    EXPECT_STREQ("crate", copy->m_name.cString());
    EXPECT_EQ(42u, copy->m_userData);
}
