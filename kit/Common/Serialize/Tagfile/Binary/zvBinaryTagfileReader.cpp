/*
 * Decodes a binary tagfile from a stream into the classes and objects of a data world. A Reader
 * made for one call takes tagged records in file order: file info sets the version, class records
 * are declared in the world, and object records are created and filled member by member, with
 * arrays going through readItems. The file refers to classes, strings and remembered objects by
 * their position in the reader's lists, so these lists must grow in exactly the order of the file.
 * References to objects still to come are queued and bound at the file-end record, after which
 * remembered object 1 is returned. The first failure sets m_failed, which stops the loops and is
 * tested before decoded values are stored.
 */
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Tagfile/zvTagfileMemberInfos.h>

#include <cstring>

typedef zvTypeManager::Type Type;

namespace
{
    /// Bytes the reader looks ahead through peek; they are skipped once used.
    constexpr int PEEK_SIZE = 4096;
    /// Members of a class whose look-up records fit on the stack.
    constexpr int INPLACE_MEMBERS = 16;
    /// Elements are read in chunks of this many, so a count in the file never
    /// allocates more than the bytes read can fill.
    constexpr int READ_CHUNK = 1 << 14;
    /// Array cells that may be sized before the bytes that fill them are read
    /// (structs without stored members, tuples): this many plus a multiple of
    /// the bytes read so far.
    constexpr zvInt64 CELL_ALLOWANCE = zvInt64(1) << 22;
    constexpr zvInt64 CELLS_PER_BYTE = 16;
    // Larger cell counts are clamped to this. At 16 cells per byte the allowance grows to this
    // size after about 64 GiB of input, so before that a clamped count is refused by charge.
    constexpr zvInt64 CELLS_SATURATED = zvInt64(1) << 40;

    // Reverses the four bytes, as 0x11223344 becomes 0x44332211. It is used to recognise the magic
    // words of a file in the opposite byte order.
    constexpr zvUint32 byteSwap32(zvUint32 v)
    {
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }

    // A class type without a name leaves the element class open. An array member of such a type
    // stores a class index after its count, which readMember resolves.
    ZV_FORCE_INLINE bool isGenericClass(const Type* t)
    {
        return t->isClass() && t->getTypeName() == ZV_NULL;
    }

    // Holds the state of one load or one header read. The text of the strings read from the file
    // belongs to it and is freed by its destructor, so a pointer from readString must not outlive
    // it.
    class Reader
    {
    public:
        // Fills the fixed first entries of the index tables. Class 0 is null, so the first class
        // of the file is number 1. The string table starts with two entries, the second of them
        // null, so code -1 gives a null string and the first string of the file is later called by
        // -2.
        Reader(zvStreamReader* stream, zvDataWorld* world)
            : m_version(-1), m_stream(stream), m_world(world), m_pos(0), m_len(0), m_bytesRead(0), m_cells(0),
              m_failed(false)
        {
            // Refused, the load fails at its first read.
            keep(m_classes, static_cast<zvDataClassImpl*>(ZV_NULL)) && keep(m_strings, "") &&
                keep(m_strings, static_cast<const char*>(ZV_NULL));
        }
        // Also runs after a load that stopped early. The used part of the lookahead is skipped on
        // the stream, and arrays still held for forward references are released, before the string
        // texts are freed.
        ~Reader()
        {
            releaseLookahead();
            releaseHeldArrays();
            for (int i = 0; i < m_owned.getSize(); i++)
            {
                zvMemoryRouter::getInstance().heap().freeBlock(m_owned[i].m_text, m_owned[i].m_size);
            }
        }

        zvDataObjectImpl* load();
        zvResult readHeader(zvBinaryTagfile::Header& header);

    private:
        struct OwnedText
        {
            // The heap wants the block size back when the text is freed, so m_size counts the
            // terminating zero too.
            char* m_text;
            int m_size;
        };
        /// 32 bytes: a file may hold millions.
        struct ForwardReference
        {
            // A non-null m_array makes this a reference from an array element; otherwise m_member
            // of m_object is the place to fill.
            zvDataArrayImpl* m_array;
            zvDataObjectImpl* m_object;
            zvDataObject::MemberHandle m_member;
            /// The element of the array; for a member, IN_ROOM when the object
            /// is a new dictionary object read in place, else 0.
            int m_element;
            /// The remembered index referred to.
            int m_index;
        };
        static constexpr int IN_ROOM = 1;
        /// The forward elements of one pointer array, as pairs {element, remembered index} from m_first
        /// in m_forwardPairs: an array of a million of them is bound from 8 bytes each, not 32.
        struct ForwardRun
        {
            zvDataArrayImpl* m_array;
            int m_first;
            int m_count;
        };

        // Input. Bytes are looked at through peek where the stream offers it
        // and skipped once used, so the stream is left just after the last
        // byte the load needed.
        void releaseLookahead()
        {
            // The stream stands still while bytes are used from m_peek, and this call moves it up.
            // After a peek of 4096 bytes of which 100 were used, it skips 100, and the other 3996
            // are seen again by the next peek. It has to run before a direct read from the stream.
            if (m_pos > 0)
            {
                const int skipped = m_stream->skip(m_pos);
                if (skipped != m_pos)
                {
                    fail(0x3F2A1D01, "The tagfile stream failed while skipping read bytes");
                }
            }
            m_pos = 0;
            m_len = 0;
        }
        bool refill()
        {
            releaseLookahead();
            // releaseLookahead can itself fail the load, so m_failed is tested after it. A stream
            // without peek leaves the lookahead empty, and readBytesFromStream then reads
            // directly.
            const int n = m_failed ? 0 : m_stream->peek(m_peek, PEEK_SIZE);
            m_len = n > 0 ? n : 0;
            return m_len > 0;
        }
        /// Inline where the lookahead holds the bytes: a file's floats and presence bits are read here.
        ZV_FORCE_INLINE bool readBytes(void* dst, int n)
        {
            // Comparing n with the bytes left, and not m_pos + n with m_len, keeps a very large n
            // from overflowing the sum.
            if (n <= m_len - m_pos && !m_failed)
            {
                std::memcpy(dst, m_peek + m_pos, size_t(n));
                m_pos += n;
                m_bytesRead += n;
                return true;
            }
            return readBytesFromStream(dst, n);
        }
        bool readBytesFromStream(void* dst, int n);
        zvUint8 readByte()
        {
            if (m_pos < m_len)
            {
                m_bytesRead++;
                return m_peek[m_pos++];
            }
            zvUint8 b = 0;
            readBytes(&b, 1);
            return b;
        }
        /// Inline where the lookahead holds a varint of the most bytes: every integer of a file is read here.
        ZV_FORCE_INLINE zvUint64 readMagnitude(int maxBytes, bool& negative)
        {
            // The fast path needs maxBytes bytes in the lookahead, so that p[used] below stays
            // inside the buffer. With fewer left, as near the end of a file, the slow path decodes
            // by the same rules one byte at a time.
            if (m_len - m_pos < maxBytes || m_failed)
            {
                return readMagnitudeFromStream(maxBytes, negative);
            }
            // Decoded in the lookahead without a bounds test per byte.
            const zvUint8* p = m_peek + m_pos;
            zvUint8 c = p[0];
            // In the first byte, bit 0 is the sign, bits 1 to 6 are the low magnitude bits and bit
            // 7 says that more follows; later bytes carry seven bits. For example, 0xC9 0x01 is
            // negative, gives 36 from the first byte, adds 1 << 6 from the second and so means
            // -100.
            negative = (c & 1) != 0;
            zvUint64 value = (c >> 1) & 0x3F;
            int used = 1;
            for (int shift = 6; c & 0x80; shift += 7)
            {
                if (used == maxBytes)
                {
                    return tooLong(used);
                }
                c = p[used++];
                // The shifts run 6, 13, 20 and so on, so this test first matters at shift 62, in
                // the tenth byte. Two magnitude bits are left there, so a payload of 3 passes and
                // a payload of 4 fails.
                if (shift > 57 && ((c & 0x7F) >> (64 - shift)) != 0)
                {
                    return tooLong(used);
                }
                value |= zvUint64(c & 0x7F) << shift;
            }
            // m_bytesRead moves together with m_pos because charge measures array sizes against
            // the bytes used so far.
            m_pos += used;
            m_bytesRead += used;
            return value;
        }
        /// Skips the used bytes of a varint that holds more than 64 bits and fails the load.
        ZV_NEVER_INLINE zvUint64 tooLong(int used)
        {
            m_pos += used;
            m_bytesRead += used;
            fail(0x3F2A1D05, "A varint in the tagfile is too long");
            return 0;
        }
        zvUint64 readMagnitudeFromStream(int maxBytes, bool& negative);
        zvInt64 readInt64()
        {
            bool negative;
            const zvUint64 mag = readMagnitude(zvBinaryTagfile::MAX_VARINT_BYTES, negative);
            // The negation is done in unsigned arithmetic, so a magnitude of 2^63 becomes the
            // lowest 64-bit value without signed overflow.
            return zvInt64(negative ? zvUint64(0) - mag : mag);
        }
        zvInt32 readInt32()
        {
            bool negative;
            // Five bytes can carry 34 magnitude bits, of which the low 32 are kept, so callers
            // check the range of counts and indices themselves.
            const zvUint64 mag = readMagnitude(5, negative);
            return zvInt32(zvUint32(negative ? zvUint64(0) - mag : mag));
        }
        /// A count: negative values fail.
        int readCount()
        {
            const int n = readInt32();
            if (n < 0 && !m_failed)
            {
                fail(0x3F2A1D02, "Negative count in the tagfile");
            }
            // A negative count becomes 0, so a loop over it does not run even before the caller
            // looks at m_failed.
            return n < 0 ? 0 : n;
        }
        zvUint16 readU16()
        {
            // Fixed-width fields have no varint coding; they are put together low byte first,
            // whatever the byte order of the host.
            zvUint8 b[2] = {0, 0};
            readBytes(b, 2);
            return zvUint16(b[0] | (b[1] << 8));
        }
        zvUint32 readU32()
        {
            // Low byte first as well: the file bytes 1E 0D B0 CA give 0xCAB00D1E. The zeros set
            // here are what a failed read leaves behind.
            zvUint8 b[4] = {0, 0, 0, 0};
            readBytes(b, 4);
            return zvUint32(b[0]) | (zvUint32(b[1]) << 8) | (zvUint32(b[2]) << 16) | (zvUint32(b[3]) << 24);
        }
        zvReal readFloat()
        {
            zvReal f = 0.0f;
            readBytes(&f, 4);
            return f;
        }
        const char* readString();

