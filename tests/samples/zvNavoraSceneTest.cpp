// The Navora scene driven as Navora's hooks drive it: the AI module loads the
// nav mesh generated from the scene's statics and connects to physics; every
// frame boxes may drop, the module draws the mesh and the path between the
// two picked points, and its walkers walk to the end of that path.

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <NavoraSpinRandom.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include "zvEngineTestRun.h"
#include "zvNavoraSceneBoxes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

void NavoraAddScene();

namespace
{
    const char* const SCENE = "Scenes/Navora.vscene";
    const char* const NAV_MESH = "Scenes/Navora.NavMeshData/navmesh_0.zvt";
    const char* const AMMO_BOX = "Models/AmmoBox/ammobox3.model";

    using zvNavoraTest::Box;
    using zvNavoraTest::expectedArea;
    using zvNavoraTest::Outline;
    using zvNavoraTest::uneroded;
    using zvNavoraTest::visibleFaces;
    using zvNavoraTest::WALKER_RADIUS;

    std::vector<Box> staticBoxes()
    {
        return zvNavoraTest::staticBoxes(Orvex::Game.GetEntities());
    }

    bool inside(const Box& b, const zvvVec3& p, float margin)
    {
        return p.x >= b.x0 - margin && p.x <= b.x1 + margin && p.y >= b.y0 - margin && p.y <= b.y1 + margin;
    }

    /// The dynamic mediator's ray from a to b (engine units): the hit point, or false.
    bool castRay(const zvvVec3& a, const zvvVec3& b, zvvVec3& hit)
    {
        const zvaiWorld* world = vZentovAiModule::GetInstance()->GetAiWorld();
        zvaiNavMeshQueryMediator::RaycastInput input;
        input.m_from = zvVector4f(a.x * 0.01f, a.y * 0.01f, a.z * 0.01f);
        input.m_to = zvVector4f(b.x * 0.01f, b.y * 0.01f, b.z * 0.01f);
        zvaiNavMeshQueryMediator::HitDetails details;
        details.m_hitFraction.setFromFloat(-1.0f);
        if (!world->getDynamicQueryMediator()->castRay(input, details))
        {
            return false;
        }
        const float t = details.m_hitFraction.getReal();
        hit = a + (b - a) * t;
        return true;
    }

    struct Drop
    {
        int frame;
        zvvVec3 position;
    };

    /// Navora's hooks: the AI plug-in, the scene, the nav mesh and the physics connection; each frame the
    /// scripted drops, DebugRender and the path between the two points; then the frame function.
    class NavoraLikeApp : public VAppImpl
    {
    public:
        NavoraLikeApp(std::function<void(NavoraLikeApp&, int)> frame = {}) : m_frame(std::move(frame)) {}
        void PreloadPlugins() override { ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentovAi")); }
        void Init() override { LoadScene(OrvAppLoadSettings(SCENE)); }
        void AfterSceneLoaded(bool) override
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            m_loaded = ai->LoadNavMeshDeprecated(NAV_MESH, &m_instances);
            ai->SetConnectToPhysicsWorld(true, false);
            if (m_frame)
            {
                m_frame(*this, 0);
            }
        }
        bool Run() override
        {
            ++m_frameNumber;
            for (const Drop& d : m_drops)
            {
                if (d.frame == m_frameNumber)
                {
                    drop(d.position);
                }
            }
            if (m_dropEverySecond && m_frameNumber % 60 == 0)
            {
                dropRing();
            }
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            ai->DebugRender(0.1f, false);
            ai->ComputeAndDrawPath(Orvex::Contexts.GetMainRenderContext()->GetRenderInterface(), m_start, m_end, 20.0f,
                                   150.0f, 0.2f, 0xFFFFFF00u);
            if (m_frame)
            {
                m_frame(*this, m_frameNumber);
            }
            return true;
        }

        /// A new ammo box at the position, at rest.
        OrvBaseEntity_cl* drop(const zvvVec3& position)
        {
            OrvBaseEntity_cl* box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", position, AMMO_BOX);
            box->SetScaling({2.0f, 2.0f, 2.0f});
            auto* body = new vZentovRigidBody(0);
            box->AddComponent(body);
            body->SetRestitution(0.3f);
            m_boxes.push_back(box);
            return box;
        }

