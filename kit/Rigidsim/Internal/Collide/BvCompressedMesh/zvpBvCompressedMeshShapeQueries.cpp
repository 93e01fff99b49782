// The two-level walks of the compressed mesh: the top tree of sections and,
// inside every section reached, the section's own tree of primitives. Both
// levels share one traversal stack per query; each walk stops when the
// stack is back at the size it found. The ray cast's primitive casts live
// here too.

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>

#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshRayCapsule.h>

#include <cmath>
#include <concepts>
#include <cstring>

typedef zvpBvCompressedMeshShape_Internals Internals;
typedef zvpBvCompressedMeshShapeTree Tree;

namespace
{
    constexpr zvReal LARGE = 3.40282e38f;
    constexpr zvReal PARALLEL_EPSILON = 1.1920929e-7f;

    /// One buffer per thread: a thread outside the job queue gets its own as well.
    alignas(16) thread_local zvReal t_vertexBuffer[Tree::CUSTOM_VERTEX_BUFFER_SIZE * 4];

    // Node fields without the kind checks: the walks have tested the kind already.
    ZV_FORCE_INLINE int childOffset(const zvcdStaticTree::Codec3Axis4& n)
    {
        return n.m_data & 0xFE;
    }
    ZV_FORCE_INLINE int childOffset(const zvcdStaticTree::Codec3Axis5& n)
    {
        return (n.m_hiData & 0x7F) * 512 + n.m_loData * 2;
    }
    ZV_FORCE_INLINE int leafData(const zvcdStaticTree::Codec3Axis4& n)
    {
        return n.m_data >> 1;
    }
    ZV_FORCE_INLINE int leafData(const zvcdStaticTree::Codec3Axis5& n)
    {
        return (n.m_hiData & 0x7F) * 256 + n.m_loData;
    }

    /// The three code bytes at the front of a node record.
    template <typename NODE> ZV_FORCE_INLINE int codeBits(const NODE& n)
    {
        static_assert(sizeof(NODE) >= 4, "a record of at least four bytes");
        zvUint32 bits;
        std::memcpy(&bits, &n, sizeof(bits));
        return int(bits & 0xFFFFFF);
    }

