// Memory-tracker layouts of the internal geometry library's penetration
// utility, dynamic tree, SIMD trees and four-box record, in scope
// "zvcdInternalInternal" and in link order. Plain types (no references to
// other memory) are TYPE_BASIC records; classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler; a
// value that does not fit its 8- or 16-bit field fails the build.

#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Geometry/Internal/DataStructures/SimdTree/zvcdDynamicSimdTree.h>
#include <Geometry/Internal/Types/zvcdFourAabb.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    const char s_scope[] = "zvcdInternalInternal";

    typedef zvcdConvexPenetrationUtil Penetration;
    constexpr Member s_penetrationMembers[] = {ZV_TRACKED(Penetration, m_shapeInterface, zvcdGskBase::ShapeInterface*),
                                               ZV_TRACKED(Penetration, m_shapeA, void*),
                                               ZV_TRACKED(Penetration, m_shapeB, void*),
                                               ZV_TRACKED(Penetration, m_supportA, zvVector4f*),
                                               ZV_TRACKED(Penetration, m_supportB, zvVector4f*),
                                               ZV_TRACKED(Penetration, m_simplex, zvVector4f*),
                                               zvReflect::END_OF_MEMBERS};
    constexpr ClassDef s_penetration =
        zvReflect::classLayout<Penetration>("zvcdConvexPenetrationUtil", s_scope, s_penetrationMembers, ZV_NULL, false);

    namespace dt = zvcdDynamicTree;
    // The storages' node arrays are reached through the trees that own them.
    constexpr ClassDef s_dynamicTreeTypes[] = {
        zvReflect::basicLayoutRow<dt::DefaultTreePtrStorage>("zvcdDynamicTree::DefaultTreePtrStorage", s_scope),
        zvReflect::basicLayoutRow<dt::DefaultTree48Storage>("zvcdDynamicTree::DefaultTree48Storage", s_scope),
        zvReflect::basicLayoutRow<dt::DefaultTree32Storage>("zvcdDynamicTree::DefaultTree32Storage", s_scope),
        zvReflect::basicLayoutRow<dt::DefaultTreeInt16Storage>("zvcdDynamicTree::DefaultTreeInt16Storage", s_scope),
        zvReflect::basicLayoutRow<dt::RebuildSAH_Flags>("zvcdDynamicTree::RebuildSAH_Flags", s_scope),
        zvReflect::basicLayoutRow<dt::CodecRawUlong>("zvcdDynamicTree::CodecRawUlong", s_scope),
        zvReflect::basicLayoutRow<dt::CodecRawUint>("zvcdDynamicTree::CodecRawUint", s_scope),
        zvReflect::basicLayoutRow<dt::Codec32>("zvcdDynamicTree::Codec32", s_scope),
        zvReflect::basicLayoutRow<dt::Codec18>("zvcdDynamicTree::Codec18", s_scope),
        zvReflect::basicLayoutRow<dt::CodecInt16>("zvcdDynamicTree::CodecInt16", s_scope),
        zvReflect::basicLayoutRow<dt::CodecInt16::IntAabb>("zvcdDynamicTree::CodecInt16::IntAabb", s_scope),
        zvReflect::basicLayoutRow<dt::CentroidMetric>("zvcdDynamicTree::CentroidMetric", s_scope),
        zvReflect::basicLayoutRow<dt::BalanceMetric>("zvcdDynamicTree::BalanceMetric", s_scope),
        zvReflect::basicLayoutRow<dt::AnisotropicMetric>("zvcdDynamicTree::AnisotropicMetric", s_scope),
        zvReflect::basicLayoutRow<dt::AnisotropicMetric::MetricData>("zvcdDynamicTree::AnisotropicMetric::MetricData",
                                                                     s_scope),
        zvReflect::basicLayoutRow<dt::DynamicStoragePtr>("zvcdDynamicTree::DynamicStoragePtr", s_scope),
        zvReflect::basicLayoutRow<dt::DynamicStorage32>("zvcdDynamicTree::DynamicStorage32", s_scope),
        zvReflect::basicLayoutRow<dt::DynamicStorage16>("zvcdDynamicTree::DynamicStorage16", s_scope),
        zvReflect::basicLayoutRow<dt::DynamicStorageInt16>("zvcdDynamicTree::DynamicStorageInt16", s_scope),
    };

    typedef zvcdSimdTree Simd;
    constexpr Member s_simdTreeMembers[] = {
        ZV_TRACKED(Simd, m_nodes, zvArray<zvcdSimdTree::Node, zvContainerHeapAllocator>), zvReflect::END_OF_MEMBERS};
    constexpr Member s_buildContextMembers[] = {
        ZV_TRACKED(Simd::BuildContext, m_parallel, zvcdSimdTree::IParallelBuild*),
        ZV_TRACKED(Simd::BuildContext, m_points, zvArray<zvVector4f, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr ClassDef s_simdTree =
        zvReflect::classLayout<Simd>("zvcdSimdTree", s_scope, s_simdTreeMembers, "zvBaseObject", true);
    constexpr ClassDef s_simdPlains[] = {
        zvReflect::basicLayoutRow<Simd::Node>("zvcdSimdTree::Node", s_scope),
        zvReflect::basicLayoutRow<Simd::TransposedAabb>("zvcdSimdTree::TransposedAabb", s_scope),
        zvReflect::basicLayoutRow<Simd::TransposedPoint>("zvcdSimdTree::TransposedPoint", s_scope),
    };
    constexpr ClassDef s_simdInterfaces[] = {
        zvReflect::classLayout<Simd::LeafCollector>("zvcdSimdTree::LeafCollector", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Simd::PairCollector>("zvcdSimdTree::PairCollector", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Simd::IParallelBuild>("zvcdSimdTree::IParallelBuild", s_scope, ZV_NULL, false),
        zvReflect::classLayout<Simd::IParallelBuild::IRunnable>("zvcdSimdTree::IParallelBuild::IRunnable", s_scope,
                                                                ZV_NULL, false),
        zvReflect::classLayout<Simd::BuildContext>("zvcdSimdTree::BuildContext", s_scope, s_buildContextMembers,
                                                   ZV_NULL, false),
        zvReflect::classLayout<Simd::ICustomRefit>("zvcdSimdTree::ICustomRefit", s_scope, ZV_NULL, false),
    };

    typedef zvcdDynamicSimdTree DynSimd;
    constexpr Member s_dynamicSimdMembers[] = {
        ZV_TRACKED(DynSimd, m_freeLeaves, zvInplaceArray<int, 64, zvContainerHeapAllocator>),
        ZV_TRACKED(DynSimd, m_freeNodes, zvInplaceArray<int, 64, zvContainerHeapAllocator>),
        ZV_TRACKED(DynSimd, m_nodesParents, zvArray<zvcdDynamicSimdTree::Location, zvContainerHeapAllocator>),
        ZV_TRACKED(DynSimd, m_leavesLocations, zvArray<zvcdDynamicSimdTree::Location, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    constexpr ClassDef s_dynamicSimd =
        zvReflect::classLayout<DynSimd>("zvcdDynamicSimdTree", s_scope, s_dynamicSimdMembers, "zvcdSimdTree", true);
    constexpr ClassDef s_location =
        zvReflect::basicLayoutRow<DynSimd::Location>("zvcdDynamicSimdTree::Location", s_scope);
    constexpr ClassDef s_aabbProvider =
        zvReflect::classLayout<DynSimd::AabbProvider>("zvcdDynamicSimdTree::AabbProvider", s_scope, ZV_NULL, false);
    constexpr ClassDef s_threadContext =
        zvReflect::basicLayoutRow<DynSimd::ThreadContext>("zvcdDynamicSimdTree::ThreadContext", s_scope);

    constexpr ClassDef s_fourAabb = zvReflect::basicLayoutRow<zvcdFourAabb>("zvcdFourAabb", s_scope);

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
