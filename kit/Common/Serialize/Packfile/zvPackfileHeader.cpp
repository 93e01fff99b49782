/*
 * Reads the fixed header at the front of a packfile, finds the section headers behind it and walks
 * the export and import tables at the end of a section. From a stream, readAndCheckMagic comes
 * first and readPredicates continues at the position it leaves; getSectionHeader instead works by
 * address, so it needs the header to sit at the start of the whole packfile in memory. Run
 * offsetsAreOrdered with the real buffer size before getExports or getImports, since these hold a
 * table only against the section's own m_endOffset. The tables at the bottom describe both structs
 * to the reflection system.
 */
#include <Common/Serialize/Packfile/zvPackfileHeader.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

#include <cstring>

namespace
{
    // Compared as a prefix without its terminator, so a version text with anything after these
    // nine characters matches too.
    const char LEGACY_VERSION[] = "zv_2013.2";

    // The table entries of exports and imports: (offset, name), each entry
    // padded to 4 bytes, the table ended by offset -1 or its own end.
    template <typename VISIT>
    zvResult walkNamedTable(const zvPackfileSectionHeader& s, const char* sectionBegin, int begin, int end, VISIT visit)
    {
        // The offsets come from the file, so they are tested before they are turned into a pointer
        // and a length.
        if (begin < 0 || end < begin || end > s.m_endOffset)
        {
            ZV_WARN(0x4B7A0C31, "Packfile export/import table lies outside its section.");
            return ZV_FAILURE;
        }
        const char* table = sectionBegin + begin;
        const int size = end - begin;
        int off = 0;
        // Fewer than four bytes left cannot hold an offset, so such a tail ends the table without
        // an error.
        while (off + 4 <= size)
        {
            zvInt32 target;
            std::memcpy(&target, table + off, 4);
            if (target == -1)
            {
                break;
            }
            off += 4;
            // readAlignedString looks for the terminator without a limit, so one must first be
            // found inside the table. An entry whose offset uses up the last bytes leaves zero
            // bytes to search and is refused here.
            const void* zero = std::memchr(table + off, 0, size_t(size - off));
            if (zero == ZV_NULL)
            {
                ZV_WARN(0x4B7A0C32, "Packfile export/import name is not terminated inside its table.");
                return ZV_FAILURE;
            }
            // Moves off past the name and its padding. If the table ends before the padding does,
            // off lands beyond size and the loop condition stops the walk.
            const char* name = zvPackfile::readAlignedString(table, off);
            if (!visit(target, name))
            {
                // Entries visited before the refused one stay in the caller's array, so its
                // contents mean nothing unless the walk succeeds.
                return ZV_FAILURE;
            }
        }
        return ZV_SUCCESS;
    }
} // namespace

// Each part of a section ends where the next begins, so equal neighbours mean an empty part, and
// this ordering keeps every size taken as a difference from going negative. The last test ties the
// whole chain to the bytes really present.
bool zvPackfileSectionHeader::offsetsAreOrdered(zvInt64 available) const
{
    return m_localFixupsOffset >= 0 && m_localFixupsOffset <= m_globalFixupsOffset &&
           m_globalFixupsOffset <= m_virtualFixupsOffset && m_virtualFixupsOffset <= m_exportsOffset &&
           m_exportsOffset <= m_importsOffset && m_importsOffset <= m_endOffset && zvInt64(m_endOffset) <= available;
}

zvResult zvPackfileSectionHeader::getExports(void* sectionBegin, zvArray<zvResource::Export>& exportsOut) const
{
    char* base = static_cast<char*>(sectionBegin);
    const int dataSize = getDataSize();
    return walkNamedTable(*this, base, m_exportsOffset, m_importsOffset,
                          [&](zvInt32 off, const char* name)
                          {
                              ZV_ASSERT(0x4B7A0C33, unsigned(off) < unsigned(dataSize),
                                        "unsigned(off) < unsigned(getDataSize())");
                              // The cast turns a negative offset into a very large number, so one
                              // comparison refuses both ends of the range; with no data, every
                              // offset is refused. An offset of -1 never gets here, as the walk
                              // takes it for the end of the table.
                              if (unsigned(off) >= unsigned(dataSize))
                              {
                                  return false;
                              }
                              exportsOut.pushBack({name, base + off});
                              return true;
                          });
}

