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
        INVALID = 0,
        ADD_ENTITY = 1,
        REMOVE_ENTITY = 2,
        UPDATE_ENTITY_BROAD_PHASE = 3,
        SET_RIGID_BODY_MOTION_TYPE = 4,
        SET_WORLD_OBJECT_SHAPE = 5,
        UPDATE_WORLD_OBJECT_SHAPE = 6,
        ADD_ENTITY_BATCH = 7,
        REMOVE_ENTITY_BATCH = 8,
        ADD_CONSTRAINT = 9,
        REMOVE_CONSTRAINT = 10,
        ADD_ACTION = 11,
        REMOVE_ACTION = 12,
        MERGE_ISLANDS = 13,
        ADD_PHANTOM = 14,
        REMOVE_PHANTOM = 15,
        ADD_PHANTOM_BATCH = 16,
        REMOVE_PHANTOM_BATCH = 17,
        UPDATE_PHANTOM_BROAD_PHASE = 18,
        UPDATE_FILTER_ON_ENTITY = 19,
        UPDATE_FILTER_ON_ENTITY_PAIR = 20,
        UPDATE_FILTER_ON_PHANTOM = 21,
        UPDATE_FILTER_ON_WORLD = 22,
        RIGID_BODY_TRANSFORM_CHANGED = 23,
        REINTEGRATE_AND_RECOLLIDE_ENTITY_BATCH = 24,
        SET_RIGID_BODY_POSITION_AND_ROTATION = 25,
        SET_RIGID_BODY_LINEAR_VELOCITY = 26,
        SET_RIGID_BODY_ANGULAR_VELOCITY = 27,
        APPLY_RIGID_BODY_LINEAR_IMPULSE = 28,
        APPLY_RIGID_BODY_POINT_IMPULSE = 29,
        APPLY_RIGID_BODY_ANGULAR_IMPULSE = 30,
        ADD_REFERENCE = 31,
        REMOVE_REFERENCE = 32,
        ACTIVATE_REGION = 33,
        ACTIVATE_ENTITY = 34,
        REQUEST_DEACTIVATE_ENTITY = 35,
        DEACTIVATE_ENTITY = 36,
        CONSTRAINT_FILTER_CONSTRAINT_BROKEN = 37,
        USER_CALLBACK = 38,
        NUM_TYPES = 39
    };

    /// Size of the heap blocks of operations 25 and 29: two vectors.
    static constexpr int BLOCK_SIZE = 32;

    zvUint8 m_type;
    /// Operation 22: update mode and shape-collection filter mode, right after the type.
    zvUint8 m_worldFilterModes[2];
    /// Operations 7, 8, 16, 17 and 24: a heap array of object pointers.
    union
    {
        void* m_object;
        void** m_array;
    };
    union
    {
        /// The second object of operations 5, 6, 13, 20 and 37; 37 also carries the broken flag.
        struct
        {
            void* m_object;
            zvUint8 m_flag;
        } m_second;
        /// Operation 1.
        zvUint32 m_activation;
        /// Operations 7, 8, 16, 17 and 24: element count and mode.
        struct
        {
            zvUint16 m_count;
            zvUint8 m_mode;
        } m_batch;
        /// Operations 19 and 21: update mode, shape-collection filter mode.
        zvUint8 m_filterModes[2];
        /// Operation 38.
        zvUint32 m_userData;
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
