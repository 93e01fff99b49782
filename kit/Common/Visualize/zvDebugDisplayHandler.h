#pragma once

// The interface all debug drawing goes through: retained geometry under ids,
// immediate drawing that lasts one frame, a camera, data blocks and markers.
// Every call carries the tag of the process it is made for.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvDisplayGeometry;
class zvDisplayGeometryBuilder;
class zvDisplayTransformBlock;
class zvReferencedObject;

/// Names one piece of retained geometry; usually the address of what it shows.
typedef zvUlong zvDisplayId;

class zvDebugDisplayHandler
{
public:
    typedef zvUint32 Color;

    virtual ~zvDebugDisplayHandler() {}

    virtual zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf& transform,
                                 zvDisplayId id, int tag, zvUlong shapeIdHint,
                                 zvGeometry::GeometryType geometryType) = 0;
    /// addGeometry of the same geometries for each of count ids, each followed by setGeometryColor when colors is
    /// not null: the calls in that order, stopping at the first failure and returning it. Fails without sending
    /// when transforms or ids is null.
    virtual zvResult addGeometries(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf* transforms,
                                   const zvDisplayId* ids, const Color* colors, int count, int tag,
                                   zvGeometry::GeometryType geometryType);
    /// Sends the geometry under its own transform.
    virtual zvResult addSingleGeometry(zvDisplayGeometry* geometry, zvDisplayId id, int tag, zvUlong shapeIdHint);
    virtual zvResult addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform, zvDisplayId id, int tag,
                                         zvUlong shapeIdHint) = 0;
    virtual zvResult setGeometryPickable(bool isPickable, zvDisplayId id, int tag) = 0;
    virtual zvResult setGeometryProperty(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d) = 0;
    virtual zvResult setGeometryColor(Color color, zvDisplayId id, int tag) = 0;
    virtual zvResult setGeometryTransparency(float alpha, zvDisplayId id, int tag) = 0;
    virtual zvResult updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag) = 0;
    virtual zvResult updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag) = 0;
    /// updateGeometry for each pair; stops at the first failure and returns it.
    virtual zvResult updateGeometries(const zvTransformf* transforms, const zvDisplayId* ids, int count, int tag);
    /// updateGeometries of transforms already packed as zvDisplaySerializeOStream::packTransforms packs them,
    /// seven floats each. batch, when not 0, names the arguments: the caller vouches that every call with the
    /// same batch, tag, count and arrays passes the same values, so that the clients of one server pack them
    /// once. A handler that cannot send packed transforms fails without sending: send the transforms instead.
    virtual zvResult updateGeometriesPacked(const zvFloat32* packed, const zvDisplayId* ids, int count, int tag,
                                            zvUint64 batch);
    /// updateGeometriesPacked of the block's transforms and ids under its batch. A handler that sends
    /// blocks as they are keeps a reference to it rather than a copy: the caller packs once, into the block.
    virtual zvResult updateGeometriesBlock(zvDisplayTransformBlock* block, int tag);
    virtual zvResult skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel, int numPoses,
                                  const zvMatrix4f& worldFromModel, int tag) = 0;
    virtual void reservedHookA(zvUint32) {}
    virtual void reservedHookB() {}
    virtual zvResult removeGeometry(zvDisplayId id, int tag, zvUlong shapeIdHint) = 0;
    virtual zvResult updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float nearPlane,
                                  float farPlane, float fov, const char* name) = 0;
    virtual zvResult displayPoint(const zvVector4f& position, Color color, int id, int tag) = 0;
    virtual zvResult displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag) = 0;
    virtual zvResult displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id,
                                     int tag) = 0;
    virtual zvResult displayText(const char* text, Color color, int id, int tag) = 0;
    virtual zvResult display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag) = 0;
    virtual zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) = 0;
    virtual zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) = 0;
    virtual zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) = 0;
    virtual zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) = 0;
    virtual zvResult displayNote(const char* text, int id, int tag);
    virtual zvResult displayOrientedSegment(const zvVector4f& a, const zvVector4f& b, const float& f0, const float& f1,
                                            const float& f2, const float& f3, int i0, int i1);
    virtual zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id,
                                     int tag) = 0;
    virtual zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                                  const zvTransformf& transform, Color color, int id, int tag) = 0;
    virtual zvResult sendDataBlock(const void* data, int length) = 0;
    virtual zvResult sendMarker() = 0;
    virtual void reservedHookC() {}
    virtual void reservedHookD() {}
    /// Builds the source's geometries and adds those that have geometry; fails when none has.
    virtual zvResult addGeometryFromSource(const void* source, zvDisplayGeometryBuilder* builder,
                                           const zvTransformf& transform, zvDisplayId id, int tag, zvUlong shapeIdHint);
    virtual bool isGeometryRequestMode() const { return false; }
    virtual zvResult addGeometryOnRequest(const void* source, zvDisplayGeometryBuilder* builder, zvUint64& key,
                                          const zvAabb& bounds, zvUint32 value, const zvTransformf& transform,
                                          zvDisplayId id, int tag);
    virtual zvResult updateGeometryVertices(zvDisplayId id, const zvArrayBase<zvVector4f>& vertices, int tag);

    // Drawing through the operations above.

    zvResult updateGeometryQsTransform(const zvQsTransformf& transform, zvDisplayId id, int tag);
    zvResult skinGeometryQsTransforms(const zvDisplayId* ids, int numIds, const zvQsTransformf* poseModel, int numPoses,
                                      const zvQsTransformf& worldFromModel, int tag);
    zvResult addGeometryOnRequestNoBounds(const void* source, zvDisplayGeometryBuilder* builder, zvUint64& key,
                                          zvDisplayId id, int tag);
    void displayStar(const zvVector4f& position, float size, Color color, int id, int tag);
    /// Nothing for a direction shorter than 2^-11.5 (squared length below 2^-23).
    void displayArrow(const zvVector4f& start, const zvVector4f& direction, Color color, int id, int tag);
    void displayFrameQs(const zvQsTransformf& transform, float size, int id, int tag);
    void displayFrameMatrix(const zvFloat32* matrix, float size, int id, int tag);
    /// A bone whose parent is outside 0 .. count-1 is drawn as a root.
    void displayModelSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseModel,
                               const zvQsTransformf& worldFromModel, Color color, int id, int tag);
    /// A bone whose parent is not an earlier bone is taken as a root.
    void displayLocalSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseLocal,
                               const zvQsTransformf& worldFromModel, Color color, int id, int tag);
};

/// Line drawing shared by the handler and the debug display, over any line sink.
namespace zvDebugDisplayShapes
{
    typedef void (*LineFunc)(void* context, const zvVector4f& a, const zvVector4f& b, zvUint32 color, int id, int tag);
    void star(LineFunc line, void* context, const zvVector4f& p, float size, zvUint32 color, int id, int tag);
    void arrow(LineFunc line, void* context, const zvVector4f& start, const zvVector4f& dir, zvUint32 color, int id,
               int tag);
    void frameQs(LineFunc line, void* context, const zvQsTransformf& t, float size, int id, int tag);
    zvVector4f transformQs(const zvQsTransformf& t, const zvVector4f& p);
} // namespace zvDebugDisplayShapes
