#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Reflection/Util/zvVariantDataUtil.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstdlib>

namespace
{
    constexpr zvInt16 PTR = zvInt16(sizeof(void*));

    const zvClassMember::TypeProperties s_typeProperties[zvClassMember::TYPE_MAX + 1] = {
        {zvClassMember::TYPE_VOID, "void", -1, -1},
        {zvClassMember::TYPE_BOOL, "zvBool", 1, 1},
        {zvClassMember::TYPE_CHAR, "zvChar", 1, 1},
        {zvClassMember::TYPE_INT8, "zvInt8", 1, 1},
        {zvClassMember::TYPE_UINT8, "zvUint8", 1, 1},
        {zvClassMember::TYPE_INT16, "zvInt16", 2, 2},
        {zvClassMember::TYPE_UINT16, "zvUint16", 2, 2},
        {zvClassMember::TYPE_INT32, "zvInt32", 4, 4},
        {zvClassMember::TYPE_UINT32, "zvUint32", 4, 4},
        {zvClassMember::TYPE_INT64, "zvInt64", 8, 8},
        {zvClassMember::TYPE_UINT64, "zvUint64", 8, 8},
        {zvClassMember::TYPE_REAL, "zvReal", 4, 4},
        {zvClassMember::TYPE_VECTOR4, "zvVector4", 16, 16},
        {zvClassMember::TYPE_QUATERNION, "zvQuaternion", 16, 16},
        {zvClassMember::TYPE_MATRIX3, "zvMatrix3", 48, 16},
        {zvClassMember::TYPE_ROTATION, "zvRotation", 48, 16},
        {zvClassMember::TYPE_QSTRANSFORM, "zvQsTransform", 48, 16},
        {zvClassMember::TYPE_MATRIX4, "zvMatrix4", 64, 16},
        {zvClassMember::TYPE_TRANSFORM, "zvTransform", 64, 16},
        {zvClassMember::TYPE_ZERO, "zvZero", -1, -1},
        {zvClassMember::TYPE_POINTER, "zvPointer", PTR, PTR},
        {zvClassMember::TYPE_FUNCTIONPOINTER, "zvFunctionPointer", PTR, PTR},
        // {pointer, int32 size, int32 capacity-and-flags}
        {zvClassMember::TYPE_ARRAY, "zvArray", zvInt16(PTR + 8), PTR},
        {zvClassMember::TYPE_INPLACEARRAY, "zvInplaceArray", -1, -1},
        {zvClassMember::TYPE_ENUM, "zvEnum", -1, -1},
        {zvClassMember::TYPE_STRUCT, "zvStruct", -1, -1},
        // {pointer, int32 size}, padded to the pointer
        {zvClassMember::TYPE_SIMPLEARRAY, "zvSimpleArray", zvInt16(2 * PTR), PTR},
        // {class pointer, data pointer, int32 size}, padded to the pointer
        {zvClassMember::TYPE_HOMOGENEOUSARRAY, "zvHomogeneousArray", zvInt16(3 * PTR), PTR},
        {zvClassMember::TYPE_VARIANT, "zvVariant", zvInt16(2 * PTR), PTR},
        {zvClassMember::TYPE_CSTRING, "char*", PTR, PTR},
        {zvClassMember::TYPE_ULONG, "zvUlong", zvInt16(sizeof(zvUlong)), zvInt16(alignof(zvUlong))},
        {zvClassMember::TYPE_FLAGS, "zvFlags", -1, -1},
        {zvClassMember::TYPE_HALF, "zvHalf", 2, 2},
        {zvClassMember::TYPE_STRINGPTR, "zvStringPtr", PTR, PTR},
        // {uint16 size, int16 offset to the data}
        {zvClassMember::TYPE_RELARRAY, "zvRelArray", 4, 2},
        {zvClassMember::TYPE_MAX, "zvTypeMax", -1, -1},
    };
    static_assert(sizeof(zvVariant) == 2 * sizeof(void*));

    ZV_FORCE_INLINE bool isEnumType(int t)
    {
        return t == zvClassMember::TYPE_ENUM || t == zvClassMember::TYPE_FLAGS;
    }
} // namespace

bool zvClassMember::isSimpleType(int type)
{
    return (type >= TYPE_VOID && type <= TYPE_ZERO) || type == TYPE_VARIANT || type == TYPE_CSTRING ||
           type == TYPE_ULONG || type == TYPE_HALF || type == TYPE_STRINGPTR;
}

const zvClassMember::TypeProperties& zvClassMember::getTypeProperties(int type)
{
    // Out-of-range numbers read as the end row, which has no size.
    if (type < TYPE_VOID || type > TYPE_MAX)
    {
        return s_typeProperties[TYPE_MAX];
    }
    return s_typeProperties[type];
}

const zvVariant* zvClassMember::getAttribute(const char* name) const
{
    return zvCustomAttributes::find(m_attributes, name);
}

const zvClassEnum& zvClassMember::getEnumType() const
{
    ZV_ASSERT(0x709BD5AA, isEnumType(m_type), "getType() == TYPE_ENUM || getType() == TYPE_FLAGS");
    return *m_enum;
}