        /// Reports the first failure; every later read gives zeros.
        void fail(zvUint32 id, const char* message)
        {
            // Later failures often just follow from the first, so they are not reported again.
            if (!m_failed)
            {
                ZV_WARN(id, message);
            }
            m_failed = true;
        }
        /// Out of line: the pushes that call it sit on the per-object path.
        ZV_NEVER_INLINE void outOfMemory() { fail(0x3F2A1D21, "Out of memory reading a tagfile"); }
        /// Appends, or fails the load when the heap refused the room: a lost entry would renumber every
        /// later class, string or object the file refers to by index.
        template <typename T> bool keep(zvArray<T>& a, const std::type_identity_t<T>& v)
        {
            // Room refused by the heap shows as an unchanged size, which is why the size is
            // compared before and after the push.
            const int before = a.getSize();
            a.pushBack(v);
            if (ZV_UNLIKELY(a.getSize() == before))
            {
                outOfMemory();
                return false;
            }
            return true;
        }
        /// n raw slots at the end, or null with the load failed when the heap refused them.
        template <typename T> T* expand(zvArray<T>& a, int n)
        {
            // The pointer holds until the array grows again, so callers fill one chunk before they
            // ask for the next.
            T* p = a.expandBy(n);
            if (ZV_UNLIKELY(p == ZV_NULL))
            {
                outOfMemory();
            }
            return p;
        }
        /// The array sized to n, or false with the load failed when the heap refused it.
        bool sized(zvDataArrayImpl* arr, int n)
        {
            arr->setSize(n);
            if (ZV_UNLIKELY(arr->getSize() != n))
            {
                outOfMemory();
                return false;
            }
            return true;
        }

        /// Charges cells sized ahead of their bytes; false (and a failure) past the allowance.
        bool charge(zvInt64 cells)
        {
            // Charges add up over the whole load and are not given back. A negative count can only
            // come from a product that overflowed and is taken as the cap. With 1000 bytes used,
            // the total allowed is 4194304 + 16 * 1000 = 4210304 cells.
            m_cells += cells < 0 || cells > CELLS_SATURATED ? CELLS_SATURATED : cells;
            if (m_cells > CELL_ALLOWANCE + CELLS_PER_BYTE * m_bytesRead)
            {
                fail(0x3F2A1D03, "An array in the tagfile is larger than its bytes can fill");
                return false;
            }
            return true;
        }
        zvInt64 cellsOfType(const Type* t, int depth);
        zvInt64 cellsOfClass(const zvDataClassImpl* cls, int depth);

        bool readFileInfo();
        bool readClass();
        zvDataObjectImpl* readObject(int tag, const zvDataClassImpl* cls, int depth);
        void readMembers(zvDataObjectImpl* obj, const zvDataClassImpl* cls, int depth);
        bool readBits(int count, zvUint8* bits);
        void readMember(zvDataObjectImpl* obj, zvDataObject::MemberHandle h, const zvDataClass::MemberInfo& info,
                        int depth);
        void readMemberReference(zvDataObjectImpl* obj, zvDataObject::MemberHandle h, int depth);
        /// True when no two members of the class share a name, so a new
        /// dictionary object takes one entry per member stored.
        bool hasDistinctNames(const zvDataClassImpl* cls, int start, int count);
        /// Reads a number or reference member into a new entry of a new
        /// dictionary object; false, nothing read, for the other types.
        bool readStored(zvDataObjectDict* d, zvDataObject::MemberHandle h, const Type* t);
        /// Items of the basic kinds, read before they are stored, so the array
        /// is sized only once the bytes behind it are in hand.
        struct Bulk
        {
            // readBulk fills the buffers that go with the element type, and storeBulk has to
            // choose the same ones. m_width picks m_ints32 (4) or m_ints64 (8). m_count counts
            // elements, not values: for vectors of four, m_reals holds 4 * m_count reals.
            int m_count = 0;
            int m_width = 4;
            zvArray<zvUint8> m_bytes;
            zvArray<zvInt32> m_ints32;
            zvArray<zvInt64> m_ints64;
            zvArray<zvReal> m_reals;
            zvArray<const char*> m_strings;
            zvArray<zvDataObjectImpl*> m_objects;
            /// Pairs {element, remembered index} still to come.
            zvArray<zvInt32> m_forward;
        };
        static bool isBulk(const Type* t);
        void readBulk(const Type* t, int n, Bulk& b, int depth);
        void storeBulk(zvDataArrayImpl* arr, const Bulk& b);
        void readItems(zvDataArrayImpl* arr, int n, int depth);
        void readStructItems(zvDataArrayImpl* arr, int n, int depth);
        void remember(zvDataObjectImpl* obj);
        void addForward(int index, const ForwardReference& ref);
        /// Holds the array once for the forward references into it that follow; false, the load
        /// failed, when the heap refused the hold.
        bool holdArray(zvDataArrayImpl* arr);
        /// False if a reference is to an index no object was remembered under.
        bool bindForwardReferences();
        void releaseHeldArrays()
        {
            for (zvDataArrayImpl* a : m_heldArrays)
            {
                a->removeReference();
            }
            // The list is emptied so that the destructor, which calls this again after a
            // successful bind, does not release the arrays twice.
            m_heldArrays.clearAndDeallocate();
        }

        // This stays -1 until a file info record is read. The tests for versions below 2 hold for
        // -1 too, so objects that come before such a record are read in the old form.
        zvInt32 m_version;
        zvStreamReader* m_stream;
        zvDataWorld* m_world;
        zvArray<zvDataClassImpl*> m_classes;
        zvArray<const char*> m_strings;
        zvArray<OwnedText> m_owned;
        // From version 2 on, index 0 is a null entry, so reference 0 means null and the first
        // remembered object is number 1.
        zvArray<zvDataObjectImpl*> m_rememberedObjects;
        /// Bound once the file's objects are all read, through the remembered objects.
        zvArray<ForwardReference> m_forwardRefs;
        zvArray<ForwardRun> m_forwardRuns;
        zvArray<zvInt32> m_forwardPairs;
        /// The arrays the forward references bind into, each referenced once
        /// until they are bound: they may be views made for the reading (a tuple of a row).
        zvArray<zvDataArrayImpl*> m_heldArrays;
        /// Cells of each class met, memoised; -1 while being counted.
        zvPointerMap<const zvDataClassImpl*, zvInt64> m_classCells;
        /// The member records of each class objects were read of.
        zvTagfileMemberInfos m_memberInfos;
        /// hasDistinctNames of each class met, memoised.
        zvPointerMap<const zvDataClassImpl*, zvInt64> m_distinctNames;
        // A one-entry cache in front of m_distinctNames, with its answer in m_lastDistinct, since
        // objects of one class often follow each other.
        const zvDataClassImpl* m_lastDistinctClass = ZV_NULL;
        /// The member handles of the class of the last dictionary object read; cleared by a class
        /// declaration, which may change a class's members.
        const zvDataClassImpl* m_handlesClass = ZV_NULL;
        zvArray<zvDataObject::MemberHandle> m_classHandles;
        bool m_lastDistinct = false;
        // Scratch for the text being read by readString, reused from string to string; the lasting
        // copies are in m_owned.
        zvArray<char> m_text;
        zvUint8 m_peek[PEEK_SIZE];
        // m_pos is the next unused byte of m_peek and m_len the number of valid ones, with 0 <=
        // m_pos <= m_len.
        int m_pos;
        int m_len;
        zvInt64 m_bytesRead;
        zvInt64 m_cells;
        bool m_failed;
    };
} // namespace

