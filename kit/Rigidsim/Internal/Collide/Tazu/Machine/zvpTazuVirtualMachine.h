#pragma once

// Base of the Tazu machines and the guard that keeps every walk inside its
// code. Walks trust nothing they read: each instruction is decoded within the
// data, and a walk of a damaged code ends with a report instead of reading
// past the data, recursing without bound or looping.

#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

#include <emmintrin.h>

/// Report identifiers of damaged codes met during a walk.
enum zvpTazuWalkReport : zvUint32
{
    ZV_TAZU_REPORT_INVALID_OPCODE = 0x5E1A7C01,
    ZV_TAZU_REPORT_PAST_END = 0x5E1A7C02,
    ZV_TAZU_REPORT_NOT_A_TREE = 0x5E1A7C03,
    ZV_TAZU_REPORT_TOO_DEEP = 0x5E1A7C04,
    ZV_TAZU_REPORT_SHIFT = 0x5E1A7C05
};

/// A walk copies its machine's guard into a local and stores it back when it ends or hands over to a nested
/// walk: a guard reached through the machine would store its step count and reload its data on every step, as
/// the build lets any store alias its fields. Every member is inline and takes no reference out, so the copy
/// can live in registers; the reports themselves are static.
class zvpTazuWalkGuard
{
public:
    zvpTazuWalkGuard()
        : m_data(ZV_NULL), m_size(0), m_stepsLeft(0), m_depth(0),
          m_rejectedFlags(zvpTazuDecoder::rejectedFlags(ZV_TAZU_READ_CORE)), m_failed(true)
    {
    }

    /// Arms the guard for one walk of code; false (after the array assert) for an empty code.
    bool begin(const zvpTazuCode* code, int readFlags);

    /// Decodes the instruction at pos; false, reported once, when the walk must end.
    ZV_FORCE_INLINE bool fetch(zvUint32 pos, zvpTazuInstruction& out)
    {
        return fetchRejecting(pos, m_rejectedFlags, out);
    }
    /// fetch for a walk whose guard began with READ_FLAGS: its rejected flags are a constant, one value less
    /// to hold through the walk.
    template <int READ_FLAGS> ZV_FORCE_INLINE bool fetchReading(zvUint32 pos, zvpTazuInstruction& out)
    {
        return fetchRejecting(pos, zvpTazuDecoder::rejectedFlags(READ_FLAGS), out);
    }

    /// levels (0 or 1) more nesting; false, reported, beyond ZV_TAZU_MAX_DEPTH.
    ZV_FORCE_INLINE bool enter(int levels = 1)
    {
        m_depth += levels;
        if (m_depth > ZV_TAZU_MAX_DEPTH)
        {
            m_depth -= levels;
            failTooDeep();
            return false;
        }
        return true;
    }
    ZV_FORCE_INLINE void leave() { --m_depth; }

    /// False, reported, when a rescale takes the cumulative shift above 16.
    ZV_FORCE_INLINE bool checkShift(int shift)
    {
        if (shift > ZV_TAZU_MAX_SHIFT)
        {
            failShift();
            return false;
        }
        return true;
    }

    /// Asks for the cache line of the code at pos, which a walk will read later; any pos is safe, as a prefetch
    /// never faults and the address is formed as an integer.
    ZV_FORCE_INLINE void prefetch(zvUint32 pos) const
    {
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<zvUlong>(m_data) + pos), _MM_HINT_T0);
    }

    ZV_FORCE_INLINE bool hasFailed() const { return m_failed; }
    ZV_FORCE_INLINE zvUint8 getFirstByte() const { return m_data[0]; }

    /// All ones for a code that begins with ZV_TAZU_CHUNK_HEADER, else 0.
    ZV_FORCE_INLINE zvUint32 getChunkKeyMask() const { return m_data[0] == ZV_TAZU_CHUNK_HEADER ? 0xFFFFFFFFu : 0u; }

private:
    ZV_FORCE_INLINE bool fetchRejecting(zvUint32 pos, zvUint8 rejected, zvpTazuInstruction& out)
    {
        // A failure also empties the step budget, so one test per step covers both.
        if (ZV_UNLIKELY(--m_stepsLeft < 0))
        {
            if (!m_failed)
            {
                failNotATree();
            }
            return false;
        }
        const zvpTazuDecoder::Status s = zvpTazuDecoder::decodeRejecting(m_data, m_size, pos, rejected, out);
        if (ZV_UNLIKELY(s != zvpTazuDecoder::OK))
        {
            failDecode(s, pos, out.m_opcode);
            return false;
        }
        return true;
    }

    /// Each failure ends the walk: the guard is marked failed and its budget emptied, then the report is raised.
    ZV_FORCE_INLINE void fail()
    {
        m_failed = true;
        m_stepsLeft = 0;
    }
    ZV_FORCE_INLINE void failDecode(zvpTazuDecoder::Status s, zvUint32 pos, zvUint8 opcode)
    {
        fail();
        reportDecode(s, pos, opcode, m_size);
    }
    ZV_FORCE_INLINE void failNotATree()
    {
        fail();
        reportNotATree();
    }
    ZV_FORCE_INLINE void failTooDeep()
    {
        fail();
        reportTooDeep();
    }
    ZV_FORCE_INLINE void failShift()
    {
        fail();
        reportShift();
    }
    // Cold: the walks keep their registers for the steps, not for a report.
    [[gnu::cold]] static void reportDecode(zvpTazuDecoder::Status s, zvUint32 pos, zvUint8 opcode, zvUint32 size);
    [[gnu::cold]] static void reportNotATree();
    [[gnu::cold]] static void reportTooDeep();
    [[gnu::cold]] static void reportShift();

    const zvUint8* m_data;
    zvUint32 m_size;
    zvInt64 m_stepsLeft;
    int m_depth;
    zvUint8 m_rejectedFlags;
    bool m_failed;
};

