#pragma once

// The "Debug Display" process: while it runs it is a handler of the
// process-wide debug display and forwards what is drawn there to its client.

#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Visualize/zvProcess.h>

class zvDebugDisplayProcess : public zvReferencedObject, public zvProcess, public zvDebugDisplayHandler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDebugDisplayProcess)

    /// Registers "Debug Display" with the process factory; stores and returns the tag.
    static int registerProcess();
    /// The factory's creation function; the contexts are not used.
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);

    zvDebugDisplayProcess();
    ~zvDebugDisplayProcess() override;

    int getProcessTag() override { return s_tag; }

    // Forwarded to the client's display handler.

    /// Always as static geometry: the singleton's callers never update vertices.
    zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf& transform,
                         zvDisplayId id, int tag, zvUlong shapeIdHint, zvGeometry::GeometryType geometryType) override;
    zvResult addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform, zvDisplayId id, int tag,
                                 zvUlong shapeIdHint) override;
    zvResult setGeometryPickable(bool isPickable, zvDisplayId id, int tag) override;
    zvResult setGeometryProperty(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d) override;
    zvResult setGeometryColor(Color color, zvDisplayId id, int tag) override;
    zvResult setGeometryTransparency(float alpha, zvDisplayId id, int tag) override;
    zvResult updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag) override;
    zvResult updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag) override;
    zvResult skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel, int numPoses,
                          const zvMatrix4f& worldFromModel, int tag) override;
    /// Sent with this process's tag.
    zvResult removeGeometry(zvDisplayId id, int tag, zvUlong shapeIdHint) override;
    zvResult updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float nearPlane,
                          float farPlane, float fov, const char* name) override;
    zvResult displayPoint(const zvVector4f& position, Color color, int id, int tag) override;
    zvResult displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag) override;
    zvResult displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id,
                             int tag) override;
    zvResult displayText(const char* text, Color color, int id, int tag) override;
    zvResult display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag) override;
    zvResult displaySecondaryPoint(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d) override;
    zvResult displaySecondaryLine(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d, zvUint32 e) override;
    zvResult displaySecondaryTriangle(zvUint32 a, zvUint32 b, zvUint32 c, zvUint32 d, zvUint32 e, zvUint32 f) override;
    zvResult displaySecondaryText(zvUint32 a, zvUint32 b, float c, zvUint32 d, zvUint32 e, zvUint32 f) override;
    zvResult displayNote(const char* text, int id, int tag) override;
    zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id, int tag) override;
    zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries,
                                          const zvTransformf& transform, Color color, int id, int tag) override;
    zvResult sendDataBlock(const void* data, int length) override;
    zvResult sendMarker() override;

    /// Set by registerProcess, never cleared.
    static inline int s_tag = 0;
};
