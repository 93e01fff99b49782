/*
 * Fills the snapshots that keep the inputs of a nav mesh generation or simplification. The
 * generation snapshot borrows the caller's arrays, while the simplification snapshot takes counted
 * references to geometry, carvers and mesh and copies the bits and settings. Its two setters can
 * run in either order, as they touch separate members.
 */
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>

#include <Ai/Pathfinding/Common/zvaiCountedReference.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cstring>

void zvaiWarnSnapshotNotWritten()
{
    ZV_WARN_ONCE(0x73955703, "Couldn't create snapshot.");
}

// The size is passed as the capacity too. The geometry must outlive the snapshot and keep its
// arrays in place.
zvaiNavMeshGenerationSnapshot::zvaiNavMeshGenerationSnapshot(const zvGeometry& geometry)
{
    // A view: the caller's storage with the flag that forbids freeing it.
    m_geometry.m_vertices.setDataUserFree(const_cast<zvVector4f*>(geometry.m_vertices.begin()),
                                          geometry.m_vertices.getSize(), geometry.m_vertices.getSize());
    m_geometry.m_triangles.setDataUserFree(const_cast<zvGeometry::Triangle*>(geometry.m_triangles.begin()),
                                           geometry.m_triangles.getSize(), geometry.m_triangles.getSize());
}

zvaiNavMeshSimplificationSnapshot::zvaiNavMeshSimplificationSnapshot()
    : m_geometry(ZV_NULL), m_unsimplifiedNavMesh(ZV_NULL)
{
}

zvaiNavMeshSimplificationSnapshot::~zvaiNavMeshSimplificationSnapshot()
{
    // Replacing a member with null gives up the reference held; the cast supplies the pointer
    // type.
    zvaiReplaceCounted(m_unsimplifiedNavMesh, static_cast<const zvaiNavMesh*>(ZV_NULL));
    zvaiReleaseAllCounted(m_carvers);
    zvaiReplaceCounted(m_geometry, static_cast<const zvGeometry*>(ZV_NULL));
}

// Steps already done stay done on failure: if the carvers can't be shared, the new geometry is
// still held and the destructor releases it.
zvResult zvaiNavMeshSimplificationSnapshot::setInputs(const zvGeometry* geometry,
                                                      const zvArray<const zvaiCarver*>& carvers,
                                                      const zvBitField& cuttingTriangles)
{
    zvaiReplaceCounted(m_geometry, geometry);
    if (zvaiShareCounted(m_carvers, carvers).isFailure())
    {
        return ZV_FAILURE;
    }
    if (m_cuttingTriangles.tryResize(cuttingTriangles.getSize(), 0).isFailure())
    {
        return ZV_FAILURE;
    }
    const zvBitFieldWordArray& words = cuttingTriangles.m_storage.m_words;
    zvBitFieldWordArray& copy = m_cuttingTriangles.m_storage.m_words;
    // The smaller word count bounds the copy on both sides, and an empty field skips memcpy
    // altogether.
    const int n = words.getSize() < copy.getSize() ? words.getSize() : copy.getSize();
    if (n > 0)
    {
        std::memcpy(copy.begin(), words.begin(), sizeof(zvUint32) * std::size_t(n));
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshSimplificationSnapshot::setSettingsAndNavMesh(const zvaiNavMesh* navMesh,
                                                                  const zvaiNavMeshGenerationSettings& settings)
{
    zvaiReplaceCounted(m_unsimplifiedNavMesh, navMesh);
    return m_settings.assign(settings);
}
