#pragma once

// Parts of the kit an application asks for by name so that their code is
// linked and plugged in. Components link themselves into one list.

#include <Common/Base/Types/zvBaseTypes.h>

class zvOstream;

class zvOptionalComponent
{
public:
    typedef void (*RequestFunction)(zvOptionalComponent* component);

    /// Both push the component at the head of the list.
    zvOptionalComponent(const char* name, RequestFunction requestFunc);
    zvOptionalComponent(const char* name, void** targetSlot, void* value);

    /// Marks the component requested, runs its function and installs its value.
    void request();
    ZV_FORCE_INLINE bool isUsed() const { return m_isUsed != 0; }
    ZV_FORCE_INLINE bool isRequested() const { return m_isRequested != 0; }
    /// Called by the component's own code when it runs.
    ZV_FORCE_INLINE void setUsed() { m_isUsed = 1; }
    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE zvOptionalComponent* getNext() const { return m_next; }

    static zvOptionalComponent* getFirst();
    /// Lists the components by their requested and used state.
    static void printReport(zvOstream& os);

    /// Takes the component out of the list (for components that do not live forever).
    void unlink();

protected:
    zvOptionalComponent* m_next;
    const char* m_name;
    RequestFunction m_requestFunc;
    void** m_targetSlot;
    void* m_value;
    zvUint8 m_isUsed;
    zvUint8 m_isRequested;

    static zvOptionalComponent* s_first;
};
