/*
 * Keeps a list of named, reference-counted objects and finds them by name or by type. Each entry
 * records its class name when set, and prefers the object's run-time class when asked for its
 * type. Both searches share one helper that can resume after an earlier result, so a caller can
 * walk all matches. A predicate that recognises the container by class name is registered at
 * start-up.
 */
#include <Common/Serialize/Resource/zvRootLevelContainer.h>

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>

#include <cstring>

zvRootLevelContainer::NamedVariant::NamedVariant(const char* name, void* object, const zvClass* klass)
{
    set(name, object, klass);
}

zvRootLevelContainer::NamedVariant::NamedVariant(const char* name, const zvRefVariant& v)
{
    set(name, v);
}

zvRootLevelContainer::NamedVariant::~NamedVariant()
{
    // Runs before the members are destroyed, so m_variant still holds its object during the call.
    zvResourceForgetUncounted(m_variant);
}

void zvRootLevelContainer::NamedVariant::set(const char* name, void* object, const zvClass* klass)
{
    m_name = name;
    // The cast from void* adjusts nothing, so object must already be the address of its
    // zvReferencedObject part.
    m_variant.set(static_cast<const zvReferencedObject*>(object), klass);
    // The class is read back from the variant instead of taken from klass, so the stored name
    // matches what the variant really holds.
    const zvClass* registered = m_variant.getClass();
    m_className = registered != ZV_NULL ? registered->getName() : ZV_NULL;
}

void zvRootLevelContainer::NamedVariant::set(const char* name, const zvRefVariant& v)
{
    set(name, const_cast<zvReferencedObject*>(v.getObject()), v.getClass());
}

// Asks the vtable registry first, so an object stored under a base class is reported by its own
// class if that is registered. The name stored by set serves when there is no object, no registry
// or no match.
const char* zvRootLevelContainer::NamedVariant::getTypeName() const
{
    const zvVtableClassRegistry* reg = zvVtableClassRegistry::getInstancePtr();
    const zvReferencedObject* object = m_variant.getObject();
    const zvClass* registered =
        (object != ZV_NULL && reg != ZV_NULL) ? reg->getClassFromVirtualInstance(object) : ZV_NULL;
    return registered != ZV_NULL ? registered->getName() : m_className.cString();
}

zvRootLevelContainer::~zvRootLevelContainer()
{
    // Removes entries one by one from the end, so the last added is destroyed first.
    while (m_namedVariants.getSize() > 0)
    {
        m_namedVariants.popBack();
    }
    m_namedVariants.clearAndDeallocate();
}

namespace
{
    // A null text matches nothing, not even another null, so unnamed entries are never found.
    bool equalTexts(const char* a, const char* b)
    {
        return a != ZV_NULL && b != ZV_NULL && std::strcmp(a, b) == 0;
    }

    /// The object of the first entry after previous's entry (null: from the
    /// start) whose key(entry) is text; null when none or when previous is not held.
    template <typename KEY>
    void* findAfter(const zvArray<zvRootLevelContainer::NamedVariant>& entries, const void* previous, const char* text,
                    KEY key)
    {
        int i = 0;
        if (previous != ZV_NULL)
        {
            while (i < entries.getSize() && entries[i].getObject() != previous)
            {
                ++i;
            }
            // Steps past previous itself. For entries of types X, Y, X, passing the first object
            // starts at index 1 and finds index 2. If previous is not held, i ends beyond the size
            // and the search loop does not run.
            ++i;
        }
        for (; i < entries.getSize(); ++i)
        {
            if (equalTexts(key(entries[i]), text))
            {
                return entries[i].getObject();
            }
        }
        return ZV_NULL;
    }
} // namespace

// Type names are compared exactly, so asking for a base class does not find objects of derived
// classes. Pass each result back as previous to get the next one.
void* zvRootLevelContainer::findObjectByType(const char* typeName, const void* previous) const
{
    ZV_ASSERT(0x07649EF4, typeName != ZV_NULL, "typeName");
    return findAfter(m_namedVariants, previous, typeName, [](const NamedVariant& v) { return v.getTypeName(); });
}

void* zvRootLevelContainer::findObjectByName(const char* objectName, const void* previous) const
{
    ZV_ASSERT(0x07649EF5, objectName != ZV_NULL, "objectName");
    return findAfter(m_namedVariants, previous, objectName, [](const NamedVariant& v) { return v.getName(); });
}

bool isRootLevelContainerPredicate(const void*, const zvClass& klass)
{
    // An exact name test: a class derived from the container does not satisfy it.
    return equalTexts(klass.getName(), "zvRootLevelContainer");
}

namespace
{
    // Constant-initialised, so the record is ready before any start-up code runs, whatever the
    // order of registration.
    constinit zvContentPredicate s_rootLevelContainerPredicate;
} // namespace

ZV_REGISTRATION_UNIT(zvRootLevelContainerPredicate, 100)
{
    // Refilling a linked record does not link it again, so a repeated start-up adds nothing.
    s_rootLevelContainerPredicate.registerPredicate(zvContentPredicate::HAS_ROOT_LEVEL_CONTAINER,
                                                    "hasRootLevelContainer", isRootLevelContainerPredicate);
}
