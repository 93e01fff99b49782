/*
 * Builds a linked set of height-field shapes and a convex piece mesh, copies each object's bytes
 * into separate memory as a loader would, and runs the finish and cleanup hooks on the copies.
 * Originals holds the ordinary objects, Loader owns the copied blocks, and LoadedGraph links the
 * copies to one another. ask() turns a shape's answers into comparable values, for intact loads as
 * well as damaged ones. Damage goes in between building the graph and finish(1); queries come
 * after that, and cleanup() runs before the Loader frees its blocks.
 */
#include <Rigidsim/Collide/Shape/Reflection/zvpHeightFieldShapeReflection.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <Rigidsim/Collide/Shape/HeightField/zvpHeightFieldTestUtil.h>
#include <Rigidsim/Collide/Shape/HeightField/CompressedSampledHeightField/zvpCompressedSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>
#include <Rigidsim/Collide/Shape/HeightField/Plane/zvpPlaneShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeTestUtil.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    using T = zvcdShapeType::ShapeTypeEnum;
    using Level = zvpSampledHeightFieldShape::CoarseMinMaxLevel;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0);
    }

    // Copies the pointer out bytewise, so it can be read at any offset of an object or of raw
    // memory without regard to the type stored there.
    const void* tableAt(const void* object, std::size_t offset)
    {
        const void* t;
        std::memcpy(&t, static_cast<const char*>(object) + offset, sizeof(t));
        return t;
    }

    // Byte distance of a part from the start of its object. The caller converts to the base class
    // first, since that conversion is what moves the pointer to the part.
    std::size_t offsetOf(const void* object, const void* part)
    {
        return std::size_t(static_cast<const char*>(part) - static_cast<const char*>(object));
    }

    // Offsets of every table pointer of an object: 0, and the container face of
    // collections and of the tree's embedded child container.
    std::vector<std::size_t> tableOffsets(const zvpShape* s)
    {
        // The dynamic casts below read the object's own table, so this may be called on an
        // ordinary or a finished object, but not after forgetTables() has overwritten the table.
        std::vector<std::size_t> offsets{0};
        if (auto* c = dynamic_cast<const zvpShapeCollection*>(s))
            offsets.push_back(offsetOf(s, static_cast<const zvpShapeContainer*>(c)));
        if (auto* t = dynamic_cast<const zvpTriSampledHeightFieldBvTreeShape*>(s))
            offsets.push_back(offsetOf(s, &t->m_childContainer));
        return offsets;
    }

    // Plays the loader: each object's bytes in fresh memory that nothing owns,
    // arrays re-pointed at copies of their contents, table slots garbage.
    class Loader
    {
    public:
        // Returns the memory without running destructors, so the loaded objects must have been
        // cleaned up before the Loader goes out of scope.
        ~Loader()
        {
            for (void* p : m_blocks)
                ::operator delete(p, std::align_val_t(16));
        }
        // Copies n bytes into a block aligned to 16 and keeps the block until the Loader is
        // destroyed.
        void* bytes(const void* src, std::size_t n)
        {
            // The block is no larger than the data, so a memory checker can notice a read just
            // past the end. An empty array gets 16 bytes and thus still has an address of its own.
            void* p = ::operator new(n == 0 ? 16 : n, std::align_val_t(16));
            if (n != 0)
                std::memcpy(p, src, n);
            m_blocks.push_back(p);
            return p;
        }
        // Copies the object itself and nothing it points to. The copy's arrays share the
        // original's elements until array() is called on them.
        template <typename C> C* object(const C& original)
        {
            C* c = static_cast<C*>(bytes(&original, sizeof(C)));
            // The memory belongs to the Loader, so reference counting must not free the object
            // when its last reference goes.
            c->setNotOwned();
            return c;
        }
        // Loaded bytes carry no valid tables; done last, as nothing may touch the object until it is finished.
        static void forgetTables(void* object, const std::vector<std::size_t>& offsets)
        {
            for (std::size_t o : offsets)
                std::memset(static_cast<char*>(object) + o, 0xCD, sizeof(void*));
        }
        // Moves the elements into a block of the Loader and marks the array as not owning them.
        // Elements are copied bytewise, so arrays inside them need their own call afterwards.
        template <typename E> void array(zvArray<E>& a)
        {
            E* data = static_cast<E*>(bytes(a.begin(), sizeof(E) * std::size_t(a.getSize())));
            a.setDataUserFree(data, a.getSize(), a.getSize());
        }
        void tree(zvpSampledHeightFieldShape& s)
        {
            // The levels must be copied first; otherwise the loop would re-point the min/max
            // arrays of the original's levels.
            array(s.m_coarseTreeData);
            for (Level& l : s.m_coarseTreeData)
                array(l.m_minMaxData);
        }
        std::vector<void*> m_blocks;
    };

    // The copy keeps the original's valid tables for now. LoadedGraph::finish() overwrites them
    // right before the hooks run.
    zvpStorageSampledHeightFieldShape* loadStorage(Loader& l, const zvpStorageSampledHeightFieldShape& o)
    {
        auto* s = l.object(o);
        l.array(s->m_storage);
        l.tree(*s);
        return s;
    }
    zvpCompressedSampledHeightFieldShape* loadCompressed(Loader& l, const zvpCompressedSampledHeightFieldShape& o)
    {
        auto* s = l.object(o);
        l.array(s->m_storage);
        l.tree(*s);
        return s;
    }
    // field takes the place of the copied pointer, so the loaded collection refers to a loaded
    // field and not to the original one. No reference is added for it here.
    zvpTriSampledHeightFieldCollection* loadCollection(Loader& l, const zvpTriSampledHeightFieldCollection& o,
                                                       const zvpSampledHeightFieldShape* field)
    {
        auto* c = l.object(o);
        c->m_heightfield = field;
        l.array(c->m_weldingInfo);
        return c;
    }
    // The tree reaches its collection through the embedded child container, so that is the pointer
    // to replace.
    zvpTriSampledHeightFieldBvTreeShape* loadTree(Loader& l, const zvpTriSampledHeightFieldBvTreeShape& o,
                                                  const zvpShape* collection)
    {
        auto* t = l.object(o);
        t->m_childContainer.m_childShape = collection;
        return t;
    }
    zvpConvexPieceStreamData* loadStream(Loader& l, const zvpConvexPieceStreamData& o)
    {
        auto* s = l.object(o);
        l.array(s->m_convexPieceStream);
        l.array(s->m_convexPieceOffsets);
        l.array(s->m_convexPieceSingleTriangles);
        return s;
    }
    // Unlike the other load functions, this one also finishes the object, so the display mesh is
    // ready for use before the graph's own hooks run.
    zvpSimpleMeshShape* loadSimpleMesh(Loader& l, const zvpSimpleMeshShape& o)
    {
        auto* m = l.object(o);
        l.array(m->m_vertices);
        l.array(m->m_triangles);
        l.array(m->m_materialIndices);
        // tableOffsets() is evaluated as an argument, hence before the tables are overwritten,
        // which its dynamic casts need.
        Loader::forgetTables(m, tableOffsets(m));
        zvpSimpleMeshShape_finishCtor(m, 1);
        return m;
    }
    // Both pointers are replaced, since the copied ones lead to the original display mesh and
    // stream.
    zvpConvexPieceMeshShape* loadPieces(Loader& l, const zvpConvexPieceMeshShape& o, const zvpShapeCollection* display,
                                        const zvpConvexPieceStreamData* stream)
    {
        auto* m = l.object(o);
        m->m_displayMesh = display;
        m->m_convexPieceStream = stream;
        return m;
    }

    // One of every class, built the ordinary way.
    struct Originals
    {
        Originals()
        {
            // Requested before the shapes are built, because the tests cast rays at these height
            // fields.
            zvpSampledHeightField_AllCasts_registerComponent().request();
            std::vector<zvReal> h;
            // Twenty heights for a grid of 5 by 4, with x running fastest. They lie between 0 and
            // 2: x = 1, z = 0 gives 7 % 5 = 2, so 1.0, and x = 4, z = 3 gives 37 % 5 = 2, again
            // 1.0.
            for (int z = 0; z < 4; ++z)
                for (int x = 0; x < 5; ++x)
                    h.push_back(zvReal((x * 7 + z * 3) % 5) * 0.5f);
            storage = zvHeightFieldTest::storageField(zvHeightFieldTest::cinfo(5, 4, 0, -1, v(1, 2, 1.5f)), h, true);
            // The coarse tree has to exist before the compressed field is made from this one: the
            // tests index two levels in both fields.
            storage->buildCoarseMinMaxTree(1);
            compressed = new zvpCompressedSampledHeightFieldShape(*storage);
            collection = new zvpTriSampledHeightFieldCollection(storage, 0.1f);
            collection->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
            // One triangle gets a recognisable welding value, which
            // LoadedGraphAnswersLikeTheOriginals reads back under the same key. It has to follow
            // initWeldingInfo(), which sets up the array.
            collection->setWeldingInfo(0x00010003, 9);
            tree = new zvpTriSampledHeightFieldBvTreeShape(collection);

            display = new zvpSimpleMeshShape(0.0f);
            // Six separate triangles in a row along x: triangle i uses vertices 3i to 3i + 2 and
            // starts at x = 2i, so triangle 2 uses vertices 6 to 8 and starts at x = 4.
            for (int i = 0; i < 6; ++i)
            {
                display->m_vertices.pushBack(v(2.0f * i, 0, 0));
                display->m_vertices.pushBack(v(2.0f * i + 1, 0, 0));
                display->m_vertices.pushBack(v(2.0f * i, 1, 0));
                display->m_triangles.pushBack({3 * i, 3 * i + 1, 3 * i + 2, 0});
            }
            stream = new zvpConvexPieceStreamData();
            const zvUint32 keys[] = {1, 2};
            const bool all[6] = {true, true, true, true, false, true};
            // One piece made of triangles 1 and 2. Together with the single triangles 0 and 4
            // added below, the piece mesh has three children.
            stream->addConvexPiece(keys, 2, all);
            stream->m_convexPieceSingleTriangles.pushBack(0);
            stream->m_convexPieceSingleTriangles.pushBack(4);
            // Swallows what the constructor of the piece mesh logs, to keep it out of the test
            // output.
            zvTest::MessageCapture deprecation;
            pieces = new zvpConvexPieceMeshShape(display, stream, 0.01f);
        }
        ~Originals()
        {
            for (const zvReferencedObject* o : std::initializer_list<const zvReferencedObject*>{
                     pieces, stream, display, tree, collection, compressed, storage})
                o->removeReference();
        }
        zvpStorageSampledHeightFieldShape* storage;
        zvpCompressedSampledHeightFieldShape* compressed;
        zvpTriSampledHeightFieldCollection* collection;
        zvpTriSampledHeightFieldBvTreeShape* tree;
        zvpSimpleMeshShape* display;
        zvpConvexPieceStreamData* stream;
        zvpConvexPieceMeshShape* pieces;
    };

    // A shape's answers as plain values. The queries that do not apply to a shape leave their
    // lists empty or shorter.
    struct Answers
    {
        std::vector<float> box;
        std::vector<zvpShapeKey> keys;
        // First the four ray fractions, then, for height fields, one distance per sphere.
        std::vector<float> fractions;
        std::vector<zvpShapeKey> rayKeys;
        std::vector<int> extraInfos;
        // The keys found by the box query, followed by one number that is a count and not a key.
        std::vector<zvpShapeKey> boxKeys;
        // Compares floats exactly. That is intended: a loaded copy computes from the same bits as
        // its original and has to give the same bits back.
        bool operator==(const Answers&) const = default;
    };

    // Everything a shape tells about itself; bounded, so that corrupted shapes end too.
    Answers ask(const zvpShape& s)
    {
        // Works through virtual calls and dynamic casts, so a loaded shape must be finished first.
        Answers a;
        zvAabb box;
        s.getAabb(zvTransformf::getIdentity(), 0.0f, box);
        for (int i = 0; i < 3; ++i)
        {
            a.box.push_back(box.m_min.getComponent(i));
            a.box.push_back(box.m_max.getComponent(i));
        }
        // The plain fields have no keys to list, so a null container is accepted here.
        if (const zvpShapeContainer* c = s.getContainer())
        {
            zvpShapeBufferStorage buffer;
            for (zvpShapeKey k = c->getFirstKey(); k != ZV_INVALID_SHAPE_KEY && a.keys.size() < 300;
                 k = c->getNextKey(k))
            {
                a.keys.push_back(k);
                // A child may be null for a damaged shape. If there is one, its box is computed
                // just to make the child read its data.
                if (const zvpShape* child = c->getChildShape(k, buffer))
                {
                    zvAabb childBox;
                    child->getAabb(zvTransformf::getIdentity(), 0.0f, childBox);
                }
                // The filter is not recorded; the call is there to be survived.
                c->getCollisionFilterInfo(k);
            }
        }
        // Two rays go straight down onto the grid, one runs along z at a low height, and one
        // crosses at a slant from outside.
        const zvVector4f froms[4] = {v(1.3f, 10, 1.2f), v(3.7f, 10, 3.9f), v(2.25f, 0.25f, 5), v(-1, 3, 2)};
        const zvVector4f tos[4] = {v(1.3f, -10, 1.2f), v(3.7f, -10, 3.9f), v(2.25f, 0.25f, -5), v(6, -1, 2.5f)};
        for (int i = 0; i < 4; ++i)
        {
            // Built anew for each ray, so a miss keeps the default fraction and key.
            zvpShapeRayCastOutput out;
            s.castRay(zvShapeTest::ray(froms[i], tos[i]), out);
            a.fractions.push_back(out.m_hitFraction);
            a.rayKeys.push_back(out.m_shapeKeys[0]);
            a.extraInfos.push_back(out.m_extraInfo);
        }
        if (auto* hf = dynamic_cast<const zvpHeightFieldShape*>(&s))
        {
            const zvSphere spheres[2] = {zvSphere(v(1.5f, 1, 2), zvSimdReal(0.5f)),
                                         zvSphere(v(3.2f, 0.5f, 1.1f), zvSimdReal(1.0f))};
            zvVector4f out[2];
            hf->collideSpheres({spheres, 2}, out);
            // The fourth component holds the distance; the normal in the other three is left out
            // of the comparison.
            for (const zvVector4f& o : out)
                a.fractions.push_back(o.getComponent<3>());
        }
        if (auto* t = dynamic_cast<const zvpBvTreeShape*>(&s))
        {
            zvAabb q;
            q.m_min = v(0.5f, -1, 0.5f);
            q.m_max = v(2.5f, 3, 2.0f);
            zvArray<zvpShapeKey> hits;
            t->queryAabb(q, hits);
            for (zvpShapeKey k : hits)
                a.boxKeys.push_back(k);
            // Asks the same box again with room for three keys. Only the returned count is kept,
            // as the last entry of boxKeys.
            zvpShapeKey few[3];
            a.boxKeys.push_back(t->queryAabbImpl(q, few, 3));
        }
        return a;
    }

    struct Hooks
    {
        void (*finish)(void*, int);
        void (*cleanup)(void*);
        const void* (*vtable)();
    };
    // An ordinary function is enough to check the three signatures, since the hooks are passed as
    // typed pointers.
    Hooks makeHooks(void (*finish)(void*, int), void (*cleanup)(void*), const void* (*vtable)())
    {
        return {finish, cleanup, vtable};
    }
