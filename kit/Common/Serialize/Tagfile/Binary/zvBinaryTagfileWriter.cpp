#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>

#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStorageStringMap.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfile.h>
#include <Common/Serialize/Tagfile/zvTagfileHandleIndex.h>
#include <Common/Serialize/Tagfile/zvTagfileMemberInfos.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <cstring>

typedef zvTypeManager::Type Type;

namespace
{
    /// Structs held by value nest deeper than this only in a world whose class
    /// holds itself by value, which has no end.
    constexpr int MAX_STRUCT_DEPTH = 64;
    constexpr int OUTPUT_CHUNK = 1 << 16;
    /// A dictionary class with more members is walked through the member handles.
    constexpr int MAX_STORED_MEMBERS = 64;

    ZV_FORCE_INLINE bool isNullHandle(const zvDataObject::Handle& h)
    {
        return h.p0 == ZV_NULL && h.p1 == ZV_NULL;
    }

    ZV_FORCE_INLINE bool isObject(const zvDataObject& o)
    {
        return !o.isNull() && !isNullHandle(o.getHandle());
    }

    ZV_FORCE_INLINE zvDataObject::Handle handleOfObject(const zvDataObjectImpl* o)
    {
        if (!o)
        {
            const zvDataObject::Handle none = {ZV_NULL, ZV_NULL};
            return none;
        }
        return o->getHandle();
    }

    /// True for the member types whose dictionary value reads as it is stored,
    /// as the object's own reads of the type would give it.
    ZV_FORCE_INLINE bool isStoredReadable(const Type* t)
    {
        switch (t ? t->getSubType() : zvTypeManager::SUB_TYPE_INVALID)
        {
        case zvTypeManager::SUB_TYPE_BYTE:
        case zvTypeManager::SUB_TYPE_INT:
        case zvTypeManager::SUB_TYPE_REAL:
        case zvTypeManager::SUB_TYPE_CSTRING:
            return true;
        case zvTypeManager::SUB_TYPE_POINTER:
            // The object reads a pointer to anything but a class as null.
            return t->getParent() && t->getParent()->isClass();
        default:
            return false;
        }
    }

    /// The presence rule of a stored value of a type isStoredReadable accepts;
    /// with plain handles every object's handle is {the object, null}.
    ZV_FORCE_INLINE bool isStoredPresent(const Type* t, const zvDataValueDict& v, bool plainHandles)
    {
        switch (t->getSubType())
        {
        case zvTypeManager::SUB_TYPE_BYTE:
        case zvTypeManager::SUB_TYPE_INT:
            return v.m_int != 0;
        case zvTypeManager::SUB_TYPE_REAL:
            return v.m_real != 0.0f;
        case zvTypeManager::SUB_TYPE_CSTRING:
            return v.m_string != ZV_NULL;
        default:
            return v.m_object && (plainHandles || !isNullHandle(v.m_object->getHandle()));
        }
    }

    typedef zvTagfileHandleIndex HandleIndex;

    constexpr zvInt32 ENCODED = -2;
    /// The most bytes one object's record in the encoded run takes: its first
    /// reference and their count, a length before each run of bytes between
    /// references, the tag, the class, the presence bits and a varint per member.
    constexpr int MAX_ENCODED_RECORD = 4 + 1 + 2 * (MAX_STORED_MEMBERS + 1) + 1 + zvBinaryTagfile::MAX_VARINT_BYTES +
                                       MAX_STORED_MEMBERS / 8 + MAX_STORED_MEMBERS * zvBinaryTagfile::MAX_VARINT_BYTES;

    struct Detail
    {
        zvDataObject::Handle m_handle;
        /// Offset of the bit field in the presence buffer; -1 for none, ENCODED
        /// for an object whose bytes discovery made.
        zvInt32 m_bitOffset;
        /// -1 for a struct held by value, written inside its owner.
        zvInt32 m_objectIndex;
    };

    /// A value an object holds and its type, asked for once.
    struct MemberValue
    {
        zvDataObject::Value m_value;
        /// Null for a null value.
        const Type* m_type;
        /// The dictionary entry's value where it reads as stored, else null.
        const zvDataValueDict* m_stored;
    };

    /// A dictionary class as its objects' entries are read in place: its
    /// member records and handles asked once.
    struct StoredLayout
    {
        int m_count;
        /// Where the class's records start in the member infos.
        int m_infoStart;
        /// Where the class's member handles start in the handle run.
        int m_handleStart;
        /// Clear when two members share a name (an entry then names the
        /// nearest) or the class is too large: its objects go through the handles.
        bool m_direct;
        /// Set when every member reads as stored: an object's presence bits and
        /// the targets it refers to come from its entries alone.
        bool m_allStored;
        /// Bit k set for a pointer member k.
        zvUint64 m_pointers;
        /// Set when every member reads as stored and none is text: an object's
        /// bytes can be made as it is found (text is numbered in the order written).
        bool m_encodable;
    };

    /// A pending entry's m_isStruct for a run of pointer-array elements.
    constexpr zvInt32 PENDING_RUN = 2;

    /// A handle still to visit, or (m_isStruct PENDING_RUN) the elements of a
    /// pointer array: m_depth of them, none null, whose references start at
    /// m_reference and hold each element's object, taken from the last.
    struct Pending
    {
        zvDataObject::Handle m_handle;
        zvInt32 m_isStruct;
        /// Structs held by value between this entry and its object.
        zvInt32 m_depth;
        /// The entry's place among the references; -1 for the saved object.
        zvInt32 m_reference;
    };

    /// What a pushed handle was found to be once taken: the write pass meets
    /// the references in push order, and reads them here in sequence rather
    /// than from the handle index at random.
    struct Reference
    {
        /// The first word of the object's handle, whose second is null; null when not known.
        const void* m_p0;
        zvInt32 m_detail;
        zvInt32 m_objectIndex;
    };

    class Writer
    {
    public:
        Writer(zvStreamWriter* stream, zvTagfileWriter::AddDataObjectListener* listener,
               const zvTagfileWriter::Options& options)
            : m_archive(stream, false), m_listener(listener), m_options(options), m_nextObjectIndex(1),
              m_world(ZV_NULL), m_failed(false)
        {
            m_strings.insert("", 0);
            m_classes.insert("", 0);
            {
                // Room ahead of need: refused, the lists grow as they fill.
                const zvAllocationWatch::Uncounted ahead;
                m_presence.reserve(512);
                m_details.reserve(128);
            }
            Detail none = {{ZV_NULL, ZV_NULL}, -1, 0};
            m_details.pushBack(none);
            // The output buffer never grows past this, so writing into it needs no check.
            m_failed = m_out.reserve(OUTPUT_CHUNK + 64).isFailure() || !m_detailIndex.insert(none.m_handle, 0) ||
                       m_details.getSize() != 1 || m_strings.getSize() != 1 || m_classes.getSize() != 1;
        }
        ~Writer()
        {
            for (zvDataObjectImpl* r : m_replacements)
            {
                r->removeExternalReference();
            }
        }

        zvResult save(const zvDataObject& object);

    private:
        // Output, buffered: the stream is reached once per chunk.
        void flushOutput()
        {
            if (m_out.getSize())
            {
                m_archive.writeRaw(m_out.begin(), m_out.getSize());
                m_out.clear();
            }
        }
        ZV_FORCE_INLINE void reserveOutput(int n)
        {
            if (m_out.getSize() + n > OUTPUT_CHUNK)
            {
                flushOutput();
            }
        }
        ZV_FORCE_INLINE void writeByte(zvUint8 b)
        {
            reserveOutput(1);
            m_out.pushBack(b);
        }
        void writeBytes(const void* p, int n)
        {
            if (n > OUTPUT_CHUNK)
            {
                flushOutput();
                m_archive.writeRaw(p, n);
                return;
            }
            reserveOutput(n);
            m_out.append(static_cast<const zvUint8*>(p), n);
        }
        ZV_FORCE_INLINE void writeVarint(zvInt64 v)
        {
            reserveOutput(zvBinaryTagfile::MAX_VARINT_BYTES);
            zvUint8* dst = m_out.expandBy(zvBinaryTagfile::MAX_VARINT_BYTES);
            const int n = zvBinaryTagfile::encodeVarint(v, dst);
            m_out.setSizeUnchecked(m_out.getSize() - zvBinaryTagfile::MAX_VARINT_BYTES + n);
        }
        ZV_FORCE_INLINE void writeFloat(zvReal f) { writeBytes(&f, 4); }
        void writeU16(zvUint16 v)
        {
            const zvUint8 b[2] = {zvUint8(v), zvUint8(v >> 8)};
            writeBytes(b, 2);
        }
        void writeU32(zvUint32 v)
        {
            const zvUint8 b[4] = {zvUint8(v), zvUint8(v >> 8), zvUint8(v >> 16), zvUint8(v >> 24)};
            writeBytes(b, 4);
        }
        void writeString(const char* s);

