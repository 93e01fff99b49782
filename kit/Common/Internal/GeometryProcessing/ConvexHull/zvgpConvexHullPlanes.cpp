#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <cmath>
#include <emmintrin.h>

namespace
{
    constexpr zvReal EPSILON = 1.1920929e-7f;
    // Corners are kept when this close outside a plane: the rounding to float loses a few bits.
    constexpr zvReal CORNER_TOLERANCE = 1e-5f;

    /// Appends v; false, with the array unchanged, when its growth is refused.
    template <typename T> bool append(zvArray<T>& a, const T& v)
    {
        if (a.reserve(a.getSize() + 1) != ZV_SUCCESS)
        {
            return false;
        }
        a.pushBack(v);
        return true;
    }

    /// Sizes the array; false when its block is refused.
    template <typename T> bool resize(zvArray<T>& a, int n)
    {
        a.setSize(n);
        return a.getSize() == n;
    }

    /// The correctly rounded root, as std::sqrt gives it, always inline: where the compiler
    /// cannot rule out a negative argument it calls the library for every root.
    ZV_FORCE_INLINE double squareRoot(double x)
    {
        return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
    }

    /// A plane or a corner in double precision.
    struct Exact
    {
        explicit Exact(const zvVector4f& v)
            : m_x(v.getComponent<0>()), m_y(v.getComponent<1>()), m_z(v.getComponent<2>()), m_w(v.getComponent<3>())
        {
        }
        Exact(double x, double y, double z, double w) : m_x(x), m_y(y), m_z(z), m_w(w) {}
        Exact cross(const Exact& b) const
        {
            return Exact(m_y * b.m_z - m_z * b.m_y, m_z * b.m_x - m_x * b.m_z, m_x * b.m_y - m_y * b.m_x, 0.0);
        }
        double dot(const Exact& b) const { return m_x * b.m_x + m_y * b.m_y + m_z * b.m_z; }
        double distance(const Exact& p) const { return dot(p) + m_w; }
        zvVector4f toVector() const { return zvVector4f(zvReal(m_x), zvReal(m_y), zvReal(m_z), 0.0f); }

        double m_x, m_y, m_z, m_w;
    };

    /// x = -(w_a (n_b x n_c) + w_b (n_c x n_a) + w_c (n_a x n_b)) / det, the point on all three planes,
    /// given bc = n_b x n_c, which the determinant det = n_a . bc has already taken.
    /// Solved in double: for nearly coincident planes the float solve can miss its own planes by
    /// far more than the tolerance of the inside test.
    Exact solveCorner(const Exact& a, const Exact& b, const Exact& c, const Exact& bc, double det)
    {
        const Exact ca = c.cross(a), ab = a.cross(b);
        const double s = -1.0 / det;
        return Exact(s * (a.m_w * bc.m_x + b.m_w * ca.m_x + c.m_w * ab.m_x),
                     s * (a.m_w * bc.m_y + b.m_w * ca.m_y + c.m_w * ab.m_y),
                     s * (a.m_w * bc.m_z + b.m_w * ca.m_z + c.m_w * ab.m_z), 0.0);
    }

    /// The corner of three planes, false when their normals are too close to dependent.
    bool intersectThreePlanes(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Exact& cornerOut)
    {
        const Exact ea(a), eb(b), ec(c);
        const Exact bc = eb.cross(ec);
        const double det = ea.dot(bc);
        if (!(std::fabs(det) > double(EPSILON) * EPSILON * EPSILON))
        {
            return false;
        }
        cornerOut = solveCorner(ea, eb, ec, bc, det);
        return true;
    }

    /// True when the point is within tolerance inside every plane, its own three included.
    bool insideAll(const zvVector4f* planes, int numPlanes, const Exact& p, zvReal tolerance)
    {
        for (int q = 0; q < numPlanes; q++)
        {
            if (Exact(planes[q]).distance(p) > tolerance)
            {
                return false;
            }
        }
        return true;
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        // w cleared by a mask: a lane written through memory stalls the load that follows.
        zvVector4f c;
        c.setCross(a, b);
        c.zeroComponent3();
        return c;
    }

    /// The line of two planes through the sphere centres must cross both spheres over a common stretch.
    bool planesIntersectWithinSpheres(const zvVector4f& planeA, const zvVector4f& sphereA, const zvVector4f& planeB,
                                      const zvVector4f& sphereB)
    {
        const zvReal c = planeA.dot<3>(planeB).getReal();
        const zvReal s2 = 1.0f - c * c;
        if (!(s2 > 0.0f))
        {
            return false;
        }
        const zvReal sA = planeA.dot<3>(sphereA).getReal();
        const zvReal sB = planeB.dot<3>(sphereB).getReal();
        zvVector4f p0;
        p0.setMul(planeA, zvSimdReal((sA - c * sB) / s2));
        p0.setAddMul(p0, planeB, zvSimdReal((sB - c * sA) / s2));
        p0.zeroComponent3();
        zvVector4f u = cross3(planeB, planeA);
        u.mul(zvSimdReal(1.0f / std::sqrt(s2)));
        zvSimdReal lo[2], hi[2];
        const zvVector4f* spheres[2] = {&sphereA, &sphereB};
        for (int s = 0; s < 2; s++)
        {
            if (!zvgpConvexHull::intersectLineSphere(*spheres[s], p0, u, lo[s], hi[s]))
            {
                return false;
            }
        }
        return !(lo[0].getReal() > hi[1].getReal() || lo[1].getReal() > hi[0].getReal());
    }

    /// The corner of a triple whose line ij crosses plane k clearly enough.
    bool boundedTripleCorner(const zvVector4f* planes, int i, int j, int k, const zvVector4f& lineIJ, Exact& cornerOut)
    {
        const zvReal d = lineIJ.dot<3>(planes[k]).getReal();
        if (!(std::fabs(d) > EPSILON))
        {
            return false;
        }
        // The float lines only decide which triples meet; the corner is solved as for unbounded planes.
        const Exact a(planes[i]), b(planes[j]), c(planes[k]);
        const Exact bc = b.cross(c);
        cornerOut = solveCorner(a, b, c, bc, a.dot(bc));
        return true;
    }

