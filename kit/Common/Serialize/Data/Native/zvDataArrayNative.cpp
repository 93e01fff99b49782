/*
 * Presents a run of elements in native memory as a typed array, reading and writing the elements
 * in place. Most accessors go through one bounds-checked address calculation and then hand the
 * address, with the native type, to the zvVariantDataUtil helpers. A view made with an array
 * header can change its size, and takes its data pointer and count from that header; a view made
 * without one covers storage of fixed size. Bulk writes meet in a single routine that checks type
 * and count before copying. Nested arrays and struct members come back as further views over the
 * same memory.
 */
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <cstring>

typedef zvClassMember M;

// A negative size is stored as 0. When arrayObject is given, the size passed here is not consulted
// afterwards, because getSize() reads the header instead. The address and header are kept as plain
// pointers, so the memory has to outlive the view.
zvDataArrayNative::zvDataArrayNative(zvDataWorldNative* world, void* address, int size, int stride,
                                     zvClassMember::Type nativeType, zvClassMember::Type nativeSubType,
                                     const zvClass* klass, int tupleCount, zvVariantDataUtil::ArrayHeader* arrayObject)
    : m_world(world), m_address(address), m_arraySize(size < 0 ? 0 : size), m_elementStride(stride),
      m_nativeType(nativeType), m_nativeSubType(nativeSubType), m_class(klass), m_type(ZV_NULL),
      m_tupleCount(tupleCount), m_arrayObject(arrayObject)
{
    // Elements of an array of pointers come as (pointer, pointer): each is one
    // pointer to the class, the type the member's own description gives them.
    if (nativeType == zvClassMember::TYPE_POINTER && nativeSubType == zvClassMember::TYPE_POINTER && tupleCount == 0)
    {
        m_type = zvDataObjectUtil::getBasicType(world->getTypeManager(), zvClassMember::TYPE_POINTER,
                                                klass ? klass->getName() : ZV_NULL);
        return;
    }
    // The type depends on the tuple count as well as the native types, so an element that is
    // itself a fixed group gets a different type from a single value.
    m_type = world->getTypeFromMemberType(nativeType, nativeSubType, klass, tupleCount);
}

// Returns null for an index out of range, which callers turn into a null, zero or skipped write.
// The base is read from the header on each call, so a view still finds its elements after another
// view of the same header has moved the storage. With a stride of 16, element 3 starts 48 bytes
// after the base.
void* zvDataArrayNative::element(int i) const
{
    if (i < 0 || i >= getSize())
    {
        ZV_ASSERT(0x18004770, false, "index >= 0 && index < getSize()");
        return ZV_NULL;
    }
    char* base = static_cast<char*>(m_arrayObject ? m_arrayObject->m_data : m_address);
    return base + zvLong(i) * m_elementStride;
}

void zvDataArrayNative::clear()
{
    if (!m_arrayObject)
    {
        ZV_ASSERT(0x18004771, false, "m_arrayObject");
        return;
    }
    if (m_world->m_infoReg)
    {
        zvVariantDataUtil::clearArray(*m_world->m_infoReg, *m_arrayObject, m_nativeType, m_class);
    }
    // The helper works on the header, so the cached address is taken again from there.
    m_address = m_arrayObject->m_data;
}

void zvDataArrayNative::reserve(int n)
{
    if (!m_arrayObject)
    {
        ZV_ASSERT(0x18004771, false, "m_arrayObject");
        return;
    }
    // Growing can move the storage, so the cached address must be replaced by the pointer the
    // helper returns. Any element address obtained before this call may be stale afterwards.
    m_address = zvVariantDataUtil::reserveArray(*m_arrayObject, m_nativeType, m_class, n);
}

void zvDataArrayNative::setSize(int n)
{
    // Asking for the present size succeeds even on fixed storage, because this test comes before
    // the one for a header.
    if (n == getSize())
    {
        return;
    }
    // Resizing needs the type registry as well as the header. If either is absent the size stays
    // as it was, so a caller that depends on the new size has to read it back.
    if (!m_arrayObject || !m_world->m_infoReg)
    {
        ZV_ASSERT(0x18004771, false, "m_arrayObject");
        return;
    }
    m_address = zvVariantDataUtil::setArraySize(*m_world->m_infoReg, *m_arrayObject, m_nativeType, m_class, n);
}

int zvDataArrayNative::getSize() const
{
    // The header's count is live, so two views on the same header agree after either one resizes
    // it.
    return m_arrayObject ? m_arrayObject->m_size : m_arraySize;
}

const zvDataClassImpl* zvDataArrayNative::getClass() const
{
    return m_class ? m_world->findClass(m_class->getName()) : ZV_NULL;
}

