/*
 * Collects pointer fixups in four lists as objects are written, then patches the finished buffer.
 * Only the Local and Global entries are applied by resolve; Finish and Import entries stay in
 * their lists for whoever reads the record.
 */
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <new>

namespace
{
    const char s_poolTypeName[] = "zvStorageStringMap<int>";
}

zvRelocationInfo::~zvRelocationInfo()
{
    if (m_pool != ZV_NULL)
    {
        // The pool was built by placement new in a class-object block, so it is destroyed and
        // freed in two steps instead of with delete.
        m_pool->~Pool();
        zvMemoryAllocator::freeClassObject(m_pool, int(sizeof(Pool)), int(sizeof(Pool)));
    }
}

void zvRelocationInfo::recordLocal(int sourceOffset, int targetOffset)
{
    m_local.pushBack(Local{sourceOffset, targetOffset});
}

void zvRelocationInfo::recordGlobal(int sourceOffset, void* address, const zvClass* klass, int isArrayClass)
{
    m_global.pushBack(Global{sourceOffset, address, klass, isArrayClass});
}

void zvRelocationInfo::recordFinish(int sourceOffset, const char* className)
{
    m_finish.pushBack(Finish{sourceOffset, className});
}

void zvRelocationInfo::recordImport(int sourceOffset, const char* identifier)
{
    if (m_pool == ZV_NULL)
    {
        void* block = zvMemoryAllocator::allocateClassObject(int(sizeof(Pool)), int(sizeof(Pool)), s_poolTypeName);
        if (block == ZV_NULL)
        {
            return;
        }
        m_pool = ::new (block) Pool();
    }
    m_pool->insert(identifier, 0);
    // The entry keeps the pool's copy, so the caller may release its string.
    const Pool::Iterator it = m_pool->findKey(identifier);
    if (!m_pool->isValid(it))
    {
        // The copy could not be made: an import without a name would be worse than none.
        return;
    }
    m_imports.pushBack(Import{sourceOffset, m_pool->getKey(it)});
}

void zvRelocationInfo::resolve(void* buffer) const
{
    char* base = static_cast<char*>(buffer);
    // With the buffer at 0x1000, source 16 and target 64, the slot at 0x1010 receives 0x1040.
    for (const Local& l : m_local)
    {
        *reinterpret_cast<void**>(base + l.m_sourceOffset) = base + l.m_targetOffset;
    }
    for (const Global& g : m_global)
    {
        *reinterpret_cast<void**>(base + g.m_sourceOffset) = g.m_toAddress;
    }
}
