// Over seeded shapes: a converted convex shape fills its own box (short of it by the
// tessellation and the convex radius its display leaves out), and a converted mesh
// (storage, compressed, height field) is exactly its collection's triangles.

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>
#include <Support/zvTestProgramStartup.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Source of the random shapes. The seed fixes the sequence of draws, so a failure that prints
    // its seed can be run again; adding or moving a draw changes the shapes that come after it for
    // that seed.
    struct Rng
    {
        explicit Rng(unsigned seed) : m_gen(seed) {}
        float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_gen); }
        // One draw per statement: the order of draws inside one call's arguments is the compiler's.
        zvVector4f point(float range)
        {
            const float x = (*this)(-range, range);
            const float y = (*this)(-range, range);
            const float z = (*this)(-range, range);
            return zvVector4f(x, y, z);
        }
        zvQuaternionf rotation()
        {
            zvVector4f axis = point(1.0f);
            // The fourth component is cleared before normalizing, so the axis stays a pure
            // direction.
            axis.setComponent<3>(0.0f);
            // The small offset keeps a draw near the origin from giving an axis of almost no
            // length, which could not be normalized.
            axis.add(zvVector4f(0.01f, 0.02f, 0.03f, 0));
            axis.normalize<3>();
            zvQuaternionf q;
            // Three radians either way stays just short of a half turn.
            q.setAxisAngle(axis, (*this)(-3.0f, 3.0f));
            return q;
        }
        std::mt19937 m_gen;
    };

    // One row of the convex test. The shape pointer is borrowed: the reference is released through
    // the test's own list.
    struct ConvexCase
    {
        std::string name;
        const zvpShape* shape;
        /// How far inside its box the geometry may stop: tessellation plus the convex radius left out.
        float slack;
    };

    // Starts from an empty box so that the first vertex sets both ends; a geometry without
    // vertices leaves the box empty.
    zvAabb boundsOf(const zvGeometry& g)
    {
        zvAabb box;
        box.setEmpty();
        for (const zvVector4f& v : g.m_vertices)
        {
            box.m_min.setMin(box.m_min, v);
            box.m_max.setMax(box.m_max, v);
        }
        return box;
    }

    /// A triangle as its three corners, rotated so that the smallest corner comes first.
    typedef std::array<std::array<float, 3>, 3> Corners;
    // Gives a triangle one canonical form for comparison. Only rotation is allowed, not sorting,
    // so the winding survives: (b, c, a) becomes (a, b, c), while the flipped (a, c, b) stays
    // different.
    Corners corners(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        Corners t;
        const zvVector4f* v[3] = {&a, &b, &c};
        // Rounding to a grid of 0.0001 lets corners that differ by float noise compare equal.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                t[i][k] = std::round(v[i]->getComponent(k) * 1e4f) / 1e4f;
        // Corners compare by x, then y, then z, so the choice of the first one does not depend on
        // the order they came in.
        const int first = int(std::min_element(t.begin(), t.end()) - t.begin());
        std::rotate(t.begin(), t.begin() + first, t.end());
        return t;
    }

    // Sorting removes the order of the triangles from the comparison, but a vector keeps
    // duplicates, so a triangle given twice still differs from one given once.
    std::vector<Corners> trianglesOf(const zvGeometry& g)
    {
        std::vector<Corners> out;
        for (const zvGeometry::Triangle& t : g.m_triangles)
            out.push_back(corners(g.m_vertices[t.m_a], g.m_vertices[t.m_b], g.m_vertices[t.m_c]));
        std::sort(out.begin(), out.end());
        return out;
    }

    // The expected side of the mesh test: walks the container's keys until the invalid key and
    // reads each child as a triangle, without using the converter.
    std::vector<Corners> trianglesOf(const zvpShapeContainer& c)
    {
        std::vector<Corners> out;
        // A child may be built inside this buffer, so its corners are copied out before the next
        // key is fetched.
        zvpShapeBufferStorage buffer;
        for (zvpShapeKey k = c.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = c.getNextKey(k))
        {
            const zvpShape* s = c.getChildShape(k, buffer);
            EXPECT_EQ(s->getType(), zvcdShapeType::TRIANGLE);
            const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(s);
            out.push_back(corners(t->getVertex(0), t->getVertex(1), t->getVertex(2)));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Fixture whose suite setup runs once, ahead of the first test, so that registration is done
    // before shapes are created and converted.
    class ConvertedShapes : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { zvTest::registerModuleAsAProgramDoes(); }
    };
} // namespace

