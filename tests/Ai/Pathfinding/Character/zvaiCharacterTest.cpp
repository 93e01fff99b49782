/*
 * Checks how a character is constructed, updated and copied, and how a user edge entry carries
 * points and directions between sections. The constructor tests mostly start from settings that
 * log nothing, change a few, and look for message identifiers, since a character with bad settings
 * is still constructed. The fixture and its characters share one avoidance properties object by
 * reference count, so tests edit it before constructing the character that should see the change.
 * The user edge tests load one-cell sections into a world and compare results with points worked
 * out by hand.
 */
#include <Ai/Pathfinding/Character/zvaiCharacter.h>

#include <Ai/Pathfinding/Astar/CostModifier/zvaiDefaultAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiDefaultAstarEdgeFilter.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringFilter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
    // Stands in as a hit filter in the copy test, which only counts the references to it, so the
    // answers it gives have no effect there.
    struct AcceptAllHits : public zvaiSpatialQueryHitFilter
    {
        bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavMeshFaceEnabled(const zvaiNavMeshInstance*, int, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance*, int, zvUint32, zvUlong) const override
        {
            return true;
        }
    };

    struct AvoidEveryone : public zvaiLocalSteeringFilter
    {
        bool isCharacterEnabled(const zvaiCharacter*, const zvaiCharacter*) const override { return true; }
        bool isObstacleGeneratorEnabled(const zvaiCharacter*, const zvaiObstacleGenerator*) const override
        {
            return true;
        }
    };

    // Holds one reference to a fresh properties object for each test, so reference counts start at
    // 1 and a test can change the properties without restoring them.
    struct zvaiCharacterTest : public ::testing::Test
    {
        zvaiCharacterTest()
        {
            m_properties = new zvaiAvoidanceProperties();
            m_properties->m_localSensorAabb = zvAabb(zvVector4f(-4, -4, -1), zvVector4f(4, 4, 1));
            // The warn-once identifiers some tests expect to see.
            for (int id : {0x28610D10, 0x442A7FAC, 0x442A7FAD, 0x5A5A3205, 0x5A5A3206, 0x5A5A3200})
                zvError::getInstance().setEnabled(id, true);
        }
        ~zvaiCharacterTest() override { m_properties->removeReference(); }

        // Settings that construct a character without any message, so a report seen after changing
        // a field comes from that change. The initial forward is left at its default, which is
        // accepted until angular constraints are switched on.
        zvaiCharacter::Cinfo validCinfo() const
        {
            zvaiCharacter::Cinfo c;
            c.m_up = zvVector4f(0, 0, 1);
            c.m_radius = 0.5f;
            c.m_desiredSpeed = 2.0f;
            c.m_avoidanceProperties = m_properties;
            return c;
        }

        zvaiAvoidanceProperties* m_properties;
    };
} // namespace

TEST_F(zvaiCharacterTest, DefaultCinfoWithOnlyPropertiesReportsWhatIsMissingAndStillConstructs)
{
    zvaiCharacter::Cinfo cinfo;
    cinfo.m_avoidanceProperties = m_properties;
    zvTest::MessageCapture capture;
    zvaiCharacter* character = new zvaiCharacter(cinfo);
    EXPECT_TRUE(capture.hasId(0x59FBCA55));
    EXPECT_TRUE(capture.hasId(0x68B9314A));
    EXPECT_TRUE(capture.hasId(0x6ABC77B4));
    // Counts the bracketed identifiers in the captured text, so a fourth message would fail the
    // test even though the three expected ones are present.
    EXPECT_EQ(3, capture.count("[0x"));
    EXPECT_EQ(zvaiCharacter::STATE_GOAL_REACHED, character->getState());
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, character->getCurrentNavMeshFace());
    EXPECT_EQ(1.0f, character->m_adaptiveRanger.m_curRange);
    EXPECT_EQ(zvUint8(zvaiCharacter::AVOID_ALL), character->getAvoidanceEnabledMask());
    // One reference belongs to the fixture and one to the character; releasing the character has
    // to give its own back.
    EXPECT_EQ(2, m_properties->getReferenceCount());
    character->removeReference();
    EXPECT_EQ(1, m_properties->getReferenceCount());
}