// Takes what the lookahead has, refills it and goes on until n bytes are copied. With 10 bytes
// left and 16 wanted, it copies 10, peeks again and copies 6.
bool Reader::readBytesFromStream(void* dst, int n)
{
    zvUint8* out = static_cast<zvUint8*>(dst);
    while (n > 0 && !m_failed)
    {
        if (m_pos == m_len && !refill())
        {
            // No lookahead: read exactly what is asked, retrying short reads.
            while (n > 0)
            {
                // refill has already skipped the used bytes, so the stream stands exactly at the
                // next byte wanted. Asking for no more than n leaves it just behind the data of
                // this request.
                const int got = m_stream->read(out, n);
                if (got <= 0)
                {
                    break;
                }
                m_bytesRead += got;
                out += got;
                n -= got;
            }
            break;
        }
        const int take = n < m_len - m_pos ? n : m_len - m_pos;
        std::memcpy(out, m_peek + m_pos, size_t(take));
        m_pos += take;
        m_bytesRead += take;
        out += take;
        n -= take;
    }
    if (n > 0)
    {
        // Whatever could not be read is zeroed, so the caller's buffer is filled even on failure.
        // A call made after an earlier failure skips the loop above and has its whole buffer
        // zeroed here.
        std::memset(out, 0, size_t(n));
        fail(0x3F2A1D04, "The tagfile ends in the middle of a record");
        return false;
    }
    return true;
}

namespace
{
    /// True when a varint byte at this shift carries bits past bit 63 of the magnitude.
    ZV_FORCE_INLINE bool dropsBits(zvUint8 c, int shift)
    {
        return shift > 57 && ((c & 0x7F) >> (64 - shift)) != 0;
    }
} // namespace

// Decodes the same format as readMagnitude, but through readByte, which may refill the lookahead
// between two bytes. This lets a varint cross the end of the lookahead or be the last thing in the
// file.
zvUint64 Reader::readMagnitudeFromStream(int maxBytes, bool& negative)
{
    zvUint8 b = readByte();
    negative = (b & 1) != 0;
    zvUint64 mag = (b >> 1) & 0x3F;
    int shift = 6;
    for (int count = 1; (b & 0x80) && !m_failed; count++)
    {
        // count is the number of bytes used so far. With maxBytes 5, a fifth byte that still asks
        // for another fails here, before a sixth is read.
        if (count == maxBytes)
        {
            fail(0x3F2A1D05, "A varint in the tagfile is too long");
            return 0;
        }
        b = readByte();
        if (dropsBits(b, shift))
        {
            fail(0x3F2A1D05, "A varint in the tagfile is too long");
            return 0;
        }
        mag |= zvUint64(b & 0x7F) << shift;
        shift += 7;
    }
    return m_failed ? 0 : mag;
}

// A positive number is the length of a new string whose bytes follow; zero or a negative number is
// an index into the strings seen so far. The first string of a file, say Foo, is stored as 3 and
// its bytes, gets entry 2, and is written as -2 from then on. Null can be a stored null string or
// a failure, so callers test m_failed to tell them apart.
const char* Reader::readString()
{
    const int n = readInt32();
    if (m_failed)
    {
        return ZV_NULL;
    }
    if (n <= 0)
    {
        // The lowest 32-bit value is ruled out first, because negating it would overflow.
        if (n == ZV_INT32_MIN || -n >= m_strings.getSize())
        {
            fail(0x3F2A1D06, "String index out of range in the tagfile");
            return ZV_NULL;
        }
        return m_strings[-n];
    }
    m_text.clear();
    for (int done = 0; done < n && !m_failed;)
    {
        // The text grows by at most 16384 bytes at a time, so a large length in a short file fails
        // at the missing bytes and not after one huge allocation.
        const int chunk = n - done < READ_CHUNK ? n - done : READ_CHUNK;
        char* dst = m_text.expandBy(chunk);
        if (!dst)
        {
            fail(0x3F2A1D07, "Out of memory reading a tagfile string");
            return ZV_NULL;
        }
        readBytes(dst, chunk);
        done += chunk;
    }
    if (m_failed)
    {
        return ZV_NULL;
    }
    // m_text is overwritten by the next string, so the text moves to a block of its own whose
    // address stays fixed while m_strings points to it.
    OwnedText t;
    t.m_size = n + 1;
    t.m_text = static_cast<char*>(zvMemoryRouter::getInstance().heap().allocateBlock(t.m_size));
    if (!t.m_text)
    {
        fail(0x3F2A1D07, "Out of memory reading a tagfile string");
        return ZV_NULL;
    }
    std::memcpy(t.m_text, m_text.begin(), size_t(n));
    t.m_text[n] = 0;
    // The destructor frees the blocks listed in m_owned, so a block that could not be listed is
    // freed right here. Once it is listed, a failure to add it to m_strings needs no clean-up.
    if (!keep(m_owned, t))
    {
        zvMemoryRouter::getInstance().heap().freeBlock(t.m_text, t.m_size);
        return ZV_NULL;
    }
    return keep(m_strings, static_cast<const char*>(t.m_text)) ? t.m_text : ZV_NULL;
}

// Counts the cells one value of the type takes when an array is sized. A tuple multiplies: three
// structs of 5 cells make 15. Pointers, arrays, plain values and named classes the world does not
// know count as 1.
zvInt64 Reader::cellsOfType(const Type* t, int depth)
{
    if (t->isTuple())
    {
        return zvInt64(t->getTupleSize()) * cellsOfType(t->getParent(), depth);
    }
    if (t->isClass() && t->getTypeName())
    {
        const zvDataClassImpl* k = m_world->findClass(t->getTypeName());
        return k ? cellsOfClass(k, depth + 1) : 1;
    }
    return 1;
}

// A class takes one cell plus those of its members: one with an int, a real and a tuple of four
// ints takes 1 + 1 + 1 + 4 = 7. In m_classCells, 0 means not met yet, -1 being counted and a
// positive value the finished count.
zvInt64 Reader::cellsOfClass(const zvDataClassImpl* cls, int depth)
{
    const zvInt64 known = m_classCells.getWithDefault(cls, 0);
    if (known < 0 || depth > zvBinaryTagfileReader::MAX_NESTING_DEPTH)
    {
        // A class that holds itself by value has no end.
        fail(0x3F2A1D08, "A class of the tagfile holds itself by value");
        return CELLS_SATURATED;
    }
    if (known > 0)
    {
        return known;
    }
    zvResult filed = ZV_SUCCESS;
    // The marker is entered before the members are looked at, so a class that leads back to itself
    // through struct or tuple members is caught on the second visit.
    m_classCells.tryInsert(cls, -1, filed);
    zvArray<zvDataClass::MemberInfo> infos;
    infos.setSize(cls->getNumMembers());
    if (filed != ZV_SUCCESS || infos.getSize() != cls->getNumMembers())
    {
        outOfMemory();
        return CELLS_SATURATED;
    }
    cls->getAllMemberInfo(infos);
    zvInt64 cells = 1;
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        cells += cellsOfType(mi.m_type, depth);
        // Clamping after each member keeps the running sum far below the 64-bit limit.
        if (cells > CELLS_SATURATED || m_failed)
        {
            cells = CELLS_SATURATED;
            break;
        }
    }
    m_classCells.tryInsert(cls, cells, filed);
    return cells;
}

