/*
 * Solves a simulation island: places accumulators, Jacobian schemas and solver temporaries in one
 * buffer, or in two when the first is short, then builds, solves, exports and integrates.
 * Accumulators come first, because building them stores in each body's m_solverData the byte
 * offset by which constraint building later finds them. Schemas form a single stream written
 * through a cursor, which can jump once to the second buffer through a goto schema and closes with
 * an end schema. A separate sizing path lays out one larger buffer for building that is split into
 * tasks, and fills the header those tasks share.
 */
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// While this is null, setupCallbacks skips the manifold event but still runs the setup callback.
zvpConstraintSolverSetup::ManifoldEventFunc zvpConstraintSolverSetup::s_fireManifoldEvent = ZV_NULL;
zvpConstraintSolverSetup::ManifoldEventStaysLocalFunc zvpConstraintSolverSetup::s_manifoldEventStaysLocal = ZV_NULL;

namespace
{
    constexpr int ACC_BYTES = int(sizeof(zvpVelocityAccumulator));
    constexpr int GOTO_BYTES = int(sizeof(zvpJacobianGotoSchema));

    // Works only when "to" is a power of two, since the mask clears the low bits: roundUp(20, 16)
    // is 35 with the low four bits cleared, 32.
    inline int roundUp(int n, int to)
    {
        return (n + to - 1) & ~(to - 1);
    }
    inline char* bytes(void* p)
    {
        return static_cast<char*>(p);
    }
    inline const char* bytes(const void* p)
    {
        return static_cast<const char*>(p);
    }

    // Fills the accumulator at index 0: a keyframed body, all zero apart from its type, context
    // and identity principal frame. An entity whose m_solverData is 0 resolves to it. The memset
    // has to come first, or it would wipe the type.
    void writeFixedAccumulator(zvpVelocityAccumulator& a)
    {
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        a.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                            zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        a.getWorldToPrincipal().setIdentity();
    }

    // Writes 16 bytes, so the region needs that much room after the last accumulator. The first
    // byte carries the type that ends the array.
    inline void writeEndMarker(void* at)
    {
        std::memset(at, 0, 16), bytes(at)[0] = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
    }

    // m_solverData is a byte offset from the base, not an index, and is meaningful only with the
    // accumulator array it was assigned for.
    inline const zvpVelocityAccumulator* accumulatorOf(zvpVelocityAccumulator* base, const zvpEntity* e)
    {
        return reinterpret_cast<const zvpVelocityAccumulator*>(bytes(base) + e->m_solverData);
    }

    /// The write cursor of the schema stream with its one switch to a second part.
    struct SchemaCursor
    {
        char* m_pos;
        const char* m_switchPoint;
        const char* m_limit;
        char* m_secondPart;
        const char* m_secondLimit;

        /// Goes to the second part once the cursor has reached the switch point; true when the constraint's
        /// declared size fits what is left of the region.
        bool prepare(const zvConstraintInternal& c)
        {
            // Tested before each constraint, so a constraint's schemas are not split by the jump.
            // One that starts just below the switch point may run past it, and the goto is then
            // written where it ended.
            if (m_secondPart != ZV_NULL && m_pos >= m_switchPoint)
            {
                ZV_ASSERT(0x77f6b793, (reinterpret_cast<std::uintptr_t>(m_switchPoint) & 0x1) == 0,
                          "( (zvUlong)(schemaOutEnd) & 0x1) == 0");
                zvpJacobianGotoSchema* jump = reinterpret_cast<zvpJacobianGotoSchema*>(m_pos);
                std::memset(static_cast<void*>(jump), 0, sizeof(*jump));
                jump->m_type = zvpJacobianSchema::SCHEMA_TYPE_GOTO;
                // The distance is counted from the goto schema itself, not from the switch point,
                // and must fit in 32 signed bits; gotoReaches checks this when the buffers are
                // chosen.
                jump->m_offset = zvInt32(m_secondPart - m_pos);
                m_pos = m_secondPart;
                m_limit = m_secondLimit;
                // Clearing this makes the jump happen at most once; from here on only the second
                // limit counts.
                m_secondPart = ZV_NULL;
            }
            // The declared size is tested before anything is written. On false the cursor stays
            // put and the caller leaves this constraint out, so the stream remains well formed for
            // the next one.
            if (m_pos + c.m_sizeOfSchemas > m_limit)
            {
                ZV_ASSERT(0x2e11828a, false, "currentSizeOfSchemas <= c->m_sizeOfSchemas");
                return false;
            }
            return true;
        }
    };

