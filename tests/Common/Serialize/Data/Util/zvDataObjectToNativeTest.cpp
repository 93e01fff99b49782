/*
 * Converts objects of a data world into native memory one at a time and checks the bytes that come
 * out, in live mode (true) or packfile mode (false). A test builds an object with make, hands it
 * to convert and reads the returned block as the native struct. The blocks and pointers of a
 * test's conversions gather in m_info, which allocOf searches and freeAll empties at tear-down.
 * Some tests build a second world whose class has a native name but other members, to see how a
 * mismatch is treated. Refusals are recognised by message id and by the result that convert passes
 * out.
 */
#include <Common/Serialize/Data/Util/zvDataObjectToNative.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <Support/zvTestSupport.h>

#include "zvConversionFixture.h"

#include <string>

using namespace zvCvTest;

namespace
{
    typedef zvDataObjectToNative::CopyInfoOut CopyInfo;

    // The bool parameter is the live flag. It is set only for the TEST_P cases, so a TEST_F case
    // must not call GetParam and passes the mode to convert itself.
    class ToNativeTest : public ConversionTest, public ::testing::WithParamInterface<bool>
    {
    protected:
        // Google Test also runs this after a failed ASSERT has left the test early, so the blocks
        // are released on that path too.
        void TearDown() override
        {
            freeAll();
            ConversionTest::TearDown();
        }
        /// Converts one object; the blocks are freed at the end of the test.
        void* convert(const zvDataObject& obj, bool live, zvResult* resultOut = ZV_NULL)
        {
            // The converter is gone when this method returns, while the blocks stay valid: they
            // are listed in m_info and freed from there.
            zvDataObjectToNative conv(classes(), live);
            zvVariant v = conv.allocateObject(obj, m_info);
            // When no object could be allocated, resultOut is left untouched. Callers therefore
            // seed it with the opposite of what they expect, such as ZV_FAILURE before a
            // conversion that should succeed.
            if (v.m_object)
            {
                const zvResult r = conv.fillNativeMembers(v.m_object, obj, m_info);
                if (resultOut)
                {
                    *resultOut = r;
                }
            }
            // The object is returned even if filling it failed, so a test can see a non-null block
            // together with ZV_FAILURE.
            return v.m_object;
        }
        // Matches the start address of a block only; a pointer into the middle of one gives null.
        const zvDataObjectToNative::Alloc* allocOf(const void* p) const
        {
            for (const zvDataObjectToNative::Alloc& a : m_info.allocs)
            {
                if (a.m_addr == p)
                {
                    return &a;
                }
            }
            return ZV_NULL;
        }
        void freeAll()
        {
            zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
            for (const zvDataObjectToNative::Alloc& a : m_info.allocs)
            {
                // A negative size marks a block whose byte count was not recorded, such as a
                // string copy with its -1. It goes through easyFree, which needs no size; the
                // others are given back with the size listed.
                if (a.m_size < 0)
                {
                    zvMemoryRouter::easyFree(heap, a.m_addr);
                }
                else
                {
                    heap.freeBlock(a.m_addr, a.m_size);
                }
            }
            // Emptying both lists keeps a second call from freeing the same blocks again.
            m_info.allocs.clearAndDeallocate();
            m_info.pointersOut.clearAndDeallocate();
        }

        // Results add up over all conversions of one test, so a check on the number of entries, as
        // for pointersOut, holds only when the conversions before it are counted in.
        CopyInfo m_info;
    };

    /// The native bytes of a member, viewed through its header image.
    const zvDataObjectToNative::DummyArray& arrayAt(const void* obj, std::size_t offset)
    {
        return *reinterpret_cast<const zvDataObjectToNative::DummyArray*>(static_cast<const char*>(obj) + offset);
    }
} // namespace

