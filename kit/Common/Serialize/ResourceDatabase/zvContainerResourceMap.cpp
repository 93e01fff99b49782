/*
 * Flattens a container tree into a string map once, in the constructor, and answers lookups from
 * that map alone. Handles added to the tree later are not found, and a null container gives an
 * empty map.
 */
#include <Common/Serialize/ResourceDatabase/zvContainerResourceMap.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>

zvContainerResourceMap::zvContainerResourceMap(const zvResourceContainer* container)
{
    zvArray<zvResourceHandle*> handles;
    if (container != ZV_NULL)
    {
        container->getAllResourcesRecursively(handles);
    }
    for (int i = 0; i < handles.getSize(); ++i)
    {
        zvStringBuf buffer;
        const char* name = handles[i]->getName(buffer);
        // The map keeps the key pointer: a name composed in the buffer would dangle.
        ZV_ASSERT(0xF032F612, name != buffer.cString(), "name != buffer");
        if (name != ZV_NULL && name != buffer.cString())
        {
            m_resources.insert(name, handles[i]);
        }
    }
}

void* zvContainerResourceMap::findObjectByName(const char* name, const zvClass** classOut) const
{
    // Cleared before the search, so a failed lookup leaves null and not the caller's old value.
    if (classOut != ZV_NULL)
    {
        *classOut = ZV_NULL;
    }
    // A null name never reaches the map; it counts as not found.
    zvResourceHandle* handle = name != ZV_NULL ? m_resources.getWithDefault(name, ZV_NULL) : ZV_NULL;
    if (handle == ZV_NULL)
    {
        return ZV_NULL;
    }
    if (classOut != ZV_NULL)
    {
        *classOut = handle->getClass();
    }
    return handle->getObject();
}
