/*
 * Carries reflected objects over a stream in two forms. writeObject and readObject move a whole
 * object as one tagfile or packfile body, and the loaded object travels with the resource that
 * owns its memory. The tree writer sends raw object images instead: writeObjectTree picks the
 * class, serializeObject lays the object out and collects its pointers, and writeDataPacket frames
 * the image with fixups, after which the pointed-to objects follow as packets of their own.
 * readDataPacket takes one such packet apart and checks its fixups. Objects and classes are named
 * in these packets by their addresses in the writing process.
 */
#include <Common/Visualize/Serialize/zvObjectSerialize.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <cstring>

// The 4 must agree with TARGET_POINTER_SIZE, by which readDataPacket bounds the fixup offsets.
const zvStructureLayout::LayoutRules zvObjectSerialize::TARGET_LAYOUT = {4, 1, 0, 1};

namespace
{
    /// The pointer slot size of the layout data packets are written in.
    constexpr int TARGET_POINTER_SIZE = 4;
    /// Bytes read from a peer at a time, so a claimed size is only allocated as it arrives.
    constexpr int READ_CHUNK = 64 * 1024;

    // Null while there is no builtin type registry: writeObject then reports the class as not
    // found, and writeObjectTree stays with the class it was given.
    const zvVtableClassRegistry* builtinVtableRegistry()
    {
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        return builtin != ZV_NULL ? builtin->getVtableClassRegistry() : ZV_NULL;
    }

    const zvClassNameRegistry* builtinClassNameRegistry()
    {
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        return builtin != ZV_NULL ? builtin->getClassNameRegistry() : ZV_NULL;
    }

    /// Reads n bytes into out as they arrive; false when they do not.
    template <typename READ> bool readBytes(READ read, int n, zvArray<char>& out)
    {
        out.clear();
        while (out.getSize() < n)
        {
            // For n = 150000 the reads are 65536, 65536 and 18928 bytes, and out grows just before
            // each one. With n = 0 nothing is read and the result is true.
            const int chunk = (n - out.getSize()) < READ_CHUNK ? (n - out.getSize()) : READ_CHUNK;
            const int at = out.getSize();
            out.setSize(at + chunk);
            if (read(out.begin() + at, chunk) != chunk)
                return false;
        }
        return true;
    }

    bool isTagfile(zvSerializeUtil::FormatType t)
    {
        return t == zvSerializeUtil::FORMAT_BINARY_TAGFILE || t == zvSerializeUtil::FORMAT_XML_TAGFILE;
    }
} // namespace

// The body is built in memory first because its size goes ahead of it in the stream. A null
// object, an unknown class or a failed save therefore leaves the archive untouched.
void zvObjectSerialize::writeObject(zvOArchive& archive, const void* object, bool writeLength, bool asPackfile,
                                    const zvStructureLayout::LayoutRules& rules)
{
    if (object == ZV_NULL)
        return;
    ZV_TIMER_BEGIN("Ttwrite obj");
    const zvVtableClassRegistry* registry = builtinVtableRegistry();
    const zvClass* klass = registry != ZV_NULL ? registry->getClassFromVirtualInstance(object) : ZV_NULL;
    if (klass == ZV_NULL)
    {
        ZV_WARN(0x0472133E, "Class not found");
        ZV_TIMER_END();
        return;
    }

    zvArrayStreamWriter::ByteArray body;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&body, zvArrayStreamWriter::ARRAY_BORROW);
    zvResult saved = ZV_FAILURE;
    if (asPackfile)
    {
        zvPackfileWriter::Options options;
        options.m_layout = rules;
        saved = zvSerializeUtil::savePackfile(object, *klass, writer, options);
    }
    else
    {
        saved = zvSerializeUtil::saveTagfile(object, *klass, writer);
    }
    writer->removeReference();

    if (saved.isSuccess())
    {
        // The 5 is the byte 0x40 and the four size bytes written below; the length does not count
        // itself. A body of 100 bytes gives 105, and 109 bytes go out in all. readObject starts at
        // the size, so its caller must have consumed the length and that byte.
        const zvUint32 length = zvUint32(body.getSize()) + 5;
        if (writeLength)
            archive.write32u(length);
        ZV_MONITOR_ADD_VALUE("Mibytes", length);
        archive.write8u(0x40);
        archive.write32(body.getSize());
        archive.writeRaw(body.begin(), body.getSize());
    }
    body.clearAndDeallocate();
    ZV_TIMER_END();
}