TEST_F(zvaiCharacterTest, ForwardIsCheckedOnlyForAngularConstraints)
{
    {
        zvTest::MessageCapture capture;
        zvaiCharacter* c = new zvaiCharacter(validCinfo());
        EXPECT_EQ(0, capture.count("[0x")) << capture.text();
        c->removeReference();
    }
    // The same settings now draw a report, because the constraint type is read from the shared
    // properties and asks for a forward direction.
    m_properties->m_movementProperties.m_kinematicConstraintType =
        zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    zvTest::MessageCapture capture;
    zvaiCharacter* c = new zvaiCharacter(validCinfo());
    EXPECT_TRUE(capture.hasId(0x28610D00));
    c->removeReference();
}

TEST_F(zvaiCharacterTest, ExactlyOneLayerBit)
{
    // Zero has no bit set and 3 has two, so both are reported. The values 4 and 0x80000000 have
    // one bit each; the second makes sure that the top bit counts like the others.
    struct Row
    {
        zvUint32 layer;
        bool reported;
    } rows[] = {{0, true}, {3, true}, {4, false}, {0x80000000u, false}};
    for (const Row& row : rows)
    {
        zvaiCharacter::Cinfo cinfo = validCinfo();
        cinfo.m_layer = row.layer;
        zvTest::MessageCapture capture;
        zvaiCharacter* c = new zvaiCharacter(cinfo);
        EXPECT_EQ(row.reported, capture.hasId(0x5687F793)) << row.layer;
        c->removeReference();
    }
}

TEST_F(zvaiCharacterTest, WithoutPropertiesOnlyTheirAbsenceIsReported)
{
    zvaiCharacter::Cinfo cinfo = validCinfo();
    cinfo.m_avoidanceProperties = ZV_NULL;
    // The length is 0.3 and not 1. With only one message expected in total, this also shows that
    // the forward direction goes unchecked when there are no properties.
    cinfo.m_initialForward = zvVector4f(0.3f, 0, 0);
    zvTest::MessageCapture capture;
    zvaiCharacter* c = new zvaiCharacter(cinfo);
    EXPECT_TRUE(capture.hasId(0x7D8D1A71));
    EXPECT_EQ(1, capture.count("[0x"));
    EXPECT_EQ(ZV_NULL, c->getAvoidanceProperties());
    // The step's operations stay safe on such a character.
    zvAabb box;
    c->getSensorAabb(box);
    // With no sensor box to place, the result starts at the character's own position.
    EXPECT_TRUE(box.m_min.allExactlyEqual<3>(c->getPosition()));
    // Even 40 neighbours leave the range at 1, as there are no properties to adapt it by.
    c->updateAdaptiveRange(40);
    EXPECT_EQ(1.0f, c->m_adaptiveRanger.m_curRange);
    c->removeReference();
}

TEST_F(zvaiCharacterTest, SensorChecksWarnAboutOffCentreAndTinyBoxes)
{
    // The box spans x from 0 to 2, so its centre is 1 m off the character. It is also only 2 m
    // wide, no more than the diameter of the character with radius 1 set below.
    m_properties->m_localSensorAabb = zvAabb(zvVector4f(0, -1, -1), zvVector4f(2, 1, 1));
    zvaiCharacter::Cinfo cinfo = validCinfo();
    cinfo.m_radius = 1.0f;
    zvTest::MessageCapture capture;
    zvaiCharacter* c = new zvaiCharacter(cinfo);
    EXPECT_TRUE(capture.hasId(0x442A7FAC));
    EXPECT_TRUE(capture.hasId(0x442A7FAD));
    c->removeReference();
    // The minimum x of 1 lies above the maximum of 0, so this box is inverted and has an
    // identifier of its own.
    m_properties->m_localSensorAabb = zvAabb(zvVector4f(1, -1, -1), zvVector4f(0, 1, 1));
    capture.clear();
    c = new zvaiCharacter(validCinfo());
    EXPECT_TRUE(capture.hasId(0x7059B48E));
    c->removeReference();
}

