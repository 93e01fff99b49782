#include <Common/Serialize/Copier/zvDeepCopier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/Reflection/zvVariant.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvObjectCopier.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <cstring>

namespace
{
    typedef zvClassMember M;

    /// 24 bytes: one per object copied.
    struct Entry
    {
        const void* m_object;
        const zvClass* m_class;
        int m_offset;
        /// The plan of m_class once the object is copied.
        int m_plan;
    };

    template <typename T> __attribute__((noinline)) bool pushedGrowing(zvArray<T>& array, T value)
    {
        const int size = array.getSize();
        array.pushBack(value);
        return array.getSize() != size;
    }

    /// Appends value; false when the array could not grow. The value goes
    /// straight from registers into the array: a record assembled on the
    /// stack and read back whole would stall the store forwarding on every
    /// push.
    template <typename T> ZV_FORCE_INLINE bool pushed(zvArray<T>& array, T value)
    {
        const int size = array.getSize();
        if (ZV_LIKELY(size < array.getCapacity()))
        {
            *array.expandByUnchecked(1) = value;
            return true;
        }
        return pushedGrowing(array, value);
    }

    /// A finish pair: two pointers on this build.
    struct FinishPair
    {
        const zvTypeInfo* m_typeInfo;
        void* m_object;
    };

    typedef void (*PostFinishFunction)(void*);

    /// Bytes of a flat copy the object copier writes as zeros.
    struct ZeroRun
    {
        int m_offset;
        int m_size;
    };

    /// A pointer word of a flat copy that the object copier records as a global.
    struct PointerWord
    {
        int m_offset;
        const zvClass* m_class;
    };

    /// What copying one class takes. A flat class (plain data, pointers to
    /// classes, function pointers, embedded flat structs, no member over
    /// another) copies as its own bytes with the gaps, the function pointers
    /// and the pointer words zeroed, padded to 16 with 0x7F: exactly what the
    /// object copier writes for it with host rules on both sides, without
    /// walking the members once per object.
    struct Plan
    {
        bool m_hasVtable;
        bool m_flat;
        int m_zeroBegin, m_zeroEnd;
        int m_pointerBegin, m_pointerEnd;
        /// The first of the copy's WordMasks, one per 8 bytes of the padded
        /// copy; -1 for a copy too large for masks, written by runs instead.
        int m_maskBegin;
        /// The class's object size, and that padded to 16.
        int m_size, m_padded;
        /// Flat, without a vtable, and every pointer it follows is of a class:
        /// its copies take the tight path (Clone::copyPlain).
        bool m_plain;
    };

    /// One 8-byte word of a small flat copy: the source bytes it keeps, and
    /// the padding bytes it sets.
    struct WordMask
    {
        zvUint64 m_keep;
        zvUint64 m_fill;
    };

    class Planner
    {
    public:
        explicit Planner(int flags) : m_flags(flags) {}

        /// The index of klass's plan; -1 without memory for it.
        ZV_FORCE_INLINE int planOf(const zvClass* klass) { return klass == m_lastClass ? m_lastPlan : lookUp(klass); }

        const Plan& plan(int index) const { return m_plans.begin()[index]; }
        const Plan* plans() const { return m_plans.begin(); }

        const ZeroRun* zeros() const { return m_zeros.begin(); }
        const WordMask* masks() const { return m_masks.begin(); }

        /// The largest padded copy written through masks.
        enum
        {
            MAX_MASKED_SIZE = 256
        };
        const PointerWord* pointers() const { return m_pointers.begin(); }

    private:
        int lookUp(const zvClass* klass)
        {
            const zvPointerMap<const zvClass*, int>::Iterator it = m_index.findKey(klass);
            int index;
            if (m_index.isValid(it))
            {
                index = m_index.getValue(it);
            }
            else
            {
                index = build(*klass);
                if (index < 0)
                {
                    return -1;
                }
                // Without room to remember it the plan is simply built again next time.
                m_index.insert(klass, index);
            }
            m_lastClass = klass;
            m_lastPlan = index;
            return index;
        }

        int build(const zvClass& klass)
        {
            Plan plan;
            plan.m_hasVtable = klass.hasVtable();
            plan.m_zeroBegin = m_zeros.getSize();
            plan.m_pointerBegin = m_pointers.getSize();
            plan.m_flat = klass.getObjectSize() > 0 && addFlat(klass, 0);
            if (!plan.m_flat)
            {
                m_zeros.setSize(plan.m_zeroBegin);
                m_pointers.setSize(plan.m_pointerBegin);
            }
            plan.m_zeroEnd = m_zeros.getSize();
            plan.m_pointerEnd = m_pointers.getSize();
            plan.m_maskBegin = plan.m_flat ? addMasks(klass.getObjectSize(), plan) : -1;
            plan.m_size = klass.getObjectSize();
            plan.m_padded = (plan.m_size + 15) & ~15;
            plan.m_plain = plan.m_flat && !plan.m_hasVtable;
            for (int i = plan.m_pointerBegin; i < plan.m_pointerEnd; ++i)
            {
                plan.m_plain = plan.m_plain && m_pointers[i].m_class != ZV_NULL;
            }
            // A refused run would leave a flat plan short of it.
            if (m_refused || !pushed(m_plans, plan))
            {
                m_refused = false;
                m_zeros.setSize(plan.m_zeroBegin);
                m_pointers.setSize(plan.m_pointerBegin);
                m_masks.setSize(plan.m_maskBegin >= 0 ? plan.m_maskBegin : m_masks.getSize());
                return -1;
            }
            return m_plans.getSize() - 1;
        }

