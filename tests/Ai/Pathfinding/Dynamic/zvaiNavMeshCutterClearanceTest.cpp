/*
 * Tests how the nav mesh cutter keeps per-face and per-vertex clearance caches right after cuts.
 * Changed faces become boxes, a mediator query or a flood fill gathers the faces they reach, and
 * those caches are reset and, on request, recomputed; a third method resets every section. Several
 * tests repeat an operation while the heap refuses requests, and expect either the complete result
 * or a reported failure. One randomised test cuts and restores faces and checks links, piece
 * indices and persistent keys after the steps that change something. Worlds have two neighbouring
 * sections of four unit faces, so expected boxes and face counts can be worked out by hand.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutterHelper.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <Support/zvTimerCapture.h>

#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace
{
    typedef zvaiNavMeshCutter Cutter;
    typedef zvaiNavMeshCutterHelper Helper;

    using zvTest::TimerCapture;

    /// Every face entry and vertex value of the instance hold these bits.
    void expectAll(const zvaiNavMeshInstance& instance, zvInt16 faceBits, zvInt16 vertexBits)
    {
        for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
        {
            EXPECT_EQ(faceBits, instance.m_clearanceCache[i].getBits()) << i;
        }
        for (int v = 0; v < instance.m_globalClearanceCache.getSize(); ++v)
        {
            EXPECT_EQ(vertexBits, instance.m_globalClearanceCache[v].getBits()) << v;
        }
    }

    // Writes a marker into the face entries, so that a test can tell entries that were reset from
    // entries left alone.
    void fillFaceEntries(zvaiNavMeshInstance& instance, zvInt16 bits)
    {
        for (int i = 0; i < instance.m_clearanceCache.getSize(); ++i)
        {
            instance.m_clearanceCache[i].setBits(bits);
        }
    }

    // The z range of -1 to 1 encloses the flat sections at z 0, which leaves x, y and the layer to
    // decide what overlaps.
    zvaiCutterClearanceAabb box(float x0, float y0, float x1, float y1, zvUint32 layer = 1)
    {
        zvaiCutterClearanceAabb b;
        b.m_min.set(x0, y0, -1.0f, 0.0f);
        b.m_max.set(x1, y1, 1.0f, 0.0f);
        b.m_layer = layer;
        return b;
    }

    const zvInt16 kFaceReset = zvaiNavMeshInstance::CLEARANCE_NOT_COMPUTED;
    const zvInt16 kVertexReset = zvaiNavMeshInstance::GLOBAL_CLEARANCE_RESET;
} // namespace

TEST(zvaiNavMeshCutterClearanceTest, ResetAllInvalidatesOrRecomputesEverySection)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    zvaiNavMeshInstance* b = world.load(1);
    Cutter& cutter = *world.m_cutter;
    ASSERT_TRUE(a->hasClearanceInfo());
    fillFaceEntries(*a, 0x3F80);
    a->setGlobalVertexClearance(4, zvSimdReal(2.0f));
    zvArray<zvInt32> updated;
    // A alone is listed as updated, yet B must be reset as well: this method does not limit itself
    // to the listed sections.
    updated.pushBack(a->getRuntimeId());
    zvSetUint32 userEdgeSections;
    zvArray<zvUint32> changed;
    changed.pushBack(world.faceKey(0, 0));
    {
        TimerCapture timers;
        cutter.resetClearanceCaches(updated, userEdgeSections, changed);
        EXPECT_TRUE(timers.has("TtResetAll"));
    }
    expectAll(*a, kFaceReset, kVertexReset);
    expectAll(*b, kFaceReset, kVertexReset);

    // Recompute: boundary and blocked-edge vertices -1, the rest the mediator's clearance.
    cutter.m_recomputeClearanceAfterCutting = true;
    cutter.m_forceClearanceCalcFaceKeys.pushBack(world.faceKey(1, 1));
    // This edge touches A's centre vertex, which would otherwise be the one vertex of A to get a
    // computed clearance. Blocking it gives A and B different expected results at vertex 4.
    a->getWritableEdge(1, true)->m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    cutter.resetClearanceCaches(updated, userEdgeSections, changed);
    // The reset uses up the forced keys; left in place they would force the same faces again at
    // the next reset.
    EXPECT_TRUE(cutter.m_forceClearanceCalcFaceKeys.isEmpty());
    // A mediator made by the test supplies the expected value independently of the one the cutter
    // uses.
    zvaiDynamicNavMeshQueryMediator* mediator =
        new zvaiDynamicNavMeshQueryMediator(world.m_collection, world.m_collection->getTree(), &cutter);
    for (zvaiNavMeshInstance* s : {a, b})
    {
        for (int v = 0; v < s->getNumVertices(); ++v)
        {
            // Four faces in a square share nine vertices, and vertex 4 in the middle is the one
            // that does not lie on the border.
            const bool centre = v == 4;
            if (!centre || s == a)
            {
                EXPECT_EQ(-1.0f, s->getGlobalClearance(v)) << v;
                continue;
            }
            zvSimdReal expected;
            zvaiNavMeshTraversalUtils::calcVertexClearance(expected, *s, *mediator, v, world.m_up);
            // The cache keeps clearances in 16 bits, so the comparison allows a relative error of
            // 1/128 instead of asking for equality.
            EXPECT_NEAR(expected.getReal(), s->getGlobalClearance(v), expected.getReal() / 128.0f);
            EXPECT_GT(s->getGlobalClearance(v), 0.5f);
            EXPECT_LE(s->getGlobalClearance(v), s->m_maxGlobalClearance);
        }
    }
    mediator->removeReference();
    updated.clearAndDeallocate();
    changed.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterClearanceTest, MediatorMethodResetsOnlyFacesWithinTwiceTheCap)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    zvaiNavMeshInstance* b = world.load(1);
    Cutter& cutter = *world.m_cutter;
    cutter.m_clearanceResetMethod = Cutter::CLEARANCE_RESET_MEDIATOR;
    // Small caps keep the grown box short of B, which begins at x 2. A cap of 0.5 would already
    // touch it: 1 + 2 x 0.5 = 2.
    a->setMaxGlobalClearance(0.1f);
    b->setMaxGlobalClearance(0.2f);
    fillFaceEntries(*a, 0x3F80);
    fillFaceEntries(*b, 0x3F80);
    // No section is listed as updated, so the changed and forced faces alone decide what this
    // method resets.
    zvArray<zvInt32> updated;
    zvSetUint32 userEdgeSections;
    zvArray<zvUint32> changed;
    // A's face 0 and, through the force list, A's face 0 again: one box, grown by 2 x 0.2.
    changed.pushBack(world.faceKey(0, 0));
    cutter.m_forceClearanceCalcFaceKeys.pushBack(world.faceKey(0, 0));
    {
        TimerCapture timers;
        cutter.resetClearanceCaches(updated, userEdgeSections, changed);
        EXPECT_TRUE(timers.has("TtResetMediator"));
        EXPECT_TRUE(timers.has("Ttmediator"));
    }
    EXPECT_TRUE(cutter.m_forceClearanceCalcFaceKeys.isEmpty());
    // Box x -0.4 .. 1.4: every face of A, none of B (x >= 2).
    for (int f = 0; f < 4; ++f)
    {
        const int i = a->getFaceClearanceIndex(f);
        EXPECT_EQ(kFaceReset, a->m_clearanceCache[i].getBits()) << f;
        // B's entries must still hold the marker; a reset of the whole world would pass the check
        // on A but fail here.
        EXPECT_EQ(zvInt16(0x3F80), b->m_clearanceCache[b->getFaceClearanceIndex(f)].getBits()) << f;
    }
    updated.clearAndDeallocate();
    changed.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterClearanceTest, BoxesMergeOnlyWithinALayer)
{
    zvArray<zvaiCutterClearanceAabb> boxes;
    boxes.pushBack(box(0, 0, 1, 1, 1));
    boxes.pushBack(box(0.5f, 0, 2, 1, 2));
    boxes.pushBack(box(0.8f, 0, 3, 1, 1));
    boxes.pushBack(box(10, 0, 11, 1, 1));
    // Boxes of one layer are not brought together first: entries 0 and 2 share layer 1 and overlap
    // from x 0.8 to 1, but the entry between them has another layer, so the count stays four.
    Cutter::mergeOverlappingAabbs(boxes);
    ASSERT_EQ(4, boxes.getSize()) << "layer 2 sits between the two layer-1 boxes";

    // Here the first two entries are neighbours in layer 1 and overlap from x 0.8 to 1, so at
    // least one merge must happen. The two layer-2 boxes lie eight apart, from x 2 to 10, and stay
    // two.
    boxes.clear();
    boxes.pushBack(box(0.8f, 0, 3, 1, 1));
    boxes.pushBack(box(0, 0, 1, 1, 1));
    boxes.pushBack(box(0.5f, 0, 2, 1, 2));
    boxes.pushBack(box(10, 0, 11, 1, 2));
    boxes.pushBack(box(0, 0, 0.9f, 1, 1));
    Cutter::mergeOverlappingAabbs(boxes);
    int layerOne = 0;
    for (const zvaiCutterClearanceAabb& b : boxes)
    {
        layerOne += b.m_layer == 1 ? 1 : 0;
    }
    EXPECT_EQ(2, boxes.getSize() - layerOne) << "different layers never merge";
    // An upper bound is enough, since how many of the three layer-1 boxes join depends on the
    // order in which the entries are visited.
    EXPECT_LT(layerOne, 3);
    boxes.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterClearanceTest, FloodStopsAtAFaceMissingEveryBox)
{
    zvaiTest::TwoSectionWorld world;
    world.load(0);
    world.load(1);
    Cutter& cutter = *world.m_cutter;
    zvArray<zvaiCutterClearanceAabb> boxes;
    boxes.pushBack(box(0.1f, 0.1f, 0.9f, 0.9f));
    boxes.pushBack(box(1.1f, 1.1f, 1.9f, 1.9f)); // inside A's face 3, reachable only through faces 1 or 2
    zvArray<zvUint32> start;
    start.pushBack(world.faceKey(0, 0));
    zvSetUint32 faces;
    {
        TimerCapture timers;
        cutter.floodFillClearanceFaces(faces, start, boxes);
        EXPECT_TRUE(timers.has("Ttfloodfill"));
    }
    // Faces 1 and 2 miss both boxes, so they are neither collected nor crossed. Face 3 is left out
    // although a box lies inside it, because the fill must travel through accepted faces.
    EXPECT_EQ(1, faces.getSize());
    EXPECT_TRUE(faces.contains(world.faceKey(0, 0)));

    // Grown to touch faces 1 and 2, the fill reaches face 3 through them.
    boxes[0] = box(0.1f, 0.1f, 1.0f, 1.0f);
    // The fill adds to the set it is given, so the earlier result is removed before the count is
    // checked again.
    faces.clearAndDeallocate();
    cutter.floodFillClearanceFaces(faces, start, boxes);
    // The count is A's four faces. B stays out because the second box ends at x 1.9, short of the
    // seam at x 2.
    EXPECT_EQ(4, faces.getSize());
    EXPECT_TRUE(faces.contains(world.faceKey(0, 3)));
    faces.clearAndDeallocate();
    boxes.clearAndDeallocate();
    start.clearAndDeallocate();
}

TEST(zvaiNavMeshCutterClearanceTest, UserEdgeOnlySectionsAreCompactedAndBadSectionsSkipped)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    zvaiNavMeshInstance* b = world.load(1);
    Cutter& cutter = *world.m_cutter;
    cutter.m_clearanceResetMethod = Cutter::CLEARANCE_RESET_FLOODFILL;
    // An owned edge no face reaches, in both sections.
    for (zvaiNavMeshInstance* s : {a, b})
    {
        // Zero-initialised first, so that fields not named below have a defined value when the
        // edge is copied in.
        zvaiNavMeshInstance::AddEdgeContext orphan = {};
        orphan.m_edge.m_a = 0;
        orphan.m_edge.m_b = 1;
        orphan.m_edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        orphan.m_edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        orphan.m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
        s->appendOwnedEdges(&orphan, 1);
    }
    zvArray<zvInt32> updated;
    updated.pushBack(a->getRuntimeId());
    updated.pushBack(5000); // outside the section field: reported and skipped
    updated.pushBack(-3);
    zvSetUint32 userEdgeSections;
    // Both sections are listed here, but A is also in the updated list. Compaction is meant for
    // sections that had user edge changes alone, so B loses its orphan edge and A keeps it.
    userEdgeSections.insert(zvUint32(a->getRuntimeId()));
    userEdgeSections.insert(zvUint32(b->getRuntimeId()));
    zvArray<zvUint32> changed;
    zvTest::MessageCapture capture;
    {
        TimerCapture timers;
        cutter.resetClearanceCaches(updated, userEdgeSections, changed);
        EXPECT_TRUE(timers.has("TtResetFlood"));
        EXPECT_TRUE(timers.has("Ttcompact"));
    }
    // One report for each of the two bad ids, 5000 and -3; the valid id between them and the
    // compaction is still handled.
    EXPECT_EQ(2, capture.countId(0x149F6EFB));
    EXPECT_EQ(1, a->getNumOwnedEdges()) << "updated sections are not compacted";
    EXPECT_EQ(0, b->getNumOwnedEdges());
    userEdgeSections.clearAndDeallocate();
    updated.clearAndDeallocate();
}

namespace
{
    /// Both sections loaded and A's seam face 1 cut in two halves along y.
    struct CutSeamWorld
    {
        CutSeamWorld() : m_a(m_world.load(0)), m_b(m_world.load(1))
        {
            // The pieces cover x 1 to 2, with y 0 to 0.5 and then y 0.5 to 1, which together are
            // exactly face 1.
            for (float y0 : {0.0f, 0.5f})
            {
                const float y1 = y0 + 0.5f;
                const int piece = zvaiTest::appendPiece(
                    *m_a, {zvVector4f(1, y0, 0), zvVector4f(2, y0, 0), zvVector4f(2, y1, 0), zvVector4f(1, y1, 0)});
                zvaiTest::recordCutPiece(*m_world.m_cutter, *m_a, 1, piece);
            }
            // The appended pieces have no clearance entries yet. Resizing after both are in place
            // gives the caches room for them before a test fills or compares entries.
            zvaiNavMeshUtils::resizeClearanceCache(*m_a);
        }

        // Flattens the caches in a fixed order, A's faces, A's vertices, then the same for B.
        // Comparing two results therefore notices a changed total size as well as a changed value.
        std::vector<zvInt16> caches() const
        {
            std::vector<zvInt16> bits;
            for (const zvaiNavMeshInstance* s : {m_a, m_b})
            {
                for (int i = 0; i < s->m_clearanceCache.getSize(); ++i)
                {
                    bits.push_back(s->m_clearanceCache[i].getBits());
                }
                for (int v = 0; v < s->m_globalClearanceCache.getSize(); ++v)
                {
                    bits.push_back(s->m_globalClearanceCache[v].getBits());
                }
            }
            return bits;
        }

        // Must be declared before the two pointers: members are initialised in declaration order,
        // and both pointers come from loading sections of this world.
        zvaiTest::TwoSectionWorld m_world;
        zvaiNavMeshInstance* m_a;
        zvaiNavMeshInstance* m_b;
    };
} // namespace

// The faces whose clearance a cut reaches, gathered by the mediator and by the flood from a face of each section,
// under each heap request refused in turn: every face of the unrefused gather and success, or, said, failure (a
// refused query, piece list or set left the gather short as a success, and a refused mediator crashed).
TEST(zvaiNavMeshCutterClearanceTest, ARefusedGatherIsWholeOrFails)
{
    CutSeamWorld world;
    Cutter& cutter = *world.m_world.m_cutter;
    zvArray<zvaiCutterClearanceAabb> boxes;
    // Covers both sections, x 0 to 4 and y 0 to 2, with half a unit to spare, so that a complete
    // gather returns every face there is.
    boxes.pushBack(box(-0.5f, -0.5f, 4.5f, 2.5f, 0xFFFFFFFFu));
    zvArray<zvUint32> start;
    start.pushBack(world.m_world.faceKey(0, 0));
    start.pushBack(world.m_world.faceKey(1, 3));
    for (const bool flood : {false, true})
    {
        SCOPED_TRACE(flood ? "flood" : "mediator");
        // Gives both ways of gathering one signature. The flood needs the start faces, while the
        // mediator query works from the boxes alone.
        auto gather = [&](zvSetUint32& faces) {
            return flood ? cutter.floodFillClearanceFaces(faces, start, boxes)
                         : cutter.gatherFacesByMediator(faces, boxes);
        };
        zvSetUint32 faces;
        ASSERT_TRUE(gather(faces).isSuccess());
        std::vector<zvUint32> expected;
        // The set is a hash table, so its used slots are collected and sorted; slot order could
        // differ between two runs that hold the same faces.
        for (int i = 0; i < faces.getCapacity(); ++i)
        {
            if (faces.isSlotUsed(i))
            {
                expected.push_back(faces.m_elem[i]);
            }
        }
        std::sort(expected.begin(), expected.end());
        // Both sections give four faces each and A's cut adds two pieces. The cut face itself is
        // still counted: 4 + 4 + 2 = 10.
        ASSERT_EQ(expected.size(), 10u) << "eight faces and two pieces";
        zvResult result = ZV_SUCCESS;
        const int numRefused =
            zvTest::underEachRefusal([&] { faces.clearAndDeallocate(); }, [&] { result = gather(faces); },
                                     [&](bool refused, const zvTest::MessageCapture& capture)
                                     {
                                         const bool said = capture.hasId(0x5A1D0A0A);
                                         // Message and result must agree in both directions: a
                                         // failure is always reported, and a report always comes
                                         // with a failure. The next check adds that neither may
                                         // appear unless a request was refused.
                                         EXPECT_EQ(said, result.isFailure()) << capture.text();
                                         EXPECT_TRUE(!said || refused);
                                         if (!said)
                                         {
                                             std::vector<zvUint32> got;
                                             for (int i = 0; i < faces.getCapacity(); ++i)
                                             {
                                                 if (faces.isSlotUsed(i))
                                                 {
                                                     got.push_back(faces.m_elem[i]);
                                                 }
                                             }
                                             std::sort(got.begin(), got.end());
                                             EXPECT_EQ(expected, got);
                                         }
                                     });
        faces.clearAndDeallocate();
        // Without at least one refused request the checks above would have proved nothing about
        // refusals.
        EXPECT_GT(numRefused, 0);
    }
    boxes.clearAndDeallocate();
    start.clearAndDeallocate();
}

// The caches reset after a cut by each method, recomputed or not, under each heap request refused in turn: those of
// the unrefused reset, or every cache reset (a refused mediator crashed; resetting all, a refused mediator left the
// recomputed sections beside reset ones unsaid, and a vertex cache refused its room to grow asserted 0x77AA9C9E).
TEST(zvaiNavMeshCutterClearanceTest, ARefusedResetLeavesNoCacheStale)
{
    // The three reset methods, each with and without recomputing.
    struct Case
    {
        int method;
        bool recompute;
    } cases[] = {{Cutter::CLEARANCE_RESET_MEDIATOR, false},  {Cutter::CLEARANCE_RESET_MEDIATOR, true},
                 {Cutter::CLEARANCE_RESET_FLOODFILL, false}, {Cutter::CLEARANCE_RESET_FLOODFILL, true},
                 {Cutter::CLEARANCE_RESET_ALL, false},       {Cutter::CLEARANCE_RESET_ALL, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "method " << c.method << " recompute " << c.recompute);
        // A fresh world for each case, so that caches and settings from one method cannot affect
        // the next.
        CutSeamWorld world;
        Cutter& cutter = *world.m_world.m_cutter;
        cutter.m_clearanceResetMethod = c.method;
        cutter.m_recomputeClearanceAfterCutting = c.recompute;
        // With a cap of 0.1 a box grows by 0.2. Face 1 of A spans x 1 to 2, so its grown box
        // reaches x 2.2 and crosses the seam into B.
        world.m_a->setMaxGlobalClearance(0.1f);
        world.m_b->setMaxGlobalClearance(0.1f);
        zvArray<zvInt32> updated;
        zvSetUint32 userEdgeSections;
        zvArray<zvUint32> changed;
        changed.pushBack(world.m_world.faceKey(0, 1));
        // Puts the caches into a known used state: marked face entries, and vertex values of 0.05,
        // below the cap of 0.1. Anything a reset misses then stands out.
        auto prepare = [&]
        {
            for (zvaiNavMeshInstance* s : {world.m_a, world.m_b})
            {
                fillFaceEntries(*s, 0x3F80);
                for (int v = 0; v < s->m_globalClearanceCache.getSize(); ++v)
                {
                    s->setGlobalVertexClearance(v, zvSimdReal(0.05f));
                }
            }
            // As after a cut that added vertices: resetting all lays A's vertex cache out anew.
            if (c.method == Cutter::CLEARANCE_RESET_ALL)
            {
                world.m_a->m_globalClearanceCache.clearAndDeallocate();
            }
        };
        // Reference run with the heap granting everything; its caches are what a later attempt is
        // compared with.
        prepare();
        cutter.resetClearanceCaches(updated, userEdgeSections, changed);
        const std::vector<zvInt16> expected = world.caches();
        zvTest::underEachRefusal(
            prepare, [&] { cutter.resetClearanceCaches(updated, userEdgeSections, changed); },
            [&](bool, const zvTest::MessageCapture& capture)
            {
                // Two outcomes are accepted: the same caches as the reference run, or everything
                // reset. A mixture, with some entries still holding the old values, fails the
                // checks below.
                if (world.caches() == expected)
                {
                    return;
                }
                SCOPED_TRACE(capture.text());
                expectAll(*world.m_a, kFaceReset, kVertexReset);
                expectAll(*world.m_b, kFaceReset, kVertexReset);
            });
        changed.clearAndDeallocate();
    }
}

// A section's global clearances computed under each heap request refused in turn: the values of the unrefused run
// and success, or, said, failure with every value left not computed (a refused mediator returned unsaid); a vertex
// cache short of the vertices is said and left alone, where it asserted.
TEST(zvaiNavMeshCutterClearanceTest, GlobalClearancesOfASectionAreWholeOrSaidNotComputed)
{
    zvaiTest::TwoSectionWorld world;
    zvaiNavMeshInstance* a = world.load(0);
    world.load(1);
    const Cutter& cutter = *world.m_cutter;
    const auto values = [&]
    {
        std::vector<zvInt16> bits;
        for (int v = 0; v < a->m_globalClearanceCache.getSize(); ++v)
            bits.push_back(a->m_globalClearanceCache[v].getBits());
        return bits;
    };
    // Starts from reset values, so that a vertex the computation skipped would show up as not
    // computed.
    a->resetVertexClearances();
    ASSERT_TRUE(cutter.computeGlobalClearancesForSection(*a).isSuccess());
    const std::vector<zvInt16> expected = values();
    zvResult result = ZV_SUCCESS;
    int numSaid = 0;
    zvTest::underEachRefusal([&] { a->resetVertexClearances(); },
                             [&] { result = cutter.computeGlobalClearancesForSection(*a); },
                             [&](bool refused, const zvTest::MessageCapture& capture)
                             {
                                 const bool said = capture.hasId(0x62A79A44);
                                 numSaid += said ? 1 : 0;
                                 EXPECT_EQ(said, result.isFailure()) << capture.text();
                                 EXPECT_TRUE(!said || refused);
                                 // On failure the values computed before the refusal must be taken
                                 // back too. The face entries were not filled in this test, so
                                 // they are expected at their reset value in either kind of check.
                                 if (said)
                                     expectAll(*a, kFaceReset, kVertexReset);
                                 else
                                     EXPECT_EQ(expected, values());
                             });
    // Makes sure that at least one refusal led to the reported failure; otherwise that branch was
    // not exercised.
    EXPECT_GT(numSaid, 0);

    // One value fewer than there are vertices. The computation must refuse the whole section
    // instead of filling the part that fits.
    a->m_globalClearanceCache.setSize(a->getNumVertices() - 1);
    a->resetVertexClearances();
    zvTest::MessageCapture capture;
    EXPECT_TRUE(cutter.computeGlobalClearancesForSection(*a).isFailure());
    EXPECT_TRUE(capture.hasId(0x2BEB2578));
    EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
    // The values that do exist must still be at reset, which shows that the short cache was left
    // alone.
    expectAll(*a, kFaceReset, kVertexReset);
}

TEST(zvaiNavMeshCutterPropertyTest, SinglePieceCutsAndRestoresKeepTheBookkeeping)
{
    // Fixed seeds make a failing sequence repeatable; the messages below print the seed and step
    // needed to find it again.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
    {
        zvaiTest::TwoSectionWorld world;
        zvaiNavMeshInstance* sections[2] = {world.load(0), world.load(1)};
        Cutter& cutter = *world.m_cutter;
        zvaiStreamingCollection& collection = *world.m_collection;
        // Seams are not cut here: drop their marks so every face may be cut.
        for (zvaiNavMeshInstance* s : sections)
        {
            for (zvUint8& flag : s->m_faceFlags)
            {
                flag = 0;
            }
        }
        cutter.m_forceRecutFaceKeys.clear();
        std::mt19937 random(seed);
        std::vector<std::pair<zvaiPersistentFaceKey, int>> keys; // key, face (section * 4 + f), cut when made
        std::vector<bool> keyMadeCut;

        for (int step = 0; step < 40; ++step)
        {
            const int m = int(random() % 2);
            const int f = int(random() % 4);
            zvaiNavMeshInstance& instance = *sections[m];
            const zvaiPackedKey faceKey = world.faceKey(m, f);
            // For an original face this table holds the index of its piece, or FACE_NOT_CUT while
            // the face is whole. Pieces have entries of their own at their face index.
            zvArray<zvInt32>& magic = cutter.m_meshInfos[instance.getRuntimeId()].m_magic;
            zvTest::MessageCapture capture;
            // The state of the randomly chosen face decides the action: a visible face is cut, a
            // hidden one has already been cut and is restored.
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) == 0)
            {
                // Cut when no linked neighbour is cut: the neighbours then follow the piece.
                bool free = true;
                const zvaiNavMesh::Face& face = instance.getOriginalFace(f);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiNavMesh::Edge& edge = instance.getOriginalEdge(e);
                    // Flags of zero mean that the neighbour is whole, so the original edge still
                    // names the edge that has to be linked to the new piece.
                    free = free && (!edge.hasOpposite() || instance.getFaceFlags(edge.getOppositeFaceIndex()) == 0);
                }
                if (!free)
                {
                    // Steps that cannot cut do nothing and skip the checks, so fewer than 40
                    // operations may take place for a seed.
                    continue;
                }
                Helper::EdgeToNewFacesMap edgeMap;
                Helper::cutFaceAsSinglePiece(collection, faceKey, ZVAI_INVALID_PACKED_KEY, cutter.m_connectivityInfo,
                                             magic, edgeMap);
                for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
                {
                    const zvaiPackedKey edgeKey = world.edgeKey(m, e);
                    // An edge without an entry in the map has no new faces to connect.
                    if (edgeMap.getWithDefault(edgeKey, ZV_NULL) == ZV_NULL)
                    {
                        continue;
                    }
                    zvArray<Cutter::FaceEdgePair> pairs;
                    cutter.gatherCutEdges(edgeKey, faceKey, pairs, Cutter::GATHER_ALL_EDGES);
                    // The neighbour's edge on the other side, which stays in place while its link
                    // is moved from the hidden face to the piece.
                    const zvaiPackedKey kept = Helper::getGlobalOppositeEdgeKey(instance, instance.getOriginalEdge(e));
                    Helper::connectEdgeToSingleCutPair(collection, cutter.m_connectivityInfo, kept, edgeKey, pairs);
                    pairs.clearAndDeallocate();
                }
                Helper::clearEdgeMap(edgeMap);
            }
            else
            {
                // Restore: the piece goes, the neighbours take their saved links back.
                const int piece = magic[f];
                // Removing the piece unlinks its neighbours; the saved links then bring back theirs.
                zvArray<int> remove;
                remove.pushBack(piece);
                zvaiNavMeshUtils::removeOwnedFaces(instance, &collection, remove, true);
                remove.clearAndDeallocate();
                cutter.m_connectivityInfo.restoreOppositeEdgesOfFace(collection, faceKey);
                // Removing a face moves later faces down by one, and the table has to follow. If
                // faces 2, 0 and 3 have pieces 4, 5 and 6, restoring face 2 drops entry 4, and
                // faces 0 and 3 then point at 4 and 5.
                magic.removeAtAndCopy(piece);
                magic[f] = Cutter::FACE_NOT_CUT;
                for (int g = 0; g < instance.getNumOriginalFaces(); ++g)
                {
                    // Relies on FACE_NOT_CUT not being greater than a piece index; otherwise the
                    // entries of whole faces would be lowered as well.
                    if (magic[g] > piece)
                    {
                        --magic[g];
                    }
                }
                // Makes the face visible again, which also lets it and its neighbours be cut in
                // later steps.
                instance.m_faceFlags[f] = 0;
            }
            EXPECT_TRUE(cutter.isValid()) << seed << " " << step;
            zvaiStreamingCollection::validateCollection(collection, true, false);
            // The capture covers the operation as well as both validations, so a complaint from
            // any of them fails the step.
            EXPECT_EQ(0, capture.lines().size()) << seed << " " << step << " face " << m << "/" << f << " "
                                                 << ((instance.getFaceFlags(f) & 1) ? "cut" : "restored") << "\n"
                                                 << (capture.lines().empty() ? "" : capture.lines()[0].substr(0, 200));

            // Keys made earlier: uncut keys live while the face is whole, piece keys while it is cut.
            for (size_t k = 0; k < keys.size(); ++k)
            {
                const int km = keys[k].second / 4;
                const int kf = keys[k].second % 4;
                const bool cutNow = (sections[km]->getFaceFlags(kf) & zvaiNavMesh::FACE_HIDDEN) != 0;
                // A key resolves while its face is in the state it was made in. A key made from a
                // piece resolves again after the face has been restored and cut anew, and then
                // names the current piece; in the opposite state it gives the invalid key.
                const zvaiPackedKey expected =
                    cutNow == keyMadeCut[k]
                        ? (cutNow ? cutter.getFirstCutFaceKey(world.faceKey(km, kf)) : world.faceKey(km, kf))
                        : ZVAI_INVALID_PACKED_KEY;
                EXPECT_EQ(expected, Cutter::resolvePersistentFaceKey(&cutter, keys[k].first)) << seed << " " << step;
            }
            zvaiPersistentFaceKey key;
            const bool cutNow = (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
            Cutter::makePersistentFaceKey(&cutter, cutNow ? cutter.getFirstCutFaceKey(faceKey) : faceKey, key);
            // Section and face are packed into one number: section 1, face 2 becomes 6, and 6 / 4
            // and 6 % 4 give them back. keyMadeCut is a parallel list and must grow together with
            // this one.
            keys.push_back({key, 4 * m + f});
            keyMadeCut.push_back(cutNow);
        }
    }
}

// A reset of every cache after a cut that added vertices, with the heap refusing every request from the first, second
// ... on: the caches are laid out whole, or, said, left short, and the sweep of the vertex clearances writes nothing
// into a short cache (the reset left A's vertex cache short unsaid, and the sweep then wrote past it).
TEST(zvaiNavMeshCutterClearanceTest, AResetTheHeapRunsOutUnderSaysAShortCache)
{
    int numShort = 0;
    bool whole = false;
    // first is the number of heap requests granted before the refusals begin. It rises by one per
    // round until a run needs no more than that, which means nothing was refused.
    for (int first = 0; !whole; ++first)
    {
        SCOPED_TRACE(first);
        CutSeamWorld world;
        Cutter& cutter = *world.m_world.m_cutter;
        zvaiNavMeshInstance& a = *world.m_a;
        zvArray<zvInt32> updated;
        zvSetUint32 userEdgeSections;
        zvArray<zvUint32> changed;
        changed.pushBack(world.m_world.faceKey(0, 1));
        // With its storage gone, the vertex cache has to be laid out again from the heap, as after
        // a cut that added vertices.
        a.m_globalClearanceCache.clearAndDeallocate();
        zvTest::MessageCapture capture;
        zvTest::RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_first = first;
        {
            // Limits the refusing heap to the reset itself, so the checks that follow can allocate
            // normally.
            zvTest::ScopedHeap scope(refusing);
            cutter.resetClearanceCaches(updated, userEdgeSections, changed);
        }
        whole = refusing.m_count <= first;
        // Compares the cache with the vertex count directly, so that the expected message does not
        // depend on what the reset claims.
        const bool isShort = a.m_globalClearanceCache.getSize() != a.getNumVertices();
        numShort += isShort ? 1 : 0;
        EXPECT_EQ(isShort, capture.hasId(0x2BEB2579)) << capture.text();
        // The sweep runs with the normal heap again. A short cache is the reason left for it to
        // stop, and it must report that instead of writing.
        zvaiNavMeshTraversalUtils::calcGlobalVertexClearances(a, world.m_world.m_up);
        EXPECT_EQ(isShort, capture.hasId(0x77AA9C9F)) << capture.text();
        EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
        if (!isShort)
            for (int v = 0; v < a.getNumVertices(); ++v)
                EXPECT_LE(a.getGlobalClearance(v), a.m_maxGlobalClearance) << v;
        changed.clearAndDeallocate();
        // Stops at the first failing round; carrying on would repeat the failure, and the loop
        // might not reach its end condition.
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(numShort, 0);
}

// A cut piece of six edges appended to A, whose face starts and vertex values have their room, the caches reset by
// each method with the heap refusing every request from the first, second ... on: the face entries are laid out
// whole, or the reset says they are short (a refused room for the entries left the starts of the new piece past the
// cache's end, unsaid, and a search reading or filling its clearances goes past the cache).
TEST(zvaiNavMeshCutterClearanceTest, AResetLeavingTheFaceEntriesShortSaysSo)
{
    for (const int method : {int(Cutter::CLEARANCE_RESET_ALL), int(Cutter::CLEARANCE_RESET_FLOODFILL),
                             int(Cutter::CLEARANCE_RESET_MEDIATOR)})
    {
        SCOPED_TRACE(method);
        int numShort = 0;
        bool whole = false;
        for (int first = 0; !whole; ++first)
        {
            SCOPED_TRACE(first);
            CutSeamWorld world;
            Cutter& cutter = *world.m_world.m_cutter;
            cutter.m_clearanceResetMethod = zvUint8(method);
            zvaiNavMeshInstance& a = *world.m_a;
            // A six-cornered piece inside face 1. It needs 12 clearance entries, where a quad
            // needs 6.
            const int piece = zvaiTest::appendPiece(
                a, {zvVector4f(1.0f, 0.1f, 0), zvVector4f(1.5f, 0.05f, 0), zvVector4f(1.9f, 0.1f, 0),
                    zvVector4f(1.9f, 0.4f, 0), zvVector4f(1.5f, 0.45f, 0), zvVector4f(1.1f, 0.4f, 0)});
            // Spare room for the face starts and vertex values lets them grow without the heap, so
            // a refusal falls on the entries instead.
            ASSERT_TRUE(a.m_faceClearanceIndices.reserve(a.getNumFaces() + 8).isSuccess());
            ASSERT_TRUE(a.m_globalClearanceCache.reserveExactly(a.getNumVertices() + 8).isSuccess());
            // The entries' room as the layout before the piece left it, without the slack of its doubling.
            zvArray<zvHalf> tight;
            // Rounds the entry count up to a multiple of eight: 13 becomes (13 + 7) & ~7 = 16.
            ASSERT_TRUE(tight.reserveExactly((a.m_clearanceCache.getSize() + 7) & ~7).isSuccess());
            tight.append(a.m_clearanceCache.begin(), a.m_clearanceCache.getSize());
            // The cache takes over the tight storage, and the old, roomier block is freed through
            // the temporary.
            a.m_clearanceCache.swap(tight);
            tight.clearAndDeallocate();
            zvArray<zvInt32> updated;
            updated.pushBack(0);
            zvSetUint32 userEdgeSections;
            zvArray<zvUint32> changed;
            changed.pushBack(world.m_world.faceKey(0, piece));
            zvTest::MessageCapture capture;
            zvTest::RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_first = first;
            {
                zvTest::ScopedHeap scope(refusing);
                cutter.resetClearanceCaches(updated, userEdgeSections, changed);
            }
            whole = refusing.m_count <= first;
            // The piece was appended last, so its entries lie at the end of the layout and are the
            // first to run past a short cache.
            const int last = a.getNumFaces() - 1;
            // Short means that starts are missing, vertex values are missing, the last face has no
            // start, or its entries end past the cache. A face with n edges uses 3n - 6 entries,
            // so a piece of six edges starting at 30 needs a cache of at least 42.
            const bool isShort = a.m_faceClearanceIndices.getSize() != a.getNumFaces() ||
                                 a.m_globalClearanceCache.getSize() != a.getNumVertices() ||
                                 a.getFaceClearanceIndex(last) < 0 ||
                                 a.getFaceClearanceIndex(last) + 3 * a.getFace(last).m_numEdges - 6 >
                                     a.m_clearanceCache.getSize();
            numShort += isShort ? 1 : 0;
            EXPECT_EQ(isShort, capture.hasId(0x2BEB2579)) << capture.text();
            if (isShort && !capture.hasId(0x2BEB2579))
            {
                // A search's clearance lookup, reading the piece's entries as the layout gives them.
                zvaiSectionAccessor accessor(*world.m_world.m_collection);
                zvaiNavMeshTraversalUtils::ClearanceValue value;
                zvaiNavMeshTraversalUtils::getAngleClearance(accessor, world.m_world.faceKey(0, piece),
                                                             a.getFace(piece), zvaiNavMeshTraversalUtils::Angle(3, 4, 5),
                                                             world.m_world.m_up, zvSimdReal(1.0e6f), value);
            }
            changed.clearAndDeallocate();
            updated.clearAndDeallocate();
            // Leaves the inner loop only. The recorded failure stays set for the whole test, so a
            // later method then runs a single round.
            if (::testing::Test::HasFailure())
                break;
        }
        // Counted per method, so that each of the three has to reach the short layout at least
        // once.
        EXPECT_GT(numShort, 0);
    }
}
