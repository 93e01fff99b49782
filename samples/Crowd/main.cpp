// Crowd: four 16 m rooms in a 2 x 2 block joined by four 2 m doorways; each
// room's characters walk to distinct goals in the diagonally opposite room,
// on their shortest paths or round the rooms one way (so that a doorway's
// streams mostly run one way),
// following edge paths of their own path requests, with avoidance, at 30 Hz,
// headless. It writes a trace and a plan view; the last line, starting
// "crowd", sums the run up. --help lists the options.

#include "CrowdScene.h"

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvDefaultError.h>
#include <Common/Base/System/zvBaseSystem.h>

#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace
{
    // Every field starts at the default that applies when its option is absent. An empty trace or
    // image name switches that output off. USAGE_TEXT repeats the defaults in words, so the two
    // must be changed together.
    struct Options
    {
        int perRoom = 50;
        int steps = 3000;
        int threads = 4;
        std::string trace;
        std::string image;
        std::string route = "shortest";
        bool help = false;
    };

    // Written to standard output for --help and to standard error after a bad command line. Its
    // radius, speeds, grid spacing and time step restate defaults of zvCrowd::Settings, and its
    // ranges restate the limits in parseOptions; nothing keeps them in step automatically.
    const char* const USAGE_TEXT =
        "Usage: Crowd [options]\n"
        "\n"
        "Four 16 m rooms of unit squares in a 2 x 2 block, joined by four 2 m doorways and clustered;\n"
        "each room's characters (radius 0.35 m, desired speed 1.5 m/s, at most 2 m/s, on a 1.2 m grid)\n"
        "walk to distinct goals in the diagonally opposite room along edge paths, steps of 1/30 s,\n"
        "until all arrive within 0.5 m or the steps run out. It reads no keys.\n"
        "\n"
        "Options:\n"
        "  --per-room N   characters per room, 1 to 50 (default 50)\n"
        "  --steps N      at most N steps, 1 to 100000 (default 3000)\n"
        "  --threads N    worker threads of the path and character steps, 1 to 64 (default 4)\n"
        "  --route R      shortest: each character's shortest path, on which two streams meet head on\n"
        "                 in each doorway; round: round the rooms one way, through the goal room's\n"
        "                 doorway from the room before it, so that a doorway's streams mostly run one\n"
        "                 way (default shortest)\n"
        "  --trace FILE   write the trace to FILE (default: none): per step \"step S arrived A\n"
        "                 separation D time T\", every 30 steps a line \"positions S\" with each\n"
        "                 character's x,y\n"
        "  --image FILE   write the plan view to FILE as PNG (default: none): faces, boundary edges,\n"
        "                 each character's first path (to the goal room's doorway), tracks coloured\n"
        "                 by room of origin, starts (squares) and goals (crosses), with title, scale\n"
        "                 bar and legend\n"
        "  -h, --help     show this text and exit\n"
        "\n"
        "Output, on standard output: a line \"closest: step S, characters I and J, separation D m\" names\n"
        "the step and the pair of the minimum separation; the last line starts \"crowd\": arrivals, the\n"
        "step of the last arrival, the minimum separation (smallest centre distance minus the radius sum\n"
        "over all pairs and steps) and the mean time per AI step. The exit code is 0 when all arrived and\n"
        "the minimum separation stayed above -0.05 m.\n";

    // Accepts text only if the whole of it is one decimal integer within low..high. "12x" fails
    // because the conversion stops before the end, and empty text or a leading '+' or space fails
    // in from_chars. A number that parses but is out of range has already been stored in out when
    // false comes back, so out counts only on true.
    bool parseInt(const char* text, int& out, int low, int high)
    {
        const char* end = text + std::strlen(text);
        auto [p, ec] = std::from_chars(text, end, out);
        return ec == std::errc() && p == end && out >= low && out <= high;
    }

    // Walks the arguments once, taking a value after each option except help. On false, error
    // holds the message and o may be partly filled. A repeated option keeps its last value.
    bool parseOptions(int argc, char** argv, Options& o, std::string& error)
    {
        for (int i = 1; i < argc; ++i)
        {
            const std::string a = argv[i];
            if (a == "-h" || a == "--help")
            {
                // Parsing goes on after help, so a bad argument later on the line still ends in an
                // error instead of the help text.
                o.help = true;
                continue;
            }
            // At most one of number and text is set: the option's name picks the field its value
            // will go to, and both stay null for an unknown name. That is tested before the
            // missing value, so an unknown last argument is reported as unknown.
            int* number = a == "--per-room"  ? &o.perRoom
                          : a == "--steps"   ? &o.steps
                          : a == "--threads" ? &o.threads
                                             : ZV_NULL;
            std::string* text = a == "--trace"   ? &o.trace
                                : a == "--image" ? &o.image
                                : a == "--route" ? &o.route
                                                 : ZV_NULL;
            if (number == ZV_NULL && text == ZV_NULL)
            {
                error = a.rfind("-", 0) == 0 ? "unknown option " + a : "unexpected argument '" + a + "'";
                return false;
            }
            if (i + 1 >= argc)
            {
                error = "option " + a + " needs a value";
                return false;
            }
            // Advancing i here consumes the value, so the loop never reads it as an option;
            // "--trace --help" writes a trace to a file named "--help".
            const char* value = argv[++i];
            // The upper limit matters for the numeric options only; the lower limit is 1 for all
            // three. The 64 belongs to --threads, and is also what the text options get, where it
            // goes unused.
            const int high = a == "--per-room" ? 50 : a == "--steps" ? 100000 : 64;
            // The route is checked before it is stored, which lets run() treat anything other than
            // "round" as the shortest route.
            if (a == "--route" && std::strcmp(value, "shortest") != 0 && std::strcmp(value, "round") != 0)
            {
                error = "bad value '" + std::string(value) + "' for " + a;
                return false;
            }
            if (text != ZV_NULL)
                *text = value;
            else if (!parseInt(value, *number, 1, high))
            {
                error = "bad value '" + std::string(value) + "' for " + a;
                return false;
            }
        }
        return true;
    }

    // Counts the calls of printReport. The total appears in the closing line of run() but has no
    // part in the exit code.
    int numReports = 0;
    int printReport(const char* text, void*)
    {
        ++numReports;
        std::fputs(text, stderr);
        return 0;
    }

    /// An RGB raster of the plan, 20 pixels a metre, with a margin for the legend.
    struct Picture
    {
        // Pixels per metre. With a grid of 33 cells the picture is 33 * 20 + 2 * 40 = 740 pixels
        // square.
        static constexpr int SCALE = 20;
        static constexpr int MARGIN = 40;
        // The buffer's size is computed from m_size, so m_size must stay declared before m_rgb:
        // members are initialised in order of declaration. All bytes start at 255, which gives a
        // white background.
        Picture() : m_size(zvCrowd::GRID_SIZE * SCALE + 2 * MARGIN), m_rgb(size_t(m_size * m_size) * 3, 255) {}

        // The one place that writes to the raster. Points outside it are dropped, so lines,
        // rectangles and text may run over the border without a check of their own. c points to
        // three bytes: red, green, blue.
        void pixel(int x, int y, const unsigned char* c)
        {
            if (x < 0 || y < 0 || x >= m_size || y >= m_size)
                return;
            unsigned char* p = &m_rgb[size_t((y * m_size + x) * 3)];
            std::memcpy(p, c, 3);
        }
        int px(zvReal x) const { return MARGIN + int(std::lround(x * SCALE)); }
        // Raster rows run downwards while y in the scene runs upwards, hence the subtraction: y =
        // 0 lands on row 700 and y = 33 on row 40.
        int py(zvReal y) const { return m_size - MARGIN - int(std::lround(y * SCALE)); }
        void line(zvReal x0, zvReal y0, zvReal x1, zvReal y1, const unsigned char* c)
        {
            // Samples the line at steps shorter than one pixel along its longer axis, so no gaps
            // appear: 1 m gives n = 21 and 22 samples. The + 1 also keeps n above zero for a line
            // of no length, which would otherwise divide by zero below.
            const int n = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * SCALE) + 1;
            for (int k = 0; k <= n; ++k)
            {
                const zvReal t = zvReal(k) / zvReal(n);
                pixel(px(x0 + t * (x1 - x0)), py(y0 + t * (y1 - y0)), c);
            }
        }
        // Both corners are included, and they must be in ascending pixel order or nothing is
        // drawn. Because py() flips y, the larger scene y has to be passed as y0.
        void rect(int x0, int y0, int x1, int y1, const unsigned char* c)
        {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    pixel(x, y, c);
        }
        /// 3 x 5 block letters for the title and legend.
        void text(int x, int y, const char* s, const unsigned char* c)
        {
            // The position of a character here is its index into bits, so a new glyph must be
            // added at the same place in both. Characters not listed, lower case among them, are
            // drawn as blanks.
            static const char* const glyphs = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
            static const unsigned short bits[] = {
                0x0000, 0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79A7, 0x79A4, 0x396B, 0x5BED, 0x7497, 0x126A, 0x5BAD, 0x4927,
                0x5FED, 0x6B6D, 0x2B6A, 0x6BA4, 0x2B73, 0x6BAD, 0x388E, 0x7492, 0x5B6F, 0x5B6A, 0x5BFD, 0x5AAD, 0x5A92,
                0x72A7, 0x7B6F, 0x2C97, 0x62A7, 0x628E, 0x5BC9, 0x798E, 0x39EF, 0x7292, 0x7BEF, 0x7BCE, 0x01C0, 0x0002};
            for (int i = 0; s[i]; ++i)
            {
                const char* g = std::strchr(glyphs, s[i]);
                const unsigned short b = g ? bits[g - glyphs] : 0;
                for (int r = 0; r < 5; ++r)
                    for (int k = 0; k < 3; ++k)
                        if (b & (1 << (14 - (r * 3 + k))))
                            rect(x + i * 8 + k * 2, y + r * 2, x + i * 8 + k * 2 + 1, y + r * 2 + 1, c);
            }
        }
        // Returns true only if the file was opened, encoded and closed without an error. After a
        // failure part way, an incomplete file may remain on disk.
        bool write(const std::string& file) const
        {
            FILE* out = std::fopen(file.c_str(), "wb");
            if (!out)
                return false;
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png ? png_create_info_struct(png) : nullptr;
            bool ok = png && info;
            // libpng reports errors by jumping back to this setjmp with a non-zero value, which
            // leads into the else branch. The cleanup below therefore runs after success and
            // failure alike.
            if (ok && setjmp(png_jmpbuf(png)) == 0)
            {
                png_init_io(png, out);
                png_set_IHDR(png, info, png_uint_32(m_size), png_uint_32(m_size), 8, PNG_COLOR_TYPE_RGB,
                             PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
                png_write_info(png, info);
                for (int y = 0; y < m_size; ++y)
                    png_write_row(png, &m_rgb[size_t(y) * size_t(m_size) * 3]);
                png_write_end(png, nullptr);
            }
            else
                ok = false;
            png_destroy_write_struct(&png, &info);
            // fclose comes first in the condition so that the file is closed even when ok is
            // already false. Its result counts because buffered data may only reach the disk at
            // this point.
            return std::fclose(out) == 0 && ok;
        }

        int m_size;
        std::vector<unsigned char> m_rgb;
    };

    // Indexed by the room a character started in, 0 to 3. The legend shows the same entries as
    // ROOM 1 to ROOM 4, one higher than the index.
    const unsigned char ROOM_COLOURS[4][3] = {{200, 40, 40}, {40, 120, 200}, {40, 160, 60}, {200, 140, 20}};

    // Runs the scene to its end, then writes the picture and the summary. Returns the exit code: 0
    // if the run met both conditions, 1 if it did not or an output file could not be written. The
    // scene is a local, so it is destroyed before main() shuts the kit down.
    int run(const Options& options)
    {
        zvCrowd::Settings settings;
        settings.m_charactersPerRoom = options.perRoom;
        settings.m_threads = options.threads;
        settings.m_roundRoute = options.route == "round";
        zvCrowd::Scene scene(settings);
        const int n = scene.getNumCharacters();
        // Opened before the first step, so that a path that cannot be written ends the program
        // before any simulation time is spent.
        FILE* trace = options.trace.empty() ? nullptr : std::fopen(options.trace.c_str(), "w");
        if (!options.trace.empty() && !trace)
        {
            std::fprintf(stderr, "Could not write %s\n", options.trace.c_str());
            return 1;
        }
        // One empty track per character. The braces select the size constructor, since a number
        // does not convert implicitly to a track.
        std::vector<std::vector<std::pair<zvReal, zvReal>>> tracks{size_t(n)};
        int closestStep = 0, closestA = -1, closestB = -1;
        // The starting layout counts as step 0, so the minimum also covers the characters before
        // they move.
        zvReal minSeparation = scene.getMinSeparation(&closestA, &closestB);
        double totalTime = 0.0;
        int steps = 0, lastArrival = -1;
        for (int s = 1; s <= options.steps; ++s)
        {
            const double t = scene.step();
            totalTime += t;
            steps = s;
            int a = -1, b = -1;
            const zvReal separation = scene.getMinSeparation(&a, &b);
            // Strictly smaller, so of several equal minima the earliest step and its pair are
            // kept.
            if (separation < minSeparation)
            {
                minSeparation = separation;
                closestStep = s;
                closestA = a;
                closestB = b;
            }
            const int arrived = scene.getNumArrived();
            if (trace)
            {
                std::fprintf(trace, "step %d arrived %d separation %.4f time %.3f ms\n", s, arrived, separation,
                             t * 1e3);
                // With steps of 1/30 s this is one line of positions per simulated second. A run
                // that ends between multiples of 30 has no positions line for its last step.
                if (s % 30 == 0)
                {
                    std::fprintf(trace, "positions %d", s);
                    for (int i = 0; i < n; ++i)
                        std::fprintf(trace, " %.3f,%.3f", scene.getCharacter(i).getPosition().getComponent<0>(),
                                     scene.getCharacter(i).getPosition().getComponent<1>());
                    std::fputc('\n', trace);
                }
            }
            for (int i = 0; i < n; ++i)
                tracks[size_t(i)].emplace_back(scene.getCharacter(i).getPosition().getComponent<0>(),
                                               scene.getCharacter(i).getPosition().getComponent<1>());
            // Tested after the trace and the tracks are updated, so the final step is in both. If
            // the steps run out first, lastArrival stays -1.
            if (arrived == n)
            {
                lastArrival = s;
                break;
            }
        }
        if (trace)
            std::fclose(trace);
        // The count inside the loop is local to one pass, so it is taken again here for the
        // summary.
        const int arrived = scene.getNumArrived();

        if (!options.image.empty())
        {
            Picture p;
            const unsigned char face[3] = {232, 232, 232}, wall[3] = {0, 0, 0}, path[3] = {150, 150, 150},
                                ink[3] = {0, 0, 0};
            // The layers are painted from back to front: faces, walls, first paths, tracks, then
            // markers. A later layer covers an earlier one, so the order decides what stays
            // visible.
            for (int y = 0; y < zvCrowd::GRID_SIZE; ++y)
                for (int x = 0; x < zvCrowd::GRID_SIZE; ++x)
                    if (zvCrowd::Scene::isWalkable(x, y))
                        p.rect(p.px(zvReal(x)) + 1, p.py(zvReal(y + 1)) + 1, p.px(zvReal(x + 1)) - 1,
                               p.py(zvReal(y)) - 1, face);
            const zvaiNavMesh& mesh = scene.getMesh();
            for (int e = 0; e < mesh.getNumEdges(); ++e)
            {
                const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
                // An edge with an opposite is shared by two faces and lies inside the walkable
                // area; only those without one are drawn as walls.
                if (edge.hasOpposite())
                    continue;
                const zvVector4f& a = mesh.m_vertices[edge.m_a];
                const zvVector4f& b = mesh.m_vertices[edge.m_b];
                p.line(a.getComponent<0>(), a.getComponent<1>(), b.getComponent<0>(), b.getComponent<1>(), wall);
            }
            for (int i = 0; i < n; ++i)
            {
                const zvaiEdgePath* first = scene.getFirstPath(i);
                if (!first)
                    continue;
                // The path is drawn as a line from the start through the middle of each edge
                // crossed, so it shows the corridor and not the track walked: an edge from (4, 8)
                // to (4, 10) is crossed at (4, 9). It ends at the last edge, with no segment on to
                // the goal.
                zvReal x0 = scene.getStart(i).getComponent<0>(), y0 = scene.getStart(i).getComponent<1>();
                for (int k = 0; k < first->getNumEdges(); ++k)
                {
                    const zvaiEdgePath::Edge& e = first->getEdge(k);
                    const zvReal x1 = 0.5f * (e.m_left.getComponent<0>() + e.m_right.getComponent<0>());
                    const zvReal y1 = 0.5f * (e.m_left.getComponent<1>() + e.m_right.getComponent<1>());
                    p.line(x0, y0, x1, y1, path);
                    x0 = x1;
                    y0 = y1;
                }
            }
            for (int i = 0; i < n; ++i)
            {
                const unsigned char* c = ROOM_COLOURS[scene.getRoom(i)];
                const auto& track = tracks[size_t(i)];
                // The first entry of a track is the position after step 1, and a segment needs two
                // entries, so a track of one step draws nothing.
                for (size_t k = 1; k < track.size(); ++k)
                    p.line(track[k - 1].first, track[k - 1].second, track[k].first, track[k].second, c);
                const int sx = p.px(scene.getStart(i).getComponent<0>()),
                          sy = p.py(scene.getStart(i).getComponent<1>());
                p.rect(sx - 2, sy - 2, sx + 2, sy + 2, c);
                const int gx = p.px(scene.getGoal(i).getComponent<0>()), gy = p.py(scene.getGoal(i).getComponent<1>());
                for (int d = -3; d <= 3; ++d)
                {
                    p.pixel(gx + d, gy + d, ink);
                    p.pixel(gx + d, gy - d, ink);
                }
            }
            p.text(Picture::MARGIN, 10, "CROWD - 4 ROOMS TO THE OPPOSITE ROOM", ink);
            // Scale bar: 5 m.
            const int bar = p.m_size - Picture::MARGIN + 14;
            p.rect(Picture::MARGIN, bar, Picture::MARGIN + 5 * Picture::SCALE, bar + 2, ink);
            p.text(Picture::MARGIN + 5 * Picture::SCALE + 8, bar - 4, "5 M", ink);
            // Swatches start at columns 200, 280, 360 and 440. A label takes 12 + 6 * 8 = 60
            // pixels of the 80, and after the loop lx is 520, where the last text begins.
            int lx = Picture::MARGIN + 5 * Picture::SCALE + 60;
            const char* names[4] = {"ROOM 1", "ROOM 2", "ROOM 3", "ROOM 4"};
            for (int r = 0; r < 4; ++r, lx += 80)
            {
                p.rect(lx, bar - 3, lx + 8, bar + 5, ROOM_COLOURS[r]);
                p.text(lx + 12, bar - 4, names[r], ink);
            }
            p.text(lx, bar - 4, "GREY PATHS  X GOALS", ink);
            if (!p.write(options.image))
            {
                std::fprintf(stderr, "Could not write %s\n", options.image.c_str());
                return 1;
            }
        }

        if (closestA >= 0)
        {
            std::printf("closest: step %d, characters %d and %d, separation %.4f m\n", closestStep, closestA, closestB,
                        minSeparation);
        }
        // A negative separation is an overlap, and less than 5 cm of it is tolerated: with radii
        // of 0.35 m, centres 0.66 m apart give -0.04 and pass, while 0.64 m gives -0.06 and fails.
        const bool met = arrived == n && minSeparation > -0.05f;
        std::printf("crowd: %d of %d arrived, last at step %d, minimum separation %.4f m, mean AI step %.3f ms "
                    "over %d steps, %d kit reports, %s\n",
                    arrived, n, lastArrival, minSeparation, steps > 0 ? totalTime * 1e3 / steps : 0.0, steps,
                    numReports, met ? "met" : "not met");
        return met ? 0 : 1;
    }
} // namespace

// The command line is dealt with before the kit starts, so help and usage errors need none of it.
// Exit code 2 marks a bad command line; 1 covers a failed start and the failures of run().
int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "Crowd: %s\n%s", error.c_str(), USAGE_TEXT);
        return 2;
    }
    if (options.help)
    {
        std::fputs(USAGE_TEXT, stdout);
        return 0;
    }
    // The kit's arithmetic expects flush-to-zero and denormals-are-zero.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    // The memory system comes first because the router it returns is what zvBaseSystem::init is
    // given. It is a local of main, so it outlives run() and the quit() call.
    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    if (router == ZV_NULL || zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
    {
        std::fputs("the kit did not start\n", stderr);
        return 1;
    }
    zvError::replaceInstance(new zvDefaultError(printReport));
    const int result = run(options);
    zvBaseSystem::quit();
    return result;
}
