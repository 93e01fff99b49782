/*
 * Reads a string map's header, makes a buffer block for its slot table and records the key
 * pointer, and the value if it is a pointer, of each used slot. A map that owns its keys also gets
 * one block per key text. The table is a reference of the scanned block; keys and values are
 * references of the table block.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerStringMapLayoutHandler.h>

#include <Common/Base/Container/StringMap/zvStringMap.h>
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
    typedef zvCachedHashMap<zvStringMapOperations>::Elem Slot;
    static_assert(sizeof(MapHeader) == sizeof(zvStringMap<void*>), "string map header");
    // The slot loop copies whole slots of this size, so the layout holds for 64-bit builds only.
    static_assert(sizeof(Slot) == 24, "string map slot (64-bit)");

    /// Tables larger than this are taken for garbage.
    constexpr int MAX_SLOTS = 1 << 26;
} // namespace

void zvTrackerStringMapLayoutHandler::getReferences(zvTrackerLayoutBlock* block, const void* data, const Node* type,
                                                    zvTrackerLayoutCalculator* calc,
                                                    zvArray<zvTrackerLayoutBlock*>& newBlocks)
{
    MapHeader h;
    if (!readBytes(block, data, &h, int(sizeof(h))))
    {
        return;
    }
    // The slot count is the modulus plus one, so 7 means 8 slots, or 192 bytes. At the cap the
    // table takes 1610612736 bytes, which still fits an int.
    const zvInt64 capacity = zvInt64(h.m_hashMod) + 1;
    if (capacity < 1 || capacity > MAX_SLOTS || !h.m_elem)
    {
        return;
    }
    const bool ownedKeys = type->m_name.equalsCString("zvStorageStringMap");
    block->m_references.pushBack(h.m_elem);
    zvTrackerLayoutBlock* table = calc->newBufferBlock(ownedKeys ? "buffer_zvStorageStringMap" : "buffer_zvStringMap",
                                                       h.m_elem, int(capacity * zvInt64(sizeof(Slot))));
    if (!table)
    {
        return;
    }
    newBlocks.pushBack(table);
    const Node* valueType = getArgument(type, 0);
    const bool valueIsPointer = valueType && valueType->m_type == Node::TYPE_POINTER;
    const Slot* slots = static_cast<const Slot*>(h.m_elem);
    for (int i = 0; i < int(capacity); ++i)
    {
        Slot s;
        std::memcpy(&s, slots + i, sizeof(Slot));
        // Tested before key and value are used, since an empty slot's contents mean nothing.
        if (s.hash == zvCachedHashMap<zvStringMapOperations>::HASH_EMPTY)
        {
            continue;
        }
        table->m_references.pushBack(const_cast<char*>(s.key));
        if (valueIsPointer)
        {
            table->m_references.pushBack(reinterpret_cast<void*>(s.value));
        }
        // Keys that the map does not own are recorded as references above but get no block here.
        if (ownedKeys && s.key)
        {
            // The block includes the terminator: the key "mesh" takes 5 bytes.
            if (zvTrackerLayoutBlock* key =
                    calc->newBufferBlock("buffer_zvStorageStringMap_key", s.key, int(std::strlen(s.key)) + 1))
            {
                newBlocks.pushBack(key);
            }
        }
    }
}

int zvTrackerStringMapLayoutHandler::getSize(const Node*, zvTrackerLayoutCalculator*)
{
    return int(sizeof(zvStringMap<void*>));
}
