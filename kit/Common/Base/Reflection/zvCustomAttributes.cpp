#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Container/String/zvString.h>

const zvVariant* zvCustomAttributes::getAttribute(const char* name) const
{
    for (int i = 0; i < m_numAttributes; ++i)
    {
        if (zvString::strCmp(m_attributes[i].m_name, name) == 0)
        {
            return &m_attributes[i].m_value;
        }
    }
    return ZV_NULL;
}

const zvVariant* zvCustomAttributes::find(const zvCustomAttributes* attributes, const char* name)
{
    return (attributes != ZV_NULL && name != ZV_NULL) ? attributes->getAttribute(name) : ZV_NULL;
}
