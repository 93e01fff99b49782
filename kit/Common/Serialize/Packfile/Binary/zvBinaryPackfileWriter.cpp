/*
 * Writes the objects gathered by the packfile writer as one binary file for a chosen target
 * layout. save guards saveAll, which writes the file header and skips room for the section
 * headers; writeSections then emits the class names, each section's objects and the tables that
 * are complete by then. Finally writeFixupsAndSectionHeaders seeks back to fill in the rest. A
 * SaveContext carries the shared state: where each object landed, the fixups found per section and
 * the offset of each class name. The order matters because a pointer may lead into a section
 * written later than its own.
 */
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>

#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <cstring>

namespace
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    ZV_FORCE_INLINE zvUint32 swap32(zvUint32 v)
    {
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }

    // Where a pending write landed: its section index and the offset from that section's start.
    // {-1, -1} means that it was not written.
    struct Location
    {
        zvInt32 m_section;
        zvInt32 m_offset;
    };

    // A pointer slot, relative to its section, that an imported object must fill. The name is the
    // pointer held by m_imports, not a copy.
    struct ImportEntry
    {
        zvInt32 m_offset;
        const char* m_name;
    };

    /// A string map asks for its first table when it is made; refused, it asks again at its first insert.
    template <typename MAP> MAP madeAhead()
    {
        const zvAllocationWatch::Uncounted ahead;
        return MAP();
    }
} // namespace

struct zvBinaryPackfileWriter::SaveContext
{
    SaveContext(zvStreamWriter* stream, const Options& options)
        : m_options(options), m_stream(stream), m_writer(options.m_layout, ZV_NULL, zvObjectCopier::ZERO_IGNORED),
          m_classNameOffsets(madeAhead<zvStringMap<int>>()),
          m_byteSwap(options.m_layout.m_littleEndian != zvStructureLayout::HostLayoutRules.m_littleEndian),
          m_failed(false), m_nameRefused(false)
    {
    }
    // Each entry is deleted here, so an early return must not leave unset entries in the list;
    // writeSections clears or shortens it before it fails.
    ~SaveContext()
    {
        for (int i = 0; i < m_relocs.getSize(); ++i)
        {
            delete m_relocs[i];
        }
    }

    // For the integers written outside the platform writer, put into the target's byte order here:
    // for a big-endian target the value 1 goes out as 00 00 00 01.
    void writeInt(zvInt32 v)
    {
        zvUint32 u = zvUint32(v);
        if (m_byteSwap)
        {
            u = swap32(u);
        }
        m_stream.write(&u, 4);
    }
    // Only notes the failure and lets the writing go on; saveAll turns the flag into a failed
    // result at its end.
    void fail(zvUint32 id, const char* text)
    {
        ZV_ASSERT(id, false, text);
        m_failed = true;
    }

    // A reference: the options must outlive the context.
    const Options& m_options;
    zvArray<zvPackfileSectionHeader> m_sections;
    zvArray<Location> m_locations;
    zvSubStreamWriter m_stream;
    zvPlatformObjectWriter m_writer;
    zvStringMap<int> m_classNameOffsets;
    // Indexed by section. Entry 0 stays empty, as the class names hold no pointers.
    zvArray<zvRelocationInfo*> m_relocs;
    // Per section, the global fixups that turned out to name imports; they are moved here out of
    // the relocation lists.
    zvArray<zvArray<ImportEntry>> m_sectionImports;
    bool m_byteSwap;
    bool m_failed;
    /// The heap refused a class name's offset: a fixup naming it is then not corrupt but unwritable.
    bool m_nameRefused;
};

zvSubStreamWriter::zvSubStreamWriter(zvStreamWriter* child) : m_child(child), m_base(0)
{
    ZV_ASSERT(0x4B7A0C50, child != ZV_NULL, "child");
    m_base = child->seekTellSupported() ? child->tell() : 0;
}

// Only an absolute seek is shifted: with a base of 100, seeking to 24 moves the child to 124.
// Other seeks pass through unchanged.
zvResult zvSubStreamWriter::seek(int offset, int whence)
{
    return m_child->seek(whence == STREAM_SET ? offset + m_base : offset, whence);
}