zvDataWorld* zvDataArrayNative::getWorld() const
{
    return m_world;
}

// Describes the storage without copying it: the result points into the array and is good only
// until the storage moves or is released. Math types are broken down into reals, so five
// transforms with a stride of 64 give a tuple size of 16, a size of 5 and a stride of 64. The size
// counts tuples, not reals.
zvResult zvDataArrayNative::asStridedBasicArray(zvStridedBasicArray& out) const
{
    switch (m_nativeType)
    {
    case M::TYPE_VECTOR4:
    case M::TYPE_QUATERNION:
        out.m_type = M::TYPE_REAL;
        out.m_tupleSize = 4;
        break;
    case M::TYPE_MATRIX3:
    case M::TYPE_ROTATION:
    case M::TYPE_QSTRANSFORM:
        out.m_type = M::TYPE_REAL;
        out.m_tupleSize = 12;
        break;
    case M::TYPE_MATRIX4:
    case M::TYPE_TRANSFORM:
        out.m_type = M::TYPE_REAL;
        out.m_tupleSize = 16;
        break;
    case M::TYPE_ENUM:
    case M::TYPE_FLAGS:
        // An enum or flags value is stored as the integer type named by its sub type, so that is
        // the type to report.
        out.m_type = m_nativeSubType;
        out.m_tupleSize = 1;
        break;
    default:
        out.m_type = m_nativeType;
        out.m_tupleSize = 1;
        break;
    }
    out.m_data = m_arrayObject ? m_arrayObject->m_data : m_address;
    out.m_size = getSize();
    out.m_stride = m_elementStride;
    return ZV_SUCCESS;
}

int zvDataArrayNative::getStoredIntegerSize() const
{
    // Narrower integers also report 4; for instance, an array of 16-bit integers gives 4 although
    // its elements take 2 bytes.
    return (m_nativeType == M::TYPE_INT64 || m_nativeType == M::TYPE_UINT64) ? 8 : 4;
}

// Makes a view of one member across all the structs by shifting the base and keeping the struct
// stride. With 48-byte structs and a member at offset 16, the column's elements lie at 16, 64 and
// 112. The column has no header, so it cannot be resized, and its address and count are those of
// this moment: resizing the struct array leaves it out of date.
zvDataArrayImpl* zvDataArrayNative::getMemberColumn(const char* memberName)
{
    if (m_nativeType != M::TYPE_STRUCT || !m_class)
    {
        ZV_ASSERT(0x18004772, false, "m_nativeType == zvClassMember::TYPE_STRUCT");
        return ZV_NULL;
    }
    const zvClassMember* m = m_class->getMemberByName(memberName);
    if (!m)
    {
        ZV_ASSERT(0x18004773, false, "member");
        return ZV_NULL;
    }
    char* base = static_cast<char*>(m_arrayObject ? m_arrayObject->m_data : m_address);
    // An empty array may have no data, and its base must stay null instead of becoming a small
    // bogus address.
    return new zvDataArrayNative(m_world, base ? base + m->getOffset() : ZV_NULL, getSize(), m_elementStride,
                                 m->getType(), m->getSubType(), m->getClass(), m->getCstyleArraySize(), ZV_NULL);
}

const zvReal* zvDataArrayNative::asVec(int i) const
{
    const void* a = element(i);
    // The helper is given the world's shared buffer to work in, so copy the reals before asking
    // any view of the same world for another vector.
    return a ? zvVariantDataUtil::getReals(m_nativeType, m_tupleCount, a, m_world->m_buffer) : ZV_NULL;
}

void zvDataArrayNative::setVec(int i, const zvReal* v)
{
    if (void* a = element(i))
    {
        // No length is passed, so v must hold as many reals as the native type and tuple count
        // call for.
        zvVariantDataUtil::setReals(m_nativeType, m_tupleCount, v, a);
    }
}

const char* zvDataArrayNative::asString(int i) const
{
    const void* a = element(i);
    return a ? zvVariantDataUtil::getString(m_nativeType, a) : ZV_NULL;
}

void zvDataArrayNative::setString(int i, const char* s)
{
    if (void* a = element(i))
    {
        zvVariantDataUtil::setString(m_nativeType, a, s);
    }
}

zvReal zvDataArrayNative::asReal(int i) const
{
    const void* a = element(i);
    // A bad index reads as 0, which the caller cannot tell from a stored zero.
    return a ? zvVariantDataUtil::getReal(m_nativeType, a) : 0.0f;
}

void zvDataArrayNative::setReal(int i, zvReal v)
{
    if (void* a = element(i))
    {
        zvVariantDataUtil::setReal(m_nativeType, a, v);
    }
}

