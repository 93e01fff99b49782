#pragma once

// Collector interfaces of the tree queries, shared by the dynamic and the
// static trees. The trees know only 32-bit leaf data; what a leaf means is
// the collector's business. Each interface has exactly two virtual slots:
// the destructor and the callback.

#include <Geometry/Internal/DataStructures/zvcdTreeNodeView.h>

struct zvcdAabbTreeQueries
{
    class AabbCollector
    {
    public:
        virtual ~AabbCollector() {}
        /// Returns false to stop reporting leaves.
        virtual bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) = 0;
    };

    class RaycastCollector
    {
    public:
        virtual ~RaycastCollector() {}
        /// fraction holds the current maximum fraction in all lanes; lowering
        /// it shortens the ray for the rest of the walk. Returns true on a hit.
        virtual bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, zvSimdReal& fraction) = 0;
    };

    class RayBundleCollector
    {
    public:
        virtual ~RayBundleCollector() {}
        /// activeLanes: bit i set for each ray whose interval overlaps the leaf; fractions holds
        /// ray i's limit in lane i and may be lowered. Returns false to stop entering nodes.
        virtual bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, int activeLanes,
                                 zvVector4f& fractions) = 0;
    };

    class ClosestPointCollector
    {
    public:
        virtual ~ClosestPointCollector() {}
        /// Writes the leaf's point nearest to point into closestPoint and
        /// returns its squared distance; a value not below bestSquaredDistance
        /// leaves the best unchanged.
        virtual zvSimdReal processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf, const zvVector4f& point,
                                       zvVector4f& closestPoint, zvSimdReal bestSquaredDistance) = 0;
    };

    class AllPairsCollector
    {
    public:
        virtual ~AllPairsCollector() {}
        /// The result is not used: pair walks never stop early.
        virtual void processPair(zvUint32 leafDataA, const zvcdTreeNodeView& leafA, zvUint32 leafDataB,
                                 const zvcdTreeNodeView& leafB) = 0;
    };
};
