/*
 * Checks that a system with contacts shares ownership of its records: adding takes a reference,
 * while removing a record or destroying the system gives it back. The test keeps its own reference
 * to each record throughout, which lets it read the counts after each step. Cloning is refused
 * with a message and a null result.
 */
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>

#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

TEST(zvpPhysicsSystemWithContacts, HoldsItsRecordsAndRemovesThemSafely)
{
    zvpPhysicsSystemWithContacts* system = new zvpPhysicsSystemWithContacts;
    EXPECT_TRUE(system->hasContacts());
    EXPECT_TRUE(system->isActive());
    // A null record is ignored, so the list holds no null entries.
    system->addContact(ZV_NULL);
    EXPECT_EQ(system->getContacts().getSize(), 0);

    zvpSerializedAgentNnEntry* records[3];
    for (zvpSerializedAgentNnEntry*& record : records)
    {
        record = new zvpSerializedAgentNnEntry;
        system->addContact(record);
        // One reference from creation and one taken by the system.
        EXPECT_EQ(record->getReferenceCount(), 2);
    }

    // An index outside the records is reported and removes nothing.
    for (int bad : {-1, 3})
    {
        zvTest::MessageCapture capture;
        system->removeContact(bad);
        EXPECT_EQ(capture.countId(0x4E8A5C22), 1) << capture.text();
        EXPECT_EQ(system->getContacts().getSize(), 3);
    }

    // The last record, then the first (the last moves into its place), then the only one.
    system->removeContact(2);
    EXPECT_EQ(records[2]->getReferenceCount(), 1);
    system->removeContact(0);
    ASSERT_EQ(system->getContacts().getSize(), 1);
    EXPECT_EQ(system->getContacts()[0], records[1]);
    system->removeContact(0);
    EXPECT_EQ(system->getContacts().getSize(), 0);
    EXPECT_EQ(records[1]->getReferenceCount(), 1);

    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(system->clone(), nullptr);
        EXPECT_TRUE(capture.contains("Cloning of zvpPhysicsSystemWithContacts is not supported.")) << capture.text();
    }

    // Destroying the system drops its references only.
    system->addContact(records[0]);
    system->addContact(records[1]);
    system->removeReference();
    for (zvpSerializedAgentNnEntry* record : records)
    {
        // All three are back to the test's reference, including the last record, which was not
        // added again.
        EXPECT_EQ(record->getReferenceCount(), 1);
        record->removeReference();
    }
}