zvBinaryPackfileWriter::zvBinaryPackfileWriter(const Options& options) : zvPackfileWriter(options)
{
    // A refused section or placement would leave the class names or records out of a file the save calls whole.
    const zvAllocationWatch heap;
    // Has to be the first section added, since writeSections puts the class names into section 0
    // and the fixups name that index.
    addSection("__classnames__");
    // The class records get a section of their own, which writeSections can leave empty when no
    // metadata is wanted.
    setSectionForClass(zvClassClass, "__types__");
    setSectionForClass(zvClassMemberClass, "__types__");
    setSectionForClass(zvClassEnumClass, "__types__");
    setSectionForClass(zvClassEnumItemClass, "__types__");
    m_gatheringRefused = m_gatheringRefused || heap.failed();
}

int zvBinaryPackfileWriter::padTo(int n, zvStreamWriter* writer, zvUint8 fill)
{
    const int pos = writer->tell();
    // For n = 16, position 37 gives 37 & 15 = 5 and so 11 bytes of padding, up to 48; position 48
    // gives none. The position is the writer's own, so through a zvSubStreamWriter the alignment
    // counts from the packfile's first byte.
    const int pad = (pos & (n - 1)) != 0 ? n - (pos & (n - 1)) : 0;
    zvUint8 bytes[64];
    std::memset(bytes, fill, sizeof(bytes));
    // In chunks, as the padding may be longer than the 64-byte buffer when n is above 64.
    for (int left = pad; left > 0;)
    {
        const int chunk = left < int(sizeof(bytes)) ? left : int(sizeof(bytes));
        writer->write(bytes, chunk);
        left -= chunk;
    }
    return pad;
}

// Writes {signature, tab, name with its terminator} and keeps the offset of the name itself. In
// the first entry the name lies at offset 5, after four signature bytes and the tab; the loader
// steps back from the name to check both.
void zvBinaryPackfileWriter::writeClassNameEntry(SaveContext& ctx, const zvClass& klass, int sectionStart)
{
    // Many objects share a class; its name is written once and later calls find it here.
    if (ctx.m_classNameOffsets.hasKey(klass.getName()))
    {
        return;
    }
    ctx.writeInt(zvInt32(klass.getSignature()));
    const char tab = 0x09;
    ctx.m_stream.write(&tab, 1);
    ctx.m_classNameOffsets.insert(klass.getName(), ctx.m_stream.tell() - sectionStart);
    // A refused insert shows only as a missing key. Noting it lets the fixup pass tell a lack of
    // memory from a corrupt fixup.
    ctx.m_nameRefused = ctx.m_nameRefused || !ctx.m_classNameOffsets.hasKey(klass.getName());
    ctx.m_stream.write(klass.getName(), int(std::strlen(klass.getName())) + 1);
}

zvResult zvBinaryPackfileWriter::save(zvStreamWriter* writer, const Options& options)
{
    if (m_gatheringRefused)
    {
        ZV_WARN(0x4B7A0C57, "Out of memory: an allocation was refused while gathering the objects to save; the "
                            "packfile is not written.");
        return ZV_FAILURE;
    }
    // The tables and fixup lists go on past a block the heap refused them, and would leave the file short.
    const zvAllocationWatch heap;
    const zvResult written = saveAll(writer, options);
    // Asked after saveAll has returned, so a refused block fails even a save that reported
    // success. Bytes already written stay in the stream.
    if (heap.failed())
    {
        ZV_WARN(0x4B7A0C54, "Out of memory: an allocation was refused while writing the packfile; it is not whole.");
        return ZV_FAILURE;
    }
    return written;
}

