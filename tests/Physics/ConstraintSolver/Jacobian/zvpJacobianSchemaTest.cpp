/*
 * Checks the static tables that give the size and the number of element temporaries of a schema
 * type, and the way the type is packed into a float. A solver walking a stream reads the type from
 * the first byte and looks up the size to step on, so both must agree with the structs. The tables
 * are shared by the whole process, so the test that alters them has to restore them.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

TEST(zvpJacobianSchema, VerifyIsSilentOnTheTables)
{
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpJacobianSchema::verifySchemaSizes(), ZV_SUCCESS);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpJacobianSchema, VerifyReportsACorruptedEntry)
{
    struct Case
    {
        zvUint8* table;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {zvpJacobianSchema::s_sizes, zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION, "Schema size incorrect"},
        {zvpJacobianSchema::s_sizes, zvpJacobianSchema::SCHEMA_TYPE_HEADER, "Schema size incorrect"},
        {zvpJacobianSchema::s_numElemTemps, zvpJacobianSchema::SCHEMA_TYPE_1D_LINEAR_MOTOR,
         "Schema num elemTemps incorrect"}};
    for (const Case& c : cases)
    {
        const zvUint8 saved = c.table[c.type];
        // Adding 16 gives a value that must differ from the struct. The checks up to the restore
        // are EXPECTs, since an ASSERT would return early and leave the table altered for later
        // tests.
        c.table[c.type] = zvUint8(saved + 16);
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvpJacobianSchema::verifySchemaSizes(), ZV_FAILURE);
        EXPECT_EQ(capture.count(c.message), 1) << c.type;
        c.table[c.type] = saved;
    }
}

TEST(zvpJacobianSchema, GetSizeReportsUndefinedTypes)
{
    alignas(16) unsigned char schema[16] = {};
    for (int type : {4, 38, 39, 44, 255})
    {
        schema[0] = zvUint8(type);
        zvTest::MessageCapture capture;
        // 255 marks an undefined size, so it must not be used as a step to the next schema.
        EXPECT_EQ(zvpJacobianSchema::getSize(reinterpret_cast<zvpJacobianSchema*>(schema)), 255);
        EXPECT_EQ(capture.count("Size not defined for the specified zvpJacobianSchema type."), 1) << type;
    }
    schema[0] = zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION;
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpJacobianSchema::getSize(reinterpret_cast<zvpJacobianSchema*>(schema)), 160);
    EXPECT_EQ(zvpJacobianSchema::getNumElemTemps(zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION), 4);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(zvpJacobianSchema::getNumElemTemps(zvpJacobianSchema::SCHEMA_TYPE_POWERED_CHAIN), 255);
    EXPECT_TRUE(capture.contains("Internal error: sizes for chain schemas not defined yet..."));
}

TEST(zvpJacobianSchema, TypeByteReplacesTheLowestMantissaByte)
{
    struct Case
    {
        zvReal before;
        zvpJacobianSchema::SchemaType type;
        zvUint32 bits;
    };
    // The results fit adding 1.1920929e-7 first and then replacing the low byte. Zero becomes
    // 0x34000005 and so is no longer zero. -1 becomes 0xBF7FFFFE and then 0xBF7FFF01, a change of
    // about 0.000015, while 1 moves by only five steps to 1.0000006.
    const Case cases[] = {
        {1.0f, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL, 0x3F800005u},
        {0.0f, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL, (std::bit_cast<zvUint32>(1.1920929e-7f) & ~0xFFu) | 5u},
        {-1.0f, zvpJacobianSchema::SCHEMA_TYPE_HEADER, 0xBF7FFF01u}};
    for (const Case& c : cases)
    {
        zvReal f = c.before;
        zvpJacobianSchema::setTypeInFirstFloat(&f, c.type);
        EXPECT_EQ(std::bit_cast<zvUint32>(f), c.bits) << c.before;
    }
    zvReal one = 1.0f;
    zvpJacobianSchema::setTypeInFirstFloat(&one, zvpJacobianSchema::SCHEMA_TYPE_1D_BILATERAL);
    EXPECT_EQ(one, 1.0000006f);
}
