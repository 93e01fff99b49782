/*
 * Ties the static compound, compressed mesh and Tazu shapes to the loader, and runs the library's
 * feature hooks. The fix functions given to the hook macros set a shape's type fields and, when
 * their flag is set, pass the shape on to its own finishLoadedShape. Apart from that, the init
 * function walks a null-terminated table of hooks, which are empty functions here.
 */
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

namespace
{
    // The base fix and both type fields are applied whatever the flag is; only finishLoadedShape,
    // which checks the arrays and may empty the shape, waits for a non-zero flag.
    void fixStaticCompound(zvpStaticCompoundShape& s, int flag)
    {
        zvpShapeHooks::shapeBaseFix(s, flag);
        s.setType(zvcdShapeType::STATIC_COMPOUND);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_STATIC_COMPOUND;
        if (flag)
            s.finishLoadedShape();
    }

    // A zero flag leaves the mesh untouched, unlike the static compound. The welding type and the
    // stored bools are dealt with before finishLoadedShape runs.
    void fixCompressedMesh(zvpBvCompressedMeshShape& s, int flag)
    {
        if (!flag)
            return;
        s.setType(zvcdShapeType::BV_COMPRESSED_MESH);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_COMPRESSED_MESH;
        zvpWeldingUtility::checkLoadedWeldingType(s.m_weldingType, "zvpBvCompressedMeshShape");
        zvpShapeHooks::normaliseStoredBool(s.m_hasPerPrimitiveCollisionFilterInfo);
        zvpShapeHooks::normaliseStoredBool(s.m_hasPerPrimitiveUserData);
        s.finishLoadedShape();
    }
} // namespace

ZVP_DEFINE_SHAPE_HOOKS(zvpStaticCompoundShape, fixStaticCompound)
ZVP_DEFINE_SHAPE_HOOKS(zvpBvCompressedMeshShape, fixCompressedMesh)
ZVP_DEFINE_SHAPE_HOOKS(zvpTazuCode, ZV_NULL)

ZVP_DEFINE_TYPE_INFO(zvpStaticCompoundShape)
ZVP_DEFINE_TYPE_INFO(zvpTazuCode)
ZVP_DEFINE_TYPE_INFO(zvpConvexPieceStreamData)
ZVP_DEFINE_TYPE_INFO(zvpBvCompressedMeshShape)

void zvpInternalFeatureStubA() {}
void zvpInternalFeatureStubB() {}
void zvpInternalFeatureStubC() {}
void zvpInternalFeatureStubD() {}

const zvpFeatureHook* zvpGetInternalCollideFeatureHooks()
{
    // The closing null ends the loop in zvpInitInternalCollideFeatures, so a new hook has to go
    // before it.
    static const zvpFeatureHook s_hooks[] = {zvpInternalFeatureStubD, zvpInternalFeatureStubC, zvpInternalFeatureStubB,
                                             zvpInternalFeatureStubA, ZV_NULL};
    return s_hooks;
}

void zvpInitInternalCollideFeatures()
{
    for (const zvpFeatureHook* h = zvpGetInternalCollideFeatureHooks(); *h != ZV_NULL; ++h)
        (*h)();
}
