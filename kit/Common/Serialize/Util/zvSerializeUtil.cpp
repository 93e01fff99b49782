#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeDeprecated.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <cstring>

const char* const zvSerializeUtil::PATCHING_FAILED_TEXT =
    "Patching to latest version failed. Have you registered the necessary patches? Patches may be missing because "
    "your assets are older than ZV_SERIALIZE_MIN_COMPATIBLE_VERSION (if defined). Make sure that the patches are "
    "registered properly (see zvRegisterPatches, included by zvProductFeatures). See the zvError output for more "
    "details.";

namespace
{
    typedef zvSerializeUtil::ErrorDetails ErrorDetails;

    const char* const NO_CLASS_INFORMATION_TEXT =
        "No information about this class exists in the serialization system. This could happen if:"
        "\n* You have provided a custom classes file which does not include this class"
        "\n* Custom classes have not been registered.";

    void raise(ErrorDetails* errors, ErrorDetails::ErrorID id, const char* message)
    {
        if (errors != ZV_NULL)
        {
            errors->raiseError(id, message);
        }
    }

    void conversionFailed(ErrorDetails* errors)
    {
        raise(errors, ErrorDetails::ERROR_CONVERSION,
              "The data could not be converted into native objects; the warnings name the cause.");
    }

    const char* const OUT_OF_MEMORY_TEXT =
        "Out of memory: an allocation was refused while loading; nothing was loaded.";

    /// Watches the thread's heap while a load runs. A reader that could not store a string, a class or an
    /// array goes on with what it has, which reads afterwards as classes that cannot be versioned, as a
    /// patching failure or as broken objects; a load during which a block was refused fails as out of
    /// memory instead. T is the load's result.
    template <typename T> class LoadWatch
    {
    public:
        explicit LoadWatch(ErrorDetails* errors) : m_errors(errors) {}

        /// The load's result, or null with the out-of-memory report when a block was refused. The report
        /// replaces what the load raised: that followed from the refusal.
        T* settle(T* result)
        {
            if (!m_heap.failed())
            {
                return result;
            }
            if (result != ZV_NULL)
            {
                result->removeReference();
            }
            if (m_errors != ZV_NULL)
            {
                m_errors->id = ErrorDetails::ERROR_STREAM;
                m_errors->defaultMessage = OUT_OF_MEMORY_TEXT;
            }
            ZV_WARN(0x5D1C0104, OUT_OF_MEMORY_TEXT);
            return ZV_NULL;
        }

    private:
        zvAllocationWatch m_heap;
        ErrorDetails* m_errors;
    };

