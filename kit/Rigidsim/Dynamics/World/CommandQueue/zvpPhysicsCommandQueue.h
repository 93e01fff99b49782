#pragma once

// Constraint changes that jobs of a multithreaded step record instead of
// making: 16-byte commands in a queue whose header sits in front of its
// storage. The job that finishes the phase runs them through the command
// machine, in order, while it holds the world's constraint modification.

#include <Common/Base/Types/zvBaseTypes.h>

class zvpConstraintInstance;
class zvpWorld;

struct zvpPhysicsCommand
{
    enum Type
    {
        TYPE_ADD_CONSTRAINT = 0,
        TYPE_REMOVE_CONSTRAINT = 1
    };

    /// Only the low byte is read.
    zvUint32 m_type;
    /// Callback-request bits of an add; only the low byte is used.
    zvUint32 m_callbackRequest;
    zvpConstraintInstance* m_constraint;
};
static_assert(sizeof(zvpPhysicsCommand) == 16, "zvpPhysicsCommand layout (64-bit)");

struct alignas(16) zvpPhysicsCommandQueue
{
    static constexpr int COMMAND_SIZE = int(sizeof(zvpPhysicsCommand));
    /// The commands follow the header.
    static constexpr int HEADER_SIZE = 16;

    /// An empty queue whose storage of capacityInBytes (a multiple of 16) follows this header.
    void init(int capacityInBytes);

    ZV_FORCE_INLINE zvpPhysicsCommand* begin()
    {
        return reinterpret_cast<zvpPhysicsCommand*>(reinterpret_cast<char*>(this) + m_start);
    }
    ZV_FORCE_INLINE const zvpPhysicsCommand* begin() const
    {
        return reinterpret_cast<const zvpPhysicsCommand*>(reinterpret_cast<const char*>(this) + m_start);
    }
    ZV_FORCE_INLINE bool hasRoom() const { return m_size + COMMAND_SIZE <= m_capacity; }
    /// Header and storage in bytes.
    ZV_FORCE_INLINE int getBlockSize() const { return m_start + m_capacity; }

    /// Both writers report "Running out of command buffer" and write nothing when the queue is full;
    /// they return whether the command was written.
    bool addConstraint(zvpConstraintInstance* constraint, zvUint32 callbackRequest);
    bool removeConstraint(zvpConstraintInstance* constraint);
    bool write(const zvpPhysicsCommand& command);

    /// Byte offset from this header to the first command.
    zvInt32 m_start;
    /// Bytes written.
    zvInt32 m_size;
    zvInt32 m_capacity;
    zvInt32 m_reserved;
};
static_assert(sizeof(zvpPhysicsCommandQueue) == zvpPhysicsCommandQueue::HEADER_SIZE, "command queue header");

/// A queue with room for a fixed number of commands in place that moves to a heap block of twice the
/// room, after the report, whenever it fills: a job never loses a command.
template <int NUM_COMMANDS> class zvpGrowingPhysicsCommandQueue
{
public:
    zvpGrowingPhysicsCommandQueue() : m_queue(&m_inPlace.m_header)
    {
        m_inPlace.m_header.init(sizeof(m_inPlace.m_storage));
    }
    ~zvpGrowingPhysicsCommandQueue() { release(); }
    zvpGrowingPhysicsCommandQueue(const zvpGrowingPhysicsCommandQueue&) = delete;
    zvpGrowingPhysicsCommandQueue& operator=(const zvpGrowingPhysicsCommandQueue&) = delete;

    void write(const zvpPhysicsCommand& command);
    ZV_FORCE_INLINE const zvpPhysicsCommandQueue& queue() const { return *m_queue; }
    ZV_FORCE_INLINE bool isSpilled() const { return m_queue != &m_inPlace.m_header; }

private:
    void release();

    struct alignas(16) InPlace
    {
        zvpPhysicsCommandQueue m_header;
        zvUint8 m_storage[NUM_COMMANDS * zvpPhysicsCommandQueue::COMMAND_SIZE];
    };
    zvpPhysicsCommandQueue* m_queue;
    InPlace m_inPlace;
};

/// A heap copy of the queue with capacity for newCapacityInBytes (at least its bytes written); null when
/// the heap refuses. Free it with zvpPhysicsCommandQueue_free.
zvpPhysicsCommandQueue* zvpPhysicsCommandQueue_copyToHeap(const zvpPhysicsCommandQueue& queue, int newCapacityInBytes);
void zvpPhysicsCommandQueue_free(zvpPhysicsCommandQueue* queue);

template <int NUM_COMMANDS> void zvpGrowingPhysicsCommandQueue<NUM_COMMANDS>::write(const zvpPhysicsCommand& command)
{
    // A full queue grows first; only a refused heap leaves it full, and the write then reports that.
    if (!m_queue->hasRoom())
    {
        if (zvpPhysicsCommandQueue* grown = zvpPhysicsCommandQueue_copyToHeap(*m_queue, 2 * m_queue->m_capacity))
        {
            release();
            m_queue = grown;
        }
    }
    m_queue->write(command);
}

template <int NUM_COMMANDS> void zvpGrowingPhysicsCommandQueue<NUM_COMMANDS>::release()
{
    if (isSpilled())
        zvpPhysicsCommandQueue_free(m_queue);
    m_queue = &m_inPlace.m_header;
}

class zvpPhysicsCommandMachine
{
public:
    /// Runs the commands of the byte range in order; an unknown type is reported and ends the run. The
    /// caller holds what the immediate constraint operations need (locked critical operations).
    static void processCommands(zvpWorld* world, const zvpPhysicsCommand* commands, int sizeInBytes);
    /// Runs one command; false (after the report) for an unknown type, which ends a run.
    static bool processCommand(zvpWorld* world, const zvpPhysicsCommand& command);
};
