#pragma once

// Type records: create by class name, type tests and checked downcasts.

#include <Orvex/Base/VBase.h>

#include <type_traits>

class VType;
class VTypedObject;
class IOrvPlugin_cl;
class OrvVariableList;
class VArchive;

using VCreateObjectFn = VTypedObject* (*)();

/// A module record: what registered a type or a plug-in.
struct VModule
{
    int m_iVersion = 0;
    const char* m_szName = "";
    const char* m_szAuthor = "";
    IOrvPlugin_cl* m_pPlugin = nullptr;
};

class VType
{
public:
    // constexpr so that records are filled before any start-up code registers them.
    constexpr VType(const char* className, VCreateObjectFn create, int objectSize, VType* parent, VModule* module)
        : m_lpszClassName(className), m_pfnCreateObject(create), m_iObjectSize(objectSize), m_pBaseClass(parent),
          m_pModule(module)
    {
    }
    ~VType();
    VType(const VType&) = delete;
    VType& operator=(const VType&) = delete;

    bool IsDerivedFrom(const VType* other) const;
    /// Null when the record has no create function.
    VTypedObject* CreateInstance() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

    static void RegisterType(VType* type);
    static void UnregisterType(VType* type);
    static VType* FindType(const char* className);
    /// A new object of the named class; null when the name is not registered.
    static VTypedObject* CreateObject(const char* className);

    const char* m_lpszClassName;
    VCreateObjectFn m_pfnCreateObject;
    int m_iObjectSize;
    VType* m_pBaseClass;
    VModule* m_pModule;
    OrvVariableList* m_pVarList = nullptr;
};

class VTypedObject
{
public:
    virtual ~VTypedObject() = default;
    virtual VType* GetTypeId() const { return &classVTypedObject; }
    bool IsOfType(const VType* type) const { return GetTypeId()->IsDerivedFrom(type); }
    virtual void Serialize(VArchive& /*archive*/) {}
    static VType* GetClassTypeId() { return &classVTypedObject; }
    static VType classVTypedObject;
};

/// Declares a class's type record and its class functions inside the class body.
#define V_DECLARE_TYPE(Class)                                                                                          \
public:                                                                                                                \
    static VType class##Class;                                                                                         \
    static VTypedObject* CreateObject();                                                                               \
    static VType* GetClassTypeId()                                                                                     \
    {                                                                                                                  \
        return &class##Class;                                                                                          \
    }                                                                                                                  \
    VType* GetTypeId() const override                                                                                  \
    {                                                                                                                  \
        return &class##Class;                                                                                          \
    }

/// Defines the type record of a default-constructible class.
#define V_IMPLEMENT_TYPE(Class, Parent, Module)                                                                        \
    VTypedObject* Class::CreateObject()                                                                                \
    {                                                                                                                  \
        return new Class();                                                                                            \
    }                                                                                                                  \
    VType Class::class##Class(#Class, &Class::CreateObject, int(sizeof(Class)), &Parent::class##Parent, Module)

/// Registers the record at program start and withdraws it at exit.
#define V_REGISTER_CLASS(Class) static const VTypeRegistration s_vTypeRegistration##Class(&Class::class##Class)

class VTypeRegistration
{
public:
    explicit VTypeRegistration(VType* type) : m_type(type) { VType::RegisterType(type); }
    ~VTypeRegistration() { VType::UnregisterType(m_type); }

private:
    VType* m_type;
};

/// The object as T when it is of T's class or derived from it, else null.
template <class TargetPointer> TargetPointer vdynamic_cast(VTypedObject* object)
{
    using Target = std::remove_pointer_t<TargetPointer>;
    return object && object->IsOfType(Target::GetClassTypeId()) ? static_cast<TargetPointer>(object) : nullptr;
}

/// A downcast that must hold: reports "Invalid type conversion" and answers
/// null when the object is of another class.
template <class TargetPointer> TargetPointer vchecked_cast(VTypedObject* object)
{
    TargetPointer result = vdynamic_cast<TargetPointer>(object);
    if (object && !result)
    {
        VAssert(__FILE__, __LINE__, "pResult == vdynamic_cast<TargetTypePointer>(pObject)", "Invalid type conversion");
    }
    return result;
}

/// One variable of a class's variable list.
class OrvVariable_cl
{
public:
    OrvVariable_cl(const char* name, const char* defaultValue) : m_name(name), m_default(defaultValue) {}
    static void DeleteVariable(OrvVariable_cl* variable) { delete variable; }

    std::string m_name;
    std::string m_default;
};

/// A class's variable list with its description.
class OrvVariableList
{
public:
    OrvVariableList(const char* description, int flags, const char* extra)
        : m_description(description), m_iFlags(flags), m_extra(extra)
    {
    }
    ~OrvVariableList() { Clear(); }
    OrvVariableList(const OrvVariableList&) = delete;
    OrvVariableList& operator=(const OrvVariableList&) = delete;

    void Add(OrvVariable_cl* variable) { m_variables.push_back(variable); }
    /// Deletes every variable.
    void Clear();

    std::string m_description;
    int m_iFlags;
    std::string m_extra;
    std::vector<OrvVariable_cl*> m_variables;
};

/// Gives a class's record its variable list at program start (filled by the
/// function, may be null) and empties and destroys it at exit.
class VVariableListRegistration
{
public:
    VVariableListRegistration(VType* type, const char* description, int flags, const char* extra,
                              void (*fill)(OrvVariableList*))
        : m_type(type)
    {
        type->m_pVarList = new OrvVariableList(description, flags, extra);
        if (fill)
        {
            fill(type->m_pVarList);
        }
    }
    ~VVariableListRegistration()
    {
        delete m_type->m_pVarList;
        m_type->m_pVarList = nullptr;
    }
    VVariableListRegistration(const VVariableListRegistration&) = delete;
    VVariableListRegistration& operator=(const VVariableListRegistration&) = delete;

private:
    VType* m_type;
};

#define VARIABLE_LIST(Class, description, flags, extra, fill)                                                          \
    static const VVariableListRegistration s_vVariableList##Class(&Class::class##Class, description, flags, extra, fill)
