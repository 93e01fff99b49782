/*
 * Exercises the layout calculator, which takes a type and an object's memory and works out which
 * pointers the object holds. A type text is parsed into a node, the node is resolved to a size and
 * members through the installed tracker's definitions or a handler, and calcReferences then reads
 * the object. Pointers found go into the block's m_references; storage that a container owns
 * becomes a further block appended to a list, with its own references filled in as well. The
 * fixture installs the tracker before it builds the calculator, and most tests run real containers
 * or hand-made headers through scan.
 */
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/Queue/zvQueue.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerExternalLayoutHandlerManager.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/Handler/zvTrackerRefPtrLayoutHandler.h>
#include <Common/Base/Object/zvSingleton.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    typedef zvTrackerTypeTreeNode Node;
    typedef zvMemoryTracker::TypeDefinition TypeDef;
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    /// Definitions only; allocation notices are ignored.
    class DefinitionTracker : public zvMemoryTracker
    {
    public:
        void onNewReferencedObject(const char*, int, void*) override {}
        void onDeleteReferencedObject(void*) override {}
        void onNewObject(const char*, int, void*) override {}
        void onDeleteObject(void*) override {}
        void onNewRaw(const char*, int, void*) override {}
        void onDeleteRaw(void*) override {}
        void addTypeDefinition(const TypeDefinition& d) override { m_defs[d.m_typeName] = &d; }
        void clearTypeDefinitions() override { m_defs.clear(); }
        const TypeDefinition* findTypeDefinition(const char* name) override
        {
            auto it = m_defs.find(name);
            return it == m_defs.end() ? nullptr : it->second;
        }
        int getTypeDefinitions(const TypeDefinition** out) override
        {
            int n = 0;
            for (const auto& e : m_defs)
            {
                if (out)
                    out[n] = e.second;
                ++n;
            }
            return n;
        }
        std::map<std::string, const TypeDefinition*> m_defs;
    };

    struct Foo
    {
        int m_value;
    };

    struct Holder
    {
        zvArray<Foo*> m_arr;
        zvInplaceArray<Foo*, 4> m_inplace;
        zvStringPtr m_name;
        Foo* m_ptr;
        void* m_opaque;
    };

    struct Inner
    {
        int m_count;
        Foo* m_target;
    };

    struct Outer
    {
        zvReal m_plain;
        Inner m_inner;
        Foo* m_pair[2];
    };

    const TypeDef s_fooDef = {"Foo", "test", sizeof(Foo), alignof(Foo), TypeDef::TYPE_BASIC};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const Member s_holderMembers[] = {
        {offsetof(Holder, m_arr), sizeof(zvArray<Foo*>), "zvArray<Foo*, zvContainerHeapAllocator>", "m_arr", 0},
        {offsetof(Holder, m_inplace), sizeof(zvInplaceArray<Foo*, 4>),
         "zvInplaceArray<Foo*, 4, zvContainerHeapAllocator>", "m_inplace", 0},
        {offsetof(Holder, m_name), sizeof(zvStringPtr), "zvStringPtr", "m_name", 0},
        {offsetof(Holder, m_ptr), sizeof(Foo*), "Foo*", "m_ptr", 0},
        {offsetof(Holder, m_opaque), sizeof(void*), "void*", "m_opaque", 0},
    };
