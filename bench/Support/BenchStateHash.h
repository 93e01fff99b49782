#pragma once

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <cstring>
#include <vector>

namespace zvBench
{
    /// FNV-1a over every position, rotation and velocity bit: equal figures mean bit-identical runs.
    inline zvUint32 stateHash(const std::vector<zvpRigidBody*>& bodies)
    {
        zvUint32 h = 2166136261u;
        auto add = [&h](const zvVector4f& v)
        {
            zvUint32 w[4];
            std::memcpy(w, &v, sizeof(w));
            for (zvUint32 x : w)
                h = (h ^ x) * 16777619u;
        };
        for (const zvpRigidBody* body : bodies)
        {
            add(body->getPosition());
            add(body->getRotation().m_vec);
            add(body->getLinearVelocity());
            add(body->getAngularVelocity());
        }
        return h;
    }
} // namespace zvBench
