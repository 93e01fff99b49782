/*
 * Answers spatial queries on a mesh: which triangles come near a box, cross a triangle or overlap
 * a convex shape. The queries share one route, in which walkOverlapping descends the triangle tree
 * with a box and a leaf callback tests the triangle and says whether to go on. For convex shapes
 * the callback compares the shape with the triangle's plane first, and only then asks a
 * convex-overlap object for a distance, which the default object here measures with the GSK. The
 * tree and m_treeTriangles must match the mesh when a query starts. One further method removes
 * triangles by the side of another mesh their centroids lie on.
 */
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>

#include <bit>

namespace
{
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::IConvexOverlap::IConvexShape IConvexShape;

    /// The point's x, y, z with the index in w as a 24-bit integer.
    ZV_FORCE_INLINE void storeIndexed(const zvVector4f& p, int index, zvVector4f& out)
    {
        // The assignment copies w too, so the index has to be written after it or it would be
        // lost.
        out = p;
        out.setInt24W(index);
    }

    /// Distances between two shapes given in one space, measured with the GSK.
    class IConvexOverlapImpl : public zvgpMesh::IConvexOverlap
    {
    public:
        constexpr IConvexOverlapImpl() = default;

        /// The GSK's view of a shape pair: support points of A along d and of B along -d.
        class ShapeInterface : public zvcdGskBase::ShapeInterface, public zvcdGsk::Cache
        {
        public:
            // Both vertices come back in their own shape's space, and B's also in A's space, so
            // that the solver can work on the difference of the two. Opposite directions give the
            // pair of points that bounds A - B along d.
            void getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB,
                                       const zvTransformf* aTb, zvcdVertex& vertexA, zvcdVertex& vertexB,
                                       zvcdVertex& vertexBinA) const override
            {
                zvVector4f v;
                static_cast<const IConvexShape*>(shapeA)->getSupportingVertex(direction, v);
                vertexA = v;
                zvVector4f negated, dB;
                negated.setNeg<4>(direction);
                // Shape B is asked in its own space, so the negated direction is turned by the
                // inverse rotation of aTb first. The translation plays no part for a direction.
                dB.setRotatedInverseDir(aTb->getRotation(), negated);
                static_cast<const IConvexShape*>(shapeB)->getSupportingVertex(dB, v);
                vertexB = v;
                vertexBinA.setTransformedPos(*aTb, vertexB);
            }

            /// The start simplex: the supporting vertices of A and of B along (1, 0, 0).
            void getCachedVertices(const zvcdGsk::Cache&, const void* shapeA, const void* shapeB, int& dimA,
                                   zvcdVertex* verticesA, int& dimB, zvcdVertex* verticesB) const
            {
                zvVector4f x(1.0f, 0.0f, 0.0f, 0.0f);
                zvcdVertex bInA;
                zvTransformf identity;
                identity.setIdentity();
                // The identity agrees with the m_aTb that getDistance sets, because both shapes
                // are given in one space.
                getSupportingVertices(shapeA, x, shapeB, &identity, verticesA[0], verticesB[0], bInA);
                dimA = 1;
                dimB = 1;
            }
        };

        // The solver, its input and its output are locals, so calls through the one shared
        // instance do not disturb each other. The same shapeInterface is passed twice, once as the
        // source of support points and once as the cache that supplies the start simplex.
        zvReal getDistance(const IConvexShape* a, const IConvexShape* b, bool allowPenetration) const override
        {
            ShapeInterface shapeInterface;
            shapeInterface.init();
            zvcdGsk::GetClosestPointInput input;
            input.m_aTb.setIdentity();
            input.m_computePenetration = allowPenetration ? 1 : 0;
            zvcdGsk::GetClosestPointOutput output;
            zvcdGskImpl gsk;
            const int status = gsk.getClosestPointUsingCache(shapeInterface, a, b, input, shapeInterface, output);
            // A status above 4 gives the lowest distance there is, which passes the comparison
            // with any finite maxDistance. The pair then counts as overlapping instead of being
            // dropped.
            if (status > 4)
            {
                return -ZV_REAL_MAX;
            }
            return output.getDistance().getReal();
        }