#pragma GCC diagnostic pop
    const ClassDef s_holderDef = {{"Holder", "test", sizeof(Holder), alignof(Holder), TypeDef::TYPE_CLASS},
                                  s_holderMembers,
                                  ZV_NULL,
                                  ZV_COUNT_OF(s_holderMembers),
                                  false,
                                  0};

    // m_count holds no pointer and is left out. The name carries an Inner:: prefix that the
    // flattened path must drop: the leaf is expected as m_inner.m_target.
    const Member s_innerMembers[] = {{offsetof(Inner, m_target), 8, "Foo*", "Inner::m_target", 0}};
    const ClassDef s_innerDef = {
        {"Inner", "test", sizeof(Inner), alignof(Inner), TypeDef::TYPE_CLASS}, s_innerMembers, ZV_NULL, 1, false, 0};
    const Member s_outerMembers[] = {
        {offsetof(Outer, m_plain), 4, "zvReal", "m_plain", 0},
        {offsetof(Outer, m_inner), sizeof(Inner), "Inner", "m_inner", 0},
        {offsetof(Outer, m_pair), 16, "Foo* [2]", "m_pair", 0},
    };
    const ClassDef s_outerDef = {
        {"Outer", "test", sizeof(Outer), alignof(Outer), TypeDef::TYPE_CLASS}, s_outerMembers, ZV_NULL, 3, false, 0};

    // A registration whose parents form a cycle.
    const ClassDef s_cycleA = {{"CycleA", "test", 8, 8, TypeDef::TYPE_CLASS}, ZV_NULL, "CycleB", 0, false, 0};
    const ClassDef s_cycleB = {{"CycleB", "test", 8, 8, TypeDef::TYPE_CLASS}, ZV_NULL, "CycleA", 0, false, 0};

    const TypeDef s_zvVector4 = {"zvVector4", "test", 16, 16, TypeDef::TYPE_BASIC};

    class LayoutTest : public ::testing::Test
    {
    protected:
        LayoutTest()
        {
            // The casts give the braced list one element type, which the loop needs; the class
            // definitions pass as their TypeDefinition base.
            for (const TypeDef* d :
                 {&s_fooDef, static_cast<const TypeDef*>(&s_holderDef), static_cast<const TypeDef*>(&s_innerDef),
                  static_cast<const TypeDef*>(&s_outerDef), static_cast<const TypeDef*>(&s_cycleA),
                  static_cast<const TypeDef*>(&s_cycleB), &s_zvVector4})
                m_tracker.addTypeDefinition(*d);
            zvMemoryTracker::setInstance(&m_tracker);
            m_cache = new zvTrackerTypeTreeCache();
            m_calc = new zvTrackerLayoutCalculator(m_cache);
        }
        // Runs after TearDown, so the blocks, which hold type nodes made with m_cache, are gone
        // before the cache is released. The tracker is uninstalled last, before the member itself
        // is destroyed.
        ~LayoutTest() override
        {
            m_calc->removeReference();
            m_cache->removeReference();
            zvMemoryTracker::setInstance(ZV_NULL);
        }

        const Node* type(const char* text) { return zvTrackerTypeTreeParser::parseType(text, m_cache); }

        static std::string typeName(const Node* node)
        {
            char buf[256];
            zvTrackerTypeTreeParser::printType(node, buf, int(sizeof(buf)));
            return buf;
        }

        /// Runs calcReferences over one object; new blocks go to m_newBlocks.
        zvTrackerLayoutBlock* scan(const char* typeText, const void* object, int size)
        {
            // The -1 means no element count: the memory is one object of the type, not an array of
            // them.
            zvTrackerLayoutBlock* block = new zvTrackerLayoutBlock(type(typeText), object, size, -1);
            m_calc->calcReferences(block, m_newBlocks);
            m_owned.push_back(block);
            return block;
        }

        void TearDown() override
        {
            for (zvTrackerLayoutBlock* b : m_newBlocks)
                delete b;
            m_newBlocks.clearAndDeallocate();
            for (zvTrackerLayoutBlock* b : m_owned)
                delete b;
        }

        // Keeps the order in which the pointers were visited, and duplicates, since the tests
        // compare whole lists.
        static std::vector<void*> refs(const zvTrackerLayoutBlock* b)
        {
            return std::vector<void*>(b->m_references.begin(), b->m_references.end());
        }

        DefinitionTracker m_tracker;
        zvTrackerTypeTreeCache* m_cache;
        zvTrackerLayoutCalculator* m_calc;
        zvArray<zvTrackerLayoutBlock*> m_newBlocks;
        std::vector<zvTrackerLayoutBlock*> m_owned;
    };
} // namespace

