/*
 * Measures how deep convex shapes overlap and which way frees them, by growing a polytope around
 * the origin in the space of A minus B and using its faces near the origin. For a single pair it
 * completes a start simplex, expands the hull, restarts after a failure and finally falls back to
 * a direction search. For one shape against several it grows two hulls side by side and combines
 * one face of each into a common way out. Directions are in A's space until the contact points are
 * written, and B's vertices carry their ids in w through the transforms.
 */
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/Physics/ContactPoint/zvContactPoint.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpSeparatingDirectionSearch.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <cmath>
#include <new>

namespace
{
    ZV_FORCE_INLINE zvVector4f negated(const zvVector4f& v)
    {
        zvVector4f r;
        r.setNeg<4>(v);
        return r;
    }

    /// Pseudo-random real in [0, 1) of the restart perturbation.
    zvReal retryRandom(int k)
    {
        // Unsigned arithmetic wraps by definition and the mask keeps 31 bits. The result depends
        // on k alone, so a failing pair goes through the same restarts on each run.
        const zvUint32 v = (zvUint32(12345) - zvUint32(k) * zvUint32(1043968403)) & 0x7FFFFFFFu;
        return zvReal(v) * (1.0f / 2147483648.0f);
    }

    /// The B entries of a context are in A's space with B's id in w: fetch them again in B's space.
    void fetchBinB(const zvpConvexShape* shapeB, const zvVector4f* bInA, int count, zvVector4f* bInB)
    {
        // Reading the vertices by id returns the shape's own coordinates, without the rounding of
        // an inverse transform. count must not exceed 4, the size of both local arrays.
        zvpVertexId ids[4];
        for (int i = 0; i < count; ++i)
            ids[i] = zvpVertexId(static_cast<const zvcdVertex&>(bInA[i]).getId());
        zvcdVertex v[4];
        shapeB->convertVertexIdsToVertices(ids, count, v);
        for (int i = 0; i < count; ++i)
            bInB[i] = v[i];
    }
}

// Gives the support of A minus B: A's farthest vertex along direction and B's farthest against it,
// which is why B is asked with the negated direction, rotated into its own space. vertexBinA is
// vertexB moved to A's space with w carried over, where fetchBinB later finds the id.
void zvpConvexPenetrationUtil::ShapeInterface::getSupportingVertices(const void* shapeA, const zvVector4f& direction, const void* shapeB,
                                                                     const zvTransformf* aTb, zvcdVertex& vertexA, zvcdVertex& vertexB,
                                                                     zvcdVertex& vertexBinA) const
{
    static_cast<const zvpConvexShape*>(shapeA)->getSupportingVertex(direction, vertexA);
    zvVector4f dB;
    dB.setRotatedInverseDir(aTb->getRotation(), negated(direction));
    static_cast<const zvpConvexShape*>(shapeB)->getSupportingVertex(dB, vertexB);
    zvVector4f p;
    p.setTransformedPos(*aTb, vertexB);
    vertexBinA.setXYZ_W(p, vertexB);
}

// Turns hull face t into the answer and leaves its three support pairs in the context, from which
// solvePenetration takes B's ids. Penetration is reported as a negative distance: a face 0.03 from
// the origin gives -0.03, with the face normal reversed.
void zvpConvexPenetrationUtil::computeResult(zvcdConvexPenetrationUtil& context, zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t,
                                             zvpGskOut& out)
{
    zvVector4f b;
    for (int tested = 1;; ++tested)
    {
        context.m_simplex[0] = t->getVertex(0);
        context.m_simplex[1] = t->getVertex(1);
        context.m_simplex[2] = t->getVertex(2);
        b = zvcdConvexPenetrationUtil::calcBarycentricOfOrigin(t->getVertex(0), t->getVertex(1), t->getVertex(2));
        // A negative coordinate means that the origin projects outside this triangle, so the walk
        // moves on. The tenth triangle is taken as it is, which bounds the loop, and its weights
        // may still be negative.
        if (!b.lessZero().anyIsSet<zvVector4ComparisonMask::MASK_XYZ>() || tested == 10)
            break;
        t = hull.walkToContainingTriangle(t);
    }
    zvVector4f point;
    point.setZero();
    for (int i = 0; i < 3; ++i)
    {
        const zvcdWingedEdge::Vertex* v = t->m_edges[i].m_vertex;
        context.m_supportA[i] = v->m_pointA;
        context.m_supportB[i] = v->m_pointB;
        // The weights that place the origin's projection on the face also place the contact point
        // on A. Weights 0.5, 0.25, 0.25 and x values 0, 4, 8 on A give x = 3.
        point.addMul(v->m_pointA, zvSimdReal(b.getComponent(i)));
    }
    context.m_simplexSize = 3;
    out.m_pointAinA = point;
    out.m_distance = -t->m_distance;
    out.m_normalInA = negated(t->m_normal);
}