        void fail() { m_failed = true; }
        /// Whether the heap refused a block during the save: views of the source world made on the way
        /// may then be missing.
        bool refused() const { return m_heap != ZV_NULL && m_heap->failed(); }

        zvDataObject replace(const zvDataObject& obj, bool offer);
        /// What replace gives, kept in held; without a listener the object
        /// itself, not copied: a copy counts a reference up and down again.
        const zvDataObject& replaced(const zvDataObject& obj, bool offer, zvDataObject& held)
        {
            if (!m_listener)
            {
                return obj;
            }
            held = replace(obj, offer);
            return held;
        }
        int findDetail(const zvDataObject::Handle& h) const { return m_detailIndex.find(h); }
        /// The detail of a handle the write pass meets. The objects are written
        /// in the order they were found and their references in the order they
        /// were pushed, so the next reference recorded is most likely the one:
        /// when its handle is the same its detail is taken, else the index is asked.
        ZV_FORCE_INLINE int findReferenced(const zvDataObject::Handle& h, int& objectIndex)
        {
            const int r = m_nextReference++;
            if (r < m_references.getSize())
            {
                const Reference& ref = m_references[r];
                if (ref.m_detail >= 0 && ref.m_p0 == h.p0 && h.p1 == ZV_NULL)
                {
                    objectIndex = ref.m_objectIndex;
                    return ref.m_detail;
                }
            }
            const int detail = findDetail(h);
            objectIndex = detail < 0 ? -1 : objectIndexOf(detail);
            return detail;
        }
        /// The object index of a detail. Objects are numbered as their details
        /// are made, from 1 as the details are after the none detail, so until
        /// the first struct's detail the two are equal: an object met again is
        /// then numbered without reading its detail, at random in a large run.
        ZV_FORCE_INLINE int objectIndexOf(int detail) const
        {
            return detail < m_firstStructDetail ? detail : m_details[detail].m_objectIndex;
        }
        /// Records what the entry's handle was found to be.
        ZV_FORCE_INLINE void resolve(const Pending& entry, int detail, const zvDataObject::Handle& h)
        {
            // An entry whose record was refused has none.
            if (entry.m_reference >= 0 && entry.m_reference < m_references.getSize())
            {
                Reference& ref = m_references[entry.m_reference];
                ref.m_p0 = h.p1 == ZV_NULL ? h.p0 : ZV_NULL;
                ref.m_detail = h.p1 == ZV_NULL ? detail : -1;
                ref.m_objectIndex = objectIndexOf(detail);
            }
        }
        /// The handle of an object read in place; in a world of plain handles not asked of the object,
        /// whose memory is then not touched.
        ZV_FORCE_INLINE zvDataObject::Handle handleOf(const zvDataObjectImpl* o) const
        {
            if (o && m_plainHandles)
            {
                const zvDataObject::Handle h = {const_cast<zvDataObjectImpl*>(o), ZV_NULL};
                return h;
            }
            return handleOfObject(o);
        }

        /// The entries below the top of the stack are taken after it, most
        /// likely in stack order: the index slot of one some entries down and
        /// its object are fetched now, as for the references. A hint only.
        ZV_FORCE_INLINE void prefetchPending()
        {
            constexpr int AHEAD = 16;
            const Pending& top = m_pending.back();
            if (top.m_isStruct == PENDING_RUN)
            {
                if (top.m_depth > AHEAD)
                {
                    const zvDataObject::Handle h = {
                        const_cast<void*>(m_references[top.m_reference + top.m_depth - 1 - AHEAD].m_p0), ZV_NULL};
                    m_detailIndex.prefetch(HandleIndex::probeOf(h));
                    __builtin_prefetch(h.p0);
                }
                return;
            }
            const int i = m_pending.getSize() - 1 - AHEAD;
            if (i >= 0 && m_pending[i].m_isStruct != PENDING_RUN)
            {
                const zvDataObject::Handle& h = m_pending[i].m_handle;
                m_detailIndex.prefetch(HandleIndex::probeOf(h));
                __builtin_prefetch(h.p0);
            }
        }
        /// The handle on top of the stack, taken off it.
        ZV_FORCE_INLINE Pending popPending()
        {
            Pending& top = m_pending.back();
            if (top.m_isStruct != PENDING_RUN)
            {
                const Pending entry = top;
                m_pending.popBack();
                return entry;
            }
            const int r = top.m_reference + --top.m_depth;
            m_pendingInRuns--;
            if (top.m_depth == 0)
            {
                m_pending.popBack();
            }
            const Pending entry = {{const_cast<void*>(m_references[r].m_p0), ZV_NULL}, 0, 0, r};
            return entry;
        }
        /// Handles still to visit.
        ZV_FORCE_INLINE int numPending() const { return m_pending.getSize() + m_pendingInRuns; }

        void writeHeader();
        int writeClass(const zvDataClass& cls);
        /// The index of a written class, or -1.
        int classIndex(const zvDataClass& cls);
        void discover(const zvDataObject& root);
        /// The values the object holds, at their member indices (null values for members it lacks).
        void gatherMembers(zvDataObjectImpl* obj, const zvDataClass& cls, zvArray<MemberValue>& values);
        /// In member order, so a world that stores members in another order is walked alike.
        void scanMembers(const zvArray<MemberValue>& values, bool inArray, int depth);
        void scanStruct(const zvDataObject& obj, int depth);
        void scanArray(const zvDataArray& arr, bool inArray, int depth);
        ZV_FORCE_INLINE void push(const zvDataObject::Handle& h, bool isStruct, int depth);
        /// Room for n more pushes at once: an array of a million pointers
        /// would otherwise move the pending entries again and again as they grow.
        void reservePending(int n)
        {
            const zvAllocationWatch::Uncounted ahead;
            m_pending.reserve(m_pending.getSize() + n);
            m_references.reserve(m_references.getSize() + n);
        }
        /// Room in the index for every handle still to visit; refused, the index grows as it fills.
        void reserveDetailIndex()
        {
            const zvAllocationWatch::Uncounted ahead;
            m_detailIndex.reserve(m_detailIndex.getSize() + numPending());
        }
        /// Pushes the elements of a pointer array, as one pending entry where they can be.
        void pushElements(zvDataArrayImpl* a, int n);

        /// The layout of a dictionary object's class when its entries can be read in place.
        bool storedLayout(const zvDataObjectDict* d, StoredLayout& out);
        int addStoredLayout(const zvDataObjectDict* d);
        /// The member index of an entry's name, searched from next; -1 when no member has it.
        ZV_FORCE_INLINE int storedIndex(const StoredLayout& layout, const char* name, int next) const
        {
            const int count = layout.m_count;
            for (int j = 0; j < count; j++)
            {
                const int c = next + j < count ? next + j : next + j - count;
                if (m_memberInfos[layout.m_infoStart + c].m_name == name)
                {
                    return c;
                }
            }
            return -1;
        }
        void gatherStored(const zvDataObjectDict* d, const StoredLayout& layout, zvArray<MemberValue>& values);
        /// The discovery of a dictionary object whose class's members all read as stored; false when
        /// a block it needs is refused.
        /// indexed: the handle is in the index already, under the detail the object gets.
        bool discoverStored(const zvDataObjectDict* d, const StoredLayout& layout, const Pending& entry,
                            const zvDataObject::Handle& h, int classIndex, bool indexed);
        /// Appends the object's record to the encoded run: its bytes as writeObject would write them, but
        /// for the references, which are known only once discovery ends. False when the room is refused.
        bool encodeStored(const zvDataObjectDict* d, const StoredLayout& layout, const int* entryOf, zvUint64 bits,
                          int classIndex);
        /// Writes the record at the cursor and moves the cursor past it.
        void writeEncoded(int& cursor);

        void writeObject(int index);
        void writeBody(zvDataObjectImpl* impl, int detailIndex);
        void writeStoredBody(const zvDataObjectDict* d, const StoredLayout& layout, int detailIndex);
        /// Writes the presence bits discovery recorded for an object of count members and gives them;
        /// null, the save failed, when they are missing.
        const zvUint8* writePresence(int detailIndex, int count);
        void writeValue(const zvDataObject::Value& value, const zvDataClass::MemberInfo& info);
        void writeReference(const zvDataObject& target);
        /// A reference read in place: no handle is made for the target.
        void writeReference(zvDataObjectImpl* target);
        /// Inline where the next reference recorded is the one and numbers an object: a file's
        /// references are mostly written here, in the order they were pushed.
        ZV_FORCE_INLINE void writeFoundReference(const zvDataObject::Handle& h, const zvDataObjectImpl* target)
        {
            const int r = m_nextReference;
            if (r < m_references.getSize())
            {
                const Reference& ref = m_references[r];
                if (ref.m_detail >= 0 && ref.m_objectIndex >= 0 && ref.m_p0 == h.p0 && h.p1 == ZV_NULL)
                {
                    m_nextReference = r + 1;
                    writeVarint(ref.m_objectIndex);
                    return;
                }
            }
            writeLookedUpReference(h, target);
        }
        void writeLookedUpReference(const zvDataObject::Handle& h, const zvDataObjectImpl* target);
        void writeItems(const zvDataArray& arr, int n);
        void writeElementItems(const zvDataArray& arr, int n);

