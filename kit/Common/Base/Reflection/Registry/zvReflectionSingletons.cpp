#include <Common/Base/Reflection/Registry/zvReflectionSingletons.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>

namespace
{
    zvSingletonInitNode s_classNameNode("zvDefaultClassNameRegistry", zvDefaultClassNameRegistry::create,
                                        reinterpret_cast<void**>(&zvSingleton<zvDefaultClassNameRegistry>::s_instance),
                                        true);
    zvSingletonInitNode s_typeInfoNode("zvTypeInfoRegistry", zvTypeInfoRegistry::create,
                                       reinterpret_cast<void**>(&zvSingleton<zvTypeInfoRegistry>::s_instance), true);
    zvSingletonInitNode s_vtableNode("zvVtableClassRegistry", zvVtableClassRegistry::create,
                                     reinterpret_cast<void**>(&zvSingleton<zvVtableClassRegistry>::s_instance), true);

    bool isOnList(const zvSingletonInitNode* list, const zvSingletonInitNode* node)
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
} // namespace

void zvReflectionSingletons::registerSingletons()
{
    zvSingletonInitNode* nodes[] = {&s_vtableNode, &s_typeInfoNode, &s_classNameNode};
    for (zvSingletonInitNode* n : nodes)
    {
        if (!isOnList(zvSingletonInitNode::s_head, n))
        {
            n->pushFront(zvSingletonInitNode::s_head);
        }
    }
}
