/*
 * Checks the binary tagfile writer and reader against exact bytes, against files put together by
 * hand, and under a heap that refuses one block at a time. Objects are built in a dictionary
 * world, saved, loaded into a second world and compared, while small builders supply the parts
 * common to the hand-made files so that a test states only the bytes it is about. Those bytes are
 * mostly varints with the sign in bit 0 and the magnitude above it, seven bits to a byte, so 0x0A
 * is 5 and 0x03 is -1. Handles taken from a load are used while the world they were loaded into is
 * alive.
 */
#include "zvBinaryTagfileTestUtil.h"

#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Common/Serialize/Tagfile/zvTagfileMemberInfos.h>

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace zvTagfileTest;

namespace
{
    const char* const SDK = "zv_2014.1.0-r1";

    /// The worked example up to (not including) the value of "value".
    Bytes fooPrefix()
    {
        FileBuilder f;
        // 0x02 is tag 1, the file info, and 0x0A is format version 5. After the SDK text come two
        // little-endian 16-bit numbers, the predicate maximum 21 and a count of 0.
        f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00});
        f.declare("Foo", 1, 0, {{"value", LEGACY_TYPE_INT, nullptr}});
        // Opens an object with 0x08, names class 1 with 0x02 and sets the presence bit of the
        // first member with 0x01, so the value of that member has to come next.
        f.raw({0x08, 0x02, 0x01});
        return f.m_bytes;
    }

    // Puts the value behind the prefix and closes the file with the end tag 0x0E. With a one-byte
    // value the file ends in 08 02 01 0A 0E, and tests that patch a byte counted from the end rely
    // on this.
    Bytes fooFile(const Bytes& valueBytes)
    {
        Bytes b = fooPrefix();
        b.insert(b.end(), valueBytes.begin(), valueBytes.end());
        b.push_back(0x0E);
        return b;
    }

    /// The bytes of a file after its header (magics, file info, empty predicate list).
    Bytes body(const Bytes& file)
    {
        // The sum is 29 and holds only for the 14-character SDK text, whose length takes one byte,
        // and an empty predicate list. A file with predicates needs another offset.
        const size_t header = 8 + 2 + 1 + 14 + 4;
        return Bytes(file.begin() + std::ptrdiff_t(header), file.end());
    }

    /// Hands out its bytes on request but has no lookahead to offer.
    class Unpeekable : public zvStreamReader
    {
    public:
        explicit Unpeekable(const Bytes& bytes) : m_bytes(bytes) {}
        // Turns false once the last byte is handed out, not only after a read that came up short.
        bool isOk() const override { return m_pos < m_bytes.size(); }
        int read(void* buf, int nbytes) override
        {
            // A negative request counts as 0 and a long one is cut to what is left: with 3 bytes
            // remaining, a request for 8 returns 3 and the next one 0.
            const size_t n = std::min(size_t(std::max(nbytes, 0)), m_bytes.size() - m_pos);
            std::memcpy(buf, m_bytes.data() + m_pos, n);
            m_pos += n;
            return int(n);
        }

    private:
        Bytes m_bytes;
        size_t m_pos = 0;
    };

    // Loads into a world that ends with the call, which is harmless to the returned handle as long
    // as it is null as expected. An id of 0 skips the message check, for callers that look at the
    // text themselves.
    zvDataObject loadExpectingNull(const Bytes& bytes, zvUint32 id)
    {
        DictWorld world;
        zvTest::MessageCapture cap;
        zvDataObject obj = load(bytes, *world);
        EXPECT_TRUE(obj.isNull());
        if (id != 0)
        {
            EXPECT_TRUE(cap.hasId(id)) << std::hex << id << " in\n" << cap.text();
        }
        return obj;
    }
} // namespace

TEST(zvBinaryTagfile, WorkedExampleIsWrittenByteForByteAndReadsBack)
{
    DictBuilder d;
    d.declare("Foo", {{"value", d.intType()}}, 1);
    zvDataObject foo = d.make("Foo");
    foo["value"].setInt(5);
    Bytes bytes;
    ASSERT_TRUE(save(foo, bytes).isSuccess());
    // After the 29 header bytes, 04 opens a class, 06 and three letters give "Foo", 02 is version
    // 1, 00 means no parent and 02 one member. 0A and five letters name it "value" and 04 is the
    // integer type. The object is 08 02 01 0A, class 1 with its first member present and equal to
    // 5, and 0E ends the file.
    EXPECT_EQ(hex(bytes), "1E 0D B0 CA CE FA 11 D0 02 0A 1C 7A 76 5F 32 30 31 34 2E 31 2E 30 2D 72 31 15 00 00 00 04 "
                          "06 46 6F 6F 02 00 02 0A 76 61 6C 75 65 04 08 02 01 0A 0E");
    EXPECT_EQ(bytes, fooFile({0x0A}));

    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    EXPECT_STREQ(back.getClass().getName(), "Foo");
    EXPECT_EQ(back.getClass().getVersion(), 1);
    EXPECT_EQ(back["value"].asInt(), 5);
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
    EXPECT_EQ(save(back), bytes) << "a dictionary world writes what it read";
}

// Each row is tried both ways, through encodeVarint and as the member of a loaded file. For 300
// the magnitude shifted over the sign bit is 600: its low seven bits 0x58 with the continuation
// bit give 0xD8, and 600 >> 7 leaves 0x04. The smallest 64-bit number needs magnitude bit 63, the
// highest one a varint can carry, which lies in bit 1 of the tenth byte.
TEST(zvBinaryTagfile, VarintTableEncodesAndDecodes)
{
    const struct
    {
        zvInt64 value;
        Bytes bytes;
    } rows[] = {{0, {0x00}},
                {1, {0x02}},
                {-1, {0x03}},
                {63, {0x7E}},
                {64, {0x80, 0x01}},
                {-64, {0x81, 0x01}},
                {300, {0xD8, 0x04}},
                {-300, {0xD9, 0x04}},
                {2147483647, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
                {-2147483647 - 1, {0x81, 0x80, 0x80, 0x80, 0x10}},
                {std::numeric_limits<zvInt64>::min(), {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}}};
    for (const auto& row : rows)
    {
        zvUint8 out[zvBinaryTagfile::MAX_VARINT_BYTES];
        const int n = zvBinaryTagfile::encodeVarint(row.value, out);
        EXPECT_EQ(Bytes(out, out + n), row.bytes) << row.value;

        DictWorld world;
        const zvDataObject foo = load(fooFile(row.bytes), *world);
        ASSERT_FALSE(foo.isNull()) << row.value;
        EXPECT_EQ(foo["value"].asInt(), row.value);
    }
    // A negative zero reads as 0.
    DictWorld world;
    EXPECT_EQ(load(fooFile({0x01}), *world)["value"].asInt(), 0);
}

TEST(zvBinaryTagfile, RandomIntegersRoundTrip)
{
    // The seed is fixed, so a value that fails turns up again on the next run.
    std::mt19937_64 rng(0x7A6F61ull);
    DictBuilder d;
    d.declare("Foo", {{"value", d.intType()}}, 1);
    for (int i = 0; i < 300; i++)
    {
        // Spread the magnitudes over every varint length.
        const zvInt64 v = zvInt64(rng() >> (rng() % 64));
        zvDataObject foo = d.make("Foo");
        // Negates every second value, which exercises the sign bit at the same magnitudes.
        foo["value"].setInt64(i % 2 ? -v : v);
        DictWorld world;
        const zvDataObject back = load(save(foo), *world);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back["value"].asInt(), i % 2 ? -v : v);
    }
}

