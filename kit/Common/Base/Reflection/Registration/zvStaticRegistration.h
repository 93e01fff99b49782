#pragma once

// Start-up registration of a module (program, plug-in, test binary).
//
// Nothing registers itself by being constructed: static linking would drop
// such objects. Instead each library's registration units are marked with
// ZV_REGISTRATION_UNIT; the build generates one function per library that
// calls its units in order, and one unit per module that calls those
// functions in link order and defines the module's static class and
// type-info lists. The module calls zvModuleRegistration::registerModule()
// before zvBaseSystem::init. Every step is idempotent: a second call changes
// nothing.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;
class zvTypeInfo;
class zvDynamicClassNameRegistry;
class zvTypeInfoRegistry;
class zvVtableClassRegistry;
class zvStaticClassNameRegistry;

/// Opens the body of one registration unit. The build scans a library's (or an
/// executable's) .cpp files for this macro at the start of a line; the units
/// of a library run in ascending ORDER, those of ORDER TAIL_ORDER and above
/// after every library's other units. An executable's own units run first.
#define ZV_REGISTRATION_UNIT(NAME, ORDER) void zvRegistrationUnit_##NAME()

/// A library's record list holds rows X(NAME, KIND) naming NAME##Class and,
/// by KIND, its type info NAME##TypeInfo: TYPE_INFO (its virtual table is
/// filled at start-up from NAME##_getVtable()), CONSTANT (wholly constant) or
/// NONE (no type info). ZV_STATIC_LIST_ROW makes a row an entry of the
/// module's static lists (ZV_STATIC_LIST_ENTRY, defined by the module unit);
/// ZV_SET_LISTED_VTABLE is a row's start-up step.
#define ZV_STATIC_LIST_ROW(NAME, KIND) ZV_STATIC_LIST_ROW_##KIND(NAME)
#define ZV_STATIC_LIST_ROW_TYPE_INFO(NAME) ZV_STATIC_LIST_ENTRY(VTABLE, NAME##Class, NAME##TypeInfo)
#define ZV_STATIC_LIST_ROW_CONSTANT(NAME) ZV_STATIC_LIST_ENTRY(CONSTANT, NAME##Class, NAME##TypeInfo)
#define ZV_STATIC_LIST_ROW_NONE(NAME) ZV_STATIC_LIST_ENTRY(NONE, NAME##Class, NAME##Class)
#define ZV_SET_LISTED_VTABLE(NAME, KIND) ZV_SET_LISTED_VTABLE_##KIND(NAME)
#define ZV_SET_LISTED_VTABLE_TYPE_INFO(NAME) NAME##TypeInfo.m_vtable = NAME##_getVtable();
#define ZV_SET_LISTED_VTABLE_CONSTANT(NAME)
#define ZV_SET_LISTED_VTABLE_NONE(NAME)

namespace zvStaticRegistration
{
    enum Phase
    {
        /// A library's own units, run library by library in link order.
        PHASE_LIBRARY = 0,
        /// The units the link places at the end, after every library.
        PHASE_TAIL = 1
    };
    constexpr int TAIL_ORDER = 900;

    /// A static object's destructor, run at process exit.
    struct ExitHook
    {
        const char* m_name;
        void (*m_func)();
        ExitHook* m_next;
    };
    /// Pushes hook at the head of the exit list unless it is on it; the list
    /// runs from its head at process exit, so hooks run in reverse registration order.
    void addExitHook(ExitHook& hook);
    ExitHook* getExitHooks();
    /// Names each hook on stderr as it runs.
    void setExitTrace(bool on);

    /// Installs the module's parallel static lists (null-terminated; entry i of
    /// the type-info list belongs to entry i of the class list) and the static
    /// class-name registry over the class list.
    void setStaticLists(const zvClass* const* classes, const zvTypeInfo* const* typeInfos);
    const zvClass* const* getStaticClassList();
    const zvTypeInfo* const* getStaticTypeInfoList();
    /// Null until setStaticLists ran.
    const zvStaticClassNameRegistry* getStaticClassNameRegistry();

    /// Registry fill: the class-name registry takes every class of the static
    /// class-name registry, the type-info registry every type info, and the
    /// virtual-table registry each (table, class) pair whose type info has a
    /// table. Any registry may be null.
    void fillRegistries(zvDynamicClassNameRegistry* classNames, zvTypeInfoRegistry* typeInfos,
                        zvVtableClassRegistry* vtables);
    /// fillRegistries into the registry singletons.
    void fillRegistrySingletons();

    /// Stops the process with a message when a start-up step cannot get what it
    /// must have (a thread-local slot); start-up never goes on without it.
    void requireStartupResource(bool ok, const char* what);
} // namespace zvStaticRegistration

namespace zvModuleRegistration
{
    /// Defined by the module's generated unit: runs the registration of every
    /// linked kit library, in link order, then the tail units.
    void registerModule();
    /// The module's kit libraries in link order, null-terminated.
    const char* const* getLibraryNames();
} // namespace zvModuleRegistration
