/*
 * Applies the spring, dashpot, motor and mouse spring actions to bodies in a small test world and
 * checks the impulses they give. An action changes velocities at once and no test steps the world,
 * so bodies stay where they were placed between calls. A BodyState taken just before applyAction
 * turns the velocity change into an impulse. Mouse spring impulses are also collected in s_applied
 * through a callback, and that list is shared by the tests, so it is cleared before each use.
 * Wrong or missing bodies are checked through the ids of the messages they raise.
 */
#include <Rigidsim/Utilities/Actions/zvpAngularDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>
#include <Rigidsim/Utilities/Actions/zvpMouseSpringAction.h>
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Utilities/Actions/zvpActionTestSupport.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
    // Shared by the tests; m_deltaTime is 1/60, the dt in the expected values below.
    const zvStepInfo s_step(0.0f, 1.0f / 60.0f);

    /// Two bodies at seeded places, orientations, masses and velocities.
    struct Pair : zvTest::IslandWorld
    {
        // The seed makes a run repeatable, but the order in which the arguments of one call are
        // drawn is up to the compiler, so the numbers may differ between builds. Checks on a Pair
        // must hold for whatever values come out.
        explicit Pair(std::mt19937& rng)
        {
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            auto vec = [&] { return zvVector4f(u(rng), u(rng), u(rng)); };
            for (zvpRigidBody*& b : m_b)
            {
                b = add();
                // Masses lie between 0.5 and 2.5, so neither body can be massless.
                b->setMass(0.5f + 2.0f * std::fabs(u(rng)));
                zvVector4f axis = vec();
                axis.normalize<3>();
                zvQuaternionf q;
                q.setAxisAngle(axis, 3.0f * u(rng));
                b->setPositionAndRotation(vec(), q);
                b->getMotion()->m_linearVelocity = vec();
                b->getMotion()->m_angularVelocity = vec();
            }
            // Attachment points, used as body-space positions on the first and second body.
            m_p[0] = vec();
            m_p[1] = vec();
        }
        zvpRigidBody* m_b[2];
        zvVector4f m_p[2];
    };

    zvVector4f sum(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f s;
        s.setAdd(a, b);
        return s;
    }
} // namespace

TEST(zvpActions, PairActionsConserveMomentum)
{
    std::mt19937 rng(52);
    for (int trial = 0; trial < 20; ++trial)
    {
        Pair w(rng);
        zvpRigidBody* a = w.m_b[0];
        zvpRigidBody* b = w.m_b[1];
        zvpSpringAction spring(a, b);
        spring.setPositionsInBodySpace(w.m_p[0], w.m_p[1]);
        // Placing the spring set its rest length to the present distance, so this has to come
        // after. Half of it leaves the spring stretched, which guarantees a force.
        spring.m_restLength *= 0.5f;
        zvpDashpotAction dashpot(a, b);
        dashpot.m_point[0] = w.m_p[0];
        dashpot.m_point[1] = w.m_p[1];
        zvpAngularDashpotAction angular(a, b);
        angular.m_strength = 5.0f;
        zvpAction* linear[] = {&spring, &dashpot};
        for (zvpAction* action : linear)
        {
            // The snapshots are renewed for each action, since the one before has already changed
            // the velocities. Equal and opposite impulses sum to zero whatever the two masses are.
            zvTest::BodyState sa(a), sb(b);
            action->applyAction(s_step);
            const zvVector4f total = sum(sa.linearImpulse(), sb.linearImpulse());
            EXPECT_TRUE(zvTest::near3(zvVector4f(0, 0, 0), total, 1e-5f)) << trial;
            // Something happened at all.
            EXPECT_GT(sa.linearImpulse().lengthSquared<3>().getReal(), 0.0f);
        }
        // This action gives turning impulses and no push, so world-space angular impulses are
        // compared, each with its own body's inertia.
        zvTest::BodyState sa(a), sb(b);
        angular.applyAction(s_step);
        EXPECT_TRUE(zvTest::near3(zvVector4f(0, 0, 0), sum(sa.angularImpulse(), sb.angularImpulse()), 1e-5f)) << trial;
    }
}

