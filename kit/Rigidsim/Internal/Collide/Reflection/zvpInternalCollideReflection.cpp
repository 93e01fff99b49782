#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

ZVP_DEFINE_SHAPE_HOOKS(zvpTazuCode, ZV_NULL)

const zvTypeInfo* const* zvpGetInternalCollideTypeInfos()
{
    static const zvTypeInfo s_infos[] = {
        ZVP_TYPE_INFO(zvpTazuCode, "zvpTazuCode"),
        ZVP_TYPE_INFO(zvpConvexPieceStreamData, "zvpConvexPieceStreamData"),
    };
    static const zvpShapeHooks::TypeInfoList<ZV_COUNT_OF(s_infos)> s_list(s_infos);
    return s_list.m_list;
}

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