        zvOArchive m_archive;
        zvArray<zvUint8> m_out;
        zvStorageStringMap<int> m_strings;
        zvStorageStringMap<int> m_classes;
        /// The last class found by classIndex: objects of one class come in runs.
        const zvDataClassImpl* m_lastClass = ZV_NULL;
        int m_lastClassIndex = -1;
        /// The member records of each class written.
        zvTagfileMemberInfos m_memberInfos;
        zvPointerMap<const zvDataClassImpl*, zvInt64> m_layoutIndex;
        zvArray<StoredLayout> m_layouts;
        zvArray<zvDataObject::MemberHandle> m_layoutHandles;
        /// Objects of one class come in runs.
        const zvDataClassImpl* m_lastLayoutClass = ZV_NULL;
        int m_lastLayout = -1;
        HandleIndex m_detailIndex;
        /// Every handle pushed after the root's, in push order.
        zvArray<Reference> m_references;
        int m_nextReference = 0;
        /// Set for a dictionary world saved without a listener: an object's handle is
        /// {the object, null}, and the world finds the object of a handle in its first word.
        bool m_plainHandles = false;
        /// Set for a dictionary world: an array's element object is the world's own. Other worlds make
        /// an object for the asking, which only a zvDataObject lets go of again.
        bool m_worldOwnsObjects = false;
        zvArray<zvUint8> m_presence;
        /// The records of the objects discovery wrote, in discovery order: the
        /// write pass then reads them in sequence instead of each object again.
        zvArray<zvUint8> m_encoded;
        int m_numEncoded = 0;
        zvArray<Detail> m_details;
        /// The first detail of a struct held by value; the largest int while there is none.
        int m_firstStructDetail = 0x7FFFFFFF;
        zvArray<Pending> m_pending;
        /// The pointer arrays pushed as runs, in push order, and the next the write pass meets: its
        /// elements' references are read straight from the run, not element by element.
        struct Run
        {
            const zvDataArrayImpl* m_array;
            int m_first;
            int m_count;
        };
        zvArray<Run> m_runs;
        int m_nextRun = 0;
        /// The elements still to visit in the stack's runs.
        int m_pendingInRuns = 0;
        zvTagfileWriter::AddDataObjectListener* m_listener;
        HandleIndex m_replacementIndex;
        zvArray<zvDataObjectImpl*> m_replacements;
        const zvTagfileWriter::Options& m_options;
        zvInt32 m_nextObjectIndex;
        zvDataWorld* m_world;
        bool m_failed;
        const zvAllocationWatch* m_heap = ZV_NULL;
    };

    ZV_FORCE_INLINE zvInt64 intOf(const zvDataObject::Value& v)
    {
        return v.asInt();
    }
    ZV_FORCE_INLINE zvInt64 intOf(const zvDataArray::Value& v)
    {
        return v.asInt64();
    }

    /// The presence rule, for a member value or an array element of type t.
    template <typename VALUE> bool isPresentAs(const Type* t, const VALUE& v)
    {
        switch (t ? t->getSubType() : zvTypeManager::SUB_TYPE_INVALID)
        {
        case zvTypeManager::SUB_TYPE_BYTE:
        case zvTypeManager::SUB_TYPE_INT:
            return intOf(v) != 0;
        case zvTypeManager::SUB_TYPE_REAL:
            return v.asReal() != 0.0f;
        case zvTypeManager::SUB_TYPE_CSTRING:
            return v.asString() != ZV_NULL;
        case zvTypeManager::SUB_TYPE_CLASS:
        case zvTypeManager::SUB_TYPE_POINTER:
            return isObject(v.asObject());
        case zvTypeManager::SUB_TYPE_ARRAY:
        {
            const zvDataArray a = v.asArray();
            return !a.isNull() && a.getSize() != 0;
        }
        case zvTypeManager::SUB_TYPE_TUPLE:
            return true;
        case zvTypeManager::SUB_TYPE_VOID:
            return false;
        default:
            ZV_ASSERT(0x3F2A1C01, false, "0");
            return false;
        }
    }

    ZV_FORCE_INLINE bool isPresent(const zvDataArray& a, int i)
    {
        return isPresentAs(a.getType(), a[i]);
    }

    ZV_FORCE_INLINE bool isClassTerminal(const Type* t)
    {
        return t && t->findTerminal()->isClass();
    }

    void packBits(const zvArray<zvUint8>& flags, zvArray<zvUint8>& out)
    {
        const int numBytes = (flags.getSize() + 7) / 8;
        zvUint8* dst = out.expandBy(numBytes);
        if (!dst)
        {
            return;
        }
        std::memset(dst, 0, size_t(numBytes));
        for (int k = 0; k < flags.getSize(); k++)
        {
            if (flags[k])
            {
                dst[k >> 3] = zvUint8(dst[k >> 3] | (1u << (k & 7)));
            }
        }
    }
} // namespace

void Writer::writeString(const char* s)
{
    if (s == ZV_NULL)
    {
        writeByte(0x03);
        return;
    }
    const int index = m_strings.getWithDefault(s, -1);
    if (index >= 0)
    {
        writeVarint(-zvInt64(index));
        return;
    }
    const int len = int(std::strlen(s));
    writeVarint(len);
    writeBytes(s, len);
    // The reader numbers every string written in full: one the map lost would shift every later index.
    const int known = m_strings.getSize();
    m_strings.insert(s, known + 1);
    if (m_strings.getSize() != known + 1)
    {
        fail();
    }
}

zvDataObject Writer::replace(const zvDataObject& obj, bool offer)
{
    if (!m_listener || !isObject(obj))
    {
        return obj;
    }
    const zvDataObject::Handle h = obj.getHandle();
    const int slot = m_replacementIndex.find(h);
    if (slot >= 0)
    {
        return zvDataObject(m_replacements[slot]);
    }
    if (!offer)
    {
        return obj;
    }
    ZV_ASSERT(0x3F2A1C02, h.p0 != ZV_NULL, "h.p0");
    zvDataObject r = m_listener->addDataObjectCallback(obj);
    if (!isObject(r) || r.getHandle() == h)
    {
        return obj;
    }
    const int n = m_replacements.getSize();
    m_replacements.pushBack(r.getImplementation());
    if (m_replacements.getSize() != n + 1 || !m_replacementIndex.insert(h, n))
    {
        // Unkept, the object would be offered again and may be replaced by another.
        if (m_replacements.getSize() != n)
        {
            m_replacements.popBack();
        }
        fail();
        return obj;
    }
    r.getImplementation()->addExternalReference();
    return r;
}

void Writer::writeHeader()
{
    writeU32(zvBinaryTagfile::BINARY_MAGIC_0);
    writeU32(zvBinaryTagfile::BINARY_MAGIC_1);
    writeByte(0x02);
    writeByte(0x0A);
    writeString(zvVersionUtil::getCurrentVersion());
    writeU16(zvContentPredicate::PREDICATE_ID_LIMIT);
    const zvArray<zvUint16>& ids = m_options.m_truePredicates;
    int count = ids.getSize();
    if (count >= 0xFFFF)
    {
        ZV_ASSERT(0x3F2A1C03, false, "m_options.m_truePredicates.getSize() < 0xffff");
        fail();
        count = 0xFFFE;
    }
    writeU16(zvUint16(count));
    for (int i = 0; i < count; i++)
    {
        writeU16(ids[i]);
    }
}

int Writer::classIndex(const zvDataClass& cls)
{
    if (cls.getImplementation() != m_lastClass || m_lastClassIndex < 0)
    {
        m_lastClass = cls.getImplementation();
        m_lastClassIndex = m_classes.getWithDefault(cls.getName(), -1);
    }
    return m_lastClassIndex;
}

