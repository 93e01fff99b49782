#pragma once

// Construction information over a triangle geometry and a list of placed
// convex shapes. Triangle materials are the triangles' user data; filter
// infos and user data of the convex shapes are given when adding them. No
// user strings.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

class zvpDefaultBvCompressedMeshShapeCinfo : public zvpBvCompressedMeshShapeCinfo
{
public:
    /// geometry may be null (convex shapes only); it is referenced, not copied, so it must outlive the cinfo.
    explicit zvpDefaultBvCompressedMeshShapeCinfo(const zvGeometry* geometry);
    /// Drops the references taken on the convex shapes.
    ~zvpDefaultBvCompressedMeshShapeCinfo() override;

    zvpDefaultBvCompressedMeshShapeCinfo(const zvpDefaultBvCompressedMeshShapeCinfo&) = delete;
    zvpDefaultBvCompressedMeshShapeCinfo& operator=(const zvpDefaultBvCompressedMeshShapeCinfo&) = delete;

    /// Adds a placed convex shape, taking a reference on it.
    void addConvexShape(const zvpConvexShape* shape, const zvQsTransformf& transform, zvUint32 filterInfo = 0,
                        zvUint32 userData = 0);

    int getNumVertices() const override;
    int getNumTriangles() const override;
    void getVertex(int vertexIndex, zvVector4f& vertexOut) const override;
    void getIndices(int triangleIndex, int indicesOut[3]) const override;
    zvUint32 getTriangleCollisionFilterInfo(int triangleIndex) const override;
    /// The triangle's material.
    zvUint32 getTriangleUserData(int triangleIndex) const override;
    void getTriangleUserString(int triangleIndex, zvStringPtr& stringOut) const override;
    int getNumConvexShapes() const override;
    void getConvexShape(int convexIndex, const zvpConvexShape*& shapeOut, zvQsTransformf& transformOut) const override;
    zvUint32 getConvexShapeCollisionFilterInfo(int convexIndex) const override;
    zvUint32 getConvexShapeUserData(int convexIndex) const override;
    void getConvexShapeUserString(int convexIndex, zvStringPtr& stringOut) const override;

    /// Filter info of every triangle.
    zvUint32 m_triangleCollisionFilterInfo;

private:
    friend struct zvRigidsimInternalTrackerLayouts;
    struct ConvexShapeInfo
    {
        const zvpConvexShape* m_shape;
        zvQsTransformf m_transform;
        zvUint32 m_filterInfo;
        zvUint32 m_userData;
    };

    const zvGeometry* m_geometry;
    zvArray<ConvexShapeInfo> m_convexShapes;
};
