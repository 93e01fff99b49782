// The chunk shelvers and the cutting-geometry record they store.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <cstdio>
#include <cstring>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiCuttingGeometryInfo Info;
    typedef zvaiSplitGenerationUtils::SerializingChunkShelver FileShelver;

    // Both data members are listed, so whatever walks the class record sees the triangles together
    // with their bits. isConsistent compares the two after a load.
    constexpr zvClassMember s_infoMembers[] = {
        ZV_MEMBER(Info, m_geometry, STRUCT, VOID, &zvGeometryClass),
        ZV_MEMBER(Info, m_cuttingTriangles, STRUCT, VOID, &zvBitFieldClass),
    };

    // The table is built on the first call and kept for later ones. Its lambda enters only
    // m_geometry, the one member that the finish constructor passes its flag to.
    const zvFinishTableSlots& infoSlots()
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<Info>(
            [](Info* info, zvFinishTableSlots& slots) { slots.add(info, sizeof(Info), &info->m_geometry); });
        return s_slots;
    }
} // namespace

ZV_CLASS_RECORD(zvaiCuttingGeometryInfo, Info, &zvReferencedObjectClass, 1, 0, ZV_NULL, s_infoMembers, ZV_NULL);
/// Its virtual table is filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiCuttingGeometryInfo, Info, zvaiCuttingGeometryInfo_finishCtor, zvaiCuttingGeometryInfo_cleanup);

const zvClass* zvaiCuttingGeometryInfo::getReflectedClass() const
{
    return &zvaiCuttingGeometryInfoClass;
}

void zvaiCuttingGeometryInfo_finishCtor(void* object, int finishFlag)
{
    // The empty lambda means this class adds no step of its own to zvFinishObject.
    zvFinishObject<Info>(object, finishFlag, infoSlots(), [](Info&, int) {});
}

void zvaiCuttingGeometryInfo_cleanup(void* object)
{
    zvCleanupInPlace<Info>(object);
}

const void* zvaiCuttingGeometryInfo_getVtable()
{
    return zvVtableOf<Info>();
}

// loadObject relies on this through isSound before it hands a loaded record out. An empty record
// passes: zero triangles need zero bits and zero words.
bool zvaiCuttingGeometryInfo::isConsistent() const
{
    // The bit count must equal the triangle count, and the words must really hold that many bits.
    // With 40 triangles, two words give 64 bits and pass, while one word gives 32 and fails.
    if (m_cuttingTriangles.getSize() != m_geometry.m_triangles.getSize() ||
        m_cuttingTriangles.m_storage.m_words.getSize() * 32 < m_cuttingTriangles.getSize())
    {
        return false;
    }
    const zvUint32 numVertices = zvUint32(m_geometry.m_vertices.getSize());
    for (const zvGeometry::Triangle& t : m_geometry.m_triangles)
    {
        // The casts to unsigned let one comparison catch both ends: a corner of -1 becomes
        // 4294967295, which is never below the vertex count. With no vertices, the first triangle
        // already fails.
        if (zvUint32(t.m_a) >= numVertices || zvUint32(t.m_b) >= numVertices || zvUint32(t.m_c) >= numVertices)
        {
            return false;
        }
    }
    return true;
}

// In memory.

namespace
{
    // Drops the array's one reference per element, last element first. Slots that were never
    // filled or were already unshelved are null and are skipped.
    template <typename T> void releaseAll(zvArray<T*>& objects)
    {
        for (int i = objects.getSize() - 1; i >= 0; --i)
        {
            if (objects[i] != ZV_NULL)
            {
                objects[i]->removeReference();
            }
        }
        objects.clearAndDeallocate();
    }

    // Null marks an empty slot throughout the memory shelver, so each new slot is set to it before
    // shelve, unshelve or releaseAll reads the array.
    template <typename T> void sizeTo(zvArray<T*>& objects, int n)
    {
        objects.reserveExactly(n);
        objects.setSize(n);
        for (T*& o : objects)
        {
            o = ZV_NULL;
        }
    }