        // Penetration is requested here, so a negative maxDistance can demand a minimum depth:
        // with -0.1, a pair at distance -0.25 overlaps and a pair at -0.05 does not.
        bool isOverlapping(const IConvexShape* a, const IConvexShape* b, zvReal maxDistance) const override
        {
            return maxDistance >= getDistance(a, b, true);
        }
    };

    // The constexpr constructor lets this object be initialised at compile time, so
    // s_defaultConvexOverlap can be used even by static initialisers that run before this file's
    // own.
    constinit IConvexOverlapImpl s_defaultImpl;

    /// Squared-distance-free box walk over the tree, first child first.
    template <typename VISIT>
    void walkOverlapping(const zvgpMesh::TrianglesTree& tree, const zvAabb& box, VISIT&& visit)
    {
        if (tree.isEmpty())
        {
            return;
        }
        zvUint32 stack[64];
        int size = 0;
        zvArray<zvUint32, zvContainerTempAllocator> overflow;
        // Entries beyond 64 go to the heap array. The loop drains that array before it touches the
        // fixed stack, so the two act as one stack and the depth-first order holds however deep
        // the tree is.
        auto push = [&](zvUint32 i)
        {
            if (size < 64)
            {
                stack[size++] = i;
            }
            else
            {
                overflow.pushBack(i);
            }
        };
        push(tree.getRoot());
        while (size > 0 || !overflow.isEmpty())
        {
            zvUint32 i;
            if (!overflow.isEmpty())
            {
                i = overflow.back();
                overflow.popBack();
            }
            else
            {
                i = stack[--size];
            }
            const zvgpMesh::TrianglesTree::Node& node = tree.getNode(i);
            // A node's box encloses its subtree, so a miss here discards everything below it.
            if (!node.getAabb().overlaps(box))
            {
                continue;
            }
            if (node.isLeaf())
            {
                if (!visit(node.getLeafData()))
                {
                    return;
                }
                continue;
            }
            // The second child is pushed first, so that the first one is popped next.
            push(node.getChild(1));
            push(node.getChild(0));
        }
    }

    void triangleBox(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvAabb& box)
    {
        const zvVector4f p[3] = {a, b, c};
        zvAabbUtil::calcAabbOfPoints(p, 3, box);
    }
} // namespace

zvgpMesh::IConvexOverlap* const zvgpMesh::s_defaultConvexOverlap = &s_defaultImpl;

int zvgpMesh::IConvexOverlap::IConvexShape::reservedQuery() const
{
    ZV_ERROR(0xCFA7DFCC, "Not implemented");
    return 0;
}

void zvgpMesh::TriangleShape::getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const
{
    // The scan runs from 2 down to 0 and replaces only on a strictly larger dot product, so on a
    // tie the highest index wins. With dots 3, 5, 5 the result is vertex 2.
    int best = 2;
    zvReal bestDot = m_triangle->vertices[2]->m_position.dot<3>(direction).getReal();
    for (int i = 1; i >= 0; i--)
    {
        const zvReal d = m_triangle->vertices[i]->m_position.dot<3>(direction).getReal();
        if (d > bestDot)
        {
            bestDot = d;
            best = i;
        }
    }
    storeIndexed(m_triangle->vertices[best]->m_position, best, vertexOut);
}

zvAabb& zvgpMesh::TriangleShape::getAabb(zvAabb& boxOut) const
{
    triangleBox(m_triangle->vertices[0]->m_position, m_triangle->vertices[1]->m_position,
                m_triangle->vertices[2]->m_position, boxOut);
    return boxOut;
}

void zvgpMesh::ExternShape::getSupportingVertex(const zvVector4f& direction, zvVector4f& vertexOut) const
{
    // At least one point is required, because m_points[0] is read before the loop. On a tie the
    // lowest index wins here.
    int best = 0;
    zvReal bestDot = m_points[0].dot<3>(direction).getReal();
    for (int i = 1; i < m_numPoints; i++)
    {
        const zvReal d = m_points[i].dot<3>(direction).getReal();
        if (d > bestDot)
        {
            bestDot = d;
            best = i;
        }
    }
    storeIndexed(m_points[best], best, vertexOut);
}

