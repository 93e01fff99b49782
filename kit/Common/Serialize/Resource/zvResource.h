#pragma once

// What a load hands back: an object that owns the loaded contents, names the
// class of the top-level object, gives out a typed pointer to it and
// destroys everything when its last reference goes.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvVariant.h>

class zvClass;
class zvClassNameRegistry;
class zvTypeInfo;
class zvTypeInfoRegistry;

class zvResource : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvResource)

    /// A symbol the contents offer to other resources.
    struct Export
    {
        /// Not owned.
        const char* name;
        void* data;
    };

    /// A symbol the contents need: the pointer slot at location resolves it.
    struct Import
    {
        /// Not owned.
        const char* name;
        void** location;
    };

    virtual const char* getName() const = 0;
    /// Destroys the contents in place and frees nothing.
    virtual void callDestructors() {}
    /// Both arrays become exact copies of the resource's lists.
    virtual void getImportsExports(zvArray<Import>& importsOut, zvArray<Export>& exportsOut) const = 0;
    /// The top-level object when it is of typeName or derives from it (any
    /// class without a name); null with a warning otherwise.
    virtual void* getContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry) = 0;
    virtual const char* getContentsTypeName() const = 0;
};

/// The function of a class's "zv.PostFinish" attribute; null when the class
/// has none or its value is not a post-finish attribute.
typedef void (*zvPostFinishFunction)(void* object);
zvPostFinishFunction getPostFinishFunction(const zvClass& klass);
/// True when the class carries "zv.PostFinish" at all.
bool hasPostFinishAttribute(const zvClass& klass);

/// True when typeName names the contents class or one of its ancestors in classReg.
bool baseOrSameClass(const zvClassNameRegistry* classReg, const char* typeName, const char* topLevelClassName);

/// Owns one top-level object whose sub-objects are ordinary heap objects.
class zvObjectResource : public zvResource
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvObjectResource)

    /// Takes the contents and the built-in class-name and type-info registries.
    explicit zvObjectResource(const zvVariant& v);
    /// A counted contents loses one reference, any other is cleaned and freed.
    ~zvObjectResource() override;

    void setClassNameRegistry(const zvClassNameRegistry* reg);
    void setTypeInfoRegistry(const zvTypeInfoRegistry* reg);

    const char* getName() const override { return ZV_NULL; }
    void getImportsExports(zvArray<Import>&, zvArray<Export>&) const override {}
    /// The registry is not used: the objects are complete already.
    void* getContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry) override;
    const char* getContentsTypeName() const override;
    /// As getContentsPointer; on success the caller owns the object.
    virtual void* stealContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry);

    /// Blocks of objects the contents reach that are not counted: the resource
    /// cleans them up through the type-info registry and frees them.
    /// ZV_FAILURE, with nothing kept, when the heap refused the room.
    zvResult addUncountedObject(const zvVariant& object, int blockSize);
    /// Room for n uncounted objects, so that adding them cannot be refused once they are live.
    zvResult reserveUncountedObjects(int n) { return m_uncounted.reserve(n); }
    /// The contents' own block when it is larger than its class (relative arrays); -1 for the class size.
    ZV_FORCE_INLINE void setContentsBlockSize(int blockSize) { m_topLevelBlockSize = blockSize; }

protected:
    friend struct zvSerializeTrackerLayouts;
    struct UncountedObject
    {
        zvVariant m_object;
        zvInt32 m_blockSize;
    };

    zvVariant m_topLevelObject;
    const zvClassNameRegistry* m_classRegistry;
    const zvTypeInfoRegistry* m_typeRegistry;
    zvInt32 m_topLevelBlockSize;
    zvArray<UncountedObject> m_uncounted;
};

/// Owns every block of a load and the per-object class names that finish the
/// objects in place on first access and destroy them again.
class zvPackfileData : public zvResource
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvPackfileData)

    struct Chunk
    {
        void* pointer;
        zvInt32 numBytes;
        /// Stored for the caller, not read here.
        zvInt32 allocatorTag;
    };

    /// Null: the built-in class-name registry.
    explicit zvPackfileData(const zvClassNameRegistry* reg = ZV_NULL);
    ~zvPackfileData() override;

    void setName(const char* name);
    void setPackfileClassNameRegistry(const zvClassNameRegistry* reg);
    /// Inserts or overwrites. ZV_FAILURE, the object not tracked, when the heap refused the room.
    zvResult trackObject(void* object, const char* className);
    /// Freed with zvMemoryRouter::easyFree on the heap. ZV_FAILURE, the block not kept, when the heap
    /// refused the room.
    zvResult addAllocation(void* block);
    /// Freed through the heap with its size. ZV_FAILURE, the chunk not kept, when the heap refused the room.
    zvResult addChunk(void* pointer, int numBytes, int allocatorTag);
    /// ZV_FAILURE, nothing kept, when the heap refused the room.
    zvResult addExport(const char* name, void* data);
    /// ZV_FAILURE, nothing kept, when the heap refused the room.
    zvResult addImport(const char* name, void** location);
    /// Every export of data.
    void removeExport(void* data);
    /// The last import at location only.
    void removeImport(void** location);
    /// ZV_FAILURE, nothing kept, when the heap refused the room.
    zvResult addPostFinishObject(const zvVariant& object);
    /// The object must be tracked and of typeName or a class derived from it.
    void setContentsWithName(void* topLevelObject, const char* typeName);

    /// Live objects took over the memory: nothing is cleaned up or freed.
    void detachMemory();

    const char* getName() const override { return m_name; }
    void callDestructors() override;
    void getImportsExports(zvArray<Import>& importsOut, zvArray<Export>& exportsOut) const override;
    /// The first access with a registry finishes every tracked object.
    void* getContentsPointer(const char* typeName, const zvTypeInfoRegistry* typeRegistry) override;
    const char* getContentsTypeName() const override;

    ZV_FORCE_INLINE int getNumTrackedObjects() const { return m_trackedObjects.getSize(); }
    ZV_FORCE_INLINE int getNumAllocations() const { return m_memory.getSize(); }
    ZV_FORCE_INLINE int getNumChunks() const { return m_chunks.getSize(); }
    ZV_FORCE_INLINE const zvArray<zvVariant>& getPostFinishObjects() const { return m_postFinishObjects; }
    ZV_FORCE_INLINE const char* getTrackedClassName(void* object) const
    {
        return m_trackedObjects.getWithDefault(object, static_cast<const char*>(ZV_NULL));
    }

protected:
    friend struct zvSerializeTrackerLayouts;
    /// Frees every block and chunk, and forgets the exports, imports and post-finish objects lying in them.
    void releaseMemory();

    void* m_topLevelObject;
    char* m_name;
    zvPointerMap<void*, const char*> m_trackedObjects;
    /// The tracked objects in the order they were tracked, which is the order they are finished in.
    zvArray<void*> m_trackedOrder;
    zvStringMap<const zvTypeInfo*> m_trackedTypes;
    const zvClassNameRegistry* m_packfileClassRegistry;
    zvInt32 m_destructorsEnabled;
    /// A finishing pass failed part-way: every later access gives null.
    zvInt32 m_finishFailed;
    zvArray<void*> m_memory;
    zvArray<Chunk> m_chunks;
    zvArray<Export> m_exports;
    zvArray<Import> m_imports;
    zvArray<zvVariant> m_postFinishObjects;
};