TEST_P(ToNativeTest, MembersConvertByTheirNativeType)
{
    const bool live = GetParam();
    zvDataObject obj = make("zvCvMembers");
    obj["half"].setReal(1.0f);
    obj["flag"].setInt(2);
    obj["name"].setString("abc");
    zvDataArray ints = arrayOf(obj, "ints", 3);
    for (int i = 0; i < 3; i++)
    {
        ints[i].setInt(10 + i);
    }
    arrayOf(obj, "empty", 0);
    obj["withDefault"].setInt(9);
    // Needs more than 32 bits: cut to an int it would arrive as 1.
    obj["wide"].setInt64(0x100000001ll);
    zvDataArray fixed = arrayOf(obj, "fixed", 3);
    fixed[2].setInt(-4);

    const Members* m = static_cast<const Members*>(convert(obj, live));
    ASSERT_NE(ZV_NULL, m);
    ASSERT_NE(ZV_NULL, allocOf(m));
    EXPECT_EQ(int(sizeof(Members)), allocOf(m)->m_size);

    zvUint16 half;
    std::memcpy(&half, &m->m_half, 2);
    // A half keeps the upper 16 bits of the float: 1.0f is 0x3F800000, so 0x3F80 is stored.
    EXPECT_EQ(0x3F80, half);
    // Read as a raw byte, because the point is that the data value 2 was normalised to 1 and not
    // copied as it stood.
    EXPECT_EQ(1, *reinterpret_cast<const zvUint8*>(&m->m_flag));
    EXPECT_EQ(9, m->m_withDefault);
    EXPECT_EQ(0x100000001ll, m->m_wide);
    EXPECT_EQ(-4, m->m_fixed[2]);

    // The string is a fresh copy, owned in live mode; both modes list it for the caller.
    zvUlong word;
    std::memcpy(&word, &m->m_name, sizeof(word));
    // The lowest bit of the string's pointer word tells whether the string owns its text.
    EXPECT_EQ(live ? 1u : 0u, word & 1u);
    EXPECT_STREQ("abc", m->m_name.cString());
    ASSERT_NE(ZV_NULL, allocOf(m->m_name.cString()));
    EXPECT_EQ(-1, allocOf(m->m_name.cString())->m_size);

    const zvDataObjectToNative::DummyArray& ia = arrayAt(m, offsetof(Members, m_ints));
    ASSERT_NE(ZV_NULL, ia.data);
    EXPECT_EQ(3, ia.size);
    const zvDataObjectToNative::Alloc* storage = allocOf(ia.data);
    ASSERT_NE(ZV_NULL, storage);
    // The capacity comes from the size of the block, which may exceed the three elements in use,
    // at 4 bytes each. Packfile mode also sets the top bit: a 12-byte block gives 3 live and
    // 0x80000003 in packfile mode.
    EXPECT_EQ(zvInt32((storage->m_size / 4) | (live ? 0 : 0x80000000)), ia.capacityAndFlags);
    EXPECT_EQ(12, static_cast<const zvInt32*>(ia.data)[2]);

    // An array set to size zero and one never set both have null data and size 0, but differ in
    // the flag word: 0 for the first, the top bit alone for the second. This holds in both modes.
    const zvDataObjectToNative::DummyArray& ea = arrayAt(m, offsetof(Members, m_empty));
    const zvDataObjectToNative::DummyArray& aa = arrayAt(m, offsetof(Members, m_absent));
    EXPECT_EQ(ZV_NULL, ea.data);
    EXPECT_EQ(0, ea.size);
    EXPECT_EQ(0, ea.capacityAndFlags);
    EXPECT_EQ(ZV_NULL, aa.data);
    EXPECT_EQ(0, aa.size);
    EXPECT_EQ(zvInt32(0x80000000u), aa.capacityAndFlags);

    // The struct member was never set: it is created implicitly and takes the native defaults.
    EXPECT_EQ(0, m->m_inner.m_p);
    EXPECT_EQ(42, m->m_inner.m_q);
}

