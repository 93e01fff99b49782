#pragma once

// Hands out the three registries every loader looks classes and type infos up
// in, and fills them from the module's static class and type-info lists.

#include <Common/Base/Object/zvSingleton.h>

class zvClass;
class zvTypeInfo;
class zvTypeInfoRegistry;
class zvDynamicClassNameRegistry;
class zvVtableClassRegistry;

class zvBuiltinTypeRegistry : public zvReferencedObject, public zvSingleton<zvBuiltinTypeRegistry>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBuiltinTypeRegistry)

    /// The current process singletons; no reference is added.
    virtual zvTypeInfoRegistry* getTypeInfoRegistry() = 0;
    virtual zvDynamicClassNameRegistry* getClassNameRegistry() = 0;
    virtual zvVtableClassRegistry* getVtableClassRegistry() = 0;
    /// Registers one class in the three process singletons, whichever built-in
    /// registry it is called on. The type name must be the class name.
    virtual void addType(const zvTypeInfo* info, const zvClass* klass);
    /// Replaces the three singletons by fresh registries and refills them; a
    /// replaced registry stays alive while someone else holds a reference.
    virtual void reinitialize() = 0;

    /// The singleton's creation function: null while any of the three
    /// registries is missing, so the singleton list creates it after them.
    static zvReferencedObject* create();
    /// Links the singleton's node on the module's singleton list (once).
    static void registerSingleton();
};

class zvDefaultBuiltinTypeRegistry : public zvBuiltinTypeRegistry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDefaultBuiltinTypeRegistry)

    /// Fills the three singletons.
    zvDefaultBuiltinTypeRegistry();

    zvTypeInfoRegistry* getTypeInfoRegistry() override;
    zvDynamicClassNameRegistry* getClassNameRegistry() override;
    zvVtableClassRegistry* getVtableClassRegistry() override;
    void reinitialize() override;

    /// The class-name singleton merges the static class-name registry, the
    /// type-info singleton takes every static type info, and the vtable
    /// singleton every (table, class) pair of the parallel static lists.
    static void init();
};
