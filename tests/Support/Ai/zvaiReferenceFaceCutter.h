/*
 * Cuts one nav-mesh face at a time, working in a 2D frame and returning to 3D only when vertices
 * are written. The calls must come in order: addFaceLoop clears the old state and sets the frame,
 * plane and tolerance, addSilLoop projects each loop with them, and computeCxDecompOfCutFace runs
 * decompose and turns its pieces into an indexed, edge-linked record. A face or loop that cannot
 * be used is skipped with a true result, so false from the decomposition means that the record
 * could not be allocated or written. The free functions in the detail namespace hold the polygon
 * geometry and keep no state.
 */
#pragma once

// A double-precision reference face cutter for tests and benchmarks: the face, projected
// across up, is divided by every cutting loop into convex pieces outside
// the loops (in double precision), the pieces are split again by the
// painters, shared corners are welded and every piece edge that runs along
// a neighbour's corners is split there, so pieces meet edge to edge.
// The sweep-line choice keeps a forced domain quantum; the other ignores it.
// It writes the same results record as the kit's face cutter.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>
#include <cmath>

// The cutter keeps its own copy of the face between calls: the decomposition reads m_corners and
// m_faceLoop and ignores the vertex and remap arrays handed to it. One instance therefore serves
// one face at a time.
class zvaiReferenceFaceCutter : public zvaiFaceCutterInterface
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiReferenceFaceCutter)

    /// A point of the face's plane in the cutting frame.
    struct Point2
    {
        double m_x;
        double m_y;
    };

    // A loop as addSilLoop leaves it: counter-clockwise in the frame, at least three points, no
    // neighbouring repeats. splitByLoop clips by the line of each edge in turn, so the loop must
    // also be convex for its inside to be right.
    struct Loop
    {
        zvArray<Point2> m_points;
        // -1 removes the covered part of the face; another value paints that part and keeps it.
        zvInt32 m_material;
    };

    /// A convex counter-clockwise piece and its face data (-1, or the painter's material).
    struct Piece
    {
        zvArray<Point2> m_points;
        zvInt32 m_material;
    };

    // The flag decides two things here: whether setDomainQuantum stores its value, and whether
    // addFaceLoop leaves the vertex remap empty.
    explicit zvaiReferenceFaceCutter(bool useNewCutter);
    ~zvaiReferenceFaceCutter() override;

    zvaiReferenceFaceCutter(const zvaiReferenceFaceCutter&) = delete;
    zvaiReferenceFaceCutter& operator=(const zvaiReferenceFaceCutter&) = delete;

    void setDomainQuantum(zvReal quantum) override;
    void reset(zvUint32 faceKey) override;
    bool addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isClimbing, zvUint32 faceKey,
                     const zvVector4f& margin, zvArray<zvVector4f>& faceVerticesOut,
                     zvArray<zvInt32>& vertexRemapOut) override;
    bool addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material) override;
    bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                  const zvArray<zvInt32>& vertexRemap) override;
    const zvVector4f& getUp() const override { return m_up; }

    /// Makes the nav-mesh cutter reach this cutter instead of the kit's (for comparisons).
    static void installHooks();

    bool m_isNewCutter;
    zvReal m_domainQuantum;
    zvUint32 m_faceKey;
    /// False after reset: the next decomposition reports no cuts.
    bool m_hasFace;
    // The direction dropped by project and followed again by lift. For a climbing face it is the
    // face's own normal, not the up that the caller gave.
    zvVector4f m_up;

private:
    // Coordinates of p along the two axes; the height along m_up is lost, and lift finds it again
    // from the face.
    Point2 project(const zvVector4f& p) const;
    /// The point of the face at (x, y): on a face edge between its corners, else on the face plane.
    zvVector4f lift(const Point2& p) const;
    void decompose(zvArray<Piece>& piecesOut, bool& changedOut) const;

    // The frame's axes, both across m_up. V may be negated to make the face counter-clockwise, so
    // U, V and up do not always form a right-handed set.
    zvVector4f m_axisU;
    zvVector4f m_axisV;
    /// The face's corners as stored, and in the frame.
    zvArray<zvVector4f> m_corners;
    // Runs parallel to m_corners: index k is the same corner in both, and lift relies on that.
    zvArray<Point2> m_faceLoop;
    zvVector4f m_planeNormal;
    // Dot product of the normal with the mean of the corners, so a face that is not quite flat
    // gets a plane through its middle.
    zvReal m_planeOffset;
    // Distance in the frame below which points count as touching; it scales with the face.
    // Squared, it also serves as the smallest area worth keeping.
    double m_tolerance;
    // Kept in the order added, which decides between painters that overlap.
    zvArray<Loop> m_loops;
};

namespace zvaiReferenceFaceCutterDetail
{
    typedef zvaiReferenceFaceCutter::Point2 Point2;
    typedef zvaiReferenceFaceCutter::Piece Piece;

    // Twice the signed area of the triangle o, a, b: positive when b lies left of the line from o
    // to a, zero when the three are in line.
    inline double cross(const Point2& o, const Point2& a, const Point2& b)
    {
        return (a.m_x - o.m_x) * (b.m_y - o.m_y) - (a.m_y - o.m_y) * (b.m_x - o.m_x);
    }

