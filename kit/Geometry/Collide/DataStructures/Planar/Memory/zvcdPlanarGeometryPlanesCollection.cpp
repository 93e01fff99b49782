/*
 * Keeps planes as exact integer equations n.p + w = 0 on a grid laid over a world box, in an array
 * whose indices serve as plane ids. Each equation is packed into four 64-bit words, and a scaled
 * double version is derived from those words. The first six planes bound the grid and are expected
 * at indices 0 to 5, so appending, merging, removing and moving start past them. Welding, removing
 * and moving change what an index means, so they take a new serial and drop the orientation cache;
 * otherwise results computed for the old planes would still be used.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <Common/Base/Math/LargeInt/zvSimdInt256.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometryWeldUtil.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{
    typedef unsigned __int128 U128;
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;

    constexpr zvInt64 kOffsetHighMask = 0x7FF; // offset bits 64-74 in the third word
    // Normal components sit in bits 14-63 of their words. The 14 low bits are zero in the first
    // two words; in the third, bits 0-10 carry the top of the offset and bits 11-13 stay zero.
    constexpr int kNormalShift = 14;

    /// Position of the highest set bit, -1 for zero.
    ZV_FORCE_INLINE int msb64(zvUint64 v)
    {
        // The builtin is undefined for 0, hence the separate -1, which the callers rely on for
        // zero normals and offsets.
        return v ? 63 - __builtin_clzll(v) : -1;
    }
    ZV_FORCE_INLINE int msb128(U128 v)
    {
        const zvUint64 hi = zvUint64(v >> 64);
        return hi ? 64 + msb64(hi) : msb64(zvUint64(v));
    }
    // Negates in unsigned arithmetic, so the lowest 64-bit integer gives 2^63 instead of
    // overflowing.
    ZV_FORCE_INLINE zvUint64 abs64(zvInt64 v)
    {
        return v < 0 ? zvUint64(0) - zvUint64(v) : zvUint64(v);
    }
    // Reads v as a two's complement value: with bit 127 set it is negative and gets negated.
    ZV_FORCE_INLINE U128 abs128(U128 v)
    {
        return (v >> 127) ? U128(0) - v : v;
    }

    /// Truncation of a float to a 32-bit integer; NaN is reported and gives 0.
    ZV_FORCE_INLINE zvInt32 saturateToInt(zvReal f, zvInt32 lowest)
    {
        if (f != f)
        {
            ZV_ASSERT(0x4E0B7C21, false, "the world coordinate is not a number");
            return 0;
        }
        // 2^31 is the first float too large for the result, while -2^31 still fits, hence >= here
        // and < below. Values under the range give the caller's lowest: 0 for positions, the
        // smallest integer for directions.
        if (f >= 2147483648.0f)
            return 0x7FFFFFFF;
        if (f < -2147483648.0f)
            return lowest;
        return zvInt32(f);
    }

    // Normal x, y, z and offset of the grid's faces, two per axis. The normals point outwards: for
    // x = 10 the first two rows give 10 - 8388607 and -10, both negative, so a point inside has no
    // positive value on any row.
    const zvInt64 kBoundEquations[6][4] = {
        {1, 0, 0, -((1 << 23) - 1)}, {-1, 0, 0, 0}, {0, 1, 0, -((1 << 23) - 1)}, {0, -1, 0, 0},
        {0, 0, 1, -((1 << 23) - 1)}, {0, 0, -1, 0},
    };
} // namespace

void Plane::getExactNormal(zvInt64Vector4& normalOut) const
{
    // The arithmetic shift restores the sign and, in the third word, drops the offset bits stored
    // under the z component.
    normalOut.set(m_iEqn[0] >> kNormalShift, m_iEqn[1] >> kNormalShift, m_iEqn[2] >> kNormalShift, 0);
}

void Plane::getExactOffset(zvSimdInt128& offsetOut) const
{
    const U128 raw = (U128(zvUint64(m_iEqn[2])) << 64) | zvUint64(m_iEqn[3]);
    // Keep the low 75 bits and sign-extend from bit 74.
    offsetOut.setU128(U128(__int128(raw << 53) >> 53));
}

// Clears the offset along with writing the normal, so the offset has to be set after it.
// Components must fit in 50 signed bits, or the shift loses their top.
void Plane::setExactNormal(const zvInt64Vector4& normal)
{
    m_iEqn[0] = zvInt64(zvUint64(normal.getComponent<0>()) << kNormalShift);
    m_iEqn[1] = zvInt64(zvUint64(normal.getComponent<1>()) << kNormalShift);
    m_iEqn[2] = zvInt64(zvUint64(normal.getComponent<2>()) << kNormalShift);
    m_iEqn[3] = 0;
}

// ORs the offset into words whose offset bits must be zero, as setExactNormal leaves them; over an
// older offset the bits of both would mix. The mask keeps a negative offset's sign extension out
// of the z component.
void Plane::setExactOffset(const zvSimdInt128& offset)
{
    m_iEqn[3] |= zvInt64(offset.getLow64());
    m_iEqn[2] |= zvInt64(offset.getHigh64()) & kOffsetHighMask;
}

void Plane::setExactEquation(const zvInt64Vector4& normal, const zvSimdInt128& offset, bool simplifyEquation)
{
    setExactNormal(normal);
    setExactOffset(offset);
    if (simplifyEquation)
    {
        simplify();
    }
    // Comes last because it reads the packed words, which simplify may just have rewritten.
    computeApproxEquation();
}

// Divides normal and offset by their common divisor, so that multiples of one equation get the
// same words: (4, 6, 0) with offset -10 has divisor 2 and becomes (2, 3, 0) with -5. The sign is
// kept, so a plane and its opposite remain distinct.
void Plane::simplify()
{
    zvInt64Vector4 n;
    getExactNormal(n);
    zvSimdInt128 w;
    getExactOffset(w);
    const zvInt64 nx = n.getComponent<0>(), ny = n.getComponent<1>(), nz = n.getComponent<2>();
    const zvUint64 ax = abs64(nx), ay = abs64(ny), az = abs64(nz);
    if ((ax | ay | az) == 0)
    {
        // Without a normal there is no plane, and a gcd of 0 would divide by zero.
        ZV_ASSERT(0x6D2A41F3, false, "a plane equation needs a non-zero normal");
        return;
    }
    const U128 aw = abs128(w.getU128());
    zvSimdInt128 gn, wAbs, g;
    gn.setFromUint64(zvMath::gcd64(zvMath::gcd64(ax, ay), az));
    wAbs.setU128(aw);
    g.gcd(gn, wAbs);
    // The divisor also divides a non-zero 64-bit component of the normal, so its low word holds
    // all of it.
    const zvUint64 g64 = g.getLow64();
    zvInt64Vector4 reduced;
    reduced.set(nx < 0 ? -zvInt64(ax / g64) : zvInt64(ax / g64), ny < 0 ? -zvInt64(ay / g64) : zvInt64(ay / g64),
                nz < 0 ? -zvInt64(az / g64) : zvInt64(az / g64), 0);
    // Divides the magnitude and puts the sign back afterwards, since U128 division would read a
    // negative offset as a huge positive number.
    const U128 q = aw / g64;
    zvSimdInt128 rw;
    rw.setU128((w.getU128() >> 127) ? U128(0) - q : q);
    setExactNormal(reduced);
    setExactOffset(rw);
}

// Scales normal and offset by one common power of two, 2^(c - 49), so the doubles describe the
// same plane with normal components near or below 1. For (1, 0, 0) with offset -8388607, the top
// bits are 0 and 22, c is min(48, 51) = 48, and the result is (0.5, 0, 0, -4194303.5).
void Plane::computeApproxEquation()
{
    zvInt64Vector4 n;
    getExactNormal(n);
    zvSimdInt128 w;
    getExactOffset(w);
    const zvInt64 c3[3] = {n.getComponent<0>(), n.getComponent<1>(), n.getComponent<2>()};
    const int msbN = msb64(abs64(c3[0]) | abs64(c3[1]) | abs64(c3[2]));
    const U128 aw = abs128(w.getU128());
    const int msbW = msb128(aw);
    // The larger of normal and offset sets the shift. It drops to -1 only for the most negative
    // value a field can hold, which is why the offset below may also shift right.
    const int c = zvMath::min2(48 - msbN, 73 - msbW);
    // Normal components below 2^49 convert to double exactly.
    for (int i = 0; i < 3; i++)
    {
        m_dEqn[i] = std::ldexp(double(c3[i]), c - 49);
    }
    // |w| 2^c stays below 2^74; its top 53 bits are kept.
    const U128 m = (c >= 0 ? aw << c : aw >> -c) >> 21;
    // Dropping 21 bits and scaling by 2^-28 together give the 2^-49 of the normal. The dropped
    // bits are truncated, so the double offset can be slightly smaller in magnitude than the exact
    // one.
    const double dw = std::ldexp(double(m), -28);
    m_dEqn[3] = (w.getU128() >> 127) ? -dw : dw;
}

void Plane::setOpposite(const Plane& other)
{
    // The packed words negated in place: the same words as unpacking,
    // negating and packing again, without the vector round trip (every
    // flipped plane id read goes through here).
    const U128 raw = (U128(zvUint64(other.m_iEqn[2])) << 64) | zvUint64(other.m_iEqn[3]);
    // The offset is taken out before the loop writes the third word, so other may be this very
    // plane.
    const U128 w = U128(0) - U128(__int128(raw << 53) >> 53);
    for (int i = 0; i < 3; i++)
    {
        m_iEqn[i] = zvInt64((zvUint64(0) - zvUint64(other.m_iEqn[i] >> kNormalShift)) << kNormalShift);
    }
    m_iEqn[3] = zvInt64(zvUint64(w));
    m_iEqn[2] |= zvInt64(zvUint64(w >> 64)) & kOffsetHighMask;
    for (int i = 0; i < 4; i++)
    {
        // The scale depends on magnitudes alone, so negating the doubles gives the values a
        // recomputation would, without its cost.
        m_dEqn[i] = -other.m_dEqn[i];
    }
}

namespace
{
    // Shared by all collections, so a serial identifies one state of one collection until the
    // 32-bit counter wraps.
    std::atomic<zvUint32> s_lastSerial{0};
} // namespace

void zvcdPlanarGeometryPlanesCollection::renewSerial()
{
    // Relaxed order is enough: the increment needs to be atomic to hand out distinct numbers, and
    // no other data is published through it.
    zvUint32 serial = s_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    // 0 stands for no serial in the records kept against one.
    if (serial == 0)
    {
        serial = s_lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    m_serial = serial;
}

zvcdPlanarGeometryPlanesCollection::zvcdPlanarGeometryPlanesCollection()
{
    // The scale is zero as well, so every finite position converts to 0 until setPositionScale is
    // called or the domain is assigned, as createMerged does.
    m_offsetAndScale.setZero();
    m_criticalAccess = new zvCriticalSection(0);
    createBoundaryPlanes();
}

// Fits the grid to the box widened by 1 on every side. A longest side of 98 becomes 100, so v =
// 101, logValue = 7 and the scale is 2^16: the side spans 6553600 steps, inside the 2^23 of the
// grid.
zvcdPlanarGeometryPlanesCollection::zvcdPlanarGeometryPlanesCollection(const zvAabb& aabb, int numPlanesHint)
{
    m_criticalAccess = new zvCriticalSection(0);
    zvVector4f one;
    one.setAll(1.0f);
    zvVector4f lower, upper, ext;
    lower.setSub(aabb.m_min, one);
    upper.setAdd(aabb.m_max, one);
    ext.setSub(upper, lower);
    const zvReal extent =
        zvMath::max2(zvMath::max2(ext.getComponent<0>(), ext.getComponent<1>()), ext.getComponent<2>());
    bool finite = true;
    for (int i = 0; i < 3; i++)
    {
        finite = finite && zvMath::isFinite(lower.getComponent(i)) && zvMath::isFinite(upper.getComponent(i));
    }
    if (!finite)
    {
        // No grid fits a box without finite bounds: the unit domain at the origin.
        ZV_ASSERT(0x2B57E0A6, false, "the box of a planes collection needs finite bounds");
        m_offsetAndScale.set(0.0f, 0.0f, 0.0f, 1.0f);
    }
    else
    {
        const zvReal h = extent + 0.5f;
        // The cap keeps the conversion to an integer defined, also for an extent that overflowed
        // to infinity although both corners are finite.
        const zvInt64 hv = h >= 2147483647.0f ? 2147483647 : zvInt64(h);
        const zvInt64 v = zvMath::max2<zvInt64>(hv + 1, 1);
        const int logValue = msb64(zvUint64(v)) + 1;
        ZV_ASSERT(0x7803BF08, logValue <= (zvcdPlanarGeometryPrimitives::NumBitsVertex::NUM_BITS - 1),
                  "logValue <= (zvcdPlanarGeometryPrimitives::NumBitsVertex::NUM_BITS - 1)");
        // Above 23 bits the scale turns fractional (2^(23 - logValue)): the
        // box still maps into the grid, coarser than one unit per integer step.
        const zvReal scale = std::ldexp(1.0f, 23 - logValue);
        m_offsetAndScale.set(lower.getComponent<0>(), lower.getComponent<1>(), lower.getComponent<2>(), scale);
    }
    if (numPlanesHint)
    {
        m_planes.reserve(numPlanesHint + NUM_BOUNDS);
    }
    createBoundaryPlanes();
}

// Copies the domain and the planes, so plane ids of other mean the same planes here. Serial and
// lock are the copy's own, and cached orientations are not taken over.
zvcdPlanarGeometryPlanesCollection::zvcdPlanarGeometryPlanesCollection(const zvcdPlanarGeometryPlanesCollection& other)
    : zvReferencedObject(), m_offsetAndScale(other.m_offsetAndScale), m_planes(other.m_planes)
{
    renewSerial();
    m_criticalAccess = new zvCriticalSection(0);
}

zvcdPlanarGeometryPlanesCollection::~zvcdPlanarGeometryPlanesCollection()
{
    destroy();
}

void zvcdPlanarGeometryPlanesCollection::destroy()
{
    // The lock may be null, as in a collection finished with flag 0. Both pointers are null
    // afterwards, so a repeated call finds nothing to free.
    if (m_criticalAccess)
    {
        delete m_criticalAccess;
        m_criticalAccess = ZV_NULL;
    }
    clearOrientationCache();
    m_planes.clearAndDeallocate();
}

namespace
{
    void setBoundPlane(int k, Plane& planeOut)
    {
        zvInt64Vector4 n;
        n.set(kBoundEquations[k][0], kBoundEquations[k][1], kBoundEquations[k][2], 0);
        zvSimdInt128 w;
        w.setU128(U128(__int128(kBoundEquations[k][3])));
        planeOut.setExactEquation(n, w, true);
    }
} // namespace

// Creates the cache on first use. The pointer is good until clearOrientationCache runs, which
// welding, removing, moving and destroying do, so it should be fetched again after those.
zvcdPlanarGeometryPredicates::OrientationCache* zvcdPlanarGeometryPlanesCollection::getOrientationCache()
{
    if (m_cache == ZV_NULL)
    {
        m_cache = new zvcdPlanarGeometryPredicates::OrientationCache();
    }
    return m_cache;
}

void zvcdPlanarGeometryPlanesCollection::clearOrientationCache()
{
    if (m_cache)
    {
        delete m_cache;
        m_cache = ZV_NULL;
    }
}

namespace
{
    /// Whether a loaded plane keeps the packing: a non-zero normal within 49
    /// bits, an offset within 74, zeros in bits 0-13 of the first two words
    /// and in bits 11-13 of the third.
    bool isStoredPlaneValid(const Plane& p)
    {
        const zvInt64 lowBits = (zvInt64(1) << kNormalShift) - 1;
        if ((p.m_iEqn[0] & lowBits) || (p.m_iEqn[1] & lowBits) || (p.m_iEqn[2] & lowBits & ~kOffsetHighMask))
        {
            return false;
        }
        zvInt64Vector4 n;
        p.getExactNormal(n);
        zvSimdInt128 w;
        p.getExactOffset(w);
        const zvUint64 an = abs64(n.getComponent<0>()) | abs64(n.getComponent<1>()) | abs64(n.getComponent<2>());
        // The limit is a bit position with the sign bit left out. It also rejects a field's most
        // negative value, whose negation would not fit when setOpposite flips the plane.
        return an != 0 && msb64(an) <= zvcdPlanarGeometryPrimitives::NumBitsPlaneNormal::NUM_BITS - 2 &&
               msb128(abs128(w.getU128())) <= zvcdPlanarGeometryPrimitives::NumBitsPlaneOffset::NUM_BITS - 2;
    }
} // namespace

bool zvcdPlanarGeometryPlanesCollection::hasValidStoredForm() const
{
    // A non-finite offset or scale would turn every world position into NaN.
    for (int i = 0; i < 4; i++)
    {
        const zvReal v = m_offsetAndScale.getComponent(i);
        // Infinity minus itself and NaN minus itself are both NaN, so the test fails for each of
        // them.
        if (!(v - v == 0.0f))
        {
            return false;
        }
    }
    bool valid = m_planes.getSize() >= NUM_BOUNDS;
    for (int k = 0; valid && k < NUM_BOUNDS; k++)
    {
        Plane bound;
        setBoundPlane(k, bound);
        // Compares the integer words alone; the doubles are derived data that finishLoaded
        // computes anew.
        valid = std::memcmp(bound.m_iEqn, m_planes[k].m_iEqn, sizeof(bound.m_iEqn)) == 0;
    }
    for (int k = NUM_BOUNDS; valid && k < m_planes.getSize(); k++)
    {
        valid = isStoredPlaneValid(m_planes[k]);
    }
    return valid;
}

// The count of planes usable before finishLoaded has run: 0 in exactly the cases where
// finishLoaded would replace the planes by the bounds.
int zvcdPlanarGeometryPlanesCollection::getNumLoadedPlanes() const
{
    // A damaged form may hold fewer than the six bounds, or planes that are
    // not yet the bounds a geometry finished first would build vertices from.
    return hasValidStoredForm() ? m_planes.getSize() : 0;
}

// Brings a collection whose members were filled by loading into a working state. With flag 0 it
// stops after resetting serial and pointers: no lock, no check and no refreshed doubles.
void zvcdPlanarGeometryPlanesCollection::finishLoaded(int finishFlag)
{
    renewSerial();
    // Whatever was loaded into these pointers is overwritten without a delete, as this object did
    // not allocate it.
    m_cache = ZV_NULL;
    m_criticalAccess = ZV_NULL;
    if (!finishFlag)
    {
        return;
    }
    m_criticalAccess = new zvCriticalSection(0);
    const bool valid = hasValidStoredForm();
    ZV_ASSERT(0x5C0D29E4, valid, "the loaded planes collection breaks the stored plane form");
    if (!valid)
    {
        const zvVector4f& o = m_offsetAndScale;
        bool finite = true;
        for (int i = 0; i < 4; i++)
        {
            finite = finite && o.getComponent(i) - o.getComponent(i) == 0.0f;
        }
        if (!finite)
        {
            m_offsetAndScale.setZero();
        }
        // createBoundaryPlanes expects an empty array. A finite offset and scale survive this
        // fallback; the planes do not.
        m_planes.clear();
        createBoundaryPlanes();
        return;
    }
    for (int k = m_planes.getSize() - 1; k >= 0; k--)
    {
        // Derives the doubles from the checked integers, so loaded doubles cannot disagree with
        // the exact equations.
        m_planes[k].computeApproxEquation();
    }
}

// Changes the mapping alone: stored planes keep their grid equations and so stand elsewhere in the
// world afterwards. The same holds for the scale.
void zvcdPlanarGeometryPlanesCollection::setPositionOffset(const zvVector4f& offset)
{
    m_offsetAndScale.set(offset.getComponent<0>(), offset.getComponent<1>(), offset.getComponent<2>(),
                         m_offsetAndScale.getComponent<3>());
}

void zvcdPlanarGeometryPlanesCollection::setPositionScale(zvReal scale)
{
    m_offsetAndScale.setComponent<3>(scale);
}

void zvcdPlanarGeometryPlanesCollection::convertWorldPositionToInt(const zvVector4f& p, zvIntVector& out) const
{
    const zvReal s = m_offsetAndScale.getComponent<3>();
    zvInt32 r[4];
    for (int i = 0; i < 4; i++)
    {
        const zvReal off = i < 3 ? m_offsetAndScale.getComponent(i) : 0.0f;
        const zvReal f = (p.getComponent(i) - off) * s;
        // Positions below the grid clamp to 0: with offset 10 and scale 65536, 12.5 gives 163840
        // and 9 gives 0. NaN skips the max so that saturateToInt sees and reports it. The upper
        // grid face is not enforced here.
        r[i] = saturateToInt(f != f ? f : zvMath::max2(f, 0.0f), 0);
    }
    out.set(r[0], r[1], r[2], r[3]);
}

// A direction is a difference of positions, so the offset drops out and negative values stay.
// Fractions are cut towards zero.
void zvcdPlanarGeometryPlanesCollection::convertWorldDirectionToInt(const zvVector4f& v, zvIntVector& out) const
{
    const zvReal s = m_offsetAndScale.getComponent<3>();
    zvInt32 r[4];
    for (int i = 0; i < 4; i++)
    {
        r[i] = saturateToInt(v.getComponent(i) * s, zvInt32(0x80000000u));
    }
    out.set(r[0], r[1], r[2], r[3]);
}

void zvcdPlanarGeometryPlanesCollection::createBoundaryPlanes()
{
    ZV_ASSERT(0x64886180, m_planes.isEmpty(), "m_planes.isEmpty()");
    renewSerial();
    m_planes.setSize(NUM_BOUNDS);
    // Refused, the collection holds no plane, which its users can see in its count.
    if (m_planes.getSize() != NUM_BOUNDS)
    {
        return;
    }
    for (int k = 0; k < NUM_BOUNDS; k++)
    {
        setBoundPlane(k, m_planes[k]);
    }
}

// Reports positions of highest set bits, not bit counts: a normal (5, -2, 0) gives 2, because 5 |
// 2 = 7. The bounds are left out, and without further planes both results are 0. The return value
// repeats numBitsOffset.
int zvcdPlanarGeometryPlanesCollection::computeMaxNumUsedBits(int& numBitsNormal, int& numBitsOffset) const
{
    numBitsNormal = 0;
    numBitsOffset = 0;
    for (int k = NUM_BOUNDS; k < m_planes.getSize(); k++)
    {
        zvInt64Vector4 n;
        m_planes[k].getExactNormal(n);
        zvSimdInt128 w;
        m_planes[k].getExactOffset(w);
        const int bn = msb64(abs64(n.getComponent<0>()) | abs64(n.getComponent<1>()) | abs64(n.getComponent<2>()));
        numBitsNormal = zvMath::max2(numBitsNormal, bn);
        numBitsOffset = zvMath::max2(numBitsOffset, msb128(abs128(w.getU128())));
    }
    return numBitsOffset;
}

namespace
{
    bool sameDomain(const zvcdPlanarGeometryPlanesCollection& a, const zvcdPlanarGeometryPlanesCollection& b)
    {
        const zvSimdReal eps = zvSimdReal::getConstant<ZV_QUADREAL_EPS>();
        return a.getPositionOffset().allEqual<3>(b.getPositionOffset(), eps) &&
               a.getPositionScale().approxEqual(b.getPositionScale(), eps);
    }
} // namespace

// Adds the planes of src past its bounds, without welding. Existing indices keep their planes, so
// serial and cache stay. The indices go to the end of planeIndicesOut: with 20 planes here and 8
// in src, planes 6 and 7 of src add 20 and 21.
void zvcdPlanarGeometryPlanesCollection::append(const zvcdPlanarGeometryPlanesCollection& src,
                                                zvArray<int>* planeIndicesOut)
{
    ZV_ASSERT(0x20E13B5D, sameDomain(src, *this),
              "src.getPositionOffset().allEqual<3>(getPositionOffset(), zvSimdReal_Eps) && "
              "src.getPositionScale().approxEqual(getPositionScale(), zvSimdReal_Eps)");
    const int numNew = src.getNumPlanes() - NUM_BOUNDS;
    if (numNew <= 0)
    {
        return;
    }
    const int first = m_planes.getSize();
    m_planes.append(src.m_planes.begin() + NUM_BOUNDS, numNew);
    if (planeIndicesOut)
    {
        int* out = planeIndicesOut->expandBy(numNew);
        for (int i = 0; i < numNew; i++)
            out[i] = first + i;
    }
}

// Gives a new collection, owned by the caller, with the welded planes of both sides, or null when
// memory is refused. In the remap table, plane k of A is at k and plane k of B at numPlanesA + k.
zvcdPlanarGeometryPlanesCollection*
zvcdPlanarGeometryPlanesCollection::createMerged(const zvcdPlanarGeometryPlanesCollection& planesColA,
                                                 const zvcdPlanarGeometryPlanesCollection& planesColB,
                                                 zvArray<int>* planesRemapTableOut)
{
    zvcdPlanarGeometryPlanesCollection* merged = new zvcdPlanarGeometryPlanesCollection();
    if (merged == ZV_NULL)
    {
        return ZV_NULL;
    }
    ZV_ASSERT(0x20E13B42, sameDomain(planesColA, planesColB),
              "vOffset.allEqual<3>(planesColB->getPositionOffset(), zvSimdReal_Eps) && "
              "vScale.approxEqual(planesColB->getPositionScale(), zvSimdReal_Eps)");
    merged->m_offsetAndScale = planesColA.m_offsetAndScale;
    const int numPlanesA = planesColA.getNumPlanes();
    const int numPlanesB = planesColB.getNumPlanes();
    ZV_ASSERT(0x2EBBB536, numPlanesA >= NUM_BOUNDS, "numPlanesA >= NUM_BOUNDS");
    ZV_ASSERT(0x05152B9D, numPlanesB >= NUM_BOUNDS, "numPlanesB >= NUM_BOUNDS");
    if (numPlanesA < NUM_BOUNDS || numPlanesB < NUM_BOUNDS)
    {
        // A side without its bounds holds no planes we could map: the six bounds alone.
        if (planesRemapTableOut)
            planesRemapTableOut->clear();
        return merged;
    }

    zvArray<Plane> all;
    zvArray<int> localRemap;
    zvArray<int>& remap = planesRemapTableOut ? *planesRemapTableOut : localRemap;
    zvArray<Plane> welded;
    const bool refused = all.reserve(numPlanesA + numPlanesB - NUM_BOUNDS).isFailure() ||
                         remap.reserve(numPlanesA + numPlanesB).isFailure();
    if (!refused)
    {
        all.append(planesColA.m_planes.begin(), numPlanesA);
        // B's bounds equal A's, so they are left out here; the table gets their entries after the
        // weld.
        all.append(planesColB.m_planes.begin() + NUM_BOUNDS, numPlanesB - NUM_BOUNDS);
    }
    if (refused || zvcdPlanarGeometryWeldUtil::weldPlanes(all, welded, remap).isFailure())
    {
        merged->removeReference();
        return ZV_NULL;
    }
    ZV_ASSERT(0x3DA4F873, remap.getSize() == numPlanesA + numPlanesB - NUM_BOUNDS,
              "planesRemapTableOut->getSize() == numPlanesA + numPlanesB - NUM_BOUNDS");
    // Opens the gap for B's bounds. With 8 planes in A and 7 in B, the weld returns 9 entries; B's
    // plane 6 moves from entry 8 to 14, which is 8 + 6. The identity entries need the weld to
    // leave the bounds at the front.
    int* bounds = remap.expandAt(numPlanesA, NUM_BOUNDS);
    for (int k = 0; k < NUM_BOUNDS; k++)
        bounds[k] = k;
    merged->m_planes.swap(welded);
    return merged;
}

void zvcdPlanarGeometryPlanesCollection::weldPlanes(zvArray<int>* planeRemapOut)
{
    zvArray<int> localRemap;
    zvArray<Plane> welded;
    if (zvcdPlanarGeometryWeldUtil::weldPlanes(m_planes, welded, planeRemapOut ? *planeRemapOut : localRemap)
            .isFailure())
    {
        // Refused, the planes stay as they were rather than none.
        return;
    }
    m_planes.swap(welded);
    // Indices have changed: without these two calls, answers stored under old ids would be applied
    // to other planes.
    renewSerial();
    clearOrientationCache();
}

// Compacts the array in order and fills the table with new indices, -1 for removed planes. With 9
// planes and bit 7 set, entry 7 is -1 and entry 8 becomes 7.
void zvcdPlanarGeometryPlanesCollection::removePlanes(const zvBitField& planesToRemove, zvArray<int>* planeRemapOut)
{
    const int numPlanes = m_planes.getSize();
    zvArray<Plane> kept;
    kept.reserve(numPlanes);
    zvArray<int> localRemap;
    zvArray<int>& remap = planeRemapOut ? *planeRemapOut : localRemap;
    const int oldSize = remap.getSize();
    remap.setSize(numPlanes);
    // Entries already in the caller's table are left alone, so those of kept planes must be
    // negative on entry.
    for (int k = oldSize; k < numPlanes; k++)
        remap[k] = -1;

    const int numBits = planesToRemove.getSize();
    // A bit past the last plane names no plane; a missing bit keeps its plane.
    ZV_ASSERT(0x1E6F3B80, numBits <= numPlanes, "the removal bits cover more than the planes");
    for (int k = NUM_BOUNDS - 1; k >= 0; k--)
    {
        ZV_ASSERT(0x2F020323, k >= numBits || !planesToRemove.get(k), "!planesToRemove.get(k)");
    }
    for (int k = 0; k < numPlanes; k++)
    {
        // Bounds stay even if their bits are set, which keeps the first six indices fixed.
        const bool remove = k >= NUM_BOUNDS && k < numBits && planesToRemove.get(k);
        if (!remove)
        {
            ZV_ASSERT(0x7A7BAE2A, remap[k] < 0, "(*planeRemapOut)[k] < 0");
            remap[k] = kept.getSize();
            kept.pushBack(m_planes[k]);
        }
    }
    kept.optimizeCapacity(0, true);
    m_planes.swap(kept);
    renewSerial();
    clearOrientationCache();
}

void zvcdPlanarGeometryPlanesCollection::quantizeRotation(const zvQuaternionf& q, int numBits, zvIntVector& qOut)
{
    // The divisor 1.1 leaves headroom below 2^numBits: with 10 bits a component of 1 becomes 930.9
    // + 0.5, cut to 931, under the limit of 1024.
    const zvReal f = std::ldexp(1.0f, numBits) * zvReal(1.0 / 1.1);
    zvInt32 v[4];
    bool inRange = true;
    for (int i = 0; i < 4; i++)
    {
        v[i] = saturateToInt(q.m_vec.getComponent(i) * f + 0.5f, zvInt32(0x80000000u));
        inRange = inRange && abs64(v[i]) < (zvUint64(1) << numBits);
    }
    ZV_ASSERT(0x03FD39B5, inRange, "vv.compareLessThanS32(vvv).allAreSet()");
    qOut.set(v[0], v[1], v[2], v[3]);
}

// Builds the rotation matrix of a quaternion that need not have unit length. The entries are exact
// integers, all scaled by the returned squared length: (0, 0, 1, 1) gives a quarter turn about z
// with entries of 2 and returns 2.
int zvcdPlanarGeometryPlanesCollection::computeRotationMatrix(const zvIntVector& q, zvIntVector& row0,
                                                              zvIntVector& row1, zvIntVector& row2)
{
    // 32-bit arithmetic that wraps; the checks below catch a wrapped product.
    const zvUint32 x = zvUint32(q.getComponent<0>()), y = zvUint32(q.getComponent<1>()),
                   z = zvUint32(q.getComponent<2>()), w = zvUint32(q.getComponent<3>());
    const zvUint32 xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    row0.set(zvInt32(xx + ww - yy - zz), zvInt32(2 * (x * y - z * w)), zvInt32(2 * (x * z + y * w)), 0);
    row1.set(zvInt32(2 * (x * y + z * w)), zvInt32(yy + ww - xx - zz), zvInt32(2 * (y * z - x * w)), 0);
    row2.set(zvInt32(2 * (x * z - y * w)), zvInt32(2 * (x * w + y * z)), zvInt32(zz + ww - xx - yy), 0);
    const zvInt32 det = zvInt32(xx + yy + zz + ww);

    const zvInt64 c[3][3] = {{row0.getComponent<0>(), row1.getComponent<0>(), row2.getComponent<0>()},
                             {row0.getComponent<1>(), row1.getComponent<1>(), row2.getComponent<1>()},
                             {row0.getComponent<2>(), row1.getComponent<2>(), row2.getComponent<2>()}};
    auto dot = [&](int a, int b)
    { return zvInt64(zvUint64(c[a][0] * c[b][0]) + zvUint64(c[a][1] * c[b][1]) + zvUint64(c[a][2] * c[b][2])); };
    const zvInt64 m00 = dot(0, 0), m11 = dot(1, 1), m22 = dot(2, 2), m01 = dot(0, 1), m02 = dot(0, 2), m12 = dot(1, 2);
    // The columns of a scaled rotation are orthogonal and have length det; a wrapped product would
    // break these exact equalities.
    ZV_ASSERT(0x3E9BBC18, (m00 == m11) && (m11 == m22) && (m00 == (zvInt64)det * (zvInt64)det),
              "(m00 == m11) && (m11 == m22) && (m00 == (zvInt64)det * (zvInt64)det)");
    ZV_ASSERT(0x1514C0FB, (m01 == 0) && (m02 == 0) && (m12 == 0), "(m01 == 0) && (m02 == 0) && (m12 == 0)");
    return det;
}

namespace
{
    // A transformed plane before it is stored, with the bit positions needed to decide whether it
    // fits the packing.
    struct MovedPlane
    {
        zvInt64 m_n[3];
        zvSimdInt128 m_w;
        int m_msbN;
        int m_msbW;
        bool m_productFits;
    };

    // With M the scaled matrix, the new normal is M n and the new offset det * (w + n.o) - (M
    // n).ot, where o is the world origin on the grid and ot is o plus the translation. For M the
    // identity, n = (1, 0, 0), w = -5, o.x = 2 and ot.x = 5, the offset is -3 - 5 = -8: the plane
    // x = 5 moves by 3 to x = 8.
    void movePlane(const Plane& p, const zvIntVector* rows, zvInt32 det, const zvIntVector& o, const zvIntVector& ot,
                   MovedPlane& out)
    {
        zvInt64Vector4 n;
        p.getExactNormal(n);
        zvSimdInt128 w, no;
        p.getExactOffset(w);
        n.dot3Exact(o, no);
        zvSimdInt128 w1;
        w1.add(w, no);

        // Rows below 2^31 times normals below 2^49: the exact sums stay below 2^82.
        __int128 nn[3];
        out.m_msbN = -1;
        for (int r = 0; r < 3; r++)
        {
            zvSimdInt128 d;
            n.dot3Exact(rows[r], d);
            nn[r] = __int128(d.getU128());
            out.m_n[r] = zvInt64(d.getLow64());
            // Measured on the full 128-bit sum, so a component cut by the 64-bit store above is
            // still noticed by the range check.
            out.m_msbN = zvMath::max2(out.m_msbN, msb128(abs128(d.getU128())));
        }
        zvSimdInt256 prod;
        prod.setMulInt64(w1, zvInt64(det));
        zvSimdInt256 ext;
        ext.setFromInt128(prod.m_lo);
        // The product fits in 128 bits exactly when sign-extending its low half gives it back.
        out.m_productFits = ext.equal(prod);
        // Terms below 2^82 times 32-bit integers stay below 2^113 each, so the sum fits.
        const __int128 nt = nn[0] * ot.getComponent<0>() + nn[1] * ot.getComponent<1>() + nn[2] * ot.getComponent<2>();
        out.m_w.setU128(prod.m_lo.getU128() - static_cast<unsigned __int128>(nt));
        out.m_msbW = msb128(abs128(out.m_w.getU128()));
    }
} // namespace

// Rotates and moves the planes of an index range. The start is raised past the bounds, and an end
// index below NUM_BOUNDS means the last plane: with 10 planes, 0 and -1 select 6 to 9. On refusal
// the planes stay unchanged, though the serial is already new.
void zvcdPlanarGeometryPlanesCollection::applyTransform(const zvQTransformf& transform, int numBitsRotation,
                                                        bool simplifyEquations, int firstPlaneIndex, int lastPlaneIndex)
{
    const int numPlanes = m_planes.getSize();
    const int first = zvMath::max2<int>(firstPlaneIndex, NUM_BOUNDS);
    const int last = lastPlaneIndex < NUM_BOUNDS ? numPlanes - 1 : zvMath::min2(lastPlaneIndex, numPlanes - 1);
    if (first > last)
    {
        return;
    }
    renewSerial();

    zvIntVector qi;
    quantizeRotation(transform.m_rotation, numBitsRotation, qi);
    zvIntVector rows[3];
    const zvInt32 det = computeRotationMatrix(qi, rows[0], rows[1], rows[2]);
    zvIntVector t, o;
    convertWorldDirectionToInt(transform.m_translation, t);
    zvVector4f origin;
    origin.setZero();
    convertWorldPositionToInt(origin, o);
    // Rotation is about the world origin, not grid zero, so planes are taken relative to o and put
    // back at o plus the translation.
    const zvIntVector ot(_mm_add_epi32(o.m_quad, t.m_quad));

    // Every plane of the range is moved aside and checked before any is
    // stored, so a failure leaves the collection as it was instead of half moved.
    zvArray<MovedPlane> moved;
    if (moved.reserve(last - first + 1) != ZV_SUCCESS)
    {
        return;
    }
    moved.setSize(last - first + 1);
    int msbN = -1, msbW = -1;
    bool productsFit = true;
    for (int i = first; i <= last; i++)
    {
        MovedPlane& m = moved[i - first];
        movePlane(m_planes[i], rows, det, o, ot, m);
        msbN = zvMath::max2(msbN, m.m_msbN);
        msbW = zvMath::max2(msbW, m.m_msbW);
        productsFit = productsFit && m.m_productFits;
    }
    ZV_ASSERT(0x6AE1E28F, productsFit, "r2.equalZero().anyIsSet()");
    ZV_ASSERT(0x1F181269, msbN <= zvcdPlanarGeometryPrimitives::NumBitsPlaneNormal::NUM_BITS - 2,
              "msbXYZ <= zvcdPlanarGeometryPrimitives::NumBitsPlaneNormal::NUM_BITS - 2");
    ZV_ASSERT(0x0117DC11, msbW <= zvcdPlanarGeometryPrimitives::NumBitsPlaneOffset::NUM_BITS - 2,
              "msbW <= zvcdPlanarGeometryPrimitives::NumBitsPlaneOffset::NUM_BITS - 2");
    // Tests the values before simplification, so the rotation's bits count: an identity turn
    // quantized with 10 bits already multiplies normals by 931 * 931 = 866761, about 20 more bits.
    if (!productsFit || msbN > zvcdPlanarGeometryPrimitives::NumBitsPlaneNormal::NUM_BITS - 2 ||
        msbW > zvcdPlanarGeometryPrimitives::NumBitsPlaneOffset::NUM_BITS - 2)
    {
        return;
    }
    for (int i = first; i <= last; i++)
    {
        const MovedPlane& m = moved[i - first];
        zvInt64Vector4 n;
        n.set(m.m_n[0], m.m_n[1], m.m_n[2], 0);
        // Simplifying takes out factors the scaling brought in. After an identity turn, normal and
        // offset share the factor 866761, and the normal (866761, 0, 0) returns to (1, 0, 0);
        // without it, repeated transforms would run out of bits sooner.
        m_planes[i].setExactEquation(n, m.m_w, simplifyEquations);
    }
    // Cached answers mixing moved planes with the unmoved bounds no longer hold.
    clearOrientationCache();
}
