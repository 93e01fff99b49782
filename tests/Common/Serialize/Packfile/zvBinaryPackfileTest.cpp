/*
 * Saves small object graphs as binary packfiles, changes chosen bytes of the image and checks what
 * the loaders and the verifier make of it. The helpers work in one order: a fixture saves into a
 * byte array, Image copies that array to aligned memory, a row's function patches the copy at
 * offsets found in the unpatched array, and the entry points run on the result. The finish and
 * clean-up callbacks count in file-wide counters, which a test resets before the loads it
 * measures. Loading in place rewrites the image, so tests take a snapshot or build a new Image
 * before they compare bytes. The later tests repeat the loads with one heap block refused at a
 * time.
 */
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>

#include <Common/Base/Memory/Tracker/zvDummyMemoryTrackerImpl.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include "../Copier/zvCopierTestClasses.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

using namespace zvCopierTest;

namespace
{
    // Both counters are shared by the tests of this file and keep counting across loads. A test
    // sets them to zero just before the load it measures, or remembers the old value and compares
    // with it.
    int s_finished = 0;
    int s_cleaned = 0;
    // Does nothing to the object, so that the bytes after a load are those of the patching alone;
    // only the number of calls is of interest.
    void finishNode(void*, int)
    {
        ++s_finished;
    }
    void cleanupNode(void*)
    {
        ++s_cleaned;
    }
    // The loader finds this by the class name stored in the file, so the first string has to match
    // the name the node class is saved under. The size given here is checked against the section's
    // end too, as the test with a larger node type shows.
    const zvTypeInfo s_nodeInfo("CpNode", "!CpNode", finishNode, cleanupNode, ZV_NULL, int(sizeof(Node)));

    /// A 16-byte aligned copy of a file image.
    struct Image
    {
        // The 32 spare bytes cover the shift to a 16-byte boundary, at most 15 bytes, and leave
        // zeros behind the image. 'extra' is for a test that moves the image up by some bytes and
        // needs the room for it.
        explicit Image(const zvArrayStreamWriter::ByteArray& bytes, int extra = 0)
            : m_storage(size_t(bytes.getSize() + extra) + 32, char(0))
        {
            // Rounds the start up to a multiple of 16. Storage at an address ending in 4 gives (16
            // - 4) & 15 = 12 bytes of shift; storage already aligned gives 16 & 15 = 0, which is
            // what the outer mask is for.
            m_data = m_storage.data() + ((16 - (zvUlong(m_storage.data()) & 15)) & 15);
            // The size of the file alone, without the extra and spare bytes, since the loaders are
            // given it as the file's size and the range checks measure against it.
            m_size = bytes.getSize();
            // An empty array is skipped so that memcpy is not handed a pointer that may be null.
            if (m_size > 0)
            {
                std::memcpy(m_data, bytes.begin(), size_t(m_size));
            }
        }
        zvPackfileHeader& header() { return *reinterpret_cast<zvPackfileHeader*>(m_data); }
        std::vector<char> m_storage;
        // Points into m_storage. Images are passed by reference for that reason: the member-wise
        // copy of one would still address the first one's storage.
        char* m_data;
        int m_size;
    };

    // Copies the value out because the offsets need not suit the type: entries of 12 bytes put
    // many fields off an 8-byte boundary. The position is not checked, so a caller must keep pos +
    // sizeof(T) inside the array.
    template <typename T> T at(const zvArrayStreamWriter::ByteArray& b, int pos)
    {
        T v;
        std::memcpy(&v, b.begin() + pos, sizeof(T));
        return v;
    }

    /// Saves the object into bytes as a packfile without class metadata.
    zvResult saveWithoutMetadata(zvArrayStreamWriter::ByteArray& bytes, const void* object, const zvClass& klass)
    {
        // The stream borrows the caller's array, so the bytes outlive the stream and are complete
        // once save() has returned.
        zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvPackfileWriter::Options options;
        // Must be set before the writer is built, because the same options go to the constructor
        // and to save().
        options.m_writeClassMetadata = false;
        zvBinaryPackfileWriter writer(options);
        writer.setContents(object, klass);
        return writer.save(&stream, options);
    }

    /// The header of the image's contents section, as the image's own header names it.
    const zvPackfileSectionHeader& contentsSection(const char* image)
    {
        // The index is taken from the image as it stands, so the header must still be intact. The
        // reference returned points into the image and is good for as long as the image lives.
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(image);
        return *h.getSectionHeader(h.m_contentsSectionIndex);
    }

    /// The image offset of the global fixup of the contents section (as saved in bytes) that writes the slot
    /// at the section offset src; -1 when none does.
    int globalFixupOf(const zvArrayStreamWriter::ByteArray& bytes, const char* image, int src)
    {
        // The table's bounds come from the image while the entries are read from the saved bytes.
        // An entry that a row has already changed in the image is therefore still found by its
        // first source, and one row can patch several entries one after the other.
        const zvPackfileSectionHeader& s = contentsSection(image);
        // The global table ends where the virtual one begins. An entry is 12 bytes of three words:
        // the slot's offset in its section, the target's section and the target's offset there.
        for (int e = s.m_globalFixupsOffset; e < s.m_virtualFixupsOffset; e += 12)
        {
            if (at<zvInt32>(bytes, s.m_absoluteDataStart + e) == src)
            {
                // Section offsets are relative to the section's data, so the section's start is
                // added to get a place in the file that put() and at() can take.
                return s.m_absoluteDataStart + e;
            }
        }
        return -1;
    }

    /// Three nodes in a cycle, one pointing at itself.
    struct Graph
    {
        Graph()
        {
            // Clears the padding along with the members, so the saved bytes do not depend on what
            // the memory held before. The third node's m_other is not set below and stays null,
            // which expectCycle() relies on.
            std::memset(nodes, 0, sizeof(nodes));
            for (int i = 0; i < 3; ++i)
            {
                nodes[i].m_id = 100 + i;
            }
            // The edges are 0 to 1 and 2, 1 to 2 and itself, 2 back to 0. That gives a cycle, a
            // self reference and a node reached from two slots, so a writer that copied a node per
            // pointer would fail expectCycle().
            nodes[0].m_next = &nodes[1];
            nodes[0].m_other = &nodes[2];
            nodes[1].m_next = &nodes[2];
            nodes[1].m_other = &nodes[1];
            nodes[2].m_next = &nodes[0];
            registry.registerTypeInfo(&s_nodeInfo);
        }

        // The options are taken by value, so turning the metadata off here does not reach the
        // caller's copy. 'prefix' puts that many bytes into the stream first, for a packfile that
        // starts in the middle of one.
        zvResult save(zvArrayStreamWriter::ByteArray& out, zvPackfileWriter::Options options = {}, int prefix = 0)
        {
            zvArrayStreamWriter stream(&out, zvArrayStreamWriter::ARRAY_BORROW);
            for (int i = 0; i < prefix; ++i)
            {
                stream.write("x", 1);
            }
            options.m_writeClassMetadata = false;
            zvBinaryPackfileWriter writer(options);
            // Only the first node is handed over; the writer reaches the other two through its
            // pointers.
            writer.setContents(&nodes[0], classes.node.m_class);
            return writer.save(&stream, options);
        }

        // Compares identities as well as ids, so a graph with duplicated nodes does not pass. A
        // failed ASSERT leaves just this function, and the calling test goes on with its next
        // statement.
        static void expectCycle(const Node* n0)
        {
            ASSERT_NE(n0, nullptr);
            EXPECT_EQ(n0->m_id, 100);
            ASSERT_NE(n0->m_next, nullptr);
            EXPECT_EQ(n0->m_next->m_id, 101);
            EXPECT_EQ(n0->m_other, n0->m_next->m_next);
            EXPECT_EQ(n0->m_next->m_next->m_id, 102);
            EXPECT_EQ(n0->m_next->m_other, n0->m_next);
            EXPECT_EQ(n0->m_next->m_next->m_next, n0);
            EXPECT_EQ(n0->m_next->m_next->m_other, nullptr);
        }

        // Declared first because save() takes the node class from it; the registry holds the
        // node's type info alone, so an object of another class gets no finish call.
        Classes classes;
        Node nodes[3];
        zvTypeInfoRegistry registry;
    };
} // namespace

TEST(zvBinaryPackfile, FileImageOfASmallGraph)
{
    // The fields are read at fixed byte offsets and not through the header struct, so that a
    // change of the struct's layout shows up as a failure instead of moving along with the test.
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);

    EXPECT_EQ(at<zvUint32>(b, 0), 0x57E0E057u);
    EXPECT_EQ(at<zvUint32>(b, 4), 0x10C0C010u);
    EXPECT_EQ(at<zvInt32>(b, 12), 11);
    EXPECT_EQ(std::memcmp(b.begin() + 16, &zvStructureLayout::HostLayoutRules, 4), 0);
    // The first layout byte is the pointer size; the header validation test sets it to 4 and gets
    // the pointer size refusal.
    EXPECT_EQ(b[16], 8);
    ASSERT_EQ(at<zvInt32>(b, 20), 3);
    EXPECT_STREQ(b.begin() + 40, "zv_2014.1.0-r1");
    EXPECT_EQ(at<zvInt32>(b, 56), 0);
    EXPECT_EQ(at<zvUint16>(b, 60), 21);
    EXPECT_EQ(at<zvUint16>(b, 62), 0);
    // The four words from here name the contents: section 2, which is "__data__", at offset 0,
    // then the class name in section 0 and its offset there.
    EXPECT_EQ(at<zvInt32>(b, 24), 2);
    EXPECT_EQ(at<zvInt32>(b, 28), 0);
    EXPECT_EQ(at<zvInt32>(b, 32), 0);

    const char* tags[3] = {"__classnames__", "__types__", "__data__"};
    // The file header and each of the three section headers take 64 bytes, so the first section's
    // data starts at 256.
    int expectedStart = 64 + 3 * 64;
    for (int i = 0; i < 3; ++i)
    {
        const zvPackfileSectionHeader s = at<zvPackfileSectionHeader>(b, 64 + 64 * i);
        // Zero-filled to the tag's full 19 bytes, so the comparison also demands that the rest of
        // the tag in the file is zero and not left over memory.
        char tag[19] = {};
        std::memcpy(tag, tags[i], std::strlen(tags[i]));
        EXPECT_EQ(std::memcmp(s.m_sectionTag, tag, 19), 0) << i;
        EXPECT_EQ(zvUint8(s.m_nullByte), 0xFF);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(s.m_pad[k], -1);
        }
        // Each section has to start exactly where the one before it ended, with no gap;
        // expectedStart grows by the end offset, which counts the fixup tables as well as the
        // data.
        EXPECT_EQ(s.m_absoluteDataStart, expectedStart) << i;
        EXPECT_EQ(s.m_absoluteDataStart % 16, 0);
        EXPECT_EQ(s.m_endOffset % 16, 0);
        // Equal offsets mean empty tables: with no import or export declared, both lists have no
        // bytes and the section ends right there.
        EXPECT_EQ(s.m_exportsOffset, s.m_importsOffset);
        EXPECT_EQ(s.m_importsOffset, s.m_endOffset);
        expectedStart += s.m_endOffset;
    }
    // After the loop expectedStart is the end of the last section, which must be the end of the
    // file.
    EXPECT_EQ(expectedStart, b.getSize());

    // Class names: the four reflection records first, then the node class; its offsets all equal.
    const zvPackfileSectionHeader names = at<zvPackfileSectionHeader>(b, 64);
    // The fixup tables begin at the section's end, so the class names have no fixups.
    EXPECT_EQ(names.m_localFixupsOffset, names.m_endOffset);
    const char* p = b.begin() + names.m_absoluteDataStart;
    std::vector<std::string> found;
    // Walks the entries until the 0xFF bytes that pad the section to 16. The signed byte is cast
    // first, since a plain char of 0xFF would compare as -1 where char is signed.
    for (int off = 0; off < names.getDataSize() && zvUint8(p[off]) != 0xFF;)
    {
        EXPECT_EQ(p[off + 4], 0x09);
        found.emplace_back(p + off + 5);
        // An entry is four bytes, a 0x09, the name and its terminator, so "zvClass" advances by 5
        // + 7 + 1 = 13. The four reflection names take 13 + 19 + 17 + 21 = 70 bytes, which puts
        // the text of "CpNode" at 70 + 5 = 75.
        off += 5 + int(found.back().size()) + 1;
    }
    EXPECT_EQ(found,
              (std::vector<std::string>{"zvClass", "zvClassMember", "zvClassEnum", "zvClassEnumItem", "CpNode"}));
    // Entries of 4 + 1 + name + 1 bytes before the node class's name.
    EXPECT_EQ(at<zvInt32>(b, 36), 13 + 19 + 17 + 21 + 5);

    // No metadata: the types section is empty.
    const zvPackfileSectionHeader types = at<zvPackfileSectionHeader>(b, 128);
    EXPECT_EQ(types.m_endOffset, 0);
    EXPECT_EQ(types.m_localFixupsOffset, 0);
}

// Loads the same file twice by the two routes, each from a fresh image: in place, where a second
// load must be refused, and into a buffer, where the source must come out unchanged.
TEST(zvBinaryPackfile, LoadsInPlaceAndIntoABufferOnce)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);

    {
        Image img(b);
        s_finished = s_cleaned = 0;
        // Starts as a non-null text so that the check for null below proves the loader cleared it
        // on success.
        const char* err = "unset";
        void* contents = zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry, &err);
        EXPECT_EQ(err, nullptr);
        Graph::expectCycle(static_cast<const Node*>(contents));
        EXPECT_EQ(s_finished, 3);
        // Asked after the load on purpose: the class name can still be read from an image that has
        // been patched.
        EXPECT_STREQ(zvNativePackfileUtils::getContentsClassName(img.m_data, img.m_size), "CpNode");

        zvTest::MessageCapture cap;
        // The slots hold addresses by now, and patching them again would corrupt them, so the
        // loader has to recognise the image and return null with a text.
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry, &err), nullptr);
        EXPECT_STREQ(err, "Packfile already loaded in-place");
        zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
        // Three and not six: the refused second load must not have added objects to clean up.
        EXPECT_EQ(s_cleaned, 3);
    }
    {
        Image img(b);
        s_finished = s_cleaned = 0;
        const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
        ASSERT_GT(need, 48);
        // Aligned to 16 bytes as the images are, and static to keep it off the stack.
        alignas(16) static char out[4096];
        ASSERT_LE(need, int(sizeof(out)));
        void* contents = zvNativePackfileUtils::load(img.m_data, img.m_size, out, need, &g.registry);
        Graph::expectCycle(static_cast<const Node*>(contents));
        EXPECT_EQ(at<zvUint32>(b, 0), 0x57E0E057u);
        // The buffer starts with a header of its own, whose first word differs from the
        // packfile's, so a loaded buffer cannot be taken for a file.
        EXPECT_EQ(*reinterpret_cast<zvUint32*>(out), 0xD5109142u);
        const auto* bh = reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out);
        // A load into a buffer keeps its objects and their type infos in this list, and unload()
        // cleans up from it; a load in place keeps the type info in the file's own finish entries
        // instead.
        EXPECT_EQ(bh->m_trackedObjects.getSize(), 3);
        EXPECT_EQ(bh->m_contentsTypeInfo, &s_nodeInfo);
        // The source is only read.
        EXPECT_EQ(std::memcmp(img.m_data, b.begin(), size_t(b.getSize())), 0);
        zvNativePackfileUtils::unload(out, need);
        EXPECT_EQ(s_cleaned, 3);
        // Unloading clears the first word, so the buffer no longer passes for one that holds
        // loaded objects.
        EXPECT_EQ(*reinterpret_cast<zvUint32*>(out), 0u);
    }
}

namespace
{
    /// Counts the plain objects it is told of.
    struct CountingTracker : zvDummyMemoryTrackerImpl
    {
        // The size and the address are ignored. The name is checked here, inside the call, because
        // the test afterwards has just the counts to look at.
        void onNewObject(const char* typeName, int, void*) override
        {
            EXPECT_STREQ(typeName, "CpNode");
            ++m_new;
        }
        void onDeleteObject(void*) override { ++m_deleted; }
        int m_new = 0;
        int m_deleted = 0;
    };
} // namespace

TEST(zvBinaryPackfile, AMemoryTrackerIsToldOfEveryFinishedObject)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    // Kept so that the last part of the test can put it back; the counting tracker is a local
    // object and must not stay installed after the test.
    zvMemoryTracker* const previous = zvMemoryTracker::getInstancePtr();
    CountingTracker tracker;
    zvMemoryTracker::setInstance(&tracker);
    Image img(b);
    // Reset once for the next two loads, so the buffer part below expects running totals of six.
    s_finished = s_cleaned = 0;
    Graph::expectCycle(
        static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry)));
    zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
    EXPECT_EQ(s_finished, 3);
    EXPECT_EQ(tracker.m_new, 3);
    EXPECT_EQ(s_cleaned, 3);
    EXPECT_EQ(tracker.m_deleted, 3);
    {
        // Into a buffer and out of it the same.
        alignas(16) static char out[4096];
        const int need = zvNativePackfileUtils::getRequiredBufferSize(b.begin(), b.getSize());
        ASSERT_LE(need, int(sizeof(out)));
        Graph::expectCycle(
            static_cast<const Node*>(zvNativePackfileUtils::load(b.begin(), b.getSize(), out, need, &g.registry)));
        zvNativePackfileUtils::unload(out, need);
        EXPECT_EQ(s_finished, 6);
        EXPECT_EQ(tracker.m_new, 6);
        EXPECT_EQ(s_cleaned, 6);
        EXPECT_EQ(tracker.m_deleted, 6);
    }

    // Without a tracker the objects are finished and cleaned all the same,
    // and the tracker that was installed before hears of none of them.
    zvMemoryTracker::setInstance(ZV_NULL);
    // A new image, because the first one has been loaded and unloaded and no longer holds the
    // bytes as saved.
    Image untracked(b);
    s_finished = s_cleaned = 0;
    Graph::expectCycle(
        static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(untracked.m_data, untracked.m_size, &g.registry)));
    zvNativePackfileUtils::unloadInPlace(untracked.m_data, untracked.m_size);
    // Put back before the last checks, which then read the counting tracker that has not been
    // installed since the second load: its totals must still be six.
    zvMemoryTracker::setInstance(previous);
    EXPECT_EQ(s_finished, 3);
    EXPECT_EQ(s_cleaned, 3);
    EXPECT_EQ(tracker.m_new, 6);
    EXPECT_EQ(tracker.m_deleted, 6);
}

// The offsets in a packfile count from its own first byte. Five bytes are written ahead of it,
// then cut off, and the rest must load as if it had been saved at the start; offsets counted from
// the stream's start would all be five too large.
TEST(zvBinaryPackfile, SavedMidStreamLoadsFromItsFirstByte)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b, {}, 5), ZV_SUCCESS);
    zvArrayStreamWriter::ByteArray tail;
    tail.setSize(b.getSize() - 5);
    std::memcpy(tail.begin(), b.begin() + 5, size_t(tail.getSize()));
    Image img(tail);
    Graph::expectCycle(
        static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry)));
}