// Each pass of the outer loop is one attempt: complete the simplex, then keep expanding the hull
// at its closest face until it converges, runs out of room or fails. Just a failure leads to
// another attempt. STATUS_FAILED returns with out unwritten, so the caller has to provide a
// result.
int zvpConvexPenetrationUtil::calcPenetrationDepth(zvcdConvexPenetrationUtil& context, zvpGskOut& out)
{
    zvcdWingedEdge hull;
    for (;;)
    {
        int status = zvcdConvexPenetrationUtil::RESULT_FAILED;
        zvcdGsk::GetClosestPointOutput touching;
        if (context.completeSimplex(touching, status) == ZV_SUCCESS)
        {
            hull.initFromSimplex(context.m_simplex, context.m_supportA, context.m_supportB);
            for (;;)
            {
                zvcdWingedEdge::Triangle* t = hull.findClosestTriangle();
                zvcdWingedEdge::Vertex* v = hull.allocateVertex();
                // With no room for another vertex the closest face so far is the answer.
                // STATUS_LIMIT is not a failure, so it does not trigger the backup search.
                if (v == ZV_NULL)
                {
                    computeResult(context, hull, t, out);
                    return STATUS_LIMIT;
                }
                zvcdConvexPenetrationUtil::SupportVertex sv;
                context.getSupportingVertex(t->m_normal, sv);
                v->m_position = sv.m_position;
                v->m_pointA = sv.m_pointA;
                v->m_pointB = sv.m_pointB;
                const int r = context.expandHull(hull, t, v);
                if (r == zvcdConvexPenetrationUtil::RESULT_CONVERGED)
                {
                    computeResult(context, hull, t, out);
                    return STATUS_CONVERGED;
                }
                if (r == zvcdConvexPenetrationUtil::RESULT_LIMIT)
                {
                    computeResult(context, hull, t, out);
                    return STATUS_LIMIT;
                }
                // Leaves the expansion loop only. The retry code below picks the next start, and
                // initFromSimplex then sets up the hull again.
                if (r == zvcdConvexPenetrationUtil::RESULT_FAILED)
                    break;
                if (!hull.canAddVertex())
                {
                    computeResult(context, hull, t, out);
                    return STATUS_LIMIT;
                }
            }
        }
        else if (status == zvcdConvexPenetrationUtil::RESULT_CONVERGED)
        {
            // Touching: the completion's normal goes out as found; the GSK normalises it.
            out.m_normalInA = touching.m_normalInA;
            out.m_pointAinA = touching.m_pointAinA;
            out.m_distance = touching.m_distance.getComponent<0>();
            return STATUS_CONVERGED;
        }

        // The first retry keeps one vertex pair of the simplex. Later ones start empty and shift
        // the translation, each shift on top of the earlier ones, so that the same degenerate
        // start is not met again.
        context.m_numRetries += 1;
        if (context.m_numRetries == 1)
        {
            context.m_simplexSize = 1;
        }
        else if (context.m_numRetries >= MAX_ATTEMPTS)
        {
            return STATUS_FAILED;
        }
        else
        {
            context.m_simplexSize = 0;
            const zvReal lo = -1e-4f, hi = 1e-4f;
            zvVector4f o;
            o.setAll((retryRandom(context.m_numRetries) + lo) * (hi - lo));
            context.m_transform.getTranslation().add(o);
        }
    }
}

