#pragma once

// Per-class entry points through which loaders finish objects loaded in
// place and clean them up without freeing them, bundled under the class name.

#include <Common/Base/Types/zvBaseTypes.h>

class zvTypeInfo
{
public:
    typedef void (*FinishLoadedObjectFunction)(void* object, int finishFlag);
    typedef void (*CleanupLoadedObjectFunction)(void* object);

    constexpr zvTypeInfo(const char* typeName, const char* scopedName, FinishLoadedObjectFunction finish,
                         CleanupLoadedObjectFunction cleanup, const void* vtable, int size)
        : m_typeName(typeName), m_scopedName(scopedName), m_finishLoadedObjectFunction(finish),
          m_cleanupLoadedObjectFunction(cleanup), m_vtable(vtable), m_size(size)
    {
    }

    /// Start-up fill of the records of classes with a virtual table.
    void set(const char* typeName, const char* scopedName, FinishLoadedObjectFunction finish,
             CleanupLoadedObjectFunction cleanup, const void* vtable, int size);

    ZV_FORCE_INLINE const char* getTypeName() const { return m_typeName; }
    /// The type name behind the leading "!".
    ZV_FORCE_INLINE const char* getScopedName() const { return m_scopedName != ZV_NULL ? m_scopedName + 1 : ZV_NULL; }
    ZV_FORCE_INLINE const char* getScopedNameRaw() const { return m_scopedName; }
    ZV_FORCE_INLINE const void* getVtable() const { return m_vtable; }
    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE bool hasFinishFunction() const { return m_finishLoadedObjectFunction != ZV_NULL; }
    ZV_FORCE_INLINE bool hasCleanupFunction() const { return m_cleanupLoadedObjectFunction != ZV_NULL; }
    ZV_FORCE_INLINE bool isVirtual() const { return m_vtable != ZV_NULL; }

    /// Finishes the object, then reports it to the installed memory tracker.
    void finishLoadedObject(void* object, int finishFlag) const;
    void finishLoadedObjectNoTrack(void* object, int finishFlag) const;
    /// Cleans the object up and tells the tracker it is gone; frees nothing.
    void cleanupLoadedObject(void* object) const;

    const char* m_typeName;
    const char* m_scopedName;
    FinishLoadedObjectFunction m_finishLoadedObjectFunction;
    CleanupLoadedObjectFunction m_cleanupLoadedObjectFunction;
    const void* m_vtable;
    zvInt32 m_size;
};

static_assert(sizeof(zvTypeInfo) == 48, "zvTypeInfo layout (64-bit)");
