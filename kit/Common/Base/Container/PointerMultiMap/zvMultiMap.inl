// Out-of-line members of zvMultiMap; included at the end of zvMultiMap.h so
// that instances over other allocators can be made.

namespace zvMultiMapDetail
{
    /// Largest table: slot counts stay in the 31-bit count word with room to double.
    constexpr zvInt64 MAX_SLOTS = zvInt64(1) << 30;

    /// Smallest power of two >= 4 and >= n.
    ZV_FORCE_INLINE zvInt64 slotsAtLeast(zvInt64 n)
    {
        zvInt64 slots = 4;
        while (slots < n && slots <= MAX_SLOTS)
        {
            slots <<= 1;
        }
        return slots;
    }
} // namespace zvMultiMapDetail

#define ZV_MULTIMAP_TEMPLATE template <typename KEY, typename VAL, typename OPS, typename Allocator>
#define ZV_MULTIMAP zvMultiMap<KEY, VAL, OPS, Allocator>

ZV_MULTIMAP_TEMPLATE
ZV_MULTIMAP::zvMultiMap() : m_elem(ZV_NULL), m_numElems(0), m_hashMod(-1)
{
    resizeTable(16);
}

ZV_MULTIMAP_TEMPLATE
ZV_MULTIMAP::zvMultiMap(int numElements) : m_elem(ZV_NULL), m_numElems(0), m_hashMod(-1)
{
    ZV_ASSERT(0x4D0C5315, numElements > 0, "numElements > 0");
    const zvInt64 slots = zvMultiMapDetail::slotsAtLeast(3 * zvInt64(zvMax2(numElements, 1)));
    if (slots <= zvMultiMapDetail::MAX_SLOTS)
    {
        resizeTable(int(slots));
    }
}

