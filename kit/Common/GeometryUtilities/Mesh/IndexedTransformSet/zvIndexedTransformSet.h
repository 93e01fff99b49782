#pragma once

// Maps a section's blend indices to the transforms they refer to.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvMeshBoneIndexMapping
{
    zvMeshBoneIndexMapping() {}
    zvMeshBoneIndexMapping(const zvMeshBoneIndexMapping& other) : m_mapping(other.m_mapping) {}
    zvMeshBoneIndexMapping& operator=(const zvMeshBoneIndexMapping& other)
    {
        m_mapping = other.m_mapping;
        return *this;
    }
    explicit zvMeshBoneIndexMapping(zvFinishFlag) {}

    /// Entry i: the index of the transform that blend index i refers to.
    zvArray<zvInt16> m_mapping;
};

struct zvIndexedTransformSetCinfo
{
    /// Null: the set has no inverse matrices.
    const zvMatrix4f* m_inverseMatrices = ZV_NULL;
    /// Null: every matrix starts as the identity.
    const zvMatrix4f* m_matrices = ZV_NULL;
    const zvInt16* m_matricesOrder = ZV_NULL;
    const zvStringPtr* m_matricesNames = ZV_NULL;
    /// Count of matrices, and of inverses, order entries and names when given.
    zvInt32 m_numMatrices = 0;
    bool m_allMatricesAreAffine = true;
    const zvMeshBoneIndexMapping* m_indexMappings = ZV_NULL;
    zvInt32 m_numIndexMappings = 0;
};

/// The transforms a mesh's sections refer to by index, typically one per bone,
/// with optional inverse bind poses; the effective matrix of an index is its
/// matrix times its inverse matrix.
class zvIndexedTransformSet : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvIndexedTransformSet)

    explicit zvIndexedTransformSet(const zvIndexedTransformSetCinfo& info);
    explicit zvIndexedTransformSet(zvFinishFlag) {}
    const zvClass* getReflectedClass() const override;
    zvIndexedTransformSet(const zvIndexedTransformSet&) = delete;
    zvIndexedTransformSet& operator=(const zvIndexedTransformSet&) = delete;

    int getNumMatrices() const { return m_matrices.getSize(); }
    bool hasInverseMatrices() const { return m_inverseMatrices.getSize() > 0; }

    // The range operations copy nothing when the range lies outside the set (reported).
    void setMatrices(int startIndex, const zvMatrix4f* matrices, int numMatrices);
    void getMatrices(int startIndex, zvMatrix4f* matrices, int numMatrices) const;
    /// Identities when the set has no inverse matrices.
    void getInverseMatrices(int startIndex, zvMatrix4f* matrices, int numMatrices) const;
    /// Ignored when the set has no inverse matrices.
    void setInverseMatrices(int startIndex, const zvMatrix4f* matrices, int numMatrices);

    void calculateMatrix(int index, zvMatrix4f& out) const;
    /// (parent times matrix) times inverse matrix.
    void calculateMatrix(const zvMatrix4f& parent, int index, zvMatrix4f& out) const;
    void calculateMatrices(zvArray<zvMatrix4f>& out) const;
    /// A parent within 1e-5 of the identity in every component is not applied.
    void calculateMatrices(const zvMatrix4f& parent, zvArray<zvMatrix4f>& out) const;

    zvArray<zvMatrix4f> m_matrices;
    zvArray<zvMatrix4f> m_inverseMatrices;
    zvArray<zvInt16> m_matricesOrder;
    zvArray<zvStringPtr> m_matricesNames;
    zvArray<zvMeshBoneIndexMapping> m_indexMappings;
    bool m_allMatricesAreAffine = true;
};
