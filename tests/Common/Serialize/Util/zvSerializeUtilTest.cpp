#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Util/zvSerializeDeprecated.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include "../Data/Util/zvConversionFixture.h"

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zvCvTest;

namespace
{
    typedef zvSerializeUtil SU;
    typedef SU::ErrorDetails ED;
    typedef zvArrayStreamWriter::ByteArray Bytes;

    std::string messageOf(const ED& e)
    {
        return e.defaultMessage.cString() ? e.defaultMessage.cString() : "";
    }

    std::string toString(const Bytes& b)
    {
        return std::string(b.begin(), size_t(b.getSize()));
    }

    Bytes fromString(const std::string& s)
    {
        Bytes b;
        b.append(s.data(), int(s.size()));
        return b;
    }

    /// A fresh reader over the bytes, kept in place.
    struct Reader
    {
        explicit Reader(const Bytes& b) : m_reader(b.begin(), b.getSize(), zvMemoryStreamReader::MEMORY_INPLACE) {}
        explicit Reader(const std::string& s)
            : m_text(s), m_reader(m_text.data(), int(m_text.size()), zvMemoryStreamReader::MEMORY_INPLACE)
        {
        }
        std::string m_text;
        zvMemoryStreamReader m_reader;
    };

    int s_predicateHits = 0;
    bool isNodeGraph(const void*, const zvClass& klass)
    {
        ++s_predicateHits;
        return std::strcmp(klass.getName(), "zvCvNode") == 0;
    }
    bool never(const void*, const zvClass&)
    {
        return false;
    }
    // Linked once for the process, at ids no other record of these tests uses.
    zvContentPredicate s_nodePredicate;
    zvContentPredicate s_neverPredicate;
    zvContentPredicate s_secondNodePredicate;

    /// A node graph (two nodes and a plain struct) in the test classes, saved
    /// through the front door in every format.
    class FrontDoor : public ConversionTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // The list is walked from its head: 7 (registered last) comes first.
            s_nodePredicate.registerPredicate(3, "testNodeGraph", isNodeGraph);
            s_neverPredicate.registerPredicate(5, "testNever", never);
            s_secondNodePredicate.registerPredicate(7, "testNodeGraphToo", isNodeGraph);
        }

        void SetUp() override
        {
            ConversionTest::SetUp();
            // Every packfile names the four reflection records in its class-name section; the node's
            // ancestors are registered as the kit's own lists register them.
            for (const zvClass* k : {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass,
                                     &zvReferencedObjectClass, &zvBaseObjectClass})
                zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(k);
            m_plain.m_a = 77;
            m_top = new Node();
            m_top->m_value = 5;
            m_top->m_next = new Node();
            m_top->m_next->m_value = 6;
            m_top->m_weak = m_top->m_next;
            m_top->m_plain = &m_plain;
        }
        void TearDown() override
        {
            m_top->m_plain = ZV_NULL;
            m_top->removeReference();
            ConversionTest::TearDown();
        }

        Bytes tagfile(zvUint32 saveBits = 0)
        {
            Bytes b;
            zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
            EXPECT_EQ(SU::saveTagfile(m_top, s_nodeClass, &stream, SU::SaveOptions(saveBits)), ZV_SUCCESS);
            return b;
        }
        Bytes packfile(zvPackfileWriter::Options options = zvPackfileWriter::Options(), zvUint32 saveBits = 0)
        {
            Bytes b;
            zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
            options.m_writeClassMetadata = false;
            EXPECT_EQ(SU::savePackfile(m_top, s_nodeClass, &stream, options, ZV_NULL, SU::SaveOptions(saveBits)),
                      ZV_SUCCESS);
            return b;
        }

        /// The node graph as the resource holds it: both values and the plain's.
        std::string graphOf(zvResource* r)
        {
            if (r == ZV_NULL)
                return "null resource";
            const Node* n = static_cast<const Node*>(r->getContentsPointer("zvCvNode", types()));
            if (n == ZV_NULL || n->m_next == ZV_NULL || n->m_plain == ZV_NULL)
                return "incomplete graph";
            return std::to_string(n->m_value) + "," + std::to_string(n->m_next->m_value) + "," +
                   std::to_string(n->m_plain->m_a) + (n->m_weak == n->m_next ? ",shared" : ",unshared");
        }

        /// Loaded, the graph checked and the resource released.
        std::string loadGraph(const Bytes& b, bool onHeap, ED* errors = ZV_NULL,
                              const SU::LoadOptions& options = SU::LoadOptions())
        {
            Reader r(b);
            zvResource* res = onHeap ? SU::loadOnHeap(&r.m_reader, errors, options)
                                     : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader, errors, options));
            const std::string g = graphOf(res);
            if (res)
                res->removeReference();
            return g;
        }

        Plain m_plain;
        Node* m_top = ZV_NULL;
    };

    /// The bytes of a packfile field.
    template <typename T> void poke(Bytes& b, int at, T v)
    {
        std::memcpy(b.begin() + at, &v, sizeof(T));
    }

    /// Offset of the first section header and of the class-name section's data.
    int sectionHeaderAt(const Bytes& b, int index)
    {
        zvPackfileHeader h;
        std::memcpy(static_cast<void*>(&h), b.begin(), sizeof(h));
        return 64 + h.getPredicateAreaSize() + 64 * index;
    }
    zvPackfileSectionHeader sectionHeader(const Bytes& b, int index)
    {
        zvPackfileSectionHeader s;
        std::memcpy(static_cast<void*>(&s), b.begin() + sectionHeaderAt(b, index), sizeof(s));
        return s;
    }
} // namespace

TEST(zvSerializeUtilRecords, PredicatesAndFirstErrorWins)
{
    SU::FormatDetails d;
    EXPECT_EQ(d.checkPredicate(0), -1) << "a file that records no predicates cannot tell";
    d.m_maxPredicate = 21;
    d.m_truePredicates.pushBack(20);
    EXPECT_EQ(d.checkPredicate(20), 1);
    EXPECT_EQ(d.checkPredicate(5), 0);
    EXPECT_EQ(d.checkPredicate(21), -1);
    EXPECT_EQ(d.checkPredicate(0xFFFF), -1);
    EXPECT_TRUE(d.isPredicateKnown(20));
    EXPECT_FALSE(d.isPredicateKnown(21));

    ED e;
    std::string first = "first";
    e.raiseError(ED::ERROR_WRONG_PLATFORM, first.c_str());
    first = "gone";
    e.raiseError(ED::ERROR_STREAM, "second");
    EXPECT_EQ(e.id, ED::ERROR_WRONG_PLATFORM);
    EXPECT_STREQ(e.defaultMessage.cString(), "first") << "an owned copy of the first text";

    SU::LoadOptions o(SU::LOAD_NO_VERSIONING | SU::LOAD_KEEP_UNPATCHED);
    EXPECT_TRUE(o.allAreSet(SU::LOAD_NO_VERSIONING | SU::LOAD_KEEP_UNPATCHED));
    o.clear(SU::LOAD_KEEP_UNPATCHED);
    EXPECT_EQ(o.get(), zvUint32(SU::LOAD_NO_VERSIONING));
    EXPECT_TRUE(o == SU::LoadOptions(SU::LOAD_NO_VERSIONING));
}

TEST(zvSerializeUtilRecords, StringPtrEqualsCStringIgnoresTheOwnershipBit)
{
    zvStringPtr owned;
    owned.set("abc");
    ASSERT_TRUE(owned.isOwned());
    const zvStringPtr borrowed("abc");
    EXPECT_TRUE(zvStringPtr::equalsCString(owned.getRawWord(), "abc"));
    EXPECT_TRUE(zvStringPtr::equalsCString(borrowed.getRawWord(), "abc"));
    EXPECT_FALSE(zvStringPtr::equalsCString(owned.getRawWord(), "abd"));
    EXPECT_FALSE(zvStringPtr::equalsCString(owned.getRawWord(), ZV_NULL));
    EXPECT_FALSE(zvStringPtr::equalsCString(ZV_NULL, "abc"));
    EXPECT_TRUE(zvStringPtr::equalsCString(ZV_NULL, ZV_NULL));
}

TEST_F(FrontDoor, DetectionTableLeavesTheStreamWhereItWas)
{
    zvPackfileWriter::Options bigEndian;
    bigEndian.m_layout.m_littleEndian = 0;
    zvPackfileWriter::Options longVersion;
    longVersion.m_contentsVersion = "0123456789ABCDEF";

    struct Row
    {
        const char* name;
        Bytes bytes;
        SU::FormatType type;
        int version;
        const char* kitVersion;
        int maxPredicate;
        ED::ErrorID error;
        const char* message;
    };
    const Row rows[] = {
        {"binary tagfile", tagfile(), SU::FORMAT_BINARY_TAGFILE, 5, "zv_2014.1.0-r1", 21, ED::ERROR_NONE, ""},
        {"binary packfile", packfile(), SU::FORMAT_BINARY_PACKFILE, 11, "zv_2014.1.0-r1", 21, ED::ERROR_NONE, ""},
        {"xml tagfile", tagfile(SU::SAVE_XML), SU::FORMAT_XML_TAGFILE, 2, "zv_2014.1.0-r1", 21, ED::ERROR_NONE, ""},
        {"16-character version", packfile(longVersion), SU::FORMAT_BINARY_PACKFILE, 11, "0123456789ABCDEF", 21,
         ED::ERROR_NONE, ""},
        {"big-endian packfile", packfile(bigEndian), SU::FORMAT_BINARY_PACKFILE, 11, "zv_2014.1.0-r1", 0,
         ED::ERROR_WRONG_PLATFORM,
         "Binary Packfile has the wrong endiannes or pointer size. Predicates won't be read."},
        {"empty", fromString(""), SU::FORMAT_UNDETECTED, 0, ZV_NULL, 0, ED::ERROR_NONE, ""},
        {"white space", fromString(" \t\r\n  "), SU::FORMAT_UNDETECTED, 0, ZV_NULL, 0, ED::ERROR_NONE, ""},
        {"byte-order mark", fromString("\xEF\xBB\xBF<zvtagfile version=\"2\">"), SU::FORMAT_UNDETECTED, 0, ZV_NULL, 0,
         ED::ERROR_NONE, ""},
        {"xml packfile", fromString("<?xml version=\"1.0\"?>\n<zvpackfile classversion=\"11\">"), SU::FORMAT_UNDETECTED,
         0, ZV_NULL, 0, ED::ERROR_NOT_LINKED, "Packfile versioning support is not linked."},
        {"other xml", fromString("<other/>"), SU::FORMAT_UNDETECTED, 0, ZV_NULL, 0, ED::ERROR_NONE, ""},
        {"text", fromString("hello"), SU::FORMAT_UNDETECTED, 0, ZV_NULL, 0, ED::ERROR_NONE, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes);
        SU::FormatDetails d;
        ED e;
        SU::detectFormat(&r.m_reader, d, &e);
        EXPECT_EQ(d.m_formatType, row.type);
        EXPECT_EQ(d.m_formatVersion, row.version);
        EXPECT_TRUE(zvStringPtr::equalsCString(d.m_version.getRawWord(), row.kitVersion)) << d.m_version.cString();
        EXPECT_EQ(int(d.m_maxPredicate), row.maxPredicate);
        EXPECT_EQ(e.id, row.error);
        EXPECT_EQ(messageOf(e).rfind(row.message, 0), 0u) << e.defaultMessage.cString();
        EXPECT_EQ(r.m_reader.tell(), 0) << "detection only peeks";
        if (row.type == SU::FORMAT_BINARY_PACKFILE && row.maxPredicate != 0)
        {
            EXPECT_EQ(d.m_layoutRules[0], zvStructureLayout::HostLayoutRules.m_bytesInPointer);
            EXPECT_EQ(d.m_layoutRules[1], 1);
        }
        if (row.type == SU::FORMAT_UNDETECTED || row.maxPredicate == 0)
            EXPECT_EQ(d.m_truePredicates.getSize(), 0);
        else
        {
            // Ids in the predicate list's order: the newest registration first.
            ASSERT_EQ(d.m_truePredicates.getSize(), 2);
            EXPECT_EQ(d.m_truePredicates[0], 7);
            EXPECT_EQ(d.m_truePredicates[1], 3);
            EXPECT_EQ(d.checkPredicate(5), 0);
            EXPECT_EQ(d.checkPredicate(3), 1);
        }
        EXPECT_EQ(SU::detectFormatType(&r.m_reader), row.type);
    }

    // Detection, then a load of the same stream from its first byte.
    const Bytes b = tagfile();
    Reader r(b);
    EXPECT_EQ(SU::detectFormatType(&r.m_reader), SU::FORMAT_BINARY_TAGFILE);
    zvTest::MessageCapture capture;
    zvObjectResource* res = SU::loadFromStream(&r.m_reader);
    EXPECT_EQ(graphOf(res), "5,6,77,shared") << capture.text();
    res->removeReference();
}

