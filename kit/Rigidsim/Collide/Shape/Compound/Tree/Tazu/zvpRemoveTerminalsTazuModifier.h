#pragma once

// Takes terminals (child keys) out of a Tazu code by overwriting the first
// byte of every subtree that holds only removed terminals with the return
// operation. The construction records the places; doRemoveTerminals patches
// the code and undoRemoveTerminals puts the saved bytes back.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuModifyVirtualMachine.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpShapeContainer;
class zvAabb;

class zvpRemoveTerminalsTazuModifier : public zvReferencedObject, public zvpTazuModifier
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpRemoveTerminalsTazuModifier);

    /// Records nothing.
    zvpRemoveTerminalsTazuModifier();
    /// Loading in place: sets both tables only (its own and the modifier interface's).
    explicit zvpRemoveTerminalsTazuModifier(zvFinishFlag) {}
    /// Records the removal of keys, walking the union of the keys' child boxes.
    zvpRemoveTerminalsTazuModifier(const zvpTazuCode* code, const zvpShapeContainer& container,
                                   const zvArray<zvpShapeKey>& keys);
    /// Records the removal of keys, walking only aabb.
    zvpRemoveTerminalsTazuModifier(const zvpTazuCode* code, const zvAabb& aabb, const zvArray<zvpShapeKey>& keys);
    ~zvpRemoveTerminalsTazuModifier() override;

    /// Saves the recorded bytes and writes the return operation in their place.
    void doRemoveTerminals(zvpTazuCode* code);
    /// Writes the saved bytes back; modifiers are undone in the reverse order of applying them.
    void undoRemoveTerminals(zvpTazuCode* code);

    virtual bool shouldTerminalBeRemoved(zvUint32 key, const zvUint32* properties);
    /// Records a subtree at relativeAddress bytes from the start of the code's data.
    virtual void addTerminalRemoveInfo(int relativeAddress);

    bool isTerminalRemoved(zvUint32 key, const zvUint32* properties) final
    {
        return shouldTerminalBeRemoved(key, properties);
    }
    void reportEmptySubtree(int codeOffset) final { addTerminalRemoveInfo(codeOffset); }

    /// Per recorded subtree: bits 8..31 the byte offset in the code's data, bits 0..7 the saved byte.
    zvArray<zvUint32> m_removeInfo;
    /// The keys being removed; set only while a constructor runs.
    const zvArray<zvpShapeKey>* m_tempShapesToRemove;

protected:
    void run(const zvpTazuCode* code, const zvAabb& aabb);
};
static_assert(sizeof(zvpRemoveTerminalsTazuModifier) == 48, "zvpRemoveTerminalsTazuModifier layout (64-bit)");
