// The scratch-buffer split and the room check of time-of-impact solves.

#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

#include <cstdint>
#include <cstring>

namespace
{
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
    std::memcpy(r.m_priorityClassMap, priorityClassMap, sizeof(r.m_priorityClassMap));

    const std::intptr_t size = bufferSize > 0 ? std::intptr_t(bufferSize) & ~std::intptr_t(15) : 0;
    const std::uintptr_t end = addr(buffer) + std::uintptr_t(size);
    const std::uintptr_t accumulators = (addr(buffer) + 15) & ~std::uintptr_t(15);
    const std::uintptr_t backups = roundDown16(accumulators + std::uintptr_t((10 * size) / 65));
    const std::uintptr_t backupsEnd = roundDown16(backups + std::uintptr_t((5 * size) / 65));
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
        part.m_begin = part.m_current = part.m_lastProcessed = at<zvpJacobianSchema>(begin);
        const zvReal share = priorityClassRatios[c] * schemaRoom * 0.015384615f;
        begin = roundDown16(begin + 16 + std::uintptr_t(std::intptr_t(share)));
        part.m_end = at<zvpJacobianSchema>(begin);
    }
    r.m_elemTemp = r.m_elemTempCurrent = r.m_elemTempLastProcessed = at<zvpSolverElemTemp>(begin);
    r.m_elemTempEnd = at<zvpSolverElemTemp>(end);
    ZV_ASSERT(0xF0FF0021, begin + std::uintptr_t((10 * size) / 65) <= end, "b <= zvUlong(bufferEnd)");
}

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
        if (internal == ZV_NULL)
        {
            answerOut = false;
            return;
        }
        const int priority = constraint->m_priority < zvpConstraintSolverResources::NUM_PRIORITIES
                                 ? constraint->m_priority
                                 : zvpConstraintSolverResources::NUM_PRIORITIES - 1;
        position[r.m_priorityClassMap[priority] % zvpConstraintSolverResources::NUM_PRIORITY_CLASSES] +=
            internal->m_sizeOfSchemas;
        temps += 4u * internal->m_numSolverElemTemps;
    }
    bool fits = temps <= addr(r.m_elemTempEnd);
    for (int c = 0; c < zvpConstraintSolverResources::NUM_PRIORITY_CLASSES; c++)
        fits = fits && position[c] + 4 <= addr(r.m_schemas[c].m_end);
    answerOut = fits;
}
