/*
 * Finds the subtrees of a code that hold nothing but unwanted terminals, then switches them off
 * and on by swapping one byte each. A constructor calls run, which hands this object to the modify
 * machine; the machine's questions arrive in shouldTerminalBeRemoved and its findings in
 * addTerminalRemoveInfo, which fills m_removeInfo. Nothing in the code changes until
 * doRemoveTerminals, and undoRemoveTerminals must later get the same code.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/System/Error/zvError.h>

zvpRemoveTerminalsTazuModifier::zvpRemoveTerminalsTazuModifier() : m_tempShapesToRemove(ZV_NULL) {}

zvpRemoveTerminalsTazuModifier::zvpRemoveTerminalsTazuModifier(const zvpTazuCode* code,
                                                               const zvpShapeContainer& container,
                                                               const zvArray<zvpShapeKey>& keys)
    : m_tempShapesToRemove(ZV_NULL)
{
    if (keys.getSize() == 0)
        return;
    zvAabb box;
    box.setEmpty();
    zvpShapeBufferStorage buffer;
    for (int i = 0; i < keys.getSize(); ++i)
    {
        const zvpShape* child = container.getChildShape(keys[i], buffer);
        if (!child)
            continue;
        zvAabb childBox;
        // The identity transform and zero tolerance give plain boxes in the container's own space,
        // whose union limits the walk.
        child->getAabb(zvTransformf::getIdentity(), 0.0f, childBox);
        box.includeAabb(childBox);
    }
    // None of the keys led to a child with a box, so there is nothing to look for.
    if (box.isEmpty())
        return;
    m_tempShapesToRemove = &keys;
    run(code, box);
    // The array belongs to the caller and may be gone after construction, so the pointer is not
    // kept.
    m_tempShapesToRemove = ZV_NULL;
}

zvpRemoveTerminalsTazuModifier::zvpRemoveTerminalsTazuModifier(const zvpTazuCode* code, const zvAabb& aabb,
                                                               const zvArray<zvpShapeKey>& keys)
    : m_tempShapesToRemove(&keys)
{
    run(code, aabb);
    m_tempShapesToRemove = ZV_NULL;
}

zvpRemoveTerminalsTazuModifier::~zvpRemoveTerminalsTazuModifier() {}

// Runs inside a constructor, so virtual calls made during the walk reach the version of the class
// being constructed, not that of a class derived from it.
void zvpRemoveTerminalsTazuModifier::run(const zvpTazuCode* code, const zvAabb& aabb)
{
    if (code == ZV_NULL || code->m_data.getSize() == 0)
        return;
    zvpTazuModifyVirtualMachine_queryAabb(code, aabb, this);
}

bool zvpRemoveTerminalsTazuModifier::shouldTerminalBeRemoved(zvUint32 key, const zvUint32*)
{
    if (!m_tempShapesToRemove)
        return false;
    // A linear search for each terminal asked about, so long key lists make the walk slower.
    return m_tempShapesToRemove->indexOf(key) >= 0;
}

void zvpRemoveTerminalsTazuModifier::addTerminalRemoveInfo(int relativeAddress)
{
    // An entry has 24 bits for the offset. A subtree at 16777216 or beyond is not recorded and
    // stays in the code.
    if (relativeAddress < 0 || relativeAddress >= (1 << 24))
        return;
    m_removeInfo.pushBack(zvUint32(relativeAddress) << 8);
}

void zvpRemoveTerminalsTazuModifier::doRemoveTerminals(zvpTazuCode* code)
{
    if (code == ZV_NULL)
        return;
    const zvUint32 size = zvUint32(code->m_data.getSize());
    ZV_ASSERT(0x394E9C6C, size > 0, "i >= 0 && i < m_size");
    for (int i = 0; i < m_removeInfo.getSize(); ++i)
    {
        // Taken by reference because the saved byte goes into its low bits: with 0x25 at offset
        // 0x1234, entry 0x00123400 becomes 0x00123425, and the undo writes 0x25 back.
        zvUint32& entry = m_removeInfo[i];
        const zvUint32 offset = entry >> 8;
        // An entry recorded against another code may point past this one's data.
        if (offset >= size)
            continue;
        zvUint8& target = code->m_data[int(offset)];
        // A live subtree never starts with the return byte, so a 0 here means
        // this entry is already applied: keep the byte saved the first time.
        if (target != 0)
            entry = (entry & 0xFFFFFF00u) | target;
        target = 0;
    }
}

void zvpRemoveTerminalsTazuModifier::undoRemoveTerminals(zvpTazuCode* code)
{
    if (code == ZV_NULL)
        return;
    const zvUint32 size = zvUint32(code->m_data.getSize());
    for (int i = 0; i < m_removeInfo.getSize(); ++i)
    {
        const zvUint32 entry = m_removeInfo[i];
        const zvUint32 offset = entry >> 8;
        if (offset >= size)
            continue;
        zvUint8& target = code->m_data[int(offset)];
        // Suppose A and then B are applied to the same subtree: A saves the byte, B finds 0 and
        // saves 0. Undoing B writes 0 and undoing A restores the byte. Undoing A first leaves a
        // live byte for B to trip over here.
        if (target != 0)
        {
            ZV_ASSERT(0x317ca32c, false,
                      "Inconsistent use of undoRemoveTerminals. Modifiers must be 'undone' in the reverse order to "
                      "that in which they were 'applied', or perhaps this modifier's undo has been called twice?");
            // The byte belongs to someone else now: overwriting it would damage the code.
            continue;
        }
        target = zvUint8(entry & 0xFF);
    }
}
