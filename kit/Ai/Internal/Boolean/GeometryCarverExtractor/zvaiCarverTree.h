#pragma once

// Spatial index of the volumes that shape nav-mesh generation: one AABB tree
// over the carvers' volumes, one over the material painters'. The trees only
// pick candidates by box; every answer comes from the volume's own test.
// The arrays are the generation settings' own and must outlive the tree.

#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>

class zvcdDynamicAabbTree;

class zvaiCarverTree : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiCarverTree)

    typedef zvArray<const zvaiCarver*> Carvers;
    typedef zvArray<const zvaiMaterialPainter*> Painters;

    zvaiCarverTree();
    ~zvaiCarverTree() override;

    /// One leaf per carver and painter with a volume (leaf data = its index);
    /// null entries are skipped with a warning. A null array counts as empty.
    zvResult build(const Carvers* carvers, const Painters* painters);

    bool isTriangleCarved(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
    bool isPointCarved(const zvVector4f& point) const;
    bool isAabbCarved(const zvAabb& aabb) const;

    /// Appends the indices of the carvers whose volume may touch aabb.
    zvResult getOverlappingCarverIndices(const zvAabb& aabb, zvArray<zvInt32>& indicesOut) const;
    /// Appends, with a reference each, the carvers (painters) that may touch aabb.
    zvResult getOverlappingCarvers(const zvAabb& aabb, zvArray<const zvaiCarver*>& carversOut) const;
    zvResult getOverlappingPainters(const zvAabb& aabb, zvArray<const zvaiMaterialPainter*>& paintersOut) const;

    const zvaiCarver* getCarver(int i) const;
    const zvaiMaterialPainter* getPainter(int i) const;

    /// The material the painters give point: the latest containing painter,
    /// or overlapCallback's answer where painters overlap (or currentMaterial is set).
    int getPainterMaterial(const zvVector4f& point, int currentMaterial,
                           zvaiMaterialPainter::ResolveOverlapCallback* overlapCallback, zvResult& resultOut) const;

    zvcdDynamicAabbTree* m_carverTree;
    zvcdDynamicAabbTree* m_painterTree;
    const Carvers* m_carvers;
    const Painters* m_painters;

    // Query records

    struct PointQuery : public zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        const zvaiCarverTree* m_tree;
        const Carvers* m_carvers;
        zvVector4f m_point;
        bool m_found;
    };

    struct TriangleQuery : public zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        const zvaiCarverTree* m_tree;
        const Carvers* m_carvers;
        zvVector4f m_vertices[3];
        bool m_found;
    };

    struct AabbQuery : public zvcdAabbTreeQueries::AabbCollector
    {
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        const zvaiCarverTree* m_tree;
        const Carvers* m_carvers;
        zvAabb m_aabb;
        bool m_found;
    };

    struct AabbCollector : public zvcdAabbTreeQueries::AabbCollector
    {
        AabbCollector(zvArray<zvInt32>& out, zvResult& result) : m_indices(out), m_result(result) {}
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        zvArray<zvInt32>& m_indices;
        zvResult& m_result;
    };

    struct PainterQuery : public zvcdAabbTreeQueries::AabbCollector
    {
        PainterQuery(zvResult& result) : m_highestIndex(-1), m_result(result) {}
        ~PainterQuery() override { m_painters.clearAndDeallocate(); }
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;
        zvVector4f m_point;
        zvArray<const zvaiMaterialPainter*> m_painters;
        const zvaiCarverTree* m_tree;
        const Painters* m_painterArray;
        int m_highestIndex;
        zvResult& m_result;
    };
};
