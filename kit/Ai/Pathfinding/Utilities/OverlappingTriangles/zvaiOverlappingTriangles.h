#pragma once

// The overlapping-triangle fixer's settings record, which the generation
// settings embed, and the retriangulation of one group of overlapping
// triangles in a plane of their own.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

class zvClass;
class zvTypeInfo;
class zvaiNavMeshGenerationSettings;

class zvaiOverlappingTriangles
{
public:
    enum WalkableTriangleSettings
    {
        ONLY_FIX_WALKABLE = 0,
        PREFER_WALKABLE = 1,
        PREFER_UNWALKABLE = 2
    };

    struct Settings
    {
        Settings()
            : m_coplanarityTolerance(0.001f), m_raycastLengthMultiplier(5.0f),
              m_walkableTriangleSettings(PREFER_WALKABLE)
        {
        }

        /// Distance below which triangles count as coplanar.
        zvReal m_coplanarityTolerance;
        /// Length factor of the rays that decide between overlapping triangles.
        zvReal m_raycastLengthMultiplier;
        /// WalkableTriangleSettings.
        zvUint8 m_walkableTriangleSettings;
    };

    /// Copies input to output (a distinct geometry: its vertices become a copy of input's, triangles are
    /// appended) with every group of overlapping coplanar triangles that holds a walkable one replaced by a
    /// retriangulation of its union; each new triangle takes the material, and for a downward owner the
    /// winding, of an input triangle over it. ZV_FAILURE when memory runs out, or (asserted, output
    /// untouched) when output is input. Defined with the generation inputs, whose material map it reads.
    static zvResult fixOverlap(const Settings& settings, const zvaiNavMeshGenerationSettings& generationSettings,
                               const zvGeometry& input, zvGeometry& output);
    /// fixOverlap with the fixer settings the generation settings embed.
    static zvResult fixOverlap(const zvaiNavMeshGenerationSettings& generationSettings, const zvGeometry& input,
                               zvGeometry& output);

    /// The group's triangulator: no edge data, a 16 x 16 location grid, 23-bit coordinates.
    typedef zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                 zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                 zvgpTriangulatorBase::NoEdgeDataPolicy, -1, 4, 23, 0>
        Triangulator;
    /// Integer domain point (x low, y high) to output vertex index.
    typedef zvMap<zvUint64, zvUint64> VertexMap;

    /// Appends to output (whose vertices begin with a copy of input's) a constrained triangulation of the
    /// group's triangles projected onto plane (unit normal, offset): input vertices are reused where a corner
    /// lands, new ones are placed on the plane, and the triangles cover the group's whole square domain,
    /// facing the normal. ZV_FAILURE (output as it was on entry) when memory runs out, or (reported) when a
    /// group entry or a vertex index lies outside the input.
    static zvResult retriangulateGroup(const zvGeometry& input, const zvArrayBase<int>& group, const zvVector4f& plane,
                                       zvGeometry& output);
    /// The first steps of retriangulateGroup: triangulator's domain around the group (indices checked
    /// beforehand) and every triangle inserted. ZV_FAILURE when memory runs out.
    static zvResult triangulateGroup(const zvGeometry& input, const zvArrayBase<int>& group, const zvVector4f& plane,
                                     Triangulator& triangulator, VertexMap& vertexMap);
    /// Inserts one triangle's corners (a, b, c in the input's order) and sides; the corners the triangulator
    /// takes as new vertices map to the triangle's vertex indices. A triangle of no area in the domain adds
    /// nothing. ZV_FAILURE when memory runs out.
    static zvResult insertTriangle(Triangulator& triangulator, const zvVector4f& a, const zvVector4f& b,
                                   const zvVector4f& c, const zvGeometry::Triangle& triangle, VertexMap& vertexMap);
};

extern zvClass zvaiOverlappingTrianglesSettingsClass;
extern zvClass zvaiOverlappingTrianglesClass;
extern const zvTypeInfo zvaiOverlappingTrianglesSettingsTypeInfo;
extern const zvTypeInfo zvaiOverlappingTrianglesTypeInfo;