ZV_MULTIMAP_TEMPLATE
ZV_MULTIMAP::~zvMultiMap()
{
    freeTable();
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::freeTable()
{
    if ((m_numElems & DONT_DEALLOCATE_FLAG) == 0 && m_elem)
    {
        getAllocator().freeBlock(m_elem, getMemSize());
    }
    m_elem = ZV_NULL;
    m_numElems = 0;
    m_hashMod = -1;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::initWithBuffer(void* buffer, int sizeInBytes)
{
    const int maxKeys = sizeInBytes / int(sizeof(Pair));
    ZV_ASSERT(0x6129A7BC, maxKeys >= 8, "maxKeys >= 8");
    ZV_ASSERT(0x549309BE, isPower2(maxKeys), "isPower2(maxKeys)");
    ZV_ASSERT(0x549309BF, (maxKeys * int(sizeof(Pair))) == sizeInBytes, "(maxKeys*zvSizeOf(Pair)) == sizeInBytes");
    // A table that is too small or not a power of two would break the probing.
    if (!buffer || maxKeys < 8 || !isPower2(maxKeys))
    {
        return;
    }
    freeTable();
    m_elem = static_cast<Pair*>(buffer);
    m_numElems = DONT_DEALLOCATE_FLAG;
    m_hashMod = maxKeys - 1;
    for (int i = 0; i < maxKeys; ++i)
    {
        m_elem[i].key = OPS::getEmptyKey();
    }
}

ZV_MULTIMAP_TEMPLATE
bool ZV_MULTIMAP::growFor(int extra)
{
    if (m_hashMod < 0)
    {
        return resizeTable(4).isSuccess();
    }
    if (zvInt64(m_hashMod) < 2 * zvInt64(getSize()) + extra)
    {
        const zvInt64 newSlots = 2 * zvInt64(m_hashMod) + 2;
        if (newSlots > zvMultiMapDetail::MAX_SLOTS)
        {
            return false;
        }
        return resizeTable(int(newSlots)).isSuccess();
    }
    return true;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::insertNoGrow(KEY key, VAL val)
{
    const zvUint32 mod = zvUint32(m_hashMod);
    zvUint32 i = OPS::hash(key, mod);
    while (OPS::isValid(m_elem[i].key))
    {
        i = (i + 1) & mod;
    }
    m_elem[i].key = key;
    m_elem[i].val = val;
    m_numElems++;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::insert(KEY key, VAL val)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    // Stored, the empty key would read as a free slot and break the count.
    if (!OPS::isValid(key))
    {
        return;
    }
    if (!growFor(0))
    {
        ZV_ERROR(0x3D1A62F9, "Out of memory: a multimap of " << getSize() << " entries could not grow beyond "
                                                             << getCapacity() << " slots. The entry was not inserted.");
        return;
    }
    insertNoGrow(key, val);
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::tryInsert(KEY key, VAL val)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    if (!OPS::isValid(key) || !growFor(0))
    {
        return ZV_FAILURE;
    }
    insertNoGrow(key, val);
    return ZV_SUCCESS;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::insertIfAbsent(KEY key, VAL val)
{
    ZV_ASSERT(0x19291575, OPS::isValid(key), "pointer map keys must not be the empty value");
    if (!OPS::isValid(key))
    {
        return;
    }
    if (!growFor(2))
    {
        ZV_ERROR(0x3D1A62F9, "Out of memory: a multimap of " << getSize() << " entries could not grow beyond "
                                                             << getCapacity() << " slots. The entry was not inserted.");
        return;
    }
    if (findKey(key) <= m_hashMod)
    {
        return;
    }
    insertNoGrow(key, val);
}

ZV_MULTIMAP_TEMPLATE
typename ZV_MULTIMAP::Iterator ZV_MULTIMAP::findKey(KEY key) const
{
    if (m_hashMod > 0)
    {
        const zvUint32 mod = zvUint32(m_hashMod);
        zvUint32 i = OPS::hash(key, mod);
        // Bounded: a caller table may in principle have no free slot.
        for (int n = m_hashMod; n >= 0 && OPS::isValid(m_elem[i].key); --n, i = (i + 1) & mod)
        {
            if (OPS::equal(m_elem[i].key, key))
            {
                return Iterator(i);
            }
        }
    }
    return Iterator(m_hashMod + 1);
}

ZV_MULTIMAP_TEMPLATE
typename ZV_MULTIMAP::Iterator ZV_MULTIMAP::findNextIndex(Iterator it, KEY key) const
{
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod, "i>=0 && i<=m_hashMod");
    if (it < 0 || it > m_hashMod)
    {
        return Iterator(m_hashMod + 1);
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    zvUint32 i = (zvUint32(it) + 1) & mod;
    for (int n = m_hashMod; n > 0 && OPS::isValid(m_elem[i].key); --n, i = (i + 1) & mod)
    {
        if (OPS::equal(m_elem[i].key, key))
        {
            return Iterator(i);
        }
    }
    return Iterator(m_hashMod + 1);
}

ZV_MULTIMAP_TEMPLATE
typename ZV_MULTIMAP::Iterator ZV_MULTIMAP::findKeyValue(KEY key, VAL val) const
{
    for (Iterator it = findKey(key); it <= m_hashMod; it = findNextIndex(it, key))
    {
        if (m_elem[it].val == val)
        {
            return it;
        }
    }
    return Iterator(m_hashMod + 1);
}

ZV_MULTIMAP_TEMPLATE
VAL ZV_MULTIMAP::getWithDefault(KEY key, VAL def) const
{
    const Iterator it = findKey(key);
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
    return it <= m_hashMod ? m_elem[it].val : def;
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::get(KEY key, VAL* out) const
{
    const Iterator it = findKey(key);
    ZV_ASSERT(0x7F305156, it >= 0 && it <= m_hashMod + 1, "i>=0 && i<=m_hashMod+1");
    if (it <= m_hashMod)
    {
        *out = m_elem[it].val;
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

ZV_MULTIMAP_TEMPLATE
int ZV_MULTIMAP::countKey(KEY key) const
{
    int n = 0;
    for (Iterator it = findKey(key); it <= m_hashMod; it = findNextIndex(it, key))
    {
        n++;
    }
    return n;
}

ZV_MULTIMAP_TEMPLATE
int ZV_MULTIMAP::countKeyValue(KEY key, VAL val) const
{
    int n = 0;
    for (Iterator it = findKey(key); it <= m_hashMod; it = findNextIndex(it, key))
    {
        n += (m_elem[it].val == val) ? 1 : 0;
    }
    return n;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::remove(Iterator it)
{
    const bool inRange = it >= 0 && it <= m_hashMod;
    ZV_ASSERT(0x5A6D564C, inRange, "isValid(it)");
    // Emptying a free slot again would break the count.
    if (!inRange || !OPS::isValid(m_elem[it].key))
    {
        return;
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    m_numElems--;
    m_elem[it].key = OPS::getEmptyKey();

    const zvUint32 empty = zvUint32(it);
    zvUint32 lo = (empty - 1) & mod;
    while (OPS::isValid(m_elem[lo].key))
    {
        lo = (lo - 1) & mod;
    }
    lo = (lo + 1) & mod;

    zvUint32 hole = empty;
    for (zvUint32 i = (empty + 1) & mod; OPS::isValid(m_elem[i].key); i = (i + 1) & mod)
    {
        const zvUint32 home = OPS::hash(m_elem[i].key, mod);
        // The entry stays when its home lies cyclically in (hole, i]: moving it
        // before its home would hide it from lookups.
        const zvUint32 homeDist = (home - hole) & mod;
        const zvUint32 slotDist = (i - hole) & mod;
        if (homeDist != 0 && homeDist <= slotDist)
        {
            continue;
        }
        ZV_ASSERT(0x45E3D455, i != empty, "i != empty");
        ZV_ASSERT(0x5EF0D6C0, i != lo, "i != lo");
        m_elem[hole] = m_elem[i];
        m_elem[i].key = OPS::getEmptyKey();
        hole = i;
    }
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::removeKey(KEY key)
{
    const Iterator it = findKey(key);
    if (it <= m_hashMod)
    {
        remove(it);
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::removeKeyValue(KEY key, VAL val)
{
    const Iterator it = findKeyValue(key, val);
    if (it <= m_hashMod)
    {
        remove(it);
        return ZV_SUCCESS;
    }
    return ZV_FAILURE;
}

ZV_MULTIMAP_TEMPLATE
int ZV_MULTIMAP::removeAll(KEY key)
{
    if (m_hashMod <= 0)
    {
        return 0;
    }
    const zvUint32 mod = zvUint32(m_hashMod);
    const zvUint32 home = OPS::hash(key, mod);
    int removed = 0;
    zvUint32 i = home;
    for (int n = m_hashMod; n >= 0 && OPS::isValid(m_elem[i].key);)
    {
        if (OPS::equal(m_elem[i].key, key))
        {
            // The backward shift may move later entries of the run before i.
            remove(Iterator(i));
            removed++;
            i = home;
            n = m_hashMod;
        }
        else
        {
            i = (i + 1) & mod;
            --n;
        }
    }
    return removed;
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::reserve(int numElements)
{
    ZV_ASSERT(0x4D0C5314, numElements > 0 && zvInt64(getSize()) * 2 < zvInt64(numElements) * 3,
              "numElements > 0 && (m_numElems & static_cast<int>(NUM_ELEMS_MASK)) * 2 < numElements * 3");
    const zvInt64 slots = zvMultiMapDetail::slotsAtLeast(3 * zvInt64(zvMax2(numElements, 1)));
    if (slots > zvMultiMapDetail::MAX_SLOTS)
    {
        return ZV_FAILURE;
    }
    return resizeTable(int(slots));
}

ZV_MULTIMAP_TEMPLATE
zvResult ZV_MULTIMAP::resizeTable(int newSlots)
{
    ZV_ASSERT(0x57C91B4A, getSize() < newSlots, "table size is not big enough");
    ZV_ASSERT(0x6C8F2576, isPower2(newSlots), "table size should be a power of 2");
    // Either would leave the reinsertion below without a free slot to stop at.
    if (getSize() >= newSlots || newSlots <= 0 || !isPower2(newSlots) || newSlots > zvMultiMapDetail::MAX_SLOTS)
    {
        return ZV_FAILURE;
    }
    Pair* newElem = static_cast<Pair*>(getAllocator().allocateBlock(newSlots * int(sizeof(Pair))));
    if (!newElem)
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < newSlots; ++i)
    {
        newElem[i].key = OPS::getEmptyKey();
    }

    Pair* oldElem = m_elem;
    const int oldSlots = m_hashMod + 1;
    const bool oldOwned = (m_numElems & DONT_DEALLOCATE_FLAG) == 0;
    m_elem = newElem;
    m_hashMod = newSlots - 1;
    m_numElems = 0;
    for (int i = 0; i < oldSlots; ++i)
    {
        if (OPS::isValid(oldElem[i].key))
        {
            insertNoGrow(oldElem[i].key, oldElem[i].val);
        }
    }
    if (oldElem && oldOwned)
    {
        getAllocator().freeBlock(oldElem, oldSlots * int(sizeof(Pair)));
    }
    return ZV_SUCCESS;
}

ZV_MULTIMAP_TEMPLATE
void ZV_MULTIMAP::clear()
{
    for (int i = 0; i <= m_hashMod; ++i)
    {
        m_elem[i].key = OPS::getEmptyKey();
    }
    m_numElems &= DONT_DEALLOCATE_FLAG;
}

ZV_MULTIMAP_TEMPLATE
int ZV_MULTIMAP::getSizeInBytesFor(int numElements)
{
    const zvInt64 bytes = zvInt64(sizeof(Pair)) * 2 * zvMultiMapDetail::slotsAtLeast(numElements);
    return bytes <= ZV_INT32_MAX ? int(bytes) : -1;
}

ZV_MULTIMAP_TEMPLATE
typename ZV_MULTIMAP::Iterator ZV_MULTIMAP::getIterator() const
{
    for (int i = 0; i <= m_hashMod; ++i)
    {
        if (OPS::isValid(m_elem[i].key))
        {
            return i;
        }
    }
    return m_hashMod + 1;
}

ZV_MULTIMAP_TEMPLATE
typename ZV_MULTIMAP::Iterator ZV_MULTIMAP::getNext(Iterator i) const
{
    ZV_ASSERT(0x7F305156, i >= 0 && i <= m_hashMod, "i>=0 && i<=m_hashMod");
    for (i = zvMax2(i + 1, 0); i <= m_hashMod; ++i)
    {
        if (OPS::isValid(m_elem[i].key))
        {
            return i;
        }
    }
    return m_hashMod + 1;
}

ZV_MULTIMAP_TEMPLATE
bool ZV_MULTIMAP::isOk() const
{
    int count = 0;
    for (int i = 0; i <= m_hashMod; ++i)
    {
        count += OPS::isValid(m_elem[i].key) ? 1 : 0;
    }
    ZV_ASSERT(0x26F64EC4, count == (m_numElems & static_cast<int>(NUM_ELEMS_MASK)),
              "count == (m_numElems & static_cast<int>(NUM_ELEMS_MASK))");

    const zvUint32 mod = zvUint32(m_hashMod);
    for (int i = 0; i <= m_hashMod; ++i)
    {
        if (!OPS::isValid(m_elem[i].key))
        {
            continue;
        }
        for (zvUint32 j = OPS::hash(m_elem[i].key, mod); j != zvUint32(i); j = (j + 1) & mod)
        {
            ZV_ASSERT(0x4F6528DF, OPS::isValid(m_elem[j].key), "OPS::isValid(m_elem[j].key)");
            if (!OPS::isValid(m_elem[j].key))
            {
                break;
            }
        }
    }
    return true;
}

#undef ZV_MULTIMAP_TEMPLATE
#undef ZV_MULTIMAP