zvAabb& zvgpMesh::ExternShape::getAabb(zvAabb& boxOut) const
{
    zvAabbUtil::calcAabbOfPoints(m_points, m_numPoints, boxOut);
    return boxOut;
}

// Returns true to go on with the walk and false to stop it. The two support points along the plane
// normal and against it give the shape's highest and lowest height over the plane, which rules out
// many triangles before the costlier distance call.
bool zvgpMesh::OverlapCollector::processLeaf(const Triangle* t)
{
    const zvVector4f& plane = t->m_plane;
    const zvReal maxDistance = m_maxDistance.getReal();
    zvVector4f s1, s2, down;
    m_shape->getSupportingVertex(plane, s1);
    down.setNeg<4>(plane);
    m_shape->getSupportingVertex(down, s2);
    // The heights are true distances only while the plane normal has unit length. The dot product
    // uses three components, so the index stored in w of the support points does not enter.
    const zvReal h1 = plane.dot<3>(s1).getReal() + plane.getComponent<3>();
    const zvReal h2 = plane.dot<3>(s2).getReal() + plane.getComponent<3>();
    if (maxDistance < 0.0f)
    {
        // A penetration query: the shape must reach through the plane on both sides.
        const zvReal m = -maxDistance > 1e-6f ? -maxDistance : 1e-6f;
        // With maxDistance -0.01 the shape must rise at least 0.01 above the plane and sink at
        // least 0.01 below it. The comparisons are written negated so that a NaN height rejects
        // the triangle.
        if (!(h1 >= m) || !(h2 <= -m))
        {
            return true;
        }
    }
    else if (!(h1 >= -maxDistance) || !(h2 <= maxDistance))
    {
        // A shape wholly on one side is kept while it lies within the distance of the plane.
        return true;
    }
    const TriangleShape triangle(t);
    const zvReal d = m_overlap->getDistance(m_shape, &triangle, m_allowPenetration);
    if (d > maxDistance)
    {
        return true;
    }
    m_found = true;
    // Without an output array only the yes or no matters, so the first hit ends the walk.
    if (!m_output)
    {
        return false;
    }
    m_output->pushBack(const_cast<Triangle*>(t));
    return true;
}

bool zvgpMesh::TriangleIntersectionCollector::processLeaf(const Triangle* t)
{
    const zvVector4f q[3] = {t->vertices[0]->m_position, t->vertices[1]->m_position, t->vertices[2]->m_position};
    m_found |= zvcdIntersectTriangleTriangle(m_triangle, q);
    // A nonzero m_found stops the walk, as one intersecting triangle settles the question.
    return m_found == 0;
}

// The leaf data is an index into m_treeTriangles. The leaf object keeps the result, so the caller
// reads it from there after the call.
template <typename LEAF> void zvgpMesh::queryTreeAabb(const zvAabb& box, LEAF& leaf) const
{
    walkOverlapping(*m_trianglesTree, box,
                    [&](zvUint32 leafData) { return leaf.processLeaf(m_treeTriangles[int(leafData)]); });
}

// The test is on the boxes stored in the leaves, so a triangle can be reported although its
// surface misses the box. Results are appended and the array is not cleared.
void zvgpMesh::collectTrianglesInAabb(const zvAabb& box,
                                      zvArray<Triangle*, zvContainerTempAllocator>& trianglesOut) const
{
    walkOverlapping(*m_trianglesTree, box,
                    [&](zvUint32 leafData)
                    {
                        trianglesOut.pushBack(m_treeTriangles[int(leafData)]);
                        return true;
                    });
}