TEST(zvpActions, Spring)
{
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    b->setPosition(zvVector4f(3, 0, 0));
    zvpSpringAction spring(a, b);
    EXPECT_EQ(1.0f, spring.m_restLength);
    EXPECT_EQ(1000.0f, spring.m_strength);
    EXPECT_EQ(0.1f, spring.m_damping);
    EXPECT_TRUE(spring.m_onCompression && spring.m_onExtension);

    // Stretched: the force on A points toward B.
    spring.setPositionsInBodySpace(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
    EXPECT_FLOAT_EQ(3.0f, spring.m_restLength);
    // With the bodies 3 apart the stretch is 2, and 2 x 1000 gives the force of 2000 below. Both
    // bodies are still at rest, so damping adds nothing.
    spring.m_restLength = 1.0f;
    spring.applyAction(s_step);
    EXPECT_NEAR(2000.0f, spring.m_lastForce.getComponent<0>(), 1e-2f);
    EXPECT_GT(a->getLinearVelocity().getComponent<0>(), 0.0f);

    // Longer than the rest length with extension off: nothing.
    spring.m_onExtension = false;
    // Body a is already moving from the call above, so a new snapshot is needed to see that this
    // call adds exactly nothing.
    zvTest::BodyState sa(a);
    spring.applyAction(s_step);
    EXPECT_TRUE(sa.linearImpulse().allExactlyEqual<3>(zvVector4f(0, 0, 0)));

    // Closer than 0.001: nothing, the last force stays.
    spring.m_onExtension = true;
    // The spring is now far shorter than its rest length and compression is on, so it is the tiny
    // distance alone that stops the force. Without that stop the direction would come from
    // dividing by almost nothing.
    b->setPosition(zvVector4f(0.0005f, 0, 0));
    const zvVector4f last = spring.m_lastForce;
    spring.applyAction(s_step);
    EXPECT_TRUE(spring.m_lastForce.allExactlyEqual<4>(last));

    zvpSpringAction lonely;
    zvTest::MessageCapture capture;
    lonely.applyAction(s_step);
    lonely.setPositionsInWorldSpace(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0));
    // Applying and placing a spring without bodies raise the same id, once each.
    EXPECT_EQ(2, capture.countId(0xF568EFCA));
}

TEST(zvpActions, SpringEditorAttributes)
{
    const zvClass& record = zvpSpringActionClass;
    // The members are addressed by position below, up to index 7, so the count is checked first
    // and ends the test if it is wrong.
    ASSERT_EQ(8, record.m_numDeclaredMembers);
    const zvClassMember& pivot = record.m_declaredMembers[1];
    EXPECT_STREQ("positionAinA", pivot.m_name);
    ASSERT_NE(ZV_NULL, pivot.m_attributes);
    const zvVariant* range = pivot.m_attributes->getAttribute("zv.RangeReal");
    ASSERT_NE(ZV_NULL, range);
    // m_object is untyped here, so the cast is right only because the attribute was looked up by
    // the name that belongs to this type.
    const zvRangeRealAttribute* r = static_cast<const zvRangeRealAttribute*>(range->m_object);
    EXPECT_EQ(-1000.0f, r->m_absmin);
    EXPECT_EQ(10.0f, r->m_softmax);
    const zvUiAttribute* ui = static_cast<const zvUiAttribute*>(pivot.m_attributes->getAttribute("zv.Ui")->m_object);
    EXPECT_STREQ("Pivot", ui->m_label);
    EXPECT_STREQ("Pivot", ui->m_group);
    const zvClassMember& rest = record.m_declaredMembers[3];
    const zvSemanticsAttribute* s =
        static_cast<const zvSemanticsAttribute*>(rest.m_attributes->getAttribute("zv.Semantics")->m_object);
    EXPECT_EQ(zvSemanticsAttribute::DISTANCE, s->m_type);
    EXPECT_EQ(ZV_NULL, record.m_declaredMembers[0].m_attributes);
    EXPECT_TRUE(
        static_cast<const zvUiAttribute*>(record.m_declaredMembers[7].m_attributes->getAttribute("zv.Ui")->m_object)
            ->m_endGroup);
}