TEST(zvBinaryPackfile, WriterRefusesAnUnseekableStreamAndSwapsForBigEndian)
{
    // Overrides writing and isOk() but nothing about seeking. It counts the bytes, so the test can
    // tell a refusal made up front from one made halfway through.
    struct Unseekable : zvStreamWriter
    {
        bool isOk() const override { return true; }
        int write(const void*, int n) override
        {
            m_written += n;
            return n;
        }
        int m_written = 0;
    } stream;
    Graph g;
    zvPackfileWriter::Options options;
    zvBinaryPackfileWriter writer(options);
    writer.setContents(&g.nodes[0], g.classes.node.m_class);
    zvTest::MessageCapture cap;
    // The writer has to go back and fill in offsets, so it needs a stream it can seek in. The
    // refusal comes with a message and before the first byte.
    EXPECT_EQ(writer.save(&stream, options), ZV_FAILURE);
    EXPECT_TRUE(cap.hasId(0x3E6B8383));
    EXPECT_EQ(stream.m_written, 0);

    zvArrayStreamWriter::ByteArray b;
    zvPackfileWriter::Options be;
    // Asks for the other byte order in an otherwise equal file. The host reads it as foreign,
    // which the last check of this test uses.
    be.m_layout.m_littleEndian = 0;
    // One predicate makes the writer store a list after the file header. The header grows by 16
    // bytes, so the first section header starts at 80 instead of 64.
    be.m_truePredicates.pushBack(20);
    ASSERT_EQ(g.save(b, be), ZV_SUCCESS);
    // With the high byte first, a small number sits in the last byte of its field: the section
    // count 3 of the word at 20 is found at 23, and the 16-bit values at 60 and 62 are found at 61
    // and 63.
    EXPECT_EQ(zvUint8(b[20 + 3]), 3);
    EXPECT_EQ(zvUint8(b[12 + 3]), 11);
    EXPECT_EQ(zvUint8(b[61]), 21);
    EXPECT_EQ(zvUint8(b[63]), 16);
    EXPECT_EQ(zvUint8(b[64 + 1]), 20);
    // Strings are bytes and must come out in the same order whatever the layout asks for.
    EXPECT_STREQ(b.begin() + 40, "zv_2014.1.0-r1");
    EXPECT_EQ(std::memcmp(b.begin() + 80, "__classnames__", 15), 0);

    Image img(b);
    const char* err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry, &err), nullptr);
    EXPECT_STREQ(err, "Trying to process a binary file with a different endian than this platform.");
}

TEST(zvBinaryPackfile, HeaderValidationTextsInTableOrder)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    // The functions capture nothing, so they convert to plain function pointers and the rows can
    // sit in a constant array.
    struct Row
    {
        void (*corrupt)(zvPackfileHeader&);
        const char* text;
    };
    // Every row breaks one field of an otherwise good header, so the text that comes back belongs
    // to that field's check and not to an earlier one.
    const Row rows[] = {
        {[](zvPackfileHeader& h) { h.m_magic[1] = 0; }, "Missing packfile magic header. Is this from a binary file?"},
        {[](zvPackfileHeader& h) { h.m_layoutRules[0] = 4; },
         "Trying to process a binary file with a different pointer size than this platform."},
        {[](zvPackfileHeader& h) { h.m_layoutRules[1] ^= 1; },
         "Trying to process a binary file with a different endian than this platform."},
        {[](zvPackfileHeader& h) { h.m_layoutRules[2] ^= 1; },
         "Trying to process a binary file with a different padding optimization than this platform."},
        {[](zvPackfileHeader& h) { h.m_layoutRules[3] ^= 1; },
         "Trying to process a binary file with a different empty base class optimization than this platform."},
        {[](zvPackfileHeader& h) { std::memset(h.m_contentsVersion, 0xFF, 4); }, "Packfile file format is too old"},
        {[](zvPackfileHeader& h) { h.m_contentsVersion[5] = '9'; }, "Packfile contents are not up to date"},
    };
    const char* err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::validatePackfileHeader(ZV_NULL, &err), ZV_FAILURE);
    EXPECT_STREQ(err, "Pointer is null");
    for (const Row& r : rows)
    {
        // A new image per row, so one row's damage does not reach the next.
        Image img(b);
        r.corrupt(img.header());
        err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::validatePackfileHeader(img.m_data, &err), ZV_FAILURE);
        EXPECT_STREQ(err, r.text);
        // Called without the error argument, which shows that it is optional and that the loader
        // goes through the same header checks.
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry), nullptr);
    }
    // One byte of extra room, since the next line moves the whole image up by one.
    Image img(b, 1);
    // Source and destination overlap except for one byte, hence memmove. The image then starts at
    // an odd address, which fails the alignment check although its bytes are good.
    std::memmove(img.m_data + 1, img.m_data, size_t(img.m_size));
    EXPECT_EQ(zvNativePackfileUtils::validatePackfileHeader(img.m_data + 1, &err), ZV_FAILURE);
    EXPECT_STREQ(err, "Packfile data source needs to be 4 byte aligned");
}

TEST(zvBinaryPackfile, CorruptFilesAreRefusedBeforeAnyWrite)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    zvTest::MessageCapture cap;
    // Static and larger than the file needs. A changed byte may raise the required size, so the
    // loop below skips the load when the buffer would not hold it.
    alignas(16) static char out[8192];
    // Every single-byte change and every truncation past the header either
    // loads or is refused without touching the source.
    for (int pos = 64; pos < b.getSize(); ++pos)
    {
        // Zero, the largest positive byte and all bits set bring a field to its low, high and
        // negative ends. Where the byte had that value already, the file is simply unchanged and
        // loads.
        for (int value : {0x00, 0x7F, 0xFF})
        {
            Image img(b);
            img.m_data[pos] = char(value);
            // Taken after the change, so the comparison below is against the damaged file and not
            // the one that was saved.
            const std::vector<char> before(img.m_data, img.m_data + img.m_size);
            // Gives -1 for a file it refuses, so the positive check below leaves those out.
            const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
            if (need > 0 && need <= int(sizeof(out)))
            {
                // Comes before the load in place because it only reads the image; the other order
                // would hand it bytes that are already patched.
                if (zvNativePackfileUtils::load(img.m_data, img.m_size, out, need, &g.registry))
                {
                    zvNativePackfileUtils::unload(out, need);
                }
            }
            // A null result must leave the bytes alone. A load that succeeds is not compared,
            // since it is meant to rewrite the slots.
            if (zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry) == ZV_NULL)
            {
                EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << pos;
            }
        }
    }
    {
        // A section over the headers would let its fixups rewrite them before they are read.
        Image img(b);
        // Section 2 is the data section. Starting it at 64 lays it over the section headers, which
        // reach from 64 to 256 in this file.
        img.header().getSectionHeader(2)->m_absoluteDataStart = 64;
        const char* err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry, &err), nullptr);
        EXPECT_STREQ(err, "Packfile sections overlap");
    }
    // Sizes below the 64 bytes of the file header, with 63 as the last one too short. The memory
    // behind the image is complete, so the refusal can come from the size alone.
    for (int size : {0, 8, 63})
    {
        Image img(b);
        const char* err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, size, &g.registry, &err), nullptr) << size;
        EXPECT_STREQ(err, "Packfile is too small");
    }
    // From 64 up the file header fits but some section does not, so every cut in steps of four
    // must be refused by both functions.
    for (int size = 64; size < b.getSize(); size += 4)
    {
        Image img(b);
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, size, &g.registry), nullptr) << size;
        EXPECT_EQ(zvNativePackfileUtils::getRequiredBufferSize(img.m_data, size), -1);
    }
}

// The resource carries the loaded objects and is told to destroy them twice; the clean-up must run
// once for each of the three nodes. The source image is not the resource's memory and is released
// by the test itself.
TEST(zvBinaryPackfile, ResourceOwnsItsBufferAndChecksTheRequestedType)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    Image img(b);
    s_finished = s_cleaned = 0;
    zvResource* r = zvNativePackfileUtils::loadIntoResource(img.m_data, img.m_size, &g.registry);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->getName(), "zvNativeResource");
    EXPECT_STREQ(r->getContentsTypeName(), "CpNode");
    Graph::expectCycle(static_cast<const Node*>(r->getContentsPointer(ZV_NULL, ZV_NULL)));
    r->callDestructors();
    // The second call has to find nothing left: the count below is three, not six.
    r->callDestructors();
    EXPECT_EQ(s_cleaned, 3);
    // Drops the reference the load handed to the caller, which owns it.
    r->removeReference();
}

namespace
{
    // Nulls one chosen object as the writer asks about it. The callback gets the pointer by
    // reference, so the change decides what the writer stores in the slot; with m_drop left null
    // nothing changes.
    struct DropNode : zvPackfileWriter::AddObjectListener
    {
        void addObjectCallback(const void*& object, const zvClass*&) override
        {
            if (object == m_drop)
            {
                object = ZV_NULL;
            }
        }
        const void* m_drop = ZV_NULL;
    };

    // 'prepare' runs before setContents() and 'afterContents' after it. The difference matters
    // because setContents() scans the graph: section overrides have to be known by then, whereas
    // imports and exports may name objects already found.
    zvResult saveWith(Graph& g, zvArrayStreamWriter::ByteArray& out, void (*prepare)(Graph&, zvBinaryPackfileWriter&),
                      void (*afterContents)(Graph&, zvBinaryPackfileWriter&), bool metadata = false,
                      zvPackfileWriter::AddObjectListener* listener = ZV_NULL)
    {
        zvArrayStreamWriter stream(&out, zvArrayStreamWriter::ARRAY_BORROW);
        zvPackfileWriter::Options options;
        options.m_writeClassMetadata = metadata;
        zvBinaryPackfileWriter writer(options);
        if (prepare)
        {
            prepare(g, writer);
        }
        // The listener has to be passed here, as it is asked about the objects while the graph is
        // being scanned.
        writer.setContents(&g.nodes[0], g.classes.node.m_class, listener);
        if (afterContents)
        {
            afterContents(g, writer);
        }
        return writer.save(&stream, options);
    }
} // namespace

TEST(zvBinaryPackfile, ListenerNullsImportsAndExportsReachTheLoadedFile)
{
    {
        Graph g;
        DropNode drop;
        // Node 2 is reached from nodes[0].m_other and nodes[1].m_next, so these two slots must
        // load as null, while the second node's pointer to itself has to survive.
        drop.m_drop = &g.nodes[2];
        zvArrayStreamWriter::ByteArray b;
        ASSERT_EQ(saveWith(g, b, nullptr, nullptr, false, &drop), ZV_SUCCESS);
        Image img(b);
        const Node* n0 =
            static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry));
        ASSERT_NE(n0, nullptr);
        EXPECT_EQ(n0->m_other, nullptr);
        ASSERT_NE(n0->m_next, nullptr);
        EXPECT_EQ(n0->m_next->m_next, nullptr);
        EXPECT_EQ(n0->m_next->m_other, n0->m_next);
    }
    {
        // An import declared after the scan: the node is not written and its slots become import entries.
        Graph g;
        zvArrayStreamWriter::ByteArray b;
        // Both calls are made after the scan. The import takes nodes[2] out of the file again and
        // the export gives the second node a name.
        ASSERT_EQ(saveWith(g, b, nullptr,
                           [](Graph& gr, zvBinaryPackfileWriter& w)
                           {
                               w.addImport(&gr.nodes[2], "third");
                               w.addExport(&gr.nodes[1], "second");
                           }),
                  ZV_SUCCESS);
        Image img(b);
        const Node* n0 =
            static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry));
        ASSERT_NE(n0, nullptr);
        zvArray<zvResource::Export> exps;
        zvArray<zvResource::Import> imps;
        zvNativePackfileUtils::getImportsExportsInPlace(img.m_data, exps, imps);
        ASSERT_EQ(exps.getSize(), 1);
        EXPECT_STREQ(exps[0].name, "second");
        // An export's data is the address of the loaded object, so it has to equal the pointer
        // found by walking the graph.
        EXPECT_EQ(exps[0].data, n0->m_next);
        // Two slots pointed at the imported node, so the name appears twice, once for each slot.
        // The node's own pointer back to the first is not counted, since the node itself is not in
        // the file.
        ASSERT_EQ(imps.getSize(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_STREQ(imps[i].name, "third");
            // The location is the address of the slot to fill in. It stays null until the user of
            // the file writes the imported object's address there.
            EXPECT_EQ(*imps[i].location, nullptr);
        }
        // Either entry may be the first node's slot, because the order of the imports is not part
        // of what is tested.
        EXPECT_TRUE(imps[0].location == reinterpret_cast<void**>(const_cast<Node**>(&n0->m_other)) ||
                    imps[1].location == reinterpret_cast<void**>(const_cast<Node**>(&n0->m_other)));

        // The output buffer carries the same lists.
        Image again(b);
        alignas(16) static char out[4096];
        const int need = zvNativePackfileUtils::getRequiredBufferSize(again.m_data, again.m_size);
        ASSERT_TRUE(zvNativePackfileUtils::load(again.m_data, again.m_size, out, need, &g.registry));
        // Emptied so that the counts below are those of this call alone.
        exps.clear();
        imps.clear();
        zvNativePackfileUtils::getImportsExports(out, exps, imps);
        EXPECT_EQ(exps.getSize(), 1);
        EXPECT_EQ(imps.getSize(), 2);
        zvNativePackfileUtils::unload(out, need);
    }
}

TEST(zvBinaryPackfile, SectionOverridesAndClassMetadata)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(saveWith(
                  g, b, [](Graph& gr, zvBinaryPackfileWriter& w) { w.setSectionForPointer(&gr.nodes[1], "__moved__"); },
                  nullptr),
              ZV_SUCCESS);
    // The three usual sections and the one named by the override.
    ASSERT_EQ(at<zvInt32>(b, 20), 4);
    // Sections are numbered as they are first named: the override precedes "__data__".
    const zvPackfileSectionHeader moved = at<zvPackfileSectionHeader>(b, 64 + 2 * 64);
    EXPECT_STREQ(moved.m_sectionTag, "__moved__");
    // One node with its padding to the next 16-byte boundary, so nothing but the second node has
    // moved.
    EXPECT_EQ(moved.getDataSize(), 32);
    // Loading this image follows pointers in both directions between two sections, which the
    // targets' section numbers in the global fixups make possible.
    Image img(b);
    Graph::expectCycle(
        static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry)));

    // With metadata the class records are saved; their classes have no type info here.
    zvArrayStreamWriter::ByteArray m;
    ASSERT_EQ(saveWith(g, m, nullptr, nullptr, true), ZV_SUCCESS);
    // The header at 64 + 64 = 128 is that of section 1, the types section, which is empty when the
    // metadata is off.
    EXPECT_GT(at<zvPackfileSectionHeader>(m, 128).m_endOffset, 0);
    zvTest::MessageCapture cap;
    // Two loads with one capture: the message about a class without type info may come once at
    // most, and the second round would show a repeat.
    for (int round = 0; round < 2; ++round)
    {
        Image withTypes(m);
        Graph::expectCycle(static_cast<const Node*>(
            zvNativePackfileUtils::loadInPlace(withTypes.m_data, withTypes.m_size, &g.registry)));
    }
    EXPECT_LE(cap.countId(0x26A8CC12), 1);
    EXPECT_TRUE(cap.contains("No type info registered for class zvClass"));
}

// A class override reaches the objects of every derived class without an override of its own; a derived
// class's own override wins over its parent's.
TEST(zvBinaryPackfile, ClassSectionsFollowTheNearestOverriddenClass)
{
    /// The data bytes of the file's section of the tag, -1 when there is none.
    auto sectionBytes = [](const zvArrayStreamWriter::ByteArray& file, const char* tag)
    {
        // The section count is the word at 20, and the section headers follow the 64-byte file
        // header in steps of 64.
        for (int i = 0; i < at<zvInt32>(file, 20); ++i)
        {
            const zvPackfileSectionHeader h = at<zvPackfileSectionHeader>(file, 64 + i * 64);
            if (std::strcmp(h.m_sectionTag, tag) == 0)
            {
                return h.getDataSize();
            }
        }
        return -1;
    };
    Graph g;
    // An empty class of size zero: it adds nothing to a node's layout and serves only as the
    // parent to hang an override on.
    TestClass base("CpNodeBase", 0, {});
    g.classes.node.m_class.m_parent = &base.m_class;
    // The functions given to saveWith() are plain function pointers and cannot capture, so they
    // reach the two classes through statics. These are set again below on every run, since the
    // classes themselves are locals of the test.
    static const zvClass* s_base;
    static const zvClass* s_node;
    s_base = &base.m_class;
    s_node = &g.classes.node.m_class;

    zvArrayStreamWriter::ByteArray inherited;
    ASSERT_EQ(saveWith(
                  g, inherited, [](Graph&, zvBinaryPackfileWriter& w) { w.setSectionForClass(*s_base, "__bases__"); },
                  nullptr),
              ZV_SUCCESS);
    // All three nodes leave the default section.
    const int nodeBytes = sectionBytes(inherited, "__bases__");
    // At least the three nodes' own size; padding between them may add to it. The exact number is
    // kept and compared with the second file below.
    EXPECT_GE(nodeBytes, 3 * int(sizeof(Node)));
    // Either there is no such section, which gives -1, or it is there and empty.
    EXPECT_LE(sectionBytes(inherited, "__data__"), 0);

    zvArrayStreamWriter::ByteArray own;
    ASSERT_EQ(saveWith(
                  g, own,
                  [](Graph&, zvBinaryPackfileWriter& w)
                  {
                      w.setSectionForClass(*s_base, "__bases__");
                      w.setSectionForClass(*s_node, "__nodes__");
                  },
                  nullptr),
              ZV_SUCCESS);
    // The same three nodes take the same room, now under the tag of their own class.
    EXPECT_EQ(nodeBytes, sectionBytes(own, "__nodes__"));
    // Zero and not -1: naming the section creates it even though no object goes there.
    EXPECT_EQ(0, sectionBytes(own, "__bases__"));
    Image img(own);
    Graph::expectCycle(
        static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry)));
}

namespace
{
    /// n nodes numbered in a chain; with 'others' two of three also point at a node at or before them.
    std::vector<Node> chainOfNodes(int n, bool others)
    {
        // Sized once before any address is taken, since growing the vector would move the nodes
        // and leave the pointers behind. Returning it hands over the same storage, so the pointers
        // stay good in the caller.
        std::vector<Node> nodes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            Node& node = nodes[size_t(i)];
            node.m_id = i;
            node.m_next = i + 1 < n ? &node + 1 : ZV_NULL;
            // The index (i * 7) % (i + 1) lies between 0 and i. Node 4 gets 28 % 5 = 3, a node
            // before it; node 5 gets 35 % 6 = 5, itself; node 6 is a multiple of 3 and gets none.
            node.m_other = i % 3 == 0 || !others ? ZV_NULL : &nodes[size_t((i * 7) % (i + 1))];
        }
        return nodes;
    }
} // namespace

