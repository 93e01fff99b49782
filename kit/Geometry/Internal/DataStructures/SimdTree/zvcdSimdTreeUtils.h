#pragma once

// Bulk build and refit of a zvcdSimdTree from one point per primitive.
//
// Leaf keys: with b = m_leafRunBits = 0 the w key of the leaf's point; with
// b > 0 a run of 1 to 2^b consecutive points of the reordered point array,
// key = (first << b) | (length - 1), whose box is the union of the provider
// boxes of the run's w keys. Every node is taken after its parent, so a
// refit from the highest index down is bottom-up.

#include <Geometry/Internal/DataStructures/SimdTree/zvcdSimdTree.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>

#include <cstring>

namespace zvcdSimdTreeUtils
{
    namespace Build
    {
        typedef zvcdSimdTree::Node Node;

        /// Consecutive points m_first .. m_first + m_count - 1 and the node that receives their children.
        struct Range
        {
            Range() : m_first(0x7FFFFFFF), m_count(0x7FFFFFFF), m_node(0x7FFFFFFF) {}
            Range(int first, int count, int node) : m_first(first), m_count(count), m_node(node) {}

            int m_first;
            int m_count;
            int m_node;
        };

        /// w key of a point: its w bit pattern with bits 24-29 cleared.
        ZV_FORCE_INLINE zvUint32 getPointKey(const zvVector4f& p)
        {
            return zvUint32(p.getInt24W());
        }

        // Leaf-box providers: box of a key (b = 0) or of a point's w key.

        struct GetLeafAabbFromAabbs
        {
            explicit GetLeafAabbFromAabbs(const zvAabb* aabbs) : m_aabbs(aabbs) {}
            ZV_FORCE_INLINE void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const { aabbOut = m_aabbs[key]; }
            const zvAabb* m_aabbs;
        };

        struct GetLeafAabbFromAabbs16
        {
            GetLeafAabbFromAabbs16(const zvIntSpaceUtil& intSpace, const zvAabb16* first, int stride)
                : m_intSpace(intSpace), m_first(reinterpret_cast<const zvUint8*>(first)), m_stride(stride)
            {
            }
            /// The record must be 16-byte aligned; a misaligned one is reported and read unaligned.
            void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const;
            zvIntSpaceUtil m_intSpace;
            const zvUint8* m_first;
            int m_stride;
        };

