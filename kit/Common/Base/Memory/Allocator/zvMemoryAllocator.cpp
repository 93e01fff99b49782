/*
 * Supplies the shared part of the allocator interface: buffer and multi-block calls reduced to
 * allocateBlock and freeBlock, and the static functions behind the operator new and delete of kit
 * classes. Object allocation takes a block from the calling thread's heap, then reports it to the
 * memory tracker if one is installed; freeing reports first and releases afterwards. The thread
 * must already have a router with a heap set.
 */
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

zvMemoryAllocator::~zvMemoryAllocator() {}

void* zvMemoryAllocator::allocateBuffer(int& size) { return allocateBlock(size); }

void zvMemoryAllocator::freeBuffer(void* p, int size) { freeBlock(p, size); }

void* zvMemoryAllocator::reallocateBuffer(void* p, int oldSize, int& newSize)
{
    void* q = allocateBuffer(newSize);
    // Without a new buffer the caller still owns the old one and its contents.
    if (!q)
        return ZV_NULL;
    if (p)
    {
        // Growing from 100 to 160 bytes copies 100, shrinking from 100 to 40 copies 40. newSize is
        // read after allocateBuffer, which may have raised it.
        const int n = zvMin2(oldSize, newSize);
        if (n > 0)
            std::memcpy(q, p, size_t(n));
        freeBuffer(p, oldSize);
    }
    return q;
}

void zvMemoryAllocator::allocateBlocks(void** blocksOut, int numBlocks, int blockSize)
{
    // A refused block leaves null in its entry and the loop goes on, so the caller has to check
    // the entries.
    for (int i = 0; i < numBlocks; ++i)
        blocksOut[i] = allocateBlock(blockSize);
}

void zvMemoryAllocator::freeBlocks(void** blocks, int numBlocks, int blockSize)
{
    for (int i = 0; i < numBlocks; ++i)
    {
        if (blocks[i])
            freeBlock(blocks[i], blockSize);
    }
}

void zvMemoryAllocator::resetPeak() {}

zvMemoryAllocator::ExtendedInterface* zvMemoryAllocator::getExtendedInterface() { return ZV_NULL; }

void zvMemoryAllocator::checkObjectSize(int size)
{
    ZV_ASSERT(0x13AA0880, size < 0x8000, "Object is too big");
}

void* zvMemoryAllocator::allocateClassObject(int size, int classSize, const char* typeIdentifier)
{
    // A derived class without its own declaration inherits this operator new: it passes its own
    // size while classSize is still the base's, and the assert fires if they differ.
    ZV_ASSERT(0x6C787B7F, size == classSize,
              "Incorrect allocation size. Check that the most derived class has an allocator declaration");
    checkObjectSize(size);
    void* p = zvMemoryRouter::getInstance().heap().allocateBlock(size);
    if (p)
    {
        if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
            tracker->onNewObject(typeIdentifier, size, p);
    }
    return p;
}

void zvMemoryAllocator::freeClassObject(void* p, int size, int classSize)
{
    if (!p)
        return;
    ZV_ASSERT(0x6C787B7F, size == classSize,
              "Incorrect deallocation size. Check that the most derived class has an allocator declaration");
    // Reported while the block is still allocated: once freed, another thread could receive the
    // same address and report it as new before this delete arrived.
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        tracker->onDeleteObject(p);
    // The stated size is the one the block was allocated with (operator new
    // received the same most-derived size), so the heap gets it back intact.
    zvMemoryRouter::getInstance().heap().freeBlock(p, size);
}

void* zvMemoryAllocator::placeClassObject(int size, int classSize, void* place)
{
    ZV_ASSERT(0x77BB90A1, size == classSize,
              "Incorrect allocation size. Check that the most derived class has an allocator declaration");
    return place;
}

void* zvMemoryAllocator::allocateReferencedObject(int size, const char* typeIdentifier)
{
    checkObjectSize(size);
    void* p = zvMemoryRouter::getInstance().heap().allocateBlock(size);
    if (p)
    {
        if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
            tracker->onNewReferencedObject(typeIdentifier, size, p);
    }
    return p;
}

void zvMemoryAllocator::freeReferencedObject(void* p, int size)
{
    if (!p)
        return;
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
        tracker->onDeleteReferencedObject(p);
    zvMemoryRouter::getInstance().heap().freeBlock(p, size);
}
