/*
 * Checks how typed setters and getters convert and store values on object members and array
 * elements of an in-memory world, and what they give when a member does not exist. The fixture
 * builds one class with scalar, vector, pointer and array members plus a single object of it, and
 * the tests work on that object through handles. Broken preconditions show up as logged messages,
 * so the test for missing members counts them in a message capture.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>

namespace
{
    class DataValueHelpersTest : public ::testing::Test
    {
    protected:
        DataValueHelpersTest() : m_world(new zvDataWorldDict())
        {
            zvDataClass::Cinfo ci;
            ci.name = "Values";
            ci.version = 0;
            zvDataClass cls(m_world->newClass(ci));
            zvTypeManager& tm = m_world->getTypeManager();
            m_world->addClassMember(cls, "b", tm.getTypeFromLegacyCode(LEGACY_TYPE_BYTE, ZV_NULL), ZV_NULL);
            m_world->addClassMember(cls, "i", tm.getTypeFromLegacyCode(LEGACY_TYPE_INT, ZV_NULL), ZV_NULL);
            m_world->addClassMember(cls, "r", tm.getTypeFromLegacyCode(LEGACY_TYPE_REAL, ZV_NULL), ZV_NULL);
            m_world->addClassMember(cls, "v", tm.getTypeFromLegacyCode(LEGACY_TYPE_VEC_16, ZV_NULL), ZV_NULL);
            // The pointer target is the class being built, which works because newClass has
            // already registered the name.
            m_world->addClassMember(cls, "p", tm.getTypeFromLegacyCode(LEGACY_TYPE_OBJECT, "Values"), ZV_NULL);
            m_world->addClassMember(cls, "ints", tm.getTypeFromLegacyCode(LEGACY_TYPE_INT | LEGACY_TYPE_ARRAY, ZV_NULL),
                                    ZV_NULL);
            m_world->addClassMember(cls, "reals",
                                    tm.getTypeFromLegacyCode(LEGACY_TYPE_REAL | LEGACY_TYPE_ARRAY, ZV_NULL), ZV_NULL);
            m_world->addClassMember(cls, "vecs",
                                    tm.getTypeFromLegacyCode(LEGACY_TYPE_VEC_4 | LEGACY_TYPE_ARRAY, ZV_NULL), ZV_NULL);
            m_world->addClassMember(
                cls, "names", tm.getTypeFromLegacyCode(LEGACY_TYPE_CSTRING | LEGACY_TYPE_ARRAY, ZV_NULL), ZV_NULL);
            m_world->addClassMember(
                cls, "objects", tm.getTypeFromLegacyCode(LEGACY_TYPE_OBJECT | LEGACY_TYPE_ARRAY, "Values"), ZV_NULL);
            m_obj = zvDataObject(m_world->newObject(cls, false));
        }
        ~DataValueHelpersTest() override
        {
            // Data members are destroyed after this body, so the handle is emptied by hand;
            // otherwise it would let go of its object after the world's reference was given up.
            m_obj = zvDataObject();
            m_world->removeReference();
        }

        zvDataWorldDict* m_world;
        zvDataObject m_obj;
    };
} // namespace

TEST_F(DataValueHelpersTest, SettersStoreTheSpecifiedForms)
{
    m_obj["i"].setInt(-1);
    EXPECT_EQ(zvInt64(-1), m_obj["i"].asInt());
    // setInt does not cut the value to eight bits: -1 comes back as -1, whereas setByte(0xFF)
    // below comes back as the unsigned 255.
    m_obj["b"].setInt(-1);
    EXPECT_EQ(zvInt64(-1), m_obj["b"].asInt());
    m_obj["b"].setByte(0xFF);
    EXPECT_EQ(255, m_obj["b"].asInt());
    // 1 << 40 does not fit in 32 bits, so this passes only if an int member keeps all 64.
    m_obj["i"].setInt64(zvInt64(1) << 40);
    EXPECT_EQ(zvInt64(1) << 40, m_obj["i"].asInt());

    zvHalf h;
    // The 32-bit float 1.0 is 0x3F800000, so reading 1.0 from 0x3F80 means a half is the upper 16
    // bits of a float. An IEEE half with these bits would be 1.875.
    h.setBits(0x3F80);
    m_obj["r"].setHalf(h);
    EXPECT_EQ(1.0f, m_obj["r"].asReal());
    m_obj["r"].setInt(-3);
    EXPECT_EQ(-3.0f, m_obj["r"].asReal());

    zvReal m[16];
    for (int i = 0; i < 16; i++)
    {
        m[i] = zvReal(i);
    }
    m_obj["v"].setVec(m, 16);
    // The comparisons are of addresses: the getters of different widths all point at the same
    // stored reals.
    EXPECT_EQ(m_obj["v"].asVec(16), m_obj["v"].asVec16());
    EXPECT_EQ(m_obj["v"].asVec16(), m_obj["v"].asVec12());
    EXPECT_EQ(m_obj["v"].asVec16(), m_obj["v"].asVec4());
    EXPECT_EQ(15.0f, m_obj["v"].asVec16()[15]);
}

TEST_F(DataValueHelpersTest, ElementValuesReadBackWhatTheyWrote)
{
    // const covers only the handle; the array behind it can still be resized and written.
    const zvDataArray ints = m_obj["ints"].asArray();
    ints.setSize(2);
    ints[0].setInt(-7);
    ints[1].setInt64(zvInt64(-1));
    EXPECT_EQ(-7, ints[0].asInt());
    EXPECT_EQ(zvInt64(-1), ints[1].asInt64());

    const zvDataArray reals = m_obj["reals"].asArray();
    reals.setSize(1);
    reals[0].setReal(2.5f);
    EXPECT_EQ(2.5f, reals[0].asReal());

    const zvDataArray vecs = m_obj["vecs"].asArray();
    vecs.setSize(1);
    const zvReal v[4] = {1, 2, 3, 4};
    vecs[0].setVec(v);
    EXPECT_EQ(4.0f, vecs[0].asVec()[3]);

    const zvDataArray names = m_obj["names"].asArray();
    names.setSize(2);
    names[0].setString("first");
    EXPECT_STREQ("first", names[0].asString());
    EXPECT_EQ(ZV_NULL, names[1].asString());

    const zvDataArray objects = m_obj["objects"].asArray();
    objects.setSize(1);
    // The object now contains itself through its own array. The null object written below takes
    // that cycle out before teardown.
    objects[0].setObject(m_obj);
    EXPECT_EQ(m_obj.getImplementation(), objects[0].asObject().getImplementation());
    objects[0].setObject(zvDataObject());
}

TEST_F(DataValueHelpersTest, AValueOfAMissingMemberAssertsAndThenReadsZeroAndWritesNothing)
{
    const zvDataObject::Value missing = m_obj["absent"];
    EXPECT_TRUE(missing.isNull());
    zvTest::MessageCapture cap;
    EXPECT_EQ(0, missing.asInt());
    EXPECT_EQ(0.0f, missing.asReal());
    EXPECT_EQ(ZV_NULL, missing.asString());
    EXPECT_EQ(ZV_NULL, missing.asVec4());
    EXPECT_TRUE(missing.asObject().isNull());
    EXPECT_TRUE(missing.asArray().isNull());
    EXPECT_EQ(ZV_NULL, missing.getType());
    missing.setInt(1);
    missing.setInt64(1);
    missing.setByte(1);
    missing.setReal(1.0f);
    missing.setHalf(zvHalf(1.0f));
    missing.setString("x");
    // The null source is acceptable only because the call stops at the missing member before
    // reading four reals.
    missing.setVec(ZV_NULL, 4);
    missing.setObject(m_obj);
    missing.setArray(zvDataArray());
    missing.assign(m_obj["i"]);
    // One message per call: seven getters, counting getType, and ten setters, counting assign. The
    // isNull check ran before the capture began.
    EXPECT_EQ(17, cap.count("m_impl != ZV_NULL"));

    // A stored null pointer gives a null object whose members are missing too.
    cap.clear();
    const zvDataObject none = m_obj["p"].asObject();
    ASSERT_TRUE(none.isNull());
    EXPECT_FALSE(none.hasMember("i"));
    EXPECT_EQ(0, none["i"].asInt());
    const zvDataArray noArray = none["ints"].asArray();
    EXPECT_EQ(0, noArray.getSize());
    // Index 3 of a null array still yields a value object, which reads as 0.
    EXPECT_EQ(0, noArray[3].asInt());
    noArray[3].setInt(1);
    noArray.setSize(4);
    EXPECT_EQ(5, cap.count("m_impl != ZV_NULL"));
}
