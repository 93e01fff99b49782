#include <Common/Serialize/Data/zvDataObject.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

// Reference counts

void* zvDataRefCounted::operator new(std::size_t nbytes) noexcept
{
    return zvMemoryAllocator::allocateClassObject(int(nbytes), int(nbytes), getTypeIdentifier());
}

void zvDataRefCounted::operator delete(void* p, std::size_t nbytes)
{
    zvMemoryAllocator::freeClassObject(p, int(nbytes), int(nbytes));
}

zvDataRefCounted::~zvDataRefCounted()
{
    ZV_ASSERT(0x2B7C1E01, (m_count & ~1) == 0, "(m_count&~1)==0");
}

void zvDataRefCounted::removeLastReference() const
{
    if (m_count <= 0)
    {
        // A second release would destroy the implementation twice.
        ZV_ASSERT(0x2B7C1E03, false, "m_count > 0");
        return;
    }
    if (--m_count == 0)
    {
        ZV_ASSERT(0x2B7C1E04, (m_memSizeAndExternalCount & 0xFFFF) == 0, "(m_memSizeAndExternalCount & 0xFFFF) == 0");
        zvDataRefCounted* self = const_cast<zvDataRefCounted*>(this);
        const zvUint32 size = m_memSizeAndExternalCount >> 16;
        if (size == 0xFFFFu)
        {
            delete self;
        }
        else
        {
            self->~zvDataRefCounted();
            zvMemoryRouter::getInstance().heap().freeBlock(self, int(size));
        }
    }
}

void zvDataRefCounted::addExternalReference() const
{
    m_memSizeAndExternalCount = (m_memSizeAndExternalCount & 0xFFFF0000u) | ((m_memSizeAndExternalCount + 1) & 0xFFFFu);
    addReference();
}

void zvDataRefCounted::removeExternalReference() const
{
    if (!(int(m_memSizeAndExternalCount & 0xFFFF) > 0))
    {
        ZV_ASSERT(0x2B7C1E05, false, "int(m_memSizeAndExternalCount & 0xFFFF) > 0");
        return;
    }
    m_memSizeAndExternalCount--;
    removeReference();
}

// Object handles

// A Value of a member the class lacks (a damaged or hostile file) reads as 0
// or null and writes nothing once the assertion has been reported.
#define ZV_CHECK_VALUE_IMPL(...)                                                                                       \
    if (!m_impl)                                                                                                       \
    {                                                                                                                  \
        ZV_ASSERT(0x2B7C1E10, m_impl != ZV_NULL, "m_impl != ZV_NULL");                                                 \
        return __VA_ARGS__;                                                                                            \
    }

zvTypeManager::Type* zvDataObject::Value::getType() const
{
    ZV_CHECK_VALUE_IMPL(ZV_NULL)
    zvDataClass::MemberInfo info;
    m_impl->getMemberInfo(m_handle, info);
    return info.m_type;
}

bool zvDataObject::Value::isSet() const
{
    ZV_CHECK_VALUE_IMPL(false)
    return m_impl->isSet(m_handle);
}

zvDataArray zvDataObject::Value::asArray() const
{
    ZV_CHECK_VALUE_IMPL(zvDataArray());
    return zvDataArray(m_impl->asArray(m_handle));
}

const char* zvDataObject::Value::asString() const
{
    ZV_CHECK_VALUE_IMPL(ZV_NULL)
    return m_impl->asString(m_handle);
}

zvInt64 zvDataObject::Value::asInt() const
{
    ZV_CHECK_VALUE_IMPL(0)
    return m_impl->asInt(m_handle);
}

zvDataObject zvDataObject::Value::asObject() const
{
    ZV_CHECK_VALUE_IMPL(zvDataObject());
    return zvDataObject(m_impl->asObject(m_handle));
}

const zvReal* zvDataObject::Value::asVec(int n) const
{
    ZV_CHECK_VALUE_IMPL(ZV_NULL)
    return m_impl->asVec(m_handle, n);
}

const zvReal* zvDataObject::Value::asVec4() const
{
    return asVec(4);
}
const zvReal* zvDataObject::Value::asVec12() const
{
    return asVec(12);
}
const zvReal* zvDataObject::Value::asVec16() const
{
    return asVec(16);
}

zvReal zvDataObject::Value::asReal() const
{
    ZV_CHECK_VALUE_IMPL(0.0f)
    return m_impl->asReal(m_handle);
}

void zvDataObject::Value::setInt64(zvInt64 v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setInt64(m_handle, v);
}

void zvDataObject::Value::setByte(zvUint8 v) const
{
    setInt64(zvInt64(v));
}

