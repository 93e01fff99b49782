// User-edge pair and setup arrays saved and loaded back through the
// serialisation front door, compared member by member.

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>

#include "../zvaiNavMeshFileSupport.h"

#include <cstring>

namespace
{
    using namespace zvaiTest;
    typedef zvaiUserEdgeUtils UEU;
    // TEST_F takes the suite name from the fixture name, so the alias gives these tests a suite of
    // their own.
    typedef FrontDoorTest zvaiUserEdgeFileTest;

    // Compares all bytes, the fourth component included, so even a change from 0 to -0 fails.
    // Loading has to give back the exact bits, not merely a close value.
    void expectSameVector(const zvVector4f& a, const zvVector4f& b)
    {
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(zvVector4f)));
    }

    void expectSameObb(const UEU::Obb& a, const UEU::Obb& b)
    {
        // The transform is compared as raw bytes too, which covers its rotation as well as its
        // translation.
        EXPECT_EQ(0, std::memcmp(&a.m_transform, &b.m_transform, sizeof(zvTransformf)));
        expectSameVector(a.m_halfExtents, b.m_halfExtents);
    }
} // namespace

TEST_F(zvaiUserEdgeFileTest, PairArrayRoundTripsMemberByMember)
{
    zvaiUserEdgePairArray pairs;
    // Two pairs that differ in every member, one of them one-way with a centre-distance cost.
    for (int i = 0; i < 2; ++i)
    {
        pairs.m_edgePairs.pushBack(UEU::UserEdgePair());
        // The reference is taken after pushBack and anew in each round, because growing the array
        // may move its elements.
        UEU::UserEdgePair& p = pairs.m_edgePairs[i];
        for (int k = 0; k < 4; ++k)
        {
            // Each point differs from the others and between the pairs: point 2 of pair 1, for
            // example, is (3, 1, -2.25). Swapped points or pairs would therefore show.
            p.setPoint(k, zvVector4f(float(k + i), 0.5f * float(k), -1.25f - float(i), 0.0f));
        }
        p.m_instanceUidA = 3 + zvUint32(i);
        // The top bit is set, so a uid that was narrowed or cut short on the way would not compare
        // equal.
        p.m_instanceUidB = 0x80000000u + zvUint32(i);
        p.m_faceA = 12 - i;
        p.m_faceB = 7 * i;
        p.m_userDataA = -5 - i;
        p.m_userDataB = 0x12345 + i;
        // The costs are short binary fractions that a 16-bit float can hold exactly.
        p.m_costAtoB.setReal(i == 0 ? 2.5f : -1.0f);
        p.m_costBtoA.setReal(0.75f + float(i));
        p.m_direction = zvUint8(i == 0 ? UEU::USER_EDGE_BIDIRECTIONAL : UEU::USER_EDGE_A_TO_B);
    }
    // The lambda receives the array as loaded and compares it with the original, which it captures
    // by reference.
    expectRoundTrips(pairs, zvaiUserEdgePairArrayClass, "zvaiUserEdgePairArray",
                     [&](const zvaiUserEdgePairArray& loadedArray)
                     {
                         const zvaiUserEdgePairArray* loaded = &loadedArray;
                         // A wrong size has to stop the check here, before the loop indexes past
                         // the end of the loaded array. ASSERT leaves only the lambda, not the
                         // whole test.
                         ASSERT_EQ(pairs.m_edgePairs.getSize(), loaded->m_edgePairs.getSize());
                         for (int i = 0; i < pairs.m_edgePairs.getSize(); ++i)
                         {
                             const UEU::UserEdgePair& a = pairs.m_edgePairs[i];
                             const UEU::UserEdgePair& b = loaded->m_edgePairs[i];
                             expectSameVector(a.m_x, b.m_x);
                             expectSameVector(a.m_y, b.m_y);
                             expectSameVector(a.m_z, b.m_z);
                             EXPECT_EQ(a.m_instanceUidA, b.m_instanceUidA);
                             EXPECT_EQ(a.m_instanceUidB, b.m_instanceUidB);
                             EXPECT_EQ(a.m_faceA, b.m_faceA);
                             EXPECT_EQ(a.m_faceB, b.m_faceB);
                             EXPECT_EQ(a.m_userDataA, b.m_userDataA);
                             EXPECT_EQ(a.m_userDataB, b.m_userDataB);
                             // The costs are compared by their stored 16 bits, so no conversion to
                             // float can hide a difference.
                             EXPECT_EQ(a.m_costAtoB.getBits(), b.m_costAtoB.getBits());
                             EXPECT_EQ(a.m_costBtoA.getBits(), b.m_costBtoA.getBits());
                             EXPECT_EQ(a.m_direction, b.m_direction);
                         }
                     });
}