TEST(zvaiAdaptiveRangerTest, RangeGrowsKeepsAndShrinksAroundTheNeighbourLimit)
{
    // With a limit of 16, the range grows at 11 neighbours, holds at 12 and 20, and shrinks at 21.
    // The band in between keeps it from changing at every small variation. The factors are 1.05
    // and 1 / 1.05, so one step up and one step down cancel: 0.5 becomes 0.525 or about 0.476.
    struct Row
    {
        int neighbours;
        zvReal factor;
    } rows[] = {{11, 1.05f}, {12, 1.0f}, {21, 0.952381f}, {20, 1.0f}};
    for (const Row& row : rows)
    {
        zvaiAdaptiveRanger ranger;
        ranger.m_curRange = 0.5f;
        ranger.update(16, row.neighbours);
        EXPECT_FLOAT_EQ(0.5f * row.factor, ranger.m_curRange) << row.neighbours;
    }
    // The range never exceeds 1: a new ranger starts there and stays, and 0.99 * 1.05 = 1.0395 is
    // cut back to 1.
    zvaiAdaptiveRanger full;
    full.update(16, 0);
    EXPECT_EQ(1.0f, full.m_curRange);
    full.m_curRange = 0.99f;
    full.update(16, 0);
    EXPECT_EQ(1.0f, full.m_curRange);
}

TEST_F(zvaiCharacterTest, AvoidanceStateIsARunningAverageOfFailures)
{
    zvaiCharacter* c = new zvaiCharacter(validCinfo());
    for (int i = 0; i < 10; ++i)
        c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_FAILURE);
    // Each failure moves the state a tenth of the way to 1, so the distance left after ten is
    // 0.9^10, about 0.349, and the state is about 0.651.
    EXPECT_NEAR(1.0 - std::pow(0.9, 10), c->m_avoidanceState, 1e-5);
    const zvReal before = c->m_avoidanceState;
    c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_SUCCESS);
    EXPECT_FLOAT_EQ(before * 0.9f, c->m_avoidanceState);
    c->removeReference();
}

TEST_F(zvaiCharacterTest, CheckedAccessors)
{
    zvaiCharacter* c = new zvaiCharacter(validCinfo());
    // The w component of the velocity holds the angular velocity. Setting the linear velocity must
    // keep the 0.75 stored there and ignore the 9 passed in.
    c->m_velocity = zvVector4f(0, 0, 0, 0.75f);
    c->setLinearVelocity(zvVector4f(1, 2, 3, 9));
    EXPECT_TRUE(c->getLinearVelocity().allExactlyEqual<4>(zvVector4f(1, 2, 3, 0.75f)));
    zvTest::MessageCapture capture;
    // The value is returned on both calls, but the message is logged only on the first.
    EXPECT_EQ(0.75f, c->getAngularVelocity());
    EXPECT_EQ(0.75f, c->getAngularVelocity());
    EXPECT_EQ(1, capture.countId(0x5A5A3200));
    c->setPosition(zvVector4f(std::nanf(""), 0, 0));
    EXPECT_TRUE(capture.hasId(0x30FA05E0));
    // A forward of length 2 is reported under two identifiers but stored unchanged, so the setter
    // neither normalizes nor rejects it.
    c->setForward(zvVector4f(2, 0, 0));
    EXPECT_TRUE(capture.hasId(0x5A5A3206));
    EXPECT_TRUE(capture.hasId(0x30FA05E4));
    EXPECT_EQ(2.0f, c->m_forward.getComponent<0>());
    c->getForward();
    c->getForward();
    EXPECT_EQ(1, capture.countId(0x5A5A3205));
    c->removeReference();
}