TEST_F(FrontDoor, EveryFormatLoadsIntoBothResourceKinds)
{
    struct Row
    {
        const char* name;
        Bytes bytes;
        const char* onHeapName;
    };
    const Row rows[] = {{"binary tagfile", tagfile(), ZV_NULL},
                        {"xml tagfile", tagfile(SU::SAVE_XML), ZV_NULL},
                        {"binary packfile", packfile(), "zvNativeResource"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ED e;
        EXPECT_EQ(loadGraph(row.bytes, false, &e), "5,6,77,shared");
        EXPECT_EQ(e.id, ED::ERROR_NONE) << e.defaultMessage.cString();
        EXPECT_EQ(loadGraph(row.bytes, true, &e), "5,6,77,shared");
        EXPECT_EQ(e.id, ED::ERROR_NONE) << e.defaultMessage.cString();

        Reader r(row.bytes);
        zvResource* res = SU::loadOnHeap(&r.m_reader);
        ASSERT_NE(res, nullptr);
        if (row.onHeapName)
            EXPECT_STREQ(res->getName(), row.onHeapName);
        else
            EXPECT_NE(dynamic_cast<zvPackfileData*>(res), nullptr);
        res->removeReference();

        zvResource* fromBuffer = SU::loadOnHeapFromBuffer(row.bytes.begin(), row.bytes.getSize());
        EXPECT_EQ(graphOf(fromBuffer), "5,6,77,shared");
        if (fromBuffer)
            fromBuffer->removeReference();
        zvObjectResource* objects = SU::loadFromBuffer(row.bytes.begin(), row.bytes.getSize());
        EXPECT_EQ(graphOf(objects), "5,6,77,shared");
        if (objects)
            objects->removeReference();
    }
}

TEST_F(FrontDoor, LoadErrorsTable)
{
    const Bytes good = packfile();
    zvPackfileWriter::Options older;
    older.m_contentsVersion = "zv_2013.1.0-r1";
    zvPackfileWriter::Options bigEndian;
    bigEndian.m_layout.m_littleEndian = 0;

    Bytes padded = good;
    padded[offsetof(zvPackfileHeader, m_layoutRules) + 2] ^= 1;
    Bytes changedClass = good;
    {
        // The first entry of the class names is zvClass: its stored signature no longer matches.
        const zvPackfileSectionHeader names = sectionHeader(changedClass, 0);
        ASSERT_EQ(std::string(names.m_sectionTag), "__classnames__");
        poke<zvUint32>(changedClass, names.m_absoluteDataStart, zvClassClass.getSignature() ^ 1u);
    }
    Bytes version10 = good;
    poke<zvInt32>(version10, offsetof(zvPackfileHeader, m_fileVersion), 10);

    const std::string notLinked = "Packfile versioning support is not linked.";
    const std::string unknown = "Unable to detect format from stream";
    // loadFromStream hands every packfile that is not current to the deprecated hook; loadOnHeap (and the
    // buffer path) reads the current ones and checks their layout and classes.
    struct Row
    {
        const char* name;
        Bytes bytes;
        zvUint32 options;
        ED::ErrorID streamError;
        std::string streamMessage;
        ED::ErrorID heapError;
        std::string heapMessage;
        bool undetected;
    };
    const Row rows[] = {
        {"older packfile, no versioning", packfile(older), SU::LOAD_NO_VERSIONING, ED::ERROR_VERSIONING,
         "Packfile required versioning but versioning not supported in this context.", ED::ERROR_NOT_LINKED, notLinked,
         false},
        {"older packfile", packfile(older), 0, ED::ERROR_NOT_LINKED, notLinked, ED::ERROR_NOT_LINKED, notLinked, false},
        {"file version 10", version10, 0, ED::ERROR_NOT_LINKED, notLinked, ED::ERROR_NOT_LINKED, notLinked, false},
        {"changed class, no versioning", changedClass, SU::LOAD_NO_VERSIONING, ED::ERROR_VERSIONING,
         "Class signatures not up to date.", ED::ERROR_VERSIONING, "Class signatures not up to date.", false},
        {"changed class", changedClass, 0, ED::ERROR_NOT_LINKED, notLinked, ED::ERROR_NOT_LINKED, notLinked, false},
        {"other padding rule", padded, 0, ED::ERROR_NOT_LINKED, notLinked, ED::ERROR_WRONG_PLATFORM,
         "Wrong platform for packfile", false},
        {"big-endian packfile", packfile(bigEndian), 0, ED::ERROR_WRONG_PLATFORM,
         "Binary Packfile has the wrong endiannes or pointer size.", ED::ERROR_WRONG_PLATFORM,
         "Binary Packfile has the wrong endiannes or pointer size.", false},
        {"text", fromString("hello"), 0, ED::ERROR_UNKNOWN_FORMAT, unknown, ED::ERROR_UNKNOWN_FORMAT, unknown, true},
        {"empty", fromString(""), 0, ED::ERROR_UNKNOWN_FORMAT, unknown, ED::ERROR_UNKNOWN_FORMAT, unknown, true},
        {"xml packfile", fromString("<zvpackfile>"), 0, ED::ERROR_NOT_LINKED, notLinked, ED::ERROR_NOT_LINKED,
         notLinked, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int onHeap = 0; onHeap < 2; ++onHeap)
        {
            SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
            ED e;
            zvTest::MessageCapture capture;
            EXPECT_EQ(loadGraph(row.bytes, onHeap != 0, &e, SU::LoadOptions(row.options)), "null resource");
            EXPECT_EQ(e.id, onHeap ? row.heapError : row.streamError);
            EXPECT_EQ(messageOf(e).rfind(onHeap ? row.heapMessage : row.streamMessage, 0), 0u)
                << e.defaultMessage.cString();
            EXPECT_EQ(capture.hasId(0x5EF4A323), row.undetected);
            // Without a record the same loads fail alike, and nothing says the format was unknown.
            zvTest::MessageCapture quiet;
            EXPECT_EQ(loadGraph(row.bytes, onHeap != 0, ZV_NULL, SU::LoadOptions(row.options)), "null resource");
            EXPECT_FALSE(quiet.hasId(0x5EF4A323));
        }
        ED e;
        zvResource* fromBuffer =
            SU::loadOnHeapFromBuffer(row.bytes.begin(), row.bytes.getSize(), &e, SU::LoadOptions(row.options));
        EXPECT_EQ(fromBuffer, nullptr) << "the buffer path checks as the stream path does";
        EXPECT_EQ(e.id, row.heapError);
    }

    // Streams.
    ED e;
    EXPECT_EQ(SU::loadFromStream(ZV_NULL, &e), nullptr);
    EXPECT_EQ(e.id, ED::ERROR_STREAM);
    EXPECT_STREQ(e.defaultMessage.cString(), "Stream pointer is null");
    Reader ended(good);
    char byte;
    ended.m_reader.seek(0, zvSeekableStreamReader::STREAM_END);
    ended.m_reader.read(&byte, 1);
    ASSERT_FALSE(ended.m_reader.isOk());
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        ED broken;
        EXPECT_EQ(onHeap ? SU::loadOnHeap(&ended.m_reader, &broken)
                         : static_cast<zvResource*>(SU::loadFromStream(&ended.m_reader, &broken)),
                  nullptr);
        EXPECT_EQ(broken.id, ED::ERROR_STREAM);
        EXPECT_STREQ(broken.defaultMessage.cString(), "Stream is not ok");
    }

    // An error already recorded stays, and the unknown-format warning repeats it.
    ED earlier;
    earlier.raiseError(ED::ERROR_WRONG_PLATFORM, "an earlier error");
    zvTest::MessageCapture capture;
    EXPECT_EQ(loadGraph(fromString("hello"), false, &earlier), "null resource");
    EXPECT_EQ(earlier.id, ED::ERROR_WRONG_PLATFORM);
    EXPECT_TRUE(capture.hasId(0x5EF4A323));
    EXPECT_TRUE(capture.contains("an earlier error")) << capture.text();
}

TEST_F(FrontDoor, APackfileStreamEndingEarlyFailsBeforeItsBytesAreUsed)
{
    const Bytes whole = packfile();
    zvPackfileHeader header;
    std::memcpy(static_cast<void*>(&header), whole.begin(), sizeof(header));
    const zvPackfileSectionHeader last = sectionHeader(whole, header.m_numSections - 1);
    // Inside the header, the section headers and every section's contents.
    const int firstSection = sectionHeaderAt(whole, 0);
    const int cuts[] = {70, firstSection + 8, firstSection + 64 * header.m_numSections - 8,
                        last.m_absoluteDataStart + 4, whole.getSize() - 1};
    for (int cut : cuts)
    {
        SCOPED_TRACE(cut);
        Bytes part;
        part.append(whole.begin(), cut);
        ED e;
        EXPECT_EQ(loadGraph(part, true, &e), "null resource");
        EXPECT_EQ(e.id, ED::ERROR_STREAM);
        EXPECT_STREQ(e.defaultMessage.cString(), "Stream is not ok");
        EXPECT_EQ(SU::loadOnHeapFromBuffer(part.begin(), part.getSize()), nullptr);
    }
}

