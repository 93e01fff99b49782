#pragma once

// Up to four rays through a Tazu code on one walk, one ray per lane: the
// ray machine's frames and clipping, every decision taken per lane under an
// active mask. A child is cast with the whole bundle when any active lane
// reaches its terminal.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Common/Base/Math/Vector/zvVector4fComparison.h>

#include <type_traits>

class zvpShapeContainer;

struct zvpTazuRayBundleQueryState
{
    zvReal m_frameOffset[4];
    zvInt32 m_shift;
    zvReal m_levelScale;
    zvUint32 m_terminalOffset;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuRayBundleQueryState) == 32 && std::is_trivially_copyable_v<zvpTazuRayBundleQueryState>);

/// Per-lane start and end points in the current frame ([axis][lane]) and the active lanes (bit i = lane i).
struct zvpTazuRayBundleSegment
{
    zvReal m_from[3][4];
    zvReal m_to[3][4];
    zvInt32 m_active;
};
static_assert(sizeof(zvpTazuRayBundleSegment) == 100 && std::is_trivially_copyable_v<zvpTazuRayBundleSegment>);

class zvpTazuRayBundleVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuRayBundleQueryState State;
    typedef zvpTazuRayBundleSegment Segment;

    zvpTazuRayBundleVirtualMachine();

    /// Lanes of activeMask whose ray hit some child; outputs receive the hits.
    zvVector4fComparison castRayBundle(const zvpShapeContainer* collection, const zvpTazuCode* code,
                                       const zvpShapeRayBundleCastInput& rays, zvpShapeRayBundleCastOutput* outputs,
                                       zvVector4fComparison activeMask);
    /// Walks with the point copies, outputs, fractions and collection already held.
    void castRayBundlePreset(const zvpTazuCode* code, const zvpShapeRayBundleCastInput& rays,
                             zvVector4fComparison activeMask);

    void queryRayBundleRecursive(const State& query, zvUint32 pos, Segment& segment, zvUint32 chunkIndex);
    void processTerminal(zvpShapeKey key, const Segment& segment);

    const zvpTazuCode* m_code;
    zvReal m_invScale;
    const zvpShapeRayBundleCastInput* m_rays;
    zvFourTransposedPoints m_to;
    zvFourTransposedPoints m_from;
    /// Lanes that hit so far (bit i = lane i).
    zvInt32 m_hitMask;
    zvReal m_earlyOutFractions[4];
    zvpShapeRayBundleCastOutput* m_rayResultPtr;
    const zvpShapeContainer* m_collection;
    zvUint32 m_chunkKeyMask;

private:
    void endAtEarlyOut(const State& state, Segment& segment, int lanes) const;
};