// Takes numPairs start vertices, A's in A's space and B's in B's space. Unless the backup ran, B's
// vertices are replaced on return by those of the final feature, again in B's space.
int zvpConvexPenetrationUtil::solvePenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                               zvReal tolerance, zvVector4f* verticesA, zvVector4f* verticesBinB, zvVector4f* simplex,
                                               int numPairs, zvpGskOut& out)
{
    ZV_TIMER_BEGIN("TtPenetration");
    // The shared completion reads B's points in A's space; keep B's ids in w.
    zvVector4f bInA[4];
    // bInA holds four entries, so the copy is clamped to that.
    const int n = zvClamp(numPairs, 0, 4);
    for (int i = 0; i < n; ++i)
    {
        zvVector4f p;
        p.setTransformedPos(aTb, verticesBinB[i]);
        bInA[i].setXYZ_W(p, verticesBinB[i]);
    }
    const ShapeInterface shapeInterface;
    zvcdConvexPenetrationUtil context(&shapeInterface, shapeA, shapeB, aTb, tolerance, verticesA, bInA, simplex, numPairs);
    int r = calcPenetrationDepth(context, out);
    // verticesBinB still holds the caller's vertices here, because the context was given bInA
    // instead; the backup search can start from its first pair. On the other path up to three
    // vertices are fetched again, and at least one.
    if (r == STATUS_FAILED)
    {
        backupPenetration(shapeA, shapeB, aTb, verticesA, verticesBinB, out);
        r = STATUS_BACKUP;
    }
    else
        fetchBinB(shapeB, bInA, zvClamp(context.m_simplexSize, 1, 3), verticesBinB);
    // Both outcomes pass through here. An early return further up would leave the timer open.
    ZV_TIMER_END();
    return r;
}

void zvpConvexPenetrationUtil::backupPenetration(const zvpConvexShape* shapeA, const zvpConvexShape* shapeB, const zvTransformf& aTb,
                                                 zvVector4f* verticesA, zvVector4f* verticesBinB, zvpGskOut& out)
{
    zvpSeparatingDirectionSearch::searchSeparatingDirection(shapeA, shapeB, aTb, verticesA[0], verticesBinB[0], out);
}

namespace
{
    ZV_FORCE_INLINE zvReal refinedReciprocal(zvReal x)
    {
        // Zero yields 0 here too, which keeps the weights computed from it finite.
        if (x == 0.0f)
            return 0.0f;
        const zvReal r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        return r * (2.0f - x * r);
    }

    /// One pair of the one-against-many search. Holds a polytope whose records point at each
    /// other: built in place in the LIFO block and never copied.
    struct alignas(16) PairBlock
    {
        // The context is constructed over these three arrays, and m_hull is then initialised from
        // them, so the block has to stay in place while either is in use.
        zvVector4f m_supportA[4];
        zvVector4f m_supportB[4];
        zvVector4f m_simplex[4];
        const zvpConvexShape* m_shapeB;
        zvContactPoint* m_output;
        // The face of m_hull chosen in the latest round; the contact point is computed from it.
        zvcdWingedEdge::Triangle* m_lastTriangle;
        zvcdConvexPenetrationUtil* m_context;
        // Raw storage, since the context is constructed in place with arguments that point into
        // this same block. No destructor is run before the block is freed.
        alignas(16) unsigned char m_contextStorage[sizeof(zvcdConvexPenetrationUtil)];
        zvcdWingedEdge m_hull;
    };
}

