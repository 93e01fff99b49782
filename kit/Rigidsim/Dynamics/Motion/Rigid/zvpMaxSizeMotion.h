#pragma once

// Storage for a motion of any class, with the keyframed behaviour until a
// class is placed in it. Entities embed one so that their motion class can
// change in place; saved motions are separate objects of this class.

#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpCharacterMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpFixedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpSphereMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpThinBoxMotion.h>

#include <algorithm>

namespace zvpMotionStorage
{
    inline constexpr std::size_t MAX_SIZE =
        std::max({sizeof(zvpBoxMotion), sizeof(zvpThinBoxMotion), sizeof(zvpSphereMotion), sizeof(zvpCharacterMotion),
                  sizeof(zvpKeyframedRigidMotion), sizeof(zvpFixedRigidMotion)});
}

class alignas(16) zvpMaxSizeMotion : public zvpKeyframedRigidMotion
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpMaxSizeMotion)

    /// An invalid motion at the origin, as the entity's storage starts.
    zvpMaxSizeMotion() : zvpKeyframedRigidMotion(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), zvQuaternionf::getIdentity())
    {
        m_type = MOTION_INVALID;
    }
    explicit zvpMaxSizeMotion(zvFinishFlag flag) : zvpKeyframedRigidMotion(flag) {}
};

// No class adds data to the base; one that does must grow this storage too.
static_assert(sizeof(zvpMaxSizeMotion) >= zvpMotionStorage::MAX_SIZE && sizeof(zvpMaxSizeMotion) == 320 &&
                  alignof(zvpMaxSizeMotion) == 16,
              "every motion class fits the entity's motion storage");
