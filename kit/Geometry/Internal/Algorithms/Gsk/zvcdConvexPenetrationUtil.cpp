/*
 * Finds how deeply two convex shapes overlap by working on the difference A - B, whose points come
 * from support queries in A's space. calcPenetrationDepth drives the work: completeSimplex grows
 * the given simplex to a tetrahedron, then expandHull pushes the face nearest the origin outwards
 * until no support point lies clearly beyond it, and computeResult turns that face into distance,
 * normal and point. A failed attempt restarts from a smaller simplex. The simplex and support
 * arrays belong to the caller and are overwritten in place. backupPenetration is a separate entry
 * that needs neither simplex nor hull.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    // Only a starting value for the score search in computeResult, where any real face score beats
    // its negative.
    const zvReal s_realMax = 3.40282e38f;

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }
    // A zero vector stays zero instead of producing infinities, so callers can pass degenerate
    // input.
    ZV_FORCE_INLINE zvVector4f normalized(const zvVector4f& v)
    {
        zvVector4f r;
        r.setNormalized<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(v);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f negated(const zvVector4f& v)
    {
        zvVector4f r;
        r.setNeg<4>(v);
        return r;
    }

    /// Pseudo-random real in [0, 1) of the restart perturbation.
    zvReal retryRandom(int k)
    {
        // Unsigned arithmetic wraps by definition, so the value depends on k alone and equal input
        // retries in the same way. For k = 2 the masked value is 59559187, which scales to about
        // 0.0277.
        const zvUint32 v = (zvUint32(12345) - zvUint32(k) * zvUint32(1043968403)) & 0x7FFFFFFFu;
        return zvReal(v) * (1.0f / 2147483648.0f);
    }
}

zvcdConvexPenetrationUtil::zvcdConvexPenetrationUtil(const zvcdGskBase::ShapeInterface* shapeInterface, const void* shapeA,
                                                     const void* shapeB, const zvTransformf& transform, zvReal tolerance,
                                                     zvVector4f* supportA, zvVector4f* supportB, zvVector4f* simplex, int simplexSize)
    : m_transform(transform)
    , m_shapeInterface(shapeInterface)
    , m_shapeA(shapeA)
    , m_shapeB(shapeB)
    , m_numRetries(0)
    , m_supportA(supportA)
    , m_supportB(supportB)
    , m_simplex(simplex)
    , m_simplexSize(simplexSize)
{
    // Both forms are kept so that lengths can be tested squared, without a square root. The
    // transform is a copy, which lets a retry shift it without touching the caller's.
    m_tolerance.setAll(tolerance);
    m_toleranceSquared.setMul(m_tolerance, m_tolerance);
}

void zvcdConvexPenetrationUtil::getSupportingVertex(const zvVector4f& d, SupportVertex& out) const
{
    zvcdVertex a, b, bInA;
    m_shapeInterface->getSupportingVertices(m_shapeA, d, m_shapeB, &m_transform, a, b, bInA);
    out.m_pointA = a;
    // The w lanes hold no coordinate, so the lengths and dot products taken from m_position use
    // three components.
    out.m_position.setSub(a, bInA);
    out.m_pointB.setXYZ_W(bInA, b);
}

void zvcdConvexPenetrationUtil::searchBothDirections(const zvVector4f& d, const zvVector4f& r, SupportVertex& out,
                                                     zvSimdReal& distance) const
{
    SupportVertex plus, minus;
    const zvVector4f negD = negated(d);
    getSupportingVertex(d, plus);
    getSupportingVertex(negD, minus);
    // Distances are measured from r along the search direction and are true lengths only if d has
    // unit length. If r is itself a point of A - B, neither can be negative beyond rounding. With
    // 0.5 along d and 2 along -d, the second vertex is returned with distance 2.
    const zvSimdReal dPlus = sub(plus.m_position, r).dot<3>(d);
    const zvSimdReal dMinus = sub(minus.m_position, r).dot<3>(negD);
    if (dPlus.isGreater(dMinus))
    {
        out = plus;
        distance = dPlus;
    }
    else
    {
        out = minus;
        distance = dMinus;
    }
    distance.setMax(dPlus, dMinus);
}

void zvcdConvexPenetrationUtil::pushSimplexVertex(int currentSimplexSize, const SupportVertex& v)
{
    ZV_ASSERT(0x18BA4CD1, m_simplexSize == currentSimplexSize, "m_simplexSize == currentSimplexSize");
    // The clamp keeps the write within four entries even when the assertion is compiled out. All
    // three arrays are written at the same index, because later steps pair m_simplex[k] with its
    // support points by position.
    const int k = zvClamp(currentSimplexSize, 0, 3);
    m_simplex[k] = v.m_position;
    m_supportA[k] = v.m_pointA;
    m_supportB[k] = v.m_pointB;
    m_simplexSize = k + 1;
}

void zvcdConvexPenetrationUtil::writeTouching(zvcdGsk::GetClosestPointOutput& output, zvSimdReal distance, const zvVector4f& normal,
                                              const zvVector4f& point) const
{
    output.m_distance.setAll(distance);
    output.m_normalInA = normal;
    output.m_pointAinA = point;
}

void zvcdConvexPenetrationUtil::segmentPerpendicular(const zvVector4f& e, zvVector4f& p) const
{
    alignas(16) float c[4];
    e.store<4, ZV_IO_VECTOR_ALIGNED>(c);
    // Both candidates have a zero dot product with e; the test takes the one that keeps the larger
    // of |y| and |z|. For e = (0, 0, 2) the second form would be zero, while the first gives (-2,
    // 0, 0), normalised to (-1, 0, 0).
    if (c[0] * c[0] + c[1] * c[1] < c[0] * c[0] + c[2] * c[2])
        p.set(-c[2], 0.0f, c[0], 0.0f);
    else
        p.set(-c[1], c[0], 0.0f, 0.0f);
    p = normalized(p);
}

zvVector4f zvcdConvexPenetrationUtil::calcBarycentricOfOrigin(const zvVector4f& v0, const zvVector4f& v1, const zvVector4f& v2)
{
    const zvVector4f n = cross(sub(v1, v0), sub(v2, v0));
    // Each weight is the signed area, scaled by n, of the triangle formed by the projected origin
    // and the opposite edge, so a negative weight means the projection lies outside that edge. For
    // (-1,-1,1), (3,-1,1), (-1,1,1), n is (0,0,8), the products are 16, 16 and 32, and the weights
    // 0.25, 0.25 and 0.5. A zero sum gives all zeros.
    const zvSimdReal b0 = cross(v1, v2).dot<3>(n);
    const zvSimdReal b1 = cross(v2, v0).dot<3>(n);
    const zvSimdReal b2 = cross(v0, v1).dot<3>(n);
    const zvSimdReal inv = (b0 + b1 + b2).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>();
    zvVector4f r;
    r.set(b0 * inv, b1 * inv, b2 * inv, zvSimdReal_0);
    return r;
}

zvResult zvcdConvexPenetrationUtil::completeSimplex(zvcdGsk::GetClosestPointOutput& output, int& status)
{
    const zvSimdReal tol = m_tolerance.getX();
    const zvSimdReal tol2 = m_toleranceSquared.getX();
    if (m_simplexSize > 4 || m_simplexSize < 0)
    {
        ZV_ASSERT(0x3BBE77D2, false, "Invalid m_simplex, it is logically currupt, m_simplexSize must be less than 5!");
        status = RESULT_FAILED;
        return ZV_FAILURE;
    }
    // Size from which the simplex last grew, or -1 before any growth. Degenerate input may shrink
    // step by step, but once a vertex has been added, a simplex that is still degenerate ends the
    // search. Without this the loop could drop and re-add the same vertex for ever.
    int lowest = -1;
    zvVector4f* s = m_simplex;
    for (;;)
    {
        switch (m_simplexSize)
        {
            case 4:
            {
                const zvVector4f n = cross(sub(s[1], s[0]), sub(s[2], s[0]));
                const zvSimdReal h = sub(s[3], s[0]).dot<3>(n);
                // Here h is the height of s[3] over the base multiplied by |n|, so comparing
                // squares tests the height against the tolerance without dividing. With |n| = 2,
                // tolerance 0.01 and height 0.05, h * h is 0.01 against 0.0004, and the
                // tetrahedron is accepted.
                if ((h * h).isGreater(n.lengthSquared<3>() * tol2))
                    return ZV_SUCCESS;
                if (lowest >= 3)
                {
                    status = RESULT_FAILED;
                    return ZV_FAILURE;
                }
                m_simplexSize = 3;
                break;
            }
            case 3:
            {
                const zvVector4f n = cross(sub(s[1], s[0]), sub(s[2], s[0]));
                if (n.lengthSquared<3>().isGreaterZero())
                {
                    lowest = 3;
                    const zvVector4f un = normalized(n);
                    SupportVertex v;
                    zvSimdReal dist;
                    searchBothDirections(un, s[0], v, dist);
                    // If neither side of the triangle reaches the tolerance, A - B is flat along
                    // this normal and no tetrahedron can be built. That is reported as touching at
                    // distance 0. The failure result paired with RESULT_CONVERGED tells the caller
                    // that the output is already written.
                    if (dist.isGreaterEqual(tol))
                    {
                        pushSimplexVertex(3, v);
                        break;
                    }
                    const zvVector4f b = calcBarycentricOfOrigin(s[0], s[1], s[2]);
                    zvVector4f point;
                    // The weights found on the difference triangle carry over to A's support
                    // points, since each vertex is a difference of paired points.
                    point.setMul(m_supportA[0], b.getX());
                    point.addMul(m_supportA[1], b.getY());
                    point.addMul(m_supportA[2], b.getZ());
                    writeTouching(output, zvSimdReal_0, un, point);
                    status = RESULT_CONVERGED;
                    return ZV_FAILURE;
                }
                if (lowest >= 2)
                {
                    zvVector4f p;
                    segmentPerpendicular(sub(s[0], s[1]), p);
                    zvSimdReal sum;
                    zvVector4f a;
                    a.setAbs(s[0]);
                    sum = a.horizontalAdd<3>();
                    const zvSimdReal t = sum / (sum * zvSimdReal_2 + zvSimdReal_Eps);
                    zvVector4f point;
                    point.setInterpolate(m_supportA[0], m_supportA[1], t);
                    writeTouching(output, zvSimdReal_0, p, point);
                    status = RESULT_CONVERGED;
                    return ZV_FAILURE;
                }
                m_simplexSize = 2;
                break;
            }
            case 2:
            {
                const zvVector4f e = sub(s[0], s[1]);
                if (e.lengthSquared<3>().isGreater(tol2))
                {
                    zvVector4f p;
                    segmentPerpendicular(e, p);
                    // p and q span the plane perpendicular to the edge, so searching both ways
                    // along each tries four directions. The farther vertex gives the wider
                    // triangle.
                    const zvVector4f q = normalized(cross(e, p));
                    lowest = 2;
                    SupportVertex vp, vq;
                    zvSimdReal dp, dq;
                    searchBothDirections(p, s[0], vp, dp);
                    searchBothDirections(q, s[0], vq, dq);
                    pushSimplexVertex(2, dp.isGreater(dq) ? vp : vq);
                    break;
                }
                if (lowest >= 1)
                {
                    status = RESULT_FAILED;
                    return ZV_FAILURE;
                }
                m_simplexSize = 1;
                break;
            }
            case 1:
            {
                if (s[0].lengthSquared<3>().isGreater(tol2))
                {
                    lowest = 1;
                    SupportVertex v1, v2;
                    getSupportingVertex(s[0], v1);
                    getSupportingVertex(negated(s[0]), v2);
                    // The vertex farther from s[0] wins, because a short edge would fail the
                    // length test in case 2.
                    const bool first = sub(v1.m_position, s[0]).lengthSquared<3>().isGreaterEqual(sub(v2.m_position, s[0]).lengthSquared<3>());
                    pushSimplexVertex(1, first ? v1 : v2);
                    break;
                }
                if (lowest >= 0)
                {
                    status = RESULT_FAILED;
                    return ZV_FAILURE;
                }
                m_simplexSize = 0;
                break;
            }
            default:
            {
                // An empty simplex starts along the vector from B's origin to A's. If the origins
                // nearly coincide that vector gives no usable direction, so a fixed one replaces
                // it.
                zvVector4f d = negated(m_transform.getTranslation());
                if (d.lengthSquared<3>().isLessEqual(tol2))
                    d = zvVector4f::getConstant<ZV_QUADREAL_0100>();
                SupportVertex v;
                getSupportingVertex(d, v);
                pushSimplexVertex(0, v);
                const zvSimdReal len2 = s[0].lengthSquared<3>();
                // A first vertex this close to the origin already means contact, so its own length
                // is the distance.
                if (len2.isLessEqual(tol2))
                {
                    writeTouching(output, len2.sqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(), normalized(d), m_supportA[0]);
                    status = RESULT_CONVERGED;
                    return ZV_FAILURE;
                }
                lowest = 0;
                break;
            }
        }
    }
}

int zvcdConvexPenetrationUtil::expandHull(zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t, zvcdWingedEdge::Vertex* vertex)
{
    const zvVector4f& p = vertex->m_position;
    const zvSimdReal tol = m_tolerance.getX();
    // All three corners lie in the face plane, so the tests differ only by rounding; one below
    // tolerance is enough to stop. The hull has not been modified yet, so t is still valid for
    // computeResult.
    for (int i = 0; i < 3; ++i)
        if (sub(p, t->getVertex(i)).dot<3>(t->m_normal).isLess(tol))
            return RESULT_CONVERGED;

    // collectBoundary releases the triangles that p can see, including t, before it is known
    // whether the new fan fits. The copy and the old free count make it possible to undo that.
    const zvcdWingedEdge::Triangle saved = *t;
    const int freeBefore = hull.m_numFreeTriangles;
    int count = 0;
    zvcdWingedEdge::Edge* last = ZV_NULL;
    if (hull.collectBoundary(t, p, count, last) != zvcdWingedEdge::FLOOD_OK)
        return RESULT_FAILED;
    // The fan needs one triangle per boundary edge. When too few are available, the released
    // triangles are taken back off the free list and their planes recomputed, then t and the marks
    // are restored, so that computeResult can still read the hull.
    if (hull.getNumAvailableTriangles() < count)
    {
        while (hull.m_numFreeTriangles > freeBefore)
        {
            hull.m_freeTriangles[hull.m_numFreeTriangles - 1]->computePlane();
            hull.m_numFreeTriangles--;
        }
        *t = saved;
        hull.resetMarks();
        return RESULT_LIMIT;
    }
    if (hull.addVertexFan(count, last, vertex) != ZV_SUCCESS)
        return RESULT_FAILED;
    // Zero is not in the Result enum; it means the hull grew and the caller should go on.
    return 0;
}

void zvcdConvexPenetrationUtil::computeResult(zvcdWingedEdge& hull, zvcdWingedEdge::Triangle* t, zvcdGsk::GetClosestPointOutput& output)
{
    zvVector4f b = calcBarycentricOfOrigin(t->getVertex(0), t->getVertex(1), t->getVertex(2));
    if (b.lessZero().anyIsSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        // The origin projects outside the nearest face: take the face that holds it best.
        zvReal bestScore = -s_realMax;
        zvcdWingedEdge::Triangle* best = t;
        for (int i = 0; i < hull.m_numTriangles; ++i)
        {
            zvcdWingedEdge::Triangle& tri = hull.m_triangles[i];
            // Starting at 0 means a face that contains the projected origin gets no bonus for it,
            // while one that misses is charged its worst edge distance. A face at distance 0.3
            // missed by 0.1 scores -0.4 and loses to one at 0.35 that contains the projection,
            // scoring -0.35.
            zvReal m = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const zvVector4f& vk = tri.getVertex(k);
                const zvVector4f edgeOut = cross(sub(tri.getVertex((k + 1) % 3), vk), tri.m_normal);
                zvVector4f unit;
                unit.setMul(edgeOut, edgeOut.lengthSquared<3>().sqrtInverse<ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>());
                m = zvMin2(m, vk.dot<3>(unit).getReal());
            }
            const zvReal score = m - tri.m_distance;
            if (score > bestScore)
            {
                bestScore = score;
                best = &tri;
            }
        }
        t = best;
        b = calcBarycentricOfOrigin(t->getVertex(0), t->getVertex(1), t->getVertex(2));
    }
    const zvcdWingedEdge::Vertex* v0 = t->m_edges[0].m_vertex;
    const zvcdWingedEdge::Vertex* v1 = t->m_edges[1].m_vertex;
    const zvcdWingedEdge::Vertex* v2 = t->m_edges[2].m_vertex;
    zvVector4f point;
    point.setMul(v0->m_pointA, b.getX());
    point.addMul(v1->m_pointA, b.getY());
    point.addMul(v2->m_pointA, b.getZ());
    output.m_pointAinA = point;
    // The face normal points out of A - B, and the output uses the opposite direction. Distance is
    // negated too, so penetration is reported as a negative number.
    output.m_normalInA = negated(t->m_normal);
    output.m_distance.setAll(-t->m_distance);
    // The support points of the chosen face are handed back to the caller through its arrays.
    m_supportA[0] = v0->m_pointA;
    m_supportA[1] = v1->m_pointA;
    m_supportA[2] = v2->m_pointA;
    m_supportB[0] = v0->m_pointB;
    m_supportB[1] = v1->m_pointB;
    m_supportB[2] = v2->m_pointB;
    m_simplexSize = 3;
}

int zvcdConvexPenetrationUtil::calcPenetrationDepth(zvcdGsk::GetClosestPointOutput& output)
{
    zvcdWingedEdge hull;
    // One pass per attempt. A pass that fails anywhere falls through to the retry code below, and
    // the next one sets the hull up again from the simplex.
    for (;;)
    {
        int status = RESULT_FAILED;
        if (completeSimplex(output, status) == ZV_SUCCESS)
        {
            hull.initFromSimplex(m_simplex, m_supportA, m_supportB);
            for (;;)
            {
                zvcdWingedEdge::Triangle* t = hull.findClosestTriangle();
                zvcdWingedEdge::Vertex* v = hull.allocateVertex();
                // With no vertex left the nearest face so far is the answer, and RESULT_LIMIT
                // marks it as not converged.
                if (v == ZV_NULL)
                {
                    computeResult(hull, t, output);
                    return RESULT_LIMIT;
                }
                SupportVertex sv;
                getSupportingVertex(t->m_normal, sv);
                v->m_position = sv.m_position;
                v->m_pointA = sv.m_pointA;
                v->m_pointB = sv.m_pointB;
                const int r = expandHull(hull, t, v);
                if (r == RESULT_CONVERGED || r == RESULT_LIMIT)
                {
                    computeResult(hull, t, output);
                    return r;
                }
                // Leaves only the expansion loop and goes on to the retry code.
                if (r == RESULT_FAILED)
                    break;
                if (!hull.canAddVertex())
                {
                    computeResult(hull, t, output);
                    return RESULT_LIMIT;
                }
            }
        }
        else if (status == RESULT_CONVERGED)
        {
            return RESULT_CONVERGED;
        }

        // The counter is a member and is not reset here, so the attempts are counted over the
        // object's lifetime. The first retry keeps only the first simplex vertex; later ones start
        // empty with a shifted transform.
        m_numRetries += 1;
        if (m_numRetries == 1)
        {
            m_simplexSize = 1;
        }
        else if (m_numRetries >= MAX_ATTEMPTS)
        {
            return RESULT_FAILED;
        }
        else
        {
            m_simplexSize = 0;
            const zvReal lo = -1e-4f, hi = 1e-4f;
            const zvReal offset = (retryRandom(m_numRetries) + lo) * (hi - lo);
            zvVector4f o;
            o.set(offset, offset, offset, 0.0f);
            // The shift is added to the stored transform and never taken back, so shifts from
            // successive retries accumulate.
            m_transform.getTranslation().add(o);
        }
    }
}

void zvcdConvexPenetrationUtil::backupPenetration(zvcdGsk::GetClosestPointOutput& output)
{
    zvVector4f best;
    best.setZero();
    zvSimdReal bestScore = zvSimdReal_MinusMax;
    zvVector4f bestA, bestB;
    bestA.setZero();
    bestB.setZero();
    zvSimdReal spread = zvSimdReal_1;
    zvVector4f dirs[4];
    dirs[0] = zvVector4f::getConstant<ZV_QUADREAL_1000>();
    dirs[1] = zvVector4f::getConstant<ZV_QUADREAL_0100>();
    dirs[2] = zvVector4f::getConstant<ZV_QUADREAL_0010>();
    const zvReal invSqrt3 = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(3.0f)));
    // The three axes and this opposite diagonal surround the origin, so the first round looks to
    // all sides with only four queries.
    dirs[3].set(-invSqrt3, -invSqrt3, -invSqrt3, 0.0f);
    for (int k = 0;; ++k)
    {
        for (int i = 0; i < 4; ++i)
        {
            zvcdVertex a, b, bInA;
            m_shapeInterface->getSupportingVertices(m_shapeA, negated(dirs[i]), m_shapeB, &m_transform, a, b, bInA);
            // a is A's support point against the direction, so g is the smallest extent of A - B
            // along it and is negative when the shapes overlap. The greatest g is the shallowest
            // overlap: -0.1 beats -0.4.
            const zvSimdReal g = sub(a, bInA).dot<3>(dirs[i]);
            if (g.isGreater(bestScore))
            {
                best = dirs[i];
                bestScore = g;
                bestA = a;
                // B's position in A's space with B's id, like every other entry of the B array.
                bestB.setXYZ_W(bInA, b);
            }
        }
        // The check follows the sampling, so there are 21 rounds of four queries and no directions
        // are built that would go unused.
        if (k == 20)
            break;
        zvVector4f p;
        segmentPerpendicular(best, p);
        const zvVector4f q = cross(best, p);
        zvVector4f d0;
        d0.setAddMul(best, p, spread);
        // p and q are unit vectors perpendicular to best, so all four new directions have the same
        // length and share one factor. In the first round spread is 1, a tilt of 45 degrees, and
        // the factor is about 0.707.
        const zvSimdReal inv = d0.lengthSquared<3>().sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
        dirs[0] = d0;
        dirs[1].setSubMul(best, p, spread);
        dirs[2].setAddMul(best, q, spread);
        dirs[3].setSubMul(best, q, spread);
        for (int i = 0; i < 4; ++i)
            dirs[i].mul(inv);
        // Halving narrows the search around the best direction, which is replaced only by a
        // strictly better one.
        spread = spread * zvSimdReal_Half;
    }
    output.m_normalInA.setXYZ_W(best, bestScore);
    output.m_distance.setAll(bestScore);
    output.m_pointAinA = bestA;
    m_supportA[0] = bestA;
    m_supportB[0] = bestB;
}
