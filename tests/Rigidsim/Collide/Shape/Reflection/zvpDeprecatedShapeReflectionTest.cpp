/*
 * Copies the raw bytes of ordinary mesh shapes into memory the copies do not own, as a loader
 * would, then runs the finishCtor, getVtable and cleanup hooks on them. cases() describes the
 * shape classes, and loadedCopy() turns an original into an unfinished copy whose first word is
 * junk, so the finish hook has to run before a virtual call. ask() gathers a shape's answers as
 * plain values, to compare copy with original or to recognise an empty shape. A copy may borrow
 * data from its original and its Loaded, so cleanup runs while both are alive.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpDeprecatedShapeReflection.h>

#include <Rigidsim/Collide/Shape/Deprecated/Mesh/zvpFastMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/StorageMesh/zvpStorageMeshShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Rigidsim/Collide/Shape/Deprecated/zvpDeprecatedTestShapes.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>

using namespace zvDeprecatedTest;

namespace
{
    /// The first word of an object: its main table pointer.
    const void* tableOf(const void* object)
    {
        // Reads the word at offset 0, where the common C++ ABIs keep the main table pointer. The
        // object's type plays no part, so raw bytes can be passed as well as a constructed object.
        return *static_cast<const void* const*>(object);
    }

    // Raw memory a loader hands out: the object's bytes and, apart, each
    // array's elements, none of them owned by the loaded object.
    class Loaded
    {
    public:
        // Copies n bytes into a fresh block and returns its address. The result is a usable
        // pointer even for n = 0, where src is not read and may be null.
        void* place(const void* src, std::size_t n)
        {
            // Counts in 16-byte vectors, rounded up, plus one: n = 20 gives 35 / 16 + 1 = 3
            // vectors, and n = 0 gives 1, so data() has an element to point at. Vectors as
            // elements also keep the block aligned for shape data.
            m_blocks.emplace_back((n + 15) / 16 + 1);
            void* p = m_blocks.back().data();
            // memcpy must not be given a null source even for zero bytes, and an empty array may
            // have no elements to point at.
            if (n != 0)
                std::memcpy(p, src, n);
            return p;
        }
        // Expects an array whose header was copied bytewise and therefore still points at the
        // original's elements. It moves those elements into a block and points the header there,
        // with capacity equal to size and marked as not to be freed. The elements are copied
        // bytewise too, so arrays nested inside them still share the original's data until they
        // get their own call.
        template <typename E> void array(zvArray<E>& a)
        {
            const int n = a.getSize();
            a.setDataUserFree(static_cast<E*>(place(a.begin(), sizeof(E) * std::size_t(n))), n, n);
        }

    private:
        // Handed-out pointers lead into the inner vectors' buffers, which are not resized once
        // made. They stay valid until the Loaded is destroyed, so cleanup of the loaded object
        // must come before that.
        std::deque<std::vector<zvVector4f>> m_blocks;
    };

    /// A class's loader entry points.
    struct Hooks
    {
        // With flag 0 the hook just sets table pointers; with 1 it also checks and completes the
        // stored data. A null object is accepted with either flag.
        void (*finish)(void* object, int flag);
        // Runs the destructor's work in place and leaves the memory alone; null is accepted.
        void (*cleanup)(void* object);
        // Returns the value that tableOf() finds in an ordinary object of the class.
        const void* (*vtable)();
    };
    // Taking the functions as template arguments makes the compiler reject a hook whose signature
    // is not exactly the expected one.
    template <void (*F)(void*, int), void (*C)(void*), const void* (*V)()> Hooks hooksOf()
    {
        return {F, C, V};
    }
// Pastes the class name into the three hook names: HOOKS(zvpMeshShape) uses
// zvpMeshShape_finishCtor, zvpMeshShape_cleanup and zvpMeshShape_getVtable.
#define HOOKS(CLASS) hooksOf<CLASS##_finishCtor, CLASS##_cleanup, CLASS##_getVtable>()

    struct Case
    {
        const char* name;
        Hooks hooks;
        // Number of bytes to copy. It has to be the size of the complete class, because
        // loadedCopy() sees the object just as a zvpShape.
        std::size_t size;
        // Returns a new object with one reference, which the test gives back through
        // removeReference().
        std::function<zvpShape*()> make;
        /// Does to the copy what a loader (and, for the plain meshes, the application) does.
        std::function<void(zvpShape& copy, Loaded&)> load;
    };

    // Serves both the plain and the fast mesh, as the fields it touches belong to zvpMeshShape.
    void loadMesh(zvpShape& s, Loaded& l)
    {
        zvpMeshShape& m = static_cast<zvpMeshShape&>(s);
        // Has to come before the write to back() below: until the array has its own elements, that
        // write would change the original's last subpart.
        l.array(m.m_subparts);
        l.array(m.m_weldingInfo);
        // The buffers are the application's and stay where they are; the stored
        // material-index type of a part without indices may be unset.
        m.m_subparts.back().m_materialIndexStridingType = zvpMeshShape::MATERIAL_INDICES_INVALID;
    }

    // Copies in depth, from the outside in: the array of storage pointers, then the records behind
    // them, then the arrays inside each record. Every step works on what the step before has
    // copied.
    void loadStorage(zvpShape& s, Loaded& l)
    {
        zvpStorageMeshShape& m = static_cast<zvpStorageMeshShape&>(s);
        l.array(m.m_subparts);
        l.array(m.m_weldingInfo);
        // This copies the pointers, not the records, so the slots still lead to the original's
        // storages until the loop replaces them.
        l.array(m.m_storage);
        // The reference to the pointer matters: the loop rewrites the slot in the copied array,
        // not a local variable.
        for (zvpStorageMeshShape::SubpartStorage*& st : m.m_storage)
        {
            // The right-hand side reads st before the slot is overwritten. The record's table
            // pointer comes along with its bytes, and the tests run no finish hook of its own on
            // it.
            st = static_cast<zvpStorageMeshShape::SubpartStorage*>(l.place(st, sizeof(*st)));
            l.array(st->m_vertices);
            l.array(st->m_indices16);
            l.array(st->m_indices32);
            l.array(st->m_materialIndices);
            l.array(st->m_materials);
            l.array(st->m_materialIndices16);
            // The record lies inside a Loaded block, so dropping its last reference must not try
            // to free it.
            st->setNotOwned();
        }
        // Pointers are not stored.
        for (Subpart& p : m.m_subparts)
        {
            // With these cleared, a finished copy that answers like the original must have taken
            // its pointers from m_storage anew, not kept the ones into the original's buffers.
            p.m_vertexBase = ZV_NULL;
            p.m_indexBase = ZV_NULL;
            p.m_materialIndexBase = ZV_NULL;
            p.m_materialBase = ZV_NULL;
        }
    }

    // A non-null address with no object behind it. It is compared but not read, to tell whether
    // finishing replaced the material base or left it as it was.
    const zvpMeshMaterial* junkMaterials()
    {
        return reinterpret_cast<const zvpMeshMaterial*>(zvUlong(0x5A5A5A50));
    }

    // Gives the copy its own elements at two levels. An outer array must be moved before the loop
    // over it, or the loop would re-point the arrays of the original's chunks and pieces.
    void loadCompressed(zvpShape& s, Loaded& l)
    {
        Cms& m = static_cast<Cms&>(s);
        l.array(m.m_materials);
        l.array(m.m_materials16);
        l.array(m.m_materials8);
        l.array(m.m_transforms);
        l.array(m.m_bigVertices);
        l.array(m.m_bigTriangles);
        l.array(m.m_chunks);
        // c is already the copied chunk here, but its four arrays still lead to the original's
        // elements until these calls.
        for (Cms::Chunk& c : m.m_chunks)
        {
            l.array(c.m_vertices);
            l.array(c.m_indices);
            l.array(c.m_stripLengths);
            l.array(c.m_weldingInfo);
        }
        l.array(m.m_convexPieces);
        for (Cms::ConvexPiece& p : m.m_convexPieces)
            l.array(p.m_vertices);
        l.array(m.m_namedMaterials);
        // Loaded names borrow the packfile's text.
        for (zvpNamedMeshMaterial& n : m.m_namedMaterials)
        {
            // Writing the bare pointer over the name's first word goes around the string's own
            // assignment, so the copy gets no text of its own. The text stays in the original's
            // string, which therefore has to outlive the copy.
            const char* text = n.m_name.cString();
            std::memcpy(static_cast<void*>(&n.m_name), &text, sizeof(text));
        }
        // Not stored: whatever the loader left there.
        m.m_meshMaterials = junkMaterials();
        // A stride that NamedMaterialsBecomeTheBaseOnlyWhenFinishing expects unchanged after flag
        // 0 and replaced after flag 1.
        m.m_materialStriding = 4;
    }

    // The order is part of the contract: tests pick entries by position, with 0 the mesh, 1 the
    // fast mesh, 2 the storage mesh and 3 the compressed mesh. Spoil::which and round % 4 count
    // the same way, so a new class belongs at the end and needs the random test's arithmetic
    // adapted.
    std::vector<Case> cases()
    {
        return {
            {"mesh", HOOKS(zvpMeshShape), sizeof(zvpMeshShape),
             [] { return fillMesh(new zvpMeshShape(0.0f, 8), true); }, loadMesh},
            {"fastMesh", HOOKS(zvpFastMeshShape), sizeof(zvpFastMeshShape),
             [] { return fillMesh(new zvpFastMeshShape(0.0f, 8), false); }, loadMesh},
            {"storageMesh", HOOKS(zvpStorageMeshShape), sizeof(zvpStorageMeshShape), makeStorage, loadStorage},
            {"compressedMesh", HOOKS(zvpCompressedMeshShape), sizeof(zvpCompressedMeshShape), makeCompressed,
             loadCompressed},
        };
    }

    // What a shape answers, kept as values so that it can be compared after the shape is gone.
    struct Answers
    {
        // Twelve numbers: min and max for x, y and z, first for the identity and then for the
        // turned transform. Entries 0 and 1 are the plain x range, 6 and 7 the turned one.
        std::vector<float> box;
        // At most 64 keys, in the container's order; filters runs parallel to it.
        std::vector<zvpShapeKey> keys;
        std::vector<zvUint32> filters;
        // One entry per ray, parallel to rayKeys; 1 means that the ray hit nothing.
        std::vector<float> fractions;
        std::vector<zvpShapeKey> rayKeys;
    };

    // Uses virtual calls throughout, so a loaded copy must be finished before it is passed in.
    Answers ask(const zvpShape& s)
    {
        Answers a;
        zvTransformf id, turned;
        id.setIdentity();
        turned.setIdentity();
        // The second transform is turned about z, so the box is asked for in a rotated frame as
        // well.
        turned.getRotation().setAxisAngle(v(0, 0, 1), 0.5f);
        for (const zvTransformf* t : {&id, &turned})
        {
            zvAabb box;
            s.getAabb(*t, 0.0f, box);
            for (int i = 0; i < 3; ++i)
            {
                a.box.push_back(box.m_min.getComponent(i));
                a.box.push_back(box.m_max.getComponent(i));
            }
        }
        // Used without a null test, since the shapes from cases() are collections and have a
        // container.
        const zvpShapeContainer* c = s.getContainer();
        zvpShapeBufferStorage buffer;
        // The limit of 64 ends the walk even if a damaged shape keeps handing out further keys.
        for (zvpShapeKey k = c->getFirstKey(); k != ZV_INVALID_SHAPE_KEY && a.keys.size() < 64; k = c->getNextKey(k))
        {
            a.keys.push_back(k);
            a.filters.push_back(c->getCollisionFilterInfo(k));
            // One buffer can serve for all keys because the child is tested for null and not kept.
            EXPECT_NE(c->getChildShape(k, buffer), nullptr);
        }
        const zvVector4f from[4] = {v(0.3f, 0.4f, 10), v(1.6f, 0.7f, -10), v(0.2f, 0.3f, -10), v(11.2f, 1.0f, 10)};
        for (const zvVector4f& f : from)
        {
            zvVector4f to = f;
            // Mirrors the start in z: from (0.3, 0.4, 10) the ray runs to (0.3, 0.4, -10), so a
            // surface at z = 0 would be hit at fraction 0.5. The two starts at z = -10 come from
            // below.
            to.setComponent(2, -f.getComponent(2));
            // A new output for each ray, so a miss reports the default fraction and not the
            // previous ray's hit.
            zvpShapeRayCastOutput out;
            s.castRay(zvShapeTest::ray(f, to), out);
            a.fractions.push_back(out.m_hitFraction);
            a.rayKeys.push_back(out.m_shapeKeys[0]);
        }
        return a;
    }

    // True for a shape with no keys or children, no ray hits, and boxes turned inside out for both
    // transforms.
    bool answersEmpty(const zvpShape& s)
    {
        const Answers a = ask(s);
        // A minimum above the maximum marks a box that holds nothing. Testing x is enough here:
        // entries 0 and 1 for the identity, 6 and 7 for the turned transform.
        return a.keys.empty() && a.box[0] > a.box[1] && a.box[6] > a.box[7] &&
               a.fractions == std::vector<float>(4, 1.0f) && s.getContainer()->getNumChildShapes() == 0;
    }

    /// A loaded copy of c's shape, not yet finished; its table slot holds junk.
    void* loadedCopy(const Case& c, const zvpShape& original, Loaded& l,
                     const std::function<void(zvpShape&)>& spoil = {})
    {
        // The steps below depend on their order. After this copy the arrays still share the
        // original's elements, and the load step gives the copy its own.
        void* bytes = l.place(&original, c.size);
        c.load(*static_cast<zvpShape*>(bytes), l);
        // Runs after the load step, so that the damage lands in the copy's arrays and the original
        // keeps its answers.
        if (spoil)
            spoil(*static_cast<zvpShape*>(bytes));
        // Last of all, since from here on a virtual call on the copy would go through a junk
        // table. Just the first word is overwritten.
        std::memset(bytes, 0xCD, sizeof(void*));
        return bytes;
    }
} // namespace

// Loads, finishes and queries one copy per class and expects the original's answers, type numbers
// and table, without a message.
TEST(zvpDeprecatedShapeReflection, LoadedCopyAnswersLikeTheOriginal)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        zvpShape* original = c.make();
        const Answers expected = ask(*original);
        ASSERT_EQ(c.hooks.vtable(), tableOf(original)) << "getVtable is the ordinary object's table";
        // Keeps the comparison from passing on two empty key lists.
        ASSERT_GE(expected.keys.size(), 4u);

        Loaded l;
        void* bytes = loadedCopy(c, *original, l,
                                 [](zvpShape& s)
                                 {
                                     // Wrong type numbers go into the copy, so the later checks of
                                     // getType() and m_collectionType depend on finishing to put
                                     // the class's own values back.
                                     s.setType(zvcdShapeType::INVALID);
                                     static_cast<zvpShapeCollection&>(s).m_collectionType =
                                         zvpShapeCollection::COLLECTION_LIST;
                                 });
        zvpShapeCollection* loaded = static_cast<zvpShapeCollection*>(bytes);
        {
            // The capture spans the finish call alone, so messages from the queries further down
            // do not count.
            zvTest::MessageCapture cap;
            c.hooks.finish(bytes, 1);
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        EXPECT_EQ(tableOf(loaded), c.hooks.vtable());
        EXPECT_EQ(loaded->getType(), original->getType());
        EXPECT_EQ(loaded->m_collectionType, static_cast<zvpShapeCollection*>(original)->m_collectionType);
        const Answers got = ask(*loaded);
        EXPECT_EQ(got.box, expected.box);
        EXPECT_EQ(got.keys, expected.keys);
        EXPECT_EQ(got.filters, expected.filters);
        EXPECT_EQ(got.fractions, expected.fractions);
        EXPECT_EQ(got.rayKeys, expected.rayKeys);
        // Without a real hit, equal fractions could mean that both shapes missed with every ray.
        EXPECT_LT(got.fractions[0], 1.0f);

        // Goes before the original's release, because the copy may still use the original's vertex
        // buffers or name texts.
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}

// Finishes the same copy twice, first with 0 and then with 1, to show which of the two calls
// repairs the material-index type.
TEST(zvpDeprecatedShapeReflection, MeshFixUpsOnlyWhenFinishing)
{
    const Case c = cases()[0];
    zvpShape* original = c.make();
    Loaded l;
    zvpMeshShape* m = static_cast<zvpMeshShape*>(loadedCopy(c, *original, l));
    zvpMeshShape_finishCtor(m, 0);
    // Part 1 is the last subpart, the one loadMesh() marked as unset; flag 0 leaves that mark in
    // place.
    EXPECT_EQ(m->m_subparts[1].m_materialIndexStridingType, zvpMeshShape::MATERIAL_INDICES_INVALID);
    zvpMeshShape_finishCtor(m, 1);
    EXPECT_EQ(m->m_subparts[1].m_materialIndexStridingType, zvpMeshShape::MATERIAL_INDICES_INT8);
    // Part 0 was not marked by loadMesh(), so its stored type has to come through both calls
    // unchanged.
    EXPECT_EQ(m->m_subparts[0].m_materialIndexStridingType, zvpMeshShape::MATERIAL_INDICES_INT8);
    zvpMeshShape_cleanup(m);
    original->removeReference();
}

// Checks the material base in two copies, one with named materials and one whose list is emptied
// before finishing.
TEST(zvpDeprecatedShapeReflection, NamedMaterialsBecomeTheBaseOnlyWhenFinishing)
{
    const Case c = cases()[3];
    zvpShape* original = c.make();
    Loaded l;
    Cms* m = static_cast<Cms*>(loadedCopy(c, *original, l));
    zvpCompressedMeshShape_finishCtor(m, 0);
    EXPECT_EQ(m->m_meshMaterials, junkMaterials());
    EXPECT_EQ(m->m_materialStriding, 4);
    zvpCompressedMeshShape_finishCtor(m, 1);
    EXPECT_EQ(m->m_meshMaterials, m->m_namedMaterials.begin());
    // The stride has to be the size of the named record, so that stepping from one material index
    // to the next lands on the next name.
    EXPECT_EQ(m->m_materialStriding, sizeof(zvpNamedMeshMaterial));
    EXPECT_EQ(m->getCollisionFilterInfo(0), 0x22u);
    zvpCompressedMeshShape_cleanup(m);

    // Without named materials the unstored base is the loader's junk: no material
    // is answered, while the stored count still says two.
    Cms* plain = static_cast<Cms*>(l.place(original, sizeof(Cms)));
    // Called directly and not through loadedCopy(), so this second copy keeps a valid table and
    // skips the junk step.
    loadCompressed(*plain, l);
    // Empties the list in the copy alone; this has to happen before finishing, which picks the
    // base from it.
    plain->m_namedMaterials.setDataUserFree(ZV_NULL, 0, 0);
    zvTest::MessageCapture cap;
    zvpCompressedMeshShape_finishCtor(plain, 1);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
    EXPECT_EQ(plain->m_numMaterials, 2);
    EXPECT_EQ(plain->m_meshMaterials, nullptr);
    for (zvpShapeKey k = plain->getFirstKey(); k != ZV_INVALID_SHAPE_KEY; k = plain->getNextKey(k))
    {
        EXPECT_EQ(plain->getMeshMaterial(k), nullptr);
        // With no material to ask, every key gets the same value 0x99, whereas key 0 answered 0x22
        // through the named materials above.
        EXPECT_EQ(plain->getCollisionFilterInfo(k), 0x99u);
    }
    zvpCompressedMeshShape_cleanup(plain);
    original->removeReference();
}

// A stored welding type that is no declared value must be reported once and then count as none, as
// seen through a child triangle.
TEST(zvpDeprecatedShapeReflection, UndeclaredStoredWeldingTypeBecomesNone)
{
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        zvpShape* original = c.make();
        Loaded l;
        // The finish hook's address tells the classes apart. That is needed because the compressed
        // mesh is no zvpMeshShape and has an m_weldingType of its own.
        const bool compressed = c.hooks.finish == zvpCompressedMeshShape_finishCtor;
        void* bytes = loadedCopy(c, *original, l,
                                 [&](zvpShape& s)
                                 {
                                     zvUint8& type = compressed ? static_cast<Cms&>(s).m_weldingType
                                                                : static_cast<zvpMeshShape&>(s).m_weldingType;
                                     type = 14;
                                 });
        zvTest::MessageCapture cap;
        c.hooks.finish(bytes, 1);
        EXPECT_EQ(cap.countId(0x3A7C1E04), 1) << cap.text();
        const zvpShapeContainer* box = static_cast<const zvpShape*>(bytes)->getContainer();
        zvpShapeBufferStorage buffer;
        const zvpShapeKey first = box->getFirstKey();
        ASSERT_NE(first, ZV_INVALID_SHAPE_KEY);
        auto* tri = static_cast<const zvpTriangleShape*>(box->getChildShape(first, buffer));
        ASSERT_NE(tri, nullptr);
        // The triangle handed out for the first key carries the shape's welding type, so the
        // replaced value is checked through a query and not by reading the field.
        EXPECT_EQ(int(tri->getWeldingType()), int(zvpWeldingUtility::WELDING_TYPE_NONE));
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}

// Runs each hook on zeroed bytes, where whatever the hook writes shows up as a non-zero byte.
TEST(zvpDeprecatedShapeReflection, FlagZeroSetsTablesOnlyAndNullDoesNothing)
{
    struct Entry
    {
        Hooks hooks;
        std::size_t size;
        /// Bytes of table pointers besides the main one: a collection's container face.
        std::size_t otherTables;
    };
    std::vector<Entry> all;
    for (const Case& c : cases())
        all.push_back({c.hooks, c.size, sizeof(void*)});
    // The subpart storage is no shape and has a single table, hence 0 bytes for other tables.
    all.push_back({HOOKS(zvpStorageMeshShapeSubpartStorage), sizeof(zvpStorageMeshShape::SubpartStorage), 0});
    for (const auto& [hooks, size, otherTables] : all)
    {
        // Sized for the compressed mesh; the assertion on size below guards the other classes
        // against overrunning it.
        alignas(16) unsigned char raw[sizeof(zvpCompressedMeshShape) + 16];
        ASSERT_LE(size, sizeof(raw));
        std::memset(raw, 0, sizeof(raw));
        hooks.finish(raw, 0);
        EXPECT_EQ(tableOf(raw), hooks.vtable());
        // No class here writes its type byte when only the tables are set.
        std::size_t changed = 0;
        // Starts behind the main table pointer, which is checked separately through tableOf().
        for (std::size_t i = sizeof(void*); i < size; ++i)
            changed += raw[i] != 0;
        // An upper bound, not an exact count, as some bytes of a table address can be zero: an
        // address with two zero bytes changes at most six of its eight.
        EXPECT_LE(changed, otherTables);
        hooks.finish(ZV_NULL, 1);
        hooks.cleanup(ZV_NULL);
    }
    zvpCompressedMeshShapeChunk_finishCtor(ZV_NULL, 1);
    zvpCompressedMeshShapeConvexPiece_cleanup(ZV_NULL);
}

// Builds objects in stack buffers, where an attempt to free the memory would be an error in
// itself.
TEST(zvpDeprecatedShapeReflection, CleanupDestroysWithoutFreeing)
{
    // Objects in memory the caller keeps: cleanup releases what they hold, never the memory itself.
    alignas(16) unsigned char storageMem[sizeof(zvpStorageMeshShape)];
    zvpStorageMeshShape* s = new (storageMem) zvpStorageMeshShape(0.0f, 8);
    s->setNotOwned();
    s->addSubpart(buffers().listPart());
    zvpStorageMeshShape::SubpartStorage* st = s->m_storage[0];
    // A second reference keeps the storage alive through the cleanup, so its count can be read
    // afterwards: 2 before, 1 once the shape has let go.
    st->addReference();
    zvpStorageMeshShape_cleanup(storageMem);
    EXPECT_EQ(st->getReferenceCount(), 1);
    st->removeReference();

    alignas(16) unsigned char cmsMem[sizeof(Cms)];
    Cms* source = makeCompressed();
    Cms* cms = new (cmsMem) Cms(*source);
    cms->setNotOwned();
    // Released before the copy is cleaned up, so the copy made by the constructor has to stand on
    // its own.
    source->removeReference();
    zvpCompressedMeshShape_cleanup(cmsMem);

    // The plain records free the arrays they own (the leak check sees the rest).
    alignas(16) unsigned char chunkMem[sizeof(Cms::Chunk)];
    Cms::Chunk* chunk = new (chunkMem) Cms::Chunk;
    chunk->m_indices.pushBack(1);
    chunk->m_vertices.pushBack(2);
    // Finishing a record that is already constructed must leave its arrays as they are; the stored
    // 1 is still there afterwards.
    zvpCompressedMeshShapeChunk_finishCtor(chunkMem, 1);
    EXPECT_EQ(chunk->m_indices[0], 1);
    zvpCompressedMeshShapeChunk_cleanup(chunkMem);
    alignas(16) unsigned char pieceMem[sizeof(Cms::ConvexPiece)];
    Cms::ConvexPiece* piece = new (pieceMem) Cms::ConvexPiece;
    piece->m_vertices.pushBack(3);
    zvpCompressedMeshShapeConvexPiece_finishCtor(pieceMem, 1);
    EXPECT_EQ(piece->m_vertices[0], 3);
    zvpCompressedMeshShapeConvexPiece_cleanup(pieceMem);
}

// Looks up each class by its flat name and compares scoped name, size and table with the class
// itself.
TEST(zvpDeprecatedShapeReflection, TypeInfosRegisterUnderTheirNames)
{
    zvTypeInfoRegistry registry;
    registry.registerList(zvTest::moduleTypeInfos());
    const struct
    {
        const char* name;
        // Differs from name for the nested record, which is registered without the colons and
        // reports them in its scoped name.
        const char* scoped;
        int size;
        const void* vtable;
    } expected[] = {
        {"zvpMeshShape", "zvpMeshShape", int(sizeof(zvpMeshShape)), zvpMeshShape_getVtable()},
        {"zvpFastMeshShape", "zvpFastMeshShape", int(sizeof(zvpFastMeshShape)), zvpFastMeshShape_getVtable()},
        {"zvpStorageMeshShape", "zvpStorageMeshShape", int(sizeof(zvpStorageMeshShape)),
         zvpStorageMeshShape_getVtable()},
        {"zvpStorageMeshShapeSubpartStorage", "zvpStorageMeshShape::SubpartStorage",
         int(sizeof(zvpStorageMeshShape::SubpartStorage)), zvpStorageMeshShapeSubpartStorage_getVtable()},
        {"zvpCompressedMeshShape", "zvpCompressedMeshShape", int(sizeof(Cms)), zvpCompressedMeshShape_getVtable()},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.name);
        const zvTypeInfo* info = registry.getTypeInfo(e.name);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->getScopedName(), e.scoped);
        // The raw scoped name starts with a marker character that getScopedName() leaves out.
        EXPECT_EQ(info->getScopedNameRaw()[0], '!');
        EXPECT_EQ(info->getSize(), e.size);
        EXPECT_EQ(info->getVtable(), e.vtable);
    }
    zvpStorageMeshShape::SubpartStorage ordinary;
    EXPECT_EQ(zvpStorageMeshShapeSubpartStorage_getVtable(), tableOf(&ordinary));
}

TEST(zvpDeprecatedShapeReflection, ChunkAndConvexPieceAllocatorsCheckSizes)
{
    alignas(16) unsigned char buf[sizeof(Cms::Chunk)];
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(Cms::Chunk::operator new(sizeof(Cms::Chunk), buf), static_cast<void*>(buf));
        EXPECT_EQ(Cms::ConvexPiece::operator new(sizeof(Cms::ConvexPiece), buf), static_cast<void*>(buf));
        EXPECT_TRUE(cap.lines().empty());
        // The chunk's size is passed to the piece's operator new. The mismatch is reported once,
        // yet the caller still gets the given address back.
        EXPECT_EQ(Cms::ConvexPiece::operator new(sizeof(Cms::Chunk), buf), static_cast<void*>(buf));
        EXPECT_EQ(cap.countId(0x77bb90a1), 1);
    }
    {
        Cms::ConvexPiece* p = new Cms::ConvexPiece;
        ASSERT_NE(p, nullptr);
        p->m_vertices.pushBack(1);
        zvTest::MessageCapture cap;
        delete p;
        EXPECT_TRUE(cap.lines().empty());
        // A block of another size handed to the record's delete: reported, then freed with the stated size.
        void* q = zvMemoryRouter::getInstance().heap().allocateBlock(8);
        Cms::Chunk::operator delete(q, 8);
        EXPECT_EQ(cap.countId(0x6c787b7f), 1);
    }
}

// Each entry damages one loaded copy. Finishing must report it exactly once, and the shape must
// then behave as empty and still be cleaned up normally.
TEST(zvpDeprecatedShapeReflection, FailingLoadedShapesReportOnceAndAnswerEmpty)
{
    struct Spoil
    {
        const char* name;
        // Index into cases(), which also decides what the spoil function may cast the shape to.
        int which;
        zvUint32 id;
        std::function<void(zvpShape&)> spoil;
    };
    // The return types are spelled out because a lambda would otherwise deduce a value and the
    // damage would go into a temporary copy.
    auto mesh = [](zvpShape& s) -> zvpMeshShape& { return static_cast<zvpMeshShape&>(s); };
    auto cms = [](zvpShape& s) -> Cms& { return static_cast<Cms&>(s); };
    const Spoil spoils[] = {
        {"mesh corner past the vertices", 0, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_subparts[0].m_numVertices = 4; }},
        {"mesh without key bits", 0, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_numBitsForSubpartIndex = 0; }},
        {"mesh more subparts than keys", 0, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_numBitsForSubpartIndex = 1; }},
        {"mesh more triangles than keys", 0, 0x3A7C1E20,
         [&](zvpShape& s) { mesh(s).m_subparts[0].m_numTriangles = (1 << 24) + 1; }},
        {"mesh welding words missing", 0, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_subparts[1].m_triangleOffset = 5; }},
        {"mesh index width", 0, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_subparts[1].m_stridingType = 3; }},
        {"fast mesh flip", 1, 0x3A7C1E20, [&](zvpShape& s) { mesh(s).m_subparts[0].m_flipAlternateTriangles = 2; }},
        {"storage more triangles than stored", 2, 0x5B1C7A06,
         [&](zvpShape& s) { mesh(s).m_subparts[1].m_numTriangles = 5; }},
        {"storage without key bits", 2, 0x5B1C7A06, [&](zvpShape& s) { mesh(s).m_numBitsForSubpartIndex = 40; }},
        {"storage key bits 0 and a short storage", 2, 0x5B1C7A06,
         [&](zvpShape& s)
         {
             // Two faults in one load: the key bits and the triangle count. There must still be
             // one report, and the key bits must end up between 1 and 31.
             mesh(s).m_numBitsForSubpartIndex = 0;
             mesh(s).m_subparts[1].m_numTriangles = 5;
         }},
        {"storage key bits 32 and a short storage", 2, 0x5B1C7A06,
         [&](zvpShape& s)
         {
             mesh(s).m_numBitsForSubpartIndex = 32;
             mesh(s).m_subparts[1].m_numTriangles = 5;
         }},
        {"chunk referencing an instance", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_chunks[0].m_reference = 1; }},
        {"chunk referencing nothing", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_chunks[1].m_reference = 7; }},
        {"transform index", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_chunks[1].m_transformIndex = 1; }},
        {"big triangle transform", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_bigTriangles[0].m_transformIndex = 3; }},
        {"big triangle corner", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_bigTriangles[0].m_c = 3; }},
        {"big triangle material", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_bigTriangles[0].m_material = 2; }},
        {"strips longer than the indices", 3, 0x3A7C1E21,
         [&](zvpShape& s) { cms(s).m_chunks[0].m_stripLengths[0] = 13; }},
        {"chunk corner", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_chunks[0].m_indices[10] = 8; }},
        {"triangle material", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_materials8[10] = 2; }},
        {"triangle materials missing", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_materials8.setSize(9); }},
        {"more materials than named", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_numMaterials = 3; }},
        {"material type", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_materialType = 9; }},
        {"piece over 32 vertices", 3, 0x3A7C1E21,
         [&](zvpShape& s)
         {
             zvArray<zvUint16>& q = cms(s).m_convexPieces[0].m_vertices;
             // 99 numbers are 33 vertices of three each, one more than 32. The buffer is static
             // because the shape keeps pointing at it after the lambda has returned.
             static zvUint16 many[99] = {};
             q.setDataUserFree(many, 99, 99);
         }},
        {"piece vertex triples", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_convexPieces[0].m_vertices.setSize(17); }},
        {"piece referencing nothing", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_convexPieces[0].m_reference = 0; }},
        {"bits per index", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_bitsPerIndex = 30; }},
        {"index masks", 3, 0x3A7C1E21, [&](zvpShape& s) { cms(s).m_indexMask = 0xFF; }},
    };
    // Kept for the whole loop, since c below is a reference into it.
    const std::vector<Case> all = cases();
    for (const Spoil& sp : spoils)
    {
        SCOPED_TRACE(sp.name);
        const Case& c = all[sp.which];
        zvpShape* original = c.make();
        Loaded l;
        void* bytes = loadedCopy(c, *original, l, sp.spoil);
        zvTest::MessageCapture cap;
        c.hooks.finish(bytes, 1);
        EXPECT_EQ(cap.countId(sp.id), 1) << cap.text();
        EXPECT_FALSE(cap.hasId(0x1791C2DB)) << "one report, not one per triangle";
        // Entries 0 to 2 are zvpMeshShape objects and have subpart key bits; entry 3 is the
        // compressed mesh, for which the cast would be wrong.
        if (sp.which < 3)
        {
            // Key decoding shifts by 32 - bits and by bits: both must stay below 32.
            const int bits = static_cast<const zvpMeshShape*>(bytes)->m_numBitsForSubpartIndex;
            EXPECT_TRUE(bits >= 1 && bits <= 31) << bits;
        }
        EXPECT_TRUE(answersEmpty(*static_cast<const zvpShape*>(bytes)));
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}

// Random stored counts and indices: finishing may report, queries must neither
// crash nor read outside the loaded data.
TEST(zvpDeprecatedShapeReflection, RandomStoredChangesNeverCrashAQuery)
{
    // A fixed seed makes the rounds repeat from run to run, so a failing round number can be
    // looked at again.
    std::mt19937 rng(20240611);
    // Yields -6 to 41: negative counts, zero, plausible values and values past 32.
    auto value = [&rng] { return int(rng() % 48) - 6; };
    const std::vector<Case> all = cases();
    for (int round = 0; round < 300; ++round)
    {
        // Cycles through the four classes, 75 rounds each.
        const Case& c = all[round % 4];
        zvpShape* original = c.make();
        Loaded l;
        auto spoil = [&](zvpShape& shape)
        {
            // One to three changes; they may strike the same field, in which case the last one
            // stands.
            for (int n = 1 + int(rng() % 3); n > 0; --n)
            {
                if (round % 4 < 3)
                {
                    zvpMeshShape& m = static_cast<zvpMeshShape&>(shape);
                    Subpart& p = m.m_subparts[int(rng() % zvUint32(m.m_subparts.getSize()))];
                    const bool storage = round % 4 == 2;
                    // Choices 6 and up concern the index data, which the storage mesh owns. The
                    // plain meshes draw from 0 to 5.
                    switch (rng() % (storage ? 9 : 6))
                    {
                    case 0:
                        m.m_numBitsForSubpartIndex = value();
                        break;
                    case 1:
                        p.m_numVertices = value();
                        break;
                    // The plain meshes read the application's buffers, which no load can check.
                    case 2:
                        // For the plain meshes this gives -6 to 4, for the storage mesh the full
                        // range of value().
                        p.m_numTriangles = storage ? value() : zvMin2(value(), 4);
                        break;
                    case 3:
                        p.m_triangleOffset = value();
                        break;
                    case 4:
                        p.m_numMaterials = value();
                        break;
                    case 5:
                        // The new size lies between 0 and the present one, so the array shrinks or
                        // stays and does not need new memory.
                        m.m_weldingInfo.setSize(int(rng() % zvUint32(m.m_weldingInfo.getSize() + 1)));
                        break;
                    case 6:
                        p.m_indexStriding = value();
                        break;
                    case 7:
                        // The remainder keeps the sign of value(), so the type ranges from -3 to
                        // 3.
                        p.m_stridingType = zvInt8(value() % 4);
                        break;
                    default:
                    {
                        zvpStorageMeshShape::SubpartStorage& st = *static_cast<zvpStorageMeshShape&>(m).m_storage[0];
                        // A negative value wraps in 16 bits: -6 becomes 65530, an index far past
                        // the vertices.
                        st.m_indices16[int(rng() % zvUint32(st.m_indices16.getSize()))] = zvUint16(value());
                        break;
                    }
                    }
                }
                else
                {
                    Cms& m = static_cast<Cms&>(shape);
                    Cms::Chunk& chunk = m.m_chunks[0];
                    // Wraps as the stored indices do, -6 to 65530, and is narrowed once more where
                    // a byte is stored, to 250.
                    const zvUint16 any = zvUint16(value());
                    switch (rng() % 11)
                    {
                    case 0:
                        chunk.m_indices[int(rng() % 12)] = any;
                        break;
                    case 1:
                        chunk.m_stripLengths[0] = any;
                        break;
                    case 2:
                        m.m_chunks[int(rng() % 2)].m_reference = zvUint16(rng() % 3);
                        break;
                    case 3:
                        m.m_chunks[int(rng() % 2)].m_transformIndex = any;
                        break;
                    case 4:
                        m.m_bigTriangles[0].m_b = any;
                        break;
                    case 5:
                        m.m_materials8[int(rng() % 12)] = zvUint8(any);
                        break;
                    case 6:
                        m.m_numMaterials = any;
                        break;
                    case 7:
                        m.m_bitsPerIndex = value();
                        break;
                    case 8:
                        // Sizes 0 to 18 include ones that are not a multiple of three.
                        m.m_convexPieces[0].m_vertices.setSize(int(rng() % 19));
                        break;
                    case 9:
                        m.m_materialType = zvUint8(rng() % 6);
                        break;
                    default:
                        chunk.m_materialInfo = zvUint32(value());
                        break;
                    }
                }
            }
        };
        void* bytes = loadedCopy(c, *original, l, spoil);
        {
            zvTest::MessageCapture cap;
            c.hooks.finish(bytes, 1);
            const zvpShape& s = *static_cast<const zvpShape*>(bytes);
            // A refused load says so once and then answers as an empty shape.
            const int refusals = cap.countId(0x3A7C1E20) + cap.countId(0x3A7C1E21) + cap.countId(0x5B1C7A06);
            // Zero refusals are fine as well, since a random change can leave the data consistent.
            EXPECT_LE(refusals, 1) << c.name << " round " << round << ": " << cap.text();
            if (refusals == 1)
            {
                EXPECT_TRUE(answersEmpty(s)) << c.name << " round " << round;
            }
            // These queries run for refused and accepted loads alike, with keys that need not
            // exist in the shape.
            const zvpShapeContainer* box = s.getContainer();
            zvpShapeBufferStorage buffer;
            for (zvpShapeKey k : {zvpShapeKey(0), zvpShapeKey(5), zvpShapeKey(0x01000002), zvpShapeKey(0x7FFFFFFF)})
            {
                // The result is dropped: the point is that the call returns without reading
                // outside the loaded data.
                box->getChildShape(k, buffer);
                box->getCollisionFilterInfo(k);
            }
        }
        c.hooks.cleanup(bytes);
        original->removeReference();
    }
}
