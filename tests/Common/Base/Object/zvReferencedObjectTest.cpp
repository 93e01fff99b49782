/*
 * Tests reference counting on zvReferencedObject through small subclasses whose destructor counts
 * deletions. The tests read or set the packed word m_memSizeAndRefCount directly to reach states
 * such as a full count, then compare the word, the captured messages and the deletion counter.
 * They cover single, batch and concurrent operations as well as objects that are not owned.
 */
#include <Common/Base/Object/zvReferencedObject.h>

#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Shared by the tests in this file, so each one resets it before the deletions it wants to
    // count. It is a plain int: the deletions happen on the test's own thread.
    int s_destroyed = 0;

    class Counted : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Counted)
        ~Counted() override { ++s_destroyed; }
        int m_payload[5] = {};
    };

    // Adds 64 bytes of doubles to Counted, so freeing a Larger with Counted's size would be a
    // mismatch.
    class Larger : public Counted
    {
    public:
        double m_more[8] = {};
    };
}

TEST(zvReferencedObjectTest, LayoutAndNewWord)
{
    EXPECT_EQ(16u, sizeof(zvReferencedObject));
    Counted* c = new Counted();
    // A new object starts with count 1 in the low 16 bits, owned by its creator, and 0xFFFF in the
    // upper half.
    EXPECT_EQ(0xFFFF0001u, c->m_memSizeAndRefCount);
    EXPECT_EQ(1, c->getReferenceCount());
    EXPECT_STREQ("Counted::getTypeIdentifier", Counted::getTypeIdentifier());
    s_destroyed = 0;
    c->removeReference();
    EXPECT_EQ(1, s_destroyed);
}

TEST(zvReferencedObjectTest, LastReferenceDeletesOnceThroughTheMostDerivedSize)
{
    zvTest::MessageCapture cap;
    s_destroyed = 0;
    // Held through the base type on purpose: deletion has to find the size of Larger by way of the
    // virtual destructor.
    Counted* c = new Larger();
    c->addReference();
    c->addReference();
    EXPECT_EQ(3, c->getReferenceCount());
    c->removeReference();
    c->removeReference();
    EXPECT_EQ(0, s_destroyed);
    c->removeReference();
    EXPECT_EQ(1, s_destroyed);
    // A size mismatch on free would have been reported by the memory system.
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(zvReferencedObjectTest, NotOwnedObjectsAreNeverCounted)
{
    s_destroyed = 0;
    {
        Counted embedded;
        embedded.setNotOwned();
        const zvUint32 word = embedded.m_memSizeAndRefCount;
        // A zero upper half is what marks an object as not owned; adding and removing references
        // then leaves the word untouched.
        EXPECT_EQ(0u, word >> 16);
        // Five removals against three additions would take a counted object below zero, so any
        // counting would show up in the word or as a deletion.
        for (int i = 0; i < 5; ++i)
        {
            embedded.removeReference();
        }
        for (int i = 0; i < 3; ++i)
        {
            embedded.addReference();
        }
        EXPECT_EQ(word, embedded.m_memSizeAndRefCount);
        EXPECT_EQ(0, s_destroyed);
    }
    // The single destruction comes from leaving the scope, not from removeReference().
    EXPECT_EQ(1, s_destroyed);
}

TEST(zvReferencedObjectTest, CountOverflowReportsTheExactText)
{
    zvTest::MessageCapture cap;
    Counted* c = new Counted();
    // Sets the count to its 16-bit maximum, 65535. One more reference wraps the low half to 0
    // without carrying into the upper half, giving 0xFFFF0000.
    c->m_memSizeAndRefCount = 0xFFFFFFFFu;
    c->addReference();
    EXPECT_EQ(0xFFFF0000u, c->m_memSizeAndRefCount);

    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<void*>(c));
    const std::string expected = std::string("[0x2C66F2D8] Error: Reference count error on object ") + address +
                                 " with ref count of 0 in addReference.\n"
                                 " * Are you calling delete instead of removeReference?\n"
                                 " * Have you called removeReference too many times?\n"
                                 " * In a multithreaded environment, what is the zvReferencedObject lock mode you use "
                                 "(see setLockMode())?\n"
                                 " * Is this a valid object?\n"
                                 " * Do you have more than 32768 references? (unlikely)\n";
    const std::vector<std::string> lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    // The message has to begin with the source path, while the expected text may follow anywhere
    // after it.
    EXPECT_EQ(0u, lines[0].find("System/Error/zvError.cpp(")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find(expected)) << lines[0];

    // Removing from count 0 reports and does not delete.
    cap.clear();
    s_destroyed = 0;
    c->removeReference();
    // The count wraps from 0 to 65535, again within the low half only.
    EXPECT_EQ(0xFFFFFFFFu, c->m_memSizeAndRefCount);
    EXPECT_EQ(0, s_destroyed);
    EXPECT_TRUE(cap.contains("with ref count of 65535 in removeReference.\n"));

    // Restores a count of 1, so that the next removal really deletes the object instead of leaking
    // it.
    c->m_memSizeAndRefCount = 0xFFFF0001u;
    c->removeReference();
    EXPECT_EQ(1, s_destroyed);
}

