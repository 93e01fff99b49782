// The binary packfile branches of the front door: saving, loading a current
// packfile into a native resource or into separate heap objects, and the
// check that the classes stored in a packfile are those of this program.

#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvSerializeDeprecated.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <cstring>

namespace
{
    typedef zvSerializeUtil::ErrorDetails ErrorDetails;

    const int SECTION_HEADER_SIZE = 64;
    /// Bytes read per call while a packfile is copied, so a header that
    /// announces more than the stream holds never sizes the buffer alone.
    const int READ_CHUNK = 1 << 16;

    void raise(ErrorDetails* errors, ErrorDetails::ErrorID id, const char* message)
    {
        if (errors != ZV_NULL)
        {
            errors->raiseError(id, message);
        }
    }

    /// Appends exactly n bytes of the stream; false when it ended first.
    bool readExactly(zvStreamReader* stream, zvArray<char>& buffer, zvInt64 n)
    {
        while (n > 0)
        {
            const int want = n < READ_CHUNK ? int(n) : READ_CHUNK;
            const int old = buffer.getSize();
            buffer.setSize(old + want);
            const int got = stream->read(buffer.begin() + old, want);
            buffer.setSize(old + (got > 0 ? got : 0));
            if (got <= 0)
            {
                return false;
            }
            n -= got;
        }
        return true;
    }

