#pragma once

// Turns any collision shape into display geometries: one display object per
// primitive (sphere, box, capsule, cylinder, convex hull) and one shared
// triangle display for every mesh-like shape of a build. Wrappers, lists and
// containers are walked with their transforms composed; types without a
// display of their own are drawn as the edges of their bounding box. Custom
// types are drawn by the functions registered with zvpUserShapeDisplayBuilder,
// which are asked first.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>
#include <Rigidsim/Collide/Shape/zvpShapeKey.h>

class zvDisplayConvex;
class zvDisplayGeometry;
class zvGeometry;
class zvpShape;
class zvpShapeContainer;
class zvpTriangleShape;
class zvpPlaneShape;
class zvpMultiRayShape;
class zvpMultiSphereShape;
class zvpSampledHeightFieldShape;
class zvpExtendedMeshShape;
class zvpStorageExtendedMeshShape;
class zvpCompressedMeshShape;
class zvpBvCompressedMeshShape;
class zvpStaticCompoundShape;
class zvpConvexPieceShape;

/// Where a budgeted build stopped: the key of every container the walk is inside
/// (outermost first) and the progress inside a multi-sphere, multi-ray or height field.
class zvpShapeContinueData : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpShapeContinueData)
    zvpShapeContinueData() : m_i(-1), m_j(-1) {}
    ~zvpShapeContinueData() override { m_shapeKeys.clearAndDeallocate(); }

    zvArray<zvpShapeKey> m_shapeKeys;
    /// Next sphere or ray, or next height-field row; -1 when no such shape is in progress.
    zvInt32 m_i;
    /// Next height-field cell of the row; -1 otherwise.
    zvInt32 m_j;
};

