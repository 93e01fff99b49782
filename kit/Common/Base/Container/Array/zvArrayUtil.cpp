#include <Common/Base/Container/Array/zvArrayUtil.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    typedef zvArrayBase<char> Header;

    constexpr int CAPACITY_MASK = Header::CAPACITY_MASK;
    constexpr int DONT_DEALLOCATE_FLAG = Header::DONT_DEALLOCATE_FLAG;
    /// Byte counts must fit in the 30 capacity bits.
    constexpr zvInt64 MAX_STORAGE_BYTES = 0x3FFFFFFF;

    /// Moves the elements to a block of `bytes` and takes ownership of it.
    /// False when no block was returned: the array keeps its old storage.
    bool moveStorage(zvMemoryAllocator& alloc, Header* a, int bytes, int sizeElem, zvArrayUtil::RelocateFunc relocate)
    {
        const bool owned = (a->m_capacityAndFlags & DONT_DEALLOCATE_FLAG) == 0 && a->m_data != ZV_NULL;
        const int liveBytes = a->m_size * sizeElem;
        int granted = bytes;
        void* p;
        if (owned && !relocate)
        {
            // Owned bytes may grow in place; a failed reallocation keeps the old block.
            p = alloc.reallocateBuffer(a->m_data, a->getCapacity() * sizeElem, granted);
        }
        else
        {
            p = alloc.allocateBuffer(granted);
            if (p)
            {
                if (relocate)
                {
                    relocate(p, a->m_data, a->m_size);
                }
                else if (liveBytes > 0)
                {
                    std::memcpy(p, a->m_data, size_t(liveBytes));
                }
                if (owned)
                {
                    alloc.freeBuffer(a->m_data, a->getCapacity() * sizeElem);
                }
            }
        }
        if (!p)
        {
            return false;
        }
        a->m_data = static_cast<char*>(p);
        a->m_capacityAndFlags = zvMin2(granted / sizeElem, CAPACITY_MASK);
        return true;
    }

    zvResult reserveImpl(zvMemoryAllocator& alloc, void* array, int numElem, int sizeElem,
                         zvArrayUtil::RelocateFunc relocate, bool reportOutOfMemory)
    {
        Header* self = static_cast<Header*>(array);
        ZV_ASSERT(0x3B67C014, numElem >= 0, "Number of elements must not be negative");
        ZV_ASSERT(0x243BF8D1, sizeElem >= 0, "The size of an element must not be negative");
        ZV_ASSERT(0x673429DD, numElem >= self->getCapacity(), "numElem >= self->getCapacity()");
        if (numElem < 0 || sizeElem <= 0)
        {
            return ZV_FAILURE;
        }
        if (numElem < self->getCapacity())
        {
            return ZV_SUCCESS;
        }

        // In 64 bits: a 32-bit product could wrap back into range.
        const zvInt64 bytes = zvInt64(numElem) * zvInt64(sizeElem);
        ZV_ASSERT(0xAF1EED13, (bytes & MAX_STORAGE_BYTES) == bytes,
                  "The requested storage space exceeds the amount that can be stored in this array.");
        if (bytes > MAX_STORAGE_BYTES)
        {
            return ZV_FAILURE;
        }

        if (!moveStorage(alloc, self, int(bytes), sizeElem, relocate))
        {
            if (reportOutOfMemory)
            {
                ZV_ERROR(0x2C7E19A4, "Out of memory: an array of " << self->m_size << " elements could not grow to "
                                                                   << numElem << " elements of " << sizeElem
                                                                   << " bytes. The array is left unchanged.");
            }
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvArrayUtil::reserve(zvMemoryAllocator& alloc, void* array, int numElem, int sizeElem, RelocateFunc relocate)
{
    return reserveImpl(alloc, array, numElem, sizeElem, relocate, false);
}

zvResult zvArrayUtil::grow(zvMemoryAllocator& alloc, void* array, int numElem, int sizeElem, RelocateFunc relocate)
{
    return reserveImpl(alloc, array, numElem, sizeElem, relocate, true);
}

void zvArrayUtil::reserveDoubling(zvMemoryAllocator& alloc, void* array, int sizeElem, RelocateFunc relocate)
{
    Header* self = static_cast<Header*>(array);
    ZV_ASSERT(0x5828D5CF, sizeElem >= 0, "The size of an element must not be negative");
    if (sizeElem <= 0)
    {
        return;
    }
    const zvInt64 numElem = self->m_size ? 2 * zvInt64(self->m_size) : 1;
    const zvInt64 bytes = numElem * sizeElem;
    if (bytes > MAX_STORAGE_BYTES)
    {
        ZV_ERROR(0x2C7E19A4, "An array of " << self->m_size << " elements of " << sizeElem
                                            << " bytes cannot grow further. The array is left unchanged.");
        return;
    }
    if (!moveStorage(alloc, self, int(bytes), sizeElem, relocate))
    {
        ZV_ERROR(0x2C7E19A4, "Out of memory: an array of " << self->m_size << " elements could not grow to "
                                                           << int(numElem) << " elements of " << sizeElem
                                                           << " bytes. The array is left unchanged.");
    }
}

void zvArrayUtil::_reduce(zvMemoryAllocator& alloc, void* array, int sizeElem, void* buffer, int requestedCapacity,
                          RelocateFunc relocate)
{
    Header* self = static_cast<Header*>(array);
    ZV_ASSERT(0x5828D5F0, sizeElem >= 0, "The size of an element must not be negative");
    ZV_ASSERT(0x5828D5F1, (self->m_capacityAndFlags & DONT_DEALLOCATE_FLAG) == 0,
              "Don't call _reduce if the array is already optimal or preallocated.");
    // Storage the array does not own must never reach the allocator.
    if (sizeElem <= 0 || (self->m_capacityAndFlags & DONT_DEALLOCATE_FLAG) != 0)
    {
        return;
    }
    const int oldBytes = self->getCapacity() * sizeElem;

    if (buffer && self->m_size < requestedCapacity)
    {
        if (relocate)
        {
            relocate(buffer, self->m_data, self->m_size);
        }
        else if (self->m_size > 0)
        {
            std::memcpy(buffer, self->m_data, size_t(self->m_size) * size_t(sizeElem));
        }
        if (self->m_data)
        {
            alloc.freeBuffer(self->m_data, oldBytes);
        }
        self->m_data = static_cast<char*>(buffer);
        self->m_capacityAndFlags = (requestedCapacity & CAPACITY_MASK) | DONT_DEALLOCATE_FLAG;
        return;
    }

    ZV_ASSERT(0x5828D5F1, requestedCapacity >= self->m_size, "Can't reduce array");
    const zvInt64 bytes = zvInt64(requestedCapacity) * zvInt64(sizeElem);
    if (requestedCapacity < self->m_size || bytes > MAX_STORAGE_BYTES)
    {
        return;
    }
    if (bytes == 0)
    {
        if (self->m_data)
        {
            alloc.freeBuffer(self->m_data, oldBytes);
        }
        self->m_data = ZV_NULL;
        self->m_capacityAndFlags = DONT_DEALLOCATE_FLAG;
        return;
    }
    // A failed shrink keeps the larger block.
    moveStorage(alloc, self, int(bytes), sizeElem, relocate);
}

zvResult zvArrayUtil::appendUint16(zvMemoryAllocator& alloc, void* array, const zvUint16* values, int count)
{
    Header* a = static_cast<Header*>(array);
    if (count <= 0)
    {
        return ZV_SUCCESS;
    }
    const zvInt64 needed = zvInt64(a->m_size) + count;
    if (needed > a->getCapacity())
    {
        const zvInt64 doubled = 2 * zvInt64(a->getCapacity());
        const zvInt64 target = doubled > needed ? doubled : needed;
        if (target > CAPACITY_MASK || reserve(alloc, array, int(target), int(sizeof(zvUint16))) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
    }
    std::memcpy(a->m_data + 2 * zvInt64(a->m_size), values, size_t(count) * sizeof(zvUint16));
    a->m_size += count;
    return ZV_SUCCESS;
}