// Compares the bounds of the converted triangles with the shape's own box, axis by axis. The
// geometry may not stick out, and may fall short by no more than the slack worked out for its kind
// of shape.
TEST_F(ConvertedShapes, AConvexShapeFillsItsOwnBox)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        Rng rng(seed);
        std::vector<ConvexCase> cases;
        std::vector<const zvpShape*> owned;
        // Records the creation reference for release at the end of the seed and hands the pointer
        // back, so a shape can be built inside a table entry.
        auto keep = [&owned](const zvpShape* s) {
            owned.push_back(s);
            return s;
        };
        // One convex radius serves the box, the cylinder and the convex vertices. It stays at or
        // below 0.2, the lower end of the box's half extents, so it cannot outgrow the box.
        const float r = rng(0.0f, 0.2f);
        const float hx = rng(0.2f, 3);
        const float hy = rng(0.2f, 3);
        const float hz = rng(0.2f, 3);
        const zvVector4f h(hx, hy, hz, 0);
        const zvpBoxShape* box = static_cast<const zvpBoxShape*>(keep(new zvpBoxShape(h, r)));
        cases.push_back({"box", box, r});
        // A flat side of an inscribed polygon with n sides lies 1 - cos(180/n degrees) of the
        // radius inside the circle: about 13.4% for six sides and 6.0% for nine, which is where
        // the percentages below come from.
        const float radius = rng(0.2f, 3);
        // Sphere resolution 2 lies within 2% of the surface; six and nine sides within 14% and 7%.
        cases.push_back({"sphere", keep(new zvpSphereShape(radius)), 0.03f * radius});
        const float capR = rng(0.1f, 1);
        const zvVector4f capA = rng.point(2);
        const zvVector4f capB = rng.point(2);
        // The caps' rings add to the six sides' 14%: a face's corners may lie up to about 17% inside.
        cases.push_back({"capsule", keep(new zvpCapsuleShape(capA, capB, capR)), 0.2f * capR});
        // The cylinder's slack is the sum of two shortfalls, 8% of its radius for the nine sides
        // and the convex radius r. With cylR = 1 and r = 0.1 that is 0.18.
        const float cylR = rng(0.1f, 1);
        const zvVector4f cylA = rng.point(2);
        const zvVector4f cylB = rng.point(2);
        cases.push_back({"cylinder", keep(new zvpCylinderShape(cylA, cylB, cylR, r)), 0.08f * cylR + r});
        std::vector<zvVector4f> points;
        for (int i = 0; i < 12; ++i)
            points.push_back(rng.point(2));
        // No plane equations are supplied, only the twelve points. They are read as floats with a
        // stride of 16 bytes, one four-component vector each.
        zvArray<zvVector4f> planes;
        cases.push_back({"convex vertices",
                         keep(new zvpConvexVerticesShape(
                             zvStridedVertices(reinterpret_cast<const zvFloat32*>(points.data()), 12, 16), planes, r)),
                         r});
        zvTransformf placed;
        // Drawn into a variable of its own, because as two arguments of one call the rotation and
        // the translation could be drawn in either order.
        const zvQuaternionf placedRotation = rng.rotation();
        placed.set(placedRotation, rng.point(5));
        placed.getTranslation().setComponent<3>(0.0f);
        // Once the box is rotated, its missing radius can point along a diagonal: an inset of (r,
        // r, r) reaches r x sqrt(3), about 1.73 r, along one axis. The factor 1.8 covers that.
        cases.push_back({"transformed box", keep(new zvpTransformShape(box, placed)), r * 1.8f});
        // A translation does not turn the inset, so plain r is enough here.
        cases.push_back({"translated box", keep(new zvpConvexTranslateShape(box, rng.point(5))), r});
        zvQsTransformf qs;
        qs.setIdentity();
        qs.m_rotation = rng.rotation();
        qs.m_translation = rng.point(5);
        qs.m_translation.setComponent<3>(0.0f);
        cases.push_back({"convex transformed box", keep(new zvpConvexTransformShape(box, qs)), r * 1.8f});
        zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
        // Copies the unscaled placement before the scale is set, so both instances share position
        // and rotation and differ in size alone.
        zvQsTransformf scaled = qs;
        const float s = rng(0.5f, 2);
        scaled.m_scale.set(s, s, s, 1);
        compound->addInstance(box, scaled);
        compound->addInstance(box, qs);
        // Instances must be in place before this call, and the compound is queried only after it.
        compound->bake();
        // The scale also stretches the missing radius, and either instance may define the outer
        // bounds, so the larger factor counts: r = 0.1 and s = 2 give 0.36, while s = 0.5 still
        // gives 0.18.
        cases.push_back({"scaled compound instances", keep(compound), r * 1.8f * zvMax2(s, 1.0f)});

        for (const ConvexCase& c : cases)
        {
            zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(c.shape);
            ASSERT_NE(g, ZV_NULL) << c.name << " seed " << seed;
            zvAabb own;
            // Identity transform and zero tolerance give the shape's box in its own space, the
            // space the triangles are in.
            c.shape->getAabb(zvTransformf::getIdentity(), 0.0f, own);
            const zvAabb got = boundsOf(*g);
            // Each end is held from two sides. For a sphere of radius 1 the low end must lie
            // between -1.0001 and -0.9699: further out would leave the shape, further in would
            // mean lost geometry.
            for (int k = 0; k < 3; ++k)
            {
                const float lo = got.m_min.getComponent(k), hi = got.m_max.getComponent(k);
                const float ownLo = own.m_min.getComponent(k), ownHi = own.m_max.getComponent(k);
                EXPECT_GE(lo, ownLo - 1e-4f) << c.name << " seed " << seed << " axis " << k;
                EXPECT_LE(hi, ownHi + 1e-4f) << c.name << " seed " << seed << " axis " << k;
                EXPECT_LE(lo, ownLo + c.slack + 1e-4f) << c.name << " seed " << seed << " axis " << k;
                EXPECT_GE(hi, ownHi - c.slack - 1e-4f) << c.name << " seed " << seed << " axis " << k;
            }
            // The converter hands the caller a reference to each result, so it is given back once
            // per case.
            g->removeReference();
        }
        for (const zvpShape* s : owned)
            s->removeReference();
    }
}

