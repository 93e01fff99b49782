#include <Physics/Constraint/Data/zvpConstraintData.h>

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Atom/zvpMotorConstraintAtoms.h>
#include <Physics/Constraint/Atom/zvpWheelFrictionConstraintAtom.h>
#include <Support/zvTestSupport.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    struct Sums
    {
        int m_schemas;
        int m_results;
        int m_temps;
        int m_extra;
    };

    /// A 16-byte aligned, zero-filled atom block.
    struct alignas(16) Block
    {
        unsigned char m_bytes[256] = {};

        template <class ATOM> ATOM& place(int offset) { return *new (m_bytes + offset) ATOM(); }
        void setType(int offset, zvUint16 type) { std::memcpy(m_bytes + offset, &type, sizeof(type)); }
        const zvpConstraintAtom* atoms() const { return reinterpret_cast<const zvpConstraintAtom*>(m_bytes); }
    };

    Sums walk(const Block& block, int size, int extraBefore = 0)
    {
        zvpConstraintData::ConstraintInfo info;
        std::memset(&info, 0xCD, sizeof(info));
        info.m_extraSchemaBytes = extraBefore;
        zvpConstraintData::getConstraintInfoUtil(block.atoms(), size, info);
        EXPECT_EQ(block.atoms(), info.m_atoms);
        EXPECT_EQ(zvUint32(size), info.m_sizeOfAllAtoms);
        EXPECT_EQ(0, info.m_maxSizeOfSchema);
        return {info.m_sizeOfSchemas, info.m_numSolverResults, info.m_numSolverElemTemps, info.m_extraSchemaBytes};
    }

    template <class ATOM> Sums walkOne()
    {
        Block block;
        block.place<ATOM>(0);
        return walk(block, int(sizeof(ATOM)));
    }

    constexpr int kHeader = int(sizeof(zvpJacobianHeaderSchema));

    struct Row
    {
        const char* m_name;
        Sums (*m_walk)();
        Sums m_expected; // schema bytes include the 32-byte header
    };

    const Row s_rows[] = {
        {"transforms", &walkOne<zvpSetLocalTransformsConstraintAtom>, {32, 0, 0, 0}},
        {"translations", &walkOne<zvpSetLocalTranslationsConstraintAtom>, {32, 0, 0, 0}},
        {"rotations", &walkOne<zvpSetLocalRotationsConstraintAtom>, {32, 0, 0, 0}},
        {"stabilization", &walkOne<zvpSetupStabilizationAtom>, {32, 0, 0, 0}},
        {"ball socket", &walkOne<zvpBallSocketConstraintAtom>, {176, 3, 3, -16}},
        {"stiff spring", &walkOne<zvpStiffSpringConstraintAtom>, {80, 1, 1, 64}},
        {"lin", &walkOne<zvpLinConstraintAtom>, {80, 1, 1, 0}},
        {"ang limit", &walkOne<zvpAngLimitConstraintAtom>, {80, 1, 1, 0}},
        {"twist limit", &walkOne<zvpTwistLimitConstraintAtom>, {80, 1, 1, 0}},
        {"cone limit", &walkOne<zvpConeLimitConstraintAtom>, {80, 1, 1, 0}},
        {"lin soft", &walkOne<zvpLinSoftConstraintAtom>, {96, 1, 1, 0}},
        {"lin limit", &walkOne<zvpLinLimitConstraintAtom>, {96, 1, 1, 0}},
        {"pulley", &walkOne<zvpPulleyConstraintAtom>, {96, 1, 1, 0}},
        {"rack and pinion", &walkOne<zvpRackAndPinionConstraintAtom>, {96, 1, 1, 0}},
        {"cog wheel", &walkOne<zvpCogWheelConstraintAtom>, {96, 1, 1, 0}},
        {"lin friction", &walkOne<zvpLinFrictionConstraintAtom>, {96, 2, 2, 0}},
        {"2d ang", &walkOne<zvp2dAngConstraintAtom>, {96, 2, 2, 0}},
        {"lin motor", &walkOne<zvpLinMotorConstraintAtom>, {112, 2, 2, 0}},
        {"ang friction, one axis", &walkOne<zvpAngFrictionConstraintAtom>, {80, 2, 2, 0}},
        {"ang motor", &walkOne<zvpAngMotorConstraintAtom>, {96, 2, 2, 0}},
        {"ragdoll motor", &walkOne<zvpRagdollMotorConstraintAtom>, {224, 6, 6, 0}},
        {"3d ang", &walkOne<zvp3dAngConstraintAtom>, {80, 3, 3, 64}},
        {"deformable lin", &walkOne<zvpDeformableLinConstraintAtom>, {160, 3, 3, 64}},
        {"deformable ang", &walkOne<zvpDeformableAngConstraintAtom>, {160, 3, 3, 64}},
        {"wheel friction", &walkOne<zvpWheelFrictionConstraintAtom>, {144, 0, 2, 0}},
    };
} // namespace