// A string is written in full the first time, as a positive length and its letters, and later as
// the negated index in the table. Index 0 stands for the empty string and 1 for null, so 00 is "",
// 03 is null, 07 is -3 for "Str" and 0D is -6 for "x". Class names, member names and values share
// one table: the value "texts" is written as 09, which is -4, the name of the member.
TEST(zvBinaryTagfile, StringsAreStoredOnceAndReferredToByIndexAcrossRecords)
{
    DictBuilder d;
    d.declare("Str", {{"texts", d.arrayOf(d.stringType())}, {"one", d.stringType()}});
    zvDataObject obj = d.make("Str");
    const zvDataArray texts = d.array(obj, "texts");
    texts.setSize(5);
    // Element 1 is skipped on purpose: an unset text must come back as null and stay distinct from
    // the empty one.
    texts[0].setString("");
    texts[2].setString("Str");
    texts[3].setString("x");
    texts[4].setString("x");
    obj["one"].setString("texts");
    const Bytes bytes = save(obj);
    // Table: 2 the version, 3 "Str", 4 "texts", 5 "one", 6 "x".
    EXPECT_EQ(hex(body(bytes)), "04 06 53 74 72 00 00 04 0A 74 65 78 74 73 34 06 6F 6E 65 14 "
                                "08 02 03 0A 00 03 07 02 78 0D 09 0E");
    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    const zvDataArray t = back["texts"].asArray();
    ASSERT_EQ(t.getSize(), 5);
    EXPECT_STREQ(t[0].asString(), "");
    EXPECT_EQ(t[1].asString(), nullptr);
    EXPECT_STREQ(t[2].asString(), "Str");
    EXPECT_STREQ(t[4].asString(), "x");
    EXPECT_STREQ(back["one"].asString(), "texts");
}

TEST(zvBinaryTagfile, PresenceBitsNameTheNonZeroMembers)
{
    DictBuilder d;
    d.declare("Empty", {});
    d.declare("P", {{"b", d.byteType()},
                    {"i", d.intType()},
                    {"negZero", d.realType()},
                    {"nan", d.realType()},
                    {"s", d.stringType()},
                    {"p", d.pointerTo("Empty")},
                    {"ints", d.arrayOf(d.intType())},
                    {"wide", d.arrayOf(d.intType())},
                    {"vecs", d.arrayOf(d.vec(4))}});
    {
        // All zero: the class index and two zero bytes of bits, no values.
        zvDataObject zero = d.make("P");
        // Nine members need two bytes of bits, and these are present even when no member has a
        // value.
        const Bytes b = body(save(zero));
        ASSERT_GE(b.size(), 5u);
        EXPECT_EQ(hex(Bytes(b.end() - 5, b.end())), "08 02 00 00 0E");
    }
    {
        // A class without members has no bit bytes.
        zvDataObject empty = d.make("Empty");
        EXPECT_EQ(hex(body(save(empty))), "04 0A 45 6D 70 74 79 00 00 00 08 02 0E");
    }
    zvDataObject p = d.make("P");
    // The byte member keeps the low eight bits, so -1 is written as 0xFF and read back as 255.
    p["b"].setInt(-1);
    p["negZero"].setReal(-0.0f);
    p["nan"].setReal(std::numeric_limits<float>::quiet_NaN());
    const zvInt32 narrow[] = {1, -2};
    d.array(p, "ints").getImplementation()->setAll(narrow, 2);
    const zvDataArray wide = d.array(p, "wide");
    wide.setSize(1);
    // One element beyond 32 bits makes the whole array 8 bytes wide, while "ints" stays at 4.
    wide[0].setInt64(zvInt64(1) << 40);
    const zvDataArray vecs = d.array(p, "vecs");
    vecs.setSize(2);
    const zvReal v0[4] = {1, 2, 3, 0};
    const zvReal v1[4] = {4, 5, 6, 0};
    vecs[0].setVec(v0);
    vecs[1].setVec(v1);
    const Bytes bytes = save(p);
    const Bytes b = body(bytes);
    // Bits: b, nan, ints, wide, vecs (members 0, 3, 6, 7, 8).
    const Bytes tail = {0x08, 0x02, 0xC9, 0x01, 0xFF};
    // 0xC9 is 1 + 8 + 64 + 128 for members 0, 3, 6 and 7, and 0x01 in the second byte is member 8.
    // The NaN counts as present, and 0xFF is the first value, that of "b".
    ASSERT_NE(std::search(b.begin(), b.end(), tail.begin(), tail.end()), b.end()) << hex(b);
    // Count 2, width 4, then 1 and -2 as 02 and 05; next count 1, width 8 and the six bytes of 1
    // << 40. Shifted over the sign this is bit 41, which is bit 6 of the sixth byte, 0x40.
    const Bytes intArrays = {0x04, 0x08, 0x02, 0x05, 0x02, 0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40};
    EXPECT_NE(std::search(b.begin(), b.end(), intArrays.begin(), intArrays.end()), b.end()) << hex(b);
    // Count 2, then the number of reals kept for each vector: 3, as the fourth is +0.0 in both
    // elements.
    const Bytes vecMarker = {0x04, 0x06};
    EXPECT_NE(std::search(b.begin(), b.end(), vecMarker.begin(), vecMarker.end()), b.end()) << hex(b);

    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back["b"].asInt(), 255);
    EXPECT_EQ(std::signbit(back["negZero"].asReal()), false) << "-0.0 is absent and reads the initial value";
    EXPECT_TRUE(std::isnan(back["nan"].asReal()));
    EXPECT_EQ(back["ints"].asArray().getStoredIntegerSize(), 4);
    EXPECT_EQ(back["ints"].asArray()[1].asInt(), -2);
    EXPECT_EQ(back["wide"].asArray().getStoredIntegerSize(), 8);
    EXPECT_EQ(back["wide"].asArray()[0].asInt64(), zvInt64(1) << 40);
    const zvDataArray vb = back["vecs"].asArray();
    ASSERT_EQ(vb.getSize(), 2);
    EXPECT_EQ(vb[1].asVec()[0], 4.0f);
    EXPECT_EQ(vb[1].asVec()[3], 0.0f);
    EXPECT_EQ(save(back), bytes);

    // A fourth real that is not +0.0 in any element writes all four.
    const zvReal minusZero[4] = {1, 2, 3, -0.0f};
    vecs[1].setVec(minusZero);
    const Bytes b4 = body(save(p));
    const Bytes marker4 = {0x04, 0x08};
    EXPECT_NE(std::search(b4.begin(), b4.end(), marker4.begin(), marker4.end()), b4.end());
}

// Numbers are given by a walk that takes the last member first and follows it to its end before
// turning to the one before it. That is why first gets number 3 by way of second, although root
// points at it as well. The objects then appear in the order of their numbers, so a reference may
// name an object that comes later: root writes a = 3 while object 3 is still two places ahead.
TEST(zvBinaryTagfile, ObjectsReachedThroughLastMembersAreNumberedFirst)
{
    DictBuilder d;
    d.declare("N", {{"a", d.pointerTo("N")}, {"b", d.pointerTo("N")}, {"id", d.intType()}});
    zvDataObject root = d.make("N");
    zvDataObject first = d.make("N");
    zvDataObject second = d.make("N");
    zvDataObject leaf = d.make("N");
    root["a"].setObject(first);
    root["b"].setObject(second);
    first["b"].setObject(leaf);
    second["a"].setObject(first);
    second["b"].setObject(root);
    first["id"].setInt(1);
    second["id"].setInt(2);
    leaf["id"].setInt(3);
    const Bytes b = body(save(root));
    // Root is 1, "b" (second) 2, then second's last member reaches root
    // (known), its first reaches first (3), and first's "b" reaches leaf (4).
    const Bytes objects = {0x08, 0x02, 0x03, 0x06, 0x04,       // root: a = 3, b = 2
                           0x08, 0x02, 0x07, 0x06, 0x02, 0x04, // second: a = 3, b = 1, id 2
                           0x08, 0x02, 0x06, 0x08, 0x02,       // first: b = 4, id 1
                           0x08, 0x02, 0x04, 0x06, 0x0E};      // leaf: id 3, end
    ASSERT_GE(b.size(), objects.size());
    // Only the tail is compared, since the declaration of the class stands before it. Each object
    // begins with 08 02 and its bits, for instance 06 for first, whose "a" is null and whose "b"
    // and "id" are set.
    EXPECT_EQ(hex(Bytes(b.end() - std::ptrdiff_t(objects.size()), b.end())), hex(objects));

    DictWorld world;
    const zvDataObject back = load(save(root), *world);
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
}

