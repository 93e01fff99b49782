/*
 * Tests how walkable triangles are kept or dropped according to what stands within a character's
 * height above them. The early tests call raycastAgainstCuttingGeometry on a row of small
 * triangles and check the recorded hits and the storage its context keeps. Removal then gathers
 * floor, obstacles and carvers, and its run method builds the raycaster and carver tree from them
 * before removing triangles, so a scene must be complete before run is called. The random test
 * drives the same objects without run and compares the survivors with a double-precision
 * reference. The last test covers the single ray against a single triangle.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // Appends three vertices of its own for each triangle, so neighbours never share one. The
    // vertex count is read before the pushes because it is the index of the first new vertex.
    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material)
    {
        const int n = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, material);
        g.m_triangles.pushBack(t);
    }

    /// A horizontal square of two triangles of the given material at height z.
    void addSlab(zvGeometry& g, float x0, float y0, float x1, float y1, float z, int material)
    {
        // Both halves wind counter-clockwise seen from above, so they face up, and they meet on
        // the diagonal from (x0, y0) to (x1, y1).
        addTriangle(g, v(x0, y0, z), v(x1, y0, z), v(x1, y1, z), material);
        addTriangle(g, v(x0, y0, z), v(x1, y1, z), v(x0, y1, z), material);
    }

    /// New triangles of a walkable face: a fan of n small triangles along x at z = 0.
    struct NewTriangles
    {
        explicit NewTriangles(int n)
        {
            for (int i = 0; i < n; ++i)
            {
                const int k = vertices.getSize();
                // Triangle i has its centre at (i + 0.3, 0.3), and its 0.9 m legs leave a gap
                // before the next triangle.
                vertices.pushBack(v(float(i), 0, 0));
                vertices.pushBack(v(float(i) + 0.9f, 0, 0));
                vertices.pushBack(v(float(i), 0.9f, 0));
                for (int j = 0; j < 3; ++j)
                    indices.pushBack(k + j);
            }
        }
        zvArray<zvVector4f> vertices;
        zvArray<zvInt32> indices;
    };

    const float h = 1.75f;
    const zvVector4f length(h, h, h, h);
    // The direction already has the length h. Scaling it by h once more would reach 1.75 * 1.75 =
    // 3.0625 m, which the case with the ceiling at 2.5 m would expose.
    const zvVector4f up(0, 0, h, 0);
} // namespace

TEST(zvaiNavMeshGenerationHeadRoomTest, TheCentreRayRecordsTheFirstCeilingWithinTheCharacterHeight)
{
    // One context serves all the cases, so rays left from the 1 m ceiling would show up in the
    // next case, which expects none.
    zvaiCuttingGeometryRaycaster context;
    NewTriangles fan(3);
    // A negative ceiling means that no slab is added. A recorded hit is the slab's material plus
    // one, so material 12 gives 13, and -1 stands for no hit. Material 5 equals the key passed to
    // the call, so that slab counts as the walkable face itself and is ignored.
    struct Case
    {
        const char* what;
        float ceiling;
        int material;
        int expected;
    } cases[] = {
        {"no ceiling", -1, 0, -1},
        {"a ceiling at 1 m", 1.0f, 12, 13},
        {"the walkable triangle's own geometry", 1.0f, 5, -1},
        // Within h squared (3.06 m) but beyond h: the character fits.
        {"a ceiling at 2.5 m", 2.5f, 12, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zvGeometry* nearby = new zvGeometry;
        // The slab spans -1 to 10 both ways and so covers all three centres, at x = 0.3, 1.3 and
        // 2.3. That is why one expected value holds for every result.
        if (c.ceiling >= 0)
            addSlab(*nearby, -1, -1, 10, 10, c.ceiling, c.material);
        zvArray<zvInt32> results;
        ASSERT_TRUE(
            Utils::raycastAgainstCuttingGeometry(context, 5, fan.vertices, fan.indices, results, *nearby, length, up)
                .isSuccess());
        EXPECT_EQ(std::vector<int>(3, c.expected), std::vector<int>(results.begin(), results.end()));
        // The ceiling at 2.5 m is left out because its -1 only says that nothing was hit, not that
        // no ray was cast.
        if (c.expected == -1 && c.ceiling != 2.5f)
        {
            EXPECT_EQ(0, context.m_rayStarts.getSize()) << "no ray is cast";
        }
        nearby->removeReference();
    }
}

TEST(zvaiNavMeshGenerationHeadRoomTest, TheContextAllocatesOnlyWhenUsedAndKeepsItsLargestStorage)
{
    zvTest::ScopedRecordingHeap heap;
    {
        // Constructing and destroying a context that is never used must leave no event on the
        // recording heap.
        zvaiCuttingGeometryRaycaster unused;
    }
    EXPECT_TRUE(heap.m_events.empty());

    zvGeometry* nearby = new zvGeometry;
    addSlab(*nearby, -1, -1, 100, 10, 1.0f, 3);
    std::vector<int> capacities;
    zvArray<zvInt32> results;
    // The large set comes first, so the second call with 2 triangles can show that a smaller job
    // neither shrinks nor reallocates the arrays sized for 40.
    NewTriangles large(40), small(2);
    {
        zvaiCuttingGeometryRaycaster context;
        ASSERT_TRUE(Utils::raycastAgainstCuttingGeometry(context, 5, large.vertices, large.indices, results, *nearby,
                                                         length, up)
                        .isSuccess());
        const int before[] = {context.m_faceAabbs.getCapacity(),   context.m_rayAabbs.getCapacity(),
                              context.m_rayStarts.getCapacity(),   context.m_rayEnds.getCapacity(),
                              context.m_sortedAabbs.getCapacity(), context.m_sortKeys.getCapacity()};
        ASSERT_TRUE(Utils::raycastAgainstCuttingGeometry(context, 5, small.vertices, small.indices, results, *nearby,
                                                         length, up)
                        .isSuccess());
        const int after[] = {context.m_faceAabbs.getCapacity(),   context.m_rayAabbs.getCapacity(),
                             context.m_rayStarts.getCapacity(),   context.m_rayEnds.getCapacity(),
                             context.m_sortedAabbs.getCapacity(), context.m_sortKeys.getCapacity()};
        EXPECT_TRUE(std::equal(before, before + 6, after));
        EXPECT_GE(after[1], 44);
        // Byte sizes are capacity times element size, listed from the last member to the first
        // because C++ destroys members in reverse order of declaration. The sort keys, at 8 bytes
        // each, therefore come first and the face boxes, at 32 bytes each, last.
        capacities = {after[5] * 8, after[4] * 32, after[3] * 16, after[2] * 16, after[1] * 32, after[0] * 32};
        // Clearing the events as the last step of the scope leaves the context's destructor as the
        // first source of new ones. The geometry, results and triangle sets live outside the
        // scope, so their frees cannot mix in.
        heap.m_events.clear();
    }
    // Destruction frees exactly the storage of the six arrays, in member order from the last.
    std::vector<int> freed;
    for (const zvTest::RecordingAllocator::Event& e : heap.m_events)
        if (!e.m_isAlloc)
            freed.push_back(e.m_size);
    // The bound of 6 keeps the range valid when fewer blocks were freed; the comparison below then
    // fails on the length instead of reading past the end.
    std::vector<int> arrays(freed.begin(), freed.begin() + std::min<size_t>(6, freed.size()));
    EXPECT_EQ(capacities, arrays);
    nearby->removeReference();
}

namespace
{
    // Records each progress report and answers false every time, so a test can see whether that
    // answer changes the result or the number of reports.
    struct StopAsking : public zvaiNavMeshGenerationProgressCallback
    {
        bool stepProgress(int step, int current, int total, zvaiNavMeshGenerationProgressCallbackContext*) override
        {
            calls.push_back({step, current, total});
            return false;
        }
        std::vector<std::vector<int>> calls;
    };

    /// Floor triangles 0 and 1 (the walkable faces, each its own single new triangle) under cutting slabs.
    struct Removal
    {
        Removal()
            : settings(new zvaiNavMeshGenerationSettings), cutting(new zvGeometry),
              raycaster(new zvaiEdgeGeometryRaycaster), carvers(new zvaiCarverTree)
        {
            settings->m_characterHeight = h;
            addTriangle(*cutting, v(0, 0, 0), v(4, 0, 0), v(0, 4, 0), 0);
            addTriangle(*cutting, v(10, 0, 0), v(14, 0, 0), v(10, 4, 0), 0);
        }
        ~Removal()
        {
            carvers->removeReference();
            raycaster->removeReference();
            cutting->removeReference();
            settings->removeReference();
        }
        // The local reference is dropped at once, so the settings must keep the volume alive until
        // run builds the carver tree from m_carvers.
        void addCarver(const zvAabb& box)
        {
            zvaiPlaneVolume* volume = new zvaiPlaneVolume;
            volume->setFromAabb(box);
            settings->addCarver(volume, false);
            volume->removeReference();
        }
        /// The triangles left of faces 0 and 1, by their first x.
        std::vector<float> run(zvArray<zvInt32>* rayResults, zvaiNavMeshGenerationProgressCallback* callback = ZV_NULL)
        {
            // Every cutting triangle is enabled, the two floors included, so a ray that starts
            // below a floor can meet that floor unless it is the ignored face.
            zvBitField all(cutting->m_triangles.getSize(), 1);
            EXPECT_TRUE(raycaster->buildFromGeometry(cutting, zvArray<const zvaiCarver*>(), all).isSuccess());
            EXPECT_TRUE(carvers->build(&settings->m_carvers, &settings->m_painters).isSuccess());
            zvArray<zvVector4f> vertices;
            zvArray<zvInt32> tris, connectivity, perFace, keys;
            // Entry 0 is a filler, so face f has its key at entry f + 1. The key is the cutting
            // triangle's index plus one, which makes the array -1, 1, 2.
            keys.pushBack(-1);
            for (int f = 0; f < 2; ++f)
            {
                const zvGeometry::Triangle& t = cutting->m_triangles[f];
                for (int k : {t.m_a, t.m_b, t.m_c})
                {
                    // Vertices are copied corner by corner, so the indices simply run from 0 to 5
                    // and triangle f starts at 3 * f. The edge geometry built below depends on
                    // that layout.
                    tris.pushBack(vertices.getSize());
                    vertices.pushBack(cutting->m_vertices[k]);
                    connectivity.pushBack(1);
                }
                perFace.pushBack(1);
                keys.pushBack(f + 1);
            }
            // The counts start as a copy of the triangles per face; the call updates them while
            // perFace keeps describing the input.
            zvArray<zvInt32> counts(perFace);
            zvaiRemoveUnreachableTimers timers;
            zvaiNavMeshGenerationProgressCallbackContext context(settings);
            // The same keys and vertices carried by a walkable edge geometry instead, as the driver has them.
            zvaiEdgeGeometry* walkable = ZV_NULL;
            if (keysFromEdgeGeometry)
            {
                zvGeometry* faces = new zvGeometry;
                faces->m_vertices = vertices;
                for (int f = 0; f < 2; ++f)
                {
                    zvGeometry::Triangle t;
                    t.set(3 * f, 3 * f + 1, 3 * f + 2, 0);
                    faces->m_triangles.pushBack(t);
                }
                walkable = new zvaiEdgeGeometry;
                EXPECT_TRUE(
                    walkable->setFromGeometry(*faces, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, false).isSuccess());
                // The edge geometry's faces are numbered from 1 here, and each gets the key it has
                // in the keys array. Both ways of passing the faces thus name the same floor to
                // ignore.
                for (int f = 1; f <= 2; ++f)
                    walkable->m_faces[f].m_faceIndex = zvUint32(f);
                faces->removeReference();
            }
            // Keys and vertices come either from the edge geometry or from the two arrays, never
            // from both: whichever is unused is passed as null. The progress context likewise goes
            // along only with a callback.
            EXPECT_TRUE(Utils::removeUnreachableTriangles(*settings, *raycaster, walkable, timers, *carvers, perFace,
                                                          tris, connectivity, counts, ZV_NULL,
                                                          walkable ? ZV_NULL : &keys, walkable ? ZV_NULL : &vertices,
                                                          rayResults, callback, callback ? &context : ZV_NULL)
                            .isSuccess());
            if (walkable)
                walkable->removeReference();
            // The index array must shrink in step with the counts, at three indices per triangle
            // left, and the connectivity must keep one entry per index.
            EXPECT_EQ(tris.getSize(), 3 * (counts[0] + counts[1]));
            EXPECT_EQ(tris.getSize(), connectivity.getSize());
            std::vector<float> left;
            // Face 0 starts at x = 0 and face 1 at x = 10, so the list itself tells which faces
            // survived and in what order.
            for (int i = 0; i < tris.getSize(); i += 3)
                left.push_back(vertices[tris[i]].getComponent<0>());
            return left;
        }
        zvaiNavMeshGenerationSettings* settings;
        zvGeometry* cutting;
        zvaiEdgeGeometryRaycaster* raycaster;
        zvaiCarverTree* carvers;
        // Must be set before run; it selects the edge geometry as the source of keys and vertices.
        bool keysFromEdgeGeometry = false;
    };

    zvAabb box(const zvVector4f& mn, const zvVector4f& mx)
    {
        return zvAabb(mn, mx);
    }
} // namespace

TEST(zvaiNavMeshGenerationHeadRoomTest, TrianglesWithoutHeadRoomOrInsideACarverAreRemoved)
{
    {
        SCOPED_TRACE("a ceiling over one corner of face 0 only");
        Removal r;
        // Face 0 has its centre at (1.333, 1.333). The ray towards the corner (0, 0) stands at
        // 1.333 - 0.51 * 1.333 = 0.653 both ways, under the slab that ends at 0.8, while the other
        // rays are free. One free ray is enough to keep the triangle.
        addSlab(*r.cutting, -1, -1, 0.8f, 0.8f, 1.0f, 0);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a ceiling over all of face 0");
        Removal r;
        addSlab(*r.cutting, -1, -1, 5, 5, 1.0f, 0);
        EXPECT_EQ((std::vector<float>{10}), r.run(ZV_NULL));
    }
    for (bool fromEdgeGeometry : {false, true})
    {
        // Only the centre ray is free, and only if the face's own floor is the ignored face.
        SCOPED_TRACE(fromEdgeGeometry ? "a ceiling with a hole over the centre of face 0, faces of an edge geometry"
                                      : "a ceiling with a hole over the centre of face 0, faces by key");
        Removal r;
        r.keysFromEdgeGeometry = fromEdgeGeometry;
        // The four slabs leave a hole from 1.0 to 1.7 both ways. The centre at 1.333 falls in it,
        // while the outer rays at (0.653, 0.653), (2.693, 0.653) and (0.653, 2.693) all meet the
        // ceiling.
        addSlab(*r.cutting, -1, -1, 5, 1.0f, 1.0f, 0);
        addSlab(*r.cutting, -1, 1.7f, 5, 5, 1.0f, 0);
        addSlab(*r.cutting, -1, 1.0f, 1.0f, 1.7f, 1.0f, 0);
        addSlab(*r.cutting, 1.7f, 1.0f, 5, 1.7f, 1.0f, 0);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a ceiling above the character");
        Removal r;
        // A ceiling at 1.8 m lies just beyond the reach of 1.75 m, so no ray gets to it.
        addSlab(*r.cutting, -1, -1, 5, 5, 1.8f, 0);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a carver around the centre of face 1 with free head room");
        Removal r;
        // The centre of face 1 is (11.333, 1.333, 0), inside the box. Nothing hangs over the face,
        // so only the carver can remove it.
        r.addCarver(box(v(11, 1, -1), v(12, 2, 1)));
        EXPECT_EQ((std::vector<float>{0}), r.run(ZV_NULL));
    }
    {
        SCOPED_TRACE("a small ceiling over the centre of face 0, its recorded hit confirmed");
        Removal r;
        // The slab covers the centre at 1.333 but none of the three outer rays.
        addSlab(*r.cutting, 1.2f, 1.2f, 1.5f, 1.5f, 1.0f, 0); // triangles 2 and 3, face keys 3 and 4
        zvArray<zvInt32> results;
        results.pushBack(-1);
        results.pushBack(-1);
        EXPECT_EQ((std::vector<float>{0, 10}), r.run(&results)) << "the bundle alone keeps it";
        results.clear();
        // Key 4 names triangle 3, a half of the slab that the centre ray does hit. A confirmed
        // record removes the triangle although its outer rays are free, in contrast to the run
        // before with -1.
        results.pushBack(4);
        results.pushBack(-1);
        EXPECT_EQ((std::vector<float>{10}), r.run(&results));
        // The results are compacted along with the triangles, so only the entry of face 1 remains.
        EXPECT_EQ(1, results.getSize());
    }
    {
        SCOPED_TRACE("stepProgress answering false");
        Removal r;
        addSlab(*r.cutting, -1, -1, 5, 5, 1.0f, 0);
        StopAsking callback;
        EXPECT_EQ((std::vector<float>{10}), r.run(ZV_NULL, &callback));
        // Both faces are reported, as step 5 with the face index and a total of 2, and face 0 is
        // still removed: answering false does not cut the pass short.
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 0, 2}, {5, 1, 2}}), callback.calls);
    }
}

namespace
{
    struct R3
    {
        double x, y, z;
    };
    R3 sub(const R3& a, const R3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    R3 crossR(const R3& a, const R3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    double dotR(const R3& a, const R3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    R3 r3(const zvVector4f& p)
    {
        return {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
    }

    // UNSURE marks a crossing too close to a border for single and double precision to be expected
    // to agree; the comparison leaves such triangles out.
    enum RayVerdict
    {
        MISS,
        HIT,
        UNSURE
    };

    /// The segment from p to q against the triangle, either side, in double precision; UNSURE within 1e-4
    /// of an edge or of the segment's end.
    RayVerdict segmentTriangle(const R3& p, const R3& q, const R3& a, const R3& b, const R3& c)
    {
        // Solves for the crossing with the Möller-Trumbore method: u and w weigh the corners b and
        // c, and t is the fraction of the way from p to q. For a segment from (0.2, 0.2, -1) to
        // (0.2, 0.2, 3) and the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0), det is -4, u and w are
        // 0.2 and t is 0.25, a hit.
        const R3 d = sub(q, p), e1 = sub(b, a), e2 = sub(c, a);
        const R3 s = crossR(d, e2);
        const double det = dotR(e1, s);
        // A segment parallel to the plane, or a triangle without area, counts as a miss and is
        // kept out of the divisions. Vertical rays therefore never hit the vertical walls of a
        // box. Dividing by the signed det lets both sides count.
        if (std::fabs(det) < 1e-12)
            return MISS;
        const R3 o = sub(p, a);
        const double u = dotR(o, s) / det;
        const R3 qv = crossR(o, e1);
        const double w = dotR(d, qv) / det;
        const double t = dotR(e2, qv) / det;
        // Barycentric weights have no unit; multiplying them by the edge lengths turns them into a
        // rough distance from the edge. The margin on t is a fraction of the segment instead,
        // about 0.2 mm for a ray 1.75 m long.
        const double len = std::sqrt(dotR(e1, e1)) + std::sqrt(dotR(e2, e2));
        const double bary[3] = {u, w, 1.0 - u - w};
        bool unsure = std::fabs(t - 1.0) < 1e-4 || std::fabs(t) < 1e-4;
        bool inside = t > 0.0 && t <= 1.0;
        for (double k : bary)
        {
            unsure = unsure || std::fabs(k) * len < 1e-4;
            inside = inside && k >= 0.0;
        }
        // Doubt outranks both other answers, even for a crossing that lies beyond the segment or
        // outside the triangle. That may discard a usable comparison but cannot yield a false
        // mismatch.
        return unsure ? UNSURE : (inside ? HIT : MISS);
    }
} // namespace

TEST(zvaiNavMeshGenerationHeadRoomTest, TheRemovedTrianglesAreThoseWhoseFourRaysAllHit)
{
    // The generator is created once for all four scenes, so each scene depends on the numbers
    // drawn before it. Adding, dropping or reordering a draw changes everything that follows.
    std::mt19937 rng(36116);
    std::uniform_real_distribution<float> corner(-1.0f, 10.0f);
    std::uniform_real_distribution<float> extent(0.3f, 4.0f);
    std::uniform_real_distribution<float> heightDist(0.05f, 2.5f);
    for (int seed = 0; seed < 4; ++seed)
    {
        SCOPED_TRACE(seed);
        Removal r;
        // Replace the two default floors by a 10 x 10 grid of unit cells.
        r.cutting->m_vertices.clear();
        r.cutting->m_triangles.clear();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const float fx = float(x), fy = float(y);
                addTriangle(*r.cutting, v(fx, fy, 0), v(fx + 1, fy, 0), v(fx + 1, fy + 1, 0), 0);
                addTriangle(*r.cutting, v(fx, fy, 0), v(fx + 1, fy + 1, 0), v(fx, fy + 1, 0), 0);
            }
        // The floor has to be added before the obstacles: the first 200 triangles are then the
        // walkable faces, and everything from this index on is an obstacle.
        const int numFloor = r.cutting->m_triangles.getSize();
        for (int k = 0; k < 25; ++k)
        {
            const float x = corner(rng), y = corner(rng);
            const float x1 = x + extent(rng), y1 = y + extent(rng), z = heightDist(rng);
            // Of the 25 obstacles, 5 are boxes with 12 triangles each and 20 are single slabs.
            // Heights run from 0.05 to 2.5 m, so some hang above the character and must not block
            // it.
            if (k % 5 == 0)
            {
                // A box: its bottom and top slabs and four walls.
                const float z1 = z + extent(rng);
                addSlab(*r.cutting, x, y, x1, y1, z, 0);
                addSlab(*r.cutting, x, y, x1, y1, z1, 0);
                addTriangle(*r.cutting, v(x, y, z), v(x1, y, z), v(x1, y, z1), 0);
                addTriangle(*r.cutting, v(x, y, z), v(x1, y, z1), v(x, y, z1), 0);
                addTriangle(*r.cutting, v(x, y1, z), v(x1, y1, z), v(x1, y1, z1), 0);
                addTriangle(*r.cutting, v(x, y1, z), v(x1, y1, z1), v(x, y1, z1), 0);
                addTriangle(*r.cutting, v(x, y, z), v(x, y1, z), v(x, y1, z1), 0);
                addTriangle(*r.cutting, v(x, y, z), v(x, y1, z1), v(x, y, z1), 0);
                addTriangle(*r.cutting, v(x1, y, z), v(x1, y1, z), v(x1, y1, z1), 0);
                addTriangle(*r.cutting, v(x1, y, z), v(x1, y1, z1), v(x1, y, z1), 0);
            }
            else
            {
                addSlab(*r.cutting, x, y, x1, y1, z, 0);
            }
        }
        zvBitField all(r.cutting->m_triangles.getSize(), 1);
        ASSERT_TRUE(r.raycaster->buildFromGeometry(r.cutting, zvArray<const zvaiCarver*>(), all).isSuccess());
        ASSERT_TRUE(r.carvers->build(&r.settings->m_carvers, &r.settings->m_painters).isSuccess());
        // The copy keeps the numbering of the cutting geometry, so triangle indices are used
        // unchanged, unlike in run.
        zvArray<zvVector4f> vertices(r.cutting->m_vertices);
        zvArray<zvInt32> tris, connectivity, perFace, keys;
        keys.pushBack(-1);
        for (int f = 0; f < numFloor; ++f)
        {
            const zvGeometry::Triangle& t = r.cutting->m_triangles[f];
            for (int k : {t.m_a, t.m_b, t.m_c})
            {
                tris.pushBack(k);
                connectivity.pushBack(1);
            }
            perFace.pushBack(1);
            keys.pushBack(f + 1);
        }
        zvArray<zvInt32> counts(perFace);
        // Each triangle carries its own number, which is compacted with it, so the numbers left
        // after the call name the survivors.
        zvArray<zvInt32> ids;
        for (int f = 0; f < numFloor; ++f)
            ids.pushBack(f);
        zvaiRemoveUnreachableTimers timers;
        ASSERT_TRUE(Utils::removeUnreachableTriangles(*r.settings, *r.raycaster, ZV_NULL, timers, *r.carvers, perFace,
                                                      tris, connectivity, counts, &ids, &keys, &vertices, ZV_NULL,
                                                      ZV_NULL, ZV_NULL)
                        .isSuccess());
        std::vector<char> kept(numFloor, 0);
        for (zvInt32 id : ids)
            kept[id] = 1;

        int compared = 0, wrong = 0, removed = 0;
        for (int f = 0; f < numFloor; ++f)
        {
            const zvGeometry::Triangle& t = r.cutting->m_triangles[f];
            const R3 p[3] = {r3(vertices[t.m_a]), r3(vertices[t.m_b]), r3(vertices[t.m_c])};
            const R3 c = {(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3, 0};
            // The centre ray starts 1 mm below the floor and the three others 1 mm above it, each
            // 0.51 of the way from the centre to a corner. All four end at the character's height.
            R3 from[4] = {{c.x, c.y, -0.001}}, to[4] = {{c.x, c.y, h}};
            for (int j = 0; j < 3; ++j)
            {
                const R3 q = {c.x + 0.51 * (p[j].x - c.x), c.y + 0.51 * (p[j].y - c.y), 0};
                from[j + 1] = {q.x, q.y, 0.001};
                to[j + 1] = {q.x, q.y, h};
            }
            bool unsure = false;
            int hits = 0;
            for (int ray = 0; ray < 4; ++ray)
            {
                bool hit = false;
                // Floor triangles are skipped, since the centre ray starts beneath its own floor
                // and would otherwise always hit it.
                for (int k = numFloor; k < r.cutting->m_triangles.getSize(); ++k)
                {
                    const zvGeometry::Triangle& ct = r.cutting->m_triangles[k];
                    const RayVerdict verdict =
                        segmentTriangle(from[ray], to[ray], r3(r.cutting->m_vertices[ct.m_a]),
                                        r3(r.cutting->m_vertices[ct.m_b]), r3(r.cutting->m_vertices[ct.m_c]));
                    // The loop runs on after a hit, because a doubtful crossing with any later
                    // obstacle still rules the triangle out.
                    unsure = unsure || verdict == UNSURE;
                    hit = hit || verdict == HIT;
                }
                hits += hit;
            }
            if (unsure)
                continue;
            ++compared;
            removed += hits == 4;
            // A triangle should survive exactly when at least one of its four rays is free.
            wrong += kept[f] != (hits < 4);
        }
        // These two bounds keep the test from passing emptily: more than 150 of the 200 triangles
        // must be clear enough to judge, and at least one of them must be blocked on all four
        // rays.
        EXPECT_GT(compared, 150);
        EXPECT_GT(removed, 0);
        EXPECT_EQ(0, wrong);
    }
}

TEST(zvaiNavMeshGenerationHeadRoomTest, ASingleTriangleRayTellsWhereItCrosses)
{
    // The direction's length is the ray's reach and the fraction is measured along it: from z = -1
    // with a reach of 4 the plane z = 0 lies at 1/4, and from z = 3 downwards at 3/4. Hits count
    // from either side.
    struct Case
    {
        const char* what;
        zvVector4f start, direction;
        bool hit;
        float fraction;
    } cases[] = {
        {"up through it", v(0.2f, 0.2f, -1), v(0, 0, 4), true, 0.25f},
        {"down through it", v(0.2f, 0.2f, 3), v(0, 0, -4), true, 0.75f},
        {"short of it", v(0.2f, 0.2f, -1), v(0, 0, 0.5f), false, 1.0f},
        {"beside it", v(2, 2, -1), v(0, 0, 4), false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from -1 shows that a miss also writes the fraction, as 1.
        zvReal fraction = -1;
        EXPECT_EQ(c.hit, Utils::castRayTriangle(c.start, c.direction, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), fraction));
        EXPECT_NEAR(c.fraction, fraction, 1e-6f);
    }
}