        /// Navora's ring of 20 boxes dropped from (0, 0, 1500) with a spin from the run's seed.
        void dropRing()
        {
            const zvvVec3 at = {0.0f, 0.0f, 1500.0f};
            if (m_ring.size() < 20)
            {
                m_ring.push_back(drop(at));
            }
            OrvBaseEntity_cl* box = m_ring[m_ringIndex];
            vZentovRigidBody* body = box->GetComponentOfType<vZentovRigidBody>();
            body->SetPosition(at);
            body->SetLinearVelocity({0.0f, 0.0f, 0.0f});
            const float x = float(m_spins.Next() % 10) * 50.0f, y = float(m_spins.Next() % 10) * 50.0f,
                        z = float(m_spins.Next() % 10) * 50.0f;
            body->SetAngularVelocity({x, y, z});
            m_ringIndex = (m_ringIndex + 1) % 20;
        }

        std::function<void(NavoraLikeApp&, int)> m_frame;
        bool m_loaded = false;
        std::vector<zvaiNavMeshInstance*> m_instances;
        zvvVec3 m_start = {-500.0f, -500.0f, 0.0f}, m_end = {500.0f, 500.0f, 0.0f};
        std::vector<Drop> m_drops;
        bool m_dropEverySecond = false;
        std::vector<OrvBaseEntity_cl*> m_boxes, m_ring;
        size_t m_ringIndex = 0;
        NavoraSpinRandom m_spins;
        int m_frameNumber = 0;
    };

    class NavoraScene : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { NavoraAddScene(); }
    };
} // namespace

TEST_F(NavoraScene, TheStaticsGiveTheBoxesWalkableAreaAndTheMeshSurvivesItsTagfile)
{
    double area = 0.0, expected = 0.0, unerodedArea = 0.0, unerodedExpected = 0.0;
    zvvVec3 centreHit = {0, 0, -1}, deckHit = {0, 0, -1};
    bool valid = false, sameBytes = false;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame != 0)
            {
                return;
            }
            ASSERT_TRUE(self.m_loaded);
            ASSERT_EQ(1u, self.m_instances.size());
            area = vZentovAiModule::GetInstance()->GetVisibleArea();
            // Not eroded, the mesh covers the boxes' walkable area; eroded, it loses a band of the walkers'
            // radius along its boundary (the corners' terms, about r^2 each, stay within the tolerance).
            const Outline outline = uneroded(Orvex::Game.GetEntities());
            unerodedArea = outline.area;
            const std::vector<Box> boxes = staticBoxes();
            unerodedExpected = expectedArea(boxes);
            expected = outline.area - WALKER_RADIUS * outline.boundary;
            // The walls' tops, narrower than a walker, go whole: their area, not the band along their rims.
            for (const Box& b : boxes)
            {
                const double dx = double(b.x1 - b.x0) * 0.01, dy = double(b.y1 - b.y0) * 0.01;
                if (std::min(dx, dy) < 2.0 * WALKER_RADIUS)
                {
                    expected += WALKER_RADIUS * 2.0 * (dx + dy) - b.topArea;
                }
            }

            // The mesh as loaded: valid, and written again it gives the same bytes as read back and written.
            const zvaiNavMesh& mesh = *self.m_instances[0]->getOriginalMesh();
            valid = zvaiNavMeshUtils::validateMesh(mesh, true);
            const auto save = [](const zvaiNavMesh& m)
            {
                zvArrayStreamWriter::ByteArray b;
                zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
                EXPECT_TRUE(zvSerializeUtil::saveTagfile(&m, zvaiNavMeshClass, &stream).isSuccess());
                return std::vector<char>(b.begin(), b.begin() + b.getSize());
            };
            const std::vector<char> first = save(mesh);
            zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(first.data(), int(first.size()));
            ASSERT_NE(nullptr, resource);
            const auto* again = static_cast<const zvaiNavMesh*>(resource->getContentsPointer(
                zvaiNavMeshClass.getName(), zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
            ASSERT_NE(nullptr, again);
            sameBytes = save(*again) == first;
            resource->removeReference();

            // The camera of Navora's start looks at the floor; a ray from above the deck meets its top.
            VisContextCamera_cl* camera = Orvex::Camera.GetMainCamera();
            camera->SetPosition({484.0f, 753.8f, 920.7f});
            camera->SetOrientation({-118.5f, 49.5f, 0.0f});
            zvvVec3 direction;
            Orvex::Contexts.GetMainRenderContext()->GetTraceDirFromScreenPos(
                0.5f * float(Orvex::Video.GetXRes()), 0.5f * float(Orvex::Video.GetYRes()), direction, 10000.0f);
            EXPECT_TRUE(castRay(camera->GetPosition(), camera->GetPosition() + direction, centreHit));
            EXPECT_TRUE(castRay({1200, -1100, 500}, {1200, -1100, -500}, deckHit));
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "1"}));
    EXPECT_NEAR(unerodedExpected, unerodedArea, 0.01 * unerodedExpected) << "expected " << unerodedExpected << " m^2";
    EXPECT_NEAR(expected, area, 0.01 * expected) << "expected " << expected << " m^2";
    EXPECT_TRUE(valid);
    EXPECT_TRUE(sameBytes);
    EXPECT_NEAR(108.8f, centreHit.x, 0.5f);
    EXPECT_NEAR(62.7f, centreHit.y, 0.5f);
    EXPECT_NEAR(0.0f, centreHit.z, 0.5f);
    EXPECT_NEAR(100.0f, deckHit.z, 0.5f);
}

