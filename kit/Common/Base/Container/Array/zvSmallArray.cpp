#include <Common/Base/Container/Array/zvSmallArray.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstring>

namespace
{
    typedef zvSmallArray<char> Header;

    void reallocate(Header* self, int numElem, int sizeElem)
    {
        const int oldWord = self->m_capacityAndFlags;
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        void* p = heap.allocateBlock(numElem * sizeElem);
        if (!p)
        {
            ZV_ERROR(0x1E6B3C27, "Out of memory: a small array of " << int(self->m_size) << " elements could not grow to "
                                                                     << numElem << " elements of " << sizeElem
                                                                     << " bytes. The array is left unchanged.");
            return;
        }
        if (self->m_size > 0)
        {
            std::memcpy(p, self->m_data, size_t(self->m_size) * size_t(sizeElem));
        }
        if ((oldWord & Header::DONT_DEALLOCATE_FLAG) == 0 && self->m_data)
        {
            heap.freeBlock(self->m_data, (oldWord & Header::CAPACITY_MASK) * sizeElem);
        }
        self->m_data = static_cast<char*>(p);
        self->m_capacityAndFlags = zvUint16(numElem | (oldWord & Header::LOCKED_FLAG));
    }
}

void zvSmallArrayUtil::reserve(void* array, int numElem, int sizeElem)
{
    Header* self = static_cast<Header*>(array);
    ZV_ASSERT(0x3B67C014, numElem >= 0, "Number of elements must not be negative");
    ZV_ASSERT(0x243BF8D1, sizeElem >= 0, "The size of an element must not be negative");
    if (numElem < 0 || sizeElem <= 0)
    {
        return;
    }
    // More would spill into the flag bits; fewer than the live elements would cut them off.
    if (numElem > Header::CAPACITY_MASK || numElem < self->m_size)
    {
        ZV_ERROR(0x1E6B3C27, "A small array of " << int(self->m_size) << " elements cannot hold " << numElem
                                                  << " elements. The array is left unchanged.");
        return;
    }
    reallocate(self, numElem, sizeElem);
}

void zvSmallArrayUtil::reserveDoubling(void* array, int sizeElem)
{
    Header* self = static_cast<Header*>(array);
    ZV_ASSERT(0x5828D5CF, sizeElem >= 0, "The size of an element must not be negative");
    if (sizeElem <= 0)
    {
        return;
    }
    const int numElem = zvMin2(self->m_size ? 2 * int(self->m_size) : 1, int(Header::CAPACITY_MASK));
    if (numElem <= self->m_size)
    {
        ZV_ERROR(0x1E6B3C27, "A small array of " << int(self->m_size)
                                                  << " elements is full and cannot grow. The array is left unchanged.");
        return;
    }
    reallocate(self, numElem, sizeElem);
}