TEST_P(ToNativeTest, RelativeArraysShareTheObjectBlock)
{
    zvDataObject obj = make("zvCvRel");
    obj["a"].setInt(1);
    zvDataArray r16 = arrayOf(obj, "r16", 3);
    zvDataArray rr = arrayOf(obj, "rr", 5);
    for (int i = 0; i < 3; i++)
    {
        r16[i].setInt(100 + i);
    }
    for (int i = 0; i < 5; i++)
    {
        rr[i].setReal(0.5f * i);
    }
    const char* block = static_cast<const char*>(convert(obj, GetParam()));
    ASSERT_NE(ZV_NULL, block);
    // The arrays follow the struct in the same block, and each is padded to 16 bytes. The struct's
    // 20 bytes round up to 32; three 2-byte values end at 38, rounded to 48; five 4-byte reals end
    // at 68, rounded to 80.
    EXPECT_EQ(80, allocOf(block)->m_size);
    const Rel* rel = reinterpret_cast<const Rel*>(block);
    EXPECT_EQ(3, rel->m_r16.size);
    // The stored offset counts from the array member itself, so the member's own offset is added
    // to get the position in the block.
    EXPECT_EQ(32, offsetof(Rel, m_r16) + rel->m_r16.offset);
    EXPECT_EQ(5, rel->m_rr.size);
    EXPECT_EQ(48, offsetof(Rel, m_rr) + rel->m_rr.offset);
    EXPECT_EQ(102, reinterpret_cast<const zvInt16*>(block + 32)[2]);
    EXPECT_EQ(2.0f, reinterpret_cast<const zvReal*>(block + 48)[4]);

    zvDataObject bare = make("zvCvRel");
    arrayOf(bare, "r16", 0);
    const Rel* small = static_cast<const Rel*>(convert(bare, GetParam()));
    // With one array empty and the other unset there is nothing to append, and the block is the
    // bare struct, not rounded up to 16.
    EXPECT_EQ(20, allocOf(small)->m_size);
    EXPECT_EQ(0, small->m_r16.size);
    EXPECT_EQ(0, small->m_r16.offset);
}

TEST_P(ToNativeTest, PointersAreReportedForTheCaller)
{
    zvDataObject node = make("zvCvNode");
    zvDataObject target = make("zvCvNode");
    node["weak"].setObject(target);
    node["next"].setObject(zvDataObject());
    const void* native = convert(node, GetParam());
    ASSERT_NE(ZV_NULL, native);
    // Only the set pointer is listed; the null object stored in next makes no entry. The entry
    // pairs the target's handle with the address of the native field, which is what a caller needs
    // to store the pointer once the target has a block.
    ASSERT_EQ(1, m_info.pointersOut.getSize());
    const zvDataObjectToNative::PointerInfo& p = m_info.pointersOut[0];
    EXPECT_EQ(target.getHandle(), p.m_handle);
    EXPECT_EQ(static_cast<const char*>(native) + offsetof(Node, m_weak), p.m_addr);
    EXPECT_EQ(0, p.m_isOwning);
    EXPECT_EQ(0, p.m_isVariant);
}