void zvObjectSerialize::LoadedObject::release()
{
    // The object goes first, since it may still point to records the resource owns while it is
    // destroyed. Nulling both members makes a second call do nothing.
    if (m_object != ZV_NULL)
        m_object->removeReference();
    if (m_resource != ZV_NULL)
        m_resource->removeReference();
    m_object = ZV_NULL;
    m_resource = ZV_NULL;
}

// Failures do not return early: they clear read or leave resource null, so every path frees the
// buffer and ends the timer. The result has either both members set or neither, and its holder
// owes one release().
zvObjectSerialize::LoadedObject zvObjectSerialize::readObject(zvIArchive& archive,
                                                              zvSerializeUtil::ErrorDetails& errors,
                                                              ReadFormats formats)
{
    ZV_TIMER_BEGIN("Ttread obj");
    const int size = archive.read32();
    zvArray<char> buffer;
    // The range is checked before anything is allocated. A size of 0 passes and is left to the
    // format check and the loader.
    bool read = archive.isOk() && size >= 0 && size <= MAX_PACKET_BODY_SIZE;
    if (!read)
        errors.raiseError(zvSerializeUtil::ErrorDetails::ERROR_STREAM, "VDB: object packet of a bad size");
    else
    {
        ZV_MONITOR_ADD_VALUE("Mibytes", size);
        read = readBytes([&](void* p, int n) { return archive.readRaw(p, n); }, size, buffer) && archive.isOk();
        if (!read)
            errors.raiseError(zvSerializeUtil::ErrorDetails::ERROR_STREAM, "VDB: object packet came short");
    }

    zvObjectResource* resource = ZV_NULL;
    // The format is detected from the bytes themselves before loadFromBuffer sees them, so with
    // READ_TAGFILES_ONLY a body of another format never reaches the loader. The probe reads the
    // buffer in place and is dropped before the buffer is freed.
    if (read && formats == READ_TAGFILES_ONLY)
    {
        zvMemoryStreamReader* probe =
            new zvMemoryStreamReader(buffer.begin(), buffer.getSize(), zvMemoryStreamReader::MEMORY_INPLACE);
        const zvSerializeUtil::FormatType type = zvSerializeUtil::detectFormatType(probe);
        probe->removeReference();
        if (!isTagfile(type))
        {
            errors.raiseError(zvSerializeUtil::ErrorDetails::ERROR_UNKNOWN_FORMAT,
                              "VDB: only tagfiles are loaded from a network peer");
            read = false;
        }
    }
    if (read)
        resource = zvSerializeUtil::loadFromBuffer(buffer.begin(), buffer.getSize(), &errors);
    buffer.clearAndDeallocate();

    LoadedObject result;
    if (resource == ZV_NULL)
    {
        // Also reached after a bad size, a short body or a refused format; errors holds the cause
        // in those cases.
        ZV_WARN(0x4FDA0113, "Object could not be read from tagfile.");
    }
    else
    {
        const zvClassNameRegistry* names = builtinClassNameRegistry();
        const char* typeName = resource->getContentsTypeName();
        const zvClass* klass = (names != ZV_NULL && typeName != ZV_NULL) ? names->getClassByName(typeName) : ZV_NULL;
        if (klass == ZV_NULL)
        {
            ZV_WARN(0x4FDA0112, "Object zvClass not found.  Ignoring.");
        }
        else if (!zvReferencedObjectClass.isSuperClass(*klass))
        {
            ZV_WARN(0x4FDA0111, "Object is not a referenced object.  Ignoring");
        }
        else
        {
            // The contents arrive as an untyped pointer, so this cast is valid only because the
            // class was found to derive from zvReferencedObject just above.
            result.m_object = static_cast<zvReferencedObject*>(resource->getContentsPointer(typeName, ZV_NULL));
            if (result.m_object != ZV_NULL)
            {
                // The plain records the object points to belong to the load: it goes with the object.
                result.m_object->addReference();
                result.m_resource = resource;
                resource = ZV_NULL;
            }
        }
        // Still set when the class was unknown, of the wrong kind, or the contents pointer was
        // null: nobody took the load over, so it is dropped here.
        if (resource != ZV_NULL)
            resource->removeReference();
    }
    ZV_TIMER_END();
    return result;
}