TEST_F(LayoutTest, ArrayStorageBecomesABufferBlock)
{
    Foo a{1}, b{2}, c{3};
    Holder h;
    // Room for four but only two used: the buffer block must cover 4 * 8 = 32 bytes, yet list two
    // references.
    ASSERT_TRUE(h.m_arr.reserveExactly(4).isSuccess());
    h.m_arr.pushBack(&a);
    h.m_arr.pushBack(&b);
    h.m_inplace.pushBack(&c);
    // Static and borrowed: the owner refers to the text but does not own it, so it adds a
    // reference and no block.
    alignas(8) static const char borrowedText[] = "borrowed";
    h.m_name.setPointerAligned(borrowedText);
    h.m_ptr = &a;
    h.m_opaque = &b;

    const zvTrackerLayoutBlock* block = scan("Holder", &h, int(sizeof(h)));
    // The storage, the in-place element (in the owner's block), the borrowed name, the pointer; void* skipped.
    EXPECT_EQ(refs(block), (std::vector<void*>{h.m_arr.begin(), &c, const_cast<char*>(h.m_name.cString()), &a}));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    const zvTrackerLayoutBlock* buffer = m_newBlocks[0];
    EXPECT_EQ(typeName(buffer->m_type), "buffer_zvArray");
    EXPECT_EQ(buffer->m_start, h.m_arr.begin());
    EXPECT_EQ(buffer->m_size, 4 * int(sizeof(void*)));
    EXPECT_EQ(buffer->m_arraySize, -1);
    EXPECT_EQ(refs(buffer), (std::vector<void*>{&a, &b}));
    h.m_arr.clearAndDeallocate();
}

TEST_F(LayoutTest, NoBlockForEmptyOrInplaceStorage)
{
    Holder h;
    scan("Holder", &h, int(sizeof(h)));
    EXPECT_EQ(m_newBlocks.getSize(), 0);

    // Grown past its in-place storage, the in-place array owns a heap buffer.
    Foo f[5];
    // Four fit in place, so the fifth moves all of them to the heap.
    for (Foo& x : f)
        h.m_inplace.pushBack(&x);
    const zvTrackerLayoutBlock* block = scan("Holder", &h, int(sizeof(h)));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(typeName(m_newBlocks[0]->m_type), "buffer_zvInplaceArray");
    // The empty m_arr adds no reference, so the storage of m_inplace, the second member, comes
    // first.
    EXPECT_EQ(refs(block).front(), static_cast<void*>(h.m_inplace.begin()));
    EXPECT_EQ(m_newBlocks[0]->m_references.getSize(), 5);
    h.m_inplace.clearAndDeallocate();
}

TEST_F(LayoutTest, CountsReadFromMemoryStopAtTheCapacity)
{
    Foo a;
    void* storage[4] = {&a, &a, &a, &a};
    // Imitates an array header in memory: pointer, size, then capacity. The size claims a million
    // elements but storage has four, so the walk must be cut to the capacity or it reads past the
    // end.
    struct
    {
        void* m_data;
        int m_size;
        int m_capacityAndFlags;
    } header = {storage, 1000000, 4};
    scan("zvArray<Foo*, zvContainerHeapAllocator>", &header, int(sizeof(header)));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(m_newBlocks[0]->m_references.getSize(), 4);

    // A queue whose head lies far outside its ring.
    struct
    {
        void* m_data;
        int m_capacity;
        int m_head;
        int m_tail;
        int m_count;
    } queue = {storage, 4, 4000000 + 3, 0, 50};
    // Once wrapped, 4000003 is slot 3 of a ring of four, and a count of 50 may visit no more than
    // the four slots. All slots hold the same pointer, so the number of references is what tells.
    scan("zvQueue<Foo*>", &queue, int(sizeof(queue)));
    ASSERT_EQ(m_newBlocks.getSize(), 2);
    EXPECT_EQ(typeName(m_newBlocks[1]->m_type), "buffer_zvQueue");
    EXPECT_EQ(m_newBlocks[1]->m_references.getSize(), 4);

    // A header that does not fit its block is not read.
    const zvTrackerLayoutBlock* tiny = scan("zvArray<Foo*, zvContainerHeapAllocator>", &header, 8);
    // A pointer and two ints take 16 bytes and the block claims 8, so neither a reference nor a
    // new block comes out.
    EXPECT_EQ(tiny->m_references.getSize(), 0);
    EXPECT_EQ(m_newBlocks.getSize(), 2);
}

TEST_F(LayoutTest, QueueVisitsRingOrder)
{
    Foo f[3];
    zvQueue<Foo*> q;
    for (int i = 0; i < 8; ++i)
        q.enqueue(&f[0]);
    Foo* out;
    // Leaves one entry behind with the head moved seven places on. In a ring of eight the live
    // entries then lie in slots 7, 0 and 1, so reading from slot 0 upwards would give the wrong
    // order.
    for (int i = 0; i < 7; ++i)
        q.dequeue(out);
    q.enqueue(&f[1]);
    q.enqueue(&f[2]);
    scan("zvQueue<Foo*>", &q, int(sizeof(q)));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(refs(m_newBlocks[0]), (std::vector<void*>{&f[0], &f[1], &f[2]}));
    EXPECT_EQ(m_newBlocks[0]->m_size, q.getCapacity() * 8);
}

