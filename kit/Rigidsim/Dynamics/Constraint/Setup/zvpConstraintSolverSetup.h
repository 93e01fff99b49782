#pragma once

// Turns the constraints of one island into solver input, solves them and
// writes the result back: accumulators, Jacobian schemas and solver temps in
// one buffer (with one second buffer when the first is short), the solve, the
// export, the integration of the bodies and their new AABBs.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Types/zvBaseTypes.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>

class zvpConstraintData;
class zvpConstraintQueryIn;
class zvpConstraintQueryOut;
class zvpEntity;
class zvpJacobianSchema;
class zvpSimulationIsland;
class zvpVelocityAccumulator;
struct zvConstraintInternal;
struct zvpConstraintSchemaInfo;
struct zvpConstraintSolverResources;
class zvpConstraintInstance;
struct zvpSolverInfo;

class zvpConstraintSolverSetup
{
public:
    /// Jacobian schemas one build task takes at most.
    static constexpr int CONSTRAINTS_PER_BUILD_TASK = 144;

    /// The manifold event of a contact constraint before its schemas are built: the data, the query with
    /// the bodies set and the event type. Installed by the contact code; null sends no event.
    typedef void (*ManifoldEventFunc)(zvpConstraintData* data, const zvpConstraintQueryIn& in, int eventType);
    static ManifoldEventFunc s_fireManifoldEvent;
    /// Whether the manifold event with the same query would write nothing but the constraint's own points
    /// (no listener, no bounce): such events of one step may run side by side. Installed with
    /// s_fireManifoldEvent, and whoever replaces that must replace or clear this; null: none may.
    typedef bool (*ManifoldEventStaysLocalFunc)(zvpConstraintData* data, const zvpConstraintQueryIn& in);
    static ManifoldEventStaysLocalFunc s_manifoldEventStaysLocal;
    static constexpr int MANIFOLD_EVENT_TYPE_MANIFOLD = 2;

    /// Solves the island's constraints over the bodies and integrates them; buffer null takes one from the
    /// thread's solver allocator. Returns the integration's inactive-frame count, 0 when nothing was solved.
    static int solveIsland(const zvStepInfo& stepInfo, const zvpSolverInfo& solverInfo, zvpConstraintQueryIn& in,
                           const zvpSimulationIsland& island, void* buffer, int bufferSize, zvpEntity* const* bodies,
                           int numBodies);

    /// Bytes of the task layout; with a buffer it also fills the header and writes the accumulator ends.
    /// The most build tasks an island's constraints can make: a task per full share of constraints, or one per
    /// constraint where the constraints meet at shared bodies, whichever is more.
    static int maxBuildTasks(int numConstraints);
    /// Bytes of the terminator and temporaries starts a build task takes in the solver buffer.
    static constexpr int BYTES_PER_BUILD_TASK = 16 + 3 * 4;
    static int checkSchemaBuffer(const zvpSimulationIsland& island, void* buffer, int bufferSize,
                                 zvpBuildJacobianTaskHeader& header);
    static int checkIslandSchemaBuffer(const zvpSimulationIsland& island);

    /// The fixed accumulator, the bodies' accumulators (numbering the bodies) and the end marker, when they
    /// fit in regionBytes; else the report and nothing written (null returned).
    static zvpVelocityAccumulator* buildIslandAccumulators(const zvStepInfo& stepInfo, zvpEntity* const* bodies,
                                                           int numBodies, zvpVelocityAccumulator* accumulators,
                                                           int regionBytes);

    /// The schemas of every constraint mastered by the bodies, higher time-of-impact priorities last, then the
    /// end marker. Writing moves to secondPart once the cursor reaches switchPoint; a constraint that would not
    /// fit before limit (the region end left after the switch) is reported and skipped. Returns the end.
    static zvpJacobianSchema* buildJacobiansForBodies(zvpConstraintQueryIn& in, zvpEntity* const* bodies, int numBodies,
                                                      zvpVelocityAccumulator* accumulators, zvpJacobianSchema* schemas,
                                                      const void* switchPoint, const void* firstLimit, void* secondPart,
                                                      const void* secondLimit);
    /// One constraint's schemas at out.m_jacobianSchemas.
    static void buildJacobianForConstraint(const zvConstraintInternal& c, zvpConstraintQueryIn& in,
                                           zvpVelocityAccumulator* accumulators, zvpConstraintQueryOut& out);

    /// Integrates the bodies from the accumulators (the fixed one first) and updates their AABBs.
    static int integrateAndUpdateAabbs(const zvpSolverInfo& solverInfo, const zvStepInfo& stepInfo,
                                       const zvpVelocityAccumulator* accumulators, zvpEntity* const* bodies,
                                       int numBodies);

    // Time-of-impact solves

    /// Splits buffer into the accumulator, backup, three schema and temporary areas; the ratios give each
    /// priority class its share of the schema room (their sum must not exceed 1).
    static void subSolverBuffers(zvStepInfo* stepInfo, zvpSolverInfo* solverInfo, zvpConstraintQueryIn* queryIn,
                                 void* buffer, int bufferSize, const zvUint8* priorityClassMap,
                                 const zvReal* priorityClassRatios, zvpConstraintSolverResources& resources);
    /// Whether the schemas and temporaries of the constraints still fit, each class keeping room for its end.
    static void hasEnoughResources(bool& answerOut, const zvpConstraintSolverResources& resources,
                                   zvpConstraintInstance* const* constraints, int numConstraints);

    /// Adds the entities' accumulators (the fixed one first when none is there yet) in the solver context,
    /// their rotations kept in the backups. Refused, with a report, when they would pass the accumulator area.
    static void backupAccumulators(zvpConstraintSolverResources& resources, zvpEntity* const* entities,
                                   int numEntities);
    /// Builds the constraints' schemas behind those already built, each into its priority class, and appends
    /// one status record per constraint. Both bodies' accumulators must have been added.
    static void buildAccumulatorsAndJacobians(zvpConstraintSolverResources& resources,
                                              zvpConstraintInstance* const* constraints, int numConstraints,
                                              zvArray<zvpConstraintSchemaInfo>& statusesOut);
    /// One time-of-impact pass over every class; incremental solves only the schemas built since the last call.
    static void clearSumVelocities(zvpConstraintSolverResources& resources, bool incremental);
    /// Integrates each entity alone from the time-of-impact start to the step end with its solved velocities.
    static void integrateSingleBodies(const zvpSolverInfo& solverInfo, const zvStepInfo& stepInfo,
                                      const zvpVelocityAccumulator* accumulators, zvpEntity* const* entities,
                                      int numEntities);

    /// The three region sizes of solveIsland.
    static void getRegionSizes(const zvpSimulationIsland& island, int numBodies, int& accumulatorBytes,
                               int& schemaBytes, int& tempBytes);
};
