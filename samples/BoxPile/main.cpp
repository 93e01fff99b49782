// BoxPile: a 10 x 10 x 10 pile of unit boxes dropped on a ground box and
// stepped at 60 Hz for 20 seconds, headless. Every 60 steps it prints the mean
// and largest step time, the mean box speed and the number of active boxes;
// the last line, starting "settled", sums the run up. Its options change the
// lattice, the steps, the solver's iterations, step on threads and write a
// picture; --help lists them.

#include "BoxPilePicture.h"
#include "BoxPileRoundtrip.h"
#include "BoxPileScene.h"
#include "BoxPileVdb.h"

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Thread/JobQueue/zvJobQueue.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Visualize/zvVisualDebugger.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>
#include <memory>
#include <xmmintrin.h>

namespace
{
    // The usage text, the "speed over the last 60 steps" and speedLast60 spell out 60, so a change
    // here must be carried into them too.
    constexpr int REPORT_EVERY = 60;

    // The initial values stand for options that were not given. Several are sentinels outside the
    // range parseOptions accepts, so runPile can tell "not given" from a real value: threads and
    // iterations start at 0 where the least accepted is 1, and vdbPort at -1 because 0 is a valid
    // request.
    struct Options
    {
        zvBoxPile::Lattice lattice;
        int steps = 1200;
        int threads = 0;    ///< 0: the single-threaded step
        int iterations = 0; ///< 0: the world's default
        // Empty: no picture, and runPile then skips recording the per-step history.
        std::string image;
        int vdbPort = -1;         ///< -1: not served
        int vdbWait = 0;          ///< seconds to wait for the first viewer
        std::string roundtripDir; ///< empty: no round trip
        bool help = false;
    };

    // Passed to printf as an argument for %s and never as the format, so a percent sign in it
    // would need no doubling.
    const char* const OPTIONS_TEXT =
        "Options:\n"
        "  --boxes X,Y,Z       the lattice of boxes along x, y (up) and z, each 1 to 200, at most 100000\n"
        "                      boxes (default 10,10,10)\n"
        "  --steps N           steps of 1/60 s, 1 to 1000000 (default 1200)\n"
        "  --threads N         step with the multithreaded step on N threads, 1 to 256 (default: the\n"
        "                      single-threaded step)\n"
        "  --iterations N      the solver's iterations, 1 to 100 (default 4, the world's default)\n"
        "  --image FILE        write the picture to FILE, .png or .ppm (default: no picture)\n"
        "  --vdb PORT          serve the pile to visual-debugger viewers on 127.0.0.1:PORT, 0 to 65535\n"
        "                      (0: a free port; default: not served); the first line then says\n"
        "                      \"vdb port N\"\n"
        "  --vdb-wait SECONDS  with --vdb, wait up to this long for the first viewer before stepping, 0\n"
        "                      to 3600 (default 0)\n"
        "  --roundtrip DIR     instead of the run above, save the pile (joints between its top boxes) at\n"
        "                      step 0 as DIR/BoxPile.pack, DIR/BoxPile.tag and DIR/BoxPile.xml, load each\n"
        "                      back, step it and compare the final state hashes (default: no round trip)\n"
        "  -h, --help          show this text and exit\n";

