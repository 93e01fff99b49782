#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <Common/Base/Memory/System/Util/zvMemoryInitUtil.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr float DROP_HEIGHT = 500.0f; // engine units: 5 m

    /// A ground box whose top is at z 0 and a 1 m box above it, tilted.
    void buildDropScene()
    {
        OrvBaseEntity_cl* ground = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0.0f, 0.0f, -50.0f});
        ground->SetEntityKey("Ground");
        auto* groundBody = new vZentovRigidBody;
        groundBody->Shape_HalfExtents = {2000.0f, 2000.0f, 50.0f};
        groundBody->Motion_Type = vZentovRigidBody::MOTION_FIXED;
        ground->AddComponent(groundBody);

        OrvBaseEntity_cl* box = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {30.0f, -20.0f, DROP_HEIGHT});
        box->SetEntityKey("Box");
        box->SetOrientation({30.0f, 10.0f, 20.0f});
        auto* body = new vZentovRigidBody;
        body->Mass = 2.0f;
        body->SetRestitution(0.0f);
        box->AddComponent(body);
    }

    /// What the drop run saw; the run deletes its application.
    struct DropResult
    {
        bool bodyInWorld = false;
        zvVector4f gravity;
        std::vector<float> heights;
        zvvVec3 finalVelocity, finalUp;
    } g_drop;

    /// Loads the physics module before the scene and reads the box each frame.
    class DropApp : public VAppImpl
    {
    public:
        DropApp() { g_drop = {}; }
        void PreloadPlugins() override { ASSERT_TRUE(Orvex::Plugins.LoadEnginePlugin("vZentov")); }
        void Init() override { LoadScene(OrvAppLoadSettings("zvDrop.vscene")); }
        void AfterSceneLoaded(bool) override
        {
            m_box = Orvex::Game.SearchEntity("Box");
            ASSERT_NE(m_box, nullptr);
            m_body = m_box->GetComponentOfType<vZentovRigidBody>();
            ASSERT_NE(m_body, nullptr);
            ASSERT_NE(m_body->GetZvRigidBody(), nullptr);
            vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
            zvpWorld* world = physics->GetPhysicsWorld();
            g_drop.bodyInWorld = m_body->GetZvRigidBody()->getWorld() == world;
            physics->MarkForRead();
            g_drop.gravity = world->m_gravity;
            physics->UnmarkForRead();
        }
        bool Run() override
        {
            const zvvVec3 p = m_box->GetPosition();
            g_drop.heights.push_back(p.z);
            char text[64];
            std::snprintf(text, sizeof(text), "%.4f,%.4f,%.4f", double(p.x), double(p.y), double(p.z));
            VTrace::AddField("box", text);
            return true;
        }
        void DeInit() override
        {
            g_drop.finalVelocity = m_body->GetLinearVelocity();
            g_drop.finalUp = m_box->GetRotationMatrix() * zvvVec3{0.0f, 0.0f, 1.0f};
        }

    private:
        OrvBaseEntity_cl* m_box = nullptr;
        vZentovRigidBody* m_body = nullptr;
    };

    int runProgram(VAppImpl* app, const std::vector<std::string>& options)
    {
        std::vector<const char*> argv = {"zvEngineTests"};
        for (const std::string& o : options)
        {
            argv.push_back(o.c_str());
        }
        VSmartPtr<VAppWin> win = new VAppWin(int(argv.size()), argv.data());
        win->Startup();
        win->SetApplication(app);
        win->Execute();
        return win->GetExitCode();
    }

    class EnginePhysics : public ::testing::Test
    {
    protected:
        void SetUp() override { VCatalogue::AddScene("zvDrop.vscene", buildDropScene); }
    };
} // namespace

TEST_F(EnginePhysics, DroppedBoxFallsUnderGravityAndSettlesUprightOnTheGround)
{
    ASSERT_EQ(runProgram(new DropApp, {"--frames", "240"}), 0);
    EXPECT_TRUE(g_drop.bodyInWorld);
    EXPECT_EQ(g_drop.gravity.getComponent<0>(), 0.0f);
    EXPECT_EQ(g_drop.gravity.getComponent<2>(), -9.81f);
    ASSERT_EQ(g_drop.heights.size(), 240u);
    // Free fall for half a second: g t^2 / 2 = 1.226 m, give or take the step's discretisation.
    EXPECT_NEAR(DROP_HEIGHT - g_drop.heights[29], 122.6f, 5.0f);
    // At rest on a face: the centre half a metre up, still, upright.
    EXPECT_NEAR(g_drop.heights.back(), 50.0f, 2.0f);
    const zvvVec3 v = g_drop.finalVelocity;
    EXPECT_LT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f);
    EXPECT_GT(std::fabs(g_drop.finalUp.z), 0.999f);
}