        /// The masks of a flat copy of size bytes, from its zero runs; -1 when
        /// it is too large to be worth them.
        int addMasks(int size, const Plan& plan)
        {
            const int padded = (size + 15) & ~15;
            if (padded > MAX_MASKED_SIZE)
            {
                return -1;
            }
            unsigned char keep[MAX_MASKED_SIZE];
            unsigned char fill[MAX_MASKED_SIZE];
            std::memset(keep, 0xFF, size_t(size));
            std::memset(keep + size, 0, size_t(padded - size));
            std::memset(fill, 0, size_t(size));
            std::memset(fill + size, 0x7F, size_t(padded - size));
            for (int i = plan.m_zeroBegin; i < plan.m_zeroEnd; ++i)
            {
                std::memset(keep + m_zeros[i].m_offset, 0, size_t(m_zeros[i].m_size));
            }
            const int begin = m_masks.getSize();
            for (int w = 0; w < padded; w += 8)
            {
                WordMask mask;
                std::memcpy(&mask.m_keep, keep + w, 8);
                std::memcpy(&mask.m_fill, fill + w, 8);
                if (!pushed(m_masks, mask))
                {
                    m_refused = true;
                }
            }
            return begin;
        }

        void zero(int offset, int size)
        {
            if (size <= 0)
            {
                return;
            }
            if (m_zeros.getSize() > 0 && m_zeros.back().m_offset + m_zeros.back().m_size == offset)
            {
                m_zeros.back().m_size += size;
                return;
            }
            if (!pushed(m_zeros, ZeroRun{offset, size}))
                m_refused = true;
        }

        /// Adds klass's runs at base; false when a member needs the object copier's full walk.
        bool addFlat(const zvClass& klass, int base)
        {
            int end = 0;
            for (int mi = 0; mi < klass.getNumMembers(); ++mi)
            {
                const zvClassMember& t = klass.getMember(mi);
                const int type = t.getType();
                if (t.getOffset() < end ||
                    ((t.getFlags() & M::SERIALIZE_IGNORED) != 0 &&
                     (m_flags & (zvObjectCopier::ZERO_IGNORED | zvObjectCopier::COPY_DEFAULTS_FOR_IGNORED)) != 0))
                {
                    return false;
                }
                zero(base + end, t.getOffset() - end);
                const int n = t.getCstyleArraySize() != 0 ? t.getCstyleArraySize() : 1;
                int size;
                if ((type >= M::TYPE_BOOL && type <= M::TYPE_TRANSFORM) || type == M::TYPE_HALF)
                {
                    size = zvStructureLayout::getMemberSize(t, zvStructureLayout::HostLayoutRules, M::Type(type));
                    if (size <= 0 || size % n != 0 || (type >= M::TYPE_VECTOR4 && (size / n) % 4 != 0))
                    {
                        return false;
                    }
                }
                else if (type == M::TYPE_FUNCTIONPOINTER || type == M::TYPE_POINTER)
                {
                    const int sub = t.getSubType();
                    if (type == M::TYPE_POINTER && (sub == M::TYPE_POINTER || sub == M::TYPE_CSTRING ||
                                                    sub == M::TYPE_STRINGPTR || sub == M::TYPE_CHAR))
                    {
                        return false;
                    }
                    size = n * int(sizeof(void*));
                    zero(base + t.getOffset(), size);
                    for (int i = 0; type == M::TYPE_POINTER && sub != M::TYPE_VOID && i < n; ++i)
                    {
                        const PointerWord word{base + t.getOffset() + i * int(sizeof(void*)),
                                               t.hasClass() ? t.getClass() : ZV_NULL};
                        if (!pushed(m_pointers, word))
                            m_refused = true;
                    }
                }
                else if (type == M::TYPE_STRUCT && t.hasClass())
                {
                    const zvClass& sc = t.getStructClass();
                    size = n * sc.getObjectSize();
                    for (int i = 0; i < n; ++i)
                    {
                        if (!addFlat(sc, base + t.getOffset() + i * sc.getObjectSize()))
                        {
                            return false;
                        }
                    }
                }
                else
                {
                    return false;
                }
                end = t.getOffset() + size;
            }
            if (klass.getObjectSize() < end)
            {
                return false;
            }
            zero(base + end, klass.getObjectSize() - end);
            return true;
        }

        int m_flags;
        zvArray<Plan> m_plans;
        zvArray<ZeroRun> m_zeros;
        zvArray<PointerWord> m_pointers;
        zvArray<WordMask> m_masks;
        zvPointerMap<const zvClass*, int> m_index;
        const zvClass* m_lastClass = ZV_NULL;
        int m_lastPlan = -1;
        /// A run of the plan being built could not be stored.
        bool m_refused = false;
    };

    /// A pointer word of a flat copy to a copy: m_target is the copy's offset
    /// in the block, or ~entry when its offset was not known at queue time.
    struct Fixup
    {
        int m_offset;
        int m_target;
    };

    /// Object address -> the index of its entry: open addressing with linear
    /// probes and a multiplicative hash, at most a quarter full. One probe run per
    /// pointer finds or inserts; the table is sized up front from the previous
    /// clone on the thread, so a repeated copy of a like graph never rehashes.
    class AddressTable
    {
    public:
        enum
        {
            MISSING = -1,
            FAILED = -3
        };

        /// Slots per key at least. The slots of a 256-byte line of memory
        /// run together (see home), and where the runs of two lines overlap the
        /// probes grow long and their ends mispredicted: half full, the copy
        /// of a linked array of small objects took a tenth longer.
        enum
        {
            SLOTS_PER_KEY = 4
        };

        /// 16 bytes: the offset fills what would be padding.
        struct Slot
        {
            const void* m_key;
            int m_value;
            /// The copy's offset in the block, -1 while unknown.
            int m_offset;
        };