TEST_F(FrontDoor, ABufferLoadOfACurrentPackfileTouchesNoErrorRecord)
{
    const Bytes b = packfile();
    ED e;
    zvResource* res = SU::loadOnHeapFromBuffer(b.begin(), b.getSize(), &e);
    EXPECT_EQ(graphOf(res), "5,6,77,shared");
    EXPECT_EQ(e.id, ED::ERROR_NONE);
    EXPECT_EQ(e.defaultMessage.cString(), nullptr);
    res->removeReference();

    // A block that is not 4-byte aligned takes the streamed path and loads too.
    std::vector<char> shifted(size_t(b.getSize()) + 1);
    std::memcpy(shifted.data() + 1, b.begin(), size_t(b.getSize()));
    res = SU::loadOnHeapFromBuffer(shifted.data() + 1, b.getSize(), &e);
    EXPECT_EQ(graphOf(res), "5,6,77,shared");
    if (res)
        res->removeReference();
}

TEST_F(FrontDoor, ClassNameEntriesAreWalkedInsideTheirSection)
{
    const zvClassNameRegistry* reg = zvBuiltinTypeRegistry::getInstance().getClassNameRegistry();
    const Bytes good = packfile();
    EXPECT_TRUE(SU::areClassSignaturesUpToDate(good.begin(), good.getSize(), reg));

    const int at = sectionHeaderAt(good, 0);
    const zvPackfileSectionHeader names = sectionHeader(good, 0);
    {
        // The last name of the section loses its zero byte and the padding after it.
        Bytes b = good;
        int end = names.m_absoluteDataStart + names.getDataSize();
        for (int i = names.m_absoluteDataStart; i < end; ++i)
            if (zvUint8(b[i]) == 0xFF || b[i] == 0)
                b[i] = 'x';
        EXPECT_FALSE(SU::areClassSignaturesUpToDate(b.begin(), b.getSize(), reg));
    }
    {
        // A section of six bytes has no entry to check.
        Bytes b = good;
        poke<zvInt32>(b, at + offsetof(zvPackfileSectionHeader, m_localFixupsOffset), 6);
        EXPECT_TRUE(SU::areClassSignaturesUpToDate(b.begin(), b.getSize(), reg));
    }
    {
        Bytes b = good;
        b[at] = 'y';
        EXPECT_FALSE(SU::areClassSignaturesUpToDate(b.begin(), b.getSize(), reg)) << "no class-name section";
    }
    {
        Bytes b = good;
        poke<zvInt32>(b, at + offsetof(zvPackfileSectionHeader, m_localFixupsOffset), b.getSize());
        EXPECT_FALSE(SU::areClassSignaturesUpToDate(b.begin(), b.getSize(), reg)) << "a section past the file";
    }
}

TEST_F(FrontDoor, IsLoadableTable)
{
    zvPackfileWriter::Options older;
    older.m_contentsVersion = "zv_2013.1.0-r1";
    auto loadable = [](const Bytes& b)
    {
        Reader r(b);
        return SU::isLoadable(&r.m_reader);
    };
    EXPECT_TRUE(loadable(tagfile()));
    EXPECT_TRUE(loadable(packfile()));
    EXPECT_FALSE(loadable(packfile(older)));
    EXPECT_FALSE(loadable(tagfile(SU::SAVE_XML))) << "loaded, yet not loadable";
    EXPECT_FALSE(loadable(fromString("hello")));
    EXPECT_FALSE(SU::isLoadable(ZV_NULL));
}

TEST_F(FrontDoor, SavingOptions)
{
    const std::string xml = toString(tagfile(SU::SAVE_XML));
    EXPECT_NE(xml.find("predicates=\"7,3\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<!-- testNodeGraphToo, testNodeGraph, -->"), std::string::npos) << xml;

    // A null stream writes nothing.
    EXPECT_EQ(SU::saveTagfile(m_top, s_nodeClass, ZV_NULL), ZV_FAILURE);
    EXPECT_EQ(SU::savePackfile(m_top, s_nodeClass, ZV_NULL, zvPackfileWriter::Options()), ZV_FAILURE);

    // Packfiles: the caller's ids first, then the true ones in list order; SAVE_XML still writes binary.
    zvPackfileWriter::Options own;
    own.m_truePredicates.pushBack(20);
    zvTest::MessageCapture capture;
    const Bytes b = packfile(own, SU::SAVE_XML);
    EXPECT_EQ(capture.countId(0x1D29011F), 1);
    Reader r(b);
    SU::FormatDetails d;
    SU::detectFormat(&r.m_reader, d);
    EXPECT_EQ(d.m_formatType, SU::FORMAT_BINARY_PACKFILE);
    ASSERT_EQ(d.m_truePredicates.getSize(), 3);
    EXPECT_EQ(d.m_truePredicates[0], 20);
    EXPECT_EQ(d.m_truePredicates[1], 7);
    EXPECT_EQ(d.m_truePredicates[2], 3);
}

namespace
{
    struct WithIgnored
    {
        zvInt32 m_kept;
        zvInt32 m_ignored;
        zvReal m_scale;
    };
    const zvClassMember s_ignoredMembers[] = {
        ZV_REFLECT_MEMBER("kept", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(WithIgnored, m_kept)),
        ZV_REFLECT_MEMBER("ignored", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, zvClassMember::SERIALIZE_IGNORED,
                          offsetof(WithIgnored, m_ignored)),
        ZV_REFLECT_MEMBER("scale", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(WithIgnored, m_scale))};
    const zvClass s_ignoredClass("zvSuIgnored", ZV_NULL, sizeof(WithIgnored), ZV_NULL, 0, ZV_NULL, 0, s_ignoredMembers,
                                 3, ZV_NULL, ZV_NULL, 0, 0);
    void finishNothing(void*, int) {}
    void cleanupNothing(void*) {}
    const zvTypeInfo s_ignoredInfo("zvSuIgnored", ZV_NULL, finishNothing, cleanupNothing, ZV_NULL,
                                   int(sizeof(WithIgnored)));
} // namespace

TEST_F(FrontDoor, IgnoredMembersAndFloatCommentsFollowTheOptions)
{
    zvBuiltinTypeRegistry::getInstance().addType(&s_ignoredInfo, &s_ignoredClass);
    const WithIgnored w = {11, 22, 1.5f};
    for (const zvUint32 bits : {zvUint32(SU::SAVE_XML), zvUint32(SU::SAVE_XML | SU::SAVE_IGNORED_MEMBERS),
                                zvUint32(SU::SAVE_XML | SU::SAVE_NO_COMMENTS)})
    {
        SCOPED_TRACE(bits);
        Bytes b;
        zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(SU::saveTagfile(&w, s_ignoredClass, &stream, SU::SaveOptions(bits)), ZV_SUCCESS);
        const std::string text = toString(b);
        EXPECT_NE(text.find("name=\"kept\">11<"), std::string::npos) << text;
        EXPECT_EQ(text.find(">22<") != std::string::npos, (bits & SU::SAVE_IGNORED_MEMBERS) != 0) << text;
        EXPECT_EQ(text.find("<!-- 1.5") != std::string::npos, (bits & SU::SAVE_NO_COMMENTS) == 0) << text;
    }
}

namespace
{
    int s_renamedCalls = 0;
    zvInt64 s_lastRenamedValue = 0;
    void readRenamed(zvDataObject& obj)
    {
        ++s_renamedCalls;
        s_lastRenamedValue = obj["a"].asInt();
    }
    const zvVersionPatchManager::MemberRenamedPatch s_rename = {"oldA", "a"};
    const zvVersionPatchManager::FunctionPatch s_function = {"readRenamed", readRenamed};
    const zvVersionPatchManager::PatchInfo::Component s_components[] = {
        {zvVersionPatchManager::PATCH_MEMBER_RENAMED, &s_rename}, {zvVersionPatchManager::PATCH_FUNCTION, &s_function}};
    const zvVersionPatchManager::PatchInfo s_plainPatch = {"zvCvPlain", ZV_NULL, 0x30, 0, s_components, 2};

    /// The tagfile read into a dictionary world, changed there and written again.
    Bytes rewrite(const Bytes& in, const std::function<void(zvDataWorldDict&)>& change)
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        Reader r(in);
        zvBinaryTagfileReader reader;
        zvDataObject top(reader.load(&r.m_reader, *world));
        top.getImplementation()->removeExternalReference();
        change(*world);
        Bytes out;
        {
            zvArrayStreamWriter stream(&out, zvArrayStreamWriter::ARRAY_BORROW);
            zvBinaryTagfileWriter writer;
            EXPECT_EQ(writer.save(world->getContents(), &stream, ZV_NULL, zvTagfileWriter::Options()), ZV_SUCCESS);
        }
        top = zvDataObject();
        world->removeReference();
        return out;
    }
} // namespace

TEST_F(FrontDoor, OlderClassVersionsArePatchedOrNamed)
{
    const Bytes older = rewrite(tagfile(),
                                [](zvDataWorldDict& world)
                                {
                                    zvDataClass plain(world.findClass("zvCvPlain"));
                                    world.setClassVersion(plain, 0x30);
                                    world.renameClassMember(plain, "a", "oldA");
                                });
    const Bytes unknown = rewrite(tagfile(),
                                  [](zvDataWorldDict& world)
                                  {
                                      zvDataClass plain(world.findClass("zvCvPlain"));
                                      world.renameClass(plain, "zvCvGhost");
                                  });
    if (zvVersionPatchManager::getInstancePtr() == ZV_NULL)
        zvVersionPatchManager::replaceInstance(new zvVersionPatchManager());
    zvVersionPatchManager& patches = zvVersionPatchManager::getInstance();
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        ED e;
        zvTest::MessageCapture capture;
        EXPECT_EQ(loadGraph(older, onHeap != 0, &e), "null resource");
        EXPECT_EQ(e.id, ED::ERROR_VERSIONING);
        EXPECT_EQ(messageOf(e).rfind(
                      "Unable to version data of class zvCvPlain, version 0x00000030\nPatching to latest version "
                      "failed.",
                      0),
                  0u)
            << e.defaultMessage.cString();
        EXPECT_TRUE(capture.hasId(0x371D81E7));

        ED ghost;
        EXPECT_EQ(loadGraph(unknown, onHeap != 0, &ghost), "null resource");
        EXPECT_EQ(ghost.id, ED::ERROR_VERSIONING);
        EXPECT_EQ(messageOf(ghost),
                  "Unable to load class zvCvGhost, version 0x0\nNo information about this class exists in the "
                  "serialization system. This could happen if:\n* You have provided a custom classes file which does "
                  "not include this class\n* Custom classes have not been registered.");
    }
    // Without a record the class check is skipped: patching itself fails, and LOAD_KEEP_UNPATCHED converts anyway.
    EXPECT_EQ(loadGraph(older, true, ZV_NULL), "null resource");
    Reader kept(older);
    zvResource* unpatched = SU::loadOnHeap(&kept.m_reader, ZV_NULL, SU::LoadOptions(SU::LOAD_KEEP_UNPATCHED));
    ASSERT_NE(unpatched, nullptr);
    unpatched->removeReference();

    patches.addPatch(&s_plainPatch);
    ASSERT_EQ(patches.recomputePatchDependencies(), ZV_SUCCESS);
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        s_renamedCalls = 0;
        ED e;
        EXPECT_EQ(loadGraph(older, onHeap != 0, &e), "5,6,77,shared");
        EXPECT_EQ(e.id, ED::ERROR_NONE) << e.defaultMessage.cString();
        EXPECT_EQ(s_renamedCalls, 1) << "one plain struct in the file";
        EXPECT_EQ(s_lastRenamedValue, 77);
    }
    patches.clearPatches();
    patches.recomputePatchDependencies();
}

