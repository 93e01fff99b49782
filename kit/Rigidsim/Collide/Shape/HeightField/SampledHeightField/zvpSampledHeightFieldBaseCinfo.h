#pragma once

// Construction record of the sampled height fields.

#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvpSampledHeightFieldBaseCinfo
{
    zvpSampledHeightFieldBaseCinfo()
        : m_xRes(2), m_zRes(2), m_minHeight(0.0f), m_maxHeight(-1.0f), m_useProjectionBasedHeight(false)
    {
        m_scale.set(1.0f, 1.0f, 1.0f, 0.0f);
    }

    /// Grid units to local units, per axis.
    zvVector4f m_scale;
    zvInt32 m_xRes;
    zvInt32 m_zRes;
    /// Raw height range; minHeight > maxHeight makes the first getAabb scan the samples.
    zvReal m_minHeight;
    zvReal m_maxHeight;
    bool m_useProjectionBasedHeight;
};
