#pragma once

// The records of a binary packfile: the 64-byte file header and the section
// headers that follow it. All offsets are relative to the header's first
// byte, numbers are in the byte order the header's layout rules name.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Serialize/Resource/zvResource.h>

class zvClass;
class zvStreamReader;
class zvTypeInfo;

/// Reflected records of both headers, which the writers save them through.
extern zvClass zvPackfileHeaderClass;
extern zvClass zvPackfileSectionHeaderClass;
/// Their type infos: plain records without a finishing constructor, whose
/// clean-up has nothing to release.
extern const zvTypeInfo zvPackfileHeaderTypeInfo;
extern const zvTypeInfo zvPackfileSectionHeaderTypeInfo;
const zvClass* zvPackfileHeader_staticClass();
const zvClass* zvPackfileSectionHeader_staticClass();
void zvPackfileHeader_cleanup(void* object);
void zvPackfileSectionHeader_cleanup(void* object);

struct zvPackfileSectionHeader
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvPackfileSectionHeader)

    /// Section name, zero-filled after the name.
    char m_sectionTag[19];
    /// 0xFF as written.
    char m_nullByte;
    /// File offset of the section's contents, a multiple of 16.
    zvInt32 m_absoluteDataStart;
    /// Offsets relative to m_absoluteDataStart; each table ends where the next begins.
    zvInt32 m_localFixupsOffset;
    zvInt32 m_globalFixupsOffset;
    zvInt32 m_virtualFixupsOffset;
    zvInt32 m_exportsOffset;
    zvInt32 m_importsOffset;
    zvInt32 m_endOffset;
    /// 0xFFFFFFFF as written; absent below file version 11.
    zvInt32 m_pad[4];

    ZV_FORCE_INLINE int getDataSize() const { return m_localFixupsOffset; }
    ZV_FORCE_INLINE int getLocalSize() const { return m_globalFixupsOffset - m_localFixupsOffset; }
    ZV_FORCE_INLINE int getGlobalSize() const { return m_virtualFixupsOffset - m_globalFixupsOffset; }
    ZV_FORCE_INLINE int getFinishSize() const { return m_exportsOffset - m_virtualFixupsOffset; }
    ZV_FORCE_INLINE int getExportsSize() const { return m_importsOffset - m_exportsOffset; }
    ZV_FORCE_INLINE int getImportsSize() const { return m_endOffset - m_importsOffset; }

    /// True when the offsets rise from 0 to m_endOffset and fit in 'available' bytes.
    bool offsetsAreOrdered(zvInt64 available) const;

    /// Append (name, contents + offset) for every entry of the table. A
    /// corrupt table (an offset past the data, a name running off the table,
    /// an unaligned import slot) is reported and ends the walk with
    /// ZV_FAILURE; the entries before it stay appended.
    zvResult getExports(void* sectionBegin, zvArray<zvResource::Export>& exportsOut) const;
    zvResult getImports(void* sectionBegin, zvArray<zvResource::Import>& importsOut) const;
};
static_assert(sizeof(zvPackfileSectionHeader) == 64, "section header is 64 bytes");

struct zvPackfileHeader
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvPackfileHeader)

    enum : zvUint32
    {
        MAGIC0 = 0x57E0E057,
        MAGIC1 = 0x10C0C010
    };
    enum
    {
        CURRENT_FILE_VERSION = 11,
        /// Predicate ids below this were known to the writer.
        MAX_PREDICATE = 21,
        /// Set by the in-place loader on a loaded buffer.
        FLAG_LOADED_IN_PLACE = 1
    };

    /// Every byte 0xFF except both magic words, an empty version text and no flags.
    zvPackfileHeader();

    zvInt32 m_magic[2];
    zvInt32 m_userTag;
    zvInt32 m_fileVersion;
    zvUint8 m_layoutRules[4];
    zvInt32 m_numSections;
    zvInt32 m_contentsSectionIndex;
    zvInt32 m_contentsSectionOffset;
    zvInt32 m_contentsClassNameSectionIndex;
    zvInt32 m_contentsClassNameSectionOffset;
    char m_contentsVersion[16];
    zvInt32 m_flags;
    zvUint16 m_maxpredicate;
    zvUint16 m_predicateArraySizePlusPadding;

    /// Reads 64 bytes; fails on a short read or a wrong magic word. Applies
    /// the "zv_2013.2" rule (no predicate array). No byte-order conversion.
    static zvResult readAndCheckMagic(zvStreamReader* reader, zvPackfileHeader& out);
    /// Reads the predicate array that follows the header, cut at the first zero id.
    static zvResult readPredicates(zvStreamReader* reader, zvPackfileHeader& header, zvArray<zvUint16>& out);

    /// Bytes between the header and section header 0.
    int getPredicateAreaSize() const;
    /// Distance between section headers: 48 below file version 11, 64 at 11,
    /// 0 (reported) above.
    int getSectionHeaderStride() const;
    /// Section header i laid out behind this header in memory, or null without sections.
    const zvPackfileSectionHeader* getSectionHeader(int i) const;
    zvPackfileSectionHeader* getSectionHeader(int i)
    {
        return const_cast<zvPackfileSectionHeader*>(static_cast<const zvPackfileHeader*>(this)->getSectionHeader(i));
    }
};
static_assert(sizeof(zvPackfileHeader) == 64, "file header is 64 bytes");

namespace zvPackfile
{
    /// The zero-terminated string at table + offset; the offset moves past
    /// its zero byte to the next multiple of 4.
    const char* readAlignedString(const char* table, int& offset);
} // namespace zvPackfile