    /// The boxes of both children of the parent box pmin, pmax from their code bytes (the left child's in the
    /// low word), the bits of two separate decodes: the squared steps are formed exactly in integers, both
    /// children in one register, before one conversion each for the low and high moves.
    ZV_FORCE_INLINE void decodeCodes(__m128 pmin, __m128 pmax, zvUint64 codes, __m128& lmin, __m128& lmax, __m128& rmin,
                                     __m128& rmax)
    {
        const __m128 e = _mm_mul_ps(_mm_sub_ps(pmax, pmin),
                                    _mm_castsi128_ps(_mm_set1_epi32(int(zvcdStaticTree::Codec3Axis::STEP_BITS))));
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi64_si128(zvInt64(codes));
        const __m128i v = _mm_unpacklo_epi8(bytes, zero);
        const __m128i h = _mm_srli_epi16(v, 4);
        const __m128i l = _mm_and_si128(v, _mm_set1_epi16(15));
        const __m128i hh = _mm_mullo_epi16(h, h);
        const __m128i ll = _mm_mullo_epi16(l, l);
        lmin = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hh, zero)), e), pmin);
        lmax = _mm_sub_ps(pmax, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(ll, zero)), e));
        rmin = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hh, zero)), e), pmin);
        rmax = _mm_sub_ps(pmax, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(ll, zero)), e));
    }

    /// The code bytes of two nodes, left in the low word.
    template <typename NODE> ZV_FORCE_INLINE zvUint64 codePair(const NODE& left, const NODE& right)
    {
        return zvUint64(zvUint32(codeBits(left))) | (zvUint64(zvUint32(codeBits(right))) << 32);
    }

    template <typename NODE>
    ZV_FORCE_INLINE void decodeChildren(const zvAabb& parent, const NODE& left, const NODE& right, zvAabb out[2])
    {
        decodeCodes(parent.m_min.m_quad, parent.m_max.m_quad, codePair(left, right), out[0].m_min.m_quad,
                    out[0].m_max.m_quad, out[1].m_min.m_quad, out[1].m_max.m_quad);
    }

    /// The records of two nodes as they lie, left in the low word: the code bytes with each record's fourth
    /// byte above them. Decoded, that byte lands in the boxes' w lanes, which no overlap test reads, so the
    /// walks that test only overlaps skip the masking.
    template <typename NODE> ZV_FORCE_INLINE zvUint64 rawPair(const NODE& left, const NODE& right)
    {
        zvUint32 l, r;
        std::memcpy(&l, &left, sizeof(l));
        std::memcpy(&r, &right, sizeof(r));
        return zvUint64(l) | (zvUint64(r) << 32);
    }

    /// What the overlap walk reads of a node it enters, so that its children's boxes are decoded without
    /// waiting for further loads: its right child, 0 when its children cannot be decoded (a leaf, or an offset that
    /// leaves the tree), and the records of both children (rawPair).
    struct NodeAhead
    {
        zvUint64 m_codes;
        int m_right;
        bool m_leaf;
    };

    template <typename NODE> ZV_FORCE_INLINE NodeAhead lookAhead(const NODE* nodes, int numNodes, int i)
    {
        const NODE& n = nodes[i];
        const int right = i + childOffset(n);
        const bool ok = n.isInternal() && right > i + 1 && right < numNodes;
        // A node that cannot be decoded reads its own record twice: every read stays in the array.
        NodeAhead a;
        a.m_codes = rawPair(nodes[ok ? i + 1 : i], nodes[ok ? right : i]);
        a.m_right = ok ? right : 0;
        a.m_leaf = !n.isInternal();
        return a;
    }

    /// A visitor of the overlap walks: a fixed query box, which also tells the boxes lying wholly inside it,
    /// and leaves that do not need their boxes.
    template <typename VISITOR>
    concept ContainmentVisitor = requires(const VISITOR& v)
    {
        {
            v.queryBox()
            } -> std::convertible_to<const zvAabb&>;
    };

    /// Depth-first walk of one static tree. The visitor's children() answers bit 0 for the left child,
    /// bit 1 for the right and bit 2 to take the right one first when both are entered; leaf() sees every
    /// leaf reached with its box. Nodes past the array end the branch (trees are checked on load, this is
    /// a guard).
    template <typename NODE, typename VISITOR>
    ZV_FORCE_INLINE void walkOrderedTree(const zvArray<NODE>& nodes, const zvAabb& domain, Internals::Stack& stack,
                                         VISITOR& visitor)
    {
        const int numNodes = nodes.getSize();
        if (numNodes == 0 || !visitor.root(domain))
        {
            return;
        }
        const int base = stack.getSize();
        int node = 0;
        zvAabb box = domain;
        for (;;)
        {
            const NODE& n = nodes[node];
            if (n.isInternal())
            {
                const int left = node + 1;
                const int right = node + childOffset(n);
                if (right > node + 1 && right < numNodes)
                {
                    zvAabb boxes[2];
                    decodeChildren(box, nodes[left], nodes[right], boxes);
                    const int hits = visitor.children(boxes[0], boxes[1]);
                    if ((hits & 3) == 3)
                    {
                        const int first = (hits >> 2) & 1;
                        // Written in place: an entry built aside and copied in stalls on its narrow node store.
                        Internals::StackEntry* other = stack.expandBy(1);
                        if (!other)
                        {
                            // The stack could not grow (reported): the walk ends here.
                            stack.popBack(stack.getSize() - base);
                            return;
                        }
                        other->m_box = boxes[1 - first];
                        other->m_node = first ? left : right;
                        node = first ? right : left;
                        box = boxes[first];
                        continue;
                    }
                    if (hits & 3)
                    {
                        const int only = (hits & 2) >> 1;
                        node = only ? right : left;
                        box = boxes[only];
                        continue;
                    }
                }
            }
            else
            {
                visitor.leaf(leafData(n), box);
            }
            if (stack.getSize() <= base)
            {
                return;
            }
            const Internals::StackEntry e = stack.popIndex();
            node = e.m_node;
            box = e.m_box;
        }
    }

    /// The box tests of the overlap walk on boxes held in registers: the overlap as zvcdTreeQueries::overlaps
    /// makes it, and a box inside the query, so that every box decoded below it is inside too.
    ZV_FORCE_INLINE bool overlapsQuery(__m128 qmin, __m128 qmax, __m128 bmin, __m128 bmax)
    {
        return (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(qmin, bmax), _mm_cmple_ps(bmin, qmax))) & 7) == 7;
    }
    ZV_FORCE_INLINE bool insideQuery(__m128 qmin, __m128 qmax, __m128 bmin, __m128 bmax)
    {
        return (_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(qmin, bmin), _mm_cmple_ps(bmax, qmax))) & 7) == 7;
    }

    /// The depth-first walk, left child first, of a containment visitor: the boxes are tested against its
    /// queryBox() and leaf() sees every leaf whose box and ancestors' boxes overlap it. Nodes are stored in
    /// depth-first order, so a subtree is the run of nodes up to the next one the walk would come back to:
    /// below a node lying inside the query the walk takes every leaf of that run, in walk order, without
    /// decoding their boxes. A node's children are decoded from the records read when the walk entered it,
    /// the reads of a child's own children are made once the walk takes it, and the boxes stay in registers.
    /// IN_ROOM: the walk keeps its entries in the stack's spare capacity past its size, which it leaves as it
    /// is, so nothing in the loop calls out and the boxes are not spilled around a call; it answers false,
    /// having left the walk, when that room runs out. Otherwise the stack grows and the answer is true.
    template <bool IN_ROOM, typename NODE, typename VISITOR>
    ZV_FORCE_INLINE bool walkOverlapTree(const zvArray<NODE>& nodeArray, const zvAabb& domain, Internals::Stack& stack,
                                         VISITOR& visitor)
    {
        const int numNodes = nodeArray.getSize();
        if (numNodes == 0 || !visitor.root(domain))
        {
            return true;
        }
        const __m128 qmin = visitor.queryBox().m_min.m_quad;
        const __m128 qmax = visitor.queryBox().m_max.m_quad;
        const NODE* nodes = nodeArray.begin();
        const int base = stack.getSize();
        Internals::StackEntry* const room = IN_ROOM ? stack.begin() : ZV_NULL;
        const int roomEnd = IN_ROOM ? stack.getCapacity() : 0;
        int top = base;
        int node = 0;
        int end = numNodes;
        __m128 bmin = domain.m_min.m_quad;
        __m128 bmax = domain.m_max.m_quad;
        NodeAhead ahead = lookAhead(nodes, numNodes, 0);
        for (;;)
        {
            const NODE& n = nodes[node];
            if (n.isInternal())
            {
                if (insideQuery(qmin, qmax, bmin, bmax))
                {
                    for (int k = node; k < end; ++k)
                    {
                        if (!nodes[k].isInternal())
                        {
                            visitor.leaf(leafData(nodes[k]));
                        }
                    }
                }
                else if (ahead.m_right != 0)
                {
                    const int left = node + 1;
                    const int right = ahead.m_right;
                    __m128 lmin, lmax, rmin, rmax;
                    decodeCodes(bmin, bmax, ahead.m_codes, lmin, lmax, rmin, rmax);
                    const bool hitLeft = overlapsQuery(qmin, qmax, lmin, lmax);
                    const bool hitRight = overlapsQuery(qmin, qmax, rmin, rmax);
                    // Only a child that is entered is looked ahead of: a small query enters one child of most
                    // nodes, and the prediction of which one issues its reads early enough.
                    if (hitLeft)
                    {
                        const NodeAhead leftAhead = lookAhead(nodes, numNodes, left);
                        // A leaf child is visited here, not stepped into and popped back from.
                        if (leftAhead.m_leaf)
                        {
                            visitor.leaf(leafData(nodes[left]));
                        }
                        else
                        {
                            if (hitRight)
                            {
                                Internals::StackEntry* other;
                                if constexpr (IN_ROOM)
                                {
                                    if (top == roomEnd)
                                    {
                                        return false;
                                    }
                                    other = room + top++;
                                }
                                else
                                {
                                    other = stack.expandBy(1);
                                    if (!other)
                                    {
                                        // The stack could not grow (reported): the walk ends here.
                                        stack.popBack(stack.getSize() - base);
                                        return true;
                                    }
                                }
                                other->m_box.m_min.m_quad = rmin;
                                other->m_box.m_max.m_quad = rmax;
                                other->m_node = right;
                                other->m_end = end;
                                other->m_codes = lookAhead(nodes, numNodes, right).m_codes;
                            }
                            node = left;
                            end = right < end ? right : end;
                            bmin = lmin;
                            bmax = lmax;
                            ahead = leftAhead;
                            continue;
                        }
                    }
                    if (hitRight)
                    {
                        const NodeAhead rightAhead = lookAhead(nodes, numNodes, right);
                        if (rightAhead.m_leaf)
                        {
                            visitor.leaf(leafData(nodes[right]));
                        }
                        else
                        {
                            node = right;
                            bmin = rmin;
                            bmax = rmax;
                            ahead = rightAhead;
                            continue;
                        }
                    }
                }
            }
            else
            {
                visitor.leaf(leafData(n));
            }
            const int size = IN_ROOM ? top : stack.getSize();
            if (size <= base)
            {
                return true;
            }
            // Read in place: a copy of the entry goes through memory once more.
            const Internals::StackEntry& e = (IN_ROOM ? room : stack.begin())[size - 1];
            node = e.m_node;
            end = e.m_end;
            bmin = e.m_box.m_min.m_quad;
            bmax = e.m_box.m_max.m_quad;
            ahead.m_codes = e.m_codes;
            ahead.m_right = lookAhead(nodes, numNodes, node).m_right;
            if constexpr (IN_ROOM)
            {
                --top;
            }
            else
            {
                stack.popBack();
            }
        }
    }

    /// The walk of one static tree for any visitor.
    template <typename NODE, typename VISITOR>
    ZV_FORCE_INLINE void walkTree(const zvArray<NODE>& nodes, const zvAabb& domain, Internals::Stack& stack,
                                  VISITOR& visitor)
    {
        if constexpr (ContainmentVisitor<VISITOR>)
        {
            walkOverlapTree<false>(nodes, domain, stack, visitor);
        }
        else
        {
            walkOrderedTree(nodes, domain, stack, visitor);
        }
    }

    /// The ray slab test of a walk, on boxes grown by halfExtents (zero for a ray).
    struct SlabTest
    {
        ZV_FORCE_INLINE bool hits(const zvAabb& b, __m128& enter) const
        {
            const __m128 f =
                _mm_shuffle_ps(m_ray->m_direction.m_quad, m_ray->m_direction.m_quad, _MM_SHUFFLE(3, 3, 3, 3));
            return zvcdTreeQueries::rayHits(*m_ray, f, _mm_sub_ps(b.m_min.m_quad, m_halfExtents),
                                            _mm_add_ps(b.m_max.m_quad, m_halfExtents), enter);
        }
        /// Nearer child first, the left one on a tie; childOrder keeps the choice.
        ZV_FORCE_INLINE int children(const zvAabb& left, const zvAabb& right, int& childOrder) const
        {
            __m128 enterLeft, enterRight;
            const int mask = int(hits(left, enterLeft)) | (int(hits(right, enterRight)) << 1);
            if (mask == 3)
            {
                childOrder = _mm_comigt_ss(enterLeft, enterRight) ? 1 : 0;
                return 3 | (childOrder << 2);
            }
            return mask;
        }

        const zvcdRay* m_ray;
        __m128 m_halfExtents;
    };

    struct OverlapTest
    {
        /// The query box does not change during a walk: it is checked once, at the root.
        ZV_FORCE_INLINE bool root(const zvAabb& b) const
        {
            ZV_ASSERT(0x3F5578FC, m_box->isValid() || m_box->isEmpty(), "Invalid AABB in zvAabb::overlaps.");
            ZV_ASSERT(0x76DD800A, b.isValid() || b.isEmpty(), "Invalid AABB in zvAabb::overlaps.");
            return overlaps(b);
        }
        ZV_FORCE_INLINE bool overlaps(const zvAabb& b) const { return zvcdTreeQueries::overlaps(*m_box, b); }
        ZV_FORCE_INLINE const zvAabb& queryBox() const { return *m_box; }

        const zvAabb* m_box;
    };

    /// The overlap test of a section walk: the query box was checked at the top tree's root, and a section's
    /// domain when its tree was built or loaded, so a section's root is only tested for the overlap.
    struct SectionOverlapTest : public OverlapTest
    {
        ZV_FORCE_INLINE bool root(const zvAabb& b) const { return overlaps(b); }
    };

    /// The keys of leaf p of the selected section: none for an invalid primitive, two for a quad.
    template <typename EMIT> ZV_FORCE_INLINE bool emitKeys(const Internals::BaseQuery& q, int p, EMIT&& emit)
    {
        // Primitive::getType's tests, here where the compiler can see them: a triangle or custom primitive
        // repeats its last index, an invalid one is marked DE AD DE AD, any other is a quad.
        const zvUint8* i = q.getPrimitive(p).m_indices;
        const bool single = i[2] == i[3];
        if (!single && i[0] == 0xDE && i[1] == 0xAD && i[2] == 0xDE && i[3] == 0xAD)
        {
            return false;
        }
        const zvUint32 key = zvcdStaticMeshTreeBase::makeKey(zvUint32(q.m_sectionIndex), zvUint32(p), 0);
        emit(key);
        if (!single)
        {
            emit(key | 1);
        }
        return true;
    }

    /// Selects the section of a top-tree leaf and hands it to the section walk. KEYS_ONLY: the walk reads only
    /// the section's primitives and index, so the vertex decoding is not set up.
    template <bool KEYS_ONLY, typename SECTION_WALK>
    ZV_FORCE_INLINE void enterSection(const Tree& tree, Internals::BaseQuery& context, int section, SECTION_WALK&& walk)
    {
        if (section >= tree.m_sections.getSize())
        {
            ZV_ASSERT(0x27D161E5, false, "Section index out-of-range");
            return;
        }
        if constexpr (KEYS_ONLY)
        {
            context.selectSectionPrimitives(section);
        }
        else
        {
            context.selectSection(section);
        }
        walk(tree.m_sections[section]);
    }

    ZV_FORCE_INLINE zvVector4f normalisedOrZero(const zvVector4f& v)
    {
        zvVector4f n = v;
        n.normalize<3>();
        return n;
    }

    // Primitive casts of the section ray cast. Each lowers f and writes an unnormalised normal on a hit.

    bool castSphere(const zvcdRay& ray, const zvVector4f& centre, zvReal r, zvReal& f, zvVector4f& normal)
    {
        ZV_ASSERT(0x6C989739, r >= 0.0f, "sphere radius should not be negative");
        zvVector4f g;
        g.setSub(ray.m_origin, centre);
        const zvReal dd = ray.m_direction.dot<3>(ray.m_direction).getReal();
        const zvReal b = -ray.m_direction.dot<3>(g).getReal();
        const zvReal t0 = dd != 0.0f ? b / dd : std::copysign(LARGE, b);
        zvVector4f q;
        q.setAddMul(g, ray.m_direction, zvSimdReal(t0));
        const zvReal disc = (r * r - q.dot<3>(q).getReal()) * dd;
        if (disc < 0.0f)
        {
            return false;
        }
        const zvReal nearT = b - (disc > 0.0f ? std::sqrt(disc) : 0.0f);
        if (!(nearT >= 0.0f && nearT < f * dd))
        {
            return false;
        }
        f = nearT / dd;
        normal.setAddMul(g, ray.m_direction, zvSimdReal(f));
        return true;
    }

    /// Axis ends p0, p1 with their caps pushed out by the convex radius c; radius R = c + cylinder radius.
    bool castCylinder(const zvcdRay& ray, const zvVector4f& v0, const zvVector4f& v1, zvReal c, zvReal R, zvReal& f,
                      zvVector4f& normal)
    {
        zvVector4f u;
        u.setSub(v1, v0);
        if (!(u.lengthSquared<3>().getReal() > 0.0f))
        {
            // No axis: the sphere around p0.
            return castSphere(ray, v0, R, f, normal);
        }
        u.normalize<3>();
        zvVector4f p0, p1;
        p0.setSubMul(v0, u, zvSimdReal(c));
        p1.setAddMul(v1, u, zvSimdReal(c));
        const zvVector4f& o = ray.m_origin;
        const zvVector4f& d = ray.m_direction;
        zvVector4f h, h1;
        h.setSub(o, p0);
        h1.setSub(o, p1);
        const zvReal a = d.dot<3>(u).getReal();
        const zvReal hu = h.dot<3>(u).getReal();
        const zvReal h1u = h1.dot<3>(u).getReal();
        zvReal t0, t1;
        if (a != 0.0f)
        {
            const zvReal inv = 1.0f / a;
            t0 = -hu * inv;
            t1 = -h1u * inv;
        }
        else
        {
            t0 = std::copysign(LARGE, hu);
            t1 = std::copysign(LARGE, h1u);
        }
        const zvReal tIn = t0 < t1 ? t0 : t1;
        const zvReal tOut = t0 < t1 ? t1 : t0;
        if (tIn == tOut || std::isnan(tIn) || std::isnan(tOut))
        {
            return false;
        }
        const bool enterCap0 = t0 < t1;
        zvVector4f capNormal;
        capNormal.setMul(u, zvSimdReal(enterCap0 ? -1.0f : 1.0f));

        const zvReal alpha = d.dot<3>(d).getReal() - a * a;
        const zvReal beta = h.dot<3>(d).getReal() - hu * a;
        const zvReal gamma = h.dot<3>(h).getReal() - hu * hu - R * R;
        zvReal sIn, sOut;
        if (alpha >= PARALLEL_EPSILON)
        {
            const zvReal disc = beta * beta - alpha * gamma;
            if (disc < 0.0f)
            {
                return false;
            }
            const zvReal s = std::sqrt(disc);
            sIn = (-beta - s) / alpha;
            sOut = (-beta + s) / alpha;
            if (sIn < tIn)
            {
                normal = capNormal;
            }
            else
            {
                zvVector4f q;
                q.setAddMul(o, d, zvSimdReal(sIn));
                q.sub(p0);
                normal.setSubMul(q, u, q.dot<3>(u));
            }
        }
        else
        {
            zvVector4f q;
            q.setAddMul(o, d, zvSimdReal(tIn));
            q.sub(enterCap0 ? p0 : p1);
            if (q.lengthSquared<3>().getReal() > R * R)
            {
                return false;
            }
            sIn = -LARGE;
            sOut = LARGE;
            normal = capNormal;
        }
        const zvReal t = tIn > sIn ? tIn : sIn;
        const zvReal exit = tOut < sOut ? tOut : sOut;
        if (!(t <= exit && t >= 0.0f && t < f))
        {
            return false;
        }
        f = t;
        return true;
    }

    /// The hull of n vertices in the thread buffer (w already holds each index), grown by r.
    bool castHull(const zvcdRay& ray, zvVector4f* vertices, int n, zvReal r, zvReal& f, zvVector4f& normal)
    {
        for (int i = n; (i & 3) != 0; ++i)
        {
            vertices[i] = vertices[n - 1];
        }
        zvcdGsk::RayCastInput input;
        input.m_from = ray.m_origin;
        input.m_direction.setXYZ_W(ray.m_direction, zvSimdReal(f));
        input.m_aTb.setIdentity();
        const zvReal tolerance = r + 0.001f;
        input.m_radiusAndTolerance.set(r, tolerance * tolerance, 0.0f, 0.0f);
        zvcdGsk::RayCastOutput output;
        output.m_fraction.setAll(f);
        output.m_normal.setZero();
        if (!zvcdGsk::rayCastVertexShape(static_cast<const zvcdVertex*>(vertices), n, input, output))
        {
            return false;
        }
        f = output.m_fraction.getComponent<0>();
        normal = output.m_normal;
        return true;
    }

    /// Fewest stored vertices a custom kind uses.
    int minCustomVertices(int kind)
    {
        static const int counts[] = {4, 1, 1, 2, 2};
        return kind >= 0 && kind < 5 ? counts[kind] : 0;
    }

    /// The ray against custom primitive p, whose leaf box is box.
    bool castCustom(const Internals::RayCastQuery& q, const zvcdRay& ray, int p, const zvAabb& box, zvReal& f,
                    zvVector4f& normal)
    {
        const zvUint16* record = q.getCustomRecord(p);
        const int kind = record[0] & 0xF;
        const int numTags = (record[0] >> 6) & 3;
        if (kind > zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CYLINDER)
        {
            ZV_ERROR(0x93D510B9, "Not implemented");
            return false;
        }
        zvVector4f* v = Internals::getThreadVertexBuffer();
        const int maxCount = kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX      ? 4
                             : kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_SPHERE ? 1
                             : kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_HULL   ? Tree::MAX_CUSTOM_VERTICES
                                                                                       : 2;
        const int n = q.getCustomPrimitiveVertices(p, box, v, maxCount);
        if (n < minCustomVertices(kind))
        {
            return false;
        }
        switch (kind)
        {
        case zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX:
        case zvpBvCompressedMeshShape::PRIMITIVE_TYPE_HULL:
        {
            zvReal r = q.m_meshShape ? q.m_meshShape->m_convexRadius : 0.0f;
            if (numTags > 0)
            {
                q.getCustomTag(p, 0, r);
            }
            int count = n;
            if (kind == zvpBvCompressedMeshShape::PRIMITIVE_TYPE_BOX)
            {
                Tree::expandBoxCorners(v);
                count = 8;
            }
            for (int i = 0; i < count; ++i)
            {
                v[i].setInt24W(i);
            }
            return castHull(ray, v, count, r, f, normal);
        }
        case zvpBvCompressedMeshShape::PRIMITIVE_TYPE_SPHERE:
        {
            zvReal r;
            return q.getCustomTag(p, 0, r) && castSphere(ray, v[0], r, f, normal);
        }
        case zvpBvCompressedMeshShape::PRIMITIVE_TYPE_CAPSULE:
        {
            zvReal r;
            if (!q.getCustomTag(p, 0, r))
            {
                return false;
            }
            int result = 0;
            int part = 0;
            zvpBvCompressedMesh::castRayCapsule(result, ray, v[0], v[1], r, f, normal, part, 0);
            return result != zvpBvCompressedMesh::CAPSULE_NO_HIT;
        }
        default:
        {
            zvReal c, radius;
            return q.getCustomTag(p, 0, c) && q.getCustomTag(p, 1, radius) &&
                   castCylinder(ray, v[0], v[1], c, c + radius, f, normal);
        }
        }
    }

    /// Hands a hit to the collector (world normal, child body) or keeps it as the closest so far.
    void reportRayHit(Internals::RayCastQuery& q, zvcdRay& ray, zvUint32 key, zvReal f, const zvVector4f& normal)
    {
        if (q.m_collector == ZV_NULL)
        {
            q.m_hitKey = key;
            q.m_hitNormal = normal;
            ray.setFraction(zvSimdReal(f));
            return;
        }
        zvVector4f n = normalisedOrZero(normal);
        if (n.dot<3>(ray.m_direction).getReal() > 0.0f)
        {
            n.setNeg<4>(n);
        }
        zvpShapeRayCastCollectorOutput hit;
        hit.m_normal.setRotatedDir(q.m_body->getTransform().getRotation(), n);
        hit.m_hitFraction = f;
        hit.m_extraInfo = -1;
        zvpShapeBufferStorage buffer;
        zvpCdBody child(q.m_body);
        child.setShape(q.m_meshShape ? q.m_meshShape->getChildShape(key, buffer) : ZV_NULL, key);
        q.m_collector->addRayHit(child, hit);
        ray.setFraction(zvSimdReal(q.m_collector->m_earlyOutHitFraction));
    }

    /// The leaf routine of the section ray cast.
    void rayCastLeaf(Internals::RayCastQuery& q, zvcdRay& ray, int p, const zvAabb& box)
    {
        const zvcdStaticMeshTreeBase::Primitive& prim = q.getPrimitive(p);
        const zvcdStaticMeshTreeBase::Primitive::Type type = prim.getType();
        if (type == zvcdStaticMeshTreeBase::Primitive::INVALID)
        {
            return;
        }
        const int numSubs = type == zvcdStaticMeshTreeBase::Primitive::QUAD ? 2 : 1;
        zvVector4f v[4];
        bool decoded = false;
        for (int s = 0; s < numSubs; ++s)
        {
            const zvReal bound = ray.getFraction().getReal();
            zvReal f = bound;
            const zvUint32 key = zvcdStaticMeshTreeBase::makeKey(zvUint32(q.m_sectionIndex), zvUint32(p), zvUint32(s));
            const zvpRayShapeCollectionFilter* filter = q.m_input->m_rayShapeCollectionFilter;
            if (filter && q.m_meshShape &&
                !filter->isCollisionEnabled(*q.m_input, *static_cast<const zvpShapeContainer*>(q.m_meshShape), key))
            {
                continue;
            }
            zvVector4f normal;
            bool hit;
            if (type == zvcdStaticMeshTreeBase::Primitive::CUSTOM)
            {
                hit = castCustom(q, ray, p, box, f, normal);
            }
            else
            {
                if (!decoded)
                {
                    q.decodeVertices(prim, v);
                    decoded = true;
                }
                zvVector4f fraction;
                fraction.setAll(f);
                hit = zvcdIntersectRayTriangle(ray, v[0], v[1 + s], v[2 + s], 0, fraction, normal) != 0;
                f = fraction.getComponent<0>();
            }
            // Vertices that decode to NaN (a damaged file) give NaN fractions: never a hit.
            if (hit && f >= 0.0f && f < bound)
            {
                reportRayHit(q, ray, key, f, normal);
            }
        }
    }

    /// The slab tests of the ordered walks, the child order kept in the query.
    template <typename QUERY> struct OrderedTest
    {
        ZV_FORCE_INLINE bool root(const zvAabb& b) const
        {
            __m128 enter;
            return m_slab.hits(b, enter);
        }
        ZV_FORCE_INLINE int children(const zvAabb& l, const zvAabb& r)
        {
            return m_slab.children(l, r, m_query->m_childOrder);
        }

        SlabTest m_slab;
        QUERY* m_query;
    };

    struct RaySectionVisitor : public OrderedTest<Internals::RayWalkQuery>
    {
        ZV_FORCE_INLINE void leaf(int p, const zvAabb& box)
        {
            rayCastLeaf(*m_query->m_context, m_query->m_ray, p, box);
        }
    };

    struct CastSectionVisitor : public OrderedTest<Internals::AabbCastWalkQuery>
    {
        ZV_FORCE_INLINE void leaf(int p, const zvAabb&)
        {
            Internals::AabbCastQuery& c = *m_query->m_context;
            zvpAabbCastCollector* collector = c.m_collector;
            if (emitKeys(c, p, [collector](zvUint32 key) { collector->addLeaf(key); }))
            {
                m_query->m_ray.setFraction(collector->m_earlyOutFraction.getComponent<0>());
            }
        }
    };

    template <bool BOUNDED> struct OverlapSectionVisitor : public SectionOverlapTest
    {
        ZV_FORCE_INLINE void leaf(int p)
        {
            if (BOUNDED)
            {
                Internals::AabbOverlapsWithMaxHits& c = *static_cast<Internals::AabbOverlapsWithMaxHits*>(m_context);
                emitKeys(c, p,
                         [&c](zvUint32 key)
                         {
                             if (c.m_numKeys < c.m_maxKeys)
                             {
                                 c.m_keysOut[c.m_numKeys] = key;
                             }
                             ++c.m_numKeys;
                         });
            }
            else
            {
                Internals::AabbOverlaps& c = *static_cast<Internals::AabbOverlaps*>(m_context);
                emitKeys(c, p, [&c](zvUint32 key) { c.m_keysOut->pushBack(key); });
            }
        }

        Internals::BaseQuery* m_context;
    };

    /// Keys of the selected section into room the caller has made: the first m_room are written, all are
    /// counted, so a walk that found more than there was room for can be told.
    struct RoomSectionVisitor : public SectionOverlapTest
    {
        ZV_FORCE_INLINE void leaf(int p)
        {
            emitKeys(*m_context, p,
                     [this](zvUint32 key)
                     {
                         if (m_numKeys < m_room)
                         {
                             m_keysOut[m_numKeys] = key;
                         }
                         ++m_numKeys;
                     });
        }

        Internals::BaseQuery* m_context;
        zvpShapeKey* m_keysOut;
        int m_room;
        int m_numKeys;
    };

    /// The sections a top walk reaches, in order: the first CAPACITY kept, all counted.
    struct SectionList
    {
        static constexpr int CAPACITY = 256;
        ZV_FORCE_INLINE void operator()(int section)
        {
            if (m_numSections < CAPACITY)
            {
                m_sections[m_numSections] = section;
            }
            ++m_numSections;
        }
        int m_numSections;
        int m_sections[CAPACITY];
    };

    /// Top-tree visitors: the same tests, sections as leaves.
    template <typename TEST, typename ENTER> struct TopVisitor
    {
        ZV_FORCE_INLINE bool root(const zvAabb& b) const { return m_test.root(b); }
        ZV_FORCE_INLINE int children(const zvAabb& l, const zvAabb& r) { return m_test.children(l, r); }
        ZV_FORCE_INLINE void leaf(int section, const zvAabb&) { m_enter(section); }
        ZV_FORCE_INLINE void leaf(int section) { m_enter(section); }
        ZV_FORCE_INLINE const zvAabb& queryBox() const requires ContainmentVisitor<TEST> { return m_test.queryBox(); }

        TEST& m_test;
        ENTER m_enter;
    };
    /// The top tree with test; every section reached is selected into context and given to walk.
    template <bool KEYS_ONLY, typename TEST, typename WALK>
    void walkTopTree(const Tree& tree, Internals::Stack& stack, TEST& test, Internals::BaseQuery& context, WALK&& walk)
    {
        auto enter = [&](int section) { enterSection<KEYS_ONLY>(tree, context, section, walk); };
        TopVisitor<TEST, decltype(enter)> visitor{test, enter};
        walkTree(tree.m_nodes, tree.m_domain, stack, visitor);
    }

    /// Builds the swept box's ray: origin the box centre, the given direction and maximum fraction.
    void setSweep(zvcdRay& ray, zvVector4f& halfExtents, const zvAabb& from, const zvVector4f& to,
                  zvSimdReal maxFraction)
    {
        zvVector4f centre;
        centre.setAdd(from.m_min, from.m_max);
        centre.mul(zvSimdReal(0.5f));
        halfExtents.setSub(from.m_max, from.m_min);
        halfExtents.mul(zvSimdReal(0.5f));
        ray.setEndPoints(centre, to, maxFraction);
    }
} // namespace