    // Shoelace sum, positive for a counter-clockwise loop. An empty loop gives 0.
    inline double signedArea(const zvArray<Point2>& p)
    {
        double a = 0.0;
        for (int i = 0, n = p.getSize(); i < n; ++i)
        {
            const Point2& u = p[i];
            const Point2& v = p[(i + 1) % n];
            a += u.m_x * v.m_y - v.m_x * u.m_y;
        }
        return 0.5 * a;
    }

    /// Signed distance of p from the line a -> b, positive on its left.
    inline double sideOf(const Point2& a, const Point2& b, const Point2& p)
    {
        const double dx = b.m_x - a.m_x;
        const double dy = b.m_y - a.m_y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // A zero-length edge reports 0, which callers read as "on the line" for every point. That
        // is why addSilLoop drops repeated points and lift skips such edges.
        return len > 0.0 ? (dx * (p.m_y - a.m_y) - dy * (p.m_x - a.m_x)) / len : 0.0;
    }

    /// The part of a convex polygon on one side of the line (left when keepLeft); points within
    /// tolerance of the line belong to both sides.
    inline void clipHalfPlane(const zvArray<Point2>& in, const Point2& a, const Point2& b, bool keepLeft,
                              double tolerance, zvArray<Point2>& out)
    {
        out.clear();
        const int n = in.getSize();
        for (int i = 0; i < n; ++i)
        {
            const Point2& p = in[i];
            const Point2& q = in[(i + 1) % n];
            // Distances are turned so that the side to keep is positive, which lets one set of
            // tests serve both sides.
            double sp = sideOf(a, b, p);
            double sq = sideOf(a, b, q);
            if (!keepLeft)
            {
                sp = -sp;
                sq = -sq;
            }
            if (sp >= -tolerance)
            {
                out.pushBack(p);
            }
            // A crossing point is added only when both ends are clearly off the line. An end
            // within tolerance was already kept as a corner, and a crossing beside it would make a
            // near-duplicate.
            if ((sp > tolerance && sq < -tolerance) || (sp < -tolerance && sq > tolerance))
            {
                // Share of the way from p to q at which the distance reaches zero: with sp = 3 and
                // sq = -1, t = 3 / 4. The signs differ here, so the divisor cannot be zero.
                const double t = sp / (sp - sq);
                Point2 x = {p.m_x + t * (q.m_x - p.m_x), p.m_y + t * (q.m_y - p.m_y)};
                out.pushBack(x);
            }
        }
    }

    // Cheap rejection before any clipping. Boxes that touch or nearly touch are not apart, and an
    // empty polygon keeps its inverted box and so counts as apart from everything.
    inline bool boxesApart(const zvArray<Point2>& a, const zvArray<Point2>& b, double tolerance)
    {
        double aMin[2] = {1e300, 1e300}, aMax[2] = {-1e300, -1e300};
        double bMin[2] = {1e300, 1e300}, bMax[2] = {-1e300, -1e300};
        for (int i = 0; i < a.getSize(); ++i)
        {
            aMin[0] = std::min(aMin[0], a[i].m_x), aMax[0] = std::max(aMax[0], a[i].m_x);
            aMin[1] = std::min(aMin[1], a[i].m_y), aMax[1] = std::max(aMax[1], a[i].m_y);
        }
        for (int i = 0; i < b.getSize(); ++i)
        {
            bMin[0] = std::min(bMin[0], b[i].m_x), bMax[0] = std::max(bMax[0], b[i].m_x);
            bMin[1] = std::min(bMin[1], b[i].m_y), bMax[1] = std::max(bMax[1], b[i].m_y);
        }
        return aMax[0] < bMin[0] - tolerance || bMax[0] < aMin[0] - tolerance || aMax[1] < bMin[1] - tolerance ||
               bMax[1] < aMin[1] - tolerance;
    }

    /// Splits a convex region by a convex counter-clockwise loop: the parts outside go to outside,
    /// the part inside (possibly empty) to inside. False when the loop misses the region.
    inline bool splitByLoop(const zvArray<Point2>& region, const zvArray<Point2>& loop, double tolerance,
                            double minArea, zvArray<zvArray<Point2>>& outside, zvArray<Point2>& inside)
    {
        inside.clear();
        if (boxesApart(region, loop, tolerance))
        {
            return false;
        }
        zvArray<Point2> rest = region;
        zvArray<Point2> right;
        zvArray<Point2> left;
        // Marks where this call's pieces begin, so that they can be taken back if a later edge
        // shows that the loop misses the region.
        const int first = outside.getSize();
        for (int i = 0, n = loop.getSize(); i < n; ++i)
        {
            // What lies right of an edge is outside the loop and finished; what lies left goes on
            // to the next edge, so the pieces stay convex and do not overlap beyond the tolerance.
            // For the square 0..4 and a loop over 1..2, the edges from the bottom one on split off
            // areas 4, 6, 4 and 1, and 1 remains inside: 16 in all.
            clipHalfPlane(rest, loop[i], loop[(i + 1) % n], false, tolerance, right);
            clipHalfPlane(rest, loop[i], loop[(i + 1) % n], true, tolerance, left);
            // Slivers of at most minArea are not worth a piece and are left out.
            if (right.getSize() >= 3 && std::fabs(signedArea(right)) > minArea)
            {
                outside.pushBack(right);
            }
            rest.swap(left);
            if (rest.getSize() < 3 || std::fabs(signedArea(rest)) <= minArea)
            {
                // The region lies outside the loop: it is left as it was.
                outside.setSize(first);
                return false;
            }
        }
        // The last edge has passed the size test above, so a true result comes with an inside of
        // at least three points and more than minArea.
        inside.swap(rest);
        return true;
    }

