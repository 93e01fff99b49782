#pragma once

// A physics collision shape as an AI volume, for carvers, painters and
// generation overrides: the box, point and geometry questions are answered
// by the shape placed by its transform. Shapes holding triangles have no
// well-defined inside and are accepted with a warning.

#include <Ai/Pathfinding/Common/zvaiVolume.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvpCollisionDispatcher;
class zvpShape;
class zvTypeInfo;

class zvaiRigidsimShapeVolume : public zvaiVolume
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiRigidsimShapeVolume)

    /// A null dispatcher is made, with every agent, on the first point query.
    zvaiRigidsimShapeVolume(zvpCollisionDispatcher* dispatcher, const zvTransformf& shapeTransform,
                            const zvpShape* shape);
    explicit zvaiRigidsimShapeVolume(zvFinishFlag flag) : zvaiVolume(flag), m_geometry(flag)
    {
        if (flag.m_finishing)
        {
            m_dispatcher = ZV_NULL;
        }
    }
    ~zvaiRigidsimShapeVolume() override;

    const zvClass* getReflectedClass() const override;

    void getAabb(zvAabb& aabbOut) const override;
    void calcPointsInside(const zvVector4f* points, int numPoints, zvBitField& insideInOut) const override;
    zvResult getGeometry(zvGeometry& geometryOut) const override;
    bool containsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const override;

    void setCollisionDispatcher(zvpCollisionDispatcher* dispatcher);

    /// Whether the shape has a well-defined inside (no triangles, planes or height fields).
    static bool isSolid(const zvpShape* shape);

    mutable zvpCollisionDispatcher* m_dispatcher;
    const zvpShape* m_shape;
    zvTransformf m_shapeTransform;
    zvGeometry m_geometry;
};

extern zvClass zvaiRigidsimShapeVolumeClass;
extern zvTypeInfo zvaiRigidsimShapeVolumeTypeInfo;
void zvaiRigidsimShapeVolume_finishCtor(void* object, int finishFlag);
void zvaiRigidsimShapeVolume_cleanup(void* object);
const void* zvaiRigidsimShapeVolume_getVtable();
