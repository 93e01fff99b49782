#pragma once

// The entity and phantom counts an action's clone needs, with the reports
// for a wrong count.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/System/Error/zvError.h>

class zvpEntity;
class zvpPhantom;

struct zvpActionCloneCheck
{
    int m_numEntities;
    zvUint32 m_entitiesId;
    const char* m_entitiesText;
    zvUint32 m_phantomsId;
    const char* m_phantomsText;

    bool accepts(const zvArray<zvpEntity*>& newEntities, const zvArray<zvpPhantom*>& newPhantoms) const
    {
        if (newEntities.getSize() != m_numEntities)
        {
            ZV_ASSERT(m_entitiesId, false, m_entitiesText);
            return false;
        }
        if (newPhantoms.getSize() != 0)
        {
            ZV_ASSERT(m_phantomsId, false, m_phantomsText);
            return false;
        }
        return true;
    }
};
