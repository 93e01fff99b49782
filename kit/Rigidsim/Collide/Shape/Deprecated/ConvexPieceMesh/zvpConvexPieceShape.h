#pragma once

// One convex piece of a convex piece mesh, built in a caller's shape buffer:
// a selection of display-triangle corners as vertices, with the display
// triangles as children (keys 0 .. n-1, the ordinal in the piece). Ray casts
// go to the display triangles; nothing is reference counted.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

class zvpShapeCollection;

class zvpConvexPieceShape : public zvpConvexShape, public zvpShapeContainer
{
public:
    explicit zvpConvexPieceShape(zvReal radius);

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    /// Id 3 * triangle ordinal + the triangle's corner.
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    int getNumCollisionSpheres() const override { return m_numVertices; }
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    const zvpShapeContainer* getContainer() const override { return this; }
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return -1; }
    void getFirstVertex(zvVector4f& v) const override;

    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey) const override { return 0; }
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;
    bool isWeldingEnabled() const override { return true; }

    /// In the same shape buffer right after the object, 16-byte aligned.
    zvVector4f* m_vertices;
    zvInt32 m_numVertices;
    /// Not referenced.
    const zvpShapeCollection* m_displayMesh;
    /// Points into the stream data.
    const zvUint32* m_displayShapeKeys;
    zvInt32 m_numDisplayShapeKeys;
};
static_assert(sizeof(zvpConvexPieceShape) == 80, "zvpConvexPieceShape layout (64-bit)");