int zvClassMember::getSizeInBytes() const
{
    const int count = m_cArraySize != 0 ? m_cArraySize : 1;
    int nbytes;
    switch (m_type)
    {
    case TYPE_ENUM:
    case TYPE_FLAGS:
        nbytes = count * getTypeProperties(m_subtype).m_size;
        break;
    case TYPE_STRUCT:
        nbytes = m_class != ZV_NULL ? count * m_class->getObjectSize() : -1;
        break;
    case TYPE_VOID:
    case TYPE_ZERO:
    case TYPE_INPLACEARRAY:
        ZV_ASSERT(0x11DB32D6, false, "0");
        ZV_ASSERT(0x7741C584, false, "nbytes >= 0");
        return -1;
    default:
        if (m_type > TYPE_RELARRAY)
        {
            ZV_ASSERT(0x11DB32D6, false, "0");
            ZV_ASSERT(0x7741C584, false, "nbytes >= 0");
            return -1;
        }
        nbytes = count * getTypeProperties(m_type).m_size;
        break;
    }
    ZV_ASSERT(0x7741C584, nbytes >= 0, "nbytes >= 0");
    return nbytes;
}

int zvClassMember::getAlignment() const
{
    int align = getTypeProperties(isEnumType(m_type) ? m_subtype : m_type).m_align;
    if (m_type == TYPE_STRUCT)
    {
        align = 1;
        ZV_ASSERT(0x208FE44E, m_class != ZV_NULL, "m_class != ZV_NULL");
        if (m_class != ZV_NULL)
        {
            const int n = m_class->getNumMembers();
            for (int i = 0; i < n; ++i)
            {
                align = zvMax2(align, m_class->getMember(i).getAlignment());
            }
        }
    }
    ZV_ASSERT(0x0DA493C1, align != -1, "align != -1");
    if (m_flags & (ALIGN_8 | ALIGN_16 | ALIGN_32))
    {
        const int requested = (m_flags & ALIGN_32) ? 32 : ((m_flags & ALIGN_16) ? 16 : 8);
        align = zvMax2(align, requested);
    }
    return align;
}

zvClassMember::Type zvClassMember::getArrayType() const
{
    ZV_ASSERT(0x3DCF4BBD,
              m_type == TYPE_ARRAY || m_type == TYPE_SIMPLEARRAY || m_type == TYPE_POINTER ||
                  m_type == TYPE_HOMOGENEOUSARRAY || m_type == TYPE_RELARRAY,
              "(getType() == TYPE_ARRAY) || (getType() == TYPE_SIMPLEARRAY) || (getType() == TYPE_POINTER) || "
              "(getType() == TYPE_HOMOGENEOUSARRAY) || (getType() == TYPE_RELARRAY)");
    return Type(m_subtype);
}

int zvClassMember::getArrayMemberSize() const
{
    ZV_ASSERT(0x11A02FC6,
              m_type == TYPE_ARRAY || m_type == TYPE_SIMPLEARRAY || m_type == TYPE_HOMOGENEOUSARRAY ||
                  m_type == TYPE_RELARRAY,
              "(getType() == TYPE_ARRAY) || (getType() == TYPE_SIMPLEARRAY) || (getType() == TYPE_HOMOGENEOUSARRAY) "
              "|| (getType() == TYPE_RELARRAY)");
    if (isEnumType(m_subtype))
    {
        ZV_ASSERT(0x198765E3, false, "Arrays of enums/flags are not supported yet...");
        return -1;
    }
    if (m_subtype == TYPE_STRUCT)
    {
        return m_class != ZV_NULL ? m_class->getObjectSize() : -1;
    }
    const int sz = getTypeProperties(m_subtype).m_size;
    ZV_ASSERT(0x51251F5C, sz > 0, "sz > 0");
    return sz;
}

int zvClassMember::getEnumValue(const void* memberAddress) const
{
    return int(zvVariantDataUtil::getInt(Type(m_type), Type(m_subtype), memberAddress));
}

void zvClassMember::setEnumValue(void* memberAddress, int value) const
{
    zvVariantDataUtil::setInt(Type(m_type), Type(m_subtype), memberAddress, value);
}