    /// Ear clipping of a simple counter-clockwise loop; a convex loop stays whole.
    inline void convexRegions(const zvArray<Point2>& loop, zvArray<zvArray<Point2>>& regionsOut)
    {
        const int n = loop.getSize();
        bool convex = true;
        for (int i = 0; i < n && convex; ++i)
        {
            // Corners in line give 0 and still count as convex. A clockwise loop would fail here,
            // so addFaceLoop turns the face counter-clockwise first.
            convex = cross(loop[i], loop[(i + 1) % n], loop[(i + 2) % n]) >= 0.0;
        }
        if (convex)
        {
            regionsOut.pushBack(loop);
            return;
        }
        zvArray<Point2> rest = loop;
        while (rest.getSize() > 3)
        {
            const int m = rest.getSize();
            int ear = -1;
            for (int i = 0; i < m && ear < 0; ++i)
            {
                const Point2& a = rest[(i + m - 1) % m];
                const Point2& b = rest[i];
                const Point2& c = rest[(i + 1) % m];
                // A reflex or straight corner cannot be an ear.
                if (cross(a, b, c) <= 0.0)
                {
                    continue;
                }
                bool empty = true;
                for (int j = 0; j < m && empty; ++j)
                {
                    const Point2& p = rest[j];
                    if (j == i || j == (i + 1) % m || j == (i + m - 1) % m)
                    {
                        continue;
                    }
                    // A point on the triangle's border also blocks the ear. In the L shape (0,0)
                    // (2,0) (2,1) (1,1) (1,2) (0,2), corner 0 is refused because (1,1) lies on the
                    // line from (2,0) to (0,2), and corner 1 becomes the first ear.
                    empty = !(cross(a, b, p) >= 0.0 && cross(b, c, p) >= 0.0 && cross(c, a, p) >= 0.0);
                }
                ear = empty ? i : -1;
            }
            if (ear < 0)
            {
                break;
            }
            zvArray<Point2> tri;
            tri.pushBack(rest[(ear + m - 1) % m]);
            tri.pushBack(rest[ear]);
            tri.pushBack(rest[(ear + 1) % m]);
            regionsOut.pushBack(tri);
            // Only the ear's tip goes; its two neighbours now share an edge. The rest must keep
            // their order, since neighbours are found by index.
            rest.removeAtAndCopy(ear);
        }
        if (rest.getSize() == 3)
        {
            regionsOut.pushBack(rest);
        }
    }
} // namespace zvaiReferenceFaceCutterDetail

// Starts with a z-up frame and no face, so a decomposition asked for before addFaceLoop reports
// NO_CUTS.
inline zvaiReferenceFaceCutter::zvaiReferenceFaceCutter(bool useNewCutter)
    : m_isNewCutter(useNewCutter), m_domainQuantum(0.0f), m_faceKey(0xFFFFFFFFu), m_hasFace(false), m_planeOffset(0.0f),
      m_tolerance(0.0)
{
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
    m_axisU.set(1.0f, 0.0f, 0.0f, 0.0f);
    m_axisV.set(0.0f, 1.0f, 0.0f, 0.0f);
    m_planeNormal = m_up;
}

inline zvaiReferenceFaceCutter::~zvaiReferenceFaceCutter()
{
    m_loops.clearAndDeallocate();
}

inline void zvaiReferenceFaceCutter::setDomainQuantum(zvReal quantum)
{
    // reset does not touch the quantum, so a stored value holds from face to face.
    if (m_isNewCutter)
    {
        m_domainQuantum = quantum;
    }
}

// The up vector, axes, plane and tolerance keep their old values. Clearing m_hasFace is what stops
// addSilLoop and the decomposition from working with them before addFaceLoop has set them anew.
inline void zvaiReferenceFaceCutter::reset(zvUint32 faceKey)
{
    m_faceKey = faceKey;
    m_hasFace = false;
    m_loops.clear();
    m_corners.clear();
    m_faceLoop.clear();
}

inline zvaiReferenceFaceCutter::Point2 zvaiReferenceFaceCutter::project(const zvVector4f& p) const
{
    // The products are formed in double, so single-precision input loses nothing more on the way
    // into the frame.
    Point2 r = {
        double(p.getComponent(0)) * m_axisU.getComponent(0) + double(p.getComponent(1)) * m_axisU.getComponent(1) +
            double(p.getComponent(2)) * m_axisU.getComponent(2),
        double(p.getComponent(0)) * m_axisV.getComponent(0) + double(p.getComponent(1)) * m_axisV.getComponent(1) +
            double(p.getComponent(2)) * m_axisV.getComponent(2)};
    return r;
}