    /// False (with the record's error) for a null stream or one that is not ok.
    bool streamUsable(zvStreamReader* stream, ErrorDetails* errors)
    {
        if (stream == ZV_NULL)
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream pointer is null");
            return false;
        }
        if (!stream->isOk())
        {
            raise(errors, ErrorDetails::ERROR_STREAM, "Stream is not ok");
            return false;
        }
        return true;
    }

    /// Both load paths start alike: a usable stream, then detection with the caller's record.
    bool startLoad(zvStreamReader* stream, zvSerializeUtil::FormatDetails& details, ErrorDetails* errors)
    {
        if (!streamUsable(stream, errors))
        {
            return false;
        }
        zvSerializeUtil::detectFormat(stream, details, errors);
        return true;
    }

    void unknownFormat(ErrorDetails* errors)
    {
        if (errors != ZV_NULL)
        {
            errors->raiseError(ErrorDetails::ERROR_UNKNOWN_FORMAT, "Unable to detect format from stream");
            ZV_WARN(0x5EF4A323, errors->defaultMessage.cString());
        }
    }

    bool hostLayout(const zvUint8* rules)
    {
        const zvStructureLayout::LayoutRules& host = zvStructureLayout::HostLayoutRules;
        return rules[0] == host.m_bytesInPointer && rules[1] == host.m_littleEndian &&
               rules[2] == host.m_reusePaddingOptimization && rules[3] == host.m_emptyBaseClassOptimization;
    }

    /// The tagfile readers share every step after the reading itself.
    zvResult readAndPatch(zvTagfileReader& reader, ErrorDetails* errors, zvStreamReader* stream, zvDataWorldDict& world,
                          const zvClassNameRegistry* classReg)
    {
        zvDataObject top(reader.load(stream, world));
        // load hands over one external reference; the handle took its own.
        if (!top.isNull())
        {
            top.getImplementation()->removeExternalReference();
        }
        if (top.isNull())
        {
            raise(errors, ErrorDetails::ERROR_VERSIONING, zvSerializeUtil::PATCHING_FAILED_TEXT);
            return ZV_FAILURE;
        }
        // A program without the singleton list has no patches: only current classes load.
        zvVersionPatchManager* registered = zvVersionPatchManager::getInstancePtr();
        zvVersionPatchManager none;
        zvVersionPatchManager& patches = registered != ZV_NULL ? *registered : none;
        if (errors != ZV_NULL && !zvSerializeUtil::checkClassVersionsPatchable(world, patches, errors, classReg))
        {
            return ZV_FAILURE;
        }
        zvDefaultClassWrapper wrapper(const_cast<zvClassNameRegistry*>(classReg));
        if (patches.applyPatches(world, &wrapper) != ZV_SUCCESS)
        {
            raise(errors, ErrorDetails::ERROR_VERSIONING, zvSerializeUtil::PATCHING_FAILED_TEXT);
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }

    /// A tagfile read and patched into a dictionary world, or failed (world kept for LOAD_KEEP_UNPATCHED).
    zvResult readTagfile(zvSerializeUtil::FormatType format, ErrorDetails* errors, zvStreamReader* stream,
                         zvDataWorldDict& world, const zvClassNameRegistry* classReg)
    {
        return format == zvSerializeUtil::FORMAT_BINARY_TAGFILE
                   ? zvSerializeUtil::readBinaryTagfileAndPatch(errors, stream, world, classReg)
                   : zvSerializeUtil::readXmlTagfileAndPatch(errors, stream, world, classReg);
    }

    bool isTagfile(zvSerializeUtil::FormatType format)
    {
        return format == zvSerializeUtil::FORMAT_BINARY_TAGFILE || format == zvSerializeUtil::FORMAT_XML_TAGFILE;
    }

    bool isPackfile(zvSerializeUtil::FormatType format)
    {
        return format == zvSerializeUtil::FORMAT_BINARY_PACKFILE || format == zvSerializeUtil::FORMAT_XML_PACKFILE;
    }
} // namespace

// Records

int zvSerializeUtil::FormatDetails::checkPredicate(zvUint16 id) const
{
    if (!isPredicateKnown(id))
    {
        return -1;
    }
    return m_truePredicates.indexOf(id) >= 0 ? 1 : 0;
}

void zvSerializeUtil::ErrorDetails::raiseError(ErrorID errorId, const char* message)
{
    if (id == ERROR_NONE)
    {
        id = errorId;
        // An owned copy: the text may be a temporary of the caller.
        defaultMessage.set(message);
    }
}

const zvClassNameRegistry* zvSerializeUtil::LoadOptions::getClassNameRegistry() const
{
    if (m_classNameReg != ZV_NULL)
    {
        return m_classNameReg;
    }
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    return builtin ? builtin->getClassNameRegistry() : ZV_NULL;
}

const zvTypeInfoRegistry* zvSerializeUtil::LoadOptions::getTypeInfoRegistry() const
{
    if (m_typeInfoReg != ZV_NULL)
    {
        return m_typeInfoReg;
    }
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    return builtin ? builtin->getTypeInfoRegistry() : ZV_NULL;
}

// Peeking reader

zvSerializeUtil::PeekStreamReader::PeekStreamReader(zvStreamReader* child) : m_child(child), m_position(0)
{
    fill(512);
}