        /// Room for n keys; false without memory (the table stays as it was).
        bool reserve(int n)
        {
            int capacity = 16;
            while (capacity / SLOTS_PER_KEY < n)
            {
                if (capacity > (1 << 29))
                {
                    return false;
                }
                capacity *= 2;
            }
            return capacity <= m_slots.getSize() || rehash(capacity);
        }

        /// The slot of address, or null without memory; a new slot has a null
        /// key, which the caller sets with its value and offset.
        Slot* findOrAdd(const void* address)
        {
            if (address == ZV_NULL ||
                (SLOTS_PER_KEY * (m_count + 1) > m_slots.getSize() && !rehash(zvMax2(16, 2 * m_slots.getSize()))))
            {
                return ZV_NULL;
            }
            Slot* slot = probe(address);
            if (slot->m_key == ZV_NULL)
            {
                ++m_count;
                widen(address);
            }
            return slot;
        }

        /// Every key lies in [lowest, highest]: an address outside is not probed for.
        zvUlong lowest() const { return m_lowest; }
        zvUlong highest() const { return m_highest; }
        /// Takes address into the range of the keys.
        ZV_FORCE_INLINE void widen(const void* address)
        {
            m_lowest = zvMin2(m_lowest, zvUlong(address));
            m_highest = zvMax2(m_highest, zvUlong(address));
        }
        void setRange(zvUlong lowest, zvUlong highest)
        {
            m_lowest = lowest;
            m_highest = highest;
        }

        /// The value of address, or MISSING.
        int find(const void* address) const
        {
            if (address == ZV_NULL || m_slots.getSize() == 0)
            {
                return MISSING;
            }
            const Slot* slot = probe(address);
            return slot->m_key != ZV_NULL ? slot->m_value : int(MISSING);
        }

        int getSize() const { return m_count; }

        /// Forgets the slot findOrAdd just gave, left with a null key.
        void unadd() { --m_count; }

        void release()
        {
            m_slots.clearAndDeallocate();
            m_count = 0;
        }

        /// The slot holding address in slots of mask + 1, else the empty slot where it belongs.
        static ZV_FORCE_INLINE Slot* probeIn(Slot* slots, zvUlong mask, const void* address)
        {
            zvUlong i = home(address, mask);
            while (slots[i].m_key != address && slots[i].m_key != ZV_NULL)
            {
                i = (i + 1) & mask;
            }
            return &slots[i];
        }

        /// The first slot address probes in a table of mask + 1 slots.
        static ZV_FORCE_INLINE zvUlong home(const void* address, zvUlong mask)
        {
            // Each 256-byte line of memory hashes to a run of 16 slots, one per 16 bytes, so
            // the neighbours a graph walk usually meets next probe slots already in cache.
            const zvUint64 a = zvUint64(zvUlong(address));
            return (zvUlong(((a >> 8) * 0x9E3779B97F4A7C15ull) >> 32) + zvUlong((a >> 4) & 15)) & mask;
        }

        Slot* slots() { return m_slots.begin(); }
        int getCapacity() const { return m_slots.getSize(); }

        /// The key count after the caller filled slots of slots() itself.
        void setSize(int count) { m_count = count; }

    private:
        Slot* probe(const void* address) const
        {
            return probeIn(const_cast<Slot*>(m_slots.begin()), zvUlong(m_slots.getSize() - 1), address);
        }

        bool rehash(int capacity)
        {
            zvArray<Slot> slots;
            if (slots.reserveExactly(capacity).isFailure())
            {
                return false;
            }
            slots.setSizeUnchecked(capacity);
            std::memset(static_cast<void*>(slots.begin()), 0, size_t(capacity) * sizeof(Slot));
            m_slots.swap(slots);
            for (const Slot& s : slots)
            {
                if (s.m_key != ZV_NULL)
                {
                    *probe(s.m_key) = s;
                }
            }
            return true;
        }

        zvArray<Slot> m_slots;
        int m_count = 0;
        zvUlong m_lowest = ~zvUlong(0);
        zvUlong m_highest = 0;
    };

    /// Copies of one class whose sources lie one after another, as the
    /// elements of an array do, queued one after another while every offset
    /// was known: each is found by its distance from the first instead of in
    /// the address table, which they never enter, so a graph built in an
    /// array is copied without a probe of the table per pointer.
    struct Run
    {
        /// The run of the object at p, by entry and offset of its copy; false
        /// when p is not one of the run's sources.
        ZV_FORCE_INLINE bool find(const void* p, int& entry, int& offset) const
        {
            const zvUlong d = zvUlong(p) - zvUlong(m_begin);
            if (d >= m_bytes)
            {
                return false;
            }
            // The exact quotient by the stride's odd factor is a product with its inverse modulo 2^64; a
            // distance that is no multiple of the stride gives a quotient past every count.
            const zvUint64 k = zvUint64(d >> m_shift) * m_inverse;
            if ((d & m_lowMask) != 0 || k >= zvUint64(m_count))
            {
                return false;
            }
            entry = m_firstEntry + int(k);
            offset = m_firstOffset + int(k) * m_padded;
            return true;
        }

        /// Starts the run with one object of klass, of a copy of padded bytes at offset, as entry.
        void start(const void* p, const zvClass* klass, int padded, int entry, int offset)
        {
            const zvUint64 stride = zvUint64(klass->getObjectSize());
            m_shift = 0;
            while (((stride >> m_shift) & 1) == 0)
            {
                ++m_shift;
            }
            m_lowMask = (zvUlong(1) << m_shift) - 1;
            const zvUint64 odd = stride >> m_shift;
            // Newton's steps double the correct low bits of the inverse: 3, 6, 12, 24, 48, 96.
            zvUint64 inverse = odd;
            for (int i = 0; i < 5; ++i)
            {
                inverse *= 2 - odd * inverse;
            }
            m_inverse = inverse;
            m_begin = static_cast<const char*>(p);
            m_stride = zvUlong(stride);
            m_bytes = zvUlong(stride);
            m_count = 1;
            m_class = klass;
            m_padded = padded;
            m_firstEntry = entry;
            m_firstOffset = offset;
        }