zvResult zvBinaryPackfileWriter::saveAll(zvStreamWriter* writer, const Options& options)
{
    if (writer == ZV_NULL || !writer->seekTellSupported())
    {
        ZV_WARN(0x3E6B8383, "zvBinaryPackfileWriter stream must support seek/tell.");
        return ZV_FAILURE;
    }
    SaveContext ctx(writer, options);

    const int numSections = m_knownSections.getSize();
    ctx.m_sections.setSize(numSections);
    if (ctx.m_sections.getSize() != numSections)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < numSections; ++i)
    {
        zvPackfileSectionHeader& s = ctx.m_sections[i];
        // Fields not set later keep all bits set, which reads as -1 in the integer ones.
        std::memset(static_cast<void*>(&s), 0xFF, sizeof(s));
        const size_t len = std::strlen(m_knownSections[i]);
        // A longer name is cut to the field. One that fills the field has no terminating zero
        // inside it.
        const size_t n = len < sizeof(s.m_sectionTag) ? len : sizeof(s.m_sectionTag);
        std::memset(s.m_sectionTag, 0, sizeof(s.m_sectionTag));
        std::memcpy(s.m_sectionTag, m_knownSections[i], n);
    }

    // The contents fields are not known yet; writeFixupsAndSectionHeaders writes them over this
    // header at the end.
    zvPackfileHeader header;
    header.m_userTag = zvInt32(options.m_userTag);
    header.m_fileVersion = zvPackfileHeader::CURRENT_FILE_VERSION;
    // Four one-byte rules: pointer size, endianness, padding reuse and empty base classes. The
    // loader compares each with its own platform's.
    std::memcpy(header.m_layoutRules, &options.m_layout, 4);
    header.m_numSections = numSections;
    header.m_maxpredicate = zvPackfileHeader::MAX_PREDICATE;
    const int numPredicates = options.m_truePredicates.getSize();
    // Two bytes for each predicate, rounded up to 16: 3 predicates give (6 + 15) & ~15 = 16, 9
    // give 32 and none gives 0.
    header.m_predicateArraySizePlusPadding = zvUint16((2 * numPredicates + 15) & ~15);
    if (options.m_contentsVersion != ZV_NULL)
    {
        std::memset(header.m_contentsVersion, 0, sizeof(header.m_contentsVersion));
        const size_t len = std::strlen(options.m_contentsVersion);
        // A given version of 16 characters or more fills the field without a terminator; the
        // current version below is cut to 15 to keep one.
        std::memcpy(header.m_contentsVersion, options.m_contentsVersion, len < 16 ? len : 16);
    }
    else
    {
        const char* v = zvVersionUtil::getCurrentVersion();
        const size_t len = std::strlen(v);
        const size_t n = len < 15 ? len : 15;
        std::memcpy(header.m_contentsVersion, v, n);
        header.m_contentsVersion[n] = 0;
    }
    {
        // Its relocations are thrown away unread: a refused record of them loses nothing, and a refused byte of
        // the stream fails the write.
        const zvAllocationWatch::Uncounted ahead;
        zvRelocationInfo unused;
        if (ctx.m_writer.writeObject(&ctx.m_stream, &header, zvPackfileHeaderClass, unused) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    if (numPredicates > 0)
    {
        for (int i = 0; i < numPredicates; ++i)
        {
            zvUint16 id = options.m_truePredicates[i];
            if (ctx.m_byteSwap)
            {
                id = zvUint16((id >> 8) | (id << 8));
            }
            ctx.m_stream.write(&id, 2);
        }
        // Brings the stream to the size stated in the header: 3 predicates end at 64 + 6 = 70 and
        // are padded to 80.
        padTo(16, &ctx.m_stream, 0);
    }

    const int sectionHeaderPos = ctx.m_stream.tell();
    // Each section header takes 64 bytes. They are written last, once their offsets are final.
    ctx.m_stream.seek(64 * numSections, zvStreamWriter::STREAM_CUR);
    if (writeSections(ctx) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    const int endPos = ctx.m_stream.tell();
    const zvResult r = writeFixupsAndSectionHeaders(ctx, sectionHeaderPos);
    // The pass above seeks back into the file; the stream is left behind the packfile's last byte.
    ctx.m_stream.seek(endPos, zvStreamWriter::STREAM_SET);
    ctx.m_stream.flush();
    // Three kinds of failure meet here: one returned by the pass, one only noted in the context,
    // and one the stream reports.
    return r == ZV_SUCCESS && !ctx.m_failed && ctx.m_stream.isOk() ? ZV_SUCCESS : ZV_FAILURE;
}

// The first pass: lays down every section in order, recording each object's place. Tables whose
// entries need places in later sections are only given their room.
zvResult zvBinaryPackfileWriter::writeSections(SaveContext& ctx)
{
    zvSubStreamWriter& out = ctx.m_stream;
    const int numSections = ctx.m_sections.getSize();

    // Section 0: the class names.
    {
        zvPackfileSectionHeader& s = ctx.m_sections[0];
        const int start = out.tell();
        s.m_absoluteDataStart = start;
        // The names of the record classes are written even when no class record follows.
        writeClassNameEntry(ctx, zvClassClass, start);
        writeClassNameEntry(ctx, zvClassMemberClass, start);
        writeClassNameEntry(ctx, zvClassEnumClass, start);
        writeClassNameEntry(ctx, zvClassEnumItemClass, start);
        for (int i = 0; i < m_pendingWrites.getSize(); ++i)
        {
            if (m_pendingWrites[i].m_klass == ZV_NULL)
            {
                ctx.fail(0x4B7A0C51, "m_pendingWrites[i].m_klass");
                continue;
            }
            writeClassNameEntry(ctx, *m_pendingWrites[i].m_klass, start);
        }
        padTo(16, &out, 0xFF);
        const int size = out.tell() - start;
        // A table is empty when its offset equals the next one. All being equal to the size makes
        // the whole section data.
        s.m_localFixupsOffset = s.m_globalFixupsOffset = s.m_virtualFixupsOffset = size;
        s.m_exportsOffset = s.m_importsOffset = s.m_endOffset = size;
    }

    ctx.m_locations.setSize(m_pendingWrites.getSize());
    ctx.m_relocs.setSize(numSections);
    ctx.m_sectionImports.setSize(numSections);
    if (ctx.m_locations.getSize() != m_pendingWrites.getSize() || ctx.m_relocs.getSize() != numSections ||
        ctx.m_sectionImports.getSize() != numSections)
    {
        // The entries are not set yet, and the context's destructor would delete them.
        ctx.m_relocs.clear();
        return ZV_FAILURE;
    }
    for (int i = 0; i < ctx.m_locations.getSize(); ++i)
    {
        // Stays so for objects skipped below, which is how the fixup pass and the exports
        // recognise them.
        ctx.m_locations[i] = {-1, -1};
    }
    for (int i = 0; i < numSections; ++i)
    {
        ctx.m_relocs[i] = new zvRelocationInfo();
        if (ctx.m_relocs[i] == ZV_NULL)
        {
            // Keeps only the entries already created for the destructor to delete.
            ctx.m_relocs.setSize(i);
            return ZV_FAILURE;
        }
    }
    const int typesIndex = m_sectionTagToIndex.getWithDefault("__types__", -1);
    for (int i = 0; i < m_pendingWrites.getSize(); ++i)
    {
        if (m_pendingWrites[i].m_sectionIndex == -1)
        {
            ZV_WARN(0x4B7A0C56, "Out of memory: an object was refused its section while the objects to save were "
                                "gathered; the packfile is not written whole.");
            return ZV_FAILURE;
        }
    }

    for (int m = 1; m < numSections; ++m)
    {
        zvPackfileSectionHeader& s = ctx.m_sections[m];
        zvRelocationInfo& reloc = *ctx.m_relocs[m];
        const int start = out.tell();
        s.m_absoluteDataStart = start;
        const bool write = ctx.m_options.m_writeClassMetadata;
        // Each section picks its objects from the whole list, so they keep their gathering order
        // within it.
        for (int i = 0; i < m_pendingWrites.getSize(); ++i)
        {
            const PendingWrite& w = m_pendingWrites[i];
            if (w.m_sectionIndex != m)
            {
                continue;
            }
            // Skipped class records keep the location {-1, -1}, and pointers to them get no fixup.
            // The section itself remains, without data.
            if (m == typesIndex && !write)
            {
                continue;
            }
            // Taken before the write, which moves the stream on.
            ctx.m_locations[i] = {m, out.tell() - start};
            if (ctx.m_writer.writeObject(&out, w.m_pointer, *w.m_klass, reloc) != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        // The platform writer records stream positions; local fixups are stored relative to the
        // section. With a start of 256, position 272 becomes 16. Global and finish entries keep
        // stream positions until the second pass.
        for (int i = 0; i < reloc.m_local.getSize(); ++i)
        {
            reloc.m_local[i].m_sourceOffset -= start;
            reloc.m_local[i].m_targetOffset -= start;
        }

        zvArray<ImportEntry>& imports = ctx.m_sectionImports[m];
        // Runs backwards because a removed entry is replaced by the last one, which has then been
        // looked at already. The replacement can leave the global fixups out of source order.
        for (int i = reloc.m_global.getSize() - 1; i >= 0; --i)
        {
            const zvRelocationInfo::Global& g = reloc.m_global[i];
            const char* name = m_imports.getWithDefault(g.m_toAddress, ZV_NULL);
            if (name == ZV_NULL)
            {
                continue;
            }
            // An object cannot be both imported and saved here. The save fails, but goes on to the
            // end.
            if (m_knownObjects.getWithDefault(g.m_toAddress, -1) >= 0)
            {
                ZV_ASSERT(0x68EB4F33, false,
                          "m_knownObjects.getWithDefault(fixups.m_global[i].m_toAddress, -1) < 0"
                              << "\n"
                              << "Object marked as imported, but is in file " << g.m_toAddress << " "
                              << (g.m_toClass ? g.m_toClass->getName() : ""));
                ctx.m_failed = true;
            }
            imports.pushBack({g.m_sourceOffset - start, name});
            reloc.m_global[i] = reloc.m_global[reloc.m_global.getSize() - 1];
            reloc.m_global.setSize(reloc.m_global.getSize() - 1);
        }

        s.m_localFixupsOffset = out.tell() - start;
        // Both ends lie in this section, so these entries can be written at once.
        for (int i = 0; i < reloc.m_local.getSize(); ++i)
        {
            ctx.writeInt(reloc.m_local[i].m_sourceOffset);
            ctx.writeInt(reloc.m_local[i].m_targetOffset);
        }
        padTo(16, &out, 0xFF);
        s.m_globalFixupsOffset = out.tell() - start;
        // Room for {source, target section, target offset} per entry. The relocation lists must
        // not change after this point, as the second pass fills exactly this room.
        out.seek(12 * reloc.m_global.getSize(), zvStreamWriter::STREAM_CUR);
        padTo(16, &out, 0xFF);
        s.m_virtualFixupsOffset = out.tell() - start;
        out.seek(12 * reloc.m_finish.getSize(), zvStreamWriter::STREAM_CUR);
        padTo(16, &out, 0xFF);
        s.m_exportsOffset = out.tell() - start;

        int written = 0;
        const zvUint8 ff = 0xFF;
        // One entry: the offset, the terminated name, and padding to 4 bytes. From an aligned
        // start, "abc" takes 8 bytes and "abcd" 9, padded to 12.
        auto writeNamed = [&](zvInt32 offset, const char* name)
        {
            ctx.writeInt(offset);
            out.write(name, int(std::strlen(name)) + 1);
            padTo(4, &out, ff);
            ++written;
        };
        for (int e = 0; e < m_exportOrder.getSize(); ++e)
        {
            const void* p = m_exportOrder[e];
            const int pw = m_knownObjects.getWithDefault(p, -1);
            // An export is listed only in the section that holds its object; one that was not
            // written is listed nowhere.
            if (pw < 0 || ctx.m_locations[pw].m_section != m)
            {
                continue;
            }
            writeNamed(ctx.m_locations[pw].m_offset, m_exports.getWithDefault(p, ""));
        }
        if (written > 0)
        {
            // Ends the list for the reader. An empty table gets no end mark and takes no bytes.
            ctx.writeInt(-1);
            padTo(16, &out, ff);
        }
        s.m_importsOffset = out.tell() - start;
        written = 0;
        for (int i = 0; i < imports.getSize(); ++i)
        {
            writeNamed(imports[i].m_offset, imports[i].m_name);
        }
        if (written > 0)
        {
            ctx.writeInt(-1);
            padTo(16, &out, ff);
        }
        s.m_endOffset = out.tell() - start;
    }
    return ZV_SUCCESS;
}

// The second pass: every object's place is known now, so the reserved tables, the section headers
// and the header's contents fields can be filled in.
zvResult zvBinaryPackfileWriter::writeFixupsAndSectionHeaders(SaveContext& ctx, int sectionHeaderPos)
{
    zvSubStreamWriter& out = ctx.m_stream;
    const int numSections = ctx.m_sections.getSize();
    zvArray<zvInt32> table;
    for (int m = 1; m < numSections; ++m)
    {
        const zvPackfileSectionHeader& s = ctx.m_sections[m];
        const zvRelocationInfo& reloc = *ctx.m_relocs[m];

        table.setSize(3 * reloc.m_global.getSize());
        if (table.getSize() != 3 * reloc.m_global.getSize())
        {
            return ZV_FAILURE;
        }
        // Resolved entries are packed at the front and the rest stays -1, which the loader skips
        // as padding: of 3 fixups with one unresolved, 6 integers are set and 3 remain -1.
        for (int i = 0; i < table.getSize(); ++i)
        {
            table[i] = -1;
        }
        int next = 0;
        for (int i = 0; i < reloc.m_global.getSize(); ++i)
        {
            const zvRelocationInfo::Global& g = reloc.m_global[i];
            const int pw = m_knownObjects.getWithDefault(g.m_toAddress, -1);
            // The target was not gathered, or is a class record left out of the file.
            if (pw < 0 || ctx.m_locations[pw].m_section < 0)
            {
                continue;
            }
            table[next++] = g.m_sourceOffset - s.m_absoluteDataStart;
            table[next++] = ctx.m_locations[pw].m_section;
            table[next++] = ctx.m_locations[pw].m_offset;
        }
        out.seek(s.m_absoluteDataStart + s.m_globalFixupsOffset, zvStreamWriter::STREAM_SET);
        for (int i = 0; i < table.getSize(); ++i)
        {
            ctx.writeInt(table[i]);
        }

        out.seek(s.m_absoluteDataStart + s.m_virtualFixupsOffset, zvStreamWriter::STREAM_SET);
        for (int i = 0; i < reloc.m_finish.getSize(); ++i)
        {
            const zvRelocationInfo::Finish& f = reloc.m_finish[i];
            const int nameOffset = ctx.m_classNameOffsets.getWithDefault(f.m_className, -1);
            // A name lost to a refused insert fails the save without an assert; any other missing
            // name is reported as corrupt. The entry is still written, to keep the table's size.
            if (nameOffset < 0 && ctx.m_nameRefused)
            {
                ctx.m_failed = true;
            }
            else if (nameOffset < 0)
            {
                ctx.fail(0x4B7A0C52, "A fixup is corrupt during packfile write.");
            }
            ctx.writeInt(f.m_sourceOffset - s.m_absoluteDataStart);
            // The index of the section holding the class names.
            ctx.writeInt(0);
            ctx.writeInt(nameOffset);
        }
    }

    out.seek(sectionHeaderPos, zvStreamWriter::STREAM_SET);
    for (int m = 0; m < numSections; ++m)
    {
        // Its relocations are thrown away unread: a refused record of them loses nothing, and a refused byte of
        // the stream fails the write.
        const zvAllocationWatch::Uncounted ahead;
        zvRelocationInfo unused;
        if (ctx.m_writer.writeObject(&out, &ctx.m_sections[m], zvPackfileSectionHeaderClass, unused) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }

    // The header's contents fields start at byte 24: section and offset of the contents object,
    // then section and offset of its class name. Without contents the first two are -1.
    out.seek(24, zvStreamWriter::STREAM_SET);
    const Location contents = m_contentsPWIndex >= 0 ? ctx.m_locations[m_contentsPWIndex] : Location{-1, -1};
    ctx.writeInt(contents.m_section);
    ctx.writeInt(contents.m_offset);
    ctx.writeInt(0);
    int classNameOffset = -1;
    if (m_contentsClassPWIndex >= 0)
    {
        const PendingWrite& w = m_pendingWrites[m_contentsClassPWIndex];
        // The pointer is read as a zvClass below, so the pending write must be a class record.
        if (std::strcmp(w.m_klass->getName(), "zvClass") != 0)
        {
            ctx.fail(0x4B7A0C53,
                     "zvString::strCmp(m_pendingWrites[m_contentsClassPWIndex].m_klass->getName(),\"zvClass\") == 0");
        }
        else
        {
            // Gives -1 when the class's name was not written into section 0, which holds only the
            // record classes and the classes of pending writes.
            classNameOffset =
                ctx.m_classNameOffsets.getWithDefault(static_cast<const zvClass*>(w.m_pointer)->getName(), -1);
        }
    }
    ctx.writeInt(classNameOffset);
    return ZV_SUCCESS;
}
