#pragma once

// A whole static collision mesh in compressed form: triangles, quads made of
// triangle pairs, and convex shapes stored as custom primitives, all in one
// static mesh tree. Each primitive carries a 32-bit word: filter info in
// byte 0, user data in byte 1 (each the value itself, or an index into the
// matching palette when that palette is not empty), welding information of a
// triangle in bits 16-31.
//
// Layout (64-bit): tree shape 0, container face 32, convexRadius 40,
// weldingType 44, the two flags 45 and 46, the build status 47 (not stored),
// collisionFilterInfoPalette 48,
// userDataPalette 64, userStringPalette 80, tree 96; 256 bytes.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeTree.h>

class zvpConvexShape;
class zvGeometry;
class zvpBvCompressedMeshShapeCinfo;

class alignas(16) zvpBvCompressedMeshShape : public zvpBvTreeShape, public zvpShapeContainer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvCompressedMeshShape);

    enum PerPrimitiveDataMode
    {
        PER_PRIMITIVE_DATA_NONE = 0,
        PER_PRIMITIVE_DATA_8_BIT = 1,
        PER_PRIMITIVE_DATA_PALETTE = 2,
        PER_PRIMITIVE_DATA_STRING_PALETTE = 3
    };

    /// Kinds of custom primitives.
    enum PrimitiveType
    {
        PRIMITIVE_TYPE_BOX = 0,
        PRIMITIVE_TYPE_HULL = 1,
        PRIMITIVE_TYPE_SPHERE = 2,
        PRIMITIVE_TYPE_CAPSULE = 3,
        PRIMITIVE_TYPE_CYLINDER = 4
    };

    enum Config
    {
        /// The tree's bytes in the stored format (sizeof is larger with 64-bit pointers).
        NUM_BYTES_FOR_TREE = 144,
        MAX_NUM_VERTICES_PER_HULL = 255,
        MAX_NUM_PRIMITIVES = 1 << 23
    };

    /// What the co-processor size query answers, as the stored format states it.
    static constexpr int SIZE_FOR_SPU = 224;

    /// Id of the one report on a loaded shape that is refused.
    static constexpr zvUint32 ID_DAMAGED_LOADED_SHAPE = 0x3D6C2A11;

    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpBvCompressedMeshShape(zvFinishFlag f);
    /// Builds the shape from cinfo: per-primitive words, palettes, welding words and the tree. Every
    /// problem is reported; isBuilt() then answers false and the tree may be empty.
    explicit zvpBvCompressedMeshShape(const zvpBvCompressedMeshShapeCinfo& cinfo);
    /// Frees what the shape owns: the tree's arrays, the owned strings and the palettes.
    ~zvpBvCompressedMeshShape() override;

    /// For a shape a loader finished in place: refuses, with one report, a tree or palette through
    /// which a decoder would read outside the arrays. A refused shape keeps no sections and answers
    /// nothing; what the file owns is not freed. True when the shape was sound.
    bool finishLoadedShape();

    /// False after a refused input (no primitive, more than MAX_NUM_PRIMITIVES), a full palette, or a build
    /// that failed or could not hold the input; for a loaded shape, whether it passed finishLoadedShape.
    ZV_FORCE_INLINE bool isBuilt() const { return m_built; }

    // Shape queries

    /// The box of the tree's domain under the transform, grown by tolerance (the convex radius is not added).
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// The closest hit below output.m_hitFraction; the key goes to the output's current level and the level
    /// below is closed with ZV_INVALID_SHAPE_KEY.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    /// Every hit below the collector's early-out fraction, with world normals and the child's body.
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    const zvpShapeContainer* getContainer() const override { return this; }
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;
    /// Keys of every primitive whose leaf box overlaps aabb: both of a quad, none of an invalid one.
    void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override;
    /// Nearer primitives first; after each the sweep is cut to the collector's early-out fraction.
    void castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const override;
    zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override;

    // Container

    /// The tree's number of primitive keys (invalid primitives counted).
    int getNumChildShapes() const override;
    /// Keys of invalid primitives are skipped.
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    /// 0 without per-primitive filter info.
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// A triangle, a convex-vertices shape or a cylinder in buffer; null for an invalid or unusable
    /// primitive. A custom child's vertices stay in the calling thread's scratch until it decodes again.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// 0 without per-primitive user data.
    zvUint32 getPrimitiveUserData(zvpShapeKey key) const;
    /// An owned copy of the key's user string, or a null string.
    zvStringPtr getPrimitiveUserString(zvpShapeKey key) const;

    /// The triangles of the keys in includeKeys (when given) or of every key not in excludeKeys, welded
    /// at 0; the geometry is replaced. Custom primitives become convex hulls.
    void convertToGeometry(zvGeometry& geometryOut, const zvArray<zvUint32>* includeKeys = ZV_NULL,
                           const zvArray<zvUint32>* excludeKeys = ZV_NULL) const;

    zvReal m_convexRadius;
    /// A zvpWeldingUtility::WeldingType.
    zvUint8 m_weldingType;
    bool m_hasPerPrimitiveCollisionFilterInfo;
    bool m_hasPerPrimitiveUserData;
    /// Not stored: the byte after the flags that files leave as padding.
    bool m_built;
    zvArray<zvUint32> m_collisionFilterInfoPalette;
    zvArray<zvUint32> m_userDataPalette;
    /// Owned copies, one per distinct text.
    zvArray<zvStringPtr> m_userStringPalette;
    alignas(16) zvpBvCompressedMeshShapeTree m_tree;
};
static_assert(sizeof(zvpBvCompressedMeshShape) == 256,
              "tree shape, container face, radius, welding, flags, three palettes, tree (64-bit)");

