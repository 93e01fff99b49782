/*
 * Checks that objects and class records are written as a chosen target platform would hold them in
 * memory, with its pointer size and byte order. A test lays out a second set of class records for
 * the target with zvStructureLayout and uses it as the expected answer for the bytes the writer
 * puts into an Output. Output gathers the stream and the relocations of one save, so pointers can
 * be followed by offset. For a foreign layout the writer works on copies kept in a cache, and the
 * tests also check that the caller's own records stay unchanged and that a cache can be shared.
 */
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>

#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include "../../Copier/zvCopierTestClasses.h"

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using namespace zvCopierTest;

namespace
{
    // Builds layout rules from a pointer size in bytes and a little-endian flag, leaving the other
    // two fields the same throughout: rules(8, 0) is a big-endian target with 8-byte pointers.
    zvStructureLayout::LayoutRules rules(int p, int le)
    {
        return zvStructureLayout::LayoutRules{zvUint8(p), zvUint8(le), 0, 1};
    }

    struct Output
    {
        // The writer borrows the array, so bytes is declared before it: members are built in that
        // order and destroyed in reverse.
        Output() : writer(&bytes, zvArrayStreamWriter::ARRAY_BORROW) {}
        // Copies the value out, as pos need not be aligned for T, and reverses its bytes when the
        // target order differs. The bytes 00 00 00 2A read on a little-endian host become 42 once
        // b[0] and b[3], then b[1] and b[2], are exchanged.
        template <typename T> T read(int pos, bool swap) const
        {
            T v;
            std::memcpy(&v, bytes.begin() + pos, sizeof(T));
            if (swap)
            {
                unsigned char* b = reinterpret_cast<unsigned char*>(&v);
                for (size_t i = 0; i < sizeof(T) / 2; ++i)
                    std::swap(b[i], b[sizeof(T) - 1 - i]);
            }
            return v;
        }
        // Follows a pointer inside the written data: gives the offset it leads to, or -1 if no
        // local relocation starts at pos.
        int localTarget(int pos) const
        {
            for (const auto& l : reloc.m_local)
                if (l.m_sourceOffset == pos)
                    return l.m_targetOffset;
            return -1;
        }
        zvArrayStreamWriter::ByteArray bytes;
        zvArrayStreamWriter writer;
        zvRelocationInfo reloc;
    };

    /// Accepts at most a few bytes.
    class ShortWriter : public zvStreamWriter
    {
    public:
        bool isOk() const override { return true; }
        // Reports itself as working yet takes 3 bytes at most, so a request for 8 returns 3 and
        // only a comparison of the counts shows the loss.
        int write(const void*, int nbytes) override { return zvMin2(nbytes, 3); }
    };
} // namespace

TEST(zvPlatformObjectWriter, hostLayoutHasNoCacheAndWritesClassRecordsUnchanged)
{
    Classes c;
    zvPlatformObjectWriter writer(zvStructureLayout::HostLayoutRules);
    EXPECT_EQ(writer.getCache(), nullptr);
    EXPECT_EQ(writer.getLayout(), zvStructureLayout::HostLayoutRules);
    Output out;
    ASSERT_TRUE(writer.writeObject(&out.writer, &c.all.m_class, zvClassClass, out.reloc).isSuccess());
    // The written image becomes usable only after its relocations are resolved against the block
    // it was copied to; before that its pointers cannot be followed.
    zvTest::ZeroedBlock block(size_t(out.bytes.getSize()));
    std::memcpy(block.get(), out.bytes.begin(), size_t(out.bytes.getSize()));
    out.reloc.resolve(block.get());
    const zvClass& copy = *static_cast<const zvClass*>(block.get());
    EXPECT_STREQ(copy.getName(), "CpAll");
    EXPECT_EQ(copy.getObjectSize(), c.all.m_class.getObjectSize());
    ASSERT_EQ(copy.getNumDeclaredMembers(), c.all.m_class.getNumDeclaredMembers());
    for (int i = 0; i < copy.getNumDeclaredMembers(); ++i)
    {
        EXPECT_EQ(copy.getDeclaredMember(i).getOffset(), c.all.m_class.getDeclaredMember(i).getOffset());
        EXPECT_STREQ(copy.getDeclaredMember(i).getName(), c.all.m_class.getDeclaredMember(i).getName());
        EXPECT_EQ(copy.getDeclaredMember(i).getClass(), c.all.m_class.getDeclaredMember(i).getClass());
    }
}

