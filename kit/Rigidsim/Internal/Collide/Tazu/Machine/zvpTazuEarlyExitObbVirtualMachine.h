#pragma once

// Whether an oriented box may touch any terminal of an unchunked code: axis
// splits are tested with the box's bounding box, diagonal splits with its
// bounding sphere, and the walk stops at the first terminal.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <type_traits>

class zvTransformf;

struct zvpTazuEarlyExitObbVirtualMachineQuery
{
    zvInt32 m_high[3];
    zvInt32 m_low[3];
    zvInt32 m_centre[3];
    zvInt32 m_radius;
    zvInt32 m_frameOffset[3];
    zvUint32 m_terminalOffset;
    zvInt32 m_shift;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuEarlyExitObbVirtualMachineQuery) == 64 &&
              std::is_trivially_copyable_v<zvpTazuEarlyExitObbVirtualMachineQuery>);

class zvpTazuEarlyExitObbVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuEarlyExitObbVirtualMachineQuery Query;

    zvpTazuEarlyExitObbVirtualMachine();

    /// True when some terminal is reached.
    bool queryObb(const zvpTazuCode* code, const zvTransformf& transform, const zvVector4f& halfExtents,
                  zvReal tolerance);

    void queryRecursive(const Query& query, zvUint32 pos);

    zvInt32 m_queryHigh[3];
    zvInt32 m_queryLow[3];
    /// Centre and radius in integer-domain units.
    zvInt32 m_centre[3];
    zvInt32 m_radius;
    bool m_hit;
    const zvpTazuCode* m_code;
};

bool zvpTazuEarlyExitObbVirtualMachine_queryObb(const zvpTazuCode* code, const zvTransformf& transform,
                                                const zvVector4f& halfExtents, zvReal tolerance);