TEST_F(NavoraScene, AFloorToDeckPathClimbsOnlyOnTheRampOrTheStairs)
{
    struct Case
    {
        zvvVec3 start, end;
        const char* way; ///< the box it must climb on
    };
    const Case cases[] = {{{-300, -1100, 0}, {1300, -1300, 100}, "Ramp"},
                          {{1100, -200, 0}, {1100, -1300, 100}, "Step"}};
    for (const Case& c : cases)
    {
        std::vector<zvvVec3> points;
        std::vector<Box> boxes;
        auto* app = new NavoraLikeApp(
            [&](NavoraLikeApp& self, int frame)
            {
                if (frame == 0)
                {
                    self.m_start = c.start;
                    self.m_end = c.end;
                    boxes = staticBoxes();
                }
                else
                {
                    points = vZentovAiModule::GetInstance()->GetLastPathPoints();
                }
            });
        ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "1"}));
        ASSERT_GE(points.size(), 2u) << c.way;
        EXPECT_NEAR(100.0f, points.back().z, 1.0f) << c.way;
        // Between floor and deck only over the way's footprint.
        for (size_t i = 0; i < points.size(); ++i)
        {
            const zvvVec3& p = points[i];
            if (p.z < 5.0f || p.z > 95.0f)
            {
                continue;
            }
            bool onWay = false;
            for (const Box& b : boxes)
            {
                onWay = onWay || (b.key.rfind(c.way, 0) == 0 && inside(b, p, 30.0f));
            }
            EXPECT_TRUE(onWay) << c.way << " point " << i << " at " << p.x << "," << p.y << "," << p.z;
        }
    }
}

TEST_F(NavoraScene, ABoxAtRestCutsItsFootprintAndMovedAwayLeavesTheMeshAsBefore)
{
    struct Snapshot
    {
        vZentovAiModule::Counts counts;
        double area = 0.0;
        std::vector<std::string> faces;
    };
    Snapshot before, resting, after;
    zvvVec3 boxAt;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            const Snapshot now = {ai->GetCounts(), ai->GetVisibleArea(), visibleFaces(*self.m_instances[0])};
            if (frame == 1)
            {
                before = now;
                // On open floor, 1 cm above it, level: it settles flat at once.
                self.drop({-300.0f, 600.0f, 31.0f});
            }
            else if (frame == 120)
            {
                resting = now;
                boxAt = self.m_boxes[0]->GetPosition();
                self.m_boxes[0]->GetComponentOfType<vZentovRigidBody>()->SetPosition({0.0f, 0.0f, 1500.0f});
            }
            else if (frame == 122)
            {
                after = now;
            }
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "122"}));
    EXPECT_NEAR(30.0f, boxAt.z, 1.0f);
    EXPECT_EQ(0, before.counts.cut);
    EXPECT_GT(resting.counts.cut, 0);
    EXPECT_GT(resting.counts.hidden, 0);
    // The box's footprint, 1.0 x 0.6 m, grown by the radius the mesh was eroded by.
    const double footprint = (1.0 + 2.0 * WALKER_RADIUS) * (0.6 + 2.0 * WALKER_RADIUS);
    EXPECT_NEAR(footprint, before.area - resting.area, 0.02 * footprint);
    // Every face and edge as before; the cutter may keep an untouched face as a piece of its own.
    EXPECT_EQ(before.counts.faces, after.counts.faces);
    EXPECT_TRUE(before.faces == after.faces);
    EXPECT_NEAR(before.area, after.area, 1e-6);
}