TEST(zvBinaryTagfile, MembersWriteInMemberOrderWhateverOrderTheyWereSetIn)
{
    DictBuilder d;
    d.declare("Base", {{"a", d.intType()}, {"p", d.pointerTo("Base")}});
    d.declare("Derived", {{"s", d.stringType()}, {"n", d.realType()}, {"b", d.byteType()}, {"r", d.realType()}}, 1,
              "Base");
    zvDataObject target = d.make("Base");
    target["a"].setInt(-7);
    // Base members come before those of the derived class, which is the order the file must have
    // whatever order the values were set in.
    const std::vector<const char*> forward = {"a", "p", "s", "n", "b", "r"};
    const std::vector<const char*> orders[] = {
        forward, {"r", "b", "n", "s", "p", "a"}, {"n", "r", "a", "b", "p", "s"}, {"b", "a", "r", "p", "n", "s"}};
    Bytes first;
    for (const std::vector<const char*>& order : orders)
    {
        zvDataObject obj = d.make("Derived");
        for (const char* name : order)
        {
            const zvDataObject::Value v = obj[name];
            // The six names differ in their first letter, so that letter is enough to choose the
            // value; "r" takes the default branch.
            switch (name[0])
            {
            case 'a':
                v.setInt(300);
                break;
            case 'p':
                v.setObject(target);
                break;
            case 's':
                v.setString("text");
                break;
            case 'n':
                v.setReal(2.5f);
                break;
            case 'b':
                v.setInt(0x81);
                break;
            default:
                // Stored, but zero: not written.
                v.setReal(0.0f);
                break;
            }
        }
        const Bytes bytes = save(obj);
        // The first order supplies the bytes to compare with and is the one loaded and checked
        // value by value; the other orders only have to produce the same bytes.
        if (first.empty())
        {
            first = bytes;
            DictWorld world;
            const zvDataObject back = load(bytes, *world);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back["a"].asInt(), 300);
            EXPECT_EQ(back["n"].asReal(), 2.5f);
            EXPECT_STREQ(back["s"].asString(), "text");
            EXPECT_EQ(back["b"].asInt(), 0x81);
            // A member that was set to zero gets no presence bit, so the loaded object has no
            // entry for it at all.
            EXPECT_FALSE(back.hasMember("r"));
            EXPECT_EQ(back["p"].asObject()["a"].asInt(), -7);
            EXPECT_EQ(save(back), bytes) << "a dictionary world writes what it read";
        }
        EXPECT_EQ(hex(bytes), hex(first)) << order[0] << " set first";
    }

    // A member named again nearer: an entry of the name is the nearer one's.
    d.declare("Shadow", {{"a", d.realType()}, {"c", d.intType()}}, 1, "Base");
    zvDataObject shadow = d.make("Shadow");
    shadow["c"].setInt(4);
    // The name "a" exists in Base as an integer and in Shadow as a real. Setting 1.5 and reading
    // it back shows that the nearer declaration is meant, both here and after the load.
    shadow["a"].setReal(1.5f);
    const Bytes bytes = save(shadow);
    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back["a"].asReal(), 1.5f);
    EXPECT_EQ(back["c"].asInt(), 4);
    EXPECT_EQ(save(back), bytes);
}

// Declaring Derived first declares its parent Base, whose member points back at Derived. In the
// bytes Base has version 07, which is -3, and its member carries the name "Derived" in full. The
// declaration of Derived then uses 0B, string 5, for its own name and 02, class 1, for its parent.
// The object is 08 04 03 02 12: class 2, both members present, child = 1, which is the object
// itself, and n = 9.
TEST(zvBinaryTagfile, ClassWhoseParentPointsAtItIsDeclaredOnceAndNegativeVersionsWarn)
{
    DictBuilder d;
    d.declare("Base", {{"child", d.pointerTo("Derived")}}, -3);
    d.declare("Derived", {{"n", d.intType()}}, 2, "Base");
    zvDataObject obj = d.make("Derived");
    obj["n"].setInt(9);
    obj["child"].setObject(obj);
    Bytes bytes;
    zvTest::MessageCapture cap;
    ASSERT_TRUE(save(obj, bytes).isSuccess());
    // One message is expected because only Base has a negative version; the 2 of Derived gives
    // none.
    EXPECT_EQ(cap.countId(0x6C482A3D), 1);
    EXPECT_TRUE(cap.contains("Serializing class Base which is marked as under development"));
    // Base (1) with version -3, then Derived (2) declared from Base's member.
    EXPECT_EQ(hex(body(bytes)), "04 08 42 61 73 65 07 00 02 0A 63 68 69 6C 64 10 0E 44 65 72 69 76 65 64 "
                                "04 0B 04 02 02 02 6E 04 08 04 03 02 12 0E");
    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.getClass().getParent().getVersion(), -3);
    EXPECT_EQ(back["child"].asObject().getImplementation(), back.getImplementation()) << "a self pointer";
}

namespace
{
    /// Replaces one object by another and records what it was offered.
    class Replacer : public zvTagfileWriter::AddDataObjectListener
    {
    public:
        // Compares the implementations, as two handles can stand for one object. With m_from and
        // m_to left empty, each object that is not null is returned unchanged, so the same class
        // serves as a listener that replaces nothing.
        zvDataObject addDataObjectCallback(const zvDataObject& object) override
        {
            m_offered.push_back(object.getImplementation());
            return object.getImplementation() == m_from.getImplementation() ? m_to : object;
        }
        zvDataObject m_from;
        zvDataObject m_to;
        // Plain pointers in the order they were offered, holding no reference. The list is not
        // cleared between saves and goes on growing when a listener is used again.
        std::vector<zvDataObjectImpl*> m_offered;
    };
} // namespace

TEST(zvBinaryTagfile, ListenerReplacementIsWrittenEverywhereAndNullsNeverReachIt)
{
    DictBuilder d;
    d.declare("V", {{"n", d.intType()}});
    d.declare("R",
              {{"x", d.pointerTo("V")}, {"y", d.pointerTo("V")}, {"none", d.pointerTo("V")}, {"s", d.structOf("V")}});
    zvDataObject root = d.make("R");
    zvDataObject original = d.make("V");
    zvDataObject replacement = d.make("V");
    original["n"].setInt(1);
    replacement["n"].setInt(2);
    root["x"].setObject(original);
    // Two members hold the same object, yet the listener is to be asked about it once and its
    // answer used in both places.
    root["y"].setObject(original);
    root["s"].asObject()["n"].setInt(3);
    Replacer* listener = new Replacer();
    listener->m_from = original;
    listener->m_to = replacement;
    Bytes bytes;
    ASSERT_TRUE(save(root, bytes, listener).isSuccess());
    for (zvDataObjectImpl* o : listener->m_offered)
    {
        EXPECT_NE(o, nullptr);
    }
    // Counted before the second save, which adds its own offers to the same list.
    EXPECT_EQ(std::count(listener->m_offered.begin(), listener->m_offered.end(), original.getImplementation()), 1);

    DictWorld world;
    const zvDataObject back = load(bytes, *world);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back["x"].asObject()["n"].asInt(), 2);
    EXPECT_EQ(back["x"].asObject().getImplementation(), back["y"].asObject().getImplementation());
    EXPECT_TRUE(back["none"].asObject().isNull());
    EXPECT_EQ(back["s"].asObject()["n"].asInt(), 3);

    // A struct held by value cannot be replaced: reported, written, and the save fails.
    listener->m_from = root["s"].asObject();
    zvTest::MessageCapture cap;
    // The struct "s" is now the object to replace. Its bytes belong to the object around it and
    // cannot be exchanged for a reference to another one, so the save has to report failure.
    EXPECT_TRUE(save(root, bytes, listener).isFailure());
    EXPECT_TRUE(cap.contains("can't replace a struct") || cap.contains("object found where struct expected"))
        << cap.text();
    listener->m_from = zvDataObject();
    listener->m_to = zvDataObject();
    listener->removeReference();
}

