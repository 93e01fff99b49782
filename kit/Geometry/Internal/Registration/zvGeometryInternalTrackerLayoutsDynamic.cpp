// Memory-tracker layouts of the internal geometry library's penetration
// utility, dynamic tree, SIMD trees and four-box record, in scope
// "zvcdInternalInternal" and in link order. Plain types (no references to
// other memory) are TYPE_BASIC records; classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler; a
// value that does not fit its 8- or 16-bit field fails the build.

#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>
#include <Geometry/Internal/Registration/zvGeometryInternalLayoutFields.h>
#include <Geometry/Internal/Types/zvcdFourAabb.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    const char s_scope[] = "zvcdInternalInternal";

    using zvGeometryInternalLayouts::fitsIn;

    template <typename T> constexpr TypeDef plain(const char* name)
    {
        return TypeDef{name, s_scope, zvUint16(fitsIn<sizeof(T), 0xFFFF>()), zvUint8(fitsIn<alignof(T), 0xFF>()),
                       TypeDef::TYPE_BASIC};
    }

    /// members ends with an all-zero entry, which is not counted.
    template <typename T, size_t N>
    constexpr ClassDef layoutClass(const char* name, const Member (&members)[N], const char* parent, bool baseObject)
    {
        return ClassDef{{name, s_scope, zvUint16(fitsIn<sizeof(T), 0xFFFF>()), zvUint8(fitsIn<alignof(T), 0xFF>()),
                         TypeDef::TYPE_CLASS},
                        members,
                        parent,
                        zvUint16(N - 1),
                        baseObject,
                        0};
    }

    const Member s_noMembers[] = {{0, 0, ZV_NULL, ZV_NULL, 0}};

    typedef zvcdConvexPenetrationUtil Penetration;
    const Member s_penetrationMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_shapeInterface, "zvcdGskBase::ShapeInterface*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_shapeA, "void*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_shapeB, "void*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_supportA, "zvVector4f*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_supportB, "zvVector4f*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Penetration, m_simplex, "zvVector4f*"),
        {0, 0, ZV_NULL, ZV_NULL, 0}};
    const ClassDef s_penetration =
        layoutClass<Penetration>("zvcdConvexPenetrationUtil", s_penetrationMembers, ZV_NULL, false);

    namespace dt = zvcdDynamicTree;
    // The storages' node arrays are reached through the trees that own them.
    const TypeDef s_dynamicTreeTypes[] = {
        plain<dt::DefaultTreePtrStorage>("zvcdDynamicTree::DefaultTreePtrStorage"),
        plain<dt::DefaultTree48Storage>("zvcdDynamicTree::DefaultTree48Storage"),
        plain<dt::DefaultTree32Storage>("zvcdDynamicTree::DefaultTree32Storage"),
        plain<dt::DefaultTreeInt16Storage>("zvcdDynamicTree::DefaultTreeInt16Storage"),
        plain<dt::RebuildSAH_Flags>("zvcdDynamicTree::RebuildSAH_Flags"),
        plain<dt::CodecRawUlong>("zvcdDynamicTree::CodecRawUlong"),
        plain<dt::CodecRawUint>("zvcdDynamicTree::CodecRawUint"),
        plain<dt::Codec32>("zvcdDynamicTree::Codec32"),
        plain<dt::Codec18>("zvcdDynamicTree::Codec18"),
        plain<dt::CodecInt16>("zvcdDynamicTree::CodecInt16"),
        plain<dt::CodecInt16::IntAabb>("zvcdDynamicTree::CodecInt16::IntAabb"),
        plain<dt::CentroidMetric>("zvcdDynamicTree::CentroidMetric"),
        plain<dt::BalanceMetric>("zvcdDynamicTree::BalanceMetric"),
        plain<dt::AnisotropicMetric>("zvcdDynamicTree::AnisotropicMetric"),
        plain<dt::AnisotropicMetric::MetricData>("zvcdDynamicTree::AnisotropicMetric::MetricData"),
        plain<dt::DynamicStoragePtr>("zvcdDynamicTree::DynamicStoragePtr"),
        plain<dt::DynamicStorage32>("zvcdDynamicTree::DynamicStorage32"),
        plain<dt::DynamicStorage16>("zvcdDynamicTree::DynamicStorage16"),
        plain<dt::DynamicStorageInt16>("zvcdDynamicTree::DynamicStorageInt16"),
    };

    typedef zvcdSimdTree Simd;
    const Member s_simdTreeMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Simd, m_nodes, "zvArray<zvcdSimdTree::Node, zvContainerHeapAllocator>"),
        {0, 0, ZV_NULL, ZV_NULL, 0}};
    const Member s_buildContextMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(Simd::BuildContext, m_parallel, "zvcdSimdTree::IParallelBuild*"),
        ZV_GEOMETRY_LAYOUT_MEMBER(Simd::BuildContext, m_points, "zvArray<zvVector4f, zvContainerHeapAllocator>"),
        {0, 0, ZV_NULL, ZV_NULL, 0}};
    const ClassDef s_simdTree = layoutClass<Simd>("zvcdSimdTree", s_simdTreeMembers, "zvBaseObject", true);
    const TypeDef s_simdPlains[] = {
        plain<Simd::Node>("zvcdSimdTree::Node"),
        plain<Simd::TransposedAabb>("zvcdSimdTree::TransposedAabb"),
        plain<Simd::TransposedPoint>("zvcdSimdTree::TransposedPoint"),
    };
    const ClassDef s_simdInterfaces[] = {
        layoutClass<Simd::LeafCollector>("zvcdSimdTree::LeafCollector", s_noMembers, ZV_NULL, false),
        layoutClass<Simd::PairCollector>("zvcdSimdTree::PairCollector", s_noMembers, ZV_NULL, false),
        layoutClass<Simd::IParallelBuild>("zvcdSimdTree::IParallelBuild", s_noMembers, ZV_NULL, false),
        layoutClass<Simd::IParallelBuild::IRunnable>("zvcdSimdTree::IParallelBuild::IRunnable", s_noMembers, ZV_NULL,
                                                     false),
        layoutClass<Simd::BuildContext>("zvcdSimdTree::BuildContext", s_buildContextMembers, ZV_NULL, false),
        layoutClass<Simd::ICustomRefit>("zvcdSimdTree::ICustomRefit", s_noMembers, ZV_NULL, false),
    };

    typedef zvcdDynamicSimdTree DynSimd;
    const Member s_dynamicSimdMembers[] = {
        ZV_GEOMETRY_LAYOUT_MEMBER(DynSimd, m_freeLeaves, "zvInplaceArray<int, 64, zvContainerHeapAllocator>"),
        ZV_GEOMETRY_LAYOUT_MEMBER(DynSimd, m_freeNodes, "zvInplaceArray<int, 64, zvContainerHeapAllocator>"),
        ZV_GEOMETRY_LAYOUT_MEMBER(DynSimd, m_nodesParents,
                                  "zvArray<zvcdDynamicSimdTree::Location, zvContainerHeapAllocator>"),
        ZV_GEOMETRY_LAYOUT_MEMBER(DynSimd, m_leavesLocations,
                                  "zvArray<zvcdDynamicSimdTree::Location, zvContainerHeapAllocator>"),
        {0, 0, ZV_NULL, ZV_NULL, 0}};
    const ClassDef s_dynamicSimd =
        layoutClass<DynSimd>("zvcdDynamicSimdTree", s_dynamicSimdMembers, "zvcdSimdTree", true);
    const TypeDef s_location = plain<DynSimd::Location>("zvcdDynamicSimdTree::Location");
    const ClassDef s_aabbProvider =
        layoutClass<DynSimd::AabbProvider>("zvcdDynamicSimdTree::AabbProvider", s_noMembers, ZV_NULL, false);
    const TypeDef s_threadContext = plain<DynSimd::ThreadContext>("zvcdDynamicSimdTree::ThreadContext");

    const TypeDef s_fourAabb = plain<zvcdFourAabb>("zvcdFourAabb");

    template <typename T, size_t N> void append(const TypeDef** out, int& next, const T (&defs)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            out[next++] = &defs[i];
        }
    }

    constexpr int NUM_LAYOUTS = 1 + int(ZV_COUNT_OF(s_dynamicTreeTypes)) + 1 + int(ZV_COUNT_OF(s_simdPlains)) +
                                int(ZV_COUNT_OF(s_simdInterfaces)) + 4 + 1;
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[NUM_LAYOUTS];
    bool s_nodesFilled = false;
} // namespace

ZV_REGISTRATION_UNIT(zvGeometryInternalTrackerLayoutsDynamic, 200)
{
    if (!s_nodesFilled)
    {
        const TypeDef* order[NUM_LAYOUTS];
        int next = 0;
        order[next++] = &s_penetration;
        append(order, next, s_dynamicTreeTypes);
        order[next++] = &s_simdTree;
        append(order, next, s_simdPlains);
        append(order, next, s_simdInterfaces);
        order[next++] = &s_dynamicSimd;
        order[next++] = &s_location;
        order[next++] = &s_aabbProvider;
        order[next++] = &s_threadContext;
        order[next++] = &s_fourAabb;
        for (int i = 0; i < NUM_LAYOUTS; ++i)
        {
            s_nodes[i].m_definition = order[i];
            s_nodes[i].m_next = ZV_NULL;
        }
        s_nodesFilled = true;
    }
    // A node already on the list is not linked again.
    zvMemoryTracker::registerTypes(s_nodes, NUM_LAYOUTS);
}
