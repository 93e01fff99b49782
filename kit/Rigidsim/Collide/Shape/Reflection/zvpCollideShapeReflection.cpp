#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>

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

typedef zvpStorageExtendedMeshShape::MeshSubpartStorage zvpStorageExtendedMeshShapeMeshSubpartStorage;
typedef zvpStorageExtendedMeshShape::ShapeSubpartStorage zvpStorageExtendedMeshShapeShapeSubpartStorage;

namespace
{
// Where a class keeps virtual-table pointers: offset 0, and the container
// face of collections and wrappers (a base or an embedded container).
struct TableSlots
{
    const void* m_vtable;
    std::size_t m_offsets[3];
    int m_num;
};

template <typename T> const TableSlots& tableSlotsOf()
{
    static const TableSlots s_slots = []
    {
        // Zero-filled scratch that holds no resources and is never destroyed.
        alignas(16) static unsigned char scratch[sizeof(T)];
        std::memset(scratch, 0, sizeof(scratch));
        T* t = ::new (static_cast<void*>(scratch)) T(zvFinishFlag{0});
        TableSlots s{};
        std::memcpy(&s.m_vtable, scratch, sizeof(void*));
        s.m_offsets[s.m_num++] = 0;
        const char* base = reinterpret_cast<const char*>(t);
        if constexpr (std::is_base_of_v<zvpShape, T>)
        {
            const char* c = reinterpret_cast<const char*>(t->getContainer());
            if (c > base && c < base + sizeof(T))
                s.m_offsets[s.m_num++] = std::size_t(c - base);
        }
        if constexpr (requires(T& x) { x.m_child.getChild(); })
        {
            const char* c = reinterpret_cast<const char*>(&t->m_child);
            if (s.m_offsets[s.m_num - 1] != std::size_t(c - base))
                s.m_offsets[s.m_num++] = std::size_t(c - base);
        }
        return s;
    }();
    return s_slots;
}

// Runs the finishing constructor over the loaded bytes, puts back every byte
// but the table slots, then applies the class's fix-ups.
template <typename T> void finishObject(void* object, int flag, void (*fixUp)(T&, int))
{
    if (object == ZV_NULL)
        return;
    const TableSlots& slots = tableSlotsOf<T>();
    alignas(16) unsigned char saved[sizeof(T)];
    std::memcpy(saved, object, sizeof(T));
    T* t = ::new (object) T(zvFinishFlag{flag});
    unsigned char* bytes = static_cast<unsigned char*>(object);
    std::size_t from = 0;
    for (int i = 0; i <= slots.m_num; ++i)
    {
        const std::size_t to = (i < slots.m_num) ? slots.m_offsets[i] : sizeof(T);
        // Slots are in increasing order: 0, then the container.
        if (to > from)
            std::memcpy(bytes + from, saved + from, to - from);
        if (i < slots.m_num)
            from = to + sizeof(void*);
    }
    if (fixUp != ZV_NULL)
        fixUp(*t, flag);
}

void shapeBaseFix(zvcdShape& s, int flag)
{
    if (flag)
        s.setType(zvcdShapeType::INVALID);
}

void convexFix(zvcdShape& s, int flag)
{
    shapeBaseFix(s, flag);
    s.setType(zvcdShapeType::CONVEX);
}

void collectionFix(zvpShapeCollection& s, int flag)
{
    shapeBaseFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::COLLECTION);
        s.m_collectionType = zvpShapeCollection::COLLECTION_USER;
    }
}

template <zvcdShapeType::ShapeTypeEnum TYPE> void convexBothModes(zvcdShape& s, int flag)
{
    convexFix(s, flag);
    s.setType(TYPE);
}

template <zvcdShapeType::ShapeTypeEnum TYPE> void shapeBothModes(zvcdShape& s, int flag)
{
    shapeBaseFix(s, flag);
    s.setType(TYPE);
}

void fixShapeBase(zvpShapeBase& s, int flag) { shapeBaseFix(s, flag); }
void fixShape(zvpShape& s, int flag) { shapeBaseFix(s, flag); }
void fixSphereRep(zvpSphereRepShape& s, int flag) { shapeBothModes<zvcdShapeType::SPHERE_REP>(s, flag); }
void fixSphere(zvpSphereShape& s, int flag) { convexBothModes<zvcdShapeType::SPHERE>(s, flag); }
void fixBox(zvpBoxShape& s, int flag) { convexBothModes<zvcdShapeType::BOX>(s, flag); }
void fixCapsule(zvpCapsuleShape& s, int flag) { convexBothModes<zvcdShapeType::CAPSULE>(s, flag); }
void fixTriangle(zvpTriangleShape& s, int flag) { convexBothModes<zvcdShapeType::TRIANGLE>(s, flag); }
void fixConvexTranslate(zvpConvexTranslateShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CONVEX_TRANSLATE>(s, flag);
}
void fixConvexTransform(zvpConvexTransformShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CONVEX_TRANSFORM>(s, flag);
}
void fixConvexList(zvpConvexListShape& s, int flag) { convexBothModes<zvcdShapeType::CONVEX_LIST>(s, flag); }
void fixTransform(zvpTransformShape& s, int flag) { shapeBothModes<zvcdShapeType::TRANSFORM>(s, flag); }
void fixBv(zvpBvShape& s, int flag) { shapeBothModes<zvcdShapeType::BV>(s, flag); }
void fixMultiRay(zvpMultiRayShape& s, int flag) { shapeBothModes<zvcdShapeType::MULTI_RAY>(s, flag); }
void fixPlane(zvpPlaneShape& s, int flag) { shapeBothModes<zvcdShapeType::PLANE>(s, flag); }

