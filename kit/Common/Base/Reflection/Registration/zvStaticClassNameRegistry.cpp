/*
 * Looks up class records in a fixed, null-terminated list that it neither copies nor owns. Both
 * look-ups first pass through ensureReady(), which hands a list built not ready to the installed
 * update function, so names are read after the records have been rewritten. The update function is
 * one pointer shared by every instance, and it must be installed before a not-ready list is first
 * searched.
 */
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/zvClass.h>

#include <cstring>

zvStaticClassNameRegistry::zvStaticClassNameRegistry(const zvClass* const* classes, int classVersion, const char* name,
                                                     bool ready)
    : m_name(name), m_classes(classes), m_classVersion(classVersion), m_ready(ready)
{
}

namespace
{
    zvStaticClassNameRegistry::UpdateFunction s_updateFunction = ZV_NULL;
}

void zvStaticClassNameRegistry::setUpdateFunction(UpdateFunction func)
{
    s_updateFunction = func;
}

zvStaticClassNameRegistry::UpdateFunction zvStaticClassNameRegistry::getUpdateFunction()
{
    return s_updateFunction;
}

void zvStaticClassNameRegistry::ensureReady() const
{
    if (m_ready)
    {
        return;
    }
    // The records of a list built not ready are writable: the update rewrites
    // them in place. Without the serialisation library nothing can update them,
    // and they are then taken as they are.
    m_ready = true;
    if (s_updateFunction != ZV_NULL && m_classes != ZV_NULL)
    {
        s_updateFunction(const_cast<zvClass* const*>(m_classes), m_classVersion);
    }
}

const zvClass* zvStaticClassNameRegistry::getClassByName(const char* className) const
{
    ensureReady();
    if (m_classes == ZV_NULL || className == ZV_NULL)
    {
        return ZV_NULL;
    }
    for (const zvClass* const* k = m_classes; *k != ZV_NULL; ++k)
    {
        if (std::strcmp((*k)->getName(), className) == 0)
        {
            return *k;
        }
    }
    return ZV_NULL;
}

void zvStaticClassNameRegistry::getClasses(zvArray<const zvClass*>& classesOut) const
{
    ensureReady();
    if (m_classes == ZV_NULL)
    {
        return;
    }
    int n = 0;
    while (m_classes[n] != ZV_NULL)
    {
        n++;
    }
    // Asking for at least double the capacity keeps repeated appends cheap: size 6, capacity 8 and
    // 5 classes need 11, so 16 is requested. An empty array of capacity 0 requests exactly 5.
    const int needed = classesOut.getSize() + n;
    if (classesOut.getCapacity() < needed)
    {
        classesOut.reserve(zvMax2(2 * classesOut.getCapacity(), needed));
    }
    classesOut.append(m_classes, n);
}
