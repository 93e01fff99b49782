// TerrainDrop: 1,000 bodies of moving quality dropped on a terrain of a million
// triangles, once held by a compressed mesh and once by an extended mesh under a
// Tazu tree, each in a world of its own, stepped at 60 Hz headless. Every 60 steps it
// prints, per world, the mean and largest step time, the mean speed and the
// active bodies; the last line, starting "terrain", compares the two.

#include "TerrainDropScene.h"

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <xmmintrin.h>

namespace
{
    // Steps are numbered from 1. A run shorter than 420 steps counts some of them twice: with 360,
    // falling takes 1 to 120 and resting takes 61 to 360.
    constexpr int REPORT_EVERY = 60;
    constexpr int FALLING_STEPS = 120;
    constexpr int RESTING_STEPS = 300;

    struct Options
    {
        int side = zvTerrainDrop::DEFAULT_SIDE;
        int steps = 1200;
        bool help = false;
    };

    const char* const OPTIONS_TEXT = "Options:\n"
                                     "  --side N    quads along each side of the terrain, 20 to 900 (default 708:\n"
                                     "              1,002,528 triangles)\n"
                                     "  --steps N   steps of 1/60 s, 1 to 100000 (default 1200)\n"
                                     "  -h, --help  show this text and exit\n";

    // This is a printf format whose single conversion takes OPTIONS_TEXT, so a percent sign added
    // to the prose must be doubled.
    const char* const USAGE_TEXT =
        "Usage: TerrainDrop [options]\n"
        "\n"
        "Builds a terrain of side x side quads of 1 m, heights 4 sin(0.031x) cos(0.027z) + 0.3 sin(0.7x + 0.4z),\n"
        "as a compressed mesh and as an extended mesh under a Tazu tree, and drops 1,000 seeded bodies (250\n"
        "boxes, spheres, capsules and 16-point hulls, a 10 x 10 x 10 lattice at 2 m, the lowest 8 m above the\n"
        "highest terrain point, all of moving quality) on each in a world of its own, stepping both at 60 Hz,\n"
        "headless. It reads no keys.\n"
        "\n"
        "%s"
        "\n"
        "Output, on standard output:\n"
        "  two lines before the first step with each terrain's build time and size;\n"
        "  every 60 steps a line per world \"step N <world>: mean ... ms, max ... ms, mean speed ... m/s,\n"
        "  active N\": the mean and largest step time of the last 60 steps, the bodies' mean speed and the\n"
        "  active bodies;\n"
        "  last a line starting \"terrain:\" with the triangles, bytes per triangle of each (compressed:\n"
        "  its memory-statistics total; Tazu: vertex and index arrays plus the code), the build times,\n"
        "  the mean ms per step while falling (steps 1 to 120) and at rest (the last 300), each ratio\n"
        "  compressed / Tazu, the active bodies at the end, each world's mean height of the bodies above\n"
        "  the surface at the end, each world's most bodies at once below the surface (the middle of a\n"
        "  body's box under the surface beneath it) and out of the\n"
        "  world, each world's transform hash (FNV-1a over every body's position, rotation and velocities) and the\n"
        "  number of kit reports and warnings. Kit reports go to standard error. The exit code is 0 when\n"
        "  no body went below the surface or out of the world and the kit made no report but warnings.\n";

    // Accepts only a whole decimal number: "12x" leaves p short of end, and an empty or
    // overflowing text sets ec. A number outside the range, such as 5 for --side, is written to
    // out before false is returned, so out must not be used after a failure.
    bool parseInt(const std::string& text, int& out, int low, int high)
    {
        const char* end = text.data() + text.size();
        auto [p, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && p == end && out >= low && out <= high;
    }

    // Stops at the first mistake, with its message in error, or at the first help option, so "-h"
    // hides mistakes after it but not before it. A repeated option takes its last value.
    bool parseOptions(int argc, char** argv, Options& options, std::string& error)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string option = argv[i];
            if (option == "-h" || option == "--help")
            {
                options.help = true;
                return true;
            }
            if (option != "--side" && option != "--steps")
            {
                error = option.rfind("-", 0) == 0 ? "unknown option " + option : "unexpected argument '" + option + "'";
                return false;
            }
            if (i + 1 >= argc)
            {
                error = "option " + option + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, so "--side --steps" reports a bad
            // value and not a missing one.
            const std::string value = argv[++i];
            // The lower limit of 20 keeps the lattice over the ground: that grid spans -10 to 10,
            // and the bodies' positions start between -9 and 9.
            const bool ok =
                option == "--side" ? parseInt(value, options.side, 20, 900) : parseInt(value, options.steps, 1, 100000);
            if (!ok)
            {
                error = "bad value '" + value + "' for " + option;
                return false;
            }
        }
        return true;
    }

