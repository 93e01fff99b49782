#pragma once

// The 128 candidate velocities of the avoidance solver, as 32 blocks of four
// in the plane of the forward axis F and the right axis R, in units of the
// maximum speed S. Block 0 is computed from the agent (current velocity,
// desired velocity, current heading at the desired speed, stop); blocks 1 to
// 31 are decoded on the fly from one of three constant byte templates,
// chosen by how fast the agent wants to go. A template byte b stands for
// b / 127 - 1; a block is four forward bytes then four right bytes.

#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

#include <cstring>

class zvaiVelocityCandidateGenerator
{
public:
    enum
    {
        NUM_BLOCKS = 32,
        NUM_CANDIDATES = 4 * NUM_BLOCKS,
        /// 32 blocks of 8 bytes and 16 bytes the look-ahead decode reads past block 31.
        TEMPLATE_SIZE = 8 * NUM_BLOCKS + 16,
        /// Blocks 24 to 31: the full-speed ring, ordered by angle.
        FIRST_RING_BLOCK = 24
    };

    enum TemplateKind
    {
        TEMPLATE_HIGH_SPEED = 0,
        TEMPLATE_MIDDLE_SPEED = 1,
        TEMPLATE_LOW_SPEED = 2
    };

    /// Axes must be unit length (or all zero) and perpendicular; a zero maximum speed only with zero axes.
    void init(const zvVector4f& forward, const zvVector4f& right, const zvVector4f& velocity, zvSimdReal maxSpeed,
              zvSimdReal desiredSpeed);

    /// The coordinates of block 0, or of a template block with getTemplateBlockCoordinates.
    void getBlock0Coordinates(int blockIdx, zvVector4f& forwardOut, zvVector4f& rightOut) const;
    void getTemplateBlockCoordinates(int blockIdx, zvVector4f& forwardOut, zvVector4f& rightOut) const;
    void getBlockCoordinates(int blockIdx, zvVector4f& forwardOut, zvVector4f& rightOut) const
    {
        if (blockIdx == 0)
            getBlock0Coordinates(0, forwardOut, rightOut);
        else
            getTemplateBlockCoordinates(blockIdx, forwardOut, rightOut);
    }

    /// World velocities S (I F + K R) of the block's four candidates.
    void getBlockVelocities(int blockIdx, zvFourTransposedPoints& velocitiesOut) const;
    /// World velocity of one candidate, w = 0. Candidate 1 is exactly desired speed times F.
    void getCandidateVelocity(int index, zvVector4f& velocityOut) const;

    ZV_FORCE_INLINE const zvVector4f& getForward() const { return m_forward; }
    ZV_FORCE_INLINE const zvVector4f& getRight() const { return m_right; }
    ZV_FORCE_INLINE zvSimdReal getMaxSpeed() const { return m_maxSpeed.getX(); }
    ZV_FORCE_INLINE const zvUint8* getTemplate() const { return m_template; }

    static const zvUint8* getTemplate(TemplateKind kind);

    /// Each block's directions bounded by a cone in the plane: unit axis (forward, right) and the
    /// negated sine of its half-angle, widened by a margin above rounding. Block 0 is the agent's
    /// own and so unbounded (-2: every test passes), as is a block whose lanes spread a quarter
    /// turn or more from their mean.
    /// Zero candidates have no direction and no cone: they never reach anything.
    struct BlockCones
    {
        alignas(16) zvReal m_forward[NUM_BLOCKS];
        alignas(16) zvReal m_right[NUM_BLOCKS];
        alignas(16) zvReal m_negSinHalfAngle[NUM_BLOCKS];
    };
    /// The cones of the blocks of one of the three templates (by its bytes; the low-speed one's
    /// for any other pointer).
    static const BlockCones& getBlockCones(const zvUint8* templateBytes);

    /// Each template block's squared lengths I * I + K * K and their fast reciprocals (zero for a
    /// zero length), as the scorers would compute them, and the lengths themselves (rounded, for
    /// bounds only); block 0's entries are unused.
    struct BlockLengths
    {
        zvVector4f m_lengthSq[NUM_BLOCKS];
        zvVector4f m_invLengthSq[NUM_BLOCKS];
        zvVector4f m_length[NUM_BLOCKS];
    };
    /// The lengths of the blocks of one of the three templates, picked as getBlockCones does.
    static const BlockLengths& getBlockLengths(const zvUint8* templateBytes);
    /// b / 127 - 1 for four bytes.
    static ZV_FORCE_INLINE zvVector4f decode(const zvUint8* bytes)
    {
        int packed;
        std::memcpy(&packed, bytes, sizeof(packed));
        const __m128i zero = _mm_setzero_si128();
        const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
        zvVector4f v(_mm_cvtepi32_ps(b));
        v.mul(zvSimdReal(1.0f / 127.0f));
        v.sub(zvSimdReal(1.0f));
        return v;
    }

    const zvUint8* m_template;
    /// m_template's blocks decoded (block 0's entries unused).
    const zvVector4f* m_templateForward;
    const zvVector4f* m_templateRight;
    zvVector4f m_forward;
    zvVector4f m_right;
    zvVector4f m_block0Forward;
    zvVector4f m_block0Right;
    zvVector4f m_maxSpeed;
    /// Kept so the desired-velocity candidate is exact even when it exceeds S.
    zvVector4f m_desiredSpeed;
};