TEST(zvBinaryTagfile, HeaderCarriesTheTruePredicatesAndReadHeaderReadsThem)
{
    DictBuilder d;
    d.declare("Foo", {{"value", d.intType()}}, 1);
    zvDataObject foo = d.make("Foo");
    zvTagfileWriter::Options options;
    options.m_truePredicates.pushBack(zvUint16(20));
    options.m_truePredicates.pushBack(zvUint16(7));
    Bytes bytes;
    ASSERT_TRUE(save(foo, bytes, nullptr, options).isSuccess());
    // Offset 25 is 8 bytes of magics, 2 of tag and version, and 15 of SDK text with its length.
    // From there the 16-bit numbers are the maximum 21, the count 2, and then 20 and 7 in the
    // order they were added, not sorted.
    EXPECT_EQ(hex(Bytes(bytes.begin() + 25, bytes.begin() + 33)), "15 00 02 00 14 00 07 00");

    zvMemoryStreamReader* r =
        new zvMemoryStreamReader(bytes.data(), int(bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
    // Detection leaves the stream where it was, so readHeader still finds the magics on the same
    // reader.
    EXPECT_EQ(zvBinaryTagfileReader::detectFormat(r), zvTagfileReader::FORMAT_BINARY);
    zvBinaryTagfile::Header h;
    ASSERT_TRUE(zvBinaryTagfileReader::readHeader(r, h).isSuccess());
    EXPECT_EQ(h.m_magic1, zvBinaryTagfile::BINARY_MAGIC_0);
    EXPECT_EQ(h.m_fileInfo, 1);
    EXPECT_EQ(h.m_version, 5);
    EXPECT_STREQ(h.m_sdk.cString(), SDK);
    EXPECT_EQ(h.m_maxPredicate, 21);
    ASSERT_EQ(h.m_truePredicates.getSize(), 2);
    EXPECT_EQ(h.m_truePredicates[0], 20);
    EXPECT_EQ(h.m_truePredicates[1], 7);
    r->removeReference();
}

TEST(zvBinaryTagfile, OldVersionsReadIntoTheExpectedWorlds)
{
    const int structCode = LEGACY_TYPE_STRUCT;
    const int intArray = LEGACY_TYPE_INT | LEGACY_TYPE_ARRAY;
    {
        // Version 0: objects in place, a back reference to the contents, a
        // struct member written as a reference; the first object is the contents.
        FileBuilder f;
        // Version 0 has neither SDK text nor predicate list, so the classes follow at once. B is
        // class 1 and A is class 2, which makes 0x04 the class index of the first two objects.
        // Here an object stands where it is referred to, and the file needs no end tag.
        f.magics().raw({0x02, 0x00});
        f.declare("B", 0, 0, {{"x", LEGACY_TYPE_INT, nullptr}});
        f.declare("A", 3, 0,
                  {{"n", LEGACY_TYPE_INT, nullptr}, {"next", LEGACY_TYPE_OBJECT, "A"}, {"s", structCode, "B"}});
        f.raw({0x08, 0x04, 0x07, 0x0A}); // remembered 0: class A, n, next, s; n = 5
        f.raw({0x08, 0x04, 0x03, 0x0E}); // next: remembered 1, class A, n, next; n = 7
        f.raw({0x0A, 0x00});             // its next: back reference to 0
        f.raw({0x06, 0x02, 0x01, 0x12}); // s: unremembered B, x = 9
        DictWorld world;
        const zvDataObject a = load(f.m_bytes, *world);
        ASSERT_FALSE(a.isNull());
        EXPECT_EQ(a.getClass().getVersion(), 3);
        EXPECT_EQ(a["n"].asInt(), 5);
        EXPECT_EQ(a["next"].asObject()["n"].asInt(), 7);
        EXPECT_EQ(a["next"].asObject()["next"].asObject().getImplementation(), a.getImplementation());
        EXPECT_EQ(a["s"].asObject()["x"].asInt(), 9);
    }
    for (int version : {2, 3, 4})
    {
        // Struct bodies inline, remembered references; the width marker from 3, the SDK text from 4.
        FileBuilder f;
        f.magics().varint(zvBinaryTagfile::TAG_FILE_INFO).varint(version);
        // Only the file info differs between these three versions up to the classes: version 4
        // adds the SDK text, and no predicate list is written for any of them.
        if (version == 4)
        {
            f.text("old_sdk");
        }
        f.declare("S", 0, 0, {{"x", LEGACY_TYPE_INT, nullptr}});
        f.declare("R", 1, 0, {{"s", structCode, "S"}, {"ints", intArray, nullptr}, {"me", LEGACY_TYPE_OBJECT, "R"}});
        f.raw({0x08, 0x04, 0x07, 0x01, 0x06, 0x04}); // R: bits 7; s: bits 1, x = 3; two ints
        // 0x10 is a width of 8. Version 2 has no marker and its integers are stored with 4 bytes,
        // which the width check below tells apart, though 1 and -64 fit either way.
        if (version >= 3)
        {
            f.raw({0x10});
        }
        f.raw({0x02, 0x81, 0x01, 0x02, 0x0E}); // 1, -64; me = 1; end
        DictWorld world;
        const zvDataObject r = load(f.m_bytes, *world);
        ASSERT_FALSE(r.isNull()) << version;
        EXPECT_EQ(r["s"].asObject()["x"].asInt(), 3);
        const zvDataArray ints = r["ints"].asArray();
        ASSERT_EQ(ints.getSize(), 2);
        EXPECT_EQ(ints[1].asInt64(), -64);
        EXPECT_EQ(ints.getStoredIntegerSize(), version >= 3 ? 8 : 4);
        EXPECT_EQ(r["me"].asObject().getImplementation(), r.getImplementation());
    }
}

TEST(zvBinaryTagfile, RefusedFilesGiveNullWithTheirMessage)
{
    {
        FileBuilder f;
        // 0x0C is version 6, one above the newest version used in these tests.
        f.magics().raw({0x02, 0x0C});
        zvTest::MessageCapture cap;
        loadExpectingNull(f.m_bytes, 0x2AB6036F);
    }
    {
        zvTest::MessageCapture cap;
        FileBuilder f;
        f.magics().raw({0x02, 0x0C});
        DictWorld world;
        EXPECT_TRUE(load(f.m_bytes, *world).isNull());
        EXPECT_TRUE(cap.contains("Unrecognised tagfile version 6"));
    }
    {
        // Only the end-without-contents tag: null and no report.
        FileBuilder f;
        // 0x03 is tag -1. It ends a file that has no contents on purpose, so null is the right
        // answer and no message may appear.
        f.magics().raw({0x03});
        zvTest::MessageCapture cap;
        DictWorld world;
        EXPECT_TRUE(load(f.m_bytes, *world).isNull());
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
    {
        // The magics in the other byte order are a binary tagfile that cannot be loaded.
        Bytes b = fooFile({0x0A});
        // Each magic is turned round within its own four bytes. Detection and readHeader still
        // accept such a file, and it is the load that refuses it.
        std::reverse(b.begin(), b.begin() + 4);
        std::reverse(b.begin() + 4, b.begin() + 8);
        zvMemoryStreamReader* r =
            new zvMemoryStreamReader(b.data(), int(b.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        EXPECT_EQ(zvBinaryTagfileReader::detectFormat(r), zvTagfileReader::FORMAT_BINARY);
        zvBinaryTagfile::Header h;
        EXPECT_TRUE(zvBinaryTagfileReader::readHeader(r, h).isSuccess());
        r->removeReference();
        zvTest::MessageCapture cap;
        loadExpectingNull(b, 0x2AB6036F);
        // loadExpectingNull has a capture of its own inside this one, so the check relies on
        // messages reaching the outer capture as well.
        EXPECT_TRUE(cap.contains("This does not look like a binary tagfile (magic number mismatch)"));
    }
    {
        const Bytes b = fooFile({0x0A});
        // 15 bytes are too few to decide on a format, which is an error; a full-length file with a
        // wrong first byte is merely unknown.
        zvMemoryStreamReader* r = new zvMemoryStreamReader(b.data(), 15, zvMemoryStreamReader::MEMORY_INPLACE);
        EXPECT_EQ(zvBinaryTagfileReader::detectFormat(r), zvTagfileReader::FORMAT_ERROR);
        r->removeReference();
        Bytes text(b);
        text[0] = '<';
        r = new zvMemoryStreamReader(text.data(), int(text.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        EXPECT_EQ(zvBinaryTagfileReader::detectFormat(r), zvTagfileReader::FORMAT_UNKNOWN);
        r->removeReference();
    }
    {
        FileBuilder f;
        // 0x0A is tag 5. In a version 0 file it marks a back reference, but version 5 refers to
        // objects by number and has no such tag.
        f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00, 0x0A, 0x02});
        zvTest::MessageCapture cap;
        loadExpectingNull(f.m_bytes, 0x1AA61754);
        // An unknown tag is the file's, not a programmer's mistake.
        EXPECT_FALSE(cap.contains("] Assert:")) << cap.text();
    }
    {
        // Object 1 points at object 3, which never comes.
        FileBuilder f;
        f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00});
        f.declare("N", 0, 0, {{"p", LEGACY_TYPE_OBJECT, "N"}});
        // The object is class 1 with p = 3 (0x06), and the end tag follows directly, so objects 2
        // and 3 are missing when the file closes.
        f.raw({0x08, 0x02, 0x01, 0x06, 0x0E});
        zvTest::MessageCapture cap;
        loadExpectingNull(f.m_bytes, 0x32B2434A);
        EXPECT_TRUE(cap.contains("There are still dangling references"));
    }
    {
        FileBuilder f;
        // The ordinary end tag promises contents, so with no object before it the file is
        // reported, unlike the one that ends with 0x03.
        f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00, 0x0E});
        zvTest::MessageCapture cap;
        loadExpectingNull(f.m_bytes, 0x32B2434B);
    }
    {
        // A version 1 file needs a built-in string table this system does not have.
        FileBuilder f;
        f.magics().raw({0x02, 0x02, 0x02});
        zvTest::MessageCapture cap;
        // No id is asked for; the text in the outer capture is checked instead.
        loadExpectingNull(f.m_bytes, 0);
        EXPECT_TRUE(cap.contains("Tagfile version 1 is not supported"));
    }
}

TEST(zvBinaryTagfile, ForwardReferencesAreBoundWhenTheirObjectArrives)
{
    FileBuilder f;
    f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00});
    f.declare("N", 0, 0, {{"p", LEGACY_TYPE_OBJECT, "N"}, {"ps", LEGACY_TYPE_OBJECT | LEGACY_TYPE_ARRAY, "N"}});
    // Object 1 mentions 3 twice and 2 once before either is read. Both mentions of 3 must end at
    // the same object, one in a member and one in an array element.
    f.raw({0x08, 0x02, 0x03, 0x06, 0x04, 0x06, 0x04}); // 1: p = 3, ps = {3, 2}
    f.raw({0x08, 0x02, 0x00});                         // 2
    f.raw({0x08, 0x02, 0x01, 0x02, 0x0E});             // 3: p = 1
    DictWorld world;
    const zvDataObject one = load(f.m_bytes, *world);
    ASSERT_FALSE(one.isNull());
    const zvDataObject three = one["p"].asObject();
    ASSERT_FALSE(three.isNull());
    EXPECT_EQ(three["p"].asObject().getImplementation(), one.getImplementation());
    const zvDataArray ps = one["ps"].asArray();
    ASSERT_EQ(ps.getSize(), 2);
    EXPECT_EQ(ps[0].asObject().getImplementation(), three.getImplementation());
    // Object 2 has no value present at all. It must still exist as an object, because a reference
    // binds to the object and not to its contents.
    EXPECT_FALSE(ps[1].asObject().isNull());
}

