#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtilsInternal.h>

#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace
{
    typedef zvNativePackfileUtils::BufferHeader BufferHeader;
    typedef zvNativePackfileUtils::TrackedObject TrackedObject;

    const int LOCAL_ENTRY = 8;
    const int GLOBAL_ENTRY = 12;
    const int VIRTUAL_ENTRY = 12;

    ZV_FORCE_INLINE zvInt32 readInt(const char* p)
    {
        zvInt32 v;
        std::memcpy(&v, p, 4);
        return v;
    }

    ZV_FORCE_INLINE void setError(const char** errorOut, const char* text)
    {
        if (errorOut != ZV_NULL)
        {
            *errorOut = text;
        }
    }

    const zvTypeInfoRegistry* typeRegistryOr(const zvTypeInfoRegistry* registry)
    {
        if (registry != ZV_NULL)
        {
            return registry;
        }
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        return builtin ? builtin->getTypeInfoRegistry() : zvTypeInfoRegistry::getInstancePtr();
    }

    const zvClassNameRegistry* builtinClasses()
    {
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        return builtin ? builtin->getClassNameRegistry() : ZV_NULL;
    }

    const zvPackfileSectionHeader& section(const zvPackfileHeader& h, int i)
    {
        return *h.getSectionHeader(i);
    }

    const char* sectionData(const char* base, const zvPackfileSectionHeader& s)
    {
        return base + s.m_absoluteDataStart;
    }

    ZV_FORCE_INLINE bool slotInside(zvInt64 src, int dataSize)
    {
        return src >= 0 && (src & (zvInt64(sizeof(void*)) - 1)) == 0 && src + zvInt64(sizeof(void*)) <= dataSize;
    }

    /// The section layout: the header, the section headers inside the buffer,
    /// the sections in order behind them, the contents inside its section.
    /// Null when the file may be walked further.
    const char* checkLayout(const char* base, zvInt64 size)
    {
        const char* err = ZV_NULL;
        if (size < zvInt64(sizeof(zvPackfileHeader)))
        {
            return "Packfile is too small";
        }
        if (zvNativePackfileUtils::validatePackfileHeader(base, &err) != ZV_SUCCESS)
        {
            return err;
        }
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        if (h.m_fileVersion != zvPackfileHeader::CURRENT_FILE_VERSION)
        {
            return "Packfile file version is not supported";
        }
        const int n = h.m_numSections;
        if (n < 0 || 64 + zvInt64(h.getPredicateAreaSize()) + 64 * zvInt64(n) > size ||
            (h.getPredicateAreaSize() & 15) != 0)
        {
            return "Packfile section headers lie outside the buffer";
        }
        zvInt64 sectionsEnd = 64 + zvInt64(h.getPredicateAreaSize()) + 64 * zvInt64(n);
        for (int i = 0; i < n; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            const zvInt32* offsets = &s.m_absoluteDataStart;
            for (int k = 0; k < 7; ++k)
            {
                if ((offsets[k] & 15) != 0)
                {
                    return "Packfile section offsets are not 16 byte aligned";
                }
            }
            if (s.m_absoluteDataStart < 0 || !s.offsetsAreOrdered(size - s.m_absoluteDataStart))
            {
                return "Packfile section lies outside the buffer";
            }
            // Sections follow the headers and each other: a fixup of one must
            // not write into the headers or another section's tables.
            if (s.m_absoluteDataStart < sectionsEnd)
            {
                return "Packfile sections overlap";
            }
            sectionsEnd = zvInt64(s.m_absoluteDataStart) + s.m_endOffset;
        }
        if (h.m_contentsSectionIndex < 0 || h.m_contentsSectionIndex >= n ||
            !slotInside(h.m_contentsSectionOffset, section(h, h.m_contentsSectionIndex).getDataSize()))
        {
            return "Contents section not found";
        }
        return ZV_NULL;
    }

    /// Each section's data and its size, taken from the headers once: the
    /// passes resolve a section index per entry.
    struct Sections
    {
        Sections() = default;
        Sections(char* base, const zvPackfileHeader& h, int n) { m_outOfMemory = !set(base, h, n); }

        /// False when a block was refused.
        bool set(char* base, const zvPackfileHeader& h, int n)
        {
            m_start.setSize(n);
            m_size.setSize(n);
            if (m_start.getSize() != n || m_size.getSize() != n)
            {
                return false;
            }
            for (int i = 0; i < n; ++i)
            {
                m_start[i] = base + section(h, i).m_absoluteDataStart;
                m_size[i] = section(h, i).getDataSize();
            }
            return true;
        }

        bool m_outOfMemory = false;
        zvArray<char*> m_start;
        zvArray<int> m_size;
    };

    /// What was made of the class names met last, by the name's address: a file holding objects of several
    /// classes in turn names a class anew at almost every object, and a look-up by name (hashing the string,
    /// working out a class's signature) for each cost many times the object's own load. The names lie where
    /// the load writes nothing, so an address keeps its string. A fixed table, nothing allocated: a name whose
    /// place another took is looked up again.
    template <typename Value> struct NameCache
    {
        enum
        {
            SIZE = 64
        };
        struct Slot
        {
            const char* m_name = ZV_NULL;
            Value m_value{};
        };

        /// The value kept for 'name', or null.
        ZV_FORCE_INLINE const Value* find(const char* name) const
        {
            const Slot& s = m_slots[indexOf(name)];
            return s.m_name == name ? &s.m_value : ZV_NULL;
        }
        void keep(const char* name, const Value& value) { m_slots[indexOf(name)] = Slot{name, value}; }
        void clear()
        {
            for (Slot& s : m_slots)
            {
                s = Slot();
            }
        }

        static ZV_FORCE_INLINE int indexOf(const char* name)
        {
            return int((zvUint64(zvUlong(name)) * 0x9E3779B97F4A7C15ull) >> 58);
        }

        Slot m_slots[SIZE];
    };

    const char* const OUT_OF_MEMORY = "Out of memory loading the packfile";

    /// A section's data copied into the output buffer of a load a stretch at a time, just ahead of the slots
    /// the patching writes there: the patches then land on lines the copy has just brought into the cache,
    /// where a copy of the whole data first had every line read again for its patches. Every slot is copied
    /// before it is patched, and nothing is copied twice, so the bytes are those of a copy made first.
    struct CopyFront
    {
        enum
        {
            /// Bytes copied at a time: a stretch stays in the cache until the patches reach it.
            STRETCH = 64 * 1024
        };

        /// Copies the data up to 'end' at least (a stretch boundary, or the end of the data).
        ZV_FORCE_INLINE void reach(zvInt64 end)
        {
            if (end > m_copied)
            {
                copyTo(end);
            }
        }

        ZV_NEVER_INLINE void copyTo(zvInt64 end)
        {
            const zvInt64 to = zvMin2(m_size, (end + (STRETCH - 1)) & ~zvInt64(STRETCH - 1));
            if (to > m_copied)
            {
                std::memcpy(m_to + m_copied, m_from + m_copied, size_t(to - m_copied));
                m_copied = to;
            }
        }

        const char* m_from = ZV_NULL;
        char* m_to = ZV_NULL;
        zvInt64 m_size = 0;
        zvInt64 m_copied = 0;
    };

    /// The patching of a load in place: the data is where it is patched.
    struct NoCopy
    {
        ZV_FORCE_INLINE void reach(zvInt64) {}
    };

    const char* const ALREADY_PATCHED =
        "Pointer has already been patched. Corrupt file or loadInPlace called multiple times?";

    ZV_FORCE_INLINE bool slotHoldsZero(const char* slot)
    {
        void* word;
        std::memcpy(&word, slot, sizeof(word));
        return word == ZV_NULL;
    }

    /// The local fixups of one section, entries read from 'table', slots in
    /// 'data': each slot inside the data and holding zero, each target inside
    /// the data. With Write the slots are patched as they are checked. Gives
    /// the table bytes before the first failing entry (all when none fails,
    /// *err untouched).
    template <bool Write, typename Copy = NoCopy>
    int localPass(const char* table, int tableSize, char* data, int dataSize, const char** err, Copy&& copy = Copy())
    {
        int e = 0;
        for (; e + LOCAL_ENTRY <= tableSize; e += LOCAL_ENTRY)
        {
            const zvInt32 src = readInt(table + e);
            if (src == -1)
            {
                continue;
            }
            const zvInt32 dst = readInt(table + e + 4);
            if (!slotInside(src, dataSize) || zvUint32(dst) >= zvUint32(dataSize))
            {
                *err = "Packfile local fixup lies outside its section";
                break;
            }
            copy.reach(zvInt64(src) + 8);
            if (!slotHoldsZero(data + src))
            {
                *err = ALREADY_PATCHED;
                break;
            }
            if (Write)
            {
                void* target = data + dst;
                std::memcpy(data + src, &target, sizeof(target));
            }
        }
        return e;
    }

    /// Every slot offset inside a section of 'dataSize' bytes on the pointer grid, rotated right by the grid's
    /// three bits, lies below this; any other offset, padding among them, rotates its low bits to the top.
    ZV_FORCE_INLINE zvUint32 slotRotatedLimit(int dataSize)
    {
        static_assert(sizeof(void*) == 8, "slots are on an 8-byte grid");
        return dataSize >= 8 ? (zvUint32(dataSize - 8) >> 3) + 1 : 0;
    }

    /// One global fixup entry the quick test in globalPass did not pass: padding, a null target, or a refusal
    /// (false, *err set) in the order of the checks.
    template <bool Write, typename Copy>
    ZV_NEVER_INLINE bool globalEntry(const char* entry, char* data, int dataSize, const Sections& to, const char** err,
                                     Copy& copy)
    {
        const zvInt32 src = readInt(entry);
        if (src == -1)
        {
            return true;
        }
        const zvInt32 dstSection = readInt(entry + 4);
        const zvInt32 dstOffset = readInt(entry + 8);
        if (!slotInside(src, dataSize) || zvUint32(dstSection) >= zvUint32(to.m_size.getSize()))
        {
            *err = "Packfile global fixup lies outside its section";
            return false;
        }
        const int targetSize = to.m_size[dstSection];
        if (targetSize != 0 && zvUint32(dstOffset) >= zvUint32(targetSize))
        {
            *err = "Packfile global fixup target lies outside its section";
            return false;
        }
        // Every slot a fixup names holds zero in a file: a refused load can then give it back zeroed.
        copy.reach(zvInt64(src) + 8);
        if (!slotHoldsZero(data + src))
        {
            *err = ALREADY_PATCHED;
            return false;
        }
        if (Write)
        {
            char* const target = targetSize != 0 ? to.m_start[dstSection] + dstOffset : ZV_NULL;
            std::memcpy(data + src, &target, sizeof(target));
        }
        return true;
    }

    /// The global fixups of one section, as localPass; targets resolve in 'to'. Each entry takes one quick
    /// test per field, on unsigned and rotated values; what fails it goes through globalEntry's checks.
    template <bool Write, typename Copy = NoCopy>
    int globalPass(const char* table, int tableSize, char* data, int dataSize, const Sections& to, const char** err,
                   Copy&& copy = Copy())
    {
        // Held in locals: the slot writes may alias anything reached through 'to'.
        const zvUint32 n = zvUint32(to.m_size.getSize());
        char* const* const starts = to.m_start.begin();
        const int* const sizes = to.m_size.begin();
        const zvUint32 slotLimit = slotRotatedLimit(dataSize);
        int e = 0;
        for (; e + GLOBAL_ENTRY <= tableSize; e += GLOBAL_ENTRY)
        {
            const zvInt32 src = readInt(table + e);
            const zvInt32 dstSection = readInt(table + e + 4);
            const zvInt32 dstOffset = readInt(table + e + 8);
            if (std::rotr(zvUint32(src), 3) < slotLimit && zvUint32(dstSection) < n &&
                zvUint32(dstOffset) < zvUint32(sizes[dstSection]) && (copy.reach(zvInt64(src) + 8), true) &&
                slotHoldsZero(data + src))
            {
                if (Write)
                {
                    char* const target = starts[dstSection] + dstOffset;
                    std::memcpy(data + src, &target, sizeof(target));
                }
            }
            else if (!globalEntry<Write>(table + e, data, dataSize, to, err, copy))
            {
                break;
            }
        }
        return e;
    }

    /// Zeroes the slots named by the first 'bytes' of a fixup table: every
    /// slot a pass wrote held zero before.
    void clearSlots(const char* table, int bytes, int entrySize, char* data)
    {
        for (int e = 0; e + entrySize <= bytes; e += entrySize)
        {
            const zvInt32 src = readInt(table + e);
            if (src != -1)
            {
                std::memset(data + src, 0, sizeof(void*));
            }
        }
    }

    /// True when a table of 'size' bytes at 'table' holds an entry that is not padding.
    bool anyEntry(const char* table, int size, int entrySize)
    {
        for (int e = 0; e + entrySize <= size; e += entrySize)
        {
            if (readInt(table + e) != -1)
            {
                return true;
            }
        }
        return false;
    }

    /// True when a load writes into section i: a local or global fixup patches one of its slots, or it holds
    /// objects that finishing constructs and clears.
    bool loadWritesInto(const char* base, const zvPackfileHeader& h, int i)
    {
        const zvPackfileSectionHeader& s = section(h, i);
        const char* data = sectionData(base, s);
        return anyEntry(data + s.m_localFixupsOffset, s.getLocalSize(), LOCAL_ENTRY) ||
               anyEntry(data + s.m_globalFixupsOffset, s.getGlobalSize(), GLOBAL_ENTRY) ||
               anyEntry(data + s.m_virtualFixupsOffset, s.getFinishSize(), VIRTUAL_ENTRY);
    }

    bool exportsAndImportsHold(const char* base, const zvPackfileSectionHeader& s)
    {
        zvArray<zvResource::Export> exps;
        zvArray<zvResource::Import> imps;
        char* mutableData = const_cast<char*>(sectionData(base, s));
        return s.getExports(mutableData, exps) == ZV_SUCCESS && s.getImports(mutableData, imps) == ZV_SUCCESS;
    }

    /// The finish table of section i: every object starting inside the data
    /// and, by its type info's size, ending inside it; every class name a
    /// terminated string inside a section the load does not write, as the
    /// finishing pass reads it again after patching and finishing earlier
    /// objects. Then the export and import
    /// tables. Null when they hold. 'classes' looks up each class when the
    /// name changes and is told the count of its entries (see TypeLookUp).
    template <typename Classes>
    const char* checkFinishes(const char* base, const zvPackfileHeader& h, int i, Classes& classes)
    {
        const int n = h.m_numSections;
        const zvPackfileSectionHeader& s = section(h, i);
        const char* data = sectionData(base, s);
        const int dataSize = s.getDataSize();
        zvInt32 lastNameSection = -1;
        zvInt32 lastNameOffset = -1;
        const zvTypeInfo* lastInfo = ZV_NULL;
        // Names usually share one section: it is looked at once.
        zvInt32 checkedNameSection = -1;
        // The names whose checks held, by address, for files naming classes in turn.
        NameCache<bool> checkedNames;
        // In locals: the look-ups' writes may alias the header.
        const char* const table = data + s.m_virtualFixupsOffset;
        const int tableSize = s.getFinishSize();
        // The entries of the class looked up last, told once the class changes: a count through the
        // look-ups for every entry would have each wait on the one before. Counted by the name's own
        // look-up's answer, as the name before is taken back without one.
        int ofLastClass = 0;
        bool lastCounts = false;
        // The name before the last one, its checks held, for files naming two classes in turn.
        zvInt32 nameSectionBefore = -1;
        zvInt32 nameOffsetBefore = -1;
        const zvTypeInfo* infoBefore = ZV_NULL;
        bool countsBefore = false;
        for (int e = 0; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
        {
            const char* entry = table + e;
            const zvInt32 src = readInt(entry);
            const zvInt32 nameSection = readInt(entry + 4);
            const zvInt32 nameOffset = readInt(entry + 8);
            if (src == -1)
            {
                continue;
            }
            if (src < 0 || (src & 15) != 0 || src >= dataSize || nameSection < 0 || nameSection >= n)
            {
                return "Packfile virtual fixup lies outside its section";
            }
            if ((nameSection != lastNameSection || nameOffset != lastNameOffset) && nameSection == nameSectionBefore &&
                nameOffset == nameOffsetBefore)
            {
                classes.addCounted(lastCounts ? ofLastClass : 0);
                ofLastClass = 0;
                std::swap(lastNameSection, nameSectionBefore);
                std::swap(lastNameOffset, nameOffsetBefore);
                std::swap(lastInfo, infoBefore);
                std::swap(lastCounts, countsBefore);
            }
            // Entries of one class name the same string; it was checked already.
            else if (nameSection != lastNameSection || nameOffset != lastNameOffset)
            {
                const zvPackfileSectionHeader& ns = section(h, nameSection);
                const int nameDataSize = ns.getDataSize();
                if (nameOffset < 0 || nameOffset >= nameDataSize)
                {
                    return "Packfile class name lies outside its section";
                }
                // A name whose checks held before: the sections lie apart, so its address tells its place.
                const char* const name = sectionData(base, ns) + nameOffset;
                if (checkedNames.find(name) == ZV_NULL)
                {
                    if (std::memchr(name, 0, size_t(nameDataSize - nameOffset)) == ZV_NULL)
                    {
                        return "Packfile class name lies outside its section";
                    }
                    if (nameSection != checkedNameSection)
                    {
                        if (loadWritesInto(base, h, nameSection))
                        {
                            return "Packfile class name lies in a section the load writes";
                        }
                        checkedNameSection = nameSection;
                    }
                    checkedNames.keep(name, true);
                }
                classes.addCounted(lastCounts ? ofLastClass : 0);
                ofLastClass = 0;
                nameSectionBefore = lastNameSection;
                nameOffsetBefore = lastNameOffset;
                infoBefore = lastInfo;
                countsBefore = lastCounts;
                lastNameSection = nameSection;
                lastNameOffset = nameOffset;
                lastInfo = classes.lookUp(name);
                lastCounts = classes.lastCounts();
            }
            ++ofLastClass;
            if (lastInfo != ZV_NULL && zvInt64(src) + lastInfo->getSize() > dataSize)
            {
                return "Packfile object overruns its section";
            }
            // The entries after it naming the class the same way need only their place checked: on the grid,
            // at least 0 and, by the size, ending inside the data, in one unsigned test. Padding and anything
            // else that fails it leave the run for the checks above.
            const zvInt64 lastPlace =
                zvInt64(dataSize) - std::max<zvInt64>(lastInfo != ZV_NULL ? lastInfo->getSize() : 1, 1);
            if (lastPlace >= 0)
            {
                const zvUint32 lastStart = zvUint32(lastPlace);
                int next = e + VIRTUAL_ENTRY;
                for (; next + VIRTUAL_ENTRY <= tableSize; next += VIRTUAL_ENTRY)
                {
                    const zvInt32 at = readInt(table + next);
                    if ((at & 15) != 0 || zvUint32(at) > lastStart || readInt(table + next + 4) != nameSection ||
                        readInt(table + next + 8) != nameOffset)
                    {
                        break;
                    }
                    ++ofLastClass;
                }
                e = next - VIRTUAL_ENTRY;
            }
        }
        classes.addCounted(lastCounts ? ofLastClass : 0);
        return exportsAndImportsHold(base, s) ? ZV_NULL : "Packfile export or import table is corrupt";
    }

    /// The type info of each class the finish tables name, kept by the name's address (see NameCache).
    struct TypeLookUp
    {
        const zvTypeInfo* lookUp(const char* className)
        {
            if (m_types == ZV_NULL)
            {
                return ZV_NULL;
            }
            if (const zvTypeInfo* const* known = m_known.find(className))
            {
                return *known;
            }
            const zvTypeInfo* info = m_types->getTypeInfo(className);
            m_known.keep(className, info);
            return info;
        }
        /// Whether the entries of the class looked up last are counted, and a count of such entries.
        bool lastCounts() const { return false; }
        void addCounted(int) const {}

        const zvTypeInfoRegistry* m_types;
        NameCache<const zvTypeInfo*> m_known = {};
    };

    /// The look-ups of the load and of the verifying pass in one walk of the finish tables. An object must
    /// fit its section by either's size.
    template <typename Load> struct BothLookUps
    {
        const zvTypeInfo* lookUp(const char* className)
        {
            const zvTypeInfo* a = m_load.lookUp(className);
            const zvTypeInfo* b = m_verify.lookUp(className);
            return a == ZV_NULL || (b != ZV_NULL && b->getSize() > a->getSize()) ? b : a;
        }
        bool lastCounts() const { return m_load.lastCounts(); }
        void addCounted(int entries) { m_load.addCounted(entries); }

        Load& m_load;
        TypeLookUp m_verify;
    };

    /// What must hold before a loader writes: the layout and the finish tables.
    /// The pointer slots are checked as they are patched.
    template <typename Classes> const char* checkBeforePatching(const char* base, zvInt64 size, Classes&& classes)
    {
        const char* err = checkLayout(base, size);
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        for (int i = 0; err == ZV_NULL && i < h.m_numSections; ++i)
        {
            err = checkFinishes(base, h, i, classes);
        }
        return err;
    }

    /// Every offset the loaders follow, checked against the packfile's bytes
    /// before anything is written. Null when the file may be loaded.
    const char* checkPackfile(const char* constBase, zvInt64 size, const zvTypeInfoRegistry* registry)
    {
        if (const char* err = checkLayout(constBase, size))
        {
            return err;
        }
        // Only read: the passes write nothing without Write.
        char* base = const_cast<char*>(constBase);
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        const Sections sections(base, h, h.m_numSections);
        TypeLookUp types{typeRegistryOr(registry)};
        const char* err = sections.m_outOfMemory ? OUT_OF_MEMORY : ZV_NULL;
        for (int i = 0; i < h.m_numSections && err == ZV_NULL; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            char* data = sections.m_start[i];
            localPass<false>(data + s.m_localFixupsOffset, s.getLocalSize(), data, s.getDataSize(), &err);
            if (err == ZV_NULL)
            {
                globalPass<false>(data + s.m_globalFixupsOffset, s.getGlobalSize(), data, s.getDataSize(), sections,
                                  &err);
            }
            if (err == ZV_NULL)
            {
                err = checkFinishes(base, h, i, types);
            }
        }
        return err;
    }
    struct PostFinish
    {
        void* m_object;
        const zvClass* m_class;
    };

    struct Range
    {
        zvInt64 m_offset;
        zvInt64 m_size;
    };

    /// The members the class keeps out of files, in the object and the structs it holds by value: a file must not
    /// hand a loaded object a reference count or a size to free, nor state its owner keeps itself.
    /// False when the list could not grow.
    bool collectIgnoredMembers(const zvClass& klass, zvInt64 base, int depth, zvArray<Range>& out)
    {
        for (int i = 0; i < klass.getNumMembers(); ++i)
        {
            const zvClassMember& m = klass.getMember(i);
            if ((m.getFlags() & zvClassMember::SERIALIZE_IGNORED) != 0)
            {
                if (out.reserve(out.getSize() + 1).isFailure())
                {
                    return false;
                }
                out.pushBackUnchecked({base + m.getOffset(), m.getSizeInBytes()});
            }
            else if (m.getType() == zvClassMember::TYPE_STRUCT && m.hasClass() && depth < 16)
            {
                const zvClass& inner = m.getStructClass();
                const int count = m.getCstyleArraySize() > 0 ? m.getCstyleArraySize() : 1;
                for (int e = 0; e < count; ++e)
                {
                    if (!collectIgnoredMembers(inner, base + m.getOffset() + zvInt64(e) * inner.getObjectSize(),
                                               depth + 1, out))
                    {
                        return false;
                    }
                }
            }
        }
        return true;
    }

    /// Finishes objects one by one; objects of one class usually follow each
    /// other, so the last class's look-ups, and the members it clears, are kept.
    struct Finisher
    {
        explicit Finisher(const zvTypeInfoRegistry* types) : m_types(types) {}

        /// Null (with a warning) for a class without type info. Inline, the
        /// class's look-ups and the warning apart: it runs once per object.
        ZV_FORCE_INLINE const zvTypeInfo* finish(void* object, const char* className)
        {
            lookUpOnChange(className);
            // An object left unfinished is cleared too: the finished ones holding it give it back on unloading.
            for (int i = 0; i < m_ignored.getSize(); ++i)
            {
                std::memset(static_cast<char*>(object) + m_ignored[i].m_offset, 0, std::size_t(m_ignored[i].m_size));
            }
            if (m_info == ZV_NULL)
            {
                warnNoTypeInfo(className);
                return ZV_NULL;
            }
            // Straight through the class's own finish function, the type info's two calls around it apart,
            // unless a memory tracker is told of each object.
            if (m_tracked)
            {
                m_info->finishLoadedObject(object, m_finishFlag);
            }
            else if (m_finishFunction != ZV_NULL)
            {
                m_finishFunction(object, m_finishFlag);
            }
            if (m_postFinishClass != ZV_NULL)
            {
                // Room was made by reserve. Names lie where the load writes nothing, so only a finish hook
                // writing through a pointer into a name could meet a post-finish class the check did not count.
                if (m_postFinish.getSize() < m_postFinish.getCapacity())
                {
                    m_postFinish.pushBackUnchecked({object, m_postFinishClass});
                }
                else
                {
                    m_postFinish.pushBack({object, m_postFinishClass});
                }
            }
            return m_info;
        }

        /// The check of the finish tables looks up every class they name through these, so that reserve
        /// can make room for the largest list of ignored members and for every post-finish object: finishing,
        /// which cannot be undone, never needs a block.
        const zvTypeInfo* lookUp(const char* className)
        {
            if (!takeResolved(className))
            {
                lookUpClass(className);
            }
            return m_info;
        }
        /// Whether the entries of the class looked up last are counted for the room reserve makes: those of
        /// a post-finish class. addCounted is told a count of such entries.
        bool lastCounts() const { return m_postFinishClass != ZV_NULL; }
        void addCounted(int entries) { m_numPostFinish += entries; }

        /// True when finishing an object of the class looked up last is its finish function alone: no member
        /// to clear, no post-finish call, no tracker to tell.
        bool finishesPlainly() const
        {
            return m_info != ZV_NULL && m_ignored.isEmpty() && m_postFinishClass == ZV_NULL && !m_tracked;
        }

        /// After the finish tables were checked through this. False when a block was refused.
        bool reserve()
        {
            // The finishing pass looks its first class up again.
            m_lastName = ZV_NULL;
            return !m_outOfMemory && m_postFinish.reserveExactly(m_numPostFinish).isSuccess();
        }

        ZV_FORCE_INLINE void lookUpOnChange(const char* className)
        {
            if (m_lastName != className && !takeResolved(className) &&
                (m_lastName == ZV_NULL || std::strcmp(m_lastName, className) != 0))
            {
                lookUpClass(className);
            }
        }

        ZV_NEVER_INLINE static void warnNoTypeInfo(const char* className)
        {
            ZV_WARN(0x6281A9B2, "No type info registered for class " << className);
        }

        /// The class of a name met before made the one looked up last, as lookUpClass would; false when the
        /// name is not held.
        ZV_FORCE_INLINE bool takeResolved(const char* className)
        {
            const Resolved* r = m_resolved.find(className);
            if (r == ZV_NULL)
            {
                return false;
            }
            m_lastName = className;
            m_tracked = zvMemoryTracker::getInstancePtr() != ZV_NULL;
            m_info = r->m_info;
            m_finishFunction = r->m_finishFunction;
            m_postFinishClass = r->m_postFinishClass;
            m_ignored.clear();
            // Gathered again from the record, which asks no registry; mostly there are none.
            if (r->m_anyIgnored && !collectIgnoredMembers(*r->m_class, 0, 0, m_ignored))
            {
                m_outOfMemory = true;
            }
            return true;
        }

        ZV_NEVER_INLINE void lookUpClass(const char* className)
        {
            m_lastName = className;
            m_tracked = zvMemoryTracker::getInstancePtr() != ZV_NULL;
            m_ignored.clear();
            m_info = m_types ? m_types->getTypeInfo(className) : ZV_NULL;
            m_finishFunction = m_info ? m_info->m_finishLoadedObjectFunction : ZV_NULL;
            const zvClassNameRegistry* classes = builtinClasses();
            const zvClass* klass =
                classes ? classes->getClassByName(m_info ? m_info->getTypeName() : className) : ZV_NULL;
            m_postFinishClass = m_info && klass != ZV_NULL && hasPostFinishAttribute(*klass) ? klass : ZV_NULL;
            if (klass != ZV_NULL && !collectIgnoredMembers(*klass, 0, 0, m_ignored))
            {
                m_outOfMemory = true;
                return;
            }
            m_resolved.keep(className,
                            Resolved{m_info, m_finishFunction, m_postFinishClass, klass, !m_ignored.isEmpty()});
        }

        /// What lookUpClass found for a class name.
        struct Resolved
        {
            const zvTypeInfo* m_info;
            zvTypeInfo::FinishLoadedObjectFunction m_finishFunction;
            const zvClass* m_postFinishClass;
            const zvClass* m_class;
            bool m_anyIgnored;
        };

        const zvTypeInfoRegistry* m_types;
        const int m_finishFlag = m_types ? m_types->getFinishFlag() : 0;
        const char* m_lastName = ZV_NULL;
        const zvTypeInfo* m_info = ZV_NULL;
        zvTypeInfo::FinishLoadedObjectFunction m_finishFunction = ZV_NULL;
        bool m_tracked = false;
        const zvClass* m_postFinishClass = ZV_NULL;
        bool m_outOfMemory = false;
        int m_numPostFinish = 0;
        zvArray<Range> m_ignored;
        zvArray<PostFinish> m_postFinish;
        NameCache<Resolved> m_resolved;
    };

    void runPostFinish(const zvArray<PostFinish>& postFinish)
    {
        for (int i = 0; i < postFinish.getSize(); ++i)
        {
            const zvPostFinishFunction f = getPostFinishFunction(*postFinish[i].m_class);
            ZV_ASSERT(0x4B7A0C60, f != ZV_NULL, "Object does not have PostFinish attribute");
            if (f != ZV_NULL)
            {
                f(postFinish[i].m_object);
            }
        }
    }

    int requiredSize(const zvPackfileHeader& h)
    {
        zvInt64 total = zvInt64(sizeof(BufferHeader));
        for (int i = 0; i < h.m_numSections; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            total += zvInt64(s.getDataSize()) + s.getExportsSize() + s.getImportsSize() + 64;
            total += zvInt64(s.getFinishSize() / VIRTUAL_ENTRY) * zvInt64(sizeof(TrackedObject));
        }
        return total > 0x7FFFFFF0 ? -1 : int(total);
    }

    /// An unloaded object's cleanup: straight through its class's own function, the type info's call around
    /// it apart, unless a memory tracker is told of each object.
    ZV_FORCE_INLINE void cleanUp(const zvTypeInfo* info, void* object)
    {
        if (zvMemoryTracker::getInstancePtr() != ZV_NULL)
        {
            info->cleanupLoadedObject(object);
        }
        else if (info->m_cleanupLoadedObjectFunction != ZV_NULL)
        {
            info->m_cleanupLoadedObjectFunction(object);
        }
    }

    std::atomic<bool> s_metaDataWarned{false};
} // namespace

zvResult zvNativePackfileUtils::validatePackfileHeader(const void* packfile, const char** errorOut)
{
    const char* err = ZV_NULL;
    // Fields are read from a copy: the source's alignment is only checked in its place in the table below.
    zvPackfileHeader copy;
    if (packfile != ZV_NULL)
        std::memcpy(static_cast<void*>(&copy), packfile, sizeof(copy));
    const zvPackfileHeader* h = packfile != ZV_NULL ? &copy : ZV_NULL;
    const zvStructureLayout::LayoutRules& host = zvStructureLayout::HostLayoutRules;
    if (h == ZV_NULL)
    {
        err = "Pointer is null";
    }
    else if (zvUint32(h->m_magic[0]) != zvPackfileHeader::MAGIC0 || zvUint32(h->m_magic[1]) != zvPackfileHeader::MAGIC1)
    {
        err = "Missing packfile magic header. Is this from a binary file?";
    }
    else if (h->m_layoutRules[0] != host.m_bytesInPointer)
    {
        err = "Trying to process a binary file with a different pointer size than this platform.";
    }
    else if (h->m_layoutRules[1] != host.m_littleEndian)
    {
        err = "Trying to process a binary file with a different endian than this platform.";
    }
    else if (h->m_layoutRules[2] != host.m_reusePaddingOptimization)
    {
        err = "Trying to process a binary file with a different padding optimization than this platform.";
    }
    else if (h->m_layoutRules[3] != host.m_emptyBaseClassOptimization)
    {
        err = "Trying to process a binary file with a different empty base class optimization than this platform.";
    }
    else if ((zvUlong(packfile) & 3) != 0)
    {
        err = "Packfile data source needs to be 4 byte aligned";
    }
    else if (zvUint8(h->m_contentsVersion[0]) == 0xFF && zvUint8(h->m_contentsVersion[1]) == 0xFF &&
             zvUint8(h->m_contentsVersion[2]) == 0xFF && zvUint8(h->m_contentsVersion[3]) == 0xFF)
    {
        err = "Packfile file format is too old";
    }
    else if (strncmp(h->m_contentsVersion, zvVersionUtil::getCurrentVersion(), sizeof(h->m_contentsVersion)) != 0)
    {
        err = "Packfile contents are not up to date";
    }
    setError(errorOut, err);
    return err == ZV_NULL ? ZV_SUCCESS : ZV_FAILURE;
}

namespace
{
    typedef zvClassMember M;

    /// The entry checks of checkFinishes, with its class look-ups and counts, made entry by entry by the
    /// verifying walk's own sweep of the finish tables instead of a sweep of their own. It tells only whether
    /// every entry holds: a refusal is looked for again by the checks in their order, for its text.
    struct FinishCheck
    {
        FinishCheck(const char* base, Finisher& finisher)
            : m_base(base), m_header(*reinterpret_cast<const zvPackfileHeader*>(base)),
              m_lookUps{finisher, {typeRegistryOr(ZV_NULL)}}
        {
        }

        /// Before a sweep of every table in order.
        void begin()
        {
            m_lookUps.m_load.m_numPostFinish = 0;
            m_section = -1;
            m_before = Name();
            m_ofLastClass = 0;
            m_done = false;
        }

        /// The entry {src, name section, name offset} of section i, src not padding: false when a check fails.
        ZV_FORCE_INLINE bool entry(int i, zvInt32 src, zvInt32 nameSection, zvInt32 nameOffset, zvInt64 dataSize)
        {
            if ((i != m_section || nameSection != m_nameSection || nameOffset != m_nameOffset) &&
                !otherName(i, nameSection, nameOffset, dataSize))
            {
                return false;
            }
            ++m_ofLastClass;
            return src >= 0 && (src & 15) == 0 && src <= m_lastPlace;
        }

        /// After the sweep.
        void end()
        {
            countLast();
            m_done = true;
        }

        /// A name the entries change to: the one named before the current one, as files holding objects of
        /// two classes in turn name them, takes its checks' outcome back from where it was kept; any other goes
        /// through newName.
        ZV_FORCE_INLINE bool otherName(int i, zvInt32 nameSection, zvInt32 nameOffset, zvInt64 dataSize)
        {
            if (i != m_before.m_section || nameSection != m_before.m_nameSection || nameOffset != m_before.m_nameOffset)
            {
                return newName(i, nameSection, nameOffset, dataSize);
            }
            countLast();
            const Name current{m_section, m_nameSection, m_nameOffset, m_lastPlace, m_postFinish};
            m_section = m_before.m_section;
            m_nameSection = m_before.m_nameSection;
            m_nameOffset = m_before.m_nameOffset;
            m_lastPlace = m_before.m_lastPlace;
            m_postFinish = m_before.m_postFinish;
            m_before = current;
            return true;
        }

        /// The entries of the current name are counted for the finisher's room when its class is finished
        /// after the others (as the finisher's own count does for the class it looked up last).
        ZV_FORCE_INLINE void countLast()
        {
            m_lookUps.addCounted(m_postFinish ? m_ofLastClass : 0);
            m_ofLastClass = 0;
        }

        /// As checkFinishes at a new class name: the name inside its section and ending there, the section
        /// one the load does not write; the class looked up and the entries of the one before counted.
        ZV_NEVER_INLINE bool newName(int i, zvInt32 nameSection, zvInt32 nameOffset, zvInt64 dataSize)
        {
            if (zvUint32(nameSection) >= zvUint32(m_header.m_numSections))
            {
                return false;
            }
            const zvPackfileSectionHeader& ns = section(m_header, nameSection);
            const int nameDataSize = ns.getDataSize();
            if (nameOffset < 0 || nameOffset >= nameDataSize)
            {
                return false;
            }
            // As in checkFinishes, a name whose checks held is known by its address.
            const char* const name = sectionData(m_base, ns) + nameOffset;
            if (m_checkedNames.find(name) == ZV_NULL)
            {
                if (std::memchr(name, 0, size_t(nameDataSize - nameOffset)) == ZV_NULL)
                {
                    return false;
                }
                if (nameSection != m_checkedNameSection)
                {
                    if (loadWritesInto(m_base, m_header, nameSection))
                    {
                        return false;
                    }
                    m_checkedNameSection = nameSection;
                }
                m_checkedNames.keep(name, true);
            }
            countLast();
            if (m_section >= 0)
            {
                m_before = Name{m_section, m_nameSection, m_nameOffset, m_lastPlace, m_postFinish};
            }
            m_section = i;
            m_nameSection = nameSection;
            m_nameOffset = nameOffset;
            const zvTypeInfo* info = m_lookUps.lookUp(name);
            m_postFinish = m_lookUps.lastCounts();
            // The last place an object may start: inside the data, and ending there by its type's size.
            m_lastPlace = dataSize - std::max<zvInt64>(info != ZV_NULL ? info->getSize() : 1, 1);
            return true;
        }

        /// A name whose checks held, in section i's table, and what they gave.
        struct Name
        {
            int m_section = -1;
            zvInt32 m_nameSection = -1;
            zvInt32 m_nameOffset = -1;
            zvInt64 m_lastPlace = -1;
            bool m_postFinish = false;
        };

        const char* m_base;
        const zvPackfileHeader& m_header;
        BothLookUps<Finisher> m_lookUps;
        int m_section = -1;
        zvInt32 m_nameSection = -1;
        zvInt32 m_nameOffset = -1;
        zvInt32 m_checkedNameSection = -1;
        NameCache<bool> m_checkedNames;
        zvInt64 m_lastPlace = -1;
        /// Whether the current name's class is finished after the others.
        bool m_postFinish = false;
        /// The name current before this one.
        Name m_before;
        int m_ofLastClass = 0;
        /// Set once every entry was checked.
        bool m_done = false;
    };

    /// The walk behind verifyPackfile. Bitmaps hold one bit per 8-byte word
    /// of a section's data: the pointer slots the class records name that a
    /// fixup writes, the words the checks relied on (array sizes, string bytes) that no fixup
    /// may overwrite, the words finishing may write (finished objects), and
    /// the storage already walked, so that no run is walked twice.
    class Verifier
    {
    public:
        Verifier(const char* base, const zvClassNameRegistry* classes)
            : m_base(base), m_header(*reinterpret_cast<const zvPackfileHeader*>(base)), m_classes(classes)
        {
        }

        /// Makes the walk a load's patching pass as well: each slot a fixup names is written, when the walk
        /// meets it, in the data at into[section] with an address resolved through targets[section]. The
        /// checks stay those of the plain walk: a word the walk relies on that a fixup writes is refused
        /// at the end, whichever of the two the walk met first.
        void patchInto(char* const* into, char* const* targets)
        {
            m_into = into;
            m_targets = targets;
        }

        /// For a walk patching a separate buffer: each section's data is copied there a stretch at a time just
        /// ahead of the patches (see CopyFront), where a copy of all the data first had the walk's patches read
        /// every line of it back from memory. The caller copies what the walk left once it is done.
        void copyAheadWith(CopyFront* copies) { m_copies = copies; }

        /// Makes the walk's sweep of the finish tables make the entry checks of 'check' as well, for a load
        /// that has not made them before: the walk then fails, with no text to give out, where one fails.
        void checkFinishesWith(FinishCheck* check) { m_finishCheck = check; }

        /// Zeroes every slot the walk patched, the value each held: a refused load in place gives the
        /// caller's bytes back as they were.
        void undoPatches()
        {
            if (!m_patched)
            {
                return;
            }
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                const Bits& bits = m_sections[i].m_pointers;
                for (int w = 0; w < bits.getSize(); ++w)
                {
                    for (zvUint64 b = bits[w]; b != 0; b &= b - 1)
                    {
                        std::memset(m_into[i] + (zvInt64(w) * 64 + bitIndex(b)) * 8, 0, 8);
                    }
                }
            }
            m_patched = false;
        }

        const char* run()
        {
            // The writer leaves each global table in source order: the walk takes that on trust and checks
            // it a run at a time as it reads the entries, and the rest at the end, instead of a sweep of
            // its own over the tables first. Tables out of order are walked again, sorted, from the start.
            m_trustOrder = true;
            runOnce();
            if (m_unordered)
            {
                undoPatches();
                restart();
                runOnce();
            }
            return m_error;
        }

        /// Back to the state before the first walk, trusting no table's order.
        void restart()
        {
            m_trustOrder = false;
            m_unordered = false;
            m_error = ZV_NULL;
            m_namedSlots = 0;
            m_objects.clear();
            m_objectsInPlace = true;
            m_classList.clear();
            m_classOfName.clear();
            m_steps.clear();
            m_plans.clear();
            m_lastPlan = -1;
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                Section& d = m_sections[i];
                d.m_named.clear();
                d.m_inPlace = ZV_NULL;
                d.m_numInPlace = 0;
                d.m_inPlaceHint = 0;
                d.m_checkedInPlace = 0;
                d.m_hint = 0;
                d.m_firstObject = 0;
            }
        }

        const char* runOnce()
        {
            if (m_classes == ZV_NULL)
            {
                return "No class records to verify the packfile against";
            }
            m_classClass = m_classes->getClassByName("zvClass");
            const int n = m_header.m_numSections;
            if (!sizeTo(m_sections, n))
            {
                return m_error;
            }
            zvInt64 budget = zvInt64(1) << 20;
            for (int i = 0; i < n && m_error == ZV_NULL; ++i)
            {
                const zvPackfileSectionHeader& s = section(m_header, i);
                Section& d = m_sections[i];
                d.m_data = sectionData(m_base, s);
                d.m_size = s.getDataSize();
                const int words = ((d.m_size + 7) / 8 + 63) / 64 + 1;
                bool sized = sizeTo(d.m_blocks, ((d.m_size + 15) / 16 + 63) / 64 + 1);
                for (Bits* b : {&d.m_pointers, &d.m_relied.m_bits, &d.m_finished, &d.m_walked.m_bits})
                {
                    sized = sized && sizeTo(*b, words);
                }
                if (!sized)
                {
                    break;
                }
                for (Bits* b : {&d.m_pointers, &d.m_finished})
                {
                    std::memset(b->begin(), 0, size_t(b->getSize()) * sizeof(zvUint64));
                }
                d.m_relied.clear();
                d.m_walked.clear();
                clearBlocks(d.m_blocks);
                budget += 4 * zvInt64(d.m_size);
                collectNamed(i, s);
            }
            m_budget = budget;
            if (m_error == ZV_NULL)
            {
                collectFinished();
            }
            if (m_error == ZV_NULL)
            {
                checkContents();
            }
            if (m_error == ZV_NULL)
            {
                walkFinished();
            }
            // Whatever the walk found holds only for tables in the order it trusted.
            for (int i = 0; m_trustOrder && !m_unordered && i < m_sections.getSize(); ++i)
            {
                checkOrderTo(m_sections[i], m_sections[i].m_numInPlace);
            }
            if (m_unordered)
            {
                return m_error;
            }
            // Fixups are unique by slot, so every one names a pointer slot when
            // the walk found as many named slots as there are fixups; none of
            // those may be a word the checks relied on.
            zvInt64 fixups = 0;
            for (int i = 0; i < n && m_error == ZV_NULL; ++i)
            {
                const Section& d = m_sections[i];
                fixups += d.m_named.getSize() + d.m_numInPlace;
                const zvUint64* named = d.m_pointers.begin();
                const zvUint64* relied = d.m_relied.m_bits.begin();
                for (zvInt64 w = d.m_relied.m_first; w < d.m_relied.m_end; ++w)
                {
                    if ((named[w] & relied[w]) != 0)
                    {
                        fail("Packfile fixup names no pointer slot of its objects");
                        break;
                    }
                }
            }
            if (m_error == ZV_NULL && fixups != m_namedSlots)
            {
                fail("Packfile fixup names no pointer slot of its objects");
            }
            return m_error;
        }

    private:
        typedef zvArray<zvUint64> Bits;

        struct Named
        {
            zvInt32 m_src;
            zvInt32 m_section;
            zvInt32 m_offset;
        };

        /// The object starts of 1,024 bytes of a section, a bit for each 16 bytes (objects start on that
        /// grid), with the count of starts before them and the class index they all share: a pointer
        /// target is placed and mostly classed by one 16-byte read, where the bits and the rest lay in
        /// two arrays and a scattered target missed the cache in both.
        struct StartBlock
        {
            zvUint64 m_bits;
            int m_before;
            /// NO_START, MIXED_CLASSES or a class index.
            int m_class;
        };
        enum
        {
            NO_START = -1,
            MIXED_CLASSES = -2
        };

        static void clearBlocks(zvArray<StartBlock>& blocks)
        {
            // m_before is set once the starts are known.
            StartBlock* const b = blocks.begin();
            for (int w = 0; w < blocks.getSize(); ++w)
            {
                b[w] = StartBlock{0, 0, NO_START};
            }
        }

        /// The block and the bit of an object start at a section offset on the 16-byte grid.
        static ZV_FORCE_INLINE zvInt64 startBlock(zvInt64 offset) { return offset >> 10; }
        static ZV_FORCE_INLINE zvUint64 startBit(zvInt64 offset) { return zvUint64(1) << ((offset >> 4) & 63); }

        /// A bitmap of a section's words few of which are set: only its words from the lowest to the highest
        /// a range was set in are cleared, as the ranges reach them, and a word outside holds no bit, where a
        /// clear of the whole map for every load cost more than its use (strings and arrays with slots are
        /// few beside the objects).
        struct FewBits
        {
            void clear() { m_first = m_end = 0; }

            void setRange(zvInt64 begin, zvInt64 end)
            {
                if (begin >= end)
                {
                    return;
                }
                const zvInt64 first = begin >> 6;
                const zvInt64 last = (end - 1) >> 6;
                zvUint64* const bits = m_bits.begin();
                if (m_first == m_end)
                {
                    m_first = m_end = first;
                }
                if (first < m_first)
                {
                    std::memset(bits + first, 0, size_t(m_first - first) * sizeof(zvUint64));
                    m_first = first;
                }
                if (last >= m_end)
                {
                    std::memset(bits + m_end, 0, size_t(last + 1 - m_end) * sizeof(zvUint64));
                    m_end = last + 1;
                }
                setRangeBits(bits, begin, end);
            }

            bool anyInRange(zvInt64 begin, zvInt64 end) const
            {
                begin = std::max(begin, m_first * 64);
                end = std::min(end, m_end * 64);
                const zvUint64* bits = m_bits.begin();
                return anyWordMask(begin, end, [bits](int word, zvUint64 mask) { return (bits[word] & mask) != 0; });
            }

            Bits m_bits;
            /// The words [m_first, m_end) of the map are cleared and hold the ranges set.
            zvInt64 m_first = 0;
            zvInt64 m_end = 0;
        };

        struct Section
        {
            const char* m_data;
            int m_size;
            /// Fixups by source in two runs: a sorted copy, and the global
            /// table itself when the writer left it in order (a global entry is
            /// laid out as a Named), so that a big file's fixups are not copied.
            zvArray<Named> m_named;
            const Named* m_inPlace = ZV_NULL;
            int m_numInPlace = 0;
            int m_inPlaceHint = 0;
            /// The entries of the in-place run checked to rise by source: [0, m_checkedInPlace).
            int m_checkedInPlace = 0;
            /// The pointer slots the walk met that a fixup names.
            Bits m_pointers;
            FewBits m_relied;
            Bits m_finished;
            FewBits m_walked;
            /// Object starts, and the number of starts before each block,
            /// so that the object at a place is found without a search.
            zvArray<StartBlock> m_blocks;
            int m_firstObject = 0;
            int m_hint = 0;
        };

        struct Object
        {
            zvInt64 key() const { return (zvInt64(m_section) << 32) | zvInt64(m_offset); }
            zvInt32 m_section;
            zvInt32 m_offset;
            const zvClass* m_class;
        };

        // Unchecked: every caller has placed the word inside its section.
        static ZV_FORCE_INLINE bool test(const Bits& b, zvInt64 word)
        {
            return (b.begin()[word >> 6] >> (word & 63)) & 1;
        }
        static ZV_FORCE_INLINE void set(Bits& b, zvInt64 word) { b.begin()[word >> 6] |= zvUint64(1) << (word & 63); }
        /// Calls f(bitmap word, mask) over the words [begin, end), a bitmap word
        /// at a time, until f gives true; true then.
        template <typename F> static bool anyWordMask(zvInt64 begin, zvInt64 end, F&& f)
        {
            while (begin < end)
            {
                const int shift = int(begin & 63);
                const zvInt64 n = zvMin2(end - begin, zvInt64(64 - shift));
                const zvUint64 mask = n == 64 ? ~zvUint64(0) : ((zvUint64(1) << n) - 1) << shift;
                if (f(int(begin >> 6), mask))
                {
                    return true;
                }
                begin += n;
            }
            return false;
        }
        static void setRange(Bits& b, zvInt64 begin, zvInt64 end) { setRangeBits(b.begin(), begin, end); }
        static ZV_FORCE_INLINE void setRangeBits(zvUint64* bits, zvInt64 begin, zvInt64 end)
        {
            anyWordMask(begin, end,
                        [bits](int word, zvUint64 mask)
                        {
                            bits[word] |= mask;
                            return false;
                        });
        }
        static bool anyInRange(const Bits& b, zvInt64 begin, zvInt64 end)
        {
            const zvUint64* bits = b.begin();
            return anyWordMask(begin, end, [bits](int word, zvUint64 mask) { return (bits[word] & mask) != 0; });
        }
        /// The index of the lowest set bit of v, which is not zero.
        static int bitIndex(zvUint64 v) { return bitCount((v & (0 - v)) - 1); }
        /// Without a call: the kit builds for processors without a population-count instruction.
        static ZV_FORCE_INLINE int bitCount(zvUint64 v)
        {
            v = v - ((v >> 1) & 0x5555555555555555ull);
            v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
            v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
            return int((v * 0x0101010101010101ull) >> 56);
        }

        bool fail(const char* text)
        {
            if (m_error == ZV_NULL)
            {
                m_error = text;
            }
            return false;
        }

        /// Every array the walk indexes unchecked is sized through here.
        template <typename A> bool sizeTo(A& a, int n)
        {
            a.setSize(n);
            return a.getSize() == n || outOfMemory();
        }

        bool outOfMemory() { return fail("Out of memory verifying the packfile"); }

        bool spend(zvInt64 cost)
        {
            m_budget -= cost;
            return m_budget >= 0 || fail("Packfile references its data too often to be verified");
        }

        /// The count of entries of a global table before its padding when they
        /// rise strictly by source and only padding follows them, else -1.
        static int orderedGlobals(const char* table, int bytes)
        {
            int count = 0;
            zvInt32 last = -1;
            for (int e = 0; e + GLOBAL_ENTRY <= bytes; e += GLOBAL_ENTRY)
            {
                const zvInt32 src = readInt(table + e);
                if (src == -1)
                {
                    continue;
                }
                if (src <= last || count * GLOBAL_ENTRY != e)
                {
                    return -1;
                }
                last = src;
                ++count;
            }
            return count;
        }

        /// The count of entries of a global table before the padding at its end.
        static int entriesBeforePadding(const char* table, int bytes)
        {
            int count = bytes / GLOBAL_ENTRY;
            while (count > 0 && readInt(table + (count - 1) * GLOBAL_ENTRY) == -1)
            {
                --count;
            }
            return count;
        }

        /// True when the entries [from, to) of an in-place run rise strictly by source from the one before,
        /// as orderedGlobals asks of them (padding, -1, never rises).
        static bool risesBySource(const Named* run, int from, int to)
        {
            zvInt32 last = from > 0 ? run[from - 1].m_src : -1;
            for (int k = from; k < to; ++k)
            {
                if (run[k].m_src <= last)
                {
                    return false;
                }
                last = run[k].m_src;
            }
            return true;
        }

        /// Checks the section's in-place run in order up to entry 'to'; false, the walk stopped to be taken
        /// again with the tables sorted, when it does not rise.
        ZV_NEVER_INLINE bool checkOrderTo(Section& d, int to)
        {
            to = zvMin2(to, d.m_numInPlace);
            if (to > d.m_checkedInPlace)
            {
                if (!risesBySource(d.m_inPlace, d.m_checkedInPlace, to))
                {
                    m_unordered = true;
                    // Never given out: the walk is taken again.
                    return fail("Packfile global fixups are out of source order");
                }
                d.m_checkedInPlace = to;
            }
            return true;
        }

        /// Entries an in-place run is checked ahead of the walk's reads, and entries ahead of the one found last
        /// whose line the runs of slots fetch: the order check reads a run of entries at once, ahead of the
        /// processor's own fetches, and waited on the memory for each of its lines. (A fetch never faults, past
        /// the table's end too.)
        enum
        {
            ORDER_CHECK_RUN = 1024,
            FIXUP_AHEAD = 1600
        };

        static const Named* findBySource(const Named* begin, int count, zvInt64 at)
        {
            const Named* it =
                std::lower_bound(begin, begin + count, at, [](const Named& a, zvInt64 v) { return a.m_src < v; });
            return it != begin + count && it->m_src == at ? it : ZV_NULL;
        }

        void collectNamed(int i, const zvPackfileSectionHeader& s)
        {
            Section& d = m_sections[i];
            const char* data = d.m_data;
            const int ordered = m_trustOrder ? entriesBeforePadding(data + s.m_globalFixupsOffset, s.getGlobalSize())
                                             : orderedGlobals(data + s.m_globalFixupsOffset, s.getGlobalSize());
            if (ordered >= 0)
            {
                d.m_inPlace = reinterpret_cast<const Named*>(data + s.m_globalFixupsOffset);
                d.m_numInPlace = ordered;
                d.m_checkedInPlace = m_trustOrder ? 0 : ordered;
            }
            // Sized once: the tables give an upper bound, and a big file's fixups would copy as the array grew.
            if (d.m_named
                    .reserveExactly(s.getLocalSize() / LOCAL_ENTRY +
                                    (ordered >= 0 ? 0 : s.getGlobalSize() / GLOBAL_ENTRY))
                    .isFailure())
            {
                outOfMemory();
                return;
            }
            for (int e = 0; e + LOCAL_ENTRY <= s.getLocalSize(); e += LOCAL_ENTRY)
            {
                const char* entry = data + s.m_localFixupsOffset + e;
                if (readInt(entry) != -1)
                {
                    d.m_named.pushBack({readInt(entry), i, readInt(entry + 4)});
                }
            }
            const int locals = d.m_named.getSize();
            for (int e = 0; ordered < 0 && e + GLOBAL_ENTRY <= s.getGlobalSize(); e += GLOBAL_ENTRY)
            {
                const char* entry = data + s.m_globalFixupsOffset + e;
                if (readInt(entry) != -1)
                {
                    d.m_named.pushBack({readInt(entry), readInt(entry + 4), readInt(entry + 8)});
                }
            }
            // Each table is written in source order: merging the two keeps the pass linear.
            const auto bySource = [](const Named& a, const Named& b) { return a.m_src < b.m_src; };
            Named* const middle = d.m_named.begin() + locals;
            if (std::is_sorted(d.m_named.begin(), middle, bySource) &&
                std::is_sorted(middle, d.m_named.end(), bySource))
            {
                std::inplace_merge(d.m_named.begin(), middle, d.m_named.end(), bySource);
            }
            else
            {
                std::sort(d.m_named.begin(), d.m_named.end(), bySource);
            }
            for (int k = 0; k < d.m_named.getSize(); ++k)
            {
                if ((k > 0 && d.m_named[k].m_src == d.m_named[k - 1].m_src) ||
                    findBySource(d.m_inPlace, d.m_numInPlace, d.m_named[k].m_src) != ZV_NULL)
                {
                    fail("Packfile names a pointer slot twice");
                    return;
                }
            }
        }

        /// The entry of a run with that source, or null; 'hint' is where the
        /// last one was found, and its neighbours are tried first.
        static ZV_FORCE_INLINE const Named* findNear(const Named* begin, int count, int& hint, zvInt64 at)
        {
            // A section's few local fixups often lie far from the slot asked for.
            if (count == 0 || at < begin[0].m_src || at > begin[count - 1].m_src)
            {
                return ZV_NULL;
            }
            for (int k = hint; k < count && k <= hint + 2; ++k)
            {
                if (begin[k].m_src >= at)
                {
                    if (begin[k].m_src == at)
                    {
                        hint = k;
                        return &begin[k];
                    }
                    break;
                }
            }
            const Named* it = findBySource(begin, count, at);
            if (it != ZV_NULL)
            {
                hint = int(it - begin);
            }
            return it;
        }

        /// The fixup writing the slot, or null. Slots are mostly asked for in
        /// file order, so the last answer's neighbours are tried first.
        ZV_FORCE_INLINE const Named* named(int sectionIndex, zvInt64 at)
        {
            Section& d = m_sections.begin()[sectionIndex];
            const Named* n = findNear(d.m_named.begin(), d.m_named.getSize(), d.m_hint, at);
            if (n != ZV_NULL)
            {
                return n;
            }
            if (d.m_inPlaceHint + 3 > d.m_checkedInPlace && d.m_checkedInPlace < d.m_numInPlace &&
                !checkOrderTo(d, d.m_inPlaceHint + 3 + ORDER_CHECK_RUN))
            {
                return ZV_NULL;
            }
            return findNear(d.m_inPlace, d.m_numInPlace, d.m_inPlaceHint, at);
        }

        /// Walks every finished object in place order. Objects in the finish tables' order, as the writer
        /// leaves them, are walked from the tables: a run of one class takes its plan once and each object's
        /// steps are taken here, without a call per object, as a file holds millions of small ones.
        void walkFinished()
        {
            if (!m_objectsInPlace)
            {
                for (int k = 0; k < m_objects.getSize(); ++k)
                {
                    if (!walkObject(m_objects[k].m_section, m_objects[k].m_offset, *m_objects[k].m_class, 0))
                    {
                        return;
                    }
                }
                return;
            }
            int k = 0;
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                const zvPackfileSectionHeader& s = section(m_header, i);
                const char* const table = m_sections.begin()[i].m_data + s.m_virtualFixupsOffset;
                const int tableSize = s.getFinishSize();
                int runClass = -1;
                zvInt64 cost = 0;
                Plan plan{ZV_NULL, 0, 0};
                bool quickPlan = false;
                // The run's class before this one, kept for files holding objects of two classes in turn.
                int classBefore = -1;
                zvInt64 costBefore = 0;
                Plan planBefore{ZV_NULL, 0, 0};
                bool quickBefore = false;
                for (int e = 0; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
                {
                    const zvInt32 offset = readInt(table + e);
                    if (offset == -1)
                    {
                        continue;
                    }
                    const int c = m_classOf.begin()[k++];
                    bool newRun = c != runClass;
                    if (newRun && c == classBefore)
                    {
                        std::swap(runClass, classBefore);
                        std::swap(cost, costBefore);
                        std::swap(plan, planBefore);
                        std::swap(quickPlan, quickBefore);
                        newRun = false;
                    }
                    else if (newRun)
                    {
                        classBefore = runClass;
                        costBefore = cost;
                        planBefore = plan;
                        quickBefore = quickPlan;
                        runClass = c;
                        cost = m_classList.begin()[c]->getObjectSize() + 8;
                    }
                    // As walkObject charges and plans each object.
                    if (!spend(cost))
                    {
                        return;
                    }
                    if (newRun)
                    {
                        plan = planOf(*m_classList.begin()[c]);
                        if (plan.m_for == ZV_NULL)
                        {
                            return;
                        }
                        quickPlan = true;
                        for (int st = plan.m_first; st < plan.m_first + plan.m_count; ++st)
                        {
                            const Step& step = m_steps.begin()[st];
                            quickPlan = quickPlan && step.m_type == M::TYPE_POINTER && step.m_subType == M::TYPE_STRUCT;
                        }
                    }
                    if (!walkSteps(i, offset, plan, 0))
                    {
                        return;
                    }
                    // The objects after it of the same class whose steps are all pointers to objects: checked
                    // from locals until one needs the general path, which then takes that object whole (a
                    // slot it met already is met again without a change).
                    // Only where the next entry names the class as this one does: a run of one costs more than
                    // the object it would check.
                    SlotRun run;
                    if (quickPlan && e + 2 * VIRTUAL_ENTRY <= tableSize &&
                        std::memcmp(table + e + 4, table + e + VIRTUAL_ENTRY + 4, 8) == 0 && beginSlotRun(i, run))
                    {
                        // Entries naming the class as this one does are of its class: the run is told by the
                        // entries the walk reads anyway, not by the class indices as well.
                        zvUint64 name;
                        std::memcpy(&name, table + e + 4, 8);
                        const Step* const steps = m_steps.begin() + plan.m_first;
                        const int next = plan.m_count == 1
                                             ? quickObjectRun<true>(run, table, e + VIRTUAL_ENTRY, tableSize, name,
                                                                    cost, m_budget, k, steps, 1)
                                             : quickObjectRun<false>(run, table, e + VIRTUAL_ENTRY, tableSize, name,
                                                                     cost, m_budget, k, steps, plan.m_count);
                        endSlotRun(i, run);
                        e = next - VIRTUAL_ENTRY;
                    }
                }
            }
        }

        /// Calls f(section, entry, k) for every finish entry that is not
        /// padding, in table order, k counting them, until f gives false.
        template <typename F> bool forEachFinishEntry(F&& f) const
        {
            int k = 0;
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                const zvPackfileSectionHeader& s = section(m_header, i);
                const char* table = m_sections[i].m_data + s.m_virtualFixupsOffset;
                const int size = s.getFinishSize();
                for (int e = 0; e + VIRTUAL_ENTRY <= size; e += VIRTUAL_ENTRY)
                {
                    if (readInt(table + e) != -1 && !f(i, table + e, k++))
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        /// The index of a class in the short class list, added when new; -1 when it could not grow.
        int classIndex(const zvClass* klass)
        {
            int index = m_classList.indexOf(klass);
            if (index < 0)
            {
                index = m_classList.getSize();
                m_classList.pushBack(klass);
                if (m_classList.getSize() == index)
                {
                    outOfMemory();
                    return -1;
                }
            }
            return index;
        }

        void collectFinished()
        {
            int entries = 0;
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                entries += section(m_header, i).getFinishSize() / VIRTUAL_ENTRY;
            }
            // Each object's class as an index into a short list: the walk asks for
            // the class of scattered targets, and the index array stays in cache.
            if (m_classOf.reserveExactly(entries).isFailure())
            {
                outOfMemory();
                return;
            }
            if (!classAndPlaceInOrder())
            {
                return;
            }
            // Tables out of place order (not as the writer leaves them) are walked through a sorted list.
            if (!m_objectsInPlace)
            {
                for (int i = 0; i < m_sections.getSize(); ++i)
                {
                    Section& d = m_sections[i];
                    std::memset(d.m_finished.begin(), 0, size_t(d.m_finished.getSize()) * sizeof(zvUint64));
                    clearBlocks(d.m_blocks);
                }
                if (m_objects.reserveExactly(m_classOf.getSize()).isFailure())
                {
                    outOfMemory();
                    return;
                }
                forEachFinishEntry(
                    [this](int i, const char* entry, int k)
                    {
                        m_objects.pushBack({i, readInt(entry), m_classList[m_classOf[k]]});
                        return true;
                    });
                const auto byPlace = [](const Object& a, const Object& b) { return a.key() < b.key(); };
                std::sort(m_objects.begin(), m_objects.end(), byPlace);
                const zvClass* indexed = ZV_NULL;
                int lastIndex = -1;
                for (int o = 0; o < m_objects.getSize(); ++o)
                {
                    if (m_objects[o].m_class != indexed)
                    {
                        indexed = m_objects[o].m_class;
                        lastIndex = classIndex(indexed);
                    }
                    m_classOf[o] = lastIndex;
                }
                Placer placer;
                for (int o = 0; o < m_objects.getSize(); ++o)
                {
                    if (const char* err = place(placer, m_objects[o].m_section, m_objects[o].m_offset, m_classOf[o]))
                    {
                        fail(err);
                        return;
                    }
                }
            }
            int before = 0;
            for (int i = 0; i < m_sections.getSize(); ++i)
            {
                Section& d = m_sections[i];
                d.m_firstObject = before;
                StartBlock* blocks = d.m_blocks.begin();
                int count = 0;
                for (int w = 0; w < d.m_blocks.getSize(); ++w)
                {
                    blocks[w].m_before = count;
                    count += bitCount(blocks[w].m_bits);
                }
                before += count;
            }
        }

        /// Gives each finish entry's object its class index and, while the objects come in place order, as the
        /// writer leaves them, places them in the bitmaps by the same sweep. A failure to place one is told only
        /// once every class is known, as the class checks come first. False on a failure. A sweep of its own,
        /// with the tables, bitmaps and class in locals: it runs once per object, and its bitmap and index writes
        /// may alias every member.
        bool classAndPlaceInOrder()
        {
            int* const classOf = m_classOf.begin();
            int numClassed = 0;
            const char* lastName = ZV_NULL;
            int lastIndex = -1;
            zvInt64 objectSize = 0;
            const char* nameBefore = ZV_NULL;
            int indexBefore = -1;
            zvInt64 sizeBefore = 0;
            bool inPlace = true;
            const char* placeError = ZV_NULL;
            const int n = m_sections.getSize();
            FinishCheck* const check = m_finishCheck;
            if (check != ZV_NULL)
            {
                check->begin();
            }
            for (int i = 0; i < n; ++i)
            {
                const zvPackfileSectionHeader& s = section(m_header, i);
                Section& d = m_sections.begin()[i];
                const char* const table = d.m_data + s.m_virtualFixupsOffset;
                const int tableSize = s.getFinishSize();
                const zvInt64 dataSize = d.m_size;
                zvUint64* const finished = d.m_finished.begin();
                StartBlock* const blocks = d.m_blocks.begin();
                // The object before in this section: objects must start past its start and its end.
                zvInt64 lastSrc = -1;
                zvInt64 prevEnd = -1;
                for (int e = 0; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
                {
                    const char* entry = table + e;
                    const zvInt32 src = readInt(entry);
                    if (src == -1)
                    {
                        continue;
                    }
                    if (check != ZV_NULL && !check->entry(i, src, readInt(entry + 4), readInt(entry + 8), dataSize))
                    {
                        m_classOf.setSizeUnchecked(numClassed);
                        return fail("Packfile finish table fails its checks");
                    }
                    // The bounds checks proved the name terminated inside its section.
                    const char* const nameData = m_sections.begin()[readInt(entry + 4)].m_data;
                    const char* name = nameData + readInt(entry + 8);
                    // A name matched to its record before: the same string in the same place, checked already.
                    // The name before the last one is held apart, for files naming two classes in turn.
                    const int* const matched =
                        name != lastName && name != nameBefore ? m_classOfName.find(name) : ZV_NULL;
                    if (name != lastName && name == nameBefore)
                    {
                        std::swap(lastName, nameBefore);
                        std::swap(lastIndex, indexBefore);
                        std::swap(objectSize, sizeBefore);
                    }
                    else if (matched != ZV_NULL)
                    {
                        nameBefore = lastName;
                        indexBefore = lastIndex;
                        sizeBefore = objectSize;
                        lastName = name;
                        lastIndex = *matched;
                        objectSize = m_classList.begin()[lastIndex]->getObjectSize();
                    }
                    else if (name != lastName)
                    {
                        nameBefore = lastName;
                        indexBefore = lastIndex;
                        sizeBefore = objectSize;
                        lastName = name;
                        const zvClass* klass = m_classes->getClassByName(name);
                        if (klass == ZV_NULL)
                        {
                            m_classOf.setSizeUnchecked(numClassed);
                            return fail("Packfile holds an object of a class without a class record");
                        }
                        // The class-name entry is {signature, 0x09, name}.
                        if (name - nameData < 5 || readInt(name - 5) != zvInt32(klass->getSignature()) ||
                            name[-1] != 0x09)
                        {
                            m_classOf.setSizeUnchecked(numClassed);
                            return fail("Packfile class does not match this program's class record");
                        }
                        lastIndex = classIndex(klass);
                        if (lastIndex < 0)
                        {
                            m_classOf.setSizeUnchecked(numClassed);
                            return false;
                        }
                        m_classOfName.keep(name, lastIndex);
                        objectSize = klass->getObjectSize();
                    }
                    classOf[numClassed++] = lastIndex;
                    inPlace = inPlace && src > lastSrc;
                    lastSrc = src;
                    if (!inPlace || placeError != ZV_NULL)
                    {
                        continue;
                    }
                    const zvInt64 objectEnd = zvInt64(src) + objectSize;
                    if (objectEnd > dataSize)
                    {
                        placeError = "Packfile object overruns its section";
                        continue;
                    }
                    if (prevEnd > src)
                    {
                        placeError = "Packfile objects overlap";
                        continue;
                    }
                    // Mostly the words of one bitmap word: set without the general loop.
                    const zvInt64 firstWord = src / 8;
                    const zvInt64 endWord = (objectEnd + 7) / 8;
                    if (endWord > firstWord && ((endWord - 1) >> 6) == (firstWord >> 6))
                    {
                        finished[firstWord >> 6] |= (~zvUint64(0) >> (64 - (endWord - firstWord))) << (firstWord & 63);
                    }
                    else
                    {
                        setRangeBits(finished, firstWord, endWord);
                    }
                    StartBlock& block = blocks[startBlock(src)];
                    block.m_bits |= startBit(src);
                    block.m_class =
                        block.m_class == NO_START || block.m_class == lastIndex ? lastIndex : int(MIXED_CLASSES);
                    prevEnd = objectEnd;
                    // The objects after it of the same class, as long as they follow in place order inside
                    // the section, are placed by a loop of their own, which leaves the rest to this one.
                    // With the finish checks, the run's objects start on the grid and end inside the data by
                    // their type's size too; an entry that fails is left to the loop above.
                    const int classedBefore = numClassed;
                    const zvInt64 lastPlace = dataSize - objectSize;
                    const PlaceRun run{readInt(entry + 4),
                                       readInt(entry + 8),
                                       lastIndex,
                                       objectSize,
                                       check != ZV_NULL ? std::min(lastPlace, check->m_lastPlace) : lastPlace,
                                       check != ZV_NULL ? 4 : 0,
                                       finished,
                                       blocks};
                    e = (objectSize > 0 ? placeRun<true>(run, table, e + VIRTUAL_ENTRY, tableSize, classOf,
                                                         numClassed, lastSrc, prevEnd)
                                        : placeRun<false>(run, table, e + VIRTUAL_ENTRY, tableSize, classOf,
                                                          numClassed, lastSrc, prevEnd)) -
                        VIRTUAL_ENTRY;
                    if (check != ZV_NULL)
                    {
                        check->m_ofLastClass += numClassed - classedBefore;
                    }
                }
            }
            if (check != ZV_NULL)
            {
                check->end();
            }
            m_classOf.setSizeUnchecked(numClassed);
            m_objectsInPlace = inPlace;
            return !inPlace || placeError == ZV_NULL || fail(placeError);
        }

        /// What placeRun needs of the run's class and section.
        struct PlaceRun
        {
            zvInt32 m_nameSection;
            zvInt32 m_nameOffset;
            int m_classIndex;
            zvInt64 m_objectSize;
            /// The last start an object may have, ending inside the data, and the count of low bits of a start
            /// that must be clear.
            zvInt64 m_lastPlace;
            int m_placeBits;
            zvUint64* m_finished;
            StartBlock* m_blocks;
        };

        /// The objects from table offset e on that name the run's class name the same way, in place order
        /// and inside the section, classed and placed as classAndPlaceInOrder does, with the bitmap words
        /// they share held in locals: neighbours share words, and a write through memory for each object
        /// would have every object wait on the one before. Gives the offset of the first entry it leaves
        /// to the general loop. POSITIVE_SIZE: the class has a size, so that each object covers a word.
        template <bool POSITIVE_SIZE>
        static ZV_NEVER_INLINE int placeRun(const PlaceRun& p, const char* table, int e, int tableSize, int* classOf,
                                            int& numClassed, zvInt64& lastSrc, zvInt64& prevEnd)
        {
            // In locals: the index and bitmap writes may alias the record. Few of them, so that the held words
            // stay in registers: a word held in memory would have each object wait on the one before.
            // The entries' two name words compared as one, laid out as an entry lays them out.
            const zvInt32 namePair[2] = {p.m_nameSection, p.m_nameOffset};
            zvUint64 name;
            std::memcpy(&name, namePair, 8);
            const int classIndex = p.m_classIndex;
            const zvInt64 objectSize = p.m_objectSize;
            // A start rotated right by the bits that must be clear lies below this only when they are clear
            // and it lies in [0, lastPlace]: one unsigned compare (none lies there when lastPlace is negative).
            const int placeBits = p.m_placeBits;
            const zvUint32 placeLimit = p.m_lastPlace >= 0 ? zvUint32((p.m_lastPlace >> placeBits) + 1) : 0;
            zvUint64* const finished = p.m_finished;
            StartBlock* const blocks = p.m_blocks;
            int* out = classOf + numClassed;
            // The run follows an object of its class, which ends at 'end' and started at end - objectSize: past
            // its end is past its start unless the class has no size.
            const zvInt64 overlap = POSITIVE_SIZE ? 0 : 1 - objectSize;
            zvInt64 end = prevEnd;
            // The finished words of the objects so far that touch or overlap, as one range set when a gap
            // opens: neighbours mostly follow without one, and one wide write replaces a word's work each.
            zvInt64 rangeBegin = 0;
            zvInt64 rangeEnd = 0;
            // The held start block: -1 while none is held.
            zvInt64 startWord = -1;
            zvUint64 startBits = 0;
            for (; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
            {
                const char* entry = table + e;
                const zvInt32 src = readInt(entry);
                if (src == -1)
                {
                    continue;
                }
                zvUint64 entryName;
                std::memcpy(&entryName, entry + 4, 8);
                const zvInt64 objectEnd = zvInt64(src) + objectSize;
                // Past the one before also means not negative: its end is at least 0.
                if (entryName != name || src < end + overlap || std::rotr(zvUint32(src), placeBits) >= placeLimit)
                {
                    break;
                }
                *out++ = classIndex;
                end = objectEnd;
                const zvInt64 firstWord = zvInt64(src) >> 3;
                const zvInt64 endWord = (objectEnd + 7) >> 3;
                if (POSITIVE_SIZE || endWord > firstWord)
                {
                    if (firstWord > rangeEnd)
                    {
                        setRangeBits(finished, rangeBegin, rangeEnd);
                        rangeBegin = firstWord;
                    }
                    // Objects come in place order, so a later one never ends before the range does; one with a
                    // size starts at or past the end of the one before, and ends past it.
                    rangeEnd = POSITIVE_SIZE ? endWord : std::max(rangeEnd, endWord);
                }
                if (startBlock(src) != startWord)
                {
                    if (startWord >= 0)
                    {
                        blocks[startWord].m_bits |= startBits;
                    }
                    startWord = startBlock(src);
                    startBits = 0;
                    // Every start the run adds to the block is of its class: the block's class is known now.
                    const int blockClass = blocks[startWord].m_class;
                    blocks[startWord].m_class =
                        blockClass == NO_START || blockClass == classIndex ? classIndex : int(MIXED_CLASSES);
                }
                startBits |= startBit(src);
            }
            setRangeBits(finished, rangeBegin, rangeEnd);
            if (startWord >= 0)
            {
                blocks[startWord].m_bits |= startBits;
            }
            numClassed = int(out - classOf);
            lastSrc = end - objectSize;
            prevEnd = end;
            return e;
        }

        /// The object before, in place order.
        struct Placer
        {
            int m_section = -1;
            zvInt64 m_offset = 0;
            zvInt64 m_end = 0;
        };

        /// Marks the finished object's words and its start, objects coming in
        /// place order: each must end inside its section and start past the
        /// one before. The failure's text, or null.
        ZV_FORCE_INLINE const char* place(Placer& prev, int sectionIndex, zvInt32 offset, int classIndex)
        {
            Section& d = m_sections.begin()[sectionIndex];
            const zvClass& klass = *m_classList.begin()[classIndex];
            const zvInt64 end = zvInt64(offset) + klass.getObjectSize();
            if (end > d.m_size)
            {
                return "Packfile object overruns its section";
            }
            if (prev.m_section == sectionIndex && (prev.m_offset == offset || prev.m_end > offset))
            {
                return "Packfile objects overlap";
            }
            prev.m_section = sectionIndex;
            prev.m_offset = offset;
            prev.m_end = end;
            setRange(d.m_finished, offset / 8, (end + 7) / 8);
            StartBlock& block = d.m_blocks.begin()[startBlock(offset)];
            block.m_bits |= startBit(offset);
            block.m_class = block.m_class == NO_START || block.m_class == classIndex ? classIndex : int(MIXED_CLASSES);
            return ZV_NULL;
        }

        /// The class of the object starting at the place, or null.
        ZV_FORCE_INLINE const zvClass* objectAt(int sectionIndex, zvInt64 offset) const
        {
            return objectAtIn(
                Classing{m_sections.begin(), m_sections.getSize(), m_classList.begin(), m_classOf.begin(), m_targets},
                sectionIndex, offset);
        }

        /// What placing and classing a target reads, held by a run of slots in locals (see SlotRun).
        struct Classing
        {
            const Section* m_sections;
            int m_numSections;
            const zvClass* const* m_classList;
            const int* m_classOf;
            char* const* m_targets;
        };

        static ZV_FORCE_INLINE const zvClass* objectAtIn(const Classing& c, int sectionIndex, zvInt64 offset)
        {
            // Objects start on the 16-byte grid only.
            if (zvUint32(sectionIndex) >= zvUint32(c.m_numSections) || offset < 0 || (offset & 15) != 0 ||
                offset >= c.m_sections[sectionIndex].m_size)
            {
                return ZV_NULL;
            }
            // Unchecked below: the place is inside the section, and the class
            // indices were built from the same starts.
            const Section& d = c.m_sections[sectionIndex];
            const StartBlock block = d.m_blocks.begin()[startBlock(offset)];
            const zvUint64 bit = startBit(offset);
            if ((block.m_bits & bit) == 0)
            {
                return ZV_NULL;
            }
            if (block.m_class >= 0)
            {
                return c.m_classList[block.m_class];
            }
            const int k = d.m_firstObject + block.m_before + bitCount(block.m_bits & (bit - 1));
            return c.m_classList[c.m_classOf[k]];
        }

        /// The state objectSlot reads and writes for the slots of one section, held in locals while a run of
        /// pointers to objects is checked: the patch's write may alias every member, which the general path
        /// then reads again for the next slot. The bitmap word of the last slot is held too, as neighbouring
        /// slots share it. Slots within the span of the sorted fixups (the local ones) take the general path.
        struct SlotRun
        {
            Classing m_classing;
            const char* m_data;
            zvInt64 m_size;
            zvUint64* m_pointers;
            zvInt64 m_firstNamed;
            zvInt64 m_lastNamed;
            const Named* m_fixups;
            int m_numFixups;
            /// The entry found last, and the end of the entries checked to rise.
            const Named* m_next;
            const Named* m_checkedEnd;
            zvInt64 m_firstSrc;
            zvInt64 m_lastSrc;
            zvInt64 m_namedSlots;
            char* m_into;
            /// Brings the copy of the section's data up to a slot before it is patched.
            CopyFront* m_copy;
            bool m_patched;
            zvInt64 m_word;
            zvUint64 m_bits;
            /// The section the last fixup led into: its size, starts, first object and loaded address.
            int m_targetSection;
            int m_targetSize;
            const StartBlock* m_targetBlocks;
            int m_targetFirstObject;
            char* m_targetData;
            /// The class a slot asked for last, when its index is known; a class index never matches -1.
            const zvClass* m_class;
            int m_classIndex;
        };

        /// False when the walk has failed.
        ZV_FORCE_INLINE bool beginSlotRun(int sectionIndex, SlotRun& r)
        {
            Section& d = m_sections.begin()[sectionIndex];
            if (m_error != ZV_NULL)
            {
                return false;
            }
            r.m_classing =
                Classing{m_sections.begin(), m_sections.getSize(), m_classList.begin(), m_classOf.begin(), m_targets};
            r.m_data = d.m_data;
            r.m_size = d.m_size;
            r.m_pointers = d.m_pointers.begin();
            r.m_fixups = d.m_inPlace;
            r.m_numFixups = d.m_numInPlace;
            r.m_next = r.m_fixups + d.m_inPlaceHint;
            r.m_checkedEnd = r.m_fixups + d.m_checkedInPlace;
            // A slot the local fixups' run spans is looked up there, by the general path.
            r.m_firstNamed = d.m_named.isEmpty() ? 0 : d.m_named.begin()[0].m_src;
            r.m_lastNamed = d.m_named.isEmpty() ? -1 : d.m_named.end()[-1].m_src;
            r.m_firstSrc = r.m_numFixups > 0 ? r.m_fixups[0].m_src : 0;
            r.m_lastSrc = r.m_numFixups > 0 ? r.m_fixups[r.m_numFixups - 1].m_src : -1;
            r.m_namedSlots = m_namedSlots;
            r.m_into = m_into != ZV_NULL ? m_into[sectionIndex] : ZV_NULL;
            r.m_copy = &copyOf(sectionIndex);
            // Told as soon as the run may patch: the undo only zeroes the slots marked met.
            r.m_patched = m_patched || r.m_into != ZV_NULL;
            r.m_word = 0;
            r.m_bits = r.m_pointers[0];
            r.m_targetSection = -1;
            r.m_targetSize = 0;
            r.m_targetBlocks = ZV_NULL;
            r.m_targetFirstObject = 0;
            r.m_targetData = ZV_NULL;
            r.m_class = ZV_NULL;
            r.m_classIndex = -1;
            return true;
        }

        ZV_FORCE_INLINE void endSlotRun(int sectionIndex, const SlotRun& r)
        {
            r.m_pointers[r.m_word] = r.m_bits;
            m_sections.begin()[sectionIndex].m_inPlaceHint = int(r.m_next - r.m_fixups);
            m_sections.begin()[sectionIndex].m_checkedInPlace = int(r.m_checkedEnd - r.m_fixups);
            m_namedSlots = r.m_namedSlots;
            m_patched = r.m_patched;
        }

        /// objectSlot for a slot of the run's section when every check holds; false, having changed nothing,
        /// when one fails or the fixup lies away from the last one found, so that the general path takes
        /// the slot and says what failed.
        static ZV_FORCE_INLINE bool quickObjectSlot(SlotRun& r, zvInt64 at, const zvClass* klass)
        {
            if (at < 0 || (at & 7) != 0 || at + 8 > r.m_size)
            {
                return false;
            }
            zvUint64 value;
            std::memcpy(&value, r.m_data + at, 8);
            if (value != 0 || (at >= r.m_firstNamed && at <= r.m_lastNamed))
            {
                return false;
            }
            if (at < r.m_firstSrc || at > r.m_lastSrc)
            {
                // No fixup writes the slot: it stays zero.
                return true;
            }
            if (r.m_checkedEnd - r.m_next < 3)
            {
                // The general path checks the next run of entries and says when they do not rise, and takes
                // the last two entries of the table.
                const int next = int(r.m_next - r.m_fixups);
                const int to = zvMin2(next + 3 + int(ORDER_CHECK_RUN), r.m_numFixups);
                if (to - next < 3 || !risesBySource(r.m_fixups, int(r.m_checkedEnd - r.m_fixups), to))
                {
                    return false;
                }
                r.m_checkedEnd = r.m_fixups + to;
            }
            // The three entries from the hint on were checked to rise: the fixup is one of them or none.
            const Named* f = r.m_next;
            if (f[0].m_src != at)
            {
                if (f[1].m_src == at)
                {
                    f += 1;
                }
                else if (f[2].m_src == at)
                {
                    f += 2;
                }
                else
                {
                    return false;
                }
            }
            return quickTarget(r, at, f, klass);
        }

        /// The checks of the target of the fixup f writing the slot at 'at', and the slot marked met and patched,
        /// as quickObjectSlot takes them; false, having changed nothing, when one fails.
        static ZV_FORCE_INLINE bool quickTarget(SlotRun& r, zvInt64 at, const Named* f, const zvClass* klass)
        {
            const Named n = *f;
            // The run starts with no section (-1), which a fixup's raw section word may also hold.
            if ((n.m_section != r.m_targetSection || r.m_targetSection < 0) && !targetSection(r, n.m_section))
            {
                return false;
            }
            if (r.m_targetSize != 0)
            {
                // As objectAtIn, the section and the place known to lie inside it.
                if (zvUint32(n.m_offset) >= zvUint32(r.m_targetSize) || (n.m_offset & 15) != 0)
                {
                    return false;
                }
                const StartBlock block = r.m_targetBlocks[startBlock(n.m_offset)];
                if ((block.m_bits & startBit(n.m_offset)) == 0)
                {
                    return false;
                }
                // The class looked for last is known by its index, most targets being of that class.
                if (klass != r.m_class || block.m_class != r.m_classIndex)
                {
                    const Classing& c = r.m_classing;
                    const zvClass* const o =
                        block.m_class >= 0
                            ? c.m_classList[block.m_class]
                            : mixedClass(c, r.m_targetFirstObject, block.m_before, block.m_bits, n.m_offset);
                    if (klass != ZV_NULL && klass != o && !klass->isSuperClass(*o))
                    {
                        return false;
                    }
                    if (klass == o && block.m_class >= 0)
                    {
                        r.m_class = klass;
                        r.m_classIndex = block.m_class;
                    }
                }
            }
            r.m_next = f;
            const zvInt64 word = at >> 9;
            if (word != r.m_word)
            {
                r.m_pointers[r.m_word] = r.m_bits;
                r.m_word = word;
                r.m_bits = r.m_pointers[word];
            }
            const zvUint64 bit = zvUint64(1) << ((at >> 3) & 63);
            if ((r.m_bits & bit) == 0)
            {
                r.m_bits |= bit;
                ++r.m_namedSlots;
                if (r.m_into != ZV_NULL)
                {
                    char* const target = r.m_targetSize != 0 ? r.m_targetData + n.m_offset : ZV_NULL;
                    r.m_copy->reach(at + 8);
                    std::memcpy(r.m_into + at, &target, sizeof(target));
                }
            }
            return true;
        }

        /// The elements [e, size) of an array of pointers to objects at 'begin' in the run's section, as
        /// quickObjectSlot takes them, while each fixup of the table from the one after the last found on writes
        /// the next element that has one: the elements are stepped through beside the table, without the
        /// search among three entries for each. Gives the first element left to the slot-by-slot path.
        static ZV_FORCE_INLINE int quickArraySlots(SlotRun& r, zvInt64 begin, int e, int size, const zvClass* klass)
        {
            const zvInt64 end = begin + 8 * zvInt64(size);
            // Local fixups' slots, the table's first entries, and targets of another section or class than
            // the last one's are left to the slot-by-slot path, which then knows the section and the class.
            if (e >= size || begin < 0 || (begin & 7) != 0 || end > r.m_size ||
                (begin <= r.m_lastNamed && end > r.m_firstNamed) || r.m_next == r.m_fixups ||
                r.m_next->m_src >= begin + 8 * zvInt64(e) || r.m_targetSize == 0 || klass != r.m_class)
            {
                return e;
            }
            // In locals, and few that change from one element to the next: a loop value kept in memory would
            // have each element wait on the one before, and every patch may write anything in memory.
            const char* const data = r.m_data;
            char* const into = r.m_into;
            CopyFront* const copy = r.m_copy;
            const Named* const table = r.m_fixups;
            const Named* const tableEnd = table + r.m_numFixups;
            const int targetSection = r.m_targetSection;
            // A target's offset rotated right by the object grid's four bits lies below this only when it is on
            // the grid and inside the section; the rotated value indexes the start blocks.
            const zvUint32 targetLimit = zvUint32((zvUint64(zvUint32(r.m_targetSize)) + 15) >> 4);
            const StartBlock* const targetBlocks = r.m_targetBlocks;
            char* const targetData = r.m_targetData;
            const int classIndex = r.m_classIndex;
            zvUint64* const pointers = r.m_pointers;
            // The next entry: the one after the last found, whose slot lay before this element. An element's
            // fixup is always f, so the last one found stays the entry before f.
            const Named* f = r.m_next + 1;
            const Named* checkedEnd = r.m_checkedEnd;
            zvInt64 word = r.m_word;
            zvUint64 bits = r.m_bits;
            // The slots named in a chunk are counted from its word's new bits once it ends: a count kept in the
            // loop went through memory.
            zvInt64 named = 0;
            // No block index reaches this.
            zvUint32 heldBlock = ~zvUint32(0);
            zvUint64 heldStarts = 0;
            zvInt64 at = begin + 8 * zvInt64(e);
            while (at < end)
            {
                if (f == tableEnd)
                {
                    // Every entry lay before the slots left: no fixup writes them, and they stay zero.
                    for (; at < end; at += 8)
                    {
                        zvUint64 value;
                        std::memcpy(&value, data + at, 8);
                        if (value != 0)
                        {
                            break;
                        }
                    }
                    break;
                }
                if (f >= checkedEnd)
                {
                    const int to = zvMin2(int(f - table) + 1 + int(ORDER_CHECK_RUN), int(tableEnd - table));
                    if (!risesBySource(table, int(checkedEnd - table), to))
                    {
                        break;
                    }
                    checkedEnd = table + to;
                }
                // The slots up to the end of the bitmap word and no more than the entries checked to rise:
                // each slot takes at most one entry, so f stays below the checked end inside the chunk.
                const zvInt64 stop = zvMin2(zvMin2(end, ((at >> 9) + 1) << 9), at + 8 * zvInt64(checkedEnd - f));
                const zvInt64 w = at >> 9;
                if (w != word)
                {
                    pointers[word] = bits;
                    word = w;
                    bits = pointers[w];
                }
                const zvInt64 chunkStart = at;
                const zvUint64 bitsBefore = bits;
                // The lines of the entries a chunk may take, FIXUP_AHEAD entries on, are fetched.
                const zvUlong ahead = zvUlong(f) + zvUlong(FIXUP_AHEAD) * sizeof(Named);
                for (zvUlong line = 0; line < 64 * sizeof(Named); line += 64)
                {
                    __builtin_prefetch(reinterpret_cast<const void*>(ahead + line));
                }
                for (; at < stop; at += 8)
                {
                    zvUint64 value;
                    std::memcpy(&value, data + at, 8);
                    if (value != 0)
                    {
                        break;
                    }
                    // The entries rise up to f: none but f can name this slot.
                    const zvInt32 src = f->m_src;
                    if (src != at)
                    {
                        if (src < at)
                        {
                            break;
                        }
                        continue;
                    }
                    // As quickTarget, for a target of the last one's section and class.
                    const zvInt32 offset = f->m_offset;
                    const zvUint32 place = std::rotr(zvUint32(offset), 4);
                    if (f->m_section != targetSection || place >= targetLimit)
                    {
                        break;
                    }
                    // The elements mostly lead to neighbouring objects: the start block of the last target is
                    // held, known to be of the run's class.
                    if ((place >> 6) != heldBlock)
                    {
                        const StartBlock block = targetBlocks[place >> 6];
                        if (block.m_class != classIndex)
                        {
                            break;
                        }
                        heldBlock = place >> 6;
                        heldStarts = block.m_bits;
                    }
                    if ((heldStarts & (zvUint64(1) << (place & 63))) == 0)
                    {
                        break;
                    }
                    ++f;
                    // A slot met before was patched with the same target by its one fixup: writing it again
                    // changes nothing, and the chunk's new bits count it once.
                    bits |= zvUint64(1) << ((at >> 3) & 63);
                    if (into != ZV_NULL)
                    {
                        char* const target = targetData + offset;
                        copy->reach(at + 8);
                        std::memcpy(into + at, &target, sizeof(target));
                    }
                }
                named += bitCount(bits & ~bitsBefore);
                if (at < stop || at == chunkStart)
                {
                    break;
                }
            }
            r.m_next = f - 1;
            r.m_checkedEnd = checkedEnd;
            r.m_word = word;
            r.m_bits = bits;
            r.m_namedSlots += named;
            return int((at - begin) / 8);
        }

        /// Makes the run's target section the one given; false when there is none of that index.
        static ZV_FORCE_INLINE bool targetSection(SlotRun& r, int sectionIndex)
        {
            const Classing& c = r.m_classing;
            if (zvUint32(sectionIndex) >= zvUint32(c.m_numSections))
            {
                return false;
            }
            const Section& t = c.m_sections[sectionIndex];
            r.m_targetSection = sectionIndex;
            r.m_targetSize = t.m_size;
            r.m_targetBlocks = t.m_blocks.begin();
            r.m_targetFirstObject = t.m_firstObject;
            r.m_targetData = c.m_targets != ZV_NULL ? c.m_targets[sectionIndex] : ZV_NULL;
            return true;
        }

        /// The class of the object starting at the offset, in a block of starts of several classes. Apart
        /// and given what it reads: the run's state stays in registers.
        static ZV_NEVER_INLINE const zvClass* mixedClass(const Classing& c, int firstObject, int before,
                                                         zvUint64 bits, zvInt32 offset)
        {
            return c.m_classList[c.m_classOf[firstObject + before + bitCount(bits & (startBit(offset) - 1))]];
        }

        void checkContents()
        {
            const zvClass* o = objectAt(m_header.m_contentsSectionIndex, m_header.m_contentsSectionOffset);
            const Section& names = m_sections[0 <= m_header.m_contentsClassNameSectionIndex &&
                                                      m_header.m_contentsClassNameSectionIndex < m_sections.getSize()
                                                  ? m_header.m_contentsClassNameSectionIndex
                                                  : 0];
            const zvInt64 at = m_header.m_contentsClassNameSectionOffset;
            if (o == ZV_NULL || at < 0 || at >= names.m_size ||
                std::memchr(names.m_data + at, 0, size_t(names.m_size - at)) == ZV_NULL ||
                std::strcmp(names.m_data + at, o->getName()) != 0)
            {
                fail("Packfile contents are not an object of the named class");
            }
        }

        /// The 8-byte slot at 'at': it must hold zero, as every pointer slot
        /// of a packfile does. Gives the fixup that writes it, or null.
        ZV_FORCE_INLINE const Named* slot(int sectionIndex, zvInt64 at, bool& ok)
        {
            int targetSize;
            const Named* n = lookUpSlot(sectionIndex, at, ok, targetSize);
            if (n != ZV_NULL)
            {
                patchSlot(sectionIndex, at, *n, targetSize);
            }
            return n;
        }

        /// The checks of slot, without marking or patching the slot: gives the fixup and its target
        /// section's size.
        ZV_FORCE_INLINE const Named* lookUpSlot(int sectionIndex, zvInt64 at, bool& ok, int& targetSize)
        {
            Section& d = m_sections.begin()[sectionIndex];
            ok = false;
            if (at < 0 || (at & 7) != 0 || at + 8 > d.m_size)
            {
                fail("Packfile pointer slot lies outside its section");
                return ZV_NULL;
            }
            zvUint64 word;
            std::memcpy(&word, d.m_data + at, 8);
            // A fused load in place may have patched the slot when the walk met it first.
            if (word != 0 && (m_into == ZV_NULL || !test(d.m_pointers, at / 8)))
            {
                fail("Packfile pointer slot holds bytes no fixup writes");
                return ZV_NULL;
            }
            const Named* n = named(sectionIndex, at);
            if (n == ZV_NULL)
            {
                ok = true;
                return ZV_NULL;
            }
            // A fixup's target is checked where the walk meets its slot; the
            // count of named slots refuses a fixup that names none.
            if (zvUint32(n->m_section) >= zvUint32(m_sections.getSize()))
            {
                fail("Packfile global fixup lies outside its section");
                return ZV_NULL;
            }
            targetSize = m_sections.begin()[n->m_section].m_size;
            if (targetSize != 0 && zvUint32(n->m_offset) >= zvUint32(targetSize))
            {
                fail("Packfile fixup target lies outside its section");
                return ZV_NULL;
            }
            ok = true;
            return n;
        }

        /// Marks the slot a fixup writes as met and, in a fused load, patches it.
        ZV_FORCE_INLINE void patchSlot(int sectionIndex, zvInt64 at, const Named& n, int targetSize)
        {
            Section& d = m_sections.begin()[sectionIndex];
            if (!test(d.m_pointers, at / 8))
            {
                set(d.m_pointers, at / 8);
                ++m_namedSlots;
                if (m_into != ZV_NULL)
                {
                    char* const target = targetSize != 0 ? m_targets[n.m_section] + n.m_offset : ZV_NULL;
                    copyOf(sectionIndex).reach(at + 8);
                    std::memcpy(m_into[sectionIndex] + at, &target, sizeof(target));
                    m_patched = true;
                }
            }
        }

        ZV_FORCE_INLINE CopyFront& copyOf(int sectionIndex)
        {
            return m_copies != ZV_NULL ? m_copies[sectionIndex] : m_noCopy;
        }

        /// Marks [begin, end) as relied on; finishing must not write there.
        bool rely(int sectionIndex, zvInt64 begin, zvInt64 end, bool againstFinish)
        {
            Section& d = m_sections[sectionIndex];
            if (againstFinish && anyInRange(d.m_finished, begin / 8, (end + 7) / 8))
            {
                return fail("Packfile string or array runs into a finished object");
            }
            d.m_relied.setRange(begin / 8, (end + 7) / 8);
            return true;
        }

        bool stringSlot(int sectionIndex, zvInt64 at, bool stringPtr)
        {
            bool ok;
            const Named* n = slot(sectionIndex, at, ok);
            if (!ok || n == ZV_NULL)
            {
                return ok;
            }
            const Section& t = m_sections[n->m_section];
            // A string pointer's low bit says that it owns the text: loaded text is never owned.
            if (n->m_offset < 0 || n->m_offset >= t.m_size || (stringPtr && (n->m_offset & 1) != 0))
            {
                return fail("Packfile string lies outside its section");
            }
            const char* begin = t.m_data + n->m_offset;
            const char* zero = static_cast<const char*>(std::memchr(begin, 0, size_t(t.m_size - n->m_offset)));
            if (zero == ZV_NULL)
            {
                return fail("Packfile string ends outside its section");
            }
            return spend(zero - begin + 1) && rely(n->m_section, n->m_offset, n->m_offset + (zero - begin) + 1, true);
        }

        /// A pointer to an object of 'klass' or a class derived from it (any
        /// object when klass is null): it must lead to a finished object.
        ZV_FORCE_INLINE bool objectSlot(int sectionIndex, zvInt64 at, const zvClass* klass)
        {
            bool ok;
            int targetSize;
            // The target is classed before the slot is patched: the patch's write would have every member
            // read again.
            const Named* n = lookUpSlot(sectionIndex, at, ok, targetSize);
            if (!ok || n == ZV_NULL)
            {
                return ok;
            }
            // A section without data resolves every target to null.
            if (targetSize != 0)
            {
                const zvClass* o = objectAt(n->m_section, n->m_offset);
                if (o == ZV_NULL)
                {
                    return fail("Packfile pointer does not lead to an object");
                }
                if (klass != ZV_NULL && klass != o && !klass->isSuperClass(*o))
                {
                    return fail("Packfile pointer leads to an object of another class");
                }
            }
            patchSlot(sectionIndex, at, *n, targetSize);
            return true;
        }

        static int elementSize(int subType, const zvClass* klass)
        {
            switch (subType)
            {
            case M::TYPE_STRUCT:
                return klass != ZV_NULL ? klass->getObjectSize() : -1;
            case M::TYPE_POINTER:
            case M::TYPE_FUNCTIONPOINTER:
            case M::TYPE_CSTRING:
            case M::TYPE_STRINGPTR:
                return int(sizeof(void*));
            case M::TYPE_VARIANT:
                return 2 * int(sizeof(void*));
            default:
                return M::getTypeProperties(subType).m_size;
            }
        }

        static zvInt64 alignmentOf(zvInt64 elementBytes)
        {
            zvInt64 align = 1;
            while (align < 16 && elementBytes % (align * 2) == 0)
            {
                align *= 2;
            }
            return align;
        }

        bool arrayMember(int sectionIndex, zvInt64 at, int type, int subType, const zvClass* klass, int depth)
        {
            bool ok;
            const Named* n = slot(sectionIndex, at, ok);
            if (!ok)
            {
                return false;
            }
            const Section& d = m_sections[sectionIndex];
            const zvInt64 wordsEnd = at + (type == M::TYPE_SIMPLEARRAY ? 12 : 16);
            if (wordsEnd > d.m_size || !rely(sectionIndex, at + 8, wordsEnd, false))
            {
                return fail("Packfile array lies outside its section");
            }
            const zvInt32 size = readInt(d.m_data + at + 8);
            if (size < 0)
            {
                return fail("Packfile array has a negative size");
            }
            // A loaded array never owns its storage and must not grow into the bytes after it.
            if (type != M::TYPE_SIMPLEARRAY && zvUint32(readInt(d.m_data + at + 12)) !=
                                                   (zvUint32(size) | zvUint32(zvArrayBase<char>::DONT_DEALLOCATE_FLAG)))
            {
                return fail("Packfile array capacity is not its size");
            }
            if (size == 0)
            {
                return true;
            }
            if (n == ZV_NULL)
            {
                return fail("Packfile array has elements but no storage");
            }
            const int bytes = elementSize(subType, klass);
            const Section& t = m_sections[n->m_section];
            const zvInt64 end = zvInt64(n->m_offset) + zvInt64(size) * bytes;
            if (bytes <= 0 || n->m_offset < 0 || end > t.m_size || (n->m_offset & (alignmentOf(bytes) - 1)) != 0)
            {
                return fail("Packfile array overruns its target section");
            }
            const bool plain = subType != M::TYPE_STRUCT && subType != M::TYPE_POINTER &&
                               subType != M::TYPE_FUNCTIONPOINTER && subType != M::TYPE_CSTRING &&
                               subType != M::TYPE_STRINGPTR && subType != M::TYPE_VARIANT;
            if (plain)
            {
                return true;
            }
            // Storage with slots is walked once: two arrays sharing it would multiply the walk.
            Section& target = m_sections[n->m_section];
            const zvInt64 firstWord = n->m_offset / 8;
            const zvInt64 endWord = (end + 7) / 8;
            if (target.m_walked.anyInRange(firstWord, endWord) || anyInRange(target.m_finished, firstWord, endWord))
            {
                return fail("Packfile array storage is shared or runs into a finished object");
            }
            target.m_walked.setRange(firstWord, endWord);
            for (zvInt32 e = 0; e < size; ++e)
            {
                // Pointers to objects are checked from locals, the general path taking each one they leave.
                SlotRun run;
                if (subType == M::TYPE_POINTER && beginSlotRun(n->m_section, run))
                {
                    e = quickArraySlots(run, n->m_offset, e, size, klass);
                    while (e < size && quickObjectSlot(run, n->m_offset + zvInt64(e) * bytes, klass))
                    {
                        ++e;
                        // Once a slot has found its fixup near the last one, the rest follow the table.
                        e = quickArraySlots(run, n->m_offset, e, size, klass);
                    }
                    endSlotRun(n->m_section, run);
                    if (e == size)
                    {
                        break;
                    }
                }
                const zvInt64 element = n->m_offset + zvInt64(e) * bytes;
                const bool elementOk = subType == M::TYPE_STRUCT ? walkObject(n->m_section, element, *klass, depth + 1)
                                       : subType == M::TYPE_POINTER
                                           ? objectSlot(n->m_section, element, klass)
                                           : member(n->m_section, element, subType, M::TYPE_STRUCT, klass, depth + 1);
                if (!elementOk)
                {
                    return false;
                }
            }
            return true;
        }

        bool member(int sectionIndex, zvInt64 at, int type, int subType, const zvClass* klass, int depth)
        {
            bool ok;
            switch (type)
            {
            case M::TYPE_POINTER:
                if (subType == M::TYPE_CHAR)
                {
                    return stringSlot(sectionIndex, at, false);
                }
                if (subType == M::TYPE_STRUCT)
                {
                    return objectSlot(sectionIndex, at, klass);
                }
                slot(sectionIndex, at, ok);
                return ok;
            case M::TYPE_CSTRING:
                return stringSlot(sectionIndex, at, false);
            case M::TYPE_STRINGPTR:
                return stringSlot(sectionIndex, at, true);
            case M::TYPE_FUNCTIONPOINTER:
                // Code never comes from a file.
                return slot(sectionIndex, at, ok) == ZV_NULL ? ok : fail("Packfile names a function pointer");
            case M::TYPE_VARIANT:
                return objectSlot(sectionIndex, at, ZV_NULL) && objectSlot(sectionIndex, at + 8, m_classClass);
            case M::TYPE_ARRAY:
            case M::TYPE_INPLACEARRAY:
            case M::TYPE_SIMPLEARRAY:
                return arrayMember(sectionIndex, at, type, subType, klass, depth);
            case M::TYPE_HOMOGENEOUSARRAY:
            {
                if (!objectSlot(sectionIndex, at, m_classClass))
                {
                    return false;
                }
                const Named* data = slot(sectionIndex, at + 8, ok);
                const Section& d = m_sections[sectionIndex];
                if (!ok || at + 20 > d.m_size || !rely(sectionIndex, at + 16, at + 20, false))
                {
                    return fail("Packfile array lies outside its section");
                }
                const zvInt32 size = readInt(d.m_data + at + 16);
                return size >= 0 && (size == 0 || data != ZV_NULL) ? true
                                                                   : fail("Packfile array has elements but no storage");
            }
            case M::TYPE_RELARRAY:
            {
                const Section& d = m_sections[sectionIndex];
                if (at + 4 > d.m_size)
                {
                    return fail("Packfile array lies outside its section");
                }
                zvInt16 size;
                zvUint16 offset;
                std::memcpy(&size, d.m_data + at, 2);
                std::memcpy(&offset, d.m_data + at + 2, 2);
                const int bytes = elementSize(subType, klass);
                if (size < 0 || bytes <= 0 || at + offset + zvInt64(size) * bytes > d.m_size)
                {
                    return fail("Packfile array overruns its target section");
                }
                return rely(sectionIndex, at, at + 4, false);
            }
            case M::TYPE_STRUCT:
                return klass == ZV_NULL || walkObject(sectionIndex, at, *klass, depth + 1);
            default:
                return true;
            }
        }

        /// One member check of a class: what walkObject asks of each object.
        struct Step
        {
            zvInt64 m_offset;
            int m_type;
            int m_subType;
            const zvClass* m_class;
        };

        /// The steps of a class: m_steps[m_first, m_first + m_count).
        struct Plan
        {
            const zvClass* m_for;
            int m_first;
            int m_count;
        };

        static bool plainMember(int type)
        {
            switch (type)
            {
            case M::TYPE_POINTER:
            case M::TYPE_CSTRING:
            case M::TYPE_STRINGPTR:
            case M::TYPE_FUNCTIONPOINTER:
            case M::TYPE_VARIANT:
            case M::TYPE_ARRAY:
            case M::TYPE_INPLACEARRAY:
            case M::TYPE_SIMPLEARRAY:
            case M::TYPE_HOMOGENEOUSARRAY:
            case M::TYPE_RELARRAY:
            case M::TYPE_STRUCT:
                return false;
            default:
                return true;
            }
        }

        /// The checks of a class, read from its record once: the member
        /// look-ups walk the parents, and a file holds many objects of a class.
        ZV_FORCE_INLINE Plan planOf(const zvClass& klass)
        {
            if (m_lastPlan >= 0 && m_plans.begin()[m_lastPlan].m_for == &klass)
            {
                return m_plans.begin()[m_lastPlan];
            }
            return findPlan(klass);
        }

        Plan findPlan(const zvClass& klass)
        {
            for (int i = 0; i < m_plans.getSize(); ++i)
            {
                if (m_plans[i].m_for == &klass)
                {
                    m_lastPlan = i;
                    return m_plans[i];
                }
            }
            const int first = m_steps.getSize();
            const int members = klass.getNumMembers();
            for (int m = 0; m < members; ++m)
            {
                const zvClassMember& member = klass.getMember(m);
                if (plainMember(member.getType()))
                {
                    continue;
                }
                const int count = member.getCstyleArraySize() > 0 ? member.getCstyleArraySize() : 1;
                const int stride = member.getSizeInBytes() / count;
                if (m_steps.reserve(m_steps.getSize() + count).isFailure())
                {
                    outOfMemory();
                    return Plan{ZV_NULL, 0, 0};
                }
                for (int c = 0; c < count; ++c)
                {
                    m_steps.pushBack({member.getOffset() + zvInt64(c) * stride, member.getType(), member.getSubType(),
                                      member.getClass()});
                }
            }
            const Plan plan{&klass, first, m_steps.getSize() - first};
            const int plans = m_plans.getSize();
            m_plans.pushBack(plan);
            if (m_plans.getSize() == plans)
            {
                outOfMemory();
                return Plan{ZV_NULL, 0, 0};
            }
            m_lastPlan = m_plans.getSize() - 1;
            return plan;
        }

        bool walkObject(int sectionIndex, zvInt64 offset, const zvClass& klass, int depth)
        {
            // Structs nest only as deep as the class records do.
            if (depth > 64)
            {
                return fail("Packfile objects nest too deeply to be verified");
            }
            if (!spend(klass.getObjectSize() + 8))
            {
                return false;
            }
            // By index: a nested struct's plan may grow the step list.
            const Plan plan = planOf(klass);
            if (plan.m_for == ZV_NULL)
            {
                return false;
            }
            return walkSteps(sectionIndex, offset, plan, depth);
        }

        /// The steps of the plan of the object at the place.
        ZV_FORCE_INLINE bool walkSteps(int sectionIndex, zvInt64 offset, const Plan& plan, int depth)
        {
            for (int k = plan.m_first; k < plan.m_first + plan.m_count; ++k)
            {
                const Step step = m_steps.begin()[k];
                // Pointers to objects, the most common step, without the member dispatch.
                const bool ok = step.m_type == M::TYPE_POINTER && step.m_subType == M::TYPE_STRUCT
                                    ? objectSlot(sectionIndex, offset + step.m_offset, step.m_class)
                                    : member(sectionIndex, offset + step.m_offset, step.m_type, step.m_subType,
                                             step.m_class, depth);
                if (!ok)
                {
                    return false;
                }
            }
            return true;
        }

        enum
        {
            /// Entries ahead of the object a run checks whose first slot is fetched.
            SLOT_AHEAD = 128
        };

        /// The objects from table offset e on that name the run's class the same way ('name', the entry's two
        /// name words as one), each of whose steps, all pointers to objects, quickObjectSlot takes, charged
        /// 'cost' each against 'budget' and counted in k. Gives the offset of the first entry left to the
        /// general path, which then takes that object whole (a slot it met already is met again without a
        /// change). Apart, and with what changes from slot to slot in a few locals: inside the walk the run's
        /// state did not fit the registers, and each slot waited on the stores of the one before.
        template <bool ONE_STEP>
        static ZV_NEVER_INLINE int quickObjectRun(SlotRun& r, const char* table, int e, int tableSize, zvUint64 name,
                                                  zvInt64 cost, zvInt64& budget, int& k, const Step* steps,
                                                  int numSteps)
        {
            // The budget charged as a count of objects: one counter instead of two. A count of objects at or
            // past the limit stops the run: none when the budget was spent (-1), never when it cannot be (-2).
            const zvInt64 start = budget;
            const zvInt64 room = cost > 0 ? (start >= 0 ? start / cost : -1) : (start - cost >= 0 ? -2 : -1);
            const zvUint64 countLimit = room == -2 ? ~zvUint64(0) : room == -1 ? 0 : zvUint64(room);
            zvInt64 count = 0;
            // Each check of a slot and of its target is one unsigned compare where it was two or three: a slot's
            // offset rotated right by the pointer grid's three bits lies below the section's count of slots only
            // when it is on the grid and inside, a target's rotated by the object grid's four bits below the
            // count of grid places likewise, and the rotated values index the bitmap and the start blocks. A
            // slot lies outside the span of the local (or global) fixups when its distance from the first, as
            // unsigned, exceeds the span; an empty span starts past every slot.
            const char* const data = r.m_data;
            const zvUint64 slotLimit = zvUint64(r.m_size) >> 3;
            const bool anyLocal = r.m_lastNamed >= r.m_firstNamed;
            const zvInt64 firstNamed = anyLocal ? r.m_firstNamed : r.m_size;
            const zvUint64 namedSpan = anyLocal ? zvUint64(r.m_lastNamed - r.m_firstNamed) : 0;
            const bool anyGlobal = r.m_lastSrc >= r.m_firstSrc;
            const zvInt64 firstSrc = anyGlobal ? r.m_firstSrc : r.m_size;
            const zvUint64 srcSpan = anyGlobal ? zvUint64(r.m_lastSrc - r.m_firstSrc) : 0;
            zvUint64* const pointers = r.m_pointers;
            char* const into = r.m_into;
            CopyFront* const copy = r.m_copy;
            const Named* next = r.m_next;
            const Named* checkedEnd = r.m_checkedEnd;
            zvInt64 word = r.m_word;
            zvUint64 bits = r.m_bits;
            zvInt64 named = r.m_namedSlots;
            // The last target's section and class, as the run holds them; taken again after the general slot.
            // A fixup's raw section word is 32 bits: a key above them matches none, as while the run holds no
            // section with data (or, with one step, another class than the step's).
            const zvInt64 NO_SECTION = zvInt64(1) << 32;
            zvInt64 sectionKey = NO_SECTION;
            zvUint32 targetLimit = 0;
            const StartBlock* targetBlocks = ZV_NULL;
            char* targetData = ZV_NULL;
            const zvClass* lastClass = ZV_NULL;
            int classIndex = 0;
            // A run of several steps may have none, and reads none.
            const zvClass* const class0 = ONE_STEP ? steps[0].m_class : ZV_NULL;
            const auto load = [&]()
            {
                const bool quick = r.m_targetSection >= 0 && r.m_targetSize != 0 && (!ONE_STEP || r.m_class == class0);
                sectionKey = quick ? zvInt64(r.m_targetSection) : NO_SECTION;
                targetLimit = zvUint32((zvUint64(zvUint32(r.m_targetSize)) + 15) >> 4);
                targetBlocks = r.m_targetBlocks;
                targetData = r.m_targetData;
                lastClass = r.m_class;
                classIndex = r.m_classIndex;
                next = r.m_next;
                checkedEnd = r.m_checkedEnd;
                word = r.m_word;
                bits = r.m_bits;
                named = r.m_namedSlots;
            };
            load();
            // The slot as quickObjectSlot takes it, when its fixup is one of the next two entries, its target
            // an object of the last target's section and class, and the entries there checked to rise; every
            // other slot, a refusal among them, goes to quickObjectSlot itself with the run's state.
            const auto slot = [&](zvInt64 at, const zvClass* klass)
            {
                const zvUint64 slotPlace = std::rotr(zvUint64(at), 3);
                if (slotPlace < slotLimit)
                {
                    zvUint64 value;
                    std::memcpy(&value, data + at, 8);
                    if (value == 0 && zvUint64(at - firstNamed) > namedSpan)
                    {
                        if (zvUint64(at - firstSrc) > srcSpan)
                        {
                            return true;
                        }
                        const Named* f = next;
                        if (checkedEnd - f >= 3 && (f[0].m_src == at || (++f)->m_src == at))
                        {
                            const zvInt32 offset = f->m_offset;
                            const zvUint32 place = std::rotr(zvUint32(offset), 4);
                            if (zvInt64(f->m_section) == sectionKey && (ONE_STEP || klass == lastClass) &&
                                place < targetLimit)
                            {
                                const StartBlock block = targetBlocks[place >> 6];
                                if ((block.m_bits & (zvUint64(1) << (place & 63))) != 0 && block.m_class == classIndex)
                                {
                                    next = f;
                                    const zvInt64 w = zvInt64(slotPlace >> 6);
                                    if (w != word)
                                    {
                                        pointers[word] = bits;
                                        word = w;
                                        bits = pointers[w];
                                    }
                                    const zvUint64 bit = zvUint64(1) << (slotPlace & 63);
                                    if ((bits & bit) == 0)
                                    {
                                        bits |= bit;
                                        ++named;
                                        if (into != ZV_NULL)
                                        {
                                            char* const target = targetData + offset;
                                            copy->reach(at + 8);
                                            std::memcpy(into + at, &target, sizeof(target));
                                        }
                                    }
                                    return true;
                                }
                            }
                        }
                    }
                }
                r.m_next = next;
                r.m_checkedEnd = checkedEnd;
                r.m_word = word;
                r.m_bits = bits;
                r.m_namedSlots = named;
                const bool ok = generalSlot(r, at, klass);
                load();
                return ok;
            };
            const zvInt64 offset0 = ONE_STEP ? steps[0].m_offset : 0;
            // The first slot of the object SLOT_AHEAD entries on is fetched: the objects are read at the
            // memory's pace, which the processor's own fetches fell behind. (Padding fetches a line of no use,
            // and a fetch never faults.)
            const zvUlong aheadBase =
                zvUlong(data) + zvUlong(ONE_STEP ? offset0 : numSteps > 0 ? steps[0].m_offset : 0);
            for (; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
            {
                const char* const entry = table + e;
                if (e + (SLOT_AHEAD + 1) * VIRTUAL_ENTRY <= tableSize)
                {
                    __builtin_prefetch(reinterpret_cast<const void*>(
                        aheadBase + zvUlong(zvInt64(readInt(entry + SLOT_AHEAD * VIRTUAL_ENTRY)))));
                }
                __builtin_prefetch(reinterpret_cast<const void*>(zvUlong(next) + zvUlong(FIXUP_AHEAD) * sizeof(Named)));
                const zvInt32 at = readInt(entry);
                if (at == -1)
                {
                    continue;
                }
                zvUint64 entryName;
                std::memcpy(&entryName, entry + 4, 8);
                if (entryName != name || zvUint64(count) >= countLimit)
                {
                    break;
                }
                if (ONE_STEP)
                {
                    if (!slot(at + offset0, class0))
                    {
                        break;
                    }
                }
                else
                {
                    int st = 0;
                    while (st < numSteps && slot(at + steps[st].m_offset, steps[st].m_class))
                    {
                        ++st;
                    }
                    if (st < numSteps)
                    {
                        break;
                    }
                }
                ++count;
            }
            r.m_next = next;
            r.m_checkedEnd = checkedEnd;
            r.m_word = word;
            r.m_bits = bits;
            r.m_namedSlots = named;
            budget = start - count * cost;
            k += int(count);
            return e;
        }

        /// quickObjectSlot out of the run's loop, for the slots its own checks leave.
        static ZV_NEVER_INLINE bool generalSlot(SlotRun& r, zvInt64 at, const zvClass* klass)
        {
            return quickObjectSlot(r, at, klass);
        }

        const char* m_base;
        const zvPackfileHeader& m_header;
        const zvClassNameRegistry* m_classes;
        const zvClass* m_classClass = ZV_NULL;
        zvArray<Section> m_sections;
        /// Every finished object by (section, offset), when the finish tables
        /// are not in that order already.
        zvArray<Object> m_objects;
        bool m_objectsInPlace = true;
        zvArray<int> m_classOf;
        zvArray<const zvClass*> m_classList;
        /// The index in m_classList of each class name met lately (see NameCache).
        NameCache<int> m_classOfName;
        zvArray<Step> m_steps;
        zvArray<Plan> m_plans;
        int m_lastPlan = -1;
        zvInt64 m_budget = 0;
        /// The distinct pointer slots met that a fixup names.
        zvInt64 m_namedSlots = 0;
        /// Where a fused load patches (see patchInto); null for the plain walk.
        char* const* m_into = ZV_NULL;
        char* const* m_targets = ZV_NULL;
        /// See copyAheadWith; null when the data is patched where it lies, or was copied whole.
        CopyFront* m_copies = ZV_NULL;
        /// Stands for the copy of a walk without copies: every slot counts as copied already.
        CopyFront m_noCopy{ZV_NULL, ZV_NULL, 0, zvInt64(1) << 62};
        bool m_patched = false;
        /// See checkFinishesWith; null when the checks were made before the walk.
        FinishCheck* m_finishCheck = ZV_NULL;
        /// Whether the walk trusts the global tables' order (see run), and whether one was found out of it.
        bool m_trustOrder = false;
        bool m_unordered = false;
        const char* m_error = ZV_NULL;
    };
} // namespace

zvResult zvNativePackfileUtils::verifyPackfile(const void* packfile, int packfileSize,
                                               const zvClassNameRegistry* classes, const char** errorOut)
{
    setError(errorOut, ZV_NULL);
    const char* base = static_cast<const char*>(packfile);
    // The layout and the finish tables; the fixups are checked by the walk, each at the slot it names.
    const char* err =
        base ? checkBeforePatching(base, packfileSize, TypeLookUp{typeRegistryOr(ZV_NULL)}) : "Pointer is null";
    // A loaded buffer holds addresses in its slots; it is never loaded again.
    if (err == ZV_NULL &&
        (reinterpret_cast<const zvPackfileHeader*>(base)->m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) != 0)
    {
        err = "Packfile already loaded in-place";
    }
    if (err == ZV_NULL)
    {
        Verifier verifier(base, classes != ZV_NULL ? classes : builtinClasses());
        err = verifier.run();
    }
    if (err != ZV_NULL)
    {
        ZV_WARN(0x4B7A0C6A, "Packfile refused: " << err);
        setError(errorOut, err);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

int zvNativePackfileUtils::getRequiredBufferSize(const void* packfile, int packfileSize)
{
    const char* err =
        packfile ? checkPackfile(static_cast<const char*>(packfile), packfileSize, ZV_NULL) : "Pointer is null";
    if (err != ZV_NULL)
    {
        ZV_WARN(0x4B7A0C61, "Packfile refused: " << err);
        return -1;
    }
    return requiredSize(*static_cast<const zvPackfileHeader*>(packfile));
}

namespace
{
    /// A load into a buffer between its checks and its finishing: the copies of the sections behind the buffer
    /// header, and where their data starts.
    struct BufferLoad
    {
        BufferHeader* m_header = ZV_NULL;
        zvPackfileSectionHeader* m_copied = ZV_NULL;
        /// The starts move to the copies once they are placed.
        Sections m_targets;
        /// Where the tracked objects' list starts.
        int m_end = 0;
        /// The copies of the sections' data, made as the patching reaches them (see finishCopying).
        zvArray<CopyFront> m_copies;
    };

    /// Copies what the patching of a load into a buffer left of the sections' data.
    void finishCopying(BufferLoad& load)
    {
        for (int i = 0; i < load.m_copies.getSize(); ++i)
        {
            load.m_copies[i].reach(load.m_copies[i].m_size);
        }
    }

    /// Checks the output buffer, takes the blocks the load needs and copies the sections' data, exports and
    /// imports into the buffer, unpatched. The refusal's text, or null. Without 'reserve' the finisher's room is
    /// left to be made once its look-ups are done.
    const char* copyIntoBuffer(const char* base, char* out, int outBufferSize, Finisher& finisher, BufferLoad& load,
                               bool reserve = true)
    {
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        if ((zvUlong(out) & 15) != 0)
        {
            return "Output buffer needs to be aligned for SIMD";
        }
        if (out == ZV_NULL || outBufferSize < requiredSize(h))
        {
            return "The buffer is too small.";
        }
        const int n = h.m_numSections;
        load.m_copies.setSize(n);
        if (load.m_copies.getSize() != n || !load.m_targets.set(const_cast<char*>(base), h, n) ||
            (reserve && !finisher.reserve()))
        {
            return OUT_OF_MEMORY;
        }
        BufferHeader* bh = new (out) BufferHeader();
        bh->m_magic = zvNativePackfileUtils::BUFFER_MAGIC;
        bh->m_contentsOffset = 0;
        bh->m_contentsTypeInfo = ZV_NULL;
        zvPackfileSectionHeader* copied = reinterpret_cast<zvPackfileSectionHeader*>(out + sizeof(BufferHeader));
        bh->m_sections.setDataUserFree(copied, n, n);
        int pos = int(sizeof(BufferHeader)) + 64 * n;
        for (int i = 0; i < n; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            zvPackfileSectionHeader& c = copied[i];
            std::memcpy(static_cast<void*>(&c), &s, sizeof(c));
            const int dataSize = s.getDataSize();
            c.m_absoluteDataStart = pos;
            c.m_localFixupsOffset = c.m_globalFixupsOffset = c.m_virtualFixupsOffset = c.m_exportsOffset = dataSize;
            c.m_importsOffset = dataSize + s.getExportsSize();
            c.m_endOffset = c.m_importsOffset + s.getImportsSize();
            const char* src = sectionData(base, s);
            load.m_copies[i] = CopyFront{src, out + pos, dataSize, 0};
            std::memcpy(out + pos + dataSize, src + s.m_exportsOffset, size_t(s.getExportsSize() + s.getImportsSize()));
            if (i == h.m_contentsSectionIndex)
            {
                bh->m_contentsOffset = pos + h.m_contentsSectionOffset;
            }
            load.m_targets.m_start[i] = out + pos;
            pos += c.m_endOffset;
        }
        load.m_header = bh;
        load.m_copied = copied;
        load.m_end = pos;
        return ZV_NULL;
    }

    /// The fixups of the file patched into the copies, each checked as it is written. The refusal's text, or null.
    const char* patchCopies(const char* base, BufferLoad& load)
    {
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        const char* err = ZV_NULL;
        // The copy repeats the source's slots, so checking them in the copy checks the file.
        for (int i = 0; i < h.m_numSections && err == ZV_NULL; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            localPass<true>(sectionData(base, s) + s.m_localFixupsOffset, s.getLocalSize(), load.m_targets.m_start[i],
                            s.getDataSize(), &err, load.m_copies[i]);
        }
        for (int i = 0; i < h.m_numSections && err == ZV_NULL; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            globalPass<true>(sectionData(base, s) + s.m_globalFixupsOffset, s.getGlobalSize(),
                             load.m_targets.m_start[i], s.getDataSize(), load.m_targets, &err, load.m_copies[i]);
        }
        if (err == ZV_NULL)
        {
            finishCopying(load);
        }
        return err;
    }

    /// The entries from 'e' on that name the class by the same two words as the run's first: each object finished
    /// by its class's finish function alone, then each(entry offset, src). The checks found every name inside
    /// its section and the sections apart, so the same words are the same string and other words another: the
    /// run is told by the raw words, with no name's place worked out. Gives the first entry past it.
    template <typename Each>
    ZV_FORCE_INLINE int finishRun(const char* table, int e, int tableSize, zvUint64 nameWords, char* data,
                                  zvTypeInfo::FinishLoadedObjectFunction finish, int flag, Each&& each)
    {
        for (; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
        {
            const zvInt32 src = readInt(table + e);
            zvUint64 words;
            std::memcpy(&words, table + e + 4, sizeof(words));
            if (src == -1)
            {
                continue;
            }
            if (words != nameWords)
            {
                break;
            }
            if (finish != ZV_NULL)
            {
                finish(data + src, flag);
            }
            each(e, src);
        }
        return e;
    }

    /// The last two classes that finish plainly, by their entries' name words: a file naming two classes in turn
    /// finishes each object from here, where the finisher took every change of class as new.
    struct PlainClasses
    {
        struct Held
        {
            /// No entry's name words are all ones: a name's section and offset are never both -1.
            zvUint64 m_nameWords = ~zvUint64(0);
            zvTypeInfo::FinishLoadedObjectFunction m_finish = ZV_NULL;
            const zvTypeInfo* m_info = ZV_NULL;
        };

        /// The class held for the name words, or null.
        ZV_FORCE_INLINE const Held* find(zvUint64 nameWords) const
        {
            if (m_held[0].m_nameWords == nameWords)
            {
                return &m_held[0];
            }
            return m_held[1].m_nameWords == nameWords ? &m_held[1] : ZV_NULL;
        }
        void keep(zvUint64 nameWords, zvTypeInfo::FinishLoadedObjectFunction finish, const zvTypeInfo* info)
        {
            m_held[m_next] = Held{nameWords, finish, info};
            m_next ^= 1;
        }

        Held m_held[2];
        int m_next = 0;
    };

    /// Where finishCopiedRun takes a run of one class from: the copy, its section's place in it, the tracked list
    /// and the contents object's offset, in locals as the finish calls may write anything in memory.
    struct CopiedRun
    {
        char* m_out;
        int m_dataStart;
        TrackedObject* m_tracked;
        int m_numTracked;
        int m_contentsOffset;
        const zvTypeInfo* m_contentsTypeInfo;
    };

    /// finishRun for a load into a buffer: each object of the run tracked with 'info'.
    ZV_FORCE_INLINE int finishCopiedRun(const char* table, int e, int tableSize, zvUint64 nameWords,
                                        zvTypeInfo::FinishLoadedObjectFunction finish, int flag,
                                        const zvTypeInfo* info, CopiedRun& run)
    {
        const int dataStart = run.m_dataStart;
        const int contentsOffset = run.m_contentsOffset;
        TrackedObject* tracked = run.m_tracked + run.m_numTracked;
        bool contentsMet = false;
        e = finishRun(table, e, tableSize, nameWords, run.m_out + dataStart, finish, flag,
                      [&](int, zvInt32 src)
                      {
                          *tracked++ = {info, dataStart + src};
                          contentsMet = contentsMet || dataStart + src == contentsOffset;
                      });
        run.m_numTracked = int(tracked - run.m_tracked);
        if (contentsMet)
        {
            run.m_contentsTypeInfo = info;
        }
        return e;
    }

    /// Finishes the copied objects, tracking each one that has type info; the contents pointer.
    void* finishObjects(const char* base, char* out, int outBufferSize, const BufferLoad& load, Finisher& finisher)
    {
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        BufferHeader* bh = load.m_header;
        const zvPackfileSectionHeader* copied = load.m_copied;
        TrackedObject* tracked = reinterpret_cast<TrackedObject*>(out + load.m_end);
        const int capacity = (outBufferSize - load.m_end) / int(sizeof(TrackedObject));
        bh->m_trackedObjects.setDataUserFree(tracked, 0, capacity);
        PlainClasses plain;
        for (int i = 0; i < h.m_numSections; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            const char* table = sectionData(base, s) + s.m_virtualFixupsOffset;
            for (int e = 0; e + VIRTUAL_ENTRY <= s.getFinishSize(); e += VIRTUAL_ENTRY)
            {
                const zvInt32 src = readInt(table + e);
                if (src == -1)
                {
                    continue;
                }
                zvUint64 heldWords;
                std::memcpy(&heldWords, table + e + 4, sizeof(heldWords));
                if (const PlainClasses::Held* held = plain.find(heldWords))
                {
                    const PlainClasses::Held run = *held;
                    CopiedRun copiedRun{out,
                                        copied[i].m_absoluteDataStart,
                                        tracked,
                                        bh->m_trackedObjects.getSize(),
                                        bh->m_contentsOffset,
                                        bh->m_contentsTypeInfo};
                    e = finishCopiedRun(table, e, s.getFinishSize(), heldWords, run.m_finish, finisher.m_finishFlag,
                                        run.m_info, copiedRun) -
                        VIRTUAL_ENTRY;
                    bh->m_trackedObjects.setSizeUnchecked(copiedRun.m_numTracked);
                    bh->m_contentsTypeInfo = copiedRun.m_contentsTypeInfo;
                    continue;
                }
                const int objectOffset = copied[i].m_absoluteDataStart + src;
                const char* name = out + copied[readInt(table + e + 4)].m_absoluteDataStart + readInt(table + e + 8);
                const zvTypeInfo* info = finisher.finish(out + objectOffset, name);
                if (info == ZV_NULL)
                {
                    continue;
                }
                const int size = bh->m_trackedObjects.getSize();
                tracked[size] = {info, objectOffset};
                bh->m_trackedObjects.setSizeUnchecked(size + 1);
                if (objectOffset == bh->m_contentsOffset)
                {
                    bh->m_contentsTypeInfo = info;
                }
                // A run of objects of one class that needs only its finish function goes on from locals, as
                // in a load in place.
                if (finisher.finishesPlainly())
                {
                    zvUint64 nameWords;
                    std::memcpy(&nameWords, table + e + 4, sizeof(nameWords));
                    plain.keep(nameWords, finisher.m_finishFunction, info);
                    CopiedRun run{out,     copied[i].m_absoluteDataStart, tracked, size + 1, bh->m_contentsOffset,
                                  bh->m_contentsTypeInfo};
                    e = finishCopiedRun(table, e + VIRTUAL_ENTRY, s.getFinishSize(), nameWords,
                                        finisher.m_finishFunction, finisher.m_finishFlag, info, run) -
                        VIRTUAL_ENTRY;
                    bh->m_trackedObjects.setSizeUnchecked(run.m_numTracked);
                    bh->m_contentsTypeInfo = run.m_contentsTypeInfo;
                }
            }
        }
        runPostFinish(finisher.m_postFinish);
        return out + bh->m_contentsOffset;
    }

    const char* const FINISH_OUT_OF_MEMORY = "Out of memory finishing the loaded objects";

    /// finishObjects, the load taken back when a finish asked the heap for a block and was refused: such an
    /// object goes on without what it could not make (emptied, or rebuilt in part), which a load reported as
    /// done would hand out. Every finished object is cleaned up and the buffer left holding none.
    void* finishCopies(const char* base, char* out, int outBufferSize, const BufferLoad& load, Finisher& finisher,
                       const char** errorOut, bool warn)
    {
        void* contents;
        bool refused;
        {
            zvAllocationWatch watch;
            contents = finishObjects(base, out, outBufferSize, load, finisher);
            refused = watch.failed();
        }
        if (!refused)
        {
            return contents;
        }
        zvNativePackfileUtils::unload(out, outBufferSize);
        if (warn)
        {
            ZV_WARN(0x4B7A0C71, "Packfile refused: " << FINISH_OUT_OF_MEMORY << "; every loaded object is cleaned up.");
        }
        setError(errorOut, FINISH_OUT_OF_MEMORY);
        return ZV_NULL;
    }

    /// Gives err as the refusal of a load into a buffer, with a warning unless the caller reports it itself.
    void reportRefusal(const char* err, const char** errorOut, bool warn)
    {
        if (warn)
        {
            ZV_WARN(0x4B7A0C62, "Packfile refused: " << err);
        }
        setError(errorOut, err);
    }

    /// Leaves a buffer already begun holding no loaded objects: nothing was finished.
    void emptyBuffer(const BufferLoad& load)
    {
        if (load.m_header != ZV_NULL)
        {
            load.m_header->m_magic = 0;
            load.m_header->m_sections.setSizeUnchecked(0);
        }
    }

    /// Reports a refused load; a buffer already begun is left holding no loaded objects.
    void* refuseLoad(const BufferLoad& load, const char* err, const char** errorOut, bool warn = true)
    {
        emptyBuffer(load);
        reportRefusal(err, errorOut, warn);
        return ZV_NULL;
    }
} // namespace

void* zvNativePackfileUtils::load(const void* packfileIn, int packfileSize, void* outBuffer, int outBufferSize,
                                  const zvTypeInfoRegistry* registry, const char** errorOut)
{
    setError(errorOut, ZV_NULL);
    const char* base = static_cast<const char*>(packfileIn);
    // Every block is taken before the first write; the check of the finish tables finds what finishing needs.
    Finisher finisher(typeRegistryOr(registry));
    char* out = static_cast<char*>(outBuffer);
    BufferLoad load;
    const char* err = base ? checkBeforePatching(base, packfileSize, finisher) : "Pointer is null";
    if (err == ZV_NULL)
    {
        err = copyIntoBuffer(base, out, outBufferSize, finisher, load);
    }
    if (err == ZV_NULL)
    {
        err = patchCopies(base, load);
    }
    return err != ZV_NULL ? refuseLoad(load, err, errorOut)
                          : finishCopies(base, out, outBufferSize, load, finisher, errorOut, true);
}

namespace
{
    /// verifyAndLoadInto's checks, copy and walk, the finish tables checked by the walk's sweep of them, as
    /// walkCheckingFinishes does for a load in place: true when everything held and the copies are patched,
    /// with the finisher's room made. Else false with the buffer holding no loaded objects, whatever failed,
    /// or could not be told, left for the checks in their order.
    bool walkCheckingFinishesInto(const char* base, int packfileSize, char* out, int outBufferSize,
                                  const zvClassNameRegistry* classes, Finisher& finisher, BufferLoad& load)
    {
        if (checkLayout(base, packfileSize) != ZV_NULL)
        {
            return false;
        }
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        if ((h.m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) != 0)
        {
            return false;
        }
        for (int i = 0; i < h.m_numSections; ++i)
        {
            if (!exportsAndImportsHold(base, section(h, i)))
            {
                return false;
            }
        }
        if (copyIntoBuffer(base, out, outBufferSize, finisher, load, false) != ZV_NULL)
        {
            emptyBuffer(load);
            return false;
        }
        FinishCheck check(base, finisher);
        Verifier verifier(base, classes != ZV_NULL ? classes : builtinClasses());
        verifier.patchInto(load.m_targets.m_start.begin(), load.m_targets.m_start.begin());
        verifier.copyAheadWith(load.m_copies.begin());
        verifier.checkFinishesWith(&check);
        if (verifier.run() == ZV_NULL && check.m_done && finisher.reserve())
        {
            finishCopying(load);
            return true;
        }
        emptyBuffer(load);
        return false;
    }

    void* verifyAndLoadInto(const void* packfileIn, int packfileSize, void* outBuffer, int outBufferSize,
                            const zvClassNameRegistry* classes, const zvTypeInfoRegistry* registry,
                            const char** errorOut, bool warn)
    {
        setError(errorOut, ZV_NULL);
        const char* base = static_cast<const char*>(packfileIn);
        if (base != ZV_NULL)
        {
            // A file mostly holds: its finish tables are checked by the walk's own sweep of them. Whatever fails
            // there is looked for again below, by the checks one after the other, for the refusal they find
            // first; the copy is made again from the file, which the walk only read.
            Finisher quick(typeRegistryOr(registry));
            BufferLoad quickLoad;
            if (walkCheckingFinishesInto(base, packfileSize, static_cast<char*>(outBuffer), outBufferSize, classes,
                                         quick, quickLoad))
            {
                return finishCopies(base, static_cast<char*>(outBuffer), outBufferSize, quickLoad, quick, errorOut,
                                    warn);
            }
        }
        Finisher finisher(typeRegistryOr(registry));
        char* out = static_cast<char*>(outBuffer);
        BufferLoad load;
        const char* err =
            base ? checkBeforePatching(base, packfileSize, BothLookUps<Finisher>{finisher, {typeRegistryOr(ZV_NULL)}})
                 : "Pointer is null";
        if (err == ZV_NULL &&
            (reinterpret_cast<const zvPackfileHeader*>(base)->m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) != 0)
        {
            err = "Packfile already loaded in-place";
        }
        if (err == ZV_NULL)
        {
            err = copyIntoBuffer(base, out, outBufferSize, finisher, load);
        }
        if (err == ZV_NULL)
        {
            finishCopying(load);
            // The walk reads the file and patches the copies.
            Verifier verifier(base, classes != ZV_NULL ? classes : builtinClasses());
            verifier.patchInto(load.m_targets.m_start.begin(), load.m_targets.m_start.begin());
            err = verifier.run();
        }
        return err != ZV_NULL ? refuseLoad(load, err, errorOut, warn)
                              : finishCopies(base, out, outBufferSize, load, finisher, errorOut, warn);
    }
} // namespace

void* zvNativePackfileUtils::verifyAndLoad(const void* packfileIn, int packfileSize, void* outBuffer, int outBufferSize,
                                           const zvClassNameRegistry* classes, const zvTypeInfoRegistry* registry,
                                           const char** errorOut)
{
    return verifyAndLoadInto(packfileIn, packfileSize, outBuffer, outBufferSize, classes, registry, errorOut, true);
}

void zvNativePackfileUtils::unload(void* outBuffer, int outBufferSize)
{
    BufferHeader* bh = static_cast<BufferHeader*>(outBuffer);
    if (bh == ZV_NULL || outBufferSize < int(sizeof(BufferHeader)) || bh->m_magic != BUFFER_MAGIC)
    {
        ZV_ASSERT(0x4B7A0C63, false, "Invalid packfile buffer");
        return;
    }
    bh->m_magic = 0;
    char* base = static_cast<char*>(outBuffer);
    const TrackedObject* const tracked = bh->m_trackedObjects.begin();
    const int numTracked = bh->m_trackedObjects.getSize();
    for (int i = 0; i < numTracked; ++i)
    {
        cleanUp(tracked[i].m_typeInfo, base + tracked[i].m_offset);
    }
    bh->m_trackedObjects.setSizeUnchecked(0);
    bh->m_sections.setSizeUnchecked(0);
}

void zvNativePackfileUtils::getImportsExports(const void* outBuffer, zvArray<zvResource::Export>& exportsOut,
                                              zvArray<zvResource::Import>& importsOut)
{
    const BufferHeader* bh = static_cast<const BufferHeader*>(outBuffer);
    if (bh == ZV_NULL || bh->m_magic != BUFFER_MAGIC)
    {
        ZV_ASSERT(0x4B7A0C64, false, "Invalid packfile buffer");
        return;
    }
    char* base = const_cast<char*>(static_cast<const char*>(outBuffer));
    for (int i = 0; i < bh->m_sections.getSize(); ++i)
    {
        const zvPackfileSectionHeader& s = bh->m_sections[i];
        s.getExports(base + s.m_absoluteDataStart, exportsOut);
        s.getImports(base + s.m_absoluteDataStart, importsOut);
    }
}

namespace
{
    /// The tests of a buffer to load in place before its tables are read: the refusal's text, or null. A
    /// buffer off the 16-byte grid is the caller's mistake, and so is one loaded already when 'loadedIsMistake'.
    const char* checkInPlaceHeader(const char* base, int packfileSize, bool loadedIsMistake)
    {
        if ((zvUlong(base) & 15) != 0)
        {
            ZV_ASSERT(0x4B7A0C65, false, "Output buffer needs to be 16 byte aligned");
            return "Output buffer needs to be 16 byte aligned";
        }
        // The header tests read 64 bytes: a shorter buffer has none to read.
        if (base != ZV_NULL && packfileSize < int(sizeof(zvPackfileHeader)))
        {
            return "Packfile is too small";
        }
        const char* err = ZV_NULL;
        if (zvNativePackfileUtils::validatePackfileHeader(base, &err) != ZV_SUCCESS)
        {
            return err;
        }
        if ((reinterpret_cast<const zvPackfileHeader*>(base)->m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) != 0)
        {
            ZV_ASSERT(0x4B7A0C66, !loadedIsMistake, "Packfile already loaded in-place");
            return "Packfile already loaded in-place";
        }
        return ZV_NULL;
    }

    /// finishRun for a load in place: each entry of the run made {src, type info} for the unload.
    ZV_FORCE_INLINE int finishPlainRun(char* table, int e, int tableSize, zvUint64 nameWords, char* data,
                                       zvTypeInfo::FinishLoadedObjectFunction finish, int flag,
                                       const zvTypeInfo* info)
    {
        // The 8-byte pointer spans the entry's last two words.
        return finishRun(table, e, tableSize, nameWords, data, finish, flag,
                         [table, info](int entry, zvInt32) { std::memcpy(table + entry + 4, &info, sizeof(info)); });
    }

    /// Marks the patched buffer loaded and finishes its objects, each finish entry becoming {src, type info}
    /// for the unload; the contents pointer.
    void* finishObjectsInPlace(char* base, const Sections& sections, Finisher& finisher)
    {
        zvPackfileHeader& h = *reinterpret_cast<zvPackfileHeader*>(base);
        const int n = h.m_numSections;
        h.m_flags |= zvPackfileHeader::FLAG_LOADED_IN_PLACE;
        for (int i = 0; i < n; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            if (std::strncmp(s.m_sectionTag, "__types__", sizeof(s.m_sectionTag)) == 0 && s.m_endOffset > 0 &&
                !s_metaDataWarned.exchange(true))
            {
                ZV_WARN(0x26A8CC12, "Found meta data in packfile. Consider saving without metadata to reduce filesize");
            }
        }
        char* const* const starts = sections.m_start.begin();
        PlainClasses plain;
        for (int i = 0; i < n; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            char* data = starts[i];
            char* table = data + s.m_virtualFixupsOffset;
            const int tableSize = s.getFinishSize();
            const int flag = finisher.m_finishFlag;
            for (int e = 0; e + VIRTUAL_ENTRY <= tableSize; e += VIRTUAL_ENTRY)
            {
                const zvInt32 src = readInt(table + e);
                if (src == -1)
                {
                    continue;
                }
                zvUint64 nameWords;
                std::memcpy(&nameWords, table + e + 4, sizeof(nameWords));
                if (const PlainClasses::Held* held = plain.find(nameWords))
                {
                    const PlainClasses::Held run = *held;
                    e = finishPlainRun(table, e, tableSize, nameWords, data, run.m_finish, flag, run.m_info) -
                        VIRTUAL_ENTRY;
                    continue;
                }
                const char* name = starts[readInt(table + e + 4)] + readInt(table + e + 8);
                const zvTypeInfo* info = finisher.finish(data + src, name);
                // The entry becomes {src, type info}: the 8-byte pointer spans its last two words.
                std::memcpy(table + e + 4, &info, sizeof(info));
                // A run of objects of one class that needs only its finish function goes on from locals (the
                // entry writes may alias the finisher, which would be read again for every object); it ends at
                // an entry naming another class, which starts the next run here.
                if (finisher.finishesPlainly())
                {
                    plain.keep(nameWords, finisher.m_finishFunction, info);
                    e = finishPlainRun(table, e + VIRTUAL_ENTRY, tableSize, nameWords, data,
                                       finisher.m_finishFunction, flag, info) -
                        VIRTUAL_ENTRY;
                }
            }
        }
        runPostFinish(finisher.m_postFinish);
        return sections.m_start[h.m_contentsSectionIndex] + h.m_contentsSectionOffset;
    }

    /// finishObjectsInPlace, the load taken back when a finish was refused a block, as finishCopies does. The
    /// finishing cannot be undone in the bytes: every finished object is cleaned up and its entry left without
    /// type info, so the buffer stays marked loaded with nothing for an unload to clean up.
    void* finishInPlace(char* base, const Sections& sections, Finisher& finisher, const char** errorOut)
    {
        void* contents;
        bool refused;
        {
            zvAllocationWatch watch;
            contents = finishObjectsInPlace(base, sections, finisher);
            refused = watch.failed();
        }
        if (!refused)
        {
            return contents;
        }
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        for (int i = 0; i < h.m_numSections; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            char* table = sections.m_start[i] + s.m_virtualFixupsOffset;
            for (int e = 0; e + VIRTUAL_ENTRY <= s.getFinishSize(); e += VIRTUAL_ENTRY)
            {
                const zvInt32 src = readInt(table + e);
                const zvTypeInfo* info;
                std::memcpy(&info, table + e + 4, sizeof(info));
                if (src != -1 && info != ZV_NULL)
                {
                    cleanUp(info, sections.m_start[i] + src);
                    info = ZV_NULL;
                    std::memcpy(table + e + 4, &info, sizeof(info));
                }
            }
        }
        ZV_WARN(0x4B7A0C71, "Packfile refused: " << FINISH_OUT_OF_MEMORY << "; every loaded object is cleaned up.");
        setError(errorOut, FINISH_OUT_OF_MEMORY);
        return ZV_NULL;
    }
} // namespace

void* zvNativePackfileUtils::loadInPlace(void* packfile, int packfileSize, const zvTypeInfoRegistry* registry,
                                         const char** errorOut)
{
    setError(errorOut, ZV_NULL);
    char* base = static_cast<char*>(packfile);
    if (const char* err = checkInPlaceHeader(base, packfileSize, true))
    {
        setError(errorOut, err);
        return ZV_NULL;
    }
    zvPackfileHeader& h = *reinterpret_cast<zvPackfileHeader*>(base);
    // The finish tables are checked whole first, as finishing cannot be undone; the
    // pointer slots are checked as they are patched, and a refused file gets every
    // slot written so far back as zero, the value each held.
    Finisher finisher(typeRegistryOr(registry));
    const char* err = checkBeforePatching(base, packfileSize, finisher);
    const int n = err == ZV_NULL ? h.m_numSections : 0;
    Sections sections(base, h, n);
    if (err == ZV_NULL && (sections.m_outOfMemory || !finisher.reserve()))
    {
        err = OUT_OF_MEMORY;
    }
    // The pass and section a patching pass stopped in, -1 while none ran.
    int failedPass = -1;
    int failedSection = 0;
    int doneBytes = 0;
    for (int pass = 0; pass < 2 && err == ZV_NULL; ++pass)
    {
        for (int i = 0; i < n && err == ZV_NULL; ++i)
        {
            const zvPackfileSectionHeader& s = section(h, i);
            char* data = sections.m_start[i];
            doneBytes =
                pass == 0 ? localPass<true>(data + s.m_localFixupsOffset, s.getLocalSize(), data, s.getDataSize(), &err)
                          : globalPass<true>(data + s.m_globalFixupsOffset, s.getGlobalSize(), data, s.getDataSize(),
                                             sections, &err);
            failedPass = pass;
            failedSection = i;
        }
    }
    if (err != ZV_NULL)
    {
        for (int pass = 0; pass <= failedPass; ++pass)
        {
            for (int i = 0; i < n && (pass < failedPass || i <= failedSection); ++i)
            {
                const zvPackfileSectionHeader& s = section(h, i);
                const bool failedHere = pass == failedPass && i == failedSection;
                char* data = sections.m_start[i];
                if (pass == 0)
                {
                    clearSlots(data + s.m_localFixupsOffset, failedHere ? doneBytes : s.getLocalSize(), LOCAL_ENTRY,
                               data);
                }
                else
                {
                    clearSlots(data + s.m_globalFixupsOffset, failedHere ? doneBytes : s.getGlobalSize(), GLOBAL_ENTRY,
                               data);
                }
            }
        }
        ZV_WARN(0x4B7A0C67, "Packfile refused: " << err);
        setError(errorOut, err);
        return ZV_NULL;
    }
    return finishInPlace(base, sections, finisher, errorOut);
}

namespace
{
    /// verifyAndLoadInPlace's checks and walk, the finish tables checked by the walk's sweep of them: true
    /// when everything held and the slots are patched, with the finisher's room made. Else false with the
    /// bytes as they were, whatever failed, or could not be told, left for the checks in their order.
    bool walkCheckingFinishes(char* base, int packfileSize, const zvClassNameRegistry* classes, Finisher& finisher,
                              Sections& sections)
    {
        if (checkLayout(base, packfileSize) != ZV_NULL)
        {
            return false;
        }
        const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
        for (int i = 0; i < h.m_numSections; ++i)
        {
            if (!exportsAndImportsHold(base, section(h, i)))
            {
                return false;
            }
        }
        if (!sections.set(base, h, h.m_numSections))
        {
            return false;
        }
        FinishCheck check(base, finisher);
        Verifier verifier(base, classes != ZV_NULL ? classes : builtinClasses());
        verifier.patchInto(sections.m_start.begin(), sections.m_start.begin());
        verifier.checkFinishesWith(&check);
        if (verifier.run() == ZV_NULL && check.m_done && finisher.reserve())
        {
            return true;
        }
        verifier.undoPatches();
        return false;
    }
} // namespace

void* zvNativePackfileUtils::verifyAndLoadInPlace(void* packfile, int packfileSize, const zvClassNameRegistry* classes,
                                                  const zvTypeInfoRegistry* registry, const char** errorOut)
{
    setError(errorOut, ZV_NULL);
    char* base = static_cast<char*>(packfile);
    const char* err = checkInPlaceHeader(base, packfileSize, false);
    if (err == ZV_NULL)
    {
        // A file mostly holds: its finish tables are checked by the walk's own sweep of them. Whatever fails
        // there is looked for again below, by the checks one after the other, for the refusal they find first.
        Finisher quick(typeRegistryOr(registry));
        Sections quickSections;
        if (walkCheckingFinishes(base, packfileSize, classes, quick, quickSections))
        {
            return finishInPlace(base, quickSections, quick, errorOut);
        }
    }
    Finisher finisher(typeRegistryOr(registry));
    if (err == ZV_NULL)
    {
        err = checkBeforePatching(base, packfileSize, BothLookUps<Finisher>{finisher, {typeRegistryOr(ZV_NULL)}});
    }
    const zvPackfileHeader& h = *reinterpret_cast<const zvPackfileHeader*>(base);
    Sections sections(base, h, err == ZV_NULL ? h.m_numSections : 0);
    if (err == ZV_NULL && (sections.m_outOfMemory || !finisher.reserve()))
    {
        err = OUT_OF_MEMORY;
    }
    if (err == ZV_NULL)
    {
        // One walk checks every slot and patches it; a refusal zeroes the slots it patched.
        Verifier verifier(base, classes != ZV_NULL ? classes : builtinClasses());
        verifier.patchInto(sections.m_start.begin(), sections.m_start.begin());
        err = verifier.run();
        if (err != ZV_NULL)
        {
            verifier.undoPatches();
        }
    }
    if (err != ZV_NULL)
    {
        ZV_WARN(0x4B7A0C67, "Packfile refused: " << err);
        setError(errorOut, err);
        return ZV_NULL;
    }
    return finishInPlace(base, sections, finisher, errorOut);
}

void zvNativePackfileUtils::unloadInPlace(void* packfile, int packfileSize)
{
    char* base = static_cast<char*>(packfile);
    const zvPackfileHeader* h = reinterpret_cast<const zvPackfileHeader*>(base);
    if (h == ZV_NULL || packfileSize < int(sizeof(*h)) || zvUint32(h->m_magic[0]) != zvPackfileHeader::MAGIC0 ||
        zvUint32(h->m_magic[1]) != zvPackfileHeader::MAGIC1 ||
        (h->m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) == 0)
    {
        ZV_ASSERT(0x4B7A0C68, false, "Packfile was not loaded in-place");
        return;
    }
    // The load checked every table, and only a checked buffer gets the flag.
    for (int i = 0; i < h->m_numSections; ++i)
    {
        const zvPackfileSectionHeader& s = section(*h, i);
        const char* table = base + s.m_absoluteDataStart + s.m_virtualFixupsOffset;
        for (int e = 0; e + VIRTUAL_ENTRY <= s.getFinishSize(); e += VIRTUAL_ENTRY)
        {
            const zvInt32 src = readInt(table + e);
            const zvTypeInfo* info;
            std::memcpy(&info, table + e + 4, sizeof(info));
            if (src != -1 && info != ZV_NULL)
            {
                cleanUp(info, base + s.m_absoluteDataStart + src);
            }
        }
    }
}

void zvNativePackfileUtils::getImportsExportsInPlace(const void* packfile, zvArray<zvResource::Export>& exportsOut,
                                                     zvArray<zvResource::Import>& importsOut)
{
    const zvPackfileHeader* h = static_cast<const zvPackfileHeader*>(packfile);
    if (h == ZV_NULL || zvUint32(h->m_magic[0]) != zvPackfileHeader::MAGIC0 ||
        zvUint32(h->m_magic[1]) != zvPackfileHeader::MAGIC1 ||
        (h->m_flags & zvPackfileHeader::FLAG_LOADED_IN_PLACE) == 0)
    {
        ZV_ASSERT(0x4B7A0C69, false, "Packfile buffer not loaded in place");
        return;
    }
    char* base = const_cast<char*>(static_cast<const char*>(packfile));
    for (int i = 0; i < h->m_numSections; ++i)
    {
        const zvPackfileSectionHeader& s = section(*h, i);
        s.getExports(base + s.m_absoluteDataStart, exportsOut);
        s.getImports(base + s.m_absoluteDataStart, importsOut);
    }
}

const char* zvNativePackfileUtils::getContentsClassName(const void* packfile, int packfileSize)
{
    const zvPackfileHeader* h = static_cast<const zvPackfileHeader*>(packfile);
    if (h == ZV_NULL || packfileSize < 64 || zvUint32(h->m_magic[0]) != zvPackfileHeader::MAGIC0 ||
        zvUint32(h->m_magic[1]) != zvPackfileHeader::MAGIC1 || h->m_numSections <= 0 ||
        zvInt64(packfileSize) < (zvInt64(h->m_numSections) + 1) * 64)
    {
        return ZV_NULL;
    }
    const int index = h->m_contentsClassNameSectionIndex;
    if (index < 0 || index >= h->m_numSections)
    {
        return ZV_NULL;
    }
    const char* base = static_cast<const char*>(packfile);
    const zvPackfileSectionHeader* s =
        reinterpret_cast<const zvPackfileSectionHeader*>(base + 64 + 64 * zvInt64(index));
    if (zvInt64(64) + 64 * zvInt64(index) + 64 > packfileSize)
    {
        return ZV_NULL;
    }
    const zvInt64 at = zvInt64(s->m_absoluteDataStart) + h->m_contentsClassNameSectionOffset;
    if (s->m_absoluteDataStart < 0 || h->m_contentsClassNameSectionOffset < 0 || at >= packfileSize ||
        std::memchr(base + at, 0, size_t(packfileSize - at)) == ZV_NULL)
    {
        return ZV_NULL;
    }
    return base + at;
}

namespace
{
    class zvNativeResource : public zvResource
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvNativeResource)

        zvNativeResource(zvArray<char>& storage, int offset, int size, void* contents, const char* typeName)
            : m_offset(offset), m_size(size), m_contentsPointer(contents), m_contentsTypeName(typeName)
        {
            m_buffer.swap(storage);
        }
        ~zvNativeResource() override { callDestructors(); }

        const char* getName() const override { return "zvNativeResource"; }
        void callDestructors() override
        {
            if (m_contentsPointer != ZV_NULL)
            {
                zvNativePackfileUtils::unload(m_buffer.begin() + m_offset, m_size);
                m_contentsPointer = ZV_NULL;
                m_contentsTypeName = ZV_NULL;
            }
        }
        void getImportsExports(zvArray<Import>& importsOut, zvArray<Export>& exportsOut) const override
        {
            importsOut.clear();
            exportsOut.clear();
            if (m_contentsPointer != ZV_NULL)
            {
                zvNativePackfileUtils::getImportsExports(m_buffer.begin() + m_offset, exportsOut, importsOut);
            }
        }
        void* getContentsPointer(const char* typeName, const zvTypeInfoRegistry*) override
        {
            if (typeName == ZV_NULL || m_contentsTypeName == ZV_NULL)
            {
                return m_contentsPointer;
            }
            const zvClassNameRegistry* classes = builtinClasses();
            const zvClass* contents = classes ? classes->getClassByName(m_contentsTypeName) : ZV_NULL;
            const zvClass* requested = classes ? classes->getClassByName(typeName) : ZV_NULL;
            if (contents == ZV_NULL)
            {
                ZV_WARN(0x7BC748AB,
                        m_contentsTypeName << " not registered, unabled to check if the contents are correct");
            }
            else if (requested != ZV_NULL && !requested->isSuperClass(*contents))
            {
                ZV_WARN(0x3F7A4853,
                        "Asked for " << typeName << " but contains " << m_contentsTypeName << ". Returning null");
                return ZV_NULL;
            }
            if (requested == ZV_NULL)
            {
                ZV_WARN(0x7BC748AC, typeName << " not registered, unabled to check if the contents are correct");
            }
            return m_contentsPointer;
        }
        const char* getContentsTypeName() const override { return m_contentsTypeName; }

    private:
        zvArray<char> m_buffer;
        int m_offset;
        int m_size;
        void* m_contentsPointer;
        const char* m_contentsTypeName;
    };
} // namespace

namespace
{
    /// A resource owning a buffer of 'size' bytes that 'loadInto(buffer)' loads; null when it refuses.
    template <typename LoadInto>
    zvResource* newResource(int size, LoadInto&& loadInto, const char** errorOut, bool warn = true)
    {
        zvArray<char> storage;
        storage.setSize(size + 16);
        if (storage.getSize() != size + 16)
        {
            reportRefusal(OUT_OF_MEMORY, errorOut, warn);
            return ZV_NULL;
        }
        const int offset = int((16 - (zvUlong(storage.begin()) & 15)) & 15);
        void* contents = loadInto(storage.begin() + offset);
        if (contents == ZV_NULL)
        {
            return ZV_NULL;
        }
        const BufferHeader* bh = reinterpret_cast<const BufferHeader*>(storage.begin() + offset);
        const char* typeName = bh->m_contentsTypeInfo ? bh->m_contentsTypeInfo->getTypeName() : ZV_NULL;
        zvResource* resource = new zvNativeResource(storage, offset, size, contents, typeName);
        if (resource == ZV_NULL)
        {
            // Nothing owns the finished objects: they are cleaned up before their buffer goes.
            zvNativePackfileUtils::unload(storage.begin() + offset, size);
            reportRefusal(OUT_OF_MEMORY, errorOut, warn);
        }
        return resource;
    }
} // namespace

zvResource* zvNativePackfileUtils::loadIntoResource(const void* packfile, int packfileSize,
                                                    const zvTypeInfoRegistry* registry)
{
    const int size = getRequiredBufferSize(packfile, packfileSize);
    if (size < 0)
    {
        return ZV_NULL;
    }
    return newResource(
        size, [&](char* buffer) { return load(packfile, packfileSize, buffer, size, registry); }, ZV_NULL);
}

namespace
{
    zvResource* verifyAndLoadResource(const void* packfile, int packfileSize, const zvClassNameRegistry* classes,
                                      const zvTypeInfoRegistry* registry, const char** errorOut, bool warn)
    {
        setError(errorOut, ZV_NULL);
        // The buffer's size needs the section headers only; the load checks the rest.
        const char* err = packfile ? checkLayout(static_cast<const char*>(packfile), packfileSize) : "Pointer is null";
        const int size = err == ZV_NULL ? requiredSize(*static_cast<const zvPackfileHeader*>(packfile)) : -1;
        if (err != ZV_NULL || size < 0)
        {
            err = err != ZV_NULL ? err : "The buffer is too small.";
            reportRefusal(err, errorOut, warn);
            return ZV_NULL;
        }
        return newResource(
            size,
            [&](char* buffer)
            { return verifyAndLoadInto(packfile, packfileSize, buffer, size, classes, registry, errorOut, warn); },
            errorOut, warn);
    }
} // namespace

zvResource* zvNativePackfileUtils::verifyAndLoadIntoResource(const void* packfile, int packfileSize,
                                                             const zvClassNameRegistry* classes,
                                                             const zvTypeInfoRegistry* registry, const char** errorOut)
{
    return verifyAndLoadResource(packfile, packfileSize, classes, registry, errorOut, true);
}

zvResource* zvNativePackfileUtils::verifyAndLoadIntoResourceUnreported(const void* packfile, int packfileSize,
                                                                       const zvClassNameRegistry* classes,
                                                                       const zvTypeInfoRegistry* registry,
                                                                       const char** errorOut)
{
    return verifyAndLoadResource(packfile, packfileSize, classes, registry, errorOut, false);
}
