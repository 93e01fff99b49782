// The scratch-buffer split and the room check of time-of-impact solves.

#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Solve/zvpSolver.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Motion/Util/zvpRigidMotionUtil.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstdint>
#include <cstring>

namespace
{
    // Clears the low four bits, so 0x1237 becomes 0x1230. The area boundaries in subSolverBuffers
    // go through this, which keeps each area start on 16 bytes.
    ZV_FORCE_INLINE std::uintptr_t roundDown16(std::uintptr_t p)
    {
        return p & ~std::uintptr_t(15);
    }
    template <typename T> ZV_FORCE_INLINE T* at(std::uintptr_t p)
    {
        return reinterpret_cast<T*>(p);
    }
    ZV_FORCE_INLINE std::uintptr_t addr(const void* p)
    {
        return reinterpret_cast<std::uintptr_t>(p);
    }
} // namespace

// Works in 65ths of the size: 10 for the accumulators, 5 for their backups, about 40 for the
// schemas and 10 for the temporaries. Each area ends where the next begins, so the end pointers
// stored here are the only limits that backupAccumulators, backupOf and hasEnoughResources test
// against. Nothing is written into the buffer itself; the cursors just start at the area begins.
void zvpConstraintSolverSetup::subSolverBuffers(zvStepInfo* stepInfo, zvpSolverInfo* solverInfo,
                                                zvpConstraintQueryIn* queryIn, void* buffer, int bufferSize,
                                                const zvUint8* priorityClassMap, const zvReal* priorityClassRatios,
                                                zvpConstraintSolverResources& r)
{
    ZV_ASSERT(0x8E9A23EB, priorityClassRatios[0] + priorityClassRatios[1] + priorityClassRatios[2] <= 1.0f,
              "Ratio sum is too great");
    r.m_stepInfo = stepInfo;
    r.m_solverInfo = solverInfo;
    r.m_constraintQueryInput = queryIn;
    // The copy length is that of the destination array, so the caller's map must hold at least
    // that many entries.
    std::memcpy(r.m_priorityClassMap, priorityClassMap, sizeof(r.m_priorityClassMap));

    // A negative size counts as zero, and others drop to a multiple of 16. The signed pointer-wide
    // type matters: 40 * size below passes the range of a 32-bit int once the buffer exceeds
    // roughly 53 million bytes.
    const std::intptr_t size = bufferSize > 0 ? std::intptr_t(bufferSize) & ~std::intptr_t(15) : 0;
    const std::uintptr_t end = addr(buffer) + std::uintptr_t(size);
    const std::uintptr_t accumulators = (addr(buffer) + 15) & ~std::uintptr_t(15);
    const std::uintptr_t backups = roundDown16(accumulators + std::uintptr_t((10 * size) / 65));
    const std::uintptr_t backupsEnd = roundDown16(backups + std::uintptr_t((5 * size) / 65));
    // Current equal to the start is more than an empty area: backupAccumulators reads that
    // equality as the sign that the fixed accumulator has still to be added.
    r.m_accumulators = r.m_accumulatorsCurrent = at<zvpVelocityAccumulator>(accumulators);
    r.m_accumulatorsEnd = at<zvpVelocityAccumulator>(backups);
    r.m_accumulatorsBackup = at<zvpConstraintSolverResources::VelocityAccumTransformBackup>(backups);
    r.m_accumulatorsBackupEnd = at<zvpConstraintSolverResources::VelocityAccumTransformBackup>(backupsEnd);

    // The schema room is shared out in single precision, as the split has always been made.
    const zvReal schemaRoom = zvReal(40 * size - 1920);
    std::uintptr_t begin = backupsEnd;
    for (int c = 0; c < zvpConstraintSolverResources::NUM_PRIORITY_CLASSES; c++)
    {
        zvpConstraintSolverResources::BufferState& part = r.m_schemas[c];
        // Three equal cursors mean an empty class. Later m_current marks the end of the built
        // schemas and m_lastProcessed the end of the solved ones, so m_begin <= m_lastProcessed <=
        // m_current holds.
        part.m_begin = part.m_current = part.m_lastProcessed = at<zvpJacobianSchema>(begin);
        // The factor is 1/65. With size 66560 the room is 40 * 66560 - 1920 = 2660480, and a ratio
        // of 0.5 gives a share of 20465 bytes; adding 16 and rounding down moves an aligned begin
        // on by 20480.
        const zvReal share = priorityClassRatios[c] * schemaRoom * 0.015384615f;
        begin = roundDown16(begin + 16 + std::uintptr_t(std::intptr_t(share)));
        part.m_end = at<zvpJacobianSchema>(begin);
    }
    // One run of temporaries serves all the priority classes. It takes whatever is left up to the
    // end of the buffer, and the assert below checks that this is at least 10/65 of the size.
    r.m_elemTemp = r.m_elemTempCurrent = r.m_elemTempLastProcessed = at<zvpSolverElemTemp>(begin);
    r.m_elemTempEnd = at<zvpSolverElemTemp>(end);
    ZV_ASSERT(0xF0FF0021, begin + std::uintptr_t((10 * size) / 65) <= end, "b <= zvUlong(bufferEnd)");
}