#define HOOKS(CLASS) makeHooks(CLASS##_finishCtor, CLASS##_cleanup, CLASS##_getVtable)

    // One class with its hooks and with what is expected of it. A null original means that
    // Originals holds no object of exactly that class.
    struct Case
    {
        const char* name;
        Hooks hooks;
        std::size_t size;
        /// The class's ordinary object.
        std::function<const zvBaseObject*(const Originals&)> original;
        /// Type byte after finishing a zero-filled object with 0 (-1: not a shape).
        int typeAfterFlag0;
    };

    // The last value tells the classes apart for flag 0: fields get a type byte even then,
    // collection, tree and piece mesh keep the 0 they had, and -1 keeps the stream from being cast
    // to a shape.
    std::vector<Case> cases()
    {
        return {
            {"sampled", HOOKS(zvpSampledHeightFieldShape), sizeof(zvpSampledHeightFieldShape), ZV_NULL,
             T::HEIGHT_FIELD},
            {"storage", HOOKS(zvpStorageSampledHeightFieldShape), sizeof(zvpStorageSampledHeightFieldShape),
             [](const Originals& o) { return o.storage; }, T::HEIGHT_FIELD},
            {"compressed", HOOKS(zvpCompressedSampledHeightFieldShape), sizeof(zvpCompressedSampledHeightFieldShape),
             [](const Originals& o) { return o.compressed; }, T::HEIGHT_FIELD},
            {"collection", HOOKS(zvpTriSampledHeightFieldCollection), sizeof(zvpTriSampledHeightFieldCollection),
             [](const Originals& o) { return o.collection; }, 0},
            {"bvTree", HOOKS(zvpTriSampledHeightFieldBvTreeShape), sizeof(zvpTriSampledHeightFieldBvTreeShape),
             [](const Originals& o) { return o.tree; }, 0},
            {"convexPieceMesh", HOOKS(zvpConvexPieceMeshShape), sizeof(zvpConvexPieceMeshShape),
             [](const Originals& o) { return o.pieces; }, 0},
            {"convexPieceStream", HOOKS(zvpConvexPieceStreamData), sizeof(zvpConvexPieceStreamData),
             [](const Originals& o) { return o.stream; }, -1},
        };
    }

    // A loaded copy of every shape, pointing at each other as a loader leaves them; not yet finished.
    struct LoadedGraph
    {
        // Copies targets before the shapes that point at them, so each load function receives a
        // loaded object and no pointer leads back to an original.
        LoadedGraph(Loader& l, const Originals& o)
        {
            storage = loadStorage(l, *o.storage);
            compressed = loadCompressed(l, *o.compressed);
            collection = loadCollection(l, *o.collection, storage);
            tree = loadTree(l, *o.tree, collection);
            stream = loadStream(l, *o.stream);
            display = loadSimpleMesh(l, *o.display);
            pieces = loadPieces(l, *o.pieces, display, stream);
            // The loaded bytes carry no trustworthy type numbers either.
            for (zvpShape* s : shapes())
                s->setType(zvcdShapeType::INVALID);
            // Deliberately wrong kinds, so the checks for the proper ones can pass only if
            // finishing writes them.
            storage->m_heightfieldType = compressed->m_heightfieldType = zvpSampledHeightFieldShape::HEIGHTFIELD_USER;
            collection->m_collectionType = zvpShapeCollection::COLLECTION_USER;
            tree->m_bvTreeType = zvpBvTreeShape::BVTREE_USER;
        }
        // The order is relied upon: the first test pairs these with its list of originals by
        // index. The stream is no shape and the display mesh is already finished, so both are left
        // out.
        std::vector<zvpShape*> shapes() const { return {storage, compressed, collection, tree, pieces}; }
        // Leaves first, as the loader's dependency order does.
        void finish(int flag) const
        {
            // Done here and not in the constructor, so a test can still change the linked objects
            // in between, and tableOffsets() still finds valid tables to read.
            for (zvpShape* s : shapes())
                Loader::forgetTables(s, tableOffsets(s));
            Loader::forgetTables(stream, {0});
            zvpStorageSampledHeightFieldShape_finishCtor(storage, flag);
            zvpCompressedSampledHeightFieldShape_finishCtor(compressed, flag);
            // Has to follow both fields, whose type numbers were set to INVALID: the collection's
            // hook refuses a field that does not say it is a sampled height field.
            zvpTriSampledHeightFieldCollection_finishCtor(collection, flag);
            zvpTriSampledHeightFieldBvTreeShape_finishCtor(tree, flag);
            zvpConvexPieceStreamData_finishCtor(stream, flag);
            // Last, because it checks the stream and the display mesh against each other.
            zvpConvexPieceMeshShape_finishCtor(pieces, flag);
        }
        void cleanup() const
        {
            // Users go before what they use: a cleanup may release references, so the objects
            // behind them have to be intact still. Pieces precede display and stream, the tree
            // precedes the collection, and the collection precedes the fields.
            zvpConvexPieceMeshShape_cleanup(pieces);
            zvpSimpleMeshShape_cleanup(display);
            zvpConvexPieceStreamData_cleanup(stream);
            zvpTriSampledHeightFieldBvTreeShape_cleanup(tree);
            zvpTriSampledHeightFieldCollection_cleanup(collection);
            zvpCompressedSampledHeightFieldShape_cleanup(compressed);
            zvpStorageSampledHeightFieldShape_cleanup(storage);
        }
        // These pointers lead into the Loader's blocks. The graph does not own them and is of no
        // use once the Loader is gone.
        zvpStorageSampledHeightFieldShape* storage;
        zvpCompressedSampledHeightFieldShape* compressed;
        zvpTriSampledHeightFieldCollection* collection;
        zvpTriSampledHeightFieldBvTreeShape* tree;
        zvpConvexPieceStreamData* stream;
        zvpSimpleMeshShape* display;
        zvpConvexPieceMeshShape* pieces;
    };

    // True if nothing was hit, no key was listed and the x range of the box is turned inside out.
    bool isEmptyAnswer(const Answers& a)
    {
        // A default output supplies the fraction of a miss. The list also holds sphere distances,
        // where ZV_REAL_MAX stands for no contact, so either value counts as empty.
        zvpShapeRayCastOutput none;
        for (float f : a.fractions)
            if (f != none.m_hitFraction && f != ZV_REAL_MAX)
                return false;
        return a.keys.empty() && a.box[0] > a.box[1];
    }
} // namespace