namespace
{
    /// Puts a stand-in for the second node.
    class SwappingListener : public zvPackfileWriter::AddObjectListener
    {
    public:
        void addObjectCallback(const void*& object, const zvClass*&) override
        {
            ++m_calls;
            if (object == m_replaced)
                object = m_standIn;
        }
        const void* m_replaced = ZV_NULL;
        const void* m_standIn = ZV_NULL;
        int m_calls = 0;
    };
} // namespace

TEST_F(FrontDoor, ATagfileSaveOffersEveryObjectToAPackfileListener)
{
    Node* standIn = new Node();
    standIn->m_value = 99;
    SwappingListener listener;
    listener.m_replaced = m_top->m_next;
    listener.m_standIn = standIn;
    for (const zvUint32 bits : {zvUint32(SU::SAVE_DEFAULT), zvUint32(SU::SAVE_XML)})
    {
        SCOPED_TRACE(bits);
        listener.m_calls = 0;
        Bytes b;
        zvArrayStreamWriter stream(&b, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(SU::saveTagfileWithListener(m_top, s_nodeClass, &stream, &listener, SU::SaveOptions(bits)),
                  ZV_SUCCESS);
        EXPECT_GE(listener.m_calls, 3);
        Reader r(b);
        zvObjectResource* res = SU::loadFromStream(&r.m_reader);
        ASSERT_NE(res, nullptr);
        const Node* n = static_cast<const Node*>(res->getContentsPointer("zvCvNode", types()));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_value, 5);
        ASSERT_NE(n->m_plain, nullptr);
        EXPECT_EQ(n->m_plain->m_a, 77);
        ASSERT_NE(n->m_next, nullptr);
        EXPECT_EQ(n->m_next->m_value, 99) << "the stand-in was written in its place";
        res->removeReference();
    }
    standIn->removeReference();
}

TEST_F(FrontDoor, AnAddressSlotNoFixupNamesMustBeNull)
{
    const Bytes good = packfile();
    zvPackfileHeader header;
    std::memcpy(static_cast<void*>(&header), good.begin(), sizeof(header));
    const zvPackfileSectionHeader data = sectionHeader(good, header.m_contentsSectionIndex);
    // The first fixup of the contents' section, local or global: its slot and where its target offset is kept.
    const bool local = data.getLocalSize() >= 8;
    ASSERT_TRUE(local || data.getGlobalSize() >= 12);
    const int entry = data.m_absoluteDataStart + (local ? data.m_localFixupsOffset : data.m_globalFixupsOffset);
    const int targetAt = entry + (local ? 4 : 8);
    zvInt32 src;
    std::memcpy(&src, good.begin() + entry, 4);
    ASSERT_GE(src, 0);

    // The fixup is struck off its table and the slot keeps an address of the saving run.
    Bytes wild = good;
    poke<zvInt32>(wild, entry, -1);
    poke<zvUlong>(wild, data.m_absoluteDataStart + src, zvUlong(0x7F00DEADBEE0ull));
    // The fixup stays and names a target off the 16-byte grid of the objects.
    Bytes misaligned = good;
    zvInt32 dst;
    std::memcpy(&dst, good.begin() + targetAt, 4);
    poke<zvInt32>(misaligned, targetAt, dst + 1);
    for (const Bytes* b : {&wild, &misaligned})
    {
        for (int onHeap = 0; onHeap < 2; ++onHeap)
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(loadGraph(*b, onHeap != 0), "null resource");
            EXPECT_TRUE(capture.hasId(0x4B7A0C70)) << capture.text();
            EXPECT_EQ(capture.count("Packfile refused"), 1) << "one warning per refusal: " << capture.text();
        }
        EXPECT_EQ(SU::loadOnHeapFromBuffer(b->begin(), b->getSize()), nullptr);
    }
    EXPECT_EQ(loadGraph(good, true), "5,6,77,shared");
}

TEST_F(FrontDoor, APackfileRefusedForMemoryIsReportedOnce)
{
    // The block the loaded objects would live in is refused: the loader keeps quiet and the front
    // door gives its reason, in one "Packfile refused" warning.
    const Bytes good = packfile();
    const int block = zvNativePackfileUtils::getRequiredBufferSize(good.begin(), good.getSize()) + 16;
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), block);
    zvTest::MessageCapture capture;
    std::string graph;
    {
        zvTest::ScopedHeap scope(refusing);
        graph = loadGraph(good, false);
    }
    EXPECT_EQ(refusing.m_refused, 1);
    EXPECT_EQ(graph, "null resource");
    EXPECT_TRUE(capture.hasId(0x4B7A0C70)) << capture.text();
    EXPECT_EQ(capture.count("Packfile refused: Out of memory"), 1) << capture.text();
    EXPECT_EQ(capture.count("Packfile refused"), 1) << "one warning per refusal: " << capture.text();
    EXPECT_FALSE(capture.hasId(0x4B7A0C62)) << "the loader's own warning: " << capture.text();
    EXPECT_EQ(loadGraph(good, false), "5,6,77,shared");
}

namespace
{
    /// The node whose members are named, as loaded in both kinds of resource, or null.
    const Node* loadedNode(zvResource* r)
    {
        return r ? static_cast<const Node*>(
                       r->getContentsPointer("zvCvNode", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()))
                 : ZV_NULL;
    }
} // namespace

TEST_F(FrontDoor, AMemberStoredAsAnotherKindOfValueIsSkipped)
{
    // Each file keeps the member's name and gives it another type and a value of that type.
    struct Row
    {
        const char* name;
        const char* member;
        const char* expression;
        std::function<void(const zvDataObject::Value&)> set;
    };
    const Row rows[] = {
        {"pointer stored as an int", "next", "i", [](const zvDataObject::Value& v) { v.setInt(0xde); }},
        {"pointer stored as an array", "plain", "[]i", [](const zvDataObject::Value& v) { v.asArray().setSize(3); }},
        {"pointer stored as a string", "weak", "s", [](const zvDataObject::Value& v) { v.setString("\xde\xad"); }},
        {"int stored as a real", "value", "r", [](const zvDataObject::Value& v) { v.setReal(2.5f); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Bytes confused =
            rewrite(tagfile(),
                    [&row](zvDataWorldDict& world)
                    {
                        zvDataClass node(world.findClass("zvCvNode"));
                        world.removeClassMember(node, row.member);
                        world.addClassMemberByExpression(node, row.member, row.expression, ZV_NULL, ZV_NULL);
                        zvDataObject top = world.getContents();
                        row.set(top[row.member]);
                    });
        for (int onHeap = 0; onHeap < 2; ++onHeap)
        {
            SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
            zvTest::MessageCapture capture;
            Reader r(confused);
            zvResource* res =
                onHeap ? SU::loadOnHeap(&r.m_reader) : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
            const Node* n = loadedNode(res);
            ASSERT_NE(n, nullptr) << capture.text();
            EXPECT_TRUE(capture.hasId(0x43AE1F6C)) << capture.text();
            EXPECT_FALSE(capture.hasId(0x5D1C0302)) << "never read as the kind it is not";
            const std::string member = row.member;
            EXPECT_EQ(n->m_value, member == "value" ? 0 : 5);
            EXPECT_EQ(n->m_next == ZV_NULL, member == "next");
            EXPECT_EQ(n->m_plain == ZV_NULL, member == "plain");
            // The weak pointer names the second node, which only the owning one brings in.
            EXPECT_EQ(n->m_weak == ZV_NULL, member == "weak" || member == "next");
            res->removeReference();
        }
    }
}

TEST_F(FrontDoor, AFileCannotSetTheReferenceWordOfWhatItLoads)
{
    // The older base class stored its reference count and size, which the kit keeps itself.
    const Bytes stored = rewrite(tagfile(),
                                 [](zvDataWorldDict& world)
                                 {
                                     zvDataClass base(world.findClass("zvReferencedObject"));
                                     ASSERT_FALSE(base.isNull());
                                     world.addClassMemberByExpression(base, "referenceCount", "i", ZV_NULL, ZV_NULL);
                                     world.addClassMemberByExpression(base, "memSizeAndFlags", "i", ZV_NULL, ZV_NULL);
                                     zvArray<zvDataObjectImpl*> nodes;
                                     world.findObjectsByBaseClass("zvCvNode", nodes);
                                     ASSERT_EQ(nodes.getSize(), 2);
                                     for (zvDataObjectImpl* impl : nodes)
                                     {
                                         zvDataObject node(impl);
                                         node["referenceCount"].setInt(1);
                                         node["memSizeAndFlags"].setInt(0x40);
                                     }
                                 });
    const Bytes good = tagfile();
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        std::vector<zvUint32> words[2];
        for (int i = 0; i < 2; ++i)
        {
            Reader r(i == 0 ? good : stored);
            zvResource* res =
                onHeap ? SU::loadOnHeap(&r.m_reader) : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
            const Node* n = loadedNode(res);
            ASSERT_TRUE(n != ZV_NULL && n->m_next != ZV_NULL);
            words[i] = {n->m_memSizeAndRefCount, n->m_next->m_memSizeAndRefCount};
            res->removeReference();
        }
        EXPECT_EQ(words[1], words[0]);
    }
}

TEST_F(FrontDoor, APackfileCannotSetTheReferenceWordOfWhatItLoads)
{
    const Bytes good = packfile();
    zvPackfileHeader header;
    std::memcpy(static_cast<void*>(&header), good.begin(), sizeof(header));
    const zvPackfileSectionHeader data = sectionHeader(good, header.m_contentsSectionIndex);
    Bytes stored = good;
    // The top node's reference word: a count of 1 and a block size that would have it freed.
    poke<zvUint32>(stored, data.m_absoluteDataStart + header.m_contentsSectionOffset + int(sizeof(void*)),
                   (0x40u << 16) | 1u);
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        zvUint32 words[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            Reader r(i == 0 ? good : stored);
            zvResource* res =
                onHeap ? SU::loadOnHeap(&r.m_reader) : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
            const Node* n = loadedNode(res);
            ASSERT_NE(n, nullptr);
            words[i] = n->m_memSizeAndRefCount;
            res->removeReference();
        }
        EXPECT_EQ(words[1], words[0]);
    }
}