int Writer::writeClass(const zvDataClass& cls)
{
    if (cls.isNull())
    {
        return 0;
    }
    int index = classIndex(cls);
    if (index >= 0)
    {
        return index;
    }
    const char* name = cls.getName();
    const int parentIndex = writeClass(cls.getParent());
    index = m_classes.getWithDefault(name, -1);
    if (index >= 0)
    {
        // The parent's declarations reached this class.
        return index;
    }
    index = m_classes.getSize();
    m_classes.insert(name, index);

    zvArray<zvDataClass::MemberInfo> infos;
    infos.setSize(cls.getNumDeclaredMembers());
    if (m_classes.getSize() != index + 1 || infos.getSize() != cls.getNumDeclaredMembers())
    {
        fail();
        return index;
    }
    cls.getAllDeclaredMemberInfo(infos);
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        if (mi.m_type == ZV_NULL)
        {
            // Described without a type, the member's view was refused by the heap: it cannot be written.
            ZV_WARN(0x3F2A1C30,
                    "Out of memory describing member " << name << "::" << mi.m_name << "; the tagfile is not written.");
            fail();
            return index;
        }
    }

    writeByte(0x04);
    writeString(name);
    const int version = cls.getVersion();
    if (version < 0)
    {
        ZV_WARN(0x6C482A3D, "Serializing class "
                                << name
                                << " which is marked as under development (negative version number). No patching "
                                   "will be done when loading which means it may load incorrectly in the future.");
    }
    writeVarint(version);
    writeVarint(parentIndex);
    writeVarint(infos.getSize());
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        writeString(mi.m_name);
        const char* className = ZV_NULL;
        int tupleCount = 0;
        const int code = zvTypeManager::getLegacyTypeCode(mi.m_type, className, tupleCount);
        writeVarint(code);
        if (code & LEGACY_TYPE_TUPLE)
        {
            if (tupleCount == 0)
            {
                ZV_ASSERT(0x3F2A1C04, false, "tupleCount");
                fail();
            }
            writeVarint(tupleCount);
        }
        else if (tupleCount != 0)
        {
            ZV_ASSERT(0x3F2A1C05, false, "tupleCount == 0");
            fail();
        }
        const int basic = code & LEGACY_TYPE_MASK_BASIC;
        if (basic == LEGACY_TYPE_OBJECT || basic == LEGACY_TYPE_STRUCT)
        {
            if (className)
            {
                zvDataClassImpl* k = m_world->findClass(className);
                if (!k)
                {
                    ZV_ASSERT(0x3F2A1C06, false, "clsImpl");
                    fail();
                }
                writeString(k ? k->getName() : className);
            }
            else
            {
                writeString(ZV_NULL);
            }
        }
        else if (className != ZV_NULL)
        {
            ZV_ASSERT(0x3F2A1C07, false, "className == ZV_NULL");
            fail();
        }
    }
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        const Type* terminal = mi.m_type ? mi.m_type->findTerminal() : ZV_NULL;
        if (terminal && terminal->isClass() && terminal->getTypeName())
        {
            if (zvDataClassImpl* k = m_world->findClass(terminal->getTypeName()))
            {
                writeClass(zvDataClass(k));
            }
        }
    }
    return index;
}

ZV_FORCE_INLINE void Writer::push(const zvDataObject::Handle& h, bool isStruct, int depth)
{
    // A null handle is skipped when taken and a null reference never looked up.
    if (isNullHandle(h))
    {
        return;
    }
    const int references = m_references.getSize();
    Pending p = {h, isStruct ? 1 : 0, depth, references};
    const Reference unknown = {ZV_NULL, -1, -1};
    const int pending = m_pending.getSize();
    m_pending.pushBack(p);
    m_references.pushBack(unknown);
    if (m_pending.getSize() != pending + 1 || m_references.getSize() != references + 1)
    {
        fail();
    }
}

void Writer::pushElements(zvDataArrayImpl* const a, const int n)
{
    if (m_plainHandles && n > 1)
    {
        // With no listener nothing changes the array while it is walked: its
        // elements' objects go straight into their references, where the walk
        // takes them from, instead of a pending entry each as well. A null
        // element has no reference, so an array with one is pushed by element.
        const int first = m_references.getSize();
        // Room also for a reference from each element's object: grown a step later, the references
        // would be copied whole into new pages. A refusal leaves the growth to the run itself.
        if (zvInt64(first) + 2 * zvInt64(n) < 0x40000000)
        {
            const zvAllocationWatch::Uncounted ahead;
            m_references.reserve(first + 2 * n).isSuccess();
        }
        Reference* refs = m_references.expandBy(n);
        const Pending run = {{a, a}, PENDING_RUN, n, first};
        const int pending = m_pending.getSize();
        m_pending.pushBack(run);
        if (!refs || m_pending.getSize() != pending + 1)
        {
            // Neither is kept: a run must find its references.
            fail();
            m_pending.setSize(pending);
            m_references.setSize(first);
            return;
        }
        int i = 0;
        for (; i < n; i++)
        {
            const zvDataObjectImpl* o = a->asObject(i);
            if (!o)
            {
                break;
            }
            refs[i] = Reference{o, -1, -1};
        }
        if (i == n)
        {
            // Unkept, the run's elements are written one by one.
            const Run written = {a, first, n};
            m_runs.pushBack(written);
            m_pendingInRuns += n;
            reserveDetailIndex();
            return;
        }
        m_pending.popBack();
        m_references.setSize(first);
    }
    reservePending(n);
    // The elements read without a handle of their own: a handle counts a reference up and down again.
    for (int i = 0; i < n; i++)
    {
        if (m_worldOwnsObjects)
            push(handleOf(a->asObject(i)), false, 0);
        else
            push(zvDataObject(a->asObject(i)).getHandle(), false, 0);
    }
}

void Writer::discover(const zvDataObject& root)
{
    // The root is written first, not referred to.
    const Pending first = {root.getHandle(), 0, 0, -1};
    m_pending.pushBack(first);
    if (m_pending.getSize() != 1)
    {
        fail();
    }
    zvArray<zvUint8> flags;
    zvArray<MemberValue> values;
    while (m_pending.getSize())
    {
        prefetchPending();
        const Pending entry = popPending();
        if (isNullHandle(entry.m_handle))
        {
            continue;
        }
        // Set when the handle went into the index with the detail it is about to get.
        bool indexed = false;
        if (m_plainHandles)
        {
            // An object met before is known by the handle pushed, without touching the object; one
            // not met is filed under the next detail in the same probe.
            const int seen = entry.m_handle.p1 == ZV_NULL
                                 ? m_detailIndex.findOrInsertPlain(entry.m_handle, m_details.getSize())
                                 : findDetail(entry.m_handle);
            if (seen >= 0)
            {
                resolve(entry, seen, entry.m_handle);
                continue;
            }
            if (seen == -2)
            {
                fail();
                break;
            }
            indexed = entry.m_handle.p1 == ZV_NULL;
        }
        zvDataObject found;
        zvDataObject held;
        zvDataObjectImpl* impl = ZV_NULL;
        zvDataObject::Handle h = entry.m_handle;
        if (m_plainHandles && h.p1 == ZV_NULL)
        {
            // The object is the handle's first word, not met before: no handle is made for it.
            impl = static_cast<zvDataObjectImpl*>(h.p0);
        }
        else
        {
            found = m_world->findObject(entry.m_handle);
            const zvDataObject& obj = replaced(found, true, held);
            if (!isObject(obj))
            {
                continue;
            }
            h = obj.getHandle();
            const int seen = findDetail(h);
            if (seen >= 0)
            {
                resolve(entry, seen, h);
                continue;
            }
            impl = obj.getImplementation();
        }
        const zvDataClass cls(const_cast<zvDataClassImpl*>(impl->getClass()));
        const int clsId = writeClass(cls);
        if (m_failed)
        {
            break;
        }
        StoredLayout layout;
        const zvDataObjectDict* stored = impl->asDictionaryObject();
        if (stored && stored->m_class == cls.getImplementation() && storedLayout(stored, layout) && layout.m_allStored)
        {
            if (!discoverStored(stored, layout, entry, h, clsId, indexed))
            {
                break;
            }
            reserveDetailIndex();
            continue;
        }
        gatherMembers(impl, cls, values);
        flags.setSize(values.getSize());
        if (flags.getSize() != values.getSize())
        {
            fail();
            break;
        }
        for (int k = 0; k < values.getSize(); k++)
        {
            const MemberValue& v = values[k];
            const bool present = v.m_stored ? isStoredPresent(v.m_type, *v.m_stored, m_plainHandles)
                                            : !v.m_value.isNull() && isPresentAs(v.m_type, v.m_value);
            flags[k] = zvUint8(present ? 1 : 0);
        }
        Detail d = {h, m_presence.getSize(), entry.m_isStruct ? -1 : m_nextObjectIndex++};
        if (entry.m_isStruct && m_details.getSize() < m_firstStructDetail)
        {
            m_firstStructDetail = m_details.getSize();
        }
        const int details = m_details.getSize();
        const int presence = m_presence.getSize();
        m_details.pushBack(d);
        packBits(flags, m_presence);
        if (m_details.getSize() != details + 1 || (!indexed && !m_detailIndex.insert(h, details)) ||
            m_presence.getSize() != presence + (flags.getSize() + 7) / 8)
        {
            fail();
            break;
        }
        ZV_ASSERT(0x3F2A1C08, m_details.getSize() == m_detailIndex.getSize(),
                  "m_details.getSize() == m_detailIndexFromObject.getSize()");
        resolve(entry, details, h);
        scanMembers(values, false, entry.m_isStruct ? entry.m_depth : 0);
        // Every handle still to visit may be a new object: an array of a
        // million pointers asks for its room at once.
        reserveDetailIndex();
    }
}