    // A printf format: its one %s takes OPTIONS_TEXT, and a literal percent sign must be written
    // twice, as in 90%%.
    const char* const USAGE_TEXT =
        "Usage: BoxPile [options]\n"
        "\n"
        "Drops a lattice of unit boxes (mass 1, 1.5 m apart, the lowest centres 1 m up) on a ground box\n"
        "and steps the world at 60 Hz, headless. It reads no keys.\n"
        "\n"
        "%s"
        "\n"
        "Output, on standard output:\n"
        "  every 60 steps a line \"step N: mean ... ms, max ... ms, mean speed ... m/s, active N\": the\n"
        "  mean and largest step time of the last 60 steps, the boxes' mean speed and active boxes;\n"
        "  last a line starting \"settled:\" with the mean and largest step time of the run, the mean\n"
        "  speed over the last 60 steps, the lowest box centre, the steps at which half, 90%% and all\n"
        "  boxes were inactive (-1: never), the active boxes at the end, whether every box stayed\n"
        "  finite and the number of kit reports. Kit reports go to standard error. The exit code is 0\n"
        "  when every box stayed finite and above the ground and the kit made no report.\n"
        "  --vdb: the server's reports are counted apart and do not change the exit code; a line\n"
        "  starting \"served:\" before the last gives the serving time per step (display calls and\n"
        "  the server's step, in thread CPU time, so that waiting for a viewer's batch is left out)\n"
        "  and its ratio to the world step, and the transforms the server dropped for viewers that\n"
        "  read too slowly (a later one moved the same box) and the viewers it cut off.\n"
        "  --roundtrip: instead of the above, a line per file and loader with the final state hash\n"
        "  (FNV-1a over every body's position, rotation and velocities), file size, save and load\n"
        "  times, a line each for the reference (a second pile never saved) and the pile's own world,\n"
        "  and a last line starting \"roundtrip\" saying whether every loaded world gave the\n"
        "  reference hash; the exit code is 0 when they all did and the kit made no report.\n"
        "  --image: the pile from the side at the last step, each box's outline coloured by the\n"
        "  step it fell asleep at, beside a plot of mean speed and active bodies per step, with\n"
        "  title, scale bar and legend.\n";