TEST_F(FrontDoor, ARefusedConversionSetsTheError)
{
    // Counted objects that own each other in a ring could never be freed: live loading refuses them.
    m_top->m_next->m_next = m_top;
    const Bytes ring = tagfile();
    m_top->m_next->m_next = ZV_NULL;
    zvTest::MessageCapture capture;
    ED e;
    EXPECT_EQ(SU::loadFromBuffer(ring.begin(), ring.getSize(), &e), nullptr);
    EXPECT_TRUE(capture.hasId(0x19CA1F60)) << capture.text();
    EXPECT_EQ(e.id, ED::ERROR_CONVERSION);
    EXPECT_NE(messageOf(e), "");
    // Packfile data owns every block itself and takes the ring.
    ED heap;
    Reader r(ring);
    zvResource* res = SU::loadOnHeap(&r.m_reader, &heap);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(heap.id, ED::ERROR_NONE);
    res->removeReference();
}

TEST_F(FrontDoor, ARefusedFinishLeavesEveryObjectUnfinished)
{
    // The plain struct's type is missing: no object becomes live, and none is cleaned up as if it had.
    zvTypeInfoRegistry* nodesOnly = new zvTypeInfoRegistry();
    nodesOnly->registerTypeInfo(types()->getTypeInfo("zvCvNode"));
    const Bytes saved = tagfile();
    Reader r(saved);
    zvResource* res = SU::loadOnHeap(&r.m_reader);
    ASSERT_NE(res, nullptr);
    g_finishCalls = g_cleanupCalls = 0;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(res->getContentsPointer("zvCvNode", nodesOnly), nullptr);
        EXPECT_TRUE(capture.hasId(0x4A45F946)) << capture.text();
        EXPECT_EQ(res->getContentsPointer("zvCvNode", types()), nullptr) << "refused for good";
    }
    EXPECT_EQ(g_finishCalls, 0);
    res->removeReference();
    EXPECT_EQ(g_cleanupCalls, 0);
    nodesOnly->removeReference();
}

TEST_F(FrontDoor, ObjectsAreFinishedAfterWhatTheyPointAt)
{
    // A finish step may read the objects its object points at: those are finished first, live or as
    // packfile data.
    const Bytes saved = tagfile();
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        Reader r(saved);
        g_finishedObjects.clear();
        zvResource* res =
            onHeap ? SU::loadOnHeap(&r.m_reader) : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
        const Node* top = loadedNode(res);
        ASSERT_TRUE(top != ZV_NULL && top->m_next != ZV_NULL);
        const std::vector<const void*> expected = {top->m_next, top};
        EXPECT_EQ(g_finishedObjects, expected);
        res->removeReference();
    }
}

TEST_F(FrontDoor, ARefusedDetectionBufferFailsTheLoadAsOutOfMemory)
{
    // Detection copies the stream's first bytes into a block of 513; refused, nothing is peeked into it.
    const Bytes saved = tagfile();
    zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), 513);
    zvTest::MessageCapture capture;
    ED e;
    std::string graph;
    {
        zvTest::ScopedHeap scope(refusing);
        graph = loadGraph(saved, false, &e);
    }
    EXPECT_GE(refusing.m_refused, 1);
    EXPECT_EQ(graph, "null resource");
    EXPECT_EQ(e.id, ED::ERROR_STREAM);
    EXPECT_NE(messageOf(e).find("Out of memory"), std::string::npos) << messageOf(e);
}

TEST_F(FrontDoor, ARefusedTagfileWorldFailsTheLoadAsOutOfMemory)
{
    // The world a tagfile is read into is refused: nothing is read into it.
    const Bytes saved = tagfile();
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), int(sizeof(zvDataWorldDict)));
        zvTest::MessageCapture capture;
        ED e;
        std::string graph;
        {
            zvTest::ScopedHeap scope(refusing);
            graph = loadGraph(saved, onHeap != 0, &e);
        }
        EXPECT_GE(refusing.m_refused, 1);
        EXPECT_EQ(graph, "null resource");
        EXPECT_EQ(e.id, ED::ERROR_STREAM);
        EXPECT_NE(messageOf(e).find("Out of memory"), std::string::npos) << messageOf(e);
    }
    EXPECT_EQ(loadGraph(saved, true), "5,6,77,shared");
}

namespace
{
    int heapInUse()
    {
        zvMemoryAllocator::MemoryStatistics stats;
        zvMemoryRouter::getInstance().heap().getStatistics(stats);
        return stats.m_inUse;
    }

    /// A string, arrays of integers, a fixed tuple, a wide integer and an array of structs.
    void fillRecord(Members& record)
    {
        record.m_name = "abc";
        for (int v : {10, 11, 12})
            record.m_ints.pushBack(v);
        record.m_fixed[2] = -4;
        record.m_wide = 0x100000001ll;
        for (int v : {1, 2, 3})
            record.m_inners.pushBack({v, 10 * v});
    }

    /// An object the save tests write, with its name and class.
    struct SavedObject
    {
        const char* name;
        const void* object;
        const zvClass& klass;
    };

    /// The node graph and a record: the two objects the save refusal tests write.
    std::array<SavedObject, 2> savedObjects(const Node* top, const Members& record)
    {
        return {{{"node graph", top, s_nodeClass}, {"record", &record, s_membersClass}}};
    }

