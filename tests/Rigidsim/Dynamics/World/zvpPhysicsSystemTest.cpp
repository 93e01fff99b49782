/*
 * Checks how zvpPhysicsSystem owns, copies and moves the bodies, constraints, actions and phantoms
 * put into it. Ownership is followed through reference counts: a new object starts with one
 * reference, the system adds its own, and a test that drops the first one leaves the object to the
 * system. Faulty or unsupported input is recognised by the id of the message it raises, so a
 * MessageCapture has to exist before the call being tested. Some tests write to the system's
 * arrays directly to plant null entries.
 */
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>

#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Support/zvTestSupport.h>

#include "../Constraint/zvpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /// A phantom of no known kind that only knows how to copy itself.
    class PhantomDouble : public zvpPhantom
    {
    public:
        // The kind is kept as a plain int and cast on return, so the default can be a value that
        // transform() reports as unknown.
        explicit PhantomDouble(int type = ZV_PHANTOM_MAX_ID) : zvpPhantom(ZV_NULL), m_type(type) {}
        zvMotionState* getMotionState() override { return ZV_NULL; }
        zvpPhantomType getPhantomType() const override { return zvpPhantomType(m_type); }
        void calcAabb(zvAabb& aabb) const override { aabb.setEmpty(); }
        void addOverlappingCollidable(zvpCollidable*) override {}
        bool isOverlappingCollidableAdded(const zvpCollidable*) const override { return false; }
        void removeOverlappingCollidable(zvpCollidable*) override {}
        void ensureDeterministicOrder() override {}
        zvpPhantom* clone() const override { return new PhantomDouble(m_type); }
        int m_type;
    };

    // An action on two entities that does nothing when applied; only its ends and its clone matter
    // here.
    class Binary : public zvpBinaryAction
    {
    public:
        using zvpBinaryAction::zvpBinaryAction;
        void applyAction(const zvStepInfo&) override {}
        // The entities come in the order A, B, already replaced by their copies, so the new action
        // never refers to the original bodies.
        zvpAction* clone(const zvArray<zvpEntity*>& entities, const zvArray<zvpPhantom*>&) const override
        {
            return new Binary(entities[0], entities[1]);
        }
    };

    /// The rigid bodies of one test, each at its own x position, released with the fixture.
    struct Bodies
    {
        // Body i sits at (i, 0, 0), so b[1] starts at (1, 0, 0). The shape is shared by all
        // bodies, and the reference from its creation is held until the destructor.
        explicit Bodies(int n) : m_shape(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f))
        {
            for (int i = 0; i < n; ++i)
            {
                zvpRigidBodyCinfo info;
                info.m_shape = m_shape;
                info.m_position.set(zvReal(i), 0, 0);
                m_bodies.push_back(new zvpRigidBody(info));
            }
        }
        ~Bodies()
        {
            for (zvpRigidBody* b : m_bodies)
            {
                // The clone test sets this pointer by hand, so it is cleared before the body is
                // released.
                b->m_world = ZV_NULL;
                b->removeReference();
            }
            m_shape->removeReference();
        }
        zvpRigidBody* operator[](int i) const { return m_bodies[i]; }
        zvpBoxShape* m_shape;
        std::vector<zvpRigidBody*> m_bodies;
    };

    /// A quarter turn about z, then 5 up along z.
    zvTransformf quarterTurnAndLift()
    {
        // As an example, a point at (1, 0, 0) is turned to (0, 1, 0) and then lifted to (0, 1, 5).
        zvTransformf t;
        t.getRotation().setAxisAngle(zvVector4f(0, 0, 1), 1.5707963f);
        t.getTranslation().set(0, 0, 5);
        return t;
    }

    // Copies the array into a vector so that one comparison covers size, elements and order.
    template <typename T> std::vector<T*> elementsOf(const zvArray<T*>& a)
    {
        return std::vector<T*>(a.begin(), a.end());
    }
} // namespace

TEST(zvpPhysicsSystem, AddAndRemoveHoldOneReferencePerElement)
{
    Bodies b(3);
    zvpRigidBody *p = b[0], *q = b[1], *r = b[2];
    {
        zvpPhysicsSystem system;
        // A null body is ignored: nothing is stored.
        system.addRigidBody(ZV_NULL);
        EXPECT_TRUE(system.getRigidBodies().isEmpty());
        system.addRigidBody(p);
        system.addRigidBody(q);
        system.addRigidBody(r);
        // One reference belongs to the fixture and one to the system.
        EXPECT_EQ(p->getReferenceCount(), 2);

        // The last element fills the gap, so {p, q, r} becomes {r, q}; indices held from before a
        // removal may name another body.
        system.removeRigidBody(0);
        EXPECT_EQ(elementsOf(system.m_rigidBodies), (std::vector<zvpRigidBody*>{r, q}));
        EXPECT_EQ(p->getReferenceCount(), 1);
        EXPECT_EQ(q->getReferenceCount(), 2);

        zvTest::MessageCapture capture;
        // Two bodies are left, so index 2 is just past the end: the call reports it and leaves the
        // list as it is.
        system.removeRigidBody(2);
        EXPECT_TRUE(capture.hasId(0x63BAB20A));
        EXPECT_EQ(system.getRigidBodies().getSize(), 2);
    }
    // The inner block has ended the system's life, which gave back its references on the remaining
    // bodies.
    EXPECT_EQ(q->getReferenceCount(), 1);
    EXPECT_EQ(r->getReferenceCount(), 1);
}