bool Writer::storedLayout(const zvDataObjectDict* d, StoredLayout& out)
{
    const zvDataClassImpl* cls = d->m_class;
    if (!cls)
    {
        return false;
    }
    if (cls != m_lastLayoutClass)
    {
        int index = int(m_layoutIndex.getWithDefault(cls, -1));
        if (index < 0)
        {
            // Refused: the object goes through its handles, as any other.
            index = addStoredLayout(d);
            if (index < 0)
            {
                return false;
            }
        }
        m_lastLayoutClass = cls;
        m_lastLayout = index;
    }
    out = m_layouts[m_lastLayout];
    return out.m_direct;
}

int Writer::addStoredLayout(const zvDataObjectDict* d)
{
    const zvDataClassImpl* cls = d->m_class;
    const int count = cls->getNumMembers();
    const int infoStart = count ? m_memberInfos.startOf(cls, count) : 0;
    zvInplaceArray<zvDataObject::MemberHandle, 16> handles;
    handles.setSize(count);
    if (infoStart < 0 || handles.getSize() != count)
    {
        return -1;
    }
    d->getAllMemberHandles(handles);
    StoredLayout layout = {count, infoStart, m_layoutHandles.getSize(), count <= MAX_STORED_MEMBERS, true, 0, true};
    for (int i = 0; i < count && layout.m_direct; i++)
    {
        for (int j = i + 1; j < count && layout.m_direct; j++)
        {
            layout.m_direct = m_memberInfos[infoStart + i].m_name != m_memberInfos[infoStart + j].m_name;
        }
        const Type* t = m_memberInfos[infoStart + i].m_type;
        layout.m_allStored = layout.m_allStored && isStoredReadable(t);
        if (layout.m_allStored && t->isPointer())
        {
            layout.m_pointers |= zvUint64(1) << i;
        }
        layout.m_encodable = layout.m_encodable && t && t->getSubType() != zvTypeManager::SUB_TYPE_CSTRING;
    }
    layout.m_encodable = layout.m_encodable && layout.m_allStored && layout.m_direct;
    const int index = m_layouts.getSize();
    m_layoutHandles.append(handles.begin(), count);
    m_layouts.pushBack(layout);
    zvResult res = ZV_SUCCESS;
    if (m_layoutHandles.getSize() == layout.m_handleStart + count && m_layouts.getSize() == index + 1)
    {
        m_layoutIndex.tryInsert(cls, index, res);
    }
    else
    {
        res = ZV_FAILURE;
    }
    if (res.isFailure())
    {
        m_layoutHandles.setSize(layout.m_handleStart);
        m_layouts.setSize(index);
        return -1;
    }
    return index;
}

bool Writer::discoverStored(const zvDataObjectDict* d, const StoredLayout& layout, const Pending& entry,
                            const zvDataObject::Handle& h, int classIndex, bool indexed)
{
    // As the general pass: the presence of each member's first entry, the detail, then the targets in member order.
    const int count = layout.m_count;
    zvUint64 bits = 0;
    zvUint64 seen = 0;
    int entryOf[MAX_STORED_MEMBERS];
    int next = 0;
    for (int i = 0; i < d->m_entries.getSize(); i++)
    {
        const int k = storedIndex(layout, d->m_entries[i].m_name, next);
        if (k < 0 || (seen >> k) & 1)
        {
            continue;
        }
        next = k + 1 < count ? k + 1 : 0;
        seen |= zvUint64(1) << k;
        entryOf[k] = i;
        if (isStoredPresent(m_memberInfos[layout.m_infoStart + k].m_type, d->m_entries[i].m_value, m_plainHandles))
        {
            bits |= zvUint64(1) << k;
        }
    }
    // Only a saved object's bytes stand on their own; a struct's are written inside its owner's.
    const bool encode = !entry.m_isStruct && layout.m_encodable && m_plainHandles && classIndex > 0;
    const Detail detail = {h, encode ? ENCODED : m_presence.getSize(), entry.m_isStruct ? -1 : m_nextObjectIndex++};
    if (entry.m_isStruct && m_details.getSize() < m_firstStructDetail)
    {
        m_firstStructDetail = m_details.getSize();
    }
    const int details = m_details.getSize();
    const int numBytes = (count + 7) / 8;
    m_details.pushBack(detail);
    zvUint8* dst = encode ? ZV_NULL : m_presence.expandBy(numBytes);
    if (m_details.getSize() != details + 1 || !(encode || dst) || (!indexed && !m_detailIndex.insert(h, details)))
    {
        fail();
        return false;
    }
    if (encode)
    {
        if (!encodeStored(d, layout, entryOf, bits, classIndex))
        {
            fail();
            return false;
        }
    }
    else
    {
        for (int b = 0; b < numBytes; b++)
        {
            dst[b] = zvUint8(bits >> (8 * b));
        }
    }
    ZV_ASSERT(0x3F2A1C08, m_details.getSize() == m_detailIndex.getSize(),
              "m_details.getSize() == m_detailIndexFromObject.getSize()");
    resolve(entry, details, h);
    if ((entry.m_isStruct ? entry.m_depth : 0) > MAX_STRUCT_DEPTH)
    {
        ZV_ASSERT(0x3F2A1C09, false, "Structs held by value nest too deeply");
        fail();
        return true;
    }
    for (zvUint64 p = layout.m_pointers & seen; p; p &= p - 1)
    {
        const int k = __builtin_ctzll(p);
        const zvDataObject::Handle target = handleOf(d->m_entries[entryOf[k]].m_value.m_object);
        push(target, false, 0);
        if (!isNullHandle(target))
        {
            m_detailIndex.prefetch(HandleIndex::probeOf(target));
            __builtin_prefetch(target.p0);
        }
    }
    return true;
}

bool Writer::encodeStored(const zvDataObjectDict* d, const StoredLayout& layout, const int* entryOf, zvUint64 bits,
                          int classIndex)
{
    const int start = m_encoded.getSize();
    if (m_numEncoded && start + MAX_ENCODED_RECORD > m_encoded.getCapacity())
    {
        // Room for every handle still to visit at the records' mean size so far: grown a step at a
        // time, the run of a million objects would be copied again and again into new pages.
        // A refusal here only leaves the growth to the record's own room.
        const zvInt64 mean = start / m_numEncoded + 1;
        const zvInt64 wanted = start + MAX_ENCODED_RECORD + mean * numPending();
        if (wanted < 0x40000000)
        {
            const zvAllocationWatch::Uncounted ahead;
            m_encoded.reserve(int(wanted)).isSuccess();
        }
    }
    zvUint8* const base = m_encoded.expandBy(MAX_ENCODED_RECORD);
    if (!base)
    {
        return false;
    }
    // The object's references are the next pushed, one per present pointer in member order.
    const zvInt32 firstReference = m_references.getSize();
    std::memcpy(base, &firstReference, 4);
    int numReferences = 0;
    zvUint8* run = base + 5;
    zvUint8* p = run + 2;
    const auto endRun = [&run, &p]()
    {
        const zvUint16 length = zvUint16(p - run - 2);
        std::memcpy(run, &length, 2);
    };
    *p++ = 0x08;
    p += zvBinaryTagfile::encodeVarint(classIndex, p);
    for (int b = 0; b < (layout.m_count + 7) / 8; b++)
    {
        *p++ = zvUint8(bits >> (8 * b));
    }
    for (zvUint64 present = bits; present; present &= present - 1)
    {
        const int k = __builtin_ctzll(present);
        const zvDataValueDict& v = d->m_entries[entryOf[k]].m_value;
        switch (m_memberInfos[layout.m_infoStart + k].m_type->getSubType())
        {
        case zvTypeManager::SUB_TYPE_BYTE:
            *p++ = zvUint8(v.m_int & 0xFF);
            break;
        case zvTypeManager::SUB_TYPE_INT:
            p += zvBinaryTagfile::encodeVarint(v.m_int, p);
            break;
        case zvTypeManager::SUB_TYPE_REAL:
            std::memcpy(p, &v.m_real, 4);
            p += 4;
            break;
        default:
            endRun();
            numReferences++;
            run = p;
            p = run + 2;
            break;
        }
    }
    endRun();
    base[4] = zvUint8(numReferences);
    m_encoded.setSizeUnchecked(start + int(p - base));
    m_numEncoded++;
    return true;
}

