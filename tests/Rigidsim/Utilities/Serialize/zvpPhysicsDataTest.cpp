/*
 * Checks how physics data are split into systems, searched by name, filled from a world and built
 * back into one. The split is tested twice: on a table of small hand-made inputs, and on random
 * ones against a plain scan that must give the same objects in the same order. The fixture keeps a
 * reference to each body, constraint and action it makes, so tests may drop systems, data and
 * worlds first and still look at the bodies. The later tests fill data from stepped or freshly
 * made worlds and build new worlds from them, which takes the bodies out of the old world first.
 */
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>
#include <Support/zvTestSupport.h>

#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    using Output = zvpPhysicsData::SplitPhysicsSystemsOutput;

    // Objects made through the helpers stay alive until the fixture goes, after the test's own
    // locals. A test therefore releases just the systems, data and worlds it made itself, never a
    // body, constraint or action from a helper.
    class PhysicsData : public ::testing::Test
    {
    protected:
        // Runs once, before the first test of the suite.
        static void SetUpTestSuite() { zvModuleRegistration::registerModule(); }

        // Half extents of 0.5 make a box with sides of 1, so two boxes overlap along x when their
        // centres are less than 1 apart.
        PhysicsData() : m_box(new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0.0f))) {}
        ~PhysicsData() override
        {
            for (zvReferencedObject* object : m_owned)
                object->removeReference();
            // The fixture's own reference goes last, so the shape can still be given to new bodies
            // at any point of a test.
            m_box->removeReference();
        }

        /// A unit box outside any world, kept by the fixture.
        zvpRigidBody* body(int motionType, float x = 0.0f)
        {
            zvpRigidBodyCinfo c = zvTest::ContactScene::dynamicInfo(m_box, x, 0.0f, 0.0f);
            // The info describes a dynamic body; replacing the motion type here lets the same
            // helper make fixed and keyframed ones.
            c.m_motionType = zvpMotion::MotionType(motionType);
            zvpRigidBody* b = new zvpRigidBody(c);
            m_owned.push_back(b);
            return b;
        }
        zvpConstraintInstance* joint(zvpEntity* a, zvpEntity* b)
        {
            // Both pivots lie at the bodies' origins, as the split looks at which entities are
            // joined and not at where. Either entity may be null, for a constraint on one body.
            zvpConstraintInstance* c = zvTest::ballSocket(a, b, zvVector4f(0, 0, 0), zvVector4f(0, 0, 0));
            m_owned.push_back(c);
            return c;
        }
        zvpAction* tie(zvpEntity* a, zvpEntity* b)
        {
            zvpAction* action = new zvTest::TieAction(a, b);
            m_owned.push_back(action);
            return action;
        }

        zvpBoxShape* m_box;
        std::vector<zvReferencedObject*> m_owned;
    };

    /// The bodies of a system as their indices in the list given.
    std::vector<int> indicesOf(const zvpPhysicsSystem* system, const std::vector<zvpRigidBody*>& bodies)
    {
        std::vector<int> out;
        // A null system gives an empty list, the same as a system without bodies. Tests that care
        // about the difference check the pointer first.
        if (system == ZV_NULL)
            return out;
        for (const zvpRigidBody* b : system->getRigidBodies())
        {
            int i = 0;
            // A body missing from the list ends the search at bodies.size(), an index no expected
            // list contains, so the comparison fails instead of the body being dropped silently.
            while (i < int(bodies.size()) && bodies[i] != b)
                ++i;
            out.push_back(i);
        }
        return out;
    }

    // The caller owns the systems a split hands out. Any of the four single ones may be null when
    // there was nothing to put in it. Those pointers are not cleared, so call this once for each
    // filled output.
    void release(Output& out)
    {
        for (zvpPhysicsSystem* s : {out.m_unconstrainedFixedBodies, out.m_unconstrainedKeyframedBodies,
                                    out.m_unconstrainedMovingBodies, out.m_phantoms})
        {
            if (s)
                s->removeReference();
        }
        for (zvpPhysicsSystem* s : out.m_constrainedSystems)
            s->removeReference();
        out.m_constrainedSystems.clear();
    }

    /// Collides nothing until it has refused a given number of pairs.
    class LateFilter : public zvpNullCollisionFilter
    {
    public:
        // Calls are counted from 1, so with m_refusals = 2 the first two are refused and the third
        // is accepted; with the default 0 all are accepted. The using-declaration below keeps the
        // base's other overloads visible, which this override would otherwise hide.
        bool isCollisionEnabled(const zvpCollidable&, const zvpCollidable&) const override
        {
            ++m_calls;
            return m_calls > m_refusals;
        }
        using zvpNullCollisionFilter::isCollisionEnabled;
        // Mutable because the query is const. Tests set it back to 0 to count the calls of one
        // operation alone.
        mutable int m_calls = 0;
        int m_refusals = 0;
    };

    /// The split as a plain scan of the working arrays, for comparison: the same order of taking and removing,
    /// without any index.
    struct ReferenceSplit
    {
        std::vector<std::vector<const void*>> m_groups; // bodies, then constraints, then actions of each group
        std::vector<const void*> m_fixed, m_keyframed, m_moving;

        // Fills the gap with the last element, so order is not kept: taking index 1 from [A, B, C,
        // D] leaves [A, D, C]. A loop that removes at i must look at i again, since another
        // element now stands there. The order of the expected groups depends on this exact way of
        // removing.
        template <typename T> static void swapRemove(std::vector<T>& v, size_t i)
        {
            v[i] = v.back();
            v.pop_back();
        }

        explicit ReferenceSplit(const zvpPhysicsSystem& input)
        {
            // The scan uses up its lists, so it works on copies and leaves the input whole for the
            // real split that follows.
            std::vector<zvpRigidBody*> bodies(input.getRigidBodies().begin(), input.getRigidBodies().end());
            std::vector<zvpAction*> actions(input.getActions().begin(), input.getActions().end());
            std::vector<zvpConstraintInstance*> constraints(input.getConstraints().begin(),
                                                            input.getConstraints().end());
            while (!bodies.empty())
            {
                // The first body left seeds the next group whatever its motion type. That is the
                // one way a fixed body gets into a group, since moveIn refuses them.
                std::vector<zvpRigidBody*> group = {bodies[0]};
                std::vector<const void*> links[2];
                swapRemove(bodies, 0);
                // Takes the other end of a link into the group. Fixed bodies are passed over, so
                // two piles resting on one fixed body stay separate groups; the fixed body stays
                // in the list and later seeds its own turn. An entity no longer in the list,
                // because a group already has it or the input never did, changes nothing.
                auto moveIn = [&](zvpEntity* e)
                {
                    if (e == ZV_NULL || e->getMotionType() == zvpMotion::MOTION_FIXED)
                        return;
                    for (size_t i = 0; i < bodies.size(); ++i)
                    {
                        if (bodies[i] == e)
                        {
                            group.push_back(bodies[i]);
                            swapRemove(bodies, i);
                            return;
                        }
                    }
                };
                // Passes repeat until one takes no link. Each pass that continues has removed at
                // least one constraint or action, so the loop ends.
                for (bool moved = true; moved;)
                {
                    moved = false;
                    // The size is read afresh each time round, so bodies appended during a pass
                    // are visited in that same pass.
                    for (size_t g = 0; g < group.size(); ++g)
                    {
                        zvpEntity* b = group[g];
                        // No step in the loop header: after a removal the element moved into slot
                        // c has not been looked at yet, so c advances only past a constraint that
                        // is kept.
                        for (size_t c = 0; c < constraints.size();)
                        {
                            zvpEntity* x = constraints[c]->getEntityA();
                            zvpEntity* y = constraints[c]->getEntityB();
                            if (x != b && y != b)
                            {
                                ++c;
                                continue;
                            }
                            links[0].push_back(constraints[c]);
                            // With both ends on b this passes b itself, which has already left the
                            // list, so nothing moves.
                            moveIn(x == b ? y : x);
                            swapRemove(constraints, c);
                            moved = true;
                        }
                        for (size_t a = 0; a < actions.size();)
                        {
                            zvArray<zvpEntity*> named;
                            actions[a]->getEntities(named);
                            // An action may name any number of entities, so membership is looked
                            // up in the list it reports instead of comparing two ends as for
                            // constraints.
                            if (named.indexOf(b) < 0)
                            {
                                ++a;
                                continue;
                            }
                            links[1].push_back(actions[a]);
                            swapRemove(actions, a);
                            // The other entities join in the order the action names them, which
                            // decides their order in the group. The null stands for b, which
                            // moveIn ignores.
                            for (zvpEntity* e : named)
                                moveIn(e == b ? ZV_NULL : e);
                            moved = true;
                        }
                    }
                }
                // Without a link nothing can have been moved in, so the group is still the seed
                // alone and goes to the list for its motion type. A seed with a link stays a group
                // even when no other body joined it, as with a constraint on one body.
                if (links[0].empty() && links[1].empty())
                {
                    const int type = group[0]->getMotionType();
                    (type == zvpMotion::MOTION_FIXED       ? m_fixed
                     : type == zvpMotion::MOTION_KEYFRAMED ? m_keyframed
                                                           : m_moving)
                        .push_back(group[0]);
                    continue;
                }
                // Bodies, then constraints, then actions: the same order contentOf writes, so the
                // two vectors can be compared directly.
                std::vector<const void*> all(group.begin(), group.end());
                all.insert(all.end(), links[0].begin(), links[0].end());
                all.insert(all.end(), links[1].begin(), links[1].end());
                m_groups.push_back(all);
            }
        }
    };

    std::vector<const void*> contentOf(const zvpPhysicsSystem* system)
    {
        std::vector<const void*> out;
        // Null reads as empty, so a kind of lone body that has no system matches an empty expected
        // list.
        if (system == ZV_NULL)
            return out;
        out.insert(out.end(), system->getRigidBodies().begin(), system->getRigidBodies().end());
        out.insert(out.end(), system->getConstraints().begin(), system->getConstraints().end());
        out.insert(out.end(), system->getActions().begin(), system->getActions().end());
        return out;
    }
} // namespace