// BaseQuery

zvpBvCompressedMeshShapeBaseQuery::zvpBvCompressedMeshShapeBaseQuery(const Tree* tree, KeysOnly)
    : m_tree(tree), m_section(ZV_NULL), m_primitives(ZV_NULL), m_packedVertices(ZV_NULL), m_sharedVertexPage(ZV_NULL),
      m_sharedIndices(ZV_NULL), m_dataRuns(ZV_NULL), m_numPackedVertices(0), m_sectionIndex(-1), m_sectionIndexCheck(-1),
      m_haveSharedParameters(false)
{
    m_globalOffset.setZero();
    m_globalScale.setZero();
    m_sectionOffset.setZero();
    m_sectionScale.setZero();
}

zvpBvCompressedMeshShapeBaseQuery::zvpBvCompressedMeshShapeBaseQuery(const Tree* tree)
    : zvpBvCompressedMeshShapeBaseQuery(tree, KEYS_ONLY)
{
    const zvcdStaticMeshTreeBase::CodecParameters shared = tree->getSharedParameters();
    m_globalOffset = shared.m_offset;
    m_globalScale = shared.m_scale;
    m_haveSharedParameters = true;
}

void zvpBvCompressedMeshShapeBaseQuery::selectSection(int index)
{
    if (index < 0 || index >= m_tree->m_sections.getSize())
    {
        ZV_ASSERT(0x27D161E5, false, "Section index out-of-range");
        return;
    }
    if (index == m_sectionIndex && index == m_sectionIndexCheck)
    {
        return;
    }
    if (!m_haveSharedParameters)
    {
        const zvcdStaticMeshTreeBase::CodecParameters shared = m_tree->getSharedParameters();
        m_globalOffset = shared.m_offset;
        m_globalScale = shared.m_scale;
        m_haveSharedParameters = true;
    }
    const zvcdStaticMeshTreeBase::Section& s = m_tree->m_sections[index];
    const zvcdStaticMeshTreeBase::CodecParameters packed = Tree::getPackedParameters(s);
    m_sectionOffset = packed.m_offset;
    m_sectionScale = packed.m_scale;
    m_section = &s;
    m_primitives = m_tree->m_primitives.begin() + s.m_primitives.getFirst();
    m_packedVertices = m_tree->m_packedVertices.begin() + s.m_firstPackedVertex;
    // A section without shared references may name a page past the array; nothing reads it then.
    const zvUint64 pageStart = zvUint64(s.m_page) * Tree::SHARED_PAGE_SIZE;
    m_sharedVertexPage = m_tree->m_sharedVertices.begin() +
                         (pageStart <= zvUint64(m_tree->m_sharedVertices.getSize()) ? zvUlong(pageStart) : 0);
    m_sharedIndices = m_tree->m_sharedVerticesIndex.begin() + s.m_sharedVertices.getFirst();
    m_dataRuns = m_tree->m_primitiveDataRuns.begin() + s.m_dataRuns.getFirst();
    m_numPackedVertices = s.m_sharedVertices.getCount();
    m_sectionIndex = m_sectionIndexCheck = index;
}