TEST(zvBinaryPackfile, ALongChainIsScannedWithoutExhaustingTheStack)
{
    // Long enough that following the pointers by recursion would need a stack frame per node.
    const int n = 100000;
    Classes classes;
    std::vector<Node> nodes = chainOfNodes(n, false);
    zvArrayStreamWriter::ByteArray b;
    zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
    zvPackfileWriter::Options options;
    options.m_writeClassMetadata = false;
    zvBinaryPackfileWriter writer(options);
    writer.setContents(nodes.data(), classes.node.m_class);
    ASSERT_EQ(writer.save(&stream, options), ZV_SUCCESS);
    // Discovery order is the chain's order, then the class record.
    ASSERT_EQ(writer.m_pendingWrites.getSize(), n + 1);
    // The last node sits at index n - 1, so the whole chain was queued in its own order before the
    // class record.
    EXPECT_EQ(writer.m_pendingWrites[n - 1].m_pointer, &nodes[size_t(n) - 1]);

    zvTypeInfoRegistry registry;
    registry.registerTypeInfo(&s_nodeInfo);
    Image img(b);
    const Node* p = static_cast<const Node*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &registry));
    int count = 0;
    for (; p != nullptr; p = p->m_next)
    {
        // The ids were given in chain order, so the count doubles as the expected id. A load that
        // returned null leaves the count at 0 and fails the check after the loop.
        EXPECT_EQ(p->m_id, count++);
    }
    EXPECT_EQ(count, n);
}

namespace
{
    /// A packfile of an object holding every member kind, with the class
    /// records to verify it against.
    struct AllFile
    {
        AllFile() : fixture(classes, 7)
        {
            // The class record of the homogeneous array is saved beside the object: zvClass's own record is needed.
            for (const zvClass* k :
                 {&classes.all.m_class, &classes.node.m_class, &classes.point.m_class, &classes.withRel.m_class,
                  &zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass,
                  &zvCustomAttributesClass, &zvCustomAttributesAttributeClass})
            {
                // The verifier looks classes up by name in this registry; it needs a record for
                // every class an object in the file names.
                records.registerClass(k);
            }
            // EXPECT and not ASSERT, because a constructor cannot return the way a failed ASSERT
            // does.
            EXPECT_EQ(saveWithoutMetadata(bytes, &fixture.obj, classes.all.m_class), ZV_SUCCESS);
        }

        // Reads the saved bytes, which no test changes, so the contents section and offset are
        // right even for an image whose header a row has damaged.
        const zvPackfileHeader& header() const { return *reinterpret_cast<const zvPackfileHeader*>(bytes.begin()); }
        // Mixes the two sources on purpose: the section index comes from the saved bytes, the
        // section header from the image that is being patched.
        const zvPackfileSectionHeader& data(const char* image) const
        {
            return *reinterpret_cast<const zvPackfileHeader*>(image)->getSectionHeader(header().m_contentsSectionIndex);
        }
        /// The image offset of a member of the top-level object.
        int member(const char* image, size_t offset) const
        {
            // The section's start in the file, the object's offset in the section and the member's
            // offset in the object add up to a place that put() can write.
            return data(image).m_absoluteDataStart + header().m_contentsSectionOffset + int(offset);
        }
        /// The image offsets of the first two finish entries, the first of the contents object.
        std::array<int, 2> firstFinishes(const char* image) const
        {
            std::array<int, 2> e{-1, -1};
            const zvPackfileSectionHeader& s = data(image);
            int found = 0;
            // The virtual table holds a 12-byte entry per object, {place, name section, name
            // offset}, and ends where the exports begin. A place of -1 marks padding and is passed
            // over.
            for (int pos = s.m_virtualFixupsOffset; found < 2 && pos < s.m_exportsOffset; pos += 12)
            {
                if (at<zvInt32>(bytes, s.m_absoluteDataStart + pos) != -1)
                {
                    e[found++] = s.m_absoluteDataStart + pos;
                }
            }
            EXPECT_EQ(found, 2);
            // Rows rely on the first entry being the contents object, so a change of the writer's
            // order shows up here and not as a puzzling refusal later.
            EXPECT_EQ(at<zvInt32>(bytes, e[0]), header().m_contentsSectionOffset);
            return e;
        }
        /// The image offset of the local or global entry whose source is the member, or -1.
        int fixupOf(const char* image, size_t offset, bool global) const
        {
            const zvPackfileSectionHeader& s = data(image);
            const int src = header().m_contentsSectionOffset + int(offset);
            // The tables follow each other as local, global, virtual, so each one ends at the
            // start of the next. Local entries are two words, slot and target in the same section;
            // global ones have a third for the target's section.
            const int begin = global ? s.m_globalFixupsOffset : s.m_localFixupsOffset;
            const int end = global ? s.m_virtualFixupsOffset : s.m_globalFixupsOffset;
            for (int e = begin; e < end; e += global ? 12 : 8)
            {
                if (at<zvInt32>(bytes, s.m_absoluteDataStart + e) == src)
                {
                    return s.m_absoluteDataStart + e;
                }
            }
            return -1;
        }

        // The order of the members matters: the fixture is built from the classes, and the
        // constructor body registers and saves after all of them exist.
        Classes classes;
        AllFixture fixture;
        zvDynamicClassNameRegistry records;
        zvArrayStreamWriter::ByteArray bytes;
    };

    template <typename T> void put(char* image, int pos, T value)
    {
        // Copied bytewise, as the entries' fields are often not aligned for the type. Nothing
        // checks the position; it has to come from one of the functions that compute offsets.
        std::memcpy(image + pos, &value, sizeof(T));
    }

    bool inside(const Image& img, const void* p, size_t bytes)
    {
        const char* c = static_cast<const char*>(p);
        // The end may equal the image's end, so a run that finishes with the last byte still
        // counts as inside, and so does an empty run at the end.
        return c >= img.m_data && c + bytes <= img.m_data + img.m_size;
    }

    /// Every address the loaded object holds is null or inside the image, with its run.
    bool staysInside(const Image& img, const All& a)
    {
        // Null passes whatever the run's length is, because an empty array or an unset pointer
        // holds no address.
        const auto run = [&img](const void* p, size_t bytes) { return p == ZV_NULL || inside(img, p, bytes); };
        // The lowest bit of m_stringPtr is masked off because it is not part of the address.
        // Strings are tested for their first byte only; arrays are tested over their whole run of
        // elements.
        bool ok = run(a.m_cstr, 1) && run(reinterpret_cast<const void*>(a.m_stringPtr & ~zvUlong(1)), 1) &&
                  run(a.m_node, sizeof(Node)) && a.m_fn == ZV_NULL &&
                  run(a.m_points.m_data, sizeof(Point) * size_t(a.m_points.m_size)) &&
                  run(a.m_ints.m_data, 4 * size_t(a.m_ints.m_size)) &&
                  run(a.m_strings.m_data, 8 * size_t(a.m_strings.m_size)) &&
                  run(a.m_nodes.m_data, 8 * size_t(a.m_nodes.m_size)) &&
                  run(a.m_simple.m_data, 2 * size_t(a.m_simple.m_size)) && run(a.m_variant.m_object, 1);
        // Runs only while the array's own storage has been found inside the image, since its
        // elements are read here.
        for (int i = 0; ok && a.m_strings.m_data && i < a.m_strings.m_size; ++i)
        {
            ok = run(a.m_strings.m_data[i], 1);
        }
        for (int i = 0; ok && a.m_nodes.m_data && i < a.m_nodes.m_size; ++i)
        {
            ok = run(a.m_nodes.m_data[i], sizeof(Node));
        }
        // Goes one step further through the node, which can be read because its whole size was
        // tested above.
        return ok && (a.m_node == ZV_NULL || (run(a.m_node->m_next, sizeof(Node)) && run(a.m_node->m_other, 1)));
    }

    /// True when two images loaded in place hold the same bytes, each address at the same place in its image.
    bool sameLoad(const Image& a, const Image& b)
    {
        if (a.m_size != b.m_size)
        {
            return false;
        }
        // Compares whole 8-byte words, because a patched slot is an aligned 8-byte address.
        for (int pos = 0; pos + 8 <= a.m_size; pos += 8)
        {
            zvUlong wa, wb;
            std::memcpy(&wa, a.m_data + pos, 8);
            std::memcpy(&wb, b.m_data + pos, 8);
            // Unsigned arithmetic turns an address below the image into a very large number, so
            // the single comparison with the size covers both ends.
            const zvUlong ra = wa - zvUlong(a.m_data);
            // Two words that differ are accepted when they are the same distance into their own
            // images: 0x1040 in an image at 0x1000 matches 0x5040 in one at 0x5000. A differing
            // word that is no address inside the image fails.
            if (wa != wb && (ra >= zvUlong(a.m_size) || ra != wb - zvUlong(b.m_data)))
            {
                return false;
            }
        }
        // The bytes after the last whole word, at most seven, cannot hold a slot and have to be
        // equal.
        return std::memcmp(a.m_data + (a.m_size & ~7), b.m_data + (b.m_size & ~7), size_t(a.m_size & 7)) == 0;
    }

    /// True when the data of each section of a load into 'out' is that of an image loaded in place, each
    /// address at the same place in its section.
    bool sameBufferLoad(const Image& inPlace, const char* out)
    {
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(inPlace.m_data);
        const zvArrayBase<zvPackfileSectionHeader>& copied =
            reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out)->m_sections;
        // The loader's buffer has to carry as many section headers as the file before the two
        // lists can be compared by index.
        if (copied.getSize() != h.m_numSections)
        {
            return false;
        }
        // The section and offset of an address inside one of the sections, {-1, 0} for any other value.
        const auto place = [&h, &copied](const char* image, zvUlong word, bool buffer)
        {
            for (int i = 0; i < h.m_numSections; ++i)
            {
                const zvPackfileSectionHeader& s = buffer ? copied[i] : *h.getSectionHeader(i);
                const zvUlong start = zvUlong(image) + zvUlong(s.m_absoluteDataStart);
                // The end is exclusive, and an empty section therefore holds no address. Looking
                // up both words section by section is needed because the buffer need not keep the
                // file's distances between sections.
                if (word >= start && word < start + zvUlong(s.getDataSize()))
                {
                    return std::pair<int, zvUlong>(i, word - start);
                }
            }
            return std::pair<int, zvUlong>(-1, 0);
        };
        for (int i = 0; i < h.m_numSections; ++i)
        {
            const zvPackfileSectionHeader& s = *h.getSectionHeader(i);
            // Checked first, so that the word loop below stays inside both copies.
            if (copied[i].getDataSize() != s.getDataSize())
            {
                return false;
            }
            const char* a = inPlace.m_data + s.m_absoluteDataStart;
            const char* b = out + copied[i].m_absoluteDataStart;
            for (int pos = 0; pos + 8 <= s.getDataSize(); pos += 8)
            {
                zvUlong wa, wb;
                std::memcpy(&wa, a + pos, 8);
                std::memcpy(&wb, b + pos, 8);
                const std::pair<int, zvUlong> pa = place(inPlace.m_data, wa, false);
                // Equal words pass at once. Words that differ pass when the in-place one is an
                // address in some section and the other has the same section and offset in the
                // buffer.
                if (wa != wb && (pa.first < 0 || pa != place(out, wb, true)))
                {
                    return false;
                }
            }
        }
        return true;
    }

    /// Checks one row of a table of changes to a file: the entry points refuse it with the row's text and
    /// leave the bytes as they were, or (no text) the verified loads give the bytes of the load without the
    /// verifying pass and 'loaded' sees its contents while the image lives.
    template <typename File, typename Row, typename Loaded> void checkChangedFile(const File& f, const Row& r,
                                                                                  Loaded&& loaded)
    {
        // Kept for the verifying pass, which only reads, and later for the plain load that serves
        // as the reference.
        Image img(f.bytes);
        r.corrupt(f, img.m_data);
        // The changed bytes before any entry point has seen them: the source for the other two
        // forms and the measure for what must be left unchanged.
        const std::vector<char> before(img.m_data, img.m_data + img.m_size);
        const char* err = "unset";
        EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err),
                  r.text ? ZV_FAILURE : ZV_SUCCESS)
            << r.what;
        // For a row without a text both sides are null, which EXPECT_STREQ takes as equal. The
        // verifier therefore has to clear the text on success.
        EXPECT_STREQ(err, r.text) << r.what;
        // A copy of its own, because the load in place writes to it and the two images are
        // compared at the end.
        Image fused(f.bytes);
        std::memcpy(fused.m_data, before.data(), before.size());
        const void* contents =
            zvNativePackfileUtils::verifyAndLoadInPlace(fused.m_data, fused.m_size, &f.records, ZV_NULL, &err);
        EXPECT_STREQ(err, r.text) << r.what;
        // Into a buffer, from the bytes as they were.
        const int need = zvNativePackfileUtils::getRequiredBufferSize(f.bytes.begin(), f.bytes.getSize());
        // The size is asked of the unchanged file, since the changed one may be refused before a
        // size comes back.
        ASSERT_GT(need, 0) << r.what;
        // Sixteen more bytes than needed leave room to move the start up to a 16-byte boundary,
        // which takes at most 15.
        std::vector<char> outStorage(size_t(need) + 16);
        char* const out = outStorage.data() + ((16 - (zvUlong(outStorage.data()) & 15)) & 15);
        err = "unset";
        const void* buffered =
            zvNativePackfileUtils::verifyAndLoad(before.data(), img.m_size, out, need, &f.records, ZV_NULL, &err);
        EXPECT_STREQ(err, r.text) << r.what;
        if (r.text != ZV_NULL)
        {
            EXPECT_EQ(contents, nullptr) << r.what;
            EXPECT_EQ(buffered, nullptr) << r.what;
            // A refused load must not leave the word that marks the buffer as holding loaded
            // objects.
            EXPECT_NE(reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out)->m_magic,
                      zvNativePackfileUtils::BUFFER_MAGIC)
                << r.what;
            EXPECT_EQ(std::memcmp(before.data(), fused.m_data, before.size()), 0) << r.what;
            return;
        }
        ASSERT_NE(contents, nullptr) << r.what;
        ASSERT_NE(buffered, nullptr) << r.what;
        // Only now is the verified image loaded the plain way. Its bytes are the reference for
        // both verified loads.
        ASSERT_NE(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size), nullptr) << r.what;
        EXPECT_TRUE(sameLoad(fused, img)) << r.what;
        EXPECT_TRUE(sameBufferLoad(img, out)) << r.what;
        zvNativePackfileUtils::unload(out, need);
        // Called last and while the fused image is alive, since the contents point into it.
        loaded(contents);
    }

    /// Swaps the first and the last finish entries of the image: the table is out of place order.
    void swapFirstAndLastFinish(const AllFile& f, Image& img)
    {
        const zvPackfileSectionHeader& s = f.data(img.m_data);
        char* table = img.m_data + s.m_absoluteDataStart + s.m_virtualFixupsOffset;
        // The offset of the last entry slot in the table: 48 bytes of table give (48 / 12 - 1) *
        // 12 = 36.
        int last = (s.getFinishSize() / 12 - 1) * 12;
        // Steps back over padding, so that the exchange is between two real entries and really
        // puts the table out of order.
        while (last > 0 && at<zvInt32>(f.bytes, int(table - img.m_data) + last) == -1)
        {
            last -= 12;
        }
        // With a single object there would be nothing to swap, and the tests using this would pass
        // without testing it.
        ASSERT_GT(last, 0);
        char entry[12];
        std::memcpy(entry, table, 12);
        std::memcpy(table, table + last, 12);
        std::memcpy(table + last, entry, 12);
    }
} // namespace

TEST(zvBinaryPackfile, ALoadFinishesEachObjectByTheClassItsEntryNames)
{
    // The three nodes' finish entries, each kept, turned to padding or pointed at "pNode" inside the name
    // "CpNode" (a class without type info): a run of one class ends at the first entry naming another place,
    // padding inside it apart, and each entry gets its own class's type info for the unload, in place in the
    // entry or, loaded into a buffer, in the list of tracked objects with the contents' type info.
    enum Kind
    {
        KEEP,
        PAD,
        OTHER
    };
    struct Row
    {
        // The change made to each node's entry, in the order of the table, and the number of nodes
        // that still name the known class.
        Kind kinds[3];
        int finished;
    };
    // Together the rows end a run at its start, in the middle and at its end, and put padding
    // inside one. The last leaves the third node alone to be finished.
    const Row rows[] = {
        {{KEEP, KEEP, KEEP}, 3},  {{KEEP, PAD, KEEP}, 2},   {{KEEP, KEEP, OTHER}, 2},
        {{OTHER, KEEP, KEEP}, 2}, {{KEEP, OTHER, KEEP}, 2}, {{PAD, OTHER, KEEP}, 1},
    };
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        Image img(b);
        const zvPackfileSectionHeader& s = contentsSection(img.m_data);
        // Three entries of 12 bytes; the padding that fills the table to 16 may add to it.
        ASSERT_GE(s.getFinishSize(), 36);
        const int table = s.m_absoluteDataStart + s.m_virtualFixupsOffset;
        for (int i = 0; i < 3; ++i)
        {
            const int entry = table + 12 * i;
            if (r.kinds[i] == PAD)
            {
                // A place of -1 makes the entry padding. The node stays in the data and pointers
                // still reach it, but nothing finishes it.
                put<zvInt32>(img.m_data, entry, -1);
            }
            else if (r.kinds[i] == OTHER)
            {
                // One byte further into the name "CpNode" reads as "pNode", which is a well-formed
                // name of a class nobody registered.
                put<zvInt32>(img.m_data, entry + 8, at<zvInt32>(b, entry + 8) + 1);
            }
        }
        // The load into a buffer takes this copy, so that the image stays as it is for the load in
        // place further down.
        const std::vector<char> file(img.m_data, img.m_data + img.m_size);
        const char* err = "unset";
        {
            alignas(16) static char out[4096];
            const int need = zvNativePackfileUtils::getRequiredBufferSize(file.data(), img.m_size);
            ASSERT_LE(need, int(sizeof(out)));
            s_finished = s_cleaned = 0;
            ASSERT_NE(zvNativePackfileUtils::load(file.data(), img.m_size, out, need, &g.registry, &err), nullptr);
            EXPECT_EQ(err, nullptr);
            EXPECT_EQ(s_finished, r.finished);
            const auto* bh = reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out);
            // The data section may lie elsewhere in the buffer than in the file, so the expected
            // object offsets are counted from the copied section header.
            const int copiedData = bh->m_sections[reinterpret_cast<const zvPackfileHeader*>(file.data())
                                                      ->m_contentsSectionIndex]
                                       .m_absoluteDataStart;
            std::vector<int> kept;
            const zvTypeInfo* contentsInfo = ZV_NULL;
            for (int i = 0; i < 3; ++i)
            {
                // Read from the saved bytes, since a padded entry no longer tells its place in the
                // image.
                const int src = at<zvInt32>(b, table + 12 * i);
                if (r.kinds[i] == KEEP)
                {
                    kept.push_back(copiedData + src);
                }
                // The contents have type info only if the entry at their own place was kept. In
                // the rows where the first entry is padding or another class, null is expected.
                if (r.kinds[i] == KEEP && copiedData + src == bh->m_contentsOffset)
                {
                    contentsInfo = &s_nodeInfo;
                }
            }
            // A node whose class has no type info is not tracked, as unload() could do nothing
            // with it.
            ASSERT_EQ(bh->m_trackedObjects.getSize(), int(kept.size()));
            for (size_t k = 0; k < kept.size(); ++k)
            {
                EXPECT_EQ(bh->m_trackedObjects[int(k)].m_typeInfo, &s_nodeInfo) << k;
                EXPECT_EQ(bh->m_trackedObjects[int(k)].m_offset, kept[k]) << k;
            }
            EXPECT_EQ(bh->m_contentsTypeInfo, contentsInfo);
            zvNativePackfileUtils::unload(out, need);
            EXPECT_EQ(s_cleaned, r.finished);
        }
        s_finished = s_cleaned = 0;
        void* contents = zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &g.registry, &err);
        EXPECT_EQ(err, nullptr);
        ASSERT_NE(contents, nullptr);
        EXPECT_EQ(s_finished, r.finished);
        for (int i = 0; i < 3; ++i)
        {
            const zvTypeInfo* info = ZV_NULL;
            // The load in place writes the pointer over the entry's second and third word. It
            // starts 4 bytes into the entry and is therefore copied out and not read directly.
            std::memcpy(&info, img.m_data + table + 12 * i + 4, sizeof(info));
            // Padding is passed over by the loader, so there is no expectation about its last two
            // words.
            if (r.kinds[i] != PAD)
            {
                EXPECT_EQ(info, r.kinds[i] == KEEP ? &s_nodeInfo : nullptr) << i;
            }
        }
        zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
        // The clean-up reads the pointers checked above, so it must reach the same objects as the
        // finish did.
        EXPECT_EQ(s_cleaned, r.finished);
    }
}

