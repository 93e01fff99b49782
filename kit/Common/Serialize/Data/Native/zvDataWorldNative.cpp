/*
 * Presents live objects through the data world interface by pairing each object pointer with its
 * reflection class in a small view. Names are resolved through the class name registry, real
 * classes of live objects through the vtable registry as well, and newObject uses the type info
 * registry to finish what it allocates. Class views are created on demand by findClassNative,
 * cached in m_classes and deleted with the world, so no view may be used after the world is gone.
 * Replacing a registry leaves the cached class views in place, so registries belong in position
 * before the first lookup.
 */
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <cstring>

namespace
{
    // The new reference is taken before the old one is dropped, so passing the object already in
    // the slot cannot bring its count to zero in between. Either side may be null; a null next
    // just empties the slot, which is how the destructor lets the registries go.
    template <typename R> void replaceReference(const R*& slot, const R* next)
    {
        if (next)
        {
            next->addReference();
        }
        if (slot)
        {
            slot->removeReference();
        }
        slot = next;
    }

    // Tail of a report: the caller writes the opening quote and the class name first, which is why
    // the text begins with a closing quote.
    const char* const s_notRegisteredAdvice =
        "' is not registered in the zvDataWorldNative. If this is a Zentov class, make sure the class's product "
        "reflection is enabled near where zvProductFeatures is included. Otherwise, check your own class "
        "registration.";
} // namespace

zvDataWorldNative::zvDataWorldNative(bool accessSerializeIgnored)
    : m_reg(ZV_NULL), m_vtable(ZV_NULL), m_infoReg(ZV_NULL), m_accessSerializeIgnored(accessSerializeIgnored ? 1 : 0)
{
    m_contents.m_object = ZV_NULL;
    m_contents.m_class = ZV_NULL;
    zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
    ZV_ASSERT(0x1800473C, builtin != ZV_NULL, "builtin");
    // Without a built-in registry the three pointers stay null; setContents and newObject then
    // refuse and getAllClasses adds nothing.
    if (builtin)
    {
        replaceReference<zvClassNameRegistry>(m_reg, builtin->getClassNameRegistry());
        replaceReference<zvVtableClassRegistry>(m_vtable, builtin->getVtableClassRegistry());
        replaceReference<zvTypeInfoRegistry>(m_infoReg, builtin->getTypeInfoRegistry());
    }
}

zvDataWorldNative::~zvDataWorldNative()
{
    // The map holds plain pointers, so the views are deleted by hand. Each view is filed once,
    // under its record's own name, so none is deleted twice.
    for (auto it = m_classes.getIterator(); m_classes.isValid(it); it = m_classes.getNext(it))
    {
        delete m_classes.getValue(it);
    }
    m_buffer.clearAndDeallocate();
    replaceReference<zvClassNameRegistry>(m_reg, ZV_NULL);
    replaceReference<zvVtableClassRegistry>(m_vtable, ZV_NULL);
    replaceReference<zvTypeInfoRegistry>(m_infoReg, ZV_NULL);
}

void zvDataWorldNative::setClassRegistry(const zvClassNameRegistry* reg)
{
    replaceReference(m_reg, reg);
}

void zvDataWorldNative::setVtableRegistry(const zvVtableClassRegistry* reg)
{
    replaceReference(m_vtable, reg);
}

// Null is an ordinary answer here: setContents reports it, and findObject turns it into an empty
// view.
const zvClass* zvDataWorldNative::findMostDerivedClass(const void* object) const
{
    return zvVariantDataUtil::getClassOfObject(object, m_vtable, m_reg);
}

void zvDataWorldNative::setContents(void* object, const zvClass& klass)
{
    // Cleared first, so that the early return leaves an empty pair and not the previous contents.
    m_contents.m_object = ZV_NULL;
    m_contents.m_class = ZV_NULL;
    if (!(m_vtable && m_reg))
    {
        ZV_ASSERT(0x1800473D, false, "m_vtable && m_reg");
        return;
    }
    m_contents.m_object = object;
    // The caller's record is used for its name; the contents get a record known to this world's
    // registry.
    const zvClass* registeredClass = m_reg->getClassByName(klass.getName());
    if (!registeredClass)
    {
        ZV_ASSERT(0x1800473B, false,
                  "registeredClass\nCannot set contents with object at 0x" << object << ". Class '" << klass.getName()
                                                                           << s_notRegisteredAdvice);
    }
    else if (klass.hasVtable())
    {
        // With a vtable the object's real class can be found, so an object passed as a base class
        // is shown as what it is: for klass A and an object of B derived from A, m_class becomes
        // B. Without a vtable the registered class is used as it stands.
        const zvClass* mostDerived = findMostDerivedClass(object);
        if (!mostDerived)
        {
            ZV_ASSERT(0x2E386252, false,
                      "mostDerived\nCannot find class for object at 0x"
                          << object
                          << ". One possible mistake is passing a pointer to a pointer, instead of a pointer.");
        }
        else if (!registeredClass->isSuperClass(*mostDerived))
        {
            ZV_ASSERT(0x56DB8A19, false,
                      "registeredClass->isSuperClass(*mostDerived)\nMismatch between object and specified class type: "
                          << klass.getName() << " isn't a parent of " << mostDerived->getName() << ".");
        }
        else
        {
            m_contents.m_class = mostDerived;
        }
    }
    else
    {
        m_contents.m_class = registeredClass;
    }
    // Each failed branch above arrives here with a null class. The further report is limited to
    // registered classes, because an unregistered one has already been reported.
    if (!m_contents.m_class)
    {
        if (registeredClass)
        {
            ZV_ASSERT(0x1800473B, false,
                      "m_contents.m_class\nCannot set contents with object at 0x"
                          << object << ". Class '" << klass.getName() << s_notRegisteredAdvice);
        }
        // Half-set contents would hand writers an object they cannot walk.
        m_contents.m_object = ZV_NULL;
    }
}