// Compares whole sets of answers, tables and type numbers of five loaded shapes with those of the
// originals.
TEST(zvpHeightFieldShapeReflection, LoadedGraphAnswersLikeTheOriginals)
{
    const Originals o;
    const std::vector<const zvpShape*> originals = {o.storage, o.compressed, o.collection, o.tree, o.pieces};
    std::vector<Answers> expected;
    {
        zvTest::MessageCapture deprecation;
        for (const zvpShape* s : originals)
            expected.push_back(ask(*s));
    }
    // Two misses would give the same fraction, so different values show that at least one ray
    // reaches the surface.
    ASSERT_NE(expected[0].fractions[0], expected[0].fractions[1]) << "the rays hit the field";
    // Entry 3 is the tree; its last box value is the count from the query with room for three
    // keys.
    ASSERT_EQ(expected[3].boxKeys.back(), 3u);
    // Entry 4 is the piece mesh: one convex piece and two single triangles.
    ASSERT_EQ(expected[4].keys.size(), 3u);

    Loader l;
    const LoadedGraph g(l, o);
    {
        zvTest::MessageCapture cap;
        g.finish(1);
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
    const std::vector<zvpShape*> loaded = g.shapes();
    // Keeps messages from the queries below away from the output; the finish call has already been
    // judged on its own.
    zvTest::MessageCapture deprecation;
    for (std::size_t i = 0; i < loaded.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i]->getType(), originals[i]->getType());
        // Offsets come from the original, so the container face of a collection or tree is
        // compared along with the main table.
        for (std::size_t offset : tableOffsets(originals[i]))
            EXPECT_EQ(tableAt(loaded[i], offset), tableAt(originals[i], offset)) << "table at " << offset;
        EXPECT_EQ(ask(*loaded[i]), expected[i]);
    }
    EXPECT_EQ(g.storage->m_heightfieldType, zvpSampledHeightFieldShape::HEIGHTFIELD_STORAGE);
    EXPECT_EQ(g.compressed->m_heightfieldType, zvpSampledHeightFieldShape::HEIGHTFIELD_COMPRESSED);
    EXPECT_EQ(g.collection->m_collectionType, zvpShapeCollection::COLLECTION_TRISAMPLED_HEIGHTFIELD);
    EXPECT_EQ(g.tree->m_bvTreeType, zvpBvTreeShape::BVTREE_TRISAMPLED_HEIGHTFIELD);
    EXPECT_EQ(g.pieces->m_collectionType, zvpShapeCollection::COLLECTION_USER);
    EXPECT_EQ(tableAt(g.stream, 0), tableAt(o.stream, 0));
    EXPECT_EQ(g.tree->getContainer(), g.collection->getContainer());
    zvpShapeBufferStorage buffer;
    auto* tri = static_cast<const zvpTriangleShape*>(g.collection->getChildShape(0x00010003, buffer));
    // This is the value Originals stored for that key, so the welding words came through the load.
    EXPECT_EQ(tri->getWeldingInfo(), 9);
    g.cleanup();
}