    // Runs the callbacks a constraint asked for, before its rows are built. Without one of the
    // three request flags it returns at once and leaves the query untouched. The query is filled
    // here as well, because the callbacks read it before buildJacobianForConstraint sets it for
    // the same constraint.
    void setupCallbacks(const zvConstraintInternal& c, zvpConstraintQueryIn& in, zvpConstraintQueryOut& out,
                        zvpVelocityAccumulator* accumulators)
    {
        const int request = c.m_callbackRequest;
        if ((request & (zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                        zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK |
                        zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK)) == 0)
            return;
        zvpConstraintInstance* instance = c.m_constraint;
        in.m_constraintInstance = instance;
        out.m_constraintRuntime = c.m_runtime;
        zvpEntity* a = instance->getEntityA();
        zvpEntity* b = instance->getEntityB();
        // Only bodies that are not fixed are marked for writing, and the marks cover just the
        // manifold event. They are removed in reverse order below, before the setup callback runs.
        if (!a->isFixed())
            a->markForWrite();
        if (!b->isFixed())
            b->markForWrite();
        in.m_bodyA = accumulatorOf(accumulators, a);
        in.m_bodyB = accumulatorOf(accumulators, b);
        in.m_transformA = &a->getMotion()->getTransform();
        in.m_transformB = &b->getMotion()->getTransform();
        if ((request & (zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                        zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK)) != 0 &&
            zvpConstraintSolverSetup::s_fireManifoldEvent != ZV_NULL)
            zvpConstraintSolverSetup::s_fireManifoldEvent(instance->getData(), in,
                                                          zvpConstraintSolverSetup::MANIFOLD_EVENT_TYPE_MANIFOLD);
        if (!b->isFixed())
            b->m_multiThreadCheck.unmarkForWrite();
        if (!a->isFixed())
            a->m_multiThreadCheck.unmarkForWrite();
        if ((request & zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) != 0)
            instance->getData()->buildJacobianCallback(in, out);
    }

    // Builds one constraint at the cursor. The builder advances out.m_jacobianSchemas past what it
    // wrote, and that becomes the new cursor position, so a constraint that uses less than its
    // declared size leaves no gap in the stream.
    void buildChecked(const zvConstraintInternal& c, zvpConstraintQueryIn& in, zvpVelocityAccumulator* accumulators,
                      SchemaCursor& cursor)
    {
        if (!cursor.prepare(c))
            return;
        zvpConstraintQueryOut out;
        out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(cursor.m_pos);
        zvpConstraintSolverSetup::buildJacobianForConstraint(c, in, accumulators, out);
        char* end = reinterpret_cast<char*>(out.m_jacobianSchemas);
        ZV_ASSERT(0x2e11828a, end - cursor.m_pos <= c.m_sizeOfSchemas, "currentSizeOfSchemas <= c->m_sizeOfSchemas");
        cursor.m_pos = end;
    }

    /// Whether the 32-bit distance of a goto written between the switch point (reserve bytes before end) and
    /// end reaches the block.
    inline bool gotoReaches(const char* end, const char* block, int reserve)
    {
        // Distances are taken on integers because the two pointers belong to different blocks. The
        // goto may sit anywhere from the switch point, up to reserve + 15 bytes before end, to end
        // itself, so both extremes are tested. With reserve 500 and a block 1000 bytes past end,
        // they are 1000 and 1516.
        const std::intptr_t far = reinterpret_cast<std::intptr_t>(block) - reinterpret_cast<std::intptr_t>(end);
        const std::intptr_t near = far + reserve + 16;
        return far >= std::intptr_t(INT32_MIN) && near <= std::intptr_t(INT32_MAX) && far <= std::intptr_t(INT32_MAX) &&
               near >= std::intptr_t(INT32_MIN);
    }

