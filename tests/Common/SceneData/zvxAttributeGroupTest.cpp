/*
 * Checks how attribute groups, attribute holders and enums look things up by name, and how a group
 * converts the values it finds. Values go in through a helper that leaves the group as their
 * owner, and typed reads then take them out as bool, int, float or string. Names match whatever
 * their case, and a failed read leaves the caller's variable as it was.
 */
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include "zvxSceneDataTestSupport.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

namespace
{
    // TEST_F takes the suite name from the fixture type, so one shared fixture gets three names to
    // give three suites.
    typedef zvxTest::RegisteredModule zvxAttributeGroupTest;
    typedef zvxTest::RegisteredModule zvxAttributeHolderTest;
    typedef zvxTest::RegisteredModule zvxEnumTest;
    /// Adds an attribute holding value (the group takes its own reference).
    void addAttribute(zvxAttributeGroup& g, const char* name, zvReferencedObject* value)
    {
        g.m_attributes.pushBack(zvxAttribute());
        zvxAttribute& a = g.m_attributes.back();
        a.m_name = name;
        zvxSetReference(a.m_value, value);
        // Gives up the creation reference, so callers can pass a fresh object and have nothing
        // left to release.
        value->removeReference();
    }

    // An enum with the single item 3, "Red". The caller owns the returned reference and here hands
    // it to an enum value or releases it.
    zvxEnum* colours()
    {
        zvxEnum* e = new zvxEnum();
        e->m_items.pushBack(zvxEnum::Item());
        e->m_items.back().m_value = 3;
        e->m_items.back().m_name = "Red";
        return e;
    }
} // namespace

TEST_F(zvxAttributeGroupTest, TypedReadsTakeKeyZeroOfTheFirstFittingClass)
{
    zvxAttributeGroup g;
    g.m_name = "render";
    zvxSparselyAnimatedInt* seven = new zvxSparselyAnimatedInt();
    seven->m_ints.pushBack(7);
    addAttribute(g, "Count", seven);
    zvxSparselyAnimatedEnum* colour = new zvxSparselyAnimatedEnum();
    colour->m_ints.pushBack(3);
    colour->m_enum = colours();
    addAttribute(g, "colour", colour);
    zvxSparselyAnimatedEnum* unnamed = new zvxSparselyAnimatedEnum();
    // The enum has no item for 4, so this value can be read as a number but has no name to give as
    // a string.
    unnamed->m_ints.pushBack(4);
    unnamed->m_enum = colours();
    addAttribute(g, "shade", unnamed);
    addAttribute(g, "empty", new zvxAnimatedFloat());

    bool flag = false;
    // The stored int 7 reads as true because it is not zero, and "count" finds "Count".
    EXPECT_EQ(g.readBool("count", false, flag), ZV_SUCCESS);
    EXPECT_TRUE(flag);
    int value = 0;
    EXPECT_EQ(g.readInt("COLOUR", false, value), ZV_SUCCESS);
    EXPECT_EQ(value, 3);
    // Matched by class name: the enum value is not an int value to the int finder.
    EXPECT_EQ(g.findSparselyAnimatedInt("colour"), nullptr);
    EXPECT_EQ(g.findSparselyAnimatedEnum("colour"), colour);

    const char* text = nullptr;
    // The string read goes through the enum: key zero holds 3, and item 3 is named "Red".
    EXPECT_EQ(g.readString("colour", false, text), ZV_SUCCESS);
    EXPECT_STREQ(text, "Red");
    text = "untouched";
    EXPECT_EQ(g.readString("shade", false, text), ZV_FAILURE);
    EXPECT_STREQ(text, "untouched");

    zvTest::MessageCapture capture;
    // Passing true makes the missing attribute a reported error; the reads that pass false are not
    // checked for a message.
    EXPECT_EQ(g.readInt("radius", true, value), ZV_FAILURE);
    EXPECT_TRUE(capture.hasId(0xABBAAB81));
    EXPECT_TRUE(capture.contains("Integer attribute radius not found in render attribute group"));
    float f = 2.0f;
    // The attribute exists but has no keys, so there is no key zero to read and f keeps its 2.0.
    EXPECT_EQ(g.readFloat("empty", false, f), ZV_FAILURE);
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(g.readInt(nullptr, false, value), ZV_FAILURE);
}

TEST_F(zvxAttributeHolderTest, GroupsWithoutANameNeverMatch)
{
    zvxAttributeHolder h;
    // Group 0 keeps no name. A null search must not pair up with it, and the named searches must
    // get past it to group 1.
    h.m_attributeGroups.setSize(2);
    h.m_attributeGroups[1].m_name = "Physics";
    addAttribute(h.m_attributeGroups[1], "mass", new zvxAnimatedFloat());
    EXPECT_EQ(h.findGroup(nullptr), nullptr);
    EXPECT_EQ(h.findGroup("physics"), &h.m_attributeGroups[1]);
    EXPECT_NE(h.findAttribute("MASS").getObject(), nullptr);
    // The name fits but the class does not: "mass" holds an animated float, so asking for a vector
    // gives null.
    EXPECT_EQ(h.findAttributeObject("mass", &zvxAnimatedVectorClass), nullptr);
    EXPECT_NE(h.findAttributeObject("mass", &zvxAnimatedFloatClass), nullptr);
}

TEST_F(zvxEnumTest, LookupsByValueAndByNameIgnoringCase)
{
    zvxEnum* e = colours();
    int v = -1;
    EXPECT_EQ(e->findValue("rED", v), ZV_SUCCESS);
    EXPECT_EQ(v, 3);
    v = -1;
    EXPECT_EQ(e->findValue(nullptr, v), ZV_FAILURE);
    // A leading part of a name is not a match, and v still holds the -1 set before both failing
    // calls.
    EXPECT_EQ(e->findValue("Re", v), ZV_FAILURE);
    EXPECT_EQ(v, -1);
    const char* name = nullptr;
    EXPECT_EQ(e->findName(4, name), ZV_FAILURE);
    EXPECT_EQ(name, nullptr);
    e->removeReference();

    // A null name table destroys cleanly.
    (new zvxSparselyAnimatedEnum())->removeReference();
}