// Puts unusual bytes into five stored flags and expects them to end up as exactly 1 and to act as
// true.
TEST(zvpHeightFieldShapeReflection, StoredFlagBytesOtherThanZeroOrOneMeanTrue)
{
    Originals o;
    // The flags set the ordinary way: what any non-zero stored byte has to mean.
    o.storage->m_useProjectionBasedHeight = o.compressed->m_useProjectionBasedHeight = true;
    o.tree->m_wantAabbRejectionTest = true;
    // This flag is already set by construction, so the expected answers below cover it too.
    ASSERT_TRUE(o.storage->m_triangleFlip && o.compressed->m_triangleFlip);
    const std::vector<Answers> expected = {ask(*o.storage), ask(*o.compressed), ask(*o.tree)};

    // Both 0x02 and 0x80 have a clear lowest bit, so a test of that bit alone would take them for
    // false.
    for (unsigned char byte : {0x02, 0x80, 0xFF})
    {
        SCOPED_TRACE(int(byte));
        Loader l;
        const LoadedGraph g(l, o);
        const std::vector<bool*> flags = {&g.storage->m_triangleFlip, &g.compressed->m_triangleFlip,
                                          &g.storage->m_useProjectionBasedHeight,
                                          &g.compressed->m_useProjectionBasedHeight, &g.tree->m_wantAabbRejectionTest};
        // Copied as a byte because assigning 2 to a bool would store 1, and the case would be
        // lost.
        for (bool* f : flags)
            std::memcpy(f, &byte, 1);
        {
            zvTest::MessageCapture cap;
            g.finish(1);
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        for (bool* f : flags)
        {
            // Read back as a byte as well: looking at it as a bool would not show whether the
            // stored value is really 1.
            unsigned char stored;
            std::memcpy(&stored, f, 1);
            EXPECT_EQ(stored, 1);
        }
        EXPECT_EQ(ask(*g.storage), expected[0]);
        EXPECT_EQ(ask(*g.compressed), expected[1]);
        EXPECT_EQ(ask(*g.tree), expected[2]);
        g.cleanup();
    }
}

// Starts from zeroed memory of the class's size and accounts for every byte after finishing with
// 0.
TEST(zvpHeightFieldShapeReflection, FlagZeroSetsTablesOnlyAndNullDoesNothing)
{
    const Originals o;
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        zvTest::ZeroedBlock block(c.size);
        void* p = block.get();
        c.hooks.finish(p, 0);
        EXPECT_EQ(tableAt(p, 0), c.hooks.vtable());
        std::vector<std::size_t> tables{0};
        const unsigned char* typeByte = ZV_NULL;
        // The stream is no shape, so it keeps the single table offset 0 and has no type byte to
        // leave out.
        if (c.typeAfterFlag0 >= 0)
        {
            const zvpShape* s = static_cast<const zvpShape*>(p);
            EXPECT_EQ(int(s->getType()), c.typeAfterFlag0);
            // Works on this raw block because finishing with 0 has just set the tables that the
            // dynamic casts read.
            tables = tableOffsets(s);
            typeByte = &s->m_type;
        }
        if (c.original)
        {
            for (std::size_t offset : tables)
                EXPECT_EQ(tableAt(p, offset), tableAt(c.original(o), offset)) << "table at " << offset;
        }
        const unsigned char* b = static_cast<const unsigned char*>(p);
        // Outside the table pointers and the type byte, whose value was checked above, each byte
        // must still be zero.
        for (std::size_t i = 0; i < c.size; ++i)
        {
            const bool inTable = std::any_of(tables.begin(), tables.end(),
                                             [&](std::size_t t) { return i >= t && i < t + sizeof(void*); });
            if (!inTable && b + i != typeByte)
            {
                ASSERT_EQ(b[i], 0) << "byte " << i;
            }
        }
        if (c.typeAfterFlag0 == T::HEIGHT_FIELD)
        {
            // The same empty field finished for real: the sampled type, nothing to report.
            zvTest::MessageCapture cap;
            // The same block goes through the hook a second time, now with 1, which moves the type
            // from HEIGHT_FIELD to SAMPLED_HEIGHT_FIELD.
            c.hooks.finish(p, 1);
            EXPECT_EQ(static_cast<const zvpShape*>(p)->getType(), zvcdShapeType::SAMPLED_HEIGHT_FIELD);
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
        }
        c.hooks.finish(ZV_NULL, 0);
        c.hooks.finish(ZV_NULL, 1);
        c.hooks.cleanup(ZV_NULL);
    }
}