// Writes id, class id, the counted local and global fixups, then the data size and the data. Two
// local fixups, one global and 64 data bytes make 28 + 2 * 8 + 20 + 64 = 128 bytes, and the
// returned sum must match what was written because writeObjectTree compares the two. A failure
// part way returns -1 with the earlier fields already in the writer.
int zvObjectSerialize::writeDataPacket(zvStreamWriter* writer, zvUint64 id, zvUint64 classId,
                                       const zvArrayBase<LocalFixup>& localFixups,
                                       const zvArrayBase<GlobalFixup>& globalFixups, const void* data, int dataSize,
                                       bool swapBytes)
{
    if (id == 0 || data == ZV_NULL || dataSize <= 0)
    {
        ZV_ASSERT(0x6CE419A2, false, "Invalid data packet to write (has no size)");
        return -1;
    }
    // The swap concerns the packet's own integers; data must already be in the target's byte
    // order.
    zvOArchive out(writer, swapBytes);
    out.write64u(id);
    if (!out.isOk())
        return -1;
    out.write64u(classId);
    if (!out.isOk())
        return -1;
    out.write32u(zvUint32(localFixups.getSize()));
    for (const LocalFixup& f : localFixups)
    {
        out.write32(f.m_fromOffset);
        out.write32(f.m_toOffset);
        if (!out.isOk())
            return -1;
    }
    out.write32u(zvUint32(globalFixups.getSize()));
    for (const GlobalFixup& f : globalFixups)
    {
        out.write32(f.m_fromOffset);
        out.write64u(f.m_toId);
        out.write64u(f.m_toClassId);
        if (!out.isOk())
            return -1;
    }
    out.write32u(zvUint32(dataSize));
    out.writeRaw(data, dataSize);
    if (!out.isOk())
        return -1;
    return DATA_PACKET_FIXED_SIZE + LOCAL_FIXUP_SIZE * localFixups.getSize() +
           GLOBAL_FIXUP_SIZE * globalFixups.getSize() + dataSize;
}

