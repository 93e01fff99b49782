/*
 * Implements a float vector of run-time length, stored as 16-byte blocks of four lanes and
 * processed a block at a time. The storage is either owned, marked by IS_ALLOCATED and released
 * here, or aliased from a caller and never freed here. Unused lanes of the last block are expected
 * to be zero, since sums, dot products and comparisons run over whole blocks without masking.
 * Resizing does not preserve values when it changes the storage, and a failed allocation leaves an
 * empty vector, so methods that resize check the size before writing. The geometric helpers at the
 * end combine these operations to measure distance to a plane in any dimension.
 */
#include <Common/Base/Math/Vector/zvVectorNf.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Math/zvMath.h>

#include <cstring>

namespace
{
    /// Lanes that hold values in the last block of a vector of n floats.
    ZV_FORCE_INLINE __m128 usedLanesMask(int n)
    {
        // Indexed by n modulo 4. Remainder 0 means the last block is full, so row 0 keeps all four
        // lanes; for n = 5 row 1 keeps only x. The alignment is required by the aligned load
        // below.
        alignas(16) static const zvUint32 masks[4][4] = {
            {~0u, ~0u, ~0u, ~0u}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}};
        return _mm_load_ps(reinterpret_cast<const float*>(masks[n & 3]));
    }

    // Adds lane by lane first and across the lanes once at the end. Padding lanes are included, so
    // they must be zero.
    ZV_FORCE_INLINE zvSimdReal sumOfBlocks(const zvVector4f* blocks, int numBlocks)
    {
        __m128 s = _mm_setzero_ps();
        for (int i = 0; i < numBlocks; ++i)
        {
            s = _mm_add_ps(s, blocks[i].m_quad);
        }
        return zvVector4f(s).horizontalAdd<4>();
    }
} // namespace

zvVectorNf::zvVectorNf(int n) : m_elements(ZV_NULL), m_size(0), m_flags(0)
{
    // Only the last block is cleared, which makes the padding zero; earlier blocks stay
    // uninitialised. For n = 5 two blocks are allocated and the second is zeroed. A non-positive n
    // or a failed allocation gives an empty vector.
    if (n > 0 && allocate((n + 3) >> 2))
    {
        m_size = n;
        m_elements[getNumBlocks() - 1].setZero();
    }
}

zvVectorNf::zvVectorNf(const zvFloat32* values, int n) : m_elements(ZV_NULL), m_size(0), m_flags(0)
{
    set(values, n);
}

zvVectorNf::zvVectorNf(const zvVectorNf& other) : m_elements(ZV_NULL), m_size(0), m_flags(0)
{
    copy(other);
}

zvVectorNf::~zvVectorNf()
{
    freeOwned();
}

// Drops the storage but leaves m_size as it was, so the caller must set a matching size or new
// storage afterwards. Aliased blocks are merely forgotten.
void zvVectorNf::freeOwned()
{
    if (isAllocated() && m_elements)
    {
        zvMemoryRouter::alignedDeallocate(zvMemoryRouter::getInstance().heap(), m_elements);
    }
    m_elements = ZV_NULL;
    m_flags &= ~IS_ALLOCATED;
}

// Replaces the element pointer without freeing the old one; callers release it first or, as
// unalias does, keep their own copy of the pointer. Success leaves m_size to the caller and the
// blocks uninitialised, while failure makes the vector empty.
bool zvVectorNf::allocate(int numBlocks)
{
    // The byte count is formed in 64 bits because the allocator takes an int: 134217728 blocks are
    // 2^31 bytes, just over the limit, and count as a failed allocation.
    const zvInt64 bytes = zvInt64(numBlocks) * 16;
    void* p = bytes <= ZV_INT32_MAX
                  ? zvMemoryRouter::alignedAllocate(zvMemoryRouter::getInstance().heap(), int(bytes), 16)
                  : ZV_NULL;
    if (!p)
    {
        m_elements = ZV_NULL;
        m_size = 0;
        m_flags &= ~IS_ALLOCATED;
        return false;
    }
    m_elements = static_cast<zvVector4f*>(p);
    m_flags |= IS_ALLOCATED;
    return true;
}

