/*
 * Holds a set of transforms in parallel arrays and computes the effective matrix of an index. The
 * constructor fills the arrays from a description, and the range calls then copy blocks of
 * matrices in or out after a shared bounds check. The calculate calls read the same arrays, and
 * the whole-set versions go through the single-index ones. Whether the inverse array is empty
 * decides which path the inverse accessors and the products take.
 */
#include <Common/GeometryUtilities/Mesh/IndexedTransformSet/zvIndexedTransformSet.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    // memCpy16 is given its size in 16-byte blocks, so the range copies multiply by this: a
    // 64-byte matrix is 4 blocks, and 3 matrices are 12.
    const int BLOCKS_PER_MATRIX = int(sizeof(zvMatrix4f) / 16);

    bool isNearIdentity(const zvMatrix4f& m)
    {
        float c[16];
        m.get4x4ColumnMajor(c);
        for (int i = 0; i < 16; ++i)
        {
            // The diagonal of a 4x4 matrix stored as 16 floats sits at 0, 5, 10 and 15, the
            // multiples of 5.
            const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
            const float d = c[i] - expected;
            if (d > 1e-5f || d < -1e-5f)
                return false;
        }
        return true;
    }
} // namespace

zvIndexedTransformSet::zvIndexedTransformSet(const zvIndexedTransformSetCinfo& info)
    : m_allMatricesAreAffine(info.m_allMatricesAreAffine)
{
    // A negative count is taken as 0, which leaves the matrix, inverse, order and name arrays
    // empty.
    const int n = info.m_numMatrices > 0 ? info.m_numMatrices : 0;
    m_matrices.setSize(n);
    for (int i = 0; i < n; ++i)
    {
        if (info.m_matrices != ZV_NULL)
            m_matrices[i] = info.m_matrices[i];
        else
            m_matrices[i].setIdentity();
    }
    // The inverses use the same count as the matrices, so one index is valid in both arrays. With
    // n at 0 nothing is appended and hasInverseMatrices stays false.
    if (info.m_inverseMatrices != ZV_NULL)
        m_inverseMatrices.append(info.m_inverseMatrices, n);
    if (info.m_matricesOrder != ZV_NULL)
        m_matricesOrder.append(info.m_matricesOrder, n);
    if (info.m_matricesNames != ZV_NULL)
    {
        m_matricesNames.setSize(n);
        for (int i = 0; i < n; ++i)
            m_matricesNames[i] = info.m_matricesNames[i].cString();
    }
    // The mappings have their own count, independent of n; a null pointer ends the loop before its
    // first pass.
    for (int i = 0; i < info.m_numIndexMappings && info.m_indexMappings != ZV_NULL; ++i)
        m_indexMappings.pushBack(info.m_indexMappings[i]);
}

namespace
{
    bool inRange(int startIndex, int numMatrices, int size)
    {
        // The sum is formed in 64 bits so that a large start and count cannot wrap round and pass.
        // With size 10, start 8 and count 2 give 10 and pass, while count 3 gives 11 and fails. A
        // start equal to size fails even for a count of 0, so an empty array refuses every range.
        return startIndex >= 0 && startIndex < size && numMatrices >= 0 && zvInt64(startIndex) + numMatrices <= size;
    }

    /// Reports a range outside the array and then copies nothing.
    bool checkRange(int startIndex, int numMatrices, const zvArray<zvMatrix4f>& array, bool inverse)
    {
        const bool ok = inRange(startIndex, numMatrices, array.getSize());
        if (inverse)
            ZV_ASSERT(0x324242, ok,
                      "startIndex >= 0 && startIndex < m_inverseMatrices.getSize() && numMatrices >= 0 && startIndex + "
                      "numMatrices <= m_inverseMatrices.getSize()");
        else
            ZV_ASSERT(0x324242, ok,
                      "startIndex >= 0 && startIndex < m_matrices.getSize() && numMatrices >= 0 && startIndex + "
                      "numMatrices <= m_matrices.getSize()");
        return ok;
    }
} // namespace

void zvIndexedTransformSet::setMatrices(int startIndex, const zvMatrix4f* matrices, int numMatrices)
{
    if (checkRange(startIndex, numMatrices, m_matrices, false))
        zvString::memCpy16(m_matrices.begin() + startIndex, matrices, numMatrices * BLOCKS_PER_MATRIX);
}

void zvIndexedTransformSet::getMatrices(int startIndex, zvMatrix4f* matrices, int numMatrices) const
{
    if (checkRange(startIndex, numMatrices, m_matrices, false))
        zvString::memCpy16(matrices, m_matrices.begin() + startIndex, numMatrices * BLOCKS_PER_MATRIX);
}

void zvIndexedTransformSet::getInverseMatrices(int startIndex, zvMatrix4f* matrices, int numMatrices) const
{
    // startIndex plays no part on this path: numMatrices identities are written whatever the set's
    // size, so the destination must have room for them.
    if (!hasInverseMatrices())
    {
        for (int i = 0; i < numMatrices; ++i)
            matrices[i].setIdentity();
    }
    else if (checkRange(startIndex, numMatrices, m_inverseMatrices, true))
    {
        zvString::memCpy16(matrices, m_inverseMatrices.begin() + startIndex, numMatrices * BLOCKS_PER_MATRIX);
    }
}

void zvIndexedTransformSet::setInverseMatrices(int startIndex, const zvMatrix4f* matrices, int numMatrices)
{
    // The test for inverses comes first, so a set without them returns quietly and the range
    // report is never reached.
    if (hasInverseMatrices() && checkRange(startIndex, numMatrices, m_inverseMatrices, true))
        zvString::memCpy16(m_inverseMatrices.begin() + startIndex, matrices, numMatrices * BLOCKS_PER_MATRIX);
}

void zvIndexedTransformSet::calculateMatrix(int index, zvMatrix4f& out) const
{
    // The index is not checked here; callers must keep it within getNumMatrices().
    if (hasInverseMatrices())
        out.setMul(m_matrices[index], m_inverseMatrices[index]);
    else
        out = m_matrices[index];
}

void zvIndexedTransformSet::calculateMatrix(const zvMatrix4f& parent, int index, zvMatrix4f& out) const
{
    if (hasInverseMatrices())
    {
        // The parent is applied to the matrix first, and the inverse is multiplied on the right of
        // that product.
        zvMatrix4f withParent;
        withParent.setMul(parent, m_matrices[index]);
        out.setMul(withParent, m_inverseMatrices[index]);
    }
    else
    {
        out.setMul(parent, m_matrices[index]);
    }
}

void zvIndexedTransformSet::calculateMatrices(zvArray<zvMatrix4f>& out) const
{
    out.setSize(m_matrices.getSize());
    for (int i = 0; i < m_matrices.getSize(); ++i)
        calculateMatrix(i, out[i]);
}

void zvIndexedTransformSet::calculateMatrices(const zvMatrix4f& parent, zvArray<zvMatrix4f>& out) const
{
    // For such a parent the shorter path saves one matrix product per entry.
    if (isNearIdentity(parent))
    {
        calculateMatrices(out);
        return;
    }
    out.setSize(m_matrices.getSize());
    for (int i = 0; i < m_matrices.getSize(); ++i)
        calculateMatrix(parent, i, out[i]);
}
