// The viewers of characters and what steers them: the character viewer's
// colours, circles, arrows, paths, labels and arcs and the step contexts it
// sends; the sensor boxes; the obstacle generators' lines and ids; and the
// path requests sent and drawn.

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiCharacterViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiDynamicObstacleViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiPathRequestViewer.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSensorViewer.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Support/Ai/zvaiTestBehaviors.h>

#include "../../Debug/zvaiVisualizeTestHelpers.h"
#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using zvaiViewerTest::Handler;
using zvaiViewerTest::Request;
using zvaiViewerTest::Viewer;
using zvaiViewerTest::World;
using zvaiVisualizeTest::near;
using Call = zvTest::RecordingDisplayHandler::Call;

namespace
{
    /// Characters driven by test behaviours, a recording handler for the viewer and one for the debug
    /// display (tag 99).
    class zvaiCharacterViewers : public ::testing::Test
    {
    protected:
        // The world joins the context here, before a test builds its viewer on that context. The
        // two property sets differ in the kinematic constraint, which decides whether a character
        // gets a forward arrow and an arc.
        void SetUp() override
        {
            zvaiViewerTest::fillRegistries();
            m_context = new zvaiViewerContext();
            m_context->addWorld(m_world.m_world);
            m_turning = properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR);
            m_linear = properties(zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY);
        }
        // Runs after the locals of the test body, viewers and switches included, are gone. The
        // world is a member of the fixture, so it outlives everything released here.
        void TearDown() override
        {
            for (zvaiBehavior* b : m_behaviors)
                b->removeReference();
            m_turning->removeReference();
            m_linear->removeReference();
            m_context->removeReference();
        }

        static zvaiAvoidanceProperties* properties(zvaiMovementProperties::KinematicConstraintType type)
        {
            zvaiAvoidanceProperties* p = new zvaiAvoidanceProperties();
            p->m_movementProperties.m_kinematicConstraintType = type;
            // The half extents 1, 2 and 3 differ per axis, so that swapped axes would show up in
            // the sensor box test.
            p->m_localSensorAabb.m_min = zvVector4f(-1.0f, -2.0f, -3.0f);
            p->m_localSensorAabb.m_max = zvVector4f(1.0f, 2.0f, 3.0f);
            return p;
        }

        /// A new behaviour of n characters along x, radius 0.5, of the given properties.
        zvaiTest::StraightToGoalBehavior* behavior(int n, zvaiAvoidanceProperties* props = ZV_NULL)
        {
            zvaiTest::StraightToGoalBehavior* b = new zvaiTest::StraightToGoalBehavior(m_world.m_world);
            for (int i = 0; i < n; ++i)
            {
                // Character i stands at (3i, 1, 0) and heads for (3i, 9, 0); the y of 1 recurs in
                // the expected positions of the tests. Null properties mean the turning set.
                zvaiCharacter* c = zvaiTest::makeCharacter(zvVector4f(float(i) * 3.0f, 1.0f, 0.0f),
                                                           props != ZV_NULL ? props : m_turning);
                // The path is drawn in this state; a test that wants none sets another state
                // afterwards.
                c->m_state = zvaiCharacter::STATE_FOLLOWING_PATH;
                b->add(c, zvVector4f(float(i) * 3.0f, 9.0f, 0.0f));
                // Drops the reference from creation. The behaviour keeps the character, which
                // tests reach through m_characters.
                c->removeReference();
            }
            // TearDown releases what is listed here, so callers must not release the result
            // themselves.
            m_behaviors.push_back(b);
            return b;
        }

        /// The world's post step with the behaviours given.
        void step(const std::vector<zvaiBehavior*>& behaviors)
        {
            zvArray<zvaiBehavior*> list;
            for (zvaiBehavior* b : behaviors)
                list.pushBack(b);
            // The list travels as an integer holding its address and lives on this stack frame, so
            // it is valid for the duration of the callbacks and no longer. Its order matters,
            // because colours and labels depend on a behaviour's place in it.
            m_world.m_world->fireStepCallbacks(zvUlong(&list));
        }

        std::vector<Call> lines(const zvTest::RecordingDisplayHandler& h) const { return h.calls("displayLine"); }