void fixCylinder(zvpCylinderShape& s, int flag)
{
    convexBothModes<zvcdShapeType::CYLINDER>(s, flag);
    if (flag)
        zvpCylinderShape::initRoundUpThresholdOnce();
}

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

void fixList(zvpListShape& s, int flag)
{
    collectionFix(s, flag);
    if (flag)
    {
        s.setType(zvcdShapeType::LIST);
        s.m_collectionType = zvpShapeCollection::COLLECTION_LIST;
    }
}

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

void extendedMeshWork(zvpExtendedMeshShape& s, int flag)
{
    collectionFix(s, flag);
    s.setType(zvcdShapeType::EXTENDED_MESH);
    if (flag)
        s.finishLoadedData();
}

void fixExtendedMesh(zvpExtendedMeshShape& s, int flag)
{
    extendedMeshWork(s, flag);
    if (flag)
        s.validateLoadedData();
}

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
        const bool storageOk = s.validateLoadedData();
        s.finishLoadedData();
        if (storageOk)
            s.zvpExtendedMeshShape::validateLoadedData();
    }
}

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
        if (s.m_code != ZV_NULL)
        {
            s.m_codeInfoCopy = s.m_code->m_info.m_offset;
            s.m_tazuData = s.m_code->m_data.begin();
            s.m_tazuDataSize = zvUint32(s.m_code->m_data.getSize());
        }
    }
}

template <typename T> const void* vtableOf() { return tableSlotsOf<T>().m_vtable; }
} // namespace

#define ZVP_DEFINE_SHAPE_HOOKS(CLASS, FIX)                                                                           \
    void CLASS##_finishCtor(void* object, int finishFlag) { finishObject<CLASS>(object, finishFlag, FIX); }         \
    void CLASS##_cleanup(void* object) { zvCleanupInPlace<CLASS>(object); }                                         \
    const void* CLASS##_getVtable() { return vtableOf<CLASS>(); }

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

const zvTypeInfo* const* zvpGetCollideShapeTypeInfos()
{
#define ZVP_TYPE_INFO(CLASS, SCOPED)                                                                                  \
    zvTypeInfo(#CLASS, "!" SCOPED, CLASS##_finishCtor, CLASS##_cleanup, CLASS##_getVtable(), int(sizeof(CLASS)))
    static const zvTypeInfo s_infos[] = {
        ZVP_TYPE_INFO(zvpSingleShapeContainer, "zvpSingleShapeContainer"),
        ZVP_TYPE_INFO(zvpTazuBvTreeShape, "zvpTazuBvTreeShape"),
        ZVP_TYPE_INFO(zvpSimpleMeshShape, "zvpSimpleMeshShape"),
        ZVP_TYPE_INFO(zvpStorageExtendedMeshShapeMeshSubpartStorage, "zvpStorageExtendedMeshShape::MeshSubpartStorage"),
        ZVP_TYPE_INFO(zvpStorageExtendedMeshShapeShapeSubpartStorage,
                      "zvpStorageExtendedMeshShape::ShapeSubpartStorage"),
        ZVP_TYPE_INFO(zvpStorageExtendedMeshShape, "zvpStorageExtendedMeshShape"),
        ZVP_TYPE_INFO(zvpExtendedMeshShape, "zvpExtendedMeshShape"),
        ZVP_TYPE_INFO(zvpMultiRayShape, "zvpMultiRayShape"),
        ZVP_TYPE_INFO(zvpListShape, "zvpListShape"),
        ZVP_TYPE_INFO(zvpPlaneShape, "zvpPlaneShape"),
        ZVP_TYPE_INFO(zvpTriangleShape, "zvpTriangleShape"),
        ZVP_TYPE_INFO(zvpTransformShape, "zvpTransformShape"),
        ZVP_TYPE_INFO(zvpSphereShape, "zvpSphereShape"),
        ZVP_TYPE_INFO(zvpSphereRepShape, "zvpSphereRepShape"),
        ZVP_TYPE_INFO(zvpShapeBase, "zvpShapeBase"),
        ZVP_TYPE_INFO(zvpShape, "zvpShape"),
        ZVP_TYPE_INFO(zvpMultiSphereShape, "zvpMultiSphereShape"),
        ZVP_TYPE_INFO(zvpCylinderShape, "zvpCylinderShape"),
        ZVP_TYPE_INFO(zvpConvexVerticesShape, "zvpConvexVerticesShape"),
        ZVP_TYPE_INFO(zvpConvexTranslateShape, "zvpConvexTranslateShape"),
        ZVP_TYPE_INFO(zvpConvexTransformShape, "zvpConvexTransformShape"),
        ZVP_TYPE_INFO(zvpConvexListShape, "zvpConvexListShape"),
        ZVP_TYPE_INFO(zvpCapsuleShape, "zvpCapsuleShape"),
        ZVP_TYPE_INFO(zvpBvShape, "zvpBvShape"),
        ZVP_TYPE_INFO(zvpBoxShape, "zvpBoxShape"),
    };
#undef ZVP_TYPE_INFO
    static const zvTypeInfo* s_list[ZV_COUNT_OF(s_infos) + 1] = {};
    static const bool s_filled = []
    {
        for (int i = 0; i < int(ZV_COUNT_OF(s_infos)); ++i)
            s_list[i] = &s_infos[i];
        s_list[ZV_COUNT_OF(s_infos)] = ZV_NULL;
        return true;
    }();
    (void)s_filled;
    return s_list;
}
