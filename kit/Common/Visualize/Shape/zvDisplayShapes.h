#pragma once

// The display shapes (all but the mesh), each with its type number.

#include <Common/Visualize/Shape/zvDisplayGeometry.h>

class zvDisplaySphere : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplaySphere)
    /// Refinement deeper than this is built at this depth: 20 * 4^D triangles overflow an int from D = 15.
    static constexpr int MAX_BUILD_DEPTH = 8;

    /// Centre in x, y, z and radius in w; the transform is placed at the centre.
    zvDisplaySphere(const zvVector4f& sphere, int depth);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getSphere() const { return m_sphere; }
    ZV_FORCE_INLINE int getDepth() const { return m_depth; }

    zvVector4f m_sphere;
    zvInt32 m_depth;
};

class zvDisplayBox : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayBox)
    zvDisplayBox();
    explicit zvDisplayBox(const zvVector4f& halfExtents);
    void setParameters(const zvVector4f& halfExtents, const zvTransformf& transform);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getHalfExtents() const { return m_halfExtents; }

    zvVector4f m_halfExtents;
};

class zvDisplayAABB : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayAABB)
    zvDisplayAABB();
    zvDisplayAABB(const zvVector4f& min, const zvVector4f& max);
    void setExtents(const zvVector4f& min, const zvVector4f& max);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getMinExtent() const { return m_min; }
    ZV_FORCE_INLINE const zvVector4f& getMaxExtent() const { return m_max; }

    zvVector4f m_min;
    zvVector4f m_max;
};

class zvDisplayCone : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayCone)
    zvDisplayCone();
    zvDisplayCone(zvReal coneAngle, zvReal length, int numSegments, const zvVector4f& axis, const zvVector4f& apex);
    void setParameters(zvReal coneAngle, zvReal length, int numSegments, const zvVector4f& axis,
                       const zvVector4f& apex);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getApex() const { return m_apex; }
    ZV_FORCE_INLINE const zvVector4f& getAxis() const { return m_axis; }
    ZV_FORCE_INLINE int getNumSegments() const { return m_numSegments; }
    ZV_FORCE_INLINE zvReal getConeAngle() const { return m_coneAngle; }
    ZV_FORCE_INLINE zvReal getLength() const { return m_length; }

    zvVector4f m_apex;
    zvVector4f m_axis;
    zvInt32 m_numSegments;
    zvReal m_coneAngle;
    zvReal m_length;

private:
    /// The base points; fewer than one segment gives none.
    void basePoints(zvArrayBase<zvVector4f>& points, zvMemoryAllocator& allocator) const;
};

class zvDisplaySemiCircle : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplaySemiCircle)
    zvDisplaySemiCircle();
    zvDisplaySemiCircle(const zvVector4f& centre, const zvVector4f& normal, const zvVector4f& startDirection,
                        zvReal startAngle, zvReal endAngle, zvReal radius, int numSegments);
    void setParameters(zvReal radius, zvReal startAngle, zvReal endAngle, int numSegments, const zvVector4f& centre,
                       const zvVector4f& normal, const zvVector4f& startDirection);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getCentre() const { return m_centre; }
    ZV_FORCE_INLINE const zvVector4f& getNormal() const { return m_normal; }
    ZV_FORCE_INLINE const zvVector4f& getStartDirection() const { return m_startDirection; }
    ZV_FORCE_INLINE zvReal getStartAngle() const { return m_startAngle; }
    ZV_FORCE_INLINE zvReal getEndAngle() const { return m_endAngle; }
    ZV_FORCE_INLINE zvReal getRadius() const { return m_radius; }
    ZV_FORCE_INLINE int getNumSegments() const { return m_numSegments; }

    zvVector4f m_normal;
    zvVector4f m_startDirection;
    zvVector4f m_centre;
    zvReal m_startAngle;
    zvReal m_endAngle;
    zvReal m_radius;
    zvInt32 m_numSegments;

private:
    /// N + 2 arc points; fewer than one segment gives none.
    void arcPoints(zvArrayBase<zvVector4f>& points, zvMemoryAllocator& allocator) const;
};