TEST(zvpPhysicsSystem, RemoveNullPhantomsKeepsTheOrder)
{
    PhantomDouble* p = new PhantomDouble();
    PhantomDouble* q = new PhantomDouble();
    {
        zvpPhysicsSystem system;
        system.addPhantom(p);
        // Pushed past addPhantom, giving {p, null, q, null}: one gap in the middle and one at the
        // end.
        system.m_phantoms.pushBack(ZV_NULL);
        system.addPhantom(q);
        system.m_phantoms.pushBack(ZV_NULL);
        system.removeNullPhantoms();
        EXPECT_EQ(elementsOf(system.m_phantoms), (std::vector<zvpPhantom*>{p, q}));
        // Closing the gaps moves pointers only; the reference counts stay as they were.
        EXPECT_EQ(p->getReferenceCount(), 2);
    }
    EXPECT_EQ(p->getReferenceCount(), 1);
    p->removeReference();
    q->removeReference();
}

TEST(zvpPhysicsSystem, CloneRedirectsEveryReferenceToTheCopies)
{
    zvTest::ConstraintScene scene;
    Bodies b(3);
    zvpRigidBody *a = b[0], *c = b[1], *outsider = b[2];
    a->m_world = scene.m_world.m_world;
    zvpConstraintInstance* toWorld = scene.constraint(a, scene.m_fixed, new zvTest::FakeConstraintData());
    zvpConstraintInstance* between = scene.constraint(a, c, new zvTest::FakeConstraintData());
    zvpConstraintInstance* outside = scene.constraint(c, outsider, new zvTest::FakeConstraintData());
    // The ends run against the order in which the system gets the bodies (a, then c), so a copy
    // that took bodies by index instead of by identity would fail the checks below.
    Binary* action = new Binary(c, a);
    Binary* outsideAction = new Binary(a, outsider);
    PhantomDouble* phantom = new PhantomDouble();

    zvpPhysicsSystem system;
    system.setName("scene");
    system.setUserData(42);
    system.setActive(false);
    system.addRigidBody(a);
    system.addRigidBody(c);
    system.addConstraint(toWorld);
    // Added between the two constraints that are kept, so their copies must close up to indices 0
    // and 1.
    system.addConstraint(outside);
    system.addConstraint(between);
    system.addAction(outsideAction);
    system.addAction(action);
    system.addPhantom(phantom);
    // The system now holds these objects, and the raw pointers stay usable while it lives.
    action->removeReference();
    outsideAction->removeReference();
    phantom->removeReference();

    // Taken once the system, constraints and actions are all set up; neither making nor releasing
    // the copy may change it.
    const int referencesOfA = a->getReferenceCount();
    zvTest::MessageCapture capture;
    zvpPhysicsSystem* copy = system.clone(zvpPhysicsSystem::CLONE_FORCE_SHALLOW);
    // One message for each element left out: the constraint and the action that reach outsider.
    EXPECT_EQ(capture.countId(0x374076AE), 2);
    EXPECT_STREQ(copy->getName(), "scene");
    EXPECT_EQ(copy->getUserData(), 42u);
    EXPECT_FALSE(copy->isActive());

    ASSERT_EQ(copy->getRigidBodies().getSize(), 2);
    zvpRigidBody* a2 = copy->getRigidBodies()[0];
    zvpRigidBody* c2 = copy->getRigidBodies()[1];
    EXPECT_NE(a2, a);
    EXPECT_NE(c2, c);
    // The constraint and the action on a body outside the system are left out.
    ASSERT_EQ(copy->getConstraints().getSize(), 2);
    EXPECT_EQ(copy->getConstraints()[0]->getEntityA(), a2);
    // The fixed body is not in the system either, yet this constraint is kept, with null standing
    // for that end.
    EXPECT_EQ(copy->getConstraints()[0]->getEntityB(), ZV_NULL);
    EXPECT_EQ(copy->getConstraints()[1]->getEntityA(), a2);
    EXPECT_EQ(copy->getConstraints()[1]->getEntityB(), c2);
    ASSERT_EQ(copy->getActions().getSize(), 1);
    const Binary* action2 = static_cast<const Binary*>(copy->getActions()[0]);
    EXPECT_EQ(action2->getEntityA(), c2);
    EXPECT_EQ(action2->getEntityB(), a2);
    ASSERT_EQ(copy->getPhantoms().getSize(), 1);
    EXPECT_NE(copy->getPhantoms()[0], phantom);
    EXPECT_EQ(a->getReferenceCount(), referencesOfA);
    copy->removeReference();
    EXPECT_EQ(a->getReferenceCount(), referencesOfA);
}