    // The whole text must be one decimal integer: from_chars skips no blanks and takes no plus
    // sign, and p == end refuses trailing characters, so "12x" and "" both fail. A number that
    // parses but lies outside low to high has already been written to out, so the caller must not
    // use out after false.
    bool parseInt(const std::string& text, int& out, int low, int high)
    {
        const char* end = text.data() + text.size();
        auto [p, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && p == end && out >= low && out <= high;
    }

    // The size test comes first because s.size() - n would wrap round for a text shorter than the
    // suffix.
    bool endsWith(const std::string& s, const char* suffix)
    {
        const std::size_t n = std::strlen(suffix);
        return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
    }

    /// False with a message on a bad, unknown or stray argument.
    bool parseOptions(int argc, char** argv, Options& options, std::string& error)
    {
        // Options are read left to right and a repeated one overwrites the earlier value. The
        // first error ends the parse.
        for (int i = 1; i < argc; ++i)
        {
            const std::string option = argv[i];
            if (option == "-h" || option == "--help")
            {
                // Returns at once, so arguments after the help option are not checked, while a
                // mistake before it is still reported.
                options.help = true;
                return true;
            }
            // Names are checked before a value is fetched, so an unknown option in last place is
            // reported as unknown and not as lacking a value. A new option must be added both here
            // and to the chain below; if it is only here, ok stays false and every value is
            // refused.
            const bool known = option == "--boxes" || option == "--steps" || option == "--threads" ||
                               option == "--iterations" || option == "--image" || option == "--vdb" ||
                               option == "--vdb-wait" || option == "--roundtrip";
            if (!known)
            {
                // rfind with position 0 can match only at the start, so this tests for a leading
                // dash.
                error = option.rfind("-", 0) == 0 ? "unknown option " + option : "unexpected argument '" + option + "'";
                return false;
            }
            if (i + 1 >= argc)
            {
                error = "option " + option + " needs a value";
                return false;
            }
            // Steps i past the value, so the loop does not read it as an option of its own.
            const std::string value = argv[++i];
            bool ok = false;
            if (option == "--boxes")
            {
                // a and b are the two commas, and b is npos when either is lacking. A third comma
                // stays in the last part, so for "1,2,3,4" parseInt gets "3,4" and refuses it.
                const std::size_t a = value.find(','), b = a == std::string::npos ? a : value.find(',', a + 1);
                zvBoxPile::Lattice& l = options.lattice;
                // The product is formed only after each factor has passed its range, so it is at
                // most 200 * 200 * 200 = 8000000 and fits an int. That lattice is then refused by
                // the limit of 100000, while 100,10,100 just passes.
                ok = b != std::string::npos && parseInt(value.substr(0, a), l.m_x, 1, 200) &&
                     parseInt(value.substr(a + 1, b - a - 1), l.m_y, 1, 200) &&
                     parseInt(value.substr(b + 1), l.m_z, 1, 200) && l.m_x * l.m_y * l.m_z <= 100000;
            }
            else if (option == "--steps")
                ok = parseInt(value, options.steps, 1, 1000000);
            else if (option == "--threads")
                ok = parseInt(value, options.threads, 1, 256);
            else if (option == "--iterations")
                ok = parseInt(value, options.iterations, 1, 100);
            else if (option == "--image")
            {
                // The suffix is checked here, before any stepping, so a long run is not spent on a
                // file name that would be refused. The comparison is case-sensitive: "pile.PNG"
                // fails.
                options.image = value;
                ok = endsWith(value, ".png") || endsWith(value, ".ppm");
            }
            else if (option == "--vdb")
                ok = parseInt(value, options.vdbPort, 0, 65535);
            else if (option == "--vdb-wait")
                ok = parseInt(value, options.vdbWait, 0, 3600);
            else if (option == "--roundtrip")
            {
                options.roundtripDir = value;
                ok = !value.empty();
            }
            if (!ok)
            {
                error = "bad value '" + value + "' for " + option;
                return false;
            }
        }
        return true;
    }

    // Global because the kit calls printReport as a plain function. Both runPile and runRoundtrip
    // return 1 when this is not 0.
    int numReports = 0;
    /// While served, the server's plain reports (its creation, accepted and lost viewers) are expected.
    bool countReportsApart = false;
    // Only printed in the "served:" line; it does not affect the exit code.
    int numServerReports = 0;

    // The callback for the kit's messages, given both to zvBaseSystem::init and to the error
    // handler that main installs. It sorts each message into one of the two counters and copies it
    // to standard error.
    int printReport(const char* text, void*)
    {
        // The severity is read from the message text itself. Only plain reports can be counted
        // apart; any other message, such as a warning or an error, goes to numReports even while
        // serving and so fails the run.
        const bool isReport = std::strstr(text, "): Report: ") != ZV_NULL || std::strstr(text, "] Report: ") != ZV_NULL;
        if (countReportsApart && isReport)
            ++numServerReports;
        else
            ++numReports;
        std::fputs(text, stderr);
        const std::size_t n = std::strlen(text);
        // Ends the line only where the message did not, so that messages do not run together. The
        // n > 0 test guards the index for an empty text.
        if (n > 0 && text[n - 1] != '\n')
            std::fputc('\n', stderr);
        return 0;
    }

    // CPU time used by the calling thread, in milliseconds. Time spent blocked does not count.
    // Only the difference between two calls on the same thread has a meaning; 1 s and 500000 ns
    // give 1000.5.
    double threadCpuMs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }

    /// The multithreaded step's job queue and the pool of the threads besides the calling one.
    class StepThreads
    {
    public:
        // n counts the calling thread, which works too: for n = 4 the queue is set up for 4
        // threads and the pool gets 3. For n = 1 there is no pool, and stepMultithreaded is handed
        // a null one.
        explicit StepThreads(int n) : m_queue(queueInfo(n))
        {
            if (n > 1)
            {
                zvCpuThreadPoolCinfo info;
                info.m_numThreads = n - 1;
                m_pool = new zvCpuThreadPool(info);
            }
        }
        ~StepThreads()
        {
            // The pool is reference counted, so it is released and not deleted. This runs before
            // m_queue is destroyed, since members go after the destructor's body.
            if (m_pool != ZV_NULL)
                m_pool->removeReference();
        }
        StepThreads(const StepThreads&) = delete;
        StepThreads& operator=(const StepThreads&) = delete;

