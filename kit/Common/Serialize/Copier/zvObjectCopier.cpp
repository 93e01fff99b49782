/*
 * Writes one object, read in the host's layout through its source class, to a stream in the layout
 * of a target class, and collects relocation records for its pointers. Control goes twice over the
 * target class's members: the first pass lays down the fixed part with zeros where pointers
 * belong, the second appends strings and array contents and records which output position refers
 * to which. Both passes fill a scratch stream that is flushed in between, so a scratch position
 * needs the current output base added before it goes into a record. Objects behind class-typed
 * pointers are recorded by source address, not followed. Overlapping members stop the work and
 * fail the copy.
 */
#include <Common/Serialize/Copier/zvObjectCopier.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>

#include <cstring>

namespace
{
    typedef zvClassMember M;

    // A size of 0 marks a plain member, which counts as one element. Callers divide member sizes
    // by this result, so it must not pass the 0 on.
    ZV_FORCE_INLINE int elementCount(const zvClassMember& m)
    {
        return m.getCstyleArraySize() != 0 ? m.getCstyleArraySize() : 1;
    }

    // Goes through memcpy because the address is computed from byte offsets and need not be typed
    // or aligned as a pointer. It reads sizeof(void*) bytes, which is why the source layout has to
    // have the host's pointer size.
    ZV_FORCE_INLINE const void* readPointer(const void* at)
    {
        const void* p;
        std::memcpy(&p, at, sizeof(p));
        return p;
    }

    ZV_FORCE_INLINE zvInt32 readInt32(const void* at)
    {
        zvInt32 v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }

    // Relies on the enumerators from TYPE_BOOL to TYPE_TRANSFORM being contiguous; TYPE_HALF lies
    // outside that range and is tested by itself. A type accepted here is later copied as raw
    // elements by writePodArray, so the two must agree.
    ZV_FORCE_INLINE bool isPodType(int t)
    {
        return (t >= M::TYPE_BOOL && t <= M::TYPE_TRANSFORM) || t == M::TYPE_HALF;
    }

    // Gives null instead of asking for a class that isn't there. Callers test for it and leave the
    // member's bytes to the zero padding or pass null on to the relocation record.
    const zvClass* structClassOf(const zvClassMember& m)
    {
        return m.hasClass() ? m.getClass() : ZV_NULL;
    }

    /// A relative array met in a fixed part; its elements follow the part's
    /// last member. Positions are the scratch stream's.
    struct PendingRelArray
    {
        // Source and target member descriptions: the first gives the class used to step through
        // the source elements, the second the subtype and element size to write. Neither is owned.
        const zvClassMember* m_in;
        const zvClassMember* m_out;
        const zvClass* m_klassIn;
        // Where the 4-byte size and offset header sits, so that it can be patched once the place
        // of the elements is known.
        int m_fieldPos;
        // Points into the source object, which therefore has to stay alive and unchanged until the
        // tails are written.
        const char* m_elements;
        int m_size;
    };

    // alignStream takes at most a - 1 of these bytes, so the table is enough for alignments up to
    // 16. Alignment gaps hold 0x7F, while gaps between members are filled with zeros by
    // padWithZeros.
    const char s_padBytes[16] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
                                 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

    // Moves the stream to the next multiple of a. At position 20 with a = 16 the remainder is 4,
    // so 12 bytes are written and the position becomes 32. A position that is already a multiple
    // gets nothing.
    void alignStream(zvStreamWriter* w, int a)
    {
        const int p = w->tell();
        if (p % a != 0)
        {
            w->write(s_padBytes, a - (p % a));
        }
    }
} // namespace

// One copyToLayout: the scratch stream and what the passes share.
struct zvObjectCopier::Pass
{
    // Fields are initialized in declaration order, and these build on one another: the allocator
    // gives the block, the block backs m_bytes, m_writer writes to m_bytes and m_archive to
    // m_writer. Reordering the declarations would use some of them before they exist.
    Pass(const zvObjectCopier& copier, zvRelocationInfo& reloc)
        : m_copier(copier), m_reloc(reloc), m_stack(zvMemoryRouter::getInstance().stack()),
          m_start(static_cast<char*>(m_stack.allocateBlock(START_BYTES))), m_bytes(m_start, 0, START_BYTES),
          m_writer(&m_bytes, zvArrayStreamWriter::ARRAY_BORROW), m_archive(&m_writer, copier.m_byteSwap),
          m_ptrIn(copier.m_layoutIn.m_bytesInPointer), m_ptrOut(copier.m_layoutOut.m_bytesInPointer), m_failed(false)
    {
    }
    ~Pass() { m_stack.freeBlock(m_start, START_BYTES); }
    // A copy would hold the same m_start and free the block a second time.
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Most objects fit in the thread's stack block: the scratch grows on the heap only past it.
    static constexpr int START_BYTES = 1024;

    const zvObjectCopier& m_copier;
    zvRelocationInfo& m_reloc;
    zvLifoAllocator& m_stack;
    char* m_start;
    zvArrayStreamWriter::ByteArray m_bytes;
    zvArrayStreamWriter m_writer;
    zvOArchive m_archive;
    // Pointer sizes of source and target. The first steps through source memory, the second
    // through output positions, and they must not be mixed: slot 2 of a pointer table is at byte
    // 16 with 8-byte pointers but at byte 8 with 4-byte ones.
    int m_ptrIn;
    int m_ptrOut;
    // Output position of the scratch stream's first byte. copyToLayout sets it anew before each
    // pass, after the previous flush has moved the output on.
    int m_outBase = 0;
    // Set when members overlap. The writing loops test it and stop, and copyToLayout then skips
    // the second pass and returns failure.
    bool m_failed;