TEST_F(PhysicsData, SplitsIntoJoinedGroupsAndLoneBodies)
{
    const int DYN = zvpMotion::MOTION_BOX_INERTIA;
    const int FIX = zvpMotion::MOTION_FIXED;
    const int KEY = zvpMotion::MOTION_KEYFRAMED;
    struct Case
    {
        const char* m_name;
        std::vector<int> m_motions;
        std::vector<std::pair<int, int>> m_joints; // body indices, -1 for none
        std::vector<std::pair<int, int>> m_ties;
        std::vector<std::vector<int>> m_groups; // bodies of each constrained system in order
        std::vector<int> m_fixed, m_keyframed, m_moving;
    };
    // In the chain case body 0 seeds and the scan finds only (0, 1), which brings in 1. Visiting 1
    // takes (1, 2) and brings in 2, then 2 takes (2, 3) and brings in 3, giving {0, 1, 2, 3}
    // though the links were added in reverse. The two cases with a fixed body differ just in
    // order: added second, it is left to the fixed system; added first, it seeds the group and the
    // dynamic body joins it.
    const Case cases[] = {
        {"empty", {}, {}, {}, {}, {}, {}, {}},
        {"constrained pair, lone dynamic, lone fixed", {DYN, DYN, DYN, FIX}, {{0, 1}}, {}, {{0, 1}}, {3}, {}, {2}},
        {"a body constrained to a later fixed body", {DYN, FIX}, {{0, 1}}, {}, {{0}}, {1}, {}, {}},
        {"a fixed body first seeds a group and keeps its constraint", {FIX, DYN}, {{0, 1}}, {}, {{0, 1}}, {}, {}, {}},
        {"action-joined bodies", {DYN, KEY, DYN}, {}, {{0, 2}}, {{0, 2}}, {}, {1}, {}},
        {"a chain grows over passes", {DYN, DYN, DYN, DYN}, {{2, 3}, {1, 2}, {0, 1}}, {}, {{0, 1, 2, 3}}, {}, {}, {}},
        {"a constraint on one body", {DYN}, {{0, -1}}, {}, {{0}}, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        std::vector<zvpRigidBody*> bodies;
        zvpPhysicsSystem* input = new zvpPhysicsSystem;
        // A recognisable value, checked below on each output system to show that the split carries
        // the input's user data over.
        input->setUserData(0x1234);
        for (int i = 0; i < int(c.m_motions.size()); ++i)
        {
            bodies.push_back(body(c.m_motions[i], 3.0f * float(i)));
            input->addRigidBody(bodies.back());
        }
        auto at = [&](int i) -> zvpEntity* { return i < 0 ? ZV_NULL : bodies[i]; };
        for (const auto& [a, b] : c.m_joints)
            input->addConstraint(joint(at(a), at(b)));
        for (const auto& [a, b] : c.m_ties)
            input->addAction(tie(at(a), at(b)));

        Output out;
        // Opened after the input is built, so the check for silence concerns the split alone.
        zvTest::MessageCapture capture;
        zvpPhysicsData::splitIntoSystems(input, &out);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        EXPECT_EQ(input->getRigidBodies().getSize(), int(c.m_motions.size())) << "the input is left alone";
        EXPECT_EQ(out.m_phantoms, nullptr);

        // Stops the test on a wrong count, since the loop below indexes the output by the expected
        // groups.
        ASSERT_EQ(out.m_constrainedSystems.getSize(), int(c.m_groups.size()));
        int constraints = 0, actions = 0;
        for (int g = 0; g < int(c.m_groups.size()); ++g)
        {
            const zvpPhysicsSystem* group = out.m_constrainedSystems[g];
            EXPECT_STREQ(group->getName(), "Constrained System");
            EXPECT_EQ(group->getUserData(), 0x1234u);
            EXPECT_FALSE(group->isActive()) << "bodies outside a world are not active";
            EXPECT_EQ(indicesOf(group, bodies), c.m_groups[g]);
            constraints += group->getConstraints().getSize();
            actions += group->getActions().getSize();
        }
        // Totals over all groups: a dropped link would make the sum too small, and one put into
        // two groups would make it too large.
        EXPECT_EQ(constraints, int(c.m_joints.size()));
        EXPECT_EQ(actions, int(c.m_ties.size()));

        const struct
        {
            zvpPhysicsSystem* m_system;
            const char* m_name;
            const std::vector<int>& m_expected;
            bool m_active; // a lone body outside a world counts as active, but fixed bodies never wake their system
        } lone[] = {{out.m_unconstrainedFixedBodies, "Fixed Rigid Bodies", c.m_fixed, false},
                    {out.m_unconstrainedKeyframedBodies, "Keyframed Rigid Bodies", c.m_keyframed, true},
                    {out.m_unconstrainedMovingBodies, "Unconstrained Rigid Bodies", c.m_moving, true}};
        for (const auto& l : lone)
        {
            SCOPED_TRACE(l.m_name);
            if (l.m_expected.empty())
            {
                // A kind with no lone bodies must give no system at all, not an empty one.
                EXPECT_EQ(l.m_system, nullptr);
                continue;
            }
            ASSERT_NE(l.m_system, nullptr);
            EXPECT_STREQ(l.m_system->getName(), l.m_name);
            EXPECT_EQ(l.m_system->getUserData(), 0x1234u);
            EXPECT_EQ(l.m_system->isActive(), l.m_active);
            EXPECT_EQ(indicesOf(l.m_system, bodies), l.m_expected);
        }
        release(out);
        input->removeReference();
    }
}

TEST_F(PhysicsData, SplitKeepsSleepingSystemsInactiveAndReportsLinksOutsideTheInput)
{
    // Asleep in a world: the lone bodies' systems stay inactive, as they start.
    zvTest::Pile pile;
    zvpPhysicsSystem* asleep = new zvpPhysicsSystem;
    zvpRigidBody* lone = body(zvpMotion::MOTION_BOX_INERTIA, 2.0f);
    zvpRigidBody* keyframed = body(zvpMotion::MOTION_KEYFRAMED, 5.0f);
    asleep->addRigidBody(lone);
    asleep->addRigidBody(keyframed);
    // Set before the system enters the world, so that its bodies come in asleep; the assertion
    // after the adding confirms that the test really starts from sleeping bodies.
    asleep->setActive(false);
    pile.m_world->addPhysicsSystem(asleep);
    ASSERT_FALSE(lone->isActive());

    {
        Output out;
        zvpPhysicsData::splitIntoSystems(asleep, &out);
        ASSERT_NE(out.m_unconstrainedMovingBodies, nullptr);
        ASSERT_NE(out.m_unconstrainedKeyframedBodies, nullptr);
        EXPECT_FALSE(out.m_unconstrainedMovingBodies->isActive());
        EXPECT_FALSE(out.m_unconstrainedKeyframedBodies->isActive());
        release(out);
    }
    // Taken out of the world before the reference is dropped, so the bodies are in no world when
    // the fixture lets go of them.
    pile.m_world->removePhysicsSystem(asleep);
    asleep->removeReference();

    // A constraint and an action on bodies the input does not hold are reported and left out.
    zvpRigidBody* a = body(zvpMotion::MOTION_BOX_INERTIA);
    // Never added to the input, so no group can reach the links made on it below.
    zvpRigidBody* stranger = body(zvpMotion::MOTION_BOX_INERTIA);
    zvpPhysicsSystem* input = new zvpPhysicsSystem;
    input->addRigidBody(a);
    input->addConstraint(joint(stranger, ZV_NULL));
    input->addAction(tie(stranger, stranger));
    Output out;
    zvTest::MessageCapture capture;
    zvpPhysicsData::splitIntoSystems(input, &out);
    // One report for the constraint and one for the action. Neither makes a group, and body a,
    // which has no link, still comes out as a lone moving body.
    EXPECT_EQ(capture.countId(0xAA928746), 2) << capture.text();
    EXPECT_EQ(out.m_constrainedSystems.getSize(), 0);
    ASSERT_NE(out.m_unconstrainedMovingBodies, nullptr);
    EXPECT_EQ(out.m_unconstrainedMovingBodies->getRigidBodies().getSize(), 1);
    release(out);
    input->removeReference();
}

TEST_F(PhysicsData, SplitTakesLinksInTheOrderOfAPlainScan)
{
    // A fixed seed, so a failing round fails again when the test is run again.
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        // Between 5 and 44 bodies.
        const int numBodies = 5 + int(rng() % 40);
        std::vector<zvpRigidBody*> bodies;
        zvpPhysicsSystem* input = new zvpPhysicsSystem;
        for (int i = 0; i < numBodies; ++i)
        {
            // On average one body in eight is fixed and one in eight keyframed, enough for fixed
            // bodies to turn up both as seeds and as far ends of links.
            const unsigned kind = rng() % 8;
            const int motion = kind == 0   ? zvpMotion::MOTION_FIXED
                               : kind == 1 ? zvpMotion::MOTION_KEYFRAMED
                                           : zvpMotion::MOTION_BOX_INERTIA;
            bodies.push_back(body(motion, float(i)));
            input->addRigidBody(bodies.back());
        }
        // About one pick in ten is null, which gives constraints on a single body. A pick can also
        // return the body already at the other end.
        auto pick = [&]() -> zvpEntity* { return rng() % 10 == 0 ? ZV_NULL : bodies[rng() % bodies.size()]; };
        // From 0 up to 2 * numBodies - 1, so 0 to 9 for 5 bodies: rounds range from many lone
        // bodies to a few large groups.
        const int numJoints = int(rng() % (2 * numBodies));
        for (int i = 0; i < numJoints; ++i)
        {
            // Drawn in a statement of its own, so this draw surely comes before those in pick();
            // the order of evaluating function arguments is unspecified.
            zvpEntity* a = bodies[rng() % bodies.size()];
            input->addConstraint(joint(a, pick()));
        }
        for (int i = int(rng() % 6); i > 0; --i)
            input->addAction(tie(bodies[rng() % bodies.size()], bodies[rng() % bodies.size()]));

        // Holds pointers to the input's own objects, so the comparisons below are by identity and
        // position, not by equal content.
        const ReferenceSplit expected(*input);
        Output out;
        zvpPhysicsData::splitIntoSystems(input, &out);
        ASSERT_EQ(out.m_constrainedSystems.getSize(), int(expected.m_groups.size()));
        for (int g = 0; g < out.m_constrainedSystems.getSize(); ++g)
            EXPECT_EQ(contentOf(out.m_constrainedSystems[g]), expected.m_groups[g]) << "group " << g;
        EXPECT_EQ(contentOf(out.m_unconstrainedFixedBodies), expected.m_fixed);
        EXPECT_EQ(contentOf(out.m_unconstrainedKeyframedBodies), expected.m_keyframed);
        EXPECT_EQ(contentOf(out.m_unconstrainedMovingBodies), expected.m_moving);
        release(out);
        input->removeReference();
    }
}