zvReal zvVectorNf::operator[](int i) const
{
    ZV_ASSERT(0x6D0C31D9, i >= 0 && i < m_size, "i >= 0 && i < m_size");
    if (i < 0 || i >= m_size)
    {
        return 0.0f;
    }
    // Element 6 is in block 6 >> 2 = 1, lane 6 & 3 = 2.
    return m_elements[i >> 2].getComponent(i & 3);
}

// Values survive only if the storage is kept, and padding is not cleared here. Going from 5 to 8
// stays at two blocks, so the former padding lanes become elements 5 to 7.
void zvVectorNf::setSize(int n)
{
    if (n < 0)
    {
        n = 0;
    }
    const int oldBlocks = getNumBlocks();
    const int newBlocks = (n + 3) >> 2;
    if (newBlocks != oldBlocks)
    {
        // Owned storage is replaced whenever the block count changes. Aliased storage is kept when
        // shrinking and given up only when more blocks are needed. Its original capacity is not
        // remembered, so growing back after a shrink to fewer blocks allocates.
        if (isAllocated() || newBlocks > oldBlocks)
        {
            freeOwned();
            if (newBlocks > 0 && !allocate(newBlocks))
            {
                ZV_ERROR(0x92FBA015, "Out of memory: a vector of " << n << " floats could not be allocated");
                // allocate has already set the size to 0, so callers detect the failure by
                // comparing m_size with the size they asked for.
                return;
            }
        }
    }
    m_size = n;
}

void zvVectorNf::clearPadding()
{
    if (m_size > 0)
    {
        zvVector4f& last = m_elements[getNumBlocks() - 1];
        last.m_quad = _mm_and_ps(last.m_quad, usedLanesMask(m_size));
    }
}

// An unchanged size returns at once and leaves the padding as it is.
void zvVectorNf::setSizeAndClearPadding(int n)
{
    if (n == m_size)
    {
        return;
    }
    setSize(n);
    clearPadding();
}

void zvVectorNf::setSizeAndZero(int n)
{
    setSize(n);
    setZero();
}

void zvVectorNf::setZero()
{
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].setZero();
    }
}

// Never resizes: it does nothing when the vector is shorter than n, which also covers a failed
// setSize in set.
void zvVectorNf::copyValues(const zvFloat32* values, int n)
{
    ZV_ASSERT(0x64211C2F, (zvUlong(values) & 3) == 0, "pointer must be aligned to native size of zvFloat32.");
    if (n <= 0 || m_size < n)
    {
        return;
    }
    // Must come before the copy, which may fill only part of this block. With size 8 and n = 2,
    // elements 4 to 7 become zero while 2 and 3 keep their old values.
    m_elements[getNumBlocks() - 1].setZero();
    std::memcpy(static_cast<void*>(m_elements), values, size_t(n) * sizeof(zvFloat32));
    clearPadding();
}

void zvVectorNf::set(const zvFloat32* values, int n)
{
    setSize(n);
    copyValues(values, n);
}

// Copies whole blocks, padding included. If this vector is an alias with enough blocks, the values
// are written into the caller's memory.
void zvVectorNf::copy(const zvVectorNf& other)
{
    if (&other == this)
    {
        return;
    }
    setSize(other.m_size);
    if (m_size == other.m_size && m_size > 0)
    {
        std::memcpy(static_cast<void*>(m_elements), other.m_elements, size_t(getNumBlocks()) * 16);
    }
}

// The caller keeps ownership and must keep the blocks alive while they are in use. A null pointer
// or negative n gives size 0. The blocks must already hold valid values with zero padding, because
// isOk reads them here; a failed check only warns and the alias stays in place.
void zvVectorNf::alias(zvVector4f* blocks, int n)
{
    freeOwned();
    m_elements = blocks;
    m_size = blocks ? zvMax2(n, 0) : 0;
    m_flags &= ~IS_ALLOCATED;
    if (!isOk())
    {
        ZV_WARN(0x92FBA014, "Illegal alias operation");
    }
}