TEST_F(NavoraScene, AWalkerPassesRestingBoxesToItsGoalAndAsksAgainWhenABoxFallsOnItsWay)
{
    // Walker2 starts at (300, 1000); the goal is (500, -300), beyond three boxes across its way.
    const zvvVec3 goal = {500.0f, -300.0f, 0.0f};
    std::vector<OrvBaseEntity_cl*> resting;
    float nearest = 1e30f;
    int requestsBeforeDrop = -1, requestsAfterDrop = -1, arrivedFrame = -1;
    std::string state;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_start = {300.0f, 900.0f, 0.0f};
                self.m_end = goal;
                for (const zvvVec3& at :
                     {zvvVec3{250.0f, 600.0f, 31.0f}, zvvVec3{400.0f, 300.0f, 31.0f}, zvvVec3{480.0f, 100.0f, 31.0f}})
                {
                    resting.push_back(self.drop(at));
                }
                return;
            }
            OrvBaseEntity_cl* walker = Orvex::Game.SearchEntity("Walker2");
            const vZentovAiCharacter* c = walker->GetComponentOfType<vZentovAiCharacter>();
            const zvvVec3 p = walker->GetPosition();
            for (OrvBaseEntity_cl* box : resting)
            {
                // Distance to the box's 1.0 x 0.6 m footprint (the boxes rest unturned).
                const zvvVec3 b = box->GetPosition();
                const float dx = std::max(0.0f, std::fabs(p.x - b.x) - 50.0f);
                const float dy = std::max(0.0f, std::fabs(p.y - b.y) - 30.0f);
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
            }
            if (c->GetState() == vZentovAiCharacter::STATE_ARRIVED && arrivedFrame < 0)
            {
                arrivedFrame = frame;
            }
            state = vZentovAiCharacter::GetStateName(c->GetState());
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "900"}));
    EXPECT_EQ("arrived", state);
    EXPECT_GT(arrivedFrame, 0);
    // Never nearer to a footprint than its radius less 5 cm.
    EXPECT_GE(nearest, 20.0f - 5.0f);

    // Again, with a box dropped on its way once it walks: it asks for a new path within 30 frames.
    const int dropFrame = 60;
    zvvVec3 dropAt;
    app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_start = {300.0f, 900.0f, 0.0f};
                self.m_end = goal;
                return;
            }
            OrvBaseEntity_cl* walker = Orvex::Game.SearchEntity("Walker2");
            const vZentovAiCharacter* c = walker->GetComponentOfType<vZentovAiCharacter>();
            if (frame == dropFrame)
            {
                requestsBeforeDrop = c->m_iPathRequests;
                // 1.5 m ahead of it towards the goal.
                const zvvVec3 p = walker->GetPosition();
                const zvvVec3 d = goal - p;
                dropAt = p + d * (150.0f / std::sqrt(d.x * d.x + d.y * d.y));
                dropAt.z = 31.0f;
                self.drop(dropAt);
            }
            if (frame == dropFrame + 30)
            {
                requestsAfterDrop = c->m_iPathRequests;
            }
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "90"}));
    EXPECT_GT(requestsBeforeDrop, 0);
    EXPECT_GT(requestsAfterDrop, requestsBeforeDrop);
}

TEST_F(NavoraScene, EveryWalkerReachesAGoalOnTheDeckByTheRampAndByTheStairs)
{
    // The floor's edge beside the ramp and the stairs is linked to their sides up to half a metre higher:
    // a walker crossing such a link must step onto the face above, not stay on the floor's edge.
    struct Case
    {
        zvvVec3 goal;
        int frames; ///< enough at 1.5 m/s for the farthest walker's way round the inner wall
    };
    const Case cases[] = {{{800.0f, -1050.0f, 100.0f}, 1500}, {{1100.0f, -800.0f, 100.0f}, 1500}};
    for (const Case& c : cases)
    {
        std::vector<std::string> states(3);
        std::vector<float> nearest(3, 1e30f);
        auto* app = new NavoraLikeApp(
            [&](NavoraLikeApp& self, int frame)
            {
                if (frame == 0)
                {
                    self.m_end = c.goal;
                    return;
                }
                const char* const keys[] = {"Walker0", "Walker1", "Walker2"};
                for (size_t i = 0; i < 3; ++i)
                {
                    OrvBaseEntity_cl* walker = Orvex::Game.SearchEntity(keys[i]);
                    states[i] =
                        vZentovAiCharacter::GetStateName(walker->GetComponentOfType<vZentovAiCharacter>()->GetState());
                    const zvvVec3 p = walker->GetPosition();
                    if (std::fabs(p.z - c.goal.z) < 1.0f)
                    {
                        nearest[i] = std::min(nearest[i], std::hypot(p.x - c.goal.x, p.y - c.goal.y));
                    }
                }
            });
        ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", std::to_string(c.frames)}));
        for (size_t i = 0; i < states.size(); ++i)
        {
            // Reached on the goal's level (the others arriving may push it away again).
            EXPECT_LT(nearest[i], 60.0f) << "goal " << c.goal.x << "," << c.goal.y << " walker " << i;
            EXPECT_EQ("arrived", states[i]) << "goal " << c.goal.x << "," << c.goal.y << " walker " << i;
        }
    }
}