    /// Runs save (which writes to the stream it is given) under each heap request refused in turn: each run writes
    /// the bytes of the run refused nothing, or fails, refused, with said(messages) true; and gives back every block.
    void expectEachRefusedSaveWholeOrSaid(const std::function<zvResult(zvStreamWriter*)>& save,
                                          const std::function<bool(const zvTest::MessageCapture&)>& said)
    {
        Bytes whole;
        {
            zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
            ASSERT_EQ(save(&stream), ZV_SUCCESS);
        }
        Bytes bytes;
        std::unique_ptr<zvArrayStreamWriter> stream;
        zvResult saved = ZV_FAILURE;
        int before = 0;
        const int refused = zvTest::underEachRefusal(
            [&]
            {
                stream.reset();
                bytes.clearAndDeallocate();
                bytes.reserve(whole.getSize() * 2);
                stream = std::make_unique<zvArrayStreamWriter>(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                before = heapInUse();
            },
            [&] { saved = save(stream.get()); },
            [&](bool wasRefused, const zvTest::MessageCapture& messages)
            {
                if (saved == ZV_SUCCESS)
                    EXPECT_TRUE(toString(bytes) == toString(whole))
                        << "success answered with " << bytes.getSize() << " bytes unlike the " << whole.getSize()
                        << " of the whole save";
                else
                {
                    EXPECT_TRUE(wasRefused);
                    EXPECT_TRUE(said(messages)) << messages.text();
                }
                EXPECT_EQ(heapInUse(), before);
            });
        EXPECT_GT(refused, 0);
        stream.reset();
    }

    /// The record's values as the resource holds them.
    std::string membersOf(zvResource* r, const zvTypeInfoRegistry* types)
    {
        if (r == ZV_NULL)
            return "null resource";
        const Members* m = static_cast<const Members*>(r->getContentsPointer("zvCvMembers", types));
        if (m == ZV_NULL)
            return "no record";
        std::string s = std::string(m->m_name.cString() ? m->m_name.cString() : "-") + ":";
        for (int v : m->m_ints)
            s += std::to_string(v) + ",";
        s += ":" + std::to_string(m->m_fixed[2]) + ":" + std::to_string(m->m_wide) + ":";
        for (const Inner& in : m->m_inners)
            s += std::to_string(in.m_p) + "/" + std::to_string(in.m_q) + ",";
        return s;
    }
} // namespace

TEST_F(FrontDoor, EachRefusedBlockOfATagfileLoadFailsItCleanly)
{
    // Every block a binary or XML tagfile load takes is refused in turn, until a load takes no refused block: each
    // refused load fails as out of memory with a null result and gives back every block it took, and
    // the load that is refused nothing gives the whole contents. The node graph shares and links objects;
    // the record carries a string, arrays of integers, a fixed tuple, a wide integer and an array of structs.
    Members record;
    fillRecord(record);
    Bytes recordFile;
    Bytes recordXml;
    {
        zvArrayStreamWriter stream(&recordFile, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(SU::saveTagfile(&record, s_membersClass, &stream), ZV_SUCCESS);
        zvArrayStreamWriter xml(&recordXml, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(SU::saveTagfile(&record, s_membersClass, &xml, SU::SaveOptions(SU::SAVE_XML)), ZV_SUCCESS);
    }
    const zvTypeInfoRegistry* typeReg = types();
    struct Row
    {
        const char* name;
        Bytes bytes;
        std::function<std::string(zvResource*)> contents;
        std::string whole;
    } rows[] = {
        {"node graph", tagfile(), [this](zvResource* r) { return graphOf(r); }, "5,6,77,shared"},
        {"record", recordFile, [typeReg](zvResource* r) { return membersOf(r, typeReg); },
         "abc:10,11,12,:-4:4294967297:1/10,2/20,3/30,"},
        {"xml node graph", tagfile(SU::SAVE_XML), [this](zvResource* r) { return graphOf(r); }, "5,6,77,shared"},
        {"xml record", recordXml, [typeReg](zvResource* r) { return membersOf(r, typeReg); },
         "abc:10,11,12,:-4:4294967297:1/10,2/20,3/30,"},
    };
    for (const Row& row : rows)
    {
        for (int onHeap = 0; onHeap < 2; ++onHeap)
        {
            SCOPED_TRACE(std::string(row.name) + (onHeap ? " loadOnHeap" : " loadFromStream"));
            auto load = [&](ED* e)
            {
                Reader r(row.bytes);
                zvResource* res = onHeap ? SU::loadOnHeap(&r.m_reader, e)
                                         : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader, e));
                const std::string c = row.contents(res);
                if (res)
                    res->removeReference();
                return c;
            };
            EXPECT_EQ(load(ZV_NULL), row.whole);
            bool whole = false;
            for (int refuse = 0; !whole && refuse < 100000; ++refuse)
            {
                zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
                refusing.m_refuse = refuse;
                const int before = heapInUse();
                {
                    zvTest::MessageCapture capture;
                    ED e;
                    std::string contents;
                    {
                        zvTest::ScopedHeap scope(refusing);
                        contents = load(&e);
                    }
                    whole = refusing.m_count <= refuse;
                    EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
                    if (whole)
                    {
                        EXPECT_EQ(contents, row.whole);
                        EXPECT_EQ(e.id, ED::ERROR_NONE);
                        EXPECT_GT(refuse, 0);
                    }
                    else
                    {
                        ASSERT_EQ(contents, "null resource") << "refusing block " << refuse;
                        EXPECT_EQ(e.id, ED::ERROR_STREAM) << "refusing block " << refuse;
                        EXPECT_NE(messageOf(e).find("Out of memory"), std::string::npos) << messageOf(e);
                    }
                }
                EXPECT_EQ(heapInUse(), before) << "refusing block " << refuse;
            }
            EXPECT_TRUE(whole);
        }
    }
}

TEST_F(FrontDoor, EachRefusedBlockOfAStreamedLoadFailsItSaid)
{
    // Packfiles loaded from a stream, on the heap (copied into a growing buffer) and as an object resource (read
    // through views of their objects and converted), under each heap request refused in turn: whole, or null and
    // said with every block given back, never an assert or a crash. The record's members are a string, arrays, a
    // tuple and structs, each of which a reader makes a type for.
    Members record;
    fillRecord(record);
    Bytes recordPackfile;
    {
        zvArrayStreamWriter pack(&recordPackfile, zvArrayStreamWriter::ARRAY_BORROW);
        zvPackfileWriter::Options options;
        options.m_writeClassMetadata = false;
        ASSERT_EQ(SU::savePackfile(&record, s_membersClass, &pack, options), ZV_SUCCESS);
    }
    const zvTypeInfoRegistry* typeReg = types();
    struct Row
    {
        const char* name;
        Bytes bytes;
        std::function<std::string(zvResource*)> contents;
        std::string whole;
    } rows[] = {
        {"node packfile", packfile(), [this](zvResource* r) { return graphOf(r); }, "5,6,77,shared"},
        {"record packfile", recordPackfile, [typeReg](zvResource* r) { return membersOf(r, typeReg); },
         "abc:10,11,12,:-4:4294967297:1/10,2/20,3/30,"},
    };
    for (const Row& row : rows)
        for (int onHeap = 0; onHeap < 2; ++onHeap)
        {
            SCOPED_TRACE(std::string(row.name) + (onHeap ? " loadOnHeap" : " loadFromStream"));
            std::string contents;
            int before = 0;
            {
                // Views and types the first conversion makes for good are made before the heap is counted.
                Reader r(row.bytes);
                zvResource* res =
                    onHeap ? SU::loadOnHeap(&r.m_reader) : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
                EXPECT_EQ(row.contents(res), row.whole);
                if (res)
                    res->removeReference();
            }
            const int refused =
                zvTest::underEachRefusal([&] { before = heapInUse(); },
                                         [&]
                                         {
                                             Reader r(row.bytes);
                                             zvResource* res =
                                                 onHeap ? SU::loadOnHeap(&r.m_reader)
                                                        : static_cast<zvResource*>(SU::loadFromStream(&r.m_reader));
                                             contents = row.contents(res);
                                             if (res)
                                                 res->removeReference();
                                         },
                                         [&](bool wasRefused, const zvTest::MessageCapture& messages)
                                         {
                                             if (!wasRefused)
                                                 EXPECT_EQ(contents, row.whole);
                                             else if (contents != row.whole)
                                             {
                                                 EXPECT_EQ(contents, "null resource");
                                                 EXPECT_TRUE(messages.contains("Out of memory")) << messages.text();
                                             }
                                             EXPECT_EQ(heapInUse(), before);
                                         });
            EXPECT_GT(refused, 0);
        }
}

TEST_F(FrontDoor, EachRefusedBlockOfATagfileSaveFailsItSaid)
{
    // The node graph and the record saved as binary and XML tagfiles under each heap request refused in turn:
    // the bytes of the save refused nothing, or a failure said as out of memory, never an assert, a crash or a
    // success with a class, member or predicate left out.
    Members record;
    fillRecord(record);
    for (const SavedObject& row : savedObjects(m_top, record))
    {
        for (zvUint32 bits : {zvUint32(0), zvUint32(SU::SAVE_XML)})
        {
            SCOPED_TRACE(std::string(row.name) + (bits ? " xml" : " binary"));
            expectEachRefusedSaveWholeOrSaid(
                [&](zvStreamWriter* stream)
                { return SU::saveTagfile(row.object, row.klass, stream, SU::SaveOptions(bits)); },
                [](const zvTest::MessageCapture& messages) { return messages.hasId(0x5D1C0105); });
        }
    }
}

TEST_F(FrontDoor, ARefusedRoomTheBinaryWriterAsksAheadStillSavesWhole)
{
    // The writer's first room for the details of the objects it finds (128 of 24 bytes), refused, is grown as
    // they are found: the save through the front door, whose watch sees every refusal, is whole.
    const Bytes whole = tagfile();
    {
        const int size = 128 * 24;
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
        Bytes bytes;
        zvResult saved = ZV_FAILURE;
        {
            zvTest::MessageCapture quiet;
            zvTest::ScopedHeap scope(refusing);
            zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
            saved = SU::saveTagfile(m_top, s_nodeClass, &stream);
        }
        EXPECT_GE(refusing.m_refused, 1);
        EXPECT_EQ(ZV_SUCCESS, saved);
        EXPECT_EQ(toString(bytes), toString(whole));
    }
}

TEST_F(FrontDoor, EachRefusedBlockOfAPatchedLoadFailsItSaid)
{
    // A tagfile of an older version of the plain struct, patched on load (a member renamed, then a function
    // reading it), under each heap request refused in turn through both loaders: the patched graph, or null said
    // as out of memory with every block given back, never an assert from a patch run on a half-patched world.
    const Bytes older = rewrite(tagfile(),
                                [](zvDataWorldDict& world)
                                {
                                    zvDataClass plain(world.findClass("zvCvPlain"));
                                    world.setClassVersion(plain, 0x30);
                                    world.renameClassMember(plain, "a", "oldA");
                                });
    if (zvVersionPatchManager::getInstancePtr() == ZV_NULL)
        zvVersionPatchManager::replaceInstance(new zvVersionPatchManager());
    zvVersionPatchManager& patches = zvVersionPatchManager::getInstance();
    patches.addPatch(&s_plainPatch);
    ASSERT_EQ(patches.recomputePatchDependencies(), ZV_SUCCESS);
    for (int onHeap = 0; onHeap < 2; ++onHeap)
    {
        SCOPED_TRACE(onHeap ? "loadOnHeap" : "loadFromStream");
        EXPECT_EQ(loadGraph(older, onHeap != 0), "5,6,77,shared");
        std::string graph;
        int before = 0;
        const int refused = zvTest::underEachRefusal(
            [&]
            {
                s_lastRenamedValue = 0;
                before = heapInUse();
            },
            [&] { graph = loadGraph(older, onHeap != 0); },
            [&](bool wasRefused, const zvTest::MessageCapture& messages)
            {
                if (!wasRefused || graph != "null resource")
                {
                    EXPECT_EQ(graph, "5,6,77,shared");
                    EXPECT_EQ(s_lastRenamedValue, 77);
                }
                else
                    EXPECT_TRUE(messages.contains("Out of memory")) << messages.text();
                EXPECT_EQ(heapInUse(), before);
            });
        EXPECT_GT(refused, 0);
    }
    patches.clearPatches();
    patches.recomputePatchDependencies();
}

TEST_F(FrontDoor, EachRefusedBlockOfAPackfileSaveFailsItSaid)
{
    // The node graph and the record saved as packfiles, with and without their class records, under each heap
    // request refused in turn: the bytes of the save refused nothing, or a failure said as out of memory with every
    // block given back, never an assert, a crash or a success with a file short of an object or a fixup.
    Members record;
    fillRecord(record);
    for (const SavedObject& row : savedObjects(m_top, record))
    {
        for (bool metadata : {true, false})
        {
            SCOPED_TRACE(std::string(row.name) + (metadata ? " with class records" : " without class records"));
            zvPackfileWriter::Options options;
            options.m_writeClassMetadata = metadata;
            expectEachRefusedSaveWholeOrSaid(
                [&](zvStreamWriter* stream) { return SU::savePackfile(row.object, row.klass, stream, options); },
                [](const zvTest::MessageCapture& messages) { return messages.contains("Out of memory"); });
        }
    }
}

TEST_F(FrontDoor, AWritersGatheringRefusedFailsItsSave)
{
    // A binary packfile writer given its contents while the heap refuses a request in turn, then saved with every
    // block granted: the bytes of the unrefused save, or a failure. The gathering drops an object it could not
    // record, and setContents answers nothing, so only the save can say the file is short.
    Members record;
    fillRecord(record);
    for (const SavedObject& row : savedObjects(m_top, record))
    {
        SCOPED_TRACE(row.name);
        zvPackfileWriter::Options options;
        Bytes whole;
        {
            zvBinaryPackfileWriter writer(options);
            writer.setContents(row.object, row.klass);
            zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
            ASSERT_EQ(writer.save(&stream, options), ZV_SUCCESS);
        }
        std::unique_ptr<zvBinaryPackfileWriter> writer;
        const int refused = zvTest::underEachRefusal(
            [&] { writer = std::make_unique<zvBinaryPackfileWriter>(options); },
            [&] { writer->setContents(row.object, row.klass); },
            [&](bool, const zvTest::MessageCapture&)
            {
                Bytes bytes;
                zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                if (writer->save(&stream, options) == ZV_SUCCESS)
                    EXPECT_TRUE(toString(bytes) == toString(whole))
                        << "success answered with " << bytes.getSize() << " bytes unlike the " << whole.getSize()
                        << " of the whole save";
            });
        EXPECT_GT(refused, 0);
        writer.reset();
    }
}

TEST_F(FrontDoor, APackfileSaveRefusedOnlyABlockItNeedsNotIsWhole)
{
    // A string map asks for its first table when it is made, ahead of any key: refused, it stays without one and
    // asks again at its first insert (zvCachedHashMap's constructor), so nothing of the save is lost. Requests 0 to 2
    // of the front door's save of the record are the writer's maps of known classes, of sections by tag and of
    // sections by type (never used here); request 1 of a writer's own save is its map of class name offsets. And
    // requests 3 and 25 of that save grow the relocation records of the file header and of a section header, which
    // the writer copies into a zvRelocationInfo it throws away unread: their refusal changes no byte either.
    Members record;
    fillRecord(record);
    zvPackfileWriter::Options options;
    Bytes whole;
    {
        zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(SU::savePackfile(&record, s_membersClass, &stream, options), ZV_SUCCESS);
    }
    for (int refuse : {0, 1, 2})
    {
        SCOPED_TRACE(::testing::Message() << "front door, request " << refuse);
        Bytes bytes;
        bytes.reserve(whole.getSize() * 2);
        zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResult saved;
        {
            zvTest::ScopedHeap scope(refusing);
            saved = SU::savePackfile(&record, s_membersClass, &stream, options);
        }
        ASSERT_GT(refusing.m_count, refuse);
        EXPECT_EQ(saved, ZV_SUCCESS);
        EXPECT_TRUE(toString(bytes) == toString(whole));
    }
    for (int refuse : {1, 3, 25})
    {
        SCOPED_TRACE(::testing::Message() << "the writer's own save, request " << refuse);
        zvBinaryPackfileWriter writer(options);
        writer.setContents(&record, s_membersClass);
        Bytes bytes;
        bytes.reserve(whole.getSize() * 2);
        zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResult saved;
        {
            zvTest::ScopedHeap scope(refusing);
            saved = writer.save(&stream, options);
        }
        ASSERT_GT(refusing.m_count, refuse);
        EXPECT_EQ(saved, ZV_SUCCESS);
        EXPECT_TRUE(toString(bytes) == toString(whole));
    }
}

TEST_F(FrontDoor, AWriterMadeUnderARefusalSavesWholeOrFails)
{
    // The writer's first entries mark the records describing class records as never written; a refused one would
    // let them in among the class records of a file.
    for (bool metadata : {false, true})
    {
        SCOPED_TRACE(metadata ? "with class records" : "without class records");
        zvPackfileWriter::Options options;
        options.m_writeClassMetadata = metadata;
        Bytes whole;
        {
            zvBinaryPackfileWriter writer(options);
            writer.setContents(m_top, s_nodeClass);
            zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
            ASSERT_EQ(writer.save(&stream, options), ZV_SUCCESS);
        }
        std::unique_ptr<zvBinaryPackfileWriter> writer;
        const int refused = zvTest::underEachRefusal(
            [&] { writer = std::make_unique<zvBinaryPackfileWriter>(options); },
            [&](bool, const zvTest::MessageCapture&)
            {
                if (!writer)
                    return;
                writer->setContents(m_top, s_nodeClass);
                Bytes bytes;
                zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                if (writer->save(&stream, options) == ZV_SUCCESS)
                    EXPECT_TRUE(toString(bytes) == toString(whole))
                        << "success answered with " << bytes.getSize() << " bytes unlike the " << whole.getSize()
                        << " of the whole save";
                writer.reset();
            });
        EXPECT_GT(refused, 0);
    }
}

namespace
{
    std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "missing";
    }
    void writeFileBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    /// The names a folder holds, sorted, without "." and "..".
    std::vector<std::string> namesIn(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (const dirent* d = ::readdir(dir))
                if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                    names.push_back(d->d_name);
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    /// Saves go to the files of this machine.
    void usePosixFiles()
    {
        if (zvFileSystem::getInstancePtr() == ZV_NULL)
            zvFileSystem::replaceInstance(new zvPosixFileSystem());
    }
    /// A folder made with a mode (under the umask); when it goes, it is opened to its owner again and the
    /// names it holds and the folder itself are removed.
    struct ScopedFolder
    {
        ScopedFolder(std::string path, mode_t mode) : m_path(std::move(path)), m_made(::mkdir(m_path.c_str(), mode)) {}
        ~ScopedFolder()
        {
            if (m_made != 0)
                return;
            ::chmod(m_path.c_str(), 0700);
            for (const std::string& name : namesIn(m_path))
                std::remove((m_path + "/" + name).c_str());
            EXPECT_EQ(0, ::rmdir(m_path.c_str())) << m_path;
        }
        ScopedFolder(const ScopedFolder&) = delete;
        ScopedFolder& operator=(const ScopedFolder&) = delete;

        const std::string m_path;
        /// What mkdir answered.
        const int m_made;
    };
    /// A folder of the test's own in the temporary folder, named for the process.
    std::string tempFolder(const char* name)
    {
        return ::testing::TempDir() + name + std::to_string(getpid());
    }
} // namespace

TEST_F(FrontDoor, ASaveToAFileReplacesItOnlyWhenWhole)
{
    // The file a save replaces holds, after a save under each heap request refused in turn, the bytes of the
    // unrefused save or those it held before, said; never a truncated file, nor the file beside it the bytes
    // went to first.
    usePosixFiles();
    // In a folder of its own, so that a file left beside it shows.
    const ScopedFolder scoped(tempFolder("zvSaveToFile"), 0700);
    ASSERT_EQ(0, scoped.m_made);
    const std::string& own = scoped.m_path;
    const std::string path = own + "/f.zvt";
    const std::vector<std::string> alone = {"f.zvt"};
    const std::string whole = toString(tagfile());
    const std::string before = "the bytes of an earlier save";

    writeFileBytes(path, before);
    ASSERT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str()));
    EXPECT_TRUE(fileBytes(path) == whole);
    EXPECT_EQ(alone, namesIn(own));

    zvResult saved = ZV_FAILURE;
    const int refused = zvTest::underEachRefusal(
        [&] { writeFileBytes(path, before); }, [&] { saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str()); },
        [&](bool wasRefused, const zvTest::MessageCapture& messages)
        {
            if (saved == ZV_SUCCESS)
            {
                EXPECT_TRUE(fileBytes(path) == whole);
            }
            else
            {
                EXPECT_TRUE(wasRefused);
                EXPECT_EQ(before, fileBytes(path));
                EXPECT_TRUE(messages.contains("Out of memory")) << messages.text();
            }
            EXPECT_EQ(alone, namesIn(own));
        });
    EXPECT_GT(refused, 0);

    // A folder in the file's place, or a folder missing on its way, fails the save and changes nothing.
    const ScopedFolder folder(tempFolder("zvSaveToFolder"), 0700);
    ASSERT_EQ(0, folder.m_made);
    EXPECT_EQ(ZV_FAILURE, SU::saveTagfileToFile(m_top, s_nodeClass, folder.m_path.c_str()));
    EXPECT_EQ(ZV_FAILURE, SU::saveTagfileToFile(m_top, s_nodeClass, (folder.m_path + "/missing/f.zvt").c_str()));
}

