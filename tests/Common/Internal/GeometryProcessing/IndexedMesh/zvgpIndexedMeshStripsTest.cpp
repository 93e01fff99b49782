/*
 * Checks how buildStrips turns an indexed mesh into triangle strips, a leftover triangle list and
 * a map of triangle ids. Small hand-made meshes fix the exact output, while random grids are
 * decoded back into triangles and compared with what was appended. The last test refuses one heap
 * request after another and expects either the full result or a reported failure with nothing
 * added. Output owns the arrays a build fills, and canonical makes triangles comparable whichever
 * corner they start at.
 */
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

namespace
{
    typedef zvgpIndexedMesh::StripConfig StripConfig;

    struct Output
    {
        zvArray<zvArray<zvInt32>> m_strips;
        zvArray<zvInt32> m_leftovers;
        zvArray<zvInt32> m_map;

        ~Output()
        {
            // The inner arrays can be reached through m_strips alone, so they have to be freed
            // before it.
            for (zvArray<zvInt32>& s : m_strips)
            {
                s.clearAndDeallocate();
            }
            m_strips.clearAndDeallocate();
            m_leftovers.clearAndDeallocate();
            m_map.clearAndDeallocate();
        }
        std::vector<int> leftovers() const { return std::vector<int>(m_leftovers.begin(), m_leftovers.end()); }
        std::vector<int> strip(int i) const { return std::vector<int>(m_strips[i].begin(), m_strips[i].end()); }
    };

    // Lengths count indices, not triangles: a strip of n indices holds n - 2 triangles, so a
    // minimum of 4 asks for at least two.
    StripConfig config(int minLength, int maxLength, int searchDepth)
    {
        StripConfig c;
        c.minLength = minLength;
        c.maxLength = maxLength;
        c.searchDepth = searchDepth;
        return c;
    }

    /// A triangle as its corners rotated so the smallest comes first: winding kept.
    std::array<int, 3> canonical(int a, int b, int c)
    {
        if (b < a && b < c)
        {
            return {b, c, a};
        }
        if (c < a && c < b)
        {
            return {c, a, b};
        }
        return {a, b, c};
    }
} // namespace

TEST(zvgpIndexedMeshStrips, SmallMeshesByTable)
{
    struct Case
    {
        std::vector<std::array<int, 4>> triangles; // corners and material
        StripConfig settings;
        std::vector<std::vector<int>> strips;
        std::vector<int> leftovers;
    };
    // One triangle makes three indices, too few for a minimum of 4, so it is left over. Two linked
    // triangles of one material make the strip 0, 1, 2, 3. With different materials they are not
    // joined, and both are left over.
    const Case cases[] = {
        {{{0, 1, 2, 0}}, config(4, 65535, 0), {}, {0, 1, 2}},
        // The last of three equal candidates wins: start edge 2.
        {{{0, 1, 2, 0}}, config(3, 65535, 0), {{2, 0, 1}}, {}},
        {{{0, 1, 2, 0}, {2, 1, 3, 0}}, config(4, 65535, 0), {{0, 1, 2, 3}}, {}},
        // Equal valence keys: the quicksort swaps the two, so the older triangle comes first.
        {{{0, 1, 2, 0}, {2, 1, 3, 1}}, config(4, 65535, 0), {}, {0, 1, 2, 2, 1, 3}},
    };
    for (const Case& c : cases)
    {
        zvgpIndexedMesh mesh;
        for (size_t i = 0; i < c.triangles.size(); i++)
        {
            const auto& t = c.triangles[i];
            mesh.appendTriangle(t[0], t[1], t[2], int(i), t[3], 0);
        }
        Output out;
        // A marker standing for what the caller already had in the map; the build must add behind
        // it.
        out.m_map.pushBack(-7);
        mesh.buildStrips(out.m_strips, out.m_leftovers, out.m_map, c.settings);
        // Has to stop the test on a mismatch, because the loop below indexes the strips by the
        // expected count.
        ASSERT_EQ(out.m_strips.getSize(), int(c.strips.size()));
        for (size_t s = 0; s < c.strips.size(); s++)
        {
            EXPECT_EQ(out.strip(int(s)), c.strips[s]);
        }
        EXPECT_EQ(out.leftovers(), c.leftovers);
        // Appended to: the earlier entry stays, then one entry per triangle.
        ASSERT_EQ(out.m_map.getSize(), 1 + int(c.triangles.size()));
        EXPECT_EQ(out.m_map[0], -7);
    }

    zvgpIndexedMesh empty;
    Output out;
    empty.buildStrips(out.m_strips, out.m_leftovers, out.m_map, config(4, 65535, 0));
    EXPECT_EQ(out.m_strips.getSize() + out.m_leftovers.getSize() + out.m_map.getSize(), 0);
}