TEST(zvBinaryTagfile, NativeWorldIsRefusedAtTheFirstClassDeclaration)
{
    zvDataWorldNative* world = new zvDataWorldNative();
    zvTest::MessageCapture cap;
    // The file is the worked example, which loads into a dictionary world, so the refusal comes
    // from the kind of world alone.
    EXPECT_TRUE(load(fooFile({0x0A}), *world).isNull());
    EXPECT_TRUE(cap.hasId(0x530F818C));
    EXPECT_TRUE(cap.contains("zvDataWorldNative is not supported to load tagfile. Use zvDataWorldDict instead."));
    world->removeReference();
}

namespace
{
    FileBuilder v5()
    {
        // Ends right after the header, so a class declaration, an object or a stray tag can be
        // appended directly.
        FileBuilder f;
        f.magics().raw({0x02, 0x0A}).text(SDK).raw({0x15, 0x00, 0x00, 0x00});
        return f;
    }

    /// A file whose one object, of class "A", holds the given body after its class index.
    Bytes objectFile(std::initializer_list<FileBuilder::Decl> members, std::initializer_list<std::uint8_t> body,
                     const char* extraClass = nullptr, std::initializer_list<FileBuilder::Decl> extraMembers = {})
    {
        FileBuilder f = v5();
        f.declare("A", 0, 0, members);
        // The second class comes after "A" and gets index 2, so a member of "A" may name a struct
        // class that is declared only later.
        if (extraClass)
        {
            f.declare(extraClass, 0, 0, extraMembers);
        }
        // 0x02 is class 1, which is "A". The given body therefore starts with the presence bits
        // and goes on with the values they announce.
        f.raw({0x08, 0x02}).raw(body).raw({0x0E});
        return f.m_bytes;
    }
} // namespace

