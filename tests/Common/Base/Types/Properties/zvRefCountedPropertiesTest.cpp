/*
 * Checks that a keyed list of reference-counted objects takes and gives back exactly one reference
 * per entry. Each object starts with the creator's own reference, so an expected count is one plus
 * the entries holding it. Lists live in inner blocks, so their destructor or an explicit cleanup
 * has run before the final counts are read and the creator's reference is dropped.
 */
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    typedef zvRefCountedProperties P;

    struct Obj : public zvReferencedObject
    {
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Obj)
    };
} // namespace

TEST(zvRefCountedProperties, AddReplaceRemoveKeepCountsExact)
{
    Obj* a = new Obj();
    Obj* b = new Obj();
    Obj* c = new Obj();
    {
        P props;
        props.addProperty(1, a);
        props.addProperty(2, b);
        props.addProperty(3, c);
        EXPECT_EQ(a->getReferenceCount(), 2);
        EXPECT_EQ(props.m_entries.getSize(), 3);
        EXPECT_EQ(props.m_entries[2].m_flags, 0);

        props.addProperty(1, b);
        EXPECT_EQ(props.m_entries.getSize(), 3) << "an existing key is replaced";
        EXPECT_EQ(a->getReferenceCount(), 1);
        // Three holders: the creator, key 1 and key 2. Replacing the value under key 1 also
        // released a, which falls from 2 to 1.
        EXPECT_EQ(b->getReferenceCount(), 3);
        EXPECT_EQ(props.accessProperty(1), b);

        props.replaceProperty(1, a);
        EXPECT_EQ(a->getReferenceCount(), 2);
        EXPECT_EQ(b->getReferenceCount(), 2);

        zvTest::MessageCapture cap;
        // A missing key is reported and nothing is stored, so a stays at 2.
        props.replaceProperty(77, a);
        EXPECT_TRUE(cap.contains("Failed to locate key 77 among the existing properties!"));
        EXPECT_TRUE(cap.hasId(0x1D11DAED));
        EXPECT_EQ(a->getReferenceCount(), 2);

        // Removal does not keep order: with keys 1, 2, 3 the last entry fills slot 0, leaving 3,
        // 2.
        props.removeProperty(1);
        ASSERT_EQ(props.m_entries.getSize(), 2);
        EXPECT_EQ(props.m_entries[0].getKey(), 3) << "the former last entry moves into the slot";
        EXPECT_EQ(a->getReferenceCount(), 1);
        props.removeProperty(1);
        EXPECT_EQ(props.accessProperty(1), nullptr);

        // A null value still takes up an entry, so the size grows from 2 to 3 although access
        // returns null, just as for an absent key.
        props.addProperty(9, ZV_NULL);
        EXPECT_EQ(props.accessProperty(9), nullptr);
        EXPECT_EQ(props.m_entries.getSize(), 3);

        {
            // The copy takes its own references: b is held by the creator, props and copy, and
            // drops back to 2 when the copy ends.
            P copy(props);
            EXPECT_EQ(b->getReferenceCount(), 3);
            EXPECT_EQ(c->getReferenceCount(), 3);
        }
        EXPECT_EQ(b->getReferenceCount(), 2);
    }
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(c->getReferenceCount(), 1);
    a->removeReference();
    b->removeReference();
    c->removeReference();
}

TEST(zvRefCountedProperties, HandedOverReferences)
{
    Obj* a = new Obj();
    a->addReference(); // the reference handed to the list
    {
        P props;
        props.addProperty(5, a, P::REFERENCE_COUNT_IGNORE);
        EXPECT_EQ(a->getReferenceCount(), 2);
        a->addReference(); // handed over again under the same key
        // The count goes from 2 to 3 by the extra reference, then back to 2 as the replaced entry
        // lets go of its own.
        props.addProperty(5, a, P::REFERENCE_COUNT_IGNORE);
        EXPECT_EQ(a->getReferenceCount(), 2) << "the list's former reference is dropped";
    }
    EXPECT_EQ(a->getReferenceCount(), 1);
    a->removeReference();
}

TEST(zvRefCountedProperties, CleanupInPlaceReleasesReferences)
{
    Obj* a = new Obj();
    alignas(P) unsigned char image[sizeof(P)];
    P* props = new (image) P();
    props->addProperty(1, a);
    zvRefCountedProperties_finishCtor(props, 1);
    EXPECT_EQ(props->accessProperty(1), a);
    // The list sits in a raw byte buffer, so no destructor runs at the end of the scope; this call
    // is what releases its reference.
    zvRefCountedProperties_cleanup(props);
    EXPECT_EQ(a->getReferenceCount(), 1);
    a->removeReference();
}
