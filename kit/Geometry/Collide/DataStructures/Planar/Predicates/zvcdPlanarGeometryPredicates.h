#pragma once

// Exact decisions on the integer plane equations of the planar geometry. A
// vertex is the point where three planes meet; on which side of a fourth
// plane it lies is tried on the stored approximate vertex and on double
// determinants first, and only undecided cases run 256-bit arithmetic, whose
// answers a small direct-mapped cache of the planes collection remembers.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/LargeInt/zvSimdInt256.h>
#include <Common/Base/Math/LargeInt/zvSimdInt512.h>
#include <Common/Base/Math/Vector/zvVector4d.h>
#include <cmath>
#include <cstring>

namespace zvcdPlanarGeometryPrimitives
{
    class Plane;
}

/// An approximate vector with, lane by lane, a guaranteed bound of the
/// distance from the exact value.
struct zvcdErrorBoundedVector4d
{
    zvVector4d m_approx;
    zvVector4d m_errorBound;
};

class zvcdPlanarGeometryPredicates
{
public:
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;

    enum Orientation
    {
        ON_PLANE = 0,
        IN_FRONT_OF = 1,
        BEHIND = 2,
        INTERSECT = 3,
    };

    /// Exact orientation answers keyed by the sorted indices of the vertex's
    /// three planes and the id of the tested one: 2^N entries, direct-mapped,
    /// a colliding key takes the slot over.
    template <int N> struct alignas(16) OrientationCacheBase
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvcdPlanarGeometryPredicates::OrientationCacheBase<12>)

        enum
        {
            NUM_ENTRIES = 1 << N,
        };

        /// k0 << 3, k1 << 3, k2 << 3, (k3 << 3) | result; all ones when empty.
        struct alignas(16) Entry
        {
            zvUint32 m_words[4];
        };

        OrientationCacheBase() { construct(); }
        ~OrientationCacheBase() { m_entries.clearAndDeallocate(); }
        OrientationCacheBase(const OrientationCacheBase&) = delete;
        OrientationCacheBase& operator=(const OrientationCacheBase&) = delete;

        /// Multipliers, zero counters and every entry empty.
        void construct();
        /// The slot of a sorted key.
        ZV_FORCE_INLINE int getIndex(const zvUint32 (&key)[4]) const
        {
            const zvUint32 h = (key[0] * m_multipliers[0]) ^ (key[1] * m_multipliers[1]) ^ (key[2] * m_multipliers[2]) ^
                               (key[3] * m_multipliers[3]);
            return int(h & (NUM_ENTRIES - 1));
        }

        zvArray<Entry> m_entries;
        zvUint32 m_multipliers[4];
        int m_numHits;
        int m_numQueries;
    };
    typedef OrientationCacheBase<12> OrientationCache;

    /// The side of p3 on which the vertex of p0, p1, p2 lies. approxVertex is
    /// the stored vertex of those planes (within 1 unit on every coordinate),
    /// ids their four plane ids (ids[3] the tested one), flipped planes passed
    /// negated. cache may be null.
    static Orientation orientation(const zvVector4d& approxVertex, const Plane& p0, const Plane& p1, const Plane& p2,
                                   const Plane& p3, const zvUint32* ids, OrientationCache* cache);
    /// The id and distance tests of orientation alone: true with sideOut set
    /// when they decide, so a caller reads the corner's planes only when not.
    /// Inline, on the test plane's double equation: a classification takes
    /// one per corner.
    static ZV_FORCE_INLINE bool vertexSide(const zvVector4d& approxVertex, const double* testEqn, const zvUint32* ids,
                                           Orientation& sideOut)
    {
        // The planes collection's flipped-plane flag (bit 28), which includes this header.
        const zvUint32 flip = ~(zvUint32(1) << 28);
        const zvUint32 id3 = ids[3] & flip;
        if (id3 == (ids[0] & flip) || id3 == (ids[1] & flip) || id3 == (ids[2] & flip))
        {
            sideOut = ON_PLANE;
            return true;
        }
        const double delta = approxDistance(testEqn, approxVertex);
        if (std::fabs(delta) >= DISTANCE_MARGIN)
        {
            sideOut = delta < 0.0 ? BEHIND : IN_FRONT_OF;
            return true;
        }
        return false;
    }
    /// a x + b y + c z + d in this order.
    static ZV_FORCE_INLINE double approxDistance(const double* e, const zvVector4d& v)
    {
        return e[0] * v.getComponent<0>() + e[1] * v.getComponent<1>() + e[2] * v.getComponent<2>() + e[3];
    }
    /// The determinant stages of orientation, without the id and distance tests.
    static Orientation exactOrientation(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3,
                                        const zvUint32* ids, OrientationCache* cache);
    /// The same without a cache: 0x10 | the orientation.
    static int exactOrientationUncached(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3);

    /// The homogeneous point (x/w, y/w, z/w) of planes[0..2] by Cramer's
    /// rule; only the non-null outputs are computed.
    static void computeIntersectionExact(const Plane* planes, zvSimdInt256* x, zvSimdInt256* y, zvSimdInt256* z,
                                         zvSimdInt256* w);
    /// Cramer's rule on the double equations with a bound on every error.
    static void computeIntersectionApprox(const double* p0, const double* p1, const double* p2,
                                          zvcdErrorBoundedVector4d& out);

    /// True when every listed plane passes through the vertex of pa, pb, pc (also for count 0).
    static bool vertexOnPlanes(const Plane& pa, const Plane& pb, const Plane& pc, const Plane* planes, int count);
    /// The same, with the stored vertex of pa, pb, pc as a first filter.
    static bool approxVertexOnPlanes(const zvVector4d& approxVertex, const Plane& pa, const Plane& pb, const Plane& pc,
                                     const Plane* planes, int count);
    /// Nonzero when the three planes belong to one pencil (share a line or coincide).
    static int planesShareLine(const Plane& pa, const Plane& pb, const Plane& pc);
    /// The direction of the line of pa and pb quantised and sign-normalised:
    /// the dominant lane is 0x20000000, so a line and its reverse agree.
    static void computeLineDirectionKey(const Plane& pa, const Plane& pb, zvUint32 (&keyOut)[4]);

    /// Whether |det3| of the double normals reaches 19 * 2^-24; the sign in negativeOut.
    static bool approxDet3Sign(const Plane& p0, const Plane& p1, const Plane& p2, bool& negativeOut);
    /// Whether |det4| of the double equations reaches the det4 margin; the sign in negativeOut.
    static bool approxDet4Sign(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3, bool& negativeOut);
    /// Sign and zero test of the exact 3x3 determinant of the normals.
    static void exactDet3Sign(const Plane& p0, const Plane& p1, const Plane& p2, bool& negativeOut, bool& zeroOut);
    /// Sign and zero test of the exact 4x4 determinant of the equations.
    static void exactDet4Sign(const Plane& p0, const Plane& p1, const Plane& p2, const Plane& p3, bool& negativeOut,
                              bool& zeroOut);
    /// Lanes 0..2 ascending by the exchanges (0,1), (0,2), (1,2); lane 3 untouched.
    static void sortPlaneIndices(zvUint32 (&key)[4]);
    /// The sign of a x + b y + c z + d at a double point; NaN counts as behind.
    static Orientation approximatePointOrientation(const zvVector4d& point, const double* dEqn);

    /// trunc(num / den) as a 32-bit integer. A zero divisor is reported and
    /// gives 0; a quotient of 2^31 or more in magnitude is reported and
    /// saturates to +-(2^31 - 1).
    static int exactRatioToReal(const zvSimdInt256& num, const zvSimdInt256& den);

    // Exact comparisons of vertices by their coordinates. A vertex argument
    // points to its three plane records; axes are 0 (x), 1 (y), 2 (z).

    /// The sign of a/b - c/d (b and d nonzero): sign classes first, then the
    /// magnitudes cross-multiplied in double width.
    static int compareFractions(const zvSimdInt256& a, const zvSimdInt256& b, const zvSimdInt256& c,
                                const zvSimdInt256& d);
    static int compareFractions512(const zvSimdInt512& a, const zvSimdInt512& b, const zvSimdInt512& c,
                                   const zvSimdInt512& d);
    /// x = q y + r, 0 <= r < y, for non-negative x and y. A zero divisor is
    /// reported and gives q = 0, r = x.
    static void divideWithRemainder(const zvSimdInt256& x, const zvSimdInt256& y, zvSimdInt256& q, zvSimdInt256& r);
    static void divideWithRemainder512(const zvSimdInt512& x, const zvSimdInt512& y, zvSimdInt512& q, zvSimdInt512& r);
    /// The turn of vA, vB, vC projected on axes i, j: +1 counter-clockwise
    /// seen from the support plane's front for (i, j, k) a cyclic order of
    /// the axes, -1 clockwise, 0 collinear; negated when component k of the
    /// support normal is negative.
    static int projectedOrientation(const Plane* vA, const Plane* vB, const Plane* vC, const Plane& support, int i,
                                    int j, int k);
    /// The same decided on double intervals where they suffice, exactly
    /// otherwise; 3 when a vertex's determinant is too small for the intervals
    /// or two compared coordinates cannot be told apart.
    static int approxProjectedOrientation(const Plane* vA, const Plane* vB, const Plane* vC, const Plane& support,
                                          int i, int j, int k);
    /// The sign of |A_i - B_i| |B_j - C_j| - |A_j - B_j| |B_i - C_i|;
    /// A_j != B_j and B_j != C_j.
    static int compareCrossTermMagnitudes(const Plane* vA, const Plane* vB, const Plane* vC, int i, int j);
    /// The direction of the line of pa and pb with 28 fraction bits: its
    /// largest component (the highest axis on ties) is 2^28, the others the
    /// truncated ratios. Parallel planes are reported and give zeros.
    static void computeLineDirectionExact(const Plane& pa, const Plane& pb, zvInt32 (&out)[4]);
    /// Whether the quotient intervals (n1 +- en1) / (d1 +- ed1) and
    /// (n2 +- en2) / (d2 +- ed2) are disjoint; signOut is then +1 when the
    /// first lies above, -1 below. Denominator intervals reaching 0 decide nothing.
    static bool compareIntervalRatios(double n1, double en1, double d1, double ed1, double n2, double en2, double d2,
                                      double ed2, int& signOut);

    /// The rounding bound of one double operation whose result is v: 2^(e - 52)
    /// for 2^e <= |v| < 2^(e + 1), 0 below 2^-970.
    /// Inline: the error-bounded filters take one per operation.
    static ZV_FORCE_INLINE double ulp(double v)
    {
        zvUint64 bits;
        std::memcpy(&bits, &v, sizeof(bits));
        const zvUint64 e = (bits >> 52) & 0x7FF;
        // A mask instead of a branch: the filters chain dozens of these.
        const zvUint64 r = ((e - 52) << 52) & (zvUint64(0) - zvUint64(e > 52));
        double out;
        std::memcpy(&out, &r, sizeof(out));
        return out;
    }

    /// The distance filter: a stored vertex is within 1 unit per coordinate
    /// and the double normal within 1 per component, so |delta| below this
    /// may still be on either side.
    static constexpr double DISTANCE_MARGIN = 4.0;
    /// 19 * 2^-24.
    static constexpr double DET3_MARGIN = 1.1324882507324219e-6;
    /// The single-precision 1e-7 widened to double.
    static constexpr double DET4_MARGIN = 1.0000000116860974e-7;
};

extern template struct zvcdPlanarGeometryPredicates::OrientationCacheBase<12>;