int zvClassMember::getTypeName(char* buf, int bufLen) const
{
    zvStringBuf s;
    const int type = m_type;
    const int atype = m_subtype;
    const char* className = m_class != ZV_NULL ? m_class->getName() : "unknown";
    const char* enumName = m_enum != ZV_NULL ? m_enum->getName() : "unknown";
    ZV_ASSERT(0x2B8FD43F, type >= TYPE_VOID && type < TYPE_MAX, "type >= TYPE_VOID && type < TYPE_MAX");
    switch (type)
    {
    case TYPE_POINTER:
        if (m_class != ZV_NULL)
        {
            s.printf("struct %s*", className);
        }
        else
        {
            s = atype == TYPE_CHAR ? "char*" : "void*";
        }
        break;
    case TYPE_FUNCTIONPOINTER:
    case TYPE_INPLACEARRAY:
        ZV_ASSERT(0x61775A2E, false, "Unsupported type.");
        break;
    case TYPE_ARRAY:
    case TYPE_SIMPLEARRAY:
    case TYPE_RELARRAY:
    {
        const char* container =
            type == TYPE_ARRAY ? "zvArray" : (type == TYPE_SIMPLEARRAY ? "zvSimpleArray" : "zvRelArray");
        ZV_ASSERT(0x5F9A3019, type != TYPE_SIMPLEARRAY || atype != TYPE_STRINGPTR,
                  "type != TYPE_SIMPLEARRAY || (type == TYPE_SIMPLEARRAY && atype != TYPE_STRINGPTR)");
        if (isSimpleType(atype))
        {
            s.printf("%s&lt;%s&gt;", container, getTypeProperties(atype).m_name);
        }
        else if (atype == TYPE_POINTER)
        {
            if (m_class != ZV_NULL)
            {
                s.printf("%s&lt;%s*&gt;", container, className);
            }
            else
            {
                s.printf("%s&lt;void*&gt;", container);
            }
        }
        else if (atype == TYPE_STRUCT)
        {
            s.printf("%s&lt;struct %s&gt;", container, className);
        }
        else
        {
            ZV_ASSERT(0x3E29DD3B, false, "0\nArray of unsupported types: " << m_name);
        }
        break;
    }
    case TYPE_ENUM:
        s.printf("enum %s", enumName);
        break;
    case TYPE_FLAGS:
        s.printf("flags %s", enumName);
        break;
    case TYPE_STRUCT:
        if (m_cArraySize != 0)
        {
            s.printf("struct %s[%i]", className, int(m_cArraySize));
        }
        else
        {
            s.printf("struct %s", className);
        }
        break;
    default:
        if (type >= TYPE_MAX)
        {
            ZV_ASSERT(0x61775A2E, false, "Unsupported type.");
            break;
        }
        ZV_ASSERT(0x22BB9606, isSimpleType(type) || type == TYPE_HOMOGENEOUSARRAY,
                  "isSimpleType(type) || type == zvClassMember::TYPE_HOMOGENEOUSARRAY");
        if (m_cArraySize != 0)
        {
            s.printf("%s[%i]", getTypeProperties(type).m_name, int(m_cArraySize));
        }
        else
        {
            s = getTypeProperties(type).m_name;
        }
        break;
    }
    if (buf != ZV_NULL && bufLen > 0)
    {
        zvString::strNcpy(buf, s.cString(), bufLen);
    }
    return s.getLength();
}

zvClassMember::Type zvClassMember::getTypeOf(const char* typeName)
{
    struct Prefix
    {
        const char* text;
        Type type;
    };
    static const Prefix prefixes[] = {
        {"enum ", TYPE_ENUM},
        {"flags ", TYPE_FLAGS},
        {"zvArray<", TYPE_ARRAY},
        {"zvRelArray<", TYPE_RELARRAY},
        {"zvSimpleArray<", TYPE_SIMPLEARRAY},
        {"char*", TYPE_CSTRING},
        {"zvStringPtr", TYPE_STRINGPTR},
    };
    if (typeName == ZV_NULL)
    {
        return TYPE_VOID;
    }
    for (const Prefix& p : prefixes)
    {
        if (zvString::strNcmp(typeName, p.text, zvString::strLen(p.text)) == 0)
        {
            return p.type;
        }
    }
    const int len = zvString::strLen(typeName);
    const int lastStar = zvString::lastIndexOf(typeName, '*');
    if (len > 0 && lastStar == len - 1)
    {
        return TYPE_POINTER;
    }
    int cut = zvString::indexOf(typeName, '[');
    if (cut < 0)
    {
        cut = len;
    }
    for (int t = TYPE_VOID; t < TYPE_MAX; ++t)
    {
        const char* name = s_typeProperties[t].m_name;
        if (zvString::strLen(name) == cut && zvString::strNcmp(typeName, name, cut) == 0)
        {
            return Type(t);
        }
    }
    return TYPE_VOID;
}

int zvClassMember::getArrayTypeOf(const char* typeName)
{
    static const char* const containers[] = {"zvArray<", "zvRelArray<", "zvSimpleArray<"};
    if (typeName == ZV_NULL)
    {
        return 0;
    }
    for (const char* c : containers)
    {
        const int n = zvString::strLen(c);
        if (zvString::strNcmp(typeName, c, n) == 0)
        {
            zvStringBuf inner(typeName + n);
            if (inner.getLength() > 0)
            {
                inner.chompEnd(1);
            }
            return getTypeOf(inner.cString());
        }
    }
    const char* p = zvString::strChr(typeName, '[');
    if (p == ZV_NULL)
    {
        return 0;
    }
    const char* q = zvString::strChr(p + 1, ']');
    ZV_ASSERT(0x638AF50C, q != ZV_NULL, "q != ZV_NULL");
    zvStringBuf digits(p + 1, q != ZV_NULL ? int(q - (p + 1)) : zvString::strLen(p + 1));
    return int(std::strtoul(digits.cString(), ZV_NULL, 0));
}
