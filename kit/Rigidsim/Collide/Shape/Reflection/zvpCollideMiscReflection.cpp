#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>

#include <cstring>

namespace
{
    // The modifier interface keeps its own table pointer after the referenced
    // base; finishing restores every byte but the main slot, so that pointer is
    // put back from a table-only scratch object.
    void fixRemoveTerminals(zvpRemoveTerminalsTazuModifier& m, int)
    {
        static const void* const s_interfaceTable = []
        {
            alignas(16) static unsigned char scratch[sizeof(zvpRemoveTerminalsTazuModifier)];
            std::memset(scratch, 0, sizeof(scratch));
            zvpTazuModifier* face = ::new (static_cast<void*>(scratch)) zvpRemoveTerminalsTazuModifier(zvFinishFlag{0});
            const void* table;
            std::memcpy(&table, static_cast<const void*>(face), sizeof(table));
            return table;
        }();
        std::memcpy(static_cast<void*>(static_cast<zvpTazuModifier*>(&m)), &s_interfaceTable, sizeof(void*));
    }
} // namespace

ZVP_DEFINE_SHAPE_HOOKS(zvpRemoveTerminalsTazuModifier, fixRemoveTerminals)
ZVP_DEFINE_SHAPE_HOOKS(zvpConvexVerticesConnectivity, ZV_NULL)
ZVP_DEFINE_SHAPE_HOOKS(zvpShapeInfo, ZV_NULL)

const zvTypeInfo* const* zvpGetCollideMiscTypeInfos()
{
    static const zvTypeInfo s_infos[] = {
        ZVP_TYPE_INFO(zvpShapeInfo, "zvpShapeInfo"),
        ZVP_TYPE_INFO(zvpRemoveTerminalsTazuModifier, "zvpRemoveTerminalsTazuModifier"),
        ZVP_TYPE_INFO(zvpConvexVerticesConnectivity, "zvpConvexVerticesConnectivity"),
    };
    static const zvpShapeHooks::TypeInfoList<ZV_COUNT_OF(s_infos)> s_list(s_infos);
    return s_list.m_list;
}