class zvpShapeDisplayBuilder : public zvDisplayGeometryBuilder
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpShapeDisplayBuilder)

    struct zvpShapeDisplayBuilderEnvironment
    {
        zvpShapeDisplayBuilderEnvironment() : m_sphereResolution(2) {}
        /// Refinement depth of every display sphere.
        zvInt32 m_sphereResolution;
    };

    explicit zvpShapeDisplayBuilder(const zvpShapeDisplayBuilderEnvironment& environment);

    /// Sets the list's size to 0 without releasing what it held (pass an empty list), then
    /// appends new display objects with one reference each, which the caller owns.
    void buildDisplayGeometries(const void* shape, zvArrayBase<zvDisplayGeometry*>& displayGeometries) override;
    bool buildPartialDisplayGeometries(const void* shape, int& numSimpleShapes, zvReferencedObject* continueData,
                                       zvArrayBase<zvDisplayGeometry*>& displayGeometries) override;
    /// A new record (one reference); the shape is not looked at.
    zvReferencedObject* getInitialContinueData(const void* shape) override;

    /// The recursive step; scale (per axis, in the shape's own space) may be null.
    void buildShapeDisplay(const zvpShape* shape, const zvTransformf& transform,
                           zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale = ZV_NULL);

    /// Builds the shape's displays and hands them to the process-wide debug display under id.
    static void addObjectToDebugDisplay(const zvpShape* shape, const zvTransformf& transform, zvUint32 id);

    // Triangles of mesh-like shapes, all into the build's one raw display.

    /// The raw display, created and appended on first use within a build.
    zvDisplayGeometry* getCurrentGeometry(zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildTriangleDisplay(const zvpTriangleShape* shape, const zvTransformf& transform,
                              zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);
    void buildPlaneDisplay(const zvpPlaneShape* shape, const zvTransformf& transform,
                           zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildMultiRayDisplay(const zvpMultiRayShape* shape, const zvTransformf& transform,
                              zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildHeightFieldDisplay(const zvpSampledHeightFieldShape* shape, const zvTransformf& transform,
                                 zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildStorageMeshTrianglesDisplay(const zvpStorageExtendedMeshShape* shape, const zvTransformf& transform,
                                          zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    /// Any extended mesh, each vertex once; the dispatcher walks the container instead.
    void buildMeshTrianglesDisplay(const zvpExtendedMeshShape* shape, const zvTransformf& transform,
                                   zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildCompressedMeshDisplay(const zvpCompressedMeshShape* shape, const zvTransformf& transform,
                                    zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildBvCompressedMeshDisplay(const zvpBvCompressedMeshShape* shape, const zvTransformf& transform,
                                      zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);

    // Budgeted building: each step lowers numSimpleShapes and answers true when its shape is done.

    bool buildPartialShapeDisplay(const zvpShape* shape, const zvTransformf& transform, int depth,
                                  int& numSimpleShapes, zvpShapeContinueData* data,
                                  zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);
    bool buildPartialContainerDisplay(const zvpShapeContainer* container, const zvTransformf& transform, int depth,
                                      int& numSimpleShapes, zvpShapeContinueData* data,
                                      zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);
    bool buildPartialMultiSphereDisplay(const zvpMultiSphereShape* shape, const zvTransformf& transform, int depth,
                                        int& numSimpleShapes, zvpShapeContinueData* data,
                                        zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    bool buildPartialMultiRayDisplay(const zvpMultiRayShape* shape, const zvTransformf& transform, int depth,
                                     int& numSimpleShapes, zvpShapeContinueData* data,
                                     zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    bool buildPartialHeightFieldDisplay(const zvpSampledHeightFieldShape* shape, const zvTransformf& transform,
                                        int depth, int& numSimpleShapes, zvpShapeContinueData* data,
                                        zvArrayBase<zvDisplayGeometry*>& displayGeometries);

    zvpShapeDisplayBuilderEnvironment m_environment;
    /// The raw display of the current build; the list owns it once appended.
    zvDisplayConvex* m_currentGeometry;

private:
    /// The child of a wrapper (Tazu tree, translate, transform, convex transform, bounding volume) with its
    /// placement and scale (pointing at scaleStorage or at scale); null for any other type.
    static const zvpShape* getWrappedChild(const zvpShape* shape, const zvTransformf& transform,
                                           const zvVector4f* scale, zvTransformf& childTransform,
                                           const zvVector4f*& childScale, zvVector4f& scaleStorage);
    /// True when a registered function drew the shape.
    bool buildUserShapeDisplay(const zvpShape* shape, const zvTransformf& transform,
                               zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    /// The primitive, convex and single-triangle displays; false for any other type.
    bool buildSimpleDisplay(const zvpShape* shape, const zvTransformf& transform,
                            zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);
    void buildContainerDisplay(const zvpShapeContainer* container, const zvTransformf& transform,
                               zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildStaticCompoundDisplay(const zvpStaticCompoundShape* shape, const zvTransformf& transform,
                                    zvArrayBase<zvDisplayGeometry*>& displayGeometries, const zvVector4f* scale);
    void buildMultiSphereSphere(const zvpMultiSphereShape* shape, int i, const zvTransformf& transform,
                                zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildBoundingBoxDisplay(const zvpShape* shape, const zvTransformf& transform,
                                 zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void buildConvexPieceDisplay(const zvpConvexPieceShape* shape, const zvTransformf& transform,
                                 zvArrayBase<zvDisplayGeometry*>& displayGeometries);
    void appendRay(const zvpMultiRayShape* shape, int i, const zvTransformf& transform, zvGeometry& geom);
    void appendHeightFieldCell(const zvpSampledHeightFieldShape* shape, int i, int j, const zvTransformf& transform,
                               zvGeometry& geom);
};

/// Functions drawing custom shape types, one per type, asked before the built-in table.
class zvpUserShapeDisplayBuilder : public zvReferencedObject, public zvSingleton<zvpUserShapeDisplayBuilder>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpUserShapeDisplayBuilder)

    typedef void (*ShapeDisplayBuilderFunction)(const zvpShape* shape, const zvTransformf& transform,
                                                zvArrayBase<zvDisplayGeometry*>& displayGeometries,
                                                zvpShapeDisplayBuilder* builder);
    struct UserShapeBuilder
    {
        ShapeDisplayBuilderFunction f;
        zvInt32 type;
    };

    ~zvpUserShapeDisplayBuilder() override { m_userShapeBuilders.clearAndDeallocate(); }

    /// The process-wide instance, created on first use when the singleton list has not made it.
    static zvpUserShapeDisplayBuilder& getInstance();
    static zvReferencedObject* create();

    /// A second registration for a type warns and keeps the first; any type, built-in ones included.
    void registerUserShapeDisplayBuilder(ShapeDisplayBuilderFunction f, int type);

    zvArray<UserShapeBuilder> m_userShapeBuilders;
};