TEST(zvPlatformObjectWriter, savedClassRecordsCarryTheTargetLayout)
{
    for (const zvStructureLayout::LayoutRules& target : {rules(4, 1), rules(8, 0)})
    {
        // Swapping for a big-endian target assumes that the test itself runs on a little-endian
        // host.
        const bool swap = target.m_littleEndian == 0;
        Classes c;
        // computeLayout changes the records it is given, so it works on a second set and c keeps
        // the host layout.
        Classes reference;
        zvStructureLayout::ClassesDone done;
        ASSERT_TRUE(zvStructureLayout(target).computeLayout(reference.all.m_class, done, true).isSuccess());

        zvPlatformObjectWriter writer(target);
        ASSERT_NE(writer.getCache(), nullptr);
        Output out;
        ASSERT_TRUE(writer.writeObject(&out.writer, &c.all.m_class, zvClassClass, out.reloc).isSuccess());
        // The host records are untouched.
        EXPECT_EQ(c.all.m_class.getObjectSize(), int(sizeof(All)));

        // The class record is itself an object in the target layout, so the places of its fields
        // are looked up in the platform copies of zvClass and zvClassMember, not taken from the
        // host structs.
        const zvClass* recordOut = writer.getCache()->getPlatformClass(&zvClassClass, target);
        const zvClass* memberOut = writer.getCache()->getPlatformClass(&zvClassMemberClass, target);
        ASSERT_NE(recordOut, nullptr);
        ASSERT_NE(memberOut, nullptr);
        const int sizeAt = recordOut->getMemberByName("objectSize")->getOffset();
        EXPECT_EQ(out.read<zvInt32>(sizeAt, swap), reference.all.m_class.getObjectSize());
        const int table = out.localTarget(recordOut->getMemberByName("declaredMembers")->getOffset());
        // The member table lies behind the class record, so offset 0 is as wrong as the -1 of a
        // missing relocation.
        ASSERT_GT(table, 0);
        const int offsetAt = memberOut->getMemberByName("offset")->getOffset();
        for (int i = 0; i < reference.all.m_class.getNumDeclaredMembers(); ++i)
            EXPECT_EQ(out.read<zvUint16>(table + i * memberOut->getObjectSize() + offsetAt, swap),
                      reference.all.m_class.getDeclaredMember(i).getOffset())
                << i;
        // The relocations name the caller's records: the struct and pointer classes of its members.
        bool namesPoint = false, namesCopy = false;
        for (const auto& g : out.reloc.m_global)
        {
            namesPoint |= g.m_toAddress == &c.point.m_class;
            namesCopy |= g.m_toAddress == writer.getCache()->findCopy(&c.point.m_class);
        }
        // A saved pointer to a member's class must lead to the record the caller knows, not to the
        // cache's private copy of it.
        EXPECT_TRUE(namesPoint);
        EXPECT_FALSE(namesCopy);
        ASSERT_EQ(out.reloc.m_finish.getSize(), 1);
        EXPECT_STREQ(out.reloc.m_finish[0].m_className, "zvClass");
    }
}

TEST(zvPlatformObjectWriter, objectsAreWrittenInTheTargetLayout)
{
    Classes c;
    Classes reference;
    zvStructureLayout::ClassesDone done;
    ASSERT_TRUE(zvStructureLayout(rules(4, 1)).computeLayout(reference.all.m_class, done, true).isSuccess());
    AllFixture f(c, 4);
    zvPlatformObjectWriter writer(rules(4, 1));
    Output out;
    ASSERT_TRUE(writer.writeObject(&out.writer, &f.obj, c.all.m_class, out.reloc).isSuccess());
    const int last = reference.all.m_class.getMemberByName("last")->getOffset();
    EXPECT_EQ(out.read<zvInt32>(last, false), f.obj.m_last);
    EXPECT_LT(reference.all.m_class.getObjectSize(), int(sizeof(All)));
}

TEST(zvPlatformObjectWriter, classesSharingAParentShareOneCopyOfIt)
{
    TestClass base("CpBase", 4, {member("a", M::TYPE_INT32, M::TYPE_VOID, 0)});
    TestClass d1("CpD1", 8, {member("b", M::TYPE_INT32, M::TYPE_VOID, 4)}, &base.m_class);
    TestClass d2("CpD2", 8, {member("c", M::TYPE_REAL, M::TYPE_VOID, 4)}, &base.m_class);
    // The test holds the reference that new gives it. The inner block ends both writers before
    // that reference is dropped.
    zvPlatformObjectWriter::Cache* cache = new zvPlatformObjectWriter::Cache();
    {
        zvPlatformObjectWriter w1(rules(8, 0), cache);
        zvPlatformObjectWriter w2(rules(8, 0), cache);
        EXPECT_EQ(w1.getCache(), cache);
        const zvClass* c1 = cache->getPlatformClass(&d1.m_class, rules(8, 0));
        const zvClass* c2 = cache->getPlatformClass(&d2.m_class, rules(8, 0));
        ASSERT_NE(c1, nullptr);
        ASSERT_NE(c2, nullptr);
        EXPECT_NE(c1->getParent(), &base.m_class);
        EXPECT_EQ(c1->getParent(), c2->getParent());
        EXPECT_EQ(cache->getNumCopies(), 2);
        // Asking for the parent directly finds the copy made on behalf of the derived classes, so
        // the count stays at 2.
        EXPECT_EQ(cache->getPlatformClass(&base.m_class, rules(8, 0)), c1->getParent());
        EXPECT_EQ(cache->getNumCopies(), 2);
        EXPECT_STREQ(c2->getParent()->getName(), "CpBase");
    }
    cache->removeReference();
}

TEST(zvPlatformObjectWriter, writeRawFailsWhenTheStreamTakesFewerBytes)
{
    zvPlatformObjectWriter writer(rules(4, 1));
    ShortWriter shortWriter;
    const char data[8] = {};
    EXPECT_TRUE(writer.writeRaw(&shortWriter, data, 3).isSuccess());
    EXPECT_TRUE(writer.writeRaw(&shortWriter, data, 8).isFailure());
}