TEST_F(zvaiUserEdgeFileTest, SetupArrayRoundTripsMemberByMember)
{
    zvaiUserEdgeSetupArray setups;
    for (int i = 0; i < 2; ++i)
    {
        setups.m_edgeSetups.pushBack(UEU::UserEdgeSetup());
        UEU::UserEdgeSetup& s = setups.m_edgeSetups[i];
        // Builds both oriented boxes from two segments. Side B runs level at z = 1 in setup 0, but
        // falls from z = 2 to z = 1 in setup 1, so the second box has a tilted rotation to carry
        // through the file.
        s.setFromSegments(zvVector4f(0.0f, float(i), 0.0f, 0.0f), zvVector4f(4.0f, float(i), 0.0f, 0.0f),
                          zvVector4f(0.0f, 3.0f, 1.0f + float(i), 0.0f), zvVector4f(4.0f, 3.0f, 1.0f, 0.0f),
                          zvVector4f(0.0f, 0.0f, 0.5f, 0.0f));
        s.m_userDataA = 0xA0u + zvUint32(i);
        s.m_userDataB = 0xB0000000u;
        s.m_costAtoB = i == 0 ? -1.0f : 3.5f;
        s.m_costBtoA = 0.125f;
        // The members from m_userDataA on are assigned after setFromSegments, so nothing that call
        // writes can replace them.
        s.m_worldUpB = zvVector4f(0.0f, 1.0f, 0.0f, 0.0f);
        s.m_direction = zvUint8(i == 0 ? UEU::USER_EDGE_B_TO_A : UEU::USER_EDGE_BIDIRECTIONAL);
        s.m_space = zvUint8(i == 0 ? UEU::USER_EDGE_SPACE_LOCAL : UEU::USER_EDGE_SPACE_WORLD);
        // Direction, space and this flag all differ between the two setups, so a member that was
        // not saved and came back with one fixed value would fail for at least one of them.
        s.m_forceAlign = i == 0;
    }
    expectRoundTrips(setups, zvaiUserEdgeSetupArrayClass, "zvaiUserEdgeSetupArray",
                     [&](const zvaiUserEdgeSetupArray& loadedArray)
                     {
                         const zvaiUserEdgeSetupArray* loaded = &loadedArray;
                         ASSERT_EQ(setups.m_edgeSetups.getSize(), loaded->m_edgeSetups.getSize());
                         for (int i = 0; i < setups.m_edgeSetups.getSize(); ++i)
                         {
                             const UEU::UserEdgeSetup& a = setups.m_edgeSetups[i];
                             const UEU::UserEdgeSetup& b = loaded->m_edgeSetups[i];
                             // The boxes are compared as setFromSegments computed them, bit for
                             // bit, so loading must restore the stored values rather than work
                             // them out again with different rounding.
                             expectSameObb(a.m_obbA, b.m_obbA);
                             expectSameObb(a.m_obbB, b.m_obbB);
                             EXPECT_EQ(a.m_userDataA, b.m_userDataA);
                             EXPECT_EQ(a.m_userDataB, b.m_userDataB);
                             // Here the costs are compared directly as numbers, whereas the pairs
                             // above hold 16-bit values and are compared by their bits.
                             EXPECT_EQ(a.m_costAtoB, b.m_costAtoB);
                             EXPECT_EQ(a.m_costBtoA, b.m_costBtoA);
                             expectSameVector(a.m_worldUpA, b.m_worldUpA);
                             expectSameVector(a.m_worldUpB, b.m_worldUpB);
                             EXPECT_EQ(a.m_direction, b.m_direction);
                             EXPECT_EQ(a.m_space, b.m_space);
                             EXPECT_EQ(a.m_forceAlign, b.m_forceAlign);
                         }
                     });
}
