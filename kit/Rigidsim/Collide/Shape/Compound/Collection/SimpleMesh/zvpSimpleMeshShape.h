#pragma once

// The plain triangle mesh: one owned array of vertices and one of index
// triangles; the key of a triangle is its index. Degenerate triangles, and
// triangles naming a vertex that does not exist, are never enumerated.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpSimpleMeshShape : public zvpShapeCollection
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpSimpleMeshShape(zvFinishFlag f) : zvpShapeCollection(f) {}
    /// A loaded triangle naming a vertex past the array is reported and leaves
    /// the shape without triangles; a welding type outside the declared ones is
    /// reported and replaced by the default.
    bool validateLoadedData();
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleMeshShape);

    struct Triangle
    {
        zvInt32 m_a;
        zvInt32 m_b;
        zvInt32 m_c;
        zvUint16 m_weldingInfo;
    };

    explicit zvpSimpleMeshShape(zvReal radius = 0.05f);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// Sets the type and clears every triangle's welding word.
    void initWeldingInfo(zvpWeldingUtility::WeldingType weldingType) override;
    /// A key without a triangle stores nothing.
    zvResult setWeldingInfo(zvpShapeKey key, zvInt16 weldingInfo) override;

    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    /// Null for a key without a (valid) triangle.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    zvArray<zvVector4f> m_vertices;
    zvArray<Triangle> m_triangles;
    /// Kept for the user; the shape never reads it.
    zvArray<zvUint8> m_materialIndices;
    zvReal m_radius;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;

protected:
    bool hasValidCorners(const Triangle& t) const;
    zvpShapeKey firstUsableFrom(int index) const;
};
