// Supporting vertices of the box and the cylinder, and ray casts of the
// sphere, box, capsule and cylinder (single rays and four-ray bundles; the
// single rays also over a set too large for the branch predictor to learn),
// against a plain scalar reference of the same geometry and, for the
// support queries, against Bullet's btBoxShape and btCylinderShape when the
// build finds Bullet. The kit calls go through the shape's virtual interface,
// as a narrow-phase agent makes them.

#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_BENCH_HAVE_BULLET)
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#endif

namespace
{
    constexpr int NUM_DIRECTIONS = 256;
    constexpr int NUM_RAYS = 1024;
    /// Enough distinct rays that the branch predictor cannot learn which of them hit, as in a scene's casts.
    constexpr int NUM_MANY_RAYS = 65536;

    // Three packed floats without SIMD alignment, so the references work one component at a time.
    struct F3
    {
        float x, y, z;
    };

    F3 sub(F3 a, F3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    float dot(F3 a, F3 b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }

    // Normally distributed components have no preferred direction, so after normalising the
    // vectors spread evenly over the sphere. The same seed gives the same list, which lets the
    // variants of a benchmark answer identical queries.
    std::vector<F3> randomDirections(unsigned seed, int n)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<float> g(0.0f, 1.0f);
        std::vector<F3> out(n);
        for (F3& d : out)
        {
            d = {g(rng), g(rng), g(rng)};
            const float l = std::sqrt(dot(d, d));
            d = {d.x / l, d.y / l, d.z / l};
        }
        return out;
    }

    // A segment rather than an infinite ray: hits are given as a fraction t, 0 at from and 1 at
    // to.
    struct Ray
    {
        F3 from, to;
    };

