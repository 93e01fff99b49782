#include <Common/Base/Types/zvRefVariant.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

zvRefVariant::zvRefVariant(const zvReferencedObject* object, const zvClass* klass) : m_object(object)
{
    if (object != ZV_NULL)
    {
        object->addReference();
    }
    checkClass(object, klass);
}

zvRefVariant::zvRefVariant(const zvVariant& v)
    : zvRefVariant(static_cast<const zvReferencedObject*>(v.m_object), v.m_class)
{
}

zvRefVariant::zvRefVariant(const zvRefVariant& other) : m_object(other.m_object)
{
    if (m_object != ZV_NULL)
    {
        m_object->addReference();
    }
}

zvRefVariant& zvRefVariant::operator=(const zvRefVariant& other)
{
    if (other.m_object != ZV_NULL)
    {
        other.m_object->addReference();
    }
    if (m_object != ZV_NULL)
    {
        m_object->removeReference();
    }
    m_object = other.m_object;
    return *this;
}

zvRefVariant::~zvRefVariant()
{
    if (m_object != ZV_NULL)
    {
        m_object->removeReference();
    }
}

void zvRefVariant::set(const zvReferencedObject* object, const zvClass* klass)
{
    checkClass(object, klass);
    if (object != ZV_NULL)
    {
        object->addReference();
    }
    if (m_object != ZV_NULL)
    {
        m_object->removeReference();
    }
    m_object = object;
}

const zvClass* zvRefVariant::getClass() const
{
    if (m_object == ZV_NULL)
    {
        return ZV_NULL;
    }
    const zvVtableClassRegistry* reg = zvVtableClassRegistry::getInstancePtr();
    const zvClass* k = reg != ZV_NULL ? reg->getClassFromVirtualInstance(m_object) : ZV_NULL;
    checkClass(m_object, k);
    return k;
}

void zvRefVariant::checkClass(const zvReferencedObject* object, const zvClass* klass)
{
    if (object == ZV_NULL)
    {
        return;
    }
    const zvVtableClassRegistry* reg = zvVtableClassRegistry::getInstancePtr();
    const zvClass* realClass = reg != ZV_NULL ? reg->getClassFromVirtualInstance(object) : ZV_NULL;
    const char* givenName = (klass != ZV_NULL && klass->getName() != ZV_NULL) ? klass->getName() : "(no class)";
    ZV_ASSERT(0x204578F6, realClass != ZV_NULL,
              "realClass\nObject at 0x" << static_cast<const void*>(object) << " is not reference counted or '"
                                        << givenName
                                        << "' is not registered.\nzvRefVariant can be used with reference counted "
                                           "objects only.");
    ZV_ASSERT(0x4183E922, klass != ZV_NULL,
              "Cannot set variant with zvClass pointer ZV_NULL. Object must be ZV_NULL too.");
    if (klass != ZV_NULL && realClass != ZV_NULL)
    {
        ZV_ASSERT(0x28CC2069, klass->isSuperClass(*realClass),
                  "k->isSuperClass(*realClass)\nThe given class '"
                      << givenName << "' is different from object's class '" << realClass->getName() << "'.");
    }
}
