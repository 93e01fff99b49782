#pragma once

// A physics system that also carries the saved contact state of its bodies,
// so that a stored scene goes on from its contacts instead of settling again.

#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpSerializedAgentNnEntry;

class zvpPhysicsSystemWithContacts : public zvpPhysicsSystem
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhysicsSystemWithContacts)

    /// Empty, active, without contacts.
    zvpPhysicsSystemWithContacts() = default;
    explicit zvpPhysicsSystemWithContacts(zvFinishFlag) {}
    /// Releases every record, then the system's elements.
    ~zvpPhysicsSystemWithContacts() override;

    /// Not supported: reports and gives null.
    zvpPhysicsSystem* clone(CloneConstraintMode mode = CLONE_DEFAULT) const override;
    bool hasContacts() const override { return true; }

    /// Takes a reference on the record and appends it; null does nothing.
    void addContact(zvpSerializedAgentNnEntry* record);
    /// Releases record index, moving the last one into its place; an index outside the records is reported and
    /// nothing is removed.
    void removeContact(int index);

    ZV_FORCE_INLINE const zvArray<zvpSerializedAgentNnEntry*>& getContacts() const { return m_contacts; }

public:
    /// One reference per record.
    zvArray<zvpSerializedAgentNnEntry*> m_contacts;
};

static_assert(sizeof(zvpPhysicsSystemWithContacts) == 120, "zvpPhysicsSystemWithContacts layout (64-bit)");
