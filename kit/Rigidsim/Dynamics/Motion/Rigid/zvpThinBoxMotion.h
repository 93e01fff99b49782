#pragma once

// A box motion whose integration carries angular momentum through the
// rotation update, for bodies much thinner along one axis.

#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>

class zvpThinBoxMotion : public zvpBoxMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpThinBoxMotion)

    zvpThinBoxMotion(const zvVector4f& position, const zvQuaternionf& rotation) : zvpBoxMotion(position, rotation)
    {
        m_type = MOTION_THIN_BOX_INERTIA;
    }
    explicit zvpThinBoxMotion(zvFinishFlag flag) : zvpBoxMotion(flag) {}
};