// A dry run of buildAccumulatorsAndJacobians: it moves local copies of the cursors by the sizes
// stored with each constraint and changes nothing in the resources. The builder does not test the
// room itself, so this answer has to be obtained first. Accumulator room is not part of it;
// backupAccumulators tests that on its own.
void zvpConstraintSolverSetup::hasEnoughResources(bool& answerOut, const zvpConstraintSolverResources& r,
                                                  zvpConstraintInstance* const* constraints, int numConstraints)
{
    std::uintptr_t position[zvpConstraintSolverResources::NUM_PRIORITY_CLASSES];
    for (int c = 0; c < zvpConstraintSolverResources::NUM_PRIORITY_CLASSES; c++)
        position[c] = addr(r.m_schemas[c].m_current);
    std::uintptr_t temps = addr(r.m_elemTempCurrent);
    for (int i = 0; i < numConstraints; i++)
    {
        const zvpConstraintInstance* constraint = constraints[i];
        const zvConstraintInternal* internal = constraint->m_internal;
        ZV_ASSERT(0xF056D145, internal != ZV_NULL,
                  "You cannot access internal, this constraint is not added to the world yet");
        // One constraint that is not in the world makes the whole answer false, whatever room the
        // others would need.
        if (internal == ZV_NULL)
        {
            answerOut = false;
            return;
        }
        // Priorities past the table use its last entry. The builder clamps and maps in the same
        // way, and the two must stay in step, or the room would be counted in one class and used
        // in another.
        const int priority = constraint->m_priority < zvpConstraintSolverResources::NUM_PRIORITIES
                                 ? constraint->m_priority
                                 : zvpConstraintSolverResources::NUM_PRIORITIES - 1;
        // The cursors are plain integers here, so m_sizeOfSchemas is added as bytes. The modulo
        // keeps a large map value inside the position array.
        position[r.m_priorityClassMap[priority] % zvpConstraintSolverResources::NUM_PRIORITY_CLASSES] +=
            internal->m_sizeOfSchemas;
        // A temporary counts as four bytes: a constraint with 3 of them moves the position on by
        // 12.
        temps += 4u * internal->m_numSolverElemTemps;
    }
    bool fits = temps <= addr(r.m_elemTempEnd);
    // The extra 4 bytes are for the end marker that the builder writes behind the last schema of
    // each class, even a class that got no new constraint. The temporaries have no marker, so they
    // may fill their area exactly.
    for (int c = 0; c < zvpConstraintSolverResources::NUM_PRIORITY_CLASSES; c++)
        fits = fits && position[c] + 4 <= addr(r.m_schemas[c].m_end);
    answerOut = fits;
}

namespace
{
    constexpr std::uintptr_t ACC_BYTES = sizeof(zvpVelocityAccumulator);

    typedef zvpConstraintSolverResources::VelocityAccumTransformBackup Backup;

    // m_solverData is a byte offset from the first accumulator, not an index. Offset 0 is the
    // fixed accumulator, and backupAccumulators hands out the others in steps of ACC_BYTES.
    ZV_FORCE_INLINE zvpVelocityAccumulator* accumulatorOf(const zvpConstraintSolverResources& r, const zvpEntity* e)
    {
        return at<zvpVelocityAccumulator>(addr(r.m_accumulators) + e->m_solverData);
    }

    /// The backup slot of the accumulator of the same index; null past the backup area.
    Backup* backupOf(const zvpConstraintSolverResources& r, const zvpVelocityAccumulator* a)
    {
        // The byte distance divided by the accumulator size gives the index, so accumulator 3 uses
        // backup slot 3. The two areas must therefore start together and grow in the same order.
        Backup* slot = r.m_accumulatorsBackup + (addr(a) - addr(r.m_accumulators)) / ACC_BYTES;
        if (slot + 1 > r.m_accumulatorsBackupEnd)
        {
            ZV_ASSERT(0xF03412DE, false, "Internal velocity accumulator backup buffer error");
            return ZV_NULL;
        }
        return slot;
    }

