/*
 * Checks what happens as phantoms enter, move through and leave a world: what listeners hear, what
 * a locked world defers, what the broadphase stores and what is reported. The tests share the
 * world, box shape and log of PhantomFixture, and the recording listeners append to that one log,
 * so the order of its strings is the order of the calls. Messages are counted through a
 * MessageCapture, which has to exist before the call it watches. The last two tests repeat an
 * operation with a different heap request refused on each pass, until a pass ends with no request
 * left to refuse.
 */
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <Support/zvpPhantomTestWorld.h>

#include "zvpPhantomTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zvTest;

namespace
{
    struct PhantomBase : PhantomFixture
    {
    };

    /// Takes p out of its world, if it is in one, and drops the test's reference.
    void letGo(zvpPhantom* p)
    {
        // The world is asked for first because a refused removal may have left p inside it, while
        // a successful one has already cleared getWorld().
        if (zvpWorld* world = p->getWorld())
            world->removePhantom(p);
        p->removeReference();
    }

    // Returns a reference to the live data, so a caller that wants to compare with an earlier
    // state must copy it before the phantom moves.
    const zvpCollidableBoundingVolumeData& volume(const zvpPhantom* p)
    {
        return p->getCollidable()->m_boundingVolumeData;
    }
} // namespace

// The listener that rejects is added first and so is asked last, which shows that the other one is
// called before any rejection exists. The rejection keeps the body out of the overlap list, yet
// taking the body away still calls both listeners, with m_wasPresent false, which the log shows as
// "-?".
TEST_F(PhantomBase, LastAddedListenerIsAskedFirstAndEveryRejectionStillHearsTheRemoval)
{
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -1, -1, 1, 1, 1));
    RecordingOverlapListener first(m_log, "first", true), second(m_log, "second");
    p->addPhantomOverlapListener(&first);
    p->addPhantomOverlapListener(&second);

    StaticBody* body = m_world.addBox(m_box, zvVector4f(0.5f, 0, 0));
    EXPECT_EQ(m_log, (std::vector<std::string>{"second+", "first+"}));
    EXPECT_FALSE(p->isOverlappingCollidableAdded(&body->m_collidable));
    EXPECT_TRUE(p->getOverlappingCollidables().isEmpty());

    m_log.clear();
    m_world.removeBody(body);
    EXPECT_EQ(m_log, (std::vector<std::string>{"second-?", "first-?"}));
}

// A listener added twice is reported but still stored twice, and removing one that was never added
// is reported and leaves the arrays as they were.
TEST_F(PhantomBase, ListenerArraysReportDuplicatesAndUnknownRemovals)
{
    zvpAabbPhantom p(box(0, 0, 0, 1, 1, 1));
    p.markForWrite();
    RecordingOverlapListener overlap(m_log, "o"), other(m_log, "x");
    RecordingPhantomListener life(m_log, "l"), otherLife(m_log, "y");
    {
        MessageCapture cap;
        p.addPhantomOverlapListener(&overlap);
        p.addPhantomOverlapListener(&overlap);
        p.addPhantomListener(&life);
        p.addPhantomListener(&life);
        EXPECT_TRUE(cap.hasId(0x5d027d23));
        EXPECT_TRUE(cap.hasId(0x782c270a));
    }
    EXPECT_EQ(p.getPhantomOverlapListeners().getSize(), 2);
    EXPECT_EQ(p.getPhantomListeners().getSize(), 2);
    {
        MessageCapture cap;
        p.removePhantomOverlapListener(&other);
        p.removePhantomListener(&otherLife);
        EXPECT_TRUE(cap.hasId(0x5478016a));
        EXPECT_TRUE(cap.hasId(0x5b2f9aa5));
    }
    EXPECT_EQ(p.getPhantomOverlapListeners().getSize(), 2);
    EXPECT_EQ(p.getPhantomListeners().getSize(), 2);
    // One removal is needed for each of the two entries. life is declared after p and so is
    // destroyed before it, and a dying phantom calls phantomDeletedCallback on the listeners it
    // still has.
    p.removePhantomListener(&life);
    p.removePhantomListener(&life);
}