TEST(zvBinaryPackfile, VerifyingPassAcceptsWhatTheWriterWrites)
{
    AllFile f;
    Image img(f.bytes);
    const char* err = "unset";
    EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err), ZV_SUCCESS);
    EXPECT_EQ(err, nullptr);
    // Only read.
    EXPECT_EQ(std::memcmp(img.m_data, f.bytes.begin(), size_t(f.bytes.getSize())), 0);
    // No type registry is passed; the graph is still patched and can be walked.
    const All* a = static_cast<const All*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(staysInside(img, *a));
    EXPECT_STREQ(a->m_cstr, f.fixture.obj.m_cstr);
    ASSERT_EQ(a->m_nodes.m_size, f.fixture.obj.m_nodes.m_size);
    // Three steps along m_next lead back to the start, so the cycle has been kept and not
    // unrolled.
    EXPECT_EQ(a->m_node->m_next->m_next->m_next, a->m_node);

    // The fused walk loads the same objects, in place and into a buffer, the source of the buffer only read.
    Image fused(f.bytes);
    const All* inPlace = static_cast<const All*>(
        zvNativePackfileUtils::verifyAndLoadInPlace(fused.m_data, fused.m_size, &f.records, ZV_NULL, &err));
    ASSERT_NE(inPlace, nullptr) << err;
    EXPECT_TRUE(staysInside(fused, *inPlace));
    // The two-step load is the reference: checking and patching in one walk has to end with the
    // same bytes.
    EXPECT_TRUE(sameLoad(fused, img)) << "the bytes are those of the load after the verifying pass";
    Image source(f.bytes);
    const int need = zvNativePackfileUtils::getRequiredBufferSize(source.m_data, source.m_size);
    // 64 KB; the assertion below stops the test if the file ever outgrows it.
    alignas(16) static char out[1 << 16];
    ASSERT_LE(need, int(sizeof(out)));
    const All* copy = static_cast<const All*>(
        zvNativePackfileUtils::verifyAndLoad(source.m_data, source.m_size, out, need, &f.records, ZV_NULL, &err));
    ASSERT_NE(copy, nullptr) << err;
    EXPECT_STREQ(copy->m_cstr, f.fixture.obj.m_cstr);
    EXPECT_EQ(copy->m_node->m_next->m_next->m_next, copy->m_node);
    EXPECT_EQ(std::memcmp(source.m_data, f.bytes.begin(), size_t(f.bytes.getSize())), 0);
    zvNativePackfileUtils::unload(out, need);
    zvNativePackfileUtils::unloadInPlace(fused.m_data, fused.m_size);

    // Finish entries out of place order are still a valid file.
    Image swapped(f.bytes);
    swapFirstAndLastFinish(f, swapped);
    EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(swapped.m_data, swapped.m_size, &f.records, &err), ZV_SUCCESS)
        << err;
}

TEST(zvBinaryPackfile, VerifyingPassRefusesSlotsNoFixupWrites)
{
    struct Row
    {
        // Names the row in failure messages. Each row's function damages one thing in a fresh copy
        // of the file.
        const char* what;
        void (*corrupt)(const AllFile&, char*);
        const char* text;
        /// The load in place's own refusal, when it can tell without the verifying pass.
        const char* loaderText = ZV_NULL;
    };
    const Row rows[] = {
        {"the last global fixup names a section past the last",
         [](const AllFile& f, char* p)
         {
             // The last one: the loader has patched every slot before it when it finds the fault.
             const zvPackfileSectionHeader& s = f.data(p);
             // Searches backwards, because the end of the table may be padding with -1, which the
             // loader skips; the damage has to be in an entry it uses.
             for (int e = s.m_virtualFixupsOffset - 12; e >= s.m_globalFixupsOffset; e -= 12)
             {
                 if (at<zvInt32>(f.bytes, s.m_absoluteDataStart + e) != -1)
                 {
                     // The word after the slot is the target's section; the file has far fewer
                     // than 99.
                     put<zvInt32>(p, s.m_absoluteDataStart + e + 4, 99);
                     return;
                 }
             }
         },
         "Packfile global fixup lies outside its section", "Packfile global fixup lies outside its section"},
        {"a local fixup naming a global fixup's slot",
         [](const AllFile& f, char* p)
         {
             // Afterwards two entries name the slot of m_node, the local one that was moved there
             // and the global one that belongs there.
             put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_cstr), false),
                          at<zvInt32>(f.bytes, f.fixupOf(p, offsetof(All, m_node), true)));
         },
         "Packfile names a pointer slot twice",
         "Pointer has already been patched. Corrupt file or loadInPlace called multiple times?"},
        {"a global fixup's target past the end of its section",
         [](const AllFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_node), true) + 8, 0x7FFFFF00); },
         "Packfile fixup target lies outside its section", "Packfile global fixup target lies outside its section"},
        {"a local fixup's slot past the end of its section",
         [](const AllFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_cstr), false), 0x7FFFFF00); },
         "Packfile fixup names no pointer slot of its objects", "Packfile local fixup lies outside its section"},
        {"an object's class name in a section past the last",
         [](const AllFile& f, char* p)
         {
             const zvPackfileSectionHeader& s = f.data(p);
             // The second word of the first finish entry, which is the section its class name lies
             // in.
             put<zvInt32>(p, s.m_absoluteDataStart + s.m_virtualFixupsOffset + 4, 99);
         },
         "Packfile virtual fixup lies outside its section", "Packfile virtual fixup lies outside its section"},
        {"a buffer loaded already",
         [](const AllFile&, char* p)
         { reinterpret_cast<zvPackfileHeader*>(p)->m_flags |= zvPackfileHeader::FLAG_LOADED_IN_PLACE; },
         "Packfile already loaded in-place"},
        {"an unnamed slot holds bytes",
         [](const AllFile& f, char* p) { put<zvUint64>(p, f.member(p, offsetof(All, m_fn)), 0x4141414141414141ull); },
         "Packfile pointer slot holds bytes no fixup writes"},
        {"an array size past its storage",
         [](const AllFile& f, char* p)
         {
             // The size and the capacity word below are raised together, with the top bit set, so
             // the check that they agree passes and the one against the storage is what answers.
             const int at = f.member(p, offsetof(All, m_ints));
             put<zvInt32>(p, at + 8, 1000);
             put<zvUint32>(p, at + 12, 1000u | 0x80000000u);
         },
         "Packfile array overruns its target section"},
        {"an array that owns its storage",
         [](const AllFile& f, char* p)
         { put<zvUint32>(p, f.member(p, offsetof(All, m_ints)) + 12, zvUint32(f.fixture.obj.m_ints.m_size) + 8); },
         "Packfile array capacity is not its size"},
        {"elements without storage",
         [](const AllFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_points), false), -1); },
         "Packfile array has elements but no storage"},
        {"a fixup moved onto an integer",
         [](const AllFile& f, char* p)
         {
             // The integer is zeroed first, as an unpatched slot is. What is left to object to is
             // that no member there is a pointer.
             put<zvInt64>(p, f.member(p, offsetof(All, m_i64)), 0);
             put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_cstr), false),
                          f.header().m_contentsSectionOffset + int(offsetof(All, m_i64)));
         },
         "Packfile fixup names no pointer slot of its objects"},
        {"a string whose text is a slot a fixup writes",
         [](const AllFile& f, char* p)
         {
             // The first of the strings array's slots: it holds zero, an empty text, until it is patched.
             const int storage = at<zvInt32>(f.bytes, f.fixupOf(p, offsetof(All, m_strings), false) + 4);
             // The target word of the local fixup for m_cstr, led to the storage of the array of
             // strings.
             put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_cstr), false) + 4, storage);
         },
         "Packfile fixup names no pointer slot of its objects"},
        {"an object starting inside the one before it",
         [](const AllFile& f, char* p)
         {
             // The second object is placed 16 bytes into the first, on the grid objects start on,
             // so its position alone is acceptable and only the overlap is not.
             const std::array<int, 2> e = f.firstFinishes(p);
             put<zvInt32>(p, e[1], at<zvInt32>(f.bytes, e[0]) + 16);
         },
         "Packfile objects overlap"},
        {"two objects at one place, the table out of place order",
         [](const AllFile& f, char* p)
         {
             const std::array<int, 2> e = f.firstFinishes(p);
             // The first entry is moved to the second one's place, which gives two objects one
             // address and also takes the table out of ascending order.
             put<zvInt32>(p, e[0], at<zvInt32>(f.bytes, e[1]));
         },
         "Packfile objects overlap"},
        {"a string running to the end of its section",
         [](const AllFile& f, char* p)
         {
             const zvPackfileSectionHeader& s = f.data(p);
             // Leads the string to the last data byte of the section, which the next line makes a
             // letter. The section then ends before any terminator.
             put<zvInt32>(p, f.fixupOf(p, offsetof(All, m_cstr), false) + 4, s.getDataSize() - 1);
             p[s.m_absoluteDataStart + s.getDataSize() - 1] = 'x';
         },
         "Packfile string ends outside its section"},
        {"a pointer into the middle of an object",
         [](const AllFile& f, char* p)
         {
             const int e = f.fixupOf(p, offsetof(All, m_node), true);
             // Eight bytes on is still inside the node, so the target passes the range check and
             // fails the look-up of an object starting there.
             put<zvInt32>(p, e + 8, at<zvInt32>(f.bytes, e + 8) + 8);
         },
         "Packfile pointer does not lead to an object"},
        {"a pointer to an object of another class",
         [](const AllFile& f, char* p)
         {
             // Both entries are global fixups of the contents object. The node pointer is given
             // the variant's target, which is a real object start of the wrong class.
             const int node = f.fixupOf(p, offsetof(All, m_node), true);
             const int point = f.fixupOf(p, offsetof(All, m_variant), true);
             put<zvInt32>(p, node + 8, at<zvInt32>(f.bytes, point + 8));
         },
         "Packfile pointer leads to an object of another class"},
    };
    AllFile f;
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        Image img(f.bytes);
        r.corrupt(f, img.m_data);
        const std::vector<char> before(img.m_data, img.m_data + img.m_size);
        const char* err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err), ZV_FAILURE)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        if (r.loaderText != ZV_NULL)
        {
            alignas(16) static char out[1 << 16];
            // Asked of the unchanged file, because the damaged one may not get a size. The load is
            // then given the whole buffer.
            ASSERT_LE(zvNativePackfileUtils::getRequiredBufferSize(f.bytes.begin(), f.bytes.getSize()),
                      int(sizeof(out)));
            EXPECT_EQ(zvNativePackfileUtils::load(img.m_data, img.m_size, out, int(sizeof(out)), ZV_NULL, &err),
                      nullptr)
                << r.what;
            EXPECT_STREQ(err, r.loaderText) << r.what;
            EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, ZV_NULL, &err), nullptr) << r.what;
            EXPECT_STREQ(err, r.loaderText) << r.what;
        }
        // The same image goes on to the next entry points, so this check also guards the ones that
        // follow.
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
        // The fused walk refuses each, in place with every slot it patched given back, and into a buffer.
        err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &f.records, ZV_NULL, &err),
                  nullptr)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
        err = ZV_NULL;
        // In this form the library provides the memory, so what can be checked afterwards is the
        // null, the text and the source's bytes.
        zvResource* res =
            zvNativePackfileUtils::verifyAndLoadIntoResource(img.m_data, img.m_size, &f.records, ZV_NULL, &err);
        EXPECT_EQ(res, nullptr) << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
    }

    // Without the record of a class the file holds, nothing can be checked.
    zvDynamicClassNameRegistry partial;
    // Knows the contents class but not those of the objects it points at.
    partial.registerClass(&f.classes.all.m_class);
    Image img(f.bytes);
    const char* err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &partial, &err), ZV_FAILURE);
    EXPECT_STREQ(err, "Packfile holds an object of a class without a class record");
    EXPECT_EQ(zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &partial, ZV_NULL, &err), nullptr);
    EXPECT_STREQ(err, "Packfile holds an object of a class without a class record");
    EXPECT_EQ(std::memcmp(img.m_data, f.bytes.begin(), size_t(f.bytes.getSize())), 0);
}

TEST(zvBinaryPackfile, AVerifiedLoadHandsOutOnlyAddressesInsideItsBuffer)
{
    AllFile f;
    zvTest::MessageCapture cap;
    // Counts the changes the verifier accepted. Without at least one, the checks on loaded objects
    // would never have run.
    int verified = 0;
    // Starts behind the 64-byte file header, whose own checks have a test of their own.
    for (int pos = 64; pos < f.bytes.getSize(); ++pos)
    {
        for (int value : {0x00, 0x08, 0x7F, 0xFF})
        {
            Image img(f.bytes);
            img.m_data[pos] = char(value);
            // The fused walk accepts what the verifying pass does and loads the same bytes, or leaves them.
            Image fused(f.bytes);
            fused.m_data[pos] = char(value);
            // Runs before the verdict of the verifying pass is known; the two are compared below,
            // in both directions.
            const All* b = static_cast<const All*>(
                zvNativePackfileUtils::verifyAndLoadInPlace(fused.m_data, fused.m_size, &f.records));
            if (zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records) != ZV_SUCCESS)
            {
                EXPECT_EQ(b, nullptr) << pos << " " << value;
                // The second image was not patched, so it still holds the damaged file and serves
                // as the snapshot.
                EXPECT_EQ(std::memcmp(fused.m_data, img.m_data, size_t(img.m_size)), 0) << pos << " " << value;
                continue;
            }
            ++verified;
            // Only reached for files that verified. The plain load must then succeed and give
            // addresses inside the image.
            const All* a = static_cast<const All*>(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size));
            ASSERT_NE(a, nullptr) << pos;
            EXPECT_TRUE(staysInside(img, *a)) << pos << " " << value;
            ASSERT_NE(b, nullptr) << pos << " " << value;
            EXPECT_TRUE(staysInside(fused, *b)) << pos << " " << value;
            EXPECT_TRUE(sameLoad(fused, img)) << pos << " " << value;
        }
    }
    EXPECT_GT(verified, 0);
}

namespace
{
    /// A chain of nodes, each also pointing at a node further back or at none, with the records to verify
    /// it against: long runs of one class, as a big file holds, with a fault placed in the middle of one.
    /// Long enough that the walk reads its fixups in more than one run.
    struct ChainFile
    {
        // Also the bound for chainLength(), which stops one past it.
        static const int N = 2000;
        /// With 'nextOnly' the nodes are of a class whose one pointer is the next one, their other pointers null.
        explicit ChainFile(bool nextOnly = false) : nodes(chainOfNodes(N, !nextOnly))
        {
            // Takes the id and the next pointer over from the node class and leaves the other
            // pointer out, so that a link has a single pointer to check.
            link.m_members = {classes.node.m_members[0], classes.node.m_members[1]};
            // The copied member still names the node class. It has to name the link class, or each
            // pointer would lead to an object of another class.
            link.m_members[1].m_class = &link.m_class;
            // The class record points into the vector, so this has to follow the assignment above,
            // which may have moved the elements.
            link.m_class.m_declaredMembers = link.m_members.data();
            link.m_class.m_numDeclaredMembers = 2;
            const zvClass& klass = nextOnly ? link.m_class : classes.node.m_class;
            records.registerClass(&klass);
            EXPECT_EQ(saveWithoutMetadata(bytes, nodes.data(), klass), ZV_SUCCESS);
        }
        const zvPackfileSectionHeader& data(const char* image) const { return contentsSection(image); }
        /// The image offset of the k-th finish entry that is not padding.
        int finish(const char* image, int k) const
        {
            const zvPackfileSectionHeader& s = data(image);
            for (int pos = s.m_virtualFixupsOffset; pos < s.m_exportsOffset; pos += 12)
            {
                // The counter goes down only for real entries, because the test for -1 comes
                // first. With k = 1 and the entries A, padding, B, the first lowers k to 0, the
                // padding is skipped and B is returned.
                if (at<zvInt32>(bytes, s.m_absoluteDataStart + pos) != -1 && k-- == 0)
                {
                    return s.m_absoluteDataStart + pos;
                }
            }
            return -1;
        }
        /// The section offset of the k-th node, and the image offset of the fixup of its member (which must have one).
        int node(const char* image, int k) const { return at<zvInt32>(bytes, finish(image, k)); }
        int fixupOf(const char* image, int k, size_t member) const
        {
            // The lookup goes by the node's place as saved, so it finds the entry even after a row
            // has moved or swapped it in the image.
            const int e = globalFixupOf(bytes, image, node(image, k) + int(member));
            if (e < 0)
            {
                // Fails the test and returns 0 instead of -1, which keeps the row's following
                // writes inside the image.
                ADD_FAILURE() << "node " << k << " has no fixup there";
                return 0;
            }
            return e;
        }

        // Declared before the others, as the constructor takes the link's members and the class to
        // save from it.
        Classes classes;
        TestClass link{"CpLink", int(sizeof(Node)), {}};
        std::vector<Node> nodes;
        zvDynamicClassNameRegistry records;
        zvArrayStreamWriter::ByteArray bytes;
    };

    /// The length of the chain of next pointers from the contents, stopping past the file's node count.
    int chainLength(const void* contents)
    {
        int count = 0;
        // A chain that cycles would not end, so the walk stops once it has counted N + 1 nodes,
        // 2001 here; rows that make a cycle expect exactly that number.
        for (const Node* n = static_cast<const Node*>(contents); n != nullptr && count <= ChainFile::N; n = n->m_next)
        {
            ++count;
        }
        return count;
    }

