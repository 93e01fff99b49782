/*
 * Keeps the module's static class and type-info lists, copies them into the run-time registries on
 * request, and runs a chain of exit hooks at process end. setStaticLists() has to come before the
 * fill functions, which skip whatever has not been installed. Exit hooks are linked through their
 * own records, which the caller owns and must keep alive until the hooks have run.
 */
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
    zvStaticRegistration::ExitHook* s_exitHooks = ZV_NULL;
    bool s_exitHandlerInstalled = false;
    bool s_exitTrace = false;

    const zvClass* const* s_classList = ZV_NULL;
    const zvTypeInfo* const* s_typeInfoList = ZV_NULL;
    zvStaticClassNameRegistry* s_staticClassNames = ZV_NULL;
    // Raw storage, so no constructor or destructor of the registry runs by itself;
    // setStaticLists() builds the object here without an allocator.
    alignas(zvStaticClassNameRegistry) unsigned char s_staticClassNamesStorage[sizeof(zvStaticClassNameRegistry)];

    void runExitHooks()
    {
        zvStaticRegistration::ExitHook* hook = s_exitHooks;
        // Detached before the walk, so getExitHooks() answers null while the hooks run.
        s_exitHooks = ZV_NULL;
        for (; hook != ZV_NULL; hook = hook->m_next)
        {
            if (s_exitTrace)
            {
                std::fprintf(stderr, "exit hook: %s\n", hook->m_name);
                std::fflush(stderr);
            }
            if (hook->m_func != ZV_NULL)
            {
                hook->m_func();
            }
        }
    }
} // namespace

void zvStaticRegistration::addExitHook(ExitHook& hook)
{
    // A record already on the list must not be pushed again: overwriting its m_next would close
    // the list into a loop. With A, B, C linked, pushing C again would give C, A, B, C and so on.
    for (ExitHook* h = s_exitHooks; h != ZV_NULL; h = h->m_next)
    {
        if (h == &hook)
        {
            return;
        }
    }
    if (!s_exitHandlerInstalled)
    {
        // std::atexit returns 0 on success. After a failure the flag stays false, and the next new
        // hook tries again.
        s_exitHandlerInstalled = std::atexit(runExitHooks) == 0;
    }
    hook.m_next = s_exitHooks;
    s_exitHooks = &hook;
}

zvStaticRegistration::ExitHook* zvStaticRegistration::getExitHooks()
{
    return s_exitHooks;
}

void zvStaticRegistration::setExitTrace(bool on)
{
    s_exitTrace = on;
}

void zvStaticRegistration::setStaticLists(const zvClass* const* classes, const zvTypeInfo* const* typeInfos)
{
    s_classList = classes;
    s_typeInfoList = typeInfos;
    // A second call destroys the old registry and builds the new one at the same address, so the
    // storage never holds two live objects.
    if (s_staticClassNames != ZV_NULL)
    {
        s_staticClassNames->~zvStaticClassNameRegistry();
    }
    s_staticClassNames = new (s_staticClassNamesStorage)
        zvStaticClassNameRegistry(classes, -1, zvDefaultClassNameRegistry::VERSION_NAME);
}

const zvClass* const* zvStaticRegistration::getStaticClassList()
{
    return s_classList;
}

const zvTypeInfo* const* zvStaticRegistration::getStaticTypeInfoList()
{
    return s_typeInfoList;
}

const zvStaticClassNameRegistry* zvStaticRegistration::getStaticClassNameRegistry()
{
    return s_staticClassNames;
}

void zvStaticRegistration::fillRegistries(zvDynamicClassNameRegistry* classNames, zvTypeInfoRegistry* typeInfos,
                                          zvVtableClassRegistry* vtables)
{
    if (classNames != ZV_NULL && s_staticClassNames != ZV_NULL)
    {
        classNames->merge(*s_staticClassNames);
    }
    if (typeInfos != ZV_NULL && s_typeInfoList != ZV_NULL)
    {
        typeInfos->registerList(s_typeInfoList);
    }
    // Both lists are needed because they are walked in step. Entries whose type info has no table
    // yet are skipped, so the tables must be filled in beforehand.
    if (vtables != ZV_NULL && s_typeInfoList != ZV_NULL && s_classList != ZV_NULL)
    {
        vtables->registerList(s_typeInfoList, s_classList);
    }
}

void zvStaticRegistration::fillRegistrySingletons()
{
    // The serialisation library's built-in type registry fills the three
    // singletons when it is created, after them; filling again would only
    // repeat that work. Modules without it are filled here.
    zvSingletonInitNode* builtin =
        zvSingletonInitNode::findByName(zvSingletonInitNode::s_head, "zvBuiltinTypeRegistry");
    // A node that is linked but has no instance yet counts as absent, and the fill goes ahead.
    if (builtin != ZV_NULL && builtin->getInstance() != ZV_NULL)
    {
        return;
    }
    fillRegistries(zvDefaultClassNameRegistry::getInstancePtr(), zvTypeInfoRegistry::getInstancePtr(),
                   zvVtableClassRegistry::getInstancePtr());
}

void zvStaticRegistration::requireStartupResource(bool ok, const char* what)
{
    if (ok)
    {
        return;
    }
    std::fprintf(stderr, "Zentov fatal error: start-up cannot continue without %s.\n", what);
    std::fflush(stderr);
    zvPlatform::breakpointTrap(what);
}