    // Saves the rotation first and changes context afterwards; restoreBuildContext later relies on
    // the slot, not on the accumulator, for the build-time rotation. The accumulator must still be
    // in the build context on entry.
    void backUp(const zvpConstraintSolverResources& r, zvpVelocityAccumulator* a)
    {
        ZV_ASSERT(0x6AEDE27A, a->m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS,
                  "m_context == ACCUMULATOR_CONTEXT_BUILD_JACOBIANS");
        if (Backup* slot = backupOf(r, a))
        {
            slot->m_rotation[0] = a->m_worldToPrincipal0;
            slot->m_rotation[1] = a->m_worldToPrincipal1;
            slot->m_rotation[2] = a->m_worldToPrincipal2;
        }
        a->convertToSolverContext();
    }

    /// Back into the build context for one constraint's Jacobians: the rotation from its backup.
    void restoreBuildContext(const zvpConstraintSolverResources& r, zvpVelocityAccumulator* a)
    {
        a->m_context = zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS;
        if (const Backup* slot = backupOf(r, a))
        {
            a->m_worldToPrincipal0 = slot->m_rotation[0];
            a->m_worldToPrincipal1 = slot->m_rotation[1];
            a->m_worldToPrincipal2 = slot->m_rotation[2];
        }
    }

    // Touches just the first 16 bytes, not a full accumulator, which is why backupAccumulators
    // reserves only 16 bytes for it.
    void writeEndMarker(zvpVelocityAccumulator* at)
    {
        std::memset(static_cast<void*>(at), 0, 16);
        at->m_type = zvpVelocityAccumulator::ZV_END_OF_ACCUMULATORS;
    }
} // namespace

