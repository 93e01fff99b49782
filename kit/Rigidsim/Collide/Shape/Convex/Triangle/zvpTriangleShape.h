#pragma once

// One triangle with a convex radius, optionally extruded into a prism, with
// the welding information (a 5-bit angle code per edge and a welding type)
// that lets it correct contact normals at inner mesh edges. Mesh collections
// build these in a caller's buffer and set the corners afterwards.
//
// Vertex ids 0, 1, 2 name A, B, C; ids 3, 4, 5 the same corners plus the extrusion.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

class zvpTriangleShape : public zvpConvexShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpTriangleShape(zvFinishFlag f) : zvpConvexShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTriangleShape);

    /// Relative tolerance by which the ray casts enlarge the triangle's edges.
    static constexpr zvReal RAY_EDGE_TOLERANCE = 1e-4f;

    explicit zvpTriangleShape(zvReal radius, zvUint16 weldingInfo = 0,
                              zvpWeldingUtility::WeldingType type = zvpWeldingUtility::WELDING_TYPE_NONE);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    zvVector4fComparison castRayBundle(const zvpShapeRayBundleCastInput& input, zvpShapeRayBundleCastOutput& output,
                                       zvVector4fComparison mask) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    void getCentre(zvVector4f& centreOut) const override;
    int getNumCollisionSpheres() const override;
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    int weldContactPoint(zvpVertexId* featurePoints, zvUint8& numFeaturePoints, zvVector4f& contactPointWs,
                         const zvTransformf* thisObjTransform, const zvpConvexShape* collidingShape,
                         const zvTransformf* collidingTransform, zvVector4f& separatingNormalInOut) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    void getFirstVertex(zvVector4f& v) const override;
    int getObjectSize() const override;

    ZV_FORCE_INLINE const zvVector4f& getVertex(int i) const { return (&m_vertexA)[i]; }
    ZV_FORCE_INLINE void setVertex(int i, const zvVector4f& v) { (&m_vertexA)[i] = v; }

    ZV_FORCE_INLINE zvUint16 getWeldingInfo() const { return m_weldingInfo; }
    ZV_FORCE_INLINE void setWeldingInfo(zvUint16 info) { m_weldingInfo = info; }
    ZV_FORCE_INLINE zvpWeldingUtility::WeldingType getWeldingType() const
    {
        return zvpWeldingUtility::WeldingType(m_weldingType);
    }
    ZV_FORCE_INLINE void setWeldingType(zvpWeldingUtility::WeldingType type) { m_weldingType = zvUint8(type); }

    /// Extrudes along e; a zero vector removes the extrusion.
    void setExtrusion(const zvVector4f& e);
    ZV_FORCE_INLINE const zvVector4f& getExtrusion() const { return m_extrusion; }
    ZV_FORCE_INLINE bool isExtruded() const { return m_isExtruded != 0; }

    /// Three 5-bit angle codes, edge i (vertex i to i + 1) in bits 5i..5i+4; 31 = not welded.
    zvUint16 m_weldingInfo;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;
    zvUint8 m_isExtruded;
    /// Counter-clockwise corners: the face normal is (B - A) x (C - A).
    zvVector4f m_vertexA;
    zvVector4f m_vertexB;
    zvVector4f m_vertexC;
    zvVector4f m_extrusion;
};
