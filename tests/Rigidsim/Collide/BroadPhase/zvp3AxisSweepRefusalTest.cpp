// The sweep's adds, removals and queries with each heap request refused in turn: an operation either happens
// with the answers it gives without refusals or leaves the sweep as it was, and the sweep stays whole.

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include "zvp3AxisSweepTestUtil.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <functional>
#include <vector>

using namespace zvBpTest;

namespace
{
    typedef zvArray<zvpBroadPhaseHandlePair> Pairs;

    /// A row of twelve overlapping boxes and four spare handles; arrays the operations fill have room taken
    /// beforehand, so that only the sweep's own requests are refused.
    struct Row
    {
        explicit Row(int markers) : m_sweep(makeSweep(20.0f, markers)), m_handles(16)
        {
            for (int i = 0; i < 12; i++)
            {
                add(i);
            }
            m_pairs.reserve(256);
            m_removed.reserve(256);
            m_aabbs.reserve(64);
            for (int i = 12; i < 16; i++)
            {
                m_batch.pushBack(&m_handles[size_t(i)]);
                m_batchBoxes.pushBack(boxOf(2 * (i - 12) + 1));
            }
            for (int i : {2, 3, 7, 11})
            {
                m_leaving.pushBack(&m_handles[size_t(i)]);
            }
        }
        ~Row() { m_sweep->removeReference(); }
        Row(const Row&) = delete;
        Row& operator=(const Row&) = delete;

        static zvAabb boxOf(int i)
        {
            const float x = -15.0f + 2.5f * float(i);
            return box(x, -1.0f + 0.3f * float(i % 3), -1.0f, x + 3.0f, 1.0f, 1.0f);
        }
        void add(int i)
        {
            Pairs pairs;
            m_sweep->addObject(&m_handles[size_t(i)], boxOf(i), pairs);
            m_live.push_back(&m_handles[size_t(i)]);
        }
        /// The handles the sweep holds.
        std::vector<zvpBroadPhaseHandle*> held()
        {
            std::vector<zvpBroadPhaseHandle*> out;
            for (zvpBroadPhaseHandle& h : m_handles)
            {
                if (h.m_id != 0)
                {
                    out.push_back(&h);
                }
            }
            return out;
        }
        static PairSet asSet(const Pairs& pairs)
        {
            PairSet s;
            for (const zvpBroadPhaseHandlePair& p : pairs)
            {
                s.insert(key(p.m_a, p.m_b));
            }
            return s;
        }
        /// The oracle's pairs that name one of the handles.
        PairSet pairsOf(const std::vector<zvpBroadPhaseHandle*>& handles, const std::vector<zvpBroadPhaseHandle*>& of)
        {
            PairSet out;
            for (const Key& k : oracle(*m_sweep, handles))
            {
                for (const zvpBroadPhaseHandle* h : of)
                {
                    if (k.first == h || k.second == h)
                    {
                        out.insert(k);
                    }
                }
            }
            return out;
        }

        zvp3AxisSweep* m_sweep;
        std::deque<zvpBroadPhaseHandle> m_handles;
        std::vector<zvpBroadPhaseHandle*> m_live;
        Pairs m_pairs, m_removed;
        zvArray<zvAabb> m_aabbs, m_batchBoxes;
        /// The four spare handles, added as a batch; four held ones, removed as one.
        zvArray<zvpBroadPhaseHandle*> m_batch, m_leaving;
    };

    struct Operation
    {
        const char* m_name;
        /// Runs under the refusing heap.
        std::function<void(Row&)> m_run;
        /// Checks what it did, given the handles held before and their overlaps then.
        std::function<void(Row&, const std::vector<zvpBroadPhaseHandle*>& before, const PairSet& had)> m_check;
    };

    std::vector<zvpBroadPhaseHandle*> newHandles(Row& row, int first, int count)
    {
        std::vector<zvpBroadPhaseHandle*> out;
        for (int i = first; i < first + count; i++)
        {
            out.push_back(&row.m_handles[size_t(i)]);
        }
        return out;
    }

    /// Added handles report exactly their pairs with the boxes held; a handle refused is out with no pairs.
    void checkAdded(Row& row, const std::vector<zvpBroadPhaseHandle*>& added)
    {
        std::vector<zvpBroadPhaseHandle*> in;
        for (zvpBroadPhaseHandle* h : added)
        {
            if (h->m_id != 0)
            {
                in.push_back(h);
            }
        }
        EXPECT_EQ(Row::asSet(row.m_pairs), row.pairsOf(row.held(), in));
    }

