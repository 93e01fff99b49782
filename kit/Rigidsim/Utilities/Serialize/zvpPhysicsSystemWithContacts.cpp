/*
 * Keeps the saved contact records and the references to them in step: adding takes one, removing
 * or destroying gives it back, and cloning is refused with a warning.
 */
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>

zvpPhysicsSystemWithContacts::~zvpPhysicsSystemWithContacts()
{
    for (zvpSerializedAgentNnEntry* record : m_contacts)
        record->removeReference();
    m_contacts.clearAndDeallocate();
}

zvpPhysicsSystem* zvpPhysicsSystemWithContacts::clone(CloneConstraintMode) const
{
    ZV_WARN(0x4E8A5C21, "Cloning of zvpPhysicsSystemWithContacts is not supported.");
    return ZV_NULL;
}

void zvpPhysicsSystemWithContacts::addContact(zvpSerializedAgentNnEntry* record)
{
    if (record == ZV_NULL)
        return;
    record->addReference();
    m_contacts.pushBack(record);
}

void zvpPhysicsSystemWithContacts::removeContact(int index)
{
    if (index < 0 || index >= m_contacts.getSize())
    {
        ZV_WARN(0x4E8A5C22, "removeContact: index " << index << " is outside the " << m_contacts.getSize()
                                                    << " contact records; nothing removed.");
        return;
    }
    // The release must come first, because removeAt overwrites the slot. With records 0 to 3,
    // removing 1 puts the old record 3 at index 1, so indices kept by a caller may go stale.
    m_contacts[index]->removeReference();
    m_contacts.removeAt(index);
}