zvInt32 zvDataArrayNative::asInt(int i) const
{
    // Keeps only the low 32 bits: a stored 0x100000005 reads as 5. Use asInt64 for wide elements.
    return zvInt32(asInt64(i));
}

void zvDataArrayNative::setInt(int i, zvInt32 v)
{
    setInt64(i, zvInt64(v));
}

zvInt64 zvDataArrayNative::asInt64(int i) const
{
    const void* a = element(i);
    return a ? zvVariantDataUtil::getInt(m_nativeType, m_nativeSubType, a) : 0;
}

void zvDataArrayNative::setInt64(int i, zvInt64 v)
{
    if (void* a = element(i))
    {
        zvVariantDataUtil::setInt(m_nativeType, m_nativeSubType, a, v);
    }
}

zvDataObjectImpl* zvDataArrayNative::asObject(int i) const
{
    const void* a = element(i);
    if (!a)
    {
        return ZV_NULL;
    }
    if (m_nativeType != M::TYPE_POINTER && m_nativeType != M::TYPE_STRUCT && m_nativeType != M::TYPE_VARIANT)
    {
        ZV_ASSERT(0x18004774, false, "0");
        return ZV_NULL;
    }
    const zvVariant v =
        zvVariantDataUtil::getObjectVariant(m_nativeType, m_class, m_world->m_vtable, m_world->m_reg, a);
    // An element that resolves to no object, or to one without a class, gives null instead of an
    // empty wrapper.
    return (v.m_object && v.m_class) ? m_world->wrapObject(v.m_object, v.m_class) : ZV_NULL;
}

void zvDataArrayNative::setObject(int i, zvDataObjectImpl* o)
{
    if (i < 0 || i >= getSize())
    {
        ZV_ASSERT(0x18004775, false, "index >= 0 && index < getSize()");
        return;
    }
    if (!o)
    {
        ZV_ASSERT(0x18004776, false, "nativeObj");
        return;
    }
    if (m_nativeType == M::TYPE_STRUCT)
    {
        ZV_ASSERT(0x18004777, false, "!\"Unable to set a struct - access as 'asObject' and write members\"");
        return;
    }
    const zvDataClassImpl* oc = o->getClass();
    // The cast below is unchecked, and an object of another world may be a different
    // implementation, so the worlds are compared first.
    if (oc && oc->getWorld() != m_world)
    {
        ZV_ASSERT(0x18004776, false, "nativeObj");
        return;
    }
    const zvVariant next = static_cast<zvDataObjectNative*>(o)->m_object;
    void* a = element(i);
    if (m_nativeType == M::TYPE_POINTER)
    {
        if (m_class)
        {
            // Array elements are written as owning pointers, whereas an object's member can be
            // marked as not owning. Without a class nothing says how to count references, so the
            // bare pointer is stored.
            zvVariantDataUtil::setPointer(*m_class, next.m_object, static_cast<void**>(a), true);
        }
        else
        {
            *static_cast<void**>(a) = next.m_object;
        }
    }
    else if (m_nativeType == M::TYPE_VARIANT)
    {
        zvVariant& slot = *static_cast<zvVariant*>(a);
        // The new reference is taken before the old one is dropped. If the slot already holds this
        // object with a count of 1, the count goes 1, 2, 1; the other order would reach 0 and
        // destroy it.
        if (next.m_class && next.m_class->hasVtable())
        {
            static_cast<zvReferencedObject*>(next.m_object)->addReference();
        }
        if (slot.m_object && slot.m_class && slot.m_class->hasVtable())
        {
            static_cast<zvReferencedObject*>(slot.m_object)->removeReference();
        }
        slot = next;
    }
    else
    {
        ZV_ASSERT(0x18004778, false, "0");
    }
}

zvDataArrayImpl* zvDataArrayNative::asArray(int i) const
{
    void* a = element(i);
    if (!a)
    {
        return ZV_NULL;
    }
    // A fixed group inside each element becomes its own view. For elements of three reals the
    // inner view has 3 items, with the stride of one real and not of the whole element. Its tuple
    // count is 0, so its items are single values.
    if (m_tupleCount > 0)
    {
        const int stride = zvVariantDataUtil::calcElementSize(m_nativeType, m_class);
        if (stride <= 0)
        {
            ZV_ASSERT(0x18004779, false, "stride > 0");
            return ZV_NULL;
        }
        return new zvDataArrayNative(m_world, a, m_tupleCount, stride, m_nativeType, m_nativeSubType, m_class, 0,
                                     ZV_NULL);
    }
    if (m_nativeType == M::TYPE_ARRAY)
    {
        const int elementSize = zvVariantDataUtil::calcMemberSize(m_nativeSubType, M::TYPE_VOID, m_class, 0);
        if (elementSize <= 0)
        {
            ZV_ASSERT(0x1800477A, false, "elementSize > 0");
            return ZV_NULL;
        }
        // The inner header is read but not passed on, so the returned view cannot resize the inner
        // array, and it keeps the address and count found here.
        const auto* header = static_cast<const zvVariantDataUtil::ArrayHeader*>(a);
        return new zvDataArrayNative(m_world, header->m_data, header->m_size, elementSize, m_nativeSubType,
                                     m_nativeSubType, m_class, 0, ZV_NULL);
    }
    ZV_ASSERT(0x1800477B, false, "!\"Couldn't create type\"");
    return ZV_NULL;
}

