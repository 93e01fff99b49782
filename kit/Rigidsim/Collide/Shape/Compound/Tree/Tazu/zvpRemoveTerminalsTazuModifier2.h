#pragma once

// Removes every terminal whose bit is clear in a bit field of enabled keys.

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>

class zvBitField;

class zvpRemoveTerminalsTazuModifier2 : public zvpRemoveTerminalsTazuModifier
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRemoveTerminalsTazuModifier2);

    /// Walks the whole code; keys outside the bit field are reported and kept.
    zvpRemoveTerminalsTazuModifier2(const zvpTazuCode* code, const zvBitField& enabledKeys);
    ~zvpRemoveTerminalsTazuModifier2() override;

    bool shouldTerminalBeRemoved(zvUint32 key, const zvUint32* properties) override;

    /// Set only while the constructor runs.
    const zvBitField* m_enabledKeys;
};