zvUint32 zvpBvCompressedMeshShapeBaseQuery::getDataValue(int p) const
{
    const zvpBvCompressedMeshShapeTreeDataRun* run = m_tree->findDataRun(*m_section, p);
    return run ? run->m_value : 0;
}

bool zvpBvCompressedMeshShapeBaseQuery::getCustomTag(int p, int tag, zvReal& valueOut) const
{
    const zvUint16* record = getCustomRecord(p);
    if (tag >= ((record[0] >> 6) & 3))
    {
        ZV_ASSERT(0x48F9BB47, false, "Invalid tag index");
        return false;
    }
    const zvUint32 bits = zvUint32(record[2 + tag]) << 16;
    std::memcpy(&valueOut, &bits, sizeof(valueOut));
    return true;
}

int zvpBvCompressedMeshShapeBaseQuery::getCustomPrimitiveVertices(int p, const zvAabb& box, zvVector4f* out,
                                                                  int maxCount) const
{
    return Tree::decodeCustomRecordVertices(getCustomRecord(p), m_sharedVertexPage,
                                            zvcdStaticMeshTreeBase::CodecParameters{m_globalOffset, m_globalScale}, box,
                                            out, maxCount);
}

zvVector4f* Internals::getThreadVertexBuffer()
{
    return reinterpret_cast<zvVector4f*>(t_vertexBuffer);
}