// May be called repeatedly as more bodies join the solve. The new accumulators start at the
// current end and so overwrite the previous end marker, and a new one is written behind them.
// Earlier accumulators stay where they are, so offsets already handed out remain valid.
void zvpConstraintSolverSetup::backupAccumulators(zvpConstraintSolverResources& r, zvpEntity* const* entities,
                                                  int numEntities)
{
    if (numEntities <= 0)
        return;
    const bool first = r.m_accumulatorsCurrent == r.m_accumulators;
    // Room for the fixed accumulator when it is not there yet, the new ones and the end marker.
    const std::uintptr_t need = (std::uintptr_t(numEntities) + (first ? 1 : 0)) * ACC_BYTES + 16;
    if (addr(r.m_accumulatorsCurrent) + need > addr(r.m_accumulatorsEnd))
    {
        ZV_ASSERT(0xF03412DF, false, "The accumulator area of the time-of-impact solve is too small for the bodies");
        return;
    }
    if (first)
    {
        zvpVelocityAccumulator& fixed = *r.m_accumulatorsCurrent;
        // The fixed accumulator is all zero apart from its type, context and identity rotation, so
        // it carries no velocity.
        std::memset(static_cast<void*>(&fixed), 0, sizeof(fixed));
        fixed.setTypeAndContext(zvpVelocityAccumulator::ZV_KEYFRAMED_RIGID_BODY,
                                zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        fixed.getWorldToPrincipal().setIdentity();
        backUp(r, &fixed);
        r.m_accumulatorsCurrent++;
    }
    // Taken after the fixed accumulator has been counted: on the first call the entities get
    // ACC_BYTES, 2 * ACC_BYTES and so on, leaving offset 0 to the fixed one.
    const zvUint32 base = zvUint32(addr(r.m_accumulatorsCurrent) - addr(r.m_accumulators));
    for (int i = 0; i < numEntities; i++)
        entities[i]->m_solverData = base + zvUint32(i) * zvUint32(ACC_BYTES);
    zvpVelocityAccumulator* firstNew = r.m_accumulatorsCurrent;
    r.m_accumulatorsCurrent = zvpRigidMotionUtil::buildAccumulators(*r.m_stepInfo, entities, numEntities,
                                                                    zvpRigidMotionUtil::entityMotionOffset(), firstNew);
    for (zvpVelocityAccumulator* a = firstNew; a < r.m_accumulatorsCurrent; a++)
        backUp(r, a);
    writeEndMarker(r.m_accumulatorsCurrent);
}

// Each constraint takes its two accumulators from the solver context to the build context and
// back, since between calls they rest in the solver context. Room must have been confirmed with
// hasEnoughResources. Schemas go to the cursor of the constraint's class, while temporaries are
// counted along one cursor for all classes.
void zvpConstraintSolverSetup::buildAccumulatorsAndJacobians(zvpConstraintSolverResources& r,
                                                             zvpConstraintInstance* const* constraints,
                                                             int numConstraints,
                                                             zvArray<zvpConstraintSchemaInfo>& statusesOut)
{
    zvpConstraintQueryIn& in = *r.m_constraintQueryInput;
    for (int i = 0; i < numConstraints; i++)
    {
        zvpConstraintInstance* instance = constraints[i];
        const zvConstraintInternal* c = instance->m_internal;
        ZV_ASSERT(0xF056D145, c != ZV_NULL,
                  "You cannot access internal, this constraint is not added to the world yet");
        if (c == ZV_NULL)
            continue;
        zvpConstraintSolverResources::BufferState& part =
            r.m_schemas[r.m_priorityClassMap[zvMin2(int(instance->m_priority),
                                                    zvpConstraintSolverResources::NUM_PRIORITIES - 1)] %
                        zvpConstraintSolverResources::NUM_PRIORITY_CLASSES];
        zvpEntity* a = c->m_entities[0];
        zvpEntity* b = c->m_entities[1];
        zvpVelocityAccumulator* accA = accumulatorOf(r, a);
        zvpVelocityAccumulator* accB = accumulatorOf(r, b);
        ZV_ASSERT(0xF0FF4565, accA < r.m_accumulatorsCurrent, "in.m_bodyA < s.m_accumulatorsCurrent");
        ZV_ASSERT(0xF0FF4566, accB < r.m_accumulatorsCurrent, "in.m_bodyB < s.m_accumulatorsCurrent");
        // A constraint skipped here or above adds no status record, so the records need not line
        // up with the indices of the constraints array.
        if (accA >= r.m_accumulatorsCurrent || accB >= r.m_accumulatorsCurrent)
            continue;
        restoreBuildContext(r, accA);
        restoreBuildContext(r, accB);

        // The reference points into the array's storage and is good only until the array grows
        // again. The schema address is noted before building, while the cursor still stands at
        // this constraint's first schema.
        zvpConstraintSchemaInfo& status = *statusesOut.expandBy(1);
        status.m_constraint = instance;
        status.m_schema = part.m_current;
        status.m_allowedPenetrationDepth =
            zvMin2(a->getCollidable()->getAllowedPenetrationDepth(), b->getCollidable()->getAllowedPenetrationDepth());

        in.m_constraintInstance = instance;
        in.m_bodyA = accA;
        in.m_bodyB = accB;
        in.m_transformA = &a->getMotion()->getTransform();
        in.m_transformB = &b->getMotion()->getTransform();
        zvpConstraintQueryOut out;
        out.m_jacobianSchemas = part.m_current;
        out.m_constraintRuntime = c->m_runtime;
        out.m_constraintRuntimeInMainMemory = c->m_runtime;
        zvpConstraintData* data = instance->getData();
        // The event and the setup callback both come before the Jacobians are built, and both see
        // the query with the bodies and transforms already set.
        if (data->getType() == zvpConstraintData::CONSTRAINT_TYPE_CONTACT)
        {
            zvpSimpleContactConstraintData* contact = static_cast<zvpSimpleContactConstraintData*>(data);
            zvpSimpleContactConstraintData::fireManifoldEvent(contact, in, contact->m_atom,
                                                              zvpContactPointEvent::TYPE_MANIFOLD_FOR_TOI);
        }
        if ((c->m_callbackRequest & zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK) != 0)
            data->buildJacobianCallback(in, out);
        buildJacobianForConstraint(*c, in, r.m_accumulators, out);
        // The build advances the pointer in out past what it wrote; storing it back is what places
        // the next constraint of this class behind this one.
        part.m_current = out.m_jacobianSchemas;
        r.m_elemTempCurrent += c->m_numSolverElemTemps;

        zvpConstraintData::ConstraintInfo info;
        data->getConstraintInfo(info);
        ZV_ASSERT(0xF032EDFD, info.m_numSolverElemTemps == c->m_numSolverElemTemps,
                  "cinfo.m_numSolverElemTemps == instance->m_internal->m_numSolverElemTemps");
        accA->convertToSolverContext();
        // When both bodies share one accumulator it must be converted only once. Restoring it
        // twice above does no harm, as that copies the same backup again.
        if (accB != accA)
            accB->convertToSolverContext();
    }
    // The marker goes at m_current without moving it, so the next build overwrites it with its
    // first schema and closes the class again.
    for (zvpConstraintSolverResources::BufferState& part : r.m_schemas)
        *reinterpret_cast<zvUint32*>(part.m_current) = zvpJacobianSchema::SCHEMA_TYPE_END;
}

// Despite its name it only asserts that the velocity sums are near zero; what it clears is the new
// temporaries, before it runs the solver over each class in index order. For example, after two
// constraints are built and solved, building a third and calling this with incremental set solves
// just the third's schemas.
void zvpConstraintSolverSetup::clearSumVelocities(zvpConstraintSolverResources& r, bool incremental)
{
    if (!incremental)
        for (zvpConstraintSolverResources::BufferState& part : r.m_schemas)
            part.m_lastProcessed = part.m_begin;
    const std::uintptr_t fresh = addr(r.m_elemTempCurrent) - addr(r.m_elemTempLastProcessed);
    ZV_ASSERT(0x2385FFBC, fresh % sizeof(zvReal) == 0, "tt % (zvUlong)sizeof(zvReal) == 0");
    // Only temporaries added since the last call are zeroed. Older ones keep their values, even on
    // a full pass that solves their schemas again.
    std::memset(static_cast<void*>(r.m_elemTempLastProcessed), 0, fresh);
    r.m_elemTempLastProcessed = r.m_elemTempCurrent;
    for (zvpVelocityAccumulator* a = r.m_accumulators; a < r.m_accumulatorsCurrent; a++)
    {
        ZV_ASSERT(0x0F02DE44, a->getSumLinearVel().allEqualZero<3>(zvSimdReal::fromFloat(0.00001f)),
                  "v->getSumLinearVel().allEqualZero<3>( zvSimdReal::fromFloat(0.00001f) )");
        ZV_ASSERT(0x0F02DE43, a->getSumAngularVel().allEqualZero<3>(zvSimdReal::fromFloat(0.00001f)),
                  "v->getSumAngularVel().allEqualZero<3>( zvSimdReal::fromFloat(0.00001f) )");
    }
    for (zvpConstraintSolverResources::BufferState& part : r.m_schemas)
    {
        if (part.m_lastProcessed == part.m_current)
            continue;
        // The solver gets a start and no length, so the end marker behind the last schema has to
        // be in place before this call.
        zvpSolveConstraintsToi(*r.m_solverInfo, part.m_lastProcessed, r.m_accumulators, r.m_elemTemp);
        part.m_lastProcessed = part.m_current;
    }
}

// Works on a local copy of each accumulator, so the shared ones keep their solved velocities and
// their near-zero sums, which clearSumVelocities asserts on its next call. The accumulators must
// already be in the solver context.
void zvpConstraintSolverSetup::integrateSingleBodies(const zvpSolverInfo& solverInfo, const zvStepInfo& stepInfo,
                                                     const zvpVelocityAccumulator* accumulators,
                                                     zvpEntity* const* entities, int numEntities)
{
    for (int i = 0; i < numEntities; i++)
    {
        zvpEntity* entity = entities[i];
        const zvpVelocityAccumulator* source = at<zvpVelocityAccumulator>(addr(accumulators) + entity->m_solverData);
        ZV_ASSERT(0x6AEDE27B, source->m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER,
                  "m_context == ACCUMULATOR_CONTEXT_SOLVER");
        zvpVelocityAccumulator copy;
        copy.copyFrom(*source);
        // The solved velocities are also the ones the positions move with.
        copy.m_sumLinearVel = copy.m_linearVel;
        copy.m_sumAngularVel = copy.m_angularVel;
        zvpMotion* motion = entity->getMotion();
        // The counter is set to 0xFF just for this integration and put back at the end of the loop
        // body, so this extra integration leaves its value unchanged.
        const zvUint8 counter = motion->m_deactivationIntegrateCounter;
        motion->m_deactivationIntegrateCounter = 0xFF;
        zvpRigidMotionUtil::integrateFromAccumulators(solverInfo, stepInfo, &copy, &entity, 1,
                                                      zvpRigidMotionUtil::entityMotionOffset());
        // An entity outside any world is still integrated, but its AABB is not updated, since the
        // collision input comes from the world.
        if (zvpWorld* world = entity->getWorld())
        {
            world->checkReadOnly();
            zvpEntityAabbUtil::updateAabbs(world->m_collisionInput, &entity, 1);
        }
        motion->m_deactivationIntegrateCounter = counter;
    }
}
