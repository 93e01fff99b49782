/*
 * Maps type names to type infos and uses them to finish or clean up objects that were loaded in
 * place. registerList() feeds registerTypeInfo(), while both object calls go through getTypeInfo()
 * and hand the object to the record found. The registry keeps pointers to the infos, so they must
 * outlive it.
 */
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>

void zvTypeInfoRegistry::registerTypeInfo(const zvTypeInfo* info)
{
    if (info != ZV_NULL && info->getTypeName() != ZV_NULL)
    {
        m_map.insert(info->getTypeName(), info);
    }
}

void zvTypeInfoRegistry::registerList(const zvTypeInfo* const* infos)
{
    for (; infos != ZV_NULL && *infos != ZV_NULL; ++infos)
    {
        registerTypeInfo(*infos);
    }
}

const zvTypeInfo* zvTypeInfoRegistry::getTypeInfo(const char* typeName) const
{
    if (typeName == ZV_NULL)
    {
        return ZV_NULL;
    }
    return m_map.getWithDefault(typeName, ZV_NULL);
}

const zvTypeInfo* zvTypeInfoRegistry::finishLoadedObject(void* object, const char* typeName) const
{
    const zvTypeInfo* info = getTypeInfo(typeName);
    // An unknown name leaves the object untouched and gives no warning, unlike
    // cleanupLoadedObject().
    if (info != ZV_NULL)
    {
        info->finishLoadedObject(object, m_finishFlag);
    }
    return info;
}

const zvTypeInfo* zvTypeInfoRegistry::cleanupLoadedObject(void* object, const char* typeName) const
{
    const zvTypeInfo* info = getTypeInfo(typeName);
    if (info != ZV_NULL)
    {
        info->cleanupLoadedObject(object);
        return info;
    }
    ZV_WARN(0x4E34EA5F, "Class " << (typeName ? typeName : "(null)")
                                 << " not found in zvCleanupLoadedObjectRegistry. Has it been registered?");
    return ZV_NULL;
}

void zvTypeInfoRegistry::merge(const zvTypeInfoRegistry& other)
{
    for (auto it = other.m_map.getIterator(); other.m_map.isValid(it); it = other.m_map.getNext(it))
    {
        // For a name present in both, the other registry's record takes the place of the one here.
        m_map.insert(other.m_map.getKey(it), other.m_map.getValue(it));
    }
}

zvReferencedObject* zvTypeInfoRegistry::create()
{
    void* p = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvTypeInfoRegistry)),
                                                          "zvTypeInfoRegistry::getTypeIdentifier");
    // The first argument is the finishing flag that finishLoadedObject() passes on.
    return p != ZV_NULL ? new (p) zvTypeInfoRegistry(1, 1) : ZV_NULL;
}
