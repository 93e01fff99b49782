#pragma once

// After an island's dynamics: its broadphase job updates the island in the
// broadphase, adds and removes the agents of changed overlaps, fires the
// island's impulse-limit callbacks, frees the task header with the last of
// the islands sharing it, and splits the island's agent tracks into
// agent-sector jobs. Agent jobs run the narrow phase over a range of
// entries; constraint changes come back as commands, applied by the
// post-collide job when the island's agents run in several jobs, else by
// the one job itself.

#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpCpuJobFunction.h>

struct zvpBuildJacobianTaskHeader;
struct zvpDynamicsJob;

namespace zvpCpuBroadPhaseJobUtil
{
    /// Commands each agent job of a shared sector header holds before its queue grows.
    constexpr int NUM_COMMANDS_PER_TASK = 32;

    /// The header's tasks, solver buffer, saved entity storage (of a split island) and the header itself.
    void freeTaskHeader(zvpBuildJacobianTaskHeader* header, int numIslands);

    /// The job's island needs the broadphase no more before the step's single update (or its step failed).
    /// The last island to arrive runs the update and posts the job that hands every island its pairs.
    void arriveAtBroadPhase(zvpMtThreadStructure& tl, zvJobQueue& queue, const zvpDynamicsJob& job);
} // namespace zvpCpuBroadPhaseJobUtil

/// Job function of sub-type 12. A job that arrives while its island's solver results are still being
/// exported goes back to the queue and its thread takes other jobs, so the export can never wait on it.
zvpCpuJobFunction zvpCpuBroadPhaseJob;

/// Job function of sub-types 13 (sectors of an agent track) and 15 (single agent entries).
zvpCpuJobFunction zvpCpuAgentSectorJob;