zvpShape* Internals::buildCustomChild(const zvpBvCompressedMeshShape& shape, const BaseQuery& query, int p,
                                      zvpShapeBufferStorage& buffer)
{
    const zvUint16* record = query.getCustomRecord(p);
    const int kind = record[0] & 0xF;
    const int method = (record[0] >> 4) & 3;
    const int numTags = (record[0] >> 6) & 3;
    zvVector4f* v = getThreadVertexBuffer();
    if (kind > PRIMITIVE_TYPE_CYLINDER)
    {
        ZV_ERROR(0x7798B41B, "Not implemented");
        v[0].setZero();
        return ZV_NULL;
    }
    zvAabb box = query.m_section->m_domain;
    if (method != zvcdStaticMeshTreeBase::CM_GLOBAL &&
        !query.m_tree->getCustomPrimitiveAabb(query.m_sectionIndex, p, box))
    {
        return ZV_NULL;
    }
    const int maxCount = kind == PRIMITIVE_TYPE_BOX      ? 4
                         : kind == PRIMITIVE_TYPE_SPHERE ? 1
                         : kind == PRIMITIVE_TYPE_HULL   ? Tree::MAX_CUSTOM_VERTICES
                                                         : 2;
    int n = query.getCustomPrimitiveVertices(p, box, v, maxCount);
    if (n < minCustomVertices(kind))
    {
        return ZV_NULL;
    }
    zvReal radius = shape.m_convexRadius;
    if (kind == PRIMITIVE_TYPE_CYLINDER)
    {
        zvReal convexRadius, cylinderRadius;
        if (!query.getCustomTag(p, 0, convexRadius) || !query.getCustomTag(p, 1, cylinderRadius))
        {
            return ZV_NULL;
        }
        if (v[0].distanceToSquared(v[1]).getReal() > 0.0f)
        {
            return new (buffer.m_data) zvpCylinderShape(v[0], v[1], cylinderRadius, convexRadius);
        }
        // Coincident ends: the sphere around the first.
        n = 1;
        radius = convexRadius + cylinderRadius;
    }
    else if (kind == PRIMITIVE_TYPE_SPHERE || kind == PRIMITIVE_TYPE_CAPSULE || numTags > 0)
    {
        if (!query.getCustomTag(p, 0, radius))
        {
            return ZV_NULL;
        }
    }
    if (kind == PRIMITIVE_TYPE_BOX)
    {
        Tree::expandBoxCorners(v);
        n = 8;
    }
    zvAabb bounds;
    bounds.setEmpty();
    for (int i = 0; i < n; ++i)
    {
        bounds.includePoint(v[i]);
    }
    // Rewritten in place as blocks of four transposed points, the last vertex repeated.
    const int numBlocks = (n + 3) / 4;
    zvFourTransposedPoints* blocks = reinterpret_cast<zvFourTransposedPoints*>(v);
    for (int b = 0; b < numBlocks; ++b)
    {
        zvVector4f g[4];
        for (int k = 0; k < 4; ++k)
        {
            const int i = 4 * b + k;
            g[k] = v[i < n ? i : n - 1];
        }
        blocks[b].set(g[0], g[1], g[2], g[3]);
    }
    zvpConvexVerticesShape* hull =
        new (buffer.m_data) zvpConvexVerticesShape(blocks, n, ZV_NULL, 0, bounds, shape.m_convexRadius);
    hull->m_useSpuBuffer = true;
    if (radius != shape.m_convexRadius)
    {
        hull->setRadius(radius);
    }
    return hull;
}

