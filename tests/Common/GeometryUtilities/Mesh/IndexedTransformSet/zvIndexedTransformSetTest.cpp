/*
 * Exercises a set of matrices addressed by index: how a matrix, its inverse and a parent are
 * multiplied, what is returned where nothing was supplied, and how index ranges are checked. Each
 * test fills a construction info, builds a set from it and reads results back as sixteen floats in
 * column order. The matrices hold zeros, ones and minus ones, so most results can be compared
 * exactly.
 */
#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
    // Elements 0 to 3 are the first column, and elements 12 to 14 hold the translation.
    typedef std::array<float, 16> Columns;

    zvMatrix4f fromColumns(const Columns& c)
    {
        zvMatrix4f m;
        m.set4x4ColumnMajor(c.data());
        return m;
    }

    Columns columns(const zvMatrix4f& m)
    {
        Columns c;
        m.get4x4ColumnMajor(c.data());
        return c;
    }

    const Columns IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Columns TRANSLATE_X = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    // Column 0 is (0, 1, 0), so this turns the x axis onto y.
    const Columns ROTATE_Z_90 = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Transforms a point with an implied fourth coordinate of 1. The bottom row is ignored, so
    // this fits affine matrices.
    std::array<float, 3> transformPosition(const Columns& m, float x, float y, float z)
    {
        return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]};
    }

    TEST(zvIndexedTransformSetTest, EffectiveMatrixIsMatrixTimesInverse)
    {
        const zvMatrix4f m = fromColumns(TRANSLATE_X);
        // Not the inverse of m on purpose of the check: with a real one the product would be the
        // identity and the order would not show.
        const zvMatrix4f inv = fromColumns(ROTATE_Z_90);
        zvIndexedTransformSetCinfo info;
        info.m_matrices = &m;
        info.m_inverseMatrices = &inv;
        info.m_numMatrices = 1;
        zvIndexedTransformSet set(info);

        zvMatrix4f out;
        set.calculateMatrix(0, out);
        // The rotation comes first and takes (1, 0, 0) to (0, 1, 0), then the translation gives
        // (1, 1, 0). The opposite order would end at (0, 2, 0).
        const std::array<float, 3> expected = {1, 1, 0};
        EXPECT_EQ(transformPosition(columns(out), 1, 0, 0), expected);

        // The parent is applied on the left: a second translation by x moves the result on by one.
        set.calculateMatrix(fromColumns(TRANSLATE_X), 0, out);
        const std::array<float, 3> withParent = {2, 1, 0};
        EXPECT_EQ(transformPosition(columns(out), 1, 0, 0), withParent);
    }

    TEST(zvIndexedTransformSetTest, ParentsNearTheIdentityAreIgnored)
    {
        const zvMatrix4f m = fromColumns(TRANSLATE_X);
        zvIndexedTransformSetCinfo info;
        info.m_matrices = &m;
        info.m_numMatrices = 1;
        zvIndexedTransformSet set(info);

        for (const float offset : {2e-6f, 1e-4f})
        {
            Columns parent = IDENTITY;
            // Element 13 is the translation along y, which is zero in m, so whatever appears there
            // in the result comes from the parent.
            parent[13] = offset;
            zvArray<zvMatrix4f> out;
            set.calculateMatrices(fromColumns(parent), out);
            ASSERT_EQ(out.getSize(), 1);
            // The smaller offset must vanish and the larger one arrive unchanged. The 1e-5 here
            // merely tells the two samples apart.
            EXPECT_EQ(columns(out[0])[13], offset > 1e-5f ? offset : 0.0f) << offset;
        }
    }

    TEST(zvIndexedTransformSetTest, WithoutInversesGetterGivesIdentitiesAndSetterDoesNothing)
    {
        zvIndexedTransformSetCinfo info;
        // A count without matrices is valid; the set then holds identities.
        info.m_numMatrices = 3;
        zvIndexedTransformSet set(info);
        EXPECT_FALSE(set.hasInverseMatrices());

        zvArray<zvMatrix4f> out;
        set.calculateMatrices(out);
        ASSERT_EQ(out.getSize(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(columns(out[i]), IDENTITY);

        // Filled with translations first, so the identities read back below must have been written
        // by the getter.
        zvMatrix4f inverses[2];
        inverses[0] = fromColumns(TRANSLATE_X);
        inverses[1] = fromColumns(TRANSLATE_X);
        set.setInverseMatrices(0, inverses, 2);
        EXPECT_FALSE(set.hasInverseMatrices());
        set.getInverseMatrices(1, inverses, 2);
        EXPECT_EQ(columns(inverses[0]), IDENTITY);
        EXPECT_EQ(columns(inverses[1]), IDENTITY);
    }

    TEST(zvIndexedTransformSetTest, RangesOutsideTheSetAreReportedAndNotCopied)
    {
        zvIndexedTransformSetCinfo info;
        info.m_numMatrices = 2;
        zvIndexedTransformSet set(info);
        zvMatrix4f two[2];
        two[0] = fromColumns(TRANSLATE_X);
        two[1] = fromColumns(TRANSLATE_X);

        struct Range
        {
            int start, count;
        };
        // The set has two matrices. A start of 2 is refused even with a count of 0, and 1 with 2
        // would end at 3; the other two have a negative start or count.
        for (const Range r : {Range{2, 0}, Range{1, 2}, Range{-1, 1}, Range{0, -1}})
        {
            // A new capture per range, so that the count of one belongs to this call alone.
            zvTest::MessageCapture capture;
            set.setMatrices(r.start, two, r.count);
            EXPECT_EQ(capture.countId(0x324242), 1) << r.start << " " << r.count;
        }
        // The refused calls offered translations, so identities here show that not even the part
        // of a range that fits was copied.
        zvMatrix4f got[2];
        set.getMatrices(0, got, 2);
        EXPECT_EQ(columns(got[0]), IDENTITY);
        EXPECT_EQ(columns(got[1]), IDENTITY);

        zvTest::MessageCapture capture;
        // The last valid index with a count of 1 is accepted without a message.
        set.setMatrices(1, two, 1);
        set.getMatrices(0, got, 2);
        EXPECT_FALSE(capture.hasId(0x324242));
        EXPECT_EQ(columns(got[1]), TRANSLATE_X);
    }

    TEST(zvIndexedTransformSetTest, CopiesOrderNamesAndMappings)
    {
        const zvInt16 order[2] = {1, 0};
        const zvStringPtr names[2] = {zvStringPtr("hip"), zvStringPtr("knee")};
        zvMeshBoneIndexMapping mapping;
        mapping.m_mapping.pushBack(5);
        zvIndexedTransformSetCinfo info;
        info.m_numMatrices = 2;
        info.m_matricesOrder = order;
        info.m_matricesNames = names;
        info.m_indexMappings = &mapping;
        info.m_numIndexMappings = 1;
        info.m_allMatricesAreAffine = false;
        zvIndexedTransformSet set(info);
        ASSERT_EQ(set.m_matricesOrder.getSize(), 2);
        EXPECT_EQ(set.m_matricesOrder[0], 1);
        ASSERT_EQ(set.m_matricesNames.getSize(), 2);
        EXPECT_STREQ(set.m_matricesNames[1].cString(), "knee");
        // The set must hold its own copy of the name and not point at the caller's text.
        EXPECT_TRUE(set.m_matricesNames[1].isOwned());
        ASSERT_EQ(set.m_indexMappings.getSize(), 1);
        EXPECT_EQ(set.m_indexMappings[0].m_mapping[0], 5);
        EXPECT_FALSE(set.m_allMatricesAreAffine);
    }
} // namespace