TEST_F(NavoraScene, FromTheDeckToTheFloorBelowItsEdgeThePathAndTheWalkersDropDown)
{
    // The deck's north edge, 1 m above the floor: dropping down it is some 3 m, the way by the stairs
    // more than 6 m, at a walker's 1.5 m/s at least 240 frames.
    const zvvVec3 onDeck = {800.0f, -800.0f, 100.0f}, below = {800.0f, -550.0f, 0.0f};
    const zvvVec3 deckGoal = {800.0f, -1050.0f, 100.0f};
    constexpr int ON_DECK = 1500, DOWN = 600, BY_THE_STAIRS = 240;
    std::vector<zvvVec3> points;
    float length = -1.0f;
    std::vector<Box> boxes;
    std::vector<int> arrivedAfter(3, -1);
    std::vector<std::string> climbed;
    std::vector<bool> overTheEdge(3, false);
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_start = onDeck;
                self.m_end = below;
                boxes = staticBoxes();
                return;
            }
            if (frame == 1)
            {
                points = vZentovAiModule::GetInstance()->GetLastPathPoints();
                length = vZentovAiModule::GetInstance()->GetLastPathLength();
                self.m_end = deckGoal;
            }
            else if (frame == ON_DECK)
            {
                self.m_end = below;
            }
            if (frame <= ON_DECK)
            {
                return;
            }
            const char* const keys[] = {"Walker0", "Walker1", "Walker2"};
            for (size_t i = 0; i < 3; ++i)
            {
                const zvvVec3 p = Orvex::Game.SearchEntity(keys[i])->GetPosition();
                if (arrivedAfter[i] < 0 && std::hypot(std::hypot(p.x - below.x, p.y - below.y), p.z - below.z) < 60.0f)
                {
                    arrivedAfter[i] = frame - ON_DECK;
                }
                for (const Box& b : boxes)
                {
                    if (p.z > 5.0f && p.z < 95.0f && (b.key.rfind("Ramp", 0) == 0 || b.key.rfind("Step", 0) == 0) &&
                        inside(b, p, 0.0f))
                    {
                        climbed.push_back(std::string(keys[i]) + " on " + b.key);
                    }
                    if (b.key == "Deck" && p.z < 5.0f && p.y > b.y1 && p.y < b.y1 + 100.0f && p.x > b.x0 && p.x < b.x1)
                    {
                        overTheEdge[i] = true;
                    }
                }
            }
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", std::to_string(ON_DECK + DOWN)}));
    ASSERT_GE(points.size(), 2u);
    EXPECT_LT(length, 4.0f);
    // Off the deck's edge at once: from its top to the floor between two points of the path.
    bool dropped = false;
    for (size_t i = 1; i < points.size(); ++i)
    {
        dropped = dropped || (points[i - 1].z > 95.0f && points[i].z < 5.0f);
    }
    EXPECT_TRUE(dropped);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_GT(arrivedAfter[i], 0) << "walker " << i;
        EXPECT_LT(arrivedAfter[i], BY_THE_STAIRS) << "walker " << i;
        EXPECT_TRUE(overTheEdge[i]) << "walker " << i;
    }
    EXPECT_TRUE(climbed.empty()) << climbed.front();
}