Internals::RayCastQuery::RayCastQuery(const zvpBvCompressedMeshShape* shape, const zvpShapeRayCastInput& input,
                                      const zvpCdBody* body, zvpRayHitCollector* collector)
    : BaseQuery(&shape->m_tree), m_meshShape(shape), m_input(&input), m_hitKey(ZV_INVALID_SHAPE_KEY), m_body(body),
      m_collector(collector)
{
    m_hitNormal.setZero();
}

// Entry points

zvSimdReal Internals::castRay(const Tree& tree, const zvVector4f& from, const zvVector4f& to, RayCastQuery& context,
                              zvSimdReal maxFraction)
{
    zvcdRay ray;
    ray.setEndPoints(from, to, maxFraction);
    return castRayPrepared(tree, ray, context);
}

zvSimdReal Internals::castRayPrepared(const Tree& tree, const zvcdRay& ray, RayCastQuery& context)
{
    RayWalkQuery query = {&context, ray, -1};
    Stack stack;
    rayCastTopTree(tree, stack, query);
    return query.m_ray.getFraction();
}

zvSimdReal Internals::castAabb(const Tree& tree, const zvAabb& from, const zvVector4f& to, AabbCastQuery& context,
                               zvSimdReal maxFraction)
{
    AabbCastWalkQuery query;
    query.m_context = &context;
    query.m_childOrder = -1;
    setSweep(query.m_ray, query.m_halfExtents, from, to, maxFraction);
    Stack stack;
    aabbCastTopTree(tree, stack, query);
    return query.m_ray.getFraction();
}