    /// A second buffer and where it came from, released with the size it was taken with.
    struct SecondBuffer
    {
        char* m_block = ZV_NULL;
        int m_size = 0;
        zvMemoryAllocator* m_allocator = ZV_NULL;

        // Holds one block at a time; release must come before another take. Size and allocator are
        // kept because freeBlock needs the same size on the same allocator. Returns false when no
        // memory was given.
        bool take(zvMemoryAllocator& allocator, int size)
        {
            ZV_ASSERT(0x692867c8, m_block == ZV_NULL, "scratch2 == ZV_NULL");
            m_block = static_cast<char*>(allocator.allocateBlock(size));
            m_size = size;
            m_allocator = &allocator;
            return m_block != ZV_NULL;
        }
        void release()
        {
            if (m_block != ZV_NULL)
                m_allocator->freeBlock(m_block, m_size);
            m_block = ZV_NULL;
        }
    };
} // namespace

// Gives the byte sizes of the three regions for a build without tasks. The extra 16 schema bytes
// leave room for the end schema. Temporaries take 4 bytes each plus 8, rounded up to 16: 3 of them
// need 20 bytes and get 32.
void zvpConstraintSolverSetup::getRegionSizes(const zvpSimulationIsland& island, int numBodies, int& accumulatorBytes,
                                              int& schemaBytes, int& tempBytes)
{
    const zvpConstraintInfo& info = island.m_constraintInfo;
    accumulatorBytes = zvpAccumulatorArrayBytes(numBodies);
    schemaBytes = info.m_sizeOfSchemas + 16;
    tempBytes = roundUp(info.m_numSolverElemTemps * 4 + 8, 16);
}

// Fills the array as fixed accumulator, one accumulator per body in list order, then end marker.
// Body i gets offset (i + 1) * ACC_BYTES, so the first body sits at index 1. Returns the address
// of the end marker, or null, with no body touched, when the region is too small.
zvpVelocityAccumulator* zvpConstraintSolverSetup::buildIslandAccumulators(const zvStepInfo& stepInfo,
                                                                          zvpEntity* const* bodies, int numBodies,
                                                                          zvpVelocityAccumulator* accumulators,
                                                                          int regionBytes)
{
    if (zvpAccumulatorArrayBytes(numBodies) > regionBytes)
    {
        ZV_ASSERT(0x2e11828b, false, "The accumulator region is too small for the bodies");
        return ZV_NULL;
    }
    writeFixedAccumulator(accumulators[0]);
    for (int i = 0; i < numBodies; i++)
    {
        const zvUint32 offset = zvUint32((i + 1) * ACC_BYTES);
        // The offset is stored only when it changed, so a body that keeps its place in the list is
        // not written to.
        if (bodies[i]->m_solverData != offset)
            bodies[i]->m_solverData = offset;
    }
    zvpVelocityAccumulator* end = zvpRigidMotionUtil::buildAccumulators(
        stepInfo, bodies, numBodies, zvpRigidMotionUtil::entityMotionOffset(), accumulators + 1);
    writeEndMarker(end);
    return end;
}

