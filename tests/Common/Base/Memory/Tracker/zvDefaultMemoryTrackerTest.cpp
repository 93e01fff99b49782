/*
 * Exercises the memory tracker, which files a record under the start address of each reported
 * object and drops it again on deletion. The tests report allocations by hand, so the addresses
 * serve as keys and need not come from an allocator. They cover clashes, unknown pointers, the
 * assert on removal, change recording and the table of type definitions. The last test lets
 * several threads work on one tracker and compares the surviving records with a set computed
 * separately.
 */
#include <Common/Base/Memory/Tracker/Default/zvDefaultMemoryTracker.h>

#include <Common/Base/Reflection/zvClass.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace
{
    // Makes distinct addresses 64 bytes apart, such as 0x100000 for 0 and 0x100040 for 1. They are
    // not backed by memory and must never be dereferenced.
    void* fakeAddress(zvUlong n)
    {
        return reinterpret_cast<void*>(0x100000 + n * 64);
    }

    class DefaultTrackerTest : public ::testing::Test
    {
    protected:
        zvDefaultMemoryTracker m_tracker{zvMallocAllocator::s_defaultMallocAllocator};
    };
} // namespace

TEST_F(DefaultTrackerTest, RecordAndRemoveReturnTheRecord)
{
    char block[32];
    m_tracker.onNewReferencedObject("A::getTypeIdentifier", 32, block);
    m_tracker.onNewObject("!B", 16, block + 16);
    // A null pointer leaves no record, which is why the count below is 2 after three calls.
    m_tracker.onNewRaw("!C", 8, ZV_NULL);
    EXPECT_EQ(m_tracker.getNumClassAllocs(), 2);
    const zvDefaultMemoryTracker::ClassAlloc* a = m_tracker.findClassAlloc(block);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->m_typeName, "A::getTypeIdentifier");
    EXPECT_EQ(a->m_size, 32);
    EXPECT_EQ(a->m_flags, zvDefaultMemoryTracker::ClassAlloc::FLAG_REFERENCED);
    EXPECT_EQ(m_tracker.findClassAlloc(block + 16)->m_flags, 0);

    m_tracker.onDeleteReferencedObject(block);
    // This address was recorded through onNewObject; removal goes by address, so the raw variant
    // finds it as well.
    m_tracker.onDeleteRaw(block + 16);
    m_tracker.onDeleteObject(ZV_NULL);
    EXPECT_EQ(m_tracker.getNumClassAllocs(), 0);
    EXPECT_EQ(m_tracker.getNumRecordsInUse(), 0);
}

TEST_F(DefaultTrackerTest, ClashAssertsKeepsTheNewRecordAndFreesTheOld)
{
    zvTest::MessageCapture cap;
    char block[16];
    m_tracker.onNewObject("!A", 16, block);
    // The address is reported again with no delete in between. The tracker asserts, then lets the
    // newer object win.
    m_tracker.onNewObject("!B", 8, block);
    EXPECT_TRUE(cap.hasId(0x023423A4));
    EXPECT_TRUE(cap.contains("false\nMemory tracker clash. There is a new object of type !B at the same address as an "
                             "object of type !A"));
    const zvDefaultMemoryTracker::ClassAlloc* rec = m_tracker.findClassAlloc(block);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->m_typeName, "!B");
    EXPECT_EQ(rec->m_size, 8);
    // One record in use, not two, shows that the replaced record was given back and not merely
    // unlinked.
    EXPECT_EQ(m_tracker.getNumRecordsInUse(), 1);
    m_tracker.onDeleteObject(block);
    EXPECT_EQ(m_tracker.getNumRecordsInUse(), 0);
}