        World m_world;
        zvaiViewerContext* m_context = ZV_NULL;
        Handler m_handler;
        zvaiVisualizeTest::Handler m_global;
        std::vector<zvaiBehavior*> m_behaviors;
        zvaiAvoidanceProperties* m_turning = ZV_NULL;
        zvaiAvoidanceProperties* m_linear = ZV_NULL;
    };

    /// Sets a switch for one test.
    struct Switch
    {
        // The old value is saved before the new one is written. The switches are statics of the
        // viewers, so without the destructor, which also runs when an ASSERT leaves the test
        // early, a change would carry over into later tests.
        Switch(bool& s, bool on) : m_switch(s), m_old(s) { s = on; }
        ~Switch() { m_switch = m_old; }
        bool& m_switch;
        bool m_old;
    };

    // An arrow is recorded as five line calls with the shaft first, which is why tests read an
    // arrow's end points from the first of its five.
    constexpr int ARROW_LINES = 5;
} // namespace

TEST_F(zvaiCharacterViewers, ColoursComeFromTheSeededGeneratorAndBelongToThePlaceInTheStep)
{
    Viewer<zvaiCharacterViewer> viewer({m_context}, &m_handler);
    zvaiTest::StraightToGoalBehavior* two = behavior(2);
    // The pair was created first but is stepped second, so the single character takes place 0 and
    // the pair places 1 and 2. Creation order has no say in the colours.
    step({behavior(1), two});

    // Seeded like the viewer's own generator, so drawing three colours in turn repeats the
    // viewer's sequence.
    zvPseudoRandomGenerator rng(0x4469B23Bu);
    std::vector<zvUint32> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back(zvColor::getRandomColor(rng));
    ASSERT_EQ(3, viewer->m_colors.getSize());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(expected[size_t(i)], viewer->m_colors[i]) << i;
    // Circle, forward arrow and two-point path each, in the character's colour, under the viewer's tag.
    const std::vector<Call> drawn = lines(m_handler);
    ASSERT_EQ(size_t(3 * (16 + ARROW_LINES + 1)), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_EQ(expected[i / 22], drawn[i].m_color) << i;
        EXPECT_EQ(zvaiCharacterViewer::s_tag, drawn[i].m_tag);
        EXPECT_EQ(0u, drawn[i].m_id);
    }

    m_handler.clear();
    // Stepped alone, the pair moves up to places 0 and 1 and takes over those colours, although it
    // had the second and third before.
    step({two});
    EXPECT_EQ(3, viewer->m_colors.getSize()) << "never shrinks";
    const std::vector<Call> again = lines(m_handler);
    ASSERT_EQ(size_t(2 * 22), again.size());
    EXPECT_EQ(expected[0], again[0].m_color);
    EXPECT_EQ(expected[1], again[22].m_color);
}

TEST_F(zvaiCharacterViewers, CircleArrowAndPathFollowConstraintsStateAndPathLength)
{
    Switch arc(zvaiCharacterViewer::s_showAngularVelocity, true);
    // The arc goes to the process-wide debug display and not to the viewer's handler, so it needs
    // this second recorder. Being declared before the viewer, it is also removed after it.
    zvaiVisualizeTest::GlobalDisplay global(m_global);
    Viewer<zvaiCharacterViewer> viewer({m_context}, &m_handler);
    // A path of n points adds n - 1 lines to the 16 of the circle and the 5 of the arrow: three
    // points give 16 + 5 + 2 = 23. The arc has two plain lines and a final arrow, hence 2 + 5.
    struct Case
    {
        const char* what;
        bool turning;
        zvUint32 state;
        int pathPoints;
        size_t lines;
        size_t arcLines;
    } cases[] = {
        {"turning, three-point path", true, zvaiCharacter::STATE_FOLLOWING_PATH, 3, 16 + ARROW_LINES + 2, 2 + 5},
        {"linear only: no arrow, no arc", false, zvaiCharacter::STATE_FOLLOWING_PATH, 3, 16 + 2, 0},
        {"goal reached: no path", true, zvaiCharacter::STATE_GOAL_REACHED, 3, 16 + ARROW_LINES, 2 + 5},
        {"one-point path draws nothing", true, zvaiCharacter::STATE_FOLLOWING_PATH, 1, 16 + ARROW_LINES, 2 + 5},
    };
    for (const Case& c : cases)
    {
        m_handler.clear();
        m_global.m_calls.clear();
        zvaiTest::StraightToGoalBehavior* b = behavior(1, c.turning ? m_turning : m_linear);
        zvaiCharacter* ch = b->m_characters[0];
        ch->m_state = c.state;
        // The fourth component of the velocity is the angular speed. A value of 4 gives an arc of
        // one radian, which is the three-segment case of the next test.
        ch->m_velocity.setComponent<3>(4.0f);
        std::vector<zvVector4f> path;
        for (int i = 0; i < c.pathPoints; ++i)
            path.push_back(zvVector4f(0.0f, float(i), 0.0f));
        b->m_paths = {path};
        step({b});

        const std::vector<Call> drawn = lines(m_handler);
        ASSERT_EQ(c.lines, drawn.size()) << c.what;
        // The circle starts at the lifted position plus r times (-1, 0, 0) and a quarter turn later
        // reaches r times (0, -1, 0).
        EXPECT_TRUE(near(drawn[0].m_points[0], -0.5f, 1.0f, 0.1f)) << c.what;
        EXPECT_TRUE(near(drawn[3].m_points[1], 0.0f, 0.5f, 0.1f)) << c.what;
        EXPECT_TRUE(near(drawn[15].m_points[1], -0.5f, 1.0f, 0.1f)) << c.what << ": closed";
        if (c.pathPoints == 3 && c.state != zvaiCharacter::STATE_GOAL_REACHED)
        {
            // The path is drawn last, so its two segments are found by counting back from the end.
            // They are lifted by 0.1 like the circle.
            EXPECT_TRUE(near(drawn[drawn.size() - 2].m_points[0], 0.0f, 0.0f, 0.1f)) << c.what;
            EXPECT_TRUE(near(drawn[drawn.size() - 1].m_points[1], 0.0f, 2.0f, 0.1f)) << c.what;
        }
        EXPECT_EQ(c.arcLines, lines(m_global).size()) << c.what;
    }
}

