#include <Common/Base/Reflection/zvClassMemberAccessor.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

zvClassAccessor::zvClassAccessor(void* object, const zvClass* klass)
{
    ZV_ASSERT(0x6A8CBBD4, object != ZV_NULL, "object != ZV_NULL");
    ZV_ASSERT(0x72CDB4E0, klass != ZV_NULL, "klass != ZV_NULL");
    m_variant.m_object = object;
    m_variant.m_class = klass;
}

zvClassAccessor::zvClassAccessor(const zvVariant& v) : m_variant(v)
{
    ZV_ASSERT(0x6A8CBBD4, v.m_object != ZV_NULL, "v.m_object != ZV_NULL");
    ZV_ASSERT(0x72CDB4E0, v.m_class != ZV_NULL, "v.m_class != ZV_NULL");
}

zvClassMemberAccessor zvClassAccessor::member(const char* name) const
{
    return zvClassMemberAccessor(m_variant, name);
}

zvClassMemberAccessor::zvClassMemberAccessor(void* object, const zvClassMember* member)
{
    initFromMember(object, member);
}

void zvClassMemberAccessor::initFromMember(void* object, const zvClassMember* member)
{
    ZV_ASSERT(0x2A93CC79, object != ZV_NULL, "obj != ZV_NULL");
    ZV_ASSERT(0x40645D7C, member != ZV_NULL, "mem != ZV_NULL");
    m_member = member;
    m_address = (object != ZV_NULL && member != ZV_NULL) ? static_cast<char*>(object) + member->getOffset() : ZV_NULL;
}

zvClassMemberAccessor::zvClassMemberAccessor(void* object, const zvClass* klass, const char* memberName)
    : m_address(ZV_NULL), m_member(ZV_NULL)
{
    ZV_ASSERT(0x2A93CC79, object != ZV_NULL, "obj != ZV_NULL");
    ZV_ASSERT(0x6BE6F5DF, memberName != ZV_NULL, "memberName != ZV_NULL");
    if (object != ZV_NULL && klass != ZV_NULL && memberName != ZV_NULL)
    {
        m_member = klass->getMemberByName(memberName);
    }
    if (m_member != ZV_NULL)
    {
        m_address = static_cast<char*>(object) + m_member->getOffset();
    }
    else
    {
        ZV_ASSERT(0x25DD405B, false, "0");
    }
}

zvClassMemberAccessor::zvClassMemberAccessor(const zvVariant& v, const char* memberName)
    : zvClassMemberAccessor(v.m_object, v.m_class, memberName)
{
}

void* zvClassMemberAccessor::getAddress() const
{
    ZV_ASSERT(0x4463949A, isOk(), "isOk()");
    return m_address;
}

void* zvClassMemberAccessor::getMemberAddress() const
{
    ZV_ASSERT(0x4463949A, isOk(), "isOk()");
    return m_address;
}

const zvClassMember& zvClassMemberAccessor::getClassMember() const
{
    ZV_ASSERT(0x4463949A, isOk(), "isOk()");
    return *m_member;
}

void* zvClassMemberAccessor::element(int i, int size, zvUint32 id) const
{
    if (!isOk())
    {
        zvError::messageAssert(int(id), "isOk()", __FILE__, __LINE__);
    }
    // Integer arithmetic: an accessor that is not ok still answers its address rule.
    return reinterpret_cast<void*>(zvUlong(m_address) + zvUlong(zvLong(i) * size));
}

#define ZV_ACCESSOR(NAME, TYPE, ID)                                                                                    \
    TYPE& zvClassMemberAccessor::NAME(int i) const                                                                     \
    {                                                                                                                  \
        return *static_cast<TYPE*>(element(i, int(sizeof(TYPE)), ID));                                                 \
    }

ZV_ACCESSOR(asInt32, zvInt32, 0x4463949A)
ZV_ACCESSOR(asUint32, zvUint32, 0x4463949A)
ZV_ACCESSOR(asReal, zvReal, 0x2BA4DFDC)
ZV_ACCESSOR(asBool, zvBool, 0x4463949A)
ZV_ACCESSOR(asUlong, zvUlong, 0x4463949A)
ZV_ACCESSOR(asInt16, zvInt16, 0x1C46D0C2)
ZV_ACCESSOR(asPointer, void*, 0x4463949A)
ZV_ACCESSOR(asCstring, char*, 0x4463949A)
ZV_ACCESSOR(asInt64, zvInt64, 0x4463949A)
ZV_ACCESSOR(asUint64, zvUint64, 0x4463949A)
ZV_ACCESSOR(asStringPtr, const char*, 0x4463949A)
ZV_ACCESSOR(asUint16, zvUint16, 0x4463949A)
ZV_ACCESSOR(asHalf, zvInt16, 0x4463949A)
ZV_ACCESSOR(asInt8, zvInt8, 0x4463949A)
ZV_ACCESSOR(asUint8, zvUint8, 0x4463949A)
ZV_ACCESSOR(asVector4, zvClassMemberAccessor::Vector4, 0x4463949A)
ZV_ACCESSOR(asMatrix3, zvClassMemberAccessor::Matrix3, 0x4463949A)
ZV_ACCESSOR(asTransform, zvClassMemberAccessor::Transform, 0x4463949A)
ZV_ACCESSOR(asRotation, zvClassMemberAccessor::Matrix3, 0x4463949A)
ZV_ACCESSOR(asSimpleArray, zvClassMemberAccessor::SimpleArray, 0x4463949A)
ZV_ACCESSOR(asHomogeneousArray, zvClassMemberAccessor::HomogeneousArray, 0x4463949A)
ZV_ACCESSOR(asVariant, zvVariant, 0x4463949A)

#undef ZV_ACCESSOR

zvClassMemberAccessor zvClassMemberAccessor::member(const char* name) const
{
    ZV_ASSERT(0x4463949A, isOk(), "isOk()");
    ZV_ASSERT(0x4463949B, name != ZV_NULL, "name != ZV_NULL");
    const bool hasClass = m_member != ZV_NULL && m_member->hasClass();
    ZV_ASSERT(0x4463949C, hasClass, "m_member->hasClass()");
    ZV_ASSERT(0x4463949D, hasClass && name != ZV_NULL && m_member->getStructClass().getMemberByName(name) != ZV_NULL,
              "m_member->getStructClass().getMemberByName(name) != ZV_NULL");
    return zvClassMemberAccessor(m_address, hasClass ? m_member->getClass() : ZV_NULL, name);
}

zvClassAccessor zvClassMemberAccessor::object() const
{
    return zvClassAccessor(m_address, m_member != ZV_NULL ? m_member->getClass() : ZV_NULL);
}