        const char* m_begin = ZV_NULL;
        zvUlong m_stride = 0;
        /// m_count strides; 0 while the run is empty.
        zvUlong m_bytes = 0;
        zvUlong m_lowMask = 0;
        zvUint64 m_inverse = 0;
        int m_shift = 0;
        int m_count = 0;
        const zvClass* m_class = ZV_NULL;
        int m_padded = 0;
        int m_firstEntry = 0;
        int m_firstOffset = 0;
    };

    /// The working state of one clone.
    struct Clone
    {
        Clone(zvDeepCopier::CopyMap* previousCopies, int flags)
            : m_writer(&m_output, zvArrayStreamWriter::ARRAY_BORROW), m_previousCopies(previousCopies), m_planner(flags)
        {
        }

        // Per global: the entry of its copy, NOT_COPIED, or LOOK_UP for a
        // pointer of no class (or to an earlier clone), which reaches a copy
        // only if it holds the address of an object copied for another pointer.
        enum
        {
            NOT_COPIED = -1,
            LOOK_UP = -2,
            FAILED = -3
        };
        static_assert(int(AddressTable::MISSING) == int(NOT_COPIED) && int(AddressTable::FAILED) == int(FAILED),
                      "the table's answers are the clone's");

        /// The entry of the object's copy, queued on first sight; FAILED without memory.
        int queue(const void* address, const zvClass* klass) { return queueSlot(address, klass)->m_value; }

        /// The table slot of the object's copy, queued on first sight, else
        /// s_failed. While every object queued so far is flat and of a class
        /// without a vtable, the copies' offsets follow in queue order, which
        /// is copy order, so the offset is known here and a patch is an add.
        ZV_FORCE_INLINE const AddressTable::Slot* queueSlot(const void* address, const zvClass* klass)
        {
            static const AddressTable::Slot s_failed = {ZV_NULL, FAILED, -1};
            int runEntry, runOffset;
            if (m_run.find(address, runEntry, runOffset))
            {
                m_runSlot = AddressTable::Slot{address, runEntry, runOffset};
                return &m_runSlot;
            }
            // A copy that cannot be found again would leave its pointers on the source.
            AddressTable::Slot* slot = m_queued.findOrAdd(address);
            if (slot == ZV_NULL)
            {
                return &s_failed;
            }
            if (slot->m_key != ZV_NULL)
            {
                return slot;
            }
            const int next = m_entries.getSize();
            int offset = -1;
            if (m_offsetsKnown && (klass == m_lastSizedClass || sizedAtQueue(klass)))
            {
                offset = m_queuedEnd;
                m_queuedEnd += m_lastSizedPadding;
            }
            if (!pushed(m_entries, Entry{address, klass, -1, -1}))
            {
                // The slot stays free: the index is taken by no entry, and a later object would be given it too.
                m_queued.unadd();
                return &s_failed;
            }
            *slot = AddressTable::Slot{address, next, offset};
            return slot;
        }

        /// Whether a copy of klass has its padded size at queue time; clears
        /// m_offsetsKnown when not.
        __attribute__((noinline)) bool sizedAtQueue(const zvClass* klass)
        {
            const int plan = m_planner.planOf(klass);
            m_offsetsKnown = plan >= 0 && m_planner.plan(plan).m_flat && !m_planner.plan(plan).m_hasVtable;
            if (m_offsetsKnown)
            {
                m_lastSizedClass = klass;
                m_lastSizedPadding = paddedSize(*klass);
            }
            return m_offsetsKnown;
        }