TEST_F(zvaiCharacterViewers, AngularArcTurnsByAQuarterOfTheSpeedUpToAFullTurn)
{
    Switch arc(zvaiCharacterViewer::s_showAngularVelocity, true);
    // With the circle off, the arc is shown to be independent of it.
    Switch circle(zvaiCharacterViewer::s_showRadius, false);
    zvaiVisualizeTest::GlobalDisplay global(m_global);
    Viewer<zvaiCharacterViewer> viewer({m_context}, &m_handler);
    struct Case
    {
        float speed;
        // The arc spans a quarter of the speed in radians. Speed 4 gives 1 radian in three
        // segments; speed 100 would give 25 radians, more than a full turn of about 6.28, and is
        // cut to 17 segments. Zero and negative speeds draw nothing.
        int segments;
    } cases[] = {{4.0f, 3}, {100.0f, 17}, {0.0f, 0}, {-3.0f, 0}};
    for (const Case& c : cases)
    {
        m_global.m_calls.clear();
        zvaiTest::StraightToGoalBehavior* b = behavior(1);
        b->m_characters[0]->m_velocity.setComponent<3>(c.speed);
        step({b});
        const std::vector<Call> drawn = lines(m_global);
        // The last segment is an arrow of five lines in place of one, so 3 segments record 2 + 5 =
        // 7 lines and 17 record 16 + 5 = 21.
        const size_t expected = c.segments > 0 ? size_t(c.segments - 1 + ARROW_LINES) : 0;
        ASSERT_EQ(expected, drawn.size()) << c.speed;
        for (const Call& l : drawn)
        {
            EXPECT_EQ(0xFFFF69B4u, l.m_color);
            EXPECT_EQ(99, l.m_tag);
        }
        if (c.speed == 4.0f)
        {
            // Radius 0.9 * 0.5 from the lifted centre (0, 1, 0.1), a third of a radian a segment.
            const float r = 0.45f;
            EXPECT_TRUE(near(drawn[0].m_points[0], r, 1.0f, 0.1f));
            EXPECT_TRUE(near(drawn[0].m_points[1], r * std::cos(1.0f / 3), 1.0f + r * std::sin(1.0f / 3), 0.1f));
            EXPECT_TRUE(near(drawn[1].m_points[1], r * std::cos(2.0f / 3), 1.0f + r * std::sin(2.0f / 3), 0.1f));
            EXPECT_TRUE(near(drawn[2].m_points[1], r * std::cos(1.0f), 1.0f + r * std::sin(1.0f), 0.1f, 1e-4f))
                << "the last segment is an arrow";
        }
    }
}

