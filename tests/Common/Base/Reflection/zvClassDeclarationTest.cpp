// The declarative form's own size table must agree with the reflection
// library's: the form checks member sizes against it while compiling.

#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <gtest/gtest.h>

TEST(zvClassDeclaration, TypeSizesMatchTheReflectionTable)
{
    for (int t = 0; t <= zvClassMember::TYPE_MAX; ++t)
    {
        EXPECT_EQ(zvReflect::typeSize(t), zvClassMember::getTypeProperties(t).m_size) << "type " << t;
    }
}

namespace
{
    struct Sample
    {
        zvInt32 m_count;
        zvReal m_weights[3];
        const zvClass* m_klass;
    };
} // namespace

TEST(zvClassDeclaration, MemberRowsComeFromTheField)
{
    constexpr zvClassMember m = ZV_MEMBER(Sample, m_weights, REAL, VOID);
    EXPECT_STREQ(m.getName(), "weights");
    EXPECT_EQ(m.getOffset(), int(offsetof(Sample, m_weights)));
    EXPECT_EQ(m.getCstyleArraySize(), 3);
    EXPECT_EQ(m.getSizeInBytes(), int(sizeof(zvReal) * 3));
    constexpr zvMemoryTracker::Member t = ZV_TRACKED(Sample, m_klass, zvClass*);
    EXPECT_STREQ(t.m_typeName, "zvClass*");
    EXPECT_STREQ(t.m_name, "m_klass");
    EXPECT_EQ(t.m_size, sizeof(void*));
}
