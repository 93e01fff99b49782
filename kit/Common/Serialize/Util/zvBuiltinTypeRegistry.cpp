/*
 * Puts classes and type infos into the process-wide name, type-info and vtable registries, one at
 * a time through addType() or all the static ones through init(). The three registries must exist
 * first: create() gives up without them, and the constructor fills them straight away. The object
 * keeps no pointers to them, so its getters follow a replacement made by reinitialize(), while
 * pointers fetched earlier do not.
 */
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Ties the creation function to the slot that holds the instance; registerSingleton() is what
    // puts the node on the list.
    zvSingletonInitNode s_builtinNode("zvBuiltinTypeRegistry", zvBuiltinTypeRegistry::create,
                                      reinterpret_cast<void**>(&zvSingleton<zvBuiltinTypeRegistry>::s_instance));
} // namespace

void zvBuiltinTypeRegistry::addType(const zvTypeInfo* info, const zvClass* klass)
{
    const bool ok = info != ZV_NULL && klass != ZV_NULL && info->getTypeName() != ZV_NULL &&
                    klass->getName() != ZV_NULL && std::strcmp(info->getTypeName(), klass->getName()) == 0;
    ZV_ASSERT(0x3BCD08A0, ok, "info && klass && zvString::strCmp(info->getTypeName(), klass->getName()) == 0");
    // The assert reports a bad pair, but null pointers still have to be stopped here because both
    // are used below.
    if (info == ZV_NULL || klass == ZV_NULL)
    {
        return;
    }
    // Each registry is looked up on its own, so a missing one is skipped and the others still get
    // the class.
    if (zvDefaultClassNameRegistry* names = zvDefaultClassNameRegistry::getInstancePtr())
    {
        names->registerClass(klass);
    }
    if (zvTypeInfoRegistry* infos = zvTypeInfoRegistry::getInstancePtr())
    {
        infos->registerTypeInfo(info);
    }
    zvVtableClassRegistry* vtables = zvVtableClassRegistry::getInstancePtr();
    // A class that counts no interfaces gets no vtable entry from this call.
    if (vtables != ZV_NULL && klass->getNumInterfaces() > 0)
    {
        vtables->registerVtable(info->getVtable(), klass);
    }
}

zvReferencedObject* zvBuiltinTypeRegistry::create()
{
    if (zvDefaultClassNameRegistry::getInstancePtr() == ZV_NULL || zvTypeInfoRegistry::getInstancePtr() == ZV_NULL ||
        zvVtableClassRegistry::getInstancePtr() == ZV_NULL)
    {
        return ZV_NULL;
    }
    // The memory comes raw from the allocator, sized for the derived class, and the object is
    // built in place; a refused allocation returns null and runs no constructor.
    void* p = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvDefaultBuiltinTypeRegistry)),
                                                          "zvDefaultBuiltinTypeRegistry::getTypeIdentifier");
    return p != ZV_NULL ? new (p) zvDefaultBuiltinTypeRegistry() : ZV_NULL;
}

void zvBuiltinTypeRegistry::registerSingleton()
{
    s_builtinNode.link();
}

zvDefaultBuiltinTypeRegistry::zvDefaultBuiltinTypeRegistry()
{
    // init() is static, so calling it during construction involves no virtual dispatch.
    init();
}

zvTypeInfoRegistry* zvDefaultBuiltinTypeRegistry::getTypeInfoRegistry()
{
    return zvTypeInfoRegistry::getInstancePtr();
}

zvDynamicClassNameRegistry* zvDefaultBuiltinTypeRegistry::getClassNameRegistry()
{
    return zvDefaultClassNameRegistry::getInstancePtr();
}

zvVtableClassRegistry* zvDefaultBuiltinTypeRegistry::getVtableClassRegistry()
{
    return zvVtableClassRegistry::getInstancePtr();
}

// All three singletons are replaced before init() runs, because init() fills whichever instances
// are current at that moment. Only the static lists are read again, so a class known solely
// through addType() has to be added anew.
void zvDefaultBuiltinTypeRegistry::reinitialize()
{
    zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
    zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
    zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
    init();
}

void zvDefaultBuiltinTypeRegistry::init()
{
    zvStaticRegistration::fillRegistries(zvDefaultClassNameRegistry::getInstancePtr(),
                                         zvTypeInfoRegistry::getInstancePtr(), zvVtableClassRegistry::getInstancePtr());
}