namespace
{
    std::vector<zvVector4f> s_applied;
    void recordImpulse(zvpMouseSpringAction*, const zvStepInfo&, const zvVector4f& impulse)
    {
        // Runs once for each impulse a mouse spring applies, so an empty list means that nothing
        // was applied.
        s_applied.push_back(impulse);
    }
} // namespace

TEST(zvpActions, MouseSpring)
{
    zvTest::IslandWorld w;
    zvpRigidBody* b = w.add();
    zvArray<zvpMouseSpringAction::mouseSpringAppliedCallback> callbacks;
    callbacks.pushBack(&recordImpulse);
    // Allocated on the heap and reference counted: the test holds one reference and gives it up
    // with removeReference() below.
    zvpMouseSpringAction* spring =
        new zvpMouseSpringAction(zvVector4f(0.5f, 0, 0), zvVector4f(100, 0, 0), 0.5f, 0.3f, 0.95f, b, &callbacks);
    EXPECT_STREQ("zvpMouseSpringAction", spring->getName());
    EXPECT_EQ(250.0f, spring->m_maxRelativeForce);
    // The test world has no dispatcher: no key is found.
    EXPECT_EQ(0xFFFFFFFFu, spring->m_shapeKey);

    // Far away: the impulse is held to 250 x dt x mass.
    s_applied.clear();
    spring->applyAction(s_step);
    ASSERT_EQ(1u, s_applied.size());
    // 250 is m_maxRelativeForce, so the limit is 250 / 60, about 4.17 per unit of mass. A target
    // 100 away asks for far more.
    const float limit = 250.0f * s_step.m_deltaTime * b->getMass();
    EXPECT_NEAR(limit, std::sqrt(s_applied[0].lengthSquared<3>().getReal()), limit * 1e-5f);
    EXPECT_GT(s_applied[0].getComponent<0>(), 0.0f);

    // A small move of the target does not wake a sleeping body; a larger one does.
    b->getSimulationIsland()->m_activeMark = 0;
    spring->setMousePosition(zvVector4f(100.001f, 0, 0));
    EXPECT_FALSE(b->isActive());
    spring->setMousePosition(zvVector4f(100.01f, 0, 0));
    EXPECT_TRUE(b->isActive());

    // Leaving lets go of the body and its reference.
    const int refs = b->getReferenceCount();
    spring->entityRemovedCallback(b);
    EXPECT_EQ(ZV_NULL, spring->getEntity());
    EXPECT_EQ(refs - 1, b->getReferenceCount());
    // With the entity gone, this call has to return without touching a body.
    spring->applyAction(s_step);
    spring->removeReference();

    // A body shape whose type is past the dispatcher's table: reported, no query.
    const zvcdShapeType::ShapeTypeEnum type = w.m_shape->getType();
    w.m_shape->setType(zvcdShapeType::ShapeTypeEnum(35));
    {
        zvTest::MessageCapture capture;
        // The shape key is looked up in the constructor, so the capture has to exist before it.
        // The failed lookup leaves the key at 0xFFFFFFFF.
        zvpMouseSpringAction odd(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 0.5f, 0.3f, 0.95f, b);
        EXPECT_TRUE(capture.hasId(0x5E9BE6AA));
        EXPECT_TRUE(capture.contains("You can only access types between [0..34]"));
        EXPECT_EQ(0xFFFFFFFFu, odd.m_shapeKey);
    }
    w.m_shape->setType(type);

    // A fixed body without a stored dynamic motion: K is singular, nothing happens.
    zvpRigidBody* fixed = w.add(zvpMotion::MOTION_FIXED);
    zvpMouseSpringAction pinned(fixed);
    // This constructor takes just the body, so the callbacks are set by hand; without them the
    // empty list below would prove nothing.
    pinned.m_applyCallbacks = callbacks;
    s_applied.clear();
    pinned.applyAction(s_step);
    EXPECT_TRUE(s_applied.empty());
}