// Points the query at both bodies' accumulators and transforms, then lets the atoms write their
// rows at out.m_jacobianSchemas. Both bodies need a current m_solverData, so accumulators must be
// in place before this runs.
void zvpConstraintSolverSetup::buildJacobianForConstraint(const zvConstraintInternal& c, zvpConstraintQueryIn& in,
                                                          zvpVelocityAccumulator* accumulators,
                                                          zvpConstraintQueryOut& out)
{
    // Prefetches the atoms for reading while the query is filled in; the two further addresses are
    // touched only when the atoms extend that far.
    __builtin_prefetch(c.m_atoms, 0, 0);
    if (c.m_atomsSize > 256)
        __builtin_prefetch(bytes(c.m_atoms) + 256, 0, 0);
    if (c.m_atomsSize > 512)
        __builtin_prefetch(bytes(c.m_atoms) + 512, 0, 0);
    const zvpEntity* a = c.m_entities[0];
    const zvpEntity* b = c.m_entities[1];
    in.m_bodyA = accumulatorOf(accumulators, a);
    in.m_bodyB = accumulatorOf(accumulators, b);
    in.m_transformA = &a->getMotion()->getTransform();
    in.m_transformB = &b->getMotion()->getTransform();
    in.m_constraintInstance = c.m_constraint;
    // Turns the byte offset back into an array index: the first body's offset of one ACC_BYTES
    // gives 1, and offset 0 gives the fixed accumulator.
    in.m_accumulatorIndexA = zvUint16(a->m_solverData / ACC_BYTES);
    in.m_accumulatorIndexB = zvUint16(b->m_solverData / ACC_BYTES);
    out.m_constraintRuntime = c.m_runtime;
    out.m_constraintRuntimeInMainMemory = c.m_runtime;
    ZV_ASSERT(0xf0140201, &a->getCollidable()->getTransform() == in.m_transformA,
              "&rA->getCollidable()->getTransform() == in.m_transformA");
    ZV_ASSERT(0xf0140202, &b->getCollidable()->getTransform() == in.m_transformB,
              "&rB->getCollidable()->getTransform() == in.m_transformB");
    // The type of the first atom decides for the whole constraint: a contact goes to its own
    // builder, everything else is built atom by atom.
    if (c.m_atoms->getType() == zvpConstraintAtom::TYPE_CONTACT)
        zvSimpleContactGroup::buildJacobian(reinterpret_cast<zvpSimpleContactConstraintAtom*>(c.m_atoms), in, true,
                                            out);
    else
        zvpBuildJacobianFromAtoms(c.m_atoms, c.m_atomsSize, in, out);
}

// Writes the schemas of the constraints mastered by the given bodies as one stream and returns the
// address of its end schema. Pass a null secondPart when the stream lies in one piece; the switch
// point is then ignored.
zvpJacobianSchema* zvpConstraintSolverSetup::buildJacobiansForBodies(zvpConstraintQueryIn& in, zvpEntity* const* bodies,
                                                                     int numBodies,
                                                                     zvpVelocityAccumulator* accumulators,
                                                                     zvpJacobianSchema* schemas,
                                                                     const void* switchPoint, const void* firstLimit,
                                                                     void* secondPart, const void* secondLimit)
{
    SchemaCursor cursor = {bytes(schemas), bytes(switchPoint), bytes(firstLimit), bytes(secondPart),
                           bytes(secondLimit)};
    // Holds pointers into the bodies' constraint arrays, so those arrays must not be resized, not
    // even by a callback, until the second loop is done.
    zvInplaceArray<const zvConstraintInternal*, 256> deferred;
    zvpConstraintQueryOut out;
    for (int i = 0; i < numBodies; i++)
    {
        const zvSmallArray<zvConstraintInternal>& master = bodies[i]->m_constraintsMaster;
        for (int j = 0; j < master.getSize(); j++)
        {
            const zvConstraintInternal& c = master[j];
            setupCallbacks(c, in, out, accumulators);
            // Constraints from this priority upwards go to the end of the stream, in the order
            // they were found. Their callbacks have already run by then, among those of the other
            // constraints.
            if (c.m_priority >= zvpConstraintInstance::PRIORITY_TOI_HIGHER)
                deferred.pushBack(&c);
            else
                buildChecked(c, in, accumulators, cursor);
        }
    }
    for (int i = 0; i < deferred.getSize(); i++)
        buildChecked(*deferred[i], in, accumulators, cursor);
    *reinterpret_cast<zvUint32*>(cursor.m_pos) = zvpJacobianSchema::SCHEMA_TYPE_END;
    return reinterpret_cast<zvpJacobianSchema*>(cursor.m_pos);
}