    /// Removed handles report exactly the pairs they had; a handle still held reports none.
    void checkRemoved(Row& row, const std::vector<zvpBroadPhaseHandle*>& removed, const PairSet& had)
    {
        PairSet expected;
        for (const Key& k : had)
        {
            for (const zvpBroadPhaseHandle* h : removed)
            {
                if ((k.first == h || k.second == h) && h->m_id == 0)
                {
                    expected.insert(k);
                }
            }
        }
        EXPECT_EQ(Row::asSet(row.m_removed), expected);
    }

    /// Box 3 moved onto box 8's place, past the boxes between: overlaps begin and end.
    void moveOne(Row& row)
    {
        zvpBroadPhaseHandle* moved[1] = {&row.m_handles[3]};
        const zvAabb to = Row::boxOf(8);
        row.m_sweep->updateAabbs(moved, &to, 1, row.m_pairs, row.m_removed);
    }

    /// The overlaps held before, changed by the reported ones, are the overlaps held now.
    void checkMoved(Row& row, const std::vector<zvpBroadPhaseHandle*>& before, const PairSet& had)
    {
        zvpTypedBroadPhaseDispatcher::removeDuplicates(row.m_pairs, row.m_removed);
        PairSet now = had;
        for (const Key& k : Row::asSet(row.m_removed))
        {
            EXPECT_EQ(now.erase(k), 1u);
        }
        for (const Key& k : Row::asSet(row.m_pairs))
        {
            EXPECT_TRUE(now.insert(k).second);
        }
        EXPECT_EQ(now, oracle(*row.m_sweep, before));
    }

