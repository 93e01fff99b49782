#pragma once

// What a nav mesh was generated or simplified from, stored so that a run can
// be reproduced from a file: the generation snapshot holds the input triangles
// and the settings, the simplification snapshot the input geometry, the
// carvers, the cutting-triangle bits, the settings and the mesh before
// simplification.

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvClass;
class zvTypeInfo;
class zvaiNavMesh;

struct zvaiNavMeshGenerationSnapshot
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationSnapshot)

    /// The geometry is a view of the caller's vertex and triangle storage, which the snapshot never frees;
    /// the settings are default ones, for the caller to assign.
    explicit zvaiNavMeshGenerationSnapshot(const zvGeometry& geometry);
    explicit zvaiNavMeshGenerationSnapshot(zvFinishFlag flag) : m_geometry(flag), m_settings(flag) {}
    zvaiNavMeshGenerationSnapshot(const zvaiNavMeshGenerationSnapshot&) = delete;
    zvaiNavMeshGenerationSnapshot& operator=(const zvaiNavMeshGenerationSnapshot&) = delete;

    zvGeometry m_geometry;
    zvaiNavMeshGenerationSettings m_settings;
};

struct zvaiNavMeshSimplificationSnapshot
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshSimplificationSnapshot)

    zvaiNavMeshSimplificationSnapshot();
    explicit zvaiNavMeshSimplificationSnapshot(zvFinishFlag flag) : m_settings(flag) {}
    ~zvaiNavMeshSimplificationSnapshot();
    zvaiNavMeshSimplificationSnapshot(const zvaiNavMeshSimplificationSnapshot&) = delete;
    zvaiNavMeshSimplificationSnapshot& operator=(const zvaiNavMeshSimplificationSnapshot&) = delete;

    /// References the geometry and the carvers (releasing those held before) and copies the bits;
    /// ZV_FAILURE when memory ran out.
    zvResult setInputs(const zvGeometry* geometry, const zvArray<const zvaiCarver*>& carvers,
                       const zvBitField& cuttingTriangles);
    /// References the mesh and copies the settings; ZV_FAILURE when memory ran out.
    zvResult setSettingsAndNavMesh(const zvaiNavMesh* navMesh, const zvaiNavMeshGenerationSettings& settings);
    /// Writes the snapshot as a binary tagfile to the file its settings' simplification settings name;
    /// a file that cannot be written is warned about once per process.
    void save() const;

    const zvGeometry* m_geometry;
    zvArray<const zvaiCarver*> m_carvers;
    zvBitField m_cuttingTriangles;
    zvaiNavMeshGenerationSettings m_settings;
    const zvaiNavMesh* m_unsimplifiedNavMesh;
};

extern zvClass zvaiNavMeshGenerationSnapshotClass;
extern zvClass zvaiNavMeshSimplificationSnapshotClass;
extern const zvTypeInfo zvaiNavMeshGenerationSnapshotTypeInfo;
extern const zvTypeInfo zvaiNavMeshSimplificationSnapshotTypeInfo;
void zvaiNavMeshGenerationSnapshot_finishCtor(void* object, int finishFlag);
void zvaiNavMeshSimplificationSnapshot_finishCtor(void* object, int finishFlag);
/// The warning of a snapshot that could not be written, shown once per process.
void zvaiWarnSnapshotNotWritten();
