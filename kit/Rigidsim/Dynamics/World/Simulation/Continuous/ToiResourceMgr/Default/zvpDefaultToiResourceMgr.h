#pragma once

// Handles every event with fixed limits and one solver-allocator scratchpad.

#include <Rigidsim/Dynamics/World/Simulation/Continuous/ToiResourceMgr/zvpToiResourceMgr.h>

class zvpDefaultToiResourceMgr : public zvpToiResourceMgr
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDefaultToiResourceMgr)

    static constexpr int DEFAULT_SCRATCHPAD_SIZE = 0x20000;

    const zvClass* getReflectedClass() const override;

    /// A scratchpad the solver allocator cannot grant in full is given back at once: the status is ZV_FAILURE
    /// and the resources hold no block.
    void beginToiAndSetupResources(zvResult& statusOut, const zvpToiEvent& event,
                                   const zvArrayBase<zvpEntity*>& entities, zvpToiResources& resourcesOut) override;
    /// Reports "TOI Resources depleted!" and lets the simulation go on.
    zvpToiResourceMgrResponse resourcesDepleted() override;
    /// Frees the scratchpad with the size the allocator granted; nothing when none is held.
    void endToiAndFreeResources(const zvpToiEvent& event, const zvArrayBase<zvpEntity*>& entities,
                                zvpToiResources& resources) override;
    int getScratchpadCapacity() override { return m_defaultScratchpadSize; }

    /// The size the allocator granted for the outstanding scratchpad.
    zvInt32 m_scratchpadSize = 0;
    zvInt32 m_defaultScratchpadSize = DEFAULT_SCRATCHPAD_SIZE;
};

extern const zvClass zvpDefaultToiResourceMgrClass;