TEST_F(zvaiCharacterTest, SensorBoxFollowsTheRangeFactorHorizontallyOnly)
{
    zvaiCharacter::Cinfo cinfo = validCinfo();
    cinfo.m_initialPosition = zvVector4f(10, 20, 30);
    zvaiCharacter* c = new zvaiCharacter(cinfo);
    // The box reaches 4 m sideways and 1 m up and down. Half the range gives 2 m sideways, so x
    // runs from 8 to 12 and y from 18 to 22, while z keeps its full 29 to 31.
    c->m_adaptiveRanger.m_curRange = 0.5f;
    zvAabb box;
    c->getSensorAabb(box);
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(8, 18, 29), zvSimdReal(1e-6f)));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(12, 22, 31), zvSimdReal(1e-6f)));
    c->removeReference();
}

TEST_F(zvaiCharacterTest, ACopyHoldsItsOwnReferencesButNoEdgeFilter)
{
    zvaiCharacter* c = new zvaiCharacter(validCinfo());
    zvaiAstarCostModifier* costModifier = new zvaiDefaultAstarCostModifier();
    zvaiAstarEdgeFilter* edgeFilter = new zvaiDefaultAstarEdgeFilter();
    zvaiSpatialQueryHitFilter* hitFilter = new AcceptAllHits();
    zvaiLocalSteeringFilter* steeringFilter = new AvoidEveryone();
    c->setCostModifier(costModifier);
    c->setEdgeFilter(edgeFilter);
    c->setHitFilter(hitFilter);
    c->setSteeringFilter(steeringFilter);
    zvaiCharacter* copy = new zvaiCharacter(*c);
    // The copy starts without an edge filter, so code that needs one on the copy has to set it
    // there.
    EXPECT_EQ(ZV_NULL, copy->getEdgeFilter());
    EXPECT_EQ(costModifier, copy->getCostModifier());
    // The three references are those of the test, the original and the copy. The edge filter below
    // has only two, as the copy takes none.
    EXPECT_EQ(3, costModifier->getReferenceCount());
    EXPECT_EQ(3, hitFilter->getReferenceCount());
    EXPECT_EQ(3, steeringFilter->getReferenceCount());
    EXPECT_EQ(3, m_properties->getReferenceCount());
    EXPECT_EQ(2, edgeFilter->getReferenceCount());
    // The original goes first, so the copy has to keep its shared objects alive through its own
    // references.
    c->removeReference();
    EXPECT_EQ(1, edgeFilter->getReferenceCount());
    copy->removeReference();
    for (zvReferencedObject* o :
         {static_cast<zvReferencedObject*>(costModifier), static_cast<zvReferencedObject*>(hitFilter),
          static_cast<zvReferencedObject*>(steeringFilter)})
        EXPECT_EQ(1, o->getReferenceCount());
    costModifier->removeReference();
    edgeFilter->removeReference();
    hitFilter->removeReference();
    steeringFilter->removeReference();
}

