/*
 * Exercises particle effects, screen masks and the main render context through an engine run
 * inside the test process. The fixture swaps in its own log recorder, clears the call log and
 * registers one effect and one texture, so tests can compare both logs in full. Most tests talk to
 * the engine objects directly; the last one hands an application to the test runner and examines
 * the pictures it writes. World, camera and recorder are shared by the whole process, which is why
 * the fixture puts them back after a test.
 */
#include "zvEngineTestRun.h"

#include <Orvex/Effects/OrvParticles.h>
#include <Orvex/Effects/OrvScreenMask.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace
{
    const char* const EFFECT = "zvTest/Sparks.xml";

    class EngineEffects : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The recorder that was installed is kept so that TearDown can restore it; m_log dies
            // with the fixture and must not stay installed after that.
            m_previous = zvvLog::SetRecorder(&m_log);
            // Tests compare the complete list of entries, so leftovers from an earlier test would
            // make them fail.
            VCallLog::Clear();
            VCatalogue::AddParticleEffect(EFFECT);
            VCatalogue::AddTexture({"zvTest/Dial.tga", 96, 64});
        }
        // Removes the scene while m_log still listens, then returns the main camera to the origin
        // because the trace test moves and turns it.
        void TearDown() override
        {
            Orvex::DeInitWorld();
            Orvex::Camera.GetMainCamera()->SetPosition({});
            Orvex::Camera.GetMainCamera()->SetOrientation({});
            zvvLog::SetRecorder(m_previous);
        }
        zvvLogRecorder m_log;
        zvvLogRecorder* m_previous = nullptr;
    };

    /// An effect that runs along +x for frames 11 to 30, paused before and after.
    class EffectApp : public VAppImpl
    {
    public:
        // With run false the effect stays paused for the whole run, which gives a picture to
        // compare against.
        explicit EffectApp(bool run) : m_run(run) {}
        void AfterSceneLoaded(bool) override
        {
            Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0, 0, 0}, "Models/Barbarian/Barbarian_Body.model");
            m_effect = OrvParticleGroupManager_cl::GlobalManager().LoadFromFile(EFFECT)->CreateParticleEffectInstance(
                {0, 300, 0}, {0, 0, 0});
        }
        bool Run() override
        {
            // Counting starts at 1, so the effect is at x 20 in the first frame, 220 in frame 11
            // and 600 in frame 30.
            const int frame = ++m_frame;
            m_effect->SetPosition({float(frame) * 20.0f, 300.0f, 0.0f});
            const bool running = m_run && frame > 10 && frame <= 30;
            // Equal values mean that the effect is in the wrong state, so SetPause is called on
            // changes alone. A new effect runs, so frame 1 pauses it (false == false), frame 11
            // resumes it (true == true) and frame 31 pauses it again.
            if (running == m_effect->IsPaused())
            {
                m_effect->SetPause(!running);
            }
            return true;
        }

    private:
        bool m_run;
        int m_frame = 0;
        // Not owned: the effect belongs to the engine and goes with the scene.
        OrvParticleEffect_cl* m_effect = nullptr;
    };

    /// Pixels of the picture (a PPM) that have the colour.
    int countColour(const std::string& ppm, const unsigned char (&rgb)[3])
    {
        // The header: "P6", width, height, 255, each ended by one white space.
        std::size_t start = 0;
        for (int field = 0; field < 4; ++field)
        {
            // Steps past one header field and the single white space after it. For "P6\n1024
            // 768\n255\n" start becomes 3, 8, 12 and then 16, the first pixel byte.
            start = ppm.find_first_of(" \n", start) + 1;
        }
        int n = 0;
        // Three bytes make a pixel, and the bound leaves out an incomplete one at the end.
        for (std::size_t i = start; i + 2 < ppm.size(); i += 3)
        {
            // The comparison is exact, with no tolerance: a match adds 1, and a blended or shaded
            // pixel adds 0.
            n += std::equal(rgb, rgb + 3, reinterpret_cast<const unsigned char*>(&ppm[i]));
        }
        return n;
    }
} // namespace