/// What the shape is built from: the user's geometry behind the virtual operations, and the build choices.
/// Triangle i and convex shape j are numbered separately, both from 0. The data operations of a mode are
/// asked only when that mode is chosen.
class zvpBvCompressedMeshShapeCinfo
{
public:
    virtual ~zvpBvCompressedMeshShapeCinfo() {}

    virtual int getNumVertices() const = 0;
    virtual int getNumTriangles() const = 0;
    virtual void getVertex(int vertexIndex, zvVector4f& vertexOut) const = 0;
    virtual void getIndices(int triangleIndex, int indicesOut[3]) const = 0;
    virtual zvUint32 getTriangleCollisionFilterInfo(int triangleIndex) const = 0;
    virtual zvUint32 getTriangleUserData(int triangleIndex) const = 0;
    virtual void getTriangleUserString(int triangleIndex, zvStringPtr& stringOut) const = 0;
    virtual int getNumConvexShapes() const = 0;
    /// A convex shape and its placement.
    virtual void getConvexShape(int convexIndex, const zvpConvexShape*& shapeOut,
                                zvQsTransformf& transformOut) const = 0;
    virtual zvUint32 getConvexShapeCollisionFilterInfo(int convexIndex) const = 0;
    virtual zvUint32 getConvexShapeUserData(int convexIndex) const = 0;
    virtual void getConvexShapeUserString(int convexIndex, zvStringPtr& stringOut) const = 0;

    /// A PerPrimitiveDataMode: NONE, 8_BIT or PALETTE.
    zvUint8 m_perPrimitiveCollisionFilterInfo;
    /// A PerPrimitiveDataMode: NONE, 8_BIT, PALETTE or STRING_PALETTE.
    zvUint8 m_perPrimitiveUserData;
    zvReal m_convexRadius;
    /// Vertices closer than this are merged before compressing.
    zvReal m_vertexWeldingTolerance;
    /// Below 3.40282e38 the custom primitives choose their compression under this error.
    zvReal m_maxConvexShapeCompressionError;
    /// Largest quantisation error left on a vertex; 3.40282e38 or more is no limit.
    zvReal m_maxCompressionError;
    /// A zvpWeldingUtility::WeldingType.
    zvInt32 m_weldingType;
    /// Non-zero: open edges start from the angle 0 instead of pi.
    zvUint8 m_windingConsistency;
    bool m_keepTriangleOrder;
    /// Outputs, may be null: the key the build gave every triangle and convex shape.
    zvArray<zvUint32>* m_triangleIndexToShapeKeyMap;
    zvArray<zvUint32>* m_convexShapeIndexToShapeKeyMap;

protected:
    /// No per-primitive data, no radius, tolerance or error limits, no welding, no key maps.
    zvpBvCompressedMeshShapeCinfo();
};