    /// assertId 0 for the cutting geometry, which may be shelved over.
    template <typename T>
    zvResult shelve(zvArray<T*>& objects, int chunk, T* object, zvUint32 assertId, const char* text)
    {
        // The assertion only reports; the test after it is what keeps a negative chunk from
        // indexing the array.
        ZV_ASSERT(0x394E9C6D, chunk >= 0, "chunk >= 0");
        if (chunk < 0)
        {
            return ZV_FAILURE;
        }
        if (chunk >= objects.getSize())
        {
            // The capacity is secured before the size changes, so a failed allocation leaves the
            // array, its references and the object's count as they were.
            if (objects.reserve(chunk + 1).isFailure())
            {
                return ZV_FAILURE;
            }
            const int old = objects.getSize();
            objects.setSize(chunk + 1);
            // The slots between the old end and the chunk belong to chunks not shelved yet. With 4
            // slots and chunk 6, slots 4, 5 and 6 become null, and 6 is then filled below.
            for (int i = old; i <= chunk; ++i)
            {
                objects[i] = ZV_NULL;
            }
        }
        if (assertId != 0)
        {
            // An occupied slot is reported but does not stop the call: the new object still
            // replaces the old one, whose reference is dropped below.
            ZV_ASSERT(assertId, objects[chunk] == ZV_NULL, text);
        }
        if (object != ZV_NULL)
        {
            // The new reference is taken before the old one is dropped. If the same object is
            // shelved again and the array holds its last reference, the other order would destroy
            // it before it is stored. A null object is allowed and simply empties the slot.
            object->addReference();
        }
        if (objects[chunk] != ZV_NULL)
        {
            objects[chunk]->removeReference();
        }
        objects[chunk] = object;
        return ZV_SUCCESS;
    }

    // Moves the reference from the slot to the holder, so the object's count does not change. A
    // chunk out of range returns before the holder is touched, whereas an empty slot leaves the
    // holder null; both give ZV_FAILURE.
    template <typename T>
    zvResult unshelve(zvArray<T*>& objects, int chunk, zvRefPtr<T>* holder, zvUint32 assertId, const char* text)
    {
        const bool inRange = chunk >= 0 && chunk < objects.getSize();
        ZV_ASSERT(0x394E9C6C, inRange, "i >= 0 && i < m_size");
        if (!inRange)
        {
            return ZV_FAILURE;
        }
        if (assertId != 0)
        {
            ZV_ASSERT(assertId, objects[chunk] != ZV_NULL, text);
        }
        // The holder takes over the array's reference.
        holder->setAndDontIncrementRefCount(objects[chunk]);
        // The slot must be emptied, because its reference now belongs to the holder and releaseAll
        // would otherwise drop it a second time. It also makes a second unshelve of the same chunk
        // fail.
        objects[chunk] = ZV_NULL;
        return holder->val() == ZV_NULL ? zvResult(ZV_FAILURE) : zvResult(ZV_SUCCESS);
    }
} // namespace

zvaiSplitGenerationUtils::MemoryChunkShelver::MemoryChunkShelver(int numChunks)
{
    // A negative count is treated as zero; the arrays then start empty and grow as chunks are
    // shelved.
    const int n = numChunks > 0 ? numChunks : 0;
    sizeTo(m_chunkCuttingGeometries, n);
    sizeTo(m_chunkNavMeshes, n);
    sizeTo(m_chunkClusterGraphs, n);
}

// Releases whatever was shelved and not taken back. Objects that were unshelved live on through
// their holders.
zvaiSplitGenerationUtils::MemoryChunkShelver::~MemoryChunkShelver()
{
    releaseAll(m_chunkClusterGraphs);
    releaseAll(m_chunkNavMeshes);
    releaseAll(m_chunkCuttingGeometries);
}

zvResult zvaiSplitGenerationUtils::MemoryChunkShelver::shelveCuttingGeometry(int chunk, zvaiCuttingGeometryInfo* info)
{
    // The zero id turns off the check for an occupied slot, so shelving a chunk's cutting geometry
    // again quietly replaces the earlier one.
    return shelve(m_chunkCuttingGeometries, chunk, info, 0, ZV_NULL);
}

