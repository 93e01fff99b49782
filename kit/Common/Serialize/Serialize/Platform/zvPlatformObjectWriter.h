#pragma once

// Writes objects in the memory layout of a target platform (pointer size,
// byte order, padding rules) through the object copier. For targets other
// than the host it keeps copies of the class records laid out for the
// target; a class record that is itself written is written from its copy, so
// the saved record describes the target layout.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Serialize/Copier/zvDeepCopier.h>
#include <Common/Serialize/Copier/zvObjectCopier.h>
#include <Common/Serialize/Serialize/Platform/zvObjectWriter.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

class zvPlatformObjectWriter : public zvObjectWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPlatformObjectWriter)

    /// Class records laid out for one target; may be shared by the writers of that target.
    class Cache : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPlatformObjectWriter::Cache)

        Cache() {}
        ~Cache() override;

        /// The target copy of a host record (a class or any record reached
        /// from one); records shared between classes are copied once.
        zvClass* getPlatformClass(const zvClass* hostClass, const zvStructureLayout::LayoutRules& rules);
        /// The copy of a record already reached, or null.
        void* findCopy(const void* hostRecord) const
        {
            return m_platformClassFromHostClass.getWithDefault(hostRecord, ZV_NULL);
        }
        ZV_FORCE_INLINE int getNumCopies() const { return m_copies.getSize(); }

    private:
        friend struct zvSerializeTrackerLayouts;
        zvDeepCopier::CopyMap m_platformClassFromHostClass;
        zvStructureLayout::ClassesDone m_platformClassComputed;
        zvArray<void*> m_copies;
    };

    /// Without a cache one is made, unless the target is the host (then none is used).
    explicit zvPlatformObjectWriter(const zvStructureLayout::LayoutRules& layout, Cache* cache = ZV_NULL,
                                    int copierFlags = zvObjectCopier::FLAG_NONE);
    ~zvPlatformObjectWriter() override;

    zvResult writeObject(zvStreamWriter* writer, const void* data, const zvClass& klass,
                         zvRelocationInfo& reloc) override;
    /// Fails when the stream takes fewer bytes.
    zvResult writeRaw(zvStreamWriter* writer, const void* data, int numBytes) override;

    ZV_FORCE_INLINE const zvStructureLayout::LayoutRules& getLayout() const { return m_copier->getLayoutOut(); }
    ZV_FORCE_INLINE Cache* getCache() const { return m_cache; }

private:
    friend struct zvSerializeTrackerLayouts;
    zvObjectCopier* m_copier;
    Cache* m_cache;
};
