// BoxPile: a 10 x 10 x 10 pile of unit boxes dropped on a ground box and
// stepped at 60 Hz for 20 seconds, headless. Every 60 steps it prints the mean
// and largest step time, the mean box speed and the number of active boxes;
// the last line, starting "settled", sums the run up.

#include "BoxPileScene.h"

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <xmmintrin.h>

namespace
{
    constexpr int NUM_STEPS = 1200;
    constexpr int REPORT_EVERY = 60;

    int numReports = 0;

    int printReport(const char* text, void*)
    {
        ++numReports;
        std::fputs(text, stderr);
        return 0;
    }

    int runPile()
    {
        zvBoxPile::Scene scene;
        const int numBoxes = int(scene.m_boxes.size());
        int half = -1, ninety = -1, all = -1;
        double windowSum = 0.0, windowMax = 0.0, totalSum = 0.0, totalMax = 0.0;
        double speedLast60 = 0.0;
        float lowest = 1e30f;
        bool finite = true;
        for (int step = 1; step <= NUM_STEPS; ++step)
        {
            const auto start = std::chrono::steady_clock::now();
            scene.step();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            windowSum += ms;
            windowMax = std::max(windowMax, ms);

            scene.m_world->markForRead();
            const int inactive = numBoxes - scene.numActive();
            const float speed = scene.meanSpeed();
            lowest = std::min(lowest, scene.lowestCentre());
            finite = finite && scene.allFinite();
            scene.m_world->unmarkForRead();
            if (half < 0 && 2 * inactive >= numBoxes)
                half = step;
            if (ninety < 0 && 10 * inactive >= 9 * numBoxes)
                ninety = step;
            if (all < 0 && inactive == numBoxes)
                all = step;
            if (step > NUM_STEPS - REPORT_EVERY)
                speedLast60 += speed;
            if (step % REPORT_EVERY == 0)
            {
                std::printf("step %4d: mean %.3f ms, max %.3f ms, mean speed %.4f m/s, active %d\n", step,
                            windowSum / REPORT_EVERY, windowMax, double(speed), numBoxes - inactive);
                totalSum += windowSum;
                totalMax = std::max(totalMax, windowMax);
                windowSum = windowMax = 0.0;
            }
        }
        scene.m_world->markForRead();
        const int active = scene.numActive();
        scene.m_world->unmarkForRead();
        std::printf("settled: mean step %.3f ms, max step %.3f ms, mean speed over the last %d steps %.4f m/s, "
                    "lowest centre %.3f, half inactive at %d, 90%% at %d, all at %d, active at the end %d, "
                    "finite %s, reports %d\n",
                    totalSum / NUM_STEPS, totalMax, REPORT_EVERY, speedLast60 / REPORT_EVERY, double(lowest), half,
                    ninety, all, active, finite ? "yes" : "no", numReports);
        return finite && lowest > 0.45f && numReports == 0 ? 0 : 1;
    }
} // namespace

int main()
{
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);

    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    if (router == ZV_NULL || zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }
    // Every report goes through the counter, so the summary can say whether any was made.
    zvError::replaceInstance(new zvDefaultError(printReport));
    const int result = runPile();
    zvBaseSystem::quit();
    return result;
}
