#pragma once

// Base of packfile writers: walks every object reachable through reflected
// pointers from one top-level object, decides each object's section, and
// keeps the list of objects to write. Writes nothing itself.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Serialize/Util/zvSerializeMultiMap.h>
#include <Common/Serialize/Util/zvStructureLayout.h>

class zvClass;
class zvStreamWriter;
class zvVtableClassRegistry;

class zvPackfileWriter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPackfileWriter)

    struct Options
    {
        Options();
        Options(const Options& other);
        Options& operator=(const Options& other);

        zvUint32 m_userTag;
        zvStructureLayout::LayoutRules m_layout;
        bool m_writeClassMetadata;
        /// Follow the pointers of members flagged SERIALIZE_IGNORED while scanning.
        bool m_writeIgnoredMembers;
        /// Null: the current kit version. Not copied.
        const char* m_contentsVersion;
        zvArray<zvUint16> m_truePredicates;
    };

    struct PendingWrite
    {
        const void* m_pointer;
        const zvClass* m_klass;
        const void* m_origPointer;
        const zvClass* m_origClass;
        /// -2 for an object later declared imported.
        zvInt32 m_sectionIndex;
        zvInt32 m_dataSize;
    };

    /// May replace an object or its class before it is scanned; a null
    /// object writes nothing for the pointer.
    class AddObjectListener : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPackfileWriter::AddObjectListener)
        virtual void addObjectCallback(const void*& object, const zvClass*& klass) = 0;
    };

    explicit zvPackfileWriter(const Options& options);
    ~zvPackfileWriter() override;

    virtual void setContentsWithRegistry(const void* object, const zvClass& klass,
                                         const zvVtableClassRegistry* registry, AddObjectListener* listener);
    virtual void setContents(const void* object, const zvClass& klass, AddObjectListener* listener = ZV_NULL);
    virtual void addImport(const void* pointer, const char* name);
    virtual void addExport(const void* pointer, const char* name);
    virtual zvResult save(zvStreamWriter* writer, const Options& options) = 0;
    virtual int addSection(const char* tag);
    virtual void setSectionForPointer(const void* pointer, const char* tag);
    virtual void setSectionForClass(const zvClass& klass, const char* tag);

    struct UnregisteredObject
    {
        const void* m_object;
        const zvClass* m_class;
    };

    zvArray<PendingWrite> m_pendingWrites;
    /// Pending-write index; -1 known and not written; -2 imported.
    zvPointerMap<const void*, int> m_knownObjects;
    zvPointerMap<const void*, const char*> m_imports;
    zvPointerMap<const void*, const char*> m_exports;
    /// The exported pointers in the order they were added, so files do not depend on addresses.
    zvArray<const void*> m_exportOrder;
    zvStringMap<const zvClass*> m_knownClasses;
    zvPointerMap<const void*, const void*> m_replacements;
    zvArray<char*> m_knownSections;
    zvStringMap<int> m_sectionTagToIndex;
    zvArray<UnregisteredObject> m_objectsWithUnregisteredClass;
    int m_contentsPWIndex;
    int m_contentsClassPWIndex;
    zvPointerMap<const void*, int> m_sectionOverrideByPointer;
    zvStringMap<int> m_sectionOverrideByType;
    zvSerializeMultiMap<const void*, int> m_pwIndexesFromReferencedPointer;
    Options m_startOptions;
    /// The heap refused a block while setContents gathered the objects, or while an import, an export or a
    /// section was set: some may be missing or misplaced, so save fails.
    bool m_gatheringRefused = false;

protected:
    int findSectionFor(const void* pointer, const zvClass& klass, const char* defaultTag);
    void addObject(const void* pointer, const zvClass& klass, const zvVtableClassRegistry* registry,
                   AddObjectListener* listener, const char* defaultTag);
    /// Registers one object and pushes it on the scan stack; false when it
    /// is known already or not written.
    bool enterObject(const void* pointer, const zvClass& klass, const zvVtableClassRegistry* registry,
                     AddObjectListener* listener, const char* defaultTag, void* stack);
    /// False when the record is a duplicate of a class record already known.
    bool checkClassMetadata(const void* record);
};