// Sorts by centroid only: a triangle that straddles the other surface is kept or removed whole.
// The four columns map the centroid into the space of other, three for the axes and the last for
// the translation.
void zvgpMesh::removeContainedTriangles(int partId, const zvVector4f* columns, const zvgpMesh& other, bool inside)
{
    for (Triangle* t = m_triangles.getFirst(); t;)
    {
        // The successor is read before removeTriangle can take t out of the list.
        Triangle* next = t->next;
        if (t->m_partId == partId)
        {
            zvVector4f c;
            c.setAdd(t->vertices[0]->m_position, t->vertices[1]->m_position);
            c.add(t->vertices[2]->m_position);
            c.setMul(c, zvSimdReal(1.0f / 3.0f));
            zvVector4f p;
            p.setMul(columns[0], zvSimdReal(c.getComponent<0>()));
            p.setAddMul(p, columns[1], zvSimdReal(c.getComponent<1>()));
            p.setAddMul(p, columns[2], zvSimdReal(c.getComponent<2>()));
            p.add(columns[3]);
            Location location;
            other.computeLocation(p, location, true);
            // A negative sign means the centroid is inside other. With inside true those triangles
            // go, and with inside false the rest go, including those with sign zero.
            if ((location.m_sign.getReal() < 0.0f) == inside)
            {
                removeTriangle(t);
            }
        }
        t = next;
    }
    m_normalsAssigned = 0;
}

int zvgpMesh::intersectsTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const
{
    TriangleIntersectionCollector collector;
    collector.m_found = 0;
    collector.m_triangle[0] = a;
    collector.m_triangle[1] = b;
    collector.m_triangle[2] = c;
    zvAabb box;
    triangleBox(a, b, c, box);
    queryTreeAabb(box, collector);
    return collector.m_found ? 1 : 0;
}

void zvgpMesh::collectIntersectingTriangles(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                            zvArray<Triangle*>& trianglesOut) const
{
    zvAabb box;
    triangleBox(a, b, c, box);
    // Candidates are gathered by box first and tested exactly afterwards, so the caller's array
    // receives only triangles that pass the triangle-triangle test.
    zvArray<Triangle*, zvContainerTempAllocator> candidates;
    walkOverlapping(*m_trianglesTree, box,
                    [&](zvUint32 leafData)
                    {
                        candidates.pushBack(m_treeTriangles[int(leafData)]);
                        return true;
                    });
    const zvVector4f p[3] = {a, b, c};
    for (Triangle* t : candidates)
    {
        const zvVector4f q[3] = {t->vertices[0]->m_position, t->vertices[1]->m_position, t->vertices[2]->m_position};
        if (zvcdIntersectTriangleTriangle(p, q))
        {
            trianglesOut.pushBack(t);
        }
    }
}

bool zvgpMesh::overlapsConvexShape(const IConvexOverlap::IConvexShape& shape, zvReal maxDistance,
                                   bool allowPenetration) const
{
    return queryConvexOverlaps(shape, ZV_NULL, maxDistance, allowPenetration);
}

bool zvgpMesh::collectConvexOverlaps(const IConvexOverlap::IConvexShape& shape, zvArray<Triangle*>& trianglesOut,
                                     zvReal maxDistance, bool allowPenetration) const
{
    return queryConvexOverlaps(shape, &trianglesOut, maxDistance, allowPenetration);
}

// Shared by the yes-or-no query, which passes a null array and ends at the first hit, and the
// collecting one, which goes on and appends. The distance itself comes from m_iconvexoverlap, so a
// mesh can be given another implementation than the default.
bool zvgpMesh::queryConvexOverlaps(const IConvexOverlap::IConvexShape& shape, zvArray<Triangle*>* trianglesOut,
                                   zvReal maxDistance, bool allowPenetration) const
{
    OverlapCollector collector;
    collector.m_maxDistance = zvSimdReal(maxDistance);
    collector.m_overlap = m_iconvexoverlap;
    collector.m_shape = &shape;
    collector.m_output = trianglesOut;
    collector.m_found = false;
    collector.m_allowPenetration = allowPenetration;
    zvAabb box;
    queryTreeAabb(shape.getAabb(box), collector);
    return collector.m_found;
}