zvResult zvaiSplitGenerationUtils::MemoryChunkShelver::shelveNavMesh(int chunk, zvaiNavMesh* mesh)
{
    return shelve(m_chunkNavMeshes, chunk, mesh, 0x505E5A32, "m_chunkNavMeshes[idx] == ZV_NULL");
}

zvResult zvaiSplitGenerationUtils::MemoryChunkShelver::shelveClusterGraph(int chunk,
                                                                          zvaiDirectedGraphExplicitCost* graph)
{
    return shelve(m_chunkClusterGraphs, chunk, graph, 0x505E5A33, "m_chunkClusterGraphs[idx] == ZV_NULL");
}

zvResult
zvaiSplitGenerationUtils::MemoryChunkShelver::unshelveCuttingGeometry(int chunk,
                                                                      zvRefPtr<zvaiCuttingGeometryInfo>* holder)
{
    // With the zero id a chunk without cutting geometry is not asserted on; the caller learns of
    // it only from ZV_FAILURE and the null holder.
    return unshelve(m_chunkCuttingGeometries, chunk, holder, 0, ZV_NULL);
}

zvResult zvaiSplitGenerationUtils::MemoryChunkShelver::unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder)
{
    return unshelve(m_chunkNavMeshes, chunk, holder, 0x505E5A42, "m_chunkNavMeshes[idx] != ZV_NULL");
}

zvResult
zvaiSplitGenerationUtils::MemoryChunkShelver::unshelveClusterGraph(int chunk,
                                                                   zvRefPtr<zvaiDirectedGraphExplicitCost>* holder)
{
    return unshelve(m_chunkClusterGraphs, chunk, holder, 0x505E5A43, "m_chunkClusterGraphs[idx] != ZV_NULL");
}

// In files.

namespace
{
    /// A failed save leaves the chunk file shelved before it whole.
    zvResult saveObject(const char* fileName, const void* object, const zvClass& klass)
    {
        return zvSerializeUtil::saveTagfileToFile(object, klass, fileName, zvSerializeUtil::SaveOptions(0));
    }

    // The overloads let loadObject pick the check by the object's static type. A further kind of
    // chunk object needs an overload here as well as a ChunkFile specialisation.
    bool isSound(const zvaiNavMesh& mesh)
    {
        return zvaiNavMeshUtils::validateMesh(mesh, false);
    }
    bool isSound(const zvaiDirectedGraphExplicitCost& graph)
    {
        return graph.validate();
    }
    bool isSound(const zvaiCuttingGeometryInfo& info)
    {
        return info.isConsistent();
    }