    // Scratch position, used for offsets inside an object and for patching relative arrays.
    // Relocation records need outPos() instead, since they outlive the scratch stream.
    ZV_FORCE_INLINE int tell() const { return m_writer.tell(); }
    ZV_FORCE_INLINE int outPos() const { return m_outBase + m_writer.tell(); }

    // Writes in chunks of at most 128 bytes: 300 becomes 128, 128 and 44. Zero or a negative count
    // writes nothing, so callers may pass a computed gap without testing it.
    void padWithZeros(int n)
    {
        static constexpr char s_zeros[128] = {};
        for (; n > 0; n -= int(sizeof(s_zeros)))
        {
            m_writer.write(s_zeros, zvMin2(n, int(sizeof(s_zeros))));
        }
    }

    // Size of the whole member, C-style array included, so callers divide by elementCount to get
    // the size of one element.
    ZV_FORCE_INLINE int sizeOut(const zvClassMember& t) const
    {
        return zvStructureLayout::getMemberSize(t, m_copier.m_layoutOut, t.getType());
    }
    ZV_FORCE_INLINE int sizeIn(const zvClassMember& s) const
    {
        return zvStructureLayout::getMemberSize(s, m_copier.m_layoutIn, s.getType());
    }

    // Pairs members by name, so source and target classes may order or place them differently.
    // With the same class on both sides the member is its own source and the lookup is saved. Null
    // means that the source has no member of that name.
    const zvClassMember* sourceOf(const zvClass& klassIn, const zvClass& klassOut, const zvClassMember& t) const
    {
        if (&klassIn == &klassOut)
        {
            return &t;
        }
        return klassIn.getMemberByName(t.getName());
    }

    // Writes through the archive so that each element is swapped when the byte orders differ. The
    // same elementSize is used to read the source and to write the output, so it has to hold for
    // both.
    void writePodArray(const void* data, int type, int elementSize, int count)
    {
        if ((type >= M::TYPE_BOOL && type <= M::TYPE_REAL) || type == M::TYPE_HALF)
        {
            m_archive.writeArrayGeneric(data, elementSize, count);
        }
        else if (type >= M::TYPE_VECTOR4 && type <= M::TYPE_TRANSFORM)
        {
            // These types are made of 4-byte components, and swapping has to happen within a
            // component, not across the whole value. Three elements of 16 bytes are written as 3 *
            // (16 / 4) = 12 units of 4 bytes.
            m_archive.writeArrayGeneric(data, 4, count * (elementSize / 4));
        }
        else
        {
            if (type == M::TYPE_POINTER || type == M::TYPE_FUNCTIONPOINTER || type == M::TYPE_ARRAY ||
                type == M::TYPE_INPLACEARRAY || type == M::TYPE_SIMPLEARRAY || type == M::TYPE_HOMOGENEOUSARRAY ||
                type == M::TYPE_STRUCT || type == M::TYPE_VARIANT || type == M::TYPE_ULONG)
            {
                ZV_ASSERT(0x747E1E04, false, "Write POD array called with non-pod type.");
            }
            ZV_ERROR(0x747E1E03, "Unknown class member found during write of plain data array.");
        }
    }

    /// Host unsigned longs are 64-bit; 4-byte targets get them narrowed.
    void writeUlongArray(int size, int count, const void* values)
    {
        if (count <= 0)
        {
            return;
        }
        const zvUint64* v = static_cast<const zvUint64*>(values);
        if (size == 4)
        {
            for (int i = 0; i < count; ++i)
            {
                // Copied out bytewise because the source address need not be aligned for a 64-bit
                // read.
                zvUint64 x;
                std::memcpy(&x, v + i, sizeof(x));
                // Keeps the low 32 bits: 0x100000002 is written as 2.
                m_archive.write32u(zvUint32(x));
            }
            return;
        }
        ZV_ASSERT(0x57D9C255, size == 8, "elemsize == sizeof(TargetUlong)");
        if (size == 8)
        {
            m_archive.writeArrayGeneric(values, 8, count);
        }
    }

    // Appends a string with its terminator and makes the pointer slot at fieldPos, an output
    // position, refer to it. The record has to come after the alignment and before the write, when
    // outPos() is exactly the string's first byte.
    void writeCString(const char* s, int fieldPos)
    {
        // An even start leaves the lowest bit of the string's position clear. That bit matters to
        // TYPE_STRINGPTR values, from which this code strips it before using them as addresses.
        alignStream(&m_writer, 2);
        m_reloc.recordLocal(fieldPos, outPos());
        m_writer.write(s, int(std::strlen(s)) + 1);
    }

    void writeZeroPointers(int n) { padWithZeros(n * m_ptrOut); }

