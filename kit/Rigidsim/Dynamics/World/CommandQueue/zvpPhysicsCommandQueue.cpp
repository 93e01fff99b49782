/*
 * Records constraint additions and removals as fixed-size commands stored directly behind the
 * queue's header, and replays them on a world in the order written. A queue can be copied into a
 * larger heap block, which zvpPhysicsCommandQueue_free returns.
 */
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <cstring>

void zvpPhysicsCommandQueue::init(int capacityInBytes)
{
    // The capacity excludes the header and must be a multiple of 16: 48 passes, 40 does not.
    ZV_ASSERT(0xAF51E231, (capacityInBytes & 0xF) == 0, "(commandQueueCapacityInBytes & 0xf) == 0");
    m_start = HEADER_SIZE;
    m_size = 0;
    m_capacity = capacityInBytes;
    m_reserved = 0;
}

// Appends at m_start + m_size bytes from the queue object itself, so the third command lands at
// HEADER_SIZE + 2 * COMMAND_SIZE. A full queue drops the command and returns false.
bool zvpPhysicsCommandQueue::write(const zvpPhysicsCommand& command)
{
    if (!hasRoom())
    {
        ZV_ASSERT(0xF03234F5, false, "Running out of command buffer");
        return false;
    }
    std::memcpy(reinterpret_cast<char*>(this) + m_start + m_size, &command, sizeof(command));
    m_size += COMMAND_SIZE;
    return true;
}

// Takes no reference on the constraint, which must therefore stay alive until the command is
// processed.
bool zvpPhysicsCommandQueue::addConstraint(zvpConstraintInstance* constraint, zvUint32 callbackRequest)
{
    return write({zvpPhysicsCommand::TYPE_ADD_CONSTRAINT, callbackRequest, constraint});
}

bool zvpPhysicsCommandQueue::removeConstraint(zvpConstraintInstance* constraint)
{
    return write({zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT, 0, constraint});
}

zvpPhysicsCommandQueue* zvpPhysicsCommandQueue_copyToHeap(const zvpPhysicsCommandQueue& queue, int newCapacityInBytes)
{
    // Never less than the bytes in use, rounded up to 16: with 48 used, a request of 20 gives 48
    // and a request of 100 gives 112.
    const int capacity = (zvMath::max2(newCapacityInBytes, int(queue.m_size)) + 15) & ~15;
    void* block = zvMemoryRouter::getInstance().heap().allocateBlock(zvpPhysicsCommandQueue::HEADER_SIZE + capacity);
    if (block == ZV_NULL)
        return ZV_NULL;
    zvpPhysicsCommandQueue* copy = static_cast<zvpPhysicsCommandQueue*>(block);
    // Must precede setting the size, since init resets m_size to 0.
    copy->init(capacity);
    std::memcpy(copy->begin(), queue.begin(), std::size_t(queue.m_size));
    copy->m_size = queue.m_size;
    return copy;
}

void zvpPhysicsCommandQueue_free(zvpPhysicsCommandQueue* queue)
{
    // The size passed must equal the one allocated for the block.
    if (queue != ZV_NULL)
        zvMemoryRouter::getInstance().heap().freeBlock(queue, queue->getBlockSize());
}

void zvpPhysicsCommandMachine::processCommands(zvpWorld* world, const zvpPhysicsCommand* commands, int sizeInBytes)
{
    // Whole commands only; leftover bytes are ignored. The first unknown command ends the run and
    // the ones after it are not executed.
    const zvpPhysicsCommand* end = commands + sizeInBytes / zvpPhysicsCommandQueue::COMMAND_SIZE;
    for (const zvpPhysicsCommand* c = commands; c < end; c++)
        if (!processCommand(world, *c))
            return;
}

bool zvpPhysicsCommandMachine::processCommand(zvpWorld* world, const zvpPhysicsCommand& command)
{
    // Only the low byte selects the command.
    switch (command.m_type & 0xFF)
    {
    case zvpPhysicsCommand::TYPE_ADD_CONSTRAINT:
        zvpWorldOperationUtil::addConstraintImmediately(world, command.m_constraint);
        // Without m_internal after the add, the request is dropped. Otherwise its low eight bits
        // are merged into those already set, so 0x104 adds 0x04.
        if (command.m_constraint->m_internal != ZV_NULL)
            command.m_constraint->m_internal->m_callbackRequest |= zvUint8(command.m_callbackRequest);
        return true;
    case zvpPhysicsCommand::TYPE_REMOVE_CONSTRAINT:
        zvpWorldOperationUtil::removeConstraintImmediately(world, command.m_constraint);
        return true;
    default:
        ZV_ASSERT(0xF02DDD12, false, "Unknown zvpPhysicsCommand type");
        return false;
    }
}