TEST(zvaiUserEdgeEntryTest, PointsAndDirectionsGoThroughSectionAndEdgeTransforms)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 1, 1);
    zvaiNavMeshInstance* instances[2];
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    const zvReal s = std::sqrt(0.5f);
    for (int i = 0; i < 2; ++i)
    {
        instances[i] = new zvaiNavMeshInstance();
        // Both sections share one mesh; the order of loading makes them sections 0 and 1, which
        // the entry below refers to.
        instances[i]->init(mesh, zvUint32(i + 1), false);
        EXPECT_TRUE(world->loadNavMeshInstance(instances[i], ZV_NULL, ZV_NULL));
    }
    // Section 1 turned 90 degrees about z and moved.
    instances[1]->getReferenceFrame().m_transform.set(zvQuaternionf(0, 0, s, s), zvVector4f(10, 0, 0));

    zvaiCharacter::BehaviorListener::UserEdgeEntry entry;
    entry.m_world = world;
    entry.m_entrySectionId = 0;
    entry.m_exitSectionId = 1;
    entry.m_entryPoint = zvVector4f(1, 2, 0);
    entry.m_edgeDirection = zvVector4f(1, 0, 0);
    // The edge maps end-section points to start-section points by a shift of (0, 5, 0).
    entry.m_exitToEntryTransform.setIdentity();
    entry.m_exitToEntryTransform.setColumns(zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                                     zvVector4f(0, 5, 0, 1));
    zvVector4f p;
    entry.getStartPoint(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(1, 2, 0), zvSimdReal(1e-5f)));
    // The transform leads from the end section to the start section, so its inverse is applied
    // here: (1, 2, 0) less the shift (0, 5, 0) is (1, -3, 0).
    entry.getEndPointLocal(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(1, -3, 0), zvSimdReal(1e-5f)));
    // Section 1's frame then turns (1, -3, 0) into (3, 1, 0) and moves it by 10 in x, giving (13,
    // 1, 0).
    entry.getEndPoint(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(13, 1, 0), zvSimdReal(1e-5f)));
    // Directions ignore both translations, so only the quarter turn acts and +x becomes +y.
    entry.getEndDirection(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(0, 1, 0), zvSimdReal(1e-5f)));

    zvTest::MessageCapture capture;
    // A direction through a transform that does not invert, or a section out of range, is left untransformed.
    entry.m_exitToEntryTransform.setColumns(zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0), zvVector4f(0, 0, 0, 0),
                                     zvVector4f(0, 0, 0, 1));
    entry.getEndDirectionLocal(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(1, 0, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(capture.hasId(0x5D4D3126));
    // Only sections 0 and 1 are loaded, so 7 is out of range. The edge transform is still the one
    // that does not invert, so neither step changes the direction.
    entry.m_exitSectionId = 7;
    entry.getEndDirection(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(1, 0, 0), zvSimdReal(1e-6f)));
    EXPECT_TRUE(capture.hasId(0x5D4D3124));
    entry.m_edgeDirection.setZero();
    entry.getStartDirection(p);
    EXPECT_TRUE(capture.hasId(0x5D4D3123));

    world->removeReference();
    for (zvaiNavMeshInstance* instance : instances)
        instance->removeReference();
    mesh->removeReference();
}

TEST_F(zvaiCharacterTest, TheAvoidanceStateIsASmoothedFailureRate)
{
    zvaiCharacter* c = new zvaiCharacter(validCinfo());
    const auto bits = [](float f) { return std::bit_cast<zvUint32>(f); };
    EXPECT_EQ(c->m_avoidanceState, 0.0f);
    c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_SUCCESS);
    EXPECT_EQ(bits(c->m_avoidanceState), 0u);
    c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_FAILURE);
    // This is 1 - 0.9f in float arithmetic, three steps above the literal 0.1f (0x3DCCCCCD).
    // Writing the weight as 0.1f would therefore fail the bitwise check.
    EXPECT_EQ(bits(c->m_avoidanceState), 0x3DCCCCD0u);
    // Starts at 1 because one failure has already been counted, which makes ten in all.
    for (int i = 1; i < 10; ++i)
    {
        c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_FAILURE);
    }
    EXPECT_NEAR(c->m_avoidanceState, 0.6513f, 1e-4f);

    c->m_avoidanceState = 1.0f;
    c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_FAILURE);
    EXPECT_EQ(c->m_avoidanceState, 1.0f) << "persistent failure stays at 1";
    c->updateAvoidanceState(zvaiCharacter::AVOIDANCE_SUCCESS);
    EXPECT_EQ(bits(c->m_avoidanceState), 0x3F666666u);
    c->m_avoidanceState = 1.0f;
    c->updateAvoidanceState(zvaiCharacter::AvoidanceState(2));
    EXPECT_EQ(bits(c->m_avoidanceState), 0x3F666666u) << "any other value counts as a success";
    c->removeReference();
}

