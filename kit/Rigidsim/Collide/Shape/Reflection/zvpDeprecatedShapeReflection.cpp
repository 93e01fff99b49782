/*
 * Does the finishing work for the deprecated mesh shapes and the compressed mesh, in loaded or
 * zero-filled memory. The shapes start with the collection helper, and with a nonzero flag their
 * pointers are finished before validation. The compressed mesh's two plain records take another
 * route: their constructor runs, but their bytes are restored afterwards.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpDeprecatedShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>

#include <cstring>

typedef zvpStorageMeshShape::SubpartStorage zvpStorageMeshShapeSubpartStorage;
typedef zvpCompressedMeshShape::Chunk zvpCompressedMeshShapeChunk;
typedef zvpCompressedMeshShape::ConvexPiece zvpCompressedMeshShapeConvexPiece;

namespace
{
using namespace zvpShapeHooks;

// Shared by the plain and the fast mesh. It stops before validation so that each caller can first
// set what its own class needs.
void meshWork(zvpMeshShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.finishLoadedData();
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpMeshShape");
    }
}

void fixMesh(zvpMeshShape& s, int flag)
{
    meshWork(s, flag);
    if (flag)
        s.validateLoadedData();
}

void fixFastMesh(zvpFastMeshShape& s, int flag)
{
    meshWork(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::TRIANGLE_COLLECTION);
        s.validateLoadedData();
    }
}

// Does not use meshWork, because the storages have to be finished before the subparts are pointed
// at them. The result of finishLoadedData decides whether the base mesh's validation runs, so
// subparts that do not match their storage are not examined further.
void fixStorageMesh(zvpStorageMeshShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        // The storages are finished first so that the subparts point at finished arrays.
        for (zvpStorageMeshShapeSubpartStorage* st : s.m_storage)
            zvpStorageMeshShapeSubpartStorage_finishCtor(st, flag);
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpStorageMeshShape");
        // Runs the mesh fix-ups, re-points the subparts and checks them against the storage.
        if (s.finishLoadedData())
            s.zvpMeshShape::validateLoadedData();
    }
}

void fixCompressedMesh(zvpCompressedMeshShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.finishLoadedData();
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpCompressedMeshShape");
        s.validateLoadedData();
    }
}

// Records without a table: the finishing constructor runs over the loaded
// bytes, which are all put back.
template <typename T> void finishPlainRecord(void* object, int flag)
{
    // A null record is accepted and left alone.
    if (object == ZV_NULL)
        return;
    // The copy sits on the stack, so the cost grows with the size of T.
    alignas(16) unsigned char saved[sizeof(T)];
    // The copy has to be taken before the constructor runs, since the constructor may write over
    // loaded members.
    std::memcpy(saved, object, sizeof(T));
    ::new (object) T(zvFinishFlag{flag});
    // Every byte goes back, including pointers to arrays the record owns. A virtual table pointer
    // set by the constructor would be overwritten too, which is why T must not have one. Anything
    // the constructor allocated would be lost, so it must not acquire resources.
    std::memcpy(object, saved, sizeof(T));
}
} // namespace

ZVP_DEFINE_SHAPE_HOOKS(zvpMeshShape, fixMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpFastMeshShape, fixFastMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageMeshShapeSubpartStorage, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageMeshShape, fixStorageMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpCompressedMeshShape, fixCompressedMesh)

void zvpCompressedMeshShapeChunk_finishCtor(void* object, int finishFlag)
{
    // Written by hand because the hook macro also provides a virtual table lookup, and these
    // records have no table.
    finishPlainRecord<zvpCompressedMeshShapeChunk>(object, finishFlag);
}
void zvpCompressedMeshShapeChunk_cleanup(void* object) { zvCleanupInPlace<zvpCompressedMeshShapeChunk>(object); }
void zvpCompressedMeshShapeConvexPiece_finishCtor(void* object, int finishFlag)
{
    finishPlainRecord<zvpCompressedMeshShapeConvexPiece>(object, finishFlag);
}
void zvpCompressedMeshShapeConvexPiece_cleanup(void* object)
{
    zvCleanupInPlace<zvpCompressedMeshShapeConvexPiece>(object);
}

ZVP_DEFINE_TYPE_INFO(zvpMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpCompressedMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpStorageMeshShapeSubpartStorage, "zvpStorageMeshShape::SubpartStorage")
ZVP_DEFINE_TYPE_INFO(zvpStorageMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpFastMeshShape)
