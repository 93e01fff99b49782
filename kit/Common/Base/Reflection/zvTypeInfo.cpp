#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

void zvTypeInfo::set(const char* typeName, const char* scopedName, FinishLoadedObjectFunction finish,
                     CleanupLoadedObjectFunction cleanup, const void* vtable, int size)
{
    m_typeName = typeName;
    m_scopedName = scopedName;
    m_finishLoadedObjectFunction = finish;
    m_cleanupLoadedObjectFunction = cleanup;
    m_vtable = vtable;
    m_size = size;
}

void zvTypeInfo::finishLoadedObject(void* object, int finishFlag) const
{
    finishLoadedObjectNoTrack(object, finishFlag);
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        if (m_vtable != ZV_NULL)
        {
            tracker->onNewReferencedObject(getScopedName(), m_size, object);
        }
        else
        {
            tracker->onNewObject(getScopedName(), m_size, object);
        }
    }
}

void zvTypeInfo::finishLoadedObjectNoTrack(void* object, int finishFlag) const
{
    if (m_finishLoadedObjectFunction != ZV_NULL)
    {
        m_finishLoadedObjectFunction(object, finishFlag);
    }
}

void zvTypeInfo::cleanupLoadedObject(void* object) const
{
    if (m_cleanupLoadedObjectFunction != ZV_NULL)
    {
        m_cleanupLoadedObjectFunction(object);
    }
    if (zvMemoryTracker* tracker = zvMemoryTracker::getInstancePtr())
    {
        if (m_vtable != ZV_NULL)
        {
            tracker->onDeleteReferencedObject(object);
        }
        else
        {
            tracker->onDeleteObject(object);
        }
    }
}