        void step(zvpWorld* world, float deltaTime) { world->stepMultithreaded(&m_queue, m_pool, deltaTime); }

    private:
        // Static because it runs in the constructor's initializer list, before the object's
        // members exist.
        static zvJobQueueCinfo queueInfo(int n)
        {
            zvJobQueueCinfo c;
            c.m_jobQueueHwSetup.m_numCpuThreads = n;
            return c;
        }
        zvJobQueue m_queue;
        zvThreadPool* m_pool = ZV_NULL;
    };

    // Runs the save and load comparison and prints one line per load. The exit code needs both
    // matching hashes and no kit report; numReports is read only after all the loads, so reports
    // made during them count.
    int runRoundtrip(const Options& options)
    {
        const zvBoxPile::Roundtrip r = zvBoxPile::runRoundtrip(options.lattice, options.steps, options.roundtripDir);
        for (const zvBoxPile::RoundtripRun& run : r.m_runs)
        {
            if (run.m_loaded)
                std::printf("%-8s %-18s hash 0x%08X, %ld bytes, save %.2f ms, load %.2f ms\n", run.m_format.c_str(),
                            run.m_loader.c_str(), run.m_hash, run.m_fileSize, run.m_saveMs, run.m_loadMs);
            else
                std::printf("%-8s %-18s failed: %s\n", run.m_format.c_str(), run.m_loader.c_str(), run.m_error.c_str());
        }
        std::printf("reference (never saved) hash 0x%08X\n", r.m_reference);
        std::printf("own world hash 0x%08X (%s the reference)\n", r.m_ownWorld,
                    r.m_ownWorld == r.m_reference ? "equals" : "differs from");
        const bool agree = r.allAgree();
        std::printf("roundtrip: %d bodies, %d constraints, %d steps, %zu loads, hashes %s, reports %d\n", r.m_numBodies,
                    r.m_numConstraints, options.steps, r.m_runs.size(), agree ? "agree" : "differ", numReports);
        return agree && numReports == 0 ? 0 : 1;
    }