// The body spans x from 4.5 to 5.5, so the phantom overlaps it only after moving to the box from 4
// to 6. While the world is locked the move is one queued operation, and both the stored volume and
// the overlap list stay as they were.
TEST_F(PhantomBase, BroadPhaseUpdateWaitsForTheUnlockThenStoresTheBoxWithoutExpansion)
{
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -1, -1, 1, 1, 1));
    StaticBody* body = m_world.addBox(m_box, zvVector4f(5, 0, 0));
    // This has to be a copy: a reference to the live volume would be compared with itself below
    // and could not show a change.
    const zvpCollidableBoundingVolumeData before = volume(p);

    m_world->lockCriticalOperations();
    const zvAabb moved = box(4, -1, -1, 6, 1, 1);
    p->setAabb(moved);
    ASSERT_EQ(m_world->m_pendingOperations->m_pending.getSize(), 1);
    EXPECT_EQ(m_world->m_pendingOperations->m_pending[0].m_type, zvpWorldOperation::UPDATE_PHANTOM_BROAD_PHASE);
    EXPECT_EQ(volume(p).m_min[0], before.m_min[0]);
    EXPECT_FALSE(p->isOverlappingCollidableAdded(&body->m_collidable));

    m_world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_TRUE(m_world->m_pendingOperations->m_pending.isEmpty());
    EXPECT_TRUE(p->isOverlappingCollidableAdded(&body->m_collidable));
    zvAabbUint32 expected;
    // The expected integers come from the same encoder with the same box given twice, so the
    // stored minimum and maximum can be compared exactly, without a tolerance.
    zvpEntityAabbUtil::encodeAabbs(m_world.m_input.m_aabb32Info, moved, moved, expected);
    const zvpCollidableBoundingVolumeData& v = volume(p);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(v.m_min[i], expected.m_min[i]);
        EXPECT_EQ(v.m_max[i], expected.m_max[i]);
        EXPECT_EQ(v.m_expansionMin[i], 0);
        EXPECT_EQ(v.m_expansionMax[i], 0);
    }
    EXPECT_EQ(v.m_expansionShift, 0);
}

// With no broadphase to update, setAabb leaves the bounding volume invalid and the broadphase id
// at 0, the value that stands for being in no broadphase.
TEST_F(PhantomBase, BroadPhaseUpdateOutsideAWorldDoesNothing)
{
    zvpAabbPhantom p(box(0, 0, 0, 1, 1, 1));
    p.markForWrite();
    p.setAabb(box(2, 2, 2, 3, 3, 3));
    EXPECT_FALSE(volume(&p).isValid());
    EXPECT_EQ(p.getCollidable()->getBroadPhaseHandle()->m_id, 0u);
}

TEST_F(PhantomBase, ManyNewPairsWarnOncePerProcess)
{
    // The warning is given once per process, so it is enabled again here; otherwise the count
    // would depend on which tests ran earlier.
    zvError::getInstancePtr()->setEnabled(0x38d14fb1, true);
    // The boxes at x = 10, 12 and 14 span 9.5 to 14.5, so a move to the box from 9 to 15 makes
    // three new pairs where the world is set for one.
    m_world->m_broadPhaseUpdateSize = 1;
    for (int i = 0; i < 3; i++)
        m_world.addBox(m_box, zvVector4f(10.0f + 2 * float(i), 0, 0));
    zvpAabbPhantom* p = addAabbPhantom(box(-1, -1, -1, 1, 1, 1));
    MessageCapture cap;
    // Moving in, out and in again makes the three new pairs twice. The message must still come
    // once, and all three overlaps must be kept although they exceed the size set above.
    p->setAabb(box(9, -1, -1, 15, 1, 1));
    p->setAabb(box(-1, -1, -1, 1, 1, 1));
    p->setAabb(box(9, -1, -1, 15, 1, 1));
    EXPECT_EQ(cap.countId(0x38d14fb1), 1);
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 3);
}

