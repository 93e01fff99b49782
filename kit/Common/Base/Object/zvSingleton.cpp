#include <Common/Base/Object/zvSingleton.h>

#include <cstring>

constinit zvSingletonInitNode* zvSingletonInitNode::s_head = ZV_NULL;

zvSingletonInitNode::zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot)
    : m_name(name), m_createFunc(createFunc), m_next(ZV_NULL), m_value(instanceSlot)
{
    pushFront(s_head);
}

zvSingletonInitNode::zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot, bool)
    : m_name(name), m_createFunc(createFunc), m_next(ZV_NULL), m_value(instanceSlot)
{
}

void zvSingletonInitNode::pushFront(zvSingletonInitNode*& head)
{
    m_next = head;
    head = this;
}

zvSingletonInitNode* zvSingletonInitNode::findByName(zvSingletonInitNode* list, const char* name)
{
    for (zvSingletonInitNode* n = list; n != ZV_NULL; n = n->m_next)
    {
        if (std::strcmp(n->m_name, name) == 0)
        {
            return n;
        }
    }
    return ZV_NULL;
}