TEST(zvpActions, MouseSpringOnAKeyframedBodyUsesItsDynamicMotion)
{
    zvTest::IslandWorld w;
    // A keyframed body keeping the motion of a dynamic one of mass 4, as a
    // change of motion type leaves it.
    zvpRigidBody* dynamic = w.add();
    dynamic->setMass(4.0f);
    zvpRigidBody* b = w.add(zvpMotion::MOTION_KEYFRAMED);
    zvpMaxSizeMotion* saved = new zvpMaxSizeMotion();
    // The copy overwrites the whole object, including the word with its memory size and reference
    // count. That word describes this allocation and not the source motion, so it is kept and
    // written back before the reference is released.
    const zvUint32 word = saved->m_memSizeAndRefCount;
    std::memcpy(static_cast<void*>(saved), static_cast<const void*>(dynamic->getMotion()), sizeof(zvpMaxSizeMotion));
    saved->m_memSizeAndRefCount = word;
    static_cast<zvpKeyframedRigidMotion*>(b->getMotion())->setStoredMotion(saved);
    // The body now keeps the stored motion, so the test drops its own reference; otherwise the
    // motion would never be freed.
    saved->removeReference();
    ASSERT_NE(ZV_NULL, b->getStoredDynamicMotion());
    zvArray<zvpMouseSpringAction::mouseSpringAppliedCallback> callbacks;
    callbacks.pushBack(&recordImpulse);
    zvpMouseSpringAction spring(zvVector4f(0, 0, 0), zvVector4f(100, 0, 0), 0.5f, 0.3f, 1.0f, b, &callbacks);
    s_applied.clear();
    spring.applyAction(s_step);
    ASSERT_EQ(1u, s_applied.size());
    // Held to the stored motion's mass: a keyframed motion has none.
    EXPECT_NEAR(250.0f * s_step.m_deltaTime * 4.0f, std::sqrt(s_applied[0].lengthSquared<3>().getReal()), 1e-3f);
}

TEST(zvpActions, MotorAndDashpots)
{
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();

    zvpMotorAction motor(a, zvVector4f(0, 0, 2), 3.0f, 10.0f);
    // The axis was given with length 2 and is stored with length 1; otherwise it would scale the
    // motor's effect.
    EXPECT_TRUE(motor.m_axis.allExactlyEqual<3>(zvVector4f(0, 0, 1)));
    // The body already turns at the motor's rate of 3 about z, so there is no error left to
    // correct and the velocity must stay exactly as it is.
    a->getMotion()->m_angularVelocity = zvVector4f(0, 0, 3);
    motor.applyAction(s_step);
    EXPECT_TRUE(a->getAngularVelocity().allExactlyEqual<3>(zvVector4f(0, 0, 3)));
    a->getMotion()->m_angularVelocity.setZero();
    motor.applyAction(s_step);
    EXPECT_GT(a->getAngularVelocity().getComponent<2>(), 0.0f);
    motor.m_active = false;
    // The body has been spun up by now, so idleness is measured from this snapshot and not from
    // zero.
    zvTest::BodyState idle(a);
    motor.applyAction(s_step);
    EXPECT_TRUE(idle.angularImpulse().allExactlyEqual<3>(zvVector4f(0, 0, 0)));

    // Dashpot at rest: J = strength x dt x 151 x (pA - pB).
    a->getMotion()->m_angularVelocity.setZero();
    // a is at the origin, so pA - pB is -2 and the impulse is -2 x 151 / 60, about -5.03.
    b->setPosition(zvVector4f(2, 0, 0));
    zvpDashpotAction dashpot(a, b);
    dashpot.m_strength = 1.0f;
    dashpot.applyAction(s_step);
    EXPECT_FLOAT_EQ(-2.0f * s_step.m_deltaTime * 151.0f, dashpot.m_impulse.getComponent<0>());

    // Angular dashpot at its rest orientation: the damping term alone, k = dt x 200.
    a->getMotion()->m_angularVelocity = zvVector4f(1, 0, 0);
    // Both spins are set again so that the relative angular velocity is exactly 1 about x. The
    // impulse on b is then 200 / 60, about 3.33, toward a's spin.
    b->getMotion()->m_angularVelocity.setZero();
    zvpAngularDashpotAction angular(a, b);
    angular.m_strength = 100.0f;
    angular.m_damping = 1.0f;
    zvTest::BodyState sb(b);
    angular.applyAction(s_step);
    EXPECT_TRUE(zvTest::near3(zvVector4f(s_step.m_deltaTime * 200.0f, 0, 0), sb.angularImpulse(), 1e-4f));

    // Default-built: no body, so nothing happens.
    zvpMotorAction bodiless;
    bodiless.applyAction(s_step);

    // Unlike the motor, the two dashpots report missing bodies, each with an id of its own.
    zvpDashpotAction lonelyDashpot;
    zvpAngularDashpotAction lonelyAngular;
    zvTest::MessageCapture capture;
    lonelyDashpot.applyAction(s_step);
    lonelyAngular.applyAction(s_step);
    EXPECT_TRUE(capture.hasId(0xF568EFCA));
    EXPECT_TRUE(capture.hasId(0xF668EFCA));
}

