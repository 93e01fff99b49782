/*
 * Builds 128 candidate velocities for an agent from its axes, velocity and speeds, and serves
 * precomputed direction and length bounds for the blocks they come in. The constant byte tables
 * are decoded once, on first use, into a static set shared by every generator. init computes the
 * agent's own block, picks a table by the ratio of desired to maximum speed and keeps pointers
 * into that set, so it must run before the coordinate and velocity methods. Those methods read the
 * agent's block or a shared one, then scale it by the maximum speed and the axes. The cone and
 * length lookups are keyed by the address of a byte table, which ties a generator's blocks to
 * their bounds.
 */
#include <Ai/Pathfinding/Character/LocalSteering/Sampling/zvaiVelocityCandidateGenerator.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    // The number after a row is its block, and block b starts at byte 8 * b, so block 5 takes
    // bytes 40 to 47. The first row is the exception: it carries blocks 0 and 1 together. Order
    // matters, because cones, lengths and candidate indices all refer to blocks by position.
    alignas(16) const zvUint8 s_highSpeedTemplate[zvaiVelocityCandidateGenerator::TEMPLATE_SIZE] = {
        // block 0: placeholder, never read
        0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xF7, 0xF2, 0xED, 0xEA, 0x6A, 0x6C, 0x70, 0x74, // 1
        0xE8, 0xE8, 0xE8, 0xEA, 0x7A, 0x7F, 0x84, 0x8A,                                                 // 2
        0xED, 0xF2, 0xF7, 0xEC, 0x8E, 0x92, 0x94, 0x56,                                                 // 3
        0xE3, 0xDC, 0xD6, 0xD2, 0x5B, 0x62, 0x6B, 0x75,                                                 // 4
        0xD1, 0xD2, 0xD6, 0xDC, 0x7F, 0x89, 0x93, 0x9C,                                                 // 5
        0xE3, 0xEC, 0xDF, 0xD2, 0xA3, 0xA8, 0x43, 0x4C,                                                 // 6
        0xC8, 0xC1, 0xBC, 0xBB, 0x56, 0x63, 0x70, 0x7F,                                                 // 7
        0xBC, 0xC1, 0xC8, 0xD2, 0x8E, 0x9B, 0xA8, 0xB2,                                                 // 8
        0xDF, 0xCE, 0xC0, 0xB4, 0xBB, 0x33, 0x3E, 0x4C,                                                 // 9
        0xAB, 0xA6, 0xA4, 0xA6, 0x5C, 0x6D, 0x7F, 0x91,                                                 // 10
        0xAB, 0xB4, 0xC0, 0xCE, 0xA2, 0xB2, 0xC0, 0xCB,                                                 // 11
        0xBB, 0xAB, 0x9F, 0x95, 0x25, 0x33, 0x44, 0x56,                                                 // 12
        0x90, 0x8E, 0x90, 0x95, 0x6A, 0x7F, 0x94, 0xA8,                                                 // 13
        0x9F, 0xAB, 0xBB, 0xA4, 0xBA, 0xCB, 0xD9, 0x1A,                                                 // 14
        0x95, 0x88, 0x7F, 0x79, 0x2B, 0x3E, 0x52, 0x68,                                                 // 15
        0x77, 0x79, 0x7F, 0x88, 0x7F, 0x96, 0xAC, 0xC0,                                                 // 16
        0x95, 0xA4, 0x8B, 0x7D, 0xD3, 0xE4, 0x14, 0x26,                                                 // 17
        0x71, 0x68, 0x63, 0x61, 0x3A, 0x50, 0x67, 0x7F,                                                 // 18
        0x63, 0x68, 0x71, 0x7D, 0x97, 0xAE, 0xC4, 0xD8,                                                 // 19
        0x8B, 0x70, 0x62, 0x58, 0xEA, 0x12, 0x25, 0x3A,                                                 // 20
        0x51, 0x4C, 0x4A, 0x4C, 0x51, 0x68, 0x7F, 0x96,                                                 // 21
        0x51, 0x58, 0x62, 0x70, 0xAD, 0xC4, 0xD9, 0xEC,                                                 // 22
        0xF6, 0xF3, 0xF6, 0x7F, 0x77, 0x7F, 0x87, 0x7F,                                                 // 23
        0x01, 0x05, 0x0F, 0x1D, 0x73, 0x5A, 0x43, 0x2E,                                                 // 24
        0x2E, 0x43, 0x5A, 0x73, 0x1D, 0x0F, 0x05, 0x01,                                                 // 25
        0x8B, 0xA4, 0xBB, 0xD0, 0x01, 0x05, 0x0F, 0x1D,                                                 // 26
        0xE1, 0xEF, 0xF9, 0xFD, 0x2E, 0x43, 0x5A, 0x73,                                                 // 27
        0xFD, 0xF9, 0xEF, 0xE1, 0x8B, 0xA4, 0xBB, 0xD0,                                                 // 28
        0xD0, 0xBB, 0xA4, 0x8B, 0xE1, 0xEF, 0xF9, 0xFD,                                                 // 29
        0x73, 0x5A, 0x43, 0x2E, 0xFD, 0xF9, 0xEF, 0xE1,                                                 // 30
        0x1D, 0x0F, 0x05, 0x01, 0xD0, 0xBB, 0xA4, 0x8B,                                                 // 31
        // read ahead past block 31 and discarded
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // Blocks 24 to 31 carry the same bytes in all three tables; the tables differ only in blocks 1
    // to 23. A change to the ring has to be made in each table to keep that true.
    alignas(16) const zvUint8 s_middleSpeedTemplate[zvaiVelocityCandidateGenerator::TEMPLATE_SIZE] = {
        // block 0: placeholder, never read
        0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xC5, 0xC3, 0xC0, 0xBD, 0x7F, 0x7B, 0x79, 0x79, // 1
        0xBA, 0xB8, 0xBA, 0xBD, 0x7B, 0x7F, 0x83, 0x85,                                                 // 2
        0xC0, 0xC3, 0xD0, 0xCC, 0x85, 0x83, 0x7F, 0x75,                                                 // 3
        0xC4, 0xB9, 0xB1, 0xAD, 0x6F, 0x6F, 0x75, 0x7F,                                                 // 4
        0xB1, 0xB9, 0xC4, 0xCC, 0x89, 0x8F, 0x8F, 0x89,                                                 // 5
        0xDE, 0xD8, 0xC8, 0xB5, 0x7F, 0x6D, 0x61, 0x61,                                                 // 6
        0xA5, 0x9F, 0xA5, 0xB5, 0x6D, 0x7F, 0x91, 0x9D,                                                 // 7
        0xC8, 0xD8, 0xEF, 0xE5, 0x9D, 0x91, 0x7F, 0x63,                                                 // 8
        0xCD, 0xB0, 0x98, 0x8E, 0x51, 0x51, 0x63, 0x7F,                                                 // 9
        0x98, 0xB0, 0xCD, 0xE5, 0x9B, 0xAD, 0xAD, 0x9B,                                                 // 10
        0xE5, 0xC6, 0xA7, 0x8C, 0x47, 0x3C, 0x40, 0x52,                                                 // 11
        0x7D, 0x7D, 0x8C, 0xA7, 0x6F, 0x8F, 0xAC, 0xBE,                                                 // 12
        0xC6, 0xE5, 0xC1, 0xA2, 0xC2, 0xB7, 0x27, 0x2B,                                                 // 13
        0x87, 0x72, 0x67, 0x67, 0x3A, 0x52, 0x6F, 0x8F,                                                 // 14
        0x72, 0x87, 0xA2, 0xC1, 0xAC, 0xC4, 0xD3, 0xD7,                                                 // 15
        0x9D, 0x81, 0x69, 0x59, 0x15, 0x22, 0x37, 0x51,                                                 // 16
        0x50, 0x50, 0x59, 0x69, 0x6F, 0x8F, 0xAD, 0xC7,                                                 // 17
        0x81, 0x9D, 0x72, 0x5B, 0xDC, 0xE9, 0x0E, 0x22,                                                 // 18
        0x4A, 0x3D, 0x37, 0x37, 0x39, 0x54, 0x70, 0x8E,                                                 // 19
        0x3D, 0x4A, 0x5B, 0x72, 0xAA, 0xC5, 0xDC, 0xF0,                                                 // 20
        0x3E, 0x31, 0x27, 0x20, 0x1C, 0x30, 0x45, 0x5C,                                                 // 21
        0x1C, 0x1C, 0x20, 0x27, 0x73, 0x8B, 0xA2, 0xB9,                                                 // 22
        0x31, 0x3E, 0x7F, 0x7F, 0xCE, 0xE2, 0x7F, 0x7F,                                                 // 23
        0x01, 0x05, 0x0F, 0x1D, 0x73, 0x5A, 0x43, 0x2E,                                                 // 24
        0x2E, 0x43, 0x5A, 0x73, 0x1D, 0x0F, 0x05, 0x01,                                                 // 25
        0x8B, 0xA4, 0xBB, 0xD0, 0x01, 0x05, 0x0F, 0x1D,                                                 // 26
        0xE1, 0xEF, 0xF9, 0xFD, 0x2E, 0x43, 0x5A, 0x73,                                                 // 27
        0xFD, 0xF9, 0xEF, 0xE1, 0x8B, 0xA4, 0xBB, 0xD0,                                                 // 28
        0xD0, 0xBB, 0xA4, 0x8B, 0xE1, 0xEF, 0xF9, 0xFD,                                                 // 29
        0x73, 0x5A, 0x43, 0x2E, 0xFD, 0xF9, 0xEF, 0xE1,                                                 // 30
        0x1D, 0x0F, 0x05, 0x01, 0xD0, 0xBB, 0xA4, 0x8B,                                                 // 31
        // read ahead past block 31 and discarded
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // Also the fallback table: getTemplate and kindOfTemplate both end here when nothing else
    // matches.
    alignas(16) const zvUint8 s_lowSpeedTemplate[zvaiVelocityCandidateGenerator::TEMPLATE_SIZE] = {
        // block 0: placeholder, never read
        0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x80, 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7F, // 1
        0x7E, 0x7E, 0x7F, 0x80, 0x7F, 0x80, 0x80, 0x80,                                                 // 2
        0x80, 0x81, 0x7E, 0x7C, 0x7F, 0x7B, 0x7B, 0x7C,                                                 // 3
        0x7B, 0x7C, 0x7E, 0x81, 0x7F, 0x82, 0x83, 0x83,                                                 // 4
        0x83, 0x83, 0x81, 0x7A, 0x80, 0x7E, 0x76, 0x77,                                                 // 5
        0x76, 0x76, 0x7A, 0x81, 0x7C, 0x82, 0x87, 0x88,                                                 // 6
        0x86, 0x88, 0x86, 0x7C, 0x85, 0x7F, 0x79, 0x6E,                                                 // 7
        0x72, 0x6E, 0x72, 0x7C, 0x74, 0x7F, 0x8A, 0x90,                                                 // 8
        0x87, 0x8F, 0x8F, 0x87, 0x8E, 0x85, 0x79, 0x70,                                                 // 9
        0x72, 0x66, 0x66, 0x72, 0x68, 0x76, 0x88, 0x96,                                                 // 10
        0x84, 0x93, 0x99, 0x93, 0x99, 0x90, 0x7F, 0x6E,                                                 // 11
        0x84, 0x62, 0x59, 0x62, 0x65, 0x67, 0x7F, 0x97,                                                 // 12
        0x78, 0x92, 0xA3, 0xA3, 0xA4, 0xA0, 0x8C, 0x72,                                                 // 13
        0x92, 0x78, 0x4F, 0x4F, 0x5E, 0x5A, 0x6D, 0x91,                                                 // 14
        0x65, 0x88, 0xA6, 0xB2, 0xAC, 0xB2, 0xA0, 0x7F,                                                 // 15
        0xA6, 0x88, 0x65, 0x3C, 0x5E, 0x4C, 0x52, 0x7F,                                                 // 16
        0x4C, 0x73, 0xA1, 0xBE, 0xAA, 0xC1, 0xB9, 0x96,                                                 // 17
        0xBE, 0xA1, 0x73, 0x4C, 0x68, 0x45, 0x3D, 0x54,                                                 // 18
        0x2F, 0x54, 0x8E, 0xC0, 0x9C, 0xC9, 0xD3, 0xB6,                                                 // 19
        0xD4, 0xC0, 0x8E, 0x54, 0x7F, 0x48, 0x2B, 0x35,                                                 // 20
        0x2F, 0x2F, 0x6D, 0xB3, 0x62, 0xC2, 0xE6, 0xDA,                                                 // 21
        0xE2, 0xE2, 0xB3, 0x6D, 0xA3, 0x5B, 0x24, 0x18,                                                 // 22
        0x2F, 0x16, 0x7F, 0x7F, 0x3C, 0x7F, 0x7F, 0x7F,                                                 // 23
        0x01, 0x05, 0x0F, 0x1D, 0x73, 0x5A, 0x43, 0x2E,                                                 // 24
        0x2E, 0x43, 0x5A, 0x73, 0x1D, 0x0F, 0x05, 0x01,                                                 // 25
        0x8B, 0xA4, 0xBB, 0xD0, 0x01, 0x05, 0x0F, 0x1D,                                                 // 26
        0xE1, 0xEF, 0xF9, 0xFD, 0x2E, 0x43, 0x5A, 0x73,                                                 // 27
        0xFD, 0xF9, 0xEF, 0xE1, 0x8B, 0xA4, 0xBB, 0xD0,                                                 // 28
        0xD0, 0xBB, 0xA4, 0x8B, 0xE1, 0xEF, 0xF9, 0xFD,                                                 // 29
        0x73, 0x5A, 0x43, 0x2E, 0xFD, 0xF9, 0xEF, 0xE1,                                                 // 30
        0x1D, 0x0F, 0x05, 0x01, 0xD0, 0xBB, 0xA4, 0x8B,                                                 // 31
        // read ahead past block 31 and discarded
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    const zvSimdReal s_oneEminusThree(1e-3f);

    // All-zero axes are accepted because init requires them when the maximum speed is zero.
    bool isNormalizedOrZero(const zvVector4f& v)
    {
        return v.isNormalized<3>(s_oneEminusThree) || v.allEqualZero<3>(s_oneEminusThree);
    }

    /// Added to every cone's half-angle, far above the rounding of the unit directions.
    const double s_coneMargin = 0.02;

    /// The cone of one block's nonzero directions; unbounded (-2) without a direction or when
    /// they spread a quarter turn or more from their mean.
    void boundBlock(const zvVector4f& forward, const zvVector4f& right, zvReal& axisF, zvReal& axisR, zvReal& negSin)
    {
        // Each lane becomes a unit direction, so a long candidate pulls the mean no harder than a
        // short one. The work is done in double to keep its rounding far below s_coneMargin.
        double uf[4], ur[4];
        bool nonzero[4];
        double sf = 0.0, sr = 0.0;
        for (int lane = 0; lane < 4; ++lane)
        {
            const double f = forward.getComponent(lane), r = right.getComponent(lane);
            const double len = std::sqrt(f * f + r * r);
            // The exact comparison is enough here: byte 127 decodes to exactly 0, so a lane with
            // 127 in both halves has length 0. Such a lane adds nothing to the sum and is left out
            // of the width below.
            nonzero[lane] = len > 0.0;
            uf[lane] = nonzero[lane] ? f / len : 0.0;
            ur[lane] = nonzero[lane] ? r / len : 0.0;
            sf += uf[lane];
            sr += ur[lane];
        }
        // The unbounded result is written first, so both early returns leave valid outputs. A
        // negated sine is never below -1, which keeps -2 distinct from every real cone.
        axisF = 1.0f;
        axisR = 0.0f;
        negSin = -2.0f;
        const double len = std::sqrt(sf * sf + sr * sr);
        // Directions that cancel, such as two lanes at (1, 0) and two at (-1, 0), have no mean,
        // and neither has a block of zeros. Returning here also avoids dividing by a vanishing
        // length; written as a negation, the test catches NaN too.
        if (!(len > 1e-6))
        {
            return;
        }
        sf /= len;
        sr /= len;
        double widest = 0.0;
        for (int lane = 0; lane < 4; ++lane)
        {
            if (nonzero[lane])
            {
                // Rounding can push the dot product of two unit vectors just past 1 or -1, where
                // acos gives NaN. fmax would drop that NaN silently, so a lane opposite the axis
                // would not widen the cone; the clamp keeps it counted.
                const double c = uf[lane] * sf + ur[lane] * sr;
                widest = std::fmax(widest, std::acos(c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c)));
            }
        }
        // The limit includes the margin, so a lane 1.48 radians from the axis already makes the
        // block unbounded. It has to stay below a quarter turn (about 1.571), because the sine
        // falls again beyond that and a wider cone would read as a narrower one. Lanes within 0.3
        // radians give h = 0.32 and a stored value of about -0.3146.
        const double h = widest + s_coneMargin;
        if (h >= 1.5)
        {
            return;
        }
        axisF = zvReal(sf);
        axisR = zvReal(sr);
        negSin = -zvReal(std::sin(h));
    }

    /// Every template's blocks decoded once: the scorers read each block once per obstacle.
    struct DecodedTemplates
    {
        // The first index is the TemplateKind value, so the enum has to stay 0, 1, 2. Another
        // template needs larger arrays here, a longer loop in the constructor, and a case in both
        // getTemplate and kindOfTemplate.
        zvVector4f m_forward[3][zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        zvVector4f m_right[3][zvaiVelocityCandidateGenerator::NUM_BLOCKS];
        zvaiVelocityCandidateGenerator::BlockCones m_cones[3];
        zvaiVelocityCandidateGenerator::BlockLengths m_lengths[3];

        DecodedTemplates()
        {
            for (int kind = 0; kind < 3; ++kind)
            {
                const zvUint8* bytes =
                    zvaiVelocityCandidateGenerator::getTemplate(zvaiVelocityCandidateGenerator::TemplateKind(kind));
                zvaiVelocityCandidateGenerator::BlockCones& cones = m_cones[kind];
                for (int b = 0; b < zvaiVelocityCandidateGenerator::NUM_BLOCKS; ++b)
                {
                    // A block's right bytes follow its forward bytes directly: block 3 reads bytes
                    // 24 to 27 for forward and 28 to 31 for right. Lane n of both vectors belongs
                    // to the same candidate.
                    m_forward[kind][b] = zvaiVelocityCandidateGenerator::decode(bytes + 8 * b);
                    m_right[kind][b] = zvaiVelocityCandidateGenerator::decode(bytes + 8 * b + 4);
                    boundBlock(m_forward[kind][b], m_right[kind][b], cones.m_forward[b], cones.m_right[b],
                               cones.m_negSinHalfAngle[b]);
                    // With unit, perpendicular axes, I * I + K * K is the candidate's squared
                    // length in units of the maximum speed, whatever the agent's heading; I = 0.6
                    // and K = 0.8 give 1. That is why one set of lengths can serve every agent,
                    // and why a caller has to bring in the maximum speed itself.
                    const __m128 i = m_forward[kind][b].m_quad, k = m_right[kind][b].m_quad;
                    const __m128 lengthSq = _mm_add_ps(_mm_mul_ps(i, i), _mm_mul_ps(k, k));
                    m_lengths[kind].m_lengthSq[b] = zvVector4f(lengthSq);
                    m_lengths[kind].m_invLengthSq[b] =
                        zvVector4f(zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(lengthSq));
                    m_lengths[kind].m_length[b] = zvVector4f(_mm_sqrt_ps(lengthSq));
                    // This must come after boundBlock, which has just written the same entries
                    // from the placeholder bytes. The real block 0 differs per agent, so no shared
                    // cone could bound it.
                    if (b == 0)
                    {
                        // Block 0 is the agent's own: its template bytes are a placeholder.
                        cones.m_forward[b] = 1.0f;
                        cones.m_right[b] = 0.0f;
                        cones.m_negSinHalfAngle[b] = -2.0f;
                    }
                }
            }
        }
    };

    const DecodedTemplates& decodedTemplates()
    {
        // Built on the first call, with initialization that C++ makes thread-safe, and never
        // changed afterwards. init stores pointers into this object, so it has to keep static
        // lifetime; a temporary or rebuilt set would leave generators pointing at dead data.
        static const DecodedTemplates s_decoded;
        return s_decoded;
    }
} // namespace

const zvUint8* zvaiVelocityCandidateGenerator::getTemplate(TemplateKind kind)
{
    switch (kind)
    {
    case TEMPLATE_HIGH_SPEED:
        return s_highSpeedTemplate;
    case TEMPLATE_MIDDLE_SPEED:
        return s_middleSpeedTemplate;
    // The low-speed kind and any value outside the enum share this branch, so the result is never
    // null.
    default:
        return s_lowSpeedTemplate;
    }
}

namespace
{
    /// Which of the three templates the bytes are; any other bytes count as the low-speed one.
    zvaiVelocityCandidateGenerator::TemplateKind kindOfTemplate(const zvUint8* templateBytes)
    {
        // The test is on addresses, not contents: a copy of the high-speed bytes would count as
        // low-speed. Pass pointers that came from getTemplate.
        if (templateBytes == s_highSpeedTemplate)
            return zvaiVelocityCandidateGenerator::TEMPLATE_HIGH_SPEED;
        if (templateBytes == s_middleSpeedTemplate)
            return zvaiVelocityCandidateGenerator::TEMPLATE_MIDDLE_SPEED;
        return zvaiVelocityCandidateGenerator::TEMPLATE_LOW_SPEED;
    }
} // namespace

const zvaiVelocityCandidateGenerator::BlockCones&
zvaiVelocityCandidateGenerator::getBlockCones(const zvUint8* templateBytes)
{
    // Given a generator's own getTemplate() after init, entry b describes the same block b that
    // getTemplateBlockCoordinates returns. The reference points into the shared static set and
    // stays valid when the generator is gone.
    return decodedTemplates().m_cones[kindOfTemplate(templateBytes)];
}

const zvaiVelocityCandidateGenerator::BlockLengths&
zvaiVelocityCandidateGenerator::getBlockLengths(const zvUint8* templateBytes)
{
    // Uses the same key and block numbering as getBlockCones, so one index b serves both results.
    return decodedTemplates().m_lengths[kindOfTemplate(templateBytes)];
}

// Sets every member that the other non-static methods read, and can be called again to reuse the
// generator for another agent. The velocity may have any length, and the part of it outside the
// plane of the two axes is lost in the candidates.
void zvaiVelocityCandidateGenerator::init(const zvVector4f& forward, const zvVector4f& right,
                                          const zvVector4f& velocity, zvSimdReal maxSpeed, zvSimdReal desiredSpeed)
{
    ZV_ASSERT(0x1038EC71, isNormalizedOrZero(forward),
              "forward.isNormalized<3>() || (forward.allEqualZero<3>(oneEminusThree))");
    ZV_ASSERT(0x1038EC72, isNormalizedOrZero(right),
              "right.isNormalized<3>() || (right.allEqualZero<3>(oneEminusThree))");
    {
        // The precomputed lengths and cones assume perpendicular axes; skewed ones would give
        // world velocities whose lengths and angles no longer match them. Zero axes pass, since
        // their dot product is 0.
        const zvReal fr = forward.dot<3>(right).getReal();
        ZV_ASSERT(0x1038EC73, fr < 1e-3f && fr > -1e-3f,
                  "forward.dot<3>(right).approxEqual(zvSimdReal_0, oneEminusThree)");
    }
    // Most candidates are scaled by the maximum speed and vanish when it is zero, but candidate 1
    // is desired speed times forward and skips that scale. Zero axes are what bring it to zero as
    // well.
    const bool zeroSpeed = maxSpeed.getReal() == 0.0f;
    ZV_ASSERT(0x1038EC74, !zeroSpeed || forward.allEqualZero<3>(s_oneEminusThree),
              "!maxSpeed.isEqualZero() || forward.allEqualZero<3>(oneEminusThree)");
    ZV_ASSERT(0x1038EC75, !zeroSpeed || right.allEqualZero<3>(s_oneEminusThree),
              "!maxSpeed.isEqualZero() || right.allEqualZero<3>(oneEminusThree)");

    m_forward = forward;
    m_right = right;
    m_maxSpeed.setAll(maxSpeed);
    m_desiredSpeed.setAll(desiredSpeed);

    const zvReal s = maxSpeed.getReal();
    // A zero maximum speed gives a zero inverse, so the block 0 coordinates become 0 instead of
    // infinity or NaN.
    const zvReal invS = s != 0.0f ? 1.0f / s : 0.0f;
    const zvReal vF = forward.dot<3>(velocity).getReal() * invS;
    const zvReal vR = right.dot<3>(velocity).getReal() * invS;
    const zvReal sd = desiredSpeed.getReal();
    // This is the full three-component length, while vF and vR cover only the plane. The heading
    // candidate therefore reaches the desired speed only if the velocity lies in that plane. An
    // agent at rest gets scale 0, which makes this candidate a second stop.
    const zvReal speed = velocity.length<3>().getReal();
    const zvReal headingScale = speed > 0.0f ? sd / speed : 0.0f;
    // Example with maximum speed 4, desired speed 3 and a velocity of 1.2 forward and 1.6 right:
    // the speed is 2, vF = 0.3, vR = 0.4 and headingScale = 1.5. The forward lanes become 0.3,
    // 0.75, 0.45, 0 and the right lanes 0.4, 0, 0.6, 0. Lane 2 has length 0.75, which is 3 / 4 as
    // intended.
    m_block0Forward.set(vF, sd * invS, vF * headingScale, 0.0f);
    m_block0Right.set(vR, 0.0f, vR * headingScale, 0.0f);

    // A NaN ratio fails both comparisons and keeps the low-speed template.
    const zvReal ratio = sd * invS;
    // Both thresholds are inclusive and the larger is tested first. With maximum speed 4, a
    // desired speed of 3.2 (ratio 0.8) picks high, 3 (0.75) picks middle and 0.9 (0.225) picks
    // low. A zero maximum speed gives ratio 0 for any finite desired speed, and so low.
    TemplateKind kind = TEMPLATE_LOW_SPEED;
    if (ratio >= 0.7853982f)
        kind = TEMPLATE_HIGH_SPEED;
    else if (ratio >= 0.25f)
        kind = TEMPLATE_MIDDLE_SPEED;
    // These three must come from the same kind. The byte pointer selects the cones and lengths
    // while the other two supply the coordinates, so a mismatch would pair blocks with another
    // template's bounds.
    m_template = getTemplate(kind);
    m_templateForward = decodedTemplates().m_forward[kind];
    m_templateRight = decodedTemplates().m_right[kind];
}

void zvaiVelocityCandidateGenerator::getBlock0Coordinates(int blockIdx, zvVector4f& forwardOut,
                                                          zvVector4f& rightOut) const
{
    // The index feeds only this check; the values returned are block 0's whatever is passed.
    ZV_ASSERT(0x3D7BE513, blockIdx == 0, "blockIdx == 0");
    forwardOut = m_block0Forward;
    rightOut = m_block0Right;
}

void zvaiVelocityCandidateGenerator::getTemplateBlockCoordinates(int blockIdx, zvVector4f& forwardOut,
                                                                 zvVector4f& rightOut) const
{
    ZV_ASSERT(0x3D7BE514, blockIdx != 0, "blockIdx != 0");
    ZV_ASSERT(0x64211C2F, (reinterpret_cast<zvUlong>(m_template) & 3) == 0,
              "pointer must be aligned to native size of zvUint32.");
    // Valid indices are 1 to NUM_BLOCKS - 1. The pointers start at the placeholder entry, so the
    // block number is used without an offset.
    forwardOut = m_templateForward[blockIdx];
    rightOut = m_templateRight[blockIdx];
}

void zvaiVelocityCandidateGenerator::getBlockVelocities(int blockIdx, zvFourTransposedPoints& velocitiesOut) const
{
    // The result is transposed: m_vertices[c] holds component c of all four velocities. With
    // forward (1, 0, 0), right (0, 1, 0) and maximum speed 2, a lane at (0.5, -0.25) puts 1 in
    // m_vertices[0], -0.5 in m_vertices[1] and 0 in m_vertices[2].
    zvVector4f i, k;
    getBlockCoordinates(blockIdx, i, k);
    i.mul(m_maxSpeed);
    k.mul(m_maxSpeed);
    for (int c = 0; c < 3; ++c)
    {
        const zvSimdReal f(m_forward.getComponent(c));
        const zvSimdReal r(m_right.getComponent(c));
        // setMul overwrites the output and addMul adds to it, so the forward term has to come
        // first.
        velocitiesOut.m_vertices[c].setMul(i, f);
        velocitiesOut.m_vertices[c].addMul(k, r);
    }
}

void zvaiVelocityCandidateGenerator::getCandidateVelocity(int index, zvVector4f& velocityOut) const
{
    // Candidates are numbered block by block, four to a block: index 27 is block 6, lane 3. The
    // index should be between 0 and NUM_CANDIDATES - 1.
    const int block = index >> 2;
    const int lane = index & 3;
    ZV_ASSERT(0x066E853D, lane >= 0 && lane < 4, "index >= 0 && index < 4");
    // Going through block 0 would divide the desired speed by the maximum and multiply it back,
    // which can change the last bits. getBlockVelocities does take that route, so its lane 1 of
    // block 0 may differ slightly from this result.
    if (index == 1)
    {
        velocityOut.setMul(m_forward, m_desiredSpeed);
        velocityOut.zeroComponent3();
        return;
    }
    zvVector4f i, k;
    getBlockCoordinates(block, i, k);
    const zvSimdReal s = getMaxSpeed();
    velocityOut.setMul(m_forward, zvSimdReal(i.getComponent(lane)) * s);
    velocityOut.addMul(m_right, zvSimdReal(k.getComponent(lane)) * s);
    // init checks only three components of the axes, so whatever their fourth holds would
    // otherwise carry into the result.
    velocityOut.zeroComponent3();
}