void zvDataObject::Value::setInt(zvInt32 v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setInt(m_handle, v);
}

void zvDataObject::Value::setVec(const zvReal* v, int n) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setVec(m_handle, v, n);
}

void zvDataObject::Value::setHalf(zvHalf v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setHalf(m_handle, v);
}

void zvDataObject::Value::setReal(zvReal v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setReal(m_handle, v);
}

void zvDataObject::Value::setString(const char* s) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setString(m_handle, s);
}

void zvDataObject::Value::setArray(const zvDataArray& a) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setArray(m_handle, a.m_impl);
}

void zvDataObject::Value::setObject(const zvDataObject& o) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setObject(m_handle, o.m_impl);
}

void zvDataObject::Value::assign(const Value& other) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->assign(m_handle, other);
}

zvDataObject::Handle zvDataObject::getHandle() const
{
    if (!m_impl)
    {
        Handle h = {ZV_NULL, ZV_NULL};
        return h;
    }
    return m_impl->getHandle();
}

zvDataClass zvDataObject::getClass() const
{
    return zvDataClass(const_cast<zvDataClassImpl*>(m_impl->getClass()));
}

zvDataObject::Value zvDataObject::operator[](const char* name) const
{
    // A null object (a stored null pointer) has no members: the Value's
    // accessors report and answer 0.
    return m_impl ? m_impl->accessByName(name) : Value();
}
bool zvDataObject::hasMember(const char* name) const
{
    return m_impl && m_impl->hasMember(name);
}
zvDataObject::Iterator zvDataObject::getMemberIterator() const
{
    return m_impl->getMemberIterator();
}
bool zvDataObject::isValid(Iterator it) const
{
    return m_impl->isValid(it);
}
zvDataObject::Iterator zvDataObject::getNextMember(Iterator it) const
{
    return m_impl->getNextMember(it);
}
const char* zvDataObject::getMemberName(Iterator it) const
{
    return m_impl->getMemberName(it);
}
zvDataObject::Value zvDataObject::getMemberValue(Iterator it) const
{
    return m_impl->getMemberValue(it);
}
bool zvDataObject::isCreatedImplicitly() const
{
    return m_impl->isCreatedImplicitly();
}
void zvDataObject::removeMember(const char* name) const
{
    m_impl->removeMember(name);
}

// Class handles

zvDataWorld* zvDataClass::getWorld() const
{
    return m_impl->getWorld();
}
const char* zvDataClass::getName() const
{
    return m_impl->getName();
}
int zvDataClass::getVersion() const
{
    return m_impl->getVersion();
}
zvDataClass zvDataClass::getParent() const
{
    return zvDataClass(const_cast<zvDataClassImpl*>(m_impl->getParent()));
}
bool zvDataClass::isSuperClass(const zvDataClass& other) const
{
    return m_impl->isSuperClass(other.m_impl);
}
int zvDataClass::getNumDeclaredMembers() const
{
    return m_impl->getNumDeclaredMembers();
}

void zvDataClass::getDeclaredMemberInfo(int index, MemberInfo& infoOut) const
{
    m_impl->getDeclaredMemberInfo(index, infoOut);
}

int zvDataClass::getDeclaredMemberIndexByName(const char* name) const
{
    return m_impl->getDeclaredMemberIndexByName(name);
}

int zvDataClass::getNumMembers() const
{
    return m_impl->getNumMembers();
}
void zvDataClass::getMemberInfo(int index, MemberInfo& infoOut) const
{
    m_impl->getMemberInfo(index, infoOut);
}
int zvDataClass::getMemberIndexByName(const char* name) const
{
    return m_impl->getMemberIndexByName(name);
}
void zvDataClass::getAllMemberInfo(zvArrayBase<MemberInfo>& infoOut) const
{
    m_impl->getAllMemberInfo(infoOut);
}

void zvDataClass::getAllDeclaredMemberInfo(zvArrayBase<MemberInfo>& infoOut) const
{
    const int n = getNumDeclaredMembers();
    if (infoOut.getSize() != n)
    {
        ZV_ASSERT(0x2B7C1E20, false, "Resize the array before calling");
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        m_impl->getDeclaredMemberInfo(i, infoOut[i]);
    }
}