TEST(zvpHeightFieldShapeReflection, GetVtableIsTheOrdinaryObjectsTable)
{
    const Originals o;
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        if (c.original)
        {
            EXPECT_EQ(c.hooks.vtable(), tableAt(c.original(o), 0));
        }
    }
    // Originals has no object of exactly this class, so one is made here to compare tables with.
    const zvpSampledHeightFieldShape plain(zvHeightFieldTest::cinfo(2, 2),
                                           zvpSampledHeightFieldShape::HEIGHTFIELD_USER);
    EXPECT_EQ(zvpSampledHeightFieldShape_getVtable(), tableAt(&plain, 0));
}

// Reads the reference counts before and after; equal numbers show that cleanup gave back what the
// constructors took.
TEST(zvpHeightFieldShapeReflection, CleanupDestroysWithoutFreeing)
{
    const Originals o;
    // Ordinary objects in memory the test owns: cleanup must give back their
    // references and leave the memory alone (freeing it would be caught).
    alignas(16) unsigned char collectionBytes[sizeof(zvpTriSampledHeightFieldCollection)];
    alignas(16) unsigned char treeBytes[sizeof(zvpTriSampledHeightFieldBvTreeShape)];
    alignas(16) unsigned char piecesBytes[sizeof(zvpConvexPieceMeshShape)];
    const int fieldRefs = o.storage->getReferenceCount();
    const int collectionRefs = o.collection->getReferenceCount();
    const int displayRefs = o.display->getReferenceCount();
    new (collectionBytes) zvpTriSampledHeightFieldCollection(o.storage);
    new (treeBytes) zvpTriSampledHeightFieldBvTreeShape(o.collection);
    {
        zvTest::MessageCapture deprecation;
        new (piecesBytes) zvpConvexPieceMeshShape(o.display, o.stream, 0.0f);
    }
    // Makes sure that a reference was really taken, or the equal count after cleanup would prove
    // nothing.
    EXPECT_EQ(o.storage->getReferenceCount(), fieldRefs + 1);
    zvpTriSampledHeightFieldCollection_cleanup(collectionBytes);
    zvpTriSampledHeightFieldBvTreeShape_cleanup(treeBytes);
    zvpConvexPieceMeshShape_cleanup(piecesBytes);
    EXPECT_EQ(o.storage->getReferenceCount(), fieldRefs);
    EXPECT_EQ(o.collection->getReferenceCount(), collectionRefs);
    EXPECT_EQ(o.display->getReferenceCount(), displayRefs);
}

