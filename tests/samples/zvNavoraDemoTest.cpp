// The Navora demo as scripts/run runs it: the default keys and picks (one
// file each), 2,400 frames, read back from the trace; once on Navora's scene
// and once with -streaming on the streaming scene's zones.

#include "zvNavoraTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    /// A run of the demo: its switch, its script files and how many walkers its scene has.
    struct Demo
    {
        // Becomes the test's suffix in the suite and part of its trace file names, so it has to
        // hold letters, digits or underscores only.
        const char* name;
        // Pasted straight behind the program's path in the command, so a switch brings its own
        // leading space.
        const char* switches;
        const char* keys;
        const char* clicks;
        // The number of entries the trace's walkers field must reach; a change to the scene's
        // walkers has to be repeated here.
        std::size_t walkers;
    };

    // The order matters: the streaming test takes its demo as DEMOS[1].
    const Demo DEMOS[] = {{"Navora", "", ZV_NAVORA_KEYS, ZV_NAVORA_CLICKS, 3},
                          {"Streaming", " -streaming", ZV_NAVORA_STREAMING_KEYS, ZV_NAVORA_STREAMING_CLICKS, 4}};

    /// The picks of the clicks file: "x,y,mask@frame" per line, '#' starts a comment.
    std::vector<std::string> clicks(const Demo& demo)
    {
        // A file that can't be opened reads as no lines, so the result is empty and the test's
        // check for four picks catches it.
        std::ifstream in(demo.clicks);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
        {
            // Without a '#' find gives npos and substr keeps the whole line.
            std::istringstream words(line.substr(0, line.find('#')));
            std::string click;
            // Blank and comment-only lines yield no word and are skipped; anything after the first
            // word is ignored.
            if (words >> click)
            {
                out.push_back(click);
            }
        }
        return out;
    }

    // The frame a pick is made in, counted from 1: "512,384,2@100" gives 100.
    int clickFrame(const std::string& click)
    {
        return std::stoi(click.substr(click.rfind('@') + 1));
    }

    /// Runs the demo into the file; answers the exit code.
    int runDemo(const Demo& demo, const std::string& trace)
    {
        // The command goes through the shell unquoted, so the paths in it must not contain spaces.
        std::string command = std::string(ZV_NAVORA) + demo.switches + " --frames 2400 --keys " + demo.keys;
        for (const std::string& c : clicks(demo))
        {
            command += " --click " + c;
        }
        // The demo's own output is dropped; the tests read nothing but the trace and the exit
        // code.
        command += " --trace " + trace + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // A demo ended by a signal has no exit code; -1 keeps it from passing for the 0 the tests
        // ask for.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    using zvNavoraTest::lines;

    // The key=value words of a trace line. A word without '=' is skipped, the first '=' splits,
    // and a repeated key keeps its last value.
    std::map<std::string, std::string> fields(const std::string& line)
    {
        std::map<std::string, std::string> out;
        // The list of calls is cut off before the split, so nothing inside its brackets can
        // overwrite a field: "cut=3 calls=[cut=9]" keeps 3.
        std::istringstream words(line.substr(0, line.find(" calls=[")));
        for (std::string word; words >> word;)
        {
            const std::size_t eq = word.find('=');
            if (eq != std::string::npos)
            {
                out[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        return out;
    }

    // Splits and converts: "1,2.5,3" gives three floats and empty text gives none. A part that
    // doesn't start with a number, such as "none", makes stof throw, which fails the test.
    std::vector<float> numbers(const std::string& text, char separator = ',')
    {
        std::vector<float> out;
        std::stringstream in(text);
        for (std::string part; std::getline(in, part, separator);)
        {
            out.push_back(std::stof(part));
        }
        return out;
    }

    // A place in the ground plane; height plays no part in the footprint check.
    struct Point
    {
        float x, y;
    };

    /// The box's footprint seen from above: its eight corners projected (the
    /// model box (-25, -15, -15)-(25, 15, 15) scaled by 2), as a convex hull.
    std::vector<Point> footprint(const std::vector<float>& box)
    {
        const double d = 3.14159265358979323846 / 180.0;
        // A box field holds six numbers: the centre's x, y, z, then yaw, pitch and roll in
        // degrees.
        const double cy = std::cos(box[3] * d), sy = std::sin(box[3] * d);
        const double cp = std::cos(box[4] * d), sp = std::sin(box[4] * d);
        const double cr = std::cos(box[5] * d), sr = std::sin(box[5] * d);
        // The upper two rows of yaw times pitch times roll; the third would give only z, which the
        // view from above drops. At yaw 90 alone, corner (50, 30) lands at (-30, 50) from the
        // centre.
        const double m[2][3] = {{cy * cp, cy * sp * sr - sy * cr, cy * sp * cr + sy * sr},
                                {sy * cp, sy * sp * sr + cy * cr, sy * sp * cr - cy * sr}};
        std::vector<Point> corners;
        for (int i = 0; i < 8; ++i)
        {
            // The three bits of i pick the signs of the half sizes, so i = 5 is the corner (50,
            // -30, 30).
            const double l[3] = {(i & 1) ? 50.0 : -50.0, (i & 2) ? 30.0 : -30.0, (i & 4) ? 30.0 : -30.0};
            corners.push_back({float(box[0] + m[0][0] * l[0] + m[0][1] * l[1] + m[0][2] * l[2]),
                               float(box[1] + m[1][0] * l[0] + m[1][1] * l[1] + m[1][2] * l[2])});
        }
        // Monotone chain.
        std::sort(corners.begin(), corners.end(),
                  [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        // Positive when the way from o over a to b turns left.
        auto cross = [](const Point& o, const Point& a, const Point& b)
        { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
        // Room for both chains: eight points at most from the lower and seven from the upper.
        std::vector<Point> hull(16);
        std::size_t k = 0;
        for (std::size_t i = 0; i < corners.size(); ++i)
        {
            // Popping at 0 as well drops points on a line and doubles. A level box needs that, as
            // its eight corners fall in pairs onto four points.
            while (k >= 2 && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0)
            {
                --k;
            }
            hull[k++] = corners[i];
        }
        // The way back starts at the last corner but one, since the last already ends the lower
        // chain; t keeps the pops from eating into that chain.
        for (std::size_t i = corners.size() - 1, t = k + 1; i-- > 0;)
        {
            while (k >= t && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0)
            {
                --k;
            }
            hull[k++] = corners[i];
        }
        // The upper chain ends on the starting point again, so that copy goes. The hull runs
        // counter-clockwise, which distance() relies on.
        hull.resize(k - 1);
        return hull;
    }

    /// Distance from the point to the convex polygon (0 inside).
    float distance(const std::vector<Point>& hull, const Point& p)
    {
        bool inside = true;
        float best = 1e30f;
        for (std::size_t i = 0; i < hull.size(); ++i)
        {
            const Point& a = hull[i];
            const Point& b = hull[(i + 1) % hull.size()];
            const float ex = b.x - a.x, ey = b.y - a.y;
            // Inside means not to the right of any edge, which holds only for a counter-clockwise
            // hull; a point on an edge counts as inside.
            inside = inside && ex * (p.y - a.y) - ey * (p.x - a.x) >= 0.0f;
            const float len2 = ex * ex + ey * ey;
            // The foot of the perpendicular, held within the edge. For the edge (0, 0)-(100, 0)
            // and the point (130, 40), t is cut from 1.3 to 1 and the distance is hypot(30, 40) =
            // 50.
            const float t = len2 > 0.0f ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0f, 1.0f) : 0.0f;
            best = std::min(best, std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey)));
        }
        return inside ? 0.0f : best;
    }
} // namespace

class NavoraDemo : public testing::TestWithParam<Demo>
{
};

INSTANTIATE_TEST_SUITE_P(Scenes, NavoraDemo, testing::ValuesIn(DEMOS),
                         [](const testing::TestParamInfo<Demo>& info) { return std::string(info.param.name); });

TEST_P(NavoraDemo, RunsTheSameTwiceFindsEachPickedPathAtOnceReachesEachEndCutsTheMeshAndKeepsWalkersOffRestingBoxes)
{
    const Demo& demo = GetParam();
    // The process id and the demo's name keep test processes running side by side from writing to
    // the same file.
    const std::string a = testing::TempDir() + "zvNavoraDemo" + std::to_string(getpid()) + demo.name + "a.trace";
    const std::string b = testing::TempDir() + "zvNavoraDemo" + std::to_string(getpid()) + demo.name + "b.trace";
    ASSERT_EQ(runDemo(demo, a), 0);
    ASSERT_EQ(runDemo(demo, b), 0);
    const std::vector<std::string> frames = lines(a);
    // Whole lines are compared, including the calls that fields() leaves out.
    EXPECT_EQ(frames, lines(b));
    std::remove(a.c_str());
    std::remove(b.c_str());
    // Later steps index the frames by number, so a short trace has to stop the test here.
    ASSERT_EQ(frames.size(), 2400u);

    // Frames count from 1 and this list from 0: frame n is f[n - 1].
    std::vector<std::map<std::string, std::string>> f;
    for (const std::string& line : frames)
    {
        f.push_back(fields(line));
    }
    // Each pick's path is found within 2 frames of it.
    const std::vector<std::string> picks = clicks(demo);
    ASSERT_EQ(picks.size(), 4u);
    for (const std::string& pick : picks)
    {
        const int frame = clickFrame(pick);
        bool found = false;
        // A pick at frame 100 may show its path in frame 100, 101 or 102.
        for (int k = frame; k <= frame + 2 && k <= int(f.size()); ++k)
        {
            // The lookup adds an empty entry when the field is missing, which then counts as no
            // path.
            const std::string& path = f[std::size_t(k - 1)]["path"];
            found = found || (!path.empty() && path != "none");
        }
        EXPECT_TRUE(found) << pick;
    }
    // Each picked end is reached by every walker (within 60 cm) before the next pick, the last before the
    // run's end.
    for (std::size_t i = 0; i < picks.size(); ++i)
    {
        const std::string mask = picks[i].substr(0, picks[i].find('@'));
        // The mask is the last number before the '@'. Only picks whose mask ends in 2 or 4 are
        // held to an end; the others are passed over.
        if (mask.back() != '2' && mask.back() != '4')
        {
            continue;
        }
        const int from = clickFrame(picks[i]);
        // Exclusive bound: after the last pick it is 2401, so frame 2400 is still looked at.
        const int until = i + 1 < picks.size() ? clickFrame(picks[i + 1]) : int(f.size()) + 1;
        // Index from is frame from + 1, so the end is read one frame after the pick.
        const std::vector<float> end = numbers(f[std::size_t(from)]["end"]);
        ASSERT_EQ(end.size(), 3u) << picks[i];
        std::vector<float> nearest;
        for (int k = from + 1; k < until; ++k)
        {
            std::stringstream in(f[std::size_t(k - 1)]["walkers"]);
            std::size_t w = 0;
            for (std::string s; std::getline(in, s, ';'); ++w)
            {
                // Walkers are separated by ';', and the value behind each one's last comma is no
                // part of its position.
                const std::vector<float> p = numbers(s.substr(0, s.rfind(',')));
                // A walker seen for the first time starts at a huge distance, so the first real
                // one replaces it.
                nearest.resize(std::max(nearest.size(), w + 1), 1e30f);
                nearest[w] = std::min(nearest[w], std::hypot(std::hypot(p[0] - end[0], p[1] - end[1]), p[2] - end[2]));
            }
        }
        // The list is as long as the most walkers seen in one frame, so one too many fails just
        // like one too few.
        ASSERT_EQ(nearest.size(), demo.walkers) << picks[i];
        for (std::size_t w = 0; w < nearest.size(); ++w)
        {
            EXPECT_LT(nearest[w], 60.0f) << "walker " << w << " end " << picks[i] << " before frame " << until;
        }
    }
    // The boxes cut the mesh.
    EXPECT_TRUE(std::any_of(f.begin(), f.end(), [](auto& m) { return m.count("cut") && std::stoi(m.at("cut")) > 0; }));

    // No walker walks into a resting box's footprint (radius 20 less 5 cm),
    // resting meaning moved less than 1 cm over the last 30 frames.
    constexpr float limit = 15.0f;
    // Counts the comparisons, so the test can't pass because no box ever came to rest.
    int checked = 0;
    for (std::size_t t = 30; t < f.size(); ++t)
    {
        const std::vector<std::string> before = [&]
        {
            std::vector<std::string> w;
            std::stringstream in(f[t - 1]["walkers"]);
            for (std::string s; std::getline(in, s, ';');)
                w.push_back(s);
            return w;
        }();
        std::vector<std::string> now;
        {
            std::stringstream in(f[t]["walkers"]);
            for (std::string s; std::getline(in, s, ';');)
                now.push_back(s);
        }
        for (int slot = 0; slot < 20; ++slot)
        {
            const std::string key = "box" + std::to_string(slot);
            // A slot needs a box both now and 30 frames ago; one that has just appeared can't be
            // called resting yet.
            if (!f[t].count(key) || !f[t - 30].count(key))
            {
                continue;
            }
            const std::vector<float> box = numbers(f[t][key]);
            bool resting = true;
            for (std::size_t k = t - 30; k < t && resting; ++k)
            {
                const std::vector<float> old = numbers(f[k][key]);
                // Each earlier position is measured against the present one, not against its
                // neighbour, so a slow creep adds up and counts as movement.
                resting = std::hypot(std::hypot(old[0] - box[0], old[1] - box[1]), old[2] - box[2]) < 1.0f;
            }
            if (!resting)
            {
                continue;
            }
            const std::vector<Point> hull = footprint(box);
            // Walkers are matched by their place in the list; one present in only one of the two
            // frames has no step to judge.
            for (std::size_t w = 0; w < now.size() && w < before.size(); ++w)
            {
                const std::vector<float> p0 = numbers(before[w].substr(0, before[w].rfind(',')));
                const std::vector<float> p1 = numbers(now[w].substr(0, now[w].rfind(',')));
                const float d0 = distance(hull, {p0[0], p0[1]}), d1 = distance(hull, {p1[0], p1[1]});
                // Only the step across the limit fails: 16 to 14 does, while 10 to 8 passes, as
                // when a box comes to rest beside a walker. Both distances use the box's present
                // footprint.
                EXPECT_FALSE(d0 > limit && d1 <= limit)
                    << "frame " << t + 1 << " walker " << w << " box " << slot << ": " << d0 << " -> " << d1;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(NavoraStreamingDemo, TheSectionsComeAndGoByTheZonesScheduleAndNoPickFallsInZoneFourWhileItIsAway)
{
    const Demo& demo = DEMOS[1];
    const std::string trace = testing::TempDir() + "zvNavoraDemo" + std::to_string(getpid()) + "schedule.trace";
    ASSERT_EQ(runDemo(demo, trace), 0);
    const std::vector<std::string> frames = lines(trace);
    std::remove(trace.c_str());
    ASSERT_EQ(frames.size(), 2400u);
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        const int frame = int(i) + 1;
        // The first bound that fits decides, so each range ends one frame before its number:
        // section 4 is missing from frame 900 through 1499.
        const char* expected = frame < 31     ? "1"
                               : frame < 61   ? "1,2"
                               : frame < 91   ? "1,2,3"
                               : frame < 900  ? "1,2,3,4"
                               : frame < 1500 ? "1,2,3"
                                              : "1,2,3,4";
        // Stops at the first wrong frame, as a shifted schedule would otherwise report every frame
        // after it.
        ASSERT_EQ(fields(frames[i])["sections"], expected) << "frame " << frame;
    }
    for (const std::string& pick : clicks(demo))
    {
        const std::vector<float> end = numbers(fields(frames[std::size_t(clickFrame(pick))])["end"]);
        // Zone four is the quadrant where x and y are both positive.
        const bool inZoneFour = end[0] > 0.0f && end[1] > 0.0f;
        // Stricter than the schedule: a pick there must come after frame 1500, so one made before
        // 900 fails as well.
        EXPECT_TRUE(!inZoneFour || clickFrame(pick) > 1500) << pick;
    }
}