// An array with a listener in it is named in the warning and left alone, so the listener stays
// registered.
TEST_F(PhantomBase, DeallocatingArraysInUseWarnsAndKeepsThem)
{
    zvpAabbPhantom p(box(0, 0, 0, 1, 1, 1));
    p.markForWrite();
    RecordingOverlapListener overlap(m_log, "o");
    p.addPhantomOverlapListener(&overlap);
    MessageCapture cap;
    p.deallocateInternalArrays();
    EXPECT_TRUE(cap.hasId(0x234f224e));
    EXPECT_TRUE(cap.contains("has non-zero m_overlapListeners array."));
    EXPECT_EQ(p.getPhantomOverlapListeners().getSize(), 1);
}

// In both the add and the remove, the world's listener is told before the phantom's own. Only the
// phantom's own listener hears the deletion, since the phantom has left the world by then.
TEST_F(PhantomBase, WorldAndPhantomListenersHearTheLifeCycle)
{
    RecordingPhantomListener worldListener(m_log, "world"), own(m_log, "own");
    m_world->addPhantomListener(&worldListener);
    zvpAabbPhantom* p = newPhantom<zvpAabbPhantom>(box(0, 0, 0, 1, 1, 1));
    p->addPhantomListener(&own);

    // Queued while locked, added on the unlock.
    m_world->lockCriticalOperations();
    // A null result here means that the add was queued, not refused; the test's own reference is
    // still held while the phantom waits.
    EXPECT_EQ(m_world->addPhantom(p), nullptr);
    EXPECT_EQ(p->getWorld(), nullptr);
    m_world->unlockAndAttemptToExecutePendingOperations();
    EXPECT_EQ(p->getWorld(), m_world.world());
    EXPECT_EQ(m_world->m_phantoms.indexOf(p), 0);

    EXPECT_EQ(m_world->removePhantom(p), zvpWorld::DONE);
    EXPECT_TRUE(m_world->m_phantoms.isEmpty());
    // This is the last reference once the world has let go, so the phantom dies here and logs "own
    // deleted" before the comparison below.
    p->removeReference();
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"world added", "own added", "world removed", "own removed", "own deleted"}));
    m_world->removePhantomListener(&worldListener);
}

// Adding null, removing null and removing a phantom that is in no world each return after a
// report, and three different ids are expected.
TEST_F(PhantomBase, WorldRefusesNullAndForeignPhantoms)
{
    zvpAabbPhantom p(box(0, 0, 0, 1, 1, 1));
    p.markForWrite();
    MessageCapture cap;
    EXPECT_EQ(m_world->addPhantom(nullptr), nullptr);
    m_world->removePhantom(nullptr);
    m_world->removePhantom(&p);
    EXPECT_TRUE(cap.hasId(0x13C74A8E));
    EXPECT_TRUE(cap.hasId(0x13C74A8F));
    EXPECT_TRUE(cap.hasId(0x627789E0));
}