void zvDataArrayNative::setArray(int, zvDataArrayImpl*)
{
    ZV_ASSERT(0x1800477C, false, "!\"Not able to set an array - access through 'asArray'\"");
}

void zvDataArrayNative::setHalf(int i, zvHalf v)
{
    if (void* a = element(i))
    {
        zvVariantDataUtil::setHalf(m_nativeType, a, v.m_value);
    }
}

// Replaces the whole content with n values. Bytes are copied without conversion, so the source
// type must equal the native type: 32-bit integers are refused by an array of reals. The one
// exception is bytes going into bools or chars.
void zvDataArrayNative::setAllOf(zvClassMember::Type type, const void* values, int n, int valueSize)
{
    const bool bytesIntoBoolsOrChars =
        type == M::TYPE_UINT8 && (m_nativeType == M::TYPE_BOOL || m_nativeType == M::TYPE_CHAR);
    if (type != m_nativeType && !bytesIntoBoolsOrChars)
    {
        ZV_ASSERT(0x1800477D, false, "type == m_nativeType");
        return;
    }
    if (n < 0 || (n > 0 && !values))
    {
        ZV_ASSERT(0x1800477E, false, "n >= 0 && values");
        return;
    }
    if (n != getSize())
    {
        if (!m_arrayObject)
        {
            // Fixed storage cannot take another count; copying anyway would run past it.
            ZV_ASSERT(0x18004771, false, "m_arrayObject");
            return;
        }
        setSize(n);
        // setSize can leave the size unchanged, and copying n values then would overrun the
        // storage.
        if (getSize() != n)
        {
            return;
        }
    }
    // Tested after the resize, so that setting zero values still empties a resizable array.
    if (n == 0)
    {
        return;
    }
    // Read only now, because the resize may have moved the data.
    void* dst = m_arrayObject ? m_arrayObject->m_data : m_address;
    // A column of a struct array is strided; plain storage takes one block.
    zvVariantDataUtil::stridedCopy(values, valueSize, dst, m_elementStride, valueSize, n);
}

// Each overload supplies the type tag and byte width of its values; the tag must match the array's
// native type or nothing is written.
void zvDataArrayNative::setAll(const zvHalf* v, int n)
{
    setAllOf(M::TYPE_HALF, v, n, int(sizeof(zvHalf)));
}
void zvDataArrayNative::setAll(const zvReal* v, int n)
{
    setAllOf(M::TYPE_REAL, v, n, int(sizeof(zvReal)));
}
void zvDataArrayNative::setAll(const zvUint64* v, int n)
{
    setAllOf(M::TYPE_UINT64, v, n, 8);
}
void zvDataArrayNative::setAll(const zvInt64* v, int n)
{
    setAllOf(M::TYPE_INT64, v, n, 8);
}
void zvDataArrayNative::setAll(const zvUint32* v, int n)
{
    setAllOf(M::TYPE_UINT32, v, n, 4);
}
void zvDataArrayNative::setAll(const zvInt32* v, int n)
{
    setAllOf(M::TYPE_INT32, v, n, 4);
}
void zvDataArrayNative::setAll(const zvUint16* v, int n)
{
    setAllOf(M::TYPE_UINT16, v, n, 2);
}
void zvDataArrayNative::setAll(const zvInt16* v, int n)
{
    setAllOf(M::TYPE_INT16, v, n, 2);
}
void zvDataArrayNative::setAll(const zvUint8* v, int n)
{
    setAllOf(M::TYPE_UINT8, v, n, 1);
}
void zvDataArrayNative::setAll(const zvInt8* v, int n)
{
    setAllOf(M::TYPE_INT8, v, n, 1);
}
void zvDataArrayNative::setAll(const char* v, int n)
{
    setAllOf(M::TYPE_CHAR, v, n, 1);
}
void zvDataArrayNative::setAll(const bool* v, int n)
{
    setAllOf(M::TYPE_BOOL, v, n, int(sizeof(bool)));
}
