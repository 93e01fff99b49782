/*
 * Reads a pointer map's header from the scanned block, makes a buffer block for its slot table and
 * records the pointers held in the used slots. The table's address becomes a reference of the
 * scanned block, while keys and values become references of the table block, where they are
 * stored. Map and multimap share this path, and the static asserts hold both to the same header
 * size.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerPointerMapLayoutHandler.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

#include <cstring>

namespace
{
    struct MapHeader
    {
        void* m_elem;
        zvInt32 m_numElems;
        zvInt32 m_hashMod;
    };
    // Pointer maps store full 64-bit key and value words in every slot.
    struct Slot
    {
        zvUint64 m_key;
        zvUint64 m_value;
    };
    static_assert(sizeof(MapHeader) == sizeof(zvPointerMap<void*, void*>), "pointer map header");
    static_assert(sizeof(MapHeader) == sizeof(zvMultiMap<zvUint64, zvUint64>), "pointer multimap header");
    static_assert(sizeof(Slot) == sizeof(zvPointerMap<void*, void*>::Pair), "pointer map slot");

    // Keeps the table's byte size within an int: 67108864 slots of 16 bytes are 1073741824 bytes.
    constexpr int MAX_SLOTS = 1 << 26;

    bool isPointer(const zvTrackerTypeTreeNode* t)
    {
        return t &&
               (t->m_type == zvTrackerTypeTreeNode::TYPE_POINTER || t->m_type == zvTrackerTypeTreeNode::TYPE_REFERENCE);
    }
} // namespace

void zvTrackerPointerMapLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                     zvTrackerLayoutCalculator* calc,
                                                     zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    MapHeader h;
    if (!readBytes(block, data, &h, int(sizeof(h))))
    {
        return;
    }
    // The modulus is one less than the slot count, so 15 means 16 slots, and -1 gives 0, which is
    // rejected below. Widening first keeps the addition from overflowing at 0x7FFFFFFF.
    const zvInt64 capacity = zvInt64(h.m_hashMod) + 1;
    if (capacity < 1 || capacity > MAX_SLOTS || !h.m_elem)
    {
        return;
    }
    const bool multi = type->m_name.equalsCString("zvPointerMultiMap");
    block->m_references.pushBack(h.m_elem);
    zvTrackerLayoutBlock* table = calc->newBufferBlock(multi ? "buffer_zvPointerMultiMap" : "buffer_zvPointerMap",
                                                       h.m_elem, int(capacity * zvInt64(sizeof(Slot))));
    if (!table)
    {
        return;
    }
    newBlocks.pushBack(table);
    const bool keyIsPointer = isPointer(getArgument(type, 0));
    const bool valueIsPointer = isPointer(getArgument(type, 1));
    // The table block has already been handed over, so a map without pointers still has its
    // storage accounted for.
    if (!keyIsPointer && !valueIsPointer)
    {
        return;
    }
    const Slot* slots = static_cast<const Slot*>(h.m_elem);
    for (int i = 0; i < int(capacity); ++i)
    {
        Slot s;
        std::memcpy(&s, slots + i, sizeof(Slot));
        // A key with all bits set marks an unused slot, whose value must not be recorded.
        if (s.m_key == ~zvUint64(0))
        {
            continue;
        }
        if (keyIsPointer)
        {
            table->m_references.pushBack(reinterpret_cast<void*>(zvUlong(s.m_key)));
        }
        if (valueIsPointer)
        {
            table->m_references.pushBack(reinterpret_cast<void*>(zvUlong(s.m_value)));
        }
    }
}

int zvTrackerPointerMapLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvPointerMap<void*, void*>));
}