// Top-tree walks

void Internals::rayCastTopTree(const Tree& tree, Stack& stack, RayWalkQuery& query)
{
    OrderedTest<RayWalkQuery> test = {{&query.m_ray, _mm_setzero_ps()}, &query};
    walkTopTree<false>(tree, stack, test, *query.m_context, [&](const Section& s) { rayCastSection(s, stack, query); });
}

void Internals::aabbCastTopTree(const Tree& tree, Stack& stack, AabbCastWalkQuery& query)
{
    OrderedTest<AabbCastWalkQuery> test = {{&query.m_ray, query.m_halfExtents.m_quad}, &query};
    walkTopTree<true>(tree, stack, test, *query.m_context,
                      [&](const Section& s) { castAabbInSection(s, stack, query); });
}

namespace
{
    /// The overlap query's top walk with every section reached handed to sectionWalk. The sections are listed
    /// first and walked after, in the same order: a top walk that calls nothing keeps its boxes in registers.
    /// A list or stack too small for the walk sends it the old way.
    template <typename SECTION_WALK>
    ZV_FORCE_INLINE void walkOverlapTopTree(const Tree& tree, Internals::Stack& stack,
                                            Internals::AabbOverlapWalkQuery& query, SECTION_WALK&& sectionWalk)
    {
        SectionList list;
        list.m_numSections = 0;
        OverlapTest test = {&query.m_box};
        TopVisitor<OverlapTest, SectionList&> visitor{test, list};
        if (walkOverlapTree<true>(tree.m_nodes, tree.m_domain, stack, visitor) &&
            list.m_numSections <= SectionList::CAPACITY)
        {
            for (int i = 0; i < list.m_numSections; ++i)
            {
                enterSection<true>(tree, *query.m_context, list.m_sections[i], sectionWalk);
            }
            return;
        }
        walkTopTree<true>(tree, stack, test, *query.m_context, sectionWalk);
    }
} // namespace