    /// A fault made in a chain file's bytes and the text refusing it.
    struct ChainRow
    {
        // Names the row in the failure messages of checkChangedFile().
        const char* what;
        void (*corrupt)(const ChainFile&, char*);
        /// Null: the file stays valid, and its chain has that many nodes (past the end when it cycles).
        const char* text;
        int chain = ChainFile::N;
    };

    /// The node, in the middle of a long run, whose next pointer a fault changes.
    constexpr int kFaultNode = 1500;

    /// That node's next pointer led outside its section, as every run of objects must refuse it.
    const ChainRow kTargetsOutsideTheSection[] = {
        {"a target past the end of the section",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, kFaultNode, offsetof(Node, m_next)) + 8, 0x7FFFFF00); },
         "Packfile fixup target lies outside its section"},
        // On the object grid at and past the section's ends, where a target taken as unsigned and by its
        // grid place is tested.
        {"a target on the grid at the end of the section",
         [](const ChainFile& f, char* p) {
             // Rounds the section's data size up to the 16-byte grid: 100 gives 115 & ~15 = 112,
             // while 112 stays as it is. The target is thus the first grid place that holds no
             // data.
             put<zvInt32>(p, f.fixupOf(p, kFaultNode, offsetof(Node, m_next)) + 8,
                          (f.data(p).getDataSize() + 15) & ~15);
         },
         "Packfile fixup target lies outside its section"},
        {"a target on the grid before the start of the section",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, kFaultNode, offsetof(Node, m_next)) + 8, -16); },
         "Packfile fixup target lies outside its section"},
        {"a target at the lowest offset",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, kFaultNode, offsetof(Node, m_next)) + 8, zvInt32(0x80000000u)); },
         "Packfile fixup target lies outside its section"},
        {"a target in a section past the last",
         [](const ChainFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, kFaultNode, offsetof(Node, m_next)) + 4, 99); },
         "Packfile global fixup lies outside its section"},
    };

    /// A table's own rows with the targets outside the section between them.
    std::vector<ChainRow> withTargetsOutside(std::span<const ChainRow> before, std::span<const ChainRow> after)
    {
        // Both tables of long runs need these rows, and keeping them in one place makes each kind
        // of run face the same targets.
        std::vector<ChainRow> rows(before.begin(), before.end());
        rows.insert(rows.end(), std::begin(kTargetsOutsideTheSection), std::end(kTargetsOutsideTheSection));
        rows.insert(rows.end(), after.begin(), after.end());
        return rows;
    }
} // namespace

TEST(zvBinaryPackfile, AFaultInsideALongRunOfObjectsIsRefusedWithItsOwnText)
{
    using Row = ChainRow;
    // A constant, so the functions below can use it without capturing and still convert to
    // function pointers.
    const int k = kFaultNode;
    /// Swaps the global fixups of two nodes' next pointers: the table is out of source order.
    static void (*const swapNext)(const ChainFile&, char*, int) = [](const ChainFile& f, char* p, int node)
    {
        char entry[12];
        // Both offsets are looked up in the saved bytes, so they are those of the unswapped table
        // and the exchange may be combined with other changes to the same image.
        const int a = f.fixupOf(p, node, offsetof(Node, m_next));
        const int b = f.fixupOf(p, node + 1, offsetof(Node, m_next));
        std::memcpy(entry, p + a, 12);
        std::memcpy(p + a, p + b, 12);
        std::memcpy(p + b, entry, 12);
    };
    const Row rowsBefore[] = {
        {"a pointer into the middle of a node",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, k + 1) + 8); },
         "Packfile pointer does not lead to an object"},
        {"a pointer to a place on the object grid inside a node",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, k + 1) + 16); },
         "Packfile pointer does not lead to an object"},
    };
    // The nodes are picked by what chainOfNodes() gave them. Node k = 1500 is a multiple of 3 and
    // has no other pointer, so rows that need that fixup use k + 1. Leading node k back to the
    // first makes a cycle, counted as N + 1, and removing its next fixup leaves a chain of k + 1.
    const Row rowsAfter[] = {
        {"a slot no fixup writes holding bytes",
         [](const ChainFile& f, char* p)
         {
             // Node 42 is a multiple of 3, so its other pointer is null and has no fixup; bytes
             // put there come from nowhere the file accounts for.
             put<zvUint64>(p, f.data(p).m_absoluteDataStart + f.node(p, 42) + int(offsetof(Node, m_other)),
                           0x4141414141414141ull);
         },
         "Packfile pointer slot holds bytes no fixup writes"},
        {"a fixup moved off its slot onto the node's id",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k + 1, offsetof(Node, m_other)), f.node(p, k + 1)); },
         "Packfile fixup names no pointer slot of its objects"},
        {"a node starting inside the one before it",
         [](const ChainFile& f, char* p) { put<zvInt32>(p, f.finish(p, k), f.node(p, k - 1) + 16); },
         "Packfile objects overlap"},
        {"two nodes at one place",
         [](const ChainFile& f, char* p) { put<zvInt32>(p, f.finish(p, k), f.node(p, k - 1)); },
         "Packfile objects overlap"},
        {"two nodes' finish entries swapped",
         [](const ChainFile& f, char* p)
         {
             // The two entries name the same class, so after the exchange the same places are
             // still finished as nodes and the file stays valid.
             char entry[12];
             std::memcpy(entry, p + f.finish(p, k), 12);
             std::memcpy(p + f.finish(p, k), p + f.finish(p, k + 1), 12);
             std::memcpy(p + f.finish(p, k + 1), entry, 12);
         },
         ZV_NULL},
        {"a node's next pointer to the first",
         [](const ChainFile& f, char* p)
         {
             // Pointing backwards: the walk's look-up of the fixup is no longer by its neighbour.
             put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, 0));
         },
         ZV_NULL, ChainFile::N + 1},
        // The global table out of source order, early and late: the walk that trusted it is taken again.
        {"two global fixups swapped", [](const ChainFile& f, char* p) { swapNext(f, p, 2); }, ZV_NULL},
        {"two global fixups swapped at the end", [](const ChainFile& f, char* p) { swapNext(f, p, ChainFile::N - 3); },
         ZV_NULL},
        {"a global fixup turned to padding in the middle",
         [](const ChainFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)), -1); }, ZV_NULL,
         k + 1},
        {"two global fixups swapped and a pointer into a node after them",
         [](const ChainFile& f, char* p)
         {
             // With the table out of order and a bad target after that, the text must still be
             // that of the target; walking again must not hide the fault.
             swapNext(f, p, 2);
             put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, k + 1) + 8);
         },
         "Packfile pointer does not lead to an object"},
        {"a pointer into a node and two global fixups swapped after it",
         [](const ChainFile& f, char* p)
         {
             put<zvInt32>(p, f.fixupOf(p, 2, offsetof(Node, m_next)) + 8, f.node(p, 3) + 8);
             swapNext(f, p, ChainFile::N - 3);
         },
         "Packfile pointer does not lead to an object"},
        {"a pointer into a node and two global fixups naming one slot after it",
         [](const ChainFile& f, char* p)
         {
             // Told by the check of the tables' order, which the walk trusted and left before the end.
             put<zvInt32>(p, f.fixupOf(p, 2, offsetof(Node, m_next)) + 8, f.node(p, 3) + 8);
             // The entry of node N - 2 is given the slot of node N - 3, so two entries write one
             // slot and one slot is left without.
             put<zvInt32>(p, f.fixupOf(p, ChainFile::N - 2, offsetof(Node, m_next)),
                          f.node(p, ChainFile::N - 3) + int(offsetof(Node, m_next)));
         },
         "Packfile names a pointer slot twice"},
        {"two global fixups naming one slot",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)), f.node(p, k - 1) + int(offsetof(Node, m_next))); },
         "Packfile names a pointer slot twice"},
    };
    const std::vector<Row> rows = withTargetsOutside(rowsBefore, rowsAfter);
    ChainFile f;
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        // Valid rows are judged by the chain's length, which tells a lost pointer and an
        // accidental cycle from a complete chain.
        checkChangedFile(f, r, [&r](const void* contents) { EXPECT_EQ(chainLength(contents), r.chain) << r.what; });
    }

    // A chain whose one other pointer, at node k, leads to a node, checked against a record whose other pointer
    // leads to points (pointer classes stay out of the signature): the slot after a next pointer that led to a
    // node, in the middle of a run of nodes, leads to an object of another class.
    std::vector<Node> nodes(static_cast<size_t>(ChainFile::N));
    for (int i = 0; i < ChainFile::N; ++i)
    {
        // The vector already has its full size, so the addresses of later nodes can be stored
        // before those nodes are filled in.
        nodes[size_t(i)] = Node{i, i + 1 < ChainFile::N ? &nodes[size_t(i) + 1] : ZV_NULL, ZV_NULL};
    }
    // The single other pointer of the chain, from node 1500 to node 750. It is a good pointer by
    // the record the file is saved with.
    nodes[size_t(k)].m_other = &nodes[size_t(k) / 2];
    zvArrayStreamWriter::ByteArray bytes;
    ASSERT_EQ(saveWithoutMetadata(bytes, nodes.data(), f.classes.node.m_class), ZV_SUCCESS);
    // A copy of the node class whose third member claims to lead to points. The name and the
    // layout are unchanged, so the file's objects are found under it and just the pointer's class
    // disagrees.
    TestClass pointingToPoints(f.classes.node);
    pointingToPoints.m_members[2].m_class = &f.classes.point.m_class;
    zvDynamicClassNameRegistry records;
    records.registerClass(&pointingToPoints.m_class);
    Image img(bytes);
    const char* err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &records, &err), ZV_FAILURE);
    EXPECT_STREQ(err, "Packfile pointer leads to an object of another class");
    err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &records, ZV_NULL, &err), nullptr);
    EXPECT_STREQ(err, "Packfile pointer leads to an object of another class");
    // The walk that checks and patches at once had patched part of the chain when it met the slot,
    // and has to give these bytes back.
    EXPECT_EQ(std::memcmp(img.m_data, bytes.begin(), size_t(bytes.getSize())), 0);
}

namespace
{
    /// A link of a chain holding a node of its own: the file names the two classes in turn, object by object.
    struct Link
    {
        zvInt32 m_id;
        Node* m_node;
        Link* m_next;
    };
    // Counted apart from the nodes, so a link finished as a node or the reverse shows up in both
    // numbers.
    int s_linksFinished = 0;
    void finishLink(void*, int)
    {
        ++s_linksFinished;
    }
    // Has no clean-up function, so unloading a link changes no counter.
    const zvTypeInfo s_linkInfo("CpLink", "!CpLink", finishLink, ZV_NULL, ZV_NULL, int(sizeof(Link)));

    /// The class of links (an id, a node of nodeClass, the next link) and a chain of n of them, link i holding
    /// nodes[i].
    struct LinkChain
    {
        TestClass link{"CpLink", int(sizeof(Link)), {}};
        std::vector<Node> nodes;
        std::vector<Link> links;

        // Links and nodes are sized in the initialiser and not grown later, so the addresses
        // stored in the body stay good.
        LinkChain(const zvClass& nodeClass, int n)
            : nodes(static_cast<size_t>(n), Node{0, ZV_NULL, ZV_NULL}), links(static_cast<size_t>(n))
        {
            // Set here and not in the member's initialiser because the next pointer's class is the
            // link class itself, whose address is needed.
            link.m_members = {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(Link, m_id)),
                              member("node", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Link, m_node), &nodeClass),
                              member("next", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Link, m_next), &link.m_class)};
            link.m_class.m_declaredMembers = link.m_members.data();
            link.m_class.m_numDeclaredMembers = 3;
            for (int i = 0; i < n; ++i)
            {
                links[size_t(i)] = Link{i, &nodes[size_t(i)], i + 1 < n ? &links[size_t(i) + 1] : ZV_NULL};
            }
        }
        // A copy would hold pointers into the first chain's vectors and class record, so copying
        // is ruled out.
        LinkChain(const LinkChain&) = delete;
        LinkChain& operator=(const LinkChain&) = delete;
    };
} // namespace

namespace
{
    /// Loads the image in one of the loaders' four forms: 0 in place, 1 verified in place, 2 into out, 3 verified
    /// into out.
    void* loadInForm(int form, Image& img, char* out, int need, zvDynamicClassNameRegistry& records,
                     zvTypeInfoRegistry& types, const char*& err)
    {
        // Forms 0 and 1 work on the image and ignore the buffer, 2 and 3 leave the image alone,
        // and the odd ones verify first. Callers use form < 2 to choose how to unload.
        switch (form)
        {
        case 0: return zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &types, &err);
        case 1: return zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &records, &types, &err);
        case 2: return zvNativePackfileUtils::load(img.m_data, img.m_size, out, need, &types, &err);
        default:
            return zvNativePackfileUtils::verifyAndLoad(img.m_data, img.m_size, out, need, &records, &types, &err);
        }
    }
} // namespace

TEST(zvBinaryPackfile, ObjectsOfClassesInTurnAreEachFinishedAsTheirOwnClass)
{
    const int n = 300;
    Classes classes;
    LinkChain chain(classes.node.m_class, n);
    // The nodes' ids start at 1000 so that they cannot be mistaken for the links' ids, which run
    // from 0.
    for (int i = 0; i < n; ++i)
    {
        chain.nodes[size_t(i)].m_id = 1000 + i;
    }
    zvArrayStreamWriter::ByteArray bytes;
    ASSERT_EQ(saveWithoutMetadata(bytes, chain.links.data(), chain.link.m_class), ZV_SUCCESS);
    zvTypeInfoRegistry types;
    types.registerTypeInfo(&s_nodeInfo);
    types.registerTypeInfo(&s_linkInfo);
    zvDynamicClassNameRegistry records;
    records.registerClass(&classes.node.m_class);
    records.registerClass(&chain.link.m_class);
    // One saved file is loaded in each form from a fresh image, since the in-place forms rewrite
    // theirs.
    for (int form = 0; form < 4; ++form)
    {
        Image img(bytes);
        const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
        ASSERT_GT(need, 0);
        std::vector<char> storage(size_t(need) + 16);
        char* const out = storage.data() + ((16 - (zvUlong(storage.data()) & 15)) & 15);
        s_finished = s_linksFinished = 0;
        const char* err = "unset";
        void* contents = loadInForm(form, img, out, need, records, types, err);
        EXPECT_EQ(err, nullptr) << form;
        ASSERT_NE(contents, nullptr) << form;
        // Every link and every node once: a loader that kept the class of the entry before would
        // give one counter too much and the other too little.
        EXPECT_EQ(s_linksFinished, n) << form;
        EXPECT_EQ(s_finished, n) << form;
        int length = 0;
        // Bounded by n, so a chain that was patched into a cycle ends the test with a wrong length
        // and does not hang it.
        for (const Link* l = static_cast<const Link*>(contents); l != nullptr && length <= n; l = l->m_next)
        {
            EXPECT_EQ(l->m_id, length) << form;
            ASSERT_NE(l->m_node, nullptr) << form;
            EXPECT_EQ(l->m_node->m_id, 1000 + length) << form;
            ++length;
        }
        EXPECT_EQ(length, n) << form;
    }
}

namespace
{
    /// A cell of a chain whose classes come in turn, each of its own class record and type info.
    struct TurnCell
    {
        // All classes of the chain share this layout and differ in name alone, so a cell finished
        // as the wrong class can be told by its type info but not by its bytes.
        zvInt32 m_id;
        TurnCell* m_next;
    };
    void finishTurnCell(void*, int) {}
} // namespace

TEST(zvBinaryPackfile, MoreClassesInTurnThanTheTableOfNamesHoldsAreEachFinishedAsTheirOwnClass)
{
    // More names than the loaders' table of names met has places: some share a place, and each must still be
    // told apart from the one that took it before.
    const int k = 80;
    // Each class comes twice, so a name is met again after all the others have passed through the
    // table.
    const int n = 2 * k;
    std::vector<std::string> names;
    std::vector<std::string> scoped;
    // Both lists are complete before any c_str() is taken from them, since adding to the vector
    // may move short strings and their text.
    for (int c = 0; c < k; ++c)
    {
        names.push_back("CpTurn" + std::to_string(c));
        scoped.push_back("!" + names.back());
    }
    std::vector<TestClass> classes;
    // The classes refer to one another by address, so the vector must not reallocate while it is
    // filled.
    classes.reserve(size_t(k));
    for (int c = 0; c < k; ++c)
    {
        classes.emplace_back(names[size_t(c)].c_str(), int(sizeof(TurnCell)), std::vector<zvClassMember>{});
    }
    std::vector<std::unique_ptr<zvTypeInfo>> infos;
    zvTypeInfoRegistry types;
    zvDynamicClassNameRegistry records;
    for (int c = 0; c < k; ++c)
    {
        TestClass& t = classes[size_t(c)];
        // The next pointer of class c leads to class c + 1, and that of the last, 79, back to
        // class 0. The writer takes an object's class from the member that leads to it, so cell i
        // is saved as class i % 80.
        t.m_members = {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(TurnCell, m_id)),
                       member("next", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(TurnCell, m_next),
                              &classes[size_t((c + 1) % k)].m_class)};
        t.m_class.m_declaredMembers = t.m_members.data();
        t.m_class.m_numDeclaredMembers = 2;
        // Held by pointer, because the registry and the loaded objects keep the address of a type
        // info while this vector grows.
        infos.push_back(std::make_unique<zvTypeInfo>(names[size_t(c)].c_str(), scoped[size_t(c)].c_str(),
                                                     finishTurnCell, ZV_NULL, ZV_NULL, int(sizeof(TurnCell))));
        types.registerTypeInfo(infos.back().get());
        records.registerClass(&t.m_class);
    }
    std::vector<TurnCell> cells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        cells[size_t(i)] = TurnCell{i, i + 1 < n ? &cells[size_t(i) + 1] : ZV_NULL};
    }
    zvArrayStreamWriter::ByteArray bytes;
    ASSERT_EQ(saveWithoutMetadata(bytes, cells.data(), classes[0].m_class), ZV_SUCCESS);
    // The type info each loaded object was finished and tracked with names the class its id gives.
    const auto expectOwnClass = [&](const zvTypeInfo* info, const char* object, int form)
    {
        // The id is the cell's number in the chain, which is all that is needed to tell its class:
        // object 85 must carry the type info "CpTurn5".
        const int id = reinterpret_cast<const TurnCell*>(object)->m_id;
        ASSERT_NE(info, nullptr) << form;
        EXPECT_STREQ(info->getTypeName(), names[size_t(id % k)].c_str()) << form << " object " << id;
    };
    for (int form = 0; form < 4; ++form)
    {
        Image img(bytes);
        const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
        ASSERT_GT(need, 0);
        std::vector<char> storage(size_t(need) + 16);
        char* const out = storage.data() + ((16 - (zvUlong(storage.data()) & 15)) & 15);
        const char* err = "unset";
        void* contents = loadInForm(form, img, out, need, records, types, err);
        EXPECT_EQ(err, nullptr) << form;
        ASSERT_NE(contents, nullptr) << form;
        int met = 0;
        if (form < 2)
        {
            // A loaded finish entry is {src, type info}.
            const zvPackfileHeader& h = img.header();
            for (int i = 0; i < h.m_numSections; ++i)
            {
                const zvPackfileSectionHeader& s = *h.getSectionHeader(i);
                const char* data = img.m_data + s.m_absoluteDataStart;
                // Stops when less than a whole entry is left, as the table may be filled up to its
                // 16-byte boundary.
                for (int e = 0; e + 12 <= s.getFinishSize(); e += 12)
                {
                    zvInt32 src;
                    const zvTypeInfo* info;
                    // The entry's first word is still the object's offset; the two words after it
                    // now hold a pointer that is not aligned and is copied out.
                    std::memcpy(&src, data + s.m_virtualFixupsOffset + e, 4);
                    std::memcpy(&info, data + s.m_virtualFixupsOffset + e + 4, sizeof(info));
                    if (src != -1)
                    {
                        expectOwnClass(info, data + src, form);
                        ++met;
                    }
                }
            }
            // Follows the inspection, because the entries are of interest in the state the load
            // left them in.
            zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
        }
        else
        {
            // In a buffer the objects are listed with offsets from the buffer's start, so no
            // section has to be looked up.
            const auto& tracked = reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out)->m_trackedObjects;
            for (int t = 0; t < tracked.getSize(); ++t)
            {
                expectOwnClass(tracked[t].m_typeInfo, out + tracked[t].m_offset, form);
                ++met;
            }
            zvNativePackfileUtils::unload(out, need);
        }
        // Also proves that the checks above ran at all, and for as many objects as were saved.
        EXPECT_EQ(met, n) << form;
    }
}

