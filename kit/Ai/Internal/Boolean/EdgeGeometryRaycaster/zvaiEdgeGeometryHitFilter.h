#pragma once

// Vetoes on the raycaster's polygon hits, for hits that are artefacts of
// where a segment starts: the position filter ignores hits at or just past
// the start point; the remove-unreachable filter also ignores hits on
// walkable faces whose triangle at the start is already marked.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiEdgeGeometry;

class zvaiEdgeGeometryHitFilter : public zvReferencedObject
{
public:
    zvaiEdgeGeometryHitFilter() {}
    ~zvaiEdgeGeometryHitFilter() override {}

    /// True when the hit at hitFraction along from -> to on face (tested with facePlane) is to be ignored.
    virtual bool isHitFiltered(int faceIndex, const zvVector4f& from, const zvVector4f& to,
                               const zvSimdReal* hitFraction, const zvVector4f& facePlane) const = 0;
};

class zvaiPositionHitFilter : public zvaiEdgeGeometryHitFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPositionHitFilter)

    explicit zvaiPositionHitFilter(zvReal epsilon);

    /// Hits closer than 0.95 epsilon to the start are ignored, hits from 1.05 epsilon on pass.
    void setEpsilon(zvReal epsilon);

    bool isHitFiltered(int faceIndex, const zvVector4f& from, const zvVector4f& to, const zvSimdReal* hitFraction,
                       const zvVector4f& facePlane) const override;

    zvVector4f m_minDistance;
    zvVector4f m_maxDistance;
};

class zvaiRemoveUnreachableHitFilter : public zvaiPositionHitFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiRemoveUnreachableHitFilter)

    /// The references are not owned and must outlive the filter; exactly one
    /// of walkableGeom and originalFaceIndices names the original face indices.
    zvaiRemoveUnreachableHitFilter(const zvArray<zvVector4f>& trianglesVertices, const zvaiEdgeGeometry* walkableGeom,
                                   const zvArray<zvInt32>* originalFaceIndices, const zvArray<zvInt32>& faceNumTriangles,
                                   const zvArray<zvInt32>& triangleVertexIndices,
                                   const zvBitField& unreachableTriangles, zvReal epsilon);
    ~zvaiRemoveUnreachableHitFilter() override;

    /// Fills the face map and the triangle offsets; run once before installing the filter.
    zvResult init();

    bool isHitFiltered(int faceIndex, const zvVector4f& from, const zvVector4f& to, const zvSimdReal* hitFraction,
                       const zvVector4f& facePlane) const override;

    const zvArray<zvVector4f>& m_trianglesVertices;
    const zvaiEdgeGeometry* m_walkableGeom;
    const zvArray<zvInt32>* m_originalFaceIndices;
    const zvArray<zvInt32>& m_faceNumTriangles;
    const zvArray<zvInt32>& m_triangleVertexIndices;
    const zvBitField& m_unreachableTriangles;
    zvArray<zvUint8> m_mapStorage;
    zvPointerMap<zvInt32, zvInt32> m_origToWalkableFaceMap;
    zvArray<zvInt32> m_triOffsets;
};

/// Two-sided ray/triangle test: a hit needs the determinant outside +-1e-4 and
/// all three edge signs equal; distanceOut (along dir) is written either way.
bool intersectRayTriangleTwoSided(const zvVector4f& origin, const zvVector4f& dir, const zvVector4f& a,
                                  const zvVector4f& b, const zvVector4f& c, zvReal& distanceOut);
