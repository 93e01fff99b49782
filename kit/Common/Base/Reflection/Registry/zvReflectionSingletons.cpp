/*
 * Provides the list nodes through which the three reflection registries are created as singletons.
 * Each node joins a name, a creation function and the address of the matching s_instance pointer;
 * constructing a node does not link it.
 */
#include <Common/Base/Reflection/Registry/zvReflectionSingletons.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>

namespace
{
    zvSingletonInitNode s_classNameNode("zvDefaultClassNameRegistry", zvDefaultClassNameRegistry::create,
                                        reinterpret_cast<void**>(&zvSingleton<zvDefaultClassNameRegistry>::s_instance));
    zvSingletonInitNode s_typeInfoNode("zvTypeInfoRegistry", zvTypeInfoRegistry::create,
                                       reinterpret_cast<void**>(&zvSingleton<zvTypeInfoRegistry>::s_instance));
    zvSingletonInitNode s_vtableNode("zvVtableClassRegistry", zvVtableClassRegistry::create,
                                     reinterpret_cast<void**>(&zvSingleton<zvVtableClassRegistry>::s_instance));

} // namespace

void zvReflectionSingletons::registerSingletons()
{
    // Linking at the head reverses the order: the virtual-table node ends up first and the
    // class-name node last of the three.
    s_classNameNode.link();
    s_typeInfoNode.link();
    s_vtableNode.link();
}