TEST_F(FrontDoor, AWritersRefusedPlacementsFailItsSave)
{
    // Sections chosen for a class and for an object, an import and an export, each a map entry a writer used
    // directly is given with nothing answered: any refused, the save would succeed with the object in the default
    // section or written in full, or without the export. Under each heap request refused in turn, then saved with
    // every block granted: the bytes of the unrefused save, or a failure said as out of memory.
    zvPackfileWriter::Options options;
    Node* const second = m_top->m_next;
    const auto place = [&](zvBinaryPackfileWriter& writer)
    {
        writer.setSectionForClass(s_nodeClass, "__nodes__");
        writer.setSectionForPointer(second, "__second__");
        writer.setContents(m_top, s_nodeClass);
        writer.addImport(&m_plain, "plain");
        writer.addExport(second, "second");
    };
    Bytes whole;
    {
        zvBinaryPackfileWriter writer(options);
        place(writer);
        zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(writer.save(&stream, options), ZV_SUCCESS);
    }
    std::unique_ptr<zvBinaryPackfileWriter> writer;
    const int refused = zvTest::underEachRefusal(
        [&] { writer = std::make_unique<zvBinaryPackfileWriter>(options); }, [&] { place(*writer); },
        [&](bool, const zvTest::MessageCapture&)
        {
            Bytes bytes;
            zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
            zvTest::MessageCapture saveMessages;
            if (writer->save(&stream, options) == ZV_SUCCESS)
            {
                EXPECT_TRUE(toString(bytes) == toString(whole))
                    << "success answered with " << bytes.getSize() << " bytes unlike the " << whole.getSize()
                    << " of the whole save";
            }
            else
            {
                EXPECT_TRUE(saveMessages.contains("Out of memory")) << saveMessages.text();
            }
        });
    EXPECT_GT(refused, 0);
    writer.reset();
}

TEST_F(FrontDoor, ASaveToAFileWritesNothingThroughAStalePartialLink)
{
    // A partial file left standing as a link (planted, or left by an earlier run) must not carry the save's
    // bytes to the file it points at, nor stand as a link in the saved file's place afterwards.
    usePosixFiles();
    const std::string base = ::testing::TempDir() + "zvSaveLink" + std::to_string(getpid());
    const std::string path = base + ".zvt";
    const std::string victim = base + ".victim";
    writeFileBytes(victim, "another file");
    ASSERT_EQ(0, ::symlink(victim.c_str(), (path + ".partial").c_str()));
    const zvResult saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    EXPECT_EQ("another file", fileBytes(victim));
    struct stat st;
    ASSERT_EQ(0, ::lstat(path.c_str(), &st)) << "saved " << saved.isSuccess();
    EXPECT_FALSE(S_ISLNK(st.st_mode));
    std::remove(path.c_str());
    std::remove((path + ".partial").c_str());
    std::remove(victim.c_str());
}
TEST_F(FrontDoor, ASaveToAFileIsNotHeldByAStalePartialPipe)
{
    // A pipe standing at the partial file's name must not hold the save: it waited for a reader that never comes.
    usePosixFiles();
    const std::string path = ::testing::TempDir() + "zvSavePipe" + std::to_string(getpid()) + ".zvt";
    ASSERT_EQ(0, ::mkfifo((path + ".partial").c_str(), 0600));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::alarm(5);
        SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status)) << "the save hung on the pipe (killed by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    std::remove(path.c_str());
    std::remove((path + ".partial").c_str());
}

TEST_F(FrontDoor, ASaveToAWritableFileInAFolderClosedToNewFilesGoesThrough)
{
    // The file may be written where no file may be made beside it: the save replaced it before the partial file.
    usePosixFiles();
    const ScopedFolder scoped(tempFolder("zvSaveClosed"), 0777);
    const std::string& folder = scoped.m_path;
    const std::string path = folder + "/f.zvt";
    ASSERT_EQ(0, scoped.m_made);
    writeFileBytes(path, "before");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
    const uid_t euid = ::geteuid();
    if (euid == 0 && ::seteuid(65534) != 0) // root writes any folder: the save runs as nobody
        GTEST_SKIP() << "needs leave to act as a second user";
    const zvResult saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    if (euid == 0)
    {
        ASSERT_EQ(0, ::seteuid(0));
    }
    EXPECT_EQ(ZV_SUCCESS, saved);
    EXPECT_TRUE(fileBytes(path) == toString(tagfile()));
}
TEST_F(FrontDoor, ASaveToAFileWhoseNameIsNearTheLimitGoesThrough)
{
    // A file name a few characters short of the longest a folder takes is saved, as it was: the partial name
    // beside it, eight characters longer, is too long to be made.
    usePosixFiles();
    const std::string path = ::testing::TempDir() + std::string(250, 'n') + ".zvt";
    writeFileBytes(path, "before");
    ASSERT_EQ("before", fileBytes(path));
    EXPECT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str()));
    EXPECT_TRUE(fileBytes(path) == toString(tagfile()));
    std::remove(path.c_str());
}

TEST_F(FrontDoor, ASaveToALinkedFileWritesTheFileLinked)
{
    // A save to a link writes the file it points at, as a save to the file itself did, and leaves the link.
    usePosixFiles();
    const std::string base = ::testing::TempDir() + "zvSaveViaLink" + std::to_string(getpid());
    const std::string real = base + ".real";
    const std::string link = base + ".zvt";
    writeFileBytes(real, "before");
    ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
    EXPECT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, link.c_str()));
    EXPECT_TRUE(fileBytes(real) == toString(tagfile()));
    struct stat st;
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::remove(link.c_str());
    std::remove(real.c_str());
}
TEST_F(FrontDoor, ASaveToAFileKeepsItsModeAndItsLinks)
{
    // A save to a file writes that file, as before: its mode (here private to its owner) and its other names stay.
    usePosixFiles();
    const std::string path = ::testing::TempDir() + "zvSaveMode" + std::to_string(getpid()) + ".zvt";
    const std::string hard = path + ".hard";
    writeFileBytes(path, "before");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    ASSERT_EQ(0, ::link(path.c_str(), hard.c_str()));
    EXPECT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str()));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_TRUE(fileBytes(hard) == toString(tagfile()));
    std::remove(path.c_str());
    std::remove(hard.c_str());
}