zvResult zvDataClass::getCinfo(Cinfo& cinfo) const
{
    cinfo.name = getName();
    cinfo.version = getVersion();
    const zvDataClassImpl* parent = m_impl->getParent();
    cinfo.parent = parent ? parent->getName() : ZV_NULL;
    const int n = getNumDeclaredMembers();
    cinfo.members.setSize(n);
    if (cinfo.members.getSize() != n)
    {
        cinfo.members.clear();
        return ZV_FAILURE;
    }
    for (int i = 0; i < n; ++i)
    {
        MemberInfo info;
        m_impl->getDeclaredMemberInfo(i, info);
        cinfo.members[i].name = info.m_name;
        cinfo.members[i].type = info.m_type;
        cinfo.members[i].valuePtr = ZV_NULL;
    }
    return ZV_SUCCESS;
}

// Array handles

zvTypeManager::Type* zvDataArray::getType() const
{
    return m_impl->getType();
}
void zvDataArray::clear() const
{
    m_impl->clear();
}
void zvDataArray::reserve(int n) const
{
    m_impl->reserve(n);
}
void zvDataArray::setSize(int n) const
{
    if (!m_impl || n < 0)
    {
        ZV_ASSERT(0x2B7C1E11, m_impl && n >= 0, "m_impl != ZV_NULL && n >= 0");
        return;
    }
    m_impl->setSize(n);
}
int zvDataArray::getSize() const
{
    return m_impl ? m_impl->getSize() : 0;
}
zvDataClass zvDataArray::getClass() const
{
    return zvDataClass(const_cast<zvDataClassImpl*>(m_impl->getClass()));
}
zvDataWorld* zvDataArray::getWorld() const
{
    return m_impl->getWorld();
}
zvResult zvDataArray::asStridedBasicArray(zvStridedBasicArray& out) const
{
    return m_impl->asStridedBasicArray(out);
}
int zvDataArray::getStoredIntegerSize() const
{
    return m_impl->getStoredIntegerSize();
}
zvDataArray zvDataArray::getMemberColumn(const char* memberName) const
{
    return zvDataArray(m_impl->getMemberColumn(memberName));
}

const zvReal* zvDataArray::Value::asVec() const
{
    ZV_CHECK_VALUE_IMPL(ZV_NULL)
    return m_impl->asVec(m_index);
}
void zvDataArray::Value::setVec(const zvReal* v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setVec(m_index, v);
}
const char* zvDataArray::Value::asString() const
{
    ZV_CHECK_VALUE_IMPL(ZV_NULL)
    return m_impl->asString(m_index);
}
void zvDataArray::Value::setString(const char* s) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setString(m_index, s);
}
zvReal zvDataArray::Value::asReal() const
{
    ZV_CHECK_VALUE_IMPL(0.0f)
    return m_impl->asReal(m_index);
}
void zvDataArray::Value::setReal(zvReal v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setReal(m_index, v);
}
zvInt32 zvDataArray::Value::asInt() const
{
    ZV_CHECK_VALUE_IMPL(0)
    return m_impl->asInt(m_index);
}
void zvDataArray::Value::setInt(zvInt32 v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setInt(m_index, v);
}
zvInt64 zvDataArray::Value::asInt64() const
{
    ZV_CHECK_VALUE_IMPL(0)
    return m_impl->asInt64(m_index);
}
void zvDataArray::Value::setInt64(zvInt64 v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setInt64(m_index, v);
}
zvDataObject zvDataArray::Value::asObject() const
{
    ZV_CHECK_VALUE_IMPL(zvDataObject())
    return zvDataObject(m_impl->asObject(m_index));
}
void zvDataArray::Value::setObject(const zvDataObject& o) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setObject(m_index, o.m_impl);
}
zvDataArray zvDataArray::Value::asArray() const
{
    ZV_CHECK_VALUE_IMPL(zvDataArray())
    return zvDataArray(m_impl->asArray(m_index));
}
void zvDataArray::Value::setArray(const zvDataArray& a) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setArray(m_index, a.m_impl);
}
zvHalf zvDataArray::Value::asHalf() const
{
    ZV_CHECK_VALUE_IMPL(zvHalf())
    return m_impl->asHalf(m_index);
}
void zvDataArray::Value::setHalf(zvHalf v) const
{
    ZV_CHECK_VALUE_IMPL()
    m_impl->setHalf(m_index, v);
}

#undef ZV_CHECK_VALUE_IMPL

// Object implementation