// Phantoms over a row of three static boxes, the world's pair lists with room for one pair, removed alone (over
// the row), two as a batch (one over two boxes, one over the third) or one given a box's shape in place of one
// as wide as the row, under each heap request refused in turn: a phantom is in the world and the broadphase
// with the overlaps of its shape, or out of both, the listeners hear one removal for each phantom that left,
// and a changed shape is the new one or, reported, the old one.
TEST_F(PhantomBase, ARefusedRemovalOrShapeChangeLeavesEachPhantomInBothOrNeither)
{
    // Every phantom set below has three overlaps in all, more than this one pair, so the lists
    // have to grow during the operation and ask the heap for room.
    m_world->m_broadPhaseQuerySize = 1;
    for (int i = 0; i < 3; i++)
        m_world.addBox(m_box, zvVector4f(1.5f * float(i), 0, 0));
    // Centred at x = 1.5, this shape spans -1 to 4 and covers all three boxes, while m_box in the
    // same place spans 1 to 2 and meets only the middle one.
    zvpBoxShape* wide = new zvpBoxShape(zvVector4f(2.5f, 0.5f, 0.5f));
    RecordingPhantomListener listener(m_log, "world");
    m_world->addPhantomListener(&listener);
    zvTransformf middle;
    middle.setIdentity();
    middle.setTranslation(zvVector4f(1.5f, 0, 0));
    // Counted before any phantom exists, so that later counts can be split into bodies and
    // phantoms.
    const int numBodies = m_world->m_broadPhase->getNumObjects();
    // The two phantom classes keep their overlaps in different lists, so the type decides the
    // cast.
    const auto overlaps = [](const zvpPhantom* p)
    {
        return p->getPhantomType() == ZV_PHANTOM_AABB
                   ? static_cast<const zvpAabbPhantom*>(p)->getOverlappingCollidables().getSize()
                   : static_cast<const zvpSimpleShapePhantom*>(p)->getCollisionDetails().getSize();
    };
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const std::string kind : {"alone", "batch", "shape"})
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << kind << ", request " << refuse);
            std::vector<zvpPhantom*> phantoms;
            if (kind == "shape")
                phantoms.push_back(newPhantom<zvpSimpleShapePhantom>(wide, middle));
            else if (kind == "batch")
            {
                // The boxes span -0.5 to 0.5, 1 to 2 and 2.5 to 3.5, so this phantom, ending at 2,
                // takes two and the next one, starting at 2.5, takes the third.
                phantoms.push_back(newPhantom<zvpAabbPhantom>(box(-1, -1, -1, 2, 1, 1)));
                phantoms.push_back(newPhantom<zvpAabbPhantom>(box(2.5f, -1, -1, 4, 1, 1)));
            }
            else
                phantoms.push_back(newPhantom<zvpAabbPhantom>(box(-1, -1, -1, 4, 1, 1)));
            std::vector<int> had;
            for (zvpPhantom* p : phantoms)
                m_world->addPhantom(p);
            for (zvpPhantom* p : phantoms)
                had.push_back(overlaps(p));
            ASSERT_EQ(had, (kind == "batch" ? std::vector<int>{2, 1} : std::vector<int>{3}));
            // Drops the "world added" entries of the setup and anything logged by the previous
            // pass, so the counts below cover only the operation under test.
            m_log.clear();
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool reported;
            {
                // The refusing heap is in force only inside this block, so setup and checks are
                // not refused anything. The captured lines must also be read before the block
                // ends.
                MessageCapture capture;
                ScopedHeap scope(refusing);
                if (kind == "shape")
                    static_cast<zvpShapePhantom*>(phantoms[0])->setShape(m_box);
                else if (kind == "batch")
                    m_world->removePhantomBatch(phantoms.data(), 2);
                else
                    m_world->removePhantom(phantoms[0]);
                reported = !capture.lines().empty();
            }
            int left = 0;
            for (size_t i = 0; i < phantoms.size(); i++)
            {
                zvpPhantom* p = phantoms[i];
                // Both the phantom's own pointer and the world's list must agree; a phantom known
                // to only one of them counts as out and fails a check below.
                const bool inWorld = p->getWorld() == m_world.world() && m_world->m_phantoms.indexOf(p) >= 0;
                const bool inBroadPhase = p->getCollidable()->getBroadPhaseHandle()->m_id != 0;
                EXPECT_EQ(inWorld, inBroadPhase) << "phantom " << i;
                const bool reshaped = kind == "shape" && p->getCollidable()->getShape() == m_box;
                // Expected are no overlaps outside the broadphase, one if the shape became m_box,
                // and otherwise the number held before the operation.
                EXPECT_EQ(overlaps(p), !inBroadPhase ? 0 : reshaped ? 1 : had[i]) << "phantom " << i;
                left += !inWorld;
            }
            EXPECT_EQ(m_world->m_broadPhase->getNumObjects(), numBodies + m_world->m_phantoms.getSize());
            if (kind == "shape")
                EXPECT_TRUE(phantoms[0]->getCollidable()->getShape() == m_box || reported);
            else
                EXPECT_TRUE(left == int(phantoms.size()) || reported);
            // An operation may take a phantom out and put it back, so removals are set against
            // additions: one of each gives 0, which matches a phantom that did not leave.
            const int removed = int(std::count(m_log.begin(), m_log.end(), "world removed"));
            const int added = int(std::count(m_log.begin(), m_log.end(), "world added"));
            EXPECT_EQ(removed - added, left);
            for (zvpPhantom* p : phantoms)
                letGo(p);
            // If the operation makes three requests, passes 0, 1 and 2 each refuse one, and pass 3
            // finds a count of 3, which is not above 3, and stops. A failure also stops the loop,
            // so it is not repeated for every later request.
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
    // The listener is a local and the world belongs to the fixture, which outlives it.
    m_world->removePhantomListener(&listener);
    wide->removeReference();
}