// Reads the version and the fields that go with it, and sets up the remembered list. Versions 0
// and 2 to 5 are accepted.
bool Reader::readFileInfo()
{
    const int version = readInt32();
    if (m_failed)
    {
        return false;
    }
    if (version < 0 || version > zvBinaryTagfile::CURRENT_VERSION)
    {
        ZV_WARN(0x2AB6036F, "Unrecognised tagfile version " << version);
        // The flag is set directly because the warning above names the version, which the fixed
        // text of fail could not.
        m_failed = true;
        return false;
    }
    if (version == 1)
    {
        // Version 1 files refer to a fixed table of built-in strings this
        // system does not carry; guessing at it would misread every name.
        fail(0x3F2A1D09, "Tagfile version 1 is not supported: its built-in string table is not available");
        return false;
    }
    m_version = version;
    if (version >= 2)
    {
        // The null entry has to be number 0. A file info record that follows remembered objects,
        // or a second one from version 2 on, would put it elsewhere and shift later indices, so it
        // fails.
        if (m_rememberedObjects.getSize() != 0)
        {
            fail(0x3F2A1D0A, "m_rememberedObjects.getSize() == 0");
            return false;
        }
        if (!keep(m_rememberedObjects, static_cast<zvDataObjectImpl*>(ZV_NULL)))
        {
            return false;
        }
    }
    if (version >= 4)
    {
        // The text is not used, but readString also enters it in m_strings. Passing over the raw
        // bytes instead would renumber the strings that follow.
        readString();
    }
    if (version >= 5)
    {
        // These are the fields readHeader stores as the highest predicate, the count and the
        // predicates; here they are read just to get past them.
        readU16();
        const int count = readU16();
        for (int i = 0; i < count && !m_failed; i++)
        {
            readU16();
        }
    }
    return !m_failed;
}

// The record holds the name, version, parent index and member count, then a name and type
// description for each member. Members are checked before the type manager or the world sees them,
// and the class is declared once the whole record has been read.
bool Reader::readClass()
{
    m_handlesClass = ZV_NULL;
    const char* name = readString();
    const int version = readInt32();
    if (m_world->getType() == zvDataWorld::TYPE_NATIVE)
    {
        ZV_ASSERT(0x530F818C, false,
                  "0"
                      << "\n"
                      << "zvDataWorldNative is not supported to load tagfile. Use zvDataWorldDict instead.");
        m_failed = true;
        return false;
    }
    const int parentIndex = readInt32();
    const int numMembers = readCount();
    if (m_failed)
    {
        return false;
    }
    if (!name)
    {
        fail(0x3F2A1D0B, "A class of the tagfile has no name");
        return false;
    }
    if (!zvTypeManager::isValidClassName(name))
    {
        // The type manager takes such a name for a programmer's mistake.
        fail(0x3F2A1D24, "Invalid class name in the tagfile");
        return false;
    }
    // m_classes holds the classes already read, so a parent has to come before the classes derived
    // from it. Zero or a negative index passes this test and means no parent.
    if (parentIndex >= m_classes.getSize())
    {
        fail(0x3F2A1D0C, "Parent class index out of range in the tagfile");
        return false;
    }
    const zvDataClassImpl* parent = parentIndex > 0 ? m_classes[parentIndex] : ZV_NULL;

    zvDataClass::Cinfo cinfo;
    cinfo.name = name;
    cinfo.version = version;
    cinfo.parent = parent ? parent->getName() : ZV_NULL;
    zvTypeManager& types = m_world->getTypeManager();
    for (int i = 0; i < numMembers && !m_failed; i++)
    {
        zvDataClass::Cinfo::Member m;
        m.name = readString();
        // The fields after the code depend on it: a tuple count follows if the tuple bit is set,
        // then a class name for objects and structs. Reading them in another order, or when they
        // are not there, would misplace the rest of the file.
        const int code = readInt32();
        const int tupleCount = (code & LEGACY_TYPE_TUPLE) ? readInt32() : 0;
        const int basic = code & LEGACY_TYPE_MASK_BASIC;
        const char* className = (basic == LEGACY_TYPE_OBJECT || basic == LEGACY_TYPE_STRUCT) ? readString() : ZV_NULL;
        // A failed read gives null names too, so the flag is tested first; a null name found after
        // it was stored that way.
        if (m_failed)
        {
            break;
        }
        if (!m.name)
        {
            fail(0x3F2A1D0D, "A member of the tagfile has no name");
            break;
        }
        bool declared = false;
        // The new name is compared with the members already taken from this record. A name shared
        // with a member of the parent class is not looked for here.
        for (const zvDataClass::Cinfo::Member& earlier : cinfo.members)
        {
            declared = declared || std::strcmp(earlier.name, m.name) == 0;
        }
        if (declared)
        {
            fail(0x3F2A1D25, "A member of a tagfile class is declared twice");
            break;
        }
        if (className && !zvTypeManager::isValidClassName(className))
        {
            fail(0x3F2A1D23, "Invalid class name of a tagfile member");
            break;
        }
        // Bits outside the known ones fail, and so do codes past the last basic type. A member can
        // be an array or a tuple but not both, and a tuple needs a count of at least 1.
        if ((code & ~(LEGACY_TYPE_MASK_BASIC | LEGACY_TYPE_ARRAY | LEGACY_TYPE_TUPLE)) != 0 ||
            basic > LEGACY_TYPE_CSTRING || (code & LEGACY_TYPE_ARRAY && code & LEGACY_TYPE_TUPLE) ||
            (code & LEGACY_TYPE_TUPLE && tupleCount < 1))
        {
            fail(0x3F2A1D0E, "Invalid member type code in the tagfile");
            break;
        }
        m.type = types.getTypeFromLegacyCode(code, className, tupleCount);
        m.valuePtr = ZV_NULL;
        if (!m.type)
        {
            // The code was checked above: only a refused type record leaves the member without a type.
            fail(0x3F2A1D22, "Out of memory making the type of a tagfile member");
            break;
        }
        if (!keep(cinfo.members, m))
        {
            break;
        }
    }
    if (m_failed)
    {
        return false;
    }
    zvDataClassImpl* cls = m_world->newClass(cinfo);
    if (!cls)
    {
        fail(0x3F2A1D0F, "A class of the tagfile could not be declared");
        return false;
    }
    // The place in m_classes is the number that later objects and derived classes use, so the
    // class must be added even if nothing in this record refers to it.
    return keep(m_classes, cls);
}

void Reader::remember(zvDataObjectImpl* obj)
{
    keep(m_rememberedObjects, obj);
}

// Runs at the file-end record, when the remembered list is complete. It returns false before
// touching an object if an index is too high; otherwise it fills the waiting places and empties
// the queues.
bool Reader::bindForwardReferences()
{
    // Every index is checked before any reference is bound: a failed load binds none.
    const int numRemembered = m_rememberedObjects.getSize();
    for (const ForwardReference& ref : m_forwardRefs)
    {
        if (ref.m_index >= numRemembered)
        {
            return false;
        }
    }
    // The list alternates element and index, so the indices sit at odd positions: of 3, 17, 5, 20
    // the loop tests 17 and 20. Negative indices were refused when they were read.
    for (int f = 1; f < m_forwardPairs.getSize(); f += 2)
    {
        if (m_forwardPairs[f] >= numRemembered)
        {
            return false;
        }
    }
    // Each reference fills a place of its own, so the runs and the others are bound apart.
    for (const ForwardRun& run : m_forwardRuns)
    {
        const zvInt32* pair = m_forwardPairs.begin() + run.m_first;
        for (int k = 0; k < run.m_count; k++, pair += 2)
        {
            run.m_array->setObject(pair[0], m_rememberedObjects[pair[1]]);
        }
    }
    for (ForwardReference& ref : m_forwardRefs)
    {
        zvDataObjectImpl* const obj = m_rememberedObjects[ref.m_index];
        if (ref.m_array)
        {
            ref.m_array->setObject(ref.m_element, obj);
            continue;
        }
        if (ref.m_element == IN_ROOM)
        {
            // The member has no entry yet and its object room for it: stored as the object's own write would.
            zvDataValueDict* v = static_cast<zvDataObjectDict*>(ref.m_object)->appendEntryInRoom(ref.m_member);
            if (v)
            {
                // Writing the entry directly goes around setObject, so the reference the entry
                // holds is added here.
                if (obj)
                {
                    obj->addReference();
                }
                v->m_object = obj;
                continue;
            }
        }
        // Reached for members queued without IN_ROOM, and when no entry could be appended in
        // place.
        ref.m_object->setObject(ref.m_member, obj);
    }
    m_forwardRefs.clearAndDeallocate();
    m_forwardRuns.clearAndDeallocate();
    m_forwardPairs.clearAndDeallocate();
    // This must come after the binding: a held array may be a view that nothing but the hold keeps
    // alive.
    releaseHeldArrays();
    return true;
}

bool Reader::holdArray(zvDataArrayImpl* arr)
{
    // The references of one array come together: it is held once for them all.
    if (m_heldArrays.isEmpty() || m_heldArrays.back() != arr)
    {
        // The reference is taken first and given back if the list cannot grow, so each entry of
        // m_heldArrays stands for exactly one reference. An array that comes up again after
        // another one is simply listed and released twice.
        arr->addReference();
        if (!keep(m_heldArrays, arr))
        {
            arr->removeReference();
            return false;
        }
    }
    return true;
}