void zvVectorNf::unalias()
{
    if (isAllocated() || m_size <= 0)
    {
        return;
    }
    // Saved because allocate overwrites m_elements. The source belongs to someone else, so it is
    // not freed after the copy.
    const zvVector4f* src = m_elements;
    const int n = m_size;
    if (allocate(getNumBlocks()))
    {
        m_size = n;
        std::memcpy(static_cast<void*>(m_elements), src, size_t(getNumBlocks()) * 16);
    }
    else
    {
        ZV_ERROR(0x92FBA015, "Out of memory: a vector of " << n << " floats could not be allocated");
    }
}

bool zvVectorNf::isOk() const
{
    const int nb = getNumBlocks();
    for (int i = 0; i < nb; ++i)
    {
        if (!m_elements[i].isOk<4>())
        {
            return false;
        }
    }
    if (nb > 0)
    {
        // Inverts the mask to keep only the padding lanes, which must be zero to within 0.001. An
        // empty vector has no last block and passes.
        const __m128 pad = _mm_andnot_ps(usedLanesMask(m_size), m_elements[nb - 1].m_quad);
        if (!zvVector4f(pad).allEqualZero<4>(zvSimdReal(0.001f)))
        {
            return false;
        }
    }
    return true;
}

void zvVectorNf::setNeg()
{
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].setNeg<4>(m_elements[i]);
    }
}

void zvVectorNf::add(const zvVectorNf& a)
{
    const bool ok = getSize() > 0 && a.getSize() == getSize();
    ZV_ASSERT(0x5435A435, ok, "getSize() > 0 && a.getSize() == getSize()");
    // Blocks of a shorter operand would be read past their end.
    if (!ok)
    {
        return;
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].add(a.m_elements[i]);
    }
}

void zvVectorNf::sub(const zvVectorNf& a)
{
    const bool ok = getSize() > 0 && a.getSize() == getSize();
    ZV_ASSERT(0x5435A435, ok, "getSize() > 0 && a.getSize() == getSize()");
    if (!ok)
    {
        return;
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].sub(a.m_elements[i]);
    }
}

void zvVectorNf::setAdd(const zvVectorNf& a, const zvVectorNf& b)
{
    const int size = a.getSize();
    const bool ok = size > 0 && b.getSize() == size;
    ZV_ASSERT(0x5435A435, ok, "size > 0 && b.getSize() == size");
    if (!ok)
    {
        return;
    }
    setSize(size);
    // A mismatch means the allocation failed and there are no blocks to write. When this vector is
    // also an operand, the size is unchanged, so setSize leaves its values intact.
    if (m_size != size)
    {
        return;
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].setAdd(a.m_elements[i], b.m_elements[i]);
    }
}

void zvVectorNf::setSub(const zvVectorNf& a, const zvVectorNf& b)
{
    const int size = a.getSize();
    const bool ok = size > 0 && b.getSize() == size;
    ZV_ASSERT(0x5435A435, ok, "size > 0 && b.getSize() == size");
    if (!ok)
    {
        return;
    }
    setSize(size);
    if (m_size != size)
    {
        return;
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].setSub(a.m_elements[i], b.m_elements[i]);
    }
}

// The same four factors apply to every block, so element i is scaled by lane i & 3 of v. A uniform
// scale needs all lanes equal.
void zvVectorNf::mul(const zvVector4f& v)
{
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].mul(v);
    }
}

void zvVectorNf::setMul(const zvVector4f& v, const zvVectorNf& a)
{
    // Scaling in place skips the resize; each block is read before it is overwritten.
    if (&a != this)
    {
        setSize(a.getSize());
        if (m_size != a.getSize())
        {
            return;
        }
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        m_elements[i].setMul(a.m_elements[i], v);
    }
}

zvSimdReal zvVectorNf::horizontalAdd() const
{
    if (m_size < 1 || m_size > 0x7FFFFFFC)
    {
        return zvSimdReal(0.0f);
    }
    return sumOfBlocks(m_elements, getNumBlocks());
}