TEST_F(zvaiCharacterViewers, LabelsNameTheBehaviourAndTheAvoidanceSettings)
{
    Switch labels(zvaiCharacterViewer::s_showLabels, true);
    zvaiVisualizeTest::GlobalDisplay global(m_global);
    Viewer<zvaiCharacterViewer> viewer({m_context}, &m_handler);
    // The text starts with the behaviour's index, here 2, followed by the mask in hexadecimal, so
    // mask 5 reads 25 and 0xF3 reads 2f3. A mask whose low three bits are clear, such as 0x18,
    // reads OFF. The braces and the parentheses hold the priority 0 and the avoidance type 1 set
    // below.
    struct Case
    {
        int before;   // characters of each of the two behaviours ahead
        int points;   // of the labelled character's path
        zvUint8 mask; // avoidanceEnabledMask
        const char* text;
    } cases[] = {
        {0, 2, 0xF3, "2f3 : {0} (1)"}, // first, while the viewer has made one colour
        {1, 1, 0, "2 -?-OFF : {0} (1)"},
        {1, 3, 5, "25 : {0} (1)"},
        {1, 1, 0x18, "2 -?-OFF : {0} (1)"}, // the low three bits decide
    };
    for (const Case& c : cases)
    {
        m_global.m_calls.clear();
        zvaiTest::StraightToGoalBehavior* labelled = behavior(1);
        zvaiCharacter* ch = labelled->m_characters[0];
        ch->m_avoidanceEnabledMask = c.mask;
        ch->m_agentPriority = 0;
        ch->m_avoidanceType = 1;
        labelled->m_paths = {std::vector<zvVector4f>(size_t(c.points), zvVector4f(0, 0, 0))};
        // The labelled behaviour comes last, at index 2 even when the two ahead are empty, so its
        // text is the last one recorded.
        step({behavior(c.before), behavior(c.before), labelled});

        const std::vector<Call> texts = m_global.calls("display3dText");
        // One text per character: with one character in each behaviour ahead this makes 1 + 2 = 3.
        ASSERT_EQ(size_t(1 + 2 * c.before), texts.size()) << c.text;
        const Call& t = texts.back();
        EXPECT_EQ(c.text, t.m_text);
        EXPECT_EQ(99, t.m_tag);
        EXPECT_TRUE(near(t.m_points[0], 0.0f, 1.0f, 4.0f));
        // Colour of the behaviour's place, or the character's own when the colours made so far end
        // before the behaviour's index.
        EXPECT_EQ(viewer->m_colors[c.before > 0 ? 2 : 0], t.m_color) << c.text;
        EXPECT_TRUE(m_handler.calls("display3dText").empty());
        // The arrow down to the character comes first, on the debug display.
        const std::vector<Call> arrow = lines(m_global);
        ASSERT_GE(arrow.size(), size_t(ARROW_LINES));
        // The final five lines are the labelled character's arrow, and the first of them is the
        // shaft, which ends at height 3, one below the text.
        EXPECT_TRUE(near(arrow[arrow.size() - ARROW_LINES].m_points[1], 0.0f, 1.0f, 3.0f));
    }
}