namespace
{
    /// "(x,y,z)-(x,y,z)>(x,y,z)-(x,y,z)" in millimetres for every user edge of a visible face and its
    /// opposite ("unlinked" without one), sorted.
    std::vector<std::string> userEdges(const zvaiNavMeshInstance& instance)
    {
        const zvaiStreamingCollection& collection =
            *vZentovAiModule::GetInstance()->GetAiWorld()->m_streamingCollection;
        auto text = [](const zvVector4f& a, const zvVector4f& b)
        {
            char out[96];
            std::snprintf(out, sizeof(out), "(%.0f,%.0f,%.0f)-(%.0f,%.0f,%.0f)", double(a.getComponent<0>() * 1000.0f),
                          double(a.getComponent<1>() * 1000.0f), double(a.getComponent<2>() * 1000.0f),
                          double(b.getComponent<0>() * 1000.0f), double(b.getComponent<1>() * 1000.0f),
                          double(b.getComponent<2>() * 1000.0f));
            return std::string(out);
        };
        std::vector<std::string> edges;
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int k = 0; k < face.m_numUserEdges; ++k)
            {
                const int e = face.m_startUserEdgeIndex + k;
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                zvVector4f a, b, oa, ob;
                instance.getEdgePointsWorld(e, a, b);
                std::string line = text(a, b) + ">";
                if (edge.hasOpposite())
                {
                    collection.getEdgePointsByKey(
                        edge.isExternal() ? edge.m_oppositeEdge
                                          : zvaiGetPackedKey(instance.getRuntimeId(), edge.getOppositeEdgeIndex()),
                        oa, ob);
                    line += text(oa, ob);
                }
                else
                {
                    line += "unlinked";
                }
                edges.push_back(line);
            }
        }
        std::sort(edges.begin(), edges.end());
        return edges;
    }

    /// Whether the path goes from the deck's top to the floor between two of its points.
    bool dropsDown(const std::vector<zvvVec3>& points)
    {
        for (size_t i = 1; i < points.size(); ++i)
        {
            if (points[i - 1].z > 95.0f && points[i].z < 5.0f)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

TEST_F(NavoraScene, ABoxOnTheDecksFaceKeepsItsDropDownOverTheCutPiecesAndLeavingGivesTheEdgesBack)
{
    struct Snapshot
    {
        vZentovAiModule::Counts counts;
        std::vector<std::string> faces, edges;
        std::vector<zvvVec3> path;
        float length = -1.0f;
    };
    Snapshot before, resting, after;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_start = {800.0f, -800.0f, 100.0f};
                self.m_end = {800.0f, -550.0f, 0.0f};
                return;
            }
            vZentovAiModule* ai = vZentovAiModule::GetInstance();
            const Snapshot now = {ai->GetCounts(), visibleFaces(*self.m_instances[0]), userEdges(*self.m_instances[0]),
                                  ai->GetLastPathPoints(), ai->GetLastPathLength()};
            if (frame == 1)
            {
                before = now;
                // On the deck, clear of the path, 1 cm above it, level.
                self.drop({900.0f, -1000.0f, 131.0f});
            }
            else if (frame == 120)
            {
                resting = now;
                self.m_boxes[0]->GetComponentOfType<vZentovRigidBody>()->SetPosition({0.0f, 0.0f, 1500.0f});
            }
            else if (frame == 122)
            {
                after = now;
            }
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "122"}));
    ASSERT_FALSE(before.edges.empty());
    EXPECT_TRUE(dropsDown(before.path));
    EXPECT_LT(before.length, 4.0f);
    // The deck's face is cut into pieces, and the drop is taken from one of them.
    EXPECT_GT(resting.counts.cut, 0);
    EXPECT_TRUE(dropsDown(resting.path));
    EXPECT_NEAR(before.length, resting.length, 0.05f);
    for (const std::string& e : resting.edges)
    {
        EXPECT_EQ(std::string::npos, e.find("unlinked")) << e;
    }
    EXPECT_EQ(0, after.counts.cut);
    EXPECT_TRUE(before.faces == after.faces);
    EXPECT_TRUE(before.edges == after.edges);
    EXPECT_TRUE(dropsDown(after.path));
}

