/*
 * Serves each time-of-impact event with the same fixed limits and one block from the solver
 * allocator. The begin call allocates the block and keeps its granted size in a member, and the
 * end call frees the block with that size. One member can describe only one block, so begin and
 * end have to alternate: a second begin before the end would overwrite the size the first block
 * must be freed with.
 */
#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/Default/zvpDefaultToiResourceMgr.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>

namespace
{
    // Indexed by ConstraintPriority, hence six entries: PRIORITY_TOI (3) gives class 0,
    // PRIORITY_TOI_HIGHER (4) class 1 and PRIORITY_TOI_FORCED (5) class 2.
    constexpr zvUint8 s_priorityClassMap[] = {0, 0, 0, 0, 1, 2};
    constexpr zvReal s_priorityClassRatios[] = {0.3333f, 0.3333f, 0.3333f};
} // namespace

ZV_CONST_CLASS_RECORD(zvpDefaultToiResourceMgr, zvpDefaultToiResourceMgr, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      ZV_NULL, ZV_NULL);

const zvClass* zvpDefaultToiResourceMgr::getReflectedClass() const
{
    return &zvpDefaultToiResourceMgrClass;
}

void zvpDefaultToiResourceMgr::beginToiAndSetupResources(zvResult& statusOut, const zvpToiEvent&,
                                                         const zvArrayBase<zvpEntity*>&, zvpToiResources& resourcesOut)
{
    resourcesOut.m_scratchpadSize = m_defaultScratchpadSize;
    ZV_ASSERT(0x6B0E4A01, zvMemorySystem::getInstance().solverCanAllocSingleBlock(resourcesOut.m_scratchpadSize),
              "zvMemorySystem::getInstance().solverCanAllocSingleBlock(resourcesOut.m_scratchpadSize)\n"
              "Your solver buffer is too small, minimum size "
                  << resourcesOut.m_scratchpadSize);
    zvMemoryRouter& router = zvMemoryRouter::getInstance();
    ZV_ASSERT(0x6B0E4A02, router.stack().numExternalAllocations() == 0,
              "zvMemoryRouter::getInstance().stack().numExternalAllocations() == 0");

    // Passes the request in and is read back as the size actually granted, which may differ.
    int granted = resourcesOut.m_scratchpadSize;
    void* block = router.solver().allocateBuffer(granted);
    if (!block || granted < resourcesOut.m_scratchpadSize)
    {
        // A short block would be overrun by the event's solver.
        if (block)
            router.solver().freeBuffer(block, granted);
        resourcesOut.m_scratchpad = ZV_NULL;
        m_scratchpadSize = 0;
        statusOut = ZV_FAILURE;
        return;
    }
    // A grant above the request is recorded only here, for the later free; resourcesOut still
    // states the requested size.
    m_scratchpadSize = granted;
    resourcesOut.m_scratchpad = block;

    resourcesOut.m_minPriorityToProcess = zvpToiResources::PRIORITY_TOI;
    resourcesOut.m_maxNumActiveEntities = 1000;
    resourcesOut.m_maxNumConstraints = 1000;
    resourcesOut.m_maxNumEntities = 1000;
    resourcesOut.m_numToiSolverIterations = 3;
    resourcesOut.m_numForcedToiFinalSolverIterations = 4;
    resourcesOut.m_priorityClassMap = s_priorityClassMap;
    resourcesOut.m_priorityClassRatios = s_priorityClassRatios;
    statusOut = ZV_SUCCESS;
}

zvpToiResourceMgrResponse zvpDefaultToiResourceMgr::resourcesDepleted()
{
    ZV_WARN(0x6B0E4A03, "TOI Resources depleted!");
    // The value 1 is not ZV_TOI_LISTENER_RESPONSE_BACKSTEP (2), so the simulation carries on.
    return zvpToiResourceMgrResponse(1);
}

void zvpDefaultToiResourceMgr::endToiAndFreeResources(const zvpToiEvent&, const zvArrayBase<zvpEntity*>&,
                                                      zvpToiResources& resources)
{
    if (!resources.m_scratchpad)
        return;
    zvMemoryRouter::getInstance().solver().freeBuffer(resources.m_scratchpad, m_scratchpadSize);
    // Clearing the pointer makes a repeated end call return early instead of freeing twice.
    resources.m_scratchpad = ZV_NULL;
    m_scratchpadSize = 0;
}
