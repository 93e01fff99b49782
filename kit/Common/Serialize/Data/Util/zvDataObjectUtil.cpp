#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvTypeManager::Type Type;

    enum Kind
    {
        KIND_BUILT_IN = 1,
        KIND_ARRAY = 2,
        KIND_ENUM = 3,
        KIND_TUPLE = 4,
        KIND_POINTER = 5,
        KIND_CLASS = 6,
        KIND_VARIANT = 7
    };

    struct Entry
    {
        zvInt8 m_kind;
        zvInt8 m_subType;
        zvInt8 m_tupleSize;
    };

    const Entry s_lut[] = {
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_VOID
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_BOOL
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_CHAR
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT8
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_BYTE, 0},    // TYPE_UINT8
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT16
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT16
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT32
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT32
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_INT64
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_UINT64
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_REAL, 0},    // TYPE_REAL
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 4},       // TYPE_VECTOR4
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 4},       // TYPE_QUATERNION
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_MATRIX3
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_ROTATION
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 12},      // TYPE_QSTRANSFORM
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 16},      // TYPE_MATRIX4
        {KIND_TUPLE, zvTypeManager::SUB_TYPE_REAL, 16},      // TYPE_TRANSFORM
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_ZERO
        {KIND_POINTER, zvTypeManager::SUB_TYPE_INVALID, 0},  // TYPE_POINTER
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_FUNCTIONPOINTER
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_ARRAY
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_INPLACEARRAY
        {KIND_ENUM, zvTypeManager::SUB_TYPE_INVALID, 0},     // TYPE_ENUM
        {KIND_CLASS, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_STRUCT
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_SIMPLEARRAY
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_HOMOGENEOUSARRAY
        {KIND_VARIANT, zvTypeManager::SUB_TYPE_INVALID, 0},  // TYPE_VARIANT
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_CSTRING, 0}, // TYPE_CSTRING
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_INT, 0},     // TYPE_ULONG
        {KIND_ENUM, zvTypeManager::SUB_TYPE_INVALID, 0},     // TYPE_FLAGS
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_REAL, 0},    // TYPE_HALF
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_CSTRING, 0}, // TYPE_STRINGPTR
        {KIND_ARRAY, zvTypeManager::SUB_TYPE_INVALID, 0},    // TYPE_RELARRAY
        {KIND_BUILT_IN, zvTypeManager::SUB_TYPE_VOID, 0},    // TYPE_MAX
    };
    static_assert(ZV_COUNT_OF(s_lut) == zvClassMember::TYPE_MAX + 1, "one entry per member type");

    /// Null (reported) for a code past the table, which a damaged record may carry.
    const Entry* lookUp(zvClassMember::Type type)
    {
        if (!(unsigned(type) < unsigned(ZV_COUNT_OF(s_lut))))
        {
            ZV_ASSERT(0x56C8EB98, false, "unsigned(type) < ZV_COUNT_OF(s_lut)");
            return ZV_NULL;
        }
        return &s_lut[type];
    }
} // namespace

zvTypeManager::Type* zvDataObjectUtil::getBasicType(zvTypeManager& typeManager, zvClassMember::Type type,
                                                    const char* className)
{
    const Entry* e = lookUp(type);
    if (!e)
    {
        return ZV_NULL;
    }
    switch (e->m_kind)
    {
    case KIND_BUILT_IN:
        return typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
    case KIND_TUPLE:
    {
        Type* base = typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
        ZV_ASSERT(0x243242A3, base, "base");
        return base ? typeManager.makeTuple(base, e->m_tupleSize) : ZV_NULL;
    }
    case KIND_POINTER:
        if (className)
        {
            Type* cls = typeManager.getClassType(className);
            return cls ? typeManager.makePointer(cls) : ZV_NULL;
        }
        return typeManager.makePointer(typeManager.getHomogenousClass());
    case KIND_VARIANT:
        return typeManager.makePointer(typeManager.getHomogenousClass());
    case KIND_CLASS:
        if (!className)
        {
            ZV_ASSERT(0x0432423A, false, "typeName");
            return ZV_NULL;
        }
        return typeManager.getClassType(className);
    default:
        ZV_ASSERT(0x24424332, false, "!\"Not a type that is basic\"");
        return ZV_NULL;
    }
}

zvTypeManager::Type* zvDataObjectUtil::getTypeFromMemberType(zvTypeManager& typeManager, zvClassMember::Type type,
                                                             zvClassMember::Type subType, const char* className,
                                                             int fixedArrayCount)
{
    const Entry* e = lookUp(type);
    if (!e)
    {
        return ZV_NULL;
    }
    Type* result = ZV_NULL;
    switch (e->m_kind)
    {
    case KIND_BUILT_IN:
        result = typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType));
        break;
    case KIND_ARRAY:
    {
        Type* element = ZV_NULL;
        if (subType == zvClassMember::TYPE_STRUCT)
        {
            ZV_ASSERT(0x23423432, className, "typeName");
            element = className ? typeManager.getClassType(className) : ZV_NULL;
        }
        else
        {
            element = getBasicType(typeManager, subType, className);
        }
        if (element && fixedArrayCount != 0)
        {
            element = typeManager.makeTuple(element, fixedArrayCount);
        }
        result = element ? typeManager.makeArray(element) : ZV_NULL;
        ZV_ASSERT(0x02342423, result, "type");
        // A fixed count belongs to the elements, never around the array.
        return result;
    }
    case KIND_ENUM:
        result = getBasicType(typeManager, subType, ZV_NULL);
        break;
    case KIND_TUPLE:
        result =
            typeManager.makeTuple(typeManager.getTerminalType(zvTypeManager::SubType(e->m_subType)), e->m_tupleSize);
        break;
    case KIND_POINTER:
    {
        Type* target = getBasicType(typeManager, subType, className);
        result = target ? typeManager.makePointer(target) : ZV_NULL;
        break;
    }
    default:
        result = getBasicType(typeManager, type, className);
        break;
    }
    if (result && fixedArrayCount != 0)
    {
        result = typeManager.makeTuple(result, fixedArrayCount);
    }
    ZV_ASSERT(0x02342423, result, "type");
    return result;
}

zvTypeManager::Type* zvDataObjectUtil::getTypeFromMemberClass(zvTypeManager& typeManager, zvClassMember::Type type,
                                                              zvClassMember::Type subType, const zvClass* cls,
                                                              int fixedArrayCount)
{
    return getTypeFromMemberType(typeManager, type, subType, cls ? cls->getName() : ZV_NULL, fixedArrayCount);
}
