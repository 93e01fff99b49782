#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

namespace
{
    void fixStaticCompound(zvpStaticCompoundShape& s, int flag)
    {
        zvpShapeHooks::shapeBaseFix(s, flag);
        s.setType(zvcdShapeType::STATIC_COMPOUND);
        s.m_bvTreeType = zvpBvTreeShape::BVTREE_STATIC_COMPOUND;
        if (flag)
            s.finishLoadedShape();
    }
} // namespace

ZVP_DEFINE_SHAPE_HOOKS(zvpStaticCompoundShape, fixStaticCompound)
ZVP_DEFINE_SHAPE_HOOKS(zvpTazuCode, ZV_NULL)

ZVP_DEFINE_TYPE_INFO(zvpStaticCompoundShape, "zvpStaticCompoundShape")
ZVP_DEFINE_TYPE_INFO(zvpTazuCode, "zvpTazuCode")
ZVP_DEFINE_TYPE_INFO(zvpConvexPieceStreamData, "zvpConvexPieceStreamData")

void zvpInternalFeatureStubA() {}
void zvpInternalFeatureStubB() {}
void zvpInternalFeatureStubC() {}
void zvpInternalFeatureStubD() {}

const zvpFeatureHook* zvpGetInternalCollideFeatureHooks()
{
    static const zvpFeatureHook s_hooks[] = {zvpInternalFeatureStubD, zvpInternalFeatureStubC, zvpInternalFeatureStubB,
                                             zvpInternalFeatureStubA, ZV_NULL};
    return s_hooks;
}

void zvpInitInternalCollideFeatures()
{
    for (const zvpFeatureHook* h = zvpGetInternalCollideFeatureHooks(); *h != ZV_NULL; ++h)
        (*h)();
}