        /// The tight path: places the entries from i on while each is plain
        /// (Plan::m_plain), no earlier copies are to be looked at and the
        /// scratch has room for every pointer of the object to be new, as
        /// placeFlat places them, with the table, the lists and the ends held
        /// in locals. A store through a byte pointer may alias any member, so
        /// the general path reloads them all after each one. Returns the first
        /// entry it leaves to the general path, which also grows the scratch.
        int copyPlain(int i)
        {
            if (m_previousCopies != ZV_NULL)
            {
                return i;
            }
            AddressTable::Slot* const slots = m_queued.slots();
            const zvUlong mask = zvUlong(m_queued.getCapacity() - 1);
            Entry* const entries = m_entries.begin();
            int numEntries = m_entries.getSize();
            // Each new entry takes at most one key of the table, and the run's lone object one more when the
            // run starts again.
            int keys = m_queued.getSize();
            const int entryLimit = m_entries.getCapacity();
            const int keyLimit = m_queued.getCapacity() / AddressTable::SLOTS_PER_KEY - 1;
            Run run = m_run;
            zvUlong lowest = m_queued.lowest();
            zvUlong highest = m_queued.highest();
            Fixup* const fixups = m_fixups.begin();
            const int fixupCapacity = m_fixups.getCapacity();
            int numFixups = m_fixups.getSize();
            int flatEnd = m_flatEnd;
            int queuedEnd = m_queuedEnd;
            bool offsetsKnown = m_offsetsKnown;
            const zvClass* sizedClass = m_lastSizedClass;
            int sizedPadding = m_lastSizedPadding;
            const zvClass* klass = ZV_NULL;
            int planIndex = -1;
            int padded = 0;
            const PointerWord* words = ZV_NULL;
            int numWords = 0;
            for (; i < numEntries; ++i)
            {
                if (entries[i].m_class != klass)
                {
                    planIndex = m_planner.planOf(entries[i].m_class);
                    if (planIndex < 0)
                    {
                        break;
                    }
                    const Plan& plan = m_planner.plan(planIndex);
                    if (!plan.m_plain)
                    {
                        break;
                    }
                    klass = entries[i].m_class;
                    padded = plan.m_padded;
                    words = m_planner.pointers() + plan.m_pointerBegin;
                    numWords = plan.m_pointerEnd - plan.m_pointerBegin;
                }
                if (numEntries + numWords > entryLimit || keys + numWords > keyLimit ||
                    numFixups + numWords > fixupCapacity)
                {
                    break;
                }
                const char* const object = static_cast<const char*>(entries[i].m_object);
                entries[i].m_offset = flatEnd;
                entries[i].m_plan = planIndex;
                for (int w = 0; w < numWords; ++w)
                {
                    const void* p;
                    std::memcpy(&p, object + words[w].m_offset, sizeof(p));
                    if (p == ZV_NULL)
                    {
                        continue;
                    }
                    int target;
                    int runEntry;
                    if (run.find(p, runEntry, target))
                    {
                        fixups[numFixups++] = Fixup{flatEnd + words[w].m_offset, target};
                        continue;
                    }
                    const AddressTable::Slot* const slot =
                        zvUlong(p) - lowest <= highest - lowest ? AddressTable::probeIn(slots, mask, p) : ZV_NULL;
                    if (slot != ZV_NULL && slot->m_key != ZV_NULL)
                    {
                        target = slot->m_offset >= 0 ? slot->m_offset : ~slot->m_value;
                    }
                    else
                    {
                        const zvClass* const to = words[w].m_class;
                        if (offsetsKnown && to != sizedClass)
                        {
                            // Planning the class may move the words.
                            const int wordsBegin = int(words - m_planner.pointers());
                            offsetsKnown = sizedAtQueue(to);
                            sizedClass = m_lastSizedClass;
                            sizedPadding = m_lastSizedPadding;
                            words = m_planner.pointers() + wordsBegin;
                        }
                        target = ~numEntries;
                        if (offsetsKnown)
                        {
                            target = queuedEnd;
                            queuedEnd += sizedPadding;
                        }
                        entries[numEntries] = Entry{p, to, -1, -1};
                        // Known offsets mean the class is the one just sized.
                        if (offsetsKnown && run.m_count > 0 && to == run.m_class &&
                            zvUlong(p) == zvUlong(run.m_begin) + run.m_bytes &&
                            numEntries == run.m_firstEntry + run.m_count)
                        {
                            ++run.m_count;
                            run.m_bytes += run.m_stride;
                        }
                        else if (offsetsKnown && run.m_count <= 1)
                        {
                            // A run of one found no neighbour: its object goes to the table, and the
                            // run tries again from this one.
                            if (run.m_count == 1)
                            {
                                *AddressTable::probeIn(slots, mask, run.m_begin) =
                                    AddressTable::Slot{run.m_begin, run.m_firstEntry, run.m_firstOffset};
                                ++keys;
                                lowest = zvMin2(lowest, zvUlong(run.m_begin));
                                highest = zvMax2(highest, zvUlong(run.m_begin));
                            }
                            run.start(p, to, sizedPadding, numEntries, target);
                        }
                        else
                        {
                            *AddressTable::probeIn(slots, mask, p) =
                                AddressTable::Slot{p, numEntries, offsetsKnown ? target : -1};
                            ++keys;
                            lowest = zvMin2(lowest, zvUlong(p));
                            highest = zvMax2(highest, zvUlong(p));
                        }
                        ++numEntries;
                    }
                    fixups[numFixups++] = Fixup{flatEnd + words[w].m_offset, target};
                }
                flatEnd += padded;
            }
            m_queued.setSize(keys);
            m_queued.setRange(lowest, highest);
            m_run = run;
            m_entries.setSizeUnchecked(numEntries);
            m_fixups.setSizeUnchecked(numFixups);
            m_flatEnd = flatEnd;
            m_queuedEnd = queuedEnd;
            return i;
        }

        /// Follows the globals the object copier recorded from index g on.
        bool followGlobals(int g)
        {
            for (int j = g; j < m_reloc.m_global.getSize(); ++j)
            {
                zvRelocationInfo::Global& global = m_reloc.m_global[j];
                int target = NOT_COPIED;
                void* earlier = ZV_NULL;
                if (global.m_toAddress == ZV_NULL)
                {
                    target = NOT_COPIED;
                }
                else if (global.m_toClass == ZV_NULL)
                {
                    target = LOOK_UP;
                }
                else if (m_previousCopies != ZV_NULL && m_previousCopies->get(global.m_toAddress, &earlier).isSuccess())
                {
                    global.m_toAddress = earlier;
                    target = LOOK_UP;
                }
                else if ((target = queue(global.m_toAddress, global.m_toClass)) == FAILED)
                {
                    return false;
                }
                if (!pushed(m_globalTargets, target))
                {
                    return false;
                }
            }
            return true;
        }