TEST(zvpActions, CloneCounts)
{
    zvTest::IslandWorld w;
    zvpRigidBody* a = w.add();
    zvpRigidBody* b = w.add();
    zvpSpringAction spring(a, b);
    zvpMouseSpringAction mouse(a);
    zvpMotorAction motor(a, zvVector4f(1, 0, 0), 1.0f, 1.0f);
    zvpDashpotAction dashpot(a, b);
    zvpAngularDashpotAction angular(a, b);
    zvArray<zvpEntity*> one, two;
    one.pushBack(a);
    two.pushBack(a);
    two.pushBack(b);
    zvArray<zvpPhantom*> none, phantom;
    // Not a real phantom: the pointer merely makes the list non-empty. clone() has to refuse on
    // the count alone and must not follow it.
    phantom.pushBack(reinterpret_cast<zvpPhantom*>(&w));
    // m_unary marks actions that act on one body. The count id is shared by the three two-body
    // actions, while the phantom ids are all different.
    struct Row
    {
        zvpAction* m_action;
        bool m_unary;
        zvUint32 m_countId;
        zvUint32 m_phantomId;
    } rows[] = {{&spring, false, 0xF568EFCA, 0x58828B7C},
                {&mouse, true, 0xF578EFCA, 0x5B74E112},
                {&motor, true, 0xF5A8EFCA, 0x277857F0},
                {&dashpot, false, 0xF568EFCA, 0x736AD5A4},
                {&angular, false, 0xF568EFCA, 0x392F03AC}};
    for (const Row& r : rows)
    {
        const zvArray<zvpEntity*>& right = r.m_unary ? one : two;
        const zvArray<zvpEntity*>& wrong = r.m_unary ? two : one;
        // One capture per row, so an id raised by an earlier action cannot satisfy the check for a
        // later one.
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_NULL, r.m_action->clone(wrong, none));
        EXPECT_TRUE(capture.hasId(r.m_countId)) << std::hex << r.m_countId;
        EXPECT_EQ(ZV_NULL, r.m_action->clone(right, phantom));
        EXPECT_TRUE(capture.hasId(r.m_phantomId)) << std::hex << r.m_phantomId;
        // Only the right number of bodies with no phantoms gives a copy. The caller owns it and
        // releases it below.
        zvpAction* copy = r.m_action->clone(right, none);
        ASSERT_NE(ZV_NULL, copy);
        EXPECT_EQ(r.m_action->getReflectedClass(), copy->getReflectedClass());
        copy->removeReference();
    }
    // Changed from the default of 1000 after construction, so the copy must take the present value
    // and not a default.
    spring.m_strength = 7.0f;
    zvpSpringAction* copy = static_cast<zvpSpringAction*>(spring.clone(two, none));
    EXPECT_EQ(7.0f, copy->m_strength);
    copy->removeReference();
}
