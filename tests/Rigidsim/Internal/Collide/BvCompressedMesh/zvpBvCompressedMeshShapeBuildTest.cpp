/*
 * Builds compressed mesh shapes and their trees from small or seeded inputs and compares the
 * result with the input or with a slower reference computation. A soup of triangles and convex
 * shapes goes in either through the Shape constructor or straight into the tree's build through a
 * geometry provider; both hand back a key per input element, and the tests decode geometry and
 * data words through those keys. One shared routine checks the invariants of a finished tree.
 * Further tests cover the stages of a build on their own: welding words, the zero-tolerance vertex
 * weld, its key sort and the leaf-order tree. Several tests refuse heap blocks in turn to show
 * that a stage fails whole or falls back to the same answer.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeBuild.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTestAllocators.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    typedef zvpBvCompressedMeshShape_Internals Internals;
    typedef zvpBvCompressedMeshShapeTree Tree;
    typedef zvcdStaticMeshTreeBase Base;

    /// A triangle soup with one data value per triangle and optional convex shapes.
    class SoupCinfo : public zvpBvCompressedMeshShapeCinfo
    {
    public:
        std::vector<zvVector4f> m_vertices;
        std::vector<std::array<int, 3>> m_triangles;
        std::vector<zvUint32> m_filterInfos;
        std::vector<zvUint32> m_userData;
        std::vector<const zvpConvexShape*> m_shapes;
        std::vector<zvQsTransformf> m_transforms;
        mutable int m_numConvexRequests = 0;

        // Keeps the triangle, filter info and user data arrays the same length, since the getters
        // index all three by triangle without a range check. Tests that change filter infos
        // afterwards must keep that length.
        void addTriangle(int a, int b, int c, zvUint32 filterInfo = 0)
        {
            m_triangles.push_back({a, b, c});
            m_filterInfos.push_back(filterInfo);
            m_userData.push_back(0);
        }
        // Stores the bare pointer without taking a reference, so the caller must keep the shape
        // alive as long as this object is read.
        void addShape(const zvpConvexShape* s, const zvQsTransformf& t)
        {
            m_shapes.push_back(s);
            m_transforms.push_back(t);
        }

        int getNumVertices() const override { return int(m_vertices.size()); }
        int getNumTriangles() const override { return int(m_triangles.size()); }
        void getVertex(int i, zvVector4f& v) const override { v = m_vertices[i]; }
        void getIndices(int t, int out[3]) const override
        {
            for (int k = 0; k < 3; ++k)
                out[k] = m_triangles[t][k];
        }
        zvUint32 getTriangleCollisionFilterInfo(int t) const override { return m_filterInfos[t]; }
        zvUint32 getTriangleUserData(int t) const override { return m_userData[t]; }
        void getTriangleUserString(int, zvStringPtr&) const override {}
        int getNumConvexShapes() const override { return int(m_shapes.size()); }
        void getConvexShape(int i, const zvpConvexShape*& s, zvQsTransformf& t) const override
        {
            ++m_numConvexRequests;
            s = m_shapes[i];
            t = m_transforms[i];
        }
        // Convex shapes report zero filter info and user data, so a nonzero data word on a convex
        // key cannot have come from this input.
        zvUint32 getConvexShapeCollisionFilterInfo(int) const override { return 0; }
        zvUint32 getConvexShapeUserData(int) const override { return 0; }
        void getConvexShapeUserString(int, zvStringPtr&) const override {}
    };

    // A translation, a rotation of angle about y and a uniform scale. Tests that need a mirrored
    // or uneven scale overwrite m_scale afterwards.
    zvQsTransformf placement(zvReal x, zvReal y, zvReal z, zvReal angle, zvReal scale)
    {
        zvQsTransformf t;
        t.setIdentity();
        t.m_translation.set(x, y, z, 0.0f);
        t.m_rotation.setAxisAngle(zvVector4f(0.0f, 1.0f, 0.0f), angle);
        t.m_scale.set(scale, scale, scale, 0.0f);
        return t;
    }

    /// Half a 32-bit quantisation step of box per axis, plus a float rounding margin.
    zvVector4f halfStep(const zvAabb& box)
    {
        // Packed vertices have 11, 11 and 10 bits for x, y and z, hence 2047, 2047 and 1023 steps
        // across the box. For a box 100 wide in x and z the half steps are about 0.024 and 0.049.
        zvVector4f e;
        e.setSub(box.m_max, box.m_min);
        e.mul(zvVector4f(0.5f / 2047.0f, 0.5f / 2047.0f, 0.5f / 1023.0f, 0.0f));
        zvVector4f margin;
        margin.setAll(1e-5f);
        e.add(margin);
        return e;
    }

    // Compares x, y and z only; the w lane is ignored because vertices may carry anything there.
    bool near(const zvVector4f& a, const zvVector4f& b, const zvVector4f& tolerance)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(a.getComponent(k) - b.getComponent(k)) > tolerance.getComponent(k))
                return false;
        }
        return true;
    }

    /// The decoded triangle of key is a rotation of the input triangle (winding kept).
    bool decodesTo(const Tree& tree, zvUint32 key, const zvVector4f* input, zvReal maxError)
    {
        // Fails unless the key yields exactly one triangle, so an invalid or custom primitive
        // cannot match by accident.
        zvVector4f p[3];
        if (tree.getTriangleVertices(key, p) != 1)
            return false;
        // The bits from 8 up name the section, and a packed vertex is quantised in that section's
        // own box, so the tolerance follows the section and not the whole mesh.
        zvVector4f tolerance = halfStep(tree.m_sections[int(key >> 8)].m_domain);
        // A finite error limit can only widen the tolerance per axis. Passing ZV_REAL_MAX leaves
        // the plain half step.
        if (maxError < ZV_REAL_MAX)
            tolerance.setMax(tolerance, zvVector4f(maxError, maxError, maxError));
        // Tries the three cyclic shifts: r = 1 compares p[0], p[1], p[2] with input 1, 2, 0. A
        // reversed triangle matches none of them, so flipped winding is caught.
        for (int r = 0; r < 3; ++r)
        {
            if (near(p[0], input[r], tolerance) && near(p[1], input[(r + 1) % 3], tolerance) &&
                near(p[2], input[(r + 2) % 3], tolerance))
                return true;
        }
        return false;
    }

    /// The structural promises of a finished tree, whatever its input.
    void expectSoundTree(const Tree& tree, const std::vector<zvUint32>& mappedKeys)
    {
        Tree::LoadFault fault = {ZV_NULL, -1};
        EXPECT_TRUE(tree.checkLoadedTree(fault)) << (fault.m_what ? fault.m_what : "") << " " << fault.m_section;
        for (const Base::Section& s : tree.m_sections)
        {
            // The primitive's place takes 7 bits of a key, which limits how many a section can
            // hold.
            EXPECT_LE(s.m_primitives.getCount(), 127);
            EXPECT_LE(int(s.m_numPackedVertices) + int(s.m_numSharedIndices), 255);
            // The runs cover the section's primitives in order, without gaps.
            int next = 0;
            // A run's index counts from the section's first primitive, not from the start of the
            // tree. That is what allows two sections to use the same stored runs.
            for (int r = 0; r < s.m_dataRuns.getCount(); ++r)
            {
                const zvpBvCompressedMeshShapeTreeDataRun& run = tree.m_primitiveDataRuns[s.m_dataRuns.getFirst() + r];
                EXPECT_EQ(run.m_index, next);
                next += run.m_count;
            }
            EXPECT_EQ(next, s.m_primitives.getCount());
        }
        // Multisets rather than sets, so that a key enumerated twice or given to two input
        // elements shows up as a difference.
        std::multiset<zvUint32> enumerated;
        for (zvUint32 k = tree.getFirstKey(); k != 0xFFFFFFFFu; k = tree.getNextKey(k))
            enumerated.insert(k);
        std::multiset<zvUint32> mapped;
        for (zvUint32 k : mappedKeys)
        {
            if (k != 0xFFFFFFFFu)
                mapped.insert(k);
        }
        EXPECT_EQ(enumerated, mapped);
        EXPECT_EQ(int(enumerated.size()), tree.m_numPrimitiveKeys);
        // The key width is the bit length of the largest key + 1 (255 takes 9 bits).
        int bits = 0;
        // Widened to 64 bits before adding 1, since the largest 32-bit value would wrap to 0 and
        // count as no bits. A largest key of 18 gives 19, which takes 5 bits.
        for (zvUint64 v = zvUint64(tree.m_maxKeyValue) + 1; v != 0; v >>= 1)
            ++bits;
        EXPECT_EQ(tree.m_bitsPerKey, bits);
        if (!enumerated.empty())
        {
            EXPECT_EQ(tree.m_maxKeyValue, *enumerated.rbegin());
        }
    }

    // Appends (n + 1) * (n + 1) vertices and 2 * n * n triangles of a gently waved grid. Indices
    // start at the current vertex count, so it can be added to a soup that already has content.
    void addGrid(SoupCinfo& cinfo, int n, zvReal cell)
    {
        const int base = int(cinfo.m_vertices.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                cinfo.m_vertices.push_back(
                    zvVector4f(i * cell, 0.3f * std::sin(0.37f * i) * std::cos(0.21f * j), j * cell));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // The two triangles of a cell run along their common edge in opposite directions,
                // c to b in the first and b to c in the second, which is what lets them pair into
                // a quad.
                const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                cinfo.addTriangle(a, c, b);
                cinfo.addTriangle(b, c, d);
            }
    }

    // Eight corners picked by the bits of k. The upper z is half of h, so the hull is not
    // symmetric in z and a swapped or mirrored corner does not land on another one. The caller
    // owns the returned reference.
    zvpConvexVerticesShape* makeHull(zvReal h, zvReal radius)
    {
        std::vector<zvVector4f> points;
        for (int k = 0; k < 8; ++k)
            points.push_back(zvVector4f(k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? 0.5f * h : -h));
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        return new zvpConvexVerticesShape(sv, noPlanes, radius);
    }
} // namespace

// Follows 20000 triangles and 20 convex shapes through a full shape construction: each key must
// lead back to the element it was given for, with its winding, its type and its vertices within
// the quantisation tolerance.
TEST(zvpBvCompressedMeshShapeBuild, GridAndConvexShapesDecodeThroughTheirKeys)
{
    SoupCinfo cinfo;
    addGrid(cinfo, 100, 1.0f);
    cinfo.m_convexRadius = 0.05f;
    // Holds the creation references. It is declared before the mesh shape, so it is destroyed
    // after it and the children outlive the mesh.
    std::vector<std::unique_ptr<zvpConvexShape, void (*)(zvpConvexShape*)>> shapes;
    auto keep = [&](zvpConvexShape* s)
    {
        shapes.emplace_back(s, [](zvpConvexShape* x) { x->removeReference(); });
        return s;
    };
    const zvpConvexShape* box = keep(new zvpBoxShape(zvVector4f(1.0f, 0.5f, 2.0f), 0.05f));
    const zvpConvexShape* sphere = keep(new zvpSphereShape(0.7f));
    const zvpConvexShape* capsule = keep(new zvpCapsuleShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.3f));
    const zvpConvexShape* cylinder = keep(new zvpCylinderShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.4f, 0.1f));
    const zvpConvexShape* hull = keep(makeHull(0.8f, 0.05f));
    const zvpConvexShape* all[] = {box, sphere, capsule, cylinder, hull};
    const int types[] = {Shape::PRIMITIVE_TYPE_BOX, Shape::PRIMITIVE_TYPE_SPHERE, Shape::PRIMITIVE_TYPE_CAPSULE,
                         Shape::PRIMITIVE_TYPE_CYLINDER, Shape::PRIMITIVE_TYPE_HULL};
    // Four of each of the five types, with different rotations and scales of 1.0, 1.1 and 1.2, so
    // that the conversion of a placement is exercised as well as that of the shape.
    for (int i = 0; i < 20; ++i)
        cinfo.addShape(all[i % 5], placement(5.0f * i, 2.0f, 3.0f * (i % 7), 0.3f * i, 1.0f + 0.1f * (i % 3)));

    zvArray<zvUint32> triangleKeys, convexKeys;
    // A stale entry: the constructor has to replace the caller's array, leaving one key per
    // triangle and not one more.
    triangleKeys.pushBack(123);
    cinfo.m_triangleIndexToShapeKeyMap = &triangleKeys;
    cinfo.m_convexShapeIndexToShapeKeyMap = &convexKeys;
    Shape shape(cinfo);
    EXPECT_TRUE(shape.isBuilt());
    const Tree& tree = shape.m_tree;

    ASSERT_EQ(triangleKeys.getSize(), cinfo.getNumTriangles());
    ASSERT_EQ(convexKeys.getSize(), cinfo.getNumConvexShapes());
    std::vector<zvUint32> mapped(triangleKeys.begin(), triangleKeys.end());
    mapped.insert(mapped.end(), convexKeys.begin(), convexKeys.end());
    expectSoundTree(tree, mapped);

    int numQuadPairs = 0;
    for (int t = 0; t < cinfo.getNumTriangles(); ++t)
    {
        const zvUint32 key = triangleKeys[t];
        ASSERT_NE(key, 0xFFFFFFFFu) << t;
        zvVector4f input[3];
        for (int k = 0; k < 3; ++k)
            input[k] = cinfo.m_vertices[cinfo.m_triangles[t][k]];
        // The tolerance takes the larger of the half step and the construction info's own error
        // limit, since the build may keep a packed vertex up to that limit.
        EXPECT_TRUE(decodesTo(tree, key, input, cinfo.m_maxCompressionError)) << t;
        // The child of the key has the tree's own decoding of its slots, packed and shared alike.
        zvVector4f corners[3];
        ASSERT_EQ(1, tree.getTriangleVertices(key, corners)) << t;
        zvpShapeBufferStorage buffer;
        // Built into the buffer on the stack, so the child may not be used beyond this iteration.
        // Its corners are compared bit for bit in x, y and z with the tree's decoding.
        const zvpShape* child = shape.getChildShape(key, buffer);
        ASSERT_TRUE(child && child->getType() == zvcdShapeType::TRIANGLE) << t;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(static_cast<const zvpTriangleShape*>(child)->getVertex(k).allExactlyEqual<3>(corners[k]))
                << t << " corner " << k;
        // Bit 0 marks the second triangle of a quad. If every cell paired, 10000 of the 20000 keys
        // would have it set, so the bound of 5000 leaves room for unpaired ones.
        if (key & 1)
            ++numQuadPairs;
    }
    // A grid pairs into quads almost everywhere; each quad's two triangles take k and k | 1.
    EXPECT_GT(numQuadPairs, cinfo.getNumTriangles() / 4);
    // Looks only at neighbours in input order whose keys differ just in bit 0, and checks that the
    // primitive behind them is a quad.
    for (int t = 0; t + 1 < cinfo.getNumTriangles(); ++t)
    {
        if (triangleKeys[t + 1] == (triangleKeys[t] | 1) && !(triangleKeys[t] & 1))
        {
            EXPECT_EQ(tree.getPrimitiveType(triangleKeys[t]), Base::Primitive::QUAD);
        }
    }

    for (int i = 0; i < cinfo.getNumConvexShapes(); ++i)
    {
        const zvUint32 key = convexKeys[i];
        ASSERT_NE(key, 0xFFFFFFFFu);
        // Undoes the key layout: section from bit 8 up, primitive in bits 1 to 7, triangle in bit
        // 0. Key 773 (0x305) is section 3, primitive 2, second triangle; for a convex shape bit 0
        // tells nothing further.
        const int s = int(key >> 8), p = int((key >> 1) & 0x7F);
        EXPECT_EQ(tree.getCustomPrimitiveType(s, p), types[i % 5]) << i;
        // Every decoded vertex lies near a vertex of the convex shape's own conversion.
        Internals::GeometryProvider provider(&cinfo, ZV_NULL);
        Base::BuildCustomInfos infos;
        // Converts the shape again through a fresh provider, so the comparison uses vertices that
        // never went through the tree's compression.
        provider.getCustomPrimitive(i, infos);
        zvVector4f decoded[Tree::CUSTOM_VERTEX_BUFFER_SIZE];
        const int n = tree.decodeCustomPrimitiveVertices(s, p, decoded);
        // The decoder may return more vertices than the shape has, so only the first m_numVertices
        // are compared, index by index.
        ASSERT_GE(n, infos.m_numVertices);
        zvAabb leaf;
        ASSERT_TRUE(tree.getCustomPrimitiveAabb(s, p, leaf));
        const int mode = tree.getCustomPrimitiveCompression(s, p);
        // The global mode quantises in the box of the whole tree, the local modes in the
        // primitive's own leaf box, so the tolerance depends on the mode the build chose.
        zvVector4f tolerance = halfStep(mode == Base::CM_GLOBAL ? tree.m_domain : leaf);
        for (int k = 0; k < infos.m_numVertices; ++k)
        {
            zvVector4f v;
            provider.getCustomPrimitiveVertex(i, k, v);
            EXPECT_TRUE(near(decoded[k], v, tolerance)) << i << " " << k;
        }
    }
}

// Five random soups from 10 to 100000 triangles, built directly with different vertex sharing and
// tree options. No triangle may be dropped, and each must decode to its input and keep its data
// word.
TEST(zvpBvCompressedMeshShapeBuild, SeededSoupsBuildSoundTrees)
{
    struct Case
    {
        int numTriangles;
        int vertexSharing;
        zvUint32 seed;
    };
    // The last case shares every vertex: more than 65536 shared words, so several pages.
    const Case cases[] = {{10, 0, 1}, {300, 0, 2}, {5000, 0, 3}, {3000, 1, 4}, {100000, 1, 5}};
    int index = 0;
    for (const Case& c : cases)
    {
        zvPseudoRandomGenerator rng(c.seed);
        SoupCinfo cinfo;
        for (int t = 0; t < c.numTriangles; ++t)
        {
            const zvReal x = rng.getRandRange(0.0f, 200.0f), y = rng.getRandRange(0.0f, 20.0f),
                         z = rng.getRandRange(0.0f, 200.0f);
            const int base = int(cinfo.m_vertices.size());
            // Each triangle gets three vertices of its own, at most 1.9 apart per axis, so the
            // shared words of the largest case come from sheer number: 300000 vertices before
            // welding.
            for (int k = 0; k < 3; ++k)
                cinfo.m_vertices.push_back(zvVector4f(x + rng.getRandRange(0.1f, 2.0f),
                                                      y + rng.getRandRange(0.1f, 2.0f),
                                                      z + rng.getRandRange(0.1f, 2.0f)));
            cinfo.addTriangle(base, base + 1, base + 2, zvUint32(rng.getRandChar(4)));
        }
        // The build reads data words from the provider's array and not from the filter infos, so
        // they are copied over when the Shape constructor is not there to do it.
        zvArray<Internals::PrimitiveData> words;
        words.setSize(c.numTriangles);
        for (int t = 0; t < c.numTriangles; ++t)
            words[t].m_data = cinfo.m_filterInfos[t];
        Internals::GeometryProvider provider(&cinfo, &words);
        Base::BuildConfig config;
        config.m_vertexSharing = c.vertexSharing;
        // One case picks its primitive tree from several rebuilds, another balances it.
        config.m_rebuildBestOf = index == 1;
        config.m_maxBalanceDelta = index == 2 ? 2 : 0;
        ++index;
        config.m_degenerateHandling = 1;
        config.m_degenerateTolerance = 1e-7f;
        Base::BuildMapping mapping;
        Tree tree;
        ASSERT_TRUE(tree.build(config, provider, mapping));
        std::vector<zvUint32> mapped(mapping.m_triangleIndexToKey.begin(), mapping.m_triangleIndexToKey.end());
        expectSoundTree(tree, mapped);
        for (int t = 0; t < c.numTriangles; ++t)
        {
            const zvUint32 key = mapping.m_triangleIndexToKey[t];
            ASSERT_NE(key, 0xFFFFFFFFu);
            zvVector4f input[3];
            for (int k = 0; k < 3; ++k)
                input[k] = cinfo.m_vertices[cinfo.m_triangles[t][k]];
            // With no error limit in the configuration, only half a quantisation step is allowed.
            ASSERT_TRUE(decodesTo(tree, key, input, ZV_REAL_MAX)) << c.numTriangles << " " << t;
            // The key's run carries the triangle's own word.
            EXPECT_EQ(tree.getPrimitiveDataValue(key), words[t].m_data);
        }
        if (c.numTriangles == 100000)
        {
            // Earlier pages are padded to their full size with zero words.
            const int lastPage = tree.m_sections[tree.m_sections.getSize() - 1].m_page;
            EXPECT_GT(lastPage, 1);
            EXPECT_GT(tree.m_sharedVertices.getSize(), lastPage * 65536);
            EXPECT_EQ(tree.m_sharedVertices[lastPage * 65536 - 1], 0u);
        }
        // Under this sharing mode all vertices go to the shared words and the packed array stays
        // empty.
        if (c.vertexSharing == 1)
        {
            EXPECT_EQ(tree.m_packedVertices.getSize(), 0);
        }
    }
}

namespace
{
    /// A direct build of cinfo's triangles, each carrying its filter info as the data word.
    struct DirectBuild
    {
        // Gives the build one word per triangle followed by a zero word per convex shape. The
        // provider lives only in this constructor, so everything that the tests look at afterwards
        // must be in the mapping and the tree.
        explicit DirectBuild(const SoupCinfo& cinfo, const Base::BuildConfig& config = defaultConfig())
        {
            m_words.setSize(cinfo.getNumTriangles() + cinfo.getNumConvexShapes());
            for (int i = 0; i < m_words.getSize(); ++i)
                m_words[i].m_data = i < cinfo.getNumTriangles() ? cinfo.m_filterInfos[i] : 0;
            Internals::GeometryProvider provider(&cinfo, &m_words);
            m_built = m_tree.build(config, provider, m_mapping);
        }
        // Static so that it can serve as the constructor's default argument. Tests that change one
        // option start from it, which keeps the degenerate check after the build switched on.
        static Base::BuildConfig defaultConfig()
        {
            Base::BuildConfig config;
            config.m_degenerateHandling = 1;
            config.m_degenerateTolerance = 1e-7f;
            return config;
        }
        int numPrimitivesOfType(Base::Primitive::Type type) const
        {
            int n = 0;
            // Counts over the whole primitive array, so it sees primitives marked invalid, which
            // key enumeration does not show.
            for (const Base::Primitive& p : m_tree.m_primitives)
                n += p.getType() == type;
            return n;
        }

        zvArray<Internals::PrimitiveData> m_words;
        Base::BuildMapping m_mapping;
        Tree m_tree;
        // The return value of the build. It stays false after a refused input, and tests assert it
        // before they index sections or keys.
        bool m_built = false;
    };

    // Indices 0 to 3 are the corners (0, 0), (1, 0), (0, 1), (1, 1) of the unit square in x and z.
    // Higher indices are accepted, but the caller must then append those vertices before building.
    SoupCinfo twoTriangles(int a0, int a1, int a2, int b0, int b1, int b2, zvUint32 wordA = 0, zvUint32 wordB = 0)
    {
        SoupCinfo c;
        c.m_vertices = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1), zvVector4f(1, 0, 1)};
        c.addTriangle(a0, a1, a2, wordA);
        c.addTriangle(b0, b1, b2, wordB);
        return c;
    }

    /// A strip of n triangles over n + 2 vertices, every triangle with its own data word so none pair.
    SoupCinfo strip(int n)
    {
        SoupCinfo c;
        for (int i = 0; i < n + 2; ++i)
            c.m_vertices.push_back(zvVector4f(zvReal(i / 2), 0.0f, zvReal(i % 2)));
        for (int i = 0; i < n; ++i)
        {
            // Odd triangles swap their first two corners to keep the winding. strip(4) gives (0,
            // 1, 2), (2, 1, 3), (2, 3, 4), (4, 3, 5), with even vertices at z = 0 and odd ones at
            // z = 1.
            if (i % 2 == 0)
                c.addTriangle(i, i + 1, i + 2, zvUint32(i));
            else
                c.addTriangle(i + 1, i, i + 2, zvUint32(i));
        }
        return c;
    }
} // namespace

// Checks how a pair is laid out in a quad, then which pairs are refused: those with different data
// words, with the common edge run in the same direction, or with edges that the order rule
// excludes.
TEST(zvpBvCompressedMeshShapeBuild, QuadPairing)
{
    // (0, 1, 2) and (2, 1, 3) share 1-2 in opposite directions: quad [2, 0, 1, 3].
    {
        DirectBuild b(twoTriangles(0, 1, 2, 2, 1, 3));
        ASSERT_TRUE(b.m_built);
        ASSERT_EQ(b.m_tree.m_primitives.getSize(), 1);
        const zvUint32 k0 = b.m_mapping.m_triangleIndexToKey[0];
        EXPECT_EQ(b.m_mapping.m_triangleIndexToKey[1], k0 | 1);
        // In the quad [2, 0, 1, 3] the first triangle reads 2, 0, 1, so its input corner 0 has
        // moved to place 1: rotation 1. The second reads 2, 1, 3, just as it was given: rotation
        // 0.
        EXPECT_EQ(b.m_mapping.m_triangleVertexRotations[0], 1);
        EXPECT_EQ(b.m_mapping.m_triangleVertexRotations[1], 0);
        zvVector4f p[4];
        // The return value is the number of triangles, 2 for a quad, while four corners are
        // written.
        ASSERT_EQ(b.m_tree.getPrimitiveVertices(k0, p), 2);
        const SoupCinfo c = twoTriangles(0, 1, 2, 2, 1, 3);
        const int expected[4] = {2, 0, 1, 3};
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(near(p[k], c.m_vertices[expected[k]], zvVector4f(1e-3f, 1e-3f, 1e-3f))) << k;
    }
    struct Case
    {
        const char* what;
        SoupCinfo cinfo;
        bool keepOrder;
        int quads;
    };
    // A quad carries a single data word, so differing words keep two triangles apart even when the
    // geometry would pair. The last three rows show the order rule refusing one edge combination
    // and accepting another.
    const Case cases[] = {
        {"different data words", twoTriangles(0, 1, 2, 2, 1, 3, 1, 2), false, 0},
        {"same edge direction", twoTriangles(0, 1, 2, 1, 2, 3), false, 0},
        // A's shared edge is its edge 0 (0-1), B's its edge 1 (1-0): the order rule refuses it.
        {"edges 0 and 1 under the order rule", twoTriangles(0, 1, 2, 3, 1, 0), true, 0},
        {"edges 0 and 1 without it", twoTriangles(0, 1, 2, 3, 1, 0), false, 1},
        // A's edge 2 (2-0) against B's edge 0 (0-2) passes, with A first.
        {"edges 2 and 0 under the order rule", twoTriangles(0, 1, 2, 0, 2, 3), true, 1},
    };
    for (const Case& c : cases)
    {
        Base::BuildConfig config = DirectBuild::defaultConfig();
        config.m_keepTriangleOrder = c.keepOrder;
        DirectBuild b(c.cinfo, config);
        ASSERT_TRUE(b.m_built) << c.what;
        EXPECT_EQ(b.numPrimitivesOfType(Base::Primitive::QUAD), c.quads) << c.what;
        // Refused or not, every row must still give a key to both triangles and a tree that passes
        // the common checks.
        expectSoundTree(b.m_tree, std::vector<zvUint32>(b.m_mapping.m_triangleIndexToKey.begin(),
                                                        b.m_mapping.m_triangleIndexToKey.end()));
    }
}

// Queries a built shape with small boxes placed just inside and just outside the convex radius, to
// see that the leaf boxes were grown by it on all sides.
TEST(zvpBvCompressedMeshShapeBuild, LeafBoxesOfTrianglesHoldTheConvexRadius)
{
    // A quad over the unit square and a lone triangle beside it (its own data word keeps it unpaired).
    SoupCinfo c = twoTriangles(0, 1, 2, 2, 1, 3);
    c.m_vertices.insert(c.m_vertices.end(), {zvVector4f(3, 0, 0), zvVector4f(4, 0, 0), zvVector4f(3, 0, 1)});
    // Winding (4, 6, 5) and data word 7. The triangle stands 2 units beyond the square's edge at x
    // = 1, so no query box but the last comes near both.
    c.addTriangle(4, 6, 5, 7);
    // The quad's leaf now spans -0.25 to 1.25 in x and z and -0.25 to 0.25 in y. A box at x 1.1 to
    // 1.2 therefore hits it, and one at y 0.3 to 0.4 misses everything.
    c.m_convexRadius = 0.25f;
    zvArray<zvUint32> keys;
    c.m_triangleIndexToShapeKeyMap = &keys;
    Shape shape(c);
    ASSERT_TRUE(shape.isBuilt());
    ASSERT_EQ(keys.getSize(), 3);

    struct Case
    {
        const char* what;
        zvVector4f min, max;
        bool quad, lone;
    };
    const Case cases[] = {
        {"above the quad, inside the radius", zvVector4f(0.4f, 0.1f, 0.4f), zvVector4f(0.6f, 0.2f, 0.6f), true, false},
        {"below the quad, inside the radius", zvVector4f(0.4f, -0.2f, 0.4f), zvVector4f(0.6f, -0.1f, 0.6f), true,
         false},
        {"beyond the quad's edge", zvVector4f(1.1f, -0.05f, 0.4f), zvVector4f(1.2f, 0.05f, 0.6f), true, false},
        {"above the lone triangle", zvVector4f(3.2f, 0.15f, 0.2f), zvVector4f(3.3f, 0.2f, 0.3f), false, true},
        {"before the lone triangle", zvVector4f(3.2f, -0.05f, -0.2f), zvVector4f(3.3f, 0.05f, -0.1f), false, true},
        {"above both radii", zvVector4f(0.0f, 0.3f, 0.0f), zvVector4f(4.0f, 0.4f, 1.0f), false, false},
    };
    for (const Case& q : cases)
    {
        const zvAabb box(q.min, q.max);
        std::multiset<zvUint32> want;
        // The two triangles of a quad share one leaf box, so a hit reports both keys or neither.
        if (q.quad)
            want.insert({keys[0], keys[1]});
        if (q.lone)
            want.insert(keys[2]);
        zvArray<zvpShapeKey> hits;
        shape.queryAabb(box, hits);
        // Compared without regard to order, but a key reported twice fails.
        EXPECT_EQ(want, std::multiset<zvUint32>(hits.begin(), hits.end())) << q.what;
    }
}

// Three corners on a line: with the default tolerance the build stops with a message, with a
// negative one the same triangle is kept and gets a key.
TEST(zvpBvCompressedMeshShapeBuild, DegenerateAndEmptyInput)
{
    SoupCinfo flat;
    flat.m_vertices = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 0, 1)};
    flat.addTriangle(0, 1, 2);
    {
        zvTest::MessageCapture capture;
        DirectBuild b(flat);
        EXPECT_FALSE(b.m_built);
        EXPECT_TRUE(capture.hasId(0xC07742D4));
        EXPECT_TRUE(capture.contains("No primitives left after welding or geometry empty, aborting build."));
        EXPECT_EQ(b.m_tree.m_sections.getSize(), 0);
        // The mapping is filled in even though the build failed, so a caller can read that the
        // triangle has no key.
        EXPECT_EQ(b.m_mapping.m_triangleIndexToKey[0], 0xFFFFFFFFu);
    }
    {
        // A negative tolerance keeps the zero-area triangle, and so does a build without the check after it.
        Base::BuildConfig config;
        config.m_degenerateTolerance = -1.0f;
        DirectBuild b(flat, config);
        EXPECT_TRUE(b.m_built);
        EXPECT_NE(b.m_mapping.m_triangleIndexToKey[0], 0xFFFFFFFFu);
    }
}

// Triangles that have area in the input but lose it once quantised: handling 1 marks them invalid
// after the build, handling 2 builds again without them, and index mode has nothing to check.
TEST(zvpBvCompressedMeshShapeBuild, QuantisationDegeneratesAreMarkedOrRebuilt)
{
    // A quad 0.1 wide in z in a box 600 deep: its z values fall on one 32-bit step.
    SoupCinfo c;
    // A z step of the box is 600 / 1023, about 0.59, so 0 and 0.1 round to the same code. Vertices
    // 0 and 2 fall together, as do 1 and 3, and both triangles of the quad collapse. The third
    // triangle is large enough to survive.
    c.m_vertices = {zvVector4f(0, 0, 0),   zvVector4f(500, 0, 0),   zvVector4f(0, 0, 0.1f), zvVector4f(500, 0, 0.1f),
                    zvVector4f(0, 0, 600), zvVector4f(500, 0, 600), zvVector4f(0, 5, 600)};
    c.addTriangle(0, 2, 1);
    c.addTriangle(1, 2, 3);
    c.addTriangle(4, 5, 6, 9);
    {
        DirectBuild b(c);
        ASSERT_TRUE(b.m_built);
        // One invalid primitive stands for both triangles: the quad stays in its place in the
        // tree, but neither of its keys is handed out.
        EXPECT_EQ(b.numPrimitivesOfType(Base::Primitive::INVALID), 1);
        EXPECT_EQ(b.m_mapping.m_triangleIndexToKey[0], 0xFFFFFFFFu);
        EXPECT_EQ(b.m_mapping.m_triangleIndexToKey[1], 0xFFFFFFFFu);
        EXPECT_NE(b.m_mapping.m_triangleIndexToKey[2], 0xFFFFFFFFu);
        // The key counters stay those of the quad as built.
        EXPECT_EQ(b.m_tree.m_numPrimitiveKeys, 3);
    }
    {
        Base::BuildConfig config = DirectBuild::defaultConfig();
        // The second build leaves the two collapsed triangles out, so there is one primitive and
        // the key count is that of the new tree. Flag 1 makes the build report the rebuild.
        config.m_degenerateHandling = 2;
        config.m_flags = 1;
        zvTest::MessageCapture capture;
        DirectBuild b(c, config);
        ASSERT_TRUE(b.m_built);
        EXPECT_TRUE(capture.contains("Found 2 degenerated triangle(s) after build, rebuilding."));
        EXPECT_EQ(b.m_tree.m_primitives.getSize(), 1);
        EXPECT_EQ(b.numPrimitivesOfType(Base::Primitive::INVALID), 0);
        EXPECT_EQ(b.m_mapping.m_triangleIndexToKey[0], 0xFFFFFFFFu);
        EXPECT_NE(b.m_mapping.m_triangleIndexToKey[2], 0xFFFFFFFFu);
        EXPECT_EQ(b.m_tree.m_numPrimitiveKeys, 1);
    }
    {
        // Index mode stores no quantised vertex, so nothing is checked after the build.
        Base::BuildConfig config = DirectBuild::defaultConfig();
        // Packed slots now hold a vertex index each, seven in all for the quad's four and the
        // triangle's three, and the shared array stays empty.
        config.m_vertexSharing = 2;
        DirectBuild b(c, config);
        ASSERT_TRUE(b.m_built);
        EXPECT_EQ(b.numPrimitivesOfType(Base::Primitive::INVALID), 0);
        ASSERT_EQ(b.m_tree.m_packedVertices.getSize(), 7);
        // The slots name welded vertex indices in order of first use.
        std::set<zvUint32> indices(b.m_tree.m_packedVertices.begin(), b.m_tree.m_packedVertices.end());
        EXPECT_EQ(indices, (std::set<zvUint32>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(b.m_tree.m_sharedVertices.getSize(), 0);
    }
}

// Pins the size at which a section splits, then how vertices on the border between sections and
// between triangles are counted.
TEST(zvpBvCompressedMeshShapeBuild, SectionLimitsAndSharedVertices)
{
    {
        // 127 unpaired triangles just fill one section, with 127 + 2 vertices that nobody else
        // uses, so all of them are packed.
        DirectBuild b(strip(127));
        ASSERT_TRUE(b.m_built);
        ASSERT_EQ(b.m_tree.m_sections.getSize(), 1);
        EXPECT_EQ(b.m_tree.m_sections[0].m_numPackedVertices, 129);
        EXPECT_EQ(b.m_tree.m_sections[0].m_numSharedIndices, 0);
    }
    {
        // One triangle more than a section can hold.
        DirectBuild b(strip(128));
        ASSERT_TRUE(b.m_built);
        ASSERT_EQ(b.m_tree.m_sections.getSize(), 2);
        // The two sections meet along an edge of the strip: its vertices are shared, once each.
        EXPECT_GT(b.m_tree.m_sections[0].m_numSharedIndices, 0);
        // With only two sections, a vertex shared by one is shared by the other, so both counts
        // agree and the shared array is as long as either of them.
        EXPECT_EQ(b.m_tree.m_sections[0].m_numSharedIndices, b.m_tree.m_sections[1].m_numSharedIndices);
        EXPECT_EQ(b.m_tree.m_sharedVertices.getSize(), b.m_tree.m_sections[0].m_numSharedIndices);
        expectSoundTree(b.m_tree, std::vector<zvUint32>(b.m_mapping.m_triangleIndexToKey.begin(),
                                                        b.m_mapping.m_triangleIndexToKey.end()));
    }
    {
        // Two triangles on an edge take 4 slots, two apart 6.
        DirectBuild joined(twoTriangles(0, 1, 2, 2, 1, 3, 1, 2));
        EXPECT_EQ(joined.m_tree.m_sections[0].m_numPackedVertices, 4);
        SoupCinfo apart = twoTriangles(0, 1, 2, 4, 5, 6, 1, 2);
        // These are the vertices 4, 5 and 6 that the second triangle already names; they have to
        // be in place before the build reads them.
        apart.m_vertices.push_back(zvVector4f(5, 0, 0));
        apart.m_vertices.push_back(zvVector4f(6, 0, 0));
        apart.m_vertices.push_back(zvVector4f(5, 0, 1));
        DirectBuild separate(apart);
        EXPECT_EQ(separate.m_tree.m_sections[0].m_numPackedVertices, 6);
    }
}

// With an error limit of zero, a vertex that its packed code cannot reproduce is moved to the
// finer shared words.
TEST(zvpBvCompressedMeshShapeBuild, CompressionErrorPromotesVertices)
{
    SoupCinfo c = strip(20);
    // Fractions that lie on no quantisation step of the section's box, so at least this vertex
    // must be promoted.
    c.m_vertices[3] = zvVector4f(1.0f / 3.0f, 0.1234567f, 0.7654321f);
    Base::BuildConfig config = DirectBuild::defaultConfig();
    config.m_maxCompressionError = 0.0f;
    config.m_flags = 1;
    zvTest::MessageCapture capture;
    DirectBuild b(c, config);
    ASSERT_TRUE(b.m_built);
    EXPECT_TRUE(capture.contains("vertices in order to comply with compression error constraint."));
    EXPECT_GT(b.m_tree.m_sharedVertices.getSize(), 0);
    // A shared vertex decodes in 21 bits, far below a packed step.
    const zvUint32 key = b.m_mapping.m_triangleIndexToKey[2];
    zvVector4f p[3];
    ASSERT_EQ(b.m_tree.getTriangleVertices(key, p), 1);
    bool found = false;
    // The strip is 10 long, so a packed half step in x is about 0.0024 while a 21-bit step is
    // about 0.000005. A tolerance of 0.0001 is met by the shared form and not by a rough packed
    // one.
    for (const zvVector4f& v : p)
        found |= near(v, c.m_vertices[3], zvVector4f(1e-4f, 1e-4f, 1e-4f));
    EXPECT_TRUE(found);
}

// Measures the error of every decoded triangle under two limits and allows none above the limit.
TEST(zvpBvCompressedMeshShapeBuild, DecodedVerticesHoldTheCompressionErrorBound)
{
    // Seeded rough ground: a packed step of a section's box is coarser than
    // the bound, so only vertices that happen to quantise well stay packed,
    // and they must still do so in the box the section is encoded in.
    SoupCinfo c;
    zvPseudoRandomGenerator rng(11);
    const int n = 32;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            c.m_vertices.push_back(zvVector4f(i + rng.getRandRange(-0.3f, 0.3f), rng.getRandRange(0.0f, 4.0f),
                                              j + rng.getRandRange(-0.3f, 0.3f)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const int a = j * (n + 1) + i, b = a + 1, d = a + n + 1;
            c.addTriangle(a, d, b);
            c.addTriangle(b, d, d + 1);
        }
    for (const zvReal bound : {0.001f, 0.004f})
    {
        Base::BuildConfig config = DirectBuild::defaultConfig();
        config.m_maxCompressionError = bound;
        DirectBuild b(c, config);
        ASSERT_TRUE(b.m_built);
        // Some vertices must remain packed; promoting all of them would meet the limit without
        // testing the choice.
        EXPECT_GT(b.m_tree.m_packedVertices.getSize(), 0) << bound;
        int numOver = 0;
        zvReal worst = 0.0f;
        for (int t = 0; t < c.getNumTriangles(); ++t)
        {
            zvVector4f p[3];
            ASSERT_EQ(b.m_tree.getTriangleVertices(b.m_mapping.m_triangleIndexToKey[t], p), 1);
            // The error of the best matching rotation of the input corners.
            zvReal error = ZV_REAL_MAX;
            // A build may rotate a triangle's corners, so the three shifts are tried. For each the
            // largest corner distance counts, and the shift with the smallest of these is the
            // triangle's error.
            for (int r = 0; r < 3; ++r)
            {
                zvReal e = 0.0f;
                for (int k = 0; k < 3; ++k)
                {
                    zvVector4f d;
                    d.setSub(p[k], c.m_vertices[c.m_triangles[t][(r + k) % 3]]);
                    e = std::max(e, std::sqrt(d.lengthSquared<3>().getReal()));
                }
                error = std::min(error, e);
            }
            // Counted instead of failing at each triangle, so that one message gives the worst
            // error for the limit.
            numOver += error > bound;
            worst = std::max(worst, error);
        }
        EXPECT_EQ(numOver, 0) << bound << ": worst " << worst;
    }
}

// Checks how data words are stored: primitives of a section are ordered by word into runs, and
// sections with the same runs refer to one stored copy.
TEST(zvpBvCompressedMeshShapeBuild, DataRunsAreSortedAndShared)
{
    {
        // Four triangles of one strip with words 7, 3, 7, 3: ordered 3, 3, 7, 7 in two runs.
        SoupCinfo c = strip(4);
        const zvUint32 words[] = {7, 3, 7, 3};
        for (int i = 0; i < 4; ++i)
            c.m_filterInfos[i] = words[i];
        Base::BuildConfig config = DirectBuild::defaultConfig();
        // The runs become value 3 with index 0 and count 2, then value 7 with index 2 and count 2.
        // The lookups after that go by key, so they show that reordering the primitives kept each
        // triangle's word.
        DirectBuild b(c, config);
        ASSERT_EQ(b.m_tree.m_sections.getSize(), 1);
        ASSERT_EQ(b.m_tree.m_primitiveDataRuns.getSize(), 2);
        EXPECT_EQ(b.m_tree.m_primitiveDataRuns[0].m_value, 3u);
        EXPECT_EQ(b.m_tree.m_primitiveDataRuns[0].m_count, 2);
        EXPECT_EQ(b.m_tree.m_primitiveDataRuns[1].m_value, 7u);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(b.m_tree.getPrimitiveDataValue(b.m_mapping.m_triangleIndexToKey[t]), words[t]);
    }
    {
        // Many sections of one word: each section's single run is the first one.
        SoupCinfo c = strip(2000);
        // With a single word a section's run is value 5, index 0 and the section's size as count,
        // so only the size can make two sections differ.
        for (zvUint32& w : c.m_filterInfos)
            w = 5;
        DirectBuild b(c);
        ASSERT_GT(b.m_tree.m_sections.getSize(), 2);
        std::set<int> counts;
        for (const Base::Section& s : b.m_tree.m_sections)
            counts.insert(s.m_primitives.getCount());
        // One stored run per distinct section size at most.
        EXPECT_LE(b.m_tree.m_primitiveDataRuns.getSize(), int(counts.size()));
    }
    // Many sections of a few words each, in stretches, so that many sections' runs repeat an earlier
    // section's runs or their start: every section takes the first place its runs stand at.
    for (int period : {7, 40, 300})
    {
        SoupCinfo c = strip(3000);
        // The word cycles through 0, 1 and 2, changing after period triangles: with 7, triangles 0
        // to 6 have 0 and 7 to 13 have 1. Short periods give several runs per section, 300 gives
        // whole sections of one word.
        for (int t = 0; t < 3000; ++t)
            c.m_filterInfos[size_t(t)] = zvUint32((t / period) % 3);
        DirectBuild b(c);
        const zvArray<zvpBvCompressedMeshShapeTreeDataRun>& runs = b.m_tree.m_primitiveDataRuns;
        // 3000 unpaired triangles at 127 or fewer per section need at least 24 sections.
        ASSERT_GT(b.m_tree.m_sections.getSize(), 10);
        // Two stretches of n runs are equal when value, index and count all agree, which is what a
        // section needs to use the other's place.
        auto same = [&runs](int x, int y, int n)
        {
            for (int k = 0; k < n; ++k)
                if (runs[x + k].m_value != runs[y + k].m_value || runs[x + k].m_index != runs[y + k].m_index ||
                    runs[x + k].m_count != runs[y + k].m_count)
                    return false;
            return true;
        };
        for (const Base::Section& s : b.m_tree.m_sections)
        {
            const int at = int(s.m_dataRuns.getOffset());
            const int n = int(s.m_dataRuns.getCount());
            ASSERT_LE(at + n, runs.getSize());
            int first = 0;
            // Searches from the front for the first stretch equal to the section's own. It stops
            // at the latest at the section's own offset, and the assert before it keeps that
            // stretch inside the array.
            while (!same(first, at, n))
                ++first;
            EXPECT_EQ(first, at) << period;
        }
        for (int t = 0; t < 3000; ++t)
            EXPECT_EQ(b.m_tree.getPrimitiveDataValue(b.m_mapping.m_triangleIndexToKey[size_t(t)]),
                      c.m_filterInfos[size_t(t)]);
    }
}

// Flag 2 prints the statistics, whose parts must appear in this order for a strip of 10 unpaired
// triangles.
TEST(zvpBvCompressedMeshShapeBuild, StatisticsPrint)
{
    SoupCinfo c = strip(10);
    Base::BuildConfig config = DirectBuild::defaultConfig();
    config.m_flags = 2;
    zvTest::MessageCapture capture;
    DirectBuild b(c, config);
    const std::string text = capture.text();
    // The numbers follow from the strip: 10 + 2 vertices, a run per word, keys 0, 2, ..., 18, and
    // 5 bits for 19. Percentages are rounded by adding 50 before dividing by the 10 primitives: 0
    // gives 50 / 10 = 5 and 10 gives 1050 / 10 = 105.
    const char* lines[] = {
        "==== Statistics for ", " =====", "Total size: ", "Collision: ", "Geometry: ", "Data: ",
        // Without custom vertices the count is taken as 1, so 0 prints as (0 * 100 + 50) / 1.
        "Compression 'CM_GLOBAL' : 0 (50%)", "Compression 'CM_LOCAL_4' : 0 (50%)", "Compression 'CM_LOCAL_2' : 0 (50%)",
        "Tags: 0 (0 bytes)", "Number of pages: 1", "Number of sections: 1", "Number of primitives: 10",
        "Number of shared indices: 0", "Number of shared vertices: 0", "Number of packed vertices: 12",
        "Number of data-runs: 10", "Number of keys: 10", "Min. keys per section: 10", "Max. keys per section: 10",
        "Avg. keys per section: 10", "Data to primitive ratio: 1.000000", "Bits per key: 5", "Max key value: 18",
        "Quads: 0(5%) Triangles: 10(105%) Customs: 0(5%) Invalids: 0(5%)", "====================="};
    size_t at = 0;
    for (const char* line : lines)
    {
        // Each search starts where the previous text was found, so a line that is printed too
        // early is not accepted.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
}

namespace
{
    // Takes over the creation reference of a shape and drops it at the end of the scope. It may
    // start with null, but must hold a shape by the time it is destroyed.
    struct ShapeRef
    {
        explicit ShapeRef(zvpConvexShape* s) : m_shape(s) {}
        ~ShapeRef() { m_shape->removeReference(); }
        zvpConvexShape* m_shape;
    };

    // Starts from an empty record each time, so tags and vertices of an earlier shape cannot leak
    // into the answer. The provider may still serve the conversion from its cache.
    Base::BuildCustomInfos customOf(int index, Internals::GeometryProvider& provider)
    {
        Base::BuildCustomInfos infos;
        provider.getCustomPrimitive(index, infos);
        return infos;
    }
} // namespace

// 33 triangles cross the boundary of a 32-bit word on purpose: the valid bits need two words, and
// both are filled whole, unused bits included. The strip's 35 vertices each start out mapped to
// themselves.
TEST(zvpBvCompressedMeshShapeBuild, ProviderStartsWithIdentityRemapAndAllTrianglesOn)
{
    SoupCinfo cinfo = strip(33);
    zvArray<Internals::PrimitiveData> words;
    words.setSize(33);
    Internals::GeometryProvider provider(&cinfo, &words);
    EXPECT_EQ(provider.m_caches.getSize(), 0);
    Tree::BuildGeometryProvider<Internals::GeometryProvider> build(&provider);
    EXPECT_EQ(build.m_validTriangles.getSize(), 33);
    ASSERT_EQ(build.m_validTriangles.m_storage.m_words.getSize(), 2);
    EXPECT_EQ(build.m_validTriangles.m_storage.m_words[0], 0xFFFFFFFFu);
    EXPECT_EQ(build.m_validTriangles.m_storage.m_words[1], 0xFFFFFFFFu);
    ASSERT_EQ(build.m_vertexRemap.getSize(), 35);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(build.m_vertexRemap[i], i);
}

// Asks the provider directly for the record of each convex type, before any compression: type,
// tags, vertex count, bounding box and compression mode.
TEST(zvpBvCompressedMeshShapeBuild, CustomPrimitiveRecords)
{
    // The tag is the upper half of the float's bits: 1.0f is 0x3F800000, which gives 0x3F80.
    EXPECT_EQ(Base::packRadiusTag(1.0f), 0x3F80);
    EXPECT_EQ(Base::packRadiusTag(0.0f), 0);

    ShapeRef box(new zvpBoxShape(zvVector4f(1.0f, 2.0f, 3.0f), 0.05f));
    ShapeRef sphere(new zvpSphereShape(0.05f));
    ShapeRef cylinder(new zvpCylinderShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.5f, 0.05f));
    ShapeRef triangle(new zvpTriangleShape(0.05f));
    SoupCinfo cinfo;
    cinfo.m_convexRadius = 0.05f;
    zvQsTransformf moved = placement(10.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    zvQsTransformf mirrored = placement(0.0f, 0.0f, 0.0f, 0.0f, 2.0f);
    // A mirrored copy: only the sign of the x scale differs from the shape before it, and the
    // stored radius has to ignore that sign.
    mirrored.m_scale.set(-2.0f, 2.0f, 2.0f, 0.0f);
    cinfo.addShape(box.m_shape, moved);
    cinfo.addShape(sphere.m_shape, moved);
    cinfo.addShape(cylinder.m_shape, placement(0, 0, 0, 0, 2.0f));
    cinfo.addShape(cylinder.m_shape, mirrored);
    cinfo.addShape(triangle.m_shape, moved);
    zvArray<Internals::PrimitiveData> words;
    words.setSize(cinfo.getNumConvexShapes());
    Internals::GeometryProvider provider(&cinfo, &words);

    // A box at the default radius carries no tag; its four stored corners describe it.
    const Base::BuildCustomInfos b = customOf(0, provider);
    EXPECT_EQ(b.m_type, Shape::PRIMITIVE_TYPE_BOX);
    EXPECT_EQ(b.m_tags.getSize(), 0);
    EXPECT_EQ(b.m_numVertices, 4);
    EXPECT_EQ(b.m_compression, Base::CM_LOCAL_4);
    // The box is grown by its radius: centre 10, half extent 1 and radius 0.05 put the lower face
    // at 8.95.
    EXPECT_NEAR(b.m_aabb.m_min.getComponent<0>(), 10.0f - 1.0f - 0.05f, 1e-5f);
    // Asking again converts nothing new.
    const Internals::GeometryProvider::Cache* cache = provider.m_caches[0];
    const Base::BuildCustomInfos again = customOf(0, provider);
    EXPECT_EQ(provider.m_caches[0], cache);
    EXPECT_EQ(again.m_numVertices, 4);
    EXPECT_EQ(cache->m_vertices.getSize(), 4);

    // A sphere always has its radius tag, one vertex and the box centre +- r.
    const Base::BuildCustomInfos s = customOf(1, provider);
    EXPECT_EQ(s.m_type, Shape::PRIMITIVE_TYPE_SPHERE);
    ASSERT_EQ(s.m_tags.getSize(), 1);
    EXPECT_EQ(s.m_tags[0], Base::packRadiusTag(0.05f));
    EXPECT_EQ(s.m_numVertices, 1);
    EXPECT_NEAR(s.m_aabb.m_min.getComponent<0>(), 9.95f, 1e-5f);
    EXPECT_NEAR(s.m_aabb.m_max.getComponent<0>(), 10.05f, 1e-5f);

    // A cylinder: the convex radius, then the cylinder radius times |scale.x|.
    const Base::BuildCustomInfos c = customOf(2, provider);
    const Base::BuildCustomInfos m = customOf(3, provider);
    EXPECT_EQ(c.m_type, Shape::PRIMITIVE_TYPE_CYLINDER);
    ASSERT_EQ(c.m_tags.getSize(), 2);
    ASSERT_EQ(m.m_tags.getSize(), 2);
    // Cylinder radius 0.5 times scale 2 gives 1.0, and the shape scaled by -2 in x must give the
    // same tag.
    EXPECT_EQ(c.m_tags[1], Base::packRadiusTag(1.0f));
    EXPECT_EQ(m.m_tags[1], c.m_tags[1]);

    {
        zvTest::MessageCapture capture;
        // A triangle is a convex shape but not one that this path stores. The record comes back
        // with no vertices and an empty box, together with the message.
        const Base::BuildCustomInfos t = customOf(4, provider);
        EXPECT_TRUE(capture.hasId(0x531B61C8));
        EXPECT_TRUE(capture.contains("Shape type 2 not supported"));
        EXPECT_EQ(t.m_numVertices, 0);
        EXPECT_TRUE(t.m_aabb.isEmpty());
    }

    // Automatic compression only under a finite limit.
    cinfo.m_maxConvexShapeCompressionError = 0.01f;
    const Base::BuildCustomInfos a = customOf(0, provider);
    EXPECT_EQ(a.m_compression, Base::CM_AUTO);
    EXPECT_EQ(a.m_maxCompressionError, 0.01f);
}

// Puts a five-vertex hull and a sphere in one section and counts the words they take, once with a
// generous error limit and once with none.
TEST(zvpBvCompressedMeshShapeBuild, CustomPrimitivesInSections)
{
    // Begins empty because the points and planes for the hull need a scope of their own; the shape
    // is filled in before anything reads it.
    ShapeRef hull5(nullptr);
    {
        std::vector<zvVector4f> points = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0),
                                          zvVector4f(0, 0, 1), zvVector4f(1, 1, 1)};
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        hull5.m_shape = new zvpConvexVerticesShape(sv, noPlanes, 0.0f);
    }
    ShapeRef sphere(new zvpSphereShape(0.5f));
    struct Case
    {
        zvReal maxError;
        int mode;
        int words;
    };
    // A generous limit takes 16-bit codes (5 vertices in 2 words), none takes 32-bit codes.
    const Case cases[] = {{10.0f, Base::CM_LOCAL_2, 2}, {ZV_REAL_MAX, Base::CM_LOCAL_4, 3}};
    for (const Case& k : cases)
    {
        SoupCinfo cinfo;
        cinfo.m_maxConvexShapeCompressionError = k.maxError;
        cinfo.addShape(hull5.m_shape, placement(0, 0, 0, 0, 1.0f));
        cinfo.addShape(sphere.m_shape, placement(3, 0, 0, 0, 1.0f));
        zvArray<zvUint32> keys;
        cinfo.m_convexShapeIndexToShapeKeyMap = &keys;
        Shape shape(cinfo);
        // Without triangles the section holds just the two records, so the counts below belong to
        // them alone.
        ASSERT_TRUE(shape.isBuilt());
        const Tree& tree = shape.m_tree;
        ASSERT_EQ(tree.m_sections.getSize(), 1);
        const Base::Section& s = tree.m_sections[0];
        EXPECT_EQ(tree.getCustomPrimitiveCompression(0, int((keys[0] >> 1) & 0x7F)), k.mode);
        EXPECT_EQ(s.m_flags & Base::Section::SF_REQUIRE_TREE, Base::Section::SF_REQUIRE_TREE);
        // The hull's record: header and block offset; the sphere's: the same and its radius tag.
        EXPECT_EQ(s.m_numSharedIndices, 2 + 3);
        EXPECT_EQ(s.m_numPackedVertices, 0);
        // The sphere's one vertex takes one word in either local mode.
        EXPECT_EQ(tree.m_sharedVertices.getSize(), k.words + 1);
        EXPECT_EQ(shape.m_tree.getCustomPrimitiveNumTags(0, int((keys[1] >> 1) & 0x7F)), 1);
        expectSoundTree(tree, std::vector<zvUint32>(keys.begin(), keys.end()));
    }
}

// Looks at what the Shape constructor makes of the per-primitive options: none, a width that cuts
// a value off, an option not allowed for filter info, and a palette that overflows.
TEST(zvpBvCompressedMeshShapeBuild, ConstructorWordsAndPalettes)
{
    {
        SoupCinfo cinfo = strip(3);
        Shape shape(cinfo);
        EXPECT_TRUE(shape.isBuilt());
        EXPECT_FALSE(shape.m_hasPerPrimitiveCollisionFilterInfo);
        EXPECT_FALSE(shape.m_hasPerPrimitiveUserData);
        EXPECT_EQ(shape.m_collisionFilterInfoPalette.getSize(), 0);
        EXPECT_EQ(shape.m_userDataPalette.getSize(), 0);
        EXPECT_EQ(shape.m_userStringPalette.getSize(), 0);
        // The strip's filter infos are 0, 1 and 2, but without a per-primitive option they are not
        // read: all words are zero and form a single run.
        ASSERT_EQ(shape.m_tree.m_primitiveDataRuns.getSize(), 1);
        EXPECT_EQ(shape.m_tree.m_primitiveDataRuns[0].m_value, 0u);
    }
    {
        SoupCinfo cinfo = strip(3);
        cinfo.m_filterInfos = {300, 1, 2};
        cinfo.m_perPrimitiveCollisionFilterInfo = Shape::PER_PRIMITIVE_DATA_8_BIT;
        zvArray<zvUint32> keys;
        cinfo.m_triangleIndexToShapeKeyMap = &keys;
        zvTest::MessageCapture capture;
        Shape shape(cinfo);
        EXPECT_TRUE(capture.hasId(0x37A7A2BB));
        EXPECT_TRUE(shape.m_hasPerPrimitiveCollisionFilterInfo);
        // 300 does not fit 8 bits; its low byte, 300 - 256 = 44, is stored and a message says so.
        EXPECT_EQ(shape.m_tree.getPrimitiveDataValue(keys[0]) & 0xFF, 44u);
    }
    {
        SoupCinfo cinfo = strip(3);
        cinfo.m_perPrimitiveCollisionFilterInfo = Shape::PER_PRIMITIVE_DATA_STRING_PALETTE;
        zvTest::MessageCapture capture;
        Shape shape(cinfo);
        // The string palette is refused for filter info. The option is dropped with a message, and
        // the shape is still built without the per-primitive words.
        EXPECT_TRUE(capture.hasId(0x6FC19977));
        EXPECT_TRUE(capture.contains("Invalid perPrimitiveCollisionFilterInfo"));
        EXPECT_FALSE(shape.m_hasPerPrimitiveCollisionFilterInfo);
        EXPECT_TRUE(shape.isBuilt());
    }
    {
        // 300 distinct values do not fit an 8-bit palette: the shape says so.
        SoupCinfo cinfo = strip(300);
        cinfo.m_perPrimitiveCollisionFilterInfo = Shape::PER_PRIMITIVE_DATA_PALETTE;
        Shape shape(cinfo);
        // Filter infos 0 to 299 fill the palette to its 256 entries. The rest have no index, so
        // the shape counts as not built instead of giving them a wrong value.
        EXPECT_EQ(shape.m_collisionFilterInfoPalette.getSize(), 256);
        EXPECT_FALSE(shape.isBuilt());
    }
}

// The same two triangles pair without welding and stay single with it, since welding turns the
// order rule on. The sphere shows that convex words carry no welding bits.
TEST(zvpBvCompressedMeshShapeBuild, WeldingForcesTheTriangleOrderAndSparesConvexWords)
{
    ShapeRef sphere(new zvpSphereShape(0.5f));
    for (int welding : {int(zvpWeldingUtility::WELDING_TYPE_NONE), int(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE)})
    {
        // Edges 1 and 0: pairs only without the order rule.
        SoupCinfo cinfo = twoTriangles(0, 1, 2, 2, 1, 3);
        cinfo.m_weldingType = welding;
        cinfo.addShape(sphere.m_shape, placement(3, 0, 0, 0, 1.0f));
        zvArray<zvUint32> triangleKeys, convexKeys;
        cinfo.m_triangleIndexToShapeKeyMap = &triangleKeys;
        cinfo.m_convexShapeIndexToShapeKeyMap = &convexKeys;
        Shape shape(cinfo);
        ASSERT_TRUE(shape.isBuilt());
        const bool paired = triangleKeys[1] == (triangleKeys[0] | 1);
        EXPECT_EQ(paired, welding == zvpWeldingUtility::WELDING_TYPE_NONE);
        // The welding word takes the upper 16 bits of a data word, the other per-primitive data
        // the lower ones.
        EXPECT_EQ(shape.m_tree.getPrimitiveDataValue(convexKeys[0]) >> 16, 0u);
        if (welding != zvpWeldingUtility::WELDING_TYPE_NONE)
        {
            EXPECT_NE(shape.m_tree.getPrimitiveDataValue(triangleKeys[0]) >> 16, 0u);
        }
    }
}

// Compares the word computed for a mesh with the one the utility gives for a hand-picked list of
// neighbours, on either side of the 0.05 tolerance.
TEST(zvpBvCompressedMeshShapeBuild, WeldingWordsTakeNeighboursWithinTolerance)
{
    const zvVector4f a[3] = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 0, 1)};
    struct Case
    {
        const char* what;
        zvReal lift;
        zvReal shift;
        bool neighbour;
    };
    // The second triangle folds down across A's edge 1-2, lifted off it, or moved away along x.
    const Case cases[] = {
        {"touching", 0.0f, 0.0f, true}, {"within 0.05", 0.03f, 0.0f, true}, {"0.2 apart", 0.0f, 1.2f, false}};
    for (const Case& c : cases)
    {
        SoupCinfo cinfo;
        cinfo.m_vertices = {a[0],
                            a[1],
                            a[2],
                            zvVector4f(1 + c.shift, c.lift, 0),
                            zvVector4f(c.shift, c.lift, 1),
                            zvVector4f(1 + c.shift, -1 + c.lift, 1)};
        cinfo.addTriangle(0, 1, 2);
        // Corners 4 and 3 lie on A's corners 2 and 1 when nothing is lifted or shifted, so the
        // common edge is run in the opposite direction. A shift of 1.2 puts the second triangle's
        // smallest x at 1.2, which is 0.2 beyond A.
        cinfo.addTriangle(4, 3, 5);
        zvArray<zvUint16> words;
        Internals::computeTriangleWeldingInfo(cinfo, words, 0);
        ASSERT_EQ(words.getSize(), 2);
        const zvVector4f b[3] = {cinfo.m_vertices[4], cinfo.m_vertices[3], cinfo.m_vertices[5]};
        const zvUint16 alone = zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(a, ZV_NULL, 0, 0, 0.05f);
        const zvUint16 withB = zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(a, b, 1, 0, 0.05f);
        // If both reference words were equal, the comparison below could not tell whether the
        // neighbour was used.
        if (c.neighbour)
        {
            ASSERT_NE(alone, withB) << c.what;
        }
        EXPECT_EQ(words[0], c.neighbour ? withB : alone) << c.what;
    }
    {
        // A duplicate counts as a neighbour; the triangle itself never does.
        SoupCinfo cinfo;
        cinfo.m_vertices = {a[0], a[1], a[2]};
        cinfo.addTriangle(0, 1, 2);
        zvArray<zvUint16> words;
        Internals::computeTriangleWeldingInfo(cinfo, words, 0);
        EXPECT_EQ(words[0], zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(a, ZV_NULL, 0, 0, 0.05f));
        // The second triangle has the same three vertices. It must be told from the first by index
        // and not by position, or the duplicate would be skipped along with the triangle itself.
        cinfo.addTriangle(0, 1, 2);
        Internals::computeTriangleWeldingInfo(cinfo, words, 0);
        EXPECT_EQ(words[0], zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(a, a, 1, 0, 0.05f));
    }
}

// Rows 1024 quads wide: a triangle's neighbours a row down and a row up lie 2048 indices either side, 4096
// apart, where the words' neighbour data shares its places; the noise and the ridges give each triangle
// its own neighbours' angles. Every word is the one its neighbours (those whose boxes, grown by the
// tolerance, meet its own) give it on their own.
TEST(zvpBvCompressedMeshShapeBuild, WeldingWordsOfAWideGridAreThoseOfEachTrianglesNeighbours)
{
    zvPseudoRandomGenerator rng(29);
    const int nx = 1024, nz = 3;
    SoupCinfo cinfo;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i)
            cinfo.m_vertices.push_back(
                zvVector4f(zvReal(i), (i % 3 ? 0.0f : 0.7f) + rng.getRandRange(-0.3f, 0.3f), zvReal(j)));
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            cinfo.addTriangle(a, c, b);
            cinfo.addTriangle(b, c, d);
        }
    // Both settings for open edges run over the same grid, and the setting is passed on to the
    // reference computation too.
    for (zvUint8 weldOpenEdges : {zvUint8(0), zvUint8(1)})
    {
        zvArray<zvUint16> words;
        ASSERT_TRUE(Internals::computeTriangleWeldingInfo(cinfo, words, weldOpenEdges));
        const int n = cinfo.getNumTriangles();
        ASSERT_EQ(n, words.getSize());
        std::vector<zvAabb> boxes(n);
        std::vector<std::array<zvVector4f, 3>> corners(n);
        for (int t = 0; t < n; ++t)
        {
            int v[3];
            cinfo.getIndices(t, v);
            boxes[t].setEmpty();
            for (int k = 0; k < 3; ++k)
            {
                corners[t][k] = cinfo.m_vertices[v[k]];
                boxes[t].includePoint(corners[t][k]);
            }
        }
        zvVector4f grow;
        grow.setAll(0.05f);
        int folded = 0;
        for (int t = 0; t < n; ++t)
        {
            zvAabb box = boxes[t];
            // Only the triangle's own box is grown. Growing the other boxes as well would double
            // the reach and let in triangles up to 0.1 away.
            box.m_min.sub(grow);
            box.m_max.add(grow);
            std::vector<zvVector4f> neighbours;
            // Tests every other triangle without a tree, so the reference cannot inherit an error
            // of the lookup. The list is in index order, three corners per neighbour.
            for (int o = 0; o < n; ++o)
                if (o != t && box.overlaps(boxes[o]))
                    neighbours.insert(neighbours.end(), corners[o].begin(), corners[o].end());
            const zvUint16 expected = zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(
                corners[t].data(), neighbours.data(), int(neighbours.size() / 3), weldOpenEdges, 0.05f);
            ASSERT_EQ(expected, words[t]) << "triangle " << t << ", open edges welded " << int(weldOpenEdges);
            // Counts words that differ from the first one. More than half must, or else a mix-up
            // between triangles could go unseen.
            folded += expected != words[0] ? 1 : 0;
        }
        EXPECT_GT(folded, n / 2);
    }
}

// The shape welds the copy it takes of the geometry: each triangle keeps the word the construction info's
// own triangles give it, over a bumpy grid whose vertices are stored in a shuffled order and whose corners
// name them each from a different place.
TEST(zvpBvCompressedMeshShapeBuild, TheShapeKeepsTheWeldingWordsOfItsConstructionInfo)
{
    zvPseudoRandomGenerator rng(7);
    const int nx = 24, nz = 5;
    const int numVertices = (nx + 1) * (nz + 1);
    std::vector<int> slot(numVertices);
    for (int i = 0; i < numVertices; ++i)
        slot[i] = i;
    for (int i = numVertices - 1; i > 0; --i)
        std::swap(slot[i], slot[int(rng.getRand32() % zvUint32(i + 1))]);
    SoupCinfo cinfo;
    cinfo.m_vertices.resize(numVertices);
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i)
            cinfo.m_vertices[slot[j * (nx + 1) + i]] =
                zvVector4f(zvReal(i), (i % 3 ? 0.0f : 0.7f) + rng.getRandRange(-0.3f, 0.3f), zvReal(j));
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            cinfo.addTriangle(slot[a], slot[c], slot[b]);
            // Starts at d, where the grids above start at b. It is the same triangle with the same
            // winding, but with its edges numbered differently, which the welding word depends on.
            cinfo.addTriangle(slot[d], slot[b], slot[c]);
        }
    for (zvUint8 weldOpenEdges : {zvUint8(0), zvUint8(1)})
    {
        SCOPED_TRACE(int(weldOpenEdges));
        cinfo.m_weldingType = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;
        // The shape takes the open-edge setting from this field, so it has to match the argument
        // of the direct computation.
        cinfo.m_windingConsistency = weldOpenEdges;
        zvArray<zvUint16> words;
        ASSERT_TRUE(Internals::computeTriangleWeldingInfo(cinfo, words, weldOpenEdges));
        zvArray<zvUint32> keys;
        cinfo.m_triangleIndexToShapeKeyMap = &keys;
        Shape shape(cinfo);
        // The array lives for this pass of the loop only, so the pointer to it is cleared as soon
        // as the constructor has filled it.
        cinfo.m_triangleIndexToShapeKeyMap = ZV_NULL;
        ASSERT_TRUE(shape.isBuilt());
        ASSERT_EQ(keys.getSize(), cinfo.getNumTriangles());
        int distinct = 0;
        for (int t = 0; t < cinfo.getNumTriangles(); ++t)
        {
            ASSERT_EQ(shape.m_tree.getPrimitiveDataValue(keys[t]) >> 16, zvUint32(words[t])) << "triangle " << t;
            distinct += words[t] != words[0] ? 1 : 0;
        }
        EXPECT_GT(distinct, cinfo.getNumTriangles() / 2);
    }
}

namespace
{
    /// The welding words of cinfo with each heap request refused in turn, and then with none refused:
    /// check(request, succeeded, none was refused, words) for each.
    template <typename CHECK> void weldUnderEachRefusal(const SoupCinfo& cinfo, zvUint8 weldOpenEdges, CHECK check)
    {
        bool refusedPastTheEnd = false;
        for (int k = 0; !refusedPastTheEnd; ++k)
        {
            zvTest::MessageCapture capture;
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = k;
            zvArray<zvUint16> words;
            bool ok;
            {
                // The refusing heap is in place for the computation alone, so allocations made by
                // the checks are neither counted nor refused.
                zvTest::ScopedHeap scope(refusing);
                ok = Internals::computeTriangleWeldingInfo(cinfo, words, weldOpenEdges);
            }
            // If 5 requests were made and k is 5, request 5 never came: nothing was refused and
            // the loop ends.
            refusedPastTheEnd = refusing.m_count <= k;
            check(k, ok, refusedPastTheEnd, words);
        }
    }
} // namespace

// Each block the welding words ask for is refused in turn: the words are all those of the unrefused run, or
// none, with false; never a word worked out from part of a triangle's neighbours.
TEST(zvpBvCompressedMeshShapeBuild, WeldingWordsAreWholeOrNoneWhenABlockIsRefused)
{
    // Ridges folded well past one angle sector: a lost neighbour changes the word.
    SoupCinfo cinfo;
    const int n = 4;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            cinfo.m_vertices.push_back(zvVector4f(zvReal(i), i % 2 ? 0.8f : 0.0f, zvReal(j)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            cinfo.addTriangle(a, c, b);
            cinfo.addTriangle(b, c, d);
        }
    zvArray<zvUint16> reference;
    ASSERT_TRUE(Internals::computeTriangleWeldingInfo(cinfo, reference, 0));
    int failures = 0;
    weldUnderEachRefusal(cinfo, 0,
                         [&](int k, bool ok, bool, const zvArray<zvUint16>& words)
                         {
                             if (!ok)
                             {
                                 ++failures;
                                 // A failed run leaves the array empty even if the refused block
                                 // came late in the work.
                                 EXPECT_EQ(0, words.getSize()) << k;
                                 return;
                             }
                             ASSERT_EQ(reference.getSize(), words.getSize()) << k;
                             for (int i = 0; i < words.getSize(); ++i)
                                 ASSERT_EQ(reference[i], words[i]) << "triangle " << i << ", block " << k;
                         });
    // Shows that the refusals really reach blocks the computation cannot do without.
    EXPECT_GT(failures, 2);
}

// Near-flat slivers, each followed by a copy nudged less than the tolerance, so that the triangles are queried
// in runs over the union of their boxes: every word is the one a query over the triangle's own box gives,
// here without the room for the runs' walk (a refused block falls back to the tree's own query), and the one
// its neighbours give it on their own.
TEST(zvpBvCompressedMeshShapeBuild, WeldingWordsOfNudgedCopiesAreThoseOfEachTrianglesOwnQuery)
{
    {
        // A; its copy lifted 0.1 and moved 0.06 along x, whose box grown by the tolerance no longer meets
        // A's; a needle rising from a tip 0.08 past A's edge x = 0, outside A's grown box and inside its
        // copy's, whose prism reaches back over that edge. A has no neighbour.
        SoupCinfo cinfo;
        cinfo.m_vertices = {zvVector4f(0, 0, 0),        zvVector4f(0, 0, 1),           zvVector4f(-1, 0, 0.5f),
                            zvVector4f(0.06f, 0.1f, 0), zvVector4f(0.06f, 0.1f, 1),    zvVector4f(-0.94f, 0.1f, 0.5f),
                            zvVector4f(0.08f, 0, 0.5f), zvVector4f(3, 0.1f, 0.45f), zvVector4f(3, 0.1f, 0.55f)};
        for (int t = 0; t < 3; ++t)
            cinfo.addTriangle(3 * t, 3 * t + 1, 3 * t + 2);
        zvArray<zvUint16> words;
        ASSERT_TRUE(Internals::computeTriangleWeldingInfo(cinfo, words, 0));
        const zvVector4f* v = cinfo.m_vertices.data();
        // With the needle as a neighbour the word would not be zero. The zero expected next
        // therefore proves that the needle, which the copy's box does reach, was sorted out again
        // for A.
        ASSERT_NE(0, zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(v, v + 6, 1, 0, 0.05f));
        EXPECT_EQ(0, words[0]);
    }
    zvPseudoRandomGenerator rng(41);
    SoupCinfo cinfo;
    // 300 slivers and their copies give 600 triangles. The copy directly follows its sliver in
    // index order.
    for (int k = 0; k < 300; ++k)
    {
        const zvVector4f o(rng.getRandRange(0.0f, 6.0f), rng.getRandRange(-0.02f, 0.02f), rng.getRandRange(0.0f, 6.0f));
        const zvReal len = rng.getRandRange(0.4f, 1.5f), angle = rng.getRandRange(0.0f, 6.2f);
        const zvReal dx = len * std::cos(angle), dz = len * std::sin(angle);
        const zvVector4f d(dx, rng.getRandRange(-0.05f, 0.05f), dz);
        // A thin corner: the prisms' edge planes meet well out past the tolerance there.
        const zvVector4f w(-0.15f * dz, 0.0f, 0.15f * dx);
        // At most 0.03 per axis, so the copy's box still meets the sliver's box grown by 0.05 and
        // the two are neighbours.
        const zvVector4f nudge(rng.getRandRange(-0.03f, 0.03f), 0.0f, rng.getRandRange(-0.03f, 0.03f));
        for (int copy = 0; copy < 2; ++copy)
        {
            zvVector4f a = o, b, c;
            if (copy == 1)
                a.add(nudge);
            b.setAdd(a, d);
            c.setAdd(a, w);
            const int base = int(cinfo.m_vertices.size());
            cinfo.m_vertices.insert(cinfo.m_vertices.end(), {a, b, c});
            cinfo.addTriangle(base, base + 1, base + 2);
        }
    }
    zvArray<zvUint16> reference;
    ASSERT_TRUE(Internals::computeTriangleWeldingInfo(cinfo, reference, 1));
    const int n = cinfo.getNumTriangles();
    ASSERT_EQ(n, reference.getSize());
    int folded = 0;
    for (int t = 0; t < n; ++t)
    {
        // The triangles use consecutive vertices, so triangle t starts at vertex 3 * t and the
        // index array is not needed.
        const zvVector4f* p = &cinfo.m_vertices[3 * size_t(t)];
        zvAabb box;
        box.setEmpty();
        for (int k = 0; k < 3; ++k)
            box.includePoint(p[k]);
        zvVector4f grow;
        grow.setAll(0.05f);
        box.m_min.sub(grow);
        box.m_max.add(grow);
        std::vector<zvVector4f> neighbours;
        for (int o = 0; o < n; ++o)
        {
            zvAabb other;
            other.setEmpty();
            for (int k = 0; k < 3; ++k)
                other.includePoint(cinfo.m_vertices[3 * size_t(o) + k]);
            if (o != t && box.overlaps(other))
                neighbours.insert(neighbours.end(), {cinfo.m_vertices[3 * size_t(o)], cinfo.m_vertices[3 * size_t(o) + 1],
                                                     cinfo.m_vertices[3 * size_t(o) + 2]});
        }
        const zvUint16 expected = zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(
            p, neighbours.data(), int(neighbours.size() / 3), 1, 0.05f);
        ASSERT_EQ(expected, reference[t]) << "triangle " << t;
        // Compares with the word the triangle has with no neighbours, and so counts those that a
        // neighbour changed.
        folded += expected != zvpMeshWeldingUtility::calcWeldingInfoFromNeighbours(p, ZV_NULL, 0, 1, 0.05f) ? 1 : 0;
    }
    EXPECT_GT(folded, n / 2);
    int fellBack = 0;
    weldUnderEachRefusal(cinfo, 1,
                         [&](int k, bool ok, bool pastTheEnd, const zvArray<zvUint16>& words)
                         {
                             // Skips runs that failed and the last one, where nothing was refused.
                             // What remains are runs that lost a block and still succeeded, which
                             // is the fallback.
                             if (!ok || pastTheEnd)
                                 return;
                             ++fellBack;
                             ASSERT_EQ(n, words.getSize()) << k;
                             for (int i = 0; i < n; ++i)
                                 ASSERT_EQ(reference[i], words[i]) << "triangle " << i << ", block " << k;
                         });
    // The walk's records and the runs' hits, each refused, still give the words.
    EXPECT_GE(fellBack, 2);
}

namespace
{
    /// Claims more triangles than keys can name; reading any of them is a fault.
    class HugeCinfo : public SoupCinfo
    {
    public:
        // One past the limit, so the constructor has to turn the input down by its count before it
        // asks for indices. Any call to getIndices fails the test.
        int getNumTriangles() const override { return Shape::MAX_NUM_PRIMITIVES + 1; }
        void getIndices(int, int[3]) const override { ADD_FAILURE() << "read a refused input"; }
    };
} // namespace

// Inputs the shape does not accept as a whole, and a convex shape that is left out on its own
// while the rest is built.
TEST(zvpBvCompressedMeshShapeBuild, RefusedInputs)
{
    {
        SoupCinfo empty;
        zvTest::MessageCapture capture;
        Shape shape(empty);
        EXPECT_TRUE(capture.hasId(0x3AB439B4));
        EXPECT_FALSE(shape.isBuilt());
        EXPECT_EQ(shape.m_tree.m_sections.getSize(), 0);
    }
    {
        HugeCinfo huge;
        zvTest::MessageCapture capture;
        Shape shape(huge);
        EXPECT_TRUE(capture.hasId(0x3AB439B4));
        EXPECT_FALSE(shape.isBuilt());
    }
    // One below the range, one just past the three vertices, and one far beyond them.
    for (int bad : {-1, 3, 1 << 30})
    {
        // A triangle naming a vertex the geometry lacks: nothing reads or writes past the vertices.
        SoupCinfo cinfo;
        cinfo.m_vertices = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)};
        // A valid triangle goes first, so the whole build must be refused although part of the
        // input could be used. The stale key 7 has to be cleared as well.
        cinfo.addTriangle(0, 1, 2);
        cinfo.addTriangle(0, bad, 2);
        zvArray<zvUint32> keys;
        cinfo.m_triangleIndexToShapeKeyMap = &keys;
        keys.pushBack(7);
        zvTest::MessageCapture capture;
        Shape shape(cinfo);
        EXPECT_TRUE(capture.hasId(0x3AB439B6)) << bad;
        // The message for a bad index is not the one used for an empty or oversized input.
        EXPECT_FALSE(capture.hasId(0x3AB439B4)) << bad;
        EXPECT_FALSE(shape.isBuilt()) << bad;
        EXPECT_TRUE(keys.isEmpty()) << bad;
    }
    {
        // A hull of 300 vertices would wrap the record's 8-bit count: it stays out, keyless.
        std::vector<zvVector4f> points;
        // In 8 bits a count of 300 would read as 44.
        for (int i = 0; i < 300; ++i)
            points.push_back(zvVector4f(std::cos(0.1f * i), std::sin(0.1f * i), 0.01f * i));
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        ShapeRef hull(new zvpConvexVerticesShape(sv, noPlanes, 0.0f));
        ShapeRef sphere(new zvpSphereShape(0.5f));
        SoupCinfo cinfo;
        cinfo.addShape(hull.m_shape, placement(0, 0, 0, 0, 1.0f));
        cinfo.addShape(sphere.m_shape, placement(5, 0, 0, 0, 1.0f));
        zvArray<zvUint32> keys;
        cinfo.m_convexShapeIndexToShapeKeyMap = &keys;
        zvTest::MessageCapture capture;
        Shape shape(cinfo);
        EXPECT_TRUE(capture.hasId(0xE1BD4230));
        ASSERT_EQ(keys.getSize(), 2);
        // The hull keeps its place in the key array with 0xFFFFFFFF, so the sphere's key is still
        // found at its own index, 1.
        EXPECT_EQ(keys[0], 0xFFFFFFFFu);
        EXPECT_NE(keys[1], 0xFFFFFFFFu);
        EXPECT_EQ(shape.m_tree.m_numPrimitiveKeys, 1);
    }
}

namespace
{
    /// Vertices for the welds, w lanes set to noise (the weld reads x, y and z only); with refusals,
    /// vertex k may not join representative r when (k + r) % 3 == 0.
    struct WeldVertices : public zvGeometryUtils::IVertices
    {
        std::vector<zvVector4f> m_vertices;
        bool m_refusals = false;

        int getNumVertices() const override { return int(m_vertices.size()); }
        void getVertex(int i, zvVector4f& v) const override { v = m_vertices[size_t(i)]; }
        // The rule depends on the pair and not on the vertex: vertex 4 may join 1 (sum 5) but not
        // 2 (sum 6). A vertex can thus be kept from the first match and has to go on to a later
        // one.
        bool isWeldingAllowed(int k, int r) const override { return !m_refusals || (k + r) % 3 != 0; }
    };
} // namespace

// Compares the fast weld with the general utility at tolerance zero: not just the same groups but
// the same representative for every vertex. Then it checks the coordinates the fast weld declines.
TEST(zvpBvCompressedMeshShapeBuild, ZeroToleranceWeldPicksTheUtilitysRepresentatives)
{
    // Coordinates drawn from few values, so that many vertices coincide or share one or two coordinates:
    // whole columns of equal x (a grid), a flat plane, signed zeros, and values near zero whose
    // differences square to nothing.
    struct Case
    {
        const char* name;
        std::vector<float> values;
        int numVertices;
        bool refusals;
        bool flat;
    };
    // Small value sets make duplicates certain: 12 values on three axes give 1728 positions for
    // 3000 vertices, and 16 on two axes give 256 for 500. A difference such as 1e-30 squares to
    // zero in a float, so vertices that differ by it still weld.
    const Case cases[] = {
        {"grid columns", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3000, false, false},
        {"flat plane", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 500, false, true},
        {"signed zeros and units", {0.0f, -0.0f, 1.0f, -1.0f, 1000.5f}, 2000, true, false},
        {"near zero", {0.0f, 1e-20f, -1e-20f, 1e-30f, 3e-25f, 2.9e-11f, 2.92e-11f, 1e-6f}, 3000, false, false},
        {"near zero with refusals", {0.0f, 1e-20f, 1e-30f, -1e-30f, 5e-12f}, 3000, true, false},
    };
    zvPseudoRandomGenerator rng(17);
    for (const Case& c : cases)
    {
        WeldVertices vertices;
        vertices.m_refusals = c.refusals;
        auto pick = [&]() { return c.values[rng.getRand32() % zvUint32(c.values.size())]; };
        for (int i = 0; i < c.numVertices; ++i)
        {
            // The plane: y always zero, as a flat terrain's, signed as it comes.
            const float y = c.flat ? (i % 2 ? 0.0f : -0.0f) : pick();
            vertices.m_vertices.push_back(zvVector4f(pick(), y, pick(), rng.getRandRange(-1.0f, 1.0f)));
        }
        zvArray<int> expected, actual;
        // The utility's answer is the reference, so both calls read the same vertices and the same
        // refusal rule.
        zvGeometryUtils::weldVerticesFromInterface(vertices, expected, 0.0f);
        ASSERT_TRUE(zvcdStaticMeshTreeWeld::weldWithZeroTolerance(vertices, actual)) << c.name;
        ASSERT_EQ(actual.getSize(), expected.getSize()) << c.name;
        int numWelded = 0;
        for (int i = 0; i < expected.getSize(); ++i)
        {
            EXPECT_EQ(actual[i], expected[i]) << c.name << " vertex " << i;
            numWelded += expected[i] != i ? 1 : 0;
        }
        // Enough vertices must be mapped to another one for the comparison to mean something.
        EXPECT_GT(numWelded, c.numVertices / 4) << c.name;
    }

    // Coordinates whose differences could flush to zero, or that are not finite, go to the utility.
    for (float odd : {1e-35f, 1e-40f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // Four equal vertices, one of which gets a single odd coordinate. That alone must make
            // the fast weld decline, whichever axis it is on, and leave the remap empty for the
            // caller's own weld.
            WeldVertices vertices;
            vertices.m_vertices.assign(4, zvVector4f(1.0f, 2.0f, 3.0f, 0.0f));
            vertices.m_vertices[2].setComponent(axis, odd);
            zvArray<int> remap;
            EXPECT_FALSE(zvcdStaticMeshTreeWeld::weldWithZeroTolerance(vertices, remap)) << odd << " axis " << axis;
            EXPECT_EQ(remap.getSize(), 0);
        }
    }
}

// Each scratch block of the zero-tolerance weld refused in turn: it gives up before writing the remap,
// and the caller welds through the utility.
TEST(zvpBvCompressedMeshShapeBuild, ZeroToleranceWeldGivesUpCleanlyWhenABlockIsRefused)
{
    // 1000 vertices over just 70 positions. The count also keeps the four block sizes below apart:
    // 16000, 4000, 4096 and 12000 bytes.
    WeldVertices vertices;
    const int n = 1000;
    for (int i = 0; i < n; ++i)
        vertices.m_vertices.push_back(zvVector4f(float(i % 10), float(i % 7), 0.0f, 0.0f));
    // Positions, keys and orders, the radix sort's counters (four passes of 256), the classes' members.
    for (int size : {n * int(sizeof(zvVector4f)), n * int(sizeof(int)), 4 * 256 * int(sizeof(int)), n * 12})
    {
        // Refuses by size and not by order. The sizes follow the weld's scratch layout, so a
        // change there has to be carried over here.
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
        zvArray<int> remap;
        bool ok;
        {
            zvTest::ScopedHeap scope(refusing);
            ok = zvcdStaticMeshTreeWeld::weldWithZeroTolerance(vertices, remap);
        }
        // Shows that a block of this size was really asked for; otherwise the failure expected
        // next would have another cause.
        EXPECT_GT(refusing.m_refused, 0) << size;
        EXPECT_FALSE(ok) << size;
        EXPECT_EQ(remap.getSize(), 0) << size;
    }
}

// The build's leaf-order tree gives the leaves in the order the dynamic tree's own insert leaves them,
// box bits and data alike, on inputs with and without equal costs, shallow and deep.
TEST(zvpBvCompressedMeshShapeBuild, LeafOrderTreeMatchesTheDynamicTreesInsertion)
{
    enum Kind
    {
        RANDOM,
        GRID,
        SAME,
        LINE,
        SIGNED_ZEROS
    };
    struct Case
    {
        const char* name;
        Kind kind;
        int count;
    };
    const Case cases[] = {{"one", RANDOM, 1},          {"two", RANDOM, 2},
                          {"three", RANDOM, 3},        {"random", RANDOM, 5000},
                          {"grid", GRID, 4096},        {"all the same", SAME, 300},
                          {"sorted line", LINE, 2000}, {"signed zeros", SIGNED_ZEROS, 500}};
    for (const Case& c : cases)
    {
        zvPseudoRandomGenerator rng(5);
        std::vector<zvAabb> boxes(size_t(c.count));
        for (int i = 0; i < c.count; ++i)
        {
            zvVector4f lo, hi;
            lo.setZero();
            hi.setZero();
            switch (c.kind)
            {
            case RANDOM:
                lo.set(rng.getRandRange(0, 100), rng.getRandRange(0, 5), rng.getRandRange(0, 100),
                       rng.getRandRange(-1, 1));
                hi.setAdd(lo, zvVector4f(rng.getRandRange(0, 3), rng.getRandRange(0, 3), rng.getRandRange(0, 3), 0.5f));
                break;
            case GRID:
                // A 64 by 64 grid of flat unit cells. Many places to insert a leaf cost the same,
                // so both trees must break ties alike.
                lo.set(float(i % 64), 0.0f, float(i / 64), 0.0f);
                hi.setAdd(lo, zvVector4f(1.0f, 0.0f, 1.0f, 0.0f));
                break;
            case SAME:
                lo.set(1.0f, 2.0f, 3.0f, 0.0f);
                hi.set(2.0f, 3.0f, 4.0f, 0.0f);
                break;
            case LINE:
                lo.set(float(i), 0.0f, 0.0f, 0.0f);
                hi.set(float(i) + 0.5f, 1.0f, 1.0f, 0.0f);
                break;
            case SIGNED_ZEROS:
            {
                // Positive and negative zero compare equal as floats but have different bits,
                // which a careless minimum or maximum would swap.
                const float z = (rng.getRand32() & 1) ? -0.0f : 0.0f;
                lo.set(z, float(i % 7), z, z);
                hi.set(float(i % 3), float(i % 7) + 1.0f, -z, z);
                break;
            }
            }
            boxes[size_t(i)].m_min = lo;
            boxes[size_t(i)].m_max = hi;
        }

        // Eight words for the box, w lanes included, and the ninth for the data. As integers they
        // are compared bit for bit.
        typedef std::array<zvUint32, 9> Leaf;
        auto leafOf = [](const zvAabb& b, zvUint32 data)
        {
            Leaf l;
            std::memcpy(l.data(), &b, sizeof(zvAabb));
            l[8] = data;
            return l;
        };
        zvcdDynamicTree::DefaultTree48Storage tree;
        // A binary tree over count leaves has 2 * count - 1 nodes, and node 0 serves as null, as
        // the walk below shows.
        ASSERT_TRUE(tree.reserveNodes(2 * c.count).isSuccess());
        zvcdStaticMeshTreeBuildDetail::InsertionTree ordered;
        ASSERT_TRUE(ordered.reserve(c.count));
        for (int i = 0; i < c.count; ++i)
        {
            tree.insert(boxes[size_t(i)], zvUint32(i));
            ordered.insert(boxes[size_t(i)], zvUint32(i));
        }
        std::vector<Leaf> expected, found;
        // Walks the dynamic tree from its root until nextNode returns 0 and collects the leaves in
        // the order they are met.
        for (zvUint32 n = tree.getRoot(); n != 0; n = tree.nextNode(n, tree.getRoot()))
        {
            if (tree.isLeaf(n))
            {
                expected.push_back(leafOf(tree.getNode(n).getAabb(), tree.getLeafData(n)));
            }
        }
        ASSERT_TRUE(ordered.forEachLeaf([&](const zvAabb& b, zvUint32 data) { found.push_back(leafOf(b, data)); }));
        // Makes sure the walk met every leaf, so that two equally short lists cannot pass as
        // equal.
        ASSERT_EQ(int(expected.size()), c.count) << c.name;
        EXPECT_TRUE(found == expected) << c.name;
    }
}

// Every block of a whole build refused in turn: the build either stops unbuilt or, where a refused
// block has a slower fallback, gives the same tree; never a write past a refused block.
TEST(zvpBvCompressedMeshShapeBuild, EachRefusedBlockStopsTheBuildOrLeavesItTheSame)
{
    // Without welding words, with them, and with a weld tolerance that takes the general weld.
    struct Case
    {
        int m_welding;
        zvReal m_weldTolerance;
    };
    for (const Case& c : {Case{int(zvpWeldingUtility::WELDING_TYPE_NONE), 0.0f},
                          Case{int(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE), 0.0f},
                          Case{int(zvpWeldingUtility::WELDING_TYPE_NONE), 0.01f}})
    {
        // 72 triangles, a hull and a sphere: enough to reach the triangle and the convex paths
        // while staying small, as the shape is built once for each block.
        SoupCinfo cinfo;
        addGrid(cinfo, 6, 1.0f);
        cinfo.m_weldingType = c.m_welding;
        cinfo.m_vertexWeldingTolerance = c.m_weldTolerance;
        ShapeRef hull(makeHull(0.4f, 0.05f));
        ShapeRef sphere(new zvpSphereShape(0.3f));
        cinfo.addShape(hull.m_shape, placement(2.0f, 1.0f, 2.0f, 0.3f, 1.0f));
        cinfo.addShape(sphere.m_shape, placement(4.0f, 1.0f, 4.0f, 0.0f, 1.0f));

        // Flattens what must not change into one list: section count, key count, and the key, type
        // and corners behind each key. Custom primitives add their key and type only.
        auto fingerprint = [](const Shape& shape)
        {
            std::vector<float> out;
            const Tree& tree = shape.m_tree;
            out.push_back(float(tree.m_sections.getSize()));
            out.push_back(float(tree.m_numPrimitiveKeys));
            for (zvUint32 k = tree.getFirstKey(); k != 0xFFFFFFFFu; k = tree.getNextKey(k))
            {
                out.push_back(float(k));
                out.push_back(float(tree.getPrimitiveType(k)));
                zvVector4f p[4];
                if (zvcdStaticMeshTreeDetail::isTriangleOrQuad(tree.getPrimitiveType(k)) &&
                    tree.getPrimitiveVertices(k, p) > 0)
                    for (const zvVector4f& v : p)
                        for (int c = 0; c < 3; ++c)
                            out.push_back(v.getComponent(c));
            }
            return out;
        };

        // Used here as a mere counter, with no request chosen for refusal. The shape is built and
        // destroyed inside the scope, so its whole life is counted.
        zvTest::RefuseOneAllocator counting(zvMemoryRouter::getInstance().heap());
        std::vector<float> reference;
        {
            zvTest::ScopedHeap scope(counting);
            Shape shape(cinfo);
            ASSERT_TRUE(shape.isBuilt());
            reference = fingerprint(shape);
        }
        const int numBlocks = counting.m_count;
        ASSERT_GT(numBlocks, 10);
        int unbuilt = 0;
        for (int k = 0; k < numBlocks; ++k)
        {
            zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_refuse = k;
            zvTest::MessageCapture capture;
            // Declared before the shape, so the shape is destroyed while this heap is still in
            // place and its memory goes back the way it came.
            zvTest::ScopedHeap scope(refusing);
            Shape shape(cinfo);
            if (shape.isBuilt())
            {
                // A shape that calls itself built after a refusal must be the reference shape in
                // full; a partly filled tree is not accepted.
                EXPECT_EQ(fingerprint(shape), reference)
                    << "case " << c.m_welding << "/" << c.m_weldTolerance << ", block " << k;
            }
            else
            {
                ++unbuilt;
            }
        }
        // At least one block has no fallback, which shows that refusals do reach the build.
        EXPECT_GT(unbuilt, 0);
    }
}

// The weld's key sort is stable: equal keys keep their indices' order. Keys sharing some of their digits
// (a pass with one digit is left out), mostly sharing them, all equal, random and none, against a stable
// sort; and a refused block fails it.
TEST(zvpBvCompressedMeshShapeBuild, WeldKeySortIsStableWhicheverDigitsTheKeysShare)
{
    // Key i: (random & mask) | fixed for every nth, fixed otherwise.
    struct Case
    {
        const char* name;
        zvUint32 mask;
        zvUint32 fixed;
        int count;
        int nth;
    };
    // The sort takes a byte per pass. The fixed parts make two or three of the four bytes equal in
    // all keys, so passes are left out at the low end, at the high end or altogether, and the
    // result must land in the right array each time.
    const Case cases[] = {
        {"random", 0xFFFFFFFFu, 0u, 5000, 1},
        {"few values", 0x00000303u, 0u, 3000, 1},
        {"shared top digits", 0x0000FFFFu, 0x43210000u, 4000, 1},
        {"shared low digits", 0xFF000000u, 0x000000A5u, 4000, 1},
        {"mostly one key", 0xFFFFFFFFu, 0x12345678u, 3000, 9},
        {"all equal", 0u, 0x3F800000u, 700, 1},
        {"one key", 0xFFFFFFFFu, 0u, 1, 1},
        {"none", 0xFFFFFFFFu, 0u, 0, 1},
    };
    zvPseudoRandomGenerator rng(23);
    for (const Case& c : cases)
    {
        zvArray<zvUint32> keys;
        std::vector<std::pair<zvUint32, int>> expected;
        for (int i = 0; i < c.count; ++i)
        {
            // With nth = 9 keys 0, 9, 18 and so on are random and the rest are equal, so one byte
            // value dominates each pass without being the only one.
            const zvUint32 k = i % c.nth == 0 ? (rng.getRand32() & c.mask) | c.fixed : c.fixed;
            keys.pushBack(k);
            expected.push_back({k, i});
        }
        // Compares keys only, so pairs with equal keys stay in index order, which is the order the
        // radix sort has to give.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::pair<zvUint32, int>& a, const std::pair<zvUint32, int>& b)
                         { return a.first < b.first; });
        zvArray<int> order;
        zvArray<zvUint32> sorted;
        ASSERT_TRUE(zvcdStaticMeshTreeWeld::sortByKey(keys, order, sorted)) << c.name;
        ASSERT_EQ(c.count, order.getSize()) << c.name;
        ASSERT_EQ(c.count, sorted.getSize()) << c.name;
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(expected[size_t(i)].second, order[i]) << c.name << " at " << i;
            EXPECT_EQ(expected[size_t(i)].first, sorted[i]) << c.name << " at " << i;
        }
    }
    zvArray<zvUint32> keys;
    // Two keys in the wrong order are enough to need a real pass. Refusing any of requests 0 to 4
    // must make the sort return false.
    keys.pushBack(2u);
    keys.pushBack(1u);
    for (int k = 0; k < 5; ++k)
    {
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = k;
        zvTest::ScopedHeap scope(refusing);
        zvArray<int> order;
        zvArray<zvUint32> sorted;
        EXPECT_FALSE(zvcdStaticMeshTreeWeld::sortByKey(keys, order, sorted)) << "block " << k;
    }
}