zvResult zvPackfileSectionHeader::getImports(void* sectionBegin, zvArray<zvResource::Import>& importsOut) const
{
    char* base = static_cast<char*>(sectionBegin);
    const int dataSize = getDataSize();
    // An import names a pointer slot to be filled, hence the stricter test than for exports. With
    // 8-byte pointers and 32 bytes of data, offset 24 passes (24 + 8 = 32) while 28 fails. The sum
    // is made in 64 bits so that an offset near the top of the 32-bit range cannot wrap.
    return walkNamedTable(*this, base, m_importsOffset, m_endOffset,
                          [&](zvInt32 off, const char* name)
                          {
                              // The slot itself must fit inside the data, not only its first byte.
                              const bool inside =
                                  off >= 0 && zvInt64(off) + zvInt64(sizeof(void*)) <= zvInt64(dataSize);
                              ZV_ASSERT(0x4B7A0C34, inside, "unsigned(off) < unsigned(getDataSize())");
                              ZV_ASSERT(0x4B7A0C35, (off & (sizeof(void*) - 1)) == 0, "(off & (sizeof(void*)-1)) == 0");
                              if (!inside || (off & (sizeof(void*) - 1)) != 0)
                              {
                                  return false;
                              }
                              importsOut.pushBack({name, reinterpret_cast<void**>(base + off)});
                              return true;
                          });
}

zvPackfileHeader::zvPackfileHeader()
{
    // Every field not set below reads as -1, or 0xFFFF for the two 16-bit predicate fields.
    std::memset(static_cast<void*>(this), 0xFF, sizeof(*this));
    m_magic[0] = zvInt32(MAGIC0);
    m_magic[1] = zvInt32(MAGIC1);
    m_contentsVersion[0] = 0;
    m_flags = 0;
}