void Writer::writeEncoded(int& cursor)
{
    // Discovery makes the record right after the object's detail; a refusal between leaves none.
    if (cursor + 5 > m_encoded.getSize())
    {
        fail();
        return;
    }
    const zvUint8* p = m_encoded.begin() + cursor;
    zvInt32 firstReference;
    std::memcpy(&firstReference, p, 4);
    const int numReferences = p[4];
    p += 5;
    for (int j = 0;; j++)
    {
        zvUint16 length;
        std::memcpy(&length, p, 2);
        writeBytes(p + 2, length);
        p += 2 + length;
        if (j == numReferences)
        {
            break;
        }
        // Every reference pushed was resolved by the end of a discovery that did not fail.
        const int r = firstReference + j;
        const int index =
            r < m_references.getSize() && m_references[r].m_detail >= 0 ? m_references[r].m_objectIndex : -2;
        if (index == -1)
        {
            ZV_ASSERT(0x3F2A1C0F, false, "struct found where object expected");
        }
        if (index < 0)
        {
            fail();
        }
        writeVarint(index < 0 ? 0 : index);
    }
    m_nextReference = firstReference + numReferences;
    cursor = int(p - m_encoded.begin());
}

void Writer::gatherStored(const zvDataObjectDict* d, const StoredLayout& layout, zvArray<MemberValue>& values)
{
    const int count = layout.m_count;
    values.setSize(count);
    if (values.getSize() != count)
    {
        fail();
        values.setSize(0);
        return;
    }
    for (int k = 0; k < count; k++)
    {
        values[k] = MemberValue{zvDataObject::Value(), ZV_NULL, ZV_NULL};
    }
    zvDataObjectImpl* const impl = const_cast<zvDataObjectDict*>(d);
    int next = 0;
    for (int i = 0; i < d->m_entries.getSize(); i++)
    {
        const int k = storedIndex(layout, d->m_entries[i].m_name, next);
        // A second entry of a name is never read: the object finds the first.
        if (k < 0 || !values[k].m_value.isNull())
        {
            continue;
        }
        next = k + 1 < count ? k + 1 : 0;
        const Type* t = m_memberInfos[layout.m_infoStart + k].m_type;
        values[k] = MemberValue{zvDataObject::Value(impl, m_layoutHandles[layout.m_handleStart + k]), t,
                                isStoredReadable(t) ? &d->m_entries[i].m_value : ZV_NULL};
    }
}

void Writer::gatherMembers(zvDataObjectImpl* const obj, const zvDataClass& cls, zvArray<MemberValue>& values)
{
    StoredLayout layout;
    const zvDataObjectDict* d = obj->asDictionaryObject();
    if (d && d->m_class == cls.getImplementation() && storedLayout(d, layout))
    {
        gatherStored(d, layout, values);
        return;
    }
    const int numMembers = cls.isNull() ? 0 : cls.getNumMembers();
    values.setSize(numMembers);
    if (values.getSize() != numMembers)
    {
        // Refused, the list keeps the size it had for another class.
        fail();
        values.setSize(0);
        return;
    }
    for (int k = 0; k < values.getSize(); k++)
    {
        values[k] = MemberValue{zvDataObject::Value(), ZV_NULL, ZV_NULL};
    }
    // A value's member is found by its handle among the class's, searched
    // from the member after the last one found: objects mostly hold their
    // members in member order. The name is looked up only where no handle matches.
    const int count = values.getSize();
    const int start = count ? m_memberInfos.startOf(cls.getImplementation(), count) : 0;
    zvInplaceArray<zvDataObject::MemberHandle, 16> handles;
    handles.setSize(count);
    if (start < 0 || handles.getSize() != count)
    {
        fail();
        values.setSize(0);
        return;
    }
    if (count)
    {
        obj->getAllMemberHandles(handles);
    }
    int next = 0;
    for (zvDataObject::Iterator it = obj->getMemberIterator(); obj->isValid(it); it = obj->getNextMember(it))
    {
        const zvDataObject::Value v = obj->getMemberValue(it);
        int k = -1;
        for (int j = 0; j < count && k < 0; j++)
        {
            const int c = next + j < count ? next + j : next + j - count;
            if (handles[c] == v.m_handle)
            {
                k = c;
            }
        }
        // A value found through the class's member handle has the member's type.
        const Type* type = k >= 0 && !v.isNull() ? m_memberInfos[start + k].m_type : ZV_NULL;
        if (k < 0)
        {
            k = cls.getMemberIndexByName(obj->getMemberName(it));
            type = v.isNull() ? ZV_NULL : v.getType();
        }
        if (k >= 0 && k < count)
        {
            values[k] = MemberValue{v, type, ZV_NULL};
            next = k + 1 < count ? k + 1 : 0;
        }
    }
}

void Writer::scanStruct(const zvDataObject& obj, int depth)
{
    zvArray<MemberValue> values;
    gatherMembers(obj.getImplementation(), obj.getClass(), values);
    scanMembers(values, true, depth);
}

void Writer::scanMembers(const zvArray<MemberValue>& values, bool inArray, int depth)
{
    if (depth > MAX_STRUCT_DEPTH)
    {
        ZV_ASSERT(0x3F2A1C09, false, "Structs held by value nest too deeply");
        fail();
        return;
    }
    for (const MemberValue& mv : values)
    {
        const zvDataObject::Value& v = mv.m_value;
        const Type* t = mv.m_type;
        if (!isClassTerminal(t))
        {
            continue;
        }
        switch (t->getSubType())
        {
        case zvTypeManager::SUB_TYPE_CLASS:
            if (!inArray)
            {
                push(v.asObject().getHandle(), true, depth + 1);
            }
            else
            {
                const zvDataObject s = v.asObject();
                if (isObject(s))
                {
                    scanStruct(s, depth + 1);
                }
            }
            break;
        case zvTypeManager::SUB_TYPE_POINTER:
        {
            const zvDataObject::Handle target =
                mv.m_stored ? handleOf(mv.m_stored->m_object) : v.asObject().getHandle();
            push(target, false, 0);
            // A member's target is on top of the stack, taken next: its index slot and its object are
            // fetched now, while the rest of this object is seen to. A hint only.
            if (!isNullHandle(target))
            {
                m_detailIndex.prefetch(HandleIndex::probeOf(target));
                __builtin_prefetch(target.p0);
            }
            break;
        }
        case zvTypeManager::SUB_TYPE_ARRAY:
        case zvTypeManager::SUB_TYPE_TUPLE:
            scanArray(v.asArray(), inArray, depth);
            break;
        default:
            ZV_ASSERT(0x3F2A1C0A, false, "Internal error, missing case statement");
            fail();
            break;
        }
    }
}

void Writer::scanArray(const zvDataArray& arr, bool inArray, int depth)
{
    if (arr.isNull() || !isClassTerminal(arr.getType()))
    {
        return;
    }
    if (depth > MAX_STRUCT_DEPTH)
    {
        ZV_ASSERT(0x3F2A1C09, false, "Structs held by value nest too deeply");
        fail();
        return;
    }
    const Type* t = arr.getType();
    const int n = arr.getSize();
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_CLASS:
    {
        const zvDataClass cls = arr.getClass();
        writeClass(cls);
        if (cls.isNull())
        {
            break;
        }
        zvArray<zvDataClass::MemberInfo> infos;
        infos.setSize(cls.getNumMembers());
        if (infos.getSize() != cls.getNumMembers())
        {
            fail();
            break;
        }
        cls.getAllMemberInfo(infos);
        for (const zvDataClass::MemberInfo& mi : infos)
        {
            if (!isClassTerminal(mi.m_type))
            {
                continue;
            }
            const zvDataArray column = arr.getMemberColumn(mi.m_name);
            if (column.isNull())
            {
                continue;
            }
            if (mi.m_type->isClass())
            {
                for (int i = 0; i < n; i++)
                {
                    const zvDataObject s = column[i].asObject();
                    if (isObject(s))
                    {
                        scanStruct(s, depth + 1);
                    }
                }
            }
            else if (mi.m_type->isPointer())
            {
                pushElements(column.getImplementation(), n);
            }
            else
            {
                scanArray(column, true, depth + 1);
            }
        }
        break;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
        pushElements(arr.getImplementation(), n);
        break;
    case zvTypeManager::SUB_TYPE_ARRAY:
    case zvTypeManager::SUB_TYPE_TUPLE:
        for (int i = 0; i < n; i++)
        {
            scanArray(arr[i].asArray(), inArray, depth + 1);
        }
        break;
    default:
        break;
    }
}