TEST(zvpConstraintInfoUtilTest, OneRowPerAtomType)
{
    zvTest::MessageCapture capture;
    for (const Row& row : s_rows)
    {
        SCOPED_TRACE(row.m_name);
        const Sums got = row.m_walk();
        EXPECT_EQ(row.m_expected.m_schemas, got.m_schemas);
        EXPECT_EQ(row.m_expected.m_results, got.m_results);
        EXPECT_EQ(row.m_expected.m_temps, got.m_temps);
        EXPECT_EQ(row.m_expected.m_extra, got.m_extra);
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpConstraintInfoUtilTest, AxisCountsScaleTheAngularRows)
{
    Block block;
    block.place<zvpAngConstraintAtom>(0).m_numConstrainedAxes = 0;
    block.place<zvpAngFrictionConstraintAtom>(16).m_numFrictionAxes = 3;
    block.place<zvpAngConstraintAtom>(32).m_numConstrainedAxes = 2;
    const Sums got = walk(block, 48, 5);
    EXPECT_EQ(kHeader + 144 + 64, got.m_schemas);
    EXPECT_EQ(6 + 2, got.m_results);
    EXPECT_EQ(6 + 2, got.m_temps);
    // The walk adds to what the caller started with.
    EXPECT_EQ(5, got.m_extra);
}

TEST(zvpConstraintInfoUtilTest, FillerSkipsToTheNextSixteenByteBoundary)
{
    Block block;
    block.place<zvpStiffSpringConstraintAtom>(0);
    // A type-0 word right after the 12-byte spring: the next atom starts at 16.
    block.place<zvpLinConstraintAtom>(16);
    EXPECT_EQ(kHeader + 48 + 48, walk(block, 32).m_schemas);

    // Filler at the end of a block ends the walk.
    Block tail;
    tail.place<zvpLinConstraintAtom>(0);
    EXPECT_EQ(kHeader + 48, walk(tail, 24).m_schemas);
}

TEST(zvpConstraintInfoUtilTest, ForeignAtomsEndTheWalkWithTheSumsSoFar)
{
    struct Case
    {
        zvUint16 m_type;
        zvUint32 m_id;
    };
    const Case cases[] = {{1, 0x74890f9d},  {30, 0x74890f9d}, {31, 0x74890f9d},    {32, 0x74890f9d},
                          {33, 0x74890f9d}, {34, 0x74890f9d}, {27, 0xad67de77},    {29, 0xad67de77},
                          {35, 0xad67de77}, {36, 0xad67de77}, {0xFFFF, 0xad67de77}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_type);
        Block block;
        block.place<zvpLinConstraintAtom>(0);
        block.setType(16, c.m_type);
        block.place<zvpLinConstraintAtom>(48);
        zvTest::MessageCapture capture;
        const Sums got = walk(block, 64);
        EXPECT_EQ(1, capture.countId(c.m_id));
        EXPECT_EQ(kHeader + 48, got.m_schemas);
        EXPECT_EQ(1, got.m_results);
    }
}

TEST(zvpConstraintInfoUtilTest, AnAtomRunningPastTheBlockIsNotRead)
{
    Block block;
    block.place<zvpLinConstraintAtom>(0);
    block.place<zvpAngFrictionConstraintAtom>(16).m_numFrictionAxes = 3;
    zvTest::MessageCapture capture;
    // The block ends inside the friction atom.
    const Sums got = walk(block, 24);
    EXPECT_EQ(1, capture.countId(0xad67de77));
    EXPECT_EQ(kHeader + 48, got.m_schemas);
    EXPECT_EQ(1, got.m_results);
}

TEST(zvpConstraintInfoUtilTest, ALeadingContactAtomAsserts)
{
    Block block;
    block.setType(0, zvpConstraintAtom::TYPE_CONTACT);
    zvTest::MessageCapture capture;
    walk(block, 16);
    EXPECT_EQ(1, capture.countId(0x7896e9f7));
}

TEST(zvpConstraintInfoUtilTest, AtomsOffTheirAlignmentAreStillCounted)
{
    // A loaded block may place an atom right after the 12-byte spring.
    Block block;
    block.place<zvpStiffSpringConstraintAtom>(0);
    zvpAngConstraintAtom ang;
    ang.m_numConstrainedAxes = 2;
    std::memcpy(block.m_bytes + 12, &ang, sizeof(ang));
    const Sums got = walk(block, 28);
    EXPECT_EQ(kHeader + 48 + 64, got.m_schemas);
    EXPECT_EQ(3, got.m_results);
}