TEST_F(zvaiCharacterViewers, StepContextGoesToTheClientBeforeAndAfterEveryCharacterStep)
{
    zvTest::VdbArrayOutput out;
    // The false leaves init to the test, so that the output stream is in place before the viewer
    // starts.
    Viewer<zvaiCharacterViewer> viewer({m_context}, &m_handler, false);
    viewer.m_process->m_outStream = out.m_stream;
    viewer->init();

    zvaiTest::StraightToGoalBehavior* b = behavior(2);
    zvArray<zvaiCharacter*> characters;
    for (zvaiCharacter* c : b->m_characters)
        characters.pushBack(c);
    zvArray<zvaiBehavior*> behaviors;
    behaviors.pushBack(b);
    // Each step sends one context before and one after, so two steps make four packets with pre at
    // even and post at odd positions.
    for (int s = 0; s < 2; ++s)
        m_world.m_world->stepCharactersDefault(0.1f, characters, behaviors);

    const std::vector<zvTest::VdbPacket> packets = out.packets();
    ASSERT_EQ(4u, packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
    {
        // Rebuilding the object from the packet checks what a client would receive. The object
        // belongs to the loaded result, so it is released after the last read through context.
        zvObjectSerialize::LoadedObject loaded = zvaiViewerTest::loadObjectPacket(packets[i]);
        zvReferencedObject* object = loaded.m_object;
        ASSERT_NE(ZV_NULL, object) << i;
        EXPECT_STREQ("zvaiWorldCharacterStepSerializableContext", object->getReflectedClass()->getName());
        const auto* context = static_cast<zvaiWorld::CharacterStepSerializableContext*>(object);
        EXPECT_EQ(i % 2, size_t(context->m_callbackType)) << "pre, then post";
        EXPECT_EQ(2, context->m_characters.getSize());
        // The steering inputs go out with the pre-step context; the post-step one carries none.
        EXPECT_EQ(i % 2 == 0 ? 2 : 0, context->m_localSteeringInputs.getSize());
        loaded.release();
    }
    EXPECT_TRUE(m_handler.m_calls.empty()) << "the pre-step velocities are off";

    // With the pre-step velocities on, one arrow per input; without inputs, sent and nothing drawn.
    Switch preStep(zvaiCharacterViewer::s_showPreStepVelocity, true);
    // The velocities are set before fillInput builds the inputs from the characters, since the
    // arrows checked below show them.
    b->m_characters[0]->m_velocity = zvVector4f(1.0f, 0.0f, 0.0f);
    b->m_characters[1]->m_velocity = zvVector4f(0.0f, 2.0f, 0.0f);
    zvArray<zvaiLocalSteeringInput> inputs;
    inputs.setSize(2);
    zvaiTest::fillInput(*b->m_characters[0], inputs[0]);
    zvaiTest::fillInput(*b->m_characters[1], inputs[1]);
    // Built by hand and passed straight to the callback, so that each call stands for exactly one
    // pre-step. The context refers to the local arrays, which must outlive the call.
    const zvaiWorld::CharacterStepCallbackContext pre(zvaiWorld::CALLBACK_PRECHARACTER_STEP, m_world.m_world, 0.1f,
                                                      &characters, &inputs);
    viewer->preCharacterStepCallback(&pre);
    const std::vector<Call> arrows = lines(m_handler);
    ASSERT_EQ(size_t(2 * ARROW_LINES), arrows.size());
    // The shaft starts at the character, raised by 0.15, and ends one velocity further: (0, 1)
    // plus (1, 0) is (1, 1).
    EXPECT_TRUE(near(arrows[0].m_points[0], 0.0f, 1.0f, 0.15f));
    EXPECT_TRUE(near(arrows[0].m_points[1], 1.0f, 1.0f, 0.15f));
    EXPECT_EQ(0xFF00FFFFu, arrows[0].m_color);
    EXPECT_EQ(zvaiCharacterViewer::s_tag, arrows[0].m_tag);
    m_handler.clear();
    const zvaiWorld::CharacterStepCallbackContext bare(zvaiWorld::CALLBACK_PRECHARACTER_STEP, m_world.m_world, 0.1f,
                                                       &characters, ZV_NULL);
    viewer->preCharacterStepCallback(&bare);
    EXPECT_TRUE(m_handler.m_calls.empty());
    // The four packets read earlier do not come back, so this list holds just the two direct
    // calls.
    EXPECT_EQ(std::vector<std::string>(2, "zvaiWorldCharacterStepSerializableContext"),
              zvaiViewerTest::objectClasses(out.packets()))
        << "both sent";
}

TEST_F(zvaiCharacterViewers, SensorBoxesScaleByTheRangeInThePlaneAndAreReused)
{
    Viewer<zvaiSensorViewer> viewer({m_context}, &m_handler);
    // The sensor box is 1, 2 and 3 to either side of the character at (0, 1, 0). Range 2 doubles
    // every axis, giving a minimum of (-2, -3, -6). Range 0.5 halves x and y but leaves z at full
    // height, giving (-0.5, 0, -3).
    struct Case
    {
        float range;
        zvVector4f scale;
    } cases[] = {{2.0f, zvVector4f(2, 2, 2)}, {0.5f, zvVector4f(0.5f, 0.5f, 1.0f)}};
    for (const Case& c : cases)
    {
        zvaiTest::StraightToGoalBehavior* b = behavior(1);
        b->m_characters[0]->m_adaptiveRanger.m_curRange = c.range;
        step({b});
        ASSERT_EQ(1, viewer->m_boxes.getSize());
        const zvDisplayAABB* box = viewer->m_boxes[0];
        const float sx = c.scale.getComponent<0>(), sz = c.scale.getComponent<2>();
        EXPECT_TRUE(near(box->getMinExtent(), -sx, 1.0f - 2.0f * sx, -3.0f * sz)) << c.range;
        EXPECT_TRUE(near(box->getMaxExtent(), sx, 1.0f + 2.0f * sx, 3.0f * sz)) << c.range;
    }

    // Counting starts afresh here. The five steps that follow show 5, 3, 0, 0 and 1 boxes, and the
    // last two checks index these displays in that order.
    m_handler.clear();
    step({behavior(2), behavior(3)});
    zvaiTest::StraightToGoalBehavior* three = behavior(3);
    // A range of 1 leaves the box unscaled, so the extents checked at the end are those set in the
    // properties, moved to each character.
    for (zvaiCharacter* ch : three->m_characters)
        ch->m_adaptiveRanger.m_curRange = 1.0f;
    step({three});
    step({});
    m_world.step();
    // A character without avoidance properties has no sensor box: skipped, not read through null.
    zvaiTest::StraightToGoalBehavior* bare = new zvaiTest::StraightToGoalBehavior(m_world.m_world);
    // Made without the helper, so it has to be listed by hand for TearDown to release it.
    m_behaviors.push_back(bare);
    zvaiCharacter* c = zvaiTest::makeCharacter(zvVector4f(0, 0, 0), ZV_NULL);
    bare->add(c, zvVector4f(0, 1, 0));
    c->removeReference();
    step({bare, behavior(1)});
    EXPECT_EQ(5, viewer->m_boxes.getSize()) << "kept from the largest step";
    const std::vector<Call> shown = m_handler.calls("displayGeometry");
    ASSERT_EQ(5u, shown.size());
    // The final 1 comes from a step with two characters, of which the one without properties adds
    // no box.
    const int counts[] = {5, 3, 0, 0, 1};
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(counts[i], shown[i].m_count) << "an empty list is displayed too";
        EXPECT_EQ(0xFFFFA500u, shown[i].m_color);
        EXPECT_EQ(0u, shown[i].m_id);
        EXPECT_EQ(zvaiSensorViewer::s_tag, shown[i].m_tag);
    }
    // The second step shows the first three boxes themselves, moved to its characters (x = 0, 3, 6).
    ASSERT_EQ(3u, m_handler.m_shown[1].size());
    for (int i = 0; i < 3; ++i)
    {
        const zvaiViewerTest::Handler::Shown& s = m_handler.m_shown[1][size_t(i)];
        // Comparing addresses shows that the boxes of the five-character step are reused and not
        // made anew.
        EXPECT_EQ(viewer->m_boxes[i], s.m_geometry) << i;
        // Character i stands at x = 3i and y = 1, so x runs from 3i - 1 to 3i + 1 and y from 1 - 2
        // = -1 to 1 + 2 = 3.
        EXPECT_TRUE(near(s.m_min, 3.0f * float(i) - 1.0f, -1.0f, -3.0f)) << i;
        EXPECT_TRUE(near(s.m_max, 3.0f * float(i) + 1.0f, 3.0f, 3.0f)) << i;
    }
}

