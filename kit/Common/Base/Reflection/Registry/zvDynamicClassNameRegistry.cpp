/*
 * Fills a name-to-record map one record at a time and answers look-ups from it. List, registry and
 * map merges all end in registerClass(), so an override of that method sees each record they add,
 * and later records replace earlier ones of the same name.
 */
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/zvClass.h>

void zvDynamicClassNameRegistry::registerClass(const zvClass* klass, const char* name)
{
    if (klass == ZV_NULL)
    {
        return;
    }
    const char* key = name != ZV_NULL ? name : klass->getName();
    if (key != ZV_NULL)
    {
        m_map.insert(key, klass);
    }
}

const zvClass* zvDynamicClassNameRegistry::getClassByName(const char* className) const
{
    return className != ZV_NULL ? m_map.getWithDefault(className, ZV_NULL) : ZV_NULL;
}

void zvDynamicClassNameRegistry::getClasses(zvArray<const zvClass*>& classesOut) const
{
    for (auto it = m_map.getIterator(); m_map.isValid(it); it = m_map.getNext(it))
    {
        classesOut.pushBack(m_map.getValue(it));
    }
}

void zvDynamicClassNameRegistry::registerList(const zvClass* const* classes)
{
    for (; classes != ZV_NULL && *classes != ZV_NULL; ++classes)
    {
        registerClass(*classes);
    }
}

void zvDynamicClassNameRegistry::merge(const zvClassNameRegistry& other)
{
    zvArray<const zvClass*> classes;
    // Collected into a separate array first, so the map is not being walked while registerClass()
    // changes it, even when other is this registry.
    other.getClasses(classes);
    for (int i = 0; i < classes.getSize(); i++)
    {
        registerClass(classes[i]);
    }
}

void zvDynamicClassNameRegistry::mergeMap(const zvStringMap<const zvClass*>& map)
{
    for (auto it = map.getIterator(); map.isValid(it); it = map.getNext(it))
    {
        registerClass(map.getValue(it));
    }
}
