#pragma once

// Finds the pointers an object holds and the buffers it owns, from the
// tracker's class definitions (parsed through a type cache) and from layout
// handlers registered by template name. Layouts, sizes and the set of types
// reported missing only grow while a calculator lives; one thread at a time.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Container/SubString/zvSubString.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutBlock.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerTypeLayout.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeCache.h>

class zvTrackerLayoutCalculator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTrackerLayoutCalculator)

    typedef zvTrackerTypeTreeNode Node;

    static constexpr zvUint32 ID_LAYOUT_NOT_FOUND = 0x04234324;
    static constexpr zvUint32 ID_SET_LAYOUT_KIND = 0x23423423;
    static constexpr zvUint32 ID_NOT_A_CLASS = 0x2344A2AA;
    static constexpr zvUint32 ID_ZERO_ELEMENT_SIZE = 0x10A424AE;
    static constexpr zvUint32 ID_POINTER_WITHOUT_TYPE = 0x4AE367DF;
    static constexpr zvUint32 ID_RAW_SLOT_SIZE = 0x32423423;
    static constexpr zvUint32 ID_FULL_SCAN_MEMBER = 0x02423423;
    static constexpr zvUint32 ID_NAME_COUNT = 0x02332432;
    /// A parent chain of type definitions that returns to a type already visited.
    static constexpr zvUint32 ID_CYCLIC_PARENTS = 0x2344A2AB;

    /// References cache; registers the built-in handlers and those of the
    /// external manager (when it exists).
    explicit zvTrackerLayoutCalculator(zvTrackerTypeTreeCache* cache);
    ~zvTrackerLayoutCalculator() override;

    /// Replaces (and releases) a handler of the same name; the name is copied.
    void addHandler(const char* name, zvTrackerLayoutHandler* handler);
    zvTrackerLayoutHandler* getHandler(const zvSubString& name) const;
    zvTrackerLayoutHandler* getHandler(const char* name) const;

    /// Cached, else computed from the tracker's definitions; null for types
    /// without one (reported once per type) and for basic types.
    const zvTrackerTypeLayout* getLayout(const Node* type);
    /// For class, class-template and named types.
    void setLayout(const Node* type, const zvTrackerTypeLayout* layout);

    zvResult getTypeSizeAndAlignment(const Node* type, int& sizeOut, int& alignmentOut);
    /// 0 when no size can be found.
    int calcTypeSize(const Node* type);
    void setTypeSize(const Node* type, int size);

    /// Fills block's references (all m_arraySize objects of its type) and
    /// appends the blocks of owned buffers to newBlocks.
    void calcReferences(zvTrackerLayoutBlock* block, zvArray<zvTrackerLayoutBlock*>& newBlocks);
    /// The references of one object of type at data; reads stay inside owner.
    void getReferences(zvTrackerLayoutBlock* owner, const void* data, const Node* type,
                       zvArray<zvTrackerLayoutBlock*>& newBlocks);

    /// Rewrites every cached layout into leaf members named by their paths.
    void flattenLayouts();

    /// Whether name is baseName or has it among its ancestors.
    bool isTypeOrSubclass(const zvSubString& name, const zvSubString& baseName);

    ZV_FORCE_INLINE zvTrackerTypeTreeCache* getTypeCache() const { return m_typeCache; }

    /// A new buffer block named by a TYPE_NAMED node (name text not copied).
    zvTrackerLayoutBlock* newBufferBlock(const char* name, const void* start, int size);

    /// Sizes of scalars, pointers and references; 0 for others.
    static int getBuiltInTypeSize(Node::Type type);

private:
    zvTrackerTypeLayout* computeLayout(const Node* type);
    void getReferencesRecursive(zvTrackerLayoutBlock* owner, const void* data, const Node* type,
                                zvArray<zvTrackerLayoutBlock*>& newBlocks, int depth);

    zvPointerMap<const Node*, zvTrackerTypeLayout*> m_layouts;
    zvPointerMap<const Node*, zvInt32> m_missingLayouts;
    zvTrackerTypeTreeCache* m_typeCache;
    /// Keys are the calculator's own copies.
    zvStringMap<zvTrackerLayoutHandler*, zvContainerHeapAllocator> m_handlers;
    zvPointerMap<const Node*, zvInt32> m_sizes;
};
