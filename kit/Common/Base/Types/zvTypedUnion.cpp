#include <Common/Base/Types/zvTypedUnion.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

void zvTypedUnion::setObject(void* object, const zvClass* klass)
{
    m_type = zvClassMember::TYPE_POINTER;
    m_storage.m_variant.m_object = object;
    m_storage.m_variant.m_class = klass;
}

void zvTypedUnion::setEnum(int value, const zvClassEnum* e)
{
    m_type = zvClassMember::TYPE_ENUM;
    m_storage.m_enumVariant.m_value = value;
    m_storage.m_enumVariant.m_enum = e;
}

zvResult zvTypedUnion::setSimple(const void* valueAddress, zvClassMember::Type type)
{
    ZV_ASSERT(0x773E3DAA,
              (type >= zvClassMember::TYPE_BOOL && type <= zvClassMember::TYPE_TRANSFORM) ||
                  (type >= zvClassMember::TYPE_VARIANT && type <= zvClassMember::TYPE_STRINGPTR),
              "(type >= zvClassMember::TYPE_BOOL && type <= zvClassMember::TYPE_TRANSFORM) || (type >= "
              "zvClassMember::TYPE_VARIANT && type <= zvClassMember::TYPE_STRINGPTR)");
    const zvUint16 size = zvUint16(zvClassMember::getTypeProperties(type).m_size);
    if (size > sizeof(m_storage))
    {
        return ZV_FAILURE;
    }
    m_type = type;
    std::memcpy(&m_storage, valueAddress, size);
    return ZV_SUCCESS;
}