TEST_F(PhysicsData, FindsByNameIgnoringCase)
{
    zvpPhysicsData* data = new zvpPhysicsData;
    zvpPhysicsSystem* unnamed = new zvpPhysicsSystem;
    zvpPhysicsSystem* wheels = new zvpPhysicsSystem;
    wheels->setName("wheels");
    zvpRigidBody* nameless = body(zvpMotion::MOTION_BOX_INERTIA);
    zvpRigidBody* hub = body(zvpMotion::MOTION_BOX_INERTIA);
    hub->m_name = "Hub";
    unnamed->addRigidBody(nameless);
    wheels->addRigidBody(hub);
    // The data take over the reference from creation: neither system is released here on its own,
    // only the data at the end. The unnamed system goes in first, so a search has to get past it
    // to reach the named one.
    data->m_systems.pushBack(unnamed);
    data->m_systems.pushBack(wheels);

    EXPECT_EQ(data->findSystemByName("WHEELS"), wheels);
    // The whole name has to match; a leading part of it is not enough.
    EXPECT_EQ(data->findSystemByName("wheel"), nullptr);
    EXPECT_EQ(data->findBodyByName("hUB"), hub);
    EXPECT_EQ(data->findBodyByName(""), nullptr);
    data->removeReference();
}

TEST_F(PhysicsData, FillsFromAWorld)
{
    zvTest::Pile pile;
    pile.addBox(0.0f, 0.5f, 0.0f);
    pile.addBox(3.0f, 0.5f, 0.0f);

    zvpPhysicsData* plain = new zvpPhysicsData;
    plain->fillFromWorld(pile.m_world, false);
    zvpPhysicsData* withContacts = new zvpPhysicsData;
    withContacts->fillFromWorld(pile.m_world, true);
    ASSERT_NE(plain->getWorldCinfo(), nullptr);
    EXPECT_EQ(plain->getWorldCinfo()->m_simulationType, zvpWorldCinfo::SIMULATION_TYPE_DISCRETE);
    // Asking for contacts adds exactly one system, at the back and inactive, that carries them.
    // The test of the built world below relies on that position.
    ASSERT_EQ(withContacts->m_systems.getSize(), plain->m_systems.getSize() + 1);
    const zvpPhysicsSystem* contacts = withContacts->m_systems.back();
    EXPECT_TRUE(contacts->hasContacts());
    EXPECT_FALSE(contacts->isActive());
    // Summed over the systems, so the check does not depend on how the bodies are divided among
    // them.
    int bodies = 0;
    for (const zvpPhysicsSystem* system : plain->m_systems)
    {
        EXPECT_FALSE(system->hasContacts());
        bodies += system->getRigidBodies().getSize();
    }
    EXPECT_EQ(bodies, 3) << "the ground and both boxes";

    // Filling the same data again replaces the world settings with a warning but adds the systems
    // to those present, so their number doubles. Use fresh data where a plain snapshot is wanted.
    const int once = plain->m_systems.getSize();
    zvTest::MessageCapture capture;
    plain->fillFromWorld(pile.m_world, false);
    EXPECT_EQ(capture.countId(0xD698765D), 1) << capture.text();
    EXPECT_TRUE(capture.contains("Overwriting world cinfo"));
    EXPECT_EQ(plain->m_systems.getSize(), 2 * once) << "the systems are appended";
    plain->removeReference();
    withContacts->removeReference();
}

