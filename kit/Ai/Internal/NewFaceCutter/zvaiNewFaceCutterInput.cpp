/*
 * Turns world-space loops into segments on the integer grid for the sweep. setupDomain has to run
 * first, as it fills the matrices that both loop functions convert points with. A face loop is
 * rounded, straightened if needed and stripped of repeats; a silhouette is turned
 * counterclockwise, clipped to the grid square and closed along its border. Both end in
 * addLoopSegments, which stores the segments left to right and links them or queues a start event
 * where they meet.
 */
#include <Ai/Internal/NewFaceCutter/zvaiNewFaceCutterInput.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>

namespace zvaiNewFaceCutterUtil
{
    namespace
    {
        float dot3(const zvVector4f& a, const zvVector4f& b)
        {
            return a.getComponent(0) * b.getComponent(0) + a.getComponent(1) * b.getComponent(1) +
                   a.getComponent(2) * b.getComponent(2);
        }

        bool isFinite3(const zvVector4f& p)
        {
            return std::isfinite(p.getComponent(0)) && std::isfinite(p.getComponent(1)) &&
                   std::isfinite(p.getComponent(2));
        }

        /// Domain coordinates before rounding.
        void toDomain(const State& state, const zvVector4f& p, double& x, double& y)
        {
            const zvVector4f& r0 = state.m_worldToDomain[0];
            const zvVector4f& r1 = state.m_worldToDomain[1];
            x = double(p.getComponent(0) * r0.getComponent(0) + p.getComponent(1) * r0.getComponent(1) +
                       p.getComponent(2) * r0.getComponent(2) + r0.getComponent(3));
            y = double(p.getComponent(0) * r1.getComponent(0) + p.getComponent(1) * r1.getComponent(1) +
                       p.getComponent(2) * r1.getComponent(2) + r1.getComponent(3));
        }

        // Rounds halves up and clamps to the grid: 7.5 gives 8, -3 gives 0 and 20000 gives
        // DOMAIN_INT_MAX. The negated test also sends NaN to 0, and both limits are applied before
        // the cast, which is undefined for values an int can't hold.
        int roundToDomain(double v)
        {
            v += 0.5;
            if (!(v > 0.0))
                return 0;
            if (v >= double(DOMAIN_INT_MAX))
                return DOMAIN_INT_MAX;
            return int(v);
        }
    } // namespace