// Checks that the type info of each class agrees with its hooks, its size and the registry.
TEST(zvpHeightFieldShapeReflection, TypeInfoLists)
{
    zvTypeInfoRegistry registry;
    registry.registerList(zvTest::moduleTypeInfos());
    for (const Case& c : cases())
    {
        SCOPED_TRACE(c.name);
        const zvTypeInfo* const* list = zvTest::moduleTypeInfos();
        const zvTypeInfo* info = ZV_NULL;
        // Searches by finish function and not by name, so the names found in the entry can be
        // checked independently.
        for (; *list != ZV_NULL; ++list)
            if ((*list)->m_finishLoadedObjectFunction == c.hooks.finish)
                info = *list;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getSize(), int(c.size));
        EXPECT_EQ(info->getVtable(), c.hooks.vtable());
        EXPECT_EQ(info->m_cleanupLoadedObjectFunction, c.hooks.cleanup);
        // For these classes the raw scoped name is the marker character followed by the plain type
        // name.
        EXPECT_EQ(std::string("!") + info->getTypeName(), info->getScopedNameRaw());
        EXPECT_EQ(registry.getTypeInfo(info->getTypeName()), info);
    }
}

TEST(zvpHeightFieldShapeReflection, CoarseLevelAllocatorChecksSizes)
{
    alignas(16) unsigned char buf[sizeof(Level)];
    {
        zvTest::MessageCapture cap;
        // Passes a size that is not the level's own: the mismatch is reported, but the given
        // address still comes back.
        EXPECT_EQ(Level::operator new(sizeof(zvVector4f), buf), static_cast<void*>(buf));
        EXPECT_TRUE(cap.hasId(0x77bb90a1));
    }
    {
        zvTest::MessageCapture cap;
        Level* l = new Level;
        ASSERT_NE(l, nullptr);
        l->m_minMaxData.pushBack(v(1, 2, 3));
        delete l;
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
    {
        void* p = zvMemoryRouter::getInstance().heap().allocateBlock(8);
        zvTest::MessageCapture cap;
        // The block really is 8 bytes, so the stated size suits the heap while it differs from
        // that of a level.
        Level::operator delete(p, 8);
        EXPECT_TRUE(cap.hasId(0x6c787b7f));
    }
}

// Each bad load is reported once with its own identifier and leaves the shape empty.
TEST(zvpHeightFieldShapeReflection, FailingLoadsReportOnceAndAnswerEmpty)
{
    struct Bad
    {
        const char* name;
        zvUint32 id;
        // Runs on the linked graph before finish(), while all five shapes still have their copied
        // tables.
        std::function<void(LoadedGraph&, Loader&)> corrupt;
        // The shape that must turn out empty. It need not be the object that was changed: damage
        // to the stream shows in the piece mesh.
        std::function<zvpShape*(const LoadedGraph&)> victim;
    };
    auto storage = [](const LoadedGraph& g) -> zvpShape* { return g.storage; };
    auto compressed = [](const LoadedGraph& g) -> zvpShape* { return g.compressed; };
    auto collection = [](const LoadedGraph& g) -> zvpShape* { return g.collection; };
    auto tree = [](const LoadedGraph& g) -> zvpShape* { return g.tree; };
    auto pieces = [](const LoadedGraph& g) -> zvpShape* { return g.pieces; };
    // The numbers sit just past what Originals built. Its field has 5 x 4 = 20 heights, so m_xRes
    // = 6 asks for 24 and m_zRes = 5 for 25; the piece holds two triangles, so a count of 3
    // overruns the stream.
    const Bad bads[] = {
        {"grid past the heights", 0x3A7C1E40, [](LoadedGraph& g, Loader&) { g.storage->m_xRes = 6; }, storage},
        {"negative resolution", 0x3A7C1E40, [](LoadedGraph& g, Loader&) { g.storage->m_zRes = -4; }, storage},
        {"compressed grid past the codes", 0x3A7C1E40, [](LoadedGraph& g, Loader&) { g.compressed->m_zRes = 5; },
         compressed},
        {"level resolution", 0x3A7C1E41, [](LoadedGraph& g, Loader&) { g.storage->m_coarseTreeData[0].m_xRes += 1; },
         storage},
        {"coarseness without its levels", 0x3A7C1E41, [](LoadedGraph& g, Loader&) { g.compressed->m_coarseness = 2; },
         compressed},
        {"level data cut short", 0x3A7C1E41,
         [](LoadedGraph& g, Loader&)
         {
             // Sets the same elements again with one fewer. They still belong to the Loader, so
             // nothing is freed or copied.
             zvArray<zvVector4f>& d = g.storage->m_coarseTreeData[1].m_minMaxData;
             d.setDataUserFree(d.begin(), d.getSize() - 1, d.getSize() - 1);
         },
         storage},
        {"coarseness past the shift", 0x3A7C1E41, [](LoadedGraph& g, Loader&) { g.storage->m_coarseness = 40; },
         storage},
        {"collection without field", 0x3A7C1E42, [](LoadedGraph& g, Loader&) { g.collection->m_heightfield = ZV_NULL; },
         collection},
        {"tree without collection", 0x3A7C1E43,
         [](LoadedGraph& g, Loader&) { g.tree->m_childContainer.m_childShape = ZV_NULL; }, tree},
        {"tree over a field", 0x3A7C1E43,
         [](LoadedGraph& g, Loader&) { g.tree->m_childContainer.m_childShape = g.storage; }, tree},
        {"piece offset past the stream", 0x3A7C1E22,
         [](LoadedGraph& g, Loader&) { g.stream->m_convexPieceOffsets[0] = 7; }, pieces},
        {"piece count past the stream", 0x3A7C1E22,
         [](LoadedGraph& g, Loader&) { g.stream->m_convexPieceStream[0] = 3; }, pieces},
        {"empty piece", 0x3A7C1E22, [](LoadedGraph& g, Loader&) { g.stream->m_convexPieceStream[0] = 0; }, pieces},
        {"no display mesh", 0x3A7C1E22, [](LoadedGraph& g, Loader&) { g.pieces->m_displayMesh = ZV_NULL; }, pieces},
    };
    const Originals o;
    for (const Bad& bad : bads)
    {
        SCOPED_TRACE(bad.name);
        Loader l;
        LoadedGraph g(l, o);
        bad.corrupt(g, l);
        {
            zvTest::MessageCapture cap;
            g.finish(1);
            EXPECT_EQ(cap.countId(bad.id), 1) << cap.text();
            // Counts reports of any identifier, so a second complaint from a shape that depends on
            // the damaged one would fail here.
            EXPECT_EQ(cap.count("[0x"), 1) << cap.text();
        }
        // Queries may log messages of their own; they are kept apart from the count above.
        zvTest::MessageCapture later;
        EXPECT_TRUE(isEmptyAnswer(ask(*bad.victim(g))));
        g.cleanup();
    }
}

// A 2^18 x 2^17 grid at coarseness 1 wants 2^32 entries in its finest level:
// the check must count them without wrapping, so the empty level fails it.
TEST(zvpHeightFieldShapeReflection, FinestLevelCountOfALargeGridDoesNotWrap)
{
    zvTest::MessageCapture cap;
    alignas(16) unsigned char bytes[sizeof(zvpSampledHeightFieldShape)];
    auto* field = new (bytes)
        zvpSampledHeightFieldShape(zvpSampledHeightFieldBaseCinfo(), zvpSampledHeightFieldShape::HEIGHTFIELD_USER);
    // This base class stores no heights, so the size of the grid is not refused for lack of them
    // and the check of the levels is reached.
    field->m_xRes = 1 << 18;
    field->m_zRes = 1 << 17;
    field->m_coarseness = 1;
    Level levels[17];
    // Level 0 is 65536 x 32768 cells with two entries each, which makes 2^32. In 32 bits that
    // would wrap to 0 and match the empty data. Sizes halve from level to level down to 1 x 1 at
    // level 16, so the resolutions themselves are as expected.
    for (int k = 0; k < 17; ++k)
    {
        levels[k].m_xRes = zvMax2(1 << 16 >> k, 1);
        levels[k].m_zRes = zvMax2(1 << 15 >> k, 1);
    }
    // The levels live on the stack, so the array must not free them.
    field->m_coarseTreeData.setDataUserFree(levels, 17, 17);
    zvpSampledHeightFieldShape_finishCtor(field, 1);
    EXPECT_EQ(cap.countId(0x3A7C1E41), 1) << cap.text();
    // The refused tree is dropped whole and the coarseness goes back to 0, which leaves no level
    // to look up.
    EXPECT_TRUE(field->m_coarseTreeData.isEmpty());
    EXPECT_EQ(field->m_coarseness, 0);
    zvpSampledHeightFieldShape_cleanup(field);
}

// A collection whose stored pointer leads to a shape of another kind must refuse it and give its
// reference back.
TEST(zvpHeightFieldShapeReflection, CollectionOverAnotherShapeLetsGoOfIt)
{
    const Originals o;
    zvpPlaneShape* plane = new zvpPlaneShape(v(0, 1, 0), v(0, 0, 0), v(5, 1, 5));
    Loader l;
    LoadedGraph g(l, o);
    plane->addReference(); // the loaded collection's reference
    // Stands for a pointer as read from loaded data: its static type says field, while the object
    // behind it is a plane. The hook has to ask the shape itself before using it as a field.
    g.collection->m_heightfield = reinterpret_cast<const zvpSampledHeightFieldShape*>(plane);
    {
        zvTest::MessageCapture cap;
        g.finish(1);
        EXPECT_TRUE(cap.hasId(0x3A7C1E42));
    }
    EXPECT_EQ(g.collection->getHeightField(), nullptr);
    // Two references before finishing, one after: the collection's is gone and the test's own
    // remains.
    EXPECT_EQ(plane->getReferenceCount(), 1);
    EXPECT_EQ(g.collection->getFirstKey(), ZV_INVALID_SHAPE_KEY);
    g.cleanup();
    plane->removeReference();
}

// Seeded random stored counts and indices: finishing may report, no query may crash.
TEST(zvpHeightFieldShapeReflection, RandomStoredCountsNeverCrashAQuery)
{
    const Originals o;
    // The seed is fixed, so a failing round can be repeated. The generator's numbers are laid down
    // by the standard, but the way the distribution below maps them may differ between standard
    // libraries.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> small(-3, 40);
    // Extremes that make products overflow: 65536 x 65536, for instance, is 2^32 and wraps to 0 in
    // 32 bits.
    const int wild[] = {0x7FFFFFFF, int(0x80000000u), 1 << 16, 0x7FFF, 0xFFFF, 1000000};
    // About one value in five is extreme; the others lie between -3 and 40, near the real sizes.
    auto value = [&]() { return rng() % 5 == 0 ? wild[rng() % ZV_COUNT_OF(wild)] : small(rng); };
    for (int round = 0; round < 400; ++round)
    {
        Loader l;
        LoadedGraph g(l, o);
        // Odd rounds damage the compressed field, even rounds the storage field; the other one
        // stays intact.
        zvpSampledHeightFieldShape* field = (round & 1) ? static_cast<zvpSampledHeightFieldShape*>(g.compressed)
                                                        : static_cast<zvpSampledHeightFieldShape*>(g.storage);
        for (int changes = 1 + int(rng() % 3); changes > 0; --changes)
        {
            // Choices 0 to 4 change the field or its levels, 5 to 7 the piece stream, so one round
            // may damage both.
            switch (rng() % 8)
            {
            case 0:
                field->m_xRes = value();
                break;
            case 1:
                field->m_zRes = value();
                break;
            case 2:
                field->m_coarseness = value();
                break;
            case 3:
                field->m_coarseTreeData[int(rng() % 2)].m_xRes = value();
                break;
            case 4:
                field->m_coarseTreeData[int(rng() % 2)].m_zRes = value();
                break;
            case 5:
                g.stream->m_convexPieceOffsets[0] = zvUint32(value());
                break;
            case 6:
                g.stream->m_convexPieceStream[int(rng() % 4)] = zvUint32(value());
                break;
            default:
                g.stream->m_convexPieceSingleTriangles[int(rng() % 2)] = zvUint32(value());
                break;
            }
        }
        // The tree may also sit over the field with the corrupted grid.
        g.collection->m_heightfield = field;
        zvTest::MessageCapture cap;
        g.finish(1);
        // Each refused load says so once: a grid without its heights leaves an
        // empty field (and collection), a tree that does not match the grid is
        // dropped, a broken piece stream leaves no pieces.
        const int grid = cap.countId(0x3A7C1E40), tree = cap.countId(0x3A7C1E41), pieces = cap.countId(0x3A7C1E22);
        // Grid and tree reports exclude each other for one field, and the undamaged field adds
        // none, so the sum is at most one.
        EXPECT_LE(grid + tree, 1) << "round " << round << ": " << cap.text();
        EXPECT_LE(pieces, 1) << "round " << round << ": " << cap.text();
        if (grid == 1)
        {
            EXPECT_TRUE(isEmptyAnswer(ask(*field))) << "round " << round;
            // The collection sits over the damaged field in this test, so it has to lose its keys
            // along with it.
            EXPECT_TRUE(ask(*g.collection).keys.empty()) << "round " << round;
        }
        if (tree == 1)
        {
            EXPECT_TRUE(field->m_coarseTreeData.isEmpty()) << "round " << round;
        }
        if (pieces == 1)
        {
            EXPECT_TRUE(isEmptyAnswer(ask(*g.pieces))) << "round " << round;
        }
        // Every shape is queried, whether its load was refused or not. The answers are dropped, as
        // reaching the end is the test.
        for (const zvpShape* s : g.shapes())
            ask(*s);
        g.cleanup();
    }
}