inline zvVector4f zvaiReferenceFaceCutter::lift(const Point2& p) const
{
    const int n = m_faceLoop.getSize();
    // Face edges are tried first, and the first one that holds the point decides.
    for (int k = 0; k < n; ++k)
    {
        const Point2& a = m_faceLoop[k];
        const Point2& b = m_faceLoop[(k + 1) % n];
        const double dx = b.m_x - a.m_x;
        const double dy = b.m_y - a.m_y;
        const double len2 = dx * dx + dy * dy;
        if (len2 <= 0.0 || std::fabs(zvaiReferenceFaceCutterDetail::sideOf(a, b, p)) > m_tolerance)
        {
            continue;
        }
        const double t = ((p.m_x - a.m_x) * dx + (p.m_y - a.m_y) * dy) / len2;
        // The point may be on the edge's line yet beyond its ends; the small slack admits points
        // that rounding put just past a corner.
        if (t < -1e-9 || t > 1.0 + 1e-9)
        {
            continue;
        }
        // On a face edge the point follows the edge, so the neighbour across sees the same height.
        const zvVector4f& ca = m_corners[k];
        const zvVector4f& cb = m_corners[(k + 1) % n];
        zvVector4f r;
        r.set(zvReal(ca.getComponent(0) + t * (cb.getComponent(0) - ca.getComponent(0))),
              zvReal(ca.getComponent(1) + t * (cb.getComponent(1) - ca.getComponent(1))),
              zvReal(ca.getComponent(2) + t * (cb.getComponent(2) - ca.getComponent(2))), 0.0f);
        return r;
    }
    double q[3];
    for (int i = 0; i < 3; ++i)
    {
        // The point at (x, y) in the plane through the origin across up. It still lacks its height
        // along up.
        q[i] = p.m_x * m_axisU.getComponent(i) + p.m_y * m_axisV.getComponent(i);
    }
    const double nDotUp = double(m_planeNormal.dot<3>(m_up).getReal());
    const double nDotQ = q[0] * m_planeNormal.getComponent(0) + q[1] * m_planeNormal.getComponent(1) +
                         q[2] * m_planeNormal.getComponent(2);
    // Slides q along up until it meets the face plane, solving n.(q + t up) = offset for t. With z
    // up, normal (0.6, 0, 0.8) and offset 1.6, the point (1, 0) gets t = (1.6 - 0.6) / 0.8 = 1.25.
    // When up lies in the plane there is no such point, and q is used as it is.
    const double t = std::fabs(nDotUp) > 1e-12 ? (double(m_planeOffset) - nDotQ) / nDotUp : 0.0;
    zvVector4f r;
    r.set(zvReal(q[0] + t * m_up.getComponent(0)), zvReal(q[1] + t * m_up.getComponent(1)),
          zvReal(q[2] + t * m_up.getComponent(2)), 0.0f);
    return r;
}

inline bool zvaiReferenceFaceCutter::addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up,
                                                 bool isClimbing, zvUint32 faceKey, const zvVector4f& margin,
                                                 zvArray<zvVector4f>& faceVerticesOut, zvArray<zvInt32>& vertexRemapOut)
{
    // Each return ends the timer that was begun here, so a new early return needs its own
    // ZV_TIMER_END.
    ZV_TIMER_BEGIN("TtaddFaceLoop");
    (void)margin;
    reset(faceKey);
    // The face index sits in the low bits of the key; the mask picks them out only while
    // ZVAI_MAX_NUM_FACES is a power of two.
    const int f = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    // The call still returns true and leaves both output arrays untouched. As m_hasFace stays
    // false, later loops are ignored and the decomposition reports NO_CUTS.
    if (faceKey == ZVAI_INVALID_PACKED_KEY || f >= instance.getNumFaces())
    {
        ZV_TIMER_END();
        return true;
    }
    const zvaiNavMesh::Face& face = instance.getFace(f);
    // Corners are gathered in the face's edge order, so k names both a corner and the face edge
    // starting there. The decomposition records that k as the connection of an ORIGINAL edge.
    for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
    {
        m_corners.pushBack(instance.getVertexPositionLocal(instance.getEdge(e).m_a));
    }
    faceVerticesOut.clear();
    faceVerticesOut.append(m_corners.begin(), m_corners.getSize());
    // The list handed out is closed by repeating its first corner; m_corners itself stays open,
    // since the loops here wrap by index.
    if (!m_corners.isEmpty())
    {
        faceVerticesOut.pushBack(m_corners[0]);
    }
    vertexRemapOut.clear();
    // Identity map, filled only when the flag is off; otherwise the caller gets an empty remap.
    for (int k = 0; !m_isNewCutter && k < m_corners.getSize(); ++k)
    {
        vertexRemapOut.pushBack(k);
    }

    // Newell's normal: the plane new vertices are lifted onto, and the up of a climbing face.
    double nrm[3] = {0.0, 0.0, 0.0};
    double centre[3] = {0.0, 0.0, 0.0};
    const int n = m_corners.getSize();
    for (int k = 0; k < n; ++k)
    {
        const zvVector4f& a = m_corners[k];
        const zvVector4f& b = m_corners[(k + 1) % n];
        nrm[0] += (double(a.getComponent(1)) - b.getComponent(1)) * (double(a.getComponent(2)) + b.getComponent(2));
        nrm[1] += (double(a.getComponent(2)) - b.getComponent(2)) * (double(a.getComponent(0)) + b.getComponent(0));
        nrm[2] += (double(a.getComponent(0)) - b.getComponent(0)) * (double(a.getComponent(1)) + b.getComponent(1));
        for (int i = 0; i < 3; ++i)
        {
            centre[i] += a.getComponent(i) / double(n);
        }
    }
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    // Corners that enclose no area have no normal of their own, so up stands in for it.
    if (len > 0.0)
    {
        m_planeNormal.set(zvReal(nrm[0] / len), zvReal(nrm[1] / len), zvReal(nrm[2] / len), 0.0f);
    }
    else
    {
        m_planeNormal = up;
    }
    m_planeOffset = zvReal(centre[0] * m_planeNormal.getComponent(0) + centre[1] * m_planeNormal.getComponent(1) +
                           centre[2] * m_planeNormal.getComponent(2));
    m_up = isClimbing ? m_planeNormal : up;

    // Frame across up; the usual z-up stays exact.
    if (m_up.getComponent(0) == 0.0f && m_up.getComponent(1) == 0.0f && m_up.getComponent(2) > 0.0f)
    {
        m_axisU.set(1.0f, 0.0f, 0.0f, 0.0f);
        m_axisV.set(0.0f, 1.0f, 0.0f, 0.0f);
    }
    else
    {
        zvVector4f u;
        // Either choice of u is perpendicular to up. The test avoids a short one: for a unit up
        // with |x| below 0.9, the y and z parts have a length above 0.43, and otherwise x itself
        // gives at least 0.9.
        if (std::fabs(m_up.getComponent(0)) < 0.9f)
        {
            u.set(0.0f, -m_up.getComponent(2), m_up.getComponent(1), 0.0f);
        }
        else
        {
            u.set(-m_up.getComponent(2), 0.0f, m_up.getComponent(0), 0.0f);
        }
        u.normalize<3>();
        m_axisV.setCross(m_up, u);
        m_axisV.normalize<3>();
        // V and a unit up are perpendicular, so their cross product already has unit length.
        m_axisU.setCross(m_axisV, m_up);
    }
    for (int k = 0; k < n; ++k)
    {
        m_faceLoop.pushBack(project(m_corners[k]));
    }
    if (zvaiReferenceFaceCutterDetail::signedArea(m_faceLoop) < 0.0)
    {
        // Pieces come out counter-clockwise in the frame; the frame is turned so the face is too.
        m_axisV.setNeg<4>(m_axisV);
        // Negating the stored y gives what projecting with the turned axis would give. Loops are
        // projected after this point and so land in the same turned frame.
        for (int k = 0; k < n; ++k)
        {
            m_faceLoop[k].m_y = -m_faceLoop[k].m_y;
        }
    }
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (int k = 0; k < n; ++k)
    {
        lo[0] = std::min(lo[0], m_faceLoop[k].m_x), hi[0] = std::max(hi[0], m_faceLoop[k].m_x);
        lo[1] = std::min(lo[1], m_faceLoop[k].m_y), hi[1] = std::max(hi[1], m_faceLoop[k].m_y);
    }
    const double scale = n > 0 ? std::max(hi[0] - lo[0], hi[1] - lo[1]) : 0.0;
    // One millionth of the face's larger side in the frame: 1e-5 for a face 10 across. The floor
    // keeps it at 1e-9 or more for tiny faces.
    m_tolerance = 1e-6 * std::max(scale, 1e-3);
    // A face seen edge-on, or with almost no area in the frame, counts as no face and will be
    // reported as uncut.
    m_hasFace = n >= 3 && std::fabs(zvaiReferenceFaceCutterDetail::signedArea(m_faceLoop)) > m_tolerance * m_tolerance;
    ZV_TIMER_END();
    return true;
}