TEST_F(PhysicsData, BuildsAWorldOfTheDefaultsWithoutSettings)
{
    zvpPhysicsData* data = new zvpPhysicsData;
    zvpPhysicsSystem* system = new zvpPhysicsSystem;
    zvpRigidBody* a = body(zvpMotion::MOTION_BOX_INERTIA, 0.0f);
    zvpRigidBody* b = body(zvpMotion::MOTION_FIXED, 3.0f);
    system->addRigidBody(a);
    system->addRigidBody(b);
    data->m_systems.pushBack(system);

    zvpWorld* built = data->buildWorld(true);
    built->markForWrite();
    zvpWorldCinfo defaults, got;
    // If the default were discrete too, the comparison below could not show which settings the
    // world was built with.
    ASSERT_NE(defaults.m_simulationType, zvpWorldCinfo::SIMULATION_TYPE_DISCRETE) << "the test tells them apart";
    built->getCinfo(got);
    EXPECT_EQ(got.m_simulationType, defaults.m_simulationType);
    EXPECT_EQ(a->getWorld(), built);
    EXPECT_EQ(b->getWorld(), built);
    built->removeReference();
    data->removeReference();
}

TEST_F(PhysicsData, BuildingWithAFilterUpdatesTheWholeWorld)
{
    // Two overlapping boxes; the filter refuses exactly what adding them asks, so only a full
    // recheck of the world afterwards can give them an agent.
    zvpRigidBody* a = body(zvpMotion::MOTION_BOX_INERTIA, 0.0f);
    zvpRigidBody* b = body(zvpMotion::MOTION_BOX_INERTIA, 0.5f);
    zvpPhysicsSystem* system = new zvpPhysicsSystem;
    system->addRigidBody(a);
    system->addRigidBody(b);

    LateFilter* filter = new LateFilter;
    zvpWorldCinfo info = zvTest::discreteCinfo();
    info.m_collisionFilter = filter;
    // One reference goes with the info that now points to the filter; the test's own is dropped on
    // its last line, after its counters have been read.
    filter->addReference();
    // Found by a trial run: with no refusals set, the same system is added to a throwaway world to
    // count how often adding it asks the filter.
    int addCalls = 0;
    {
        zvpWorld* world = new zvpWorld(info, zvpWorld::KIT_VERSION);
        world->markForWrite();
        // Discards whatever the world's construction asked, leaving the calls made by adding
        // alone.
        filter->m_calls = 0;
        world->addPhysicsSystem(system);
        addCalls = filter->m_calls;
        EXPECT_EQ(a->getCollidable()->getCollisionEntries().getSize(), 1);
        // The trial world has to go before the same system is built into another one.
        world->removeReference();
    }
    // With no calls to refuse, the filter would accept from the start and the second half would
    // prove nothing.
    ASSERT_GT(addCalls, 0);

    zvpPhysicsData* data = new zvpPhysicsData;
    data->m_worldCinfo = new zvpWorldCinfo(info);
    data->m_systems.pushBack(system);
    filter->m_calls = 0;
    // Adding uses up the refusals: if it asked once, call 1 is refused and call 2 is the first
    // accepted. That second call can come only from a check made after the adding.
    filter->m_refusals = addCalls;
    zvpWorld* built = data->buildWorld(false);
    EXPECT_GT(filter->m_calls, addCalls);
    EXPECT_EQ(a->getCollidable()->getCollisionEntries().getSize(), 1) << "the full check made the agent";
    built->markForWrite();
    built->removeReference();
    data->removeReference();
    filter->removeReference();
}