    /// The file's object of the class, when it passes its checks: a chunk file is outside input.
    template <typename T> zvResult loadObject(const char* fileName, const zvClass& klass, zvRefPtr<T>* holder)
    {
        T* object = ZV_NULL;
        if (zvObjectResource* resource = zvSerializeUtil::loadFromFile(fileName))
        {
            // The object is taken out of the resource under its class name, since it has to
            // outlive the resource, which is released right after.
            object = static_cast<T*>(resource->stealContentsPointer(
                klass.getName(), zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
            resource->removeReference();
        }
        if (object != ZV_NULL && !isSound(*object))
        {
            ZV_WARN(0x505E5A50, "The chunk file " << fileName << " holds an inconsistent " << klass.getName()
                                                  << "; it is not used.");
            // The stolen object carries a reference that nobody else holds yet, so a rejected one
            // must be released here. Setting the pointer to null then sends it down the same
            // failure path as a missing file.
            object->removeReference();
            object = ZV_NULL;
        }
        // The holder takes over the object's reference without adding one. This runs on failure
        // too, so an object the holder had before is released and never mistaken for the chunk's.
        holder->setAndDontIncrementRefCount(object);
        return object == ZV_NULL ? zvResult(ZV_FAILURE) : zvResult(ZV_SUCCESS);
    }
} // namespace

zvStringPtr zvaiSplitGenerationUtils::SerializingChunkShelver::makeChunkFilename(const char* baseFilename,
                                                                                 const char* suffixFormat, int chunk)
{
    const int length = baseFilename != ZV_NULL ? int(std::strlen(baseFilename)) : 0;
    // Four characters are cut whatever they are. "level.zvt" has 9, so 5 are kept and chunk 3 with
    // the mesh suffix gives "level_mesh_3.zvt". A null name or one of four characters or fewer
    // leaves the suffix alone.
    const int kept = length > 4 ? length - 4 : 0;
    char suffix[64];
    // The longest suffix used here, that of the cutting geometry, needs at most 32 characters with
    // an 11-character number, well within the buffer; snprintf would cut a longer one short.
    std::snprintf(suffix, sizeof(suffix), suffixFormat, chunk);
    zvStringPtr name;
    name.printf("%.*s%s", kept, kept > 0 ? baseFilename : "", suffix);
    return name;
}

namespace
{
    /// The file suffix and class record of each kind of chunk object.
    template <typename T> struct ChunkFile;
    // The primary template is only declared, so using a type without a specialisation fails to
    // compile. The suffixes must differ, or the objects of one chunk would overwrite each other's
    // files.
    template <> struct ChunkFile<zvaiCuttingGeometryInfo>
    {
        static constexpr const char* SUFFIX = "_cuttingGeometry_%d.zvt";
        static const zvClass& klass() { return zvaiCuttingGeometryInfoClass; }
    };
    template <> struct ChunkFile<zvaiNavMesh>
    {
        static constexpr const char* SUFFIX = "_mesh_%d.zvt";
        static const zvClass& klass() { return zvaiNavMeshClass; }
    };
    template <> struct ChunkFile<zvaiDirectedGraphExplicitCost>
    {
        static constexpr const char* SUFFIX = "_cluster_%d.zvt";
        static const zvClass& klass() { return zvaiDirectedGraphExplicitCostClass; }
    };

    // Writes the object and takes no reference to it, so the caller may release it once this
    // returns. The base name, suffix and chunk number are all that is needed to find it again.
    template <typename T> zvResult shelveToFile(const char* base, int chunk, const T* object)
    {
        const zvStringPtr name = FileShelver::makeChunkFilename(base, ChunkFile<T>::SUFFIX, chunk);
        return saveObject(name, object, ChunkFile<T>::klass());
    }

    // Builds the name exactly as shelveToFile does, so both sides must use the same base name. The
    // file is not deleted, and each call loads an object of its own.
    template <typename T> zvResult unshelveFromFile(const char* base, int chunk, zvRefPtr<T>* holder)
    {
        const zvStringPtr name = FileShelver::makeChunkFilename(base, ChunkFile<T>::SUFFIX, chunk);
        return loadObject(name, ChunkFile<T>::klass(), holder);
    }
} // namespace

zvResult zvaiSplitGenerationUtils::SerializingChunkShelver::shelveCuttingGeometry(int chunk,
                                                                                  zvaiCuttingGeometryInfo* info)
{
    return shelveToFile(m_baseFilename, chunk, info);
}

zvResult zvaiSplitGenerationUtils::SerializingChunkShelver::shelveNavMesh(int chunk, zvaiNavMesh* mesh)
{
    return shelveToFile(m_baseFilename, chunk, mesh);
}

zvResult zvaiSplitGenerationUtils::SerializingChunkShelver::shelveClusterGraph(int chunk,
                                                                               zvaiDirectedGraphExplicitCost* graph)
{
    return shelveToFile(m_baseFilename, chunk, graph);
}

zvResult
zvaiSplitGenerationUtils::SerializingChunkShelver::unshelveCuttingGeometry(int chunk,
                                                                           zvRefPtr<zvaiCuttingGeometryInfo>* holder)
{
    return unshelveFromFile(m_baseFilename, chunk, holder);
}

zvResult zvaiSplitGenerationUtils::SerializingChunkShelver::unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder)
{
    return unshelveFromFile(m_baseFilename, chunk, holder);
}

zvResult
zvaiSplitGenerationUtils::SerializingChunkShelver::unshelveClusterGraph(int chunk,
                                                                        zvRefPtr<zvaiDirectedGraphExplicitCost>* holder)
{
    return unshelveFromFile(m_baseFilename, chunk, holder);
}