zvSimdReal zvVectorNf::lengthSquared() const
{
    ZV_ASSERT(0x23432432, m_size > 0, "m_size > 0");
    __m128 s = _mm_setzero_ps();
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        s = _mm_add_ps(s, _mm_mul_ps(m_elements[i].m_quad, m_elements[i].m_quad));
    }
    return zvVector4f(s).horizontalAdd<4>();
}

zvSimdReal zvVectorNf::dot(const zvVectorNf& rhs) const
{
    const bool ok = m_size > 0 && m_size == rhs.m_size;
    ZV_ASSERT(0x4234A324, ok, "m_size > 0 && m_size == rhs.m_size");
    if (!ok)
    {
        return zvSimdReal(0.0f);
    }
    __m128 s = _mm_setzero_ps();
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        s = _mm_add_ps(s, _mm_mul_ps(m_elements[i].m_quad, rhs.m_elements[i].m_quad));
    }
    return zvVector4f(s).horizontalAdd<4>();
}

zvSimdReal zvVectorNf::length() const
{
    const zvSimdReal len2 = lengthSquared();
    return zvSimdReal(zvSseMath::quadSqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(len2.m_real));
}

// Returns the length from before the scaling. A length of 1e-10 or less, or one that is NaN, turns
// the vector into the first unit axis (1, 0, 0, ...), so callers still get a unit vector.
zvSimdReal zvVectorNf::normalize()
{
    ZV_ASSERT(0x32432432, m_size > 0, "m_size > 0");
    if (m_size <= 0)
    {
        return zvSimdReal(0.0f);
    }
    const zvSimdReal len = length();
    if (len.getReal() > 1e-10f)
    {
        // The threshold has already ruled out zero, so the unchecked reciprocal is sufficient.
        mul(zvVector4f(zvSseMath::quadReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(len.m_real)));
    }
    else
    {
        setZero();
        m_elements[0] = zvVector4f::getConstant<ZV_QUADREAL_1000>();
    }
    return len;
}

// Padding lanes are compared too, so both vectors need clean zero padding to match.
bool zvVectorNf::isApproximatelyEqual(const zvVectorNf& rhs, zvReal epsilon) const
{
    const bool ok = m_size > 0 && m_size == rhs.m_size;
    ZV_ASSERT(0x2432A432, ok, "m_size > 0 && m_size == rhs.m_size");
    if (!ok)
    {
        return false;
    }
    for (int i = 0; i < getNumBlocks(); ++i)
    {
        if (!m_elements[i].allEqual<4>(rhs.m_elements[i], zvSimdReal(epsilon)))
        {
            return false;
        }
    }
    return true;
}

bool zvVectorNf::equalsStrided(const zvFloat32* values, int count, int stride, zvReal epsilon) const
{
    if (count != m_size)
    {
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        // Written as a negated <= so that a NaN difference counts as unequal. The index is widened
        // before multiplying so that a large stride cannot overflow an int.
        if (!(zvMath::fabs((*this)[i] - values[zvInt64(i) * stride]) <= epsilon))
        {
            return false;
        }
    }
    return true;
}

// Gram-Schmidt: u is the unit direction from a to b, and v is the direction from a to c with its
// part along u removed. u is written before a and c are read for v, so u must not be the same
// object as either.
void zvVectorNf::calcPerpendicularBasis(const zvVectorNf& a, const zvVectorNf& b, const zvVectorNf& c, zvVectorNf& u,
                                        zvVectorNf& v)
{
    const int size = a.getSize();
    const bool ok = size > 0 && size == b.getSize() && size == c.getSize();
    ZV_ASSERT(0x452453A4, ok, "size > 0 && size == b.getSize() && size == c.getSize()");
    if (!ok)
    {
        return;
    }
    u.setSub(b, a);
    u.normalize();
    v.setSub(c, a);
    zvVectorNf along;
    // u has unit length, so v.dot(u) is directly the length of the projection of v on u.
    along.setMul(zvVector4f(v.dot(u).m_real), u);
    v.sub(along);
    v.normalize();
}