namespace
{
    /// A writer that prepare left with a map at the size at which it asks to grow is given a placement again
    /// under each heap request refused in turn: each save must be whole, with the bytes of the save refused
    /// nothing.
    void expectPlacedAgainSavesWhole(Node* top, const std::function<void(zvBinaryPackfileWriter&)>& prepare,
                                     const std::function<void(zvBinaryPackfileWriter&)>& placeAgain)
    {
        zvPackfileWriter::Options options;
        Bytes whole;
        {
            zvBinaryPackfileWriter writer(options);
            prepare(writer);
            placeAgain(writer);
            writer.setContents(top, s_nodeClass);
            zvArrayStreamWriter stream(&whole, zvArrayStreamWriter::ARRAY_BORROW);
            ASSERT_EQ(writer.save(&stream, options), ZV_SUCCESS);
        }
        std::unique_ptr<zvBinaryPackfileWriter> writer;
        const int refused = zvTest::underEachRefusal(
            [&]
            {
                writer = std::make_unique<zvBinaryPackfileWriter>(options);
                prepare(*writer);
            },
            [&] { placeAgain(*writer); },
            [&](bool, const zvTest::MessageCapture&)
            {
                writer->setContents(top, s_nodeClass);
                Bytes bytes;
                zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
                EXPECT_EQ(writer->save(&stream, options), ZV_SUCCESS);
                EXPECT_TRUE(toString(bytes) == toString(whole));
            });
        EXPECT_GT(refused, 0);
        writer.reset();
    }
} // namespace

TEST_F(FrontDoor, AClassPlacedAgainWhileItsMapCannotGrowSavesWhole)
{
    // A class given its section again takes no new entry: the map's growth asked ahead of that, refused, must
    // not fail a save that is whole. Classes are placed until the map is at the size at which it asks to grow.
    static const char* const names[] = {"zvSuP0", "zvSuP1", "zvSuP2", "zvSuP3", "zvSuP4", "zvSuP5", "zvSuP6",
                                        "zvSuP7", "zvSuP8", "zvSuP9", "zvSuPa", "zvSuPb", "zvSuPc", "zvSuPd"};
    static std::vector<std::unique_ptr<zvClass>> placed;
    if (placed.empty())
        for (const char* name : names)
            placed.push_back(std::make_unique<zvClass>(name, ZV_NULL, 4, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL,
                                                       ZV_NULL, 0, 0));
    expectPlacedAgainSavesWhole(
        m_top,
        [&](zvBinaryPackfileWriter& writer)
        {
            writer.setSectionForClass(s_nodeClass, "__nodes__");
            const zvStringMap<int>& map = writer.m_sectionOverrideByType;
            for (int i = 0; map.getCapacity() - 1 >= 2 * map.getSize() && i < int(placed.size()); ++i)
                writer.setSectionForClass(*placed[i], "__nodes__");
            ASSERT_LT(map.getCapacity() - 1, 2 * map.getSize());
        },
        [](zvBinaryPackfileWriter& writer) { writer.setSectionForClass(s_nodeClass, "__nodes__"); });
}
TEST_F(FrontDoor, AnObjectPlacedAgainWhileItsMapCannotGrowSavesWhole)
{
    // As a class placed again: an object given its section again takes no new entry in the map by pointer.
    static int others[16];
    Node* const second = m_top->m_next;
    expectPlacedAgainSavesWhole(
        m_top,
        [&](zvBinaryPackfileWriter& writer)
        {
            writer.setSectionForPointer(second, "__second__");
            const auto& map = writer.m_sectionOverrideByPointer;
            for (int i = 0; map.getCapacity() - 1 >= 2 * map.getSize() && i < 16; ++i)
                writer.setSectionForPointer(&others[i], "__second__");
            ASSERT_LT(map.getCapacity() - 1, 2 * map.getSize());
        },
        [&](zvBinaryPackfileWriter& writer) { writer.setSectionForPointer(second, "__second__"); });
}

TEST_F(FrontDoor, ASaveThroughALinkToANameWithABackslashGoesThroughAndLeavesNoFileBehind)
{
    // On POSIX a backslash is a character of a name: the file a link names may hold one. The save moves the
    // new file over the real file's name, which must not be read as a path of folders.
    usePosixFiles();
    const ScopedFolder scoped(tempFolder("zvSaveBackslash"), 0700);
    ASSERT_EQ(0, scoped.m_made);
    const std::string& own = scoped.m_path;
    const std::string target = own + "/a\\b.zvt";
    const std::string link = own + "/l.zvt";
    writeFileBytes(target, "before");
    ASSERT_EQ(0, ::symlink("a\\b.zvt", link.c_str()));
    EXPECT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, link.c_str()));
    EXPECT_TRUE(fileBytes(target) == toString(tagfile()));
    const std::vector<std::string> both = {"a\\b.zvt", "l.zvt"};
    EXPECT_EQ(both, namesIn(own));
    // A folder so named, reached through a link: a failed move must not leave its new file there either.
    const ScopedFolder innerScoped(own + "/c\\d", 0700);
    ASSERT_EQ(0, innerScoped.m_made);
    const std::string& inner = innerScoped.m_path;
    writeFileBytes(inner + "/f.zvt", "before");
    ASSERT_EQ(0, ::symlink("c\\d/f.zvt", (own + "/m.zvt").c_str()));
    EXPECT_EQ(ZV_SUCCESS, SU::saveTagfileToFile(m_top, s_nodeClass, (own + "/m.zvt").c_str()));
    const std::vector<std::string> one = {"f.zvt"};
    EXPECT_EQ(one, namesIn(inner));
}

TEST_F(FrontDoor, ASaveThatFailsOnAFullDiskKeepsThePreviousFile)
{
    // A disk with no file left to make refuses the new file beside the real one for want of room, not for want
    // of leave: writing the real file where it is then truncates it, and a write the disk refuses next leaves
    // neither the old bytes nor the new.
    usePosixFiles();
    const std::string mnt = ::testing::TempDir() + "zvSaveFull" + std::to_string(getpid());
    ASSERT_EQ(0, ::mkdir(mnt.c_str(), 0700));
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m,nr_inodes=8") != 0)
    {
        ::rmdir(mnt.c_str());
        GTEST_SKIP() << "needs leave to mount a small file system";
    }
    const std::string path = mnt + "/f.zvt";
    writeFileBytes(path, "before");
    for (int i = 0;; ++i) // every file the disk can hold made
    {
        const int fd = ::open((mnt + "/fill" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            break;
        ::close(fd);
    }
    // The disk refuses the save's bytes past the first few (a full disk, here a limit on a file's size).
    rlimit old;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old));
    rlimit small = old;
    small.rlim_cur = 4;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    const zvResult saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ZV_FAILURE, saved);
    EXPECT_EQ("before", fileBytes(path));
    EXPECT_EQ(0, ::umount(mnt.c_str()));
    EXPECT_EQ(0, ::rmdir(mnt.c_str()));
}

TEST_F(FrontDoor, ASaveToAnothersWritableFileInASharedFolderGoesThrough)
{
    // In a folder open to all with the sticky bit (as /tmp), a file made beside another's file may not be
    // moved over it, though the file may be written: the save must still go through, as writing it did.
    usePosixFiles();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const ScopedFolder scoped(tempFolder("zvSaveSticky"), 0777);
    const std::string& folder = scoped.m_path;
    const std::string path = folder + "/f.zvt";
    ASSERT_EQ(0, scoped.m_made);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 01777));
    writeFileBytes(path, "before");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
    if (::seteuid(65534) != 0) // the save runs as nobody; the file and the folder are root's
        GTEST_SKIP() << "needs leave to act as a second user";
    const zvResult saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    ASSERT_EQ(0, ::seteuid(0));
    EXPECT_EQ(ZV_SUCCESS, saved);
    EXPECT_TRUE(fileBytes(path) == toString(tagfile()));
    const std::vector<std::string> alone = {"f.zvt"};
    EXPECT_EQ(alone, namesIn(folder));
}

TEST_F(FrontDoor, ASaveByAMemberOfAnothersFilesGroupKeepsTheGroup)
{
    // One who may not give a file another's owner may still give it a group he is in: a file of mode 0660
    // saved by a member of its group must keep that group, or the group (and its owner, where the group was
    // the only way in) can no longer read it.
    usePosixFiles();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const ScopedFolder scoped(tempFolder("zvSaveGroup"), 0777);
    const std::string& folder = scoped.m_path;
    const std::string path = folder + "/f.zvt";
    ASSERT_EQ(0, scoped.m_made);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    writeFileBytes(path, "before");
    const gid_t shared = 4242;
    ASSERT_EQ(0, ::chown(path.c_str(), 0, shared));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0660));
    std::vector<gid_t> groups(size_t(::getgroups(0, ZV_NULL)) + 1);
    groups.resize(size_t(::getgroups(int(groups.size()), groups.data())));
    if (::setgroups(1, &shared) != 0 || ::setegid(65534) != 0 ||
        ::seteuid(65534) != 0) // nobody, in the file's group; the file is root's
    {
        ::seteuid(0);
        ::setegid(0);
        ::setgroups(groups.size(), groups.data());
        GTEST_SKIP() << "needs leave to act as a second user";
    }
    const zvResult saved = SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    ASSERT_EQ(0, ::seteuid(0));
    ASSERT_EQ(0, ::setegid(0));
    ASSERT_EQ(0, ::setgroups(groups.size(), groups.data()));
    EXPECT_EQ(ZV_SUCCESS, saved);
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(shared, st.st_gid);
    EXPECT_EQ(0660u, st.st_mode & 07777);
}

TEST_F(FrontDoor, APrivateFilesNewFileIsNeverOpenToOthers)
{
    // The file made beside a file of mode 0600 must not be readable by others even for a moment: one who opens
    // it then keeps reading what the save writes into it.
    usePosixFiles();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    const ScopedFolder scoped(tempFolder("zvSavePrivate"), 0755);
    const std::string& folder = scoped.m_path;
    const std::string path = folder + "/f.zvt";
    ASSERT_EQ(0, scoped.m_made);
    writeFileBytes(path, "before");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    const int fd = ::inotify_init();
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::alarm(20);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        alignas(inotify_event) char events[4096];
        for (;;)
        {
            const ssize_t n = ::read(fd, events, sizeof events);
            for (ssize_t at = 0; at < n;)
            {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && ::open((folder + "/" + e->name).c_str(), O_RDONLY) >= 0)
                    ::_exit(1); // a private file's bytes open to nobody
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }
    ::close(fd);
    int status = 0;
    for (int i = 0; i < 400 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        SU::saveTagfileToFile(m_top, s_nodeClass, path.c_str());
    if (::waitpid(child, &status, WNOHANG) == 0)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "nobody opened the new file of a 0600 file";
}
