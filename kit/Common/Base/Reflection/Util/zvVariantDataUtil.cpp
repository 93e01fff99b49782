#include <Common/Base/Reflection/Util/zvVariantDataUtil.h>
#include <Common/Base/Container/Array/zvArrayUtil.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

typedef zvClassMember M;

namespace
{
    ZV_FORCE_INLINE zvReal halfToReal(zvUint16 h)
    {
        const zvUint32 bits = zvUint32(h) << 16;
        zvReal f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    ZV_FORCE_INLINE zvUint16 realToHalf(zvReal f)
    {
        zvUint32 bits;
        std::memcpy(&bits, &f, 4);
        return zvUint16(bits >> 16);
    }
    ZV_FORCE_INLINE int typeSize(int t)
    {
        return M::getTypeProperties(t).m_size;
    }
    ZV_FORCE_INLINE bool isEnumType(int t)
    {
        return t == M::TYPE_ENUM || t == M::TYPE_FLAGS;
    }
    ZV_FORCE_INLINE bool isIntType(int t)
    {
        return t >= M::TYPE_BOOL && t <= M::TYPE_UINT64;
    }

    void reportUnhandled()
    {
        ZV_ASSERT(0x3242343A, false, "Unhandled type conversion");
    }

    /// Writes value into count destination elements of an integer type (bool: 1 when non-zero).
    template <typename GET> void storeInts(int dstType, void* dst, int count, GET get)
    {
        for (int i = 0; i < count; ++i)
        {
            const zvInt64 v = get(i);
            switch (dstType)
            {
            case M::TYPE_BOOL:
                static_cast<zvUint8*>(dst)[i] = v != 0 ? 1 : 0;
                break;
            case M::TYPE_CHAR:
            case M::TYPE_INT8:
            case M::TYPE_UINT8:
                static_cast<zvUint8*>(dst)[i] = zvUint8(v);
                break;
            case M::TYPE_INT16:
            case M::TYPE_UINT16:
                static_cast<zvUint16*>(dst)[i] = zvUint16(v);
                break;
            case M::TYPE_INT32:
            case M::TYPE_UINT32:
                static_cast<zvUint32*>(dst)[i] = zvUint32(v);
                break;
            default:
                static_cast<zvUint64*>(dst)[i] = zvUint64(v);
                break;
            }
        }
    }
} // namespace

int zvVariantDataUtil::getNumReals(Type type, int count)
{
    const int c = count <= 0 ? 1 : count;
    switch (type)
    {
    case M::TYPE_REAL:
    case M::TYPE_HALF:
        return c;
    case M::TYPE_VECTOR4:
    case M::TYPE_QUATERNION:
        return 4 * c;
    case M::TYPE_MATRIX3:
    case M::TYPE_ROTATION:
    case M::TYPE_QSTRANSFORM:
        return 12 * c;
    case M::TYPE_MATRIX4:
    case M::TYPE_TRANSFORM:
        return 16 * c;
    default:
        return 0;
    }
}

zvReal zvVariantDataUtil::getReal(Type type, const void* address)
{
    if (type == M::TYPE_REAL)
    {
        return *static_cast<const zvReal*>(address);
    }
    if (type == M::TYPE_HALF)
    {
        return halfToReal(*static_cast<const zvUint16*>(address));
    }
    ZV_ASSERT(0x56396E26, false, "Unsupported float type.");
    return 0.0f;
}

void zvVariantDataUtil::setReal(Type type, void* address, zvReal value)
{
    if (type == M::TYPE_REAL)
    {
        *static_cast<zvReal*>(address) = value;
    }
    else if (type == M::TYPE_HALF)
    {
        *static_cast<zvUint16*>(address) = realToHalf(value);
    }
    else
    {
        ZV_ASSERT(0x56396E26, false, "Unsupported float type.");
    }
}

void zvVariantDataUtil::setHalf(Type type, void* address, zvInt16 half)
{
    if (type == M::TYPE_REAL)
    {
        *static_cast<zvReal*>(address) = halfToReal(zvUint16(half));
    }
    else if (type == M::TYPE_HALF)
    {
        *static_cast<zvInt16*>(address) = half;
    }
    else
    {
        ZV_ASSERT(0x56396E26, false, "Unsupported float type.");
    }
}

zvInt64 zvVariantDataUtil::getIntOfBasicType(Type type, const void* a)
{
    switch (type)
    {
    case M::TYPE_BOOL:
    case M::TYPE_CHAR:
    case M::TYPE_INT8:
        return *static_cast<const zvInt8*>(a);
    case M::TYPE_UINT8:
        return *static_cast<const zvUint8*>(a);
    case M::TYPE_INT16:
    {
        zvInt16 v;
        std::memcpy(&v, a, 2);
        return v;
    }
    case M::TYPE_UINT16:
    {
        zvUint16 v;
        std::memcpy(&v, a, 2);
        return v;
    }
    case M::TYPE_INT32:
    {
        zvInt32 v;
        std::memcpy(&v, a, 4);
        return v;
    }
    case M::TYPE_UINT32:
    {
        zvUint32 v;
        std::memcpy(&v, a, 4);
        return v;
    }
    case M::TYPE_ULONG:
    {
        zvUlong v;
        std::memcpy(&v, a, sizeof(v));
        return zvInt64(v);
    }
    case M::TYPE_INT64:
    case M::TYPE_UINT64:
    {
        zvInt64 v;
        std::memcpy(&v, a, 8);
        return v;
    }
    default:
        ZV_ASSERT(0x35D68B15, false, "0");
        return 0;
    }
}

zvInt64 zvVariantDataUtil::getInt(Type type, Type subtype, const void* address)
{
    return getIntOfBasicType(isEnumType(type) ? subtype : type, address);
}

void zvVariantDataUtil::setIntOfBasicType(Type type, void* a, zvInt64 value)
{
    switch (type)
    {
    case M::TYPE_BOOL:
        *static_cast<zvUint8*>(a) = value != 0 ? 1 : 0;
        break;
    case M::TYPE_CHAR:
    case M::TYPE_INT8:
    case M::TYPE_UINT8:
        *static_cast<zvUint8*>(a) = zvUint8(value);
        break;
    case M::TYPE_INT16:
    case M::TYPE_UINT16:
    {
        const zvUint16 v = zvUint16(value);
        std::memcpy(a, &v, 2);
        break;
    }
    case M::TYPE_INT32:
    case M::TYPE_UINT32:
    {
        const zvUint32 v = zvUint32(value);
        std::memcpy(a, &v, 4);
        break;
    }
    case M::TYPE_ULONG:
    {
        const zvUlong v = zvUlong(value);
        std::memcpy(a, &v, sizeof(v));
        break;
    }
    case M::TYPE_INT64:
    case M::TYPE_UINT64:
        std::memcpy(a, &value, 8);
        break;
    default:
        ZV_ASSERT(0x35D68B15, false, "0");
        break;
    }
}

void zvVariantDataUtil::setInt(Type type, Type subtype, void* address, zvInt64 value)
{
    setIntOfBasicType(isEnumType(type) ? subtype : type, address, value);
}

const char* zvVariantDataUtil::getString(Type type, const void* address)
{
    if (type == M::TYPE_CSTRING)
    {
        return *static_cast<const char* const*>(address);
    }
    if (type == M::TYPE_STRINGPTR)
    {
        return static_cast<const zvStringPtr*>(address)->cString();
    }
    ZV_ASSERT(0x4421FB04, false, "Unsupported string type.");
    return ZV_NULL;
}

void zvVariantDataUtil::setString(Type type, void* address, const char* text)
{
    if (type == M::TYPE_CSTRING)
    {
        *static_cast<const char**>(address) = text;
    }
    else if (type == M::TYPE_STRINGPTR)
    {
        *static_cast<zvStringPtr*>(address) = text;
    }
    else
    {
        ZV_ASSERT(0x4421FB04, false, "Unsupported string type.");
    }
}

const zvReal* zvVariantDataUtil::getReals(Type type, int count, const void* address, zvArray<char>& scratch)
{
    const int n = getNumReals(type, count);
    if (n == 0)
    {
        return ZV_NULL;
    }
    if (type != M::TYPE_HALF)
    {
        return static_cast<const zvReal*>(address);
    }
    const int bytes = n * 4;
    if (scratch.getCapacity() < bytes)
    {
        scratch.reserveExactly(zvMax2(bytes, 2 * scratch.getCapacity()));
        if (scratch.getCapacity() < bytes)
        {
            return ZV_NULL;
        }
    }
    scratch.setSize(bytes);
    zvReal* out = reinterpret_cast<zvReal*>(scratch.begin());
    const zvUint16* halves = static_cast<const zvUint16*>(address);
    for (int i = 0; i < n; ++i)
    {
        out[i] = halfToReal(halves[i]);
    }
    return out;
}

void zvVariantDataUtil::setReals(Type type, int count, const zvReal* reals, void* address, int numReals)
{
    const int typeNumReals = getNumReals(type, count);
    if (numReals < 0)
    {
        numReals = typeNumReals;
    }
    if (numReals > typeNumReals)
    {
        ZV_ASSERT(0x234A24A3, false, "numReals <= typeNumReals");
        return;
    }
    if (type == M::TYPE_HALF)
    {
        zvUint16* halves = static_cast<zvUint16*>(address);
        for (int i = 0; i < numReals; ++i)
        {
            halves[i] = realToHalf(reals[i]);
        }
    }
    else if (numReals > 0)
    {
        std::memmove(address, reals, size_t(numReals) * 4);
    }
}

int zvVariantDataUtil::calcElementSize(Type type, const zvClass* klass)
{
    if (type == M::TYPE_STRUCT)
    {
        ZV_ASSERT(0x3423A432, klass != ZV_NULL, "klass");
        return klass != ZV_NULL ? klass->getObjectSize() : 0;
    }
    return typeSize(type);
}

int zvVariantDataUtil::calcMemberSize(Type type, Type subtype, const zvClass* klass, int count)
{
    if (type == M::TYPE_ARRAY)
    {
        return typeSize(M::TYPE_ARRAY);
    }
    const int elem = calcElementSize(isEnumType(type) ? subtype : type, klass);
    return count > 0 ? elem * count : elem;
}

const zvClass* zvVariantDataUtil::getClassOfObject(const void* object, const zvVtableClassRegistry* vtableRegistry,
                                                   const zvClassNameRegistry* classRegistry)
{
    if (object == ZV_NULL || vtableRegistry == ZV_NULL || classRegistry == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvClass* k = vtableRegistry->getClassFromVirtualInstance(object);
    return k != ZV_NULL ? classRegistry->getClassByName(k->getName()) : ZV_NULL;
}

namespace
{
    zvVariant mostDerived(void* object, const zvClass* klass, const zvVtableClassRegistry* vtableRegistry,
                          const zvClassNameRegistry* classRegistry)
    {
        ZV_ASSERT(0x1B908859, vtableRegistry != ZV_NULL, "vtable");
        zvVariant v = {ZV_NULL, ZV_NULL};
        if (klass == ZV_NULL || object == ZV_NULL)
        {
            return v;
        }
        if (!klass->hasVtable())
        {
            v.m_object = object;
            v.m_class = klass;
            return v;
        }
        if (const zvClass* found = zvVariantDataUtil::getClassOfObject(object, vtableRegistry, classRegistry))
        {
            v.m_object = object;
            v.m_class = found;
            return v;
        }
        ZV_WARN(0x3476D70F, "Could not find the most derived class for virtual object "
                                << klass->getName() << " at " << object << ". The object is replaced with ZV_NULL.");
        return v;
    }
} // namespace

zvVariant zvVariantDataUtil::getObjectVariant(Type type, const zvClass* klass,
                                              const zvVtableClassRegistry* vtableRegistry,
                                              const zvClassNameRegistry* classRegistry, const void* address)
{
    switch (type)
    {
    case M::TYPE_POINTER:
        return mostDerived(*static_cast<void* const*>(address), klass, vtableRegistry, classRegistry);
    case M::TYPE_STRUCT:
        return mostDerived(const_cast<void*>(address), klass, vtableRegistry, classRegistry);
    case M::TYPE_VARIANT:
        return *static_cast<const zvVariant*>(address);
    default:
    {
        ZV_ASSERT(0x4C75F586, false, "0");
        const zvVariant none = {ZV_NULL, ZV_NULL};
        return none;
    }
    }
}

void zvVariantDataUtil::setObject(const zvVariant& var, Type type, void* address)
{
    switch (type)
    {
    case M::TYPE_POINTER:
        *static_cast<void**>(address) = var.m_object;
        break;
    case M::TYPE_VARIANT:
        *static_cast<zvVariant*>(address) = var;
        break;
    case M::TYPE_STRUCT:
        ZV_ASSERT(0x2342B34A, var.m_object == address, "var.m_object == data");
        break;
    default:
        ZV_ASSERT(0x4C75F586, false, "0");
        break;
    }
}

void zvVariantDataUtil::setPointer(const zvClass& klass, void* newObject, void** slot, bool referenceCounted)
{
    if (referenceCounted && klass.hasVtable())
    {
        if (newObject != ZV_NULL)
        {
            static_cast<zvReferencedObject*>(newObject)->addReference();
        }
        if (*slot != ZV_NULL)
        {
            static_cast<zvReferencedObject*>(*slot)->removeReference();
        }
    }
    *slot = newObject;
}

void zvVariantDataUtil::initObject(const zvClass& klass, void* address)
{
    std::memset(address, 0, size_t(zvMax2(klass.getObjectSize(), 0)));
    if (klass.hasVtable())
    {
        ZV_ASSERT(0x23432AA2, klass.getObjectSize() > 0, "cls.getObjectSize() > 0");
        // The reference word follows the virtual-table pointer.
        zvUint32* word = reinterpret_cast<zvUint32*>(static_cast<char*>(address) + sizeof(void*));
        const zvUint32 newWord = (zvUint32(klass.getObjectSize()) << 16) | 1u;
        zvUint32 oldWord = __atomic_load_n(word, __ATOMIC_RELAXED);
        while (!__atomic_compare_exchange_n(word, &oldWord, newWord, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
        {
        }
    }
}

bool zvVariantDataUtil::needsConstruction(const zvTypeInfoRegistry& registry, const zvClassMember& member)
{
    switch (member.getType())
    {
    case M::TYPE_POINTER:
    case M::TYPE_ARRAY:
    case M::TYPE_VARIANT:
    case M::TYPE_STRINGPTR:
        return true;
    case M::TYPE_STRUCT:
    {
        const zvTypeInfo* info =
            member.getClass() != ZV_NULL ? registry.getTypeInfo(member.getClass()->getName()) : ZV_NULL;
        return info != ZV_NULL && (info->hasFinishFunction() || info->hasCleanupFunction());
    }
    default:
        return false;
    }
}

void zvVariantDataUtil::finishObject(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object)
{
    if (const zvTypeInfo* info = registry.getTypeInfo(klass.getName()))
    {
        info->finishLoadedObject(object, 1);
    }
}

void zvVariantDataUtil::finishObjectNoTrack(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object)
{
    if (const zvTypeInfo* info = registry.getTypeInfo(klass.getName()))
    {
        info->finishLoadedObjectNoTrack(object, 1);
    }
}

void zvVariantDataUtil::cleanupObject(const zvTypeInfoRegistry& registry, const zvClass& klass, void* object)
{
    const zvTypeInfo* info = registry.getTypeInfo(klass.getName());
    if (info != ZV_NULL && info->hasCleanupFunction())
    {
        info->cleanupLoadedObject(object);
    }
}

void zvVariantDataUtil::newStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address, int count,
                                   int stride)
{
    const zvTypeInfo* info = registry.getTypeInfo(klass.getName());
    char* p = static_cast<char*>(address);
    for (int i = 0; i < count; ++i, p += stride)
    {
        std::memset(p, 0, size_t(zvMax2(klass.getObjectSize(), 0)));
        if (info != ZV_NULL && info->hasFinishFunction())
        {
            info->finishLoadedObjectNoTrack(p, 1);
        }
    }
}

void zvVariantDataUtil::finishStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address,
                                      int count, int stride)
{
    const zvTypeInfo* info = registry.getTypeInfo(klass.getName());
    char* p = static_cast<char*>(address);
    for (int i = 0; info != ZV_NULL && i < count; ++i, p += stride)
    {
        info->finishLoadedObjectNoTrack(p, 1);
    }
}

void zvVariantDataUtil::cleanupStructs(const zvTypeInfoRegistry& registry, const zvClass& klass, void* address,
                                       int count, int stride)
{
    const zvTypeInfo* info = registry.getTypeInfo(klass.getName());
    char* p = static_cast<char*>(address);
    for (int i = 0; info != ZV_NULL && i < count; ++i, p += stride)
    {
        info->cleanupLoadedObject(p);
    }
}

void zvVariantDataUtil::newArray(const zvTypeInfoRegistry& registry, Type type, const zvClass* klass, void* address,
                                 int count, int stride)
{
    char* p = static_cast<char*>(address);
    switch (type)
    {
    case M::TYPE_POINTER:
        for (int i = 0; i < count; ++i, p += stride)
        {
            *reinterpret_cast<void**>(p) = ZV_NULL;
        }
        break;
    case M::TYPE_STRUCT:
        ZV_ASSERT(0x242343AB, klass != ZV_NULL, "cls");
        if (klass != ZV_NULL)
        {
            newStructs(registry, *klass, address, count, stride);
        }
        break;
    case M::TYPE_VARIANT:
        for (int i = 0; i < count; ++i, p += stride)
        {
            reinterpret_cast<zvVariant*>(p)->m_object = ZV_NULL;
            reinterpret_cast<zvVariant*>(p)->m_class = ZV_NULL;
        }
        break;
    case M::TYPE_STRINGPTR:
        for (int i = 0; p != ZV_NULL && i < count; ++i, p += stride)
        {
            ::new (static_cast<void*>(p)) zvStringPtr();
        }
        break;
    default:
        break;
    }
}

void zvVariantDataUtil::deleteArray(const zvTypeInfoRegistry& registry, Type type, const zvClass* klass, void* address,
                                    int count, int stride)
{
    char* p = static_cast<char*>(address);
    if (type == M::TYPE_STRUCT)
    {
        ZV_ASSERT(0x32B432B4, klass != ZV_NULL, "cls");
        if (klass != ZV_NULL)
        {
            cleanupStructs(registry, *klass, address, count, stride);
        }
    }
    else if (type == M::TYPE_STRINGPTR)
    {
        for (int i = 0; i < count; ++i, p += stride)
        {
            reinterpret_cast<zvStringPtr*>(p)->~zvStringPtr();
        }
    }
}

int zvVariantDataUtil::getArraySize(const ArrayHeader& array)
{
    return array.m_size;
}

void* zvVariantDataUtil::reserveArray(ArrayHeader& array, Type type, const zvClass* klass, int n)
{
    const int eleSize = calcElementSize(type, klass);
    ZV_ASSERT(0x324234A2, eleSize >= 1, "eleSize >= 1");
    if (eleSize >= 1 && n > array.getCapacity())
    {
        zvArrayUtil::reserve(zvContainerHeapAllocator::get(), &array, n, eleSize);
    }
    return array.m_data;
}

void zvVariantDataUtil::clearArray(const zvTypeInfoRegistry& registry, ArrayHeader& array, Type type,
                                   const zvClass* klass)
{
    if (array.m_size > 0)
    {
        const int eleSize = calcElementSize(type, klass);
        deleteArray(registry, type, klass, array.m_data, array.m_size, eleSize);
        array.m_size = 0;
    }
}

void* zvVariantDataUtil::setArraySize(const zvTypeInfoRegistry& registry, ArrayHeader& array, Type type,
                                      const zvClass* klass, int n)
{
    const int size = array.m_size;
    if (n == size)
    {
        return array.m_data;
    }
    const int eleSize = calcElementSize(type, klass);
    ZV_ASSERT(0x324234A2, eleSize >= 1, "eleSize >= 1");
    if (eleSize < 1 || n < 0)
    {
        return array.m_data;
    }
    if (n < size)
    {
        deleteArray(registry, type, klass, array.m_data + size_t(n) * eleSize, size - n, eleSize);
    }
    else
    {
        if (array.getCapacity() < n)
        {
            zvArrayUtil::reserve(zvContainerHeapAllocator::get(), &array, n, eleSize);
        }
        ZV_ASSERT(0x39192E68, n <= array.getCapacity(), "n <= getCapacity()");
        if (n > array.getCapacity())
        {
            // The storage could not grow: the array keeps its elements and size.
            return array.m_data;
        }
        newArray(registry, type, klass, array.m_data + size_t(size) * eleSize, n - size, eleSize);
    }
    array.m_size = n;
    return array.m_data;
}

void zvVariantDataUtil::convertTypes(Type srcType, const void* src, Type dstType, void* dst, int count)
{
    if (count <= 0)
    {
        return;
    }
    if (srcType == dstType)
    {
        const int sz = typeSize(srcType);
        if (sz > 0)
        {
            std::memmove(dst, src, size_t(sz) * count);
        }
        return;
    }
    if (srcType == M::TYPE_REAL && dstType == M::TYPE_HALF)
    {
        for (int i = 0; i < count; ++i)
        {
            static_cast<zvUint16*>(dst)[i] = realToHalf(static_cast<const zvReal*>(src)[i]);
        }
        return;
    }
    if (srcType == M::TYPE_HALF && dstType == M::TYPE_REAL)
    {
        for (int i = 0; i < count; ++i)
        {
            static_cast<zvReal*>(dst)[i] = halfToReal(static_cast<const zvUint16*>(src)[i]);
        }
        return;
    }
    if (!isIntType(srcType) || !isIntType(dstType))
    {
        reportUnhandled();
        return;
    }
    const int srcSize = typeSize(srcType);
    if (srcType == M::TYPE_BOOL || (srcSize <= 2 && dstType == M::TYPE_BOOL))
    {
        storeInts(dstType, dst, count,
                  [&](int i) -> zvInt64
                  { return getIntOfBasicType(srcType, static_cast<const char*>(src) + size_t(i) * srcSize) != 0; });
        return;
    }
    if (srcSize <= 2 && typeSize(dstType) == srcSize)
    {
        std::memmove(dst, src, size_t(srcSize) * count);
        return;
    }
    // 8- and 16-bit sources widen to 32 bits first, then go on as int32 (64-bit
    // destinations sign-extend); unsigned 32-bit sources zero-extend.
    storeInts(dstType, dst, count,
              [&](int i) -> zvInt64
              {
                  const zvInt64 v = getIntOfBasicType(srcType, static_cast<const char*>(src) + size_t(i) * srcSize);
                  if (srcSize <= 2)
                  {
                      return zvInt64(zvInt32(v));
                  }
                  if (srcType == M::TYPE_INT32)
                  {
                      return zvInt64(zvInt32(v));
                  }
                  return v;
              });
}

void zvVariantDataUtil::stridedCopy(const void* src, int srcStride, void* dst, int dstStride, int elemBytes, int count)
{
    if (count <= 0 || elemBytes <= 0)
    {
        return;
    }
    if (srcStride == elemBytes && dstStride == elemBytes)
    {
        std::memmove(dst, src, size_t(elemBytes) * count);
        return;
    }
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dst);
    for (int i = 0; i < count; ++i, s += srcStride, d += dstStride)
    {
        std::memcpy(d, s, size_t(elemBytes));
    }
}

void zvVariantDataUtil::convertArray(const StridedArray& s, const StridedArray& d)
{
    ZV_ASSERT(0x2432A432, s.m_size == d.m_size,
              "Source and destination sizes differ: " << s.m_size << " / " << d.m_size);
    const int size = zvMin2(s.m_size, d.m_size);
    if (size < 1)
    {
        return;
    }
    const Type st = Type(s.m_type);
    const Type dt = Type(d.m_type);
    const int tuple = zvMin2(s.m_tupleSize, d.m_tupleSize);
    if (st == dt && s.m_tupleSize == d.m_tupleSize)
    {
        stridedCopy(s.m_data, s.m_stride, const_cast<void*>(d.m_data), d.m_stride, typeSize(st) * s.m_tupleSize, size);
        return;
    }
    const int es = typeSize(st) * s.m_tupleSize;
    const int ed = typeSize(dt) * d.m_tupleSize;
    if (es <= 0 || ed <= 0)
    {
        reportUnhandled();
        return;
    }
    void* dstData = const_cast<void*>(d.m_data);
    const bool srcPacked = s.m_stride == es && s.m_tupleSize == tuple;
    const bool dstPacked = d.m_stride == ed && d.m_tupleSize == tuple;
    if (srcPacked && dstPacked)
    {
        convertTypes(st, s.m_data, dt, dstData, tuple * size);
        return;
    }
    zvMemoryAllocator& temp = zvContainerTempAllocator::get();
    // Tuples are converted one by one through packed buffers; mismatched tuple
    // sizes convert the common leading elements.
    const int bs = typeSize(st) * tuple;
    const int bd = typeSize(dt) * tuple;
    char* srcBuf = static_cast<char*>(temp.allocateBlock(bs * size));
    char* dstBuf = static_cast<char*>(temp.allocateBlock(bd * size));
    if (srcBuf != ZV_NULL && dstBuf != ZV_NULL)
    {
        stridedCopy(s.m_data, s.m_stride, srcBuf, bs, bs, size);
        convertTypes(st, srcBuf, dt, dstBuf, tuple * size);
        stridedCopy(dstBuf, bd, dstData, d.m_stride, bd, size);
    }
    if (dstBuf != ZV_NULL)
    {
        temp.freeBlock(dstBuf, bd * size);
    }
    if (srcBuf != ZV_NULL)
    {
        temp.freeBlock(srcBuf, bs * size);
    }
}