    zvInt32 readInt32(const char* p)
    {
        zvInt32 v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    bool hostLayout(const zvUint8* rules)
    {
        const zvStructureLayout::LayoutRules& host = zvStructureLayout::HostLayoutRules;
        return rules[0] == host.m_bytesInPointer && rules[1] == host.m_littleEndian &&
               rules[2] == host.m_reusePaddingOptimization && rules[3] == host.m_emptyBaseClassOptimization;
    }

    /// The whole packfile copied from the stream: header, predicate area,
    /// section headers and every section's contents, which follow the section
    /// headers without gaps. A size the header cannot mean, or a stream that
    /// ends before the announced bytes, fails with the stream error.
    bool readWholePackfile(zvStreamReader* stream, zvArray<char>& buffer, ErrorDetails* errors)
    {
        zvPackfileHeader header;
        if (!readExactly(stream, buffer, sizeof(header)))
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        std::memcpy(static_cast<void*>(&header), buffer.begin(), sizeof(header));
        const zvInt64 predicateBytes = header.m_fileVersion >= 10 ? header.getPredicateAreaSize() : 0;
        if (header.m_numSections < 0 || predicateBytes < 0 ||
            !readExactly(stream, buffer, predicateBytes + zvInt64(header.m_numSections) * SECTION_HEADER_SIZE))
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        const int firstSection = int(sizeof(header) + predicateBytes);
        zvInt64 contents = 0;
        for (int i = 0; i < header.m_numSections; ++i)
        {
            const char* s = buffer.begin() + firstSection + i * SECTION_HEADER_SIZE;
            const zvInt32 endOffset = readInt32(s + offsetof(zvPackfileSectionHeader, m_endOffset));
            if (endOffset < 0)
            {
                raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
                return false;
            }
            contents += endOffset;
        }
        if (buffer.getSize() + contents > 0x7FFFFFF0 || !readExactly(stream, buffer, contents))
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        return true;
    }

    typedef zvClassMember M;

    /// The slots of a packfile's objects that hold addresses, walked through
    /// the classes' reflected members before the load: every one must be null
    /// or be named by a fixup, and every run it leads to (an object, a string,
    /// an array's elements) must lie inside its section. The offsets the
    /// loader follows are its own checks; these are the slots no fixup names,
    /// which a loaded object would otherwise carry as wild addresses.
    class PointerSlotCheck
    {
    public:
        PointerSlotCheck(const char* base, zvInt64 size, const zvClassNameRegistry* reg)
            : m_base(base), m_size(size), m_reg(reg)
        {
            std::memcpy(static_cast<void*>(&m_header), base, sizeof(m_header));
        }

        /// True when every slot of every finished object passes.
        bool run()
        {
            const int n = m_header.m_numSections;
            const zvInt64 first = 64 + zvInt64(m_header.getPredicateAreaSize());
            if (n < 0 || first + 64 * zvInt64(n) > m_size)
                return false;
            m_sections.setSize(n);
            for (int i = 0; i < n; ++i)
            {
                std::memcpy(static_cast<void*>(&m_sections[i]), m_base + first + 64 * zvInt64(i), 64);
                const zvPackfileSectionHeader& s = m_sections[i];
                if (s.m_absoluteDataStart < 0 || !s.offsetsAreOrdered(m_size - s.m_absoluteDataStart))
                    return false;
            }
            for (int i = 0; i < n; ++i)
            {
                const zvPackfileSectionHeader& s = m_sections[i];
                const char* data = m_base + s.m_absoluteDataStart;
                for (int e = 0; e + 8 <= s.getLocalSize(); e += 8)
                {
                    const zvInt32 src = readInt32(data + s.m_localFixupsOffset + e);
                    if (src != -1)
                        m_targets.insert(key(i, src), key(i, readInt32(data + s.m_localFixupsOffset + e + 4)));
                }
                for (int e = 0; e + 12 <= s.getGlobalSize(); e += 12)
                {
                    const char* entry = data + s.m_globalFixupsOffset + e;
                    const zvInt32 src = readInt32(entry);
                    if (src != -1)
                        m_targets.insert(key(i, src), key(readInt32(entry + 4), readInt32(entry + 8)));
                }
            }
            // The contents are handed out whether or not an entry finishes them: their class must be known.
            const char* contentsName =
                stringAt(m_header.m_contentsClassNameSectionIndex, m_header.m_contentsClassNameSectionOffset);
            const zvClass* contents = contentsName && m_reg ? m_reg->getClassByName(contentsName) : ZV_NULL;
            if (contents == ZV_NULL ||
                !pointee(m_header.m_contentsSectionIndex, m_header.m_contentsSectionOffset, *contents))
                return false;
            for (int i = 0; i < n; ++i)
            {
                const zvPackfileSectionHeader& s = m_sections[i];
                const char* data = m_base + s.m_absoluteDataStart;
                for (int e = 0; e + 12 <= s.getFinishSize(); e += 12)
                {
                    const char* entry = data + s.m_virtualFixupsOffset + e;
                    const zvInt32 src = readInt32(entry);
                    const zvInt32 nameSection = readInt32(entry + 4);
                    const zvInt32 nameOffset = readInt32(entry + 8);
                    if (src == -1)
                        continue;
                    const char* name = stringAt(nameSection, nameOffset);
                    const zvClass* klass = name && m_reg ? m_reg->getClassByName(name) : ZV_NULL;
                    // An object of a class this program lacks is never finished, nor read.
                    if (klass != ZV_NULL && !pointee(i, src, *klass))
                        return false;
                }
            }
            return true;
        }

    private:
        static zvUint64 key(zvInt32 section, zvInt32 offset)
        {
            return (zvUint64(zvUint32(section)) << 32) | zvUint32(offset);
        }

        /// The alignment a run of elements of this size needs: its largest power-of-two divisor, at most 16.
        static bool aligned(zvInt64 offset, zvInt64 elementSize)
        {
            zvInt64 align = 1;
            while (align < 16 && elementSize % (align * 2) == 0)
                align *= 2;
            return (offset & (align - 1)) == 0;
        }

        bool inside(int section, zvInt64 offset, zvInt64 bytes) const
        {
            return section >= 0 && section < m_sections.getSize() && offset >= 0 && bytes >= 0 &&
                   offset + bytes <= m_sections[section].getDataSize();
        }

        const char* stringAt(int section, zvInt64 offset) const
        {
            if (!inside(section, offset, 1))
                return ZV_NULL;
            const char* s = m_base + m_sections[section].m_absoluteDataStart + offset;
            return std::memchr(s, 0, size_t(m_sections[section].getDataSize() - offset)) ? s : ZV_NULL;
        }

        /// The slot's target when a fixup names it; false for a slot that is neither named nor null.
        bool target(int section, zvInt64 offset, bool& named, int& toSection, zvInt64& toOffset) const
        {
            if (!inside(section, offset, 8))
                return false;
            const zvUint64 k = key(section, zvInt32(offset));
            named = m_targets.hasKey(k);
            if (named)
            {
                const zvUint64 t = m_targets.getWithDefault(k, 0);
                toSection = int(zvInt32(t >> 32));
                toOffset = zvInt32(zvUint32(t));
                return true;
            }
            zvUlong word;
            std::memcpy(&word, m_base + m_sections[section].m_absoluteDataStart + offset, sizeof(word));
            return word == 0;
        }

        /// An object reached through a pointer: inside its section, and its members checked once.
        bool pointee(int section, zvInt64 offset, const zvClass& klass)
        {
            if (!inside(section, offset, klass.getObjectSize()) || !aligned(offset, klass.getObjectSize()))
                return false;
            if (m_visited.hasKey(key(section, zvInt32(offset))))
                return true;
            m_visited.insert(key(section, zvInt32(offset)), 1);
            return object(section, offset, klass, 0);
        }

        bool object(int section, zvInt64 offset, const zvClass& klass, int depth)
        {
            // Structs held by value nest only as deep as the class records do; a budget bounds the walk.
            if (depth > 64 || ++m_work > (1 << 22))
                return false;
            for (int m = 0; m < klass.getNumMembers(); ++m)
            {
                const zvClassMember& member = klass.getMember(m);
                const int count = member.getCstyleArraySize() > 0 ? member.getCstyleArraySize() : 1;
                const int bytes = member.getSizeInBytes();
                const int stride = bytes > 0 ? bytes / count : 0;
                for (int c = 0; c < count; ++c)
                {
                    if (!value(section, offset + member.getOffset() + zvInt64(c) * stride, member.getType(),
                               member.getSubType(), member.getClass(), depth))
                        return false;
                }
            }
            return true;
        }

        bool value(int section, zvInt64 at, int type, int subType, const zvClass* klass, int depth)
        {
            bool named = false;
            int toSection = -1;
            zvInt64 toOffset = 0;
            switch (type)
            {
            case M::TYPE_POINTER:
                if (!target(section, at, named, toSection, toOffset))
                    return false;
                // Pointers to classes without records (void pointers) are only required to be named.
                return !named || subType != M::TYPE_STRUCT || klass == ZV_NULL || pointee(toSection, toOffset, *klass);
            case M::TYPE_CSTRING:
            case M::TYPE_STRINGPTR:
                if (!target(section, at, named, toSection, toOffset))
                    return false;
                return !named || stringAt(toSection, toOffset & ~zvInt64(1)) != ZV_NULL;
            case M::TYPE_FUNCTIONPOINTER:
                return target(section, at, named, toSection, toOffset);
            case M::TYPE_VARIANT:
                return target(section, at, named, toSection, toOffset) &&
                       target(section, at + 8, named, toSection, toOffset);
            case M::TYPE_HOMOGENEOUSARRAY:
                return target(section, at, named, toSection, toOffset) &&
                       target(section, at + 8, named, toSection, toOffset) && inside(section, at + 16, 4);
            case M::TYPE_ARRAY:
            case M::TYPE_SIMPLEARRAY:
            {
                if (!target(section, at, named, toSection, toOffset) || !inside(section, at + 8, 4))
                    return false;
                const zvInt32 n = readInt32(m_base + m_sections[section].m_absoluteDataStart + at + 8);
                if (n < 0 || (n > 0 && !named))
                    return false;
                if (n == 0)
                    return true;
                const int elementSize = subType == M::TYPE_STRUCT ? (klass ? klass->getObjectSize() : -1)
                                                                  : M::getTypeProperties(subType).m_size;
                if (elementSize <= 0 || !inside(toSection, toOffset, zvInt64(n) * elementSize) ||
                    !aligned(toOffset, elementSize))
                    return false;
                if (subType != M::TYPE_STRUCT && subType != M::TYPE_POINTER && subType != M::TYPE_CSTRING &&
                    subType != M::TYPE_STRINGPTR && subType != M::TYPE_VARIANT)
                    return true;
                for (zvInt32 i = 0; i < n; ++i)
                {
                    const zvInt64 element = toOffset + zvInt64(i) * elementSize;
                    const bool ok = subType == M::TYPE_STRUCT
                                        ? object(toSection, element, *klass, depth + 1)
                                        : value(toSection, element, subType, M::TYPE_STRUCT, klass, depth + 1);
                    if (!ok)
                        return false;
                }
                return true;
            }
            case M::TYPE_STRUCT:
                return klass == ZV_NULL || object(section, at, *klass, depth + 1);
            default:
                return true;
            }
        }

        const char* m_base;
        zvInt64 m_size;
        const zvClassNameRegistry* m_reg;
        zvPackfileHeader m_header;
        zvArray<zvPackfileSectionHeader> m_sections;
        /// (section, slot offset) to (section, target offset) of every local and global fixup.
        zvPointerMap<zvUint64, zvUint64> m_targets;
        zvPointerMap<zvUint64, int> m_visited;
        int m_work = 0;
    };

    /// The pointer-slot check with its report; false refuses the load.
    bool pointerSlotsAreSound(const void* packfile, int packfileSize, const zvClassNameRegistry* reg)
    {
        PointerSlotCheck check(static_cast<const char*>(packfile), packfileSize, reg);
        if (check.run())
            return true;
        ZV_WARN(0x4B7A0C70, "Packfile refused: an address slot no fixup names is not null, or what a fixup names "
                            "lies outside its section");
        return false;
    }
} // namespace

bool zvSerializeUtil::areClassSignaturesUpToDate(const void* packfile, int packfileSize, const zvClassNameRegistry* reg)
{
    ZV_ASSERT(0x6D2E91A0, reg != ZV_NULL, "Invalid class name registry");
    if (reg == ZV_NULL || packfile == ZV_NULL || packfileSize < int(sizeof(zvPackfileHeader)))
    {
        return false;
    }
    const char* base = static_cast<const char*>(packfile);
    zvPackfileHeader header;
    std::memcpy(static_cast<void*>(&header), base, sizeof(header));
    // A file without sections has no class names to trust: never loaded natively.
    if (header.m_numSections <= 0)
    {
        return false;
    }
    const zvInt64 first = zvInt64(sizeof(header)) + (header.m_fileVersion >= 10 ? header.getPredicateAreaSize() : 0);
    for (int i = 0; i < header.m_numSections; ++i)
    {
        const zvInt64 at = first + zvInt64(i) * SECTION_HEADER_SIZE;
        if (at + SECTION_HEADER_SIZE > packfileSize)
        {
            return false;
        }
        zvPackfileSectionHeader section;
        std::memcpy(static_cast<void*>(&section), base + at, sizeof(section));
        if (strncmp(section.m_sectionTag, "__classnames__", sizeof(section.m_sectionTag)) != 0)
        {
            continue;
        }
        const zvInt64 start = section.m_absoluteDataStart;
        const zvInt64 dataSize = section.getDataSize();
        if (start < 0 || dataSize < 0 || start + dataSize > packfileSize)
        {
            return false;
        }
        const char* data = base + start;
        for (zvInt64 offset = 0; offset < dataSize - 6;)
        {
            const char* entry = data + offset;
            if (zvUint8(entry[5]) == 0xFF)
            {
                return true;
            }
            if (entry[4] != 0x09)
            {
                return false;
            }
            // The name's zero byte must lie inside the section.
            const char* name = entry + 5;
            const void* end = std::memchr(name, 0, size_t(dataSize - offset - 5));
            if (end == ZV_NULL)
            {
                return false;
            }
            const zvClass* klass = reg->getClassByName(name);
            if (klass == ZV_NULL || klass->getSignature() != zvUint32(readInt32(entry)))
            {
                return false;
            }
            offset += (static_cast<const char*>(end) - name) + 6;
        }
        return true;
    }
    return false;
}

zvResource* zvSerializeUtil::loadBinaryPackfile(zvStreamReader* stream, const FormatDetails& details,
                                                ErrorDetails* errors, const zvTypeInfoRegistry* typeReg,
                                                const LoadOptions& options)
{
    if (details.m_formatType != FORMAT_BINARY_PACKFILE)
    {
        return zvSerializeDeprecated::get().loadPackfile(stream, details, errors);
    }
    if (!hostLayout(details.m_layoutRules))
    {
        raise(errors, ErrorDetails::ERROR_WRONG_PLATFORM, "Wrong platform for packfile");
        return ZV_NULL;
    }
    if (!isCurrentPackfile(details))
    {
        return zvSerializeDeprecated::get().loadPackfile(stream, details, errors);
    }
    zvArray<char> buffer;
    if (!readWholePackfile(stream, buffer, errors))
    {
        return ZV_NULL;
    }
    if (areClassSignaturesUpToDate(buffer.begin(), buffer.getSize(), options.getClassNameRegistry()))
    {
        // The bounds checks and the verifying pass run inside; a refused file gives null.
        return pointerSlotsAreSound(buffer.begin(), buffer.getSize(), options.getClassNameRegistry())
                   ? zvNativePackfileUtils::loadIntoResource(buffer.begin(), buffer.getSize(), typeReg)
                   : ZV_NULL;
    }
    if (options.allAreSet(LOAD_NO_VERSIONING))
    {
        raise(errors, ErrorDetails::ERROR_VERSIONING, "Class signatures not up to date.");
        return ZV_NULL;
    }
    // The stream was consumed: the deprecated path gets the bytes already read.
    zvMemoryStreamReader copy(buffer.begin(), buffer.getSize(), zvMemoryStreamReader::MEMORY_INPLACE);
    return zvSerializeDeprecated::get().loadPackfile(&copy, details, errors);
}

zvObjectResource* zvSerializeUtil::loadPackfileAsObjectResource(const zvClassNameRegistry* classReg,
                                                                zvStreamReader* stream, const FormatDetails& details,
                                                                ErrorDetails* errors, const zvTypeInfoRegistry* typeReg,
                                                                const LoadOptions& options)
{
    // Objects of the buffer get their virtual tables but skip their classes'
    // own finishing work: the copies made from them finish instead.
    zvTypeInfoRegistry tempReg(0, 1);
    if (typeReg != ZV_NULL)
    {
        tempReg.merge(*typeReg);
    }
    zvResource* resource = loadBinaryPackfile(stream, details, errors, &tempReg, options);
    if (resource == ZV_NULL)
    {
        return ZV_NULL;
    }
    zvObjectResource* result = ZV_NULL;
    {
        zvDataWorldNative world(false);
        world.setClassRegistry(classReg);
        const char* typeName = resource->getContentsTypeName();
        const zvClass* klass = typeName && classReg ? classReg->getClassByName(typeName) : ZV_NULL;
        if (klass != ZV_NULL)
        {
            void* contents = resource->getContentsPointer(ZV_NULL, &tempReg);
            zvDataObject object(world.wrapObject(contents, klass));
            result = zvDataObjectUtil::toObjectResource(object, classReg, typeReg, true);
        }
    }
    resource->removeReference();
    return result;
}

zvResource* zvSerializeUtil::loadOnHeapFromBuffer(const void* buffer, int bufferSize, ErrorDetails* errors,
                                                  const LoadOptions& options)
{
    // Fast path: a current packfile for this host, read in place. The block is
    // checked, bounded and verified exactly as a streamed one is.
    if (buffer != ZV_NULL && bufferSize >= int(sizeof(zvPackfileHeader)) && (zvUlong(buffer) & 3) == 0)
    {
        zvPackfileHeader header;
        std::memcpy(static_cast<void*>(&header), buffer, sizeof(header));
        if (zvUint32(header.m_magic[0]) == zvPackfileHeader::MAGIC0 &&
            zvUint32(header.m_magic[1]) == zvPackfileHeader::MAGIC1 && hostLayout(header.m_layoutRules) &&
            header.m_fileVersion == zvPackfileHeader::CURRENT_FILE_VERSION &&
            strncmp(header.m_contentsVersion, zvVersionUtil::getCurrentVersion(), sizeof(header.m_contentsVersion)) ==
                0 &&
            areClassSignaturesUpToDate(buffer, bufferSize, options.getClassNameRegistry()))
        {
            return pointerSlotsAreSound(buffer, bufferSize, options.getClassNameRegistry())
                       ? zvNativePackfileUtils::loadIntoResource(buffer, bufferSize, ZV_NULL)
                       : ZV_NULL;
        }
    }
    zvMemoryStreamReader reader(buffer, bufferSize > 0 ? bufferSize : 0, zvMemoryStreamReader::MEMORY_INPLACE);
    return loadOnHeap(&reader, errors, options);
}

zvResult zvSerializeUtil::savePackfile(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                       const zvPackfileWriter::Options& packfileOptions,
                                       zvPackfileWriter::AddObjectListener* listener, const SaveOptions& options)
{
    if (stream == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    zvPackfileWriter::Options copy(packfileOptions);
    // Not copied by the options' own copy.
    copy.m_contentsVersion = packfileOptions.m_contentsVersion;
    // After the caller's own ids.
    collectTruePredicates(object, klass, copy.m_truePredicates);
    if (options.allAreSet(SAVE_IGNORED_MEMBERS))
    {
        copy.m_writeIgnoredMembers = true;
    }
    if (options.allAreSet(SAVE_XML))
    {
        ZV_WARN(0x1D29011F, "zvSerializeUtil::savePackfile will not save an Xml Packfile as this format can lose data "
                            "precision, writing a binary packfile instead. Use the deprecated packfile writer if you "
                            "need an Xml Packfile");
    }
    zvBinaryPackfileWriter writer(copy);
    writer.setContents(object, klass, listener);
    return writer.save(stream, copy);
}