zvDataObjectNative* zvDataWorldNative::wrapObject(void* object, const zvClass* klass)
{
    ZV_ASSERT(0x1800473E, object != ZV_NULL, "object");
    zvVariant v = {object, klass};
    if (klass)
    {
        if (const zvDataClassNative* view = findClassNative(klass->getName()))
        {
            v.m_class = view->m_class;
        }
        else
        {
            // findClassNative gives null both for an unknown name and for a view it could not make
            // or file. Asking the registry again tells the two apart for the report.
            if (m_reg != ZV_NULL && m_reg->getClassByName(klass->getName()) != ZV_NULL)
            {
                ZV_WARN(0x18004746, "Ignore object at " << object << ". Out of memory making the view of class '"
                                                        << klass->getName() << "'.");
            }
            else
            {
                ZV_WARN(0x1800473A, "Ignore object at " << object << ". Class '" << klass->getName()
                                                          << "' is not registered in the provided zvDataWorldNative.");
            }
            v.m_object = ZV_NULL;
            v.m_class = ZV_NULL;
        }
    }
    // The pair is all or nothing: an object without a class, or a class without an object, becomes
    // empty. A null klass skips the lookup and ends here.
    if (!v.m_object || !v.m_class)
    {
        v.m_object = ZV_NULL;
        v.m_class = ZV_NULL;
    }
    return new zvDataObjectNative(v, this, false);
}

zvDataClassImpl* zvDataWorldNative::newClass(const zvDataClass::Cinfo&)
{
    // Classes of this world exist as reflection records, so none can be built from a description.
    // The null comes without a report.
    return ZV_NULL;
}

zvDataObjectImpl* zvDataWorldNative::newObject(const zvDataClass& cls, bool)
{
    if (!m_reg || cls.isNull())
    {
        ZV_ASSERT(0x1800473F, false, "m_reg");
        return ZV_NULL;
    }
    const zvClass* k = m_reg->getClassByName(cls.getName());
    if (!k || k->getObjectSize() <= 0)
    {
        ZV_ASSERT(0x18004740, false, "k");
        return ZV_NULL;
    }
    void* object = zvMemoryRouter::getInstance().heap().allocateBlock(k->getObjectSize());
    zvVariantDataUtil::initObject(*k, object);
    // Finishing works on an initialised object, so it has to follow initObject. Without a type
    // info registry the object stays as initObject left it.
    if (m_infoReg)
    {
        zvVariantDataUtil::finishObject(*m_infoReg, *k, object);
    }
    return wrapObject(object, k);
}

zvDataArrayImpl* zvDataWorldNative::newArray(zvDataObject&, zvDataObject::MemberHandle, const zvDataClass::MemberInfo&)
{
    // Arrays here are views over memory inside a live object, so a free-standing one is refused.
    ZV_ASSERT(0x18004741, false, "0");
    return ZV_NULL;
}

zvDataObject zvDataWorldNative::getContents() const
{
    return zvDataObject(new zvDataObjectNative(m_contents, const_cast<zvDataWorldNative*>(this), false));
}

// Appends to classesOut without clearing it, and as a side effect fills the view cache with the
// classes it lists.
void zvDataWorldNative::getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const
{
    if (!m_reg)
    {
        return;
    }
    zvArray<const zvClass*> classes;
    m_reg->getClasses(classes);
    for (int i = 0; i < classes.getSize(); i++)
    {
        if (classes[i]->getFlags() & zvClass::FLAGS_NOT_SERIALIZABLE)
        {
            continue;
        }
        zvDataClassImpl* c = findClass(classes[i]->getName());
        ZV_ASSERT(0x18004742, c != ZV_NULL, "c");
        if (c)
        {
            classesOut.pushBack(c);
        }
    }
}

