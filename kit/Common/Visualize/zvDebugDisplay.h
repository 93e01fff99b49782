#pragma once

// The process-wide debug display: repeats every drawing call to each
// registered handler under one recursive lock, and draws composite shapes
// as lines and triangles (each primitive takes the lock on its own).

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>

class zvDebugDisplay : public zvReferencedObject, public zvSingleton<zvDebugDisplay>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDebugDisplay)
    typedef zvDebugDisplayHandler::Color Color;

    zvDebugDisplay();
    ~zvDebugDisplay() override;

    /// Allocates and constructs the instance; null when out of memory.
    static zvReferencedObject* create();
    /// Links the "zvDebugDisplay" node on the singleton list (once).
    static void registerSingleton();

    /// The same handler may be added twice; it then receives every call twice. No reference is held.
    void addDebugDisplayHandler(zvDebugDisplayHandler* handler);
    /// Removes the first entry equal to handler, moving the last entry into its place.
    void removeDebugDisplayHandler(zvDebugDisplayHandler* handler);
    void clearDebugDisplayHandlers();
    ZV_FORCE_INLINE int getNumDebugDisplayHandlers() const { return m_debugDisplayHandlers.getSize(); }

    // Forwarded to every handler; results are ignored.

    void addGeometryToHandlers(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf& transform,
                               zvDisplayId id, int tag, zvUlong shapeIdHint);
    void addSingleGeometry(zvDisplayGeometry* geometry, zvDisplayId id, int tag, zvUlong shapeIdHint);
    void addGeometryInstance(zvDisplayId originalId, const zvTransformf& transform, zvDisplayId id, int tag,
                             zvUlong shapeIdHint);
    void setGeometryPickable(bool isPickable, zvDisplayId id, int tag);
    void setGeometryColor(Color color, zvDisplayId id, int tag);
    void updateGeometryMatrix(const zvMatrix4f& transform, zvDisplayId id, int tag);
    void updateGeometry(const zvTransformf& transform, zvDisplayId id, int tag);
    void updateGeometryQsTransform(const zvQsTransformf& transform, zvDisplayId id, int tag);
    void skinGeometry(const zvDisplayId* ids, int numIds, const zvMatrix4f* poseModel, int numPoses,
                      const zvMatrix4f& worldFromModel, int tag);
    void skinGeometryQsTransforms(const zvDisplayId* ids, int numIds, const zvQsTransformf* poseModel, int numPoses,
                                  const zvQsTransformf& worldFromModel, int tag);
    void removeGeometry(zvDisplayId id, int tag, zvUlong shapeIdHint);
    void updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float nearPlane,
                      float farPlane, float fov, const char* name);
    void displayPoint(const zvVector4f& position, Color color, int id, int tag);
    void displayLine(const zvVector4f& start, const zvVector4f& end, Color color, int id, int tag);
    void displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color, int id, int tag);
    void displayText(const char* text, Color color, int id, int tag);
    void display3dText(const char* text, const zvVector4f& pos, Color color, int id, int tag);
    void displayGeometry(const zvArrayBase<zvDisplayGeometry*>& geometries, Color color, int id, int tag);
    void displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& geometries, const zvTransformf& transform,
                                      Color color, int id, int tag);
    void displayModelSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseModel,
                               const zvQsTransformf& worldFromModel, int id, int tag, Color color);
    void displayLocalSpacePose(int numBones, const zvInt16* parentIndices, const zvQsTransformf* poseLocal,
                               const zvQsTransformf& worldFromModel, int id, int tag, Color color);

    // Composites, drawn as lines and triangles.

    void displayLineQs(const zvQsTransformf& t, const zvVector4f& start, const zvVector4f& end, Color color, int id,
                       int tag);
    void displayLineMatrix(const zvFloat32* matrix, const zvVector4f& start, const zvVector4f& end, Color color, int id,
                           int tag);
    void displayRay(const zvVector4f& start, const zvVector4f& direction, Color color, int id, int tag);
    void displayRayQs(const zvQsTransformf& t, const zvVector4f& start, const zvVector4f& direction, Color color,
                      int id, int tag);
    void displayRayMatrix(const zvFloat32* matrix, const zvVector4f& start, const zvVector4f& direction, Color color,
                          int id, int tag);
    void displayStar(const zvVector4f& position, float size, Color color, int id, int tag);
    void displayStarQs(const zvQsTransformf& t, const zvVector4f& position, float size, Color color, int id, int tag);
    void displayStarTransform(const zvTransformf& t, const zvVector4f& position, float size, Color color, int id,
                              int tag);
    void displayAabb(const zvAabb& box, Color color, int id, int tag);
    void displayTransformedAabb(const zvTransformf& t, const zvAabb& box, Color color, int id, int tag);
    void displayArrow(const zvVector4f& start, const zvVector4f& direction, Color color, int id, int tag);
    void displayFrame(const zvTransformf& t, float size, int id, int tag);
    void displayFrameQs(const zvQsTransformf& t, float size, int id, int tag);
    /// Plane normal in x, y, z and offset in w; a square of half size around offset - w * normal and the normal.
    void displayPlane(const zvVector4f& plane, const zvVector4f& offset, float size, Color color, int id, int tag);
    /// Shaded by two fixed lights; always drawn on the process-wide instance, with the debug display process's tag.
    void displayLitTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Color color);

    /// Tag of the process that forwards this display to a viewer; 0 until that process registers.
    static inline int s_debugDisplayProcessTag = 0;

    zvArray<zvDebugDisplayHandler*> m_debugDisplayHandlers;
    zvCriticalSection* m_arrayLock;

private:
    template <typename F> void fanOut(F&& call);
};