namespace
{
    /// The bounded section walk of a walk too deep for the stack's room, taken again the growing way over the
    /// same keys: out of line, so that the common walk keeps its registers.
    ZV_NEVER_INLINE void queryAabbInSectionBoundedGrowing(const Internals::Section& section, Internals::Stack& stack,
                                                          Internals::AabbOverlapWalkQuery& query)
    {
        OverlapSectionVisitor<true> visitor;
        visitor.m_box = &query.m_box;
        visitor.m_context = query.m_context;
        walkTree(section.m_nodes, section.m_domain, stack, visitor);
    }

    /// The keys go straight into the caller's buffer, counted in a register: past its end they are only
    /// counted. Inlined into the loop over the listed sections, whose entry would otherwise cost a call and
    /// the walk's set-up of its registers per section.
    ZV_FORCE_INLINE void queryAabbInSectionBoundedInline(const Internals::Section& section, Internals::Stack& stack,
                                                         Internals::AabbOverlapWalkQuery& query)
    {
        Internals::AabbOverlapsWithMaxHits& c = *static_cast<Internals::AabbOverlapsWithMaxHits*>(query.m_context);
        const int start = c.m_numKeys;
        const int limit = c.m_maxKeys > 0 ? c.m_maxKeys : 0;
        const int written = start < limit ? start : limit;
        RoomSectionVisitor room;
        room.m_box = &query.m_box;
        room.m_context = query.m_context;
        room.m_keysOut = c.m_keysOut + written;
        room.m_room = limit - written;
        room.m_numKeys = 0;
        if (walkOverlapTree<true>(section.m_nodes, section.m_domain, stack, room))
        {
            c.m_numKeys = start + room.m_numKeys;
            return;
        }
        queryAabbInSectionBoundedGrowing(section, stack, query);
    }
} // namespace

void Internals::queryAabbFixedTopTree(const Tree& tree, Stack& stack, AabbOverlapWalkQuery& query)
{
    walkOverlapTopTree(tree, stack, query,
                       [&](const Section& s) { queryAabbInSectionBoundedInline(s, stack, query); });
}

void Internals::queryAabbTopTree(const Tree& tree, Stack& stack, AabbOverlapWalkQuery& query)
{
    walkOverlapTopTree(tree, stack, query, [&](const Section& s) { queryAabbInSection(s, stack, query); });
}

// Section walks

void Internals::rayCastSection(const Section& section, Stack& stack, RayWalkQuery& query)
{
    RaySectionVisitor visitor = {{{&query.m_ray, _mm_setzero_ps()}, &query}};
    walkTree(section.m_nodes, section.m_domain, stack, visitor);
}

void Internals::castAabbInSection(const Section& section, Stack& stack, AabbCastWalkQuery& query)
{
    CastSectionVisitor visitor = {{{&query.m_ray, query.m_halfExtents.m_quad}, &query}};
    walkTree(section.m_nodes, section.m_domain, stack, visitor);
}

void Internals::queryAabbInSectionBounded(const Section& section, Stack& stack, AabbOverlapWalkQuery& query)
{
    queryAabbInSectionBoundedInline(section, stack, query);
}

void Internals::queryAabbInSection(const Section& section, Stack& stack, AabbOverlapWalkQuery& query)
{
    // A sound section gives every primitive's keys once, at most two each: with room made for them first
    // the walk stores without the array's growth call, around which its boxes would be kept in memory.
    zvArray<zvpShapeKey>& keys = *static_cast<AabbOverlaps*>(query.m_context)->m_keysOut;
    const int size = keys.getSize();
    const int room = 2 * section.m_primitives.getCount();
    // Storage the caller lent (a local array) is not traded for a heap block just to make room the answer may
    // not need: such a walk grows the array only if its keys overflow, as before.
    const bool lentStorage = (keys.getCapacityAndFlags() & zvArrayBase<zvpShapeKey>::DONT_DEALLOCATE_FLAG) != 0 &&
                             keys.getCapacity() > 0;
    if (keys.getCapacity() >= size + room || (!lentStorage && keys.reserve(size + room) == ZV_SUCCESS))
    {
        RoomSectionVisitor visitor;
        visitor.m_box = &query.m_box;
        visitor.m_context = query.m_context;
        visitor.m_keysOut = keys.begin() + size;
        visitor.m_room = room;
        visitor.m_numKeys = 0;
        if (walkOverlapTree<true>(section.m_nodes, section.m_domain, stack, visitor) && visitor.m_numKeys <= room)
        {
            keys.setSizeUnchecked(size + visitor.m_numKeys);
            return;
        }
        // A walk deeper than the stack's room or with more keys than primitives allow is taken again, growing
        // the arrays as it goes.
    }
    OverlapSectionVisitor<false> visitor;
    visitor.m_box = &query.m_box;
    visitor.m_context = query.m_context;
    walkTree(section.m_nodes, section.m_domain, stack, visitor);
}