    const std::vector<Operation>& operations()
    {
        static const std::vector<Operation> ops = {
            {"add one",
             [](Row& row) { row.m_sweep->addObject(&row.m_handles[12], Row::boxOf(5), row.m_pairs); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet&) { checkAdded(row, newHandles(row, 12, 1)); }},
            {"add a batch",
             [](Row& row) { row.m_sweep->addObjectBatch(row.m_batch, row.m_batchBoxes, row.m_pairs); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet&)
             { checkAdded(row, newHandles(row, 12, 4)); }},
            // The caller's list without room: its growth is among the requests refused.
            {"add one to an empty list",
             [](Row& row)
             {
                 Pairs().swap(row.m_pairs);
                 row.m_sweep->addObject(&row.m_handles[12], Row::boxOf(5), row.m_pairs);
             },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet&) { checkAdded(row, newHandles(row, 12, 1)); }},
            {"add a batch to an empty list",
             [](Row& row)
             {
                 Pairs().swap(row.m_pairs);
                 row.m_sweep->addObjectBatch(row.m_batch, row.m_batchBoxes, row.m_pairs);
             },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet&)
             { checkAdded(row, newHandles(row, 12, 4)); }},
            {"remove one", [](Row& row) { row.m_sweep->removeObject(&row.m_handles[6], row.m_removed); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet& had)
             { checkRemoved(row, newHandles(row, 6, 1), had); }},
            {"remove a batch",
             [](Row& row) { row.m_sweep->removeObjectBatch(row.m_leaving, row.m_removed); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet& had)
             { checkRemoved(row, std::vector<zvpBroadPhaseHandle*>(row.m_leaving.begin(), row.m_leaving.end()), had); }},
            {"remove one from an empty list",
             [](Row& row)
             {
                 Pairs().swap(row.m_removed);
                 row.m_sweep->removeObject(&row.m_handles[6], row.m_removed);
             },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet& had)
             { checkRemoved(row, newHandles(row, 6, 1), had); }},
            {"remove a batch from an empty list",
             [](Row& row)
             {
                 Pairs().swap(row.m_removed);
                 row.m_sweep->removeObjectBatch(row.m_leaving, row.m_removed);
             },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet& had)
             { checkRemoved(row, std::vector<zvpBroadPhaseHandle*>(row.m_leaving.begin(), row.m_leaving.end()), had); }},
            {"move one", [](Row& row) { moveOne(row); }, checkMoved},
            {"move one with empty lists",
             [](Row& row)
             {
                 Pairs().swap(row.m_pairs);
                 Pairs().swap(row.m_removed);
                 moveOne(row);
             },
             checkMoved},
            {"query a box",
             [](Row& row) { row.m_sweep->querySingleAabb(box(-6.0f, -0.5f, -0.5f, 1.0f, 0.5f, 0.5f), row.m_pairs); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>& before, const PairSet&)
             {
                 std::set<const zvpBroadPhaseHandle*> expected, found;
                 const zvAabb query = box(-6.0f, -0.5f, -0.5f, 1.0f, 0.5f, 0.5f);
                 for (const zvpBroadPhaseHandle* h : before)
                 {
                     zvAabb b;
                     row.m_sweep->getAabb(h, b);
                     if (overlaps(b, query))
                     {
                         expected.insert(h);
                     }
                 }
                 for (const zvpBroadPhaseHandlePair& p : row.m_pairs)
                 {
                     found.insert(p.m_b);
                 }
                 EXPECT_EQ(found, expected);
             }},
            {"query an object", [](Row& row) { row.m_sweep->queryObjectOverlaps(&row.m_handles[4], row.m_pairs); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>& before, const PairSet&)
             { EXPECT_EQ(Row::asSet(row.m_pairs), row.pairsOf(before, newHandles(row, 4, 1))); }},
            {"all boxes", [](Row& row) { row.m_sweep->getAllAabbs(row.m_aabbs); },
             [](Row& row, const std::vector<zvpBroadPhaseHandle*>&, const PairSet&)
             {
                 // The padding node's box is listed too.
                 EXPECT_EQ(row.m_aabbs.getSize(), row.m_sweep->getNumNodes() - row.m_sweep->getNumMarkers());
             }},
        };
        return ops;
    }

    /// The sweep's own check finds nothing and every held box's overlaps are the oracle's.
    void checkHeldOverlaps(Row& row)
    {
        zvTest::MessageCapture capture;
        row.m_sweep->checkConsistency();
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        const std::vector<zvpBroadPhaseHandle*> held = row.held();
        for (zvpBroadPhaseHandle* h : held)
        {
            Pairs pairs;
            row.m_sweep->queryObjectOverlaps(h, pairs);
            EXPECT_EQ(Row::asSet(pairs), row.pairsOf(held, {h}));
        }
    }

    // Each operation, on a sweep without markers (as the world's) and on one with them, under each heap
    // request refused in turn: what it reports is what it did, and afterwards every held box's overlaps are
    // the oracle's and the sweep's own check finds nothing.
    TEST(zvp3AxisSweepRefusal, OperationsHappenExactlyOrNotAtAllUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int markers : {0, 4})
            for (const Operation& op : operations())
                for (int refuse = 0; refuse < 64; ++refuse)
                {
                    SCOPED_TRACE(testing::Message() << op.m_name << ", " << markers << " markers, request " << refuse);
                    Row row(markers);
                    const std::vector<zvpBroadPhaseHandle*> before = row.held();
                    const PairSet had = oracle(*row.m_sweep, before);
                    zvTest::RefuseOneAllocator refusing(heap);
                    refusing.m_refuse = refuse;
                    {
                        zvTest::MessageCapture capture;
                        zvTest::ScopedHeap scope(refusing);
                        op.m_run(row);
                    }
                    op.m_check(row, before, had);
                    checkHeldOverlaps(row);
                    if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                        break;
                }
    }
} // namespace

namespace
{
    // A box moved across one marker and onto another, the markers' lists full so that each place it takes in
    // them asks the heap, under each request refused in turn: afterwards every held box's overlaps are the
    // oracle's and the sweep's own check finds nothing.
    TEST(zvp3AxisSweepRefusal, ABoxMovedOntoAMarkerKeepsEveryOverlapUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            Row row(4);
            for (int i = 0; i < row.m_sweep->getNumMarkers(); i++)
            {
                row.m_sweep->m_markers[i].m_overlappingObjects.optimizeCapacity(0, true);
            }
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                zvpBroadPhaseHandle* moved[1] = {&row.m_handles[0]};
                const zvAabb to = box(-1.0f, -0.5f, -0.5f, 1.0f, 0.5f, 0.5f);
                row.m_sweep->updateAabbs(moved, &to, 1, row.m_pairs, row.m_removed);
            }
            checkHeldOverlaps(row);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
} // namespace