TEST_F(DefaultTrackerTest, PointerNotFoundChangesNothing)
{
    char block[16];
    m_tracker.onNewObject("!A", 16, block);
    zvTest::MessageCapture cap;
    // The pointer lies inside the tracked block but is not its start. Lookup needs the exact start
    // address, so this counts as unknown and the record stays.
    m_tracker.onDeleteObject(block + 1);
    EXPECT_TRUE(cap.hasId(0x23434234));
    EXPECT_TRUE(cap.contains("Pointer not found"));
    EXPECT_EQ(m_tracker.getNumClassAllocs(), 1);
    EXPECT_NE(m_tracker.findClassAlloc(block), nullptr);
    m_tracker.onDeleteObject(block);
}

TEST_F(DefaultTrackerTest, AssertOnRemove)
{
    char block[16];
    char other[16];
    m_tracker.onNewObject("!A", 16, block);
    m_tracker.onNewObject("!A", 16, other);
    zvTest::MessageCapture cap;
    // The copy has the same contents as a live record but another address. The tracker asserts on
    // it, so the argument must be a record it owns, as returned by findClassAlloc.
    zvDefaultMemoryTracker::ClassAlloc fake = *m_tracker.findClassAlloc(block);
    m_tracker.setAssertOnRemove(&fake);
    EXPECT_TRUE(cap.hasId(0x2554A35A));
    m_tracker.setAssertOnRemove(m_tracker.findClassAlloc(block));
    // Same type and size as the watched record, yet no assert: the watch is tied to one record,
    // not to a kind of object.
    m_tracker.onDeleteObject(other);
    EXPECT_FALSE(cap.hasId(0x02323432));
    m_tracker.onDeleteObject(block);
    EXPECT_EQ(cap.countId(0x02323432), 1);
    EXPECT_TRUE(cap.contains("Hit assert on remove"));
}

TEST_F(DefaultTrackerTest, RecordingChanges)
{
    char before[16];
    char during[16];
    // Reported before recording starts, so its later deletion is a change in its own right.
    m_tracker.onNewObject("!A", 16, before);
    m_tracker.setRecordChanges(true);
    m_tracker.onNewObject("!A", 16, during);
    EXPECT_EQ(m_tracker.getNumCreated(), 1);
    // Created and deleted within the recording, the object cancels out: the created count goes
    // from 1 back to 0 and it is not listed as deleted.
    m_tracker.onDeleteObject(during);
    m_tracker.onDeleteObject(before);
    EXPECT_EQ(m_tracker.getNumCreated(), 0);
    EXPECT_FALSE(m_tracker.wasDeleted(during));
    EXPECT_TRUE(m_tracker.wasDeleted(before));
    m_tracker.clearChanges();
    EXPECT_FALSE(m_tracker.wasDeleted(before));
}

TEST_F(DefaultTrackerTest, TypeDefinitions)
{
    // Passing null asks for the count alone, without writing any definitions.
    EXPECT_EQ(m_tracker.getTypeDefinitions(ZV_NULL), 26);
    const zvMemoryTracker::TypeDefinition* v = m_tracker.findTypeDefinition("zvVector4");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_size, 16);
    EXPECT_EQ(v->m_alignment, 16);
    // These expectations hold on platforms where long has 64 bits.
    for (const char* name : {"long", "zv_size_t", "zvUlong", "zvLong"})
    {
        ASSERT_NE(m_tracker.findTypeDefinition(name), nullptr) << name;
        EXPECT_EQ(m_tracker.findTypeDefinition(name)->m_size, 8) << name;
        EXPECT_EQ(m_tracker.findTypeDefinition(name)->m_alignment, 8) << name;
    }
    EXPECT_EQ(m_tracker.findTypeDefinition("zvNoSuchType"), nullptr);

    // Static storage keeps both definitions alive longer than the tracker, which hands back the
    // address of the caller's own object and not of a copy.
    static const zvMemoryTracker::TypeDefinition first = {"zvTestType", "test", 4, 4, 0};
    static const zvMemoryTracker::TypeDefinition second = {"zvTestType", "test", 8, 8, 0};
    m_tracker.addTypeDefinition(first);
    m_tracker.addTypeDefinition(second);
    // For a duplicate name the first definition stays and the second is ignored, although its size
    // differs.
    EXPECT_EQ(m_tracker.findTypeDefinition("zvTestType"), &first);

    // The first call gives the length for the buffer, the second fills it. The result is 27: the
    // 26 built-in definitions plus one for the name that was added twice.
    std::vector<const zvMemoryTracker::TypeDefinition*> defs(size_t(m_tracker.getTypeDefinitions(ZV_NULL)));
    EXPECT_EQ(m_tracker.getTypeDefinitions(defs.data()), 27);
    EXPECT_NE(std::find(defs.begin(), defs.end(), &first), defs.end());

    // Clearing removes the built-in definitions too, so they have to be added again explicitly;
    // the test type does not come back with them.
    m_tracker.clearTypeDefinitions();
    EXPECT_EQ(m_tracker.getTypeDefinitions(ZV_NULL), 0);
    m_tracker.addBuiltInTypeDefinitions();
    EXPECT_EQ(m_tracker.getTypeDefinitions(ZV_NULL), 26);

    ASSERT_NE(m_tracker.getReflectedClass(), nullptr);
    EXPECT_STREQ(m_tracker.getReflectedClass()->getName(), "zvDefaultMemoryTracker");
    EXPECT_EQ(m_tracker.getReflectedClass()->getObjectSize(), int(sizeof(zvDefaultMemoryTracker)));
}