    // Writes a member as empty in the target layout, whatever the source holds. Sizes are built
    // from m_ptrOut: with 8-byte pointers a simple array takes 8 + 4 = 12 bytes and a homogeneous
    // array 2 * 8 + 4 = 20.
    void writeMemberZeros(const zvClassMember& t)
    {
        const int nOut = elementCount(t);
        int size = 0;
        switch (t.getType())
        {
        case M::TYPE_POINTER:
        case M::TYPE_FUNCTIONPOINTER:
        case M::TYPE_ULONG:
        case M::TYPE_STRINGPTR:
        case M::TYPE_CSTRING:
            size = nOut * m_ptrOut;
            break;
        case M::TYPE_STRUCT:
            size = t.hasClass() ? nOut * t.getStructClass().getObjectSize() : 0;
            break;
        case M::TYPE_VARIANT:
            size = nOut * 2 * m_ptrOut;
            break;
        case M::TYPE_SIMPLEARRAY:
        case M::TYPE_INPLACEARRAY:
            size = m_ptrOut + 4;
            break;
        case M::TYPE_HOMOGENEOUSARRAY:
            size = 2 * m_ptrOut + 4;
            break;
        case M::TYPE_ARRAY:
            padWithZeros(m_ptrOut + 4);
            // The last word of an array isn't plain zero: its top bit is set, as writeMember also
            // does for copied arrays, so an empty array looks the same from both paths.
            m_archive.write32u(0x80000000u);
            return;
        case M::TYPE_RELARRAY:
            size = 4;
            break;
        default:
            if (isPodType(t.getType()) || t.getType() == M::TYPE_ENUM || t.getType() == M::TYPE_FLAGS)
            {
                size = sizeOut(t);
            }
            else
            {
                ZV_ERROR(0x5EF4E5A4, "Unknown class member type found!");
            }
            break;
        }
        ZV_ASSERT(0x5EF4E5A4, size != 0, "Incorrect size for class member calculated.");
        padWithZeros(size);
    }