TEST(zvgpIndexedMeshStrips, EqualLimitsAssertAndStillFindTheStrip)
{
    // With both limits at 4 the build reports the bad settings but still runs. The strip 0, 1, 2,
    // 3 could only go on across edge 2-3, whereas the third triangle hangs on edge 1-3, so it
    // stays outside the strip yet still gets its map entry.
    zvgpIndexedMesh mesh;
    // A fan of three linked triangles: no strip grows beyond two triangles.
    mesh.appendTriangle(0, 1, 2, 0, 0, 0);
    mesh.appendTriangle(2, 1, 3, 1, 0, 0);
    mesh.appendTriangle(3, 1, 4, 2, 0, 0);
    Output out;
    zvTest::MessageCapture capture;
    mesh.buildStrips(out.m_strips, out.m_leftovers, out.m_map, config(4, 4, 0));
    EXPECT_TRUE(capture.hasId(0x87785));
    EXPECT_TRUE(capture.contains("maxLength must be greater than minLength"));
    ASSERT_GE(out.m_strips.getSize(), 1);
    for (const zvArray<zvInt32>& s : out.m_strips)
    {
        EXPECT_EQ(s.getSize(), 4);
    }
    EXPECT_EQ(out.m_map.getSize(), 3);
}

TEST(zvgpIndexedMeshStrips, StripsAndLeftoversGiveBackEveryTriangleOnce)
{
    for (unsigned seed = 1; seed <= 10; seed++)
    {
        // A grid of quads split along random diagonals, with random materials.
        std::mt19937 rng(seed);
        const int n = 8;
        zvgpIndexedMesh mesh;
        std::map<std::array<int, 3>, int> expected;
        int id = 0;
        for (int y = 0; y < n; y++)
        {
            for (int x = 0; x < n; x++)
            {
                // Corners of one quad in a grid with n + 1 vertices per row. For x = 2 and y = 1
                // with n = 8: a = 11, b = 12, c = 20, d = 21.
                const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                std::array<std::array<int, 3>, 2> tris;
                if (rng() & 1)
                {
                    // Both ways of splitting wind the two triangles alike, so shared edges run
                    // opposite and the triangles can be linked.
                    tris = {{{a, b, d}, {a, d, c}}};
                }
                else
                {
                    tris = {{{a, b, c}, {b, d, c}}};
                }
                for (const auto& t : tris)
                {
                    mesh.appendTriangle(t[0], t[1], t[2], id++, int(rng() % 3 == 0), 0);
                    // Counting instead of just storing lets a triangle that is given back twice
                    // show up as a difference.
                    expected[canonical(t[0], t[1], t[2])]++;
                }
            }
        }
        // The three settings run on the same mesh one after another, so a build must also cope
        // with the marks left by the one before.
        const StripConfig settings[] = {config(4, 65535, 0), config(3, 6, 2), config(5, 9, 100)};
        for (const StripConfig& s : settings)
        {
            Output out;
            mesh.buildStrips(out.m_strips, out.m_leftovers, out.m_map, s);
            std::map<std::array<int, 3>, int> got;
            for (const zvArray<zvInt32>& strip : out.m_strips)
            {
                EXPECT_GE(strip.getSize(), s.minLength);
                EXPECT_LE(strip.getSize(), s.maxLength);
                for (int j = 0; j + 2 < strip.getSize(); j++)
                {
                    // Each second triangle of a strip runs backwards, so its first two corners are
                    // swapped: in 0, 1, 2, 3 the triangles are (0,1,2) and (2,1,3).
                    got[(j & 1) ? canonical(strip[j + 1], strip[j], strip[j + 2])
                                : canonical(strip[j], strip[j + 1], strip[j + 2])]++;
                }
            }
            for (int j = 0; j + 2 < out.m_leftovers.getSize(); j += 3)
            {
                got[canonical(out.m_leftovers[j], out.m_leftovers[j + 1], out.m_leftovers[j + 2])]++;
            }
            EXPECT_EQ(got, expected);
            EXPECT_EQ(out.m_map.getSize(), 2 * n * n);
            // Sorted, the map must read 0 to 127, which means that each triangle id occurs exactly
            // once.
            std::vector<int> ids(out.m_map.begin(), out.m_map.end());
            std::sort(ids.begin(), ids.end());
            for (int i = 0; i < 2 * n * n; i++)
            {
                EXPECT_EQ(ids[i], i);
            }
            // Only strip triangles keep the strip mark.
            int marked = 0;
            for (auto* t = mesh.m_triangles.getFirst(); t; t = t->next)
            {
                marked += int((t->m_flags & 16) != 0);
            }
            // Leftovers take three indices per triangle, so dividing by 3 gives the number of
            // triangles that must be unmarked.
            EXPECT_EQ(marked, 2 * n * n - out.m_leftovers.getSize() / 3);
        }
    }
}