void Reader::addForward(int index, const ForwardReference& ref)
{
    // Works on a copy because the index is filled in here; callers pass -1 in its place.
    ForwardReference r = ref;
    if (r.m_array && !holdArray(r.m_array))
    {
        return;
    }
    r.m_index = index;
    keep(m_forwardRefs, r);
}

// A negative tag means the tag is still in the stream, and a null cls means the class index is. A
// struct member passes both, since its type already fixes them, and just its members are read. A
// null result can be a stored null object or a failure, so callers also test m_failed.
zvDataObjectImpl* Reader::readObject(int tag, const zvDataClassImpl* cls, int depth)
{
    if (depth > zvBinaryTagfileReader::MAX_NESTING_DEPTH)
    {
        fail(0x3F2A1D10, "Objects in the tagfile nest too deeply");
        return ZV_NULL;
    }
    if (tag < 0)
    {
        tag = readInt32();
    }
    if (m_failed)
    {
        return ZV_NULL;
    }
    if (tag == zvBinaryTagfile::TAG_OBJECT_BACKREF)
    {
        const int index = readInt32();
        if (m_failed || index < 0 || index >= m_rememberedObjects.getSize())
        {
            fail(0x3F2A1D11, "Remembered object index out of range in the tagfile");
            return ZV_NULL;
        }
        // This may be an object whose own members are still being read, which is how an object
        // written in place can refer back to the one around it.
        return m_rememberedObjects[index];
    }
    if (tag == zvBinaryTagfile::TAG_OBJECT_NULL)
    {
        return ZV_NULL;
    }
    if (tag != zvBinaryTagfile::TAG_OBJECT && tag != zvBinaryTagfile::TAG_OBJECT_REMEMBER)
    {
        // Reading on as if the tag were 3 would misread every later byte.
        ZV_WARN(0x484994D5, "corrupt file");
        m_failed = true;
        return ZV_NULL;
    }
    if (!cls)
    {
        const int index = readInt32();
        // Index 0 is the null entry of m_classes, so it is refused along with negative ones.
        if (m_failed || index < 1 || index >= m_classes.getSize())
        {
            fail(0x3F2A1D12, "Class index out of range in the tagfile");
            return ZV_NULL;
        }
        cls = m_classes[index];
    }
    zvDataObjectImpl* obj = m_world->newObject(zvDataClass(const_cast<zvDataClassImpl*>(cls)), false);
    if (!obj)
    {
        fail(0x3F2A1D13, "An object of the tagfile could not be created");
        return ZV_NULL;
    }
    // The object is entered before its members are read, so objects remembered inside it get later
    // numbers: if this one is 1, the first one met within is 2. Entering it afterwards would swap
    // those numbers.
    if (tag == zvBinaryTagfile::TAG_OBJECT_REMEMBER)
    {
        remember(obj);
    }
    readMembers(obj, cls, depth);
    return obj;
}

// Reads one presence bit per member, low bit first, into a buffer that must have 64 bytes. Ten
// members take two bytes, and the upper six bits of the second must be zero. 504 members need 63
// bytes and pass; 505 need 64 and fail.
bool Reader::readBits(int count, zvUint8* bits)
{
    const int numBytes = (count + 7) / 8;
    if (numBytes >= 64)
    {
        fail(0x3F2A1D14, "bitFieldNumBytes < (int)sizeof(b): a class of the tagfile has more than 504 members");
        return false;
    }
    if (!readBytes(bits, numBytes))
    {
        return false;
    }
    // With a count that is a multiple of 8 there is no padding to test; for a count of 0 this also
    // keeps the index from becoming -1.
    if ((count & 7) && (bits[numBytes - 1] >> (count & 7)) != 0)
    {
        fail(0x3F2A1D15, "bout[i] == 0: presence padding bits are set in the tagfile");
        return false;
    }
    return true;
}

// Reads the presence bits and then the marked members in class order; members without a bit are
// left as the new object has them. Values are appended straight to a fresh dictionary object where
// that is possible and set through member handles otherwise.
void Reader::readMembers(zvDataObjectImpl* obj, const zvDataClassImpl* cls, int depth)
{
    const int count = cls->getNumMembers();
    zvUint8 bits[64];
    if (!readBits(count, bits))
    {
        return;
    }
    // On the stack for the usual class: a file holds many small objects, each read through here.
    zvInplaceArray<zvDataObject::MemberHandle, INPLACE_MEMBERS> handles;
    handles.setSize(count);
    // start is where the records of this class begin in m_memberInfos; -1 also stands for handles
    // that could not be sized.
    const int start = handles.getSize() == count ? m_memberInfos.startOf(cls, count) : -1;
    if (start < 0)
    {
        fail(0x3F2A1D20, "Out of memory reading the members of a tagfile object");
        return;
    }
    // A new dictionary object has room for an entry per member and holds none yet.
    zvDataObjectDict* const d = obj->asDictionaryObject();
    if (d && d->m_class == cls)
    {
        // A dictionary object's member handles are its class's: asked once per run of objects of a class.
        if (cls != m_handlesClass)
        {
            // Cleared before the array changes, so a refused resize cannot leave the old class
            // paired with handles that are no longer its own.
            m_handlesClass = ZV_NULL;
            m_classHandles.setSize(count);
            if (m_classHandles.getSize() == count)
            {
                d->getAllMemberHandles(m_classHandles);
                m_handlesClass = cls;
            }
        }
        if (cls == m_handlesClass)
        {
            for (int k = 0; k < count; k++)
            {
                handles[k] = m_classHandles[k];
            }
        }
        else
        {
            obj->getAllMemberHandles(handles);
        }
    }
    else
    {
        obj->getAllMemberHandles(handles);
    }
    // Direct appending skips the search for an existing entry, so it needs an empty object, room
    // for one entry per member and names that do not repeat. A class of six members with four
    // stored needs room for six and uses four.
    const bool inPlace =
        d && d->m_entries.getSize() == 0 && d->m_entries.m_capacity >= count && hasDistinctNames(cls, start, count);
    for (int k = 0; k < count && !m_failed; k++)
    {
        // Member 10 is bit 2 of byte 1.
        if (bits[k >> 3] & (1u << (k & 7)))
        {
            // A copy: the records of classes met inside the member may move the array.
            const zvDataClass::MemberInfo info = m_memberInfos[start + k];
            // When readStored returns false it has taken no bytes, so readMember starts at the
            // same place in the stream.
            if (!inPlace || !readStored(d, handles[k], info.m_type))
            {
                readMember(obj, handles[k], info, depth);
            }
        }
    }
}

// Compares each pair of members at most once, so ten members take up to 45 comparisons. The answer
// is kept per class because it is asked for again and again as objects are read.
bool Reader::hasDistinctNames(const zvDataClassImpl* cls, int start, int count)
{
    if (cls == m_lastDistinctClass)
    {
        return m_lastDistinct;
    }
    zvInt64 distinct = m_distinctNames.getWithDefault(cls, -1);
    if (distinct < 0)
    {
        distinct = 1;
        for (int i = 0; i < count && distinct; i++)
        {
            for (int j = i + 1; j < count && distinct; j++)
            {
                distinct = m_memberInfos[start + i].m_name != m_memberInfos[start + j].m_name ? 1 : 0;
            }
        }
        zvResult res = ZV_SUCCESS;
        m_distinctNames.tryInsert(cls, distinct, res);
        if (res.isFailure())
        {
            // Unkept, the members are stored through their handles.
            return false;
        }
    }
    m_lastDistinctClass = cls;
    m_lastDistinct = distinct != 0;
    return m_lastDistinct;
}