TEST_F(EngineEffects, EffectFilesLoadByNameAndInstancesAreTheEnginesUntilTheSceneGoes)
{
    OrvParticleGroupManager_cl& manager = OrvParticleGroupManager_cl::GlobalManager();
    EXPECT_EQ(nullptr, manager.LoadFromFile("zvTest/NoSuchEffect.xml"));
    EXPECT_EQ(nullptr, manager.LoadFromFile(nullptr));
    // A null name fails like an unknown one and is reported as an empty name.
    EXPECT_EQ((std::vector<std::string>{"Could not load particle effect zvTest/NoSuchEffect.xml",
                                        "Could not load particle effect "}),
              m_log.m_messages);
    OrvParticleEffectFile_cl* file = manager.LoadFromFile(EFFECT);
    ASSERT_NE(nullptr, file);
    // Without a forced unique copy the manager hands back the file object it already has, so
    // comparing pointers is enough here.
    EXPECT_EQ(file, manager.LoadFromFile(EFFECT, false));
    EXPECT_NE(file, manager.LoadFromFile(EFFECT, true)) << "a unique copy";

    OrvParticleEffect_cl* effect = file->CreateParticleEffectInstance({1, 2, 3}, {90, 0, 0}, 2.0f, 7);
    EXPECT_EQ(zvvVec3(1, 2, 3), effect->GetPosition());
    EXPECT_EQ(zvvVec3(90, 0, 0), effect->GetOrientation());
    EXPECT_EQ(2.0f, effect->GetScaling());
    EXPECT_EQ(7u, effect->GetRandomSeed());
    EXPECT_EQ(file, effect->GetSourceEffect());
    EXPECT_FALSE(effect->IsPaused()) << "a new effect runs";
    EXPECT_EQ(1.0f, effect->GetIntensity());
    effect->SetAmbientColor(VColorRef(75, 75, 75));
    EXPECT_EQ(VColorRef(75, 75, 75, 255), effect->GetAmbientColor());
    effect->SetPause(true);
    EXPECT_TRUE(effect->IsPaused());
    // The load is logged on each call, even when it fails or returns the object already held: five
    // calls give five entries. The instance is then known by its number, #1.
    EXPECT_EQ((std::vector<std::string>{"LoadFromFile zvTest/NoSuchEffect.xml", "LoadFromFile ",
                                        "LoadFromFile " + std::string(EFFECT), "LoadFromFile " + std::string(EFFECT),
                                        "LoadFromFile " + std::string(EFFECT), "effect #1 " + std::string(EFFECT),
                                        "effect pause #1"}),
              VCallLog::Entries());
    // Taken before the world goes, because the effect pointer must not be used after DeInitWorld.
    EXPECT_EQ(1u, manager.Instances().size());
    Orvex::DeInitWorld();
    EXPECT_TRUE(manager.Instances().empty()) << "the scene's effects go with it";
}

TEST_F(EngineEffects, ScreenMasksTakeTheirTexturesSizeAndKeepTheirSettings)
{
    VSmartPtr<OrvScreenMask_cl> mask = new OrvScreenMask_cl("zvTest/Dial.tga", 1);
    EXPECT_TRUE(mask->IsLoaded());
    float w = 0, h = 0;
    mask->GetTargetSize(w, h);
    EXPECT_EQ(96.0f, w);
    EXPECT_EQ(64.0f, h);
    const unsigned both = OrvScreenMask_cl::STATE_DEPTH_WRITE | OrvScreenMask_cl::STATE_DEPTH_TEST;
    EXPECT_EQ(both, mask->GetStateFlags());
    mask->SetTransparency(OrvScreenMask_cl::TRANSP_MULTIPLICATIVE);
    // The flags follow the transparency mode: multiplicative leaves both depth flags set, while
    // alpha drops the test and keeps the write.
    EXPECT_EQ(both, mask->GetStateFlags()) << "not blended: still tested";
    mask->SetTransparency(OrvScreenMask_cl::TRANSP_ALPHA);
    EXPECT_EQ(unsigned(OrvScreenMask_cl::STATE_DEPTH_WRITE), mask->GetStateFlags());
    mask->SetRotationCenter(48, 32);
    mask->SetRotationAngle(-45);
    mask->SetUseRotation(true);
    mask->SetPos(32, 672);
    float x = 0, y = 0;
    mask->GetRotationCenter(x, y);
    EXPECT_EQ(48.0f, x);
    EXPECT_EQ(32.0f, y);
    mask->GetPos(x, y);
    EXPECT_EQ(672.0f, y);
    EXPECT_EQ(-45.0f, mask->GetRotationAngle());
    mask->Unload();
    // A second unload must do nothing; the call log below holds a single unload entry for this
    // mask.
    mask->Unload();
    EXPECT_FALSE(mask->IsLoaded());

    VSmartPtr<OrvScreenMask_cl> missing = new OrvScreenMask_cl("zvTest/NoSuchTexture.tga");
    EXPECT_FALSE(missing->IsLoaded());
    missing->GetTargetSize(w, h);
    // The variables still hold 96 and 64 from the first mask, so a sum of 0 shows that the call
    // wrote to them.
    EXPECT_EQ(0.0f, w + h);
    EXPECT_EQ(std::vector<std::string>{"Could not load texture zvTest/NoSuchTexture.tga"}, m_log.m_messages);
    // Read while both smart pointers still hold their masks, so nothing that happens on
    // destruction can be in this list.
    EXPECT_EQ((std::vector<std::string>{"screen mask zvTest/Dial.tga", "screen mask unload zvTest/Dial.tga",
                                        "screen mask zvTest/NoSuchTexture.tga"}),
              VCallLog::Entries());
}