TEST_F(PhysicsData, ContactsTravelWithTheDataIntoTheBuiltWorld)
{
    zvTest::SceneShapes shapes;
    zvTest::ContactScene scene(shapes);
    // Two boxes stacked on the ground and stepped 30 times, so that contact points exist to be
    // saved. The assertion below makes sure the lowest box really has an entry with the ground.
    scene.addStack(2);
    scene.step(30);
    const zvpRigidBody* lowest = scene.body(0);
    ASSERT_NE(scene.entryBetween(lowest, scene.m_ground), nullptr);

    zvpPhysicsData* data = new zvpPhysicsData;
    data->fillFromWorld(scene.m_world, true);
    // Relies on the contacts system being the last one appended; the check that follows confirms
    // it has contacts before they are read.
    auto* contacts = static_cast<zvpPhysicsSystemWithContacts*>(data->m_systems.back());
    ASSERT_TRUE(contacts->hasContacts());
    EXPECT_EQ(contacts->getContacts().getSize(), 2) << "box on ground, box on box";

    // The bodies leave the old world, then come back in a new one with their contacts.
    for (const zvpPhysicsSystem* system : data->m_systems)
        scene.m_world->removePhysicsSystem(system);
    zvTest::MessageCapture capture;
    zvpWorld* built = data->buildWorld(true);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
    built->markForWrite();
    // Must hold first: an entry found on a body still in the old world would say nothing about the
    // restored contacts.
    ASSERT_EQ(lowest->getWorld(), built);
    const zvpAgentNnEntry* entry = scene.entryBetween(lowest, scene.m_ground);
    ASSERT_NE(entry, nullptr);
    const auto* manager = static_cast<const zvpSimpleConstraintContactMgr*>(entry->m_contactMgr);
    // The new world has not been stepped, so these points can only have come with the data.
    EXPECT_GT(manager->m_contactConstraintData.getNumContactPoints(), 0) << "restored before any step";
    built->removeReference();
    data->removeReference();
}