TEST_F(LayoutTest, OwnedStringGivesLengthPlusOne)
{
    zvStringPtr owned;
    owned.set("hello");
    ASSERT_TRUE(owned.isOwned());
    const zvTrackerLayoutBlock* block = scan("zvStringPtr", &owned, int(sizeof(owned)));
    EXPECT_EQ(refs(block), (std::vector<void*>{const_cast<char*>(owned.cString())}));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(typeName(m_newBlocks[0]->m_type), "buffer_zvStringPtr");
    EXPECT_EQ(m_newBlocks[0]->m_size, 6);

    alignas(8) static const char text[] = "hi";
    zvStringPtr borrowed;
    borrowed.setPointerAligned(text);
    scan("zvStringPtr", &borrowed, int(sizeof(borrowed)));
    // Still one: borrowed text belongs to someone else, so no block is made for it.
    EXPECT_EQ(m_newBlocks.getSize(), 1);
}

TEST_F(LayoutTest, MapsReferenceTheirTablesAndPointerEntries)
{
    Foo a, b;
    zvPointerMap<Foo*, Foo*> pm;
    pm.insert(&a, &b);
    pm.insert(&b, &a);
    const zvTrackerLayoutBlock* block = scan("zvPointerMap<Foo*, Foo*>", &pm, int(sizeof(pm)));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(refs(block), (std::vector<void*>{pm.m_elem}));
    EXPECT_EQ(typeName(m_newBlocks[0]->m_type), "buffer_zvPointerMap");
    // An 8-byte key and an 8-byte value for each slot of the table, empty ones included.
    EXPECT_EQ(m_newBlocks[0]->m_size, pm.getCapacity() * 16);
    std::vector<void*> entries = refs(m_newBlocks[0]);
    // Two entries with a pointer on each side make four, so each Foo appears twice, once as key
    // and once as value. Empty slots add nothing.
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), static_cast<void*>(&a)), 2);

    // Integer keys and values hold no pointers.
    zvPointerMap<int, int> im;
    im.insert(1, 2);
    scan("zvPointerMap<int, int>", &im, int(sizeof(im)));
    ASSERT_EQ(m_newBlocks.getSize(), 2);
    EXPECT_EQ(m_newBlocks[1]->m_references.getSize(), 0);

    zvStringMap<Foo*> sm;
    static const char key[] = "key";
    sm.insert(key, &a);
    scan("zvStorageStringMap<Foo*, zvContainerHeapAllocator>", &sm, int(sizeof(sm)));
    // Two more blocks at once: the table, then the text of its one key.
    ASSERT_EQ(m_newBlocks.getSize(), 4);
    EXPECT_EQ(typeName(m_newBlocks[2]->m_type), "buffer_zvStorageStringMap");
    EXPECT_EQ(m_newBlocks[2]->m_size, sm.getCapacity() * 24);
    EXPECT_EQ(refs(m_newBlocks[2]), (std::vector<void*>{const_cast<char*>(key), &a}));
    EXPECT_EQ(typeName(m_newBlocks[3]->m_type), "buffer_zvStorageStringMap_key");
    EXPECT_EQ(m_newBlocks[3]->m_size, 4);
    pm.clearAndDeallocate();
    im.clearAndDeallocate();
}

TEST_F(LayoutTest, MissingLayoutReportedOnce)
{
    zvTest::MessageCapture cap;
    char object[16] = {};
    scan("zvUnregistered", object, 16);
    scan("zvUnregistered", object, 16);
    EXPECT_EQ(m_calc->getLayout(type("zvUnregistered")), nullptr);
    EXPECT_EQ(cap.countId(zvTrackerLayoutCalculator::ID_LAYOUT_NOT_FOUND), 1);
    EXPECT_TRUE(cap.contains("Layout not found for type: zvUnregistered\n"));
}

TEST_F(LayoutTest, ArrayBlockOfUnsizedTypeVisitsNothing)
{
    zvTest::MessageCapture cap;
    char object[64] = {};
    // Built by hand because scan passes no element count. Four elements of unknown size would all
    // have a step of zero, so the walk is refused with a message and the block keeps no
    // references.
    zvTrackerLayoutBlock* block = new zvTrackerLayoutBlock(type("zvUnsized"), object, 64, 4);
    m_calc->calcReferences(block, m_newBlocks);
    m_owned.push_back(block);
    EXPECT_TRUE(cap.hasId(zvTrackerLayoutCalculator::ID_ZERO_ELEMENT_SIZE));
    EXPECT_EQ(block->m_references.getSize(), 0);
}

