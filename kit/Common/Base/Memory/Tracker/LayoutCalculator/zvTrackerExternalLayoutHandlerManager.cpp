/*
 * Keeps a table of named layout handlers and copies its entries into each layout calculator as
 * that is constructed. Each entry holds one reference to its handler and one heap copy of its
 * name, and both are given up on removal or destruction. The instance is made through the
 * singleton list, so its node has to be linked there before the singletons are created. Lookup
 * returns a borrowed pointer, without adding a reference.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerExternalLayoutHandlerManager.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    zvSingletonInitNode
        s_node("zvTrackerExternalLayoutHandlerManager", zvTrackerExternalLayoutHandlerManager::create,
               reinterpret_cast<void**>(&zvSingleton<zvTrackerExternalLayoutHandlerManager>::s_instance), true);

    // Returns null when the heap has no room; otherwise the caller owns the copy and gives it back
    // through freeName.
    char* copyName(const char* name)
    {
        const int size = int(std::strlen(name)) + 1;
        char* copy = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(size));
        if (copy)
        {
            std::memcpy(copy, name, size_t(size));
        }
        return copy;
    }

    // The heap wants the block size back, and it is worked out from the text, so a stored name
    // must not change while it is in the table.
    void freeName(const char* name)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(const_cast<char*>(name), int(std::strlen(name)) + 1);
    }
} // namespace

zvTrackerExternalLayoutHandlerManager::zvTrackerExternalLayoutHandlerManager() {}

zvTrackerExternalLayoutHandlerManager::~zvTrackerExternalLayoutHandlerManager()
{
    for (auto it = m_handlers.getIterator(); m_handlers.isValid(it); it = m_handlers.getNext(it))
    {
        // Entries are walked before the clear because the handler references and name copies can
        // be reached only through them.
        m_handlers.getValue(it)->removeReference();
        freeName(m_handlers.getKey(it));
    }
    m_handlers.clear();
}

void zvTrackerExternalLayoutHandlerManager::addHandler(const char* name, zvTrackerLayoutHandler* handler)
{
    if (!name || !handler)
    {
        return;
    }
    // The new reference is taken before the old one is dropped; otherwise adding the same handler
    // again could destroy it in between.
    handler->addReference();
    const auto it = m_handlers.findKey(name);
    if (m_handlers.isValid(it))
    {
        // The entry keeps its existing name copy as the key, so no new one is made here.
        m_handlers.getValue(it)->removeReference();
        m_handlers.setValue(it, handler);
        return;
    }
    const char* copy = copyName(name);
    if (!copy)
    {
        // Gives back the reference taken above, so a failed copy leaves both the table and the
        // handler's count as they were.
        handler->removeReference();
        return;
    }
    m_handlers.insert(copy, handler);
}

void zvTrackerExternalLayoutHandlerManager::removeHandler(const char* name)
{
    if (!name)
    {
        return;
    }
    const auto it = m_handlers.findKey(name);
    if (!m_handlers.isValid(it))
    {
        return;
    }
    // Handler and key are fetched before the entry goes, and the name is freed last, so the table
    // never holds a key that has been freed.
    zvTrackerLayoutHandler* handler = m_handlers.getValue(it);
    const char* key = m_handlers.getKey(it);
    m_handlers.remove(it);
    handler->removeReference();
    freeName(key);
}

zvTrackerLayoutHandler* zvTrackerExternalLayoutHandlerManager::getHandler(const char* name) const
{
    return name ? m_handlers.getWithDefault(name, ZV_NULL) : ZV_NULL;
}

void zvTrackerExternalLayoutHandlerManager::addHandlersToLayoutCalculator(zvTrackerLayoutCalculator* calc) const
{
    ZV_ASSERT(0x6F436AF3, calc != ZV_NULL, "layoutCalc");
    if (!calc)
    {
        return;
    }
    for (auto it = m_handlers.getIterator(); m_handlers.isValid(it); it = m_handlers.getNext(it))
    {
        // The calculator takes its own reference and name copy, so later changes to this table do
        // not reach calculators already built.
        calc->addHandler(m_handlers.getKey(it), m_handlers.getValue(it));
    }
}

zvTrackerExternalLayoutHandlerManager* zvTrackerExternalLayoutHandlerManager::getInstancePtr()
{
    return zvSingleton<zvTrackerExternalLayoutHandlerManager>::getInstancePtr();
}

zvReferencedObject* zvTrackerExternalLayoutHandlerManager::create()
{
    zvMemoryAllocator::checkObjectSize(int(sizeof(zvTrackerExternalLayoutHandlerManager)));
    return new zvTrackerExternalLayoutHandlerManager();
}

void zvTrackerExternalLayoutHandlerManager::registerSingleton()
{
    // Looks for the node first: linking it a second time would corrupt the list.
    for (zvSingletonInitNode* n = zvSingletonInitNode::s_head; n != ZV_NULL; n = n->m_next)
    {
        if (n == &s_node)
        {
            return;
        }
    }
    s_node.pushFront(zvSingletonInitNode::s_head);
}
