#include <Common/Base/Reflection/Registration/zvContentPredicate.h>

constinit zvContentPredicate* zvContentPredicate::s_first = ZV_NULL;

bool zvContentPredicate::isRegistered(const zvContentPredicate* record)
{
    for (const zvContentPredicate* p = s_first; p != ZV_NULL; p = p->m_next)
    {
        if (p == record)
        {
            return true;
        }
    }
    return false;
}

void zvContentPredicate::registerPredicate(zvUint16 id, const char* name, TestFunction test)
{
    m_id = id;
    m_predicateName = name;
    m_test = test;
    if (!isRegistered(this))
    {
        m_next = s_first;
        s_first = this;
    }
}

void zvContentPredicate::registerPredicates(zvContentPredicate* first)
{
    for (zvContentPredicate* p = first; p != ZV_NULL;)
    {
        zvContentPredicate* next = p->m_next;
        if (find(p->m_id) == ZV_NULL && !isRegistered(p))
        {
            p->m_next = s_first;
            s_first = p;
        }
        p = next;
    }
}

zvContentPredicate* zvContentPredicate::getFirst()
{
    return s_first;
}

const zvContentPredicate* zvContentPredicate::find(zvUint16 id)
{
    for (const zvContentPredicate* p = s_first; p != ZV_NULL; p = p->m_next)
    {
        if (p->m_id == id)
        {
            return p;
        }
    }
    return ZV_NULL;
}