TEST(zvReferencedObjectTest, AddingToAnObjectWithoutReferencesReports)
{
    zvTest::MessageCapture cap;
    Counted* c = new Counted();
    c->m_memSizeAndRefCount = 0xFFFF0000u;
    c->addReference();
    // The count still goes from 0 to 1 although an error is reported, which is why the message
    // names the new count and one removal suffices for cleanup.
    EXPECT_EQ(1, c->getReferenceCount());
    EXPECT_TRUE(cap.contains("with ref count of 1 in addReference."));
    c->removeReference();
}

TEST(zvReferencedObjectTest, BatchOperationsFollowTheStride)
{
    s_destroyed = 0;
    // 12-byte records with the object pointer in the first bytes, as packed data holds them.
    constexpr int numRecords = 4;
    unsigned char records[numRecords * 12] = {};
    Counted* objects[numRecords];
    for (int i = 0; i < numRecords; ++i)
    {
        objects[i] = new Counted();
        // Records start at offsets 0, 12, 24 and 36, which are not all aligned for an 8-byte
        // pointer, so the pointer is copied bytewise.
        std::memcpy(records + 12 * i, &objects[i], sizeof(objects[i]));
    }
    const zvReferencedObject* const* first = reinterpret_cast<const zvReferencedObject* const*>(records);
    zvReferencedObject::addReferences(first, numRecords, 12);
    for (Counted* o : objects)
    {
        EXPECT_EQ(2, o->getReferenceCount());
    }
    // Zero and negative counts must do nothing. Had they removed anything, the next full pass
    // would already delete objects, and the check for 0 deletions would fail.
    zvReferencedObject::removeReferences(first, 0, 12);
    zvReferencedObject::removeReferences(first, -3, 12);
    // Takes each count from 2 to 1; the second pass below takes it to 0 and deletes all four.
    zvReferencedObject::removeReferences(first, numRecords, 12);
    EXPECT_EQ(0, s_destroyed);
    zvReferencedObject::removeReferences(first, numRecords, 12);
    EXPECT_EQ(numRecords, s_destroyed);
}

// The creator's reference is held throughout, so the count stays between 1 and 5 and no thread can
// trigger deletion. After 80000 additions and as many removals, a single lost update would leave
// the word different from 0xFFFF0001.
TEST(zvReferencedObjectTest, ConcurrentAddAndRemoveKeepTheCount)
{
    Counted* c = new Counted();
    constexpr int numThreads = 4;
    constexpr int numOps = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back([c] {
            for (int i = 0; i < numOps; ++i)
            {
                c->addReference();
                c->removeReference();
            }
        });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(0xFFFF0001u, c->m_memSizeAndRefCount);
    s_destroyed = 0;
    c->removeReference();
    EXPECT_EQ(1, s_destroyed);
}
