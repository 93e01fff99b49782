#pragma once

// Type infos by type name: the loaders finish and clean up objects loaded in
// place through the records found here.

#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Object/zvSingleton.h>

class zvTypeInfo;

class zvTypeInfoRegistry : public zvReferencedObject, public zvSingleton<zvTypeInfoRegistry>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTypeInfoRegistry)

    zvTypeInfoRegistry(int finishFlag = 1, int secondSetting = 1)
        : m_finishFlag(finishFlag), m_secondSetting(secondSetting)
    {
    }

    /// Keyed by the record's type name, which is not copied; overwrites.
    virtual void registerTypeInfo(const zvTypeInfo* info);
    /// Finishes the object (tracked) with the registry's finishing flag; null when the name is unknown.
    virtual const zvTypeInfo* finishLoadedObject(void* object, const char* typeName) const;
    /// Cleans the object up (tracked); warns and answers null when the name is unknown.
    virtual const zvTypeInfo* cleanupLoadedObject(void* object, const char* typeName) const;
    /// Inserts every (key, record) pair of the other registry, keeping its keys.
    virtual void merge(const zvTypeInfoRegistry& other);
    virtual const zvTypeInfo* getTypeInfo(const char* typeName) const;

    /// Registers each record of a null-terminated list.
    void registerList(const zvTypeInfo* const* infos);

    ZV_FORCE_INLINE const zvTypeInfo* findTypeInfo(const char* typeName) const { return getTypeInfo(typeName); }

    ZV_FORCE_INLINE int getFinishFlag() const { return m_finishFlag; }
    ZV_FORCE_INLINE int getNumRegistered() const { return m_map.getSize(); }

    static zvReferencedObject* create();

protected:
    zvStringMap<const zvTypeInfo*> m_map;
    zvInt32 m_finishFlag;
    zvInt32 m_secondSetting;
};