// Expects u and v to be perpendicular unit vectors spanning the plane through a, as
// calcPerpendicularBasis produces. Returns 0 if the difference vector cannot be formed.
zvSimdReal zvVectorNf::calcDistanceSquaredToPlane(const zvVectorNf& p, const zvVectorNf& u, const zvVectorNf& v,
                                                  const zvVectorNf& a)
{
    zvVectorNf w;
    w.setSub(p, a);
    if (w.getSize() != p.getSize() || w.getSize() <= 0)
    {
        return zvSimdReal(0.0f);
    }
    const zvSimdReal wu = w.dot(u);
    const zvSimdReal wv = w.dot(v);
    // Pythagoras: removing the squared in-plane parts leaves the squared height. With w = (3, 4,
    // 12) and u, v along x and y, 169 - 9 - 16 = 144, a distance of 12.
    return w.lengthSquared() - wu * wu - wv * wv;
}

void zvVectorNf::selfTest()
{
    {
        // Computes the same distance in two ways. The cross product gives the normal (-108, -20,
        // -1) and p - a = (3, 4, 6), so the squared distance is 410 * 410 / 12065, about 13.93;
        // the basis method must agree.
        const zvFloat32 av[3] = {1, 2, 3};
        const zvFloat32 bv[3] = {2, -3, -5};
        const zvFloat32 cv[3] = {3, -9, 7};
        const zvFloat32 pv[3] = {4, 6, 9};
        const zvVector4f a4(1, 2, 3), b4(2, -3, -5), c4(3, -9, 7), p4(4, 6, 9);
        zvVector4f ab, ac, n, ap;
        ab.setSub(b4, a4);
        ac.setSub(c4, a4);
        n.setCross(ab, ac);
        n.normalize<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>();
        ap.setSub(p4, a4);
        const zvReal d = ap.dot<3>(n).getReal();
        const zvReal distSq1 = d * d;

        zvVectorNf a(av, 3), b(bv, 3), c(cv, 3), p(pv, 3), u, v;
        calcPerpendicularBasis(a, b, c, u, v);
        const zvReal distSq2 = calcDistanceSquaredToPlane(p, u, v, a).getReal();
        ZV_ASSERT(0x32432432, zvMath::fabs(distSq1 - distSq2) < 1e-5f * zvMax2(1.0f, distSq1),
                  "zvMath::fabs(distSq1 - distSq2) < 1e-5f");
    }
    {
        const zvFloat32 avals[5] = {1, 2, 3, 4, 5};
        // Covers the empty vector, each partly filled block and one full block.
        for (int i = 0; i <= 4; ++i)
        {
            zvVectorNf a;
            a.set(avals, i);
            ZV_ASSERT(0x2432A434, a.isOk(), "a.isOk()");
            ZV_ASSERT(0x5443B542, a.equalsStrided(avals, i, 1, 1e-5f), "a.equalsStrided(avals, i, 1)");
        }
    }
    {
        // Expected values: 1 + 4 + 9 + 16 = 30 for the squared length and -1 + 8 + 6 + 12 = 25 for
        // the dot product.
        const zvFloat32 av[4] = {1, 2, 3, 4};
        const zvFloat32 bv[4] = {-1, 4, 2, 3};
        zvVectorNf a(av, 4), b(bv, 4);
        const zvReal epsilon = 1e-5f;
        zvSimdReal lenDiff;
        lenDiff.setAbs(a.lengthSquared() - zvSimdReal(30.0f));
        ZV_ASSERT(0x02442323, lenDiff.getReal() < epsilon, "lenDiff.getReal() < epsilon");
        lenDiff.setAbs(a.length() - zvSimdReal(zvMath::sqrt(30.0f)));
        ZV_ASSERT(0x05435334, lenDiff.getReal() < epsilon, "lenDiff.getReal() < epsilon");
        lenDiff.setAbs(a.dot(b) - zvSimdReal(25.0f));
        ZV_ASSERT(0x3634FD00, lenDiff.getReal() < epsilon, "lenDiff.getReal() < epsilon");
    }
    {
        zvInplaceVectorNf<5> a;
        a.setZero();
    }
}