        /// Places a flat object (see Plan) at the end of the output and follows
        /// its pointers; its bytes are written by writeFlat. Class-typed
        /// pointers are followed here; pointers of no class, and those to an
        /// earlier clone, go through the globals as the object copier's do.
        /// The plan is a copy: queueing may plan new classes and move the plans.
        bool placeFlat(const char* object, const zvClass& klass, const Plan plan, int start)
        {
            for (int i = plan.m_pointerBegin; i < plan.m_pointerEnd; ++i)
            {
                const PointerWord& word = m_planner.pointers()[i];
                const int at = start + word.m_offset;
                void* p;
                std::memcpy(&p, object + word.m_offset, sizeof(p));
                void* earlier = ZV_NULL;
                if (p == ZV_NULL)
                {
                    continue;
                }
                const int globals = m_reloc.m_global.getSize();
                if (word.m_class == ZV_NULL)
                {
                    m_reloc.recordGlobal(at, p, ZV_NULL, 0);
                }
                else if (m_previousCopies != ZV_NULL && m_previousCopies->get(p, &earlier).isSuccess())
                {
                    m_reloc.recordGlobal(at, earlier, ZV_NULL, 0);
                }
                else
                {
                    const AddressTable::Slot* slot = queueSlot(p, word.m_class);
                    if (slot->m_value == FAILED ||
                        !pushed(m_fixups, Fixup{at, slot->m_offset >= 0 ? slot->m_offset : ~slot->m_value}))
                    {
                        return false;
                    }
                    continue;
                }
                // A pointer word left out of the lists would stay zero in the copy.
                if (m_reloc.m_global.getSize() == globals)
                {
                    return false;
                }
            }
            m_flatEnd = start + paddedSize(klass);
            return true;
        }

        static int paddedSize(const zvClass& klass) { return (klass.getObjectSize() + 15) & ~15; }

        /// The bytes of a small flat copy, through its plan's masks.
        static ZV_FORCE_INLINE void writeMasked(char* copy, const char* from, const Plan& plan, const WordMask* masks)
        {
            const WordMask* mask = masks + plan.m_maskBegin;
            const int size = plan.m_size;
            int w = 0;
            for (; w + 8 <= size; w += 8, ++mask)
            {
                zvUint64 v;
                std::memcpy(&v, from + w, 8);
                v = (v & mask->m_keep) | mask->m_fill;
                std::memcpy(copy + w, &v, 8);
            }
            if (w < size)
            {
                // The source ends inside this word.
                zvUint64 v = 0;
                std::memcpy(&v, from + w, size_t(size - w));
                v = (v & mask->m_keep) | mask->m_fill;
                std::memcpy(copy + w, &v, 8);
                w += 8;
                ++mask;
            }
            for (; w < plan.m_padded; w += 8, ++mask)
            {
                std::memcpy(copy + w, &mask->m_fill, 8);
            }
        }

        /// The bytes of a placed flat object; its pointer words stay zero until resolve.
        void writeFlat(char* to, const Entry& entry)
        {
            const Plan& plan = m_planner.plan(entry.m_plan);
            const int size = entry.m_class->getObjectSize();
            char* copy = to + entry.m_offset;
            if (plan.m_maskBegin >= 0)
            {
                writeMasked(copy, static_cast<const char*>(entry.m_object), plan, m_planner.masks());
                return;
            }
            std::memcpy(copy, entry.m_object, size_t(size));
            for (int i = plan.m_zeroBegin; i < plan.m_zeroEnd; ++i)
            {
                std::memset(copy + m_planner.zeros()[i].m_offset, 0, size_t(m_planner.zeros()[i].m_size));
            }
            std::memset(copy + size, 0x7F, size_t(paddedSize(*entry.m_class) - size));
        }

        /// Copies every queued object; false when one cannot be copied. As
        /// long as every object is flat, the output is only counted
        /// (m_flatEnd) and the copies go straight into the block; the first
        /// object that needs the object copier writes the ones before it.
        bool copyAll(const zvVtableClassRegistry* vtableClassRegistry, zvObjectCopier& copier)
        {
            bool deferred = true;
            for (int i = 0; i < m_entries.getSize(); ++i)
            {
                if (deferred)
                {
                    i = copyPlain(i);
                    if (i == m_entries.getSize())
                    {
                        break;
                    }
                }
                // The array may grow while the object is copied.
                Entry* const entries = m_entries.begin();
                const void* object = entries[i].m_object;
                const zvClass* klass = entries[i].m_class;
                const int g = m_reloc.m_global.getSize();
                int planIndex = m_planner.planOf(klass);
                if (planIndex < 0)
                {
                    return false;
                }
                const Plan* plan = &m_planner.plan(planIndex);
                if (plan->m_hasVtable)
                {
                    ZV_ASSERT(0x9A2B381C, vtableClassRegistry != ZV_NULL, "vtableClassRegistry != ZV_NULL");
                    const zvClass* actualKlass = vtableClassRegistry != ZV_NULL
                                                     ? vtableClassRegistry->getClassFromVirtualInstance(object)
                                                     : ZV_NULL;
                    ZV_ASSERT(0x40A12B56, actualKlass != ZV_NULL, "actualKlass != ZV_NULL");
                    if (actualKlass == ZV_NULL)
                    {
                        // Copying with the declared class could cut the object short or misplace members.
                        return false;
                    }
                    klass = actualKlass;
                    planIndex = m_planner.planOf(klass);
                    if (planIndex < 0)
                    {
                        return false;
                    }
                    plan = &m_planner.plan(planIndex);
                }
                if (deferred && !plan->m_flat)
                {
                    deferred = false;
                    if (!materialize(i))
                    {
                        return false;
                    }
                }
                const int start = deferred ? m_flatEnd : m_writer.tell();
                entries[i].m_offset = start;
                entries[i].m_class = klass;
                entries[i].m_plan = planIndex;
                bool copied;
                if (plan->m_flat)
                {
                    copied = placeFlat(static_cast<const char*>(object), *klass, *plan, start);
                    if (copied && !deferred)
                    {
                        copied = m_writer.seek(m_flatEnd, zvStreamWriter::STREAM_SET).isSuccess() &&
                                 m_output.getSize() == m_flatEnd;
                        if (copied)
                        {
                            writeFlat(m_output.begin(), m_entries[i]);
                        }
                    }
                }
                else
                {
                    copied = copier.copyToLayout(object, *klass, &m_writer, *klass, m_reloc).isSuccess();
                }
                if (!copied || (m_reloc.m_global.getSize() != g && !followGlobals(g)))
                {
                    return false;
                }
            }
            m_outputSize = deferred ? m_flatEnd : m_output.getSize();
            m_deferred = deferred;
            // A list that could not grow lost pointers.
            return m_globalTargets.getSize() == m_reloc.m_global.getSize();
        }