TEST_F(NavoraScene, AnEndCountsAsReachedOnceEveryWalkerArrivedThereAndTheStaticsAreCounted)
{
    int allArrivedFrame = -1, countedFrame = -1, mostReached = 0, staticTriangles = -1;
    bool staticsSteady = true;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_end = {500.0f, -300.0f, 0.0f};
                return;
            }
            bool all = true;
            for (const char* name : {"Walker0", "Walker1", "Walker2"})
            {
                const OrvBaseEntity_cl* walker = Orvex::Game.SearchEntity(name);
                all = all &&
                      walker->GetComponentOfType<vZentovAiCharacter>()->GetState() == vZentovAiCharacter::STATE_ARRIVED;
            }
            if (all && allArrivedFrame < 0)
            {
                allArrivedFrame = frame;
            }
            const vZentovAiModule* ai = vZentovAiModule::GetInstance();
            if (ai->GetGoalsReached() > 0 && countedFrame < 0)
            {
                countedFrame = frame;
            }
            mostReached = std::max(mostReached, ai->GetGoalsReached());
            staticsSteady = staticsSteady && (staticTriangles < 0 || staticTriangles == ai->GetStaticTriangleCount());
            staticTriangles = ai->GetStaticTriangleCount();
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "1500"}));
    ASSERT_GT(allArrivedFrame, 0);
    EXPECT_EQ(countedFrame, allArrivedFrame);
    EXPECT_EQ(mostReached, 1);
    // Every static is a box of 12 triangles.
    EXPECT_GT(staticTriangles, 0);
    EXPECT_EQ(staticTriangles % 12, 0);
    EXPECT_TRUE(staticsSteady);
}

TEST_F(NavoraScene, AWalkerWhoseGoalThreeArrivedWalkersStandOnArrivesBesideThem)
{
    // Three walkers stand on the goal, 0.21 to 0.47 m from it, and a fourth comes from 7 to 8 m off. It makes
    // for a free place beside them and arrives, and the goal counts as reached; from the north-north-west it
    // pressed on to the covered goal itself and stood 0.68 m off it, walking, for ever.
    const zvvVec3 goal = {300.0f, 200.0f, 0.0f};
    const char* const keys[] = {"Walker0", "Walker1", "Walker2", "Walker3"};
    const zvvVec3 froms[] = {{-300.0f, 650.0f, 0.0f}, {700.0f, -270.0f, 0.0f}, {0.0f, 700.0f, 0.0f},
                             {500.0f, 500.0f, 0.0f}};
    for (const zvvVec3& from : froms)
    {
        const zvvVec3 starts[] = {goal + from, goal + zvvVec3{-15.0f, 44.0f, 0.0f}, goal + zvvVec3{-24.0f, -4.0f, 0.0f},
                                  goal + zvvVec3{7.0f, -20.0f, 0.0f}};
        std::vector<std::string> states(4);
        float nearest = 1e30f;
        int reached = 0;
        auto* app = new NavoraLikeApp(
            [&](NavoraLikeApp& self, int frame)
            {
                if (frame == 0)
                {
                    self.m_end = goal;
                    OrvBaseEntity_cl* fourth = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 0.0f});
                    fourth->SetEntityKey(keys[3]);
                    fourth->AddComponent(new vZentovAiCharacter());
                    for (int i = 0; i < 4; ++i)
                    {
                        Orvex::Game.SearchEntity(keys[i])->SetPosition(starts[i]);
                    }
                    return;
                }
                for (size_t i = 0; i < 4; ++i)
                {
                    const OrvBaseEntity_cl* walker = Orvex::Game.SearchEntity(keys[i]);
                    states[i] =
                        vZentovAiCharacter::GetStateName(walker->GetComponentOfType<vZentovAiCharacter>()->GetState());
                }
                const zvvVec3 p = Orvex::Game.SearchEntity(keys[0])->GetPosition();
                nearest = std::min(nearest, std::hypot(p.x - goal.x, p.y - goal.y));
                reached = vZentovAiModule::GetInstance()->GetGoalsReached();
            });
        ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "600"}));
        EXPECT_EQ(1, reached) << "from " << from.x << "," << from.y;
        EXPECT_LT(nearest, 60.0f) << "from " << from.x << "," << from.y;
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ("arrived", states[i]) << "from " << from.x << "," << from.y << " walker " << i;
        }
    }
}