    // Raised in printReport, which both zvBaseSystem::init and the error handler receive, and read
    // by runTerrain for the last line and the exit code.
    int numReports = 0;
    /// Warnings (the broadphase's performance advice among them) are counted apart: they do not fail the run.
    int numWarnings = 0;

    int printReport(const char* text, void*)
    {
        // A message is sorted by its text alone, so one without this exact marker counts as a
        // report, which runTerrain turns into a failure.
        if (std::strstr(text, "] Warning: ") != ZV_NULL)
            ++numWarnings;
        else
            ++numReports;
        std::fputs(text, stderr);
        const std::size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] != '\n')
            std::fputc('\n', stderr);
        return 0;
    }

    /// One world's step times and checks.
    struct Run
    {
        // The name and scene must stay first because runTerrain sets them by position; the totals
        // then start at zero.
        const char* m_name;
        zvTerrainDrop::Scene* m_scene;
        double m_windowSum = 0.0, m_windowMax = 0.0, m_falling = 0.0, m_resting = 0.0;
        int m_below = 0, m_outside = 0;

        void step(int step, int numSteps)
        {
            // The clock covers the physics step alone. The checks and printing below walk all the
            // bodies and would otherwise distort the times.
            const auto start = std::chrono::steady_clock::now();
            m_scene->step();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            m_windowSum += ms;
            m_windowMax = std::max(m_windowMax, ms);
            if (step <= FALLING_STEPS)
                m_falling += ms;
            if (step > numSteps - RESTING_STEPS)
                m_resting += ms;
            zvpWorld* world = m_scene->m_world;
            world->markForRead();
            // Keeps the worst step, not a total: 2, 5 and 3 bodies below in three steps give 5. A
            // body that sinks and comes back up still fails the run.
            m_below = std::max(m_below, m_scene->numBelowSurface());
            m_outside = std::max(m_outside, m_scene->numOutside());
            // The window holds exactly 60 steps here, so dividing by REPORT_EVERY gives its mean.
            // In a run of 100 steps, 61 to 100 get no line but still count in the falling and
            // resting sums.
            if (step % REPORT_EVERY == 0)
            {
                std::printf("step %4d %-10s: mean %.3f ms, max %.3f ms, mean speed %.4f m/s, active %d\n", step, m_name,
                            m_windowSum / REPORT_EVERY, m_windowMax, double(m_scene->meanSpeed()),
                            m_scene->numActive());
                m_windowSum = m_windowMax = 0.0;
            }
            world->unmarkForRead();
        }
    };

    int runTerrain(const Options& options)
    {
        // The order of these locals matters: they are destroyed in reverse, so the scenes go
        // before the shapes, and the shapes before the terrain they were built from.
        const zvTerrainDrop::Terrain terrain(options.side);
        const zvTerrainDrop::CompressedTerrain compressed(terrain);
        std::printf("compressed mesh: %d triangles, built in %.1f ms, %.2f bytes per triangle\n",
                    terrain.numTriangles(), compressed.m_buildMs, compressed.bytes() / terrain.numTriangles());
        const zvTerrainDrop::TazuTerrain tazu(terrain);
        std::printf("Tazu mesh: %d triangles, built and welded in %.1f ms, %.2f bytes per triangle\n",
                    terrain.numTriangles(), tazu.m_buildMs, tazu.bytes() / terrain.numTriangles());
        std::fflush(stdout);

        // Debris is collided with the terrain once a step; bodies that fall as far as 0.4 m a step, further
        // than some of them are thick, need their impacts found in time.
        zvTerrainDrop::Scene compressedScene(terrain, compressed.shape(), 133, zvTerrainDrop::MOVING_QUALITY);
        zvTerrainDrop::Scene tazuScene(terrain, tazu.shape(), 133, zvTerrainDrop::MOVING_QUALITY);
        Run runs[2] = {{"compressed", &compressedScene}, {"tazu", &tazuScene}};
        const int numSteps = options.steps;
        // The worlds take turns within each step, so a slow spell of the machine tends to touch
        // both and the ratios stay comparable. Both scenes use one seed and so start from the same
        // bodies.
        for (int step = 1; step <= numSteps; ++step)
            for (Run& run : runs)
                run.step(step, numSteps);

        // Divides by the number of steps really summed: a run of 90 has 90 in each sum, not 120 or
        // 300. parseOptions demands at least one step, so neither divisor is zero.
        const int falling = std::min(FALLING_STEPS, numSteps), resting = std::min(RESTING_STEPS, numSteps);
        double fallingMs[2], restingMs[2], height[2];
        int active[2];
        unsigned hash[2];
        for (int k = 0; k < 2; ++k)
        {
            fallingMs[k] = runs[k].m_falling / falling;
            restingMs[k] = runs[k].m_resting / resting;
            zvpWorld* world = runs[k].m_scene->m_world;
            world->markForRead();
            active[k] = runs[k].m_scene->numActive();
            height[k] = runs[k].m_scene->meanHeightAboveSurface();
            hash[k] = runs[k].m_scene->transformHash();
            world->unmarkForRead();
        }
        const double tris = terrain.numTriangles();
        const int below = runs[0].m_below + runs[1].m_below, outside = runs[0].m_outside + runs[1].m_outside;
        std::printf(
            "terrain: %d triangles, bytes/tri compressed %.2f Tazu %.2f (ratio %.3f), build compressed %.1f ms "
            "Tazu %.1f ms (ratio %.3f), falling ms/step compressed %.3f Tazu %.3f (ratio %.3f), resting "
            "ms/step compressed %.3f Tazu %.3f (ratio %.3f), active at the end compressed %d Tazu %d, mean "
            "height above the surface compressed %.4f Tazu %.4f, below the surface compressed %d Tazu %d, out of "
            "the world compressed %d Tazu %d, "
            "hash compressed 0x%08X Tazu 0x%08X, reports %d, warnings %d\n",
            terrain.numTriangles(), compressed.bytes() / tris, tazu.bytes() / tris, compressed.bytes() / tazu.bytes(),
            compressed.m_buildMs, tazu.m_buildMs, compressed.m_buildMs / tazu.m_buildMs, fallingMs[0], fallingMs[1],
            fallingMs[0] / fallingMs[1], restingMs[0], restingMs[1], restingMs[0] / restingMs[1], active[0], active[1],
            height[0], height[1], runs[0].m_below, runs[1].m_below, runs[0].m_outside, runs[1].m_outside, hash[0],
            hash[1], numReports, numWarnings);
        // Warnings are left out of the test, and the counts are those reached before the scenes
        // are destroyed.
        return below == 0 && outside == 0 && numReports == 0 ? 0 : 1;
    }
} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    // Options are settled before the kit starts, so help and mistakes need no set-up. Exit code 2
    // keeps bad options apart from a failed run's 1.
    if (!parseOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "TerrainDrop: %s\n%s", error.c_str(), OPTIONS_TEXT);
        return 2;
    }
    if (options.help)
    {
        std::printf(USAGE_TEXT, OPTIONS_TEXT);
        return 0;
    }
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);

    // The order is fixed: the memory system is installed, mainInit then yields the router, and
    // zvBaseSystem::init needs that router.
    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    if (router == ZV_NULL || zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }
    // The error handler gets the same callback as init, so reports sent through it are counted
    // too.
    zvError::replaceInstance(new zvDefaultError(printReport));
    // The scenes, shapes and terrain are locals of runTerrain, so they are gone before quit shuts
    // the kit down. As locals of main they would be destroyed after it.
    const int result = runTerrain(options);
    zvBaseSystem::quit();
    return result;
}
