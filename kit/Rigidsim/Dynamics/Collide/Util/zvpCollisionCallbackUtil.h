#pragma once

// A world extension (one per world) that owns an end-of-step callback
// utility and turns contact constraints joining and leaving their island
// into collision-added and collision-removed events.

#include <Rigidsim/Dynamics/Collide/Util/zvpEndOfStepCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>

class zvpCollisionCallbackUtil : public zvpWorldExtension, public zvpConstraintListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpCollisionCallbackUtil)

    static constexpr int EXTENSION_ID = 1001;

    zvpCollisionCallbackUtil() : zvpWorldExtension(EXTENSION_ID) {}

    void performAttachments(zvpWorld* world) override;
    void performDetachments(zvpWorld* world) override;

    void constraintAddedCallback(zvpConstraintInstance* constraint) override;
    void constraintRemovedCallback(zvpConstraintInstance* constraint) override;

    /// Users are counted in 16 bits; a count at the top stays there.
    static constexpr int MAX_USERS = 0xFFFF;

    /// The world's utility, created and added on first use; each call adds one attachment.
    static zvpCollisionCallbackUtil* findOrCreate(zvpWorld* world);
    /// One user less; the last one takes the utility out of the world. Reported when the world has none.
    static void releaseFromWorld(zvpWorld* world);

public:
    zvpEndOfStepCallbackUtil m_endOfStepCallbackUtil;
};