// Fills the header and checks only its two magic words; the version, section count and offsets are
// left for the caller to judge. On a short read or wrong magic, out may already be overwritten.
zvResult zvPackfileHeader::readAndCheckMagic(zvStreamReader* reader, zvPackfileHeader& out)
{
    if (reader == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    // A reader may hand out fewer bytes than asked for while more follow.
    char* dst = reinterpret_cast<char*>(&out);
    int got = 0;
    while (got < int(sizeof(out)))
    {
        const int n = reader->read(dst + got, int(sizeof(out)) - got);
        if (n <= 0)
        {
            return ZV_FAILURE;
        }
        got += n;
    }
    if (zvUint32(out.m_magic[0]) != MAGIC0 || zvUint32(out.m_magic[1]) != MAGIC1)
    {
        return ZV_FAILURE;
    }
    // Such a header carries 0xFFFF in both predicate fields, meaning unset. Left alone, it would
    // be taken as 65535 bytes of predicates and the section headers would be sought that far too
    // late.
    if (std::memcmp(out.m_contentsVersion, LEGACY_VERSION, sizeof(LEGACY_VERSION) - 1) == 0 &&
        out.m_fileVersion == CURRENT_FILE_VERSION && out.m_maxpredicate == 0xFFFF &&
        out.m_predicateArraySizePlusPadding == 0xFFFF)
    {
        out.m_maxpredicate = 0;
        out.m_predicateArraySizePlusPadding = 0;
    }
    return ZV_SUCCESS;
}

zvResult zvPackfileHeader::readPredicates(zvStreamReader* reader, zvPackfileHeader& header, zvArray<zvUint16>& out)
{
    if (header.m_fileVersion < 10)
    {
        return ZV_FAILURE;
    }
    const int bytes = header.m_predicateArraySizePlusPadding;
    // With no predicate area there is nothing to read, and out keeps what the caller passed in.
    if (bytes == 0)
    {
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0x4B7A0C36, (bytes & 15) == 0, "Invalid predicate array size in the packfile header (corrupted data?).");
    out.setSize(bytes / 2);
    if (out.getSize() != bytes / 2)
    {
        // Nothing is read into room that was refused; the stream stays where it was.
        ZV_WARN(0x4B7A0C73, "Out of memory reading the predicates of a packfile");
        out.clear();
        return ZV_FAILURE;
    }
    char* dst = reinterpret_cast<char*>(out.begin());
    // Whole ids only: an odd size of 17 gives 8 ids and 16 bytes, which matches the room made
    // above.
    const int want = (bytes / 2) * 2;
    int got = 0;
    while (got < want)
    {
        const int n = reader->read(dst + got, want - got);
        if (n <= 0)
        {
            break;
        }
        got += n;
    }
    // Ids past a short read are unknown: the list ends there.
    int size = got / 2;
    // A zero id starts the padding, so the list stops before it: 5, 9, 0, 0 becomes 5, 9.
    for (int i = 0; i < size; ++i)
    {
        if (out[i] == 0)
        {
            size = i;
            break;
        }
    }
    out.setSize(size);
    // After a short read the caller gets a failure, yet out still holds the ids that did arrive.
    return got == want ? ZV_SUCCESS : ZV_FAILURE;
}

int zvPackfileHeader::getPredicateAreaSize() const
{
    return m_fileVersion >= 10 && m_fileVersion <= CURRENT_FILE_VERSION ? int(m_predicateArraySizePlusPadding) : 0;
}

// Distance in bytes from one section header to the next, which depends on the file version. A
// version newer than this code knows gives 0, so getSectionHeader would return the same address
// for every index.
int zvPackfileHeader::getSectionHeaderStride() const
{
    if (m_fileVersion > CURRENT_FILE_VERSION)
    {
        ZV_ASSERT(0x4B7A0C37, false, "Invalid handling of new packfile version, or packfile data corrupted.");
        return 0;
    }
    return m_fileVersion == CURRENT_FILE_VERSION ? 64 : 48;
}

// The index is not compared with m_numSections, so the caller must keep it in range. With 16 bytes
// of predicates and a stride of 64, section 2 starts 16 + 2 * 64 = 144 bytes after the end of the
// fixed header.
const zvPackfileSectionHeader* zvPackfileHeader::getSectionHeader(int i) const
{
    if (m_numSections == 0)
    {
        return ZV_NULL;
    }
    const char* base = reinterpret_cast<const char*>(this);
    return reinterpret_cast<const zvPackfileSectionHeader*>(base + sizeof(*this) + getPredicateAreaSize() +
                                                            zvInt64(i) * getSectionHeaderStride());
}

// Returns the string at offset and moves offset to the next multiple of 4 after its terminator:
// "abc" at 4 moves it to 8, "abcd" at 4 to 12. The string must be known to end inside its table
// before the call.
const char* zvPackfile::readAlignedString(const char* table, int& offset)
{
    // Rounding aligns the offset, not the address, so entries are aligned in memory only if the
    // table itself is.
    ZV_ASSERT(0x4B7A0C38, (zvUlong(table) & 3) == 0, "(zvUlong(p)&3) == 0");
    ZV_ASSERT(0x4B7A0C39, (offset & 3) == 0, "(off&3) == 0");
    const char* s = table + offset;
    const int len = int(std::strlen(s));
    offset = (offset + len + 1 + 3) & ~3;
    return s;
}

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    constexpr zvClassMember s_headerMembers[] = {
        ZV_MEMBER(zvPackfileHeader, m_magic, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_userTag, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_fileVersion, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_layoutRules, UINT8, VOID),
        ZV_MEMBER(zvPackfileHeader, m_numSections, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_contentsSectionIndex, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_contentsSectionOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_contentsClassNameSectionIndex, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_contentsClassNameSectionOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_contentsVersion, CHAR, VOID),
        ZV_MEMBER(zvPackfileHeader, m_flags, INT32, VOID),
        ZV_MEMBER(zvPackfileHeader, m_maxpredicate, UINT16, VOID),
        ZV_MEMBER(zvPackfileHeader, m_predicateArraySizePlusPadding, UINT16, VOID),
    };
    constexpr zvClassMember s_sectionMembers[] = {
        ZV_MEMBER(zvPackfileSectionHeader, m_sectionTag, CHAR, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_nullByte, CHAR, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_absoluteDataStart, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_localFixupsOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_globalFixupsOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_virtualFixupsOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_exportsOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_importsOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_endOffset, INT32, VOID),
        ZV_MEMBER(zvPackfileSectionHeader, m_pad, INT32, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvPackfileHeader, zvPackfileHeader, ZV_NULL, 2, 0, ZV_NULL, s_headerMembers, ZV_NULL);
ZV_CLASS_RECORD(zvPackfileSectionHeader, zvPackfileSectionHeader, ZV_NULL, 1, 0, ZV_NULL, s_sectionMembers, ZV_NULL);

const zvClass* zvPackfileHeader_staticClass()
{
    return &zvPackfileHeaderClass;
}

const zvClass* zvPackfileSectionHeader_staticClass()
{
    return &zvPackfileSectionHeaderClass;
}

// The members listed above are plain numbers and characters that own nothing, so there is nothing
// to release. The function exists to be named in the type info below.
void zvPackfileHeader_cleanup(void*) {}

void zvPackfileSectionHeader_cleanup(void*) {}

ZV_TYPE_INFO_CONSTANT(zvPackfileHeader, zvPackfileHeader, ZV_NULL, zvPackfileHeader_cleanup);
ZV_TYPE_INFO_CONSTANT(zvPackfileSectionHeader, zvPackfileSectionHeader, ZV_NULL, zvPackfileSectionHeader_cleanup);