// Moves the bodies by their solved accumulators and then refreshes their AABBs, which depend on
// the new transforms. The bodies must be in the same order as when the accumulators were built,
// which the assert checks through m_solverData.
int zvpConstraintSolverSetup::integrateAndUpdateAabbs(const zvpSolverInfo& solverInfo, const zvStepInfo& stepInfo,
                                                      const zvpVelocityAccumulator* accumulators,
                                                      zvpEntity* const* bodies, int numBodies)
{
    for (int i = 0; i < numBodies; i++)
        ZV_ASSERT(0xf0232343, bodies[i]->m_solverData == zvUint32((i + 1) * ACC_BYTES),
                  "zvAddByteOffsetConst( accumulators, bodies[i]->m_solverData) == rm");
    // Skips the fixed accumulator at index 0, so accumulator and body lists run in step.
    const int result = zvpRigidMotionUtil::integrateFromAccumulators(
        solverInfo, stepInfo, accumulators + 1, bodies, numBodies, zvpRigidMotionUtil::entityMotionOffset());
    if (numBodies > 0)
    {
        // The first body's world stands for the whole list, so all bodies must share it. With no
        // bodies or no world, the AABB update is skipped.
        zvpWorld* world = bodies[0]->getWorld();
        if (world != ZV_NULL)
        {
            world->checkReadOnly();
            zvpEntityAabbUtil::updateAabbs(world->m_collisionInput, const_cast<zvpEntity**>(bodies), numBodies);
        }
    }
    return result;
}