void zvDataObjectImpl::assignFromValue(zvDataObjectImpl* obj, MemberHandle h, const zvDataObject::Value& value)
{
    const zvTypeManager::Type* type = value.getType();
    if (!type)
    {
        return;
    }
    switch (type->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
        obj->setInt(h, zvInt32(value.asInt()));
        break;
    case zvTypeManager::SUB_TYPE_REAL:
        obj->setReal(h, value.asReal());
        break;
    case zvTypeManager::SUB_TYPE_CSTRING:
        obj->setString(h, value.asString());
        break;
    case zvTypeManager::SUB_TYPE_CLASS:
    case zvTypeManager::SUB_TYPE_POINTER:
    {
        const zvDataObject held = value.asObject();
        obj->setObject(h, held.m_impl);
        break;
    }
    case zvTypeManager::SUB_TYPE_TUPLE:
        if (type->getParent()->isReal())
        {
            obj->setVec(h, value.asVec(type->getTupleSize()), type->getTupleSize());
        }
        break;
    default:
        break;
    }
}

// Array implementation defaults

#define ZV_DATA_ARRAY_UNSUPPORTED() ZV_ASSERT(0x2B7C1E30, false, "0")

int zvDataArrayImpl::getStoredIntegerSize() const
{
    ZV_ASSERT(0x2B7C1E31, false, "internal error, should not be reached");
    return 0;
}

zvDataArrayImpl* zvDataArrayImpl::getMemberColumn(const char*)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return ZV_NULL;
}

const zvReal* zvDataArrayImpl::asVec(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return ZV_NULL;
}

void zvDataArrayImpl::setVec(int, const zvReal*)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

const char* zvDataArrayImpl::asString(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return ZV_NULL;
}

void zvDataArrayImpl::setString(int, const char*)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvReal zvDataArrayImpl::asReal(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return 0.0f;
}

void zvDataArrayImpl::setReal(int, zvReal)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvInt32 zvDataArrayImpl::asInt(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return 0;
}

void zvDataArrayImpl::setInt(int, zvInt32)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvInt64 zvDataArrayImpl::asInt64(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return 0;
}

void zvDataArrayImpl::setInt64(int, zvInt64)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvDataObjectImpl* zvDataArrayImpl::asObject(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return ZV_NULL;
}

void zvDataArrayImpl::setObject(int, zvDataObjectImpl*)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvDataArrayImpl* zvDataArrayImpl::asArray(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    return ZV_NULL;
}

void zvDataArrayImpl::setArray(int, zvDataArrayImpl*)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

zvHalf zvDataArrayImpl::asHalf(int) const
{
    ZV_DATA_ARRAY_UNSUPPORTED();
    zvHalf h;
    h.setBits(0);
    return h;
}

void zvDataArrayImpl::setHalf(int, zvHalf)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvHalf*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvReal*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvUint64*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvInt64*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvUint32*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvInt32*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvUint16*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvInt16*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvUint8*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const zvInt8*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const char*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}
void zvDataArrayImpl::setAll(const bool*, int)
{
    ZV_DATA_ARRAY_UNSUPPORTED();
}

#undef ZV_DATA_ARRAY_UNSUPPORTED

void zvDataArrayImpl::setFromValue(int i, const zvDataObject::Value& value)
{
    const zvTypeManager::Type* type = getType();
    switch (type->getSubType())
    {
    case zvTypeManager::SUB_TYPE_TUPLE:
        if (type->getParent()->isReal())
        {
            setVec(i, value.asVec(type->getTupleSize()));
        }
        else
        {
            const zvDataArray src = value.asArray();
            const zvDataArray dst(asArray(i));
            const int srcSize = src.isNull() ? -1 : src.getSize();
            const int dstSize = dst.isNull() ? -1 : dst.getSize();
            ZV_ASSERT(0x2B7C1E40, srcSize == dstSize,
                      "val.asArray().getSize() == zvDataArray(asArray(index)).getSize()");
            setArray(i, src.m_impl);
        }
        break;
    case zvTypeManager::SUB_TYPE_REAL:
        setReal(i, value.asReal());
        break;
    case zvTypeManager::SUB_TYPE_CSTRING:
        setString(i, value.asString());
        break;
    case zvTypeManager::SUB_TYPE_CLASS:
    case zvTypeManager::SUB_TYPE_POINTER:
    {
        const zvDataObject held = value.asObject();
        setObject(i, held.m_impl);
        break;
    }
    case zvTypeManager::SUB_TYPE_ARRAY:
    {
        const zvDataArray held = value.asArray();
        setArray(i, held.m_impl);
        break;
    }
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
        setInt(i, zvInt32(value.asInt()));
        break;
    default:
        ZV_ASSERT(0x2B7C1E41, false, "0");
        break;
    }
}

bool isReferencedObjectClass(const zvClass& cls)
{
    if (!cls.hasVtable())
    {
        return false;
    }
    for (const zvClass* c = &cls; c; c = c->getParent())
    {
        if (c == &zvReferencedObjectClass)
        {
            return true;
        }
    }
    return false;
}