// Cleans one loop and stores it in the frame. A loop that cannot cut anything is ignored, with
// true returned all the same.
inline bool zvaiReferenceFaceCutter::addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material)
{
    ZV_TIMER_BEGIN("TtaddSilLoop");
    if (!m_hasFace || vertices == ZV_NULL || numVertices < 3)
    {
        ZV_TIMER_END();
        return true;
    }
    Loop loop;
    loop.m_material = material;
    for (int i = 0; i < numVertices; ++i)
    {
        const Point2 p = project(vertices[i]);
        // One coordinate that is not finite discards the whole loop, since every later comparison
        // with it would be meaningless.
        if (!std::isfinite(p.m_x) || !std::isfinite(p.m_y))
        {
            ZV_TIMER_END();
            return true;
        }
        // Generators may close their loops by repeating the first point; a zero-length edge has no side.
        const bool repeat = !loop.m_points.isEmpty() && std::fabs(loop.m_points.back().m_x - p.m_x) <= m_tolerance &&
                            std::fabs(loop.m_points.back().m_y - p.m_y) <= m_tolerance;
        if (!repeat)
        {
            loop.m_points.pushBack(p);
        }
    }
    // The check above compares neighbours only, so a closing repeat of the first point is still at
    // the end. A square given as five points leaves here with four.
    while (loop.m_points.getSize() > 1 && std::fabs(loop.m_points.back().m_x - loop.m_points[0].m_x) <= m_tolerance &&
           std::fabs(loop.m_points.back().m_y - loop.m_points[0].m_y) <= m_tolerance)
    {
        loop.m_points.popBack();
    }
    if (loop.m_points.getSize() < 3)
    {
        ZV_TIMER_END();
        return true;
    }
    // The given winding does not matter: splitByLoop needs the inside on the left of each edge, so
    // clockwise loops are turned.
    if (zvaiReferenceFaceCutterDetail::signedArea(loop.m_points) < 0.0)
    {
        std::reverse(loop.m_points.begin(), loop.m_points.end());
    }
    if (std::fabs(zvaiReferenceFaceCutterDetail::signedArea(loop.m_points)) > m_tolerance * m_tolerance)
    {
        m_loops.pushBack(loop);
    }
    ZV_TIMER_END();
    return true;
}