INSTANTIATE_TEST_SUITE_P(Modes, ToNativeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Live" : "Packfile"; });

TEST_F(ToNativeTest, LiveModeRefusesMembersThatCannotOwnTheirMemory)
{
    struct Row
    {
        const char* className;
        const char* member;
        const char* text;
    };
    // Each row converts in packfile mode and is refused in live mode, with a message that names
    // the member and its native type.
    const Row rows[] = {
        {"zvCvCstr", "s", "zvCvCstr::s of type char*."},
        {"zvCvVariant", "v", "zvCvVariant::v of type zvVariant."},
        {"zvCvSimple", "s", "zvCvSimple::s of type zvSimpleArray<zvInt32>."},
        {"zvCvHomog", "h", "zvCvHomog::h of type zvHomogeneousArray."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.className);
        zvDataObject obj = make(row.className);
        zvDataObject plain = make("zvCvPlain");
        const zvDataObject::Value v = obj[row.member];
        // The kind of the member decides how it gets a value: text, an object, or an array of one
        // element, which is itself an object or an integer.
        if (v.getType()->isCstring())
        {
            v.setString("text");
        }
        else if (v.getType()->isPointer())
        {
            v.setObject(plain);
        }
        else
        {
            zvDataArray a = arrayOf(obj, row.member, 1);
            if (a.getType()->isClass())
            {
                a[0].setObject(plain);
            }
            else
            {
                a[0].setInt(1);
            }
        }
        zvResult packfile = ZV_FAILURE;
        EXPECT_NE(ZV_NULL, convert(obj, false, &packfile));
        EXPECT_EQ(ZV_SUCCESS, packfile);

        // Capturing starts after the packfile conversion, so the messages checked below come from
        // the live one.
        zvTest::MessageCapture cap;
        zvResult alive = ZV_SUCCESS;
        EXPECT_NE(ZV_NULL, convert(obj, true, &alive));
        EXPECT_EQ(ZV_FAILURE, alive);
        EXPECT_TRUE(cap.hasId(0x43AE1F6B)) << cap.text();
        EXPECT_TRUE(cap.contains(std::string("Cannot generate 'alive' object of class containing member ") + row.text))
            << cap.text();
    }
}

TEST_F(ToNativeTest, VersionsAndRegistration)
{
    zvDataClass::Cinfo ci;
    ci.name = "zvCvUnregistered";
    m_world->newClass(ci);
    zvTest::MessageCapture cap;
    // The class exists in the data world but has no native counterpart, so allocation already
    // fails and there is nothing to fill.
    EXPECT_EQ(ZV_NULL, convert(make("zvCvUnregistered"), false));
    EXPECT_TRUE(cap.hasId(0x282FB828));
    EXPECT_TRUE(cap.contains("Class zvCvUnregistered is not registered."));

    // A data class at another version than the native one warns and still converts.
    zvDataWorldDict* world = new zvDataWorldDict();
    zvDataClass::Cinfo old;
    old.name = "zvCvMembers";
    old.version = 1;
    old.members.pushBack({"wide", world->m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_INT), ZV_NULL});
    zvDataObject obj(world->newObject(zvDataClass(world->newClass(old)), false));
    obj["wide"].setInt64(-5);
    cap.clear();
    const Members* m = static_cast<const Members*>(convert(obj, true));
    ASSERT_NE(ZV_NULL, m);
    EXPECT_EQ(-5, m->m_wide);
    EXPECT_TRUE(cap.contains("Missing patches. Trying to copy zvCvMembers:1 into 2")) << cap.text();
    // The object refers into the world, so its handle is dropped before the world's reference is
    // given up.
    obj = zvDataObject();
    world->removeReference();
}

TEST_F(ToNativeTest, OverfullFixedArraysStopAtTheirCount)
{
    // A world whose class holds the fixed member as a growable array of four.
    zvDataWorldDict* world = new zvDataWorldDict();
    zvTypeManager& tm = world->m_typeManager;
    zvTypeManager::Type* intType = tm.getTerminalType(zvTypeManager::SUB_TYPE_INT);
    zvDataClass::Cinfo ci;
    ci.name = "zvCvMembers";
    ci.version = 2;
    ci.members.pushBack({"fixed", tm.makeArray(intType), ZV_NULL});
    ci.members.pushBack({"wide", intType, ZV_NULL});
    zvDataObject obj(world->newObject(zvDataClass(world->newClass(ci)), false));
    obj["wide"].setInt64(77);
    zvDataArray fixed = arrayOf(obj, "fixed", 4);
    for (int i = 0; i < 4; i++)
    {
        fixed[i].setInt(i + 1);
    }
    {
        zvTest::MessageCapture cap;
        const Members* m = static_cast<const Members*>(convert(obj, false));
        ASSERT_NE(ZV_NULL, m);
        // Three of the four values fit the native array and the surplus is reported. The value 4
        // must not turn up in another member: m_wide keeps its 77 and m_inner.m_p stays 0.
        EXPECT_TRUE(cap.hasId(0x7016D093));
        EXPECT_EQ(3, m->m_fixed[2]);
        EXPECT_EQ(77, m->m_wide);
        EXPECT_EQ(0, m->m_inner.m_p);
    }
    fixed = zvDataArray();
    obj = zvDataObject();
    world->removeReference();
}

