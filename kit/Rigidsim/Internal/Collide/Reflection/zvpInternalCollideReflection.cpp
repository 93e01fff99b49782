#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

ZVP_DEFINE_SHAPE_HOOKS(zvpTazuCode, ZV_NULL)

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
