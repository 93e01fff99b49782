#include <Common/Base/Object/zvSingleton.h>

#include <cstring>

constinit zvSingletonInitNode* zvSingletonInitNode::s_head = ZV_NULL;

void zvSingletonInitNode::pushFront(zvSingletonInitNode*& head)
{
    m_next = head;
    head = this;
}

bool zvSingletonInitNode::link(zvSingletonInitNode*& head)
{
    if (isOnList(head, this))
    {
        return false;
    }
    pushFront(head);
    return true;
}

bool zvSingletonInitNode::isOnList(const zvSingletonInitNode* list, const zvSingletonInitNode* node)
{
    for (; list != ZV_NULL; list = list->m_next)
    {
        if (list == node)
        {
            return true;
        }
    }
    return false;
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