// Two phantoms over a row of three static boxes added alone or as a batch under each heap request refused in
// turn: a phantom is in the world and listed by it, with its overlaps when the broadphase holds it, or, reported,
// neither; the broadphase holds no phantom the world does not list, and an overlap missing was reported.
TEST_F(PhantomBase, ARefusedAddLeavesEachPhantomListedOrOut)
{
    for (int i = 0; i < 3; i++)
        m_world.addBox(m_box, zvVector4f(1.5f * float(i), 0, 0));
    const int numBodies = m_world->m_broadPhase->getNumObjects();
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool batched : {false, true})
        for (int refuse = 0;; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (batched ? "batch" : "alone") << ", request " << refuse);
            zvpPhantom* phantoms[2] = {newPhantom<zvpAabbPhantom>(box(-1, -1, -1, 2, 1, 1)),
                                       newPhantom<zvpAabbPhantom>(box(2.5f, -1, -1, 4, 1, 1))};
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            bool reported;
            {
                MessageCapture capture;
                ScopedHeap scope(refusing);
                if (batched)
                    m_world->addPhantomBatch(phantoms, 2);
                else
                    for (zvpPhantom* p : phantoms)
                        m_world->addPhantom(p);
                reported = !capture.lines().empty();
            }
            int numIn = 0;
            for (int i = 0; i < 2; i++)
            {
                const zvpAabbPhantom* p = static_cast<const zvpAabbPhantom*>(phantoms[i]);
                const bool listed = m_world->m_phantoms.indexOf(phantoms[i]) >= 0;
                const bool inBroadPhase = p->getCollidable()->getBroadPhaseHandle()->m_id != 0;
                // The phantom's world pointer and the world's list must change together, whichever
                // request was refused.
                EXPECT_EQ(p->getWorld() == m_world.world(), listed) << "phantom " << i;
                EXPECT_TRUE(listed || !inBroadPhase) << "phantom " << i;
                // Anything short of being both listed and in the broadphase is accepted only with
                // a message.
                EXPECT_TRUE((listed && inBroadPhase) || reported) << "phantom " << i;
                // An overlap refused its place in the phantom's list is not kept, and that is said.
                const int overlaps = p->getOverlappingCollidables().getSize();
                // The phantoms cover two boxes and one, hence 2 - i. A smaller number passes only
                // if reported, and a larger one never does.
                EXPECT_TRUE(overlaps == (inBroadPhase ? 2 - i : 0) || (reported && overlaps < 2 - i))
                    << "phantom " << i << ": " << overlaps;
                // Counts broadphase membership, not listing, because a listed phantom may have
                // been refused its place in the broadphase.
                numIn += inBroadPhase;
            }
            EXPECT_EQ(m_world->m_broadPhase->getNumObjects(), numBodies + numIn);
            for (zvpPhantom* p : phantoms)
                letGo(p);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
}