TEST(zvBinaryPackfile, ALoadIntoABufferHoldingOtherBytesGivesTheBytesOfTheLoadInPlace)
{
    // A chain of nodes whose data spans several of the stretches a load copies at a time, its global table
    // as written and reordered so that the first entries name slots at the end of the data or in its middle.
    const int n = 9000;
    Classes classes;
    const std::vector<Node> nodes = chainOfNodes(n, true);
    zvArrayStreamWriter::ByteArray bytes;
    ASSERT_EQ(saveWithoutMetadata(bytes, nodes.data(), classes.node.m_class), ZV_SUCCESS);
    // Refers into the saved bytes, which stay unpatched, so its offsets can be used for every
    // image below.
    const zvPackfileSectionHeader& s = contentsSection(bytes.begin());
    ASSERT_GT(s.getDataSize(), 4 * 64 * 1024);
    // The table may end in padding that is no whole entry; the division drops it.
    const int entries = s.getGlobalSize() / 12;
    ASSERT_GT(entries, 100);
    struct Row
    {
        const char* what;
        void (*reorder)(char* table, int entries);
    };
    static const Row rows[] = {
        {"in source order", [](char*, int) {}},
        {"backwards",
         [](char* table, int count)
         {
             // Exchanges entries from both ends inwards, so the first entry then names a slot at
             // the very end of the data.
             for (int a = 0, b = count - 1; a < b; ++a, --b)
             {
                 char entry[12];
                 std::memcpy(entry, table + 12 * a, 12);
                 std::memcpy(table + 12 * a, table + 12 * b, 12);
                 std::memcpy(table + 12 * b, entry, 12);
             }
         }},
        {"the middle entry first",
         [](char* table, int count)
         {
             // With 100 entries, entry 50 is lifted out, entries 0 to 49 move up by one and entry
             // 50 goes to the front. The rest of the table stays in order.
             char entry[12];
             std::memcpy(entry, table + 12 * (count / 2), 12);
             std::memmove(table + 12, table, size_t(12 * (count / 2)));
             std::memcpy(table, entry, 12);
         }},
    };
    zvTypeInfoRegistry types;
    types.registerTypeInfo(&s_nodeInfo);
    zvDynamicClassNameRegistry records;
    records.registerClass(&classes.node.m_class);
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        Image img(bytes);
        // Done before the snapshot and before the load in place, so the loads compared below get
        // the same reordered file.
        r.reorder(img.m_data + s.m_absoluteDataStart + s.m_globalFixupsOffset, entries);
        const std::vector<char> file(img.m_data, img.m_data + img.m_size);
        const int need = zvNativePackfileUtils::getRequiredBufferSize(file.data(), img.m_size);
        ASSERT_GT(need, 0) << r.what;
        // The image now serves as the reference. It stays loaded until both buffer loads have been
        // compared with it.
        ASSERT_NE(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &types), nullptr) << r.what;
        // The verified load copies the data as its walk reaches the slots, the plain one as its patching does.
        for (const bool verified : {false, true})
        {
            // The buffer holds the bytes of something else: each slot is checked and patched where it was copied.
            std::vector<char> storage(size_t(need) + 16);
            char* const out = storage.data() + ((16 - (zvUlong(storage.data()) & 15)) & 15);
            // Fills the buffer with a pattern that is neither zero nor an address, so a slot
            // tested or patched before its data was copied would be noticed.
            std::memset(out, 0xA5, size_t(need));
            const char* err = "unset";
            const Node* first = static_cast<const Node*>(
                verified ? zvNativePackfileUtils::verifyAndLoad(file.data(), img.m_size, out, need, &records, &types,
                                                                &err)
                         : zvNativePackfileUtils::load(file.data(), img.m_size, out, need, &types, &err));
            EXPECT_EQ(err, nullptr) << r.what << verified;
            ASSERT_NE(first, nullptr) << r.what << verified;
            // Compares section data word by word, so bytes of the pattern left anywhere in the
            // data would count as a difference.
            EXPECT_TRUE(sameBufferLoad(img, out)) << r.what << verified;
            int length = 0;
            for (const Node* p = first; p != nullptr && length <= n; p = p->m_next)
            {
                EXPECT_EQ(p->m_id, length) << r.what << verified;
                ++length;
            }
            EXPECT_EQ(length, n) << r.what << verified;
            zvNativePackfileUtils::unload(out, need);
        }
        zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
    }
}

// Objects whose one member check is a pointer: their runs are taken by a loop of their own.
TEST(zvBinaryPackfile, AFaultInsideALongRunOfOnePointerObjectsIsRefusedWithItsOwnText)
{
    using Row = ChainRow;
    const int k = kFaultNode;
    // The first row changes nothing. It shows that the single-pointer chain is accepted, so that
    // the refusals of the other rows mean something.
    const Row rowsBefore[] = {
        {"unchanged", [](const ChainFile&, char*) {}, ZV_NULL},
        {"a pointer to a place on the object grid inside a node",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, k + 1) + 16); },
         "Packfile pointer does not lead to an object"},
        {"a pointer into the middle of a node",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, k + 1) + 8); },
         "Packfile pointer does not lead to an object"},
    };
    const Row rowsAfter[] = {
        {"a slot no fixup writes holding bytes",
         [](const ChainFile& f, char* p)
         {
             // The entry is looked up, then turned to padding, and the slot gets a non-zero value.
             // Both steps are needed: with the fixup still there, the bytes would be a fault of
             // another kind of slot.
             const int e = f.fixupOf(p, k, offsetof(Node, m_next));
             put<zvInt32>(p, e, -1);
             put<zvUint64>(p, f.data(p).m_absoluteDataStart + f.node(p, k) + int(offsetof(Node, m_next)), 1);
         },
         "Packfile pointer slot holds bytes no fixup writes"},
        {"a fixup moved off its slot onto the node's other pointer",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)), f.node(p, k) + int(offsetof(Node, m_other))); },
         "Packfile fixup names no pointer slot of its objects"},
        {"a node's next pointer to the first",
         [](const ChainFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)) + 8, f.node(p, 0)); },
         ZV_NULL, ChainFile::N + 1},
        {"a global fixup turned to padding in the middle",
         [](const ChainFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k, offsetof(Node, m_next)), -1); }, ZV_NULL,
         k + 1},
    };
    const std::vector<Row> rows = withTargetsOutside(rowsBefore, rowsAfter);
    // Built with the class that has just the next pointer. Its objects are as large as nodes, so
    // the places used in the rows stay the same.
    ChainFile f(true);
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        checkChangedFile(f, r, [&r](const void* contents) { EXPECT_EQ(chainLength(contents), r.chain) << r.what; });
    }
}

// The loaders' own test of a global fixup, at the edges of the slot's section, of the section index and of the
// target's section: each refusal with its text and the bytes as they were, in place and into a buffer.
TEST(zvBinaryPackfile, TheLoadersTellAGlobalFixupAtTheEdgesOfItsSections)
{
    struct Row
    {
        const char* what;
        /// Writes 'value' into field 0 (slot), 1 (section) or 2 (offset) of node k's next-pointer fixup.
        int field;
        // Gets the slot the entry names in the unchanged file, so that a row can give a value
        // relative to it.
        int (*value)(const char* image, int slot);
        /// Null: the file loads, with a chain of that many nodes.
        const char* text;
        int chain = ChainFile::N;
    };
    const int k = 1200;
    const char* const outside = "Packfile global fixup lies outside its section";
    const char* const targetOutside = "Packfile global fixup target lies outside its section";
    // Static, because the rows' functions cannot capture it.
    static int (*const size)(const char*) = [](const char* image) { return contentsSection(image).getDataSize(); };
    // The slot rows go round the ends of the data: size - 4 leaves half a slot inside, size none.
    // The row that moves the slot onto the id finds 1200 there, not zero, which the loader takes
    // for a slot patched before.
    const Row rows[] = {
        {"a slot running past the end", 0, [](const char* p, int) { return size(p) - 4; }, outside},
        {"a slot at the end", 0, [](const char* p, int) { return size(p); }, outside},
        {"a slot off the pointer grid", 0, [](const char*, int slot) { return slot + 4; }, outside},
        {"a slot before the start", 0, [](const char*, int) { return -8; }, outside},
        {"a slot at the lowest offset", 0, [](const char*, int) { return int(0x80000000u); }, outside},
        {"a slot at the highest offset on the grid", 0, [](const char*, int) { return 0x7FFFFFF8; }, outside},
        {"a slot onto the node's id", 0, [](const char*, int slot) { return slot - int(offsetof(Node, m_next)); },
         "Pointer has already been patched. Corrupt file or loadInPlace called multiple times?"},
        {"a section before the first", 1, [](const char*, int) { return -1; }, outside},
        {"a section past the last", 1,
         [](const char* p, int) { return reinterpret_cast<const zvPackfileHeader*>(p)->m_numSections; }, outside},
        {"a target at the end of its section", 2, [](const char* p, int) { return size(p); }, targetOutside},
        {"a target before the start of its section", 2, [](const char*, int) { return -1; }, targetOutside},
        {"a target in an empty section", 1,
         [](const char* p, int)
         {
             const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(p);
             for (int i = 0; i < h.m_numSections; ++i)
             {
                 // A target offset beyond an empty section is not refused here. The row expects
                 // the file to load with the chain ending at this node, so the slot reads as null
                 // and k + 1 nodes are counted.
                 if (h.getSectionHeader(i)->getDataSize() == 0)
                 {
                     return i;
                 }
             }
             ADD_FAILURE() << "the file has no empty section";
             return 0;
         },
         ZV_NULL, k + 1},
    };
    ChainFile f(true);
    zvTypeInfoRegistry types;
    types.registerTypeInfo(&s_nodeInfo);
    alignas(16) static char out[1 << 17];
    const int need = zvNativePackfileUtils::getRequiredBufferSize(f.bytes.begin(), f.bytes.getSize());
    ASSERT_LE(need, int(sizeof(out)));
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        Image img(f.bytes);
        const int entry = f.fixupOf(img.m_data, k, offsetof(Node, m_next));
        // An entry's words are 4 bytes each, so the field's number times 4 leads to the word to
        // change.
        put<zvInt32>(img.m_data, entry + 4 * r.field, r.value(img.m_data, at<zvInt32>(f.bytes, entry)));
        const std::vector<char> before(img.m_data, img.m_data + img.m_size);
        const char* err = "unset";
        // The buffer load comes first since it leaves the image as it was, which the comparison
        // below confirms before the load in place may write.
        const void* copy = zvNativePackfileUtils::load(img.m_data, img.m_size, out, need, &types, &err);
        EXPECT_STREQ(err, r.text) << r.what;
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
        if (copy != ZV_NULL)
        {
            EXPECT_EQ(chainLength(copy), r.chain) << r.what;
            zvNativePackfileUtils::unload(out, need);
        }
        err = "unset";
        const void* contents = zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &types, &err);
        EXPECT_STREQ(err, r.text) << r.what;
        if (r.text != ZV_NULL)
        {
            EXPECT_EQ(contents, nullptr) << r.what;
            EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
            // Nothing was loaded, so there is no chain to count and nothing to unload.
            continue;
        }
        ASSERT_NE(contents, nullptr) << r.what;
        EXPECT_EQ(chainLength(contents), r.chain) << r.what;
        zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
    }
}

TEST(zvBinaryPackfile, AFinishEntryOutOfPlaceInsideALongRunIsRefusedBeforeAnyWrite)
{
    // Entries naming one class the same way in a row are checked by a test of their place alone: each row
    // breaks one word of an entry in the middle of the run or at its last entry, {place, name section, name
    // offset}.
    struct Row
    {
        // Describes where the entry is led. 'node' picks the entry and 'word' is a byte offset
        // into it: 0 for the place, 4 for the name's section, 8 for the name's offset.
        const char* what;
        int node;
        int word;
        int (*value)(const ChainFile&, const char*, int);
        const char* text;
        /// The node before no longer points at it and the padding after it is zero: eight bytes on, it would
        /// hold a node whose slots all hold what a node may, so that only the finish checks tell its place.
        bool unlinked = false;
    };
    const int k = 1500;
    // The end of the run has rows of its own, as the last entry has no successor to be compared
    // with.
    const int last = ChainFile::N - 1;
    const Row rows[] = {
        {"off the 16-byte grid", k, 0, [](const ChainFile& f, const char* p, int n) { return f.node(p, n) + 8; },
         "Packfile virtual fixup lies outside its section"},
        {"last, off the 16-byte grid", last, 0,
         [](const ChainFile& f, const char* p, int n) { return f.node(p, n) + 4; },
         "Packfile virtual fixup lies outside its section"},
        {"before the section", k, 0, [](const ChainFile&, const char*, int) { return -16; },
         "Packfile virtual fixup lies outside its section"},
        {"at the end of the data", k, 0,
         [](const ChainFile& f, const char* p, int) { return f.data(p).getDataSize(); },
         "Packfile virtual fixup lies outside its section"},
        {"far past the data", k, 0, [](const ChainFile&, const char*, int) { return 0x7FFFFFF0; },
         "Packfile virtual fixup lies outside its section"},
        {"ending past the data", k, 0,
         [](const ChainFile& f, const char* p, int) { return f.data(p).getDataSize() - 16; },
         "Packfile object overruns its section"},
        {"last, ending past the data", last, 0,
         [](const ChainFile& f, const char* p, int) { return f.data(p).getDataSize() - 16; },
         "Packfile object overruns its section"},
        {"its class name in a section past the last", k, 4, [](const ChainFile&, const char*, int) { return 99; },
         "Packfile virtual fixup lies outside its section"},
        {"last, its class name past its section", last, 8, [](const ChainFile&, const char*, int) { return 0x7FFFFFF0; },
         "Packfile class name lies outside its section"},
        {"last and unlinked, off the 16-byte grid", last, 0,
         [](const ChainFile& f, const char* p, int n) { return f.node(p, n) + 8; },
         "Packfile virtual fixup lies outside its section", true},
    };
    static_assert(sizeof(Node) > 16, "a node at 16 bytes before the end overruns it");
    ChainFile f;
    zvTypeInfoRegistry types;
    types.registerTypeInfo(&s_nodeInfo);
    alignas(16) static char out[1 << 17];
    ASSERT_LE(zvNativePackfileUtils::getRequiredBufferSize(f.bytes.begin(), f.bytes.getSize()), int(sizeof(out)));
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        Image img(f.bytes);
        if (r.unlinked)
        {
            // Removes the fixup of the predecessor's next pointer. Otherwise that pointer would
            // lead to a place where no object starts any more, and this would be refused for its
            // own reason.
            put<zvInt32>(img.m_data, f.fixupOf(img.m_data, r.node - 1, offsetof(Node, m_next)), -1);
            // The node will be placed 8 bytes further on, which puts its m_other slot 24 bytes
            // after the old start, in the padding. That word has to be zero to pass as an empty
            // slot.
            put<zvUint64>(img.m_data, f.data(img.m_data).m_absoluteDataStart + f.node(img.m_data, r.node) + 24, 0);
        }
        put<zvInt32>(img.m_data, f.finish(img.m_data, r.node) + r.word, r.value(f, img.m_data, r.node));
        const std::vector<char> before(img.m_data, img.m_data + img.m_size);
        // The counter is not reset for each row; a refused load simply must not have raised it.
        const int finished = s_finished;
        const char* err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err), ZV_FAILURE)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::load(img.m_data, img.m_size, out, int(sizeof(out)), &types, &err), nullptr)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &types, &err), nullptr) << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
        err = ZV_NULL;
        EXPECT_EQ(zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &f.records, &types, &err),
                  nullptr)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        EXPECT_EQ(std::memcmp(before.data(), img.m_data, before.size()), 0) << r.what;
        err = ZV_NULL;
        // The static buffer may still hold the header of an earlier load. Cleared here, the check
        // of the magic below speaks for this call alone.
        std::memset(out, 0, sizeof(zvNativePackfileUtils::BufferHeader));
        EXPECT_EQ(zvNativePackfileUtils::verifyAndLoad(img.m_data, img.m_size, out, int(sizeof(out)), &f.records,
                                                       &types, &err),
                  nullptr)
            << r.what;
        EXPECT_STREQ(err, r.text) << r.what;
        // Covers the four loads above at once: none may have finished a node before it found the
        // fault.
        EXPECT_EQ(s_finished, finished) << r.what;
        // Whatever it wrote there first, the buffer holds no loaded objects.
        EXPECT_NE(reinterpret_cast<const zvNativePackfileUtils::BufferHeader*>(out)->m_magic,
                  zvNativePackfileUtils::BUFFER_MAGIC)
            << r.what;
    }

    // A type that claims more bytes than the class record: the last node, which fits by the record, overruns
    // the data by its type's size. The verified load in place must refuse it as the load in place does.
    const zvTypeInfo bigNodeInfo("CpNode", "!CpNode", finishNode, cleanupNode, ZV_NULL, int(sizeof(Node)) + 40);
    zvTypeInfoRegistry bigTypes;
    bigTypes.registerTypeInfo(&bigNodeInfo);
    Image img(f.bytes);
    // Makes sure of the premise: with 40 more bytes the last node really ends behind the data, so
    // the refusals below are about the type's size.
    ASSERT_GT(f.node(img.m_data, last) + int(sizeof(Node)) + 40, f.data(img.m_data).getDataSize());
    const int finished = s_finished;
    const char* err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &bigTypes, &err), nullptr);
    EXPECT_STREQ(err, "Packfile object overruns its section");
    err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::verifyAndLoadInPlace(img.m_data, img.m_size, &f.records, &bigTypes, &err),
              nullptr);
    EXPECT_STREQ(err, "Packfile object overruns its section");
    err = ZV_NULL;
    EXPECT_EQ(zvNativePackfileUtils::verifyAndLoad(img.m_data, img.m_size, out, int(sizeof(out)), &f.records,
                                                   &bigTypes, &err),
              nullptr);
    EXPECT_STREQ(err, "Packfile object overruns its section");
    // One image served all three loads, so each of them had to leave it as it was saved.
    EXPECT_EQ(std::memcmp(f.bytes.begin(), img.m_data, size_t(img.m_size)), 0);
    EXPECT_EQ(s_finished, finished);
}

