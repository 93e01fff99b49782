/*
 * Checks access to members by name, through base classes and nested structs, and the behaviour
 * when the name is not found. Accessors refer to the live object, so a write through one is
 * visible in the object itself. A failed lookup still leaves a usable accessor that reports on
 * later accesses.
 */
#include <Common/Base/Reflection/zvClassMemberAccessor.h>

#include "zvReflectionTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvReflTest;

TEST(zvClassMemberAccessor, FindsMembersThroughTheChainAndStructs)
{
    Circle c;
    c.m_id = 7;
    c.m_origin = {3, 4.5f};
    c.m_radius = 2.0f;
    const zvVariant v = {&c, &circleClass()};

    zvClassMemberAccessor id(v, "id");
    ASSERT_TRUE(id.isOk());
    EXPECT_EQ(id.asInt32(), 7);
    id.asInt32() = 9;
    EXPECT_EQ(c.m_id, 9);
    // radius is looked up on the same variant as the inherited id, so one name search covers the
    // whole parent chain.
    EXPECT_EQ(zvClassMemberAccessor(v, "radius").asReal(), 2.0f);
    EXPECT_EQ(zvClassMemberAccessor(v, "origin").member("y").asReal(), 4.5f);
    EXPECT_EQ(zvClassAccessor(v).member("origin").object().member("x").asInt32(), 3);
    // Index 0 is the first inherited member, so it gives the address of m_id.
    EXPECT_EQ(zvClassMemberAccessor(&c, &circleClass().getMember(0)).getAddress(), &c.m_id);
}

TEST(zvClassMemberAccessor, MissingMemberReportsOnceThenOnEveryAccess)
{
    Circle c;
    zvTest::MessageCapture cap;
    zvClassMemberAccessor a(&c, &circleClass(), "nothere");
    EXPECT_FALSE(a.isOk());
    EXPECT_EQ(cap.countId(0x25DD405B), 1);
    // Construction and access report under separate identifiers, which lets the two be counted
    // apart.
    a.getAddress();
    EXPECT_EQ(cap.countId(0x4463949A), 1);
    // The third and sixth element accessors carry their own identifiers.
    EXPECT_EQ(&a.asReal(2), reinterpret_cast<zvReal*>(8));
    EXPECT_EQ(cap.countId(0x2BA4DFDC), 1);
    a.asInt16(1);
    EXPECT_EQ(cap.countId(0x1C46D0C2), 1);
    // The base address is null for a missing member, so element n lies at n times the element
    // size: asReal(2) gives 2 * 4 = 8. These references may be used for their address only, never
    // read.
    EXPECT_EQ(reinterpret_cast<zvUlong>(&a.asVariant(1)), sizeof(zvVariant));
    EXPECT_EQ(reinterpret_cast<zvUlong>(&a.asHomogeneousArray(1)), sizeof(zvClassMemberAccessor::HomogeneousArray));
}