// Works in two passes, whatever order the loops came in: cutters remove their parts first, then
// painters divide what is left. changedOut becomes true as soon as one loop really meets a region,
// even if it covers that region whole.
inline void zvaiReferenceFaceCutter::decompose(zvArray<Piece>& piecesOut, bool& changedOut) const
{
    changedOut = false;
    const zvArray<Point2>& faceLoop = m_faceLoop;
    // Relative to the face, plus the squared tolerance for very small ones. A 10 x 10 face gives
    // 1e-10 * 100 + 1e-10, about 1.01e-8.
    const double minArea =
        1e-10 * std::fabs(zvaiReferenceFaceCutterDetail::signedArea(faceLoop)) + m_tolerance * m_tolerance;
    zvArray<zvArray<Point2>> regions;
    zvaiReferenceFaceCutterDetail::convexRegions(faceLoop, regions);

    zvArray<zvArray<Point2>> outside;
    zvArray<Point2> inside;
    for (int l = 0; l < m_loops.getSize(); ++l)
    {
        if (m_loops[l].m_material != -1)
        {
            continue;
        }
        zvArray<zvArray<Point2>> next;
        for (int r = 0; r < regions.getSize(); ++r)
        {
            outside.clear();
            if (zvaiReferenceFaceCutterDetail::splitByLoop(regions[r], m_loops[l].m_points, m_tolerance, minArea,
                                                           outside, inside))
            {
                // Only the outside pieces go on; the inside is dropped, and that makes the hole.
                changedOut = true;
                for (int k = 0; k < outside.getSize(); ++k)
                {
                    next.pushBack(outside[k]);
                }
            }
            else
            {
                // A region that the loop misses stays whole, so distant loops do not break the
                // face into needless pieces.
                next.pushBack(regions[r]);
            }
        }
        // The next loop works on the pieces left by this one, so loops may overlap without
        // removing anything twice.
        regions.swap(next);
    }
    piecesOut.clear();
    for (int r = 0; r < regions.getSize(); ++r)
    {
        Piece p;
        p.m_points = regions[r];
        p.m_material = -1;
        piecesOut.pushBack(p);
    }
    // The first painter covering a point gives it its material.
    for (int l = 0; l < m_loops.getSize(); ++l)
    {
        if (m_loops[l].m_material == -1)
        {
            continue;
        }
        zvArray<Piece> next;
        for (int r = 0; r < piecesOut.getSize(); ++r)
        {
            outside.clear();
            // Only pieces without a material may be painted, which is how an earlier painter keeps
            // its area against later ones.
            if (piecesOut[r].m_material == -1 &&
                zvaiReferenceFaceCutterDetail::splitByLoop(piecesOut[r].m_points, m_loops[l].m_points, m_tolerance,
                                                           minArea, outside, inside))
            {
                changedOut = true;
                for (int k = 0; k < outside.getSize(); ++k)
                {
                    Piece p;
                    p.m_points = outside[k];
                    p.m_material = -1;
                    next.pushBack(p);
                }
                Piece painted;
                painted.m_points = inside;
                painted.m_material = m_loops[l].m_material;
                next.pushBack(painted);
            }
            else
            {
                next.pushBack(piecesOut[r]);
            }
        }
        piecesOut.swap(next);
    }
}