// Tries the cache with the given name, then the registry, then the cache again with the record's
// own name. If record B is also registered as A, a request for A misses the cache, resolves to B
// and finds or files the view under B; later requests for A take the same path.
zvDataClassNative* zvDataWorldNative::findClassNative(const char* name) const
{
    if (!name)
    {
        return ZV_NULL;
    }
    if (zvDataClassNative* cached = m_classes.getWithDefault(name, ZV_NULL))
    {
        return cached;
    }
    const zvClass* k = m_reg ? m_reg->getClassByName(name) : ZV_NULL;
    if (!k)
    {
        ZV_ASSERT(0xF0DF3423, false, "Cannot find class with name: " << name);
        return ZV_NULL;
    }
    if (zvDataClassNative* cached = m_classes.getWithDefault(k->getName(), ZV_NULL))
    {
        // Registered under another name than its own: still one view per record.
        return cached;
    }
    zvDataClassNative* view = new zvDataClassNative(k, const_cast<zvDataWorldNative*>(this));
    // Keyed by the record's own name, which outlives any text a caller looks up with. A view the map
    // refused to keep would be owned by nobody.
    if (view != ZV_NULL && m_classes.insert(k->getName(), view) != ZV_SUCCESS)
    {
        delete view;
        view = ZV_NULL;
    }
    return view;
}

zvDataClassImpl* zvDataWorldNative::findClass(const char* name) const
{
    return findClassNative(name);
}

// A handle carries the object in its first word and the class record in the second. With only the
// object given, the class is worked out from the object itself.
zvDataObject zvDataWorldNative::findObject(const zvDataObject::Handle& handle) const
{
    zvVariant v = {handle.p0, static_cast<const zvClass*>(handle.p1)};
    if (v.m_object && !v.m_class)
    {
        v.m_class = findMostDerivedClass(v.m_object);
    }
    zvDataWorldNative* self = const_cast<zvDataWorldNative*>(this);
    // Answered here because wrapObject would raise its assertion for a null object; an empty
    // handle is not an error.
    if (!v.m_object || !v.m_class)
    {
        const zvVariant none = {ZV_NULL, ZV_NULL};
        return zvDataObject(new zvDataObjectNative(none, self, false));
    }
    return zvDataObject(self->wrapObject(v.m_object, v.m_class));
}

// fillMemberInfo takes its final type from this virtual method, so an override changes how members
// are described.
zvTypeManager::Type* zvDataWorldNative::getTypeFromMemberType(zvClassMember::Type type, zvClassMember::Type subType,
                                                              const zvClass* klass, int fixedArrayCount)
{
    return zvDataObjectUtil::getTypeFromMemberClass(m_typeManager, type, subType, klass, fixedArrayCount);
}

void zvDataWorldNative::fillMemberInfo(const zvClassMember& member, zvDataClass::MemberInfo& infoOut)
{
    infoOut.m_name = member.getName();
    if ((member.getFlags() & zvClassMember::SERIALIZE_IGNORED) && !m_accessSerializeIgnored)
    {
        // Void means hidden, unlike the null type set further down, which means that the member
        // could not be described.
        infoOut.m_type = m_typeManager.getTerminalType(zvTypeManager::SUB_TYPE_VOID);
        return;
    }
    const zvClass* cls = member.getClass();
    if (cls)
    {
        // The attribute names another class to show in place of the declared one. If that name
        // cannot be resolved, cls is null and the type is built without a class.
        if (const zvVariant* attr = member.getAttribute("zv.DataObjectType"))
        {
            const zvDataObjectTypeAttribute* a = static_cast<const zvDataObjectTypeAttribute*>(attr->m_object);
            cls = (a && m_reg) ? m_reg->getClassByName(a->m_typeName) : ZV_NULL;
            ZV_ASSERT(0x18004743, cls != ZV_NULL, "cls");
        }
        else if (std::strcmp(cls->getName(), "zvpMaxSizeMotion") == 0)
        {
            // The storage class of a body's motion; files describe it as the base motion.
            cls = m_reg ? m_reg->getClassByName("zvpMotion") : ZV_NULL;
            ZV_ASSERT(0x18004744, cls != ZV_NULL, "cls");
        }
        // findClass also gives null for a member class that is not registered, which takes the
        // same way out.
        if (cls && findClass(cls->getName()) == ZV_NULL)
        {
            // The class's view was refused by the heap: the member cannot be described.
            infoOut.m_type = ZV_NULL;
            return;
        }
    }
    infoOut.m_type = getTypeFromMemberType(member.getType(), member.getSubType(), cls, member.getCstyleArraySize());
}