    // Builds two axes perpendicular to m_up and puts the origin at the face's lowest corner along
    // them. Conversion to the domain uses these two axes alone, so height along up is dropped.
    // m_up has to be unit length, or the scaled transpose used below isn't the inverse.
    void setupDomain(State& state, const zvVector4f* vertices, int n, zvReal quantum)
    {
        const zvVector4f& up = state.m_up;
        const float ux = up.getComponent(0), uy = up.getComponent(1), uz = up.getComponent(2);
        zvVector4f axisU, axisV;
        // Plain z-up takes the world axes as they are, with no rounding from a square root.
        if (ux == 0.0f && uy == 0.0f && uz == 1.0f)
        {
            axisU.set(1.0f, 0.0f, 0.0f, 0.0f);
            axisV.set(0.0f, 1.0f, 0.0f, 0.0f);
        }
        else
        {
            const float lenSq = ux * ux + uy * uy + uz * uz;
            ZV_ASSERT(0x2C4E1301, std::fabs(lenSq - 1.0f) < 1e-3f, "vectorIn.template isNormalized<3>(1e-3f)");
            float a, b, c;
            // Both candidates are perpendicular to up. Keeping the larger of y and z avoids a
            // vector of nearly zero length: for up (0,1,0) the first would be all zero, while the
            // second gives axisU (-1,0,0).
            if (uy * uy < uz * uz)
            {
                a = -uz, b = 0.0f, c = ux;
            }
            else
            {
                a = -uy, b = ux, c = 0.0f;
            }
            const float len = std::sqrt(a * a + b * b + c * c);
            const float inv = len > 0.0f ? 1.0f / len : 0.0f;
            axisU.set(a * inv, b * inv, c * inv, 0.0f);
            // This is up cross axisU, so a loop that is counterclockwise seen from up stays so on
            // the grid. The orientation tests on loops depend on it. For up (0,1,0) the result is
            // (0,0,1).
            axisV.set((uy * c - uz * b) * inv, (uz * a - ux * c) * inv, (ux * b - uy * a) * inv, 0.0f);
        }
        float minU = 0.0f, maxU = 0.0f, minV = 0.0f, maxV = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float pu = dot3(vertices[i], axisU);
            const float pv = dot3(vertices[i], axisV);
            if (i == 0 || pu < minU)
                minU = pu;
            if (i == 0 || pu > maxU)
                maxU = pu;
            if (i == 0 || pv < minV)
                minV = pv;
            if (i == 0 || pv > maxV)
                maxV = pv;
        }
        // Put together from the two minima alone, so it has no part along up, and the lowest
        // corner maps to (0,0).
        zvVector4f origin;
        origin.set(minU * axisU.getComponent(0) + minV * axisV.getComponent(0),
                   minU * axisU.getComponent(1) + minV * axisV.getComponent(1),
                   minU * axisU.getComponent(2) + minV * axisV.getComponent(2), 1.0f);
        float sU, sV;
        // A preset quantum gives square cells of that size: 0.01 spans 163.83 units. A larger face
        // just raises a warning, and its points beyond the range are clamped to the border by
        // roundToDomain.
        if (quantum > 0.0f)
        {
            sU = sV = quantum;
            if (quantum * float(DOMAIN_INT_MAX) < maxV - minV)
                ZV_WARN_ONCE(0x2C4E1302, "Pre-set domain size is too small to contain the face");
            if (quantum * float(DOMAIN_INT_MAX) < maxU - minU)
                ZV_WARN_ONCE(0x2C4E1303, "Pre-set domain size is too small to contain the face");
        }
        else
        {
            // 268435456 is 16384 squared, so k is a hair above 1/16384 and the far side lands at
            // about 16383.00006, which rounds to the last grid line. The floor e keeps the cell
            // size above zero for a face with no extent along an axis, as the inverse divides by
            // it.
            const float k = 16385.0f / 268435456.0f;
            const float e = 1.1920929e-07f;
            sU = std::max((maxU - minU) * k, e);
            sV = std::max((maxV - minV) * k, e);
        }
        state.m_domainToWorld[0].set(axisU.getComponent(0) * sU, axisU.getComponent(1) * sU, axisU.getComponent(2) * sU,
                                     0.0f);
        state.m_domainToWorld[1].set(axisV.getComponent(0) * sV, axisV.getComponent(1) * sV, axisV.getComponent(2) * sV,
                                     0.0f);
        state.m_domainToWorld[2].set(ux, uy, uz, 0.0f);
        state.m_domainToWorld[3] = origin;
        // The frame is orthonormal, so its inverse is its transpose scaled by the cell sizes.
        state.m_worldToDomain[0].set(axisU.getComponent(0) / sU, axisU.getComponent(1) / sU, axisU.getComponent(2) / sU,
                                     -dot3(origin, axisU) / sU);
        state.m_worldToDomain[1].set(axisV.getComponent(0) / sV, axisV.getComponent(1) / sV, axisV.getComponent(2) / sV,
                                     -dot3(origin, axisV) / sV);
    }

    Vec2 convertToDomain(const State& state, const zvVector4f& p)
    {
        double x, y;
        toDomain(state, p, x, y);
        return Vec2(roundToDomain(x), roundToDomain(y));
    }

    // Checks that each edge runs counterclockwise around one inner point. A clockwise loop fails.
    // So can a loop that is star-shaped around some other point, so false means that repair is
    // due, not that the shape is surely bad.
    bool isStarShaped(const Vec2* loop, int n)
    {
        if (n <= 2)
            return true;
        if (n == 3)
            return orientation3(loop[0], loop[1], loop[2]) >= 0;
        // A running midpoint, not the mean: with four points the weights are 1/8, 1/8, 1/4 and
        // 1/2. It stays within the hull of the points, apart from rounding.
        Vec2 c = loop[0];
        for (int i = 1; i < n; ++i)
            c = midpoint(c, loop[i]);
        for (int i = 0; i < n; ++i)
        {
            const int j = i == 0 ? n - 1 : i - 1;
            if (cross(loop[j] - c, loop[i] - c) < 0)
                return false;
        }
        return true;
    }

    namespace
    {
        // Rebuilds the loop as two chains between its farthest points a and b, each kept on its
        // own side of the line ab and never turning back along it. The count stays the same, but
        // points may now coincide, so the caller has to remove repeats afterwards.
        void repairLoop(Vec2* p, int n)
        {
            int i, j;
            findFarthestPair(p, n, i, j);
            const Vec2 a = p[i];
            const Vec2 b = p[j];
            const Difference ab = b - a;
            Vec2 prev = a;
            for (int k = (i + 1) % n;; k = (k + 1) % n)
            {
                Vec2 q = p[k];
                // On the way from a to b a counterclockwise loop keeps to the right of ab; a point
                // on the left is moved to the line.
                if (orientation3(a, b, q) > 0)
                    q = snapToLine(b, a, q);
                // A step backwards collapses onto the previous point. With ab along x, positions
                // 4, 3, 7 become 4, 4, 7.
                if (dot(q - prev, ab) < 0)
                    q = prev;
                p[k] = q;
                prev = q;
                if (k == j)
                    break;
            }
            prev = b;
            // The way back from b to a mirrors this: the allowed side is the other one, and
            // progress along ab must not increase.
            for (int k = (j + 1) % n;; k = (k + 1) % n)
            {
                Vec2 q = p[k];
                if (orientation3(b, a, q) > 0)
                    q = snapToLine(a, b, q);
                if (dot(q - prev, ab) > 0)
                    q = prev;
                p[k] = q;
                prev = q;
                if (k == i)
                    break;
            }
        }

        // Tests the middle of the grid against each edge of a counterclockwise loop. The caller
        // asks just when clipping left no piece of the loop in the square, so this one point can
        // stand for the whole square.
        bool containsDomain(const double* x, const double* y, int n)
        {
            if (n < 3)
                return false;
            for (int i = 0; i < n; ++i)
            {
                const int j = i == 0 ? n - 1 : i - 1;
                const double px = x[j] - 8191.0, py = y[j] - 8191.0;
                const double cx = x[i] - 8191.0, cy = y[i] - 8191.0;
                if (px * cy - py * cx < 0.0)
                    return false;
            }
            return true;
        }
    } // namespace

    // Appends the corners passed when going counterclockwise along the border from a to b, without
    // a or b themselves. If either point lies inside the square nothing is added, since a straight
    // edge joins them.
    void walkDomainBoundary(Vec2 a, Vec2 b, zvArray<Vec2>& loop)
    {
        const int ma = getSideMask(a);
        const int mb = getSideMask(b);
        if (ma == 0 || mb == 0)
            return;
        const int c = ma & mb;
        if (c > 8)
            return;
        // With both points on one side, no corner is needed if b lies ahead of a in the walking
        // direction. That is downwards on x = 0 and towards lower x on the top side, hence the
        // swapped comparison for the other two sides. If b lies behind a, the walk goes round all
        // four corners.
        if (c == 1 || c == 8)
        {
            if (!lessLex(a, b))
                return;
        }
        else if (c == 2 || c == 4)
        {
            if (!lessLex(b, a))
                return;
        }
        else if (c != 0)
        {
            return;
        }
        int mask = ma;
        for (int iterations = 1;; ++iterations)
        {
            if (iterations > 4)
            {
                ZV_ASSERT(0x2C4E1304, false, "++iterations <= 4");
                return;
            }
            Vec2 corner;
            int side;
            // The corners show the bits: 1 is x = 0, 2 is y = 0, 4 is the largest x and 8 the
            // largest y. Each case steps to the next corner, and side is the side that begins
            // there. From (0,5) to a point on the largest x, the walk adds (0,0) and then the
            // corner at the largest x and y = 0.
            switch (mask)
            {
            case 1:
            case 9:
                corner = Vec2(0, 0), mask = 3, side = 2;
                break;
            case 2:
            case 3:
                corner = Vec2(DOMAIN_INT_MAX, 0), mask = 6, side = 4;
                break;
            case 4:
            case 6:
                corner = Vec2(DOMAIN_INT_MAX, DOMAIN_INT_MAX), mask = 12, side = 8;
                break;
            case 8:
            case 12:
                corner = Vec2(0, DOMAIN_INT_MAX), mask = 9, side = 1;
                break;
            default:
                ZV_ERROR(0x2C4E1305, "unexpected side mask");
                corner = Vec2(0, 0), mask = 3, side = 0;
                break;
            }
            ZV_ASSERT(0x2C4E1306, corner != b, "v != b");
            if (corner == b)
                return;
            loop.pushBack(corner);
            // b lies on the side that starts at this corner, so the rest of the way is straight.
            if ((mb & side) != 0)
                return;
        }
    }

    // A Graham scan: the lexicographically smallest point is the pivot, the rest are sorted by
    // angle around it, and points that make a right turn are dropped.
    void computeConvexHull(zvArray<Vec2>& loop)
    {
        const int n = loop.getSize();
        if (n < 3)
            return;
        int first = 0;
        for (int i = 1; i < n; ++i)
        {
            if (lessLex(loop[i], loop[first]))
                first = i;
        }
        zvLocalArray<Vec2> pts(n);
        const Vec2 pivot = loop[first];
        pts.pushBack(pivot);
        for (int k = 1; k < n; ++k)
        {
            const Vec2 v = loop[(first + k) % n];
            if (v != pivot)
                pts.pushBack(v);
        }
        sortByAngle(pts.begin() + 1, pts.getSize() - 1, pivot);
        loop.clear();
        for (int k = 0; k < pts.getSize(); ++k)
        {
            // Equal points sit next to each other after the sort. Copies of the pivot were left
            // out above.
            if (k >= 2 && pts[k] == loop.back())
                continue;
            loop.pushBack(pts[k]);
            // Three points in angular order around the pivot can't turn right, so testing starts
            // at four. With (0,0), (10,0), (6,2), (10,10) the last three give -40, and (6,2) goes.
            // Collinear points stay.
            while (loop.getSize() >= 4 &&
                   orientation3(loop[loop.getSize() - 3], loop[loop.getSize() - 2], loop.back()) < 0)
            {
                loop.removeAtAndCopy(loop.getSize() - 2);
            }
        }
    }

    // Adds all segments of a loop or none. Consecutive points must differ, the last and first
    // included, because a segment of zero length has no left end.
    void addLoopSegments(State& state, const Vec2* p, int n, Membership m, const zvInt32* inputEdges)
    {
        // A loop of fewer than three points encloses nothing.
        if (n < 3)
            return;
        const zvInt32 first = state.m_segments.getSize();
        for (int k = 0; k < n; ++k)
        {
            const int prev = k == 0 ? n - 1 : k - 1;
            const Vec2 a = p[prev];
            const Vec2 b = p[k];
            ZV_ASSERT(0x2C4E1307, a != b, "a != b");
            // The segment from point prev to point k carries the number of the input edge that
            // leaves prev.
            const zvInt32 edge = inputEdges ? inputEdges[prev] : -1;
            const bool forward = lessLex(a, b);
            // Segments are stored with the smaller end first, so one that runs backwards gets the
            // reversed membership. In a counterclockwise square the bottom edge enters the loop
            // and the top edge leaves it when crossed upwards.
            const zvInt32 s = forward ? state.addSegment(a, b, m, edge, INVALID_SEGMENT_INDEX)
                                      : state.addSegment(b, a, reversed(m), edge, INVALID_SEGMENT_INDEX);
            // The table refused a segment: the loop's earlier ones are taken out again so that no
            // open outline reaches the sweep. Links and events are made further down, so there are
            // none to undo.
            if (s == INVALID_SEGMENT_INDEX)
            {
                state.m_segments.setSize(first);
                return;
            }
        }
        // Segment first + k arrives at point k.
        for (int k = 0; k < n; ++k)
        {
            const zvInt32 in = first + k;
            const zvInt32 out = first + (k + 1) % n;
            Segment& sin = state.getSegment(in);
            Segment& sout = state.getSegment(out);
            const Vec2 v = p[k];
            // Three cases matter. If both segments start at v, the sweep first meets this part of
            // the loop here and needs a start event; if one ends where the other starts, the first
            // continues into the second. If both end, nothing is recorded. The square (0,0),
            // (4,0), (4,4), (0,4) yields one event at (0,0), continuations at (4,0) and (0,4), and
            // nothing at (4,4).
            const bool inStarts = sin.m_a == v;
            const bool outStarts = sout.m_a == v;
            if (inStarts && outStarts)
                state.m_eventQueue.appendStartEvent(v, out, in);
            else if (!inStarts && outStarts)
                sin.m_continuation = out;
            else if (inStarts && !outStarts)
                sout.m_continuation = in;
        }
    }

    void addFaceLoopToState(State& state, const zvVector4f* vertices, int n)
    {
        if (n <= 0)
            return;
        zvLocalArray<Vec2> loop(n);
        for (int i = 0; i < n; ++i)
            loop.pushBack(convertToDomain(state, vertices[i]));
        // Must come before the repeats are removed, because the repair can create new ones.
        if (!isStarShaped(loop.begin(), n))
            repairLoop(loop.begin(), n);
        zvLocalArray<zvInt32> mapping(n);
        ZV_ASSERT(0x2C4E1308, mapping.isEmpty() && mapping.getCapacity() >= n,
                  "uniqueMapping.isEmpty() && uniqueMapping.getCapacity() >= n");
        int kept = 1;
        mapping.pushBack(0);
        for (int k = 1; k < n; ++k)
        {
            if (loop[k] != loop[kept - 1])
            {
                loop[kept++] = loop[k];
                mapping.pushBack(k);
            }
            // A run of equal points keeps the index of its last member, whose outgoing edge is the
            // one with length. For A, A, B the kept A maps to 1, as edge 0 has collapsed.
            mapping.back() = k;
        }
        if (kept >= 2 && loop[kept - 1] == loop[0])
        {
            --kept;
            mapping.popBack();
        }
        addLoopSegments(state, loop.begin(), kept, Membership::face(), mapping.begin());
    }

    // False is returned just for a non-finite point. A loop that misses the grid or is too short
    // adds nothing and still returns true.
    bool addSilhouetteLoopToState(State& state, const zvVector4f* points, int n, Membership membership)
    {
        if (n < 2)
        {
            ZV_ASSERT(0x2C4E1309, n >= 2 || n == 0, "n >= 2");
            return true;
        }
        zvLocalArray<double> xs(n);
        zvLocalArray<double> ys(n);
        double area = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double x = 0.0, y = 0.0;
            if (isFinite3(points[i]))
                toDomain(state, points[i], x, y);
            if (!isFinite3(points[i]) || !std::isfinite(x) || !std::isfinite(y))
            {
                ZV_WARN(0x2C4E130A, "Silhouette with a non-finite point ignored");
                return false;
            }
            xs.pushBack(x);
            ys.pushBack(y);
        }
        for (int i = 0; i < n; ++i)
        {
            const int j = i == 0 ? n - 1 : i - 1;
            area += xs[j] * ys[i] - xs[i] * ys[j];
        }
        // A clockwise loop closed along the border would go the long way round.
        if (area < 0.0)
        {
            for (int i = 0, j = n - 1; i < j; ++i, --j)
            {
                std::swap(xs[i], xs[j]);
                std::swap(ys[i], ys[j]);
            }
        }
        // Each edge adds at most four corners and its two clipped ends, and closing the loop adds
        // up to four corners more.
        zvLocalArray<Vec2> loop(6 * n + 4);
        const double maxCoord = double(DOMAIN_INT_MAX);
        for (int i = 0; i < n; ++i)
        {
            const int j = i == 0 ? n - 1 : i - 1;
            const double ux = xs[j], uy = ys[j];
            const double dx = xs[i] - ux, dy = ys[i] - uy;
            // Each edge is clipped as a parameter range from 0 to 1 against the four sides:
            // negative f means it heads into the square across that side, positive that it heads
            // out. From (-100,50) to (100,50), side 0 gives -100 / -200 = 0.5, so the kept part
            // runs from (0,50) to (100,50).
            const double f[4] = {-dx, dx, -dy, dy};
            const double h[4] = {ux, maxCoord - ux, uy, maxCoord - uy};
            double entry = 0.0, exit = 1.0;
            bool rejected = false;
            for (int s = 0; s < 4 && !rejected; ++s)
            {
                // The edge is parallel to this side, so it is either outside it for its whole
                // length or not limited by it.
                if (f[s] == 0.0)
                {
                    rejected = h[s] < 0.0;
                    continue;
                }
                const double t = h[s] / f[s];
                if (f[s] < 0.0)
                    entry = t > entry ? t : entry;
                else
                    exit = t < exit ? t : exit;
            }
            if (rejected || !(entry < exit))
                continue;
            const Vec2 r(roundToDomain(ux + entry * dx), roundToDomain(uy + entry * dy));
            const Vec2 s(roundToDomain(ux + exit * dx), roundToDomain(uy + exit * dy));
            if (r == s)
                continue;
            if (!loop.isEmpty())
            {
                // Where the outline left the square and came back, the gap is filled along the
                // border. If the edges join inside, r equals the last point and nothing is added.
                walkDomainBoundary(loop.back(), r, loop);
                if (r != loop.back())
                    loop.pushBack(r);
            }
            else
            {
                loop.pushBack(r);
            }
            loop.pushBack(s);
        }
        if (loop.getSize() > 1)
        {
            if (loop.back() == loop[0])
                loop.popBack();
            else
                walkDomainBoundary(loop.back(), loop[0], loop);
            if (loop.getSize() > 1 && loop.back() == loop[0])
                loop.popBack();
            // Clipping and rounding can leave a loop that fails the test; its convex hull takes
            // its place, which may cover more than the silhouette did.
            if (!isStarShaped(loop.begin(), loop.getSize()))
                computeConvexHull(loop);
        }
        else
        {
            loop.clear();
            // No piece of the outline is left in the square, so the silhouette either covers all
            // of it, and the full square is added, or counts as a miss.
            if (!containsDomain(xs.begin(), ys.begin(), n))
                return true;
            loop.pushBack(Vec2(0, 0));
            loop.pushBack(Vec2(DOMAIN_INT_MAX, 0));
            loop.pushBack(Vec2(DOMAIN_INT_MAX, DOMAIN_INT_MAX));
            loop.pushBack(Vec2(0, DOMAIN_INT_MAX));
        }
        // Consecutive repeats left by rounding would make point segments.
        int kept = 0;
        for (int i = 0; i < loop.getSize(); ++i)
        {
            if (kept == 0 || loop[i] != loop[kept - 1])
                loop[kept++] = loop[i];
        }
        // The loop is closed, so a last point equal to the first is a repeat too.
        while (kept > 1 && loop[kept - 1] == loop[0])
            --kept;
        // Without an edge table these segments carry -1, unlike those of the face, which keep
        // their edge number.
        addLoopSegments(state, loop.begin(), kept, membership, ZV_NULL);
        return true;
    }
} // namespace zvaiNewFaceCutterUtil