void Writer::writeObject(int index)
{
    const zvDataObject::Handle h = m_details[index].m_handle;
    if (m_plainHandles)
    {
        // The object is the handle's first word and its detail is this one: no handle is made for it.
        zvDataObjectImpl* const impl = static_cast<zvDataObjectImpl*>(h.p0);
        writeByte(0x08);
        const int clsId = classIndex(zvDataClass(const_cast<zvDataClassImpl*>(impl->getClass())));
        if (clsId <= 0)
        {
            ZV_ASSERT(0x3F2A1C0D, false, "clsId > 0");
            fail();
        }
        writeVarint(clsId);
        writeBody(impl, index);
        return;
    }
    const zvDataObject found = m_world->findObject(h);
    zvDataObject held;
    const zvDataObject& obj = replaced(found, false, held);
    if (!isObject(obj))
    {
        ZV_ASSERT(0x3F2A1C0B, refused(), "");
        fail();
        return;
    }
    // The detail was made under the handle of the object written.
    const int detailIndex = obj.getHandle() == h ? index : findDetail(obj.getHandle());
    if (detailIndex < 0 || m_details[detailIndex].m_objectIndex < 0)
    {
        ZV_ASSERT(0x3F2A1C0C, false, "struct found where object expected");
        fail();
        return;
    }
    writeByte(0x08);
    const int clsId = classIndex(obj.getClass());
    if (clsId <= 0)
    {
        ZV_ASSERT(0x3F2A1C0D, false, "clsId > 0");
        fail();
    }
    writeVarint(clsId);
    writeBody(obj.getImplementation(), detailIndex);
}

const zvUint8* Writer::writePresence(int detailIndex, int count)
{
    const int numBytes = (count + 7) / 8;
    const int offset = m_details[detailIndex].m_bitOffset;
    if (offset < 0 || offset + numBytes > m_presence.getSize())
    {
        ZV_ASSERT(0x3F2A1C0E, false, "The presence bits of an object are missing");
        fail();
        return ZV_NULL;
    }
    const zvUint8* b = m_presence.begin() + offset;
    writeBytes(b, numBytes);
    return b;
}

void Writer::writeStoredBody(const zvDataObjectDict* d, const StoredLayout& layout, int detailIndex)
{
    const int count = layout.m_count;
    const zvUint8* b = writePresence(detailIndex, count);
    if (b == ZV_NULL)
    {
        return;
    }
    // Each member's first entry, the one the object's reads find.
    int entryOf[MAX_STORED_MEMBERS];
    for (int k = 0; k < count; k++)
    {
        entryOf[k] = -1;
    }
    int next = 0;
    for (int i = 0; i < d->m_entries.getSize(); i++)
    {
        const int k = storedIndex(layout, d->m_entries[i].m_name, next);
        if (k >= 0 && entryOf[k] < 0)
        {
            entryOf[k] = i;
            next = k + 1 < count ? k + 1 : 0;
        }
    }
    zvDataObjectImpl* const impl = const_cast<zvDataObjectDict*>(d);
    for (int k = 0; k < count; k++)
    {
        if (!(b[k >> 3] & (1u << (k & 7))))
        {
            continue;
        }
        // A copy: the records of a struct's class met inside the value may move the run.
        const zvDataClass::MemberInfo info = m_memberInfos[layout.m_infoStart + k];
        const Type* t = info.m_type;
        if (entryOf[k] < 0 || !isStoredReadable(t))
        {
            writeValue(zvDataObject::Value(impl, m_layoutHandles[layout.m_handleStart + k]), info);
            continue;
        }
        // Indexed each time: a value read through its handle may have added an entry.
        const zvDataValueDict& v = d->m_entries[entryOf[k]].m_value;
        switch (t->getSubType())
        {
        case zvTypeManager::SUB_TYPE_BYTE:
            writeByte(zvUint8(v.m_int & 0xFF));
            break;
        case zvTypeManager::SUB_TYPE_INT:
            writeVarint(v.m_int);
            break;
        case zvTypeManager::SUB_TYPE_REAL:
            writeFloat(v.m_real);
            break;
        case zvTypeManager::SUB_TYPE_CSTRING:
            writeString(v.m_string);
            break;
        default:
            writeReference(v.m_object);
            break;
        }
    }
}

void Writer::writeBody(zvDataObjectImpl* const impl, int detailIndex)
{
    StoredLayout layout;
    const zvDataObjectDict* d = impl->asDictionaryObject();
    if (d && storedLayout(d, layout))
    {
        writeStoredBody(d, layout, detailIndex);
        return;
    }
    const zvDataClass cls(const_cast<zvDataClassImpl*>(impl->getClass()));
    const int count = cls.getNumMembers();
    const zvUint8* b = writePresence(detailIndex, count);
    if (b == ZV_NULL)
    {
        return;
    }
    // On the stack for the usual class: a file holds many small objects, each written through here.
    // The values are reached through the member handles, in member order as
    // the infos, not by looking each name up in the object.
    zvInplaceArray<zvDataObject::MemberHandle, 16> handles;
    handles.setSize(count);
    const int start = count ? m_memberInfos.startOf(cls.getImplementation(), count) : 0;
    if (start < 0 || handles.getSize() != count)
    {
        fail();
        return;
    }
    impl->getAllMemberHandles(handles);
    for (int k = 0; k < count; k++)
    {
        if (b[k >> 3] & (1u << (k & 7)))
        {
            // A copy: the records of a struct's class met inside the value may move the run.
            const zvDataClass::MemberInfo info = m_memberInfos[start + k];
            writeValue(zvDataObject::Value(impl, handles[k]), info);
        }
    }
}

void Writer::writeReference(const zvDataObject& target)
{
    zvDataObject held;
    const zvDataObject& t = replaced(target, false, held);
    if (!isObject(t))
    {
        writeByte(0);
        return;
    }
    writeFoundReference(t.getHandle(), t.getImplementation());
}

void Writer::writeReference(zvDataObjectImpl* target)
{
    if (m_listener)
    {
        writeReference(zvDataObject(target));
        return;
    }
    const zvDataObject::Handle h = handleOf(target);
    if (isNullHandle(h))
    {
        writeByte(0);
        return;
    }
    writeFoundReference(h, target);
}

void Writer::writeLookedUpReference(const zvDataObject::Handle& h, const zvDataObjectImpl* target)
{
    int index = -1;
    const int detailIndex = findReferenced(h, index);
    if (detailIndex < 0)
    {
        const char* name = target->getClass() ? target->getClass()->getName() : "";
        ZV_ASSERT(0x5BD3EE80, false,
                  "detailIndex != -1"
                      << "\n"
                      << "Expect object " << name << ", handle = (" << h.p0 << " | " << h.p1 << ").");
        fail();
        writeByte(0);
        return;
    }
    if (index < 0)
    {
        ZV_ASSERT(0x3F2A1C0F, false, "struct found where object expected");
        fail();
    }
    writeVarint(index < 0 ? 0 : index);
}