void zvSerializeUtil::PeekStreamReader::fill(int n)
{
    const int old = m_buffer.getSize();
    const zvInt64 grown = zvInt64(old) * 3 / 2;
    const zvInt64 wanted = zvInt64(old) + n + 1;
    const zvInt64 size = grown > wanted ? grown : wanted;
    if (size > 0x7FFFFFF0)
    {
        return;
    }
    // A refused block leaves the bytes already copied: the peek gives no more, and the load's watch of the heap
    // reports the refusal.
    if (m_buffer.reserveExactly(int(size)) != ZV_SUCCESS)
    {
        return;
    }
    m_buffer.setSize(int(size));
    const int got = m_child != ZV_NULL ? m_child->peek(m_buffer.begin(), int(size)) : 0;
    // A reader that cannot peek that far says so with a negative count; what it gave before stays.
    m_buffer.setSize(got > old ? got : old);
}

int zvSerializeUtil::PeekStreamReader::peek(void* buf, int nbytes)
{
    if (m_position < 0 || nbytes <= 0)
    {
        return 0;
    }
    if (zvInt64(m_position) + nbytes >= m_buffer.getSize())
    {
        fill(nbytes);
    }
    const int available = m_buffer.getSize() - m_position;
    const int n = available < nbytes ? (available > 0 ? available : 0) : nbytes;
    if (n > 0)
    {
        std::memcpy(buf, m_buffer.begin() + m_position, size_t(n));
    }
    return n;
}

int zvSerializeUtil::PeekStreamReader::read(void* buf, int nbytes)
{
    const int n = peek(buf, nbytes);
    m_position += n;
    return n;
}

// Detection