// Decodes the same bytes as readMember for these types and appends an entry to the object, or uses
// the ordinary setter when no entry is given. True means the member has been dealt with, even if
// the load failed on the way, and must not be read again.
bool Reader::readStored(zvDataObjectDict* d, zvDataObject::MemberHandle h, const Type* t)
{
    // What the object's own writes of these types store, without their checks of the type.
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    {
        const zvUint8 b = readByte();
        if (!m_failed)
        {
            zvDataValueDict* v = d->appendEntryInRoom(h);
            if (v)
            {
                v->m_int = b;
            }
            else
            {
                d->setInt(h, b);
            }
        }
        return true;
    }
    case zvTypeManager::SUB_TYPE_INT:
    {
        const zvInt64 i = readInt64();
        if (!m_failed)
        {
            zvDataValueDict* v = d->appendEntryInRoom(h);
            if (v)
            {
                v->m_int = i;
            }
            else
            {
                d->setInt64(h, i);
            }
        }
        return true;
    }
    case zvTypeManager::SUB_TYPE_REAL:
    {
        const zvReal f = readFloat();
        if (!m_failed)
        {
            zvDataValueDict* v = d->appendEntryInRoom(h);
            if (v)
            {
                v->m_real = f;
            }
            else
            {
                d->setReal(h, f);
            }
        }
        return true;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
    {
        // Before version 2 a reference is a whole object record, which readMember handles. This is
        // tested before the index is read, since false promises that nothing was taken from the
        // stream.
        if (m_version < 2 || !t->getParent() || !t->getParent()->isClass())
        {
            return false;
        }
        const int index = readInt32();
        if (m_failed)
        {
            return true;
        }
        if (index < 0)
        {
            fail(0x3F2A1D11, "Remembered object index out of range in the tagfile");
            return true;
        }
        if (index >= m_rememberedObjects.getSize())
        {
            // IN_ROOM can be promised because the object has room for an entry per member, so the
            // members stored after this one do not use up its place.
            ForwardReference ref = {ZV_NULL, d, h, IN_ROOM, -1};
            addForward(index, ref);
            return true;
        }
        zvDataObjectImpl* target = m_rememberedObjects[index];
        // A null target, as index 0 gives, adds no entry and leaves the member unset.
        if (target)
        {
            zvDataValueDict* v = d->appendEntryInRoom(h);
            if (v)
            {
                target->addReference();
                v->m_object = target;
            }
            else
            {
                d->setObject(h, target);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void Reader::readMemberReference(zvDataObjectImpl* obj, zvDataObject::MemberHandle h, int depth)
{
    // Before version 2 the object referred to is stored in place with its own tag, which may also
    // be a back reference or null. Later versions store a remembered index instead.
    if (m_version < 2)
    {
        zvDataObjectImpl* target = readObject(-1, ZV_NULL, depth + 1);
        if (target && !m_failed)
        {
            obj->setObject(h, target);
        }
        return;
    }
    const int index = readInt32();
    if (m_failed)
    {
        return;
    }
    if (index < 0)
    {
        fail(0x3F2A1D11, "Remembered object index out of range in the tagfile");
        return;
    }
    // With five entries remembered, index 3 is set at once, while 5 or 7 names an object still to
    // come and waits for bindForwardReferences.
    if (index < m_rememberedObjects.getSize())
    {
        if (m_rememberedObjects[index])
        {
            obj->setObject(h, m_rememberedObjects[index]);
        }
        return;
    }
    // The 0 stands for no promised room, so the reference is later bound through setObject.
    ForwardReference ref = {ZV_NULL, obj, h, 0, -1};
    addForward(index, ref);
}

// Reads one stored member by its type. Single values are decoded completely and set only if the
// load has not failed, so a broken file does not leave half-read values in the object.
void Reader::readMember(zvDataObjectImpl* obj, zvDataObject::MemberHandle h, const zvDataClass::MemberInfo& info,
                        int depth)
{
    const Type* t = info.m_type;
    // Only a tuple can be a vector: the other members skip the out-of-line test.
    if (t->isTuple() && t->isVec())
    {
        zvReal v[16];
        const int n = t->getTupleSize();
        // A vector member stores all of its n reals. The marker that allows three reals for a
        // vector of four exists for arrays alone, in readBulk.
        readBytes(v, 4 * n);
        if (!m_failed)
        {
            obj->setVec(h, v, n);
        }
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_TUPLE:
    {
        // The cells are charged before asArray is called, because the tuple's storage is made
        // before its items are read.
        if (!charge(cellsOfType(t, depth)))
        {
            return;
        }
        const zvDataArray a(obj->asArray(h));
        if (a.isNull())
        {
            fail(0x3F2A1D16, "A tuple member of the tagfile has no storage");
            return;
        }
        readItems(a.getImplementation(), t->getTupleSize(), depth + 1);
        return;
    }
    case zvTypeManager::SUB_TYPE_BYTE:
    {
        const zvUint8 b = readByte();
        if (!m_failed)
        {
            obj->setInt(h, b);
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_REAL:
    {
        const zvReal f = readFloat();
        if (!m_failed)
        {
            obj->setReal(h, f);
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_INT:
    {
        const zvInt64 v = readInt64();
        if (!m_failed)
        {
            obj->setInt64(h, v);
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_CSTRING:
    {
        const char* s = readString();
        if (!m_failed)
        {
            obj->setString(h, s);
            // The object keeps a copy of the text: a refused copy would leave the member silently unset.
            if (s && !obj->asString(h))
            {
                outOfMemory();
            }
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_CLASS:
    {
        // Before version 2 a struct member is stored like a reference, as an object record with
        // its own tag and class index.
        if (m_version < 2)
        {
            readMemberReference(obj, h, depth);
            return;
        }
        const zvDataClassImpl* k = t->getTypeName() ? m_world->findClass(t->getTypeName()) : ZV_NULL;
        if (!k)
        {
            fail(0x3F2A1D17, "clsImpl: the class of a struct member is not declared in the tagfile");
            return;
        }
        // Tag and class follow from the member's type and are not in the file, so the stream goes
        // on directly with the presence bits of the struct.
        zvDataObjectImpl* s = readObject(zvBinaryTagfile::TAG_OBJECT, k, depth + 1);
        if (s && !m_failed)
        {
            obj->setObject(h, s);
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
        readMemberReference(obj, h, depth);
        return;
    case zvTypeManager::SUB_TYPE_ARRAY:
    {
        const int n = readCount();
        zvDataClass::MemberInfo arrayInfo = info;
        // When the element class is left open, its index comes between the count and the items.
        // The array type is then built from that class, and info itself stays unchanged.
        if (isGenericClass(t->getParent()))
        {
            const int index = readInt32();
            if (m_failed || index < 1 || index >= m_classes.getSize())
            {
                fail(0x3F2A1D12, "Class index out of range in the tagfile");
                return;
            }
            zvTypeManager& types = m_world->getTypeManager();
            zvTypeManager::Type* element = types.getClassType(m_classes[index]->getName());
            arrayInfo.m_type = element ? types.makeArray(element) : ZV_NULL;
            if (arrayInfo.m_type == ZV_NULL)
            {
                fail(0x3F2A1D1F, "Array element class without a type in the tagfile");
                return;
            }
        }
        // One element is paid for before the array is made. readItems charges for the others
        // wherever it sizes an array ahead of the bytes that fill it.
        if (m_failed || !charge(cellsOfType(arrayInfo.m_type->getParent(), depth)))
        {
            return;
        }
        zvDataObject owner(obj);
        const zvDataArray a(m_world->newArray(owner, h, arrayInfo));
        if (a.isNull())
        {
            fail(0x3F2A1D18, "An array of the tagfile could not be created");
            return;
        }
        readItems(a.getImplementation(), n, depth + 1);
        return;
    }
    default:
        // A member of a type that holds no value (void) the file marks as stored.
        fail(0x3F2A1D27, "A tagfile member of a type without values is stored");
        return;
    }
}

// True for element types whose values can be decoded into flat buffers before the array is sized.
// Vectors count among them; structs, arrays and other tuples do not.
bool Reader::isBulk(const Type* t)
{
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_REAL:
    case zvTypeManager::SUB_TYPE_INT:
    case zvTypeManager::SUB_TYPE_CSTRING:
    case zvTypeManager::SUB_TYPE_POINTER:
        return true;
    default:
        return t->isVec();
    }
}

// Decodes n elements into the buffers of b without touching the target array. The buffers grow in
// step with the input, so a count of 40000 bytes is read as 16384, 16384 and 7232. Width markers
// are in the file even when n is 0, so they are read before the loops.
void Reader::readBulk(const Type* t, int n, Bulk& b, int depth)
{
    b.m_count = n;
    if (t->isVec())
    {
        const int tupleSize = t->getTupleSize();
        // An array of vectors of four states once how many reals each element stores. With 3, the
        // fourth is set to zero: two such vectors take 24 bytes and fill eight reals. Vectors of
        // other sizes have no marker.
        int perElement = tupleSize;
        if (tupleSize == 4)
        {
            perElement = readInt32();
            if (!m_failed && perElement != 3 && perElement != 4)
            {
                fail(0x3F2A1D19, "numReadReal == 4 || numReadReal == 3");
            }
        }
        for (int done = 0; done < n && !m_failed;)
        {
            const int chunk = n - done < READ_CHUNK ? n - done : READ_CHUNK;
            // A refused expand sets m_failed, which keeps the loop below from using the null
            // pointer.
            zvReal* dst = expand(b.m_reals, chunk * tupleSize);
            for (int i = 0; i < chunk && !m_failed; i++)
            {
                readBytes(dst + i * tupleSize, 4 * perElement);
                if (perElement < tupleSize)
                {
                    dst[i * tupleSize + 3] = 0.0f;
                }
            }
            done += chunk;
        }
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
        for (int done = 0; done < n && !m_failed;)
        {
            const int chunk = n - done < READ_CHUNK ? n - done : READ_CHUNK;
            zvUint8* dst = expand(b.m_bytes, chunk);
            if (dst != ZV_NULL)
            {
                readBytes(dst, chunk);
            }
            done += chunk;
        }
        return;
    case zvTypeManager::SUB_TYPE_REAL:
        for (int done = 0; done < n && !m_failed;)
        {
            const int chunk = n - done < READ_CHUNK ? n - done : READ_CHUNK;
            zvReal* dst = expand(b.m_reals, chunk);
            if (dst != ZV_NULL)
            {
                readBytes(dst, 4 * chunk);
            }
            done += chunk;
        }
        return;
    case zvTypeManager::SUB_TYPE_INT:
        // Files before version 3 have no width marker and hold 32-bit integers.
        b.m_width = 4;
        if (m_version >= 3)
        {
            b.m_width = readInt32();
            if (!m_failed && b.m_width != 4 && b.m_width != 8)
            {
                fail(0x3F2A1D1A, "Invalid integer width marker in the tagfile");
            }
        }
        // Room for a chunk at a time, as for bytes and reals: each integer takes at least one byte.
        for (int done = 0; done < n && !m_failed;)
        {
            const int chunk = n - done < READ_CHUNK ? n - done : READ_CHUNK;
            if (b.m_width == 4)
            {
                zvInt32* dst = expand(b.m_ints32, chunk);
                for (int i = 0; dst != ZV_NULL && i < chunk && !m_failed; i++)
                {
                    dst[i] = readInt32();
                }
            }
            else
            {
                zvInt64* dst = expand(b.m_ints64, chunk);
                for (int i = 0; dst != ZV_NULL && i < chunk && !m_failed; i++)
                {
                    dst[i] = readInt64();
                }
            }
            done += chunk;
        }
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
        for (int i = 0; i < n && !m_failed; i++)
        {
            // Strings are added one at a time, and each takes at least one byte of the file, so no
            // chunks are needed. Null strings are kept too, so that positions match the elements.
            keep(b.m_strings, readString());
        }
        return;
    case zvTypeManager::SUB_TYPE_POINTER:
        for (int i = 0; i < n && !m_failed; i++)
        {
            if (m_version < 2)
            {
                keep(b.m_objects, readObject(-1, ZV_NULL, depth + 1));
                continue;
            }
            const int index = readInt32();
            if (index < 0)
            {
                fail(0x3F2A1D11, "Remembered object index out of range in the tagfile");
                return;
            }
            // A reference to an object still to come leaves null in its slot and a pair in
            // m_forward. With five entries remembered, indices 3 and 9 give the objects {entry 3,
            // null} and the pair {1, 9}.
            keep(b.m_objects, index < m_rememberedObjects.getSize() ? m_rememberedObjects[index] : ZV_NULL);
            if (index >= m_rememberedObjects.getSize())
            {
                keep(b.m_forward, zvInt32(i)) && keep(b.m_forward, zvInt32(index));
            }
        }
        return;
    default:
        return;
    }
}

// Moves the buffers of readBulk into the array. The array's element type must be the one the
// buffers were read by, since it decides which of them is used. After a failure the array is left
// as it is.
void Reader::storeBulk(zvDataArrayImpl* arr, const Bulk& b)
{
    const Type* t = arr->getType();
    const int n = b.m_count;
    if (m_failed)
    {
        return;
    }
    if (n == 0)
    {
        // No values to hand over: an empty buffer has no storage to point at.
        arr->setSize(0);
        return;
    }
    if (t->isVec())
    {
        zvStridedBasicArray s;
        // The strided view is just a probe: if the array offers one, its reals are handed over in
        // one call, and if not, the vectors are set one by one.
        if (arr->asStridedBasicArray(s).isSuccess())
        {
            arr->setAll(b.m_reals.begin(), n);
            // Called after setAll to check that the array really ended up with n elements.
            sized(arr, n);
            return;
        }
        if (!sized(arr, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            arr->setVec(i, b.m_reals.begin() + i * t->getTupleSize());
        }
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
        arr->setAll(b.m_bytes.begin(), n);
        sized(arr, n);
        return;
    case zvTypeManager::SUB_TYPE_REAL:
        arr->setAll(b.m_reals.begin(), n);
        sized(arr, n);
        return;
    case zvTypeManager::SUB_TYPE_INT:
        if (b.m_width == 4)
        {
            arr->setAll(b.m_ints32.begin(), n);
            sized(arr, n);
            return;
        }
        if (!sized(arr, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            arr->setInt64(i, b.m_ints64[i]);
        }
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
        if (!sized(arr, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            arr->setString(i, b.m_strings[i]);
            // The array keeps a copy of the text: a refused copy would leave the element silently null.
            if (b.m_strings[i] && !arr->asString(i))
            {
                outOfMemory();
                return;
            }
        }
        return;
    case zvTypeManager::SUB_TYPE_POINTER:
        if (!sized(arr, n))
        {
            return;
        }
        for (int i = 0; i < n; i++)
        {
            // Null slots are passed over, whether the file stored null or the object is still to
            // come.
            if (b.m_objects[i])
            {
                arr->setObject(i, b.m_objects[i]);
            }
        }
        if (b.m_forward.getSize() && holdArray(arr))
        {
            // m_first is taken before the list grows, so it marks where the new pairs will start.
            // With 6 numbers already in m_forwardPairs and 4 in m_forward, the run starts at 6 and
            // has 2 pairs. The array is held first because binding happens long after this call.
            const ForwardRun run = {arr, m_forwardPairs.getSize(), b.m_forward.getSize() / 2};
            zvInt32* pairs = expand(m_forwardPairs, b.m_forward.getSize());
            if (pairs && keep(m_forwardRuns, run))
            {
                std::memcpy(pairs, b.m_forward.begin(), sizeof(zvInt32) * size_t(b.m_forward.getSize()));
            }
        }
        return;
    default:
        return;
    }
}

// An array of structs is stored by columns: one set of presence bits for the whole array, then the
// values of each stored member for all rows. Three rows with members x and y come as x0 x1 x2 y0
// y1 y2.
void Reader::readStructItems(zvDataArrayImpl* arr, int n, int depth)
{
    const zvDataClassImpl* cls = arr->getClass();
    if (!cls)
    {
        fail(0x3F2A1D1B, "An array of structs of the tagfile has no class");
        return;
    }
    const int count = cls->getNumMembers();
    zvUint8 bits[64];
    if (!readBits(count, bits))
    {
        return;
    }
    zvInplaceArray<zvDataClass::MemberInfo, INPLACE_MEMBERS> infos;
    infos.setSize(count);
    if (infos.getSize() != count)
    {
        outOfMemory();
        return;
    }
    cls->getAllMemberInfo(infos);
    int first = 0;
    // Finds the first stored column that has bytes in the file. Void members store none and so
    // cannot back the rows. If there is no such column, first equals count and the rows depend on
    // the allowance alone.
    while (first < count && (!(bits[first >> 3] & (1u << (first & 7))) || infos[first].m_type->isVoid()))
    {
        first++;
    }
    // Sizing the array makes every column; when the first stored column is
    // read ahead, the bytes that back the rows are in hand before that.
    Bulk firstColumn;
    // Just the bulk types can be read ahead, because the other types need the array to exist while
    // they are read.
    const bool readAhead = first < count && isBulk(infos[first].m_type);
    if (readAhead)
    {
        readBulk(infos[first].m_type, n, firstColumn, depth);
    }
    // The order matters: the cells are charged before the array is sized, and the bytes of the
    // first column already count. A million rows whose first column is bytes have raised the limit
    // by 16 million cells by now.
    if (m_failed || !charge(zvInt64(n) * cellsOfClass(cls, depth)) || !sized(arr, n))
    {
        return;
    }
    for (int k = first; k < count && !m_failed; k++)
    {
        if (!(bits[k >> 3] & (1u << (k & 7))))
        {
            continue;
        }
        const Type* t = infos[k].m_type;
        if (t->isVoid())
        {
            continue;
        }
        const zvDataArray column(arr->getMemberColumn(infos[k].m_name));
        if (column.isNull())
        {
            fail(0x3F2A1D1C, "A member of an array of structs in the tagfile has no column");
            return;
        }
        if (k == first && readAhead)
        {
            // The bytes of this column were used before the array was sized, so its values come
            // from the buffer and not from the stream.
            storeBulk(column.getImplementation(), firstColumn);
        }
        else if (t->isTuple() && !t->isVec())
        {
            // A column of plain tuples has no count in the file; the tuples follow row by row,
            // each with its fixed number of items.
            for (int i = 0; i < n && !m_failed; i++)
            {
                const zvDataArray e(column.getImplementation()->asArray(i));
                if (e.isNull())
                {
                    fail(0x3F2A1D16, "A tuple member of the tagfile has no storage");
                    return;
                }
                readItems(e.getImplementation(), t->getTupleSize(), depth + 1);
            }
        }
        else
        {
            readItems(column.getImplementation(), n, depth + 1);
        }
    }
}

// Fills arr with n elements of its own type. Bulk types go through a buffer, structs by columns,
// and arrays and tuples come back here one level deeper. n is a count from the file or a tuple
// size, and the array is sized here, not by the caller.
void Reader::readItems(zvDataArrayImpl* arr, int n, int depth)
{
    if (depth > zvBinaryTagfileReader::MAX_NESTING_DEPTH)
    {
        fail(0x3F2A1D10, "Objects in the tagfile nest too deeply");
        return;
    }
    const Type* t = arr->getType();
    if (isBulk(t))
    {
        Bulk b;
        readBulk(t, n, b, depth);
        storeBulk(arr, b);
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_VOID:
        return;
    case zvTypeManager::SUB_TYPE_CLASS:
        readStructItems(arr, n, depth);
        return;
    case zvTypeManager::SUB_TYPE_ARRAY:
    case zvTypeManager::SUB_TYPE_TUPLE:
    {
        // Elements are added one at a time, each after its count or before
        // its items, so the file backs every element it adds.
        const zvInt64 cells = cellsOfType(t, depth);
        for (int i = 0; i < n && !m_failed; i++)
        {
            // An inner array has its count in front of its items, while a tuple's size comes from
            // its type. Two byte arrays of 2 and 3 items are stored as 2, a, b, 3, c, d, e.
            const int m = t->isArray() ? readCount() : t->getTupleSize();
            if (m_failed || !charge(cells))
            {
                return;
            }
            // The array grows by one element as it is reached, unless it already has that many, as
            // the storage of a tuple may.
            if (arr->getSize() <= i && !sized(arr, i + 1))
            {
                return;
            }
            const zvDataArray e(arr->asArray(i));
            if (e.isNull())
            {
                fail(0x3F2A1D1D, "An element array of the tagfile could not be created");
                return;
            }
            // cells covered the inner array itself, so its m items are charged here. For a tuple,
            // cells already includes the items.
            if (t->isArray() && !charge(zvInt64(m) * cellsOfType(t->getParent(), depth)))
            {
                return;
            }
            readItems(e.getImplementation(), m, depth + 1);
        }
        return;
    }
    default:
        ZV_ASSERT(0x618F9194, false, "0");
        m_failed = true;
        return;
    }
}

// Checks the magic words and then handles records until the file-end record, or, before version 2,
// until the first top-level object. The result carries an external reference taken for the caller;
// null means nothing was loaded.
zvDataObjectImpl* Reader::load()
{
    const zvUint32 magic0 = readU32();
    const zvUint32 magic1 = readU32();
    // Files in the opposite byte order, which readHeader and detectFormat recognise, end here with
    // null.
    if (m_failed || magic0 != zvBinaryTagfile::BINARY_MAGIC_0 || magic1 != zvBinaryTagfile::BINARY_MAGIC_1)
    {
        m_failed = false;
        ZV_WARN(0x2AB6036F, "This does not look like a binary tagfile (magic number mismatch)");
        return ZV_NULL;
    }
    for (;;)
    {
        const int tag = readInt32();
        // A tag of -1 ends the load with null and without a warning.
        if (m_failed || tag == -1)
        {
            return ZV_NULL;
        }
        switch (tag)
        {
        case zvBinaryTagfile::TAG_FILE_INFO:
            if (!readFileInfo())
            {
                return ZV_NULL;
            }
            break;
        case zvBinaryTagfile::TAG_METADATA:
            if (!readClass())
            {
                return ZV_NULL;
            }
            break;
        case zvBinaryTagfile::TAG_FILE_END:
            // The references have to be bound before the contents are handed out, since until then
            // members and elements may still lack their objects.
            if (!bindForwardReferences())
            {
                ZV_ASSERT(0x32B2434A, false,
                          "0"
                              << "\n"
                              << "There are still dangling references");
                return ZV_NULL;
            }
            // Entry 0 is the null entry and entry 1 the contents, so fewer than two entries means
            // there is no object to return.
            if (m_rememberedObjects.getSize() < 2)
            {
                ZV_ASSERT(0x32B2434B, false,
                          "0"
                              << "\n"
                              << "No objects found in this file?");
                return ZV_NULL;
            }
            m_rememberedObjects[1]->addExternalReference();
            return m_rememberedObjects[1];
        case zvBinaryTagfile::TAG_OBJECT:
        case zvBinaryTagfile::TAG_OBJECT_REMEMBER:
        case zvBinaryTagfile::TAG_OBJECT_NULL:
        {
            zvDataObjectImpl* obj = readObject(tag, ZV_NULL, 0);
            if (m_failed)
            {
                return ZV_NULL;
            }
            // Before version 2 the first top-level object is the contents and is returned at once.
            // From version 2 on, objects are reached by their remembered index, so the pointer is
            // not needed here.
            if (m_version < 2)
            {
                if (obj)
                {
                    obj->addExternalReference();
                }
                return obj;
            }
            break;
        }
        default:
            fail(0x1AA61754, "Unknown record tag in the binary tagfile");
            return ZV_NULL;
        }
    }
}

// Fills the header without a data world. Both byte orders of the magic words pass, because the
// later fields are varints or are put together byte by byte and so read the same either way.
// Version 1, which load refuses, passes too, as its header contains no strings.
zvResult Reader::readHeader(zvBinaryTagfile::Header& header)
{
    header.m_magic1 = readU32();
    header.m_magic2 = readU32();
    const bool straight =
        header.m_magic1 == zvBinaryTagfile::BINARY_MAGIC_0 && header.m_magic2 == zvBinaryTagfile::BINARY_MAGIC_1;
    const bool swapped = header.m_magic1 == byteSwap32(zvBinaryTagfile::BINARY_MAGIC_0) &&
                         header.m_magic2 == byteSwap32(zvBinaryTagfile::BINARY_MAGIC_1);
    if (m_failed || !(straight || swapped))
    {
        return ZV_FAILURE;
    }
    header.m_fileInfo = readInt32();
    header.m_version = readInt32();
    if (m_failed)
    {
        return ZV_FAILURE;
    }
    if (header.m_version > zvBinaryTagfile::CURRENT_VERSION)
    {
        ZV_WARN(0x2AB6036F, "Unrecognised tagfile version " << header.m_version);
        return ZV_FAILURE;
    }
    if (header.m_version >= 4)
    {
        header.m_sdk = readString();
    }
    if (header.m_version >= 5)
    {
        // The highest predicate comes before the count in the file.
        header.m_maxPredicate = readU16();
        header.m_numPredicates = readU16();
        // Cleared first, so a header object used for a second file does not keep the predicates of
        // the first.
        header.m_truePredicates.clear();
        for (int i = 0; i < header.m_numPredicates && !m_failed; i++)
        {
            header.m_truePredicates.pushBack(readU16());
        }
    }
    return m_failed ? ZV_FAILURE : ZV_SUCCESS;
}

zvDataObjectImpl* zvBinaryTagfileReader::load(zvStreamReader* stream, zvDataWorld& world)
{
    if (!stream)
    {
        ZV_ASSERT(0x3F2A1D1E, false, "stream");
        return ZV_NULL;
    }
    // When the reader goes out of scope it skips the used bytes on the stream. The object returned
    // does not depend on it, since load has taken the external reference by then.
    Reader reader(stream, &world);
    return reader.load();
}

zvResult zvBinaryTagfileReader::readHeader(zvStreamReader* stream, zvBinaryTagfile::Header& header)
{
    if (!stream)
    {
        return ZV_FAILURE;
    }
    // No world is needed, because reading the header declares no class and makes no object.
    Reader reader(stream, ZV_NULL);
    return reader.readHeader(header);
}

// Looks at the first bytes through peek alone, so the stream does not move and can be handed to
// load or readHeader afterwards. Fewer than 16 bytes gives an error, although just the first 8 are
// compared.
zvTagfileReader::FormatType zvBinaryTagfileReader::detectFormat(zvStreamReader* stream)
{
    zvUint8 b[16];
    if (!stream || stream->peek(b, 16) < 16)
    {
        return FORMAT_ERROR;
    }
    zvUint32 w[2];
    // The words are taken in the byte order of the host, so a file written in the other order
    // shows up as the swapped pair below.
    std::memcpy(w, b, 8);
    if ((w[0] == zvBinaryTagfile::BINARY_MAGIC_0 && w[1] == zvBinaryTagfile::BINARY_MAGIC_1) ||
        (w[0] == byteSwap32(zvBinaryTagfile::BINARY_MAGIC_0) && w[1] == byteSwap32(zvBinaryTagfile::BINARY_MAGIC_1)))
    {
        return FORMAT_BINARY;
    }
    return FORMAT_UNKNOWN;
}
