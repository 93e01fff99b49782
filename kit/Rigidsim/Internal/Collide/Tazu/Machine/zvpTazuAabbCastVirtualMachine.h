#pragma once

// Sweeps an axis-aligned box along a path through a Tazu code and runs the
// moving shape's linear cast against every child the swept box may touch,
// nearest parts first. The ray machine's clipped segment, with every split
// and bound first widened by the box's extents along the split direction.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>

#include <type_traits>

class zvpCdBody;
struct zvpLinearCastCollisionInput;
class zvpCdPointCollector;
class zvpShapeContainer;

struct zvpTazuAabbCastVirtualMachineQueryInt
{
    zvReal m_frameOffset[4];
    /// Half extents in frame units.
    zvReal m_halfExtents[4];
    /// e_x + e_y + e_z in frame units.
    zvReal m_extentSum;
    zvInt32 m_shift;
    zvReal m_levelScale;
    zvUint32 m_terminalOffset;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuAabbCastVirtualMachineQueryInt) == 52 &&
              std::is_trivially_copyable_v<zvpTazuAabbCastVirtualMachineQueryInt>);

struct zvpTazuAabbCastVirtualMachineQueryFloat
{
    zvReal m_from[3];
    zvReal m_to[3];
};
static_assert(sizeof(zvpTazuAabbCastVirtualMachineQueryFloat) == 24);

class zvpTazuAabbCastVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuAabbCastVirtualMachineQueryInt State;
    typedef zvpTazuAabbCastVirtualMachineQueryFloat Segment;

    struct alignas(16) zvpAabbCastInput
    {
        /// Box centre at the start and end of the path, in the tree shape's space.
        zvVector4f m_start;
        zvVector4f m_end;
        zvVector4f m_halfExtents;
        /// Its filter decides which children are cast against, its dispatcher's agent2 cells cast.
        const zvpLinearCastCollisionInput* m_collisionInput;
        const zvpCdBody* m_castBody;
        const zvpCdBody* m_tazuBody;
        /// The tree shape's code and child collection (read from the tree shape once it exists).
        const zvpTazuCode* m_code;
        const zvpShapeContainer* m_container;
    };

    zvpTazuAabbCastVirtualMachine();

    void aabbCast(const zvpAabbCastInput& input, zvpCdPointCollector& castCollector,
                  zvpCdPointCollector* startPointCollector);

    void queryAabbCastRecursive(const State& state, zvUint32 pos, Segment& segment, zvUint32 chunkOffset);
    void processTerminal(zvpShapeKey key);

    const zvpTazuCode* m_code;
    zvReal m_invScale;
    zvInt32 m_castType;
    zvReal m_earlyOutFraction;
    zvReal m_appliedFraction;
    zvpCdPointCollector* m_castCollector;
    zvpCdPointCollector* m_startPointCollector;
    const zvpAabbCastInput* m_input;
    zvUint32 m_chunkKeyMask;
};