/// Steps every machine takes alike, on any state with m_terminalOffset and
/// m_property; the geometry of a query stays with its machine.
namespace zvpTazuWalkStep
{
    /// Applies a terminal re-offset or a property (a state keeps property 0
    /// only); false, with q untouched, for every other kind.
    template <class State> ZV_FORCE_INLINE bool applyStateChange(State& q, const zvpTazuInstruction& in)
    {
        switch (in.m_kind)
        {
        case zvpTazuInstruction::REOFFSET_ADD:
            q.m_terminalOffset += in.m_value;
            return true;
        case zvpTazuInstruction::REOFFSET_SET:
            q.m_terminalOffset = in.m_value;
            return true;
        case zvpTazuInstruction::PROPERTY:
            if (in.m_index == 0)
            {
                q.m_property = in.m_value;
            }
            return true;
        default:
            return false;
        }
    }

    /// Takes a jump, a chunk header or a state change: true with pos at the
    /// instruction to run next; false, nothing changed, for every other kind.
    template <class State> ZV_FORCE_INLINE bool advance(State& q, const zvpTazuInstruction& in, zvUint32& pos)
    {
        if (in.m_kind == zvpTazuInstruction::JUMP)
        {
            pos = in.m_target;
            return true;
        }
        if (in.m_kind == zvpTazuInstruction::CHUNK_HEADER || applyStateChange(q, in))
        {
            pos = in.m_next;
            return true;
        }
        return false;
    }

    /// A rescale's three frame bytes as floats (exact), w 0.
    ZV_FORCE_INLINE __m128 rescaleOffset(const zvpTazuInstruction& in)
    {
        return _mm_cvtepi32_ps(_mm_setr_epi32(in.m_rescale[0], in.m_rescale[1], in.m_rescale[2], 0));
    }

    /// The frame change of a rescale in a float walk's state (frame offset with
    /// w 0, shift, level scale): true with the factor 2^n in scale; false,
    /// reported by the guard, when the shift passes its limit. The machine moves
    /// its own query geometry by (x - rescale) * scale.
    template <class State>
    ZV_FORCE_INLINE bool rescaleFrame(zvpTazuWalkGuard& guard, State& q, const zvpTazuInstruction& in, zvReal& scale)
    {
        const int n = in.m_index;
        if (!guard.checkShift(q.m_shift + n))
        {
            return false;
        }
        scale = zvReal(1 << n);
        // All three axes in one lane-wise add and product, each lane rounded as its scalar form; w stays 0.
        const __m128 offset = _mm_add_ps(_mm_loadu_ps(q.m_frameOffset), rescaleOffset(in));
        _mm_storeu_ps(q.m_frameOffset, _mm_mul_ps(offset, _mm_set1_ps(scale)));
        q.m_shift += n;
        q.m_levelScale *= scale;
        return true;
    }
} // namespace zvpTazuWalkStep

class zvpTazuVirtualMachine
{
public:
    zvpTazuVirtualMachine() : m_primitives_out(ZV_NULL) {}

    /// Output of the machines that list keys; appended to, never cleared.
    zvArray<zvpTazuPrimitiveInfo>* m_primitives_out;

protected:
    /// The assert of codes that still carry per-terminal properties.
    static void reportDeprecatedFormat();

    /// Integer-domain query values are held within +-2^28: far outside the
    /// 2^24 domain, so no test changes, and sums of three never overflow.
    static constexpr zvInt32 CORNER_LIMIT = 1 << 28;

    /// Truncation toward zero, saturated to +-CORNER_LIMIT; NaN gives 0 (callers refuse NaN first).
    static ZV_FORCE_INLINE zvInt32 saturatingTrunc(zvReal v)
    {
        if (v != v)
            return 0;
        if (v <= -zvReal(CORNER_LIMIT))
            return -CORNER_LIMIT;
        if (v >= zvReal(CORNER_LIMIT))
            return CORNER_LIMIT;
        return zvInt32(v);
    }
    static ZV_FORCE_INLINE zvInt32 saturate(zvInt64 v)
    {
        return v < -CORNER_LIMIT ? -CORNER_LIMIT : (v > CORNER_LIMIT ? CORNER_LIMIT : zvInt32(v));
    }

    zvpTazuWalkGuard m_guard;
};