    // Corner search through the clipped region. Every corner the triple loop keeps lies on
    // three planes and within CORNER_TOLERANCE of the region behind all planes, so its planes
    // all pass close to one vertex of that region. The region is built by clipping a large box
    // by each plane, a vertex always on exactly three planes (a corner where more meet becomes
    // coincident vertices), so a cut is a walk over the removed vertices and never depends on
    // geometry being consistent. The triples of the planes near each vertex are then tested
    // exactly as the triple loop tests them, in its order. Inputs the search cannot vouch for
    // (an unbounded or empty region, one not convex at some vertex or reaching beyond a plane,
    // crowded vertices) go to the triple loop.

    struct ClipVertex
    {
        double m_p[3];
        int m_plane[3]; ///< Planes the vertex lies on.
        int m_next[3];  ///< m_next[e] is the neighbour along the edge that leaves m_plane[e].
        int m_cut[3];   ///< During a cut: the vertex made on edge e.
    };

    /// The arrays are indexed through begin(): the indices are the region's own links and slots,
    /// and the checked operator[] cost a comparison and a branch on every access of the cuts.
    class PlaneRegion
    {
    public:
        PlaneRegion(const zvVector4f* planes, int numPlanes) : m_numPlanes(numPlanes)
        {
            m_refused = m_planes.reserve(numPlanes + 6) != ZV_SUCCESS;
            for (int i = 0; i < numPlanes && !m_refused; i++)
            {
                m_planes.pushBack(Exact(planes[i]));
            }
        }
        ~PlaneRegion()
        {
            m_planes.clearAndDeallocate();
            m_vertices.clearAndDeallocate();
            m_free.clearAndDeallocate();
            m_stamp.clearAndDeallocate();
            m_removed.clearAndDeallocate();
            m_made.clearAndDeallocate();
            m_madeVertex.clearAndDeallocate();
            m_stack.clearAndDeallocate();
            m_faceStamp.clearAndDeallocate();
            m_faceVertices.clearAndDeallocate();
        }

        /// Clips a box of half size extent by the planes in the given order; false when the
        /// region comes out empty, a cut finds its links broken or the heap refuses the region.
        bool build(const int* order, double extent)
        {
            if (m_refused)
            {
                return false;
            }
            for (int a = 0; a < 3; a++)
            {
                for (int s = 0; s < 2; s++)
                {
                    double n[3] = {0.0, 0.0, 0.0};
                    n[a] = s ? -1.0 : 1.0;
                    if (!append(m_planes, Exact(n[0], n[1], n[2], -extent)))
                    {
                        m_refused = true;
                        return false;
                    }
                }
            }
            // Corner c has x, y, z on the + side when bits 0, 1, 2 are set.
            const int box = m_numPlanes;
            for (int c = 0; c < 8; c++)
            {
                ClipVertex v;
                for (int a = 0; a < 3; a++)
                {
                    const int bit = (c >> a) & 1;
                    v.m_p[a] = bit ? extent : -extent;
                    v.m_plane[a] = box + 2 * a + (bit ? 0 : 1);
                    v.m_next[a] = c ^ (1 << a);
                    v.m_cut[a] = -1;
                }
                if (!append(m_vertices, v) || !append(m_stamp, 0))
                {
                    m_refused = true;
                    return false;
                }
            }
            m_numAlive = 8;
            m_start = 0;
            for (int i = 0; i < m_numPlanes; i++)
            {
                if (!cut(order[i]))
                {
                    return false;
                }
            }
            return true;
        }

        /// The vertex of the largest distance to plane q, climbing from the start vertex. Ties
        /// within rounding are explored too: vertices where more than three planes meet are
        /// coincident vertices whose distances differ only by rounding.
        int climb(int q, int start)
        {
            // Steps to a strictly higher neighbour first; only where none is the plateau searched.
            int top = start;
            double best = distance(q, start);
            // Whether a neighbour of the top lies within rounding of it: without one the plateau
            // search would enter nothing, and is skipped.
            bool level = false;
            for (int from = -1; from != top;)
            {
                from = top;
                level = false;
                for (int e = 0; e < 3; e++)
                {
                    const int w = m_vertices.begin()[from].m_next[e];
                    const double d = distance(q, w);
                    if (d > best)
                    {
                        best = d;
                        top = w;
                    }
                    else if (d >= best - rounding(q, w))
                    {
                        level = true;
                    }
                }
            }
            if (!level)
            {
                return top;
            }
            auto step = [this, q, &top, &best](int w)
            {
                const double d = distance(q, w);
                if (d > best)
                {
                    best = d;
                    top = w;
                    return RESTART;
                }
                return d >= best - rounding(q, w) ? ENTER : SKIP;
            };
            flood(top, step, ZV_NULL);
            return top;
        }

        /// Appends the vertices connected to start whose distance to plane q is above limit.
        void gather(int q, int start, double limit, zvArray<int>& out)
        {
            flood(
                start, [this, q, limit](int w) { return m_planes.begin()[q].distance(point(w)) > limit ? ENTER : SKIP; }, &out);
        }

