/*
 * Keeps the process types in an array to which entries are only ever appended. Tags are handed out
 * from 0 as entries are added, so a tag is also the entry's index; lookups by tag and by name both
 * rely on that. The critical section guards the array, while creation functions run after it has
 * been released.
 */
#include <Common/Visualize/zvProcessFactory.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>

#include <mutex>

namespace
{
    zvSingletonInitNode s_node("zvProcessFactory", zvProcessFactory::createInstance,
                               reinterpret_cast<void**>(&zvSingleton<zvProcessFactory>::s_instance));

    bool sameName(const char* a, const char* b)
    {
        // Null is a name of its own here: it equals only another null, and strCmp never sees one.
        if (a == ZV_NULL || b == ZV_NULL)
            return a == b;
        return zvString::strCmp(a, b) == 0;
    }
} // namespace

zvProcessFactory::zvProcessFactory() : m_nextTag(0), m_criticalSection(new zvCriticalSection(2000)) {}

zvProcessFactory::~zvProcessFactory()
{
    m_name2creationFunction.clearAndDeallocate();
    delete m_criticalSection;
}

zvReferencedObject* zvProcessFactory::createInstance()
{
    return new zvProcessFactory();
}

zvProcessFactory& zvProcessFactory::getInstance()
{
    if (s_instance == ZV_NULL)
    {
        static std::mutex s_creation;
        std::lock_guard<std::mutex> lock(s_creation);
        // Tested again under the mutex, because another thread may have made the instance while
        // this one waited.
        if (s_instance == ZV_NULL)
            s_instance = new zvProcessFactory();
    }
    return *s_instance;
}

void zvProcessFactory::registerSingleton()
{
    s_node.link();
}

// Returns the index, or -1 when there is no match. The caller must hold m_criticalSection.
int zvProcessFactory::findLocked(const char* name) const
{
    for (int i = 0; i < m_name2creationFunction.getSize(); ++i)
    {
        if (sameName(m_name2creationFunction[i].m_name.cString(), name))
            return i;
    }
    return -1;
}

int zvProcessFactory::registerProcess(const char* name, CreationFunction function)
{
    zvCriticalSectionLock lock(m_criticalSection);
    const int found = findLocked(name);
    if (found >= 0)
    {
        ZV_ASSERT(0x7CE319A1, m_name2creationFunction[found].m_function == function,
                  "You are trying to register two different process with the same name - only the first instance "
                  "will be used");
        return m_name2creationFunction[found].m_tag;
    }
    ProcessIdPair entry;
    entry.m_name = name;
    entry.m_function = function;
    // The first type gets tag 0 and index 0, the second 1 and 1. Removing or reordering entries
    // would make the tags that callers have stored point at other types.
    entry.m_tag = m_nextTag++;
    m_name2creationFunction.pushBack(entry);
    return entry.m_tag;
}

zvProcess* zvProcessFactory::createProcess(int tag, const zvArrayBase<zvProcessContext*>& contexts)
{
    CreationFunction function = ZV_NULL;
    {
        zvCriticalSectionLock lock(m_criticalSection);
        if (tag < 0 || tag >= m_nextTag || tag >= m_name2creationFunction.getSize())
        {
            ZV_ASSERT(0x7CE319A2, false, "VDB: Process tag out of range");
            return ZV_NULL;
        }
        function = m_name2creationFunction[tag].m_function;
    }
    // Called outside the lock: a process may register further types while it is made.
    return function != ZV_NULL ? function(contexts) : ZV_NULL;
}

zvProcess* zvProcessFactory::createProcessByName(const char* name, const zvArrayBase<zvProcessContext*>& contexts)
{
    const int tag = getProcessId(name);
    return tag >= 0 ? createProcess(tag, contexts) : ZV_NULL;
}

int zvProcessFactory::getProcessId(const char* name)
{
    zvCriticalSectionLock lock(m_criticalSection);
    // The index serves as the tag.
    return findLocked(name);
}

const char* zvProcessFactory::getProcessName(int tag)
{
    zvCriticalSectionLock lock(m_criticalSection);
    return tag >= 0 && tag < m_name2creationFunction.getSize() ? m_name2creationFunction[tag].m_name.cString()
                                                               : ZV_NULL;
}

int zvProcessFactory::getNumProcesses()
{
    zvCriticalSectionLock lock(m_criticalSection);
    return m_name2creationFunction.getSize();
}
