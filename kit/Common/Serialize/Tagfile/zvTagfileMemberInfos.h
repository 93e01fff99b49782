#pragma once

// The member records of the classes a tagfile reader or writer meets, asked
// of each class once: a file holds many small objects, and asking the class
// for every object copied its records each time.

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Serialize/Data/zvDataWorld.h>

class zvTagfileMemberInfos
{
public:
    /// Where the class's count records start in the run; the records of a
    /// class met later may move the run, so index it rather than hold a pointer.
    /// -1 when a block they need is refused: nothing is kept of the class then.
    int startOf(const zvDataClassImpl* cls, int count)
    {
        if (cls == m_lastClass)
        {
            return m_lastStart;
        }
        int start = int(m_starts.getWithDefault(cls, -1));
        if (start < 0)
        {
            zvInplaceArray<zvDataClass::MemberInfo, 16> infos;
            infos.setSize(count);
            if (infos.getSize() != count)
            {
                return -1;
            }
            cls->getAllMemberInfo(infos);
            start = m_infos.getSize();
            m_infos.append(infos.begin(), count);
            if (m_infos.getSize() != start + count)
            {
                m_infos.setSize(start);
                return -1;
            }
            zvResult res = ZV_SUCCESS;
            m_starts.tryInsert(cls, start, res);
            if (res.isFailure())
            {
                m_infos.setSize(start);
                return -1;
            }
        }
        m_lastClass = cls;
        m_lastStart = start;
        return start;
    }
    ZV_FORCE_INLINE const zvDataClass::MemberInfo& operator[](int i) const { return m_infos[i]; }

private:
    zvPointerMap<const zvDataClassImpl*, zvInt64> m_starts;
    zvArray<zvDataClass::MemberInfo> m_infos;
    /// Objects of one class come in runs.
    const zvDataClassImpl* m_lastClass = ZV_NULL;
    int m_lastStart = 0;
};
