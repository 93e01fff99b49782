#pragma once

// The static mesh tree of the compressed mesh shape: 32-bit packed vertices
// (11, 11, 10 bits), 64-bit shared vertices (21, 21, 22 bits) and runs of
// 32-bit per-primitive words.

#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTree.h>

/// A run of per-primitive words: the word, the section-local first primitive and the count.
struct zvpBvCompressedMeshShapeTreeDataRun : public zvcdStaticMeshTreeBase::PrimitiveDataRunBase<zvUint32>
{
};

class zvGeometry;
struct zvpBvCompressedMeshShapeBaseQuery;

class zvpBvCompressedMeshShapeTree
    : public zvcdStaticMeshTree<zvcdStaticMeshTreeCommonConfig<zvUint32, zvUint64, 11, 21>,
                                zvpBvCompressedMeshShapeTreeDataRun>
{
public:
    /// The material of the triangles a conversion writes for triangles and quads.
    enum TriangleMaterial
    {
        /// The value of the primitive's data run.
        TM_SET_FROM_TRIANGLE_DATA_TYPE = 0,
        /// The triangle's shape key.
        TM_SET_FROM_PRIMITIVE_KEY = 1
    };

    /// What a conversion writes: the keys it accepts, and the triangles of custom primitives.
    class CustomGeometryConverter
    {
    public:
        virtual ~CustomGeometryConverter() {}
        /// Every key by default.
        virtual bool acceptPrimitive(zvUint32 key) const;
        /// Appends custom primitive p of the query's selected section; by default the hull of its stored
        /// vertices, with its data-run value as material.
        virtual void convertCustomPrimitive(const zvpBvCompressedMeshShapeBaseQuery& query, int p,
                                            zvGeometry& geometry) const;
    };

    /// The triangle soup of every section in order, welded at 0 when weld is set; the geometry is
    /// cleared first unless append is set. Every primitive gets its own vertices before welding.
    void getGeometry(zvGeometry& geometry, const CustomGeometryConverter& converter, bool append, bool weld,
                     int triangleMaterial) const;
    /// The same for one section.
    void getSectionGeometry(int section, zvGeometry& geometry, const CustomGeometryConverter& converter, bool append,
                            bool weld, int triangleMaterial) const;
    /// Appends the convex hull of the points (a planar one as a fan of both windings); nothing for a hull
    /// of dimension below 2.
    static void appendConvexHullGeometry(const zvVector4f* points, int numPoints, int material, zvGeometry& geometry);
};

static_assert(sizeof(zvpBvCompressedMeshShapeTreeDataRun) == 8, "value, index, count, padding");
static_assert(sizeof(zvpBvCompressedMeshShapeTree) == 160,
              "the base (112), packed vertices, shared vertices, data runs (64-bit)");