// On success the caller owns dataOut, allocated on the router's heap. On failure the result is 0,
// dataOut is null and the other outputs are empty or 0, but the reader has moved on by whatever
// was consumed.
zvUint64 zvObjectSerialize::readDataPacket(zvStreamReader* reader, void*& dataOut, int& dataSizeOut,
                                           zvArray<LocalFixup>& localFixupsOut, zvArray<GlobalFixup>& globalFixupsOut,
                                           zvUint64& classIdOut)
{
    dataOut = ZV_NULL;
    dataSizeOut = 0;
    localFixupsOut.clear();
    globalFixupsOut.clear();
    classIdOut = 0;
    if (reader == ZV_NULL)
        return 0;

    zvIArchive in(reader);
    const zvUint64 id = in.read64u();
    const zvUint64 classId = in.read64u();
    // 0 answers a failure: no packet has that id.
    bool ok = in.isOk() && id != 0;
    // Counts are trusted only as far as their records arrive.
    const zvUint32 numLocals = ok ? in.read32u() : 0;
    // Nothing is reserved from the claimed count: a huge one ends at the first record that does
    // not arrive, with only the records received in memory.
    for (zvUint32 i = 0; ok && i < numLocals; ++i)
    {
        LocalFixup f;
        f.m_fromOffset = in.read32();
        f.m_toOffset = in.read32();
        ok = in.isOk();
        if (ok)
            localFixupsOut.pushBack(f);
    }
    const zvUint32 numGlobals = ok ? in.read32u() : 0;
    for (zvUint32 i = 0; ok && i < numGlobals; ++i)
    {
        GlobalFixup f;
        f.m_fromOffset = in.read32();
        f.m_toId = in.read64u();
        f.m_toClassId = in.read64u();
        ok = in.isOk();
        if (ok)
            globalFixupsOut.pushBack(f);
    }
    // Compared while still unsigned, so a size above the int range is refused before the casts to
    // int below.
    const zvUint32 size = ok ? in.read32u() : 0;
    ok = ok && in.isOk() && size <= zvUint32(MAX_PACKET_BODY_SIZE);

    zvArray<char> bytes;
    ok = ok && readBytes([&](void* p, int n) { return in.readRaw(p, n); }, int(size), bytes) && in.isOk();

    // A fixup names a whole pointer slot inside the data and a target inside (or at the end of) it.
    const zvInt64 dataSize = zvInt64(size);
    // With 64 bytes of data a slot at offset 60 passes, as 60 + 4 = 64, and one at 61 fails. The
    // sums are made in 64 bits so that an offset near the int limit cannot wrap round to a small
    // one.
    for (int i = 0; ok && i < localFixupsOut.getSize(); ++i)
    {
        const LocalFixup& f = localFixupsOut[i];
        // A negative source offset is accepted and stays in the output, so code applying the
        // fixups has to skip it.
        if (f.m_fromOffset < 0)
            continue;
        ok = zvInt64(f.m_fromOffset) + TARGET_POINTER_SIZE <= dataSize && f.m_toOffset >= 0 &&
             zvInt64(f.m_toOffset) <= dataSize;
    }
    for (int i = 0; ok && i < globalFixupsOut.getSize(); ++i)
    {
        const GlobalFixup& f = globalFixupsOut[i];
        // Only the slot can be checked here: the target is an id, which may name an object the
        // receiver does not have.
        ok = f.m_fromOffset < 0 || zvInt64(f.m_fromOffset) + TARGET_POINTER_SIZE <= dataSize;
    }

    if (!ok)
    {
        bytes.clearAndDeallocate();
        localFixupsOut.clearAndDeallocate();
        globalFixupsOut.clearAndDeallocate();
        return 0;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // At least one byte is asked for, so that an empty packet also returns a block of its own to
    // free.
    void* data = zvMemoryRouter::easyAlloc(heap, int(size) > 0 ? int(size) : 1);
    if (size > 0)
        std::memcpy(data, bytes.begin(), size);
    bytes.clearAndDeallocate();
    dataOut = data;
    dataSizeOut = int(size);
    classIdOut = classId;
    return id;
}

// Lays the object out in memory under rules, then writes it as one data packet. Each pointer to
// another object is appended to records, for the caller to follow, and also becomes a global
// fixup. Returns the packet's size or -1; records may have grown even when the write itself
// failed.
int zvObjectSerialize::serializeObject(zvStreamWriter* writer, const zvStructureLayout::LayoutRules& rules, zvUint64 id,
                                       const void* object, const zvClass& klass, zvArray<PointerRecord>& records,
                                       zvPlatformObjectWriter::Cache* cache, int writerOptions)
{
    zvArrayStreamWriter::ByteArray bytes;
    zvArrayStreamWriter* buffer = new zvArrayStreamWriter(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
    zvPlatformObjectWriter* platform = new zvPlatformObjectWriter(rules, cache, writerOptions);
    zvRelocationInfo reloc;
    const zvResult laidOut = platform->writeObject(buffer, object, klass, reloc);
    platform->removeReference();
    buffer->removeReference();
    if (laidOut.isFailure())
    {
        bytes.clearAndDeallocate();
        return -1;
    }

    zvArray<LocalFixup> locals;
    for (const zvRelocationInfo::Local& l : reloc.m_local)
        locals.pushBack({l.m_sourceOffset, l.m_targetOffset});
    zvArray<GlobalFixup> globals;
    for (const zvRelocationInfo::Global& g : reloc.m_global)
    {
        // The target's address serves as its id, the same value writeObjectTree passes as id when
        // it writes that target, which is how a receiver can match the fixup to the packet.
        globals.pushBack({g.m_sourceOffset, zvUint64(zvUlong(g.m_toAddress)), zvUint64(zvUlong(g.m_toClass))});
        records.pushBack({g.m_sourceOffset, g.m_toAddress, g.m_toClass});
    }
    const bool swap = rules.m_littleEndian != zvStructureLayout::HostLayoutRules.m_littleEndian;
    // An image without bytes is answered with -1 here, ahead of the assert writeDataPacket would
    // raise.
    const int written = bytes.getSize() > 0 ? writeDataPacket(writer, id, zvUint64(zvUlong(&klass)), locals, globals,
                                                              bytes.begin(), bytes.getSize(), swap)
                                            : -1;
    locals.clearAndDeallocate();
    globals.clearAndDeallocate();
    bytes.clearAndDeallocate();
    return written;
}

// Returns the size of this object's own packet with its command byte, without the length field and
// the packets of its class or of the objects it points to. 0 means the object was written before,
// -1 that it was null or could not be serialized.
int zvObjectSerialize::writeObjectTree(zvOArchive& archive, zvUint8 command, const void* object, const zvClass& klassIn,
                                       WrittenObjectMap& written, bool writeLength, bool recurse, bool writeClasses,
                                       const zvVtableClassRegistry* registry, zvPlatformObjectWriter::Cache* cache,
                                       int writerOptions)
{
    if (object == ZV_NULL)
        return -1;
    if (registry == ZV_NULL)
        registry = builtinVtableRegistry();
    const zvClass* klass = &klassIn;
    // A pointer's declared class may be a base, whose layout would leave out the derived members,
    // so the vtable decides when the registry knows it.
    if (klass->hasVtable() && registry != ZV_NULL)
    {
        const zvClass* derived = registry->getClassFromVirtualInstance(object);
        if (derived != ZV_NULL)
            klass = derived;
    }

    // The class goes out ahead of its first instance, with all it points to even when recurse is
    // false. For an object of class K the calls nest as object, K, zvClassClass; the last
    // describes itself, and object != klass stops the descent there.
    if (writeClasses && !written.hasKey(klass) && object != klass)
    {
        writeObjectTree(archive, command, klass, zvClassClass, written, writeLength, true, true, registry, cache,
                        writerOptions);
    }
    // Checked after the class step, because writing the class tree may have written this very
    // object.
    if (written.hasKey(object))
        return 0;
    // Marked before its pointers are followed, so a cycle ends: with A to B to A, the second visit
    // to A returns 0. The mark stays if serializing fails, so the object is not tried again with
    // this map.
    written.insert(object, klass);

    zvArrayStreamWriter::ByteArray buffer;
    zvArrayStreamWriter* writer = new zvArrayStreamWriter(&buffer, zvArrayStreamWriter::ARRAY_BORROW);
    zvArray<PointerRecord> records;
    const int size = serializeObject(writer, TARGET_LAYOUT, zvUint64(zvUlong(object)), object, *klass, records, cache,
                                     writerOptions);
    writer->removeReference();

    int total = -1;
    // The packet is complete only if the reported size equals the bytes that reached the buffer;
    // otherwise nothing of this object goes to the archive and its pointers are not followed.
    if (size > 0 && size == buffer.getSize())
    {
        // One more for the command byte: a 128-byte data packet is announced as 129.
        total = size + 1;
        if (writeLength)
            archive.write32u(zvUint32(total));
        archive.write8u(command);
        archive.writeRaw(buffer.begin(), buffer.getSize());
        if (recurse)
        {
            // Targets follow the object that points to them, so a receiver meets fixups to ids
            // that have not arrived yet. A target that fails does not change the result of this
            // call.
            for (const PointerRecord& r : records)
            {
                if (r.m_class != ZV_NULL && r.m_object != ZV_NULL)
                {
                    writeObjectTree(archive, command, r.m_object, *r.m_class, written, writeLength, true, writeClasses,
                                    registry, cache, writerOptions);
                }
            }
        }
    }
    records.clearAndDeallocate();
    buffer.clearAndDeallocate();
    return total;
}

// Starts with an empty map, so objects shared between two calls are written in both; pass a map to
// the other overload to write them once.
int zvObjectSerialize::writeObjectTree(zvOArchive& archive, zvUint8 command, const void* object, const zvClass& klass,
                                       bool writeLength, bool recurse, bool writeClasses,
                                       const zvVtableClassRegistry* registry, zvPlatformObjectWriter::Cache* cache,
                                       int writerOptions)
{
    WrittenObjectMap written;
    return writeObjectTree(archive, command, object, klass, written, writeLength, recurse, writeClasses, registry,
                           cache, writerOptions);
}