// Eight threads record and remove overlapping work; what is left must be
// exactly the blocks each thread kept. Run under ThreadSanitizer as well.
TEST_F(DefaultTrackerTest, EightThreadsLeaveExactlyTheLiveSet)
{
    constexpr int NUM_THREADS = 8;
    constexpr int PER_THREAD = 4000;
    std::vector<std::thread> threads;
    for (int t = 0; t < NUM_THREADS; ++t)
    {
        threads.emplace_back(
            [this, t]
            {
                // Declared first in the thread so that it outlives all the tracker calls below.
                zvTest::ScopedThreadRouter router("tracker");
                for (int i = 0; i < PER_THREAD; ++i)
                {
                    // Gives each thread its own range of 4000 ids, so thread 1 starts at 4000. No
                    // two threads use the same address, which rules out clashes while the tracker
                    // itself is still shared.
                    const zvUlong id = zvUlong(t) * PER_THREAD + zvUlong(i);
                    m_tracker.onNewObject("!Threaded", 16, fakeAddress(id));
                    // Multiples of 3 stay alive: 0, 3, up to 3999 makes 1334 per thread and 10672
                    // in all.
                    if (i % 3 != 0)
                        m_tracker.onDeleteObject(fakeAddress(id));
                    // Mixes reads of the type table into the record traffic, so that both kinds of
                    // access run at the same time.
                    if (i % 7 == 0)
                        (void)m_tracker.findTypeDefinition("zvVector4");
                }
            });
    }
    for (std::thread& th : threads)
        th.join();

    std::set<void*> expected;
    // Rebuilds the surviving addresses from the same id formula, stepping by 3 to match the blocks
    // the threads did not delete.
    for (int t = 0; t < NUM_THREADS; ++t)
        for (int i = 0; i < PER_THREAD; i += 3)
            expected.insert(fakeAddress(zvUlong(t) * PER_THREAD + zvUlong(i)));

    zvArrayBase<zvDefaultMemoryTracker::ClassAlloc> copy;
    ASSERT_TRUE(m_tracker.copyClassAllocs(copy, *zvMallocAllocator::s_defaultMallocAllocator).isSuccess());
    std::set<void*> actual;
    for (const zvDefaultMemoryTracker::ClassAlloc& rec : copy)
        actual.insert(rec.m_ptr);
    // This array is given its allocator on each call, so it must be released with the same one
    // that was passed for the copy.
    copy._clearAndDeallocate(*zvMallocAllocator::s_defaultMallocAllocator);
    EXPECT_EQ(actual, expected);
    // The set would hide a record listed twice; comparing the number in use with the set size
    // catches leaked records as well.
    EXPECT_EQ(m_tracker.getNumRecordsInUse(), int(expected.size()));
}
