/*
 * Checks the global lock behind zvReferencedObject::lockAll() and unlockAll(): its initial state,
 * recursion, blocking of other threads, unmatched unlocks and behaviour with no instance. The lock
 * is a process-wide singleton, so each test works on a replacement and puts the earlier instance
 * back afterwards. Results are read from the lock count, the marker word of the memory router and
 * the captured messages.
 */
#include <Common/Base/Object/zvReferencedObjectLock.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    class zvReferencedObjectLockTest : public ::testing::Test
    {
    protected:
        // Takes a reference to the current instance before create() installs a new one, so
        // m_previous stays valid until TearDown() hands it to replaceInstance(). With no earlier
        // instance, m_previous is null and null is restored.
        void SetUp() override
        {
            m_previous = zvReferencedObjectLock::getInstancePtr();
            if (m_previous)
            {
                m_previous->addReference();
            }
            zvReferencedObjectLock::create();
        }

        void TearDown() override { zvReferencedObjectLock::replaceInstance(m_previous); }

        static zvUint32 marker() { return *zvMemoryRouter::getInstance().getRefObjectLockMarker(); }

        zvReferencedObjectLock* m_previous = ZV_NULL;
    };
}

TEST_F(zvReferencedObjectLockTest, CreatedLockState)
{
    zvReferencedObjectLock& lock = zvReferencedObjectLock::getInstance();
    // The low 16 bits hold the reference count, here 1; the upper half is 0xFFFF.
    EXPECT_EQ(0xFFFF0001u, lock.m_memSizeAndRefCount);
    EXPECT_EQ(zvReferencedObject::LOCK_MODE_AUTO, lock.m_lockMode);
    EXPECT_EQ(0, lock.m_lockCount);
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, lock.m_multiThreadCheck.getThreadId());
    EXPECT_EQ(0, lock.m_multiThreadCheck.getMarkCount());
    EXPECT_EQ(4000, zvReferencedObjectLock::getCriticalSection()->getSpinCount());
    EXPECT_STREQ("zvReferencedObjectLock::getTypeIdentifier", zvReferencedObjectLock::getTypeIdentifier());

    zvReferencedObject::setLockMode(zvReferencedObject::LOCK_MODE_NONE);
    EXPECT_EQ(zvReferencedObject::LOCK_MODE_NONE, zvReferencedObject::getLockMode());
    // An instance already exists, so this must only change the mode; the address check below fails
    // if the lock is recreated.
    zvReferencedObject::createLockWithMode(zvReferencedObject::LOCK_MODE_AUTO);
    EXPECT_EQ(&lock, zvReferencedObjectLock::getInstancePtr());
    EXPECT_EQ(zvReferencedObject::LOCK_MODE_AUTO, zvReferencedObject::getLockMode());
}

TEST_F(zvReferencedObjectLockTest, RecursionUsesTheMarkerWordAndBlocksOthers)
{
    zvTest::MessageCapture cap;
    EXPECT_EQ(0u, marker());
    zvReferencedObject::lockAll();
    // The marker is set by the outermost lock and stays until the matching last unlock. The count
    // runs 1, 2, 1, 0, and unlockAll() returns what remains.
    EXPECT_EQ(zvMemoryRouter::REFERENCE_LOCK_MARKER, marker());
    zvReferencedObject::lockAll();
    EXPECT_EQ(2, zvReferencedObjectLock::getInstance().getLockCount());

    std::atomic<bool> otherHolds{false};
    std::thread other([&] {
        // Declared before lockAll() so that the router is in place for the whole time this thread
        // uses the lock.
        zvTest::ScopedThreadRouter router("other");
        zvReferencedObject::lockAll();
        otherHolds = true;
        zvReferencedObject::unlockAll();
    });

    // Gives the other thread time to reach lockAll(). A slow thread cannot make the test fail,
    // because this thread still holds the lock when otherHolds is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(1, zvReferencedObject::unlockAll());
    EXPECT_EQ(zvMemoryRouter::REFERENCE_LOCK_MARKER, marker());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(otherHolds.load());
    EXPECT_EQ(0, zvReferencedObject::unlockAll());
    EXPECT_EQ(0u, marker());
    // Joining first guarantees that the other thread has locked and unlocked before the final flag
    // and count are read.
    other.join();
    EXPECT_TRUE(otherHolds.load());
    EXPECT_EQ(0, zvReferencedObjectLock::getInstance().getLockCount());
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(zvReferencedObjectLockTest, UnmatchedUnlockLeavesTheHolderAlone)
{
    zvTest::MessageCapture cap;
    EXPECT_EQ(0, zvReferencedObject::unlockAll());
    EXPECT_TRUE(cap.contains("[0xF0342123] Assert: Unmatched unlock"));

    zvReferencedObject::lockAll();
    // Drops the message from the first unlock, so the check after the join can only be met by the
    // other thread's report.
    cap.clear();
    std::thread other([] {
        zvTest::ScopedThreadRouter router("other");
        zvReferencedObject::unlockAll();
    });
    other.join();
    EXPECT_TRUE(cap.hasId(0xF0342123));
    // A thread that does not hold the lock must change neither the count nor the marker, or the
    // holder would lose its protection.
    EXPECT_EQ(1, zvReferencedObjectLock::getInstance().getLockCount());
    EXPECT_EQ(zvMemoryRouter::REFERENCE_LOCK_MARKER, marker());
    EXPECT_EQ(0, zvReferencedObject::unlockAll());
}

TEST_F(zvReferencedObjectLockTest, HeldLockIsMarkedForWriteWhenChecksAreActive)
{
    const bool wasActive = zvMultiThreadCheck::isGlobalActive();
    // Checks are switched on only if they were off, and the end of the test switches off only what
    // was started here.
    if (!wasActive)
    {
        zvMultiThreadCheck::globalInit(&zvMemoryRouter::getInstance().heap());
    }
    zvReferencedObjectLock& lock = zvReferencedObjectLock::getInstance();
    zvReferencedObject::lockAll();
    zvReferencedObject::lockAll();
    EXPECT_TRUE(lock.m_multiThreadCheck.isMarkedForWrite());
    // Two locks leave one mark, so marking follows the outermost lock and not each recursion.
    EXPECT_EQ(1, lock.m_multiThreadCheck.getMarkCount());
    zvReferencedObject::unlockAll();
    zvReferencedObject::unlockAll();
    EXPECT_EQ(zvMultiThreadCheck::UNMARKED, lock.m_multiThreadCheck.getThreadId());
    if (!wasActive)
    {
        zvMultiThreadCheck::globalQuit();
    }
}

// Uses no fixture, because SetUp() would create the very lock that must be absent.
TEST(zvReferencedObjectLockNoInstanceTest, LockingWithoutALockDoesNothing)
{
    zvReferencedObjectLock* previous = zvReferencedObjectLock::getInstancePtr();
    if (previous)
    {
        // This reference keeps the earlier instance alive through destroy(), so it can be
        // reinstated at the end.
        previous->addReference();
    }
    zvReferencedObjectLock::destroy();
    zvTest::MessageCapture cap;
    zvReferencedObject::lockAll();
    EXPECT_EQ(0, zvReferencedObject::unlockAll());
    EXPECT_EQ(0u, *zvMemoryRouter::getInstance().getRefObjectLockMarker());
    EXPECT_TRUE(cap.lines().empty());
    zvReferencedObjectLock::replaceInstance(previous);
}
