/*
 * Builds palettes: a list of distinct values plus, for each input value, its index into that list.
 * Both builders work alike for integers and strings: they size the arrays, look each value up in a
 * map from value to index, let resolve pick the index or append an entry, and trim the palette at
 * the end. The palette must arrive empty, because indices count from 0 and nothing here clears it.
 * The result is false when the index size is refused or when some value had to share the last
 * entry.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <Common/Base/Container/PointerMap/zvMap.inl>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

typedef zvpBvCompressedMeshShape_Internals Internals;

template class zvMapBase<Internals::MapKey32, int, Internals::MapOperationsMapKey32>;

namespace
{
    void warnPaletteFull()
    {
        // Once per process: the identifier is switched off after the first report.
        zvError* handler = zvError::getInstancePtr();
        if (handler == ZV_NULL || handler->isEnabled(int(Internals::ID_TOO_MANY_VALUES)))
        {
            ZV_WARN(Internals::ID_TOO_MANY_VALUES, "Too many different values for the index size");
            if (handler != ZV_NULL)
            {
                handler->setEnabled(int(Internals::ID_TOO_MANY_VALUES), false);
            }
        }
    }

    /// The palette capacity M, or 0 (reported) for an index size above 32 bits.
    zvInt64 paletteCapacity(int bitsPerIndex)
    {
        if (bitsPerIndex > 32 || bitsPerIndex < 0)
        {
            ZV_ASSERT(0x52C29B13, false, "Index size too big");
            return 0;
        }
        // Shifted in 64 bits because 32 index bits give 2^32, which an int cannot hold. The
        // smallest valid result is 1, for 0 bits, so 0 is free to mean refusal.
        return zvInt64(1) << bitsPerIndex;
    }

    template <typename T> void prepare(zvInt64 capacity, int numValues, zvArray<int>& indicesOut, zvArray<T>& palette)
    {
        // No more than the values can fill: a 32-bit index size must not reserve 2^32 entries.
        const zvInt64 wanted = capacity < numValues ? capacity : zvInt64(numValues);
        palette.reserve(int(wanted));
        indicesOut.setSize(numValues);
    }

    /// The index of a value whose map entry holds `stored` when `appended` entries exist; appends through add.
    template <typename ADD> int resolve(int stored, int& appended, zvInt64 capacity, bool& allOwn, ADD add)
    {
        // A new key was just inserted with the value `appended`, so a different stored value means
        // an entry that already exists. Keys refused by a full palette hold the capacity, where
        // `appended` stops, and so fall through again on each repeat. With 2 bits the values A B C
        // D E E A give 0 1 2 3 3 3 0.
        if (stored != appended)
        {
            return stored;
        }
        if (appended < capacity)
        {
            add();
            return appended++;
        }
        allOwn = false;
        warnPaletteFull();
        return int(capacity - 1);
    }

    template <typename T> void shrink(zvArray<T>& palette)
    {
        // Space was reserved as if no value repeated, so duplicates leave slots unused.
        if (palette.getCapacity() > palette.getSize())
        {
            palette.optimizeCapacity(0, true);
        }
    }
} // namespace

bool Internals::buildPalette(int bitsPerIndex, const zvArray<zvUint32>& values, zvArray<int>& indicesOut,
                             zvArray<zvUint32>& palette)
{
    const zvInt64 capacity = paletteCapacity(bitsPerIndex);
    if (capacity == 0)
    {
        return false;
    }
    prepare(capacity, values.getSize(), indicesOut, palette);
    PaletteMap map;
    int appended = 0;
    bool allOwn = true;
    for (int i = 0; i < values.getSize(); ++i)
    {
        const zvUint32 v = values[i];
        const PaletteMap::Iterator it = map.findOrInsertKey(MapKey32(v), appended);
        // Without a valid map entry the value counts as new, so a later repeat of it may take a
        // second palette entry.
        const int stored = map.isValid(it) ? map.getValue(it) : appended;
        indicesOut[i] = resolve(stored, appended, capacity, allOwn, [&] { palette.pushBack(v); });
    }
    shrink(palette);
    map.clearAndDeallocate();
    return allOwn;
}

bool Internals::buildStringPalette(int bitsPerIndex, const zvArray<zvStringPtr>& values, zvArray<int>& indicesOut,
                                   zvArray<zvStringPtr>& palette)
{
    const zvInt64 capacity = paletteCapacity(bitsPerIndex);
    if (capacity == 0)
    {
        return false;
    }
    prepare(capacity, values.getSize(), indicesOut, palette);
    // Keys are the values' own texts, which outlive the map.
    zvStringMap<int> map;
    int appended = 0;
    bool allOwn = true;
    for (int i = 0; i < values.getSize(); ++i)
    {
        // A null text is looked up as an empty one, so both share a single entry and the map is
        // not given a null key.
        const char* text = values[i].cString() ? values[i].cString() : "";
        const zvStringMap<int>::Iterator it = map.findOrInsertKey(text, appended);
        const int stored = map.isValid(it) ? map.getValue(it) : appended;
        indicesOut[i] = resolve(stored, appended, capacity, allOwn,
                                [&]
                                {
                                    // Raw slots: the handle is constructed in place, then owns a copy.
                                    if (zvStringPtr* entry = palette.expandBy(1))
                                    {
                                        new (entry) zvStringPtr();
                                        entry->set(text);
                                    }
                                });
    }
    shrink(palette);
    return allOwn;
}