class zvDisplayConvex : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayConvex)
    /// Takes ownership of geometry (which may be null).
    explicit zvDisplayConvex(zvGeometry* geometry);
    void buildGeometry() override {}
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
};

class zvDisplayPlane : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayPlane)
    zvDisplayPlane();
    zvDisplayPlane(const zvVector4f& normal, const zvVector4f& inPlaneDirection, const zvVector4f& centre,
                   const zvVector4f& extents);
    void setParameters(const zvVector4f& normal, const zvVector4f& inPlaneDirection, const zvVector4f& centre,
                       const zvVector4f& extents);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getNormal() const { return m_normal; }
    ZV_FORCE_INLINE const zvVector4f& getCentre() const { return m_centre; }
    ZV_FORCE_INLINE const zvVector4f& getInPlaneDirection() const { return m_inPlaneDirection; }
    ZV_FORCE_INLINE const zvVector4f& getExtents() const { return m_extents; }

    zvVector4f m_normal;
    zvVector4f m_centre;
    zvVector4f m_inPlaneDirection;
    zvVector4f m_extents;
};

class zvDisplayCapsule : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayCapsule)
    zvDisplayCapsule(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numSides,
                     int numHeightSegments);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;
    ZV_FORCE_INLINE const zvVector4f& getStart() const { return m_start; }
    ZV_FORCE_INLINE const zvVector4f& getEnd() const { return m_end; }
    ZV_FORCE_INLINE zvReal getRadius() const { return m_radius; }
    ZV_FORCE_INLINE int getNumSides() const { return m_numSides; }
    ZV_FORCE_INLINE int getNumHeightSegments() const { return m_numHeightSegments; }

    zvVector4f m_start;
    zvVector4f m_end;
    zvReal m_radius;
    zvInt32 m_numSides;
    zvInt32 m_numHeightSegments;

protected:
    zvDisplayCapsule(zvDisplayGeometryType type, const zvVector4f& start, const zvVector4f& end, zvReal radius,
                     int numSides, int numHeightSegments);
};

class zvDisplayCylinder : public zvDisplayCapsule
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayCylinder)
    zvDisplayCylinder(const zvVector4f& start, const zvVector4f& end, zvReal radius, int numSides,
                      int numHeightSegments);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>&, zvMemoryAllocator&) override {}
};

class zvDisplayTaperedCapsule : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayTaperedCapsule)
    zvDisplayTaperedCapsule(const zvVector4f& start, const zvVector4f& end, zvReal startRadius, zvReal endRadius,
                            int numSides, int numHeightSegments);
    void buildGeometry() override;
    void getWireframeGeometry(zvArrayBase<zvVector4f>&, zvMemoryAllocator&) override {}
    ZV_FORCE_INLINE const zvVector4f& getStart() const { return m_start; }
    ZV_FORCE_INLINE const zvVector4f& getEnd() const { return m_end; }
    ZV_FORCE_INLINE zvReal getStartRadius() const { return m_startRadius; }
    ZV_FORCE_INLINE zvReal getEndRadius() const { return m_endRadius; }
    ZV_FORCE_INLINE int getNumSides() const { return m_numSides; }
    ZV_FORCE_INLINE int getNumHeightSegments() const { return m_numHeightSegments; }

    zvVector4f m_start;
    zvVector4f m_end;
    zvReal m_startRadius;
    zvReal m_endRadius;
    zvInt32 m_numSides;
    zvInt32 m_numHeightSegments;
};

class zvDisplayWireframe : public zvDisplayGeometry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayWireframe)
    zvDisplayWireframe() : zvDisplayGeometry(ZV_DISPLAY_WIREFRAME) {}
    ~zvDisplayWireframe() override;
    void buildGeometry() override {}
    void getWireframeGeometry(zvArrayBase<zvVector4f>& lines, zvMemoryAllocator& allocator) override;

    /// Two end points per line.
    zvArray<zvVector4f> m_lines;
};
