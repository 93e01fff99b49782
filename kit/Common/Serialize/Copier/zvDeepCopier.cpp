#include <Common/Serialize/Copier/zvDeepCopier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Reflection/zvVariant.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvObjectCopier.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <cstring>

namespace
{
    struct Pending
    {
        const void* m_object;
        const zvClass* m_class;
    };

    struct Entry
    {
        int m_offset;
        const void* m_object;
        const zvClass* m_class;
    };

    /// A finish pair: two pointers on this build.
    struct FinishPair
    {
        const zvTypeInfo* m_typeInfo;
        void* m_object;
    };

    typedef void (*PostFinishFunction)(void*);
} // namespace

void* zvDeepCopier::cloneObject(const void* dataIn, const zvClass& klassIn, CopyMap* previousCopies,
                                const zvVtableClassRegistry* vtableClassRegistry,
                                const zvTypeInfoRegistry* typeInfoRegistry, int flags)
{
    ZV_ASSERT(0x67A10C3B, previousCopies == ZV_NULL || previousCopies->hasKey(dataIn) == false,
              "previousCopies == ZV_NULL || previousCopies->hasKey(dataIn) == false");

    zvArrayStreamWriter::ByteArray output;
    zvArrayStreamWriter writer(&output, zvArrayStreamWriter::ARRAY_BORROW);
    zvRelocationInfo reloc;
    zvArray<Pending> pending;
    // Object -> its index in the pending list; the entry of the same index
    // gives its offset once it is copied. One map serves both lookups.
    zvPointerMap<const void*, int> queued;
    zvArray<Entry> entries;
    zvObjectCopier copier(zvStructureLayout::HostLayoutRules, zvStructureLayout::HostLayoutRules, flags);

    pending.pushBack(Pending{dataIn, &klassIn});
    queued.insert(dataIn, 0);
    for (int i = 0; i < pending.getSize(); ++i)
    {
        const void* object = pending[i].m_object;
        const zvClass* klass = pending[i].m_class;
        const int offset = writer.tell();
        const int g = reloc.m_global.getSize();
        if (klass->hasVtable())
        {
            ZV_ASSERT(0x9A2B381C, vtableClassRegistry != ZV_NULL, "vtableClassRegistry != ZV_NULL");
            const zvClass* actualKlass =
                vtableClassRegistry != ZV_NULL ? vtableClassRegistry->getClassFromVirtualInstance(object) : ZV_NULL;
            ZV_ASSERT(0x40A12B56, actualKlass != ZV_NULL, "actualKlass != ZV_NULL");
            if (actualKlass == ZV_NULL)
            {
                // Copying with the declared class could cut the object short or misplace members.
                return ZV_NULL;
            }
            klass = actualKlass;
        }
        entries.pushBack(Entry{offset, object, klass});
        if (copier.copyToLayout(object, *klass, &writer, *klass, reloc).isFailure())
        {
            return ZV_NULL;
        }
        for (int j = g; j < reloc.m_global.getSize(); ++j)
        {
            zvRelocationInfo::Global& global = reloc.m_global[j];
            if (global.m_toAddress == ZV_NULL || global.m_toClass == ZV_NULL)
            {
                continue;
            }
            void* earlier = ZV_NULL;
            if (previousCopies != ZV_NULL && previousCopies->get(global.m_toAddress, &earlier).isSuccess())
            {
                global.m_toAddress = earlier;
            }
            else if (!queued.hasKey(global.m_toAddress))
            {
                queued.insert(global.m_toAddress, pending.getSize());
                pending.pushBack(Pending{global.m_toAddress, global.m_toClass});
            }
        }
    }

    const int outputSize = output.getSize();
    if (outputSize == 0)
    {
        return ZV_NULL;
    }
    ZV_ASSERT(0x5E749EA1, (outputSize & 3) == 0, "Unaligned deepcopy buffer");
    const int numPairs = typeInfoRegistry != ZV_NULL ? entries.getSize() : 0;
    const int blockSize = outputSize + numPairs * int(sizeof(FinishPair)) + 4;
    char* block = static_cast<char*>(zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), blockSize));
    if (block == ZV_NULL)
    {
        return ZV_NULL;
    }
    std::memcpy(block, output.begin(), size_t(outputSize));
    for (const zvRelocationInfo::Local& l : reloc.m_local)
    {
        void* target = block + l.m_targetOffset;
        std::memcpy(block + l.m_sourceOffset, &target, sizeof(target));
    }
    for (const zvRelocationInfo::Global& gl : reloc.m_global)
    {
        int index = 0;
        void* target =
            queued.get(gl.m_toAddress, &index).isSuccess() ? block + entries[index].m_offset : gl.m_toAddress;
        std::memcpy(block + gl.m_sourceOffset, &target, sizeof(target));
    }
    if (previousCopies != ZV_NULL)
    {
        for (const Entry& e : entries)
        {
            previousCopies->insert(e.m_object, block + e.m_offset);
        }
    }
    char* trailer = block + outputSize;
    if (typeInfoRegistry != ZV_NULL)
    {
        for (int i = 0; i < entries.getSize(); ++i)
        {
            void* obj = block + entries[i].m_offset;
            const FinishPair pair{typeInfoRegistry->finishLoadedObject(obj, entries[i].m_class->getName()), obj};
            std::memcpy(trailer + i * int(sizeof(FinishPair)), &pair, sizeof(pair));
        }
        for (const Entry& e : entries)
        {
            const zvVariant* attr = e.m_class->getAttribute("zv.PostFinish");
            if (attr == ZV_NULL)
            {
                continue;
            }
            ZV_ASSERT(0x22440204, attr->m_class == &zvPostFinishAttributeClass,
                      "Object does not have PostFinish attribute");
            if (attr->m_class == &zvPostFinishAttributeClass && attr->m_object != ZV_NULL)
            {
                const zvPostFinishAttribute* pf = static_cast<const zvPostFinishAttribute*>(attr->m_object);
                if (pf->m_postFinishFunction != ZV_NULL)
                {
                    reinterpret_cast<PostFinishFunction>(pf->m_postFinishFunction)(block + e.m_offset);
                }
            }
        }
    }
    const zvInt32 count = numPairs;
    std::memcpy(trailer + numPairs * int(sizeof(FinishPair)), &count, sizeof(count));
    return block;
}

zvResult zvDeepCopier::freeClone(void* block)
{
    if (block == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    char* bytes = static_cast<char*>(block);
    const int size = zvMemoryRouter::getEasyAllocSize(heap, block);
    zvInt32 n;
    std::memcpy(&n, bytes + size - 4, sizeof(n));
    const char* pairs = bytes + size - 4 - n * int(sizeof(FinishPair));
    for (int i = 0; i < n; ++i)
    {
        FinishPair pair;
        std::memcpy(&pair, pairs + i * int(sizeof(FinishPair)), sizeof(pair));
        if (pair.m_typeInfo != ZV_NULL)
        {
            pair.m_typeInfo->cleanupLoadedObject(pair.m_object);
        }
    }
    zvMemoryRouter::easyFree(heap, block);
    return ZV_SUCCESS;
}