void Writer::writeValue(const zvDataObject::Value& value, const zvDataClass::MemberInfo& info)
{
    // The member's declared type, which a value found through its member handle has; the object is not asked again.
    const Type* t = info.m_type;
    if (!t)
    {
        ZV_ASSERT(0x3F2A1C10, false, "0");
        fail();
        return;
    }
    // Only a tuple can be a vector: the other members skip the out-of-line test.
    if (t->isTuple() && t->isVec())
    {
        const int n = t->getTupleSize();
        const zvReal* v = value.asVec(n);
        if (v)
        {
            writeBytes(v, 4 * n);
        }
        else
        {
            const zvReal zeros[16] = {};
            writeBytes(zeros, 4 * n);
            ZV_ASSERT(0x3F2A1C11, false, "A vector member gives no reals");
            fail();
        }
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_TUPLE:
    {
        const zvDataArray a = value.asArray();
        if (a.isNull())
        {
            ZV_ASSERT(0x3F2A1C12, refused(), "A tuple member gives no array");
            fail();
            return;
        }
        writeItems(a, a.getSize());
        return;
    }
    case zvTypeManager::SUB_TYPE_BYTE:
        writeByte(zvUint8(value.asInt() & 0xFF));
        return;
    case zvTypeManager::SUB_TYPE_REAL:
        writeFloat(value.asReal());
        return;
    case zvTypeManager::SUB_TYPE_INT:
        writeVarint(value.asInt());
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
        writeString(value.asString());
        return;
    case zvTypeManager::SUB_TYPE_CLASS:
    {
        const zvDataObject s = value.asObject();
        if (!isObject(s))
        {
            ZV_ASSERT(0x3F2A1C13, refused(), "shouldn't happen");
            fail();
            return;
        }
        const zvDataObject r = replace(s, false);
        if (r.getHandle() != s.getHandle())
        {
            ZV_ASSERT(0x3F2A1C14, false, "can't replace a struct");
            fail();
        }
        int index = -1;
        const int detailIndex = findReferenced(s.getHandle(), index);
        if (detailIndex < 0 || index != -1)
        {
            ZV_ASSERT(0x3F2A1C15, false, "object found where struct expected");
            fail();
            return;
        }
        writeBody(s.getImplementation(), detailIndex);
        return;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
        writeReference(value.asObject());
        return;
    case zvTypeManager::SUB_TYPE_ARRAY:
    {
        const zvDataArray a = value.asArray();
        const int n = a.isNull() ? 0 : a.getSize();
        writeVarint(n);
        if (!info.m_type || !info.m_type->isArray())
        {
            ZV_ASSERT(0x3F2A1C16, false, "minfo.m_type->isArray()");
            fail();
            return;
        }
        const Type* declared = info.m_type->getParent();
        if (declared->isClass() && declared->getTypeName() == ZV_NULL)
        {
            const Type* arrParentType = a.isNull() ? ZV_NULL : a.getType();
            int clsId = -1;
            if (!arrParentType || !arrParentType->isClass())
            {
                ZV_ASSERT(0x3F2A1C17, false, "arrParentType->isClass()");
                fail();
            }
            else if (!m_world->findClass(arrParentType->getTypeName()))
            {
                ZV_ASSERT(0x3F2A1C18, false, "k.getImplementation()");
                fail();
            }
            else
            {
                clsId = m_classes.getWithDefault(arrParentType->getTypeName(), -1);
            }
            if (clsId <= 0)
            {
                ZV_ASSERT(0x3F2A1C0D, false, "clsId > 0");
                fail();
                clsId = 0;
            }
            writeVarint(clsId);
        }
        if (n)
        {
            writeItems(a, n);
        }
        return;
    }
    default:
        ZV_ASSERT(0x3F2A1C19, false, "0");
        fail();
        return;
    }
}

void Writer::writeItems(const zvDataArray& arr, int n)
{
    const Type* t = arr.getType();
    if (t->isVec())
    {
        const int size = t->getTupleSize();
        int perElement = size;
        if (size == 4)
        {
            perElement = 3;
            for (int i = 0; i < n && perElement == 3; i++)
            {
                const zvReal* v = arr[i].asVec();
                zvUint32 bits = 0;
                if (v)
                {
                    std::memcpy(&bits, v + 3, 4);
                }
                if (bits != 0)
                {
                    perElement = 4;
                }
            }
            writeVarint(perElement);
        }
        for (int i = 0; i < n; i++)
        {
            const zvReal* v = arr[i].asVec();
            const zvReal zeros[16] = {};
            writeBytes(v ? v : zeros, 4 * perElement);
        }
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_TUPLE:
        for (int i = 0; i < n; i++)
        {
            const zvDataArray e = arr[i].asArray();
            if (!e.isNull())
            {
                writeItems(e, e.getSize());
            }
        }
        return;
    case zvTypeManager::SUB_TYPE_VOID:
        return;
    case zvTypeManager::SUB_TYPE_BYTE:
        for (int i = 0; i < n; i++)
        {
            writeByte(zvUint8(arr[i].asInt() & 0xFF));
        }
        return;
    case zvTypeManager::SUB_TYPE_REAL:
    {
        zvStridedBasicArray s;
        if (arr.asStridedBasicArray(s).isSuccess() && s.m_type == zvClassMember::TYPE_REAL && s.m_stride == 4 &&
            s.m_size >= n)
        {
            writeBytes(s.m_data, 4 * n);
            return;
        }
        for (int i = 0; i < n; i++)
        {
            writeFloat(arr[i].asReal());
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_INT:
        if (arr.getStoredIntegerSize() == 4)
        {
            writeVarint(4);
            for (int i = 0; i < n; i++)
            {
                writeVarint(arr[i].asInt());
            }
        }
        else
        {
            writeVarint(8);
            for (int i = 0; i < n; i++)
            {
                writeVarint(arr[i].asInt64());
            }
        }
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
        for (int i = 0; i < n; i++)
        {
            writeString(arr[i].asString());
        }
        return;
    case zvTypeManager::SUB_TYPE_CLASS:
        writeElementItems(arr, n);
        return;
    case zvTypeManager::SUB_TYPE_POINTER:
    {
        zvDataArrayImpl* const a = arr.getImplementation();
        int i = 0;
        if (m_nextRun < m_runs.getSize() && m_runs[m_nextRun].m_array == a &&
            m_runs[m_nextRun].m_first == m_nextReference && m_runs[m_nextRun].m_count == n)
        {
            // Pushed as a run with no listener: nothing changed the array since, and its references
            // are its elements' in order. One not resolved is left to the element's own write.
            const Reference* refs = m_references.begin() + m_nextReference;
            m_nextRun++;
            for (; i < n && refs[i].m_detail >= 0 && refs[i].m_objectIndex >= 0; i++)
            {
                writeVarint(refs[i].m_objectIndex);
            }
            m_nextReference += i;
        }
        for (; i < n; i++)
        {
            if (m_worldOwnsObjects)
                writeReference(a->asObject(i));
            else
                writeReference(zvDataObject(a->asObject(i)));
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_ARRAY:
        for (int i = 0; i < n; i++)
        {
            const zvDataArray e = arr[i].asArray();
            const int m = e.isNull() ? 0 : e.getSize();
            writeVarint(m);
            if (!e.isNull())
            {
                writeItems(e, m);
            }
        }
        return;
    default:
        ZV_ASSERT(0x3F2A1C1A, false, "Unsupported array type");
        fail();
        return;
    }
}

void Writer::writeElementItems(const zvDataArray& arr, int n)
{
    const zvDataClass cls = arr.getClass();
    if (cls.isNull())
    {
        ZV_ASSERT(0x3F2A1C1B, false, "An array of structs has no class");
        fail();
        return;
    }
    zvArray<zvDataClass::MemberInfo> infos;
    infos.setSize(cls.getNumMembers());
    zvArray<zvUint8> flags;
    flags.setSize(infos.getSize());
    zvArray<zvDataArray> columns;
    columns.setSize(infos.getSize());
    if (infos.getSize() != cls.getNumMembers() || flags.getSize() != infos.getSize() ||
        columns.getSize() != infos.getSize())
    {
        fail();
        return;
    }
    cls.getAllMemberInfo(infos);
    for (int k = 0; k < infos.getSize(); k++)
    {
        flags[k] = 0;
        if (!infos[k].m_type || infos[k].m_type->isVoid())
        {
            continue;
        }
        columns[k] = arr.getMemberColumn(infos[k].m_name);
        for (int i = 0; i < n && !columns[k].isNull(); i++)
        {
            if (isPresent(columns[k], i))
            {
                flags[k] = 1;
                break;
            }
        }
    }
    zvArray<zvUint8> bits;
    packBits(flags, bits);
    if (bits.getSize() != (flags.getSize() + 7) / 8)
    {
        fail();
        return;
    }
    writeBytes(bits.begin(), bits.getSize());
    for (int k = 0; k < infos.getSize(); k++)
    {
        if (flags[k])
        {
            writeItems(columns[k], n);
        }
    }
}

zvResult Writer::save(const zvDataObject& object)
{
    if (!isObject(object) || object.getClass().isNull())
    {
        ZV_ASSERT(0x3F2A1C1C, false, "obj");
        return ZV_FAILURE;
    }
    m_world = object.getClass().getWorld();
    m_worldOwnsObjects = m_world->getType() == zvDataWorld::TYPE_DICTIONARY;
    m_plainHandles = m_worldOwnsObjects && !m_listener;
    // A refused block leaves the records short: the objects would be written with wrong class
    // numbers or references to objects never found.
    if (m_failed)
    {
        return ZV_FAILURE;
    }
    writeHeader();
    // A view or member description the source world was refused gives an object other members when it is
    // written than when it was found: nothing is written past such a refusal.
    const zvAllocationWatch heap;
    m_heap = &heap;
    discover(object);
    if (heap.failed())
    {
        fail();
    }
    if (m_failed)
    {
        return ZV_FAILURE;
    }
    int expected = 1;
    int encoded = 0;
    for (int i = 1; i < m_details.getSize(); i++)
    {
        const Detail d = m_details[i];
        if (d.m_objectIndex == -1)
        {
            continue;
        }
        if (d.m_objectIndex != expected)
        {
            ZV_ASSERT(0x3F2A1C1D, false, "");
            fail();
        }
        expected = d.m_objectIndex + 1;
        // The objects were found in an order of their own, not of their memory: the one some
        // details on is fetched now (its entries lie in its block). A hint only.
        constexpr int AHEAD = 8;
        if (i + AHEAD < m_details.getSize() && m_details[i + AHEAD].m_bitOffset != ENCODED)
        {
            const char* ahead = static_cast<const char*>(m_details[i + AHEAD].m_handle.p0);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (d.m_bitOffset == ENCODED)
        {
            writeEncoded(encoded);
        }
        else
        {
            writeObject(i);
        }
    }
    writeByte(0x0E);
    flushOutput();
    if (zvStreamWriter* w = m_archive.getStreamWriter())
    {
        w->flush();
    }
    m_heap = ZV_NULL;
    return (m_archive.isOk() && !m_failed && !heap.failed()) ? ZV_SUCCESS : ZV_FAILURE;
}

zvResult zvBinaryTagfileWriter::save(const zvDataObject& object, zvStreamWriter* stream,
                                     AddDataObjectListener* listener, const Options& options)
{
    if (!stream)
    {
        ZV_ASSERT(0x3F2A1C1E, false, "stream");
        return ZV_FAILURE;
    }
    Writer writer(stream, listener, options);
    return writer.save(object);
}
