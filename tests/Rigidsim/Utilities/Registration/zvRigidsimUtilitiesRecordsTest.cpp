// The physics utilities' records and tracker layouts against their golden
// rows, and the attributes editors read from them.

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilitiesClassRecords.h>

#include <Support/zvRecordsGolden.h>

#include "zvRigidsimUtilitiesRecordsGolden.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

// The record list comes from the same macro list that names the utilities' classes, so a class
// added there is compared with the golden rows without a change here.
TEST(zvRigidsimUtilitiesRecords, RecordsAndLayoutsMatchTheGolden)
{
#define ZVP_RECORD_OF(NAME, KIND) &NAME##Class,
    // Each entry expands to the address of a record followed by its comma; the closing null ends
    // the list, as no count is passed along with it.
    const zvClass* const records[] = {ZVP_UTILITIES_CLASS_RECORDS(ZVP_RECORD_OF) ZV_NULL};
#undef ZVP_RECORD_OF
    // Every record is built; of the layouts only those of types the kit does not have yet are missing.
    for (const std::string& row : zvTest::expectRecordsMatchGolden(records, zvpTest::s_utilitiesRecordsGolden))
    {
        // find gives 0 only when the row begins with this text, so a returned row of another kind,
        // or one that has it further in, fails and is printed.
        EXPECT_EQ(0u, row.find("layout zvpUtilities ")) << row;
    }
    EXPECT_EQ(0x70FFFFFFu, zvpUtilitiesTrackerColor);
}

TEST(zvRigidsimUtilitiesRecords, IntegerRangesStandLastAndTheSlopeDefaultStaysAboveItsRange)
{
    const struct
    {
        const zvClass* m_class;
        const char* m_member;
        int m_max;
    } ranged[] = {
        {&zvpProjectileGunClass, "maxProjectiles", 1000}, {&zvpGravityGunClass, "maxNumObjectsPicked", 1000},
        {&zvpCharacterProxyCinfoClass, "userPlanes", 20}, {&zvpCharacterProxyCinfoClass, "maxCastIterations", 50},
        {&zvpBallGunClass, "maxBulletsInWorld", 100},
    };
    for (const auto& r : ranged)
    {
        SCOPED_TRACE(r.m_member);
        const zvClassMember* m = r.m_class->getDeclaredMemberByName(r.m_member);
        ASSERT_NE(nullptr, m);
        const zvCustomAttributes* attrs = m->m_attributes;
        ASSERT_NE(nullptr, attrs);
        // Two at least, so that being last means something: the range has to follow another
        // attribute, not merely be the sole one.
        ASSERT_GE(attrs->m_numAttributes, 2);
        const zvCustomAttributesAttribute& last = attrs->m_attributes[attrs->m_numAttributes - 1];
        EXPECT_STREQ("zv.RangeInt32", last.m_name);
        const auto* range = static_cast<const zvRangeInt32Attribute*>(last.m_value.m_object);
        EXPECT_EQ(0, range->m_absmin);
        EXPECT_EQ(r.m_max, range->m_absmax);
        EXPECT_EQ(r.m_max, range->m_softmax);
    }

    // Stored data rely on the default: it stays pi / 2 rounded, three units above its range's maximum.
    const zvClass& proxy = zvpCharacterProxyCinfoClass;
    const int slope = proxy.getDeclaredMemberIndexByName("maxSlope");
    ASSERT_GE(slope, 0);
    // The bits are compared because the gap is tiny: 0x3FC90FDB - 0x3FC90FD8 = 3 units in the last
    // place. EXPECT_FLOAT_EQ accepts up to 4, so it would take the default and the maximum for
    // equal.
    EXPECT_EQ(0x3FC90FDBu, std::bit_cast<zvUint32>(*static_cast<const zvReal*>(proxy.getDeclaredDefault(slope))));
    const zvVariant* rangeValue = proxy.getDeclaredMember(slope).m_attributes->getAttribute("zv.RangeReal");
    ASSERT_NE(nullptr, rangeValue);
    EXPECT_EQ(0x3FC90FD8u,
              std::bit_cast<zvUint32>(static_cast<const zvRangeRealAttribute*>(rangeValue->m_object)->m_absmax));
}
