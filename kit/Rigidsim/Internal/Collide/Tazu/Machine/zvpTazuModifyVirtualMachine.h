#pragma once

// Finds the subtrees of a code that have become empty: the box walk of the
// box machine, with "all reached terminals removed" flowing back up the
// recursion instead of keys flowing out.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuIntAabbVirtualMachine.h>

/// The callback of the modify walk.
class zvpTazuModifier
{
public:
    virtual ~zvpTazuModifier() {}
    /// Whether the terminal with this key is removed; properties points at the walk state's property 0.
    virtual bool isTerminalRemoved(zvUint32 key, const zvUint32* properties) = 0;
    /// A subtree at codeOffset (bytes from the start of m_data) whose reached terminals are all removed.
    virtual void reportEmptySubtree(int codeOffset) = 0;
};

class zvpTazuModifyVirtualMachine : public zvpTazuObbVirtualMachine
{
public:
    zvpTazuModifyVirtualMachine() : m_lastAnswer(false), m_modifier(ZV_NULL) {}

    /// Walks the code inside aabb and reports empty subtrees to modifier; the code is not changed.
    void queryAabb(const zvpTazuCode* code, const zvAabb& aabb, zvpTazuModifier* modifier);

    /// True when every terminal of the subtree at pos that the box reaches is removed.
    bool queryRecursive(const Query& query, zvUint32 pos, zvUint32 chunkOffset);

    /// Answer of the last terminal processed.
    bool m_lastAnswer;
    zvpTazuModifier* m_modifier;
};

void zvpTazuModifyVirtualMachine_queryAabb(const zvpTazuCode* code, const zvAabb& aabb, zvpTazuModifier* modifier);