namespace
{
    // A generator with an identity transform. Boundary i runs from (i, 0, 0) to (i, 1, 0), and the
    // spheres lie on the origin and do not move. The caller holds the reference from creation and
    // must release it.
    zvaiObstacleGenerator* obstacles(int boundaries, int spheres, float radius = 1.0f)
    {
        zvaiObstacleGenerator* g = new zvaiObstacleGenerator();
        g->m_useBoundaries = true;
        g->m_useSpheres = true;
        g->m_transform.setIdentity();
        for (int i = 0; i < boundaries; ++i)
        {
            zvaiAvoidanceSolver::BoundaryObstacle b;
            b.m_start = zvVector4f(float(i), 0, 0);
            b.m_end = zvVector4f(float(i), 1, 0);
            g->m_boundaries.pushBack(b);
        }
        for (int i = 0; i < spheres; ++i)
        {
            zvaiAvoidanceSolver::SphereObstacle s;
            // The fourth component carries the radius.
            s.m_sphere.setPositionAndRadius(zvVector4f(0, 0, 0, radius));
            s.m_velocity.setZero();
            g->m_spheres.pushBack(s);
        }
        return g;
    }
} // namespace

TEST_F(zvaiCharacterViewers, ObstacleLinesCarryGeneratorAndIndexAndCircleTheUpDirection)
{
    Viewer<zvaiDynamicObstacleViewer> viewer({m_context}, &m_handler);
    zvaiWorld* world = m_world.m_world;
    {
        zvTest::MessageCapture capture;
        // An up vector of length 2 fails the normalisation check. The callback is called directly,
        // before any generator exists, so the report cannot depend on there being something to
        // draw.
        world->m_up = zvVector4f(0, 0, 2);
        viewer->stepCallback(world, 0);
        EXPECT_EQ(1, capture.count("vectorIn.template isNormalized<3>(1e-3f)")) << "reported without generators too";
    }
    // Back to unit length before the world steps again, outside the message capture.
    world->m_up = zvVector4f(0, 0, 1);
    m_world.step();
    EXPECT_TRUE(m_handler.m_calls.empty()) << "no generators";

    // The two empty generators draw nothing but push the full one to index 2, so that the
    // generator's part of the ids is not zero.
    std::vector<zvaiObstacleGenerator*> generators = {obstacles(0, 0), obstacles(0, 0), obstacles(6, 6)};
    for (zvaiObstacleGenerator* g : generators)
        world->addObstacleGenerator(g);
    m_world.step();
    std::vector<Call> drawn = lines(m_handler);
    ASSERT_EQ(size_t(6 + 6 * 12), drawn.size());
    // The generator's index sits above the low 16 bits and the obstacle's index within them: 2 *
    // 65536 + 5 = 131077 is the sixth boundary of the third generator.
    EXPECT_EQ(131077u, zvUint32(drawn[5].m_id));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(131077u | 0x80000000u, zvUint32(drawn[size_t(6 + 5 * 12 + k)].m_id)) << k;
    for (const Call& l : drawn)
    {
        EXPECT_EQ(0xFF1E90FFu, l.m_color);
        EXPECT_EQ(zvaiDynamicObstacleViewer::s_tag, l.m_tag);
    }

    // Spheres of radius 2 at the origin, the generator moved by (10, 0, 0): u from y^2 < z^2, then
    // v = u x up. The radius is not scaled and boundaries can be switched off. With x dominating,
    // x^2 + y^2 and x^2 + z^2 round to the same float, yet y^2 < z^2 still picks (-z, 0, x).
    struct Case
    {
        zvVector4f up;
        zvVector4f start;
        zvVector4f quarter; // after three segments
    } cases[] = {{zvVector4f(0, 0, 1), zvVector4f(8, 0, 0), zvVector4f(10, 2, 0)},
                 {zvVector4f(0, 1, 0), zvVector4f(8, 0, 0), zvVector4f(10, 0, -2)},
                 {zvVector4f(1, 1e-5f, 2e-5f), zvVector4f(10, 0, 2), zvVector4f(10, 2, 0)}};
    for (const Case& c : cases)
    {
        m_handler.clear();
        world->m_up = c.up;
        generators[2]->m_useBoundaries = false;
        generators[2]->m_transform.setTranslation(zvVector4f(10, 0, 0));
        for (int i = 0; i < generators[2]->m_spheres.getSize(); ++i)
            generators[2]->m_spheres[i].m_sphere.setRadius(zvSimdReal(2.0f));
        m_world.step();
        drawn = lines(m_handler);
        ASSERT_EQ(size_t(6 * 12), drawn.size());
        const float sx = c.start.getComponent<0>(), sy = c.start.getComponent<1>(), sz = c.start.getComponent<2>();
        EXPECT_TRUE(near(drawn[0].m_points[0], sx, sy, sz, 1e-3f)) << sz;
        EXPECT_TRUE(near(drawn[2].m_points[1], c.quarter.getComponent<0>(), c.quarter.getComponent<1>(),
                         c.quarter.getComponent<2>(), 1e-3f))
            << sz;
        EXPECT_TRUE(near(drawn[11].m_points[1], sx, sy, sz, 1e-3f)) << "closed";
    }

    m_handler.clear();
    generators[2]->m_spheres.setSize(1);
    // A radius of zero still yields all twelve lines, each shrunk to the centre at (10, 0, 0).
    generators[2]->m_spheres[0].m_sphere.setRadius(zvSimdReal(0.0f));
    m_world.step();
    drawn = lines(m_handler);
    ASSERT_EQ(12u, drawn.size());
    for (const Call& l : drawn)
        EXPECT_TRUE(near(l.m_points[0], 10.0f, 0.0f, 0.0f) && near(l.m_points[1], 10.0f, 0.0f, 0.0f));

    for (zvaiObstacleGenerator* g : generators)
    {
        // Each generator leaves the world before the test drops its own reference.
        world->removeObstacleGenerator(g);
        g->removeReference();
    }
}