// Seeks the shortest vector that reaches the plane of one face from each hull, so that one move
// frees A from both shapes. Every face pair is scored by squared length; the output is the unit
// direction, a blend of the two normals, with the length in w.
void zvpConvexPenetrationUtil::findClosestPlanePair(const zvcdWingedEdge& first, const zvcdWingedEdge& second, zvVector4f& directionOut,
                                                    const zvcdWingedEdge::Triangle*& triangleFirstOut,
                                                    const zvcdWingedEdge::Triangle*& triangleSecondOut)
{
    const zvReal eps = 1.1920929e-07f;
    zvReal best = 3.40282e38f;
    zvReal bestA = 0.0f, bestB = 0.0f;
    const zvcdWingedEdge::Triangle* bestS = ZV_NULL;
    const zvcdWingedEdge::Triangle* bestR = ZV_NULL;
    for (int i = first.m_numTriangles - 1; i >= 0; --i)
    {
        const zvcdWingedEdge::Triangle& S = first.m_triangles[i];
        const zvReal hS = S.m_distance;
        // A face farther away than the best pair so far is passed over with all its partners: hS =
        // 0.6 is skipped once best is 0.25, as 0.36 is larger.
        if (hS * hS > best)
            continue;
        for (int j = second.m_numTriangles - 1; j >= 0; --j)
        {
            const zvcdWingedEdge::Triangle& R = second.m_triangles[j];
            const zvReal hR = R.m_distance;
            if (hR * hR > best)
                continue;
            const zvReal m = S.m_normal.dot<3>(R.m_normal).getReal();
            // Normals more than 120 degrees apart (cosine below -0.5) are not combined. As D is at
            // most about 1, this also keeps 1 + D x m near 0.5 or above, away from a division by
            // zero.
            if (m < -0.5f)
                continue;
            // Up to the factor 1 / (1 - m x m), u and c are the weights of the two normals at the
            // point nearest the origin where both planes meet. Equal normals make them hS - hR and
            // hR - hS, which cannot both be positive, so m = 1 does not reach the division below.
            const zvReal u = hS - m * hR;
            const zvReal c = hR - m * hS;
            zvReal a, b, w;
            if (u > eps && c > eps)
            {
                // The larger weight becomes the divisor, which keeps D at 1 or less. For m = 0, hS
                // = 0.3, hR = 0.4: u = 0.3, c = 0.4, D = 0.75, so b = 1, a = 0.75 and w = 0.16 +
                // 0.09 = 0.25. That is a length of 0.5 along 0.6 x S's normal + 0.8 x R's.
                const zvReal inv = refinedReciprocal(1.0f - m * m);
                if (u > c)
                {
                    const zvReal D = c * refinedReciprocal(u);
                    const zvReal E = refinedReciprocal(1.0f + D * m);
                    a = E;
                    b = D * E;
                    w = hS * hS + c * c * inv;
                }
                else
                {
                    const zvReal D = u * refinedReciprocal(c);
                    const zvReal E = refinedReciprocal(1.0f + D * m);
                    b = E;
                    a = D * E;
                    w = hR * hR + u * u * inv;
                }
            }
            else if (u > eps)
            {
                if (hR > 0.0f)
                {
                    // Going hS along S's normal already reaches R's plane, so S decides alone.
                    a = 1.0f;
                    b = 0.0f;
                    w = hS * hS;
                }
                else
                {
                    // A score of -m x m is never above 0, so it beats any pair at a real distance.
                    // The length is clamped to 0 before the square root.
                    a = b = 0.5f;
                    w = -m * m;
                }
            }
            else
            {
                if (hS > eps)
                {
                    a = 0.0f;
                    b = 1.0f;
                    w = hR * hR;
                }
                else
                {
                    a = b = 0.5f;
                    w = -m * m;
                }
            }
            if (w < best)
            {
                best = w;
                bestS = &S;
                bestR = &R;
                bestA = a;
                bestB = b;
            }
        }
    }
    if (!bestS)
    {
        // No pair qualified. The triangle outputs stay as they were, so they have to start as null
        // for a miss to show.
        directionOut.setZero();
        directionOut.setComponent<3>(std::sqrt(zvMax2(best, 0.0f)));
        return;
    }
    zvVector4f v;
    v.setMul(bestS->m_normal, zvSimdReal(bestA));
    v.addMul(bestR->m_normal, zvSimdReal(bestB));
    v.setNormalized<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(v);
    directionOut.setXYZ_W(v, zvSimdReal(std::sqrt(zvMax2(best, 0.0f))));
    triangleFirstOut = bestS;
    triangleSecondOut = bestR;
}