        /// Writes the first n entries, all flat and placed, to the output.
        bool materialize(int n)
        {
            if (m_writer.seek(m_flatEnd, zvStreamWriter::STREAM_SET).isFailure() || m_output.getSize() != m_flatEnd)
            {
                return false;
            }
            for (int j = 0; j < n; ++j)
            {
                writeFlat(m_output.begin(), m_entries[j]);
            }
            return true;
        }

        /// Copies the output into the block.
        void fill(char* block)
        {
            if (!m_deferred)
            {
                std::memcpy(block, m_output.begin(), size_t(m_outputSize));
                return;
            }
            // Each object's pointers are written while its bytes are still in
            // cache. The lists are held in locals: every byte written could
            // otherwise be the clone's own fields, read again after each store.
            const Fixup* f = m_fixups.begin();
            const Fixup* const fixupsEnd = m_fixups.end();
            const Entry* const entries = m_entries.begin();
            const int numEntries = m_entries.getSize();
            const Plan* const plans = m_planner.plans();
            const WordMask* const masks = m_planner.masks();
            // The plan of a run of copies of one class, in locals for the same reason.
            int runPlan = -1;
            const WordMask* runMasks = ZV_NULL;
            int fullWords = 0;
            int tailBytes = 0;
            int padWords = 0;
            int padded = 0;
            for (int i = 0; i < numEntries; ++i)
            {
                const Entry& e = entries[i];
                if (e.m_plan != runPlan)
                {
                    const Plan& plan = plans[e.m_plan];
                    runPlan = e.m_plan;
                    runMasks = plan.m_maskBegin >= 0 ? masks + plan.m_maskBegin : ZV_NULL;
                    fullWords = plan.m_size / 8;
                    tailBytes = plan.m_size % 8;
                    padWords = plan.m_padded / 8 - fullWords - (tailBytes != 0 ? 1 : 0);
                    padded = plan.m_padded;
                }
                if (runMasks != ZV_NULL)
                {
                    char* const copy = block + e.m_offset;
                    const char* const from = static_cast<const char*>(e.m_object);
                    const WordMask* mask = runMasks;
                    for (int w = 0; w < fullWords; ++w, ++mask)
                    {
                        zvUint64 v;
                        std::memcpy(&v, from + 8 * w, 8);
                        v = (v & mask->m_keep) | mask->m_fill;
                        std::memcpy(copy + 8 * w, &v, 8);
                    }
                    char* at = copy + 8 * fullWords;
                    if (tailBytes != 0)
                    {
                        // The source ends inside this word.
                        zvUint64 v = 0;
                        std::memcpy(&v, from + 8 * fullWords, size_t(tailBytes));
                        v = (v & mask->m_keep) | mask->m_fill;
                        std::memcpy(at, &v, 8);
                        at += 8;
                        ++mask;
                    }
                    for (int w = 0; w < padWords; ++w, ++mask)
                    {
                        std::memcpy(at + 8 * w, &mask->m_fill, 8);
                    }
                }
                else
                {
                    writeFlat(block, e);
                }
                const int end = e.m_offset + padded;
                for (; f != fixupsEnd && f->m_offset < end; ++f)
                {
                    char* target = block + (f->m_target >= 0 ? f->m_target : entries[~f->m_target].m_offset);
                    std::memcpy(block + f->m_offset, &target, sizeof(target));
                }
            }
            for (; f != fixupsEnd; ++f)
            {
                fixup(block, *f);
            }
            m_fixupsDone = true;
        }

        void fixup(char* block, const Fixup& f) const
        {
            void* target = block + (f.m_target >= 0 ? f.m_target : m_entries[~f.m_target].m_offset);
            std::memcpy(block + f.m_offset, &target, sizeof(target));
        }

        /// Looks up the globals that wait for it and frees the address table, so
        /// the block can take its memory instead of fresh pages.
        void releaseTable()
        {
            for (int j = 0; j < m_globalTargets.getSize(); ++j)
            {
                if (m_globalTargets[j] == LOOK_UP)
                {
                    int entry, offset;
                    const void* address = m_reloc.m_global[j].m_toAddress;
                    m_globalTargets[j] = m_run.find(address, entry, offset) ? entry : m_queued.find(address);
                }
            }
            m_queued.release();
        }

        /// Writes every pointer of the copies in the block.
        void resolve(char* block) const
        {
            for (const zvRelocationInfo::Local& l : m_reloc.m_local)
            {
                void* target = block + l.m_targetOffset;
                std::memcpy(block + l.m_sourceOffset, &target, sizeof(target));
            }
            for (int j = 0; j < m_reloc.m_global.getSize(); ++j)
            {
                const zvRelocationInfo::Global& gl = m_reloc.m_global[j];
                const int entry = m_globalTargets[j];
                void* target = entry >= 0 ? block + m_entries[entry].m_offset : gl.m_toAddress;
                std::memcpy(block + gl.m_sourceOffset, &target, sizeof(target));
            }
            if (!m_fixupsDone)
            {
                for (const Fixup& f : m_fixups)
                {
                    fixup(block, f);
                }
            }
        }