TEST_F(zvaiCharacterViewers, PathRequestsAreSentAndNavMeshResultsDrawn)
{
    zvTest::VdbArrayOutput out;
    Viewer<zvaiPathRequestViewer> viewer({m_context}, &m_handler, false);
    viewer.m_process->m_outStream = out.m_stream;
    viewer->init();

    Request unreachable(zvaiAstarOutputParameters::SEARCH_UNREACHABLE);
    // An unreachable search draws one line from the start (1, 2, 0) to each of its three goals (i,
    // 5, 0), and still sends its record to the client.
    m_world.m_world->fireNavMeshPathRequestProcessed(*unreachable.m_record);
    const std::vector<Call> drawn = lines(m_handler);
    ASSERT_EQ(3u, drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_TRUE(near(drawn[i].m_points[0], 1.0f, 2.0f, 0.0f));
        EXPECT_TRUE(near(drawn[i].m_points[1], float(i), 5.0f, 0.0f));
        EXPECT_EQ(0xFFFFFF00u, drawn[i].m_color);
        EXPECT_EQ(0u, drawn[i].m_id);
        EXPECT_EQ(zvaiPathRequestViewer::s_tag, drawn[i].m_tag);
    }
    EXPECT_EQ(std::vector<std::string>{"zvaiNavMeshPathRequestInfo"}, zvaiViewerTest::objectClasses(out.packets()));

    // Any other status draws the found path as strips lifted by 0.001 along up; a truncated search
    // towards one goal ends with the segment on to that goal in orange.
    const zvUint32 cyan = 0xFF00FFFFu, orange = 0xFFFFA500u;
    struct Case
    {
        int status;
        int goals;
        // One path segment is a strip of two triangles, so the two-point path gives two cyan ones.
        // The truncated search adds four in orange for the stretch on to its goal.
        std::vector<zvUint32> colors; // per triangle
    } cases[] = {
        {zvaiAstarOutputParameters::SEARCH_SUCCEEDED, 3, {cyan, cyan}},
        {zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED, 1,
         {cyan, cyan, orange, orange, orange, orange}},
    };
    for (const Case& c : cases)
    {
        m_handler.clear();
        Request found(c.status, c.goals);
        // Up and the diameter come from the request's input, so they are set before it is fired:
        // up gives the direction of the lift, and the diameter the width of the strip.
        found.m_record->m_input->m_searchParameters.m_up = zvVector4f(0, 0, 1);
        found.m_record->m_input->m_agentInfo.m_diameter = 1.0f;
        for (float x : {0.0f, 2.0f})
        {
            zvaiPath::PathPoint point;
            point.m_position = zvVector4f(x, 0, 0);
            point.m_normal = zvVector4f(0, 0, 1);
            found.m_record->m_output->m_pathOut.pushBack(point);
        }
        m_world.m_world->fireNavMeshPathRequestProcessed(*found.m_record);
        EXPECT_TRUE(lines(m_handler).empty()) << c.status;
        const std::vector<Call> strips = m_handler.calls("displayTriangle");
        ASSERT_EQ(c.colors.size(), strips.size()) << c.status;
        for (size_t i = 0; i < strips.size(); ++i)
        {
            EXPECT_EQ(c.colors[i], strips[i].m_color) << c.status << " " << i;
            EXPECT_EQ(0u, strips[i].m_id);
            EXPECT_EQ(zvaiPathRequestViewer::s_tag, strips[i].m_tag);
            for (const zvVector4f& v : strips[i].m_points)
                EXPECT_NEAR(0.001f, v.getComponent<2>(), 1e-6f) << c.status << " " << i;
        }
        // Half the diameter to either side of the first segment.
        EXPECT_TRUE(near(strips[0].m_points[0], 2.0f, -0.5f, 0.001f));
        EXPECT_TRUE(near(strips[0].m_points[2], 0.0f, 0.5f, 0.001f));
    }
    EXPECT_EQ(std::vector<std::string>(2, "zvaiNavMeshPathRequestInfo"), zvaiViewerTest::objectClasses(out.packets()));

    // Sent, never drawn: an invalid search, a request without output, and a nav-volume request.
    m_handler.clear();
    Request invalid(zvaiAstarOutputParameters::SEARCH_INVALID);
    Request unanswered(-1);
    // Called directly on the viewer and not fired through the world, so each record reaches it
    // once and the packets keep this order.
    viewer->navMeshPathRequestProcessedCallback(*invalid.m_record);
    viewer->navMeshPathRequestProcessedCallback(*unanswered.m_record);
    zvaiNavVolumePathRequestInfo* volume = new zvaiNavVolumePathRequestInfo();
    volume->m_output = new zvaiVolumePathfindingUtil::FindPathOutput();
    // The same status made the nav-mesh request above draw its lines, so an empty recording shows
    // that volume requests are not drawn even then.
    volume->m_output->m_outputParameters.m_status = zvaiAstarOutputParameters::SEARCH_UNREACHABLE;
    viewer->navVolumePathRequestProcessedCallback(*volume);
    // The output is reached through the record, so it is released first.
    volume->m_output->removeReference();
    volume->removeReference();
    EXPECT_TRUE(m_handler.m_calls.empty());
    EXPECT_EQ((std::vector<std::string>{"zvaiNavMeshPathRequestInfo", "zvaiNavMeshPathRequestInfo",
                                        "zvaiNavVolumePathRequestInfo"}),
              zvaiViewerTest::objectClasses(out.packets()));
}