    /// Rays from a shell of radius 5 aimed near the origin: about half of them hit a unit-sized shape.
    std::vector<Ray> randomRays(unsigned seed, int numRays = NUM_RAYS)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.5f, 1.5f);
        // Uses a different seed from the aim points, so the start directions and the aims come
        // from separate random sequences.
        const std::vector<F3> dirs = randomDirections(seed + 1, numRays);
        std::vector<Ray> rays(numRays);
        for (int i = 0; i < numRays; ++i)
        {
            const F3 from = {5 * dirs[i].x, 5 * dirs[i].y, 5 * dirs[i].z};
            const F3 aim = {u(rng), u(rng), u(rng)};
            // The end is 2 * aim - from, which puts the aim point at exactly half way. From (5, 0,
            // 0) with aim (1, 0, 0) the end is (-3, 0, 0), and a unit sphere is hit at t = 4 / 8 =
            // 0.5.
            rays[i] = {from, {aim.x + (aim.x - from.x), aim.y + (aim.y - from.y), aim.z + (aim.z - from.z)}};
        }
        return rays;
    }

    // Directions carry 0 in the fourth component. The order is kept, so index i means the same
    // query in the kit and scalar runs.
    std::vector<zvVector4f> toKit(const std::vector<F3>& v)
    {
        std::vector<zvVector4f> out;
        for (const F3& d : v)
            out.emplace_back(d.x, d.y, d.z, 0.0f);
        return out;
    }

    // Keeps the order of the rays too; kitBundles() relies on it when it groups neighbours by
    // four.
    std::vector<zvpShapeRayCastInput> toKit(const std::vector<Ray>& rays)
    {
        std::vector<zvpShapeRayCastInput> out(rays.size());
        for (size_t i = 0; i < rays.size(); ++i)
        {
            out[i].m_from.set(rays[i].from.x, rays[i].from.y, rays[i].from.z);
            out[i].m_to.set(rays[i].to.x, rays[i].to.y, rays[i].to.z);
        }
        return out;
    }

    // Shape parameters. Not const: the scalar references read them at run time, as the kit reads its
    // shapes' members, so the compiler cannot fold them (a sphere of radius 1 would lose its divisions).
    // escapeShapeParameters() makes that explicit before each timed loop.
    F3 BOX_HALF = {0.8f, 0.5f, 0.3f};
    // Enters the ray casts only: scalarBoxRay() adds it to the half extents, while
    // scalarBoxSupport() answers with the bare corner.
    float BOX_RADIUS = 0.05f;
    float SPHERE_RADIUS = 1.0f;
    // scalarCapsuleRay() takes the axis to be x = z = 0 and tests y between A.y and B.y, so A must
    // stay below B and both must stay on the y axis.
    F3 CAPSULE_A = {0, -0.6f, 0}, CAPSULE_B = {0, 0.6f, 0};
    float CAPSULE_RADIUS = 0.4f;
    // The cylinder runs along y, as Bullet's btCylinderShape does.
    float CYL_HALF_HEIGHT = 0.6f, CYL_RADIUS = 0.5f;

    // DoNotOptimize on a modifiable variable makes the compiler assume that its value may have
    // changed. A new parameter read by a scalar reference needs a line here as well, or its value
    // may be folded into the loop.
    void escapeShapeParameters()
    {
        benchmark::DoNotOptimize(BOX_HALF);
        benchmark::DoNotOptimize(BOX_RADIUS);
        benchmark::DoNotOptimize(SPHERE_RADIUS);
        benchmark::DoNotOptimize(CAPSULE_A);
        benchmark::DoNotOptimize(CAPSULE_B);
        benchmark::DoNotOptimize(CAPSULE_RADIUS);
        benchmark::DoNotOptimize(CYL_HALF_HEIGHT);
        benchmark::DoNotOptimize(CYL_RADIUS);
    }

    /// The unit normal h / |h|, as the kit's casts give it.
    F3 unitNormal(F3 h)
    {
        // One division and three products instead of three divisions. The vector must not be zero;
        // the callers pass a point on a surface relative to its centre or axis, whose length is
        // the radius.
        const float inv = 1.0f / std::sqrt(dot(h, h));
        return {h.x * inv, h.y * inv, h.z * inv};
    }

    // ---- Plain scalar references ------------------------------------------------

    // The references are kept out of line: the kit answers through a virtual call per query.
    [[gnu::noinline]] F3 scalarBoxSupport(F3 d)
    {
        // Only the signs of d matter, not its length. A zero component takes the positive side: d
        // = (-1, 0, 2) gives (-0.8, 0.5, 0.3).
        return {d.x < 0 ? -BOX_HALF.x : BOX_HALF.x, d.y < 0 ? -BOX_HALF.y : BOX_HALF.y,
                d.z < 0 ? -BOX_HALF.z : BOX_HALF.z};
    }

    // Scales the x and z part of d to the rim and picks an end by the sign of y. For d = (3, 1,
    // 4), s is 5 and the result is (0.3, 0.6, 0.4). The length of d cancels out.
    [[gnu::noinline]] F3 scalarCylinderSupport(F3 d)
    {
        const float s = std::sqrt(d.x * d.x + d.z * d.z);
        // A direction with y = 0 takes the bottom end here, whereas the box picks its positive
        // side for a zero.
        const float y = d.y > 0 ? CYL_HALF_HEIGHT : -CYL_HALF_HEIGHT;
        if (s > 0)
            return {d.x * CYL_RADIUS / s, y, d.z * CYL_RADIUS / s};
        // A direction along the axis has no radial part to scale and would divide by zero. Each
        // rim point of that end is equally far, so the one on +x is returned.
        return {CYL_RADIUS, y, 0};
    }

    // Solves |from + t * d| = radius for the smaller root. On entry t is the limit that a hit must
    // beat; on a hit it becomes the hit fraction and n the normal. On a miss both are left as they
    // were.
    bool scalarSphereRay(const Ray& r, float& t, F3& n)
    {
        const F3 d = sub(r.to, r.from);
        // b is half the usual linear coefficient, so the factors 2 and 4 drop out of the root
        // formula. From (5, 0, 0) to (-3, 0, 0): a = 64, b = -40, c = 24, disc = 64 and tt = (40 -
        // 8) / 64 = 0.5.
        const float a = dot(d, d), b = dot(r.from, d), c = dot(r.from, r.from) - SPHERE_RADIUS * SPHERE_RADIUS;
        const float disc = b * b - a * c;
        // A negative disc means that the line passes the sphere by; a negative c means that the
        // ray starts inside it, which counts as a miss.
        if (disc < 0 || c < 0)
            return false;
        const float tt = (-b - std::sqrt(disc)) / a;
        // Rejects a sphere that lies behind the start, and a hit that is no nearer than the limit
        // passed in.
        if (tt < 0 || tt >= t)
            return false;
        t = tt;
        n = unitNormal({r.from.x + tt * d.x, r.from.y + tt * d.y, r.from.z + tt * d.z});
        return true;
    }

    // Slab test: each axis gives the range of t in which the ray is between two opposite faces.
    // The ray is in the box from the latest entry to the earliest exit, and the axis of the latest
    // entry gives the normal.
    bool scalarBoxRay(const Ray& r, float& t, F3& n)
    {
        const float p[3] = {r.from.x, r.from.y, r.from.z};
        const float d[3] = {r.to.x - r.from.x, r.to.y - r.from.y, r.to.z - r.from.z};
        // The radius grows the box along each axis and leaves its edges sharp: the tested half
        // extents are 0.85, 0.55 and 0.35.
        const float e[3] = {BOX_HALF.x + BOX_RADIUS, BOX_HALF.y + BOX_RADIUS, BOX_HALF.z + BOX_RADIUS};
        float tNear = -3.4e38f, tFar = 3.4e38f;
        int axis = 0;
        float sign = 1;
        for (int i = 0; i < 3; ++i)
        {
            // A ray parallel to this pair of faces would divide by zero. It misses if it runs
            // outside them or exactly on one; otherwise this axis sets no limit.
            if (d[i] == 0)
            {
                if (p[i] <= -e[i] || p[i] >= e[i])
                    return false;
                continue;
            }
            const float u = (-e[i] - p[i]) / d[i], w = (e[i] - p[i]) / d[i];
            const float lo = std::min(u, w), hi = std::max(u, w);
            // Strictly greater, so when two axes are entered at the same t the earlier axis keeps
            // the normal.
            if (lo > tNear)
            {
                tNear = lo;
                axis = i;
                // u belongs to the lower face. If it is reached first, the ray moves up the axis
                // and the normal points down it. From x = 5 to x = -3, u = 0.73125 and w =
                // 0.51875, so the ray enters by the upper face and the sign is +1.
                sign = u < w ? -1.0f : 1.0f;
            }
            tFar = std::min(tFar, hi);
        }
        // A negative tNear covers a start inside the box, a box behind the start, and a ray of
        // zero length, for which tNear never left its initial value. Equal tNear and tFar, a ray
        // grazing an edge, still counts as a hit.
        if (tNear < 0 || tNear > tFar || tNear >= t)
            return false;
        t = tNear;
        n = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
        return true;
    }

    // The same quadratic as scalarSphereRay(), after moving the ray so that the sphere's centre is
    // the origin. A shift changes neither the fraction nor the normal, so both are valid for the
    // unshifted ray.
    bool scalarSphereAt(const Ray& r, F3 c, float radius, float& t, F3& n)
    {
        const Ray local = {sub(r.from, c), sub(r.to, c)};
        const F3 d = sub(local.to, local.from);
        const float a = dot(d, d), b = dot(local.from, d), cc = dot(local.from, local.from) - radius * radius;
        const float disc = b * b - a * cc;
        if (disc < 0 || cc < 0)
            return false;
        const float tt = (-b - std::sqrt(disc)) / a;
        if (tt < 0 || tt >= t)
            return false;
        t = tt;
        n = unitNormal({local.from.x + tt * d.x, local.from.y + tt * d.y, local.from.z + tt * d.z});
        return true;
    }

    /// Capsule along y: the infinite cylinder clipped to the segment, then the two caps.
    bool scalarCapsuleRay(const Ray& r, float& t, F3& n)
    {
        const F3 d = sub(r.to, r.from);
        // The axis is y, so the side is a circle in x and z and the y components drop out of the
        // quadratic.
        const float a = d.x * d.x + d.z * d.z, b = r.from.x * d.x + r.from.z * d.z;
        const float c = r.from.x * r.from.x + r.from.z * r.from.z - CAPSULE_RADIUS * CAPSULE_RADIUS;
        if (a > 0)
        {
            const float disc = b * b - a * c;
            // The caps have the cylinder's radius and lie inside the infinite cylinder, so a line
            // that misses the cylinder misses them too.
            if (disc < 0)
                return false;
            const float tt = (-b - std::sqrt(disc)) / a;
            const float y = r.from.y + tt * d.y;
            // The entry point counts only between the two segment ends. Above or below them, or
            // behind the start, the caps decide.
            if (tt >= 0 && y > CAPSULE_A.y && y < CAPSULE_B.y)
            {
                // No cap needs testing here: the capsule lies inside the infinite cylinder, so
                // nothing of it can be hit before this entry point.
                if (tt >= t)
                    return false;
                t = tt;
                n = unitNormal({r.from.x + tt * d.x, 0, r.from.z + tt * d.z});
                return true;
            }
        }
        // Also reached by a ray parallel to the axis, where a is 0. Both caps are tested, as |=
        // does not short-circuit, and they share t: the first hit lowers the limit, so the second
        // cap replaces it only when it is nearer.
        bool hit = scalarSphereAt(r, CAPSULE_A, CAPSULE_RADIUS, t, n);
        hit |= scalarSphereAt(r, CAPSULE_B, CAPSULE_RADIUS, t, n);
        return hit;
    }

    // Intersects two ranges of t, the one between the end planes and the one inside the infinite
    // side surface. The ray enters the cylinder at the later of the two entries and leaves it at
    // the earlier exit.
    bool scalarCylinderRay(const Ray& r, float& t, F3& n)
    {
        const F3 d = sub(r.to, r.from);
        float tEnter = -3.4e38f, tExit = 3.4e38f;
        F3 nEnter = {0, 0, 0};
        if (d.y != 0)
        {
            // From y = 3 to y = -1, d.y is -4, t0 = 0.9 and t1 = 0.6: the top plane is crossed
            // first, so tEnter is 0.6 and the normal is +y.
            const float t0 = (-CYL_HALF_HEIGHT - r.from.y) / d.y, t1 = (CYL_HALF_HEIGHT - r.from.y) / d.y;
            tEnter = std::min(t0, t1);
            tExit = std::max(t0, t1);
            nEnter = {0, t0 < t1 ? -1.0f : 1.0f, 0};
        }
        else if (std::abs(r.from.y) >= CYL_HALF_HEIGHT)
            return false;
        const float a = d.x * d.x + d.z * d.z, b = r.from.x * d.x + r.from.z * d.z;
        const float c = r.from.x * r.from.x + r.from.z * r.from.z - CYL_RADIUS * CYL_RADIUS;
        // These wide limits stay in place for a ray parallel to the axis. If it runs within the
        // radius, the end planes alone then decide the hit.
        float s0 = -3.4e38f, s1 = 3.4e38f;
        if (a > 0)
        {
            const float disc = b * b - a * c;
            if (disc < 0)
                return false;
            const float root = std::sqrt(disc);
            s0 = (-b - root) / a;
            s1 = (-b + root) / a;
        }
        else if (c > 0)
            return false;
        const float tt = std::max(tEnter, s0);
        // A negative entry covers a start inside the cylinder and a cylinder behind the start;
        // both are misses. An entry after the first exit means that the two ranges do not overlap.
        if (tt < 0 || tt > std::min(tExit, s1) || tt >= t)
            return false;
        t = tt;
        // The surface entered last gives the normal. On a tie, where the ray meets the rim, the
        // end plane wins.
        if (s0 > tEnter)
            n = unitNormal({r.from.x + tt * d.x, 0, r.from.z + tt * d.z});
        else
            n = nEnter;
        return true;
    }

    // ---- Supporting vertices -----------------------------------------------------

    const zvpConvexShape& kitBox()
    {
        // Built on the first call from the parameters as they are then; later changes to them
        // would not reach this shape.
        static const zvpBoxShape s(zvVector4f(BOX_HALF.x, BOX_HALF.y, BOX_HALF.z), BOX_RADIUS);
        return s;
    }
    const zvpConvexShape& kitCylinder()
    {
        // The two end points of the axis lie on y, matching the axis that the scalar cylinder
        // functions assume.
        static const zvpCylinderShape s(zvVector4f(0, -CYL_HALF_HEIGHT, 0), zvVector4f(0, CYL_HALF_HEIGHT, 0),
                                        CYL_RADIUS);
        return s;
    }

    // One iteration answers the whole list of 256 directions. The list is converted before the
    // loop, and the item count turns the result into a rate per query.
    void kitSupport(benchmark::State& state, const zvpConvexShape& shape)
    {
        // Seed 11 is repeated in the other support benchmarks of the box and cylinder, so the kit,
        // scalar and Bullet runs see the same directions. Change it in all of them together.
        const std::vector<zvVector4f> dirs = toKit(randomDirections(11, NUM_DIRECTIONS));
        zvcdVertex out;
        for (auto _ : state)
        {
            for (const zvVector4f& d : dirs)
            {
                shape.getSupportingVertex(d, out);
                benchmark::DoNotOptimize(out);
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
    }

    // The support function is a template argument, so each instantiation calls a known function
    // directly; being marked noinline, it still costs a real call per query.
    template <F3 (*SUPPORT)(F3)> void scalarSupport(benchmark::State& state)
    {
        const std::vector<F3> dirs = randomDirections(11, NUM_DIRECTIONS);
        escapeShapeParameters();
        for (auto _ : state)
        {
            for (const F3& d : dirs)
            {
                F3 v = SUPPORT(d);
                benchmark::DoNotOptimize(v);
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
    }

    void BM_BoxSupport_Kit(benchmark::State& state)
    {
        kitSupport(state, kitBox());
    }
    void BM_BoxSupport_Scalar(benchmark::State& state)
    {
        scalarSupport<scalarBoxSupport>(state);
    }
    void BM_CylinderSupport_Kit(benchmark::State& state)
    {
        kitSupport(state, kitCylinder());
    }
    void BM_CylinderSupport_Scalar(benchmark::State& state)
    {
        scalarSupport<scalarCylinderSupport>(state);
    }

    /// Vertex ids back to points, as the narrow phase does with the ids of a cached simplex.
    void BM_CylinderConvertIds_Kit(benchmark::State& state)
    {
        const zvpConvexShape& shape = kitCylinder();
        std::vector<zvpVertexId> ids;
        // Prepares the ids outside the timed loop. Each supporting vertex carries its id in the
        // integer bits of w, and that id is what the conversion later takes as input.
        for (const zvVector4f& d : toKit(randomDirections(11, NUM_DIRECTIONS)))
        {
            zvcdVertex v;
            shape.getSupportingVertex(d, v);
            ids.push_back(zvpVertexId(v.getInt24W()));
        }
        // Sized in advance, because the conversion writes one vertex per id through the bare
        // pointer.
        std::vector<zvcdVertex> out(NUM_DIRECTIONS);
        for (auto _ : state)
        {
            shape.convertVertexIdsToVertices(ids.data(), NUM_DIRECTIONS, out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
    }

#if defined(ZV_BENCH_HAVE_BULLET)
    // Both modes work through the same 256 directions per iteration, so their rates compare
    // directly. The batched mode makes one call for the list, the other one call per direction;
    // the flag is tested once per iteration.
    void bulletSupport(benchmark::State& state, const btConvexShape& shape, bool batched)
    {
        std::vector<btVector3> dirs;
        for (const F3& d : randomDirections(11, NUM_DIRECTIONS))
            dirs.emplace_back(d.x, d.y, d.z);
        std::vector<btVector3> out(NUM_DIRECTIONS);
        for (auto _ : state)
        {
            if (batched)
            {
                shape.batchedUnitVectorGetSupportingVertexWithoutMargin(dirs.data(), out.data(), NUM_DIRECTIONS);
                benchmark::DoNotOptimize(out.data());
            }
            else
            {
                for (const btVector3& d : dirs)
                {
                    btVector3 v = shape.localGetSupportingVertexWithoutMargin(d);
                    benchmark::DoNotOptimize(v);
                }
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM_DIRECTIONS);
    }
    const btBoxShape& bulletBox()
    {
        static const btBoxShape s(btVector3(BOX_HALF.x, BOX_HALF.y, BOX_HALF.z));
        return s;
    }
    const btCylinderShape& bulletCylinder()
    {
        // Bullet takes the half extents of the enclosing box, with the axis along y: radius, half
        // height, radius.
        static const btCylinderShape s(btVector3(CYL_RADIUS, CYL_HALF_HEIGHT, CYL_RADIUS));
        return s;
    }
    void BM_BoxSupport_Bullet(benchmark::State& state)
    {
        bulletSupport(state, bulletBox(), false);
    }
    void BM_BoxSupport_BulletBatched(benchmark::State& state)
    {
        bulletSupport(state, bulletBox(), true);
    }
    void BM_CylinderSupport_Bullet(benchmark::State& state)
    {
        bulletSupport(state, bulletCylinder(), false);
    }
    void BM_CylinderSupport_BulletBatched(benchmark::State& state)
    {
        bulletSupport(state, bulletCylinder(), true);
    }
#endif

    // ---- Ray casts ------------------------------------------------------------------

    const zvpConvexShape& kitShape(int which)
    {
        // The sphere and the capsule are both built on the first call, whichever shape is asked
        // for. The numbering must match the order of the table in scalarRays(); a value other than
        // 0, 1 or 2 gives the cylinder.
        static const zvpSphereShape sphere(SPHERE_RADIUS);
        static const zvpCapsuleShape capsule(zvVector4f(CAPSULE_A.x, CAPSULE_A.y, CAPSULE_A.z),
                                             zvVector4f(CAPSULE_B.x, CAPSULE_B.y, CAPSULE_B.z), CAPSULE_RADIUS);
        switch (which)
        {
        case 0:
            return sphere;
        case 1:
            return kitBox();
        case 2:
            return capsule;
        default:
            return kitCylinder();
        }
    }

    // NUM is the number of distinct rays per iteration. Seed 3 is shared with scalarRays(), so for
    // the same NUM both cast the same rays.
    template <int NUM> void kitRays(benchmark::State& state)
    {
        const zvpConvexShape& shape = kitShape(int(state.range(0)));
        const std::vector<zvpShapeRayCastInput> rays = toKit(randomRays(3, NUM));
        int hits = 0;
        for (auto _ : state)
        {
            for (const zvpShapeRayCastInput& in : rays)
            {
                // Constructed anew for each ray so that nothing of an earlier hit carries over;
                // this is part of the measured time.
                zvpShapeRayCastOutput out;
                hits += shape.castRay(in, out);
                benchmark::DoNotOptimize(out);
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM);
        // The share of hits over the casts of the whole run: 512 hits in each pass of 1024 rays
        // reads as 50. The test avoids dividing by zero when no iteration ran.
        state.counters["hit%"] = state.iterations() ? 100.0 * hits / double(state.iterations() * NUM) : 0.0;
    }

    template <int NUM> void scalarRays(benchmark::State& state)
    {
        static bool (*const casts[])(const Ray&, float&, F3&) = {scalarSphereRay, scalarBoxRay, scalarCapsuleRay,
                                                                 scalarCylinderRay};
        // The index is not checked here; the registrations keep it within the table with
        // DenseRange(0, 3). Calling through a pointer chosen at run time stands in for the kit's
        // virtual call.
        bool (*cast)(const Ray&, float&, F3&) = casts[state.range(0)];
        const std::vector<Ray> rays = randomRays(3, NUM);
        escapeShapeParameters();
        int hits = 0;
        for (auto _ : state)
        {
            for (const Ray& r : rays)
            {
                // Reset for each ray, because the casts read t as the limit to beat: 1 admits the
                // whole segment, whereas a value left from an earlier hit would hide farther ones.
                float t = 1.0f;
                F3 n;
                hits += cast(r, t, n);
                benchmark::DoNotOptimize(t);
                benchmark::DoNotOptimize(n);
            }
        }
        state.SetItemsProcessed(state.iterations() * NUM);
        state.counters["hit%"] = state.iterations() ? 100.0 * hits / double(state.iterations() * NUM) : 0.0;
    }

    /// Bundles of four rays; range(0) picks the shape (0 sphere: its own bundle cast, 1 box: the default).
    void kitBundles(benchmark::State& state)
    {
        const zvpConvexShape& shape = kitShape(int(state.range(0)));
        const std::vector<zvpShapeRayCastInput> rays = toKit(randomRays(3));
        // Regroups the 1024 rays into 256 bundles in order, so bundle 2 holds rays 8 to 11. This
        // happens before the loop and is not timed.
        std::vector<zvpShapeRayBundleCastInput> bundles(NUM_RAYS / 4);
        for (int i = 0; i < NUM_RAYS / 4; ++i)
        {
            bundles[i].m_from.set(rays[4 * i].m_from, rays[4 * i + 1].m_from, rays[4 * i + 2].m_from,
                                  rays[4 * i + 3].m_from);
            bundles[i].m_to.set(rays[4 * i].m_to, rays[4 * i + 1].m_to, rays[4 * i + 2].m_to, rays[4 * i + 3].m_to);
        }
        zvVector4fComparison all;
        // Marks all four rays of a bundle as active.
        all.set<zvVector4ComparisonMask::MASK_XYZW>();
        for (auto _ : state)
        {
            for (const zvpShapeRayBundleCastInput& in : bundles)
            {
                zvpShapeRayBundleCastOutput out;
                zvVector4fComparison hit = shape.castRayBundle(in, out, all);
                benchmark::DoNotOptimize(hit);
                benchmark::DoNotOptimize(out);
            }
        }
        // Counts rays and not bundles, so the rate can be set beside that of the single casts.
        state.SetItemsProcessed(state.iterations() * NUM_RAYS);
    }
} // namespace

BENCHMARK(BM_BoxSupport_Kit)->MinTime(0.05);
BENCHMARK(BM_BoxSupport_Scalar)->MinTime(0.05);
BENCHMARK(BM_CylinderSupport_Kit)->MinTime(0.05);
BENCHMARK(BM_CylinderSupport_Scalar)->MinTime(0.05);
BENCHMARK(BM_CylinderConvertIds_Kit)->MinTime(0.05);
#if defined(ZV_BENCH_HAVE_BULLET)
BENCHMARK(BM_BoxSupport_Bullet)->MinTime(0.05);
BENCHMARK(BM_BoxSupport_BulletBatched)->MinTime(0.05);
BENCHMARK(BM_CylinderSupport_Bullet)->MinTime(0.05);
BENCHMARK(BM_CylinderSupport_BulletBatched)->MinTime(0.05);
#endif
// range(0): 0 sphere, 1 box, 2 capsule, 3 cylinder.
BENCHMARK(kitRays<NUM_RAYS>)->Name("BM_RayCast_Kit")->DenseRange(0, 3)->MinTime(0.05);
BENCHMARK(scalarRays<NUM_RAYS>)->Name("BM_RayCast_Scalar")->DenseRange(0, 3)->MinTime(0.05);
// The same functions with 65536 rays; against the 1024-ray runs the difference shows the cost of
// unpredictable branches and of the larger input.
BENCHMARK(kitRays<NUM_MANY_RAYS>)->Name("BM_RayCastMany_Kit")->DenseRange(0, 3)->MinTime(0.05);
BENCHMARK(scalarRays<NUM_MANY_RAYS>)->Name("BM_RayCastMany_Scalar")->DenseRange(0, 3)->MinTime(0.05);
// Covers the sphere and the box only, the two cases described at kitBundles().
BENCHMARK(kitBundles)->Name("BM_RayBundle_Kit")->DenseRange(0, 1)->MinTime(0.05);

ZV_BENCHMARK_MAIN();