        zvArrayStreamWriter::ByteArray m_output;
        zvArrayStreamWriter m_writer;
        zvRelocationInfo m_reloc;
        zvDeepCopier::CopyMap* m_previousCopies;
        /// Object -> the index of its entry.
        AddressTable m_queued;
        /// Queued objects found without the table (see Run), and the slot queueSlot gives for one.
        Run m_run;
        AddressTable::Slot m_runSlot = {ZV_NULL, 0, -1};
        /// In copy order; an offset of -1 until the object is copied.
        zvArray<Entry> m_entries;
        zvArray<int> m_globalTargets;
        zvArray<Fixup> m_fixups;
        Planner m_planner;
        /// The end of the last flat object placed.
        int m_flatEnd = 0;
        /// The end of the copies queued so far, while m_offsetsKnown.
        int m_queuedEnd = 0;
        /// Every object queued so far is flat and of a class without a vtable.
        bool m_offsetsKnown = true;
        /// The last class sizedAtQueue accepted and the padded size of its copies.
        const zvClass* m_lastSizedClass = ZV_NULL;
        int m_lastSizedPadding = 0;
        int m_outputSize = 0;
        /// Every copy is flat and still to be written.
        bool m_deferred = true;
        /// fill wrote the fixups with the objects.
        bool m_fixupsDone = false;
    };
} // namespace

void* zvDeepCopier::cloneObject(const void* dataIn, const zvClass& klassIn, CopyMap* previousCopies,
                                const zvVtableClassRegistry* vtableClassRegistry,
                                const zvTypeInfoRegistry* typeInfoRegistry, int flags)
{
    ZV_ASSERT(0x67A10C3B, previousCopies == ZV_NULL || previousCopies->hasKey(dataIn) == false,
              "previousCopies == ZV_NULL || previousCopies->hasKey(dataIn) == false");

    zvObjectCopier copier(zvStructureLayout::HostLayoutRules, zvStructureLayout::HostLayoutRules, flags);
    // The last clone on this thread sizes the scratch: repeated copies of like graphs never regrow it.
    static thread_local int s_previousObjects = 0;
    static thread_local int s_previousKeys = 0;
    static thread_local int s_previousFixups = 0;
    Clone clone(previousCopies, flags);
    // A refused reservation only leaves the scratch to grow as it fills.
    if (clone.m_queued.reserve(s_previousKeys))
    {
        if (clone.m_entries.reserve(s_previousObjects).isSuccess())
        {
            clone.m_fixups.reserve(s_previousFixups);
        }
    }
    if (clone.queue(dataIn, &klassIn) == Clone::FAILED || !clone.copyAll(vtableClassRegistry, copier))
    {
        return ZV_NULL;
    }
    const zvArray<Entry>& entries = clone.m_entries;
    const int outputSize = clone.m_outputSize;
    if (outputSize == 0)
    {
        return ZV_NULL;
    }
    s_previousObjects = entries.getSize();
    s_previousKeys = clone.m_queued.getSize();
    s_previousFixups = clone.m_fixups.getSize();
    ZV_ASSERT(0x5E749EA1, (outputSize & 3) == 0, "Unaligned deepcopy buffer");
    clone.releaseTable();
    const int numPairs = typeInfoRegistry != ZV_NULL ? entries.getSize() : 0;
    const int blockSize = outputSize + numPairs * int(sizeof(FinishPair)) + 4;
    char* block = static_cast<char*>(zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), blockSize));
    if (block == ZV_NULL)
    {
        return ZV_NULL;
    }
    clone.fill(block);
    clone.resolve(block);
    if (previousCopies != ZV_NULL)
    {
        for (const Entry& e : entries)
        {
            previousCopies->insert(e.m_object, block + e.m_offset);
        }
    }
    char* trailer = block + outputSize;
    if (typeInfoRegistry != ZV_NULL)
    {
        for (int i = 0; i < entries.getSize(); ++i)
        {
            void* obj = block + entries[i].m_offset;
            const FinishPair pair{typeInfoRegistry->finishLoadedObject(obj, entries[i].m_class->getName()), obj};
            std::memcpy(trailer + i * int(sizeof(FinishPair)), &pair, sizeof(pair));
        }
        for (const Entry& e : entries)
        {
            const zvVariant* attr = e.m_class->getAttribute("zv.PostFinish");
            if (attr == ZV_NULL)
            {
                continue;
            }
            ZV_ASSERT(0x22440204, attr->m_class == &zvPostFinishAttributeClass,
                      "Object does not have PostFinish attribute");
            if (attr->m_class == &zvPostFinishAttributeClass && attr->m_object != ZV_NULL)
            {
                const zvPostFinishAttribute* pf = static_cast<const zvPostFinishAttribute*>(attr->m_object);
                if (pf->m_postFinishFunction != ZV_NULL)
                {
                    reinterpret_cast<PostFinishFunction>(pf->m_postFinishFunction)(block + e.m_offset);
                }
            }
        }
    }
    const zvInt32 count = numPairs;
    std::memcpy(trailer + numPairs * int(sizeof(FinishPair)), &count, sizeof(count));
    return block;
}

zvResult zvDeepCopier::freeClone(void* block)
{
    if (block == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    char* bytes = static_cast<char*>(block);
    const int size = zvMemoryRouter::getEasyAllocSize(heap, block);
    zvInt32 n;
    std::memcpy(&n, bytes + size - 4, sizeof(n));
    const char* pairs = bytes + size - 4 - n * int(sizeof(FinishPair));
    for (int i = 0; i < n; ++i)
    {
        FinishPair pair;
        std::memcpy(&pair, pairs + i * int(sizeof(FinishPair)), sizeof(pair));
        if (pair.m_typeInfo != ZV_NULL)
        {
            pair.m_typeInfo->cleanupLoadedObject(pair.m_object);
        }
    }
    zvMemoryRouter::easyFree(heap, block);
    return ZV_SUCCESS;
}