TEST_F(ToNativeTest, StructsOfTheWrongClassFailTheMember)
{
    // An array of Inner whose elements claim another class would be filled past each element.
    zvDataObject obj = make("zvCvMembers");
    zvDataArray inners = arrayOf(obj, "inners", 2);
    inners[1].asObject()["p"].setInt(3);
    const Members* ok = static_cast<const Members*>(convert(obj, false));
    ASSERT_NE(ZV_NULL, ok);
    const zvDataObjectToNative::DummyArray& ia = arrayAt(ok, offsetof(Members, m_inners));
    EXPECT_EQ(2, ia.size);
    EXPECT_EQ(3, static_cast<const Inner*>(ia.data)[1].m_p);
    // This element exists in the data, so its unset q arrives as 0. A struct member that was never
    // set gets the native default 42 instead.
    EXPECT_EQ(0, static_cast<const Inner*>(ia.data)[1].m_q);

    // A pointer to a node that holds a Plain-typed object of class Other: unrelated, so refused.
    zvDataObject node = make("zvCvNode");
    node["plain"].setObject(make("zvCvOther"));
    zvTest::MessageCapture cap;
    zvResult r = ZV_SUCCESS;
    convert(node, false, &r);
    EXPECT_EQ(ZV_FAILURE, r);
    EXPECT_TRUE(cap.hasId(0x431C29CE));
    EXPECT_TRUE(cap.hasId(0x43AE1F6B));
}

TEST_F(ToNativeTest, ExtraStorageCountsEveryRelativeArray)
{
    zvDataObject obj = make("zvCvRel");
    arrayOf(obj, "r16", 9);
    arrayOf(obj, "rr", 1);
    // Each array is rounded up to 16 bytes by itself: nine 2-byte values take 18, so 32, and one
    // 4-byte real takes 16.
    EXPECT_EQ(32 + 16, zvDataObjectUtil::getExtraStorageSize(&s_relClass, obj));
    // One element more than 16 bits can count. The size comes back as -1, and the conversion then
    // gives no object at all.
    arrayOf(obj, "r16", 0x10000);
    EXPECT_EQ(-1, zvDataObjectUtil::getExtraStorageSize(&s_relClass, obj));
    zvTest::MessageCapture cap;
    EXPECT_EQ(ZV_NULL, convert(obj, false));
    EXPECT_TRUE(cap.hasId(0x3ECE76AE));
}

TEST_F(ToNativeTest, StructsHeldByValueMustBeOfTheirOwnClass)
{
    // Worlds whose Members class holds inner and inners as another class: an
    // unregistered one, and a registered one of another layout.
    for (const char* innerClass : {"zvCvUnregistered", "zvCvOther"})
    {
        for (const char* member : {"inner", "inners"})
        {
            SCOPED_TRACE(std::string(innerClass) + " " + member);
            zvDataWorldDict* world = new zvDataWorldDict();
            zvTypeManager& tm = world->m_typeManager;
            zvTypeManager::Type* intType = tm.getTerminalType(zvTypeManager::SUB_TYPE_INT);
            zvDataClass::Cinfo inner;
            inner.name = innerClass;
            inner.members.pushBack({"x", intType, ZV_NULL});
            // The inner class is created before its type is used as a member of the outer one.
            world->newClass(inner);
            zvDataClass::Cinfo ci;
            ci.name = "zvCvMembers";
            ci.version = 2;
            zvTypeManager::Type* t = tm.getClassType(innerClass);
            ci.members.pushBack({member, std::string(member) == "inners" ? tm.makeArray(t) : t, ZV_NULL});
            zvDataObject obj(world->newObject(zvDataClass(world->newClass(ci)), false));
            if (std::string(member) == "inners")
            {
                arrayOf(obj, member, 2);
            }
            else
            {
                // Writing x puts a value of the wrong class into the struct member, so that it is
                // not treated as one never set.
                obj[member].asObject()["x"].setInt(5);
            }
            zvTest::MessageCapture cap;
            zvResult r = ZV_SUCCESS;
            // Only the member is refused: the outer object is still allocated and returned, and
            // the failure shows in the result.
            EXPECT_NE(ZV_NULL, convert(obj, false, &r));
            EXPECT_EQ(ZV_FAILURE, r);
            EXPECT_TRUE(cap.hasId(0x43AE1F6B)) << cap.text();
            obj = zvDataObject();
            world->removeReference();
        }
    }
}