        /// True when every vertex lies on its planes and every edge leaves its vertex into the
        /// inside of the plane it leaves, within tolerance: a surface convex at every vertex is
        /// convex, so each climb finds the top and each set of vertices above a plane is
        /// connected. A corner of nearly dependent planes solved badly fails it.
        bool isLocallyConvex(double tolerance) const
        {
            for (int v = 0; v < m_vertices.getSize(); v++)
            {
                if (!isAlive(v))
                {
                    continue;
                }
                const ClipVertex& cv = m_vertices.begin()[v];
                for (int e = 0; e < 3; e++)
                {
                    const Exact& p = m_planes.begin()[cv.m_plane[e]];
                    if (!(std::fabs(p.distance(point(v))) <= tolerance) || p.distance(point(cv.m_next[e])) > tolerance)
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        bool isAlive(int v) const { return m_vertices.begin()[v].m_plane[0] >= 0; }
        /// True once the heap refused the region some storage: its vertices then prove nothing.
        bool isRefused() const { return m_refused; }
        int getNumSlots() const { return m_vertices.getSize(); }
        int getStart() const { return m_start; }
        const ClipVertex& getVertex(int v) const { return m_vertices.begin()[v]; }
        const Exact& getPlane(int q) const { return m_planes.begin()[q]; }
        Exact point(int v) const
        {
            const double* p = m_vertices.begin()[v].m_p;
            return Exact(p[0], p[1], p[2], 0.0);
        }

    private:
        int nextStamp()
        {
            if (++m_clock == 0x7fffffff)
            {
                for (int& s : m_stamp)
                {
                    s = 0;
                }
                m_clock = 1;
            }
            return m_clock;
        }

        enum Step
        {
            SKIP,
            ENTER,
            RESTART ///< Enter and forget the vertices waiting: a climb found a higher one.
        };

        /// Visits start and the vertices connected to it through vertices step enters, each once,
        /// appending them to out when given; returns the stamp that marks them.
        template <typename StepFunction> int flood(int start, StepFunction step, zvArray<int>* out)
        {
            const int stamp = nextStamp();
            m_stack.clear();
            // Each vertex enters once, so with room for all the pushes below cannot be refused.
            const int n = m_vertices.getSize();
            if (m_stack.reserve(n) != ZV_SUCCESS || (out && out->reserve(out->getSize() + n) != ZV_SUCCESS))
            {
                m_refused = true;
                return stamp;
            }
            m_stack.pushBackUnchecked(start);
            m_stamp.begin()[start] = stamp;
            while (!m_stack.isEmpty())
            {
                const int u = m_stack.back();
                m_stack.popBack();
                if (out)
                {
                    out->pushBackUnchecked(u);
                }
                for (int e = 0; e < 3; e++)
                {
                    const int w = m_vertices.begin()[u].m_next[e];
                    if (m_stamp.begin()[w] == stamp)
                    {
                        continue;
                    }
                    const Step s = step(w);
                    if (s == RESTART)
                    {
                        m_stack.clear();
                    }
                    if (s != SKIP)
                    {
                        m_stamp.begin()[w] = stamp;
                        m_stack.pushBackUnchecked(w);
                    }
                }
            }
            return stamp;
        }

        double distance(int q, int v) { return m_planes.begin()[q].distance(point(v)); }

        /// A bound on the rounding of a vertex's distance to a plane, generous by some orders.
        double rounding(int q, int v) const
        {
            const double* p = m_vertices.begin()[v].m_p;
            return 1e-12 * (std::fabs(m_planes.begin()[q].m_w) + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
        }

        static int slotOf(const ClipVertex& v, int plane)
        {
            return v.m_plane[0] == plane ? 0 : (v.m_plane[1] == plane ? 1 : 2);
        }

        bool cut(int q)
        {
            // Vertices within rounding of the plane go too: a corner where more planes meet then
            // stays one connected cluster of coincident vertices whatever the rounding.
            const int top = climb(q, m_start);
            if (m_refused)
            {
                return false;
            }
            if (!(distance(q, top) > 0.0))
            {
                return true;
            }
            m_removed.clear();
            const int stamp = flood(
                top,
                [this, q](int w)
                {
                    const double d = distance(q, w);
                    return d > 0.0 || d > -rounding(q, w) ? ENTER : SKIP;
                },
                &m_removed);
            if (m_refused || m_removed.getSize() >= m_numAlive)
            {
                return false;
            }
            // One new vertex on every edge from a removed to a kept vertex, at most three a removed one.
            m_made.clear();
            m_madeVertex.clear();
            const int most = 3 * m_removed.getSize();
            if (m_made.reserve(most) != ZV_SUCCESS || m_madeVertex.reserve(most) != ZV_SUCCESS ||
                m_vertices.reserve(m_vertices.getSize() + most) != ZV_SUCCESS ||
                m_stamp.reserve(m_vertices.getSize() + most) != ZV_SUCCESS)
            {
                m_refused = true;
                return false;
            }
            for (const int u : m_removed)
            {
                for (int e = 0; e < 3; e++)
                {
                    const ClipVertex& uv = m_vertices.begin()[u];
                    const int w = uv.m_next[e];
                    if (m_stamp.begin()[w] == stamp)
                    {
                        m_vertices.begin()[u].m_cut[e] = -1;
                        continue;
                    }
                    ClipVertex x;
                    x.m_plane[0] = uv.m_plane[(e + 1) % 3];
                    x.m_plane[1] = uv.m_plane[(e + 2) % 3];
                    x.m_plane[2] = q;
                    x.m_next[0] = x.m_next[1] = -1;
                    x.m_next[2] = w;
                    x.m_cut[0] = x.m_cut[1] = x.m_cut[2] = -1;
                    place(x, u, w);
                    const int xi = allocate(x);
                    m_made.pushBackUnchecked(u);
                    m_madeVertex.pushBackUnchecked(xi);
                    m_vertices.begin()[u].m_cut[e] = xi;
                    ClipVertex& wv = m_vertices.begin()[w];
                    for (int f = 0; f < 3; f++)
                    {
                        if (wv.m_next[f] == u && wv.m_plane[f] != x.m_plane[0] && wv.m_plane[f] != x.m_plane[1])
                        {
                            wv.m_next[f] = xi;
                        }
                    }
                }
            }
            // Around the new face: from each new vertex, along each of its two old faces over
            // the removed vertices to the next cut edge of that face.
            for (int m = pairAcrossFaces() ? m_made.getSize() : 0; m < m_made.getSize(); m++)
            {
                const int u = m_made.begin()[m];
                const int xi = m_madeVertex.begin()[m];
                const int a = m_vertices.begin()[xi].m_plane[0], b = m_vertices.begin()[xi].m_plane[1];
                m_vertices.begin()[xi].m_next[1] = walkFace(u, a, b, stamp);
                m_vertices.begin()[xi].m_next[0] = walkFace(u, b, a, stamp);
                if (m_vertices.begin()[xi].m_next[0] < 0 || m_vertices.begin()[xi].m_next[1] < 0)
                {
                    return false;
                }
            }
            // Room for the freed slots first: a refusal then leaves no vertex half freed.
            if (m_free.reserve(m_free.getSize() + m_removed.getSize()) != ZV_SUCCESS)
            {
                m_refused = true;
                return false;
            }
            for (const int u : m_removed)
            {
                m_vertices.begin()[u].m_plane[0] = -1;
                m_free.pushBackUnchecked(u);
            }
            m_numAlive += m_made.getSize() - m_removed.getSize();
            m_start = m_madeVertex.begin()[0];
            return true;
        }

        /// Links each new vertex of a cut to the other new vertex on each of its two old faces,
        /// when every old face the cut crosses holds exactly two: the removed vertices of such a
        /// face form one stretch, and the walk along it would end at the other one. False, with
        /// the walks left to do, when a face holds one or more than two.
        bool pairAcrossFaces()
        {
            if (m_faceStamp.getSize() != m_planes.getSize())
            {
                m_faceStamp.setSize(m_planes.getSize());
                m_faceVertices.setSize(2 * m_planes.getSize());
                if (m_faceStamp.getSize() != m_planes.getSize() || m_faceVertices.getSize() != 2 * m_planes.getSize())
                {
                    // Refused: the walks need no scratch, and the next cut asks again.
                    m_faceStamp.clearAndDeallocate();
                    m_faceVertices.clearAndDeallocate();
                    return false;
                }
                m_faceClock = 0x7ffffffe; // the stamps are cleared just below
            }
            if (++m_faceClock == 0x7fffffff)
            {
                for (int& s : m_faceStamp)
                {
                    s = 0;
                }
                m_faceClock = 1;
            }
            for (const int xi : m_madeVertex)
            {
                for (int k = 0; k < 2; k++)
                {
                    const int f = m_vertices.begin()[xi].m_plane[k];
                    if (m_faceStamp.begin()[f] != m_faceClock)
                    {
                        m_faceStamp.begin()[f] = m_faceClock;
                        m_faceVertices.begin()[2 * f] = xi;
                        m_faceVertices.begin()[2 * f + 1] = -1;
                    }
                    else if (m_faceVertices.begin()[2 * f + 1] < 0)
                    {
                        m_faceVertices.begin()[2 * f + 1] = xi;
                    }
                    else
                    {
                        return false;
                    }
                }
            }
            for (const int xi : m_madeVertex)
            {
                for (int k = 0; k < 2; k++)
                {
                    const int f = m_vertices.begin()[xi].m_plane[k];
                    const int other = m_faceVertices.begin()[2 * f] == xi ? m_faceVertices.begin()[2 * f + 1] : m_faceVertices.begin()[2 * f];
                    if (other < 0)
                    {
                        return false;
                    }
                    // The edge along face f leaves the vertex's other old face.
                    m_vertices.begin()[xi].m_next[1 - k] = other;
                }
            }
            return true;
        }

        /// From removed vertex u, entered over the edge on faces face and other, along face to
        /// the first edge that reaches a kept vertex; returns the new vertex on that edge.
        int walkFace(int u, int face, int other, int stamp)
        {
            // A face's removed stretch holds no removed vertex twice; a longer walk means the
            // links are broken, and the cut fails instead of circling.
            for (int step = 0; step <= m_removed.getSize(); step++)
            {
                const ClipVertex& uv = m_vertices.begin()[u];
                const int e = slotOf(uv, other);
                const int w = uv.m_next[e];
                if (m_stamp.begin()[w] != stamp)
                {
                    return uv.m_cut[e];
                }
                // The edge just taken leaves other and stays on face and the vertex's third plane.
                other = uv.m_plane[3 - e - slotOf(uv, face)];
                u = w;
            }
            return -1;
        }

        void place(ClipVertex& x, int u, int w) const
        {
            const Exact& a = m_planes.begin()[x.m_plane[0]];
            const Exact& b = m_planes.begin()[x.m_plane[1]];
            const Exact& c = m_planes.begin()[x.m_plane[2]];
            const Exact bc = b.cross(c);
            const double det = a.dot(bc);
            if (det != 0.0)
            {
                const Exact p = solveCorner(a, b, c, bc, det);
                x.m_p[0] = p.m_x;
                x.m_p[1] = p.m_y;
                x.m_p[2] = p.m_z;
            }
            else
            {
                for (int k = 0; k < 3; k++)
                {
                    x.m_p[k] = 0.5 * (m_vertices.begin()[u].m_p[k] + m_vertices.begin()[w].m_p[k]);
                }
            }
        }

        /// The slot of a new vertex; the cut reserves the room beforehand.
        int allocate(const ClipVertex& x)
        {
            if (!m_free.isEmpty())
            {
                const int v = m_free.back();
                m_free.popBack();
                m_vertices.begin()[v] = x;
                return v;
            }
            m_vertices.pushBackUnchecked(x);
            m_stamp.pushBackUnchecked(0);
            return m_vertices.getSize() - 1;
        }

        int m_numPlanes;
        bool m_refused = false;
        int m_numAlive = 0;
        int m_start = 0;
        int m_clock = 0;
        zvArray<Exact> m_planes;
        zvArray<ClipVertex> m_vertices;
        zvArray<int> m_free;
        zvArray<int> m_stamp;
        zvArray<int> m_removed;
        zvArray<int> m_made;       ///< The removed vertex of each cut edge,
        zvArray<int> m_madeVertex; ///< and the vertex made on it.
        zvArray<int> m_stack;
        // Per plane during a cut: its stamp and the new vertices on it.
        int m_faceClock = 0;
        zvArray<int> m_faceStamp;
        zvArray<int> m_faceVertices;
    };

    /// Spreads the low 10 bits of v to the even bits.
    zvUint32 spreadBits(zvUint32 v)
    {
        v &= 0x3ff;
        v = (v | (v << 8)) & 0x00ff00ff;
        v = (v | (v << 4)) & 0x0f0f0f0f;
        v = (v | (v << 2)) & 0x33333333;
        return (v | (v << 1)) & 0x55555555;
    }

    /// Bits of a direction key: the face in three bits above two interleaved 10-bit coordinates.
    constexpr int DIRECTION_KEY_BITS = 23;

    /// A key that keeps planes of close normals close: the cube face the normal points through,
    /// then the Morton code of its position on that face.
    zvUint32 directionKey(const Exact& p)
    {
        const double n[3] = {p.m_x, p.m_y, p.m_z};
        int axis = 0;
        for (int a = 1; a < 3; a++)
        {
            if (std::fabs(n[a]) > std::fabs(n[axis]))
            {
                axis = a;
            }
        }
        const double m = std::fabs(n[axis]);
        if (!(m > 0.0))
        {
            return 0;
        }
        auto grid = [m](double c) { return zvUint32(zvMin2(1023.0, zvMax2(0.0, (c / m + 1.0) * 511.5))); };
        const zvUint32 face = zvUint32(2 * axis + (n[axis] < 0.0 ? 1 : 0));
        return (face << 20) | spreadBits(grid(n[(axis + 1) % 3])) | (spreadBits(grid(n[(axis + 2) % 3])) << 1);
    }

    struct Triple
    {
        zvUint64 m_key; ///< i, j, k in 21 bits each, i highest: the triple loop's order.
        int m_vertex;   ///< A vertex all three planes pass near.
    };

    /// Appends, in the triple loop's order, the corners of the triples that tripleCorner accepts
    /// (it solves the corner) and that lie within CORNER_TOLERANCE of every plane; false, with
    /// nothing appended, when the region search cannot vouch for finding all of them, or when
    /// there are fewer than minPlanes planes, below which the triple loop costs less.
    template <typename TripleCorner>
    bool collectCornersNearRegion(const zvVector4f* planes, int numPlanes, int minPlanes, TripleCorner tripleCorner,
                                  zvArray<zvVector4f>& cornersOut)
    {
        // The triples per vertex stay small: a vertex near more planes means a crowded input.
        constexpr int MAX_NEAR_PLANES = 24;
        // cos 0.05: a kept corner within 1e-5 of every plane lies on an edge's line at most
        // about near / 2 from its vertex unless two of its planes meet at a smaller angle.
        constexpr double NEAR_PARALLEL_COSINE = 0.99875026;
        if (numPlanes < minPlanes || numPlanes >= (1 << 21))
        {
            return false;
        }
        double maxOffset = 0.0;
        // Direction keys above the plane indices: the keys are distinct, so every sort gives one order.
        int indexBits = 1;
        while ((1 << indexBits) < numPlanes)
        {
            indexBits++;
        }
        zvArray<zvUint64> order;
        if (order.reserveExactly(numPlanes) != ZV_SUCCESS)
        {
            return false;
        }
        for (int i = 0; i < numPlanes; i++)
        {
            const Exact p(planes[i]);
            if (!std::isfinite(p.m_x) || !std::isfinite(p.m_y) || !std::isfinite(p.m_z) || !std::isfinite(p.m_w))
            {
                order.clearAndDeallocate();
                return false;
            }
            maxOffset = zvMax2(maxOffset, std::fabs(p.m_w));
            order.pushBack((zvUint64(directionKey(p)) << indexBits) | zvUint64(i));
        }
        if (numPlanes < zvgpConvexHullInternals::MIN_RADIX_SORT ||
            !zvgpConvexHullInternals::radixSort(order, DIRECTION_KEY_BITS + indexBits, [](zvUint64 k) { return k; }))
        {
            zvAlgorithm::quickSort(order.begin(), 0, numPlanes - 1, [](zvUint64 a, zvUint64 b) { return a < b; });
        }
        zvArray<int> sequence;
        if (!resize(sequence, numPlanes))
        {
            order.clearAndDeallocate();
            return false;
        }
        for (int i = 0; i < numPlanes; i++)
        {
            sequence[i] = int(order[i] & ((zvUint64(1) << indexBits) - 1));
        }
        order.clearAndDeallocate();

        const int numCornersIn = cornersOut.getSize();
        PlaneRegion region(planes, numPlanes);
        zvArray<int> onPlane;     // a vertex on each plane of the region's faces
        zvArray<int> vertexPlane; // vertex, plane pairs
        zvArray<int> gathered;
        zvArray<int> offsets;
        zvArray<int> nearPlanes;
        zvArray<Triple> triples;
        auto finish = [&](bool ok)
        {
            sequence.clearAndDeallocate();
            onPlane.clearAndDeallocate();
            vertexPlane.clearAndDeallocate();
            gathered.clearAndDeallocate();
            offsets.clearAndDeallocate();
            nearPlanes.clearAndDeallocate();
            triples.clearAndDeallocate();
            return ok;
        };
        if (!region.build(sequence.begin(), 1e6 * (1.0 + maxOffset)) || !resize(onPlane, numPlanes))
        {
            return finish(false);
        }
        int numAlive = 0;
        double scale = 0.0;
        for (int& v : onPlane)
        {
            v = -1;
        }
        for (int v = 0; v < region.getNumSlots(); v++)
        {
            if (!region.isAlive(v))
            {
                continue;
            }
            const ClipVertex& cv = region.getVertex(v);
            if (cv.m_plane[0] >= numPlanes || cv.m_plane[1] >= numPlanes || cv.m_plane[2] >= numPlanes)
            {
                return finish(false); // a box plane is left: the region is unbounded
            }
            numAlive++;
            for (int k = 0; k < 3; k++)
            {
                onPlane[cv.m_plane[k]] = v;
                scale = zvMax2(scale, std::fabs(cv.m_p[k]));
            }
        }
        const double convexTolerance = 1e-9 * (1.0 + scale);
        if (!region.isLocallyConvex(convexTolerance))
        {
            return finish(false);
        }
        // A plane farther than near from a vertex cannot reject a corner within near / 2 of it.
        const double near = 100.0 * double(CORNER_TOLERANCE) + 1e-5 * scale;

        int start = region.getStart();
        for (int s = 0; s < numPlanes; s++)
        {
            const int q = sequence[s];
            const Exact p(planes[q]);
            const double norm = squareRoot(p.dot(p));
            if (!(norm > 0.0))
            {
                continue; // no corner lies on it and, as the region is not empty, it rejects none
            }
            const double limit = -near * norm;
            auto keepGathered = [&]()
            {
                if (region.isRefused() ||
                    vertexPlane.reserve(vertexPlane.getSize() + 2 * gathered.getSize()) != ZV_SUCCESS)
                {
                    return false;
                }
                for (const int v : gathered)
                {
                    vertexPlane.pushBackUnchecked(v);
                    vertexPlane.pushBackUnchecked(q);
                }
                return vertexPlane.getSize() <= 2 * (16 * numAlive + 1024);
            };
            if (onPlane[q] >= 0)
            {
                // A plane of the region's faces: its vertices lie above the limit, and on the convex
                // surface the vertices above it are one connected set holding the top, so the set's
                // highest vertex is the one a climb would reach. The region reaching beyond the plane
                // means a cut went wrong: a climb stopped short during the clipping.
                gathered.clear();
                region.gather(q, onPlane[q], limit, gathered);
                double top = p.distance(region.point(onPlane[q]));
                start = onPlane[q];
                for (const int v : gathered)
                {
                    const double d = p.distance(region.point(v));
                    if (d > top)
                    {
                        top = d;
                        start = v;
                    }
                }
                if (top > convexTolerance || !keepGathered())
                {
                    return finish(false);
                }
                continue;
            }
            // Any other plane has its top found by a climb; the region reaching beyond it means a
            // cut went wrong.
            start = region.climb(q, start);
            if (region.isRefused() || p.distance(region.point(start)) > convexTolerance)
            {
                return finish(false);
            }
            if (p.distance(region.point(start)) > limit)
            {
                gathered.clear();
                region.gather(q, start, limit, gathered);
                if (!keepGathered())
                {
                    return finish(false);
                }
            }
        }
        // The near planes of each vertex, ascending.
        if (!resize(offsets, region.getNumSlots() + 1) || !resize(nearPlanes, vertexPlane.getSize() / 2) ||
            !resize(gathered, region.getNumSlots()))
        {
            return finish(false);
        }
        // Every index below is a vertex slot, a pair or a near-list place of the arrays just sized:
        // they are read through their first elements, without the checks of operator[].
        int* const off = offsets.begin();
        int* const nearOf = nearPlanes.begin();
        int* const fill = gathered.begin();
        const int* const pairs = vertexPlane.begin();
        for (int& o : offsets)
        {
            o = 0;
        }
        for (int e = 0; e < vertexPlane.getSize(); e += 2)
        {
            off[pairs[e] + 1]++;
        }
        for (int v = 0; v < region.getNumSlots(); v++)
        {
            off[v + 1] += off[v];
        }
        for (int v = 0; v < region.getNumSlots(); v++)
        {
            fill[v] = off[v];
        }
        for (int e = 0; e < vertexPlane.getSize(); e += 2)
        {
            nearOf[fill[pairs[e]]++] = pairs[e + 1];
        }
        // Room for every triple up front, one block instead of one growth after another.
        zvInt64 numTriples = 0;
        for (int v = 0; v < region.getNumSlots(); v++)
        {
            const zvInt64 count = off[v + 1] - off[v];
            if (region.isAlive(v) && count <= MAX_NEAR_PLANES)
            {
                numTriples += count * (count - 1) * (count - 2) / 6;
            }
        }
        if (numTriples > 0x7fffffff || triples.reserveExactly(int(numTriples)) != ZV_SUCCESS)
        {
            return finish(false);
        }
        for (int v = 0; v < region.getNumSlots(); v++)
        {
            if (!region.isAlive(v))
            {
                continue;
            }
            int* list = nearOf + off[v];
            const int count = off[v + 1] - off[v];
            if (count > MAX_NEAR_PLANES)
            {
                return finish(false);
            }
            // A plane is gathered once a vertex, so the list is distinct and any sort gives its
            // one order; it is short, and insertion beats a call into the general sort.
            for (int m = 1; m < count; m++)
            {
                const int q = list[m];
                int slot = m;
                for (; slot > 0 && list[slot - 1] > q; slot--)
                {
                    list[slot] = list[slot - 1];
                }
                list[slot] = q;
            }
            // A vertex's own planes missing from its list means a climb stopped short.
            const ClipVertex& cv = region.getVertex(v);
            for (int k = 0; k < 3; k++)
            {
                bool found = false;
                for (int m = 0; m < count && !found; m++)
                {
                    found = list[m] == cv.m_plane[k];
                }
                if (!found)
                {
                    return finish(false);
                }
            }
            for (int a = 0; a < count; a++)
            {
                for (int b = a + 1; b < count; b++)
                {
                    // Two nearly coincident planes cross along a line that can hold kept corners
                    // along an edge far from any vertex: such sets take the triple loop.
                    const Exact& pa = region.getPlane(list[a]);
                    const Exact& pb = region.getPlane(list[b]);
                    if (pa.dot(pb) > NEAR_PARALLEL_COSINE * squareRoot(pa.dot(pa) * pb.dot(pb)))
                    {
                        return finish(false);
                    }
                    for (int c = b + 1; c < count; c++)
                    {
                        const zvUint64 key = (zvUint64(list[a]) << 42) | (zvUint64(list[b]) << 21) | zvUint64(list[c]);
                        triples.pushBackUnchecked(Triple{key, v});
                    }
                }
            }
        }
        // A triple met from several vertices solves to the same corner, and every plane that could
        // reject it lies near each of those vertices, so which of them comes first does not matter.
        auto packed = [indexBits](const Triple& t)
        {
            const zvUint64 i = t.m_key >> 42, j = (t.m_key >> 21) & 0x1fffff, k = t.m_key & 0x1fffff;
            return (((i << indexBits) | j) << indexBits) | k;
        };
        if (!triples.isEmpty() && (triples.getSize() < zvgpConvexHullInternals::MIN_RADIX_SORT ||
                                   !zvgpConvexHullInternals::radixSort(triples, 3 * indexBits, packed)))
        {
            zvAlgorithm::quickSort(triples.begin(), 0, triples.getSize() - 1,
                                   [](const Triple& a, const Triple& b) { return a.m_key < b.m_key; });
        }
        const Triple* const tri = triples.begin();
        // A plane outside a vertex's near list lies more than near in front of that vertex, so it
        // cannot reject a corner within near / 2 of the vertex: there the list decides as all
        // planes would. A corner near none of the triple's vertices meets every plane, the lists'
        // first, as they reject most such corners at once.
        auto rejectedByNearPlanes = [&](int v, const Exact& x)
        {
            for (int m = off[v]; m < off[v + 1]; m++)
            {
                if (region.getPlane(nearOf[m]).distance(x) > CORNER_TOLERANCE)
                {
                    return true;
                }
            }
            return false;
        };
        for (int t = 0, end = 0; t < triples.getSize(); t = end)
        {
            for (end = t + 1; end < triples.getSize() && tri[end].m_key == tri[t].m_key; end++)
            {
            }
            const int i = int(tri[t].m_key >> 42), j = int((tri[t].m_key >> 21) & 0x1fffff),
                      k = int(tri[t].m_key & 0x1fffff);
            Exact x(0.0, 0.0, 0.0, 0.0);
            if (!tripleCorner(i, j, k, x))
            {
                continue;
            }
            int close = -1;
            for (int u = t; u < end && close < 0; u++)
            {
                const Exact anchor = region.point(tri[u].m_vertex);
                const Exact offset(x.m_x - anchor.m_x, x.m_y - anchor.m_y, x.m_z - anchor.m_z, 0.0);
                close = squareRoot(offset.dot(offset)) <= 0.5 * near ? tri[u].m_vertex : -1;
            }
            bool inside = true;
            if (close >= 0)
            {
                inside = !rejectedByNearPlanes(close, x);
            }
            else
            {
                for (int u = t; u < end && inside; u++)
                {
                    inside = !rejectedByNearPlanes(tri[u].m_vertex, x);
                }
                inside = inside && insideAll(planes, numPlanes, x, CORNER_TOLERANCE);
            }
            if (inside && !append(cornersOut, x.toVector()))
            {
                cornersOut.setSize(numCornersIn);
                return finish(false);
            }
        }
        return finish(true);
    }

    /// The triple loop behind a pair table of the plane pairs that pass the sphere filter; false when the
    /// heap refused the table, the lines or a corner.
    bool collectBoundedCornersOfAllTriples(const zvVector4f* planes, const zvVector4f* spheres, int n,
                                           zvArray<zvVector4f>& cornersOut)
    {
        // Pair (i, j), i < j, sits at row offset i * (2n - i - 1) / 2 + (j - i - 1).
        auto pairIndex = [n](int i, int j) { return i * (2 * n - i - 1) / 2 + (j - i - 1); };
        const int numCrosses = n * (n - 1) / 2;
        zvArray<int> crossIndex;
        zvArray<zvVector4f> lines;
        bool refused = !resize(crossIndex, numCrosses);
        int index = 0;
        for (int i = 0; i < n && !refused; i++)
        {
            for (int j = i + 1; j < n && !refused; j++, index++)
            {
                if (planesIntersectWithinSpheres(planes[i], spheres[i], planes[j], spheres[j]))
                {
                    crossIndex[index] = lines.getSize();
                    refused = !append(lines, cross3(planes[i], planes[j]));
                }
                else
                {
                    crossIndex[index] = -1;
                }
            }
        }
        ZV_ASSERT(0x34756AAB, refused || index == numCrosses, "index == numCrosses");

        if (!refused)
        {
            cornersOut.reserve(3 * lines.getSize());
        }
        for (int i = 0; i < n && !refused; i++)
        {
            for (int j = i + 1; j < n && !refused; j++)
            {
                const int ij = crossIndex[pairIndex(i, j)];
                if (ij < 0)
                {
                    continue;
                }
                for (int k = j + 1; k < n && !refused; k++)
                {
                    const int ik = crossIndex[pairIndex(i, k)];
                    const int jk = crossIndex[pairIndex(j, k)];
                    if (ik >= 0 && jk >= 0)
                    {
                        refused = zvgpConvexHull::addPlanesIntersection(planes, n, i, j, k, lines[ij], CORNER_TOLERANCE,
                                                                        cornersOut) != ZV_SUCCESS;
                    }
                }
            }
        }
        lines.clearAndDeallocate();
        crossIndex.clearAndDeallocate();
        return !refused;
    }

    /// The point build of the corners, -1 when there are fewer than 4; frees the corners. When the
    /// heap refused some corners the build is of no points: the hull is emptied and gives -1.
    int buildFromCorners(zvgpConvexHull& hull, zvArray<zvVector4f>& corners, const zvgpConvexHull::BuildConfig& config,
                         bool refused = false)
    {
        int dimension = -1;
        if (refused)
        {
            corners.clearAndDeallocate();
            return hull.buildFromPoints(ZV_NULL, 0, config);
        }
        if (corners.getSize() >= 4)
        {
            dimension = hull.buildFromPoints(corners.begin(), corners.getSize(), config);
        }
        corners.clearAndDeallocate();
        return dimension;
    }
} // namespace

int zvgpConvexHull::buildFromPlanes(const zvVector4f* planes, int numPlanes, const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    zvArray<zvVector4f> corners;
    corners.reserve(3 * zvMax2(numPlanes, 0));
    auto tripleCorner = [planes](int i, int j, int k, Exact& x)
    { return intersectThreePlanes(planes[i], planes[j], planes[k], x); };
    bool refused = false;
    if (!collectCornersNearRegion(planes, numPlanes, 12, tripleCorner, corners))
    {
        for (int i = 0; i < numPlanes && !refused; i++)
        {
            for (int j = i + 1; j < numPlanes && !refused; j++)
            {
                for (int k = j + 1; k < numPlanes && !refused; k++)
                {
                    Exact x(0.0, 0.0, 0.0, 0.0);
                    if (tripleCorner(i, j, k, x) && insideAll(planes, numPlanes, x, CORNER_TOLERANCE))
                    {
                        refused = !append(corners, x.toVector());
                    }
                }
            }
        }
    }
    return buildFromCorners(*this, corners, config, refused);
}

zvResult zvgpConvexHull::addPlanesIntersection(const zvVector4f* planes, int numPlanes, int i, int j, int k,
                                               const zvVector4f& lineIJ, zvReal tolerance,
                                               zvArray<zvVector4f>& cornersOut)
{
    Exact x(0.0, 0.0, 0.0, 0.0);
    if (boundedTripleCorner(planes, i, j, k, lineIJ, x) && insideAll(planes, numPlanes, x, tolerance) &&
        !append(cornersOut, x.toVector()))
    {
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

int zvgpConvexHull::buildFromBoundedPlanes(const zvVector4f* planes, const zvVector4f* spheres, int numPlanes,
                                           const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    if (numPlanes < 3)
    {
        return -1;
    }
    zvArray<zvVector4f> corners;
    // The region's triples share their pairs with their neighbours' (each pair of planes meeting
    // at an edge comes with every plane near either end), so the sphere filter's answers are
    // kept in a direct-mapped table: entry (i << 21 | j) << 2 | 2 | passed, 0 for none. The table
    // is cleared for every build, so it grows with the set: a region's edges are about three
    // pairs a plane, each met from its two ends close together in the triples' order, where a
    // few slots a pair keep most answers. Without the table every pair is tested where met.
    int memoSize = 256;
    while (memoSize < 4 * numPlanes && memoSize < (1 << 14))
    {
        memoSize <<= 1;
    }
    const zvUint32 memoMask = zvUint32(memoSize - 1);
    zvArray<zvUint64> pairMemo;
    if (resize(pairMemo, memoSize))
    {
        for (zvUint64& e : pairMemo)
        {
            e = 0;
        }
    }
    zvUint64* const memo = pairMemo.isEmpty() ? ZV_NULL : pairMemo.begin();
    auto pairPasses = [planes, spheres, memo, memoMask](int i, int j)
    {
        if (!memo)
        {
            return planesIntersectWithinSpheres(planes[i], spheres[i], planes[j], spheres[j]);
        }
        const zvUint64 key = ((zvUint64(zvUint32(i)) << 21) | zvUint64(zvUint32(j))) << 2;
        zvUint64& entry = memo[(zvUint32(i) * 2654435761u + zvUint32(j)) & memoMask];
        if ((entry & ~zvUint64(1)) == (key | 2))
        {
            return (entry & 1) != 0;
        }
        const bool passes = planesIntersectWithinSpheres(planes[i], spheres[i], planes[j], spheres[j]);
        entry = key | 2 | (passes ? 1 : 0);
        return passes;
    };
    auto tripleCorner = [planes, &pairPasses](int i, int j, int k, Exact& x)
    {
        return pairPasses(i, j) && pairPasses(i, k) && pairPasses(j, k) &&
               boundedTripleCorner(planes, i, j, k, cross3(planes[i], planes[j]), x);
    };
    // The sphere filter skips most triples of a small set, so the loop wins for longer.
    bool refused = false;
    if (!collectCornersNearRegion(planes, numPlanes, 32, tripleCorner, corners))
    {
        refused = !collectBoundedCornersOfAllTriples(planes, spheres, numPlanes, corners);
    }
    pairMemo.clearAndDeallocate();
    return buildFromCorners(*this, corners, config, refused);
}

int zvgpConvexHull::buildPlanarFromPlanes(const zvVector4f* planes, int numPlanes, const zvVector4f& projectionPlane,
                                          const BuildConfig& config)
{
    if (!m_data)
    {
        return -1;
    }
    zvArray<zvVector4f> corners;
    corners.reserve(3 * zvMax2(numPlanes, 0));
    bool refused = false;
    for (int i = 0; i < numPlanes && !refused; i++)
    {
        for (int j = i + 1; j < numPlanes && !refused; j++)
        {
            Exact x(0.0, 0.0, 0.0, 0.0);
            // The sides meet in a line across the projection plane; its corner must not lie
            // outside any side by more than rounding.
            if (intersectThreePlanes(planes[i], planes[j], projectionPlane, x) &&
                insideAll(planes, numPlanes, x, EPSILON))
            {
                refused = !append(corners, x.toVector());
            }
        }
    }
    if (refused)
    {
        // A polygon of part of the corners would pass for the whole one: the hull is emptied instead.
        corners.clearAndDeallocate();
        return buildFromPoints(ZV_NULL, 0, config);
    }
    int dimension = -1;
    if (corners.getSize() >= 3)
    {
        dimension = buildPlanar(zvStridedVertices(reinterpret_cast<const zvFloat32*>(corners.begin()),
                                                  corners.getSize(), int(sizeof(zvVector4f))),
                                projectionPlane, config);
    }
    corners.clearAndDeallocate();
    return dimension;
}
