/*
 * Keeps a global linked list of named components, which constructors join and unlink leaves.
 * Requesting one sets a flag and then either calls its function or stores its value in a target
 * slot, depending on the constructor used. The report compares that flag with the one set by
 * setUsed. Nothing here locks the list.
 */
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

// Constant initialisation sets the head before any dynamic constructor runs, so global components
// can register from any source file in any order.
constinit zvOptionalComponent* zvOptionalComponent::s_first = ZV_NULL;

// The name pointer is stored, not copied, so the string must outlive the component.
zvOptionalComponent::zvOptionalComponent(const char* name, RequestFunction requestFunc)
    : m_next(s_first), m_name(name), m_requestFunc(requestFunc), m_targetSlot(ZV_NULL), m_value(ZV_NULL), m_isUsed(0),
      m_isRequested(0)
{
    s_first = this;
}

zvOptionalComponent::zvOptionalComponent(const char* name, void** targetSlot, void* value)
    : m_next(s_first), m_name(name), m_requestFunc(ZV_NULL), m_targetSlot(targetSlot), m_value(value), m_isUsed(0),
      m_isRequested(0)
{
    s_first = this;
}

zvOptionalComponent* zvOptionalComponent::getFirst()
{
    return s_first;
}

void zvOptionalComponent::unlink()
{
    // Walking the address of each link lets the head be removed like any other entry. A component
    // not in the list is left unchanged.
    for (zvOptionalComponent** link = &s_first; *link != ZV_NULL; link = &(*link)->m_next)
    {
        if (*link == this)
        {
            *link = m_next;
            // Read getNext before unlinking when walking the list, as the link is gone afterwards.
            m_next = ZV_NULL;
            return;
        }
    }
}

void zvOptionalComponent::request()
{
    // Set before the call, so the function already sees the component as requested.
    m_isRequested = 1;
    if (m_requestFunc != ZV_NULL)
    {
        m_requestFunc(this);
    }
    if (m_targetSlot != ZV_NULL)
    {
        // Requesting the same value twice stays silent. A different value only causes a warning,
        // and the latest request wins.
        if (*m_targetSlot != ZV_NULL && *m_targetSlot != m_value)
        {
            ZV_WARN(0x4F6156C6, "Optional component '"
                                    << m_name
                                    << "' has been overwritten.\nPerhaps you have registered more than one component "
                                       "initialize the same creation function?");
        }
        *m_targetSlot = m_value;
    }
}

void zvOptionalComponent::printReport(zvOstream& os)
{
    // The order must match the bits decoded below: bit 0 is requested and bit 1 is used, so index
    // 2 means used without a request.
    static const char* const categories[4] = {
        "Linked but not requested\nThe linker added these classes to the executable even though they were not "
        "requested by the zvOptionalComponents\nThere is probably a hard dependency somewhere",
        "Requested but not used\nIt may be that the code path which uses this component was not triggered or\nyou "
        "may be able to reduce code size by not requesting them.",
        "Not requested but used\nThese were not requested but somehow marked as used. This can happen by calling the "
        "creation function directly instead of using the function pointer.",
        "Requested and Used\nThis is the normal case"};
    for (int cat = 0; cat < 4; cat++)
    {
        const bool wantRequested = (cat & 1) != 0;
        const bool wantUsed = (cat & 2) != 0;
        bool header = false;
        for (zvOptionalComponent* c = s_first; c != ZV_NULL; c = c->m_next)
        {
            if (c->isRequested() != wantRequested || c->isUsed() != wantUsed)
            {
                continue;
            }
            // The header waits for the first match, so an empty category prints nothing.
            if (!header)
            {
                os.printf("\n\n========================================================\n");
                os.printf("%s\n", categories[cat]);
                os.printf("--------------------------------------------------------\n");
                header = true;
            }
            os.printf("%s\n", c->m_name);
        }
    }
}