TEST(zvpPhysicsSystem, NullElementsAreReportedByCloneAndTransform)
{
    zvpPhysicsSystem system;
    system.m_rigidBodies.pushBack(ZV_NULL);
    system.m_phantoms.pushBack(ZV_NULL);
    system.m_constraints.pushBack(ZV_NULL);
    system.m_actions.pushBack(ZV_NULL);

    zvTest::MessageCapture capture;
    zvpPhysicsSystem* copy = system.clone();
    for (zvUint32 id : {0x374076ABu, 0x374076ACu, 0x374076ADu})
    {
        EXPECT_EQ(capture.countId(id), 1) << std::hex << id;
    }
    EXPECT_TRUE(copy->getConstraints().isEmpty());
    // A null action keeps its place in the copy, whereas a null constraint is dropped.
    EXPECT_EQ(copy->getActions().getSize(), 1);
    copy->removeReference();

    // Forgets the messages from clone(), so the next count belongs to transform() alone.
    capture.clear();
    zvTransformf t;
    t.setIdentity();
    system.transform(t);
    EXPECT_EQ(capture.countId(0x0606A678), 1);
}

TEST(zvpPhysicsSystem, TransformMultipliesBodiesFromTheLeft)
{
    Bodies b(2);
    PhantomDouble* unknown = new PhantomDouble();
    zvpPhysicsSystem system;
    system.addRigidBody(b[1]);
    system.addPhantom(unknown);
    unknown->removeReference();

    const zvTransformf t = quarterTurnAndLift();
    zvTest::MessageCapture capture;
    system.transform(t);
    // The unknown phantom is reported, and the body is still moved.
    EXPECT_EQ(capture.countId(0x0606A578), 1);
    // With t on the left, (1, 0, 0) is turned and then lifted to (0, 1, 5); with t on the right it
    // would end at (1, 0, 5).
    const zvVector4f& p = b[1]->getPosition();
    EXPECT_NEAR(p.getComponent<0>(), 0.0f, 1e-5f);
    EXPECT_NEAR(p.getComponent<1>(), 1.0f, 1e-5f);
    EXPECT_NEAR(p.getComponent<2>(), 5.0f, 1e-5f);
}

TEST(zvpPhysicsSystem, TransformTranslatesAabbPhantomsAndMultipliesShapePhantomsFromTheRight)
{
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f), 0.0f);
    zvTransformf start;
    start.setIdentity();
    start.getTranslation().set(1, 0, 0);
    zvpAabbPhantom* aabbPhantom = new zvpAabbPhantom(zvAabb(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1)));
    zvpSimpleShapePhantom* shapePhantom = new zvpSimpleShapePhantom(box, start);
    zvpPhysicsSystem system;
    system.addPhantom(aabbPhantom);
    system.addPhantom(shapePhantom);
    aabbPhantom->removeReference();
    shapePhantom->removeReference();

    const zvTransformf t = quarterTurnAndLift();
    zvTest::MessageCapture capture;
    system.transform(t);
    // Raised because t has a rotation, which an axis-aligned box cannot take on; the pure shift
    // further down raises none.
    EXPECT_EQ(capture.countId(0x0606A478), 1);
    // Only the translation is added: -1 + 5 = 4 for the lower z bound and 1 + 5 = 6 for the upper.
    EXPECT_TRUE(aabbPhantom->getAabb().m_min.allEqual<3>(zvVector4f(-1, -1, 4), zvSimdReal(1e-6f)));
    EXPECT_TRUE(aabbPhantom->getAabb().m_max.allEqual<3>(zvVector4f(1, 1, 6), zvSimdReal(1e-6f)));
    // The phantom's own transform times t: (1, 0, 0) + (0, 0, 5), rotated about z.
    const zvTransformf& moved = shapePhantom->getTransform();
    EXPECT_TRUE(moved.getTranslation().allEqual<3>(zvVector4f(1, 0, 5), zvSimdReal(1e-5f)));
    EXPECT_TRUE(moved.getRotation().isApproximatelyEqual(t.getRotation(), 1e-5f));

    // Without this the message from the first transform would still be counted.
    capture.clear();
    zvTransformf shift;
    shift.setIdentity();
    shift.getTranslation().set(2, 0, 0);
    system.transform(shift);
    EXPECT_EQ(capture.countId(0x0606A478), 0);
    // Transforms add up: the lower x bound goes from -1 to -1 + 2 = 1, while z keeps the earlier
    // lift.
    EXPECT_TRUE(aabbPhantom->getAabb().m_min.allEqual<3>(zvVector4f(1, -1, 4), zvSimdReal(1e-6f)));
    box->removeReference();
}
