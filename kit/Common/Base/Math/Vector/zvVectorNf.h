#pragma once

// Variable-length float vector stored as whole 16-byte blocks of four lanes
// so every operation runs block by block. The lanes past the size in the
// last block (the padding) are kept 0 by every operation that fills them.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvVectorNf
{
public:
    /// In the flags word: the blocks belong to this vector.
    static constexpr zvUint32 IS_ALLOCATED = 0x80000000u;

    ZV_FORCE_INLINE zvVectorNf() : m_elements(ZV_NULL), m_size(0), m_flags(0) {}
    /// n floats, uninitialised except the last block, which is zeroed.
    explicit zvVectorNf(int n);
    zvVectorNf(const zvFloat32* values, int n);
    zvVectorNf(const zvVectorNf& other);
    ~zvVectorNf();

    zvVectorNf& operator=(const zvVectorNf& other)
    {
        copy(other);
        return *this;
    }

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE int getNumBlocks() const { return (m_size + 3) >> 2; }
    ZV_FORCE_INLINE bool isAllocated() const { return (m_flags & IS_ALLOCATED) != 0; }
    ZV_FORCE_INLINE const zvVector4f* getBlocks() const { return m_elements; }
    ZV_FORCE_INLINE zvVector4f* getBlocks() { return m_elements; }
    zvReal operator[](int i) const;

    /// A changed block count frees owned storage and allocates new
    /// (uninitialised) blocks; aliased storage is replaced only to grow.
    void setSize(int n);
    void setSizeAndClearPadding(int n);
    void setSizeAndZero(int n);
    void setZero();
    void set(const zvFloat32* values, int n);
    void copy(const zvVectorNf& other);
    /// Uses caller blocks without owning them; reports blocks that fail isOk.
    void alias(zvVector4f* blocks, int n);
    /// Copies aliased blocks into owned ones.
    void unalias();

    /// No NaN and the padding within 0.001 of 0.
    bool isOk() const;

    void setNeg();
    void add(const zvVectorNf& a);
    void sub(const zvVectorNf& a);
    void setAdd(const zvVectorNf& a, const zvVectorNf& b);
    void setSub(const zvVectorNf& a, const zvVectorNf& b);
    /// Every block times v lane-wise.
    void mul(const zvVector4f& v);
    void setMul(const zvVector4f& v, const zvVectorNf& a);

    zvSimdReal horizontalAdd() const;
    zvSimdReal lengthSquared() const;
    zvSimdReal dot(const zvVectorNf& rhs) const;
    /// Fast; 0 when the squared length is not positive.
    zvSimdReal length() const;
    /// Scales to unit length and returns the length before; a length up to
    /// 1e-10 gives the first axis (1, 0, 0, ...).
    zvSimdReal normalize();

    bool isApproximatelyEqual(const zvVectorNf& rhs, zvReal epsilon) const;
    bool equalsStrided(const zvFloat32* values, int count, int stride, zvReal epsilon) const;

    /// u = (b - a) normalised, v = (c - a) minus its u part, normalised.
    static void calcPerpendicularBasis(const zvVectorNf& a, const zvVectorNf& b, const zvVectorNf& c, zvVectorNf& u,
                                       zvVectorNf& v);
    /// Squared distance of p from the plane through a spanned by orthonormal u, v.
    static zvSimdReal calcDistanceSquaredToPlane(const zvVectorNf& p, const zvVectorNf& u, const zvVectorNf& v,
                                                 const zvVectorNf& a);

    /// Checks the operations against known values; asserts on a mismatch.
    static void selfTest();

    zvVector4f* m_elements;
    int m_size;
    zvUint32 m_flags;

protected:
    /// For the in-place form: blocks inside the object, not owned.
    ZV_FORCE_INLINE zvVectorNf(zvVector4f* blocks, int n) : m_elements(blocks), m_size(n), m_flags(0)
    {
        if (n > 0)
        {
            m_elements[((n + 3) >> 2) - 1].setZero();
        }
    }

private:
    void freeOwned();
    /// Owned uninitialised blocks; false (size 0) when the heap refuses.
    bool allocate(int numBlocks);
    void copyValues(const zvFloat32* values, int n);
    void clearPadding();
};
static_assert(sizeof(zvVectorNf) == 16, "{pointer, int32, flags} (64-bit)");

/// A vector whose blocks for N floats live inside the object.
template <int N> class zvInplaceVectorNf : public zvVectorNf
{
public:
    static_assert(N > 0, "size");
    ZV_FORCE_INLINE zvInplaceVectorNf() : zvVectorNf(m_storage, N) {}
    zvInplaceVectorNf(const zvInplaceVectorNf&) = delete;
    zvInplaceVectorNf& operator=(const zvInplaceVectorNf&) = delete;

private:
    zvVector4f m_storage[(N + 3) / 4];
};