namespace
{
    // The grid moved 12 along x carries the row's first boxes past its low edge, where they pile into the
    // edge cells and begin overlaps, under each heap request refused in turn: either every begun overlap is
    // listed, or the shift is refused as a whole (reported, no shift, every box where it was).
    TEST(zvp3AxisSweepRefusal, AShiftPilingBoxesAtTheEdgeListsEveryPairOrMovesNothing)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            Row row(0);
            const std::vector<zvpBroadPhaseHandle*> before = row.held();
            const PairSet had = oracle(*row.m_sweep, before);
            std::vector<zvAabb> boxes(before.size());
            for (size_t i = 0; i < before.size(); i++)
            {
                row.m_sweep->getAabb(before[i], boxes[i]);
            }
            // The caller's list has no room yet: its growth is among the requests refused.
            Pairs pairs;
            zvVector4f moved;
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                row.m_sweep->shiftBroadPhase(zvVector4f(12.0f, 0.0f, 0.0f), moved, pairs);
            }
            if (moved.getComponent<0>() == 0.0f)
            {
                EXPECT_TRUE(capture.hasId(0x5A17E02C));
                EXPECT_EQ(pairs.getSize(), 0);
                for (size_t i = 0; i < before.size(); i++)
                {
                    zvAabb now;
                    row.m_sweep->getAabb(before[i], now);
                    EXPECT_TRUE(now.m_min.equal(boxes[i].m_min).allAreSet() &&
                                now.m_max.equal(boxes[i].m_max).allAreSet());
                }
            }
            else
            {
                PairSet now = had;
                for (const Key& k : Row::asSet(pairs))
                {
                    EXPECT_TRUE(now.insert(k).second);
                }
                EXPECT_GT(now.size(), had.size());
                EXPECT_EQ(now, oracle(*row.m_sweep, before));
            }
            checkHeldOverlaps(row);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }

    // A sweep with markers renumbered under each heap request refused in turn: refused, it keeps its
    // numbers and says so; either way every held box's overlaps are the oracle's.
    TEST(zvp3AxisSweepRefusal, DefragmentingKeepsEveryOverlapUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (int refuse = 0; refuse < 64; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "request " << refuse);
            Row row(4);
            Pairs removed;
            row.m_sweep->removeObject(&row.m_handles[1], removed);
            row.m_sweep->removeObject(&row.m_handles[6], removed);
            std::vector<zvUint32> ids;
            for (const zvpBroadPhaseHandle& h : row.m_handles)
            {
                ids.push_back(h.m_id);
            }
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvTest::MessageCapture capture;
            {
                zvTest::ScopedHeap scope(refusing);
                row.m_sweep->defragment();
            }
            if (refusing.m_count > refuse)
            {
                EXPECT_TRUE(capture.hasId(0x5A17E02D));
                for (size_t i = 0; i < ids.size(); i++)
                {
                    EXPECT_EQ(row.m_handles[i].m_id, ids[i]);
                }
            }
            checkHeldOverlaps(row);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    }
} // namespace

namespace
{
    // A box query over the whole row and a held box's overlaps, into lists that must grow, on a sweep with
    // markers and one without, under each heap request refused in turn: each lists the oracle's every hit or
    // says it could not (a refused growth dropped hits unsaid before).
    TEST(zvp3AxisSweepRefusal, QueriesListEveryHitOrSaySoUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (const int markers : {0, 4})
        {
            int numReported = 0;
            for (int refuse = 0; refuse < 64; ++refuse)
            {
                SCOPED_TRACE(testing::Message() << markers << " markers, request " << refuse);
                Row row(markers);
                const std::vector<zvpBroadPhaseHandle*> held = row.held();
                zvpBroadPhaseHandle* const middle = &row.m_handles[5];
                Pairs inBox, ofMiddle;
                zvTest::RefuseOneAllocator refusing(heap);
                refusing.m_refuse = refuse;
                zvTest::MessageCapture capture;
                bool boxReported, middleReported;
                {
                    zvTest::ScopedHeap scope(refusing);
                    row.m_sweep->querySingleAabb(box(-19.0f, -2.0f, -2.0f, 19.0f, 2.0f, 2.0f), inBox);
                    boxReported = capture.hasId(0x5A17E1C3);
                    capture.clear();
                    row.m_sweep->queryObjectOverlaps(middle, ofMiddle);
                    middleReported = capture.hasId(0x5A17E1C3);
                }
                numReported += (boxReported ? 1 : 0) + (middleReported ? 1 : 0);
                EXPECT_EQ(inBox.getSize() != int(held.size()), boxReported);
                const PairSet expected = row.pairsOf(held, {middle});
                EXPECT_EQ(Row::asSet(ofMiddle) != expected, middleReported);
                EXPECT_EQ(ofMiddle.getSize() < int(expected.size()), middleReported);
                if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                    break;
            }
            EXPECT_GT(numReported, 1);
        }
    }
} // namespace

