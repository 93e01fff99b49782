/*
 * Works out the size, layout and outgoing pointers of objects described by type tree nodes. A scan
 * starts from a block, follows members, arrays and parent classes, and records pointer values on
 * the block; types with a named handler are left to it, and it may call back in for nested
 * elements and add new blocks for owned buffers. Layouts and sizes come from the memory tracker's
 * type definitions and are cached by node address, so equal types need to share a node. Flattening
 * is a separate step that replaces cached layouts with lists of pointer leaves.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerExternalLayoutHandlerManager.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerArrayLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerEnumLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerFlagsLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerJobQueueDynamicDataLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerJobQueueLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerPadSpuLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerPointerMapLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerQueueLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerRefPtrLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerSetLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerStringMapLayoutHandler.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerStringPtrLayoutHandler.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdio>
#include <cstring>

namespace
{
    typedef zvTrackerTypeTreeNode Node;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::TypeDefinition TypeDef;

    /// Deepest nesting of members, arrays and handlers followed for one object.
    constexpr int MAX_DEPTH = 64;
    /// Longest parent chain walked before it is taken for a cycle.
    constexpr int MAX_PARENT_CHAIN = 64;
    // Names of up to 127 characters fit here along with their terminator.
    constexpr int LOCAL_NAME_BUFFER = 128;

    char* copyName(const char* name)
    {
        const int size = int(std::strlen(name)) + 1;
        char* copy = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(size));
        if (copy)
        {
            std::memcpy(copy, name, size_t(size));
        }
        return copy;
    }

    // Recomputes the size that copyName allocated, so the text must be unchanged since then.
    void freeName(const char* name)
    {
        zvMemoryRouter::getInstance().heap().freeBlock(const_cast<char*>(name), int(std::strlen(name)) + 1);
    }

    /// Walks a parent chain of class definitions, refusing cycles.
    class ParentWalk
    {
    public:
        explicit ParentWalk(const ClassDef* start) : m_current(start), m_count(0)
        {
            if (start)
            {
                m_seen[m_count++] = start;
            }
        }

        const ClassDef* current() const { return m_current; }

        /// Moves to the parent; null at the end of the chain or at a cycle (reported).
        const ClassDef* next()
        {
            if (!m_current || !m_current->m_parentTypeName)
            {
                m_current = ZV_NULL;
                return ZV_NULL;
            }
            const ClassDef* parent = zvMemoryTracker::findClassDefinition(m_current->m_parentTypeName);
            if (parent)
            {
                // The cap also protects m_seen: the start counts as one, so a chain of 64
                // definitions is walked and a 65th is refused as if it were a cycle.
                bool cycle = m_count >= MAX_PARENT_CHAIN;
                for (int i = 0; i < m_count && !cycle; ++i)
                {
                    cycle = m_seen[i] == parent;
                }
                if (cycle)
                {
                    ZV_WARN(zvTrackerLayoutCalculator::ID_CYCLIC_PARENTS,
                            "Cyclic parent chain in the type definitions at " << m_current->m_typeName);
                    parent = ZV_NULL;
                }
                else
                {
                    m_seen[m_count++] = parent;
                }
            }
            // An unregistered parent also ends the walk, without a warning. For a chain A, B, A
            // the walk visits A and B and then stops.
            m_current = parent;
            return parent;
        }

    private:
        const ClassDef* m_current;
        const ClassDef* m_seen[MAX_PARENT_CHAIN];
        int m_count;
    };

    zvTrackerTypeLayout::Member makeMember(const Node* type, int offset, int size, const char* name, int flags)
    {
        zvTrackerTypeLayout::Member m;
        m.m_type = type;
        m.m_offset = zvUint16(offset);
        m.m_size = zvUint16(size);
        // Only the pointer is stored, so the name's text has to live as long as the layout.
        m.m_name = name;
        m.m_flags = zvUint8(flags);
        return m;
    }
} // namespace

zvTrackerLayoutCalculator::zvTrackerLayoutCalculator(zvTrackerTypeTreeCache* cache) : m_typeCache(cache)
{
    if (m_typeCache)
    {
        m_typeCache->addReference();
    }

    struct BuiltIn
    {
        zvTrackerLayoutHandler* m_handler;
        // Entries left out of an initializer below are null, and the registration loop skips them.
        const char* m_names[4];
    };
    BuiltIn builtIns[] = {
        {new zvTrackerArrayLayoutHandler(), {"zvArrayBase", "zvArray", "zvInplaceArray", "zvSmallArray"}},
        {new zvTrackerRefPtrLayoutHandler(), {"zvRefPtr"}},
        {new zvTrackerStringPtrLayoutHandler(), {"zvStringPtr"}},
        {new zvTrackerPadSpuLayoutHandler(), {"zvPadSpu"}},
        {new zvTrackerQueueLayoutHandler(), {"zvQueue"}},
        {new zvTrackerStringMapLayoutHandler(), {"zvStringMap", "zvStorageStringMap"}},
        {new zvTrackerPointerMapLayoutHandler(), {"zvPointerMap", "zvPointerMultiMap"}},
        {new zvTrackerJobQueueLayoutHandler(), {"zvJobQueue"}},
        {new zvTrackerJobQueueDynamicDataLayoutHandler(), {"zvJobQueue::DynamicData"}},
        {new zvTrackerSetLayoutHandler(), {"zvSet"}},
        {new zvTrackerFlagsLayoutHandler(), {"zvFlags"}},
        {new zvTrackerEnumLayoutHandler(), {"zvEnum"}},
    };
    for (BuiltIn& b : builtIns)
    {
        if (!b.m_handler)
        {
            continue;
        }
        for (const char* name : b.m_names)
        {
            if (name)
            {
                addHandler(name, b.m_handler);
            }
        }
        // Drops the reference held since creation. From here the table owns the handler, with one
        // reference per name, so the array handler keeps four.
        b.m_handler->removeReference();
    }

    // Done after the built-in handlers, so an external handler with the same name replaces the
    // built-in one.
    if (zvTrackerExternalLayoutHandlerManager* manager = zvTrackerExternalLayoutHandlerManager::getInstancePtr())
    {
        manager->addHandlersToLayoutCalculator(this);
    }
}

zvTrackerLayoutCalculator::~zvTrackerLayoutCalculator()
{
    for (auto it = m_handlers.getIterator(); m_handlers.isValid(it); it = m_handlers.getNext(it))
    {
        m_handlers.getValue(it)->removeReference();
        freeName(m_handlers.getKey(it));
    }
    m_handlers.clear();
    for (auto it = m_layouts.getIterator(); m_layouts.isValid(it); it = m_layouts.getNext(it))
    {
        // The table holds one reference for each cached layout, whether it was computed or passed
        // to setLayout.
        m_layouts.getValue(it)->removeReference();
    }
    m_layouts.clearAndDeallocate();
    m_missingLayouts.clearAndDeallocate();
    m_sizes.clearAndDeallocate();
    // Released last, because the cached layouts and sizes are keyed by type nodes and layout
    // members point to nodes parsed into this cache.
    if (m_typeCache)
    {
        m_typeCache->removeReference();
    }
}

void zvTrackerLayoutCalculator::addHandler(const char* name, zvTrackerLayoutHandler* handler)
{
    if (!name || !handler)
    {
        return;
    }
    // Referenced before the old handler is released, so that replacing a handler with itself
    // cannot destroy it.
    handler->addReference();
    const auto it = m_handlers.findKey(name);
    if (m_handlers.isValid(it))
    {
        m_handlers.getValue(it)->removeReference();
        m_handlers.setValue(it, handler);
        return;
    }
    const char* copy = copyName(name);
    if (!copy)
    {
        handler->removeReference();
        return;
    }
    m_handlers.insert(copy, handler);
}

zvTrackerLayoutHandler* zvTrackerLayoutCalculator::getHandler(const char* name) const
{
    return name ? m_handlers.getWithDefault(name, ZV_NULL) : ZV_NULL;
}

// The name is a character range without a terminator, while the table looks up C strings, so it is
// copied into a terminated buffer for the search. Returns a borrowed pointer, or null for an empty
// name or a failed allocation.
zvTrackerLayoutHandler* zvTrackerLayoutCalculator::getHandler(const zvSubString& name) const
{
    const int len = name.getLength();
    if (len <= 0 || m_handlers.getSize() == 0)
    {
        return ZV_NULL;
    }
    char local[LOCAL_NAME_BUFFER];
    char* buffer = local;
    int size = LOCAL_NAME_BUFFER;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    if (len >= LOCAL_NAME_BUFFER)
    {
        // Lengths from 128 up use the heap: 128 takes 256 bytes and 300 takes 301. The same size
        // is passed when the buffer is freed.
        size = zvMax2(256, len + 1);
        buffer = static_cast<char*>(heap.allocateBlock(size));
        if (!buffer)
        {
            return ZV_NULL;
        }
    }
    std::memcpy(buffer, name.m_start, size_t(len));
    buffer[len] = 0;
    zvTrackerLayoutHandler* handler = m_handlers.getWithDefault(buffer, ZV_NULL);
    if (buffer != local)
    {
        heap.freeBlock(buffer, size);
    }
    return handler;
}

// Returns the cached layout or computes and stores it. The calculator keeps ownership, and the
// pointer can go stale once setLayout or flattenLayouts replaces the entry. A null result is not
// cached, so the next call tries again.
const zvTrackerTypeLayout* zvTrackerLayoutCalculator::getLayout(const Node* type)
{
    if (!type)
    {
        return ZV_NULL;
    }
    zvTrackerTypeLayout* layout = m_layouts.getWithDefault(type, ZV_NULL);
    if (layout)
    {
        return layout;
    }
    layout = computeLayout(type);
    if (layout)
    {
        m_layouts.insert(type, layout);
    }
    return layout;
}

// Builds a new layout from the registered definition; the caller takes over its first reference.
// Members of the class itself come first, followed by those of each parent in turn. Basic types,
// templates and unregistered names give null.
zvTrackerTypeLayout* zvTrackerLayoutCalculator::computeLayout(const Node* type)
{
    if (type->m_type != Node::TYPE_NAMED && type->m_type != Node::TYPE_CLASS)
    {
        return ZV_NULL;
    }
    const TypeDef* def = zvMemoryTracker::findTypeDefinition(type->m_name.m_start, type->m_name.m_end);
    if (!def)
    {
        // Failed lookups are repeated, so the node is remembered to print this warning once per
        // type node.
        if (!m_missingLayouts.hasKey(type))
        {
            char printed[400];
            zvTrackerTypeTreeParser::printType(type, printed, int(sizeof(printed)));
            ZV_WARN(ID_LAYOUT_NOT_FOUND, "Layout not found for type: " << printed << "\n");
            m_missingLayouts.insert(type, 1);
        }
        return ZV_NULL;
    }
    if (def->m_type == TypeDef::TYPE_BASIC)
    {
        return ZV_NULL;
    }
    if (def->m_type != TypeDef::TYPE_SCAN && def->m_type != TypeDef::TYPE_CLASS)
    {
        ZV_ASSERT(ID_NOT_A_CLASS, false, "typeDef->m_type == zvMemoryTracker::ClassDefinition::TYPE_CLASS");
        return ZV_NULL;
    }
    zvTrackerTypeLayout* layout = new zvTrackerTypeLayout(type, def->m_alignment, def->m_size);
    if (!layout)
    {
        return ZV_NULL;
    }
    // A type marked for scanning carries no member list, just the flag and its size and alignment.
    if (def->m_type == TypeDef::TYPE_SCAN)
    {
        layout->m_fullScan = true;
        return layout;
    }
    const ClassDef* classDef = static_cast<const ClassDef*>(def);
    layout->m_isVirtual = classDef->m_isVirtual;

    int baseOffset = 0;
    ParentWalk walk(classDef);
    for (const ClassDef* cur = classDef; cur; cur = walk.next())
    {
        for (int i = 0; i < cur->m_numMembers && cur->m_members; ++i)
        {
            const zvMemoryTracker::Member& m = cur->m_members[i];
            if (!m.m_typeName)
            {
                continue;
            }
            // Parsing through the shared cache is what lets sizes and layouts be found again by
            // node address. A member whose type does not parse is left out.
            const Node* memberType = zvTrackerTypeTreeParser::parseType(m.m_typeName, m_typeCache);
            if (memberType)
            {
                layout->m_members.pushBack(
                    makeMember(memberType, m.m_offset + baseOffset, m.m_size, m.m_name, m.m_flags & 1));
            }
        }
        // Each class gives its parent's offset within itself, so the offsets add up along the
        // chain: with 16 and then 8, parent members move by 16 and grandparent members by 24.
        baseOffset += cur->m_parentOffset;
    }
    return layout;
}

void zvTrackerLayoutCalculator::setLayout(const Node* type, const zvTrackerTypeLayout* layout)
{
    // Templates are accepted here although computeLayout gives none for them, so this is how a
    // template type can get a layout.
    const bool ok = type && (type->m_type == Node::TYPE_CLASS || type->m_type == Node::TYPE_CLASS_TEMPLATE ||
                             type->m_type == Node::TYPE_NAMED);
    ZV_ASSERT(ID_SET_LAYOUT_KIND, ok,
              "type->m_type == Node::TYPE_CLASS || type->m_type == Node::TYPE_CLASS_TEMPLATE || type->m_type == "
              "Node::TYPE_NAMED");
    if (!ok)
    {
        return;
    }
    if (layout)
    {
        // Taken before the old layout is released, which matters when the same layout is set
        // again.
        layout->addReference();
    }
    const auto it = m_layouts.findKey(type);
    if (m_layouts.isValid(it))
    {
        m_layouts.getValue(it)->removeReference();
        if (layout)
        {
            m_layouts.setValue(it, const_cast<zvTrackerTypeLayout*>(layout));
        }
        else
        {
            // A null layout clears the entry, and the next getLayout computes it afresh from the
            // definitions.
            m_layouts.remove(it);
        }
        return;
    }
    if (layout)
    {
        m_layouts.insert(type, const_cast<zvTrackerTypeLayout*>(layout));
    }
}

// Zero means that the size is not fixed by the node kind, as for classes, arrays and enums, and
// callers then go on to other sources.
int zvTrackerLayoutCalculator::getBuiltInTypeSize(Node::Type type)
{
    switch (type)
    {
    case Node::TYPE_INT8:
    case Node::TYPE_UINT8:
    case Node::TYPE_BOOL:
        return 1;
    case Node::TYPE_INT16:
    case Node::TYPE_UINT16:
        return 2;
    case Node::TYPE_INT32:
    case Node::TYPE_UINT32:
    case Node::TYPE_FLOAT32:
        return 4;
    case Node::TYPE_INT64:
    case Node::TYPE_UINT64:
    case Node::TYPE_FLOAT64:
    case Node::TYPE_POINTER:
    case Node::TYPE_REFERENCE:
        return 8;
    default:
        return 0;
    }
}

// Finds size and alignment without asking handlers. Both outputs are left unwritten on failure,
// and templates fail even when a handler or setLayout knows them.
zvResult zvTrackerLayoutCalculator::getTypeSizeAndAlignment(const Node* type, int& sizeOut, int& alignmentOut)
{
    if (!type)
    {
        return ZV_FAILURE;
    }
    switch (type->m_type)
    {
    case Node::TYPE_POINTER:
    case Node::TYPE_REFERENCE:
        sizeOut = int(sizeof(void*));
        alignmentOut = int(sizeof(void*));
        return ZV_SUCCESS;
    case Node::TYPE_NAMED:
    case Node::TYPE_CLASS:
    {
        // Checked first, so a layout given to setLayout wins over the registered definition.
        if (const zvTrackerTypeLayout* cached = m_layouts.getWithDefault(type, ZV_NULL))
        {
            sizeOut = cached->m_size;
            alignmentOut = cached->m_alignment;
            return ZV_SUCCESS;
        }
        const TypeDef* def = zvMemoryTracker::findTypeDefinition(type->m_name.m_start, type->m_name.m_end);
        // Basic types are answered from the definition, because getLayout returns null for them.
        if (def && def->m_type == TypeDef::TYPE_BASIC)
        {
            sizeOut = def->m_size;
            alignmentOut = def->m_alignment;
            return ZV_SUCCESS;
        }
        if (const zvTrackerTypeLayout* layout = getLayout(type))
        {
            sizeOut = layout->m_size;
            alignmentOut = layout->m_alignment;
            return ZV_SUCCESS;
        }
        return ZV_FAILURE;
    }
    case Node::TYPE_ENUM:
    {
        const TypeDef* def = zvMemoryTracker::findTypeDefinition(type->m_name.m_start, type->m_name.m_end);
        if (!def)
        {
            return ZV_FAILURE;
        }
        sizeOut = def->m_size;
        alignmentOut = def->m_alignment;
        return ZV_SUCCESS;
    }
    case Node::TYPE_ARRAY:
    {
        int size = 0;
        int align = 0;
        if (getTypeSizeAndAlignment(type->m_contains, size, align).isFailure())
        {
            return ZV_FAILURE;
        }
        // An array of 6 two-byte integers gives size 12 and keeps the element's alignment of 2.
        sizeOut = size * type->m_dimension;
        alignmentOut = align;
        return ZV_SUCCESS;
    }
    case Node::TYPE_CLASS_TEMPLATE:
        return ZV_FAILURE;
    default:
    {
        const int size = getBuiltInTypeSize(type->m_type);
        if (size == 0)
        {
            return ZV_FAILURE;
        }
        sizeOut = size;
        alignmentOut = size;
        return ZV_SUCCESS;
    }
    }
}

// Tries the sources in order of cost: fixed sizes, the size cache, a handler, the registered
// definition and at last a search through all registered members. Returns 0 when none of them
// knows the type.
int zvTrackerLayoutCalculator::calcTypeSize(const Node* type)
{
    if (!type)
    {
        return 0;
    }
    const int builtIn = getBuiltInTypeSize(type->m_type);
    if (builtIn)
    {
        return builtIn;
    }
    const auto sizeIt = m_sizes.findKey(type);
    // Sizes given to setTypeSize are found here, ahead of handlers and definitions, but after the
    // fixed sizes, which they cannot override.
    if (m_sizes.isValid(sizeIt))
    {
        return m_sizes.getValue(sizeIt);
    }
    switch (type->m_type)
    {
    case Node::TYPE_CLASS_TEMPLATE:
    case Node::TYPE_NAMED:
    case Node::TYPE_CLASS:
    {
        // Asked before the definitions, so for a type with a handler the handler decides the size.
        if (zvTrackerLayoutHandler* handler = getHandler(type->m_name))
        {
            const int size = handler->getSize(type, this);
            m_sizes.insert(type, size);
            return size;
        }
        int size = 0;
        int align = 0;
        if (getTypeSizeAndAlignment(type, size, align).isSuccess())
        {
            return size;
        }
        // Last resort: a member declared with this very type knows its size.
        zvMemoryTracker& tracker = zvMemoryTracker::getInstance();
        // The first call, with a null buffer, gets the count; the second fills the array sized
        // from it.
        const int numDefs = tracker.getTypeDefinitions(ZV_NULL);
        if (numDefs <= 0)
        {
            return 0;
        }
        zvArray<const TypeDef*> defs;
        defs.setSize(numDefs);
        if (defs.getSize() != numDefs)
        {
            return 0;
        }
        const int n = zvMin2(numDefs, tracker.getTypeDefinitions(defs.begin()));
        int found = 0;
        for (int i = 0; i < n && !found; ++i)
        {
            if (defs[i]->m_type != TypeDef::TYPE_CLASS)
            {
                continue;
            }
            const ClassDef* cd = static_cast<const ClassDef*>(defs[i]);
            for (int j = 0; j < cd->m_numMembers && cd->m_members && !found; ++j)
            {
                const zvMemoryTracker::Member& m = cd->m_members[j];
                // Compares node addresses, which works because parsing goes through the same cache
                // and equal type names are expected to give one node. A recorded size of 0 does
                // not end the search.
                if (m.m_typeName && zvTrackerTypeTreeParser::parseType(m.m_typeName, m_typeCache) == type)
                {
                    found = m.m_size;
                }
            }
        }
        defs.clearAndDeallocate();
        // A failed search is not cached, so an unknown type is searched for again on the next
        // call.
        if (found)
        {
            m_sizes.insert(type, found);
        }
        return found;
    }
    case Node::TYPE_ARRAY:
        // Computed each time rather than cached, so a temporary array node does not leave its
        // address behind as a key.
        return calcTypeSize(type->m_contains) * type->m_dimension;
    default:
        return 0;
    }
}

void zvTrackerLayoutCalculator::setTypeSize(const Node* type, int size)
{
    if (type)
    {
        m_sizes.insert(type, size);
    }
}

// Gives the buffer a named type node, made on first use and found again later; without a cache the
// block has a null type. The block is marked as one object, and the caller takes ownership.
zvTrackerLayoutBlock* zvTrackerLayoutCalculator::newBufferBlock(const char* name, const void* start, int size)
{
    const Node* type = m_typeCache ? m_typeCache->findNamedType(name) : ZV_NULL;
    if (!type && m_typeCache)
    {
        type = m_typeCache->newNamedNode(Node::TYPE_NAMED, name, false);
    }
    return new zvTrackerLayoutBlock(type, start, size, -1);
}

void zvTrackerLayoutCalculator::calcReferences(zvTrackerLayoutBlock* block, zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    if (!block)
    {
        return;
    }
    // A count below 2 means a single object, which can be scanned without knowing its size.
    if (block->m_arraySize < 2)
    {
        getReferences(block, block->m_start, block->m_type, newBlocks);
        return;
    }
    // The size is the stride between objects: 3 objects of 24 bytes are scanned at offsets 0, 24
    // and 48.
    const int size = calcTypeSize(block->m_type);
    ZV_ASSERT(ID_ZERO_ELEMENT_SIZE, size != 0, "size != 0");
    if (size <= 0)
    {
        return;
    }
    const char* p = static_cast<const char*>(block->m_start);
    for (int i = 0; i < block->m_arraySize; ++i)
    {
        getReferences(block, p + zvLong(i) * size, block->m_type, newBlocks);
    }
}

void zvTrackerLayoutCalculator::getReferences(zvTrackerLayoutBlock* owner, const void* data, const Node* type,
                                              zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    // Handlers use this entry for nested elements, passing the block that really holds the data as
    // owner.
    getReferencesRecursive(owner, data, type, newBlocks, 0);
}

// Dispatches on the node kind: pointers are recorded, classes are walked member by member and
// arrays element by element, while plain values end the descent. The owner stays the same
// throughout, so pointers of nested members land on the enclosing block.
void zvTrackerLayoutCalculator::getReferencesRecursive(zvTrackerLayoutBlock* owner, const void* data, const Node* type,
                                                       zvArray<zvTrackerLayoutBlock*>& newBlocks, int depth)
{
    if (!type || !owner || depth > MAX_DEPTH)
    {
        return;
    }
    switch (type->m_type)
    {
    case Node::TYPE_POINTER:
    case Node::TYPE_REFERENCE:
    {
        ZV_ASSERT(ID_POINTER_WITHOUT_TYPE, type->m_contains != ZV_NULL, "curType->m_contains != ZV_NULL");
        // A void pointer says nothing about its target's type and is not recorded.
        if (!type->m_contains || type->m_contains->m_type == Node::TYPE_VOID)
        {
            return;
        }
        void* value;
        if (zvTrackerLayoutHandler::readBytes(owner, data, &value, int(sizeof(value))))
        {
            owner->m_references.pushBack(value);
        }
        return;
    }
    case Node::TYPE_CLASS_TEMPLATE:
    case Node::TYPE_NAMED:
    case Node::TYPE_CLASS:
    {
        if (zvTrackerLayoutHandler* handler = getHandler(type->m_name))
        {
            // The handler fills a list of its own, which is then appended in order. Clearing that
            // list releases just its storage; the blocks now belong to whoever owns newBlocks.
            zvArray<zvTrackerLayoutBlock*> made;
            handler->getReferences(owner, data, type, this, made);
            for (zvTrackerLayoutBlock* b : made)
            {
                newBlocks.pushBack(b);
            }
            made.clearAndDeallocate();
            return;
        }
        // A template without a handler stops here, so none of its contents are recorded.
        if (type->m_type == Node::TYPE_CLASS_TEMPLATE)
        {
            return;
        }
        const zvTrackerTypeLayout* layout = getLayout(type);
        if (!layout)
        {
            return;
        }
        const char* base = static_cast<const char*>(data);
        for (const zvTrackerTypeLayout::Member& m : layout->m_members)
        {
            getReferencesRecursive(owner, base + m.m_offset, m.m_type, newBlocks, depth + 1);
        }
        return;
    }
    case Node::TYPE_ARRAY:
    {
        const int size = calcTypeSize(type->m_contains);
        if (size <= 0)
        {
            return;
        }
        const char* base = static_cast<const char*>(data);
        for (int i = 0; i < type->m_dimension; ++i)
        {
            const char* element = base + zvLong(i) * size;
            // Stops at the first element that does not fit in the block: an array declared with 4
            // pointers in a block of 24 bytes has 3 visited.
            if (!owner->contains(element, size))
            {
                break;
            }
            getReferencesRecursive(owner, element, type->m_contains, newBlocks, depth + 1);
        }
        return;
    }
    default:
        return;
    }
}

namespace
{
    // Working state for flattening one layout. m_path holds the name of the member being visited,
    // and m_nameOffsets has one entry for each leaf added to m_dst.
    struct FlattenState
    {
        zvTrackerLayoutCalculator* m_calc;
        zvTrackerTypeLayout* m_dst;
        zvArray<int> m_nameOffsets;
        char m_path[512];
        int m_pathLength = 0;
    };

    void appendPath(FlattenState& s, const char* text)
    {
        const int n = int(std::strlen(text));
        // Cuts the text rather than overrunning the path: with 508 characters in use, 3 more fit
        // before the terminator.
        const int k = zvMin2(n, int(sizeof(s.m_path)) - 1 - s.m_pathLength);
        if (k > 0)
        {
            std::memcpy(s.m_path + s.m_pathLength, text, size_t(k));
            s.m_pathLength += k;
        }
        s.m_path[s.m_pathLength] = 0;
    }

    void addLeaf(FlattenState& s, const Node* type, int offset, int size, int flags)
    {
        s.m_dst->m_members.pushBack(makeMember(type, offset, size, ZV_NULL, flags));
        // Stores an offset, not a pointer, because the name buffer can move as it grows; the real
        // name is filled in once all leaves are added.
        s.m_nameOffsets.pushBack(s.m_dst->m_nameBuffer.getSize());
        s.m_dst->m_nameBuffer._append(zvContainerHeapAllocator::get(), s.m_path, s.m_pathLength + 1);
    }

    void flattenType(FlattenState& s, const Node* type, int offset, int size, int flags, int depth);

    void flattenMembers(FlattenState& s, const zvTrackerTypeLayout* layout, int offset, int flags, int depth)
    {
        int index = 0;
        for (const zvTrackerTypeLayout::Member& m : layout->m_members)
        {
            // The saved length is restored after each member, so siblings start from the same
            // prefix.
            const int saved = s.m_pathLength;
            if (s.m_pathLength)
            {
                appendPath(s, ".");
            }
            if (m.m_name)
            {
                // Removes the class qualifier: "Foo::m_pos" under "m_body" becomes "m_body.m_pos".
                const char* colon = std::strrchr(m.m_name, ':');
                appendPath(s, colon ? colon + 1 : m.m_name);
            }
            else
            {
                char buf[32];
                // The index counts every member of this layout, so an unnamed third member is
                // called "_unknown2".
                std::snprintf(buf, sizeof(buf), "_unknown%i", index);
                appendPath(s, buf);
            }
            // Offsets add up and flags combine on the way down, so a leaf ends up with its offset
            // from the outermost type and the flags of all its enclosing members.
            flattenType(s, m.m_type, offset + m.m_offset, m.m_size, flags | m.m_flags, depth + 1);
            s.m_pathLength = saved;
            s.m_path[saved] = 0;
            index++;
        }
    }

    // Reduces a type to leaves that can hold a pointer. Classes and arrays are expanded in place,
    // and scalars, types without a layout and anything nested beyond the depth limit add nothing.
    void flattenType(FlattenState& s, const Node* type, int offset, int size, int flags, int depth)
    {
        if (depth > MAX_DEPTH)
        {
            return;
        }
        if (!type)
        {
            // A member without a type is kept as a raw slot and is expected to be exactly one
            // pointer wide.
            ZV_ASSERT(zvTrackerLayoutCalculator::ID_RAW_SLOT_SIZE, size == int(sizeof(void*)), "size == sizeof(void*)");
            addLeaf(s, ZV_NULL, offset, size, flags);
            return;
        }
        switch (type->m_type)
        {
        case Node::TYPE_POINTER:
        case Node::TYPE_REFERENCE:
            addLeaf(s, type, offset, int(sizeof(void*)), flags);
            return;
        case Node::TYPE_CLASS_TEMPLATE:
        case Node::TYPE_NAMED:
        case Node::TYPE_CLASS:
        {
            const zvTrackerTypeLayout* layout = s.m_calc->getLayout(type);
            if (!layout)
            {
                return;
            }
            ZV_ASSERT(zvTrackerLayoutCalculator::ID_FULL_SCAN_MEMBER, layout->m_fullScan == false,
                      "layout->m_fullScan == false");
            if (layout->m_fullScan)
            {
                return;
            }
            flattenMembers(s, layout, offset, flags, depth);
            return;
        }
        case Node::TYPE_ARRAY:
        {
            const int elementSize = s.m_calc->calcTypeSize(type->m_contains);
            // Elements narrower than a pointer cannot contain one, so such arrays are dropped
            // whole.
            if (elementSize < int(sizeof(void*)))
            {
                return;
            }
            for (int i = 0; i < type->m_dimension; ++i)
            {
                const int saved = s.m_pathLength;
                char buf[24];
                std::snprintf(buf, sizeof(buf), "[%i]", i);
                appendPath(s, buf);
                // Element 2 of an array at offset 16 with 8-byte elements becomes a leaf at 32,
                // named with the suffix "[2]".
                flattenType(s, type->m_contains, offset + i * elementSize, elementSize, flags, depth + 1);
                s.m_pathLength = saved;
                s.m_path[saved] = 0;
            }
            return;
        }
        default:
            return;
        }
    }
} // namespace

void zvTrackerLayoutCalculator::flattenLayouts()
{
    // The keys are gathered first, because flattening can add layouts through getLayout and
    // setLayout changes the table, which must not happen during iteration. Layouts added along the
    // way are not flattened in this run.
    zvArray<const Node*> types;
    for (auto it = m_layouts.getIterator(); m_layouts.isValid(it); it = m_layouts.getNext(it))
    {
        if (!m_layouts.getValue(it)->m_fullScan)
        {
            types.pushBack(m_layouts.getKey(it));
        }
    }
    for (const Node* type : types)
    {
        zvTrackerTypeLayout* src = m_layouts.getWithDefault(type, ZV_NULL);
        if (!src)
        {
            continue;
        }
        // Keeps the source alive until the end of the step, since setLayout releases the table's
        // reference to it.
        src->addReference();
        zvTrackerTypeLayout* dst = new zvTrackerTypeLayout(src->m_type, src->m_alignment, src->m_size);
        if (!dst)
        {
            src->removeReference();
            continue;
        }
        dst->m_isVirtual = src->m_isVirtual;
        FlattenState s;
        s.m_calc = this;
        s.m_dst = dst;
        s.m_path[0] = 0;
        // A nested type may already have been flattened in an earlier step. Its members are then
        // leaves with dotted names, which are appended to the path as they are.
        flattenMembers(s, src, 0, 0, 0);
        ZV_ASSERT(ID_NAME_COUNT, s.m_nameOffsets.getSize() == dst->m_members.getSize(),
                  "namesOffset.getSize() == dstLayout->m_members.getSize()");
        const int n = zvMin2(s.m_nameOffsets.getSize(), dst->m_members.getSize());
        for (int i = 0; i < n; ++i)
        {
            // The name buffer no longer grows, so pointers into it stay valid from here on, for as
            // long as the layout lives.
            dst->m_members[i].m_name = dst->m_nameBuffer.begin() + s.m_nameOffsets[i];
        }
        s.m_nameOffsets.clearAndDeallocate();
        setLayout(type, dst);
        // setLayout took its own reference, so this one from creation is given up and the table is
        // left as owner.
        dst->removeReference();
        src->removeReference();
    }
    types.clearAndDeallocate();
}

// Equal names match even when neither is registered. Otherwise the class must be registered, and
// an unknown name gives false.
bool zvTrackerLayoutCalculator::isTypeOrSubclass(const zvSubString& name, const zvSubString& baseName)
{
    if (name.equals(baseName))
    {
        return true;
    }
    const ClassDef* def = zvMemoryTracker::findClassDefinition(name.m_start, name.m_end);
    ParentWalk walk(def);
    for (const ClassDef* cur = def; cur; cur = walk.next())
    {
        // Compares the recorded parent name, so a base that has no definition of its own is still
        // recognised. Stepping through ParentWalk makes the loop end even when the definitions
        // form a cycle.
        if (cur->m_parentTypeName && baseName.equalsCString(cur->m_parentTypeName))
        {
            return true;
        }
    }
    return false;
}