        struct GetLeafAabbFromSpheres
        {
            explicit GetLeafAabbFromSpheres(const zvVector4f* spheres) : m_spheres(spheres) {}
            ZV_FORCE_INLINE void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const
            {
                const __m128 s = m_spheres[key].m_quad;
                const __m128 r = _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3));
                aabbOut.m_min.m_quad = _mm_sub_ps(s, r);
                aabbOut.m_max.m_quad = _mm_add_ps(s, r);
            }
            const zvVector4f* m_spheres;
        };

        struct GetLeafAabbFromICustomRefit
        {
            explicit GetLeafAabbFromICustomRefit(const zvcdSimdTree::ICustomRefit* refit) : m_refit(refit) {}
            ZV_FORCE_INLINE void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const
            {
                m_refit->getLeafAabb(key, aabbOut);
            }
            const zvcdSimdTree::ICustomRefit* m_refit;
        };

        /// A provider seen through leaf runs (b > 0).
        template <typename Provider> struct LeafRunView
        {
            LeafRunView(const Provider& provider, const zvVector4f* points, int leafRunBits)
                : m_provider(provider), m_points(points), m_bits(leafRunBits), m_mask((1u << leafRunBits) - 1)
            {
            }
            ZV_FORCE_INLINE void getLeafAabb(zvUint32 key, zvAabb& aabbOut) const
            {
                const zvVector4f* p = m_points + (key >> m_bits);
                m_provider.getLeafAabb(getPointKey(p[0]), aabbOut);
                for (zvUint32 i = 1, n = (key & m_mask) + 1; i < n; ++i)
                {
                    zvAabb b;
                    m_provider.getLeafAabb(getPointKey(p[i]), b);
                    aabbOut.includeAabb(b);
                }
            }
            Provider m_provider;
            const zvVector4f* m_points;
            int m_bits;
            zvUint32 m_mask;
        };

        /// Box of one child lane: empty, the leaf's box, or the child node's compound box.
        template <typename Provider>
        ZV_FORCE_INLINE void getChildAabb(const Node* nodes, const Node& node, int lane, const Provider& provider,
                                          zvAabb& aabbOut)
        {
            const zvUint32 w = node.data[lane & 3];
            if (w == 0)
            {
                aabbOut.setEmpty();
            }
            else if (w & 1)
            {
                provider.getLeafAabb(w >> 1, aabbOut);
            }
            else
            {
                nodes[w >> 1].getCompoundAabb(aabbOut);
            }
        }

        /// Computes node boxes from child words and leaf boxes.
        class IRefit
        {
        public:
            virtual ~IRefit() {}
            /// Nodes firstNode + numNodes - 1 down to firstNode.
            virtual void refitNodes(const zvVector4f* points, int leafRunBits, Node* nodes, int firstNode,
                                    int numNodes) const = 0;
            virtual void refitNode(const zvVector4f* points, int leafRunBits, Node* nodes, Node* node) const = 0;
        };

        template <typename Provider> class RefitT : public IRefit
        {
        public:
            explicit RefitT(const Provider& provider) : m_provider(provider) {}
            void refitNodes(const zvVector4f* points, int leafRunBits, Node* nodes, int firstNode,
                            int numNodes) const override;
            void refitNode(const zvVector4f* points, int leafRunBits, Node* nodes, Node* node) const override;

            Provider m_provider;
        };

        extern template class RefitT<GetLeafAabbFromAabbs>;
        extern template class RefitT<GetLeafAabbFromAabbs16>;
        extern template class RefitT<GetLeafAabbFromSpheres>;
        extern template class RefitT<GetLeafAabbFromICustomRefit>;

        /// Does nothing; stands for the whole tree in the serial build's executor protocol.
        class EmptyRunnable : public zvcdSimdTree::IParallelBuild::IRunnable
        {
        public:
            void run() override {}
        };

        /// One run builds, refits and reports one subtree in its own node block.
        class Task : public zvcdSimdTree::IParallelBuild::IRunnable
        {
        public:
            Task()
                : m_refit(ZV_NULL), m_context(ZV_NULL), m_nodes(ZV_NULL), m_firstTaskNode(ZV_NULL), m_ranges(ZV_NULL),
                  m_numRanges(0), m_nodesPerTask(0), m_counter(ZV_NULL)
            {
            }
            void run() override;

            const IRefit* m_refit;
            zvcdSimdTree::BuildContext* m_context;
            Node* m_nodes;
            Node* m_firstTaskNode;
            const Range* m_ranges;
            /// Runs expected; a run beyond them does nothing.
            int m_numRanges;
            int m_nodesPerTask;
            /// Shared by all runs, advanced by one atomic fetch-and-add each.
            int* m_counter;
        };

        /// Splits the range at x on the axis: points below x first. A side
        /// with fewer than minCount points makes it a cut by count instead.
        void partitionByPlane(zvcdSimdTree::BuildContext& context, const Range& range, int axis, zvSimdReal x,
                              int minCount, Range& leftOut, Range& rightOut);
        /// Mean (all four lanes) and bounds of the range's points.
        void computeRangeMeanAndBounds(const zvcdSimdTree::BuildContext& context, const Range& range,
                                       zvVector4f& meanOut, zvAabb& aabbOut);

        void splitTwoWay(zvcdSimdTree::BuildContext& context, const Range& range, Range& lowerOut, Range& upperOut);
        void splitFourWay(zvcdSimdTree::BuildContext& context, const Range& range, Range* childrenOut);
        /// Two to four children of a range of five or more points.
        int splitRange(zvcdSimdTree::BuildContext& context, const Range& range, Range* childrenOut, int maxLeafPoints,
                       bool fourWayAllowed);

        /// Where a build takes its nodes: a fixed block, or (serial build) the
        /// tree's array, which then grows when the block is used up.
        struct NodeCursor
        {
            Node* m_nodes;
            int m_next;
            int m_end;
            zvArray<Node>* m_growable;

            /// Index of a fresh node; m_nodes may move when the array grows.
            int take();
        };

        /// Writes the parent's child words, takes nodes for the children that
        /// need one and pushes those still to be split.
        void emitChildren(const zvcdSimdTree::BuildContext& context, const Range* children, int count,
                          NodeCursor& cursor, int parent, zvArray<Range>& stack);
        /// Builds everything below range.m_node.
        void buildSubtree(zvcdSimdTree::BuildContext& context, const Range& range, NodeCursor& cursor);

        /// Builds (or with m_refitOnly refits) the tree from the context's points.
        void buildTree(zvcdSimdTree::BuildContext& context, zvcdSimdTree& tree, const IRefit& refit);
    } // namespace Build
} // namespace zvcdSimdTreeUtils