// Compares the converter's triangles with those read from each shape's own container, as sorted
// lists of canonical triangles. A missing, extra or flipped triangle makes them differ.
TEST_F(ConvertedShapes, AMeshConvertsToItsCollectionsOwnTriangles)
{
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        Rng rng(seed);
        // A storage mesh of random triangles over a shared vertex pool, with 8-, 16- and 32-bit subparts.
        std::vector<zvFloat32> vertices;
        // Coordinates are packed as three floats per vertex, which gives the stride of 12 bytes
        // used further down.
        for (int i = 0; i < 20; ++i)
        {
            const zvVector4f p = rng.point(10);
            for (int k = 0; k < 3; ++k)
                vertices.push_back(p.getComponent(k));
        }
        std::vector<zvUint8> idx8;
        std::vector<zvUint16> idx16;
        std::vector<zvUint32> idx32;
        // The second corner lies 1 to 9 places after the first and the third 1 to 9 after the
        // second, so the third is 2 to 18 after the first and, modulo 20, none coincide. With a =
        // 18 and a draw of 4, b = 23 % 20 = 3.
        for (int t = 0; t < 15; ++t)
        {
            // Three distinct corners: the collection leaves out triangles that repeat a vertex.
            const int a = int(rng(0, 19.99f)), b = (a + 1 + int(rng(0, 8.99f))) % 20, c = (b + 1 + int(rng(0, 8.99f))) % 20;
            // Each width gets the same triangles shifted by 0, 3 or 7 vertices. The shift keeps
            // corners distinct but makes the subparts differ, so reading one subpart's indices for
            // another would show.
            for (int v : {a, b, c})
            {
                idx8.push_back(zvUint8(v));
                idx16.push_back(zvUint16((v + 3) % 20));
                idx32.push_back(zvUint32((v + 7) % 20));
            }
        }
        zvpStorageExtendedMeshShape* mesh = new zvpStorageExtendedMeshShape(0.0f);
        const void* bases[3] = {idx8.data(), idx16.data(), idx32.data()};
        const int widths[3] = {1, 2, 4};
        // The index stride is three indices of the subpart's width, so 3, 6 and 12 bytes, and the
        // striding type counts up from 1 along with it.
        for (int p = 0; p < 3; ++p)
        {
            zvpExtendedMeshShape::TrianglesSubpart part;
            part.m_vertexBase = vertices.data();
            part.m_vertexStriding = 12;
            part.m_numVertices = 20;
            part.m_indexBase = bases[p];
            part.m_indexStriding = zvUint16(3 * widths[p]);
            part.m_stridingType = zvInt8(p + 1);
            part.m_numTriangleShapes = 15;
            // Odd seeds ask for alternate triangles to be flipped. As winding is part of the
            // comparison, the converter and the container must agree on it.
            part.m_flipAlternateTriangles = zvInt8(seed & 1);
            mesh->addTrianglesSubpart(part);
        }

        // Grid sizes vary with the seed: seed 4 gives 2 by 3, seed 3 gives 5 by 2. The sampled
        // heights are remainders from 0 to 4, well within the declared range of -5 to 5.
        zvHeightFieldTest::FunctionField field(zvHeightFieldTest::cinfo(2 + seed % 4, 2 + seed % 3, -5.0f, 5.0f),
                                               [seed](int x, int z) { return zvReal((x * 7 + z * 3 + seed) % 5); },
                                               (seed & 2) != 0);
        // Supplies the expected triangles only; the converter is given the field itself. The field
        // lives on the stack, so this collection must be released before the field goes out of
        // scope.
        zvpTriSampledHeightFieldCollection* fieldTriangles = new zvpTriSampledHeightFieldCollection(&field, 0.0f);

        struct Case
        {
            const char* name;
            const zvpShape* shape;
            std::vector<Corners> expected;
        };
        // The same triangles compressed.
        zvGeometry source;
        for (int i = 0; i < 20; ++i)
            source.m_vertices.pushBack(zvVector4f(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]));
        // Takes the 16-bit subpart's indices, widened to the geometry's own.
        for (int t = 0; t < 15; ++t)
            source.m_triangles.expandBy(1)->set(idx16[3 * t], idx16[3 * t + 1], idx16[3 * t + 2], 0);
        zvpDefaultBvCompressedMeshShapeCinfo cinfo(&source);
        zvpBvCompressedMeshShape* compressed = new zvpBvCompressedMeshShape(cinfo);

        // The expected triangles of the compressed mesh are read back from it and not from the
        // source, so any rounding done by compression is on both sides.
        const Case cases[] = {
            {"storage mesh", mesh, trianglesOf(*mesh->getContainer())},
            {"height field", &field, trianglesOf(*fieldTriangles->getContainer())},
            {"compressed mesh", compressed, trianglesOf(*compressed->getContainer())},
        };
        for (const Case& c : cases)
        {
            zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(c.shape);
            ASSERT_NE(g, ZV_NULL) << c.name << " seed " << seed;
            // Picks the overload for a geometry on the left; the right side was collected from the
            // container.
            EXPECT_EQ(trianglesOf(*g), c.expected) << c.name << " seed " << seed;
            g->removeReference();
        }
        compressed->removeReference();
        fieldTriangles->removeReference();
        mesh->removeReference();
    }
}