// Runs the whole solve of an island, in the caller's buffer or, when that is null, in one taken
// from the solver allocator and given back at the end. Returns the integration result, or 0 when
// memory was refused; in that case no body has been changed.
int zvpConstraintSolverSetup::solveIsland(const zvStepInfo& stepInfo, const zvpSolverInfo& solverInfo,
                                          zvpConstraintQueryIn& in, const zvpSimulationIsland& island, void* buffer,
                                          int bufferSize, zvpEntity* const* bodies, int numBodies)
{
    const zvpConstraintInfo& info = island.m_constraintInfo;
    int accBytes, schemaBytes, tempBytes;
    getRegionSizes(island, numBodies, accBytes, schemaBytes, tempBytes);
    const int total = accBytes + schemaBytes + tempBytes;

    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    char* base;
    char* end;
    int granted = 0;
    if (buffer != ZV_NULL)
    {
        ZV_ASSERT(0xf0323454, bufferSize >= total, "Your supplied buffer is too small");
        base = bytes(buffer);
        end = base + bufferSize;
    }
    else
    {
        ZV_ASSERT(0x660f3951, router.stack().numExternalAllocations() == 0,
                  "zvMemoryRouter::getInstance().stack().numExternalAllocations() == 0");
        granted = total;
        base = bytes(router.solver().allocateBuffer(granted));
        if (base == ZV_NULL)
            granted = 0;
        // The granted size, not the wanted total, sets the end, so a shorter buffer leads into the
        // placement cases below.
        end = base + granted;
    }

    // Placement in the first buffer; when short, one second buffer takes what does not fit.
    char* accumulators = base;
    char* schemas = accumulators + accBytes;
    ZV_ASSERT(0xad67bcd6, (reinterpret_cast<std::uintptr_t>(schemas) & 15) == 0, "Schemas must be SIMD aligned.");
    const char* switchPoint = schemas + schemaBytes;
    // For an unsplit stream the limit leaves out the last 16 bytes of the region, which stay free
    // for the end schema.
    const char* firstLimit = schemas + info.m_sizeOfSchemas;
    char* secondPart = ZV_NULL;
    const char* secondLimit = ZV_NULL;
    char* temps = schemas + schemaBytes;
    SecondBuffer second;
    bool refused = false;
    if (base == ZV_NULL || temps + tempBytes > end)
    {
        // Not even the first schema byte fits after the accumulators, so all three regions go to
        // the second block and the first buffer stays unused.
        if (base == ZV_NULL || schemas >= end)
        {
            refused = !second.take(router.temp(), total);
            accumulators = second.m_block;
            schemas = accumulators + accBytes;
            switchPoint = schemas + schemaBytes;
            firstLimit = schemas + info.m_sizeOfSchemas;
            temps = schemas + schemaBytes;
        }
        else if (schemas + schemaBytes <= end)
        {
            refused = !second.take(router.stack(), roundUp(tempBytes, 128));
            temps = second.m_block;
        }
        else
        {
            // Bytes kept at the end of the first buffer: the largest single constraint may start
            // just below the switch point, and the goto must still fit behind it.
            const int reserve = info.m_maxSizeOfSchema + GOTO_BYTES;
            int room = int((end - reserve) - schemas);
            // Example: with 10000 schema bytes, reserve 516 and 4516 bytes left in the first
            // buffer, room is 4000 and overflow is 10000 - 4000 + 516 = 6516, rounded up to 6528.
            // A negative room counts as 0, so the second block can then hold every schema.
            int overflow = roundUp(info.m_sizeOfSchemas - (room > 0 ? room : 0) + reserve, 16);
            refused = !second.take(router.temp(), overflow + tempBytes);
            if (!refused && room >= 0 && !gotoReaches(end, second.m_block, reserve))
            {
                // The goto's 32-bit distance cannot reach this block: every schema goes to the second buffer.
                second.release();
                room = -1;
                overflow = roundUp(info.m_sizeOfSchemas + reserve, 16);
                refused = !second.take(router.temp(), overflow + tempBytes);
            }
            // Less than the reserve is left in the first buffer, or the goto cannot reach: the
            // stream lies wholly in the second block. secondPart stays null, so no goto is
            // written.
            if (room < 0)
            {
                schemas = second.m_block;
                switchPoint = schemas + overflow;
                firstLimit = schemas + overflow - 16;
            }
            else
            {
                // The switch point keeps the goto schema aligned; what crosses it still fits before the end.
                switchPoint = bytes(
                    reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(end - reserve) & ~std::uintptr_t(15)));
                firstLimit = end - GOTO_BYTES;
                secondPart = second.m_block;
                secondLimit = second.m_block + overflow - 16;
            }
            // The temporaries follow the overflow schemas in the same block; overflow is a
            // multiple of 16, so they keep the block's alignment up to 16 bytes.
            temps = second.m_block + overflow;
        }
    }
    if (refused)
    {
        ZV_ASSERT(0x2bf44da9, false,
                  "out of memory, trying allocate space for solver on scratch2.  No simulation will happen");
        second.m_block = ZV_NULL;
        if (buffer == ZV_NULL && base != ZV_NULL)
            router.solver().freeBuffer(base, granted);
        return 0;
    }

    zvpVelocityAccumulator* acc = reinterpret_cast<zvpVelocityAccumulator*>(accumulators);
    // Has to precede the Jacobian build, which finds accumulators through the offsets stored here.
    // The region was sized for the same body count, so the size check inside passes.
    buildIslandAccumulators(stepInfo, bodies, numBodies, acc, accBytes);
    // The solver starts from zeroed temporaries, 4 bytes for each one counted in the island's
    // info.
    std::memset(temps, 0, size_t(info.m_numSolverElemTemps) * 4);

    zvpJacobianSchema* schemaStart = reinterpret_cast<zvpJacobianSchema*>(schemas);
    buildJacobiansForBodies(in, bodies, numBodies, acc, schemaStart, switchPoint, firstLimit, secondPart, secondLimit);

    zvpSolverElemTemp* elemTemps = reinterpret_cast<zvpSolverElemTemp*>(temps);
    zvpSolveConstraints(solverInfo, schemaStart, acc, elemTemps);
    ZV_MONITOR_ADD_VALUE("MiNumJacobians", info.m_numSolverResults);
    ZV_MONITOR_ADD_VALUE("MiNumEntities", numBodies);

    // After the export, the breached entries are read from the schema memory, starting 16 bytes
    // in. The buffers therefore have to live until the callback below has fired.
    const zvpImpulseLimitBreachedHeader* breached = zvpExportSolverResults(solverInfo, elemTemps, schemaStart, acc);
    const int result = integrateAndUpdateAabbs(solverInfo, stepInfo, acc, bodies, numBodies);
    // Fired after integration, so listeners see the bodies at their new positions.
    if (breached->m_numBreached != 0)
        zvpWorldCallbackUtil::fireContactImpulseLimitBreached(
            island.getWorld(),
            reinterpret_cast<const zvpContactImpulseLimitBreachedListenerInfo*>(bytes(schemaStart) + 16),
            int(breached->m_numBreached));

    second.release();
    if (buffer == ZV_NULL)
        router.solver().freeBuffer(base, granted);
    return result;
}

