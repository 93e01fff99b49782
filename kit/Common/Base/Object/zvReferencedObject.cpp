/*
 * Counts references in the low half of a 32-bit word whose high half holds the allocation size.
 * The removal that brings the count to 0 calls deleteThisObject, whose delete expression ends in
 * freeReferencedBlock, which reads the size half back. The lock functions forward to the installed
 * zvReferencedObjectLock and are independent of the counting.
 */
#include <Common/Base/Object/zvReferencedObject.h>

#include <Common/Base/Object/zvReferencedObjectLock.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <cstring>

void zvReferencedObject::deleteThisObject()
{
    delete this;
}

void zvReferencedObject::addReference() const
{
    zvUint32 oldWord = zvPlatform::atomicLoad(&m_memSizeAndRefCount);
    if ((oldWord >> 16) == 0)
    {
        return;
    }
    zvUint32 newWord;
    do
    {
        // Masking keeps a carry out of the size half: 0xFFFF0001 becomes 0xFFFF0002, and
        // 0xFFFFFFFF becomes 0xFFFF0000. A failed exchange reloads oldWord, so each retry starts
        // from the current count.
        newWord = (oldWord & 0xFFFF0000u) | ((oldWord + 1) & 0xFFFFu);
    } while (!__atomic_compare_exchange_n(&m_memSizeAndRefCount, &oldWord, newWord, false, __ATOMIC_SEQ_CST,
                                          __ATOMIC_SEQ_CST));
    // A result of 0 means the count wrapped from 65535; a result of 1 means it was already 0.
    if ((newWord & 0xFFFFu) <= 1)
    {
        reportReferenceCountError(this, "addReference");
    }
}

void zvReferencedObject::removeReference() const
{
    zvUint32 oldWord = zvPlatform::atomicLoad(&m_memSizeAndRefCount);
    if ((oldWord >> 16) == 0)
    {
        return;
    }
    zvUint32 newWord;
    do
    {
        newWord = (oldWord & 0xFFFF0000u) | ((oldWord - 1) & 0xFFFFu);
    } while (!__atomic_compare_exchange_n(&m_memSizeAndRefCount, &oldWord, newWord, false, __ATOMIC_SEQ_CST,
                                          __ATOMIC_SEQ_CST));
    // Decided from the word this thread stored, so only the thread that made the step from 1 to 0
    // deletes. A count that was already 0 wraps to 0xFFFF and is reported, not deleted.
    const zvUint32 count = newWord & 0xFFFFu;
    if (count == 0)
    {
        const_cast<zvReferencedObject*>(this)->deleteThisObject();
    }
    else if (count == 0xFFFFu)
    {
        reportReferenceCountError(this, "removeReference");
    }
}

// The byte stride allows pointers embedded in larger elements: stride 16 reads offsets 0, 16 and
// 32. Entries must not be null.
void zvReferencedObject::addReferences(const zvReferencedObject* const* objects, int count, int stride)
{
    const char* p = reinterpret_cast<const char*>(objects);
    for (int i = 0; i < count; ++i, p += stride)
    {
        const zvReferencedObject* object;
        std::memcpy(&object, p, sizeof(object));
        object->addReference();
    }
}

void zvReferencedObject::removeReferences(const zvReferencedObject* const* objects, int count, int stride)
{
    const char* p = reinterpret_cast<const char*>(objects);
    for (int i = 0; i < count; ++i, p += stride)
    {
        const zvReferencedObject* object;
        std::memcpy(&object, p, sizeof(object));
        object->removeReference();
    }
}

void zvReferencedObject::freeReferencedBlock(void* p, std::size_t nbytes)
{
    if (!p)
    {
        return;
    }
    zvUint32 word;
    std::memcpy(&word, static_cast<const char*>(p) + sizeof(void*), sizeof(word));
    const zvUint32 memSize = word >> 16;
    // A word of 0x00400000 frees 64 bytes; 0xFFFF0000 frees nbytes.
    const int size = (memSize == MEM_SIZE_CLASS) ? int(nbytes) : int(memSize);
    zvMemoryAllocator::freeReferencedObject(p, size);
}

void zvReferencedObject::lockAll()
{
    if (zvReferencedObjectLock* lock = zvReferencedObjectLock::getInstancePtr())
    {
        lock->lock();
    }
}

int zvReferencedObject::unlockAll()
{
    if (zvReferencedObjectLock* lock = zvReferencedObjectLock::getInstancePtr())
    {
        return lock->unlock();
    }
    return 0;
}

void zvReferencedObject::setLockMode(LockMode mode)
{
    zvReferencedObjectLock* lock = zvReferencedObjectLock::getInstancePtr();
    ZV_ASSERT(0x1D3C7A42, lock, "No zvReferencedObjectLock installed");
    if (lock)
    {
        lock->m_lockMode = mode;
    }
}

zvReferencedObject::LockMode zvReferencedObject::getLockMode()
{
    zvReferencedObjectLock* lock = zvReferencedObjectLock::getInstancePtr();
    return lock ? lock->m_lockMode : LOCK_MODE_NONE;
}

void zvReferencedObject::createLockWithMode(LockMode mode)
{
    if (!zvReferencedObjectLock::getInstancePtr())
    {
        zvReferencedObjectLock::create();
    }
    // Relies on create() having installed the instance.
    zvReferencedObjectLock::getInstancePtr()->m_lockMode = mode;
}
