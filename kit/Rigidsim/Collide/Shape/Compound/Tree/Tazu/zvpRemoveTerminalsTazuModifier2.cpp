/*
 * Reuses the base class's walk and patching, but lets a bit field decide which terminals go. The
 * base is built with its default constructor, which walks nothing; the walk is started here, once
 * virtual calls reach this class's shouldTerminalBeRemoved.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier2.h>

#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/System/Error/zvError.h>

zvpRemoveTerminalsTazuModifier2::zvpRemoveTerminalsTazuModifier2(const zvpTazuCode* code,
                                                                 const zvBitField& enabledKeys)
    : m_enabledKeys(&enabledKeys)
{
    // Wide enough to take in any terminal within 1e10 units of the origin on each axis.
    const zvAabb everything(zvVector4f(-1e10f, -1e10f, -1e10f, -1e10f), zvVector4f(1e10f, 1e10f, 1e10f, 1e10f));
    run(code, everything);
    m_enabledKeys = ZV_NULL;
}

zvpRemoveTerminalsTazuModifier2::~zvpRemoveTerminalsTazuModifier2() {}

bool zvpRemoveTerminalsTazuModifier2::shouldTerminalBeRemoved(zvUint32 key, const zvUint32*)
{
    if (!m_enabledKeys)
        return false;
    // The size test comes first because a larger key would turn negative as an int.
    if (key > 0x7FFFFFFFu || !m_enabledKeys->m_storage.isBitInRange(int(key)))
    {
        ZV_ASSERT(0x5c19b563, false, "m_storage.isBitInRange(index)");
        return false;
    }
    return m_enabledKeys->get(int(key)) == 0;
}