// Upper bound on build tasks, used to size the buffer. The second argument covers one constraint
// per task; the first keeps the bound at 8 or more, as with 0 constraints.
int zvpConstraintSolverSetup::maxBuildTasks(int numConstraints)
{
    return std::max(2 * (numConstraints / CONSTRAINTS_PER_BUILD_TASK) + 8, numConstraints);
}

// Lays out accumulators, schemas and temporaries in one buffer for a build in tasks, and returns
// the bytes needed. A null buffer is a size query. A too small buffer also returns the needed size
// with nothing written to it, so the caller must compare the result with its own size.
int zvpConstraintSolverSetup::checkSchemaBuffer(const zvpSimulationIsland& island, void* buffer, int bufferSize,
                                                zvpBuildJacobianTaskHeader& header)
{
    const zvpConstraintInfo& info = island.m_constraintInfo;
    const int n = island.getNumEntities();
    // Room for a terminator and an aligned temporaries start per build task. The tasks split at every body
    // two constraints share, so constraints on one busy body take a task each: the count of full tasks alone
    // would let the last tasks' schemas run into the temporaries, which the solve then clears.
    const int tasks = maxBuildTasks(island.m_numConstraints);
    const int accBytes = zvpAccumulatorArrayBytes(n);
    const int schemaBytes = (tasks + 1) * 16 + info.m_sizeOfSchemas;
    // Three spare 4-byte temporaries per task are enough to move its start to a 16-byte boundary.
    // With 8 tasks and 10 temporaries this is (24 + 10) * 4 + 8 = 144 bytes.
    const int tempBytes = roundUp((3 * tasks + info.m_numSolverElemTemps) * 4 + 8, 16);
    char* b = bytes(buffer);
    header.m_buffer = buffer;
    header.m_accumulatorsBase = reinterpret_cast<zvpVelocityAccumulator*>(b);
    header.m_schemasBase = reinterpret_cast<zvpJacobianSchema*>(b + accBytes);
    ZV_ASSERT(0xad888ddd, (reinterpret_cast<std::uintptr_t>(b + accBytes) & 15) == 0,
              "The schema buffer start is not SIMD aligned!");
    ZV_ASSERT(0xad786544, (schemaBytes & 15) == 0, "Schemas must be SIMD aligned.");
    header.m_solverTempBase = b + accBytes + schemaBytes;
    const int total = accBytes + schemaBytes + tempBytes;
    header.m_bufferSize = total;
    header.m_openJobs = 0;
    // For a size query the header's addresses were computed from null, so only its sizes mean
    // anything.
    if (buffer == ZV_NULL)
        return total;
    if (bufferSize < total)
    {
        ZV_ASSERT(0xf0434434, false, "The buffer you used is too small");
        return total;
    }
    // Only the two ends of the accumulator array are written: the fixed accumulator and the marker
    // after n bodies. Those between are still to be filled, and the bodies' m_solverData is not
    // set here.
    writeFixedAccumulator(*header.m_accumulatorsBase);
    writeEndMarker(b + (n + 1) * ACC_BYTES);
    return total;
}

int zvpConstraintSolverSetup::checkIslandSchemaBuffer(const zvpSimulationIsland& island)
{
    // The header is a throwaway; with a null buffer only the returned size matters.
    zvpBuildJacobianTaskHeader header;
    return checkSchemaBuffer(island, ZV_NULL, 0, header);
}