TEST_F(LayoutTest, SizesAndAlignments)
{
    struct Row
    {
        const char* text;
        int size;
    };
    // Sizes assume 8-byte pointers and an 8-byte long. For the zvInplaceArray of zvVector4 a
    // 16-byte header is followed by 3 * 16 = 48 bytes of slots. An unknown template gives 0, which
    // callers have to treat as no size.
    const Row rows[] = {
        {"Foo*", 8},
        {"Foo&", 8},
        {"long", 8},
        {"zvArray<Foo*, zvContainerHeapAllocator>", int(sizeof(zvArray<Foo*>))},
        {"zvInplaceArray<Foo*, 4, zvContainerHeapAllocator>", int(sizeof(zvInplaceArray<Foo*, 4>))},
        {"zvInplaceArray<zvVector4, 3, zvContainerHeapAllocator>", 16 + 48},
        {"zvStringPtr", int(sizeof(zvStringPtr))},
        {"zvQueue<Foo*>", int(sizeof(zvQueue<Foo*>))},
        {"zvPointerMap<Foo*, int>", int(sizeof(zvPointerMap<Foo*, int>))},
        {"zvStringMap<int>", int(sizeof(zvStringMap<int>))},
        {"zvEnum<Kind, zvUint8>", 1},
        {"zvFlags<Bits, zvUint16>", 2},
        {"Holder", int(sizeof(Holder))},
        {"Foo* [3]", 24},
        {"zvVector4", 16},
        {"zvUnknownTemplate<int>", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(m_calc->calcTypeSize(type(r.text)), r.size) << r.text;

    int size = 0;
    int align = 0;
    EXPECT_TRUE(m_calc->getTypeSizeAndAlignment(type("Foo*"), size, align).isSuccess());
    EXPECT_EQ(align, 8);
    EXPECT_TRUE(m_calc->getTypeSizeAndAlignment(type("zvVector4[2]"), size, align).isSuccess());
    EXPECT_EQ(size, 32);
    EXPECT_EQ(align, 16);
    // A container template fails here, though calcTypeSize gives a size for the zvArray row above.
    EXPECT_TRUE(m_calc->getTypeSizeAndAlignment(type("zvArray<int>"), size, align).isFailure());
}

TEST_F(LayoutTest, FlattenedLeavesCarryPathNames)
{
    const Node* outer = type("Outer");
    // Asking once gets the layout built, so flattenLayouts has something to work on; it is fetched
    // again afterwards and the earlier pointer is not reused.
    ASSERT_NE(m_calc->getLayout(outer), nullptr);
    m_calc->flattenLayouts();
    const zvTrackerTypeLayout* flat = m_calc->getLayout(outer);
    ASSERT_NE(flat, nullptr);
    std::vector<std::string> names;
    std::vector<int> offsets;
    for (const zvTrackerTypeLayout::Member& m : flat->m_members)
    {
        names.push_back(m.m_name);
        offsets.push_back(m.m_offset);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_inner.m_target", "m_pair[0]", "m_pair[1]"}));
    // With m_inner at 8, m_target at 8 within it and m_pair at 24, the offsets are 16, 24 and 32.
    EXPECT_EQ(offsets, (std::vector<int>{int(offsetof(Outer, m_inner) + offsetof(Inner, m_target)),
                                         int(offsetof(Outer, m_pair)), int(offsetof(Outer, m_pair) + 8)}));
}

TEST_F(LayoutTest, CyclicParentsStopWithAReport)
{
    zvTest::MessageCapture cap;
    // The layout is still built; the walk from CycleA to CycleB and back stops with a message.
    EXPECT_NE(m_calc->getLayout(type("CycleA")), nullptr);
    EXPECT_TRUE(cap.hasId(zvTrackerLayoutCalculator::ID_CYCLIC_PARENTS));
    zvSubString a, b, c;
    a.setFromCString("CycleA");
    b.setFromCString("CycleB");
    c.setFromCString("Elsewhere");
    // CycleB is the direct parent, so this is true. The next call has no match to stop at and must
    // still end despite the loop, and the last shows that a name matches itself even without a
    // definition.
    EXPECT_TRUE(m_calc->isTypeOrSubclass(a, b));
    EXPECT_FALSE(m_calc->isTypeOrSubclass(a, c));
    EXPECT_TRUE(m_calc->isTypeOrSubclass(c, c));
}

TEST_F(LayoutTest, ExternalHandlersReachNewCalculators)
{
    zvTrackerExternalLayoutHandlerManager* manager = new zvTrackerExternalLayoutHandlerManager();
    // Must come before the calculator below is built, as that is when handlers are taken over.
    zvSingleton<zvTrackerExternalLayoutHandlerManager>::replaceInstance(manager);
    zvTrackerRefPtrLayoutHandler* handler = new zvTrackerRefPtrLayoutHandler();
    manager->addHandler("zvMyHandle", handler);
    // The manager holds its own reference, so the handler lives on for the checks below.
    handler->removeReference();
    EXPECT_EQ(manager->getHandler("zvMyHandle"), handler);

    zvTrackerLayoutCalculator* calc = new zvTrackerLayoutCalculator(m_cache);
    EXPECT_EQ(calc->getHandler("zvMyHandle"), handler);
    // m_calc was built by the fixture before the manager was installed, so it knows nothing of the
    // handler.
    EXPECT_EQ(m_calc->getHandler("zvMyHandle"), nullptr);
    calc->removeReference();

    manager->removeHandler("zvMyHandle");
    EXPECT_EQ(manager->getHandler("zvMyHandle"), nullptr);
    // Leaves no manager behind for calculators built by later tests.
    zvSingleton<zvTrackerExternalLayoutHandlerManager>::replaceInstance(ZV_NULL);

    zvTest::MessageCapture cap;
    zvTrackerExternalLayoutHandlerManager other;
    other.addHandlersToLayoutCalculator(ZV_NULL);
    EXPECT_TRUE(cap.hasId(0x6F436AF3));
}

namespace
{
    // The registration states one element; the handler knows there are 15.
    struct FakeJobQueue
    {
        Foo* m_jobFuncs[15];
    };
    const Member s_jobMembers[] = {{0, 8, "Foo* [1]", "m_jobFuncs", 0}};
    const ClassDef s_jobDef = {
        {"zvJobQueue", "test", sizeof(FakeJobQueue), 8, TypeDef::TYPE_CLASS}, s_jobMembers, ZV_NULL, 1, false, 0};
} // namespace

TEST_F(LayoutTest, JobQueueArraysGetTheirRealLengths)
{
    zvTest::MessageCapture cap;
    FakeJobQueue q;
    Foo f;
    for (Foo*& p : q.m_jobFuncs)
        p = &f;
    // No definition exists yet, so the handler has no member to correct and a message is raised.
    scan("zvJobQueue", &q, int(sizeof(q)));
    EXPECT_TRUE(cap.hasId(0x2CCFB8E7));

    m_tracker.addTypeDefinition(s_jobDef);
    // A new calculator, because m_calc has already looked the type up and found no layout.
    zvTrackerLayoutCalculator* calc = new zvTrackerLayoutCalculator(m_cache);
    // Lives on the stack, so it must not go into m_owned, which TearDown deletes.
    zvTrackerLayoutBlock block(type("zvJobQueue"), &q, int(sizeof(q)), -1);
    calc->calcReferences(&block, m_newBlocks);
    // All 15 slots hold the same address and each counts; references are not merged.
    EXPECT_EQ(block.m_references.getSize(), 15);
    calc->removeReference();
}

TEST_F(LayoutTest, SetIsAnArrayOfItsElements)
{
    Foo a, b;
    zvArray<Foo*> storage;
    storage.pushBack(&a);
    storage.pushBack(&b);
    // An array object is passed off as a set: its memory is read with the array's header, and the
    // buffer even carries the array's name.
    const zvTrackerLayoutBlock* block = scan("zvSet<Foo*>", &storage, int(sizeof(storage)));
    EXPECT_EQ(refs(block), (std::vector<void*>{storage.begin()}));
    ASSERT_EQ(m_newBlocks.getSize(), 1);
    EXPECT_EQ(typeName(m_newBlocks[0]->m_type), "buffer_zvArray");
    EXPECT_EQ(refs(m_newBlocks[0]), (std::vector<void*>{&a, &b}));
    storage.clearAndDeallocate();
}
