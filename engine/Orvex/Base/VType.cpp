/*
 * Keeps the table of type records by class name and hands callbacks to their handlers.
 * RegisterType fills the table, and FindType and CreateObject read it, so a class can be created
 * by name only while its record is registered. Type tests need no table: they follow the parent
 * links from record to record.
 */
#include <Orvex/Base/VCallback.h>
#include <Orvex/Base/VType.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace
{
    std::map<std::string, VType*>& registry()
    {
        // Never destroyed: records withdraw themselves at exit, after other statics went.
        static auto* types = new std::map<std::string, VType*>;
        return *types;
    }
} // namespace

// The root of the parent chain: its null parent ends the walk in IsDerivedFrom, and its null
// create function makes CreateInstance answer null.
VType VTypedObject::classVTypedObject("VTypedObject", nullptr, int(sizeof(VTypedObject)), nullptr, nullptr);

VType::~VType()
{
    UnregisterType(this);
}

bool VType::IsDerivedFrom(const VType* other) const
{
    for (const VType* t = this; t; t = t->m_pBaseClass)
    {
        if (t == other)
        {
            return true;
        }
    }
    return false;
}

void VType::RegisterType(VType* type)
{
    registry()[type->m_lpszClassName] = type;
}

void VType::UnregisterType(VType* type)
{
    auto& types = registry();
    auto it = types.find(type->m_lpszClassName);
    // A later record of the same name replaces the earlier one, so only the record still entered
    // may be erased. This also makes a second withdrawal, by the registration object and then the
    // destructor, harmless.
    if (it != types.end() && it->second == type)
    {
        types.erase(it);
    }
}

VType* VType::FindType(const char* className)
{
    if (!className)
    {
        return nullptr;
    }
    auto& types = registry();
    auto it = types.find(className);
    return it == types.end() ? nullptr : it->second;
}

VTypedObject* VType::CreateObject(const char* className)
{
    VType* type = FindType(className);
    return type ? type->CreateInstance() : nullptr;
}

void OrvVariableList::Clear()
{
    for (OrvVariable_cl* variable : m_variables)
    {
        OrvVariable_cl::DeleteVariable(variable);
    }
    m_variables.clear();
}

void VCallback::RegisterCallback(IOrvCallbackHandler_cl* handler)
{
    if (!IsRegistered(handler))
    {
        m_handlers.push_back(handler);
    }
}

void VCallback::DeregisterCallback(IOrvCallbackHandler_cl* handler)
{
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

bool VCallback::IsRegistered(const IOrvCallbackHandler_cl* handler) const
{
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

void VCallback::TriggerCallbacks(OrvCallbackDataObject_cl* data)
{
    OrvCallbackDataObject_cl own(this);
    if (!data)
    {
        data = &own;
    }
    data->m_pSender = this;
    // Handlers may deregister during the loop, which would invalidate iterators into m_handlers,
    // so it walks a copy. The check below skips a handler that an earlier one removed; one added
    // meanwhile waits for the next trigger.
    const std::vector<IOrvCallbackHandler_cl*> handlers = m_handlers;
    for (IOrvCallbackHandler_cl* handler : handlers)
    {
        if (IsRegistered(handler))
        {
            handler->OnHandleCallback(data);
        }
    }
}