// Under each heap request refused in turn, the strips are the unrefused ones or, reported, none: no
// strips, no leftovers, the map as the caller had it, and no triangle left marked (a build after it
// gives the unrefused strips). A refused strip record appended its indices to the previous strip, a
// refused walk left a triangle marked and out of every list, while nothing was reported.
TEST(zvgpIndexedMeshStrips, RefusedHeapGivesTheStripsOrNone)
{
    const int n = 6;
    zvgpIndexedMesh mesh;
    for (int y = 0, id = 0; y < n; y++)
    {
        for (int x = 0; x < n; x++)
        {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            mesh.appendTriangle(a, b, d, id++, (x + y) % 4 == 0, 0);
            mesh.appendTriangle(a, d, c, id++, 0, 0);
        }
    }
    // A lone triangle is left over.
    mesh.appendTriangle(100, 101, 102, 2 * n * n, 0, 0);
    // Flattens a result into one comparable value: the strips in order, then the leftovers, then
    // the map.
    auto snapshot = [](const Output& out)
    {
        std::vector<std::vector<int>> s;
        for (int i = 0; i < out.m_strips.getSize(); i++)
            s.push_back(out.strip(i));
        s.push_back(out.leftovers());
        s.push_back(std::vector<int>(out.m_map.begin(), out.m_map.end()));
        return s;
    };
    const StripConfig settings = config(4, 6, 2);
    Output plain;
    plain.m_map.pushBack(-7);
    ASSERT_TRUE(mesh.buildStrips(plain.m_strips, plain.m_leftovers, plain.m_map, settings).isSuccess());
    const auto expected = snapshot(plain);
    // Makes sure the reference result has several strips and some leftovers; otherwise the
    // comparisons below would say little.
    ASSERT_GT(plain.m_strips.getSize(), 1);
    ASSERT_GT(plain.m_leftovers.getSize(), 0);

    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    zvMemoryAllocator& heap = router.heap();
    // Counts the builds that reported failure. If the refusing allocator had no effect, the loop
    // would end early and this would stay too low for the final check.
    int failures = 0;
    // Has no end condition of its own: refuse moves on by one request per round, until a build
    // finishes without reaching the request to be refused.
    for (int refuse = 0;; ++refuse)
    {
        zvTest::RefuseOneAllocator refuser(heap);
        refuser.m_refuse = refuse;
        zvResult result;
        {
            Output out;
            // Added before the allocator is swapped, so this request is neither refused nor
            // counted as one of the build's.
            out.m_map.pushBack(-7);
            zvTest::MessageCapture capture;
            // The refusing allocator is in place for the build alone; the real heap is back before
            // the results are looked at.
            router.setHeap(&refuser);
            result = mesh.buildStrips(out.m_strips, out.m_leftovers, out.m_map, settings);
            router.setHeap(&heap);
            if (result.isSuccess())
            {
                EXPECT_EQ(expected, snapshot(out)) << "request " << refuse;
            }
            else
            {
                EXPECT_EQ(0, out.m_strips.getSize()) << "request " << refuse;
                EXPECT_EQ(0, out.m_leftovers.getSize()) << "request " << refuse;
                EXPECT_EQ(std::vector<int>{-7}, std::vector<int>(out.m_map.begin(), out.m_map.end()));
                EXPECT_TRUE(capture.contains("out of memory")) << "request " << refuse;
            }
        }
        Output again;
        again.m_map.pushBack(-7);
        ASSERT_TRUE(mesh.buildStrips(again.m_strips, again.m_leftovers, again.m_map, settings).isSuccess());
        EXPECT_EQ(expected, snapshot(again)) << "after request " << refuse;
        failures += result.isFailure();
        // The build made no more requests than the number let through, so nothing was refused and
        // it has to have succeeded.
        if (refuser.m_count <= refuse)
        {
            EXPECT_TRUE(result.isSuccess());
            break;
        }
    }
    // Some refusals are absorbed (a doubling growth retried at the size needed); the rest fail.
    EXPECT_GT(failures, 10);
}