namespace
{
    /// A packfile of a list holding 2,000 nodes by pointer, the list's storage one run of slots.
    struct ListFile
    {
        static const int N = 2000;
        // Laid out as the library stores an array: the data pointer, the size, then a word for
        // capacity and flags.
        struct List
        {
            Node** m_data;
            zvInt32 m_size;
            zvInt32 m_capacityAndFlags;
        };
        // The member list names the node class, which is why 'classes' is declared before 'list'.
        ListFile()
            : list{"CpList",
                   int(sizeof(List)),
                   {member("nodes", M::TYPE_ARRAY, M::TYPE_POINTER, offsetof(List, m_data), &classes.node.m_class)}},
              nodes(static_cast<size_t>(N)), pointers(static_cast<size_t>(N))
        {
            records.registerClass(&classes.node.m_class);
            records.registerClass(&list.m_class);
            for (int i = 0; i < N; ++i)
            {
                // The nodes point nowhere, so the global fixups that matter in this file are those
                // of the list's elements.
                nodes[size_t(i)] = Node{i, ZV_NULL, ZV_NULL};
                pointers[size_t(i)] = &nodes[size_t(i)];
            }
            // The capacity equals the size and the top bit is set, which is the form the verifier
            // accepts; a capacity without the bit that differs from the size is refused in the
            // test of the single faults.
            root = List{pointers.data(), N, N | int(0x80000000u)};
            EXPECT_EQ(saveWithoutMetadata(bytes, &root, list.m_class), ZV_SUCCESS);
        }
        const zvPackfileSectionHeader& data(const char* image) const { return contentsSection(image); }
        /// The section offset of element k: the list's storage is the target of the file's one local fixup.
        int element(const char* image, int k) const
        {
            // The second word of the first local fixup is the offset of the storage. An element is
            // an 8-byte pointer, so element 3 lies 24 bytes after it.
            const zvPackfileSectionHeader& s = data(image);
            return at<zvInt32>(bytes, s.m_absoluteDataStart + s.m_localFixupsOffset + 4) + 8 * k;
        }
        /// The image offset of the global fixup of element k.
        int fixupOf(const char* image, int k) const
        {
            // The element's offset comes from the saved bytes as well, so rows can call this
            // repeatedly while they change the image.
            const int e = globalFixupOf(bytes, image, element(image, k));
            if (e < 0)
            {
                ADD_FAILURE() << "element " << k << " has no fixup";
                return 0;
            }
            return e;
        }

        Classes classes;
        TestClass list;
        std::vector<Node> nodes;
        std::vector<Node*> pointers;
        List root;
        zvDynamicClassNameRegistry records;
        zvArrayStreamWriter::ByteArray bytes;
    };
} // namespace

TEST(zvBinaryPackfile, AFaultInsideALongArrayOfPointersIsRefusedWithItsOwnText)
{
    struct Row
    {
        const char* what;
        void (*corrupt)(const ListFile&, char*);
        /// Null: the file stays valid.
        const char* text;
    };
    const int k = 1500;
    const Row rows[] = {
        {"an element leading into the middle of a node",
         [](const ListFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k) + 8, at<zvInt32>(f.bytes, f.fixupOf(p, k) + 8) + 16); },
         "Packfile pointer does not lead to an object"},
        {"an element leading off the grid objects start on",
         [](const ListFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k) + 8, at<zvInt32>(f.bytes, f.fixupOf(p, k) + 8) + 8); },
         "Packfile pointer does not lead to an object"},
        {"an element leading past the end of the section",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 8, 0x7FFFFF00); },
         "Packfile fixup target lies outside its section"},
        {"an element leading onto the grid at the end of the section",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 8, (f.data(p).getDataSize() + 15) & ~15); },
         "Packfile fixup target lies outside its section"},
        {"an element leading onto the grid before the start of the section",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 8, -16); },
         "Packfile fixup target lies outside its section"},
        {"an element leading to the lowest offset",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 8, zvInt32(0x80000000u)); },
         "Packfile fixup target lies outside its section"},
        {"an element leading into a section past the last",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 4, 99); },
         "Packfile global fixup lies outside its section"},
        {"the first element leading into section -1",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, 0) + 4, -1); },
         "Packfile global fixup lies outside its section"},
        {"element k leading into section -1",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k) + 4, -1); },
         "Packfile global fixup lies outside its section"},
        {"an element leading to the list",
         [](const ListFile& f, char* p)
         {
             // The contents object is the list itself: a real object start, but of the list's
             // class and not the node's.
             put<zvInt32>(p, f.fixupOf(p, k) + 8,
                          reinterpret_cast<const zvPackfileHeader*>(p)->m_contentsSectionOffset);
         },
         "Packfile pointer leads to an object of another class"},
        {"an element holding bytes beside its fixup",
         [](const ListFile& f, char* p)
         { put<zvUint64>(p, f.data(p).m_absoluteDataStart + f.element(p, k), 0x4141414141414141ull); },
         "Packfile pointer slot holds bytes no fixup writes"},
        {"an element after one without a fixup holding bytes",
         [](const ListFile& f, char* p)
         {
             // Element k loses its fixup and reads as null, which is allowed. The fault is in the
             // element after it, which holds bytes although its fixup is still there.
             put<zvInt32>(p, f.fixupOf(p, k), -1);
             put<zvUint64>(p, f.data(p).m_absoluteDataStart + f.element(p, k + 1), 0x4141414141414141ull);
         },
         "Packfile pointer slot holds bytes no fixup writes"},
        {"a fixup moved into the middle of its element",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k), f.element(p, k) + 4); },
         "Packfile fixup names no pointer slot of its objects"},
        {"a fixup moved into the middle of its element and a later element leading into a node",
         [](const ListFile& f, char* p)
         {
             // Two faults in one file. The expected text is that of the later element, so a bad
             // target is reported ahead of a fixup that names no slot.
             put<zvInt32>(p, f.fixupOf(p, k + 10) + 8, at<zvInt32>(f.bytes, f.fixupOf(p, k + 10) + 8) + 16);
             put<zvInt32>(p, f.fixupOf(p, k), f.element(p, k) + 4);
         },
         "Packfile pointer does not lead to an object"},
        {"an element leading to the first node",
         [](const ListFile& f, char* p)
         { put<zvInt32>(p, f.fixupOf(p, k) + 8, at<zvInt32>(f.bytes, f.fixupOf(p, 0) + 8)); },
         ZV_NULL},
        {"two elements' fixups swapped",
         [](const ListFile& f, char* p)
         {
             // The entries keep their slots and targets and just change places in the table, so
             // the same elements get the same nodes.
             char entry[12];
             std::memcpy(entry, p + f.fixupOf(p, k), 12);
             std::memcpy(p + f.fixupOf(p, k), p + f.fixupOf(p, k + 1), 12);
             std::memcpy(p + f.fixupOf(p, k + 1), entry, 12);
         },
         ZV_NULL},
        {"an element's fixup turned to padding",
         [](const ListFile& f, char* p) { put<zvInt32>(p, f.fixupOf(p, k), -1); }, ZV_NULL},
        {"the last element holding bytes, it and the one before past the table's last fixup",
         [](const ListFile& f, char* p)
         {
             // With both fixups gone the last two elements lie behind the last slot the table
             // names. The walk has to go on to the end of the array to find the bytes.
             put<zvInt32>(p, f.fixupOf(p, ListFile::N - 1), -1);
             put<zvInt32>(p, f.fixupOf(p, ListFile::N - 2), -1);
             put<zvUint64>(p, f.data(p).m_absoluteDataStart + f.element(p, ListFile::N - 1), 0x4141414141414141ull);
         },
         "Packfile pointer slot holds bytes no fixup writes"},
    };
    ListFile f;
    zvTest::MessageCapture cap;
    for (const Row& r : rows)
    {
        // For the valid rows the comparisons inside checkChangedFile() are enough, so nothing more
        // is looked at in the contents.
        checkChangedFile(f, r, [](const void*) {});
    }
}

namespace
{
    /// What load() gives with the heap refusing its block number 'refuse', its messages held back;
    /// 'pastTheEnd' says it asked for no more blocks than that.
    template <typename F> void* loadRefusingBlock(int refuse, bool& pastTheEnd, F&& load)
    {
        // Passes requests on to the heap that is current now, except for the one it refuses.
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        void* contents;
        {
            // Built before the refusing heap is put in place and destroyed after it is gone, so
            // the heap is back to normal when the capture ends.
            zvTest::MessageCapture cap;
            zvTest::ScopedHeap scope(refusing);
            contents = load();
        }
        // Blocks are numbered from 0. A load that asked for five blocks used the numbers 0 to 4,
        // so with refuse = 5 the count 5 <= 5 says nothing was refused, and the caller's loop can
        // stop.
        pastTheEnd = refusing.m_count <= refuse;
        return contents;
    }
} // namespace

TEST(zvBinaryPackfile, VerifyingPassRefusedABlockSucceedsOrSaysSo)
{
    // Each block the verifier asks for is refused in turn, with the finish table in place order and
    // out of it (which sorts a list of the objects).
    AllFile f;
    Image inOrder(f.bytes);
    Image swapped(f.bytes);
    swapFirstAndLastFinish(f, swapped);
    int refusals = 0;
    for (const Image* image : {&inOrder, &swapped})
    {
        const Image& img = *image;
        bool refusedPastTheEnd = false;
        // Tries block 0, 1, 2 and so on until a run asks for no more blocks than that. The number
        // of blocks need not be known, and the last round is a run without a refusal.
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = refuse;
            const char* err = "unset";
            zvResult result;
            {
                zvTest::ScopedHeap scope(refusing);
                result = zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err);
            }
            refusedPastTheEnd = refusing.m_count <= refuse;
            // A failure is allowed only if a block was in fact refused; the round without a
            // refusal has to succeed.
            EXPECT_TRUE(result == ZV_SUCCESS || !refusedPastTheEnd) << err;
            // A refused block need not mean failure, because the verifier may manage without it.
            // If it does fail, the text has to say why.
            if (result != ZV_SUCCESS)
            {
                EXPECT_STREQ(err, "Out of memory verifying the packfile") << refuse;
                refusals++;
            }
        }
        // The fused loads, in place, into a buffer and into a resource: loaded, or refused for memory
        // with the bytes unchanged.
        enum Form
        {
            IN_PLACE,
            BUFFER,
            RESOURCE
        };
        for (const Form form : {IN_PLACE, BUFFER, RESOURCE})
        {
            refusedPastTheEnd = false;
            for (int refuse = 0; !refusedPastTheEnd; ++refuse)
            {
                // Built outside the refusing heap and anew for each round, as a successful load in
                // place has patched the last one.
                Image fused(f.bytes);
                std::memcpy(fused.m_data, img.m_data, size_t(img.m_size));
                const int need = zvNativePackfileUtils::getRequiredBufferSize(fused.m_data, fused.m_size);
                alignas(16) static char out[1 << 16];
                ASSERT_LE(need, int(sizeof(out)));
                const char* err = "unset";
                zvResource* resource = ZV_NULL;
                void* contents = loadRefusingBlock(
                    refuse, refusedPastTheEnd,
                    [&]() -> void*
                    {
                        switch (form)
                        {
                        case IN_PLACE:
                            return zvNativePackfileUtils::verifyAndLoadInPlace(fused.m_data, fused.m_size, &f.records,
                                                                               ZV_NULL, &err);
                        case BUFFER:
                            return zvNativePackfileUtils::verifyAndLoad(fused.m_data, fused.m_size, out, need,
                                                                        &f.records, ZV_NULL, &err);
                        case RESOURCE:
                            // The resource is kept in a variable of its own as well, because the
                            // contents are later asked of it; the return value just tells whether
                            // there is one.
                            resource = zvNativePackfileUtils::verifyAndLoadIntoResource(fused.m_data, fused.m_size,
                                                                                        &f.records, ZV_NULL, &err);
                            return resource;
                        }
                        // The three cases return; this gives the function a value on the remaining
                        // path.
                        return ZV_NULL;
                    });
                EXPECT_TRUE(contents != nullptr || !refusedPastTheEnd) << form << " " << err;
                // A successful load in place is the one case that may change the bytes. The others
                // read from the image or were refused.
                if (form != IN_PLACE || contents == nullptr)
                {
                    EXPECT_EQ(std::memcmp(fused.m_data, img.m_data, size_t(img.m_size)), 0) << form << " " << refuse;
                }
                if (contents == nullptr)
                {
                    // Two texts are possible, as the block may be refused while checking or while
                    // loading.
                    EXPECT_TRUE(std::strcmp(err, "Out of memory verifying the packfile") == 0 ||
                                std::strcmp(err, "Out of memory loading the packfile") == 0)
                        << form << " " << refuse << " " << err;
                    refusals++;
                    continue;
                }
                EXPECT_EQ(err, nullptr) << form << " " << refuse;
                if (form == IN_PLACE)
                {
                    EXPECT_TRUE(staysInside(fused, *static_cast<const All*>(contents))) << refuse;
                    zvNativePackfileUtils::unloadInPlace(fused.m_data, fused.m_size);
                    continue;
                }
                // In the buffer form the returned pointer is the object; in the resource form it
                // is the resource, which has to be asked for the object.
                const All* a =
                    static_cast<const All*>(form == BUFFER ? contents : resource->getContentsPointer(ZV_NULL, ZV_NULL));
                ASSERT_NE(a, nullptr) << form << " " << refuse;
                EXPECT_STREQ(a->m_cstr, f.fixture.obj.m_cstr) << form << " " << refuse;
                EXPECT_EQ(a->m_node->m_next->m_next->m_next, a->m_node) << form << " " << refuse;
                if (form == BUFFER)
                {
                    zvNativePackfileUtils::unload(out, need);
                }
                else
                {
                    resource->removeReference();
                }
            }
        }
    }
    // Without a single refusal the loops above would have tested nothing but ordinary loads.
    EXPECT_GT(refusals, 0);
}

namespace
{
    int s_postFinished = 0;
    // Called by way of the attribute below. It is counted apart from the finishes so that the
    // tests can see that both happened for each node.
    void postFinishNode(void*)
    {
        ++s_postFinished;
    }
    // The attribute holds the function as a plain pointer, hence the cast.
    const zvPostFinishAttribute s_postFinishAttr = {reinterpret_cast<void*>(&postFinishNode)};
    // One entry: the attribute's name, and the value with the class that describes it. The const
    // is cast away because the variant takes a plain pointer; the value itself is not meant to
    // change.
    const zvCustomAttributesAttribute s_postFinishAttrs[] = {
        {"zv.PostFinish", {const_cast<zvPostFinishAttribute*>(&s_postFinishAttr), &zvPostFinishAttributeClass}}};
    const zvCustomAttributes s_postFinishAttributes = {s_postFinishAttrs, 1};
    const zvTypeInfo s_lrNodeInfo("LrNode", "!LrNode", finishNode, cleanupNode, ZV_NULL, int(sizeof(Node)));

    /// Three nodes written as "LrNode", whose record in the built-in registry keeps "id" out of files and
    /// asks for post-finish work.
    struct IgnoredAndPostFinishFile
    {
        IgnoredAndPostFinishFile()
        {
            // Both class records point at themselves through the next and other members. These
            // addresses exist only now, so members() leaves them empty.
            for (TestClass* c : {&written, &builtin})
            {
                c->m_members[1].m_class = c->m_members[2].m_class = &c->m_class;
            }
            // Set in the built-in record alone. The file is written by the other record and does
            // hold the ids 100 to 102, so a zero id after a load shows that the load cleared it.
            builtin.m_members[0].setFlags(zvClassMember::SERIALIZE_IGNORED);
            builtin.m_class.m_attributes = &s_postFinishAttributes;
            // The registries are process-wide, so new ones are installed for the life of this
            // fixture and its registrations do not reach other tests.
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
            // Both records share the name "LrNode", which is how a file written with one is
            // matched to the flags and attributes of the other.
            zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(&builtin.m_class);
            g.registry.registerTypeInfo(&s_lrNodeInfo);
            zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            zvBinaryPackfileWriter writer(options);
            // Saved with default options, unlike the other files here, which turn the class
            // metadata off.
            writer.setContents(&g.nodes[0], written.m_class);
            EXPECT_EQ(writer.save(&stream, options), ZV_SUCCESS);
        }
        // Takes the built-in registry down first and then the others, so the class record it was
        // given is out of use before the members of this object go.
        ~IgnoredAndPostFinishFile()
        {
            zvBuiltinTypeRegistry::replaceInstance(ZV_NULL);
            zvDefaultClassNameRegistry::replaceInstance(ZV_NULL);
            zvTypeInfoRegistry::replaceInstance(ZV_NULL);
            zvVtableClassRegistry::replaceInstance(ZV_NULL);
        }
        IgnoredAndPostFinishFile(const IgnoredAndPostFinishFile&) = delete;
        IgnoredAndPostFinishFile& operator=(const IgnoredAndPostFinishFile&) = delete;

        // Static so that the initialisers of the two records can call it before the object is
        // complete. Each gets a vector of its own, as the flags are changed in one of them.
        static std::vector<zvClassMember> members()
        {
            using M = zvClassMember;
            return {member("id", M::TYPE_INT32, M::TYPE_VOID, offsetof(Node, m_id)),
                    member("next", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Node, m_next)),
                    member("other", M::TYPE_POINTER, M::TYPE_STRUCT, offsetof(Node, m_other))};
        }

        Graph g;
        TestClass written{"LrNode", int(sizeof(Node)), members()};
        TestClass builtin{"LrNode", int(sizeof(Node)), members()};
        zvArrayStreamWriter::ByteArray bytes;
    };
} // namespace