    /// The default goes through the element writers so that it is swapped
    /// like copied data; kinds whose host and target sizes may differ are
    /// left to the zero padding.
    void writeMemberDefault(const zvClass& klass, const zvClassMember& t)
    {
        const int nOut = elementCount(t);
        if (t.getType() == M::TYPE_STRUCT)
        {
            if (!t.hasClass())
            {
                return;
            }
            // A struct member takes the defaults of its own class's members, recursively. A
            // default that the enclosing class may hold for the struct as a whole isn't consulted.
            const zvClass& sc = t.getStructClass();
            const int base = tell();
            for (int e = 0; e < nOut; ++e)
            {
                // Computed from the element index rather than from the current position, because
                // an element whose last members have no default ends short of its full size. The
                // padding before the next default then fills the gap.
                const int elemStart = base + e * sc.getObjectSize();
                for (int i = 0; i < sc.getNumMembers(); ++i)
                {
                    const zvClassMember& m = sc.getMember(i);
                    // Each default sits at its member's offset, whatever the members before it wrote.
                    if (tell() > elemStart + m.getOffset())
                    {
                        continue;
                    }
                    padWithZeros(elemStart + m.getOffset() - tell());
                    writeMemberDefault(sc, m);
                }
            }
            return;
        }
        // Leaving without writing is a valid outcome here and at the checks below: writeObjectData
        // pads with zeros up to the next member or to the object's end, so the member comes out as
        // zero.
        const int memberIndex = klass.getMemberIndexByName(t.getName());
        if (memberIndex < 0 || !klass.hasDefault(memberIndex))
        {
            return;
        }
        const bool enumLike = t.getType() == M::TYPE_ENUM || t.getType() == M::TYPE_FLAGS;
        if (!isPodType(t.getType()) && !enumLike)
        {
            return;
        }
        zvArrayStreamWriter::ByteArray bytes;
        zvArrayStreamWriter w(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
        if (klass.getDefault(memberIndex, &w).isFailure() || bytes.getSize() == 0)
        {
            return;
        }
        if (enumLike)
        {
            // Element size of the stored default, which may differ from the target's. Each value
            // is read at the stored size and written at the target's element size.
            const int e = bytes.getSize() / nOut;
            for (int i = 0; i < nOut; ++i)
            {
                writeEnumValue(t.getEnumValue(bytes.begin() + i * e), sizeOut(t) / nOut);
            }
            return;
        }
        writePodArray(bytes.begin(), t.getType(), bytes.getSize() / nOut, nOut);
    }

    // Writes the low bytes of v in the given width. For a width other than 1, 2 or 4 nothing is
    // written and the later padding leaves zeros.
    void writeEnumValue(int v, int e)
    {
        switch (e)
        {
        case 1:
            m_archive.write8(zvInt8(v));
            break;
        case 2:
            m_archive.write16(zvInt16(v));
            break;
        case 4:
            m_archive.write32(v);
            break;
        default:
            break;
        }
    }

    // Converts by name, not by number: if 3 is called A in the source enum and A is 5 in the
    // target enum, 3 becomes 5. A value without a name in the source, or whose name the target
    // lacks, becomes 0. Zero without a name is taken as unset and gives no warning.
    int convertEnum(int v, const zvClass& klassIn, const zvClass& klassOut, const zvClassMember& s,
                    const zvClassMember& t)
    {
        const zvClassEnum& ein = *s.getEnumClass();
        const zvClassEnum& eout = *t.getEnumClass();
        const char* name = ZV_NULL;
        if (ein.getNameOfValue(v, &name).isSuccess())
        {
            int out = 0;
            if (eout.getValueOfName(name, &out).isSuccess())
            {
                return out;
            }
            ZV_WARN(0x337D3F12, "couldn't convert " << klassOut.getName() << "::" << eout.getName() << " " << name
                                                    << " to a value");
        }
        else if (v != 0)
        {
            ZV_WARN(0x337D3F13,
                    "couldn't convert " << klassIn.getName() << "::" << ein.getName() << " " << v << " to a name");
        }
        return 0;
    }

    // Translates named bits by name and carries over unnamed ones where the target gives them no
    // meaning. With source flags A = 1, B = 2 and target flags A = 1, B = 8, the value 7 splits
    // into B, A and a leftover 4; the names give 8 | 1, and since the target doesn't name 4 it is
    // kept, for 13. Had the target named 4, that bit would be dropped.
    int convertFlags(int v, const zvClass& klassIn, const zvClassMember& s, const zvClassMember& t)
    {
        const zvClassEnum& ein = *s.getEnumClass();
        const zvClassEnum& eout = *t.getEnumClass();
        zvArray<const char*> names;
        int leftover = 0;
        // Incomplete decompositions are expected here: what is left is handled below.
        decomposeQuietly(ein, v, names, leftover);
        int result = 0;
        for (const char* name : names)
        {
            int out = 0;
            if (eout.getValueOfName(name, &out).isSuccess())
            {
                result |= out;
            }
            else
            {
                ZV_WARN(0x718F5BFD, "Flags " << klassIn.getName() << "::" << s.getName() << "(" << name
                                             << ") no longer a valid flag.");
            }
        }
        if (leftover != 0)
        {
            // The leftover is split by the target's items this time. Bits the target names are
            // removed, as they would otherwise turn on a flag the source never meant; the rest is
            // passed through.
            int over = 0;
            decomposeQuietly(eout, leftover, names, over);
            result |= over;
            ZV_WARN(0x718F5BFE, "Propagating unknown nonconflicting flag bits in "
                                    << klassIn.getName() << "::" << s.getName() << "(" << over << ")");
        }
        return result;
    }

    // Takes items from last to first and accepts one only if all its bits are still unclaimed.
    // With A = 1, B = 2, AB = 3 in that order, 7 gives AB and leaves 4; A and B no longer match.
    // Zero-valued items are skipped since they would match anything. The names array is emptied
    // first, so it can be reused between calls.
    static void decomposeQuietly(const zvClassEnum& e, int value, zvArray<const char*>& names, int& leftover)
    {
        names.setSize(0);
        int remaining = value;
        for (int i = e.getNumItems() - 1; i >= 0 && remaining != 0; --i)
        {
            const int iv = e.getItem(i).getValue();
            if (iv != 0 && (remaining & iv) == iv)
            {
                names.pushBack(e.getItem(i).getName());
                remaining &= ~iv;
            }
        }
        leftover = remaining;
    }

    // Writes the fixed part of one object, exactly getObjectSize() bytes unless it fails, in
    // target member order. A caller that passes outerPending takes over the relative arrays found
    // here and must write their tails itself; with null they are written straight after the
    // object.
    void writeObjectData(const char* dataIn, const zvClass& klassIn, const zvClass& klassOut,
                         zvArray<PendingRelArray>* outerPending)
    {
        const int start = tell();
        zvArray<PendingRelArray> ownPending;
        zvArray<PendingRelArray>& pending = outerPending != ZV_NULL ? *outerPending : ownPending;
        const int flags = m_copier.m_flags;
        for (int mi = 0; mi < klassOut.getNumMembers() && !m_failed; ++mi)
        {
            const zvClassMember& t = klassOut.getMember(mi);
            // Members must come in ascending offset and none may write past the start of the next.
            // The stream can be padded forward but not wound back, so a member that starts behind
            // the current position can't be placed.
            if (t.getOffset() < tell() - start)
            {
                ZV_ASSERT(0x7E43C55A, false, "Overlapping members in ObjectCopier");
                // Going on would put every later member at the wrong place.
                m_failed = true;
                return;
            }
            // Fills alignment gaps and also whatever the previous member left unwritten, such as a
            // missing default or the extra elements of a longer target array.
            padWithZeros(start + t.getOffset() - tell());
            // ZERO_IGNORED wins when both flags are set. With neither, an ignored member is copied
            // like any other.
            if ((t.getFlags() & M::SERIALIZE_IGNORED) != 0)
            {
                if ((flags & ZERO_IGNORED) != 0)
                {
                    writeMemberZeros(t);
                    continue;
                }
                if ((flags & COPY_DEFAULTS_FOR_IGNORED) != 0)
                {
                    writeMemberDefault(klassOut, t);
                    continue;
                }
            }
            const zvClassMember* s = sourceOf(klassIn, klassOut, t);
            // A member that is new in the target, or whose type has changed, can't be read from
            // the source and gets the target class's default.
            if (s == ZV_NULL || !m_copier.membersMatch(*s, t))
            {
                writeMemberDefault(klassOut, t);
                continue;
            }
            writeMember(dataIn + s->getOffset(), klassIn, klassOut, *s, t, start, pending);
        }
        if (m_failed)
        {
            return;
        }
        if (klassOut.getObjectSize() < tell() - start)
        {
            ZV_ASSERT(0x7ADC789F, false, "Overlapping members in ObjectCopier");
            m_failed = true;
            return;
        }
        // Brings the object to its full size. Elements of struct arrays are located by multiplying
        // the index by this size, so a short one would shift those after it.
        padWithZeros(start + klassOut.getObjectSize() - tell());
        // For an embedded struct or an array element, a tail written here would land between
        // members or elements of the enclosing data, so the tails wait for the owner of the list.
        if (outerPending == ZV_NULL)
        {
            writeRelArrayTails(pending);
        }
    }

    void writeMember(const char* src, const zvClass& klassIn, const zvClass& klassOut, const zvClassMember& s,
                     const zvClassMember& t, int start, zvArray<PendingRelArray>& pending)
    {
        const int nIn = elementCount(s);
        const int nOut = elementCount(t);
        // Copies what both sides have room for. From 2 source elements to 4 target elements, 2 are
        // copied and the other 2 become zero through the padding; from 4 to 2, the last 2 are
        // dropped.
        const int n = zvMin2(nIn, nOut);
        const int type = t.getType();
        if (isPodType(type))
        {
            writePodArray(src, type, sizeOut(t) / nOut, n);
            return;
        }
        switch (type)
        {
        case M::TYPE_POINTER:
        case M::TYPE_FUNCTIONPOINTER:
        case M::TYPE_CSTRING:
        case M::TYPE_STRINGPTR:
            // Stays null unless writeObjectFixups records a target for the slot in the second
            // pass.
            writeZeroPointers(nOut);
            break;
        case M::TYPE_ARRAY:
        case M::TYPE_SIMPLEARRAY:
        {
            // The size follows the pointer. An array of void elements is written as empty, because
            // writeArrayContents has no element type to copy it with and would leave its pointer
            // null.
            int size = t.getSubType() == M::TYPE_VOID ? 0 : readInt32(src + m_ptrIn);
            ZV_ASSERT(0xC585890E, size >= 0, "arraySize >= 0");
            size = zvMax2(size, 0);
            writeZeroPointers(1);
            m_archive.write32(size);
            if (type == M::TYPE_ARRAY)
            {
                m_archive.write32u(zvUint32(size) | 0x80000000u);
            }
            break;
        }
        case M::TYPE_HOMOGENEOUSARRAY:
        {
            // Source layout is class pointer, data pointer, size. Without a class the elements
            // can't be interpreted and the second pass writes none, so the size is forced to 0 to
            // match.
            int size = readInt32(src + 2 * m_ptrIn);
            if (readPointer(src) == ZV_NULL)
            {
                size = 0;
                ZV_WARN(0xABBA5A55, "Can't copy homogeneous array. No zvClass for " << klassIn.getName()
                                                                                    << "::" << s.getName() << ".");
            }
            writeZeroPointers(2);
            m_archive.write32(zvMax2(size, 0));
            break;
        }
        case M::TYPE_ENUM:
        case M::TYPE_FLAGS:
        {
            if (s.getEnumClass() == ZV_NULL || t.getEnumClass() == ZV_NULL)
            {
                break;
            }
            ZV_ASSERT(0x3D0C6E5B, n >= 0, "nelem >= 0");
            const int eIn = sizeIn(s) / nIn;
            // Written at the target's element size: the storage may have shrunk.
            const int eOut = sizeOut(t) / nOut;
            for (int i = 0; i < n; ++i)
            {
                // Read at the source's element size and converted before writing; source and
                // target sizes are allowed to differ for enums.
                const int v = s.getEnumValue(src + i * eIn);
                const int out =
                    type == M::TYPE_ENUM ? convertEnum(v, klassIn, klassOut, s, t) : convertFlags(v, klassIn, s, t);
                writeEnumValue(out, eOut);
            }
            break;
        }
        case M::TYPE_STRUCT:
        {
            const zvClass* sin = structClassOf(s);
            const zvClass* sout = structClassOf(t);
            if (sin == ZV_NULL || sout == ZV_NULL)
            {
                break;
            }
            for (int i = 0; i < n && !m_failed; ++i)
            {
                writeObjectData(src + i * sin->getObjectSize(), *sin, *sout, &pending);
            }
            break;
        }
        case M::TYPE_VARIANT:
            writeZeroPointers(2 * n);
            break;
        case M::TYPE_ULONG:
            writeUlongArray(m_ptrOut, n, src);
            break;
        case M::TYPE_RELARRAY:
        {
            // The header is a 16-bit size and a 16-bit offset counted from the header's own
            // address, so the elements are at src + offset. Zeros hold the place until
            // writeRelArrayTails knows where the copies go.
            zvInt16 size;
            zvUint16 offset;
            std::memcpy(&size, src, 2);
            std::memcpy(&offset, src + 2, 2);
            pending.pushBack(PendingRelArray{&s, &t, &klassIn, tell(), src + offset, size});
            m_archive.write16u(0);
            m_archive.write16u(0);
            break;
        }
        case M::TYPE_ZERO:
            ZV_ASSERT(0x5E995008, false, "zvClassMember::TYPE_ZERO deprecated.");
            break;
        default:
            ZV_ERROR(0x641E3E03, "Unknown class member found during write of data.");
            break;
        }
        (void)start;
    }

    // Places the elements of each waiting array behind the fixed parts and patches its header.
    // This needs no relocation record, as the offset is relative to the header and survives moving
    // the block.
    void writeRelArrayTails(zvArray<PendingRelArray>& pending)
    {
        // Elements of struct relative arrays may add entries of their own.
        for (int i = 0; i < pending.getSize() && !m_failed; ++i)
        {
            // Taken by value: writing struct elements below can push to the same list, and a
            // growing array may move its storage and leave a reference dangling.
            const PendingRelArray p = pending[i];
            alignStream(&m_writer, 16);
            const int here = tell();
            m_writer.seek(p.m_fieldPos, zvStreamWriter::STREAM_SET);
            m_archive.write16(p.m_size);
            // With the header at scratch position 20 and the elements at 48, the offset is 28. An
            // empty array gets its header patched too, with size 0 and no elements following.
            m_archive.write16u(zvUint16(here - p.m_fieldPos));
            // Has to return to the end before the elements are written, or they would overwrite
            // the fixed part behind the header.
            m_writer.seek(here, zvStreamWriter::STREAM_SET);
            const int sub = p.m_out->getSubType();
            if (p.m_size <= 0 || sub == M::TYPE_VOID)
            {
                continue;
            }
            switch (sub)
            {
            case M::TYPE_STRUCT:
            {
                const zvClass* sin = structClassOf(*p.m_in);
                const zvClass* sout = structClassOf(*p.m_out);
                if (sin == ZV_NULL || sout == ZV_NULL)
                {
                    break;
                }
                for (int e = 0; e < p.m_size && !m_failed; ++e)
                {
                    writeObjectData(p.m_elements + e * sin->getObjectSize(), *sin, *sout, &pending);
                }
                break;
            }
            case M::TYPE_ULONG:
                writeUlongArray(m_ptrOut, p.m_size, p.m_elements);
                break;
            case M::TYPE_POINTER:
            case M::TYPE_CSTRING:
            case M::TYPE_STRINGPTR:
            case M::TYPE_VARIANT:
                ZV_ASSERT(0x4765FB5E, false, "Type not supported by zvRelArray");
                break;
            default:
                writePodArray(p.m_elements, sub, p.m_out->getArrayMemberSize(), p.m_size);
                break;
            }
        }
    }

    // A variant is an object pointer followed by the pointer to its class, recorded separately so
    // that a null in either leaves just that slot null. The class is itself recorded as an object,
    // described by zvClassClass.
    void recordVariant(const char* words, int pos0, int pos1)
    {
        void* o = const_cast<void*>(readPointer(words));
        const zvClass* k = static_cast<const zvClass*>(readPointer(words + m_ptrIn));
        if (o != ZV_NULL)
        {
            m_reloc.recordGlobal(pos0, o, k, 0);
        }
        if (k != ZV_NULL)
        {
            m_reloc.recordGlobal(pos1, const_cast<zvClass*>(k), &zvClassClass, 0);
        }
    }

    // Second pass over an object whose fixed part is already written at output position objStart.
    // It appends what the members point to and records the links. Depth is 0 for the object being
    // copied and grows for embedded structs and array elements, so a finish record is made for the
    // outermost object alone.
    void writeObjectFixups(const char* dataIn, const zvClass& klassIn, const zvClass& klassOut, int objStart, int depth)
    {
        // An object of no bytes has no place in the output to finish.
        if (depth == 0 && klassOut.getObjectSize() > 0)
        {
            m_reloc.recordFinish(objStart, klassOut.getName());
        }
        for (int mi = 0; mi < klassOut.getNumMembers(); ++mi)
        {
            const zvClassMember& t = klassOut.getMember(mi);
            const zvClassMember* sp = sourceOf(klassIn, klassOut, t);
            // A member without a usable source, or one zeroed by ZERO_IGNORED, was not filled from
            // the source in the first pass, so its source pointers must not be recorded.
            if (sp == ZV_NULL || !m_copier.membersMatch(*sp, t) ||
                ((m_copier.m_flags & ZERO_IGNORED) != 0 && (t.getFlags() & M::SERIALIZE_IGNORED) != 0))
            {
                continue;
            }
            const zvClassMember& s = *sp;
            // The slot is found by the target's offset and the data by the source's; the two can
            // differ.
            const int fieldPos = objStart + t.getOffset();
            const char* src = dataIn + s.getOffset();
            const int n = zvMin2(elementCount(s), elementCount(t));
            switch (t.getType())
            {
            case M::TYPE_POINTER:
            {
                const int sub = t.getSubType();
                ZV_ASSERT(0x4CA4F06D, sub != M::TYPE_POINTER && sub != M::TYPE_CSTRING && sub != M::TYPE_STRINGPTR,
                          "The pointer to c-string and general pointers are unsupported.");
                const int stride = sizeIn(s) / elementCount(s);
                for (int i = 0; i < n; ++i)
                {
                    const void* p = readPointer(src + i * stride);
                    if (p == ZV_NULL)
                    {
                        continue;
                    }
                    const int pos = fieldPos + i * m_ptrOut;
                    // Characters are owned text and are copied along. A void pointer has no type
                    // to copy by and stays null. Other pointers are recorded by source address,
                    // leaving it to the user of the records to place the object.
                    if (sub == M::TYPE_CHAR)
                    {
                        writeCString(static_cast<const char*>(p), pos);
                    }
                    else if (sub != M::TYPE_VOID)
                    {
                        m_reloc.recordGlobal(pos, const_cast<void*>(p), structClassOf(s), 0);
                    }
                }
                break;
            }
            case M::TYPE_CSTRING:
            {
                const char* str = static_cast<const char*>(readPointer(src));
                if (str != ZV_NULL)
                {
                    writeCString(str, fieldPos);
                }
                break;
            }
            case M::TYPE_STRINGPTR:
            {
                const zvUlong word = zvUlong(readPointer(src));
                // The lowest bit isn't part of the address, so 0 and 1 both mean no string, and
                // 0x1001 refers to the text at 0x1000.
                if (word >= 2)
                {
                    writeCString(reinterpret_cast<const char*>(word & ~zvUlong(1)), fieldPos);
                }
                break;
            }
            case M::TYPE_ARRAY:
            case M::TYPE_INPLACEARRAY:
            case M::TYPE_SIMPLEARRAY:
                writeArrayContents(src, klassIn, s, t, fieldPos, depth);
                break;
            case M::TYPE_STRUCT:
            {
                const zvClass* sin = structClassOf(s);
                const zvClass* sout = structClassOf(t);
                if (sin == ZV_NULL || sout == ZV_NULL)
                {
                    break;
                }
                ZV_ASSERT(0x3D0C6E5C, n >= 0, "nelem >= 0");
                for (int i = 0; i < n; ++i)
                {
                    writeObjectFixups(src + i * sin->getObjectSize(), *sin, *sout, fieldPos + i * sout->getObjectSize(),
                                      depth + 1);
                }
                break;
            }
            case M::TYPE_HOMOGENEOUSARRAY:
            {
                const zvClass* k = static_cast<const zvClass*>(readPointer(src));
                if (k == ZV_NULL)
                {
                    ZV_WARN(0x34F95A55, "No zvClass for " << klassIn.getName() << "::" << s.getName() << ".");
                    break;
                }
                const char* data = static_cast<const char*>(readPointer(src + m_ptrIn));
                const int size = readInt32(src + 2 * m_ptrIn);
                ZV_ASSERT(0x34F95A56, size >= 0, "darray->size >= 0");
                m_reloc.recordGlobal(fieldPos, const_cast<zvClass*>(k), &zvClassClass, 1);
                if (size <= 0 || data == ZV_NULL)
                {
                    break;
                }
                // The elements are written with the same class on both sides, because the array
                // names its class at run time and there is no separate target class to convert to.
                // The data slot is the second pointer, hence the added m_ptrOut.
                writeStructElements(data, *k, *k, size, fieldPos + m_ptrOut, depth);
                break;
            }
            case M::TYPE_VARIANT:
                for (int i = 0; i < n; ++i)
                {
                    recordVariant(src + 2 * i * m_ptrIn, fieldPos + 2 * i * m_ptrOut,
                                  fieldPos + (2 * i + 1) * m_ptrOut);
                }
                break;
            case M::TYPE_ZERO:
                ZV_ERROR(0x641E3E05, "TYPE_ZERO should not occur.");
                break;
            case M::TYPE_VOID:
                ZV_ERROR(0x641E3E05, "Unknown class member found during write of data.");
                break;
            default:
                if (t.getType() >= M::TYPE_MAX)
                {
                    ZV_ERROR(0x641E3E05, "Unknown class member found during write of data.");
                }
                break;
            }
            // The next member's data, such as an array of vectors, then starts on a 16-byte
            // boundary. Strings inside one member's data are packed more tightly, at even
            // positions.
            alignStream(&m_writer, 16);
        }
    }

    /// The elements' fixed parts back to back, then each one's variable part.
    void writeStructElements(const char* data, const zvClass& sin, const zvClass& sout, int size, int localPos,
                             int depth)
    {
        // Output position of element 0. It has to be taken before anything is written, as both the
        // array's pointer and the positions of the elements' own slots are derived from it.
        const int table = outPos();
        m_reloc.recordLocal(localPos, table);
        zvArray<PendingRelArray> pending;
        for (int e = 0; e < size && !m_failed; ++e)
        {
            writeObjectData(data + e * sin.getObjectSize(), sin, sout, &pending);
        }
        // Comes after the last fixed part, keeping the elements contiguous, and before the fixups,
        // which append data of their own.
        writeRelArrayTails(pending);
        for (int e = 0; e < size && !m_failed; ++e)
        {
            // With a table at 64 and 32-byte elements, element 2 is finished at 64 + 2 * 32 = 128,
            // whatever has been appended since.
            writeObjectFixups(data + e * sin.getObjectSize(), sin, sout, table + e * sout.getObjectSize(), depth + 1);
        }
    }

    // Writes the elements of one array member and points the slot at fieldPos to them. An empty
    // array, a null data pointer or void elements leave the slot null.
    void writeArrayContents(const char* src, const zvClass& klassIn, const zvClassMember& s, const zvClassMember& t,
                            int fieldPos, int depth)
    {
        const char* data = static_cast<const char*>(readPointer(src));
        const int size = readInt32(src + m_ptrIn);
        ZV_ASSERT(0xC585890E, size >= 0, "carray->size >= 0");
        const int sub = t.getSubType();
        if (size <= 0 || data == ZV_NULL || sub == M::TYPE_VOID)
        {
            return;
        }
        (void)klassIn;
        switch (sub)
        {
        case M::TYPE_POINTER:
        {
            m_reloc.recordLocal(fieldPos, outPos());
            const int stride = s.getArrayMemberSize();
            for (int e = 0; e < size; ++e)
            {
                const void* p = readPointer(data + e * stride);
                if (p != ZV_NULL)
                {
                    // outPos() is the slot about to be written, so the record has to come before
                    // the zeros that fill it.
                    m_reloc.recordGlobal(outPos(), const_cast<void*>(p), structClassOf(s), 0);
                }
                writeZeroPointers(1);
            }
            break;
        }
        case M::TYPE_CSTRING:
        case M::TYPE_STRINGPTR:
        {
            const int table = outPos();
            m_reloc.recordLocal(fieldPos, table);
            // The complete table comes first and the strings follow, since a reader indexes the
            // slots as one run. For 3 strings at output 64 with 8-byte pointers the slots are 64,
            // 72 and 80, and the first string starts at 88.
            writeZeroPointers(size);
            for (int e = 0; e < size; ++e)
            {
                zvUlong word = zvUlong(readPointer(data + e * m_ptrIn));
                if (sub == M::TYPE_STRINGPTR)
                {
                    word = word >= 2 ? word & ~zvUlong(1) : 0;
                }
                if (word != 0)
                {
                    writeCString(reinterpret_cast<const char*>(word), table + e * m_ptrOut);
                }
            }
            break;
        }
        case M::TYPE_STRUCT:
        {
            const zvClass* sin = structClassOf(s);
            const zvClass* sout = structClassOf(t);
            if (sin == ZV_NULL || sout == ZV_NULL)
            {
                m_reloc.recordLocal(fieldPos, outPos());
                break;
            }
            writeStructElements(data, *sin, *sout, size, fieldPos, depth);
            break;
        }
        case M::TYPE_VARIANT:
        {
            const int table = outPos();
            m_reloc.recordLocal(fieldPos, table);
            writeZeroPointers(2 * size);
            for (int e = 0; e < size; ++e)
            {
                // Each element takes two slots. With 8-byte target pointers, element 1 has its
                // object at table + 16 and its class at table + 24.
                recordVariant(data + 2 * e * m_ptrIn, table + 2 * e * m_ptrOut, table + (2 * e + 1) * m_ptrOut);
            }
            break;
        }
        default:
            m_reloc.recordLocal(fieldPos, outPos());
            if (sub == M::TYPE_ULONG)
            {
                writeUlongArray(m_ptrOut, size, data);
            }
            else
            {
                writePodArray(data, sub, t.getArrayMemberSize(), size);
            }
            break;
        }
    }

    // Moves the scratch bytes to the output and empties the scratch stream for the next pass.
    // Afterwards the caller has to set m_outBase again, or outPos() would still count from the old
    // base.
    void flushTo(zvStreamWriter* dataOut)
    {
        if (m_bytes.getSize() > 0)
        {
            dataOut->write(m_bytes.begin(), m_bytes.getSize());
        }
        // Ends the output on a multiple of 16, so the next base is one too. That is what makes
        // alignment of scratch positions hold for output positions as well.
        alignStream(dataOut, 16);
        m_writer.clear();
    }
};

zvObjectCopier::zvObjectCopier(const zvStructureLayout::LayoutRules& layoutIn,
                               const zvStructureLayout::LayoutRules& layoutOut, int flags)
    : m_layoutIn(layoutIn), m_layoutOut(layoutOut), m_flags(flags),
      m_byteSwap(layoutIn.m_littleEndian != layoutOut.m_littleEndian)
{
    // Source data is read straight from memory with the host's pointer size, so a source layout
    // with another size would misplace whatever follows a pointer.
    ZV_ASSERT(0x3BCC68E5, layoutIn.m_bytesInPointer == sizeof(void*),
              "layoutIn.getRules().m_bytesInPointer == sizeof(void*)");
}

const void* zvObjectCopier::translateAddress(const void* address) const
{
    return address;
}

// Decides whether a member can be converted or has to take its default. Enums may differ in
// subtype, as their values are converted one by one and written at the target's size; for other
// types, flags included, the subtype must be the same.
bool zvObjectCopier::membersMatch(const zvClassMember& memberIn, const zvClassMember& memberOut) const
{
    return memberIn.getType() == memberOut.getType() &&
           (memberIn.getSubType() == memberOut.getSubType() || memberIn.getType() == zvClassMember::TYPE_ENUM);
}

zvResult zvObjectCopier::copyToLayout(const void* dataIn, const zvClass& klassIn, zvStreamWriter* dataOut,
                                      const zvClass& klassOut, zvRelocationInfo& reloc)
{
    const int start = dataOut->tell();
    // The caller may pass in records from earlier copies. Remembering the counts limits the checks
    // at the end to those added by this call, as older ones refer to positions before start.
    const int local0 = reloc.m_local.getSize();
    const int global0 = reloc.m_global.getSize();
    const int finish0 = reloc.m_finish.getSize();
    const int import0 = reloc.m_imports.getSize();

    Pass pass(*this, reloc);
    // The scratch stream aligns relative to its own beginning, so the output has to begin on a
    // 16-byte boundary for the padding to be right.
    ZV_ASSERT(0x09FA0FE6, (dataOut->tell() & (16 - 1)) == 0, "(dataOut->tell() & (ZV_REAL_ALIGNMENT-1))==0");
    const int objStart = dataOut->tell();
    pass.m_outBase = objStart;
    pass.writeObjectData(static_cast<const char*>(dataIn), klassIn, klassOut, ZV_NULL);
    // Must come before the second base is taken, because the variable part begins where the padded
    // fixed part ends. It also runs after a failure, so the output may then hold an incomplete
    // fixed part.
    pass.flushTo(dataOut);
    if (!pass.m_failed)
    {
        pass.m_outBase = dataOut->tell();
        // Passes the position of the fixed part, which is already in the output, while m_outBase
        // now marks the start of the variable part. Records thus link slots in the one to data in
        // the other.
        pass.writeObjectFixups(static_cast<const char*>(dataIn), klassIn, klassOut, objStart, 0);
        pass.flushTo(dataOut);
    }

    const int end = dataOut->tell();
    // Half-open: end is the first position after this copy. Local records need both their slot and
    // their target inside it; global ones are checked by slot alone, since their target is a
    // source address.
    auto inRange = [start, end](int p) { return p >= start && p < end; };
    for (int i = local0; i < reloc.m_local.getSize(); ++i)
    {
        ZV_ASSERT(0x4EA064F8, inRange(reloc.m_local[i].m_sourceOffset), "Fixup out of range in platform write.");
        ZV_ASSERT(0x68CA252C, inRange(reloc.m_local[i].m_targetOffset), "Fixup out of range in platform write.");
    }
    for (int i = global0; i < reloc.m_global.getSize(); ++i)
    {
        ZV_ASSERT(0x747A20CD, inRange(reloc.m_global[i].m_sourceOffset), "Fixup out of range in platform write.");
    }
    for (int i = finish0; i < reloc.m_finish.getSize(); ++i)
    {
        ZV_ASSERT(0x24C38635, inRange(reloc.m_finish[i].m_sourceOffset), "Fixup out of range in platform write.");
    }
    for (int i = import0; i < reloc.m_imports.getSize(); ++i)
    {
        ZV_ASSERT(0x3FE40756, inRange(reloc.m_imports[i].m_sourceOffset), "Fixup out of range in platform write.");
    }
    return (pass.m_writer.isOk() && !pass.m_failed) ? ZV_SUCCESS : ZV_FAILURE;
}
