/*
 * Supplies the class-specific part of bringing collide shapes to life in memory that already holds
 * their bytes. A fix function first runs a base helper matching the shape's family, then, where
 * the class needs it, sets the type, finishes pointers and checks the loaded values. Work on
 * loaded values is guarded by the flag, since a zero flag means the object holds only zeros. The
 * fix functions are then bound to their classes by the hook macros at the end, and the type info
 * macros follow for the same classes. Later steps overwrite or rely on earlier ones, so their
 * order matters.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpDeprecatedShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>

#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <cstring>
#include <type_traits>

// The hook macros paste the class name into function names such as CLASS##_finishCtor, which
// cannot work with a name containing "::". These aliases give the nested types a single-word name,
// also used in the loops of fixStorageExtendedMesh.
typedef zvpStorageExtendedMeshShape::MeshSubpartStorage zvpStorageExtendedMeshShapeMeshSubpartStorage;
typedef zvpStorageExtendedMeshShape::ShapeSubpartStorage zvpStorageExtendedMeshShapeShapeSubpartStorage;

namespace
{
using namespace zvpShapeHooks;

void fixShapeBase(zvpShapeBase& s, int flag) { shapeBaseFix(s, flag); }
void fixShape(zvpShape& s, int flag) { shapeBaseFix(s, flag); }
// The shape type is a template argument of the helper, which is called whatever the flag is. The
// convex shapes go through convexBothModes; sphere rep, transform, bv, multi-ray, multi-sphere and
// plane go through shapeBothModes.
void fixSphereRep(zvpSphereRepShape& s, int flag) { shapeBothModes<zvcdShapeType::SPHERE_REP>(s, flag); }
void fixSphere(zvpSphereShape& s, int flag) { convexBothModes<zvcdShapeType::SPHERE>(s, flag); }
void fixBox(zvpBoxShape& s, int flag) { convexBothModes<zvcdShapeType::BOX>(s, flag); }
void fixCapsule(zvpCapsuleShape& s, int flag) { convexBothModes<zvcdShapeType::CAPSULE>(s, flag); }
void fixTriangle(zvpTriangleShape& s, int flag)
{
    convexBothModes<zvcdShapeType::TRIANGLE>(s, flag);
    // The welding type is a stored value, so it is checked only when there are loaded bytes. The
    // string names the class the value belongs to.
    if (flag)
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpTriangleShape");
}
void fixConvexTranslate(zvpConvexTranslateShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CONVEX_TRANSLATE>(s, flag);
}
void fixConvexTransform(zvpConvexTransformShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CONVEX_TRANSFORM>(s, flag);
}
void fixConvexList(zvpConvexListShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CONVEX_LIST>(s, flag);
    // A loaded byte can hold something other than 0 or 1, for example 2, which is not a valid
    // value for a C++ bool. It is normalised before other code branches on it.
    if (flag)
        normaliseStoredBool(s.m_useCachedAabb);
}
void fixTransform(zvpTransformShape& s, int flag) { shapeBothModes<zvcdShapeType::TRANSFORM>(s, flag); }
void fixBv(zvpBvShape& s, int flag) { shapeBothModes<zvcdShapeType::BV>(s, flag); }
void fixMultiRay(zvpMultiRayShape& s, int flag) { shapeBothModes<zvcdShapeType::MULTI_RAY>(s, flag); }
void fixPlane(zvpPlaneShape& s, int flag) { shapeBothModes<zvcdShapeType::PLANE>(s, flag); }

void fixCylinder(zvpCylinderShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CYLINDER>(s, flag);
    // The call takes no shape: it prepares a threshold that belongs to the class, not to this
    // cylinder. Finishing any loaded cylinder therefore touches state shared by all of them.
    if (flag)
        zvpCylinderShape::initRoundUpThresholdOnce();
}

// Unlike the one-line convex shapes, this one sets its type only when finishing a load. With flag
// 0 only convexFix runs, and neither the type below nor the validation is applied.
void fixConvexVertices(zvpConvexVerticesShape& s, int flag)
{
    convexFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::CONVEX_VERTICES);
        s.validateLoadedData();
    }
}

void fixMultiSphere(zvpMultiSphereShape& s, int flag)
{
    shapeBothModes<zvcdShapeType::MULTI_SPHERE>(s, flag);
    if (flag)
        s.validateLoadedData();
}

// Both fields are set after collectionFix because that helper leaves the general collection's type
// and user collection type behind. Moving them before the call would lose the list's own values.
void fixList(zvpListShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::LIST);
        s.m_collectionType = zvpShapeCollection::COLLECTION_LIST;
    }
}

// TRIANGLE_COLLECTION is not unique to this class, as zvpFastMeshShape is given it too, so the
// shape type alone does not identify a simple mesh. The type and collection type are in place
// before validation runs.
void fixSimpleMesh(zvpSimpleMeshShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::TRIANGLE_COLLECTION);
        s.m_collectionType = zvpShapeCollection::COLLECTION_SIMPLE_MESH;
        s.validateLoadedData();
    }
}

// The type is set outside the flag test, so a zero-filled object (flag 0) also ends up as
// EXTENDED_MESH. The subparts are finished and the welding type checked only for loaded data;
// validation is left to the caller.
void extendedMeshWork(zvpExtendedMeshShape& s, int flag)
{
    collectionFix(s, flag);
    s.setType(zvcdShapeType::EXTENDED_MESH);
    if (flag)
    {
        s.finishLoadedData();
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpExtendedMeshShape");
    }
}

void fixExtendedMesh(zvpExtendedMeshShape& s, int flag)
{
    extendedMeshWork(s, flag);
    // Validation comes last so that it sees the mesh as finishLoadedData left it.
    if (flag)
        s.validateLoadedData();
}

// Repeats the steps of extendedMeshWork instead of calling it, because the storages must be
// finished and validated between setting the type and finishing the subparts.
void fixStorageExtendedMesh(zvpStorageExtendedMeshShape& s, int flag)
{
    collectionFix(s, flag);
    s.setType(zvcdShapeType::EXTENDED_MESH);
    if (flag)
    {
        // The storages are finished first so that the subparts point at finished arrays.
        for (zvpStorageExtendedMeshShapeMeshSubpartStorage* m : s.m_meshstorage)
            zvpStorageExtendedMeshShapeMeshSubpartStorage_finishCtor(m, flag);
        for (zvpStorageExtendedMeshShapeShapeSubpartStorage* m : s.m_shapestorage)
            zvpStorageExtendedMeshShapeShapeSubpartStorage_finishCtor(m, flag);
        // The result is kept and not acted on at once: finishing the subparts and checking the
        // welding type happen even when the storages fail. Only the mesh validation below depends
        // on it.
        const bool storageOk = s.validateLoadedData();
        s.finishLoadedData();
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpStorageExtendedMeshShape");
        // The qualified name selects the base mesh's check; a plain call would run the storage
        // check from above again. It is skipped after a storage failure, since the subparts take
        // their arrays from those storages.
        if (storageOk)
            s.zvpExtendedMeshShape::validateLoadedData();
    }
}

// The flag has three outcomes here. With 0 only the base helper runs; with another nonzero value,
// say 2, the shape ends as BV_TREE with its tree type set; with 1 it goes on to become TAZU and
// gets its caches.
void fixTazu(zvpTazuBvTreeShape& s, int flag)
{
    shapeBaseFix(s, flag);
    if (flag)
    {
        // The tree base's user type is overwritten by the Tazu base's.
        s.setType(zvcdShapeType::BV_TREE);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_TAZU;
    }
    // The caches are not stored; only a proper load (exactly 1) refills them.
    if (flag == 1)
    {
        s.setType(zvcdShapeType::TAZU);
        // Reads through m_code, so the loader must already have made that pointer and the code's
        // data array valid. A shape without code has its three cache fields left as they are.
        if (s.m_code != ZV_NULL)
        {
            s.m_codeInfoCopy = s.m_code->m_info.m_offset;
            // This is a pointer into the code's own array, not a copy. The shape must not outlive
            // that array, and a change that moves or resizes the data needs the pointer and the
            // size below set again. The offset above is a copy and does not follow later changes
            // either.
            s.m_tazuData = s.m_code->m_data.begin();
            s.m_tazuDataSize = zvUint32(s.m_code->m_data.getSize());
        }
    }
}

} // namespace

// ZV_NULL in place of a function means the class needs no step of its own, as for the container
// and the two subpart storages. The type info macro takes an optional second argument, used for
// the storages to give the real nested name instead of the alias.
ZVP_DEFINE_SHAPE_HOOKS(zvpSingleShapeContainer, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpShapeBase, fixShapeBase)
ZVP_DEFINE_SHAPE_HOOKS(zvpShape, fixShape)
ZVP_DEFINE_SHAPE_HOOKS(zvpSphereRepShape, fixSphereRep)
ZVP_DEFINE_SHAPE_HOOKS(zvpSphereShape, fixSphere)
ZVP_DEFINE_SHAPE_HOOKS(zvpBoxShape, fixBox)
ZVP_DEFINE_SHAPE_HOOKS(zvpCapsuleShape, fixCapsule)
ZVP_DEFINE_SHAPE_HOOKS(zvpCylinderShape, fixCylinder)
ZVP_DEFINE_SHAPE_HOOKS(zvpTriangleShape, fixTriangle)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexVerticesShape, fixConvexVertices)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexTranslateShape, fixConvexTranslate)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexTransformShape, fixConvexTransform)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexListShape, fixConvexList)
ZVP_DEFINE_SHAPE_HOOKS(zvpTransformShape, fixTransform)
ZVP_DEFINE_SHAPE_HOOKS(zvpBvShape, fixBv)
ZVP_DEFINE_SHAPE_HOOKS(zvpMultiSphereShape, fixMultiSphere)
ZVP_DEFINE_SHAPE_HOOKS(zvpMultiRayShape, fixMultiRay)
ZVP_DEFINE_SHAPE_HOOKS(zvpPlaneShape, fixPlane)
ZVP_DEFINE_SHAPE_HOOKS(zvpListShape, fixList)
ZVP_DEFINE_SHAPE_HOOKS(zvpSimpleMeshShape, fixSimpleMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpExtendedMeshShape, fixExtendedMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageExtendedMeshShapeMeshSubpartStorage, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageExtendedMeshShapeShapeSubpartStorage, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpStorageExtendedMeshShape, fixStorageExtendedMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpTazuBvTreeShape, fixTazu)

ZVP_DEFINE_TYPE_INFO(zvpSingleShapeContainer)
ZVP_DEFINE_TYPE_INFO(zvpTazuBvTreeShape)
ZVP_DEFINE_TYPE_INFO(zvpSimpleMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpStorageExtendedMeshShapeMeshSubpartStorage, "zvpStorageExtendedMeshShape::MeshSubpartStorage")
ZVP_DEFINE_TYPE_INFO(zvpStorageExtendedMeshShapeShapeSubpartStorage, "zvpStorageExtendedMeshShape::ShapeSubpartStorage")
ZVP_DEFINE_TYPE_INFO(zvpStorageExtendedMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpExtendedMeshShape)
ZVP_DEFINE_TYPE_INFO(zvpMultiRayShape)
ZVP_DEFINE_TYPE_INFO(zvpListShape)
ZVP_DEFINE_TYPE_INFO(zvpPlaneShape)
ZVP_DEFINE_TYPE_INFO(zvpTriangleShape)
ZVP_DEFINE_TYPE_INFO(zvpTransformShape)
ZVP_DEFINE_TYPE_INFO(zvpSphereShape)
ZVP_DEFINE_TYPE_INFO(zvpSphereRepShape)
ZVP_DEFINE_TYPE_INFO(zvpShapeBase)
ZVP_DEFINE_TYPE_INFO(zvpShape)
ZVP_DEFINE_TYPE_INFO(zvpMultiSphereShape)
ZVP_DEFINE_TYPE_INFO(zvpCylinderShape)
ZVP_DEFINE_TYPE_INFO(zvpConvexVerticesShape)
ZVP_DEFINE_TYPE_INFO(zvpConvexTranslateShape)
ZVP_DEFINE_TYPE_INFO(zvpConvexTransformShape)
ZVP_DEFINE_TYPE_INFO(zvpConvexListShape)
ZVP_DEFINE_TYPE_INFO(zvpCapsuleShape)
ZVP_DEFINE_TYPE_INFO(zvpBvShape)
ZVP_DEFINE_TYPE_INFO(zvpBoxShape)