void zvSerializeUtil::detectFormat(zvStreamReader* stream, FormatDetails& details, ErrorDetails* errors)
{
    details.m_formatType = FORMAT_UNDETECTED;
    details.m_formatVersion = 0;
    details.m_version = ZV_NULL;
    details.m_maxPredicate = 0;
    std::memset(details.m_layoutRules, 0, sizeof(details.m_layoutRules));
    if (stream == ZV_NULL)
    {
        return;
    }

    PeekStreamReader peek(stream);
    {
        zvBinaryTagfile::Header header;
        if (zvBinaryTagfileReader::readHeader(&peek, header) == ZV_SUCCESS)
        {
            details.m_formatType = FORMAT_BINARY_TAGFILE;
            details.m_formatVersion = header.m_version;
            details.m_version = header.m_sdk.cString();
            if (header.m_version >= 5)
            {
                details.m_maxPredicate = header.m_maxPredicate;
                details.m_truePredicates.append(header.m_truePredicates.begin(), header.m_truePredicates.getSize());
            }
            return;
        }
    }

    peek.rewind();
    {
        zvPackfileHeader header;
        if (zvPackfileHeader::readAndCheckMagic(&peek, header) == ZV_SUCCESS)
        {
            details.m_formatType = FORMAT_BINARY_PACKFILE;
            details.m_version.set(header.m_contentsVersion,
                                  int(strnlen(header.m_contentsVersion, sizeof(header.m_contentsVersion))));
            details.m_formatVersion = header.m_fileVersion;
            std::memcpy(details.m_layoutRules, header.m_layoutRules, 4);
            const zvStructureLayout::LayoutRules& host = zvStructureLayout::HostLayoutRules;
            const char* wrongPlatform =
                "Binary Packfile has the wrong endiannes or pointer size. Predicates won't be read.";
            if (header.m_layoutRules[1] != host.m_littleEndian)
            {
                const zvUint32 v = zvUint32(details.m_formatVersion);
                details.m_formatVersion =
                    zvInt32((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
                raise(errors, ErrorDetails::ERROR_WRONG_PLATFORM, wrongPlatform);
            }
            else if (header.m_layoutRules[0] != host.m_bytesInPointer)
            {
                raise(errors, ErrorDetails::ERROR_WRONG_PLATFORM, wrongPlatform);
            }
            else if ((header.m_predicateArraySizePlusPadding & 15) == 0)
            {
                // A size the format cannot have is corrupt data: no predicates are read from it.
                zvArray<zvUint16> ids;
                if (zvPackfileHeader::readPredicates(&peek, header, ids) == ZV_SUCCESS)
                {
                    details.m_truePredicates.append(ids.begin(), ids.getSize());
                    details.m_maxPredicate = header.m_maxpredicate;
                }
            }
            return;
        }
    }

    peek.rewind();
    char c = 0;
    int n = 0;
    while ((n = peek.read(&c, 1)) == 1 && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
    {
    }
    if (n == 1 && c != '<')
    {
        return;
    }

    peek.rewind();
    {
        zvXmlTagfile::Header header;
        if (zvXmlTagfileReader::readStreamHeader(&peek, header) == ZV_SUCCESS)
        {
            details.m_formatType = FORMAT_XML_TAGFILE;
            details.m_formatVersion = header.m_version;
            details.m_version = header.m_sdkVersion.cString();
            if (header.m_version >= 2)
            {
                details.m_maxPredicate = zvUint16(header.m_maxPredicate);
                details.m_truePredicates.append(header.m_truePredicates.begin(), header.m_truePredicates.getSize());
            }
            return;
        }
    }

    peek.rewind();
    zvSerializeDeprecated::XmlPackfileHeader header;
    if (zvSerializeDeprecated::get().readXmlPackfileHeader(&peek, header, errors) == ZV_SUCCESS)
    {
        details.m_formatType = FORMAT_XML_PACKFILE;
        details.m_version = header.m_contentsVersion.cString();
        details.m_formatVersion = header.m_fileVersion;
        if (header.m_fileVersion >= 10)
        {
            details.m_maxPredicate = header.m_maxPredicate;
            details.m_truePredicates.append(header.m_truePredicates.begin(), header.m_truePredicates.getSize());
        }
    }
}

zvSerializeUtil::FormatType zvSerializeUtil::detectFormatType(zvStreamReader* stream, ErrorDetails* errors)
{
    FormatDetails details;
    detectFormat(stream, details, errors);
    return details.m_formatType;
}

void zvSerializeUtil::detectFormatFromFile(const char* fileName, FormatDetails& details, ErrorDetails* errors)
{
    zvIstream is(fileName);
    detectFormat(is.getStreamReader(), details, errors);
}

bool zvSerializeUtil::isCurrentPackfile(const FormatDetails& details)
{
    return details.m_formatType == FORMAT_BINARY_PACKFILE && hostLayout(details.m_layoutRules) &&
           zvStringPtr::equalsCString(details.m_version.getRawWord(), zvVersionUtil::getCurrentVersion()) &&
           details.m_formatVersion == zvPackfileHeader::CURRENT_FILE_VERSION;
}

bool zvSerializeUtil::isLoadable(zvStreamReader* stream)
{
    if (stream == ZV_NULL || !stream->isOk())
    {
        return false;
    }
    if (zvBinaryTagfileReader::detectFormat(stream) == zvTagfileReader::FORMAT_BINARY)
    {
        return true;
    }
    FormatDetails details;
    detectFormat(stream, details, ZV_NULL);
    if (isCurrentPackfile(details))
    {
        return true;
    }
    if (isPackfile(details.m_formatType))
    {
        return zvSerializeDeprecated::get().isLoadable(details);
    }
    return false;
}

// Tagfile loading

zvResult zvSerializeUtil::readBinaryTagfileAndPatch(ErrorDetails* errors, zvStreamReader* stream,
                                                    zvDataWorldDict& world, const zvClassNameRegistry* classReg)
{
    zvBinaryTagfileReader reader;
    return readAndPatch(reader, errors, stream, world, classReg);
}

zvResult zvSerializeUtil::readXmlTagfileAndPatch(ErrorDetails* errors, zvStreamReader* stream, zvDataWorldDict& world,
                                                 const zvClassNameRegistry* classReg)
{
    zvXmlTagfileReader reader;
    return readAndPatch(reader, errors, stream, world, classReg);
}

bool zvSerializeUtil::checkClassVersionsPatchable(const zvDataWorld& world, zvVersionPatchManager& patches,
                                                  ErrorDetails* errors, const zvClassNameRegistry* classReg)
{
    zvArray<zvDataClassImpl*> classes;
    world.getAllClasses(classes);
    for (int i = 0; i < classes.getSize(); ++i)
    {
        const char* name = classes[i]->getName();
        const int version = classes[i]->getVersion();
        const zvClass* current = classReg ? classReg->getClassByName(name) : ZV_NULL;
        if (current != ZV_NULL && current->getDescribedVersion() == version)
        {
            continue;
        }
        if (patches.getPatchIndex(patches.getUid(name, version)) >= 0)
        {
            continue;
        }
        zvStringPtr message;
        if (version != 0)
        {
            // Eight hexadecimal digits, as the messages have always shown the version.
            message.printf("Unable to version data of class %s, version 0x%08X\n%s", name, zvUint32(version),
                           PATCHING_FAILED_TEXT);
        }
        else
        {
            message.printf("Unable to load class %s, version 0x0\n%s", name, NO_CLASS_INFORMATION_TEXT);
        }
        raise(errors, ErrorDetails::ERROR_VERSIONING, message.cString());
        ZV_WARN(0x371D81E7, message.cString());
        return false;
    }
    return true;
}

zvObjectResource* zvSerializeUtil::loadFromStream(zvStreamReader* stream, ErrorDetails* errors,
                                                  const LoadOptions& options)
{
    LoadWatch<zvObjectResource> watch(errors);
    FormatDetails details;
    if (!startLoad(stream, details, errors))
    {
        return watch.settle(ZV_NULL);
    }
    const zvClassNameRegistry* classReg = options.getClassNameRegistry();
    const zvTypeInfoRegistry* typeReg = options.getTypeInfoRegistry();
    if (isPackfile(details.m_formatType))
    {
        if (isCurrentPackfile(details))
        {
            return watch.settle(loadPackfileAsObjectResource(classReg, stream, details, errors, typeReg, options));
        }
        if (details.m_formatType == FORMAT_BINARY_PACKFILE && options.allAreSet(LOAD_NO_VERSIONING))
        {
            raise(errors, ErrorDetails::ERROR_VERSIONING,
                  "Packfile required versioning but versioning not supported in this context.");
            return watch.settle(ZV_NULL);
        }
        return watch.settle(zvSerializeDeprecated::get().loadPackfileOnHeap(stream, details, errors));
    }
    if (isTagfile(details.m_formatType))
    {
        zvObjectResource* result = ZV_NULL;
        zvDataWorldDict* world = new zvDataWorldDict();
        if (world == ZV_NULL || !world->isOk())
        {
            // Refused, the world or its own records: the watch reports it.
            if (world != ZV_NULL)
            {
                world->removeReference();
            }
            return watch.settle(ZV_NULL);
        }
        if (readTagfile(details.m_formatType, errors, stream, *world, classReg) == ZV_SUCCESS)
        {
            result = zvDataObjectUtil::toObjectResource(world->getContents(), classReg, typeReg, true);
            if (!result)
            {
                conversionFailed(errors);
            }
        }
        world->removeReference();
        return watch.settle(result);
    }
    unknownFormat(errors);
    return watch.settle(ZV_NULL);
}

zvObjectResource* zvSerializeUtil::loadFromFile(const char* fileName, ErrorDetails* errors, const LoadOptions& options)
{
    zvIstream is(fileName);
    return loadFromStream(is.getStreamReader(), errors, options);
}

zvObjectResource* zvSerializeUtil::loadFromBuffer(const void* buffer, int bufferSize, ErrorDetails* errors,
                                                  const LoadOptions& options)
{
    zvIstream is(buffer, bufferSize);
    if (is.getStreamReader() == ZV_NULL)
    {
        // A reader over memory is missing only when the heap refused it.
        raise(errors, ErrorDetails::ERROR_STREAM, OUT_OF_MEMORY_TEXT);
        ZV_WARN(0x5D1C0104, OUT_OF_MEMORY_TEXT);
        return ZV_NULL;
    }
    return loadFromStream(is.getStreamReader(), errors, options);
}

zvResource* zvSerializeUtil::loadOnHeap(zvStreamReader* stream, ErrorDetails* errors, const LoadOptions& options)
{
    LoadWatch<zvResource> watch(errors);
    FormatDetails details;
    if (!startLoad(stream, details, errors))
    {
        return watch.settle(ZV_NULL);
    }
    const zvClassNameRegistry* classReg = options.getClassNameRegistry();
    const zvTypeInfoRegistry* typeReg = options.getTypeInfoRegistry();
    if (isPackfile(details.m_formatType))
    {
        return watch.settle(loadBinaryPackfile(stream, details, errors, typeReg, options));
    }
    if (isTagfile(details.m_formatType))
    {
        zvResource* result = ZV_NULL;
        zvDataWorldDict* world = new zvDataWorldDict(zvMemoryRouter::getInstance().heap());
        if (world == ZV_NULL || !world->isOk())
        {
            // Refused, the world or its own records: the watch reports it.
            if (world != ZV_NULL)
            {
                world->removeReference();
            }
            return watch.settle(ZV_NULL);
        }
        const bool read = readTagfile(details.m_formatType, errors, stream, *world, classReg) == ZV_SUCCESS;
        if (read || options.allAreSet(LOAD_KEEP_UNPATCHED))
        {
            const zvDataObject contents = world->getContents();
            if (!contents.isNull())
            {
                result = zvDataObjectUtil::toPackfileData(contents, classReg, true);
                if (!result)
                {
                    conversionFailed(errors);
                }
            }
        }
        world->removeReference();
        return watch.settle(result);
    }
    unknownFormat(errors);
    return watch.settle(ZV_NULL);
}

zvResource* zvSerializeUtil::loadOnHeapFromFile(const char* fileName, ErrorDetails* errors, const LoadOptions& options)
{
    zvIstream is(fileName);
    return loadOnHeap(is.getStreamReader(), errors, options);
}

// Saving

void zvSerializeUtil::collectTruePredicates(const void* object, const zvClass& klass, zvArray<zvUint16>& idsOut)
{
    for (const zvContentPredicate* p = zvContentPredicate::getFirst(); p != ZV_NULL; p = p->m_next)
    {
        if (p->test(object, klass))
        {
            idsOut.pushBack(p->getId());
        }
    }
}

zvResult zvSerializeUtil::saveTagfile(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                      const SaveOptions& options)
{
    return saveTagfileWithListener(object, klass, stream, ZV_NULL, options);
}

namespace
{
    /// What a save wrote, or ZV_FAILURE, said, when the heap refused a block meanwhile: the writers go on past
    /// a view, a type or a list they were refused and would leave the file short of a class, member or predicate.
    zvResult settleSave(bool refused, zvResult written)
    {
        if (!refused)
        {
            return written;
        }
        ZV_WARN(0x5D1C0105, "Out of memory: an allocation was refused while saving; the file is not whole.");
        return ZV_FAILURE;
    }
} // namespace

zvResult zvSerializeUtil::saveTagfileWithListener(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                                  zvPackfileWriter::AddObjectListener* listener,
                                                  const SaveOptions& options)
{
    if (stream == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    const zvAllocationWatch heap;
    zvResult written = ZV_FAILURE;
    {
        zvDataWorldNative world(options.allAreSet(SAVE_IGNORED_MEMBERS));
        world.setContents(const_cast<void*>(object), klass);
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        ForwardingPackfileListerer forwarding(listener, &world, builtin ? builtin->getClassNameRegistry() : ZV_NULL);

        zvTagfileWriter::Options writerOptions;
        writerOptions.m_writeFloatComments = options.allAreSet(SAVE_NO_COMMENTS) ? 0 : 1;
        writerOptions.m_writeExactFloats = 1;
        writerOptions.m_unused = 0;
        collectTruePredicates(object, klass, writerOptions.m_truePredicates);

        const zvDataObject contents = world.getContents();
        if (contents.isNull() || contents.getClass().isNull())
        {
            // The contents or their class's view were refused by the heap, or the class is not registered,
            // which setting the contents said.
            written = ZV_FAILURE;
        }
        else if (options.allAreSet(SAVE_XML))
        {
            zvXmlTagfileWriter writer;
            written = writer.save(contents, stream, &forwarding, writerOptions);
        }
        else
        {
            zvBinaryTagfileWriter writer;
            written = writer.save(contents, stream, &forwarding, writerOptions);
        }
    }
    return settleSave(heap.failed(), written);
}

zvResult zvSerializeUtil::saveTagfileToFile(const void* object, const zvClass& klass, const char* fileName,
                                            const SaveOptions& options)
{
    zvFileSystem* fs = zvFileSystem::getInstancePtr();
    if (fs == ZV_NULL || fileName == ZV_NULL || fileName[0] == '\0')
    {
        return ZV_FAILURE;
    }
    zvFileSystem::PathInfo existing;
    const bool existed = fs->stat(fileName, existing) == zvFileSystem::RESULT_OK;
    if (existed && existing.isFolder())
    {
        return ZV_FAILURE;
    }
    // The save is made in memory first: no file is touched unless it is whole, and the bytes go out in one
    // write, with no buffer of the file's own to be refused.
    zvArrayStreamWriter::ByteArray bytes;
    {
        zvArrayStreamWriter memory(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        if (saveTagfile(object, klass, &memory, options) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    // A device or a pipe is written where it is; a file is written to a file made anew beside it and moved
    // over it once whole. Where none can be made (a folder closed to new files) or the file has other names,
    // the file is written where it is, as it always was.
    zvStreamWriter* writer = ZV_NULL;
    zvStringPtr temporary;
    zvStringPtr real;
    {
        const zvAllocationWatch heap;
        if (!(existed && existing.isSpecial()))
        {
            writer = fs->openWriterBeside(fileName, temporary, real);
        }
        if (writer == ZV_NULL && real.getLength() > 0)
        {
            // Refused for want of room, which writing the file where it is would meet after truncating it.
            ZV_WARN(0x5D1C0156, "No file can be made beside " << fileName << "; it is kept as it was.");
            return ZV_FAILURE;
        }
        if (writer == ZV_NULL && !heap.failed())
        {
            temporary = "";
            writer = fs->openWriter(fileName, zvFileSystem::OPEN_REPLACE_EXISTING);
        }
        if (writer == ZV_NULL)
        {
            if (heap.failed())
            {
                ZV_WARN(0x5D1C0155, "Out of memory: the file " << fileName << " is not written.");
            }
            return ZV_FAILURE;
        }
    }
    const bool straight = temporary.getLength() == 0;
    int done = 0;
    for (int n = 1; done < bytes.getSize() && n > 0; done += n)
    {
        n = writer->write(bytes.begin() + done, bytes.getSize() - done);
    }
    bool written = done == bytes.getSize();
    // Flushed to the disk before the move, so that a crash leaves the old file or the new one.
    writer->flush();
    written = written && writer->isOk();
    writer->removeReference();
    if (straight)
    {
        return written ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
    }
    written = written && fs->rename(temporary.cString(), real.cString()) == zvFileSystem::RESULT_OK;
    if (!written)
    {
        fs->remove(temporary.cString());
    }
    return written ? zvResult(ZV_SUCCESS) : zvResult(ZV_FAILURE);
}

zvDataObject zvSerializeUtil::ForwardingPackfileListerer::addDataObjectCallback(const zvDataObject& object)
{
    if (m_listener == ZV_NULL || object.isNull())
    {
        return object;
    }
    const zvDataClass dataClass = object.getClass();
    const zvClass* classFromRegistry = m_registry ? m_registry->getClassByName(dataClass.getName()) : ZV_NULL;
    ZV_ASSERT(0x2F1A5B70, classFromRegistry && classFromRegistry->getDescribedVersion() == dataClass.getVersion(),
              "classFromRegistry->getDescribedVersion() == dataClass.getVersion()");
    const zvDataObjectNative* native = static_cast<const zvDataObjectNative*>(object.getImplementation());
    const void* objPtr = native->m_object.m_object;
    const zvClass* classPtr = native->m_object.m_class;
    ZV_ASSERT(0x2F1A5B71, objPtr != ZV_NULL, "objPtr");
    if (classPtr == ZV_NULL)
    {
        classPtr = classFromRegistry;
        ZV_ASSERT(0x2F1A5B72, classPtr != ZV_NULL, "classPtr");
    }
    const void* newObject = objPtr;
    const zvClass* newClass = classPtr;
    m_listener->addObjectCallback(newObject, newClass);
    if (newObject == objPtr && newClass == classPtr)
    {
        return object;
    }
    if (newObject == ZV_NULL)
    {
        return zvDataObject();
    }
    return zvDataObject(m_world->wrapObject(const_cast<void*>(newObject), newClass));
}
