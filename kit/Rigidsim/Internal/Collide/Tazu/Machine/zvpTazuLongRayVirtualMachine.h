#pragma once

// One ray through a Tazu code, cast again against every child whose terminal
// it reaches, nearest parts of the tree first. The segment is carried in the
// current frame of the code and clipped at every split and bound it crosses;
// each hit shortens the rest of the walk.

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuVirtualMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>

#include <type_traits>

class zvpShapeContainer;
class zvpRayHitCollector;
class zvpCdBody;

struct zvpTazuRayQueryState
{
    /// Frame offset in frame units, w 0.
    zvReal m_frameOffset[4];
    zvInt32 m_shift;
    /// scale x 2^(shift - 16): world minus code offset to frame units, before the frame offset.
    zvReal m_levelScale;
    zvUint32 m_terminalOffset;
    zvUint32 m_property;
};
static_assert(sizeof(zvpTazuRayQueryState) == 32 && std::is_trivially_copyable_v<zvpTazuRayQueryState>);

/// Start F and end E in current-frame coordinates (x, y, z; w is not read). Held as vectors so the
/// walk clips and rescales both points with a few lane-wise operations, each lane computed exactly as
/// its scalar form.
struct zvpTazuRaySegment
{
    zvVector4f m_from;
    zvVector4f m_to;
};
static_assert(sizeof(zvpTazuRaySegment) == 32 && std::is_trivially_copyable_v<zvpTazuRaySegment>);

/// The far side of a split the segment crosses, kept while the near side is walked.
struct zvpTazuRayFarSide
{
    zvpTazuRayQueryState m_state;
    /// The split's segment, its start moved to the far bound when it crosses that bound.
    zvpTazuRaySegment m_segment;
    zvReal m_bound;
    zvUint32 m_child;
    zvUint32 m_chunkOffset;
    zvUint8 m_index;
    bool m_rising;
};

class zvpTazuLongRayVirtualMachine : public zvpTazuVirtualMachine
{
public:
    typedef zvpTazuRayQueryState State;
    typedef zvpTazuRaySegment Segment;

    zvpTazuLongRayVirtualMachine();

    /// Closest hit into output (its fraction and key path); true when a child hit.
    bool castRay(const zvpShapeContainer* collection, const zvpTazuCode* code, const zvpShapeRayCastInput& input,
                 zvpShapeRayCastOutput& output);
    /// Every hit into collector, each reached child cast with a child body of body.
    void castRayWithCollector(const zvpShapeContainer* collection, const zvpTazuCode* code,
                              const zvpShapeRayCastInput& input, const zvpCdBody& body, zvpRayHitCollector& collector);
    /// Casts with the collection, output or collector and early-out fraction already held.
    void castRayPreset(const zvpTazuCode* code, const zvpShapeRayCastInput& input);

    typedef zvpTazuRayFarSide FarSide;
    /// Far sides one walk holds before a nested walk takes the next near side: the walk's frame stays
    /// small, and a deep code nests one walk per block, as deep as the depth guard lets it.
    static constexpr int FAR_SIDES_PER_WALK = 32;

    void queryRay(const State& query, zvUint32 pos, const Segment& segment, zvUint32 chunkOffset);
    void processTerminal(zvpShapeKey key);

    const zvpTazuCode* m_code;
    zvReal m_invScale;
    zvpShapeRayCastInput m_ray;
    zvUint8 m_hit;
    zvReal m_earlyOutFraction;
    zvpShapeRayCastOutput* m_rayResultPtr;
    zvpRayHitCollector* m_collector;
    const zvpCdBody* m_body;
    const zvpShapeContainer* m_collection;
    zvUint32 m_chunkKeyMask;

private:
    void prepareAndWalk();
    /// queryRay's walk with the machine's guard held in a local (see zvpTazuWalkGuard).
    void walk(zvpTazuWalkGuard& guard, const State& query, zvUint32 pos, const Segment& segment, zvUint32 chunkOffset);
    /// This level's end at the early-out fraction, in the state's frame.
    void endAtEarlyOut(const State& state, Segment& segment) const;
    /// Takes far's state and segment, ended at the early-out fraction; false when an axis split's far
    /// side lies wholly beyond that end.
    bool resumeFarSide(const FarSide& far, State& state, Segment& segment);

    /// Splits on directions below this (the axes) read their projection as the segment's own lane: 3 while
    /// every segment of the walk provably holds only finite x, y and z, else 0. The lane then equals the
    /// projection's sum, as a finite lane times 0 adds a zero whose sign no test or clip tells apart; an
    /// infinite one would make the sum NaN. Proof: the walk starts, and recomputes every end at the
    /// early-out fraction, within 2^32 frame units (else 0 from there on); the code has at most 2^24 bytes,
    /// so the guard allows at most 2^26 + 64 steps and 2^27 + 128 clips. A clip interpolates with t in
    /// [0, 1] and grows a magnitude by a factor below 1 + 6 * 2^-24 (at most 2^70 over all clips), a path's
    /// rescales by at most 2^16: no value passes 2^118. (The scale is also held to [2^-64, 2^64], a margin
    /// the argument does not need.) Flushing changes nothing: with flush-to-zero every lane is an arithmetic
    /// result and so never denormal, and with denormals-are-zero both forms compare a denormal as zero.
    zvUint8 m_numLaneDirections;
};

/// The name the shape side uses for the same machine.
typedef zvpTazuLongRayVirtualMachine zvpTazuRayVirtualMachine;
