/*
 * Builds one sample of many collision shape classes and checks the functions that turn raw loaded
 * bytes back into working objects. A table of cases supplies, per class, the hook functions, a way
 * to make a sample and a way to imitate a loader on a bitwise copy of it. The tests damage or
 * blank parts of that copy, run the finish hook with a flag, and compare its answers with those of
 * the original or with the expected reports. Flag 0 restores tables and some types, while flag 1
 * also repairs and checks the loaded data. Cleanup has to run before the arena holding the copied
 * bytes goes away. The remaining tests cover type registration, allocator size checks, collidables
 * and the tree shape's caches.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideMiscReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpDeprecatedShapeReflection.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>

#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuTestCodes.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // What a loader leaves behind: the object's bytes in fresh memory and
    // every array's contents in separate, not-owned blocks.
    struct LoadArena
    {
        // Blocks come from the aligned form of operator new, so they must go back through the
        // matching aligned delete. It frees memory only and runs no destructor, which is why the
        // tests call the cleanup hook themselves.
        struct Free
        {
            void operator()(void* p) const { ::operator delete(p, std::align_val_t(16)); }
        };
        // Copies n bytes into a block the arena owns until it is destroyed. The copy is bitwise,
        // so pointers inside it still lead to the source's arrays and children until a case's load
        // step deals with them.
        void* copy(const void* src, std::size_t n)
        {
            // An empty array still gets a 16-byte block of its own, so its data pointer is not
            // null and not shared with the source.
            void* p = ::operator new(n == 0 ? 16 : n, std::align_val_t(16));
            if (n != 0)
                std::memcpy(p, src, n);
            m_blocks.emplace_back(p);
            return p;
        }
        // Moves an array's contents into an arena block and makes the array use that block. The
        // elements are copied as bytes, so pointer elements such as child shapes or storages gain
        // no reference here; the load step adds those separately. Capacity is set equal to size,
        // leaving no spare room.
        template <typename E> void repoint(zvArray<E>& a)
        {
            E* data = static_cast<E*>(copy(a.begin(), sizeof(E) * std::size_t(a.getSize())));
            a.setDataUserFree(data, a.getSize(), a.getSize());
        }
        std::vector<std::unique_ptr<void, Free>> m_blocks;
    };

    // The three per-class functions under test. finish takes the object's bytes and a flag,
    // cleanup takes the finished bytes, and vtable returns the table pointer an ordinary object of
    // the class carries.
    struct Hooks
    {
        void (*finish)(void*, int);
        void (*cleanup)(void*);
        const void* (*vtable)();
    };
// Pastes the class name into the three function names. The order must follow the fields of Hooks;
// finish and cleanup differ in signature, so swapping them would not compile.
#define HOOKS(CLASS)                                                                                                   \
    Hooks                                                                                                              \
    {                                                                                                                  \
        CLASS##_finishCtor, CLASS##_cleanup, CLASS##_getVtable                                                         \
    }

    // Reads the table pointer from the first bytes of a polymorphic object. Going through memcpy
    // lets it work on raw storage whose object was never constructed.
    const void* tableOf(const void* object)
    {
        const void* t;
        std::memcpy(&t, object, sizeof(t));
        return t;
    }

    // One row per shape class. The tests run rows generically through these members, and several
    // pick rows by their position in the table.
    struct Case
    {
        const char* name;
        Hooks hooks;
        std::size_t size;
        std::function<zvpShape*()> make;
        /// Re-points what the loader re-points and takes the references the copy will give back.
        std::function<void(zvpShape& copy, LoadArena&)> load;
        /// Type byte of a zero-filled object finished with 0 (0: the class types itself only when finishing).
        int typeAfterFlag0;
    };

    // Leaves w at 0. Values that need a w, such as plane equations and the multi sphere entries,
    // are built as zvVector4f directly.
    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0);
    }

    // Makes a cube with half extent h centred on the origin, giving both its corners and its face
    // planes. The caller owns the returned shape.
    zvpConvexVerticesShape* makeCube(float h)
    {
        std::vector<zvVector4f> pts;
        // Bits 0, 1 and 2 of i choose the sign of x, y and z. For example i = 5 (binary 101) gives
        // (h, -h, h), so the eight values produce the eight corners once each.
        for (int i = 0; i < 8; ++i)
            pts.push_back(v(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
        zvArray<zvVector4f> planes;
        for (int a = 0; a < 3; ++a)
            for (float s : {1.0f, -1.0f})
            {
                // A plane is a normal in xyz and an offset in w, with points on the face giving
                // zero. For a = 0 and s = -1 it is (-1, 0, 0, -h): the point x = -h gives h - h =
                // 0, and the origin gives -h, which is inside.
                zvVector4f p(0, 0, 0, -h);
                p.setComponent(a, s);
                planes.pushBack(p);
            }
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(pts.data()), 8, int(sizeof(zvVector4f)));
        return new zvpConvexVerticesShape(sv, planes, 0.0f);
    }

    // Shared children stay alive for the whole program, like the loaded children of a resource.
    const zvpConvexShape* sharedBox()
    {
        // Created on first use and never deleted. Its creation reference is not given back, so the
        // count stays above zero as long as the users balance the references they take and
        // release.
        static zvpBoxShape* s = new zvpBoxShape(v(0.5f, 0.25f, 1.0f), 0.0f);
        return s;
    }
    const zvpShape* sharedSphere()
    {
        static zvpSphereShape* s = new zvpSphereShape(2.0f);
        return s;
    }

    // Backing store for the mesh cases: six vertices and twelve indices forming four triangles.
    // Subparts hold raw pointers into these vectors, so the vectors must not change or go away
    // while a mesh made from them is in use.
    struct MeshData
    {
        MeshData()
        {
            // Gives (0,0,0), (1,3,1), (2,1,0), (3,4,1), (4,2,0) and (5,0,1), so the surface is not
            // flat and rays along different axes can meet it.
            for (int i = 0; i < 6; ++i)
                vertices.push_back(v(float(i), float((i * 3) % 5), float(i % 2)));
            indices = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
        }
        // Describes the buffers without copying them. The strides are in bytes: three 16-bit
        // indices make 6 per triangle, so triangle 3 starts at byte 18, which is index 9.
        zvpExtendedMeshShape::TrianglesSubpart part() const
        {
            zvpExtendedMeshShape::TrianglesSubpart p;
            p.m_vertexBase = reinterpret_cast<const zvFloat32*>(vertices.data());
            p.m_vertexStriding = 16;
            p.m_numVertices = 6;
            p.m_indexBase = indices.data();
            p.m_indexStriding = 6;
            p.m_stridingType = zvpExtendedMeshShape::INDICES_INT16;
            p.m_numTriangleShapes = 4;
            return p;
        }
        std::vector<zvVector4f> vertices;
        std::vector<zvUint16> indices;
    };
    const MeshData& meshData()
    {
        // Static, so the pointers handed out by part() stay valid after the function that asked
        // for them has returned.
        static const MeshData d;
        return d;
    }

    // The shared shapes are handed out as const, but taking a reference changes their count, hence
    // the cast. Without this step the copy's cleanup would release a reference nobody took and
    // could in time destroy a shared child.
    void addRef(const zvpShape* s)
    {
        const_cast<zvpShape*>(s)->addReference();
    }

    // Builds the table afresh on every call. Row order matters: tests use 4 for the triangle, 5
    // for convex vertices, 10 for the multi sphere, 14 for the simple mesh, 15 for the extended
    // mesh and 16 for its storage variant. Inserting a row before the end shifts those numbers, so
    // add new rows last or update the users.
    std::vector<Case> cases()
    {
        using T = zvcdShapeType::ShapeTypeEnum;
        // For shapes with no separate arrays to move and no references to take, the byte copy
        // alone is already what a loader would leave.
        auto none = [](zvpShape&, LoadArena&) {};
        return {
            {"sphere", HOOKS(zvpSphereShape), sizeof(zvpSphereShape), [] { return new zvpSphereShape(1.5f); }, none,
             T::SPHERE},
            {"box", HOOKS(zvpBoxShape), sizeof(zvpBoxShape), [] { return new zvpBoxShape(v(1, 2, 0.5f), 0.05f); }, none,
             T::BOX},
            {"capsule", HOOKS(zvpCapsuleShape), sizeof(zvpCapsuleShape),
             [] { return new zvpCapsuleShape(v(0, -1, 0), v(0, 1, 0), 0.5f); }, none, T::CAPSULE},
            {"cylinder", HOOKS(zvpCylinderShape), sizeof(zvpCylinderShape),
             [] { return new zvpCylinderShape(v(0, -1, 0), v(0, 1, 0), 0.75f, 0.05f); }, none, T::CYLINDER},
            {"triangle", HOOKS(zvpTriangleShape), sizeof(zvpTriangleShape),
             []
             {
                 zvpTriangleShape* t = new zvpTriangleShape(0.0f);
                 t->setVertex(0, v(-2, -2, 0));
                 t->setVertex(1, v(2, -2, 0));
                 t->setVertex(2, v(0, 2, 0));
                 return t;
             },
             none, T::TRIANGLE},
            {"convexVertices", HOOKS(zvpConvexVerticesShape), sizeof(zvpConvexVerticesShape),
             [] { return makeCube(1); },
             [](zvpShape& s, LoadArena& a)
             {
                 auto& c = static_cast<zvpConvexVerticesShape&>(s);
                 // Both arrays have to be moved; otherwise the copy would keep reading memory
                 // owned by the original.
                 a.repoint(c.m_rotatedVertices);
                 a.repoint(c.m_planeEquations);
             },
             T::CONVEX},
            {"convexTranslate", HOOKS(zvpConvexTranslateShape), sizeof(zvpConvexTranslateShape),
             [] { return new zvpConvexTranslateShape(sharedBox(), v(1, 0, 0)); },
             [](zvpShape&, LoadArena&) { addRef(sharedBox()); }, T::CONVEX_TRANSLATE},
            {"convexTransform", HOOKS(zvpConvexTransformShape), sizeof(zvpConvexTransformShape),
             []
             {
                 zvQsTransformf t;
                 t.setIdentity();
                 t.m_translation = v(0, 1, 0);
                 t.m_scale = v(2, 1, 1);
                 return new zvpConvexTransformShape(sharedBox(), t);
             },
             [](zvpShape&, LoadArena&) { addRef(sharedBox()); }, T::CONVEX_TRANSFORM},
            {"transform", HOOKS(zvpTransformShape), sizeof(zvpTransformShape),
             []
             {
                 zvTransformf t;
                 t.setIdentity();
                 t.getTranslation() = v(0, 0, 1);
                 return new zvpTransformShape(sharedBox(), t);
             },
             [](zvpShape&, LoadArena&) { addRef(sharedBox()); }, T::TRANSFORM},
            {"bv", HOOKS(zvpBvShape), sizeof(zvpBvShape), [] { return new zvpBvShape(sharedSphere(), sharedBox()); },
             [](zvpShape&, LoadArena&)
             {
                 // The bounding volume shape refers to two children, and the copy gives back one
                 // reference for each, so both are taken here.
                 addRef(sharedSphere());
                 addRef(sharedBox());
             },
             T::BV},
            {"multiSphere", HOOKS(zvpMultiSphereShape), sizeof(zvpMultiSphereShape),
             []
             {
                 const zvVector4f s[3] = {zvVector4f(0, 0, 0, 1), zvVector4f(2, 0, 0, 0.5f), zvVector4f(0, 3, 0, 1)};
                 return new zvpMultiSphereShape(s, 3);
             },
             none, T::MULTI_SPHERE},
            {"multiRay", HOOKS(zvpMultiRayShape), sizeof(zvpMultiRayShape),
             []
             {
                 const zvpMultiRayShape::Ray r[2] = {{v(0, 0, 0), v(0, 0, 2)}, {v(1, 0, 0), v(1, 3, 0)}};
                 return new zvpMultiRayShape(r, 2, 0.5f);
             },
             [](zvpShape& s, LoadArena& a) { a.repoint(static_cast<zvpMultiRayShape&>(s).m_rays); }, T::MULTI_RAY},
            {"plane", HOOKS(zvpPlaneShape), sizeof(zvpPlaneShape),
             [] { return new zvpPlaneShape(v(0, 1, 0), v(0, 0, 0), v(5, 1, 5)); }, none, T::PLANE},
            {"list", HOOKS(zvpListShape), sizeof(zvpListShape),
             []
             {
                 const zvpShape* children[2] = {sharedBox(), sharedSphere()};
                 return new zvpListShape(children, 2);
             },
             [](zvpShape& s, LoadArena& a)
             {
                 // The child entries move to arena memory, but the child pointers inside them
                 // still lead to the shared box and sphere, so one reference is taken for each.
                 a.repoint(static_cast<zvpListShape&>(s).m_childInfo);
                 addRef(sharedBox());
                 addRef(sharedSphere());
             },
             0},
            {"simpleMesh", HOOKS(zvpSimpleMeshShape), sizeof(zvpSimpleMeshShape),
             []
             {
                 zvpSimpleMeshShape* m = new zvpSimpleMeshShape(0.0f);
                 for (const zvVector4f& p : meshData().vertices)
                     m->m_vertices.pushBack(p);
                 // Three triangles over the six shared vertices, so valid indices run from 0 to 5.
                 // Later tests put the index 6, or random values, into these entries to provoke a
                 // refusal.
                 m->m_triangles.pushBack({0, 1, 2, 0});
                 m->m_triangles.pushBack({1, 3, 2, 0});
                 m->m_triangles.pushBack({3, 5, 4, 0});
                 m->m_materialIndices.pushBack(1);
                 return m;
             },
             [](zvpShape& s, LoadArena& a)
             {
                 auto& m = static_cast<zvpSimpleMeshShape&>(s);
                 a.repoint(m.m_vertices);
                 a.repoint(m.m_triangles);
                 a.repoint(m.m_materialIndices);
             },
             0},
            {"extendedMesh", HOOKS(zvpExtendedMeshShape), sizeof(zvpExtendedMeshShape),
             []
             {
                 zvpExtendedMeshShape* m = new zvpExtendedMeshShape(0.0f);
                 m->addTrianglesSubpart(meshData().part());
                 return m;
             },
             [](zvpShape& s, LoadArena& a)
             {
                 auto& m = static_cast<zvpExtendedMeshShape&>(s);
                 a.repoint(m.m_trianglesSubparts);
                 a.repoint(m.m_shapesSubparts);
                 a.repoint(m.m_weldingInfo);
                 // A marker value that finishing with flag 1 must replace and finishing with flag
                 // 0 must leave alone; the embedding test checks both.
                 m.m_cachedNumChildShapes = -1;
             },
             T::EXTENDED_MESH},
            {"storageExtendedMesh", HOOKS(zvpStorageExtendedMeshShape), sizeof(zvpStorageExtendedMeshShape),
             []
             {
                 // The source is a local that dies on return. The storage shape must therefore
                 // hold its own copies of vertices and indices, unlike the plain extended mesh,
                 // which keeps pointing into meshData().
                 zvpExtendedMeshShape source(0.0f);
                 source.addTrianglesSubpart(meshData().part());
                 source.addTrianglesSubpart(meshData().part());
                 return new zvpStorageExtendedMeshShape(source);
             },
             [](zvpShape& s, LoadArena& a)
             {
                 auto& m = static_cast<zvpStorageExtendedMeshShape&>(s);
                 a.repoint(m.m_trianglesSubparts);
                 a.repoint(m.m_shapesSubparts);
                 a.repoint(m.m_weldingInfo);
                 a.repoint(m.m_meshstorage);
                 a.repoint(m.m_shapestorage);
                 // The loaded subparts point nowhere until the fix-ups re-point them.
                 for (int i = 0; i < m.getNumTrianglesSubparts(); ++i)
                 {
                     m.getTrianglesSubpartAt(i).m_vertexBase = ZV_NULL;
                     m.getTrianglesSubpartAt(i).m_indexBase = ZV_NULL;
                 }
                 // The copy gives back the references of its storages.
                 for (auto* st : m.m_meshstorage)
                     st->addReference();
                 for (auto* st : m.m_shapestorage)
                     st->addReference();
             },
             T::EXTENDED_MESH},
        };
    }

    // What a shape reports about itself, gathered so that two shapes can be compared field by
    // field.
    struct Answers
    {
        zvAabb box;
        std::vector<zvpShapeKey> keys;
        std::vector<float> fractions;
        std::vector<zvpShapeKey> rayKeys;
    };

    // Puts the same questions to any shape: its bounds at the identity transform, its child keys
    // if it has a container, and three fixed rays. A shape without a container leaves keys empty.
    Answers ask(const zvpShape& s)
    {
        Answers a;
        zvTransformf id;
        id.setIdentity();
        s.getAabb(id, 0.0f, a.box);
        if (const zvpShapeContainer* c = s.getContainer())
        {
            zvpShapeBufferStorage buffer;
            // The limit of 64 keys ends the walk even if damaged data makes the key sequence run
            // on without reaching the invalid key. The samples here have far fewer children than
            // that.
            for (zvpShapeKey k = c->getFirstKey(); k != ZV_INVALID_SHAPE_KEY && a.keys.size() < 64;
                 k = c->getNextKey(k))
            {
                a.keys.push_back(k);
                EXPECT_NE(c->getChildShape(k, buffer), nullptr);
            }
        }
        // One ray along each axis, from 10 to -10 and slightly off centre. Misses are recorded
        // too, with whatever the output object then holds, so a hit turning into a miss shows up
        // as a difference.
        const zvVector4f froms[3] = {v(0.3f, 0.4f, 10), v(10, 0.2f, 0.1f), v(1.2f, 10, 0.4f)};
        const zvVector4f tos[3] = {v(0.3f, 0.4f, -10), v(-10, 0.2f, 0.1f), v(1.2f, -10, 0.4f)};
        for (int i = 0; i < 3; ++i)
        {
            zvpShapeRayCastOutput out;
            s.castRay(zvShapeTest::ray(froms[i], tos[i]), out);
            a.fractions.push_back(out.m_hitFraction);
            a.rayKeys.push_back(out.m_shapeKeys[0]);
        }
        return a;
    }
} // namespace

TEST(zvpCollideShapeReflection, LoadedCopyAnswersLikeTheOriginal)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        zvpShape* original = c.make();
        // The expected answers are taken from the constructed shape before any copying, so later
        // steps on the copy cannot influence them.
        const Answers expected = ask(*original);
        ASSERT_EQ(c.hooks.vtable(), tableOf(original)) << "getVtable is the ordinary object's table";

        LoadArena arena;
        void* bytes = arena.copy(original, c.size);
        // Load runs while the copy still has the table it was copied with, because the table
        // pointer is overwritten only in the next step.
        c.load(*static_cast<zvpShape*>(bytes), arena);
        // A loader's bytes carry no valid table; the finish restores it.
        std::memset(bytes, 0xCD, sizeof(void*));
        {
            // The capture covers just the finish call: intact data must load without a single
            // message.
            zvTest::MessageCapture cap;
            c.hooks.finish(bytes, 1);
            EXPECT_TRUE(cap.lines().empty()) << (cap.lines().empty() ? "" : cap.lines()[0]);
        }
        const zvpShape* loaded = static_cast<const zvpShape*>(bytes);
        EXPECT_EQ(tableOf(loaded), c.hooks.vtable());
        EXPECT_EQ(loaded->getType(), original->getType());
        const Answers got = ask(*loaded);
        EXPECT_EQ(got.box.m_min.getComponent<0>(), expected.box.m_min.getComponent<0>());
        EXPECT_EQ(got.box.m_min.getComponent<1>(), expected.box.m_min.getComponent<1>());
        EXPECT_EQ(got.box.m_max.getComponent<2>(), expected.box.m_max.getComponent<2>());
        EXPECT_EQ(got.keys, expected.keys);
        // Exact float comparison is intended. The copy holds the same numbers and runs the same
        // code, so even a small difference means that finishing changed the data.
        EXPECT_EQ(got.fractions, expected.fractions);
        EXPECT_EQ(got.rayKeys, expected.rayKeys);

        // Cleanup must come while the arena is alive, since the object and its arrays sit in arena
        // blocks. It gives back what load took; the original then drops its creation reference.
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}

TEST(zvpCollideShapeReflection, FlagZeroSetsTablesAndBothModeTypesOnly)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        // Starting from zeros makes every write visible, because a byte that is not zero
        // afterwards must have been set by the finish call.
        zvTest::ZeroedBlock block(c.size);
        void* p = block.get();
        c.hooks.finish(p, 0);
        EXPECT_EQ(tableOf(p), c.hooks.vtable());
        const zvpShape* s = static_cast<const zvpShape*>(p);
        EXPECT_EQ(int(s->getType()), c.typeAfterFlag0);
        // Every byte after the table is left as it was, apart from the type byte.
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = sizeof(void*); i < c.size; ++i)
        {
            // The type byte has its own check above, so it is left out of the scan.
            if (b + i == &s->m_type)
                continue;
            // A shape that is also a container has a second table pointer, found at the start of
            // its container base. Those pointer-sized bytes are expected to change, so they are
            // skipped as well. Calling getContainer here relies on the table just restored.
            if (c.hooks.vtable() != ZV_NULL && s->getContainer() != ZV_NULL &&
                b + i >= reinterpret_cast<const unsigned char*>(s->getContainer()) &&
                b + i < reinterpret_cast<const unsigned char*>(s->getContainer()) + sizeof(void*))
                continue;
            ASSERT_EQ(b[i], 0) << "byte " << i;
        }
    }
    // A null object must be accepted with either flag. There is nothing to compare; returning
    // normally is the result.
    zvpSphereShape_finishCtor(ZV_NULL, 1);
    zvpExtendedMeshShape_finishCtor(ZV_NULL, 0);
}

TEST(zvpCollideShapeReflection, ExtendedMeshEmbedsItsOnlySubpart)
{
    // Copied by value because the vector returned by cases() is gone at the end of this statement.
    // The name check that follows catches a changed row order.
    const Case c = cases()[15];
    ASSERT_STREQ(c.name, "extendedMesh");
    zvpShape* original = c.make();
    LoadArena arena;
    auto* m = static_cast<zvpExtendedMeshShape*>(arena.copy(original, c.size));
    c.load(*m, arena);
    // Confirms the starting point: load has moved the subpart array into an arena block, so
    // finding it at the embedded member later is the work of finishing.
    ASSERT_NE(m->m_trianglesSubparts.begin(), &m->m_embeddedTrianglesSubpart);
    zvpExtendedMeshShape_finishCtor(m, 0);
    EXPECT_EQ(m->m_cachedNumChildShapes, -1) << "flag 0 changes no loaded data";
    zvpExtendedMeshShape_finishCtor(m, 1);
    // With a single subpart the array must point at the member inside the object itself. That
    // memory is not a heap block, so the flag against deallocation checked below has to be set, or
    // releasing the array would try to free part of the object.
    EXPECT_EQ(m->m_trianglesSubparts.begin(), &m->m_embeddedTrianglesSubpart);
    EXPECT_EQ(m->m_trianglesSubparts.getSize(), 1);
    EXPECT_NE(m->m_trianglesSubparts.getCapacityAndFlags() & zvArray<int>::DONT_DEALLOCATE_FLAG, 0);
    EXPECT_EQ(zvUint32(m->m_cachedNumChildShapes), 0x80000000u);
    EXPECT_EQ(m->m_collectionType, zvpShapeCollection::COLLECTION_EXTENDED_MESH);
    zvpExtendedMeshShape_cleanup(m);
    original->removeReference();
}

TEST(zvpCollideShapeReflection, TypeInfosRegisterAndFinishByName)
{
    const zvTypeInfo* const* infos = zvTest::moduleTypeInfos();
    zvTypeInfoRegistry registry;
    registry.registerList(infos);
    const zvTypeInfo* box = registry.getTypeInfo("zvpBoxShape");
    ASSERT_NE(box, nullptr);
    // The raw name carries a leading exclamation mark, while the lookup above uses the plain name.
    EXPECT_STREQ(box->getScopedNameRaw(), "!zvpBoxShape");
    EXPECT_EQ(box->getSize(), int(sizeof(zvpBoxShape)));
    EXPECT_EQ(box->getVtable(), zvpBoxShape_getVtable());
    const zvTypeInfo* storage = registry.getTypeInfo("zvpStorageExtendedMeshShapeMeshSubpartStorage");
    ASSERT_NE(storage, nullptr);
    // A nested class is looked up by its outer and inner names run together, but its scoped name
    // is spelled with the two colons.
    EXPECT_STREQ(storage->getScopedName(), "zvpStorageExtendedMeshShape::MeshSubpartStorage");
}

TEST(zvpCollideShapeReflection, ModuleListHoldsEveryRowOnce)
{
    std::set<std::string> names;
    // The list ends with a null pointer instead of carrying a count.
    for (const zvTypeInfo* const* t = zvTest::moduleTypeInfos(); *t != ZV_NULL; ++t)
    {
        // insert reports false in second when the name is already present, so a type listed twice
        // fails here with its name.
        EXPECT_TRUE(names.insert((*t)->getTypeName()).second) << (*t)->getTypeName();
    }
    for (const char* name : {"zvpCompressedMeshShape", "zvpStorageMeshShapeSubpartStorage",
                             "zvpTriSampledHeightFieldBvTreeShape", "zvpShapeInfo", "zvpBoxShape"})
    {
        // A set holds a name at most once, so this loop proves presence only; the loop above is
        // the one that rules out duplicates.
        EXPECT_EQ(names.count(name), 1u) << name;
    }
}

TEST(zvpCollideShapeReflection, SizeChecksOfTheClassAllocators)
{
    alignas(16) unsigned char buf[sizeof(zvpBoxShape)];
    {
        zvTest::MessageCapture cap;
        // Calls the class's placement form directly, with the base class size in place of the
        // box's. The mismatch must be reported, yet the given buffer must still come back. No
        // object is constructed in it.
        EXPECT_EQ(zvpBoxShape::operator new(sizeof(zvpShape), buf), static_cast<void*>(buf));
        EXPECT_TRUE(cap.hasId(0x77bb90a1));
    }
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(zvpBoxShape::operator new(sizeof(zvpBoxShape), buf), static_cast<void*>(buf));
        EXPECT_TRUE(cap.lines().empty());
    }
    {
        // A block of another size handed to a class's delete: reported, then returned with the stated size.
        void* p = zvMemoryRouter::getInstance().heap().allocateBlock(8);
        zvTest::MessageCapture cap;
        zvpClosestRayHitCollector::operator delete(p, 8);
        EXPECT_TRUE(cap.hasId(0x6c787b7f));
    }
}

TEST(zvpCollideShapeReflection, FailingLoadedShapesReportAndAnswerEmpty)
{
    {
        LoadArena arena;
        const zvVector4f s[2] = {zvVector4f(0, 0, 0, 1), zvVector4f(2, 0, 0, 1)};
        zvpMultiSphereShape original(s, 2);
        auto* m = static_cast<zvpMultiSphereShape*>(arena.copy(&original, sizeof(original)));
        // Two spheres are stored but the count claims nine. Finishing must report this and drop
        // the count to 0 instead of keeping a partial shape.
        m->m_numSpheres = 9;
        zvTest::MessageCapture cap;
        zvpMultiSphereShape_finishCtor(m, 1);
        EXPECT_TRUE(cap.hasId(0x3A7C1E01));
        EXPECT_EQ(m->getNumSpheres(), 0);
        zvpShapeRayCastOutput out;
        // The ray runs from z = 5 to z = -5 through the centre of the first sphere. With radius 1
        // an intact shape would be hit at fraction 4 / 10 = 0.4, so a miss shows that the refused
        // shape really answers as empty.
        EXPECT_FALSE(m->castRay(zvShapeTest::ray(v(0, 0, 5), v(0, 0, -5)), out));
        zvpMultiSphereShape_cleanup(m);
    }
    {
        zvpShape* original = cases()[14].make();
        LoadArena arena;
        auto* m = static_cast<zvpSimpleMeshShape*>(arena.copy(original, sizeof(zvpSimpleMeshShape)));
        cases()[14].load(*m, arena);
        // There are six vertices, so 6 is the first index past the end. One bad index makes the
        // whole mesh answer with no keys, not just the triangle that holds it.
        m->m_triangles[1].m_c = 6;
        zvTest::MessageCapture cap;
        zvpSimpleMeshShape_finishCtor(m, 1);
        EXPECT_TRUE(cap.hasId(0x3A7C1E03));
        EXPECT_EQ(m->getFirstKey(), ZV_INVALID_SHAPE_KEY);
        zvpSimpleMeshShape_cleanup(m);
        original->removeReference();
    }
    // Stored welding bytes and whether they are declared values. An undeclared one costs only the
    // welding type, which falls back to none with one report; a declared one is kept silently.
    const struct
    {
        int stored;
        bool declared;
    } weldings[] = {{1, false},    {2, false}, {3, false}, {7, false}, {8, false},
                    {0xFF, false}, {0, true},  {4, true},  {5, true},  {6, true}};
    for (const auto [stored, declared] : weldings)
    {
        SCOPED_TRACE(stored);
        zvpShape* original = cases()[14].make();
        LoadArena arena;
        auto* m = static_cast<zvpSimpleMeshShape*>(arena.copy(original, sizeof(zvpSimpleMeshShape)));
        cases()[14].load(*m, arena);
        m->m_weldingType = zvUint8(stored);
        zvTest::MessageCapture cap;
        zvpSimpleMeshShape_finishCtor(m, 1);
        EXPECT_EQ(cap.countId(0x3A7C1E04), declared ? 0 : 1) << cap.text();
        EXPECT_EQ(m->m_weldingType, declared ? stored : int(zvpWeldingUtility::WELDING_TYPE_NONE));
        // The triangles stay; their children carry the answered type.
        zvpShapeBufferStorage buffer;
        const zvpShapeKey first = m->getFirstKey();
        ASSERT_NE(first, ZV_INVALID_SHAPE_KEY);
        auto* tri = static_cast<const zvpTriangleShape*>(m->getChildShape(first, buffer));
        EXPECT_EQ(int(tri->getWeldingType()), int(m->m_weldingType));
        zvpSimpleMeshShape_cleanup(m);
        original->removeReference();
    }
    // A count past the indices, and a huge count that a striding of 0 would keep inside them.
    for (const auto& [count, striding] : {std::pair{5, -1}, std::pair{1 << 28, 0}})
    {
        SCOPED_TRACE(count);
        const Case c = cases()[16];
        zvpShape* original = c.make();
        LoadArena arena;
        auto* m = static_cast<zvpStorageExtendedMeshShape*>(arena.copy(original, c.size));
        c.load(*m, arena);
        // Only the second of two subparts is damaged, yet the checks below expect the complete
        // mesh to be empty, including the intact first subpart.
        m->getTrianglesSubpartAt(1).m_numTriangleShapes = count;
        if (striding >= 0)
        {
            m->getTrianglesSubpartAt(1).m_indexStriding = striding;
        }
        zvTest::MessageCapture cap;
        zvpStorageExtendedMeshShape_finishCtor(m, 1);
        EXPECT_TRUE(cap.hasId(0x3A7C1E12));
        EXPECT_EQ(m->getFirstKey(), ZV_INVALID_SHAPE_KEY);
        EXPECT_EQ(m->getNumChildShapes(), 0);
        zvpStorageExtendedMeshShape_cleanup(m);
        original->removeReference();
    }
    {
        zvpConvexVerticesShape* original = makeCube(1);
        LoadArena arena;
        auto* m = static_cast<zvpConvexVerticesShape*>(arena.copy(original, sizeof(*original)));
        cases()[5].load(*m, arena);
        // Unlike the other shapes in this test, this one is not emptied: a count of 40 is reduced
        // to the 8 cube corners that are actually stored.
        m->m_numVertices = 40;
        zvTest::MessageCapture cap;
        zvpConvexVerticesShape_finishCtor(m, 1);
        EXPECT_TRUE(cap.hasId(0x3A7C1E02));
        EXPECT_EQ(m->getNumVertices(), 8);
        zvpConvexVerticesShape_cleanup(m);
        original->removeReference();
    }
}

TEST(zvpCollideShapeReflection, UndeclaredStoredWeldingTypeBecomesNone)
{
    const std::vector<Case> all = cases();
    // The triangle, the extended mesh and the storage mesh, all of which keep a welding type byte
    // of their own.
    for (int which : {4, 15, 16})
    {
        const Case& c = all[which];
        SCOPED_TRACE(c.name);
        zvpShape* original = c.make();
        LoadArena arena;
        void* bytes = arena.copy(original, c.size);
        c.load(*static_cast<zvpShape*>(bytes), arena);
        // Binds to the byte inside the copy so that the same name writes it before finishing and
        // reads it afterwards. Row 16 is reached through the extended mesh class, and a cast from
        // void* adjusts no address, so this depends on that base starting at the object's first
        // byte.
        zvUint8& type = which == 4 ? static_cast<zvpTriangleShape*>(bytes)->m_weldingType
                                   : static_cast<zvpExtendedMeshShape*>(bytes)->m_weldingType;
        type = 14;
        zvTest::MessageCapture cap;
        c.hooks.finish(bytes, 1);
        EXPECT_EQ(cap.countId(0x3A7C1E04), 1) << cap.text();
        EXPECT_EQ(int(type), int(zvpWeldingUtility::WELDING_TYPE_NONE));
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}

// Random stored counts and indices: finishing may report, queries must not crash.
TEST(zvpCollideShapeReflection, RandomStoredCountsNeverCrashAQuery)
{
    // The fixed seed repeats the same sequence on each run with the same standard library, so the
    // row and round named in a failure can be reproduced. The range -3 to 40 covers negative
    // counts, valid ones and ones well past the stored data.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> value(-3, 40);
    const std::vector<Case> all = cases();
    for (int round = 0; round < 60; ++round)
    {
        for (int which : {5, 10, 14, 15, 16})
        {
            const Case& c = all[which];
            zvpShape* original = c.make();
            LoadArena arena;
            void* bytes = arena.copy(original, c.size);
            c.load(*static_cast<zvpShape*>(bytes), arena);
            switch (which)
            {
            case 5:
                static_cast<zvpConvexVerticesShape*>(bytes)->m_numVertices = value(rng);
                break;
            case 10:
                static_cast<zvpMultiSphereShape*>(bytes)->m_numSpheres = value(rng);
                break;
            case 14:
                // The round picks which of the three triangles gets the random index; values 0 to
                // 5 are valid, the rest are not.
                static_cast<zvpSimpleMeshShape*>(bytes)->m_triangles[round % 3].m_b = value(rng);
                break;
            default:
            {
                // Shared by rows 15 and 16. The round modulo 3 picks the field to damage: triangle
                // count, vertex count, or index striding for the storage mesh. The striding is
                // masked to a byte, so -3 becomes 253. For the plain mesh the third choice is the
                // vertex count again.
                auto* m = static_cast<zvpExtendedMeshShape*>(bytes);
                auto& part = m->getTrianglesSubpartAt(0);
                if (round % 3 == 0)
                    part.m_numTriangleShapes = value(rng);
                else if (round % 3 == 1)
                    part.m_numVertices = value(rng);
                else if (which == 16)
                    part.m_indexStriding = zvUint16(value(rng) & 0xff);
                else
                    part.m_numVertices = value(rng);
                // Cuts a random count such as 40 down to the four triangles the caller's index
                // buffer holds; negative counts pass through unchanged and still test the finish
                // step.
                if (which == 15)
                    // The plain mesh reads the caller's buffers, which no load can check.
                    part.m_numTriangleShapes = zvMin2(part.m_numTriangleShapes, 4);
                break;
            }
            }
            {
                zvTest::MessageCapture cap;
                c.hooks.finish(bytes, 1);
                // A refused load says so once, then answers from what it kept.
                const int refusals = cap.count("[0x3A7C1E");
                EXPECT_LE(refusals, 1) << c.name << " round " << round << ": " << cap.text();
                // Asked whether or not the load was refused. When nothing was reported, getting
                // through these queries without a crash is the main check, along with the non-null
                // children that ask expects.
                const Answers a = ask(*static_cast<const zvpShape*>(bytes));
                if (refusals == 1)
                {
                    if (which == 5)
                    {
                        // The count is clamped to the stored vertex blocks.
                        const int n = static_cast<zvpConvexVerticesShape*>(bytes)->getNumVertices();
                        EXPECT_TRUE(n >= 0 && n <= static_cast<zvpConvexVerticesShape*>(original)->getNumVertices())
                            << n;
                    }
                    else if (which == 10)
                        EXPECT_EQ(static_cast<zvpMultiSphereShape*>(bytes)->getNumSpheres(), 0);
                    else
                        EXPECT_TRUE(a.keys.empty()) << c.name << " round " << round;
                }
            }
            c.hooks.cleanup(bytes);
            original->removeReference();
        }
    }
}

TEST(zvpCollideShapeReflection, CollidableOwnerOffsetFromItsLayout)
{
    zvpCollidable c;
    // The offset leads from the embedded handle back to the start of the collidable that contains
    // it, so adding it to the handle's address must give the address of the object.
    const int offset = zvpCollidable::getHandleOwnerOffset();
    EXPECT_EQ(reinterpret_cast<const char*>(c.getBroadPhaseHandle()) + offset, reinterpret_cast<const char*>(&c));
    alignas(16) unsigned char bytes[sizeof(zvpCollidable)];
    std::memcpy(bytes, &c, sizeof(c));
    // Cleared so the following calls show which flag fills it in: flag 0 must leave the 0, and
    // flag 1 must set it so that the handle finds the copy as its owner, not the object it was
    // copied from.
    reinterpret_cast<zvpCollidable*>(bytes)->getBroadPhaseHandle()->m_ownerOffset = 0;
    zvpCollidable_finishCtor(bytes, 0);
    EXPECT_EQ(reinterpret_cast<zvpCollidable*>(bytes)->getBroadPhaseHandle()->m_ownerOffset, 0);
    zvpCollidable_finishCtor(bytes, 1);
    EXPECT_EQ(reinterpret_cast<zvpCollidable*>(bytes)->getBroadPhaseHandle()->getOwner(), static_cast<void*>(bytes));
    zvpCollidable_finishCtor(ZV_NULL, 1);
}

TEST(zvpCollideShapeReflection, TazuCachesRefillOnlyAtExactlyOne)
{
    const zvTazuTest::Code code({0x10, 100, 100,  0x06, 0x10, 50,  50,  0x01, 0x30, 0x31, 0x10,
                                 150,  150, 0x01, 0x32, 0x10, 200, 200, 0x01, 0x33, 0x34});
    const zvpShape* children[5];
    for (int i = 0; i < 5; ++i)
        children[i] = new zvShapeTest::OffsetSphere(v(25.0f + 50.0f * i, 128, 128), 10);
    // The list has to take its references before the loop below drops the test's own; in the
    // opposite order the children would be destroyed before they were used.
    zvpListShape* list = new zvpListShape(children, 5);
    for (const zvpShape* c : children)
        const_cast<zvpShape*>(c)->removeReference();
    zvpTazuBvTreeShape* original = new zvpTazuBvTreeShape(list, code.get());
    EXPECT_EQ(zvpTazuBvTreeShape_getVtable(), tableOf(original));
    zvArray<zvpShapeKey> expected;
    zvAabb box;
    // The children are placed at x = 25, 75, 125, 175 and 225 while the box covers x from 0 to
    // 120, so the query has some to find and some to leave out. The assertion that follows guards
    // against comparing two empty results later.
    box.m_min = v(0, 100, 100);
    box.m_max = v(120, 150, 150);
    original->queryAabb(box, expected);
    ASSERT_FALSE(expected.isEmpty());

    // Both flags are non-zero, so a finish that merely tested for non-zero would fill the caches
    // for 2 as well and fail the checks at the end of the loop.
    for (int flag : {2, 1})
    {
        SCOPED_TRACE(flag);
        LoadArena arena;
        auto* t = static_cast<zvpTazuBvTreeShape*>(arena.copy(original, sizeof(zvpTazuBvTreeShape)));
        // The caches are not stored.
        t->m_tazuData = ZV_NULL;
        t->m_tazuDataSize = 0;
        t->m_codeInfoCopy.setZero();
        // The copy carries the same list and code pointers as the original, and its cleanup gives
        // back one reference to each, so both are taken beforehand.
        list->addReference();
        const_cast<zvpTazuCode*>(code.get())->addReference();
        std::memset(static_cast<void*>(t), 0, sizeof(void*));
        zvpTazuBvTreeShape_finishCtor(t, flag);
        EXPECT_EQ(tableOf(t), zvpTazuBvTreeShape_getVtable());
        EXPECT_EQ(t->m_bvTreeType, zvpBvTreeShape::BVTREE_TAZU);
        if (flag == 1)
        {
            EXPECT_EQ(t->getType(), zvcdShapeType::TAZU);
            // The cache must point straight at the code's own data, which means the code object
            // has to outlive the finished shape.
            EXPECT_EQ(t->m_tazuData, code.get()->m_data.begin());
            EXPECT_EQ(int(t->m_tazuDataSize), code.get()->m_data.getSize());
            zvArray<zvpShapeKey> got;
            t->queryAabb(box, got);
            ASSERT_EQ(got.getSize(), expected.getSize());
            EXPECT_EQ(t->getContainer(), list->getContainer());
        }
        else
        {
            // With flag 2 the shape keeps the general tree type and has no data pointer, so the
            // test makes no query on it.
            EXPECT_EQ(t->getType(), zvcdShapeType::BV_TREE);
            EXPECT_EQ(t->m_tazuData, nullptr);
        }
        zvpTazuBvTreeShape_cleanup(t);
    }
    // By now both copies have returned their references, so the original and then the list drop
    // their creation references.
    original->removeReference();
    list->removeReference();
}