inline bool zvaiReferenceFaceCutter::computeCxDecompOfCutFace(zvaiFaceCutResults& results,
                                                              const zvArray<zvVector4f>& /*faceVertices*/,
                                                              const zvArray<zvInt32>& /*vertexRemap*/)
{
    ZV_TIMER_BEGIN("TtcomputeCxDecompOfCutFace");
    // The record is emptied first, so the early exit below cannot leave an earlier face's pieces
    // in it.
    results.releaseData();
    results.m_faceKey = m_faceKey;
    results.m_numFaces = 0;
    results.m_numEdges = 0;
    results.m_numVertices = 0;
    results.m_resultBits = 0;
    zvArray<Piece> pieces;
    bool changed = false;
    if (m_hasFace && !m_loops.isEmpty())
    {
        decompose(pieces, changed);
    }
    // No loop met the face. The caller is told so by the flag, not by a copy of the face as one
    // piece.
    if (!changed)
    {
        results.m_resultBits = zvaiFaceCutResults::NO_CUTS;
        ZV_TIMER_END();
        return true;
    }

    // Weld: the face's corners first, so a vertex below their count is a corner.
    const int numCorners = m_faceLoop.getSize();
    zvArray<Point2> vertices = m_faceLoop;
    // Square of ten tolerances: 1e-4 as a distance on a face 10 across. Clipping the same crossing
    // from two pieces can give slightly different points, and this joins them.
    const double weld2 = 100.0 * m_tolerance * m_tolerance;
    zvArray<zvArray<zvInt32>> loops;
    for (int p = 0; p < pieces.getSize(); ++p)
    {
        zvArray<zvInt32> ids;
        for (int i = 0; i < pieces[p].m_points.getSize(); ++i)
        {
            const Point2& q = pieces[p].m_points[i];
            int id = -1;
            for (int v = 0; v < vertices.getSize() && id < 0; ++v)
            {
                const double dx = vertices[v].m_x - q.m_x;
                const double dy = vertices[v].m_y - q.m_y;
                // The first vertex in reach wins. As the corners head the list, a point near a
                // corner becomes that corner.
                id = dx * dx + dy * dy <= weld2 ? v : -1;
            }
            if (id < 0)
            {
                id = vertices.getSize();
                vertices.pushBack(q);
            }
            // Two neighbouring points may weld to one vertex, which would leave an edge of no
            // length.
            if (ids.isEmpty() || ids.back() != id)
            {
                ids.pushBack(id);
            }
        }
        while (ids.getSize() > 1 && ids.back() == ids[0])
        {
            ids.popBack();
        }
        loops.pushBack(ids);
    }
    zvArray<zvUint8> used;
    used.setSize(vertices.getSize());
    for (int v = 0; v < used.getSize(); ++v)
    {
        // Face corners count even where no piece names them, so an edge running through one is
        // split there as well.
        used[v] = v < numCorners ? 1 : 0;
    }
    for (int p = 0; p < loops.getSize(); ++p)
    {
        for (int i = 0; i < loops[p].getSize(); ++i)
        {
            used[loops[p][i]] = 1;
        }
    }
    // Split every piece edge at the vertices lying on it, so that neighbours meet corner to corner.
    for (int p = 0; p < loops.getSize(); ++p)
    {
        zvArray<zvInt32> split;
        const zvArray<zvInt32>& ids = loops[p];
        for (int i = 0; i < ids.getSize(); ++i)
        {
            // These references stay valid because no vertex is added while edges are being split.
            const Point2& a = vertices[ids[i]];
            const Point2& b = vertices[ids[(i + 1) % ids.getSize()]];
            split.pushBack(ids[i]);
            const double dx = b.m_x - a.m_x;
            const double dy = b.m_y - a.m_y;
            const double len2 = dx * dx + dy * dy;
            zvArray<double> ts;
            zvArray<zvInt32> on;
            for (int v = 0; v < vertices.getSize() && len2 > 0.0; ++v)
            {
                if (!used[v] || v == ids[i] || v == ids[(i + 1) % ids.getSize()])
                {
                    continue;
                }
                const double t = ((vertices[v].m_x - a.m_x) * dx + (vertices[v].m_y - a.m_y) * dy) / len2;
                // Only vertices strictly between the ends count, and the distance allowed is the
                // same ten tolerances as in the weld.
                if (t <= 0.0 || t >= 1.0 ||
                    std::fabs(zvaiReferenceFaceCutterDetail::sideOf(a, b, vertices[v])) > 10.0 * m_tolerance)
                {
                    continue;
                }
                // Keeps the found vertices sorted from a to b, as the loop must visit them in that
                // order: after t = 0.7, a vertex at 0.2 is put in front of it.
                int at = ts.getSize();
                while (at > 0 && ts[at - 1] > t)
                {
                    --at;
                }
                ts.insertAt(at, t);
                on.insertAt(at, v);
            }
            split.append(on.begin(), on.getSize());
        }
        loops[p].swap(split);
    }
    // Drop what welding made degenerate: repeats and spikes (a, b, a) first, then pieces left with
    // fewer than three corners.
    for (int p = 0; p < loops.getSize(); ++p)
    {
        zvArray<zvInt32>& ids = loops[p];
        // Repeated until a pass changes nothing, since removing a spike can bring two equal ids
        // together or expose another spike.
        for (bool changedLoop = true; changedLoop && ids.getSize() >= 3;)
        {
            changedLoop = false;
            for (int i = 0; i < ids.getSize() && ids.getSize() >= 3; ++i)
            {
                const int n = ids.getSize();
                if (ids[i] == ids[(i + 1) % n])
                {
                    ids.removeAtAndCopy((i + 1) % n);
                    changedLoop = true;
                }
                else if (ids[(i + n - 1) % n] == ids[(i + 1) % n])
                {
                    // The tip and one of the two equal ids go. The higher index is removed first
                    // so that the lower one still points at the right entry, also when i + 1 wraps
                    // to 0.
                    const int hi = zvMax2(i, (i + 1) % n);
                    const int lo = zvMin2(i, (i + 1) % n);
                    ids.removeAtAndCopy(hi);
                    ids.removeAtAndCopy(lo);
                    changedLoop = true;
                }
            }
        }
    }
    // Loops and pieces are matched by index, so both lose the same entry. Going backwards keeps
    // the indices still to be visited valid.
    for (int p = loops.getSize() - 1; p >= 0; --p)
    {
        if (loops[p].getSize() < 3)
        {
            loops.removeAtAndCopy(p);
            pieces.removeAtAndCopy(p);
        }
    }
    // Compact to the used vertices.
    zvArray<zvInt32> remap;
    remap.setSize(vertices.getSize());
    for (int v = 0; v < remap.getSize(); ++v)
    {
        remap[v] = -1;
    }
    for (int p = 0; p < loops.getSize(); ++p)
    {
        for (int i = 0; i < loops[p].getSize(); ++i)
        {
            remap[loops[p][i]] = 0;
        }
    }
    int numVertices = 0;
    // Vertices still named by a loop are numbered in their old order. If corner 2 of four is cut
    // away and vertex 4 is new, the map is 0, 1, -1, 2, 3.
    for (int v = 0; v < remap.getSize(); ++v)
    {
        if (remap[v] == 0)
        {
            remap[v] = numVertices++;
        }
    }
    int numEdges = 0;
    zvArray<zvInt32> firstEdge;
    for (int p = 0; p < loops.getSize(); ++p)
    {
        // Edge i of piece p has the number firstEdge[p] + i across the whole record. Twins are
        // stored as such numbers, so the pieces must be written in this same order.
        firstEdge.pushBack(numEdges);
        numEdges += loops[p].getSize();
    }
    if (!results.allocateData(loops.getSize(), numEdges, numVertices))
    {
        results.releaseData();
        ZV_TIMER_END();
        return false;
    }
    results.m_faceKey = m_faceKey;
    // The whole face was cut away. This is a result with no pieces, and NO_CUTS is not set on this
    // path because the face did change.
    if (loops.isEmpty())
    {
        ZV_TIMER_END();
        return true;
    }
    // Twins pair up one to one: an edge names the edge that names it back.
    zvArray<zvInt32> twinOf;
    twinOf.setSize(numEdges);
    for (int e = 0; e < numEdges; ++e)
    {
        twinOf[e] = -1;
    }
    for (int p = 0; p < loops.getSize(); ++p)
    {
        const int n = loops[p].getSize();
        for (int i = 0; i < n; ++i)
        {
            const int e = firstEdge[p] + i;
            const int a = loops[p][i];
            const int b = loops[p][(i + 1) % n];
            // Later pieces are enough, as a match is entered for both edges at once.
            for (int q = p + 1; q < loops.getSize() && twinOf[e] < 0; ++q)
            {
                const int m = loops[q].getSize();
                for (int j = 0; j < m; ++j)
                {
                    // Both pieces run counter-clockwise, so a shared edge goes a to b in one and b
                    // to a in the other. The splitting above is what makes the two ends agree.
                    if (twinOf[firstEdge[q] + j] < 0 && loops[q][j] == b && loops[q][(j + 1) % m] == a)
                    {
                        twinOf[e] = firstEdge[q] + j;
                        twinOf[firstEdge[q] + j] = e;
                        break;
                    }
                }
            }
        }
    }
    zvaiFaceCutResultsWriter writer(results);
    for (int p = 0; p < loops.getSize(); ++p)
    {
        const zvArray<zvInt32>& ids = loops[p];
        const int n = ids.getSize();
        zvArray<zvInt32> indices, connections;
        zvArray<zvUint8> bytes;
        for (int i = 0; i < n; ++i)
        {
            const int a = ids[i];
            const int b = ids[(i + 1) % n];
            indices.pushBack(remap[a]);
            int type = zvaiFaceCutResults::SILHOUETTE;
            // A twin makes the edge INTERNAL, even between pieces of different material. Without
            // one it is ORIGINAL if it lies along a face edge, and otherwise it borders a hole.
            int connection = twinOf[firstEdge[p] + i];
            if (connection >= 0)
            {
                type = zvaiFaceCutResults::INTERNAL;
            }
            // Both ends must lie near the line of face edge k, and an end that is a face corner
            // must be the right one. With four corners, an edge from corner 1 to new vertex 6 fits
            // k = 1 but not k = 0, where corner 1 could only be the far end. This tells edges in
            // line with each other apart.
            for (int k = 0; k < numCorners && connection < 0; ++k)
            {
                const Point2& ca = m_faceLoop[k];
                const Point2& cb = m_faceLoop[(k + 1) % numCorners];
                if (std::fabs(zvaiReferenceFaceCutterDetail::sideOf(ca, cb, vertices[a])) <= 10.0 * m_tolerance &&
                    std::fabs(zvaiReferenceFaceCutterDetail::sideOf(ca, cb, vertices[b])) <= 10.0 * m_tolerance &&
                    (a == k || a >= numCorners) && (b == (k + 1) % numCorners || b >= numCorners))
                {
                    type = zvaiFaceCutResults::ORIGINAL;
                    connection = k;
                }
            }
            // A SILHOUETTE edge also stores 0, so a reader must look at the type before using the
            // connection.
            connections.pushBack(connection < 0 ? 0 : connection);
            // The byte joins the edge's type with a flag about its starting vertex: set when that
            // vertex is not a corner of the face.
            bytes.pushBack(zvUint8(type | (a >= numCorners ? zvaiFaceCutResults::NOT_ORIGINAL_VERTEX : 0)));
        }
        if (!writer.addPiece(n, pieces[p].m_material, indices.begin(), connections.begin(), bytes.begin()))
        {
            results.releaseData();
            ZV_TIMER_END();
            return false;
        }
    }
    zvVector4f* out = results.getVertices();
    for (int v = 0; v < vertices.getSize(); ++v)
    {
        if (remap[v] >= 0)
        {
            // Corners are copied from the stored values and not lifted, so they keep their exact
            // coordinates and still match the neighbouring faces.
            const zvVector4f p = v < numCorners ? m_corners[v] : lift(vertices[v]);
            out[remap[v]].set(p.getComponent(0), p.getComponent(1), p.getComponent(2), 0.0f);
        }
    }
    ZV_TIMER_END();
    return true;
}

namespace zvaiReferenceFaceCutterDetail
{
    inline zvaiFaceCutterInterface* createFaceCutter(bool useNewCutter)
    {
        return new zvaiReferenceFaceCutter(useNewCutter);
    }

    // The cast is valid only for cutters made by createFaceCutter; one from another creator must
    // not reach this function.
    inline void destroyFaceCutter(zvaiFaceCutterInterface* cutter)
    {
        delete static_cast<zvaiReferenceFaceCutter*>(cutter);
    }
} // namespace zvaiReferenceFaceCutterDetail

// Both pointers are set together because the destroyer must match the creator. The former ones are
// not kept, so a caller that wants them back must save them first.
inline void zvaiReferenceFaceCutter::installHooks()
{
    zvaiFaceCutterHooks::s_create = &zvaiReferenceFaceCutterDetail::createFaceCutter;
    zvaiFaceCutterHooks::s_destroy = &zvaiReferenceFaceCutterDetail::destroyFaceCutter;
}