// Needs at least two pairs and uses the first two that overlap and give a start tetrahedron; pairs
// after those are not examined. On failure no contact point is written, on success just those of
// the two pairs used.
void zvpConvexPenetrationUtil::calcPenetration(zvResult& result, const zvTransformf& transformA, const zvpConvexShape* shapeA,
                                               const zvpConvexShape* const* shapesB, int numPairs, const zvTransformf& aTb,
                                               zvContactPoint* const* contactPointsOut)
{
    result = ZV_FAILURE;
    if (numPairs < 2)
        return;
    zvLifoAllocator& lifo = zvMemoryRouter::getInstance().stack();
    // Rounds up to a multiple of 128, for example 1000 to 1024. freeBlock is given the same size,
    // and once the block is allocated every path has to reach it, so nothing below may return
    // early.
    const int size = (int(sizeof(PairBlock)) * numPairs + 127) & ~127;
    PairBlock* blocks = static_cast<PairBlock*>(lifo.allocateBlock(size));
    if (!blocks)
        return;
    const ShapeInterface shapeInterface;
    int kept = 0;
    for (int j = 0; j < numPairs && kept < 2; ++j)
    {
        // The completion would build a start tetrahedron for separated cores too: a pair the
        // closest-feature search finds apart has nothing to be freed from.
        {
            zvpGskCache cache;
            cache.init(shapeA, shapesB[j], aTb);
            zvpGsk gsk;
            gsk.init(shapeA, shapesB[j], aTb, cache);
            gsk.m_doNotHandlePenetration = 1;
            zvVector4f plane;
            if (gsk.getClosestFeature(shapeA, shapesB[j], aTb, plane) == ZVP_GSK_OK)
                continue;
        }
        // Built at index kept, so a pair given up further down is overwritten by the next one and
        // the two in use end up in slots 0 and 1.
        PairBlock* blk = new (&blocks[kept]) PairBlock;
        blk->m_shapeB = shapesB[j];
        blk->m_output = contactPointsOut[j];
        blk->m_lastTriangle = ZV_NULL;
        blk->m_context = new (blk->m_contextStorage) zvcdConvexPenetrationUtil(&shapeInterface, shapeA, shapesB[j], aTb, 1e-4f,
                                                                               blk->m_supportA, blk->m_supportB, blk->m_simplex, 0);
        // The squared tolerance exactly as a float of 1e-8.
        blk->m_context->m_toleranceSquared.setAll(9.99999905e-09f);
        zvcdGsk::GetClosestPointOutput touching;
        int status = 0;
        if (blk->m_context->completeSimplex(touching, status) != ZV_SUCCESS)
            continue; // touching or no start tetrahedron: the block is reused
        blk->m_hull.initFromSimplex(blk->m_simplex, blk->m_supportA, blk->m_supportB);
        ++kept;
    }

    if (kept >= 2)
    {
        int status[2] = { 0, 0 };
        const zvcdWingedEdge::Triangle* chosen[2] = { ZV_NULL, ZV_NULL };
        zvVector4f direction;
        direction.setZero();
        bool failed = false;
        // Each round picks the best face pair of the present hulls and tries to grow both hulls
        // there. Growth on one side can change the best pair, so the loop ends only when neither
        // hull grew or something failed.
        for (;;)
        {
            findClosestPlanePair(blocks[0].m_hull, blocks[1].m_hull, direction, chosen[0], chosen[1]);
            if (!chosen[0] || !chosen[1])
            {
                failed = true;
                break;
            }
            bool expanded = false;
            for (int j = 0; j < 2 && !failed; ++j)
            {
                PairBlock& blk = blocks[j];
                // Recorded before the capacity test, because the contact point is computed from
                // this face even when the hull cannot grow.
                blk.m_lastTriangle = const_cast<zvcdWingedEdge::Triangle*>(chosen[j]);
                // STATUS_CONVERGED does not take a hull out of the search: it holds for the face
                // just tried, and the next round may choose another.
                if (status[j] == STATUS_LIMIT || !blk.m_hull.canAddVertex())
                    continue;
                zvcdWingedEdge::Vertex* v = blk.m_hull.allocateVertex();
                if (!v)
                {
                    status[j] = STATUS_LIMIT;
                    continue;
                }
                zvcdConvexPenetrationUtil::SupportVertex sv;
                blk.m_context->getSupportingVertex(blk.m_lastTriangle->m_normal, sv);
                v->m_position = sv.m_position;
                v->m_pointA = sv.m_pointA;
                v->m_pointB = sv.m_pointB;
                const int r = blk.m_context->expandHull(blk.m_hull, blk.m_lastTriangle, v);
                if (r == 0)
                    expanded = true;
                else if (r == zvcdConvexPenetrationUtil::RESULT_CONVERGED)
                    status[j] = STATUS_CONVERGED;
                else if (r == zvcdConvexPenetrationUtil::RESULT_LIMIT)
                    status[j] = STATUS_LIMIT;
                else
                    failed = true;
            }
            if (failed || !expanded)
                break;
        }
        if (!failed && chosen[0] && chosen[1])
        {
            zvVector4f negDir;
            negDir.setNeg<4>(direction);
            zvVector4f nWorld;
            nWorld.setRotatedDir(transformA.getRotation(), negDir);
            // The length in w separates the cores only, so the radii are added to the depth. For a
            // length of 0.5 and radii of 0.05 on A and B, base is -0.55 and the contact distance
            // -0.6.
            const zvReal base = -direction.getComponent<3>() - shapeA->m_radius;
            for (int j = 0; j < 2; ++j)
            {
                PairBlock& blk = blocks[j];
                zvpGskOut scratch;
                // Only the point on A is used from scratch. Normal and depth come from the
                // combined direction, so both contacts share one normal and differ in depth by B's
                // radius alone.
                computeResult(*blk.m_context, blk.m_hull, blk.m_lastTriangle, scratch);
                blk.m_output->m_position.setTransformedPos(transformA, scratch.m_pointAinA);
                blk.m_output->m_separatingNormal.setXYZ_W(nWorld, zvSimdReal(base - blk.m_shapeB->m_radius));
            }
            result = ZV_SUCCESS;
        }
    }
    lifo.freeBlock(blocks, size);
}
