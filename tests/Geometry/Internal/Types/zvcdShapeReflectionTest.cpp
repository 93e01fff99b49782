/*
 * Checks the reflection data of the shape class: which name an enum value reads back as, and which
 * members carry an enum and are serialized.
 */
#include <Geometry/Internal/Types/zvcdShapeReflection.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassEnum.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Geometry/Internal/Types/zvcdShape.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(zvcdShapeReflection, ShapeTypeValuesReadBackAsTheFirstItemWithThatValue)
{
    // Pairs a value with the name the lookup must give; where several items share a value, that is
    // the first one listed.
    const struct
    {
        int m_value;
        const char* m_name;
    } cases[] = {{0, "SPHERE"}, {22, "BV_TREE"}, {34, "INVALID"}, {35, "MAX_PPU_SHAPE_TYPE"}, {-1, "ALL_SHAPE_TYPES"}};
    for (const auto& c : cases)
    {
        const char* name = nullptr;
        ASSERT_EQ(zvcdShapeTypeEnum.getNameOfValue(c.m_value, &name), ZV_SUCCESS) << c.m_value;
        EXPECT_STREQ(name, c.m_name);
    }
    const char* name = nullptr;
    // A value without an item makes the lookup fail rather than return some default name.
    EXPECT_EQ(zvcdShapeInfoCodecTypeEnum.getNameOfValue(2, &name), ZV_FAILURE);
}

TEST(zvcdShapeReflection, TheTypeByteIsNeitherStoredNorDescribed)
{
    const zvClassMember* type = zvcdShapeClass.getMemberByName("type");
    // Asserted, not just expected, because the following lines dereference the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getEnumClass(), nullptr);
    EXPECT_NE(type->getFlags() & zvClassMember::SERIALIZE_IGNORED, 0);
    for (const char* stored : {"dispatchType", "shapeInfoCodecType"})
    {
        const zvClassMember* m = zvcdShapeClass.getMemberByName(stored);
        ASSERT_NE(m, nullptr) << stored;
        EXPECT_NE(m->getEnumClass(), nullptr) << stored;
        EXPECT_EQ(m->getFlags() & zvClassMember::SERIALIZE_IGNORED, 0) << stored;
    }
}