TEST_F(NavoraScene, WalkersComingToACoveredGoalAskTheMeshForEachFreePlaceOnceAStep)
{
    // Three walkers stand on the goal and twenty walk in from 6 to 7.5 m. The places beside the arrived
    // walkers are the same for every walker of a step: asking the mesh for each of them once per walker made a
    // step cost n k^2 queries for n walkers and k arrived ones. A step asks at most k^2 + n (the places, and
    // one per walker for each arrived walker standing on the goal point itself).
    const zvvVec3 goal = {300.0f, 200.0f, 0.0f};
    std::vector<std::string> keys = {"Walker0", "Walker1", "Walker2"};
    std::vector<zvvVec3> starts = {goal + zvvVec3{-15.0f, 44.0f, 0.0f}, goal + zvvVec3{-24.0f, -4.0f, 0.0f},
                                   goal + zvvVec3{7.0f, -20.0f, 0.0f}};
    for (int i = 0; i < 20; ++i)
    {
        keys.push_back("Late" + std::to_string(i));
        const float a = 6.2831853f * float(i % 10) / 10.0f + 0.1f * float(i / 10);
        const float ring = 600.0f + 150.0f * float(i / 10);
        starts.push_back(goal + zvvVec3{ring * std::cos(a), ring * std::sin(a), 0.0f});
    }
    const long n = long(keys.size());
    long queries = 0, worstExcess = std::numeric_limits<long>::min();
    int worstFrame = -1, arrived = 0;
    auto* app = new NavoraLikeApp(
        [&](NavoraLikeApp& self, int frame)
        {
            if (frame == 0)
            {
                self.m_end = goal;
                for (size_t i = 3; i < keys.size(); ++i)
                {
                    OrvBaseEntity_cl* e = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, 0.0f});
                    e->SetEntityKey(keys[i].c_str());
                    e->AddComponent(new vZentovAiCharacter());
                }
                for (size_t i = 0; i < keys.size(); ++i)
                {
                    Orvex::Game.SearchEntity(keys[i].c_str())->SetPosition(starts[i]);
                }
                return;
            }
            arrived = 0;
            for (const std::string& key : keys)
            {
                arrived +=
                    Orvex::Game.SearchEntity(key.c_str())->GetComponentOfType<vZentovAiCharacter>()->GetState() ==
                    vZentovAiCharacter::STATE_ARRIVED;
            }
            const long now = vZentovAiModule::GetInstance()->GetPlaceMeshQueries();
            const long excess = (now - queries) - (long(arrived) * arrived + n);
            if (excess > worstExcess)
            {
                worstExcess = excess;
                worstFrame = frame;
            }
            queries = now;
        });
    ASSERT_EQ(0, zvEngineTest::runProgram(app, {"--frames", "420"}));
    // The late walkers reached the covered goal, so the free places were looked for.
    EXPECT_GT(arrived, 6);
    EXPECT_GT(queries, 0);
    EXPECT_LE(worstExcess, 0) << "frame " << worstFrame;
}

namespace
{
    /// The traces of Navora's run with a drop every second, one run per thread count, one after another in
    /// this process: the spins come from each app's own generator and the cut faces don't depend on where
    /// the kit's heap lies, so a later run traces as the first.
    std::vector<std::string> traceRuns(const std::vector<const char*>& threadCounts, const char* frames)
    {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("zvNavoraScene" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::vector<std::string> traces;
        for (const char* threads : threadCounts)
        {
            const std::string trace = (dir / (std::string("trace") + std::to_string(traces.size()))).string();
            auto* app = new NavoraLikeApp();
            app->m_dropEverySecond = true;
            const bool ran =
                zvEngineTest::runProgram(app, {"--frames", frames, "--threads", threads, "--trace", trace}) == 0;
            EXPECT_TRUE(ran) << threads << " threads";
            traces.push_back(ran ? zvEngineTest::readFile(trace) : std::string());
        }
        std::filesystem::remove_all(dir);
        return traces;
    }

    /// Whether some frame of the trace shows cut faces.
    bool tracesCutFaces(const std::string& trace)
    {
        return std::regex_search(trace, std::regex(" cut=[1-9]"));
    }
} // namespace

TEST_F(NavoraScene, SixHundredFramesWithADropEverySecondTraceTheSameAtEveryThreadCount)
{
    const std::vector<std::string> traces = traceRuns({"1", "2", "8", "1"}, "600");
    ASSERT_FALSE(traces[0].empty());
    EXPECT_NE(std::string::npos, traces[0].find(" walkers="));
    EXPECT_NE(std::string::npos, traces[0].find(" path="));
    EXPECT_TRUE(tracesCutFaces(traces[0]));
    for (size_t i = 1; i < traces.size(); ++i)
    {
        EXPECT_TRUE(traces[i] == traces[0]) << "run " << i;
    }
}

TEST_F(NavoraScene, AtFourThreadsTheRunTracesAsAtOne)
{
    // Boxes land from frame 160 on: 240 frames see cuts, re-plans and walkers on the pool.
    const std::vector<std::string> traces = traceRuns({"1", "4"}, "240");
    ASSERT_FALSE(traces[0].empty());
    EXPECT_TRUE(tracesCutFaces(traces[0]));
    EXPECT_TRUE(traces[1] == traces[0]);
}
