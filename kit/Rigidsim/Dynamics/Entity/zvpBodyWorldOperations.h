#pragma once

// What rigid bodies and actions ask of the world's operation code beyond
// zvpEntityWorldAccess (which has the critical-operation lock): the queue of
// deferred body operations, the broadphase and simulation updates of one
// body, the motion-type change and the action bookkeeping. The world's
// operations install the entry points; an entry left null does nothing, so a
// body in a world without them only changes itself.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpAction;
class zvpEntity;
class zvpRigidBody;
class zvpShape;
class zvpWorld;

/// One deferred world operation: its type, the object it acts on and up to 16
/// bytes of arguments. Heap blocks it carries are freed by the world after it ran.
struct zvpWorldOperation
{
    enum Type
    {
        SET_RIGID_BODY_MOTION_TYPE = 4,
        SET_WORLD_OBJECT_SHAPE = 5,
        UPDATE_WORLD_OBJECT_SHAPE = 6,
        RIGID_BODY_TRANSFORM_CHANGED = 23,
        SET_RIGID_BODY_POSITION_AND_ROTATION = 25,
        SET_RIGID_BODY_LINEAR_VELOCITY = 26,
        SET_RIGID_BODY_ANGULAR_VELOCITY = 27,
        APPLY_RIGID_BODY_LINEAR_IMPULSE = 28,
        APPLY_RIGID_BODY_POINT_IMPULSE = 29,
        APPLY_RIGID_BODY_ANGULAR_IMPULSE = 30
    };

    /// Size of the heap blocks of operations 25 and 29: two vectors.
    static constexpr int BLOCK_SIZE = 32;

    zvUint8 m_type;
    void* m_object;
    union
    {
        /// x, y, z of a velocity or an impulse.
        float m_vector[3];
        /// Operations 25 and 29: BLOCK_SIZE bytes from the heap.
        void* m_block;
        const void* m_pointer;
        /// Operation 4.
        struct
        {
            zvInt8 m_motionType;
            zvInt8 m_activation;
            zvInt8 m_filterMode;
        } m_motionType;
    };
};
static_assert(sizeof(zvpWorldOperation) == 32, "a deferred world operation is 32 bytes (64-bit)");

struct zvpBodyWorldOperations
{
    typedef void (*QueueFunc)(zvpWorld* world, const zvpWorldOperation& operation);
    typedef void (*EntityFunc)(zvpWorld* world, zvpEntity* entity);
    typedef void (*MotionTypeFunc)(zvpRigidBody* body, int motionType, int activation, int filterMode);
    typedef void (*ActionFunc)(zvpWorld* world, zvpAction* action);
    typedef void (*ActionEntityFunc)(zvpWorld* world, zvpAction* action, zvpEntity* entity);

    static QueueFunc s_queueOperation;
    static EntityFunc s_removeEntityBroadPhase;
    static EntityFunc s_addEntityBroadPhase;
    static EntityFunc s_updateEntityBroadPhase;
    /// The simulation's reset of the entity's collision information (all three parts).
    static EntityFunc s_resetCollisionInformation;
    /// The discrete broadphase and agent update of one entity.
    static EntityFunc s_collideEntity;
    static MotionTypeFunc s_setRigidBodyMotionType;
    static ActionFunc s_removeAction;
    static ActionEntityFunc s_attachActionToEntity;
    static ActionEntityFunc s_detachActionFromEntity;

    /// Each calls its entry when installed.
    static void call(QueueFunc f, zvpWorld* world, const zvpWorldOperation& operation)
    {
        if (f)
            f(world, operation);
    }
    static void call(EntityFunc f, zvpWorld* world, zvpEntity* entity)
    {
        if (f)
            f(world, entity);
    }
    static void call(ActionFunc f, zvpWorld* world, zvpAction* action)
    {
        if (f)
            f(world, action);
    }
    static void call(ActionEntityFunc f, zvpWorld* world, zvpAction* action, zvpEntity* entity)
    {
        if (f)
            f(world, action, entity);
    }
};