    // Steps the pile and gathers the figures for the report lines, the optional picture and the
    // closing summary. Each pass steps the world under the clock, queries it between markForRead
    // and unmarkForRead, then serves viewers, so neither the queries nor the serving enter the
    // step times. Returns the program's exit code.
    int runPile(const Options& options)
    {
        // --threads 1 also counts as threaded: the world is then built for the multithreaded step,
        // although no pool thread is started. The world's type and the step called in the loop
        // must agree, so both follow from this flag.
        const bool threaded = options.threads > 0;
        zvBoxPile::Scene scene(options.lattice,
                               threaded ? zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED
                                        : zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                               options.iterations);
        StepThreads* threads = threaded ? new StepThreads(options.threads) : ZV_NULL;
        const int numSteps = options.steps;
        // The closing averages cover the last 60 steps, or all of a shorter run.
        const int lastWindow = std::min(REPORT_EVERY, numSteps);
        const int numBoxes = int(scene.m_boxes.size());
        zvBoxPile::History history;
        // One entry per box, in the order of scene.m_boxes; -1 means awake.
        history.sleptAt.assign(scene.m_boxes.size(), -1);
        const bool keepHistory = !options.image.empty();
        // The first step at which that share of the boxes was inactive, -1 while not reached.
        // Boxes that wake later do not reset it.
        int half = -1, ninety = -1, all = -1;
        double windowSum = 0.0, windowMax = 0.0, totalSum = 0.0, totalMax = 0.0;
        double speedLast60 = 0.0;
        float lowest = 1e30f;
        bool finite = true;
        std::unique_ptr<zvBoxPile::Served> served;
        double servedSum = 0.0;
        if (options.vdbPort >= 0)
        {
            // Set before the server is created, because its creation already makes a report that
            // would otherwise fail the run.
            countReportsApart = true;
            served = std::make_unique<zvBoxPile::Served>(scene, options.vdbPort);
            std::printf("vdb port %d\n", served->port());
            // Output to a pipe is buffered, so without the flush a program that started this one
            // could not read the port while the wait below goes on.
            std::fflush(stdout);
            if (served->port() < 0)
                return 1;
            // A timeout is only noted on standard error; the run goes on without a viewer.
            if (options.vdbWait > 0 && !served->waitForViewer(options.vdbWait))
                std::fprintf(stderr, "BoxPile: no viewer within %d s\n", options.vdbWait);
        }
        // Counts from 1, so step is the number of steps done when the queries run, and step %
        // REPORT_EVERY is 0 right after a full window.
        for (int step = 1; step <= numSteps; ++step)
        {
            const auto start = std::chrono::steady_clock::now();
            if (threads)
                threads->step(scene.m_world, 1.0f / 60.0f);
            else
                scene.step();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            windowSum += ms;
            windowMax = std::max(windowMax, ms);

            // All reading of the world up to unmarkForRead belongs in this bracket, and the next
            // world step must come after it is closed.
            scene.m_world->markForRead();
            const int inactive = numBoxes - scene.numActive();
            const float speed = scene.meanSpeed();
            // The minimum over the whole run, so a box that sinks and comes back up is still
            // noticed. std::min keeps the old value when its second argument is NaN, so broken
            // positions have to be caught by the finite test instead.
            lowest = std::min(lowest, scene.lowestCentre());
            // Once false it stays false, and allFinite is no longer called.
            finite = finite && scene.allFinite();
            if (keepHistory)
            {
                for (std::size_t b = 0; b < scene.m_boxes.size(); ++b)
                {
                    int& slept = history.sleptAt[b];
                    // Awake gives -1, newly asleep gives this step, and still asleep keeps the
                    // earlier step. A box asleep at 300, awake at 400 and asleep again from 450
                    // ends with 450, the start of its last sleep.
                    slept = scene.m_boxes[b]->isActive() ? -1 : slept < 0 ? step : slept;
                }
                history.meanSpeed.push_back(speed);
                history.active.push_back(numBoxes - inactive);
            }
            scene.m_world->unmarkForRead();
            // Whole-number form of inactive / numBoxes >= 1/2, which avoids rounding: of 5 boxes,
            // 3 must be inactive.
            if (half < 0 && 2 * inactive >= numBoxes)
                half = step;
            // The same for nine tenths: of 27 boxes 25 are needed, as 10 * 25 = 250 reaches 243
            // and 10 * 24 = 240 does not.
            if (ninety < 0 && 10 * inactive >= 9 * numBoxes)
                ninety = step;
            if (all < 0 && inactive == numBoxes)
                all = step;
            // With 1200 steps this takes steps 1141 to 1200, exactly the lastWindow values that
            // the sum is later divided by.
            if (step > numSteps - lastWindow)
                speedLast60 += speed;
            if (served)
            {
                // Measured in CPU time of this thread, unlike the world step, which is measured in
                // elapsed time.
                const double before = threadCpuMs();
                served->step(step, numBoxes - inactive, speed);
                servedSum += threadCpuMs() - before;
            }
            // The window's figures move into the totals here and are cleared, so each step is
            // counted once.
            if (step % REPORT_EVERY == 0)
            {
                std::printf("step %4d: mean %.3f ms, max %.3f ms, mean speed %.4f m/s, active %d\n", step,
                            windowSum / REPORT_EVERY, windowMax, double(speed), numBoxes - inactive);
                totalSum += windowSum;
                totalMax = std::max(totalMax, windowMax);
                windowSum = windowMax = 0.0;
            }
        }
        // The steps after the last report.
        totalSum += windowSum;
        // When the step count is a multiple of REPORT_EVERY, both window values are 0 here and
        // change nothing. A run of 100 steps adds its last 40 this way, which had no report line
        // of their own.
        totalMax = std::max(totalMax, windowMax);
        // Deleting null does nothing, so the single-threaded run needs no test. The pool and queue
        // go while scene, and with it the world, still exists.
        delete threads;
        if (served)
        {
            // Must be read before the reset, after which there is no server to ask.
            const zvVisualDebugger::Statistics dropped = served->server()->getStatistics();
            served.reset();
            const double perStep = servedSum / numSteps, world = totalSum / numSteps;
            std::printf("served: %.4f ms per step, %.2f%% of the world step, server reports %d, transforms "
                        "coalesced %lld, viewers cut off %d\n",
                        perStep, world > 0.0 ? 100.0 * perStep / world : 0.0, numServerReports,
                        static_cast<long long>(dropped.m_transformsCoalesced), int(dropped.m_clientsCutOff));
        }
        scene.m_world->markForRead();
        const int active = scene.numActive();
        bool pictureOk = true;
        if (keepHistory)
        {
            char title[160];
            // snprintf cuts a title that is too long for the buffer and still terminates it. The
            // strings built by to_string live until the end of this statement, so their c_str
            // pointers hold for the call but must not be kept.
            std::snprintf(title, sizeof(title), "BoxPile, %d x %d x %d boxes, %d steps, %s%s", options.lattice.m_x,
                          options.lattice.m_y, options.lattice.m_z, numSteps,
                          threaded ? (std::to_string(options.threads) + " threads").c_str() : "single-threaded",
                          options.iterations > 0 ? (", " + std::to_string(options.iterations) + " iterations").c_str()
                                                 : "");
            // Written inside the read bracket, since it is handed the bodies themselves. A failure
            // is remembered and reported after the summary, so the figures are printed all the
            // same.
            pictureOk = zvBoxPile::writePicture(options.image, title, scene.m_boxes, history);
        }
        scene.m_world->unmarkForRead();
        std::printf("settled: mean step %.3f ms, max step %.3f ms, mean speed over the last %d steps %.4f m/s, "
                    "lowest centre %.3f, half inactive at %d, 90%% at %d, all at %d, active at the end %d, "
                    "finite %s, reports %d\n",
                    totalSum / numSteps, totalMax, lastWindow, speedLast60 / lastWindow, double(lowest), half, ninety,
                    all, active, finite ? "yes" : "no", numReports);
        if (!pictureOk)
        {
            std::fprintf(stderr, "Could not write %s\n", options.image.c_str());
            return 1;
        }
        // 0.45 lies a little under half the edge of a unit box, so a resting box may sink in
        // slightly without failing the run.
        return finite && lowest > 0.45f && numReports == 0 ? 0 : 1;
    }
} // namespace

// Exit codes: 2 for bad arguments, 1 when the kit does not start or the run fails its checks, 0
// otherwise. Arguments are handled before the kit starts, so help and usage errors need no
// shutdown.
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "BoxPile: %s\n%s", error.c_str(), OPTIONS_TEXT);
        return 2;
    }
    if (options.help)
    {
        std::printf(USAGE_TEXT, OPTIONS_TEXT);
        return 0;
    }
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);

    // The order matters: the memory system is installed, its router is made, the types are
    // registered, and only then is the base system started with that router.
    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    // The null test comes first, so init is never called without a router.
    if (router == ZV_NULL || zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }
    // Every report goes through the counter, so the summary can say whether any was made.
    zvError::replaceInstance(new zvDefaultError(printReport));
    // Both runs keep their scene in local variables, so those are destroyed before the base system
    // quits on the next line.
    const int result = options.roundtripDir.empty() ? runPile(options) : runRoundtrip(options);
    zvBaseSystem::quit();
    return result;
}
