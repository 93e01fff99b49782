/*
 * Builds the flat silhouettes that erode boundary edges and corners, and finds the mesh faces each
 * of them may touch. Geometry is projected along the up axis first, so all angles and distances
 * are measured in that plane. For an edge, expandSegment stores a rectangle and floodSegment
 * spreads it from face to face; for a corner, extrudeCorner gathers the faces around it, builds
 * triangular wedges and spreads those with floodWedge. A loop must be added to the store before
 * its flood starts, because the flood assigns faces to the index that the store returned. Both
 * floods use an explicit stack and narrow what they carry at each crossing.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionSilhouettes.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionVec3.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

typedef zvaiNavMeshErosionSilhouettes Sil;
using namespace zvaiErosionVec3;

namespace
{

    /// Calls f(edge, flattened start, flattened end) on the face's crossable edges, user edges first.
    template <typename F> void forEachCrossableEdge(const zvaiNavMesh& mesh, int face, const zvVector4f& up, F&& f)
    {
        forEachFaceEdge(mesh, face,
                        [&](int ei)
                        {
                            const zvaiNavMesh::Edge& edge = mesh.getEdge(ei);
                            if (isCrossable(edge))
                            {
                                f(edge, v3(Sil::flatten(mesh.getVertex(edge.m_a), up)),
                                  v3(Sil::flatten(mesh.getVertex(edge.m_b), up)));
                            }
                        });
    }

    bool faceInRange(const zvaiNavMesh& mesh, int face)
    {
        return face >= 0 && face < mesh.getNumFaces();
    }

    /// The opposite face of a crossable edge, or -1 (reported) when the link leaves the mesh.
    int oppositeFaceOf(const zvaiNavMesh& mesh, const zvaiNavMesh::Edge& edge)
    {
        // The mask keeps the bits of the packed key that serve as the face index here. A result of
        // -1 makes the floods drop the neighbour and carry on with the other edges.
        const int f = int(edge.m_oppositeFace & kIndexMask);
        const bool ok = faceInRange(mesh, f);
        ZV_ASSERT(0x2C7E51A3, ok, "i >= 0 && i < m_size");
        return ok ? f : -1;
    }
} // namespace

// The error must be greater than 0, since at 0 the quotient is 1, its arc cosine 0 and the result
// a division by zero.
zvReal Sil::segmentsPerRadian(zvReal radius, zvReal error)
{
    const zvReal q = radius / (radius + error);
    ZV_ASSERT(0x5B0E2D91, std::fabs(q) < 1.001f, "zvMath::fabs(r) < 1.001f");
    // Rounding can push the quotient just past 1, where acos would return NaN, so it is clamped
    // after the assertion has allowed for a small excess.
    const zvReal c = q > 1.0f ? 1.0f : (q < -1.0f ? -1.0f : q);
    return 1.0f / (2.0f * std::acos(c));
}

// Zeroes each coordinate in which up is not exactly 0. With up = (0, 0, 1) the point (3, 4, 5)
// becomes (3, 4, 0); the sign and length of up do not matter.
zvVector4f Sil::flatten(const zvVector4f& p, const zvVector4f& up)
{
    V3 a = v3(p);
    const V3 u = v3(up);
    a.x = u.x == 0.0f ? a.x : 0.0f;
    a.y = u.y == 0.0f ? a.y : 0.0f;
    a.z = u.z == 0.0f ? a.z : 0.0f;
    return v4(a);
}

// The normal is up x direction, which points to the left of the edge. With up = (0, 0, 1) an edge
// along +x gets (0, 1, 0), the inner side of a face wound counter-clockwise about up.
void Sil::getFlattenedEdgeWithNormal(const zvaiNavMesh& mesh, int edge, const zvVector4f& up, zvVector4f& startOut,
                                     zvVector4f& endOut, zvVector4f& normalOut)
{
    const zvaiNavMesh::Edge& e = mesh.getEdge(edge);
    startOut = flatten(mesh.getVertex(e.m_a), up);
    endOut = flatten(mesh.getVertex(e.m_b), up);
    const V3 dir = normalized(v3(endOut) - v3(startOut));
    normalOut = v4(cross(v3(up), dir));
}

// Measures the turn about up from the leaving edge to the arriving edge at the vertex they share,
// which is read as the end of the arriving edge. On a square face wound counter-clockwise this is
// a quarter turn.
zvReal Sil::calcFlattenedCornerAngle(const zvaiNavMesh& mesh, int leavingEdge, int arrivingEdge, const zvVector4f& up)
{
    const zvaiNavMesh::Edge& l = mesh.getEdge(leavingEdge);
    const zvaiNavMesh::Edge& a = mesh.getEdge(arrivingEdge);
    const V3 v = v3(mesh.getVertex(a.m_b));
    const V3 toNext = v3(flatten(v4(v3(mesh.getVertex(l.m_b)) - v), up));
    const V3 toPrev = v3(flatten(v4(v3(mesh.getVertex(a.m_a)) - v), up));
    zvReal angle = std::atan2(dot(cross(toNext, toPrev), v3(up)), dot(toNext, toPrev));
    // atan2 ends at half a turn, but a face corner can be wider, so the range is moved to run from
    // -90 to 270 degrees. A raw -170 becomes 190, while a slightly negative angle, such as -5 from
    // a nearly flat corner, stays small instead of becoming 355.
    if (angle < -kHalfPi)
    {
        angle += 2.0f * kPi;
    }
    return angle;
}

// Collects the faces around the start vertex of edge, in counter-clockwise order. Each entry holds
// the edge leaving the vertex and the one arriving at it; crossing the arriving edge leads to the
// next face, where the opposite edge leaves the same vertex. The walk ends at an edge that cannot
// be crossed or on returning to the first face.
void Sil::gatherCornerFan(const zvaiNavMesh& mesh, int face, int edge, zvArray<FanEntry>& fanOut)
{
    fanOut.clear();
    int c = face;
    int e = edge;
    // A well-formed mesh closes after one turn; a malformed winding is stopped after every face was entered.
    for (int steps = 0; steps <= mesh.getNumFaces() && faceInRange(mesh, c); steps++)
    {
        const zvaiNavMesh::Face& fc = mesh.getFace(c);
        // An edge outside the face's own range, user edges included, ends the walk with the
        // entries gathered so far, possibly none.
        if (e < fc.m_startEdgeIndex || e >= fc.endEdgeIndex())
        {
            ZV_ASSERT(0x6A1F03C2, false, "(e == endEdgeIndex() - 1) || (m_numEdges == 0)");
            return;
        }
        // The arriving edge is the previous one in the face, with wrap-around: for edges 10 to 13,
        // edge 12 gives 11 and edge 10 gives 13.
        const int d = e == fc.m_startEdgeIndex ? fc.endEdgeIndex() - 1 : e - 1;
        fanOut.pushBack({c, e, d});
        const zvaiNavMesh::Edge& de = mesh.getEdge(d);
        ZV_ASSERT(0x1D94B7E0,
                  (de.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (de.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                  "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
        if (!isCrossable(de) || de.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            return;
        }
        c = int(de.m_oppositeFace & kIndexMask);
        e = int(de.m_oppositeEdge & kIndexMask);
        if (c == face)
        {
            return;
        }
    }
}

// Turns the corner angles into running sums, so face k spans anglesOut[k] to anglesOut[k + 1] and
// the last value is the whole angle at the vertex. Three square faces give 0, 90, 180 and 270
// degrees. The fan must be in the order gatherCornerFan produces.
void Sil::calcFanAngles(const zvaiNavMesh& mesh, const zvVector4f& up, const zvArray<FanEntry>& fan,
                        zvArray<zvReal>& anglesOut)
{
    if (!sizeFanAngles(fan, anglesOut))
    {
        return;
    }
    for (int k = 0; k < fan.getSize(); k++)
    {
        anglesOut[k + 1] =
            anglesOut[k] + calcFlattenedCornerAngle(mesh, fan[k].m_rightEdgeIndex, fan[k].m_leftEdgeIndex, up);
    }
}

// Sets just the first angle; the caller fills in the rest. The size is read back because setSize
// itself reports no failure.
bool Sil::sizeFanAngles(const zvArray<FanEntry>& fan, zvArray<zvReal>& anglesOut)
{
    anglesOut.setSize(fan.getSize() + 1);
    if (anglesOut.getSize() != fan.getSize() + 1)
    {
        // The heap refused the growth: no angles, so the caller extrudes nothing.
        anglesOut.clear();
        return false;
    }
    anglesOut[0] = 0.0f;
    return true;
}

// Segment expansion.

bool Sil::SegmentVisits::visit(int face, zvReal tMin, zvReal tMax)
{
    for (auto range = m_ranges.equal_range(face); range.first != range.second; ++range.first)
    {
        const std::pair<zvReal, zvReal>& ab = range.first->second;
        if (ab.first <= tMin && tMax <= ab.second)
        {
            return false;
        }
    }
    m_ranges.insert({face, {tMin, tMax}});
    return true;
}

void Sil::buildSegmentRectangle(const zvVector4f& left, const zvVector4f& right, const zvVector4f& dir, zvReal r,
                                zvArray<zvVector4f>& pointsOut)
{
    const V3 l = v3(left);
    const V3 rs = v3(right);
    const V3 x = r * v3(dir);
    pointsOut.clear();
    pointsOut.pushBack(v4(l));
    pointsOut.pushBack(v4(rs));
    pointsOut.pushBack(v4(rs + x));
    pointsOut.pushBack(v4(l + x));
}

void Sil::expandSegment(const zvaiNavMesh& mesh, int face, int edge, zvReal r, const zvVector4f& up, Store& store)
{
    zvVector4f left, right, dir;
    getFlattenedEdgeWithNormal(mesh, edge, up, left, right, dir);
    if (exactlyEqual(v3(left), v3(right)))
    {
        // A zero-length edge leaves no band; its neighbours' bands and the corner fans cover it.
        return;
    }
    zvArray<zvVector4f> rect;
    buildSegmentRectangle(left, right, dir, r, rect);
    if (rect.getSize() != 4)
    {
        return;
    }
    const int index = store.addLoop(rect);
    floodSegment(mesh, left, right, dir, r, up, face, store, index);
}

// Spreads the band from its starting face into the faces beyond. Each stack entry carries the part
// of the band's width, within 0 to 1 along the edge, through which its face was reached. A face
// reached through different parts may be assigned the same silhouette again.
void Sil::floodSegment(const zvaiNavMesh& mesh, const zvVector4f& left, const zvVector4f& right, const zvVector4f& dir,
                       zvReal r, const zvVector4f& up, int face, Store& store, int silhouette)
{
    const V3 u = v3(up);
    const V3 l = v3(left);
    const V3 rs = v3(right);
    const V3 x = v3(dir);
    // The tests can ask for exactly 0 because the flattening sets the coordinate along up to
    // exactly 0.
    ZV_ASSERT(0x0E6B4F21, dot(u, l) == 0.0f, "up.dot<3>(leftStart).isEqualZero()");
    ZV_ASSERT(0x0E6B4F22, dot(u, rs) == 0.0f, "up.dot<3>(rightStart).isEqualZero()");
    ZV_ASSERT(0x0E6B4F23, dot(u, x) == 0.0f, "up.dot<3>(extrusionDir).isEqualZero()");
    const BandCoordinates band(left, right, dir, r);
    if (band.m_degenerate || !faceInRange(mesh, face))
    {
        return;
    }
    auto uOf = [&](const V3& p) { return band.u(p); };
    auto vOf = [&](const V3& p) { return band.v(p); };

    struct Entry
    {
        int m_face;
        zvReal m_tMin;
        zvReal m_tMax;
    };
    std::vector<Entry> stack;
    stack.push_back({face, 0.0f, 1.0f});
    SegmentVisits visited;
    while (!stack.empty())
    {
        const Entry en = stack.back();
        stack.pop_back();
        if (!visited.visit(en.m_face, en.m_tMin, en.m_tMax))
        {
            continue;
        }
        store.assignLoopToFace(en.m_face, silhouette);
        forEachCrossableEdge(mesh, en.m_face, up,
                             [&](const zvaiNavMesh::Edge& edge, const V3& s, const V3& t)
                             {
                                 const zvReal us = uOf(s), ut = uOf(t), vs = vOf(s), vt = vOf(t);
                                 // Only edges running against the band's own edge are crossed. In
                                 // a face wound the same way those lie on the far side, so the
                                 // flood moves away from the boundary; edges parallel to the depth
                                 // give 0 and are skipped.
                                 if (!(us - ut > 0.0f))
                                 {
                                     return;
                                 }
                                 zvReal entry = 0.0f, exit = 1.0f;
                                 if (!clipToBand(us, ut, vs, vt, en.m_tMin, en.m_tMax, entry, exit))
                                 {
                                     return;
                                 }
                                 // entry and exit are measured from the edge's end t towards its
                                 // start s, so a is not above b. With ut = 0.1, us = 0.9, entry =
                                 // 0.25 and exit = 0.75 they become 0.3 and 0.7; a parent range of
                                 // [0.4, 1] then leaves [0.4, 0.7].
                                 const zvReal a = ut + entry * (us - ut);
                                 const zvReal b = ut + exit * (us - ut);
                                 const zvReal lo = a > en.m_tMin ? a : en.m_tMin;
                                 const zvReal hi = b < en.m_tMax ? b : en.m_tMax;
                                 const int next = oppositeFaceOf(mesh, edge);
                                 // A range that shrinks to a single point carries no area of the
                                 // band onward and is dropped.
                                 if (lo < hi && next >= 0)
                                 {
                                     stack.push_back({next, lo, hi});
                                 }
                             });
    }
}

// Corner extrusion.

void Sil::buildWedgeSilhouettes(const zvVector4f& corner, const zvVector4f& startDir, const zvVector4f& endDir,
                                zvReal fanAngle, zvReal r, const zvVector4f& up, zvReal segmentsPerRadian,
                                zvArray<zvArray<zvVector4f>>& wedgesOut, zvArray<zvReal>& anglesOut,
                                zvReal& outerRadiusOut)
{
    wedgesOut.clear();
    anglesOut.clear();
    const zvReal A = fanAngle - kPi;
    // Rounding down and adding one makes m larger than segmentsPerRadian * A, so a step stays
    // below the angle allowed for one segment, and the outer vertices within the allowed error.
    const int m = int(std::floor(segmentsPerRadian * A)) + 1;
    ZV_ASSERT(0x7F3A6C10, m >= 1, "numPoints >= 1");
    if (m < 1)
    {
        outerRadiusOut = r;
        return;
    }
    const zvReal step = A / zvReal(m);
    // The outer vertices sit half a step from the points where the outline touches the circle, so
    // dividing by this cosine keeps its sides from cutting inside radius r. For A = 90 degrees and
    // m = 2 the step is 45 degrees, outer about 1.082 r, and the bounds are 90, 112.5, 157.5 and
    // 180 degrees.
    const zvReal outer = r / std::cos(0.5f * step);
    outerRadiusOut = outer;
    const V3 c = v3(corner);
    const V3 g = v3(startDir);
    const V3 side = cross(v3(up), g);
    std::vector<V3> points;
    points.push_back(c + r * g);
    anglesOut.pushBack(kHalfPi);
    for (int j = 1; j <= m; j++)
    {
        const zvReal phi = (zvReal(j) - 0.5f) * step;
        points.push_back(c + outer * (std::cos(phi) * g + std::sin(phi) * side));
        anglesOut.pushBack(kHalfPi + phi);
    }
    points.push_back(c + r * v3(endDir));
    anglesOut.pushBack(kHalfPi + A);
    for (int j = 0; j <= m; j++)
    {
        zvArray<zvVector4f> wedge;
        wedge.pushBack(v4(c));
        wedge.pushBack(v4(points[j]));
        wedge.pushBack(v4(points[j + 1]));
        if (wedge.getSize() == 3)
        {
            wedgesOut.pushBack(wedge);
        }
    }
    if (wedgesOut.getSize() != m + 1 || anglesOut.getSize() != m + 2)
    {
        // The heap refused a growth: a partial fan would pair wedges with the wrong bounds.
        wedgesOut.clear();
        anglesOut.clear();
    }
}

// Works on the vertex at the start of edge, measuring the whole walkable angle there before it
// builds any wedge.
void Sil::extrudeCorner(const zvaiNavMesh& mesh, int face, int edge, zvReal r, const zvVector4f& up,
                        zvReal segmentsPerRadian, Store& store)
{
    zvArray<FanEntry> fan;
    gatherCornerFan(mesh, face, edge, fan);
    if (fan.isEmpty())
    {
        return;
    }
    zvArray<zvReal> angles;
    calcFanAngles(mesh, up, fan, angles);
    if (angles.isEmpty())
    {
        return;
    }
    const zvReal total = angles[angles.getSize() - 1];
    // Up to half a turn the two bands meet or overlap at the corner and leave no gap. A total of
    // 270 degrees leaves 90 degrees between their ends.
    if (!(total > kPi))
    {
        return;
    }
    zvVector4f s0, s1, startDir, corner, e0, endDir;
    getFlattenedEdgeWithNormal(mesh, edge, up, s0, s1, startDir);
    // The last face's arriving edge is the other side of the opening; its end is the corner and
    // its normal the direction in which the wedges stop.
    getFlattenedEdgeWithNormal(mesh, fan[fan.getSize() - 1].m_leftEdgeIndex, up, e0, corner, endDir);
    zvArray<zvArray<zvVector4f>> wedges;
    zvArray<zvReal> bounds;
    zvReal outer = r;
    buildWedgeSilhouettes(corner, startDir, endDir, total, r, up, segmentsPerRadian, wedges, bounds, outer);
    if (wedges.isEmpty())
    {
        return;
    }
    // The loops get consecutive indices, so wedge j is found at first + j.
    const int first = store.addLoops(wedges);
    const zvVector4f none(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < fan.getSize(); i++)
    {
        for (int j = 0; j < wedges.getSize(); j++)
        {
            // A face is paired with a wedge when their angular spans come within 45 degrees of
            // each other. In a fan of three square faces, the face from 0 to 90 takes no wedge
            // that begins at 157.5, being past 135. The bounds ascend, so the later wedges can be
            // skipped as well.
            if (bounds[j] > angles[i + 1] + kQuarterPi)
            {
                break;
            }
            if (!(angles[i] - kQuarterPi > bounds[j + 1]))
            {
                floodWedge(mesh, fan[i].m_faceIndex, fan[i].m_rightEdgeIndex, none, none, outer, up, store, first + j);
            }
        }
    }
}

// Intersects the window with the directions cw to ccw of a newly crossed edge, and returns false,
// with the window unchanged, when they do not overlap. A window of 10 to 50 degrees and an edge of
// 30 to 80 give mask 4 and the window 30 to 50.
bool Sil::updateWindow(const zvVector4f& cw4, const zvVector4f& ccw4, const zvVector4f& axis4,
                       zvVector4f& windowCwInOut, zvVector4f& windowCcwInOut)
{
    const V3 cw = v3(cw4), ccw = v3(ccw4), axis = v3(axis4);
    const V3 wCw = v3(windowCwInOut), wCcw = v3(windowCcwInOut);
    // The bits tell whether the window's cw side lies counter-clockwise of the edge's cw (1) and
    // ccw (2), and whether the window's ccw side does (4, 8). In 5 the window lies inside the
    // edge's span, in 12 the span lies inside the window. 6 and 9 are the forms of 4 and 13 in
    // which two directions are more than half a turn apart.
    const int mask = (dot(cross(cw, wCw), axis) > 0.0f ? 1 : 0) + (dot(cross(ccw, wCw), axis) > 0.0f ? 2 : 0) +
                     (dot(cross(cw, wCcw), axis) > 0.0f ? 4 : 0) + (dot(cross(ccw, wCcw), axis) > 0.0f ? 8 : 0);
    switch (mask)
    {
    case 4:
    case 6:
        windowCwInOut = cw4;
        return true;
    case 5:
        return true;
    case 9:
    case 13:
        windowCcwInOut = ccw4;
        return true;
    case 12:
        windowCwInOut = cw4;
        windowCcwInOut = ccw4;
        return true;
    default:
        return false;
    }
}

// Spreads a wedge to the faces visible from the corner within distance R. The wedge's own sides
// are not tested, so a face inside the disc can be assigned although the triangle misses it. Each
// entry carries the squared distance and the window of directions of the edge it came through.
void Sil::floodWedge(const zvaiNavMesh& mesh, int face, int edge, const zvVector4f& windowCw,
                     const zvVector4f& windowCcw, zvReal R, const zvVector4f& up, Store& store, int silhouette)
{
    if (!faceInRange(mesh, face))
    {
        return;
    }
    const V3 u = v3(up);
    const V3 c = v3(flatten(mesh.getVertex(mesh.getEdge(edge).m_a), up));
    struct Entry
    {
        int m_face;
        zvReal m_dist2;
        zvVector4f m_cw;
        zvVector4f m_ccw;
    };
    std::vector<Entry> stack;
    stack.push_back({face, 0.0f, windowCw, windowCcw});
    while (!stack.empty())
    {
        const Entry en = stack.back();
        stack.pop_back();
        store.assignLoopToFace(en.m_face, silhouette);
        forEachCrossableEdge(mesh, en.m_face, up,
                             [&](const zvaiNavMesh::Edge& edge, const V3& a, const V3& b)
                             {
                                 // Edges touching the corner lead to its other fan faces, which
                                 // extrudeCorner starts from separately.
                                 if (exactlyEqual(a, c) || exactlyEqual(b, c))
                                 {
                                     return;
                                 }
                                 V3 cw, ccw;
                                 zvReal d2 = 0.0f;
                                 const bool hit = clipToDisc(a, b, c, R, cw, ccw, d2);
                                 // The distance must grow strictly with each crossing, so the
                                 // flood cannot run in circles and needs no record of visited
                                 // faces.
                                 if (!(d2 > en.m_dist2) || !hit)
                                 {
                                     return;
                                 }
                                 // Keeps edges that sweep counter-clockwise as seen from the
                                 // corner; one seen end-on gives 0 and is dropped.
                                 if (!(dot(cross(cw, ccw), u) > 0.0f))
                                 {
                                     return;
                                 }
                                 zvVector4f wCw = en.m_cw, wCcw = en.m_ccw;
                                 // A zero ccw direction means that no window is set yet, so the
                                 // first edge crossed supplies it whole.
                                 if (isZero(v3(wCcw)))
                                 {
                                     wCw = v4(cw);
                                     wCcw = v4(ccw);
                                 }
                                 else if (!updateWindow(v4(cw), v4(ccw), up, wCw, wCcw))
                                 {
                                     return;
                                 }
                                 const int next = oppositeFaceOf(mesh, edge);
                                 if (next >= 0)
                                 {
                                     stack.push_back({next, d2, wCw, wCcw});
                                 }
                             });
    }
}