TEST(zvBinaryPackfile, ALoadRefusedABlockFinishesEverythingOrLeavesTheBytes)
{
    // Each block a load asks for is refused in turn, in place and into a buffer.
    IgnoredAndPostFinishFile f;
    alignas(16) static char out[4096];
    for (const bool inPlace : {true, false})
    {
        bool refusedPastTheEnd = false;
        int refusals = 0;
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            Image img(f.bytes);
            const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
            ASSERT_LE(need, int(sizeof(out)));
            s_finished = s_postFinished = 0;
            const char* err = "unset";
            // The snapshot values and the required size are settled before this call, so the
            // blocks being counted are those of the load alone.
            void* contents = loadRefusingBlock(
                refuse, refusedPastTheEnd,
                [&]
                {
                    return inPlace
                               ? zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &f.g.registry, &err)
                               : zvNativePackfileUtils::load(img.m_data, img.m_size, out, need, &f.g.registry, &err);
                });
            if (contents == nullptr)
            {
                EXPECT_STREQ(err, "Out of memory loading the packfile") << refuse;
                // A refusal has to come before the first write; the bytes must equal those of the
                // file and can be loaded again.
                EXPECT_EQ(std::memcmp(img.m_data, f.bytes.begin(), size_t(f.bytes.getSize())), 0) << refuse;
                EXPECT_EQ(s_finished, 0) << refuse;
                // Neither kind of callback may have run, since nothing would undo its work for a
                // load that returns null.
                EXPECT_EQ(s_postFinished, 0) << refuse;
                refusals++;
                continue;
            }
            EXPECT_EQ(err, nullptr) << refuse;
            // A load that succeeds is complete even if a block was refused on the way: no node may
            // be left out of either count.
            EXPECT_EQ(s_finished, 3) << refuse;
            EXPECT_EQ(s_postFinished, 3) << refuse;
            const Node* n = static_cast<const Node*>(contents);
            // Three steps along the cycle visit each node once.
            for (int i = 0; i < 3; ++i, n = n->m_next)
            {
                ASSERT_NE(n, nullptr) << refuse;
                EXPECT_EQ(n->m_id, 0) << "an ignored member is cleared, refusal " << refuse;
            }
            if (inPlace)
            {
                zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
            }
            else
            {
                zvNativePackfileUtils::unload(out, need);
            }
        }
        // Makes sure that the load did ask for blocks and that some refusal was fatal to it.
        EXPECT_GT(refusals, 0) << inPlace;
    }
}

TEST(zvBinaryPackfile, ALoadOfClassesInTurnRefusedABlockFinishesEverythingOrLeavesTheBytes)
{
    // Links and the post-finish nodes they hold, named in turn: the room for the post-finish list counts every
    // node, however the names alternate, so that finishing never asks the heap for a block. In each of the four
    // forms; a refused block of the verified loads' walk that checks and patches at once sends the load to the
    // checks one after the other.
    IgnoredAndPostFinishFile f;
    const int n = 12;
    // The nodes held by the links are of the class with the post-finish attribute, and the links
    // are not, so entries with and without that work alternate.
    LinkChain chain(f.written.m_class, n);
    zvArrayStreamWriter::ByteArray bytes;
    ASSERT_EQ(saveWithoutMetadata(bytes, chain.links.data(), chain.link.m_class), ZV_SUCCESS);
    zvTypeInfoRegistry types;
    types.registerTypeInfo(&s_lrNodeInfo);
    types.registerTypeInfo(&s_linkInfo);
    zvDynamicClassNameRegistry records;
    // The record written with, not the built-in one: the verifier's check needs the layout the
    // file was saved by.
    records.registerClass(&f.written.m_class);
    records.registerClass(&chain.link.m_class);
    alignas(16) static char out[8192];
    for (int form = 0; form < 4; ++form)
    {
        bool refusedPastTheEnd = false;
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            Image img(bytes);
            const int need = zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size);
            ASSERT_LE(need, int(sizeof(out)));
            s_finished = s_postFinished = s_linksFinished = 0;
            const char* err = "unset";
            void* contents = loadRefusingBlock(refuse, refusedPastTheEnd,
                                               [&] { return loadInForm(form, img, out, need, records, types, err); });
            if (contents == nullptr)
            {
                ASSERT_NE(err, nullptr) << form << " " << refuse;
                // The verified forms may run out while checking, the others while loading; both
                // texts are accepted for either.
                EXPECT_TRUE(std::strcmp(err, "Out of memory loading the packfile") == 0 ||
                            std::strcmp(err, "Out of memory verifying the packfile") == 0)
                    << err << ", form " << form << ", refusal " << refuse;
                EXPECT_EQ(std::memcmp(img.m_data, bytes.begin(), size_t(bytes.getSize())), 0) << form << " " << refuse;
                // The three counters are added up, since the expectation is the same for each:
                // nothing was called.
                EXPECT_EQ(s_finished + s_linksFinished + s_postFinished, 0) << form << " " << refuse;
                continue;
            }
            EXPECT_EQ(err, nullptr) << form << " " << refuse;
            EXPECT_EQ(s_linksFinished, n) << form << " " << refuse;
            EXPECT_EQ(s_finished, n) << form << " " << refuse;
            // One post-finish call per node. A list with too little room for alternating names
            // would lose some of them.
            EXPECT_EQ(s_postFinished, n) << form << " " << refuse;
            if (form < 2)
            {
                zvNativePackfileUtils::unloadInPlace(img.m_data, img.m_size);
            }
            else
            {
                zvNativePackfileUtils::unload(out, need);
            }
        }
    }
}

TEST(zvBinaryPackfile, AResourceRefusedABlockIsNullWithEveryFinishedObjectCleanedUp)
{
    IgnoredAndPostFinishFile f;
    bool refusedPastTheEnd = false;
    int refusals = 0;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        s_finished = s_cleaned = 0;
        // Written out instead of using loadRefusingBlock(), as the result is a resource.
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResource* res;
        {
            zvTest::MessageCapture cap;
            zvTest::ScopedHeap scope(refusing);
            res = zvNativePackfileUtils::loadIntoResource(f.bytes.begin(), f.bytes.getSize(), &f.g.registry);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        if (res == nullptr)
        {
            // The resource may be refused after its objects were finished. Whatever was finished
            // must then have been cleaned up, be it three nodes or none.
            EXPECT_EQ(s_cleaned, s_finished) << refuse;
            refusals++;
            continue;
        }
        EXPECT_EQ(s_finished, 3) << refuse;
        EXPECT_NE(res->getContentsPointer(ZV_NULL, ZV_NULL), nullptr) << refuse;
        res->removeReference();
        // The last reference is gone, so the resource has destroyed its objects; the count before
        // it would still be zero.
        EXPECT_EQ(s_cleaned, 3) << refuse;
    }
    EXPECT_GT(refusals, 0);
}

TEST(zvBinaryPackfile, AClassNameTheLoadRewritesIsRefused)
{
    // The last node's class name lies in the file's own data and reads "LrNodeX" until finishing the middle
    // node clears its ignored id, then "LrNode"; a name under a patched slot could likewise lose its
    // terminator. Names the load writes are refused before anything is written.
    IgnoredAndPostFinishFile f;
    alignas(16) static char out[4096];
    const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(f.bytes.begin());
    const int dataSection = h.m_contentsSectionIndex;
    const zvPackfileSectionHeader& s = *h.getSectionHeader(dataSection);
    // The places of the real finish entries in the file, in table order, so the third can be given
    // another class name.
    std::vector<int> entries;
    for (int e = s.m_virtualFixupsOffset; e < s.m_exportsOffset; e += 12)
    {
        if (at<zvInt32>(f.bytes, s.m_absoluteDataStart + e) != -1)
        {
            entries.push_back(s.m_absoluteDataStart + e);
        }
    }
    ASSERT_EQ(entries.size(), 3u);
    // The section offset of the second node, whose id is its first member and is cleared when it
    // is finished.
    const int middle = at<zvInt32>(f.bytes, entries[1]);
    // The name is written into the last 6 bytes before the middle node, so these must be padding
    // and not a member of the first one.
    ASSERT_GE(middle - at<zvInt32>(f.bytes, entries[0]), 32) << "room for the name after the first node";
    Image img(f.bytes);
    // The text ends exactly where the middle node begins, so its next character is the first byte
    // of that node's id.
    std::memcpy(img.m_data + s.m_absoluteDataStart + middle - 6, "LrNode", 6);
    // On a little-endian host the id becomes the bytes 'X', 0, 0, 0, which completes the string
    // "LrNodeX". Once the id is cleared, the first zero comes right after "LrNode".
    put<zvInt32>(img.m_data, s.m_absoluteDataStart + middle, 'X');
    put<zvInt32>(img.m_data, entries[2] + 4, dataSection);
    // Together with the section above, this leads the last entry's class name to the text just
    // written.
    put<zvInt32>(img.m_data, entries[2] + 8, middle - 6);
    const std::vector<char> before(img.m_data, img.m_data + img.m_size);
    // The size query refuses as well, so a caller that asks for a size first stops before it has
    // allocated anything.
    EXPECT_EQ(zvNativePackfileUtils::getRequiredBufferSize(img.m_data, img.m_size), -1);
    for (const bool inPlace : {true, false})
    {
        s_finished = s_postFinished = 0;
        const char* err = nullptr;
        zvTest::MessageCapture cap;
        void* contents =
            inPlace ? zvNativePackfileUtils::loadInPlace(img.m_data, img.m_size, &f.g.registry, &err)
                    : zvNativePackfileUtils::load(img.m_data, img.m_size, out, int(sizeof(out)), &f.g.registry, &err);
        EXPECT_EQ(contents, nullptr) << inPlace;
        EXPECT_STREQ(err, "Packfile class name lies in a section the load writes") << inPlace;
        EXPECT_EQ(std::memcmp(img.m_data, before.data(), before.size()), 0) << inPlace;
        EXPECT_EQ(s_finished, 0) << inPlace;
        EXPECT_EQ(s_postFinished, 0) << inPlace;
    }
    const char* err = nullptr;
    // No class records are given: the place of the name is refused before a record would be
    // needed.
    EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, ZV_NULL, &err), ZV_FAILURE);
    EXPECT_STREQ(err, "Packfile class name lies in a section the load writes");
}

// Each object the finish table places, a run of one class's objects among them, is marked finished over all
// of its bytes: a string whose text starts inside any of them is refused.
TEST(zvBinaryPackfile, AStringInsideAnyFinishedObjectIsRefused)
{
    AllFile f;
    const zvPackfileSectionHeader& s = f.data(f.bytes.begin());
    // Each object's start and size, by the class its entry names.
    std::vector<int> starts;
    // Parallel to 'starts': the same index in both lists is the same object.
    std::vector<int> sizes;
    for (int pos = s.m_virtualFixupsOffset; pos < s.m_exportsOffset; pos += 12)
    {
        const zvInt32 src = at<zvInt32>(f.bytes, s.m_absoluteDataStart + pos);
        if (src != -1)
        {
            // An entry's second word is the section of its class name and the third the offset in
            // it, so the name is read the way the loader would.
            const zvPackfileSectionHeader& names =
                *f.header().getSectionHeader(at<zvInt32>(f.bytes, s.m_absoluteDataStart + pos + 4));
            const char* name = f.bytes.begin() + names.m_absoluteDataStart +
                               at<zvInt32>(f.bytes, s.m_absoluteDataStart + pos + 8);
            const zvClass* klass = f.records.getClassByName(name);
            ASSERT_NE(klass, nullptr) << name;
            starts.push_back(src);
            sizes.push_back(klass->getObjectSize());
        }
    }
    // The contents object and several nodes, enough for a run of one class to be among them.
    ASSERT_GE(starts.size(), 4u);
    zvTest::MessageCapture cap;
    for (size_t k = 0; k < starts.size(); ++k)
    {
        // Its first bytes and the start of the last word it covers.
        for (int into : {0, 4, (sizes[k] - 1) & ~7})
        {
            Image img(f.bytes);
            // Leads the contents object's string into the object under test. The offsets used are
            // 0, 4 and the object's last 8-byte word: a size of 24 gives 23 & ~7 = 16.
            put<zvInt32>(img.m_data, f.fixupOf(img.m_data, offsetof(All, m_cstr), false) + 4, starts[k] + into);
            const char* err = ZV_NULL;
            EXPECT_EQ(zvNativePackfileUtils::verifyPackfile(img.m_data, img.m_size, &f.records, &err), ZV_FAILURE)
                << "object " << k << " +" << into;
            EXPECT_STREQ(err, "Packfile string or array runs into a finished object") << "object " << k << " +" << into;
        }
    }
}

namespace
{
    /// The blocks the holding nodes' finishes took, by node; a refused one leaves its node without.
    std::map<const void*, void*> s_held;
    // Takes a block as a real finish might, so a refusal can hit the middle of the finishing. The
    // call is counted even when the block is refused.
    void finishHoldingNode(void* object, int)
    {
        ++s_finished;
        // A refused block leaves no entry in the map, which is how the clean-up knows that there
        // is nothing to free for this node.
        if (void* block = zvMemoryRouter::getInstance().heap().allocateBlock(32))
        {
            s_held[object] = block;
        }
    }
    // Frees a block if the node has one and removes the entry, so a second clean-up of the same
    // node would free nothing twice.
    void cleanupHoldingNode(void* object)
    {
        ++s_cleaned;
        const auto it = s_held.find(object);
        if (it != s_held.end())
        {
            zvMemoryRouter::getInstance().heap().freeBlock(it->second, 32);
            s_held.erase(it);
        }
    }
    // Has the same class name as the plain node info, so files saved by Graph can be loaded with
    // either, depending on the registry that is passed.
    const zvTypeInfo s_holdingNodeInfo("CpNode", "!CpNode", finishHoldingNode, cleanupHoldingNode, ZV_NULL,
                                       int(sizeof(Node)));
} // namespace

// Nodes whose finishes take a block each, loaded in place, into a buffer or into a resource under each heap request
// refused in turn: the graph whole, or null and said with every finished node cleaned up, a buffer holding none and
// bytes loaded in place left with nothing to unload.
TEST(zvBinaryPackfile, ALoadWhoseFinishIsRefusedABlockIsTakenBackWhole)
{
    Graph g;
    zvArrayStreamWriter::ByteArray b;
    ASSERT_EQ(g.save(b), ZV_SUCCESS);
    zvTypeInfoRegistry holding;
    holding.registerTypeInfo(&s_holdingNodeInfo);
    zvDynamicClassNameRegistry records;
    records.registerClass(&g.classes.node.m_class);
    // Asked once and outside the refusals, so that the query's own requests do not count.
    const int need = zvNativePackfileUtils::getRequiredBufferSize(b.begin(), b.getSize());
    alignas(16) static char out[4096];
    ASSERT_LE(need, int(sizeof(out)));
    enum Form
    {
        IN_PLACE,
        VERIFIED_IN_PLACE,
        BUFFER,
        VERIFIED_BUFFER,
        RESOURCE,
        VERIFIED_RESOURCE
    };
    for (const Form form : {IN_PLACE, VERIFIED_IN_PLACE, BUFFER, VERIFIED_BUFFER, RESOURCE, VERIFIED_RESOURCE})
    {
        // Adds the form to each failure below, including those reported from inside the callbacks.
        SCOPED_TRACE(::testing::Message() << "form " << int(form));
        void* contents = nullptr;
        zvResource* res = nullptr;
        const char* err = "unset";
        int refusedFinishes = 0;
        // A pointer, because every round needs a new image and an Image cannot simply be assigned.
        std::unique_ptr<Image> img;
        const bool inPlace = form == IN_PLACE || form == VERIFIED_IN_PLACE;
        // Takes three functions: one that prepares a round, the load itself, and the checks with
        // the messages the load gave. It returns the number of refusals.
        const int refused = zvTest::underEachRefusal(
            [&]
            {
                s_finished = s_cleaned = 0;
                err = "unset";
                img = std::make_unique<Image>(b);
            },
            [&]
            {
                switch (form)
                {
                case IN_PLACE:
                    contents = zvNativePackfileUtils::loadInPlace(img->m_data, img->m_size, &holding, &err);
                    break;
                case VERIFIED_IN_PLACE:
                    contents =
                        zvNativePackfileUtils::verifyAndLoadInPlace(img->m_data, img->m_size, &records, &holding, &err);
                    break;
                case BUFFER:
                    contents = zvNativePackfileUtils::load(b.begin(), b.getSize(), out, need, &holding, &err);
                    break;
                case VERIFIED_BUFFER:
                    contents = zvNativePackfileUtils::verifyAndLoad(b.begin(), b.getSize(), out, need, &records,
                                                                    &holding, &err);
                    break;
                case RESOURCE:
                    // The one form without an error text, which is why the check of the text below
                    // leaves it out.
                    res = zvNativePackfileUtils::loadIntoResource(b.begin(), b.getSize(), &holding);
                    break;
                case VERIFIED_RESOURCE:
                    res = zvNativePackfileUtils::verifyAndLoadIntoResource(b.begin(), b.getSize(), &records, &holding,
                                                                           &err);
                    break;
                }
            },
            [&](bool, const zvTest::MessageCapture& messages)
            {
                const bool intoResource = form == RESOURCE || form == VERIFIED_RESOURCE;
                if (intoResource)
                {
                    // From here on the checks can treat all forms alike: null contents mean that
                    // the load failed.
                    contents = res != nullptr ? res->getContentsPointer(ZV_NULL, ZV_NULL) : nullptr;
                }
                if (contents != nullptr)
                {
                    Graph::expectCycle(static_cast<const Node*>(contents));
                    EXPECT_EQ(s_finished, 3);
                    // A load that reports success has finished each node with its block; one node
                    // without would have to be a failure.
                    EXPECT_EQ(s_held.size(), 3u);
                    if (intoResource)
                    {
                        res->removeReference();
                        res = nullptr;
                    }
                    else if (inPlace)
                    {
                        zvNativePackfileUtils::unloadInPlace(img->m_data, img->m_size);
                    }
                    else
                    {
                        zvNativePackfileUtils::unload(out, need);
                    }
                    EXPECT_EQ(s_cleaned, 3);
                }
                else if (messages.hasId(0x4B7A0C71))
                {
                    refusedFinishes++;
                    EXPECT_EQ(res, nullptr);
                    // All three finishes were called although one was refused its block, and the
                    // three clean-ups that follow match them.
                    EXPECT_EQ(s_finished, 3);
                    EXPECT_EQ(messages.countId(0x4B7A0C71), 1);
                    if (form != RESOURCE)
                    {
                        EXPECT_STREQ(err, "Out of memory finishing the loaded objects");
                    }
                    if (inPlace)
                    {
                        // Unloading the bytes of a failed load must find nothing to do, so the
                        // count of clean-ups stays at three.
                        zvNativePackfileUtils::unloadInPlace(img->m_data, img->m_size);
                        EXPECT_EQ(s_cleaned, 3);
                    }
                    else if (!intoResource)
                    {
                        // The first word of the buffer is zero, as after an unload, so the buffer
                        // does not pass for one with loaded objects.
                        EXPECT_EQ(*reinterpret_cast<const zvUint32*>(out), 0u);
                    }
                }
                // Holds in each outcome: three and three after a load that was unloaded or taken
                // back, none and none when the refusal came before the first finish.
                EXPECT_EQ(s_cleaned, s_finished);
                // No block is left behind by any round, and the next one starts with an empty map.
                EXPECT_TRUE(s_held.empty());
            });
        EXPECT_GT(refused, 0);
        // Separate from the count above, since a refusal before the finishes would not have tested
        // the taking back.
        EXPECT_GT(refusedFinishes, 0);
    }
}
