#pragma once

// Moves objects between the server and its viewers. Object packets carry a
// whole object graph saved in one of the kit's file formats; data packets
// carry one object's memory laid out for a target layout, with the list of
// pointers it holds, so that a viewer can rebuild it and ask for what it
// points to.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

class zvClass;
class zvIArchive;
class zvResource;
class zvOArchive;
class zvStreamReader;
class zvStreamWriter;
class zvVtableClassRegistry;

class zvObjectSerialize
{
public:
    /// The data holds at m_fromOffset a pointer to m_toOffset of the same data.
    struct LocalFixup
    {
        zvInt32 m_fromOffset;
        zvInt32 m_toOffset;
    };

    /// The data holds at m_fromOffset a pointer to another object, by id.
    struct GlobalFixup
    {
        zvInt32 m_fromOffset;
        zvUint64 m_toId;
        zvUint64 m_toClassId;
    };

    /// A pointer that serializeObject found to an object outside the data.
    struct PointerRecord
    {
        zvInt32 m_fromOffset;
        const void* m_object;
        /// Null when the member names no class.
        const zvClass* m_class;
    };

    /// What writeObjectTree has sent: object to class.
    typedef zvPointerMap<const void*, const zvClass*> WrittenObjectMap;

    /// Everything sent to viewers is laid out for a 32-bit little-endian target.
    static const zvStructureLayout::LayoutRules TARGET_LAYOUT;

    /// Data packet bytes before the fixups and the data; a local fixup's and a global fixup's bytes.
    static constexpr int DATA_PACKET_FIXED_SIZE = 8 + 8 + 4 + 4 + 4;
    static constexpr int LOCAL_FIXUP_SIZE = 8;
    static constexpr int GLOBAL_FIXUP_SIZE = 20;

    /// Object packets above this body size, or data packets above this data size, are refused when read.
    static constexpr int MAX_PACKET_BODY_SIZE = 16 * 1024 * 1024;

    /// One object packet (0x40): the object, found by its virtual table, saved as a binary packfile
    /// laid out for rules or as a binary tagfile; nothing for an unregistered class.
    static void writeObject(zvOArchive& archive, const void* object, bool writeLength, bool asPackfile,
                            const zvStructureLayout::LayoutRules& rules);

    /// Which formats readObject accepts.
    enum ReadFormats
    {
        /// Anything the loader recognises: for captures and the application's own calls.
        READ_ANY_FORMAT = 0,
        /// Tagfiles only: packfiles are loaded in place, so never from a peer's bytes.
        READ_TAGFILES_ONLY = 1
    };

    /// An object read from an object packet and the load it came from. The object may point to
    /// records of the load that are not counted objects, and those live only as long as the load:
    /// keep both for as long as the object is used and let release (or the destructor) drop them
    /// together. Move-only, so that one pair of references is never released twice.
    struct LoadedObject
    {
        /// One reference held; null when nothing was read.
        zvReferencedObject* m_object = ZV_NULL;
        /// One reference held; null exactly when m_object is.
        zvResource* m_resource = ZV_NULL;

        LoadedObject() = default;
        LoadedObject(LoadedObject&& other) noexcept : m_object(other.m_object), m_resource(other.m_resource)
        {
            other.m_object = ZV_NULL;
            other.m_resource = ZV_NULL;
        }
        LoadedObject& operator=(LoadedObject&& other) noexcept
        {
            if (this != &other)
            {
                release();
                m_object = other.m_object;
                m_resource = other.m_resource;
                other.m_object = ZV_NULL;
                other.m_resource = ZV_NULL;
            }
            return *this;
        }
        LoadedObject(const LoadedObject&) = delete;
        LoadedObject& operator=(const LoadedObject&) = delete;
        ~LoadedObject() { release(); }

        /// Drops the object's reference, then the load with everything it holds; both become null.
        void release();
    };

    /// One object packet body (size and bytes, after the command byte). The caller owns what is
    /// answered; nothing when it could not be read, is not registered or not counted.
    static LoadedObject readObject(zvIArchive& archive, zvSerializeUtil::ErrorDetails& errors,
                                   ReadFormats formats = READ_ANY_FORMAT);

    /// Bytes written, or -1 when the writer failed. Asserts and writes nothing for a zero id,
    /// null data or a zero size.
    static int writeDataPacket(zvStreamWriter* writer, zvUint64 id, zvUint64 classId,
                               const zvArrayBase<LocalFixup>& localFixups, const zvArrayBase<GlobalFixup>& globalFixups,
                               const void* data, int dataSize, bool swapBytes);

    /// Reads one data packet; answers its id, or 0 when it is short, too large or its fixups
    /// lie outside the data (everything allocated is then freed). The data (freed with
    /// zvMemoryRouter::easyFree on the heap allocator) stays in the target layout: 4-byte
    /// pointer slots cannot hold host addresses, so its pointers come back as fixups.
    static zvUint64 readDataPacket(zvStreamReader* reader, void*& dataOut, int& dataSizeOut,
                                   zvArray<LocalFixup>& localFixupsOut, zvArray<GlobalFixup>& globalFixupsOut,
                                   zvUint64& classIdOut);

    /// Lays the object out for rules and writes it as a data packet of the given id; appends the
    /// pointers to other objects to records. Bytes written, or -1.
    static int serializeObject(zvStreamWriter* writer, const zvStructureLayout::LayoutRules& rules, zvUint64 id,
                               const void* object, const zvClass& klass, zvArray<PointerRecord>& records,
                               zvPlatformObjectWriter::Cache* cache, int writerOptions);

    /// Writes the object as a framed data packet with the command byte, and with recurse
    /// everything it points to; every object goes out at most once per map. Total bytes,
    /// 0 when the object was written before, -1 on failure.
    static int writeObjectTree(zvOArchive& archive, zvUint8 command, const void* object, const zvClass& klass,
                               WrittenObjectMap& written, bool writeLength, bool recurse, bool writeClasses,
                               const zvVtableClassRegistry* registry, zvPlatformObjectWriter::Cache* cache,
                               int writerOptions);
    static int writeObjectTree(zvOArchive& archive, zvUint8 command, const void* object, const zvClass& klass,
                               bool writeLength, bool recurse, bool writeClasses, const zvVtableClassRegistry* registry,
                               zvPlatformObjectWriter::Cache* cache, int writerOptions);
};