TEST(zvBinaryTagfile, MalformedFilesEndTheLoadWithNullAndAReport)
{
    const int ints = LEGACY_TYPE_INT | LEGACY_TYPE_ARRAY;
    const int structs = LEGACY_TYPE_STRUCT | LEGACY_TYPE_ARRAY;
    FileBuilder nested = v5();
    nested.declare("S", 0, 0, {{"s", LEGACY_TYPE_STRUCT, "S"}});
    nested.raw({0x08, 0x02});
    // "S" contains itself by value, so each 0x01 says that the inner struct is present and opens
    // another level. 200 levels lie beyond the depth the reader accepts, and it has to stop with a
    // report instead of using up the stack.
    for (int i = 0; i < 200; i++)
    {
        nested.raw({0x01});
    }
    nested.raw({0x00, 0x0E});
    FileBuilder wide = v5();
    // The declaration is written by hand: name, version 0, no parent and 505 members. That many
    // members need 64 bytes of presence bits, as 63 bytes cover only 504, and the 64 zero bytes
    // further down are that bit field.
    wide.varint(zvBinaryTagfile::TAG_METADATA).text("W").varint(0).varint(0).varint(505);
    for (int i = 0; i < 505; i++)
    {
        wide.text(("m" + std::to_string(i)).c_str()).varint(LEGACY_TYPE_INT);
    }
    wide.raw({0x08, 0x02});
    wide.m_bytes.insert(wide.m_bytes.end(), 64, 0);
    wide.raw({0x0E});
    FileBuilder tuple = v5();
    tuple.varint(zvBinaryTagfile::TAG_METADATA).text("T").varint(0).varint(0).varint(1);
    // The tuple length of 1 << 30 is part of the type, so a few bytes of declaration ask for a
    // huge array with no values behind it.
    tuple.text("t").varint(LEGACY_TYPE_INT | LEGACY_TYPE_TUPLE).varint(1 << 30);
    tuple.raw({0x08, 0x02, 0x01, 0x0E});
    FileBuilder inPlace;
    inPlace.magics().raw({0x02, 0x00});
    inPlace.declare("A", 0, 0, {{"p", LEGACY_TYPE_OBJECT, "A"}});
    // 0x0A is a back reference and 0x12 the index 9, while only one object has been remembered so
    // far.
    inPlace.raw({0x08, 0x02, 0x01, 0x0A, 0x12});
    FileBuilder deepInPlace;
    deepInPlace.magics().raw({0x02, 0x00});
    deepInPlace.declare("A", 0, 0, {{"p", LEGACY_TYPE_OBJECT, "A"}});
    // Each round opens one more object inside the member of the object before it, so the nesting
    // limit is tried for objects in place as well as for structs.
    for (int i = 0; i < 200; i++)
    {
        deepInPlace.raw({0x06, 0x02, 0x01});
    }
    deepInPlace.raw({0x0C});

    // Ten bytes with the continuation bit set and an eleventh to end them: a 64-bit magnitude and
    // its sign are 65 bits, which fit in ten groups of seven, so no valid number is longer.
    const Bytes tooLong = fooFile({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
    // The 10th byte holds bits 62 and 63 of the magnitude; a higher bit has nowhere to go.
    const Bytes pastBit63 = fooFile({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x04});

    // Each case pairs one kind of damage with the id of the message that names it, so a file
    // refused for another reason does not pass. The counts can be read by the usual rule: 0x03 is
    // -1 and FE FF FF FF 0F is 2147483647. Where a limit is meant, the bytes before it are valid,
    // so the reader gets as far as the check in question.
    const struct
    {
        const char* what;
        Bytes bytes;
        zvUint32 id;
    } cases[] = {
        {"an int over 10 bytes", tooLong, 0x3F2A1D05},
        {"an int with bits past bit 63", pastBit63, 0x3F2A1D05},
        {"a count over 5 bytes", objectFile({{"a", ints, nullptr}}, {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
         0x3F2A1D05},
        {"a negative count", objectFile({{"a", ints, nullptr}}, {0x01, 0x03, 0x08}), 0x3F2A1D02},
        {"a huge count with no bytes behind it",
         objectFile({{"a", ints, nullptr}}, {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x08, 0x02}), 0x3F2A1D04},
        {"a huge string length",
         objectFile({{"a", LEGACY_TYPE_CSTRING, nullptr}}, {0x01, 0xFE, 0xFF, 0xFF, 0x0F, 0x41}), 0x3F2A1D04},
        {"a huge array of empty structs",
         objectFile({{"a", structs, "E"}}, {0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}, "E",
                    {{"x", LEGACY_TYPE_INT, nullptr}}),
         0x3F2A1D03},
        {"a huge tuple", tuple.m_bytes, 0x3F2A1D03},
        {"a class index out of range",
         []
         {
             Bytes b = fooFile({0x0A});
             // The file ends in 08 02 01 0A 0E, so the fourth byte from the end is the class
             // index. 0x04 makes it 2, and the file declares one class.
             b[b.size() - 4] = 0x04;
             return b;
         }(),
         0x3F2A1D12},
        {"a string index out of range", objectFile({{"a", LEGACY_TYPE_CSTRING, nullptr}}, {0x01, 0x41}), 0x3F2A1D06},
        {"a remembered index out of range in place", inPlace.m_bytes, 0x3F2A1D11},
        {"an unknown in-place tag",
         []
         {
             FileBuilder f;
             f.magics().raw({0x02, 0x00});
             f.declare("A", 0, 0, {{"p", LEGACY_TYPE_OBJECT, "A"}});
             f.raw({0x08, 0x02, 0x01, 0x12});
             return f.m_bytes;
         }(),
         0x484994D5},
        {"a struct that holds itself", nested.m_bytes, 0x3F2A1D10},
        {"objects in place nested without end", deepInPlace.m_bytes, 0x3F2A1D10},
        {"a bit field of 64 bytes", wide.m_bytes, 0x3F2A1D14},
        {"a bad vector marker", objectFile({{"a", LEGACY_TYPE_VEC_4 | LEGACY_TYPE_ARRAY, nullptr}}, {0x01, 0x02, 0x0A}),
         0x3F2A1D19},
        {"a bad integer width", objectFile({{"a", ints, nullptr}}, {0x01, 0x02, 0x0C, 0x02}), 0x3F2A1D1A},
        {"a parent index out of range",
         []
         {
             FileBuilder f = v5();
             // Parent index 3 is given while no class has been declared before this one.
             f.declare("A", 0, 3, {});
             return f.m_bytes;
         }(),
         0x3F2A1D0C},
        {"a struct class never declared", objectFile({{"a", LEGACY_TYPE_STRUCT, "Missing"}}, {0x01}), 0x3F2A1D17},
        {"a member's struct class named with a digit first", objectFile({{"a", LEGACY_TYPE_STRUCT, "1S"}}, {0x01}),
         0x3F2A1D23},
        {"a member's object class named with a space", objectFile({{"a", LEGACY_TYPE_OBJECT, "A B"}}, {0x01}),
         0x3F2A1D23},
        {"a class named with a digit first",
         []
         {
             FileBuilder f = v5();
             f.declare("1A", 0, 0, {});
             return f.m_bytes;
         }(),
         0x3F2A1D24},
        {"a member declared twice",
         objectFile({{"a", LEGACY_TYPE_INT, nullptr}, {"a", LEGACY_TYPE_INT, nullptr}}, {0x00}), 0x3F2A1D25},
        {"a member without values stored", objectFile({{"a", LEGACY_TYPE_VOID, nullptr}}, {0x01, 0x00}), 0x3F2A1D27},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        loadExpectingNull(c.bytes, c.id);
    }
    // A stream that cannot peek has its varints read byte by byte, held to the same bounds.
    for (const Bytes* bytes : {&tooLong, &pastBit63})
    {
        // load is called on the reader directly here, because the stream itself is what is being
        // tested. The stream and the reader are both released by the test.
        DictWorld world;
        zvTest::MessageCapture cap;
        Unpeekable* stream = new Unpeekable(*bytes);
        zvBinaryTagfileReader* reader = new zvBinaryTagfileReader();
        EXPECT_EQ(reader->load(stream, *world), nullptr);
        EXPECT_TRUE(cap.hasId(0x3F2A1D05)) << cap.text();
        reader->removeReference();
        stream->removeReference();
    }
    // Padding bits: "Foo" has one member, so bits above bit 0 must be clear.
    Bytes padded = fooFile({0x0A});
    // The third byte from the end is the presence byte, 0x01 before the change. 0x03 claims a
    // second member that "Foo" does not have.
    padded[padded.size() - 3] = 0x03;
    loadExpectingNull(padded, 0x3F2A1D15);
}

TEST(zvBinaryTagfile, EveryTruncationOfAFileFailsCleanly)
{
    DictBuilder d;
    d.declare("S", {{"x", d.intType()}, {"v", d.vec(4)}});
    d.declare("P", {{"name", d.stringType()},
                    {"s", d.structOf("S")},
                    {"ss", d.arrayOf(d.structOf("S"))},
                    {"ints", d.arrayOf(d.intType())},
                    {"next", d.pointerTo("P")}});
    zvDataObject p = d.make("P");
    zvDataObject q = d.make("P");
    p["name"].setString("first");
    p["s"].asObject()["x"].setInt(4);
    d.array(p, "ss").setSize(3);
    // Gives a value to row 1 of the column only, so the rows around it are saved as zeros.
    p["ss"].asArray().getMemberColumn("x")[1].setInt(6);
    const zvInt32 values[] = {1, 2, 3};
    d.array(p, "ints").getImplementation()->setAll(values, 3);
    p["next"].setObject(q);
    // Makes the two objects point at each other, so a file cut between them also leaves a
    // reference without its object.
    q["next"].setObject(p);
    const Bytes full = save(p);
    // Goes from the empty file to one that lacks only its last byte. Each cut has to give null,
    // the whole file being the only length that loads.
    for (size_t n = 0; n < full.size(); n++)
    {
        DictWorld world;
        zvTest::MessageCapture cap;
        EXPECT_TRUE(load(Bytes(full.begin(), full.begin() + std::ptrdiff_t(n)), *world).isNull()) << n;
    }
    DictWorld world;
    EXPECT_FALSE(load(full, *world).isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
}

TEST(zvBinaryTagfile, LargeArrayOfWideStructsLoadsWhenItsBytesBackIt)
{
    // Sizing the array makes all 12 columns; the stored first column is read
    // before that, so the bytes in hand back the rows.
    DictBuilder d;
    std::vector<std::string> names;
    for (int i = 0; i < 12; i++)
    {
        names.push_back("m" + std::to_string(i));
    }
    zvDataClass::Cinfo ci;
    ci.name = "Wide";
    // The names are complete before this loop takes their c_str(): adding to the vector could move
    // the strings and leave earlier pointers dangling. They also have to stay alive until newClass
    // has run.
    for (const std::string& n : names)
    {
        zvDataClass::Cinfo::Member m = {n.c_str(), d.intType(), nullptr};
        ci.members.pushBack(m);
    }
    d.m_world->newClass(ci);
    d.declare("Holder", {{"rows", d.arrayOf(d.structOf("Wide"))}});
    zvDataObject holder = d.make("Holder");
    const int n = 400000;
    const zvDataArray rows = d.array(holder, "rows");
    rows.setSize(n);
    const zvDataArray first = rows.getMemberColumn("m0");
    for (int i = 0; i < n; i++)
    {
        // Only this column gets values. Each of them takes at least one byte in the file, so the
        // 400000 rows are matched by at least as many bytes even though the other 11 columns have
        // no values set.
        first[i].setInt(i + 1);
    }
    DictWorld world;
    const zvDataObject back = load(save(holder), *world);
    ASSERT_FALSE(back.isNull());
    const zvDataArray backRows = back["rows"].asArray();
    ASSERT_EQ(backRows.getSize(), n);
    EXPECT_EQ(backRows.getMemberColumn("m0")[n - 1].asInt(), n);
}

TEST(zvBinaryTagfile, ForwardReferenceIntoATupleOfAStructArrayIsBound)
{
    // The tuple of a row is reached through a view made for the reading; the
    // reference waiting in it must keep it alive until object 2 arrives.
    FileBuilder f = v5();
    // declare has no argument for a tuple length, so the count 2 (0x04) is inserted afterwards,
    // two bytes before the end: in front of the length byte and the letter of the class name "E".
    f.declare("E", 0, 0, {{"t", LEGACY_TYPE_OBJECT | LEGACY_TYPE_TUPLE, "E"}});
    // The tuple count follows the type code.
    f.m_bytes.insert(f.m_bytes.end() - 2, 0x04);
    f.declare("H", 0, 0, {{"es", LEGACY_TYPE_STRUCT | LEGACY_TYPE_ARRAY, "E"}});
    // 08 04 01 opens an object of class 2 with "es" present, 02 is one row, 01 says that the
    // column "t" is stored, and 04 00 are the two tuple elements, object 2 and null.
    f.raw({0x08, 0x04, 0x01, 0x02, 0x01, 0x04, 0x00}); // H: es = one E, t = {2, null}
    f.raw({0x08, 0x02, 0x00, 0x0E});                   // object 2, an E
    DictWorld world;
    const zvDataObject h = load(f.m_bytes, *world);
    ASSERT_FALSE(h.isNull());
    const zvDataArray es = h["es"].asArray();
    ASSERT_EQ(es.getSize(), 1);
    const zvDataArray t = es.getMemberColumn("t")[0].asArray();
    ASSERT_FALSE(t.isNull());
    ASSERT_EQ(t.getSize(), 2);
    const zvDataObject two = t[0].asObject();
    ASSERT_FALSE(two.isNull());
    EXPECT_STREQ(two.getClass().getName(), "E");
    EXPECT_TRUE(t[1].asObject().isNull());
}

// The member records of each class, taken with each block refused in turn: a refusal gives -1 and keeps
// nothing of the class, so the reader and writer fail the file rather than read past the records.
TEST(zvBinaryTagfile, MemberRecordsOfAClassAreWholeOrRefused)
{
    // The refusing allocator passes requests on to the counting one, which shows at the end of a
    // round whether blocks were left behind. The heap is installed before the builder, so the
    // world's blocks are taken and returned through the same allocators.
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    zvTest::ScopedHeap heap(refusing);
    DictBuilder d;
    // More members than the records' room on the stack, so they take a block of their own.
    std::vector<std::string> names;
    zvDataClass::Cinfo ci;
    ci.name = "Wide";
    for (int i = 0; i < 20; i++)
    {
        names.push_back("m" + std::to_string(i));
    }
    // Runs after all 20 names are stored, as growing the vector could move them while the class
    // description still points at their letters.
    for (const std::string& n : names)
    {
        ci.members.pushBack({n.c_str(), d.intType(), nullptr});
    }
    const zvDataClass wide(d.m_world->newClass(ci));
    const zvDataClass narrow = d.declare("Narrow", {{"a", d.intType()}, {"b", d.intType()}});
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        const int inUse = counting.getNumBlocksInUse();
        {
            zvTagfileMemberInfos infos;
            // Requests are numbered by m_count, so this picks the one that comes after refuse
            // further requests. If 100 have been made and refuse is 3, request number 103 is
            // turned down.
            refusing.m_refuse = refusing.m_count + refuse;
            const int n = infos.startOf(narrow.getImplementation(), 2);
            const int w = infos.startOf(wide.getImplementation(), 20);
            // True when the chosen request was never made, which means that all earlier positions
            // have been tried and the loop can end. Setting m_refuse to -1 then lets the heap work
            // normally for the rest of the round.
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            refusing.m_refuse = -1;
            // In the round where nothing was refused a start below 0 would be a failure without a
            // cause.
            EXPECT_TRUE(n >= 0 || !refusedPastTheEnd) << refuse;
            if (n >= 0)
            {
                EXPECT_STREQ(infos[n + 1].m_name, "b") << refuse;
            }
            if (w >= 0)
            {
                for (int k = 0; k < 20; k++)
                {
                    EXPECT_EQ(infos[w + k].m_name, names[size_t(k)]) << refuse;
                }
            }
            // A class refused once is asked again, and its records come whole now.
            const int again = infos.startOf(wide.getImplementation(), 20);
            // The refusal must not be remembered as the answer for this class: with the heap
            // working again, the same object has to give records for all 20 members.
            ASSERT_GE(again, 0) << refuse;
            EXPECT_EQ(infos[again + 19].m_name, names[19]) << refuse;
        }
        // Checked after infos is gone, so a block kept by a refused class shows up as a
        // difference.
        EXPECT_EQ(counting.getNumBlocksInUse(), inUse) << refuse;
    }
}

// A save into a memory stream whose growth the heap refuses must not report a short file as written.
TEST(zvBinaryTagfile, ASaveRefusedAnyBlockFailsOrWritesTheWholeFile)
{
    DictBuilder d;
    const zvDataObject root = smallChain(d);
    Bytes whole;
    ASSERT_TRUE(save(root, whole).isSuccess());
    DictWorld world;
    // The complete save is loaded and compared first, because its bytes are the measure for all
    // the saves with a refused block.
    ASSERT_FALSE(load(whole, *world).isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
    expectEachRefusalFailsOrSavesWhole(whole, [&](Bytes& out) { return save(root, out); });
}

namespace
{
    /// Objects of numbers and pointers only, met through a pointer array with nulls and repeats,
    /// with pointers before, between and after the numbers, cycles, large and negative values, and
    /// objects of a class with text and of a class holding a struct beside them; the root returned.
    zvDataObject numbersAndPointers(DictBuilder& d)
    {
        d.declare("P", {{"b", d.byteType()},
                        {"first", d.pointerTo("P")},
                        {"i", d.intType()},
                        {"r", d.realType()},
                        {"mid", d.pointerTo("P")},
                        {"last", d.pointerTo("P")}});
        d.declare("T", {{"name", d.stringType()}, {"p", d.pointerTo("P")}});
        d.declare("H", {{"v", d.structOf("P")}, {"q", d.pointerTo("P")}});
        d.declare("R", {{"nodes", d.arrayOf(d.pointerTo("P"))},
                        {"t", d.pointerTo("T")},
                        {"h", d.pointerTo("H")},
                        {"all", d.arrayOf(d.pointerTo("P"))},
                        {"rows", d.arrayOf(d.structOf("P"))}});
        zvDataObject root = d.make("R");
        // 40 objects are created before any is linked, so a pointer may name an object with a
        // higher index as well as a lower one.
        const int n = 40;
        std::vector<zvDataObject> p;
        for (int k = 0; k < n; k++)
        {
            p.push_back(d.make("P"));
        }
        for (int k = 0; k < n; k++)
        {
            zvDataObject& o = p[size_t(k)];
            // Every member is left unset in some objects and zero in others.
            if (k % 3)
            {
                // 200 + k stays below 256 for k up to 39, so the byte keeps the value.
                o["b"].setInt(k % 5 == 0 ? 0 : 200 + k);
            }
            if (k % 4)
            {
                // For k = 1, 9, 17 and so on the value lies near -(1 << 40), beyond 32 bits. The
                // other values change sign between k = 19, which gives -999943, and k = 21, which
                // gives 1000063.
                o["i"].setInt64(k % 8 == 1 ? -(zvInt64(1) << 40) - k : zvInt64(k * 1000003) - 20000000);
            }
            if (k % 5)
            {
                o["r"].setReal(k % 7 == 0 ? 0.0f : -0.5f * float(k));
            }
            if (k % 2)
            {
                // Jumps around the list, for example from 1 to 7 and from 39 to 33, while "mid"
                // links neighbours and "last" points an object at itself.
                o["first"].setObject(p[size_t((k * 7) % n)]);
            }
            if (k % 3 != 2)
            {
                o["mid"].setObject(p[size_t((k + 1) % n)]);
            }
            if (k % 6 == 0)
            {
                o["last"].setObject(o);
            }
        }
        zvDataArray nodes = d.array(root, "nodes");
        nodes.setSize(n + 4);
        for (int k = 0; k < n + 4; k++)
        {
            // Leaves elements 4, 13, 22, 31 and 40 null. As 11 and 40 have no common factor, the
            // indices repeat only after 40 steps: element 41 names object 11 again, as element 1
            // does.
            if (k % 9 != 4)
            {
                nodes[k].setObject(p[size_t((k * 11) % n)]);
            }
        }
        // Arrays with no null element, of pointers and of structs, are walked a whole run at a time.
        zvDataArray all = d.array(root, "all");
        all.setSize(n + 30);
        for (int k = 0; k < n + 30; k++)
        {
            // 13 and 40 have no common factor, so the first 40 elements name each object once,
            // which makes all of them reachable from the root, and the last 30 are repeats.
            all[k].setObject(p[size_t((k * 13 + 5) % n)]);
        }
        zvDataArray rows = d.array(root, "rows");
        rows.setSize(25);
        const zvDataArray mid = rows.getMemberColumn("mid");
        const zvDataArray first = rows.getMemberColumn("first");
        const zvDataArray i = rows.getMemberColumn("i");
        for (int k = 0; k < 25; k++)
        {
            mid[k].setObject(p[size_t((k * 3) % n)]);
            // The pointers of this column are null in every fourth row, whereas "mid" is set in
            // all rows, so both kinds of column occur side by side.
            if (k % 4)
            {
                first[k].setObject(p[size_t((k * 17) % n)]);
            }
            // Runs from -12 to 12 and is zero in row 12.
            i[k].setInt(k - 12);
        }
        zvDataObject t = d.make("T");
        t["name"].setString("text");
        t["p"].setObject(p[3]);
        root["t"].setObject(t);
        zvDataObject h = d.make("H");
        h["v"].asObject()["i"].setInt(9);
        h["v"].asObject()["mid"].setObject(p[5]);
        h["q"].setObject(p[6]);
        root["h"].setObject(h);
        return root;
    }
} // namespace

// A listener that replaces nothing takes the writer through each object's handles: the objects of a
// dictionary world written straight from their entries must give the same bytes.
TEST(zvBinaryTagfile, ObjectsWrittenFromTheirEntriesGiveTheBytesOfTheGeneralWalk)
{
    DictBuilder d;
    const zvDataObject root = numbersAndPointers(d);
    Bytes direct;
    ASSERT_TRUE(save(root, direct).isSuccess());
    // Its m_from and m_to stay empty, so it returns what it is offered and can change the way the
    // writer works but not the result.
    Replacer* identity = new Replacer();
    Bytes general;
    ASSERT_TRUE(save(root, general, identity).isSuccess());
    // More than the 40 objects of class "P" must have been offered, which proves that the listener
    // was asked throughout and the second save did not take the short way.
    EXPECT_GT(identity->m_offered.size(), 40u);
    identity->removeReference();
    EXPECT_EQ(hex(direct), hex(general));

    DictWorld world;
    ASSERT_FALSE(load(direct, *world).isNull());
    EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "");
    // The save without a listener is the one repeated with refused blocks, and its complete bytes
    // are the result a successful repeat must reach.
    expectEachRefusalFailsOrSavesWhole(direct, [&](Bytes& out) { return save(root, out); });
}

// The graph's forward references (array elements and members read in place) are held until the
// file ends, and text is copied into the world: a load refused any block gives null with a report
// and keeps none, or gives the whole graph.
TEST(zvBinaryTagfile, ALoadRefusedAnyBlockFailsOrReadsTheWholeGraph)
{
    DictBuilder d;
    const zvDataObject root = numbersAndPointers(d);
    const Bytes bytes = save(root);
    zvTest::FailingAllocator counting;
    zvTest::RefuseOneAllocator refusing(counting);
    // Installed after the graph has been built and saved, so only the loading side is subject to
    // refusals.
    zvTest::ScopedHeap heap(refusing);
    int failures = 0;
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        // Taken before the world exists and compared after it is gone, so the balance covers the
        // world, the reader, the stream and the objects.
        const int inUse = counting.getNumBlocksInUse();
        {
            DictWorld world;
            zvMemoryStreamReader* stream =
                new zvMemoryStreamReader(bytes.data(), int(bytes.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            zvBinaryTagfileReader* reader = new zvBinaryTagfileReader();
            // Set after the stream and the reader have been created, so the first request that can
            // be refused is one made by the load.
            refusing.m_refuse = refusing.m_count + refuse;
            zvDataObjectImpl* impl = reader->load(stream, *world);
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            refusing.m_refuse = -1;
            releaseBoth(reader, stream);
            // The handle is made before the reference that load returned is given up, so the
            // object is held throughout. Being declared after the world, the handle is also
            // destroyed before it.
            const zvDataObject back(impl);
            if (impl)
            {
                impl->removeExternalReference();
            }
            // Running out of memory is an ordinary failure of the load and must not show up as a
            // broken assumption in the code.
            EXPECT_FALSE(capture.contains("] Assert:")) << "refusing block " << refuse << ": " << capture.text();
            if (back.isNull())
            {
                failures++;
                // A null result without a message would leave the caller with no reason for the
                // failure.
                EXPECT_FALSE(capture.text().empty()) << "refusing block " << refuse;
            }
            else
            {
                EXPECT_EQ(zvTest::compareDataWorlds(*d.m_world, *world), "") << "refusing block " << refuse;
            }
        }
        EXPECT_EQ(counting.getNumBlocksInUse(), inUse) << "refusing block " << refuse;
    }
    // Guards the test itself: if no round had failed, the allocator would not have been reached
    // and the checks above would have shown nothing.
    EXPECT_GT(failures, 0);
}

// Basic codes 11 to 15 fit the basic mask but name no type: corrupt data, refused as such, not an
// assertion nor an out-of-memory report.
TEST(zvBinaryTagfile, AMemberOfAnUnknownBasicCodeIsRefusedAsInvalid)
{
    for (int code = LEGACY_TYPE_CSTRING + 1; code <= LEGACY_TYPE_MASK_BASIC; code++)
    {
        SCOPED_TRACE(code);
        DictWorld world;
        zvTest::MessageCapture cap;
        // The presence bit is set but only the end tag follows, so the code in the declaration is
        // what must be refused.
        EXPECT_TRUE(load(objectFile({{"a", code, nullptr}}, {0x01}), *world).isNull());
        EXPECT_FALSE(cap.contains("] Assert:")) << cap.text();
        EXPECT_TRUE(cap.hasId(0x3F2A1D0E)) << cap.text();
    }
}

// The writer asks ahead for room for an array of pointers' references and, refused, grows the room as it goes: a
// refusal it handles itself is no block the save went short of, so the save is whole.
TEST(zvBinaryTagfile, ARefusedRoomAskedAheadForAnArraysReferencesStillSavesWhole)
{
    DictBuilder d;
    d.declare("P", {{"i", d.intType()}});
    d.declare("R", {{"all", d.arrayOf(d.pointerTo("P"))}});
    zvDataObject root = d.make("R");
    const int n = 500;
    zvDataArray all = d.array(root, "all");
    all.setSize(n);
    for (int k = 0; k < n; k++)
    {
        zvDataObject p = d.make("P");
        p["i"].setInt(k);
        all[k].setObject(p);
    }
    // Saved with the normal heap, to serve as the measure for the save below.
    const Bytes whole = save(root);
    // The room asked ahead: two 16-byte references for each element, from the first.
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), 2 * n * 16);
    Bytes bytes;
    // Starts as a failure, so the check below cannot pass on a result that was never set.
    zvResult saved = ZV_FAILURE;
    {
        zvTest::MessageCapture quiet;
        zvTest::ScopedHeap scope(refusing);
        saved = save(root, bytes);
    }
    // Shows that the request really came and was refused once; without that, a whole file would
    // prove nothing about how the writer gets over it.
    ASSERT_EQ(refusing.m_refused, 1);
    EXPECT_TRUE(saved.isSuccess());
    EXPECT_TRUE(bytes == whole) << bytes.size() << " bytes, not the " << whole.size() << " of the whole save";
}