TEST(zvaiUserEdgeEntryTest, ExitPointsThroughIdentityAndTranslationAndFailuresGiveZero)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 1, 1);
    zvaiWorld* world = new zvaiWorld(zvaiWorld::Cinfo());
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 1, false);
    EXPECT_TRUE(world->loadNavMeshInstance(instance, ZV_NULL, ZV_NULL));
    // Lifting the section by 4 in z makes world results differ from local ones, so a skipped
    // section transform would be noticed.
    instance->getReferenceFrame().m_transform.setTranslation(zvVector4f(0, 0, 4));

    zvaiCharacter::BehaviorListener::UserEdgeEntry entry;
    entry.m_world = world;
    entry.m_entrySectionId = 0;
    entry.m_exitSectionId = 0;
    entry.m_entryPoint = zvVector4f(1, 2, 3, 1);
    entry.m_exitToEntryTransform.setIdentity();
    zvVector4f p;
    entry.getExitPointLocal(p);
    EXPECT_TRUE(p.allEqual<4>(zvVector4f(1, 2, 3, 1), zvSimdReal(0.0f)));
    entry.m_exitToEntryTransform.setColumns(zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0),
                                            zvVector4f(5, -1, 2, 1));
    entry.getExitPointLocal(p);
    // The inverse shift gives (1, 2, 3) - (5, -1, 2) = (-4, 3, 1). The world point below adds the
    // section's 4 to z, giving 5, and the entry point's z goes from 3 to 7.
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(-4, 3, 1), zvSimdReal(1e-6f)));
    entry.getExitPointWorld(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(-4, 3, 5), zvSimdReal(1e-6f)));
    entry.getEntryPointWorld(p);
    EXPECT_TRUE(p.allEqual<3>(zvVector4f(1, 2, 7), zvSimdReal(1e-6f)));

    const zvVector4f zero(0, 0, 0, 0);
    struct Case
    {
        const char* name;
        int entrySection;
        int exitSection;
        bool singular;
        bool reportsRange;
    };
    const Case cases[] = {
        {"entry section past the collection", 1, 0, false, true},
        {"negative exit section", 0, -1, false, true},
        {"edge transform that does not invert", 0, 0, true, false},
    };
    for (const Case& c : cases)
    {
        entry.m_entrySectionId = c.entrySection;
        entry.m_exitSectionId = c.exitSection;
        if (c.singular)
        {
            // The transform is not restored afterwards, so the singular case has to stay last in
            // the table.
            entry.m_exitToEntryTransform.setColumns(zero, zero, zero, zvVector4f(0, 0, 0, 1));
        }
        zvTest::MessageCapture capture;
        zvVector4f out[3];
        // Filled with sevens so that a zero found afterwards must have been written by the call.
        for (zvVector4f& o : out)
        {
            o.set(7, 7, 7, 7);
        }
        entry.getEntryPointWorld(out[0]);
        entry.getExitPointLocal(out[1]);
        entry.getExitPointWorld(out[2]);
        // Each result is checked only where the case affects it: the entry point needs the entry
        // section, the local exit point needs the edge transform, and the world exit point needs
        // that transform and the exit section.
        if (c.entrySection != 0)
        {
            EXPECT_TRUE(out[0].allEqual<4>(zero, zvSimdReal(0.0f))) << c.name;
        }
        if (c.singular)
        {
            EXPECT_TRUE(out[1].allEqual<4>(zero, zvSimdReal(0.0f))) << c.name;
        }
        if (c.exitSection != 0 || c.singular)
        {
            EXPECT_TRUE(out[2].allEqual<4>(zero, zvSimdReal(0.0f))) << c.name;
        }
        EXPECT_EQ(capture.hasId(0x264718F3), c.reportsRange) << c.name;
    }

    // An unloaded section leaves its slot without an instance.
    world->unloadNavMeshInstance(instance, ZV_NULL);
    // Unloading keeps the slot, so index 0 is still in range but has no instance behind it. A
    // range check alone would not catch this, and the entry point still has to come out as zero.
    ASSERT_EQ(world->m_streamingCollection->getNumInstanceInfos(), 1);
    ASSERT_EQ(world->m_streamingCollection->getInstanceAt(0), ZV_NULL);
    entry.m_entrySectionId = 0;
    zvVector4f out(7, 7, 7, 7);
    entry.getEntryPointWorld(out);
    EXPECT_TRUE(out.allEqual<4>(zero, zvSimdReal(0.0f)));

    // The test holds its own references to the instance and the mesh, so both outlive the world
    // and are released after it.
    world->removeReference();
    instance->removeReference();
    mesh->removeReference();
}