namespace
{
    // A ray along a row of 300 boxes, a batch of eight such rays and a box cast along it (more hits and boxes
    // than their lists hold in place), and the same across the row, each meeting a box or two of it, on a
    // sweep with markers and one without, under each heap request refused in turn and every request from one
    // on: each reports every hit it reports unrefused, in order, or says, in the cast's words, that some may
    // be missing; with one request refused, after which every list finds room, it says so exactly when one
    // is (a refused sort key or group bound was written past its list, a refused hit or box dropped unsaid,
    // the ray's node list on a sweep with markers was reported as a box query's, and a refused room for the
    // hits was reported as a loss when every hit still found room).
    TEST(zvp3AxisSweepRefusal, CastsReportEveryHitOrSaySoUnderAnyRefusal)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        const int n = 300;
        for (const int markers : {0, 4})
        {
            zvp3AxisSweep* sweep = makeSweep(20.0f, markers);
            std::deque<zvpBroadPhaseHandle> handles(n);
            for (int i = 0; i < n; i++)
            {
                Pairs pairs;
                const float x = -15.0f + 0.1f * float(i);
                sweep->addObject(&handles[size_t(i)], box(x, -0.5f, -0.5f, x + 0.06f, 0.5f, 0.5f), pairs);
            }
            for (const bool across : {false, true})
            {
                const zvVector4f from = across ? zvVector4f(0.02f, -5.0f, 0.0f) : zvVector4f(-19.0f, 0.0f, 0.0f);
                std::vector<zvVector4f> ends;
                for (int i = 0; i < 8; i++)
                    ends.push_back(across ? zvVector4f(-12.0f + 3.0f * float(i), 5.0f, 0.0f)
                                          : zvVector4f(19.0f, 0.0f, 0.0f));
                const zvVector4f to = across ? zvVector4f(0.02f, 5.0f, 0.0f) : ends[0];
                const auto cast = [&](int kind, std::vector<CastRecorder>& recs)
                {
                    recs.assign(kind == 1 ? 8 : 1, CastRecorder());
                    if (kind == 2)
                    {
                        zvpBroadPhase::zvpCastAabbInput in;
                        in.m_from = from;
                        in.m_to = to;
                        in.m_halfExtents = zvVector4f(0.01f, 0.01f, 0.01f);
                        sweep->castAabb(in, recs[0]);
                        return;
                    }
                    zvpBroadPhase::zvpCastRayInput in;
                    in.m_from = from;
                    in.m_toBase = kind == 0 ? &to : ends.data();
                    in.m_toStriding = int(sizeof(zvVector4f));
                    in.m_numCasts = int(recs.size());
                    sweep->castRay(in, recs.data(), int(sizeof(CastRecorder)));
                };
                for (int kind = 0; kind < 3; kind++)
                {
                    std::vector<CastRecorder> expected;
                    cast(kind, expected);
                    ASSERT_EQ(int(expected[0].hits.size()) == n, !across);
                    ASSERT_GT(int(expected[0].hits.size()), 0);
                    for (const bool fromOn : {false, true})
                    {
                        int numReported = 0;
                        for (int refuse = 0; refuse < 64; ++refuse)
                        {
                            SCOPED_TRACE(testing::Message()
                                         << markers << " markers, cast " << kind << (across ? " across" : " along")
                                         << (fromOn ? ", from" : ", only") << " request " << refuse);
                            std::vector<CastRecorder> recs;
                            zvTest::RefuseOneAllocator one(heap);
                            one.m_refuse = refuse;
                            zvTest::RefuseFromAllocator from(heap);
                            from.m_first = refuse;
                            zvTest::MessageCapture capture;
                            {
                                zvTest::ScopedHeap scope(fromOn ? static_cast<zvMemoryAllocator&>(from) : one);
                                cast(kind, recs);
                            }
                            const bool reported = capture.hasId(0x5A17E1C4);
                            EXPECT_FALSE(capture.hasId(0x5A17E1C3)) << capture.text();
                            numReported += reported ? 1 : 0;
                            bool same = true;
                            for (size_t r = 0; r < recs.size(); r++)
                                same = same && recs[r].hits == expected[r].hits;
                            EXPECT_TRUE(same || reported);
                            EXPECT_TRUE(fromOn || same == !reported) << capture.text();
                            if (::testing::Test::HasFailure() || (fromOn ? from.m_count : one.m_count) <= refuse)
                                break;
                        }
                        EXPECT_TRUE(!fromOn || across || numReported > 0);
                    }
                }
            }
            sweep->removeReference();
        }
    }
} // namespace
