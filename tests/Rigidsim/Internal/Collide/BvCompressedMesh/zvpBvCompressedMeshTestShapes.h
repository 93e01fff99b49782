/*
 * Supplies query tests with two kinds of compressed mesh shape and with helpers that list a
 * shape's keys and make query boxes. One kind is laid out by an encoder inside a zeroed block,
 * between two finishing calls; the other goes the usual way, from a geometry and convex shapes
 * through a construction info to the shape's constructor. The built kind draws its random values
 * from one seeded generator, so the same arguments give the same input again. Both kinds own what
 * they make and release it in their destructors, so a test must keep the object alive while it
 * uses the shape.
 */
#pragma once

// Compressed mesh shapes for the query tests: the hand-encoded shape of the
// format's encoder, finished in place, and built shapes over a wavy grid, a
// seeded soup and convex shapes of every kind.

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>
#include <Support/zvTestSupport.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zvTest
{
    typedef zvcdStaticMeshTreeBase Base;
    namespace enc = zvcdStaticMeshTreeTest;

    /// The hand-encoded shape (invalid primitives, every custom kind, several pages), finished in place.
    struct EncodedShape
    {
        // No constructor of the shape runs: the zeroed block is taken as the shape, and the tree
        // is encoded between the two finishing calls. The order matters, because the second call
        // must find the encoded tree in place.
        explicit EncodedShape(int numSections = 3) : m_block(sizeof(zvpBvCompressedMeshShape))
        {
            m_shape = static_cast<zvpBvCompressedMeshShape*>(m_block.get());
            zvpBvCompressedMeshShape_finishCtor(m_shape, 0);
            enc::encode(m_shape->m_tree, numSections);
            zvpBvCompressedMeshShape_finishCtor(m_shape, 1);
        }
        // Cleans up the shape in place instead of releasing a reference, since its memory belongs
        // to m_block. The block is destroyed after this body, so the memory is still there during
        // the cleanup.
        ~EncodedShape() { zvpBvCompressedMeshShape_cleanup(m_shape); }
        zvpBvCompressedMeshShape& operator*() { return *m_shape; }
        /// The custom record of primitive p of section s.
        zvUint16* record(int s, int p)
        {
            // Meant for custom primitives only, whose first index counts on past the section's
            // shared vertices. With 10 shared vertices and a first index of 13, the record starts
            // 3 entries after the section's first entry in the shared index array.
            const Base::Section& sec = m_shape->m_tree.m_sections[s];
            const Base::Primitive& prim = m_shape->m_tree.m_primitives[sec.m_primitives.getFirst() + p];
            return m_shape->m_tree.m_sharedVerticesIndex.begin() + sec.m_sharedVertices.getFirst() +
                   (prim.m_indices[0] - sec.m_sharedVertices.getCount());
        }

        ZeroedBlock m_block;
        zvpBvCompressedMeshShape* m_shape;
    };

    // The hull is reference counted, so the deleter gives back the reference instead of calling
    // delete.
    inline std::unique_ptr<zvpConvexVerticesShape, void (*)(zvpConvexShape*)> makeHull(zvReal h)
    {
        std::vector<zvVector4f> points;
        // The three low bits of k choose the sides in x, y and z; k = 5 gives (h, -h, 0.5h). The
        // upper z side lies at only half of h, which makes the body lopsided.
        for (int k = 0; k < 8; ++k)
            points.push_back(zvVector4f(k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? 0.5f * h : -h));
        // A ninth point stands out past the face at y = h, so the hull is more than a box: for h =
        // 0.8 it lies at y = 1.2.
        points.push_back(zvVector4f(0.0f, 1.5f * h, 0.0f));
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                             int(sizeof(zvVector4f)));
        zvArray<zvVector4f> noPlanes;
        return {new zvpConvexVerticesShape(sv, noPlanes, 0.05f), [](zvpConvexShape* s) { s->removeReference(); }};
    }

    inline zvQsTransformf placement(zvReal x, zvReal y, zvReal z, zvReal angle)
    {
        // Starts from the identity so that the parts not set below are defined. The rotation axis
        // is (1, 3, 1) scaled to unit length, so a nonzero angle tilts the shape off the
        // coordinate axes.
        zvQsTransformf t;
        t.setIdentity();
        t.m_translation.set(x, y, z, 0.0f);
        t.m_rotation.setAxisAngle(zvVector4f(0.30151134f, 0.90453403f, 0.30151134f, 0.0f), angle);
        return t;
    }

    /// A built shape over a wavy grid (pairs into quads), a seeded triangle soup above it and convex shapes
    /// of every kind, each primitive with its own filter byte.
    struct BuiltShape
    {
        // Needs at least 2 grid cells, because the convex shapes are placed between 1 and n - 1 in
        // x and z. The order of the draws is part of the result: one more draw anywhere changes
        // everything placed after it.
        BuiltShape(int gridCells, int numSoup, int numConvex, zvUint32 seed)
        {
            zvPseudoRandomGenerator rng(seed);
            m_geometry = new zvGeometry();
            const int n = gridCells;
            for (int j = 0; j <= n; ++j)
                for (int i = 0; i <= n; ++i)
                    m_geometry->m_vertices.pushBack(
                        zvVector4f(zvReal(i), 0.4f * std::sin(0.37f * i) * std::cos(0.21f * j), zvReal(j)));
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                {
                    // Rows hold n + 1 vertices. With n = 16, cell i = 2, j = 1 has a = 19, b = 20,
                    // c = 36 and d = 37. The two triangles share the edge from b to c and are
                    // wound the same way.
                    const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                    m_geometry->m_triangles.expandBy(1)->set(a, c, b, 0);
                    m_geometry->m_triangles.expandBy(1)->set(b, c, d, 0);
                }
            for (int t = 0; t < numSoup; ++t)
            {
                const zvReal x = rng.getRandRange(0.0f, zvReal(n)), y = rng.getRandRange(1.0f, 6.0f),
                             z = rng.getRandRange(0.0f, zvReal(n));
                // Each soup triangle brings three vertices of its own, so it shares none with the
                // grid or with other soup triangles. The index is taken before they are added.
                const int base = m_geometry->m_vertices.getSize();
                for (int k = 0; k < 3; ++k)
                {
                    // Drawn one by one: the order of a call's arguments is the compiler's.
                    const zvReal dx = rng.getRandRange(-1.0f, 1.0f);
                    const zvReal dy = rng.getRandRange(-1.0f, 1.0f);
                    const zvReal dz = rng.getRandRange(-1.0f, 1.0f);
                    m_geometry->m_vertices.pushBack(zvVector4f(x + dx, y + dy, z + dz));
                }
                m_geometry->m_triangles.expandBy(1)->set(base, base + 1, base + 2, int(t % 5));
            }
            m_cinfo.reset(new zvpDefaultBvCompressedMeshShapeCinfo(m_geometry));
            m_cinfo->m_convexRadius = 0.05f;
            // One byte per primitive is enough for the values used here: 0 to 4 for the soup and
            // at most 16 for the convex shapes.
            m_cinfo->m_perPrimitiveCollisionFilterInfo = zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_8_BIT;
            m_cinfo->m_perPrimitiveUserData = zvpBvCompressedMeshShape::PER_PRIMITIVE_DATA_8_BIT;
            m_box = new zvpBoxShape(zvVector4f(1.0f, 0.5f, 0.7f), 0.05f);
            m_sphere = new zvpSphereShape(0.7f);
            m_capsule = new zvpCapsuleShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.3f);
            m_cylinder = new zvpCylinderShape(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), 0.4f, 0.1f);
            m_hull = makeHull(0.8f);
            const zvpConvexShape* all[] = {m_box, m_sphere, m_capsule, m_cylinder, m_hull.get()};
            for (int i = 0; i < numConvex; ++i)
            {
                const zvReal px = rng.getRandRange(1.0f, zvReal(n - 1));
                const zvReal py = rng.getRandRange(2.0f, 5.0f);
                const zvReal pz = rng.getRandRange(1.0f, zvReal(n - 1));
                // The cycles of 5, 7 and 3 have no common factor, so the pairing of shape kind and
                // values changes from one shape to the next. Shape 24 is the hull with 13 and 0.
                m_cinfo->addConvexShape(all[i % 5], placement(px, py, pz, 0.37f * i), zvUint32(10 + i % 7),
                                        zvUint32(i % 3));
            }
            m_shape = new zvpBvCompressedMeshShape(*m_cinfo);
        }
        // Releases in reverse of use: the shape, then the construction info that was given the
        // geometry and the convex shapes, and then those themselves. The hull goes last, when its
        // member is destroyed after this body.
        ~BuiltShape()
        {
            m_shape->removeReference();
            m_cinfo.reset();
            for (zvpConvexShape* s :
                 {static_cast<zvpConvexShape*>(m_box), static_cast<zvpConvexShape*>(m_sphere),
                  static_cast<zvpConvexShape*>(m_capsule), static_cast<zvpConvexShape*>(m_cylinder)})
                s->removeReference();
            m_geometry->removeReference();
        }

        zvGeometry* m_geometry;
        std::unique_ptr<zvpDefaultBvCompressedMeshShapeCinfo> m_cinfo;
        zvpBoxShape* m_box;
        zvpSphereShape* m_sphere;
        zvpCapsuleShape* m_capsule;
        zvpCylinderShape* m_cylinder;
        // A function pointer as deleter rules out default construction, hence the pair of nulls.
        // The deleter is not called while the pointer is null, and the assignment in the
        // constructor brings the real one along.
        std::unique_ptr<zvpConvexVerticesShape, void (*)(zvpConvexShape*)> m_hull{nullptr, nullptr};
        zvpBvCompressedMeshShape* m_shape;
    };

    inline std::vector<zvUint32> allKeys(const zvpBvCompressedMeshShape& s)
    {
        std::vector<zvUint32> keys;
        // The invalid key ends the walk, so a shape whose first key is already invalid gives an
        // empty list.
        for (zvUint32 k = s.getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = s.getNextKey(k))
            keys.push_back(k);
        return keys;
    }

    /// The cube of half side h around c.
    inline zvAabb boxAround(const zvVector4f& c, zvReal h)
    {
        // The zero in w leaves the w of the centre unchanged in both corners. For c = (4, -1, 4)
        // and h = 1.5 the box runs from (2.5, -2.5, 2.5) to (5.5, 0.5, 5.5).
        zvVector4f e(h, h, h, 0.0f);
        zvAabb b;
        b.m_min.setSub(c, e);
        b.m_max.setAdd(c, e);
        return b;
    }
} // namespace zvTest
