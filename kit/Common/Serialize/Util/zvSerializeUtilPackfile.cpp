// The binary packfile branches of the front door: saving, loading a current
// packfile into a native resource or into separate heap objects, and the
// check that the classes stored in a packfile are those of this program.

#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>
#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtilsInternal.h>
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

    const char* const OUT_OF_MEMORY_COPYING = "Out of memory copying the packfile from its stream";

    /// Appends exactly n bytes of the stream; false when it ended first or the buffer could not grow,
    /// the latter said and raised ahead of the caller's stream error.
    bool readExactly(zvStreamReader* stream, zvArray<char>& buffer, zvInt64 n, ErrorDetails* errors)
    {
        while (n > 0)
        {
            const int want = n < READ_CHUNK ? int(n) : READ_CHUNK;
            const int old = buffer.getSize();
            buffer.setSize(old + want);
            if (buffer.getSize() != old + want)
            {
                ZV_WARN(0x4B7A0C72, OUT_OF_MEMORY_COPYING);
                raise(errors, ErrorDetails::ERROR_STREAM, OUT_OF_MEMORY_COPYING);
                return false;
            }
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
        if (!readExactly(stream, buffer, sizeof(header), errors))
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        std::memcpy(static_cast<void*>(&header), buffer.begin(), sizeof(header));
        const zvInt64 predicateBytes = header.m_fileVersion >= 10 ? header.getPredicateAreaSize() : 0;
        if (header.m_numSections < 0 || predicateBytes < 0 ||
            !readExactly(stream, buffer, predicateBytes + zvInt64(header.m_numSections) * SECTION_HEADER_SIZE, errors))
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
        if (buffer.getSize() + contents > 0x7FFFFFF0 || !readExactly(stream, buffer, contents, errors))
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        return true;
    }

    /// The verifying pass and the load into a new resource, in one walk of the file; null, with its report,
    /// refuses the load. The offsets the loader follows are its own checks; the pass covers the slots no
    /// fixup names, which a loaded object would otherwise carry as wild addresses.
    zvResource* loadVerified(const void* packfile, int packfileSize, const zvClassNameRegistry* reg,
                             const zvTypeInfoRegistry* typeReg)
    {
        const char* why = ZV_NULL;
        zvResource* resource =
            reg != ZV_NULL
                ? zvNativePackfileUtils::verifyAndLoadIntoResourceUnreported(packfile, packfileSize, reg, typeReg, &why)
                : ZV_NULL;
        if (resource == ZV_NULL)
        {
            ZV_WARN(0x4B7A0C70, "Packfile refused: " << (why ? why : "no class records to check it against"));
        }
        return resource;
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
        return loadVerified(buffer.begin(), buffer.getSize(), options.getClassNameRegistry(), typeReg);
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
            return loadVerified(buffer, bufferSize, options.getClassNameRegistry(), ZV_NULL);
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
    if (options.allAreSet(SAVE_XML))
    {
        ZV_WARN(0x1D29011F, "zvSerializeUtil::savePackfile will not save an Xml Packfile as this format can lose data "
                            "precision, writing a binary packfile instead. Use the deprecated packfile writer if you "
                            "need an Xml Packfile");
    }
    // The writer's scan goes on past a list, map or section name the heap refused, and would describe a file short
    // of an object, a section or a predicate: such a scan writes nothing. The save itself checks its own blocks.
    zvResult written = ZV_FAILURE;
    {
        const zvAllocationWatch heap;
        zvPackfileWriter::Options copy(packfileOptions);
        // Not copied by the options' own copy.
        copy.m_contentsVersion = packfileOptions.m_contentsVersion;
        // After the caller's own ids.
        collectTruePredicates(object, klass, copy.m_truePredicates);
        if (options.allAreSet(SAVE_IGNORED_MEMBERS))
        {
            copy.m_writeIgnoredMembers = true;
        }
        zvBinaryPackfileWriter writer(copy);
        writer.setContents(object, klass, listener);
        if (heap.failed())
        {
            ZV_WARN(0x4B7A0C55, "Out of memory: an allocation was refused while gathering the objects to save; the "
                                "packfile is not written.");
        }
        else
        {
            written = writer.save(stream, copy);
        }
    }
    return written;
}
