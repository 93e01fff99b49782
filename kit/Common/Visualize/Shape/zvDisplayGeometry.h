#pragma once

// A shape the debug display adds, moves and draws, described by its
// parameters; the triangles and the outline are built on demand.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

enum zvDisplayGeometryType
{
    ZV_DISPLAY_SPHERE = 1,
    ZV_DISPLAY_BOX = 2,
    ZV_DISPLAY_AABB = 3,
    ZV_DISPLAY_CONE = 4,
    ZV_DISPLAY_SEMICIRCLE = 5,
    ZV_DISPLAY_CONVEX = 6,
    ZV_DISPLAY_PLANE = 7,
    ZV_DISPLAY_CAPSULE = 8,
    ZV_DISPLAY_CYLINDER = 9,
    ZV_DISPLAY_TAPERED_CAPSULE = 10,
    ZV_DISPLAY_MESH = 11,
    ZV_DISPLAY_WIREFRAME = 12
};

/// Vector helpers the shapes and the debug display's composites share.
namespace zvDisplayMath
{
    /// x, y, z scaled to unit length; a zero (or NaN) vector gives zero.
    zvVector4f normalized3(const zvVector4f& v);
    /// A unit vector perpendicular to d, made in the plane of d's two largest components.
    zvVector4f perpendicular(const zvVector4f& d);
    /// End points of line i (0 .. 11) of a box outline, in the fixed order nnn-nxn .. xnx-xnn.
    void aabbEdge(int i, const zvVector4f& min, const zvVector4f& max, zvVector4f& a, zvVector4f& b);
} // namespace zvDisplayMath

class zvDisplayGeometry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayGeometry)
    /// More segments of a cone or a semicircle are built as this many: a shape read from a stream may ask for
    /// any count.
    static constexpr int MAX_BUILD_SEGMENTS = 4096;

    explicit zvDisplayGeometry(zvDisplayGeometryType type) : m_geometry(ZV_NULL), m_type(type)
    {
        m_transform.setIdentity();
    }
    ~zvDisplayGeometry() override;

    /// Makes the triangle geometry in the shape's own frame and keeps it.
    virtual void buildGeometry() = 0;
    /// Writes outline end points (two per line) into lines, growing it.
    virtual void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) = 0;

    /// The world-space shapes (AABB, cone, semicircle, plane) assert, then set anyway.
    void setTransform(const zvTransformf& transform);
    /// Moves the shape, keeping its rotation; asserts as setTransform does.
    void setTranslation(const zvVector4f& translation);

    ZV_FORCE_INLINE zvGeometry* getGeometry() const { return m_geometry; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }
    ZV_FORCE_INLINE zvDisplayGeometryType getType() const { return zvDisplayGeometryType(m_type); }

protected:
    void checkTransformPermitted() const;
    /// The geometry to fill: the kept one cleared, or a new one.
    zvGeometry& freshGeometry();

public:
    zvGeometry* m_geometry;
    zvTransformf m_transform;
    zvInt32 m_type;
};
