#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/zvClass.h>

void zvDynamicClassNameRegistry::registerClass(const zvClass* klass)
{
    if (klass != ZV_NULL && klass->getName() != ZV_NULL)
    {
        m_map.insert(klass->getName(), klass);
    }
}

const zvClass* zvDynamicClassNameRegistry::findClass(const char* className) const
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