TEST_F(EngineEffects, TheMainContextTracesFromTheMainCameraThroughTheScreen)
{
    VisRenderContext_cl* context = Orvex::Contexts.GetMainRenderContext();
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(context, Orvex::Contexts.GetCurrentContext());
    EXPECT_NE(nullptr, context->GetRenderInterface());
    EXPECT_EQ(Orvex::Camera.GetMainCamera(), context->GetCamera());

    // The camera at (100, 0, 500) looks along +y (yaw 90), 90 degrees across 1024 x 768 pixels.
    Orvex::Camera.GetMainCamera()->SetPosition({100, 0, 500});
    Orvex::Camera.GetMainCamera()->SetOrientation({90, 0, 0});
    struct Case
    {
        float x, y;
        zvvVec3 direction; ///< before scaling to the length
    };
    // Half the width, 512 pixels, spans 45 degrees, so the screen edge is 1 to the side per 1
    // forward. The same scale gives 384 / 512 = 0.75 upwards. Screen y grows downwards, so y 0
    // looks up.
    const Case cases[] = {{512, 384, {0, 1, 0}},
                          {1024, 384, {1, 1, 0}},
                          {0, 384, {-1, 1, 0}},
                          {512, 0, {0, 1, 0.75f}},
                          {512, 768, {0, 1, -0.75f}}};
    for (const Case& c : cases)
    {
        zvvVec3 direction, start;
        context->GetTraceDirFromScreenPos(c.x, c.y, direction, 10000.0f, &start);
        const zvvVec3& d = c.direction;
        // Stretches the expected direction to the requested length. For (1, 1, 0) the length is
        // 1.4142, the scale 7071.07, and both x and y come out at 7071.07.
        const float scale = 10000.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(d[i] * scale, direction[i], 0.05f) << c.x << "," << c.y << " axis " << i;
        }
        EXPECT_EQ(zvvVec3(100, 0, 500), start);
    }
    // Pitch 90 looks straight down.
    Orvex::Camera.GetMainCamera()->SetOrientation({0, 90, 0});
    zvvVec3 down;
    context->GetTraceDirFromScreenPos(512, 384, down, 10.0f);
    EXPECT_NEAR(-10.0f, down.z, 1e-4f);
    // Five cases and the downward trace make six entries, so moving the camera adds none.
    EXPECT_EQ(6u, VCallLog::Entries().size());
    EXPECT_EQ("GetTraceDirFromScreenPos 512,384", VCallLog::Entries().front());
}

TEST_F(EngineEffects, ThePictureShowsWhereAnEffectRanAndNothingWhereItWasPaused)
{
    zvvLog::SetRecorder(m_previous);
    // The process id keeps test processes running at the same time out of one another's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zvEngineEffects" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const unsigned char firstEffect[3] = {214, 190, 140};
    std::vector<std::string> pictures;
    // Two equal runs show that the picture repeats, and the third, with the effect paused, shows
    // that the colour comes from the effect.
    for (bool run : {true, true, false})
    {
        const std::string picture = (dir / (std::to_string(pictures.size()) + ".ppm")).string();
        // Forty frames go ten past the last running one, so the marks counted below have to
        // outlast the pause.
        ASSERT_EQ(0, zvEngineTest::runProgram(new EffectApp(run), {"--frames", "40", "--image", picture}));
        pictures.push_back(zvEngineTest::readFile(picture));
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(pictures[0], pictures[1]);
    // 20 frames of 20 units: a mark about 4 m long, 5 pixels wide.
    EXPECT_GT(countColour(pictures[0], firstEffect), 200);
    EXPECT_EQ(0, countColour(pictures[2], firstEffect));
}
