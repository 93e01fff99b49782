/*
 * Exercises a compressed-mesh shape through its working life: building value palettes, packing
 * per-primitive words, finishing after a load, destruction and the reflection records that
 * describe its layout. The palette and packing tests call Internals directly on plain arrays and
 * words. The loading tests go through LoadedShape, which builds a shape in zeroed memory, encodes
 * a tree into it and lets the test alter it before finish() runs the hook again with flag 1. That
 * second pass either keeps the tree or empties it and reports damage. Reports are counted by id
 * through MessageCapture, while the enabled state of an id sits in the zvError singleton and so
 * outlives a single test.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideClassRecords.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    typedef zvpBvCompressedMeshShape_Internals Internals;
    namespace enc = zvcdStaticMeshTreeTest;

    // Copies into a std::vector because gtest can compare and print one as a whole, so a failed
    // index check shows both sequences.
    std::vector<int> toVector(const zvArray<int>& a)
    {
        return std::vector<int>(a.begin(), a.end());
    }

    /// A shape as a loader leaves it: zeroed memory, finished in place by the type's hook.
    struct LoadedShape
    {
        // The order matters: the hook with flag 0 must make the zeroed bytes a usable object
        // before encode() fills its tree. The flag-1 pass is left to finish(), so a test can
        // damage or replace stored data in between. The default of three sections lets tests alter
        // sections 0 to 2.
        explicit LoadedShape(int numSections = 3) : m_block(sizeof(Shape))
        {
            m_shape = static_cast<Shape*>(m_block.get());
            zvpBvCompressedMeshShape_finishCtor(m_shape, 0);
            enc::encode(m_shape->m_tree, numSections);
        }
        // Cleanup runs in the destructor body, before m_block is destroyed, so the shape's memory
        // still exists while its arrays are released.
        ~LoadedShape() { zvpBvCompressedMeshShape_cleanup(m_shape); }
        // Takes a non-empty section list as the sign of acceptance, since a refused shape has its
        // tree emptied. A shape that had no sections to begin with therefore yields false even
        // when it is accepted.
        bool finish()
        {
            zvpBvCompressedMeshShape_finishCtor(m_shape, 1);
            return m_shape->m_tree.m_sections.getSize() > 0;
        }

        zvTest::ZeroedBlock m_block;
        Shape* m_shape;
    };
} // namespace

TEST(zvpBvCompressedMeshShape, PaletteKeepsFirstAppearanceOrder)
{
    zvArray<zvUint32> values;
    for (zvUint32 v : {7u, 7u, 9u, 7u})
        values.pushBack(v);
    zvArray<int> indices;
    zvArray<zvUint32> palette;
    // The first argument is the index width in bits, so 8 allows 256 entries. Here 7 is met first
    // and gets index 0, 9 gets index 1, and the repeats of 7 reuse 0.
    EXPECT_TRUE(Internals::buildPalette(8, values, indices, palette));
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), toVector(indices));
    ASSERT_EQ(2, palette.getSize());
    EXPECT_EQ(7u, palette[0]);
    EXPECT_EQ(9u, palette[1]);
    // The palette must end with no spare capacity.
    EXPECT_EQ(palette.getSize(), palette.getCapacity());

    // 0xFFFFFFFF is an ordinary value.
    values.pushBack(0xFFFFFFFFu);
    values.pushBack(0xFFFFFFFFu);
    zvArray<zvUint32> second;
    // The same indices array is passed again and must be rewritten, not appended to: six values
    // give six indices, with the new value at index 2.
    EXPECT_TRUE(Internals::buildPalette(8, values, indices, second));
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 2, 2}), toVector(indices));
    EXPECT_EQ(0xFFFFFFFFu, second[2]);
}

TEST(zvpBvCompressedMeshShape, FullPaletteSharesTheLastEntryAndWarnsOncePerProcess)
{
    // An earlier test in the same process may already have used up the single warning, so the id
    // is enabled again before counting.
    zvError::getInstance().setEnabled(int(Internals::ID_TOO_MANY_VALUES), true);
    zvTest::MessageCapture capture;
    zvArray<zvUint32> values;
    // Yields 300 distinct values, 1000 to 1897, which is 44 more than 8 bits can index. The extra
    // push repeats 1897, a value that never got an entry of its own.
    for (zvUint32 v = 0; v < 300; ++v)
        values.pushBack(1000 + 3 * v);
    values.pushBack(1000 + 3 * 299);
    zvArray<int> indices;
    zvArray<zvUint32> palette;
    EXPECT_FALSE(Internals::buildPalette(8, values, indices, palette));
    ASSERT_EQ(256, palette.getSize());
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(i, indices[i]);
        ASSERT_EQ(1000u + 3 * zvUint32(i), palette[i]);
    }
    // Values that find the palette full fall back to index 255, whose entry is 1000 + 3 * 255 =
    // 1765. They lose their own value but keep an index inside the palette. The repeated 1897 at
    // position 300 takes the same path.
    for (int i = 256; i < 301; ++i)
        ASSERT_EQ(255, indices[i]) << i;
    EXPECT_EQ(1, capture.countId(0x66B76B3D));

    // A second shape's palette does not warn again.
    zvArray<zvUint32> again;
    EXPECT_FALSE(Internals::buildPalette(8, values, indices, again));
    EXPECT_EQ(1, capture.countId(0x66B76B3D));

    // A width of 33 bits is refused as an argument error under a separate id, so it does not count
    // as a full palette.
    EXPECT_FALSE(Internals::buildPalette(33, values, indices, again));
    EXPECT_EQ(1, capture.countId(0x52C29B13));
    // Leaves the id enabled for tests that run later in the process.
    zvError::getInstance().setEnabled(int(Internals::ID_TOO_MANY_VALUES), true);
}

TEST(zvpBvCompressedMeshShape, StringPaletteOwnsOneCopyPerText)
{
    // a1 and a2 hold the same text at different addresses, so they share an index only if strings
    // are matched by content, not by pointer.
    char a1[] = "a", b[] = "b", a2[] = "a";
    zvArray<zvStringPtr> values;
    values.setSize(3);
    new (&values[0]) zvStringPtr(a1);
    new (&values[1]) zvStringPtr(b);
    new (&values[2]) zvStringPtr(a2);
    zvArray<int> indices;
    zvArray<zvStringPtr> palette;
    EXPECT_TRUE(Internals::buildStringPalette(8, values, indices, palette));
    EXPECT_EQ((std::vector<int>{0, 1, 0}), toVector(indices));
    ASSERT_EQ(2, palette.getSize());
    EXPECT_STREQ("a", palette[0].cString());
    EXPECT_STREQ("b", palette[1].cString());
    EXPECT_TRUE(palette[0].isOwned());
    // The palette entry must not point into the caller's buffer; with its own copy it stays valid
    // after a1 goes out of scope.
    EXPECT_NE(static_cast<const char*>(a1), palette[0].cString());
}

TEST(zvpBvCompressedMeshShape, MapKeysAndPrimitiveWords)
{
    Internals::PaletteMap map;
    // A key with all bits set has to be stored and found like any other, and must not be confused
    // with a missing key.
    map.insert(Internals::MapKey32(0xFFFFFFFFu), 4);
    EXPECT_EQ(4, map.getWithDefault(Internals::MapKey32(0xFFFFFFFFu), -1));
    EXPECT_EQ(-1, map.getWithDefault(Internals::MapKey32(0), -1));
    zvTest::MessageCapture capture;
    // A default-constructed key is distinct from the key 0xFFFFFFFF used above: inserting it
    // raises a message.
    map.insert(Internals::MapKey32(), 1);
    EXPECT_EQ(1, capture.countId(0x19291575));
    map.clearAndDeallocate();

    // The word holds welding info in bits 16 to 31, user data in bits 8 to 15 and filter info in
    // bits 0 to 7. Bits beyond a field's width are dropped, so 0x1A5 is stored as 0xA5 and 0x2C3
    // as 0xC3, giving 0xBEEFC3A5.
    Internals::PrimitiveData d = {0};
    d.setWeldingInfo(0xBEEF);
    d.setCollisionFilterInfo(0x1A5);
    d.setUserData(0x2C3);
    EXPECT_EQ(0xBEEFC3A5u, d.m_data);
    EXPECT_EQ(0xA5u, d.getCollisionFilterInfo());
    EXPECT_EQ(0xC3u, d.getUserData());
    EXPECT_EQ(0xBEEFu, d.getWeldingInfo());
}

TEST(zvpBvCompressedMeshShape, FinishingWritesTheTypesOnlyWithTheFlag)
{
    LoadedShape loaded;
    Shape& s = *loaded.m_shape;
    // Plants values that the hook would have to overwrite, to show that flag 0 leaves both type
    // fields alone.
    s.setType(zvcdShapeType::INVALID);
    s.m_bvTreeType = 0;
    zvpBvCompressedMeshShape_finishCtor(&s, 0);
    EXPECT_EQ(zvcdShapeType::INVALID, s.getType());
    EXPECT_EQ(0, s.m_bvTreeType);

    zvTest::MessageCapture capture;
    // A stored welding type of 9 is replaced by WELDING_TYPE_NONE during finishing. That is a
    // silent correction: the shape is still accepted and no damage is reported.
    s.m_weldingType = 9;
    EXPECT_TRUE(loaded.finish());
    EXPECT_EQ(zvcdShapeType::BV_COMPRESSED_MESH, s.getType());
    EXPECT_EQ(zvpBvTreeShape::BVTREE_COMPRESSED_MESH, s.m_bvTreeType);
    EXPECT_EQ(zvpWeldingUtility::WELDING_TYPE_NONE, s.m_weldingType);
    EXPECT_EQ(0, capture.countId(Shape::ID_DAMAGED_LOADED_SHAPE));
    EXPECT_EQ(3, s.m_tree.m_sections.getSize());
    EXPECT_EQ(s.m_tree.m_numPrimitiveKeys, s.getNumChildShapes());
    // The shape acts as its own container, so getContainer() must lead back to the same object.
    EXPECT_EQ(&s, static_cast<const zvpShapeContainer*>(s.getContainer()));
    EXPECT_EQ(Shape::SIZE_FOR_SPU, s.calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 1000));
    EXPECT_EQ(Internals::getTree(&s), &s.m_tree);

    // The box is the domain's, grown by the tolerance.
    EXPECT_EQ(0u, s.getFirstKey());
    zvTransformf identity;
    identity.setIdentity();
    zvAabb box;
    // The domain starts at 0 on x and ends at 8 on z, so a tolerance of 0.5 gives -0.5 and 8.5.
    s.getAabb(identity, 0.5f, box);
    EXPECT_EQ(-0.5f, box.m_min.getComponent<0>());
    EXPECT_EQ(8.5f, box.m_max.getComponent<2>());
}

TEST(zvpBvCompressedMeshShape, DamagedLoadedShapesAreRefusedWithOneReport)
{
    typedef std::function<void(Shape&)> Mutation;
    // Each entry damages one aspect of an otherwise valid shape, so a refusal can be traced to
    // that check.
    const std::pair<const char*, Mutation> cases[] = {
        {"slot past the entries", [](Shape& s) { s.m_tree.m_sections[0].m_numSharedIndices = 1; }},
        {"filter info past its palette",
         [](Shape& s)
         {
             // The flag makes the per-primitive bytes count as palette indices. With one entry
             // only index 0 is valid, and the encoded primitives use higher ones.
             s.m_hasPerPrimitiveCollisionFilterInfo = true;
             s.m_collisionFilterInfoPalette.pushBack(1);
         }},
        {"user data past its palette",
         [](Shape& s)
         {
             s.m_hasPerPrimitiveUserData = true;
             s.m_userDataPalette.pushBack(1);
         }},
        {"user string past its palette",
         [](Shape& s)
         {
             // The same flag covers both user data and user strings, so indices must also be
             // checked against the string palette when that is the one filled.
             s.m_hasPerPrimitiveUserData = true;
             s.m_userStringPalette.expandBy(1);
             new (&s.m_userStringPalette[0]) zvStringPtr("x");
         }},
        // Boxes and quantisation a decoder would turn into NaN or infinite positions and boxes.
        {"tree domain NaN", [](Shape& s) { s.m_tree.m_domain.m_min.setComponent<1>(std::nanf("")); }},
        {"tree domain infinite",
         [](Shape& s) { s.m_tree.m_domain.m_max.setComponent<2>(std::numeric_limits<float>::infinity()); }},
        {"tree domain inverted", [](Shape& s) { s.m_tree.m_domain.m_min.setComponent<0>(9.0f); }},
        {"tree domain wider than a float",
         [](Shape& s)
         {
             // Both bounds are finite and in order, but their difference of 6e38 exceeds the float
             // maximum of about 3.4e38 and becomes infinite. Checking each bound alone would miss
             // this.
             s.m_tree.m_domain.m_min.setComponent<0>(-3e38f);
             s.m_tree.m_domain.m_max.setComponent<0>(3e38f);
         }},
        {"section domain NaN", [](Shape& s) { s.m_tree.m_sections[2].m_domain.m_max.setComponent<0>(std::nanf("")); }},
        {"section domain inverted", [](Shape& s) { s.m_tree.m_sections[1].m_domain.m_max.setComponent<1>(-1.0f); }},
        {"section offset NaN", [](Shape& s) { s.m_tree.m_sections[0].m_codecParms[1] = std::nanf(""); }},
        {"section scale infinite",
         [](Shape& s) { s.m_tree.m_sections[2].m_codecParms[5] = std::numeric_limits<float>::infinity(); }},
        {"section scale negative", [](Shape& s) { s.m_tree.m_sections[0].m_codecParms[3] = -0.5f; }},
    };
    for (const auto& c : cases)
    {
        // A fresh shape is needed for each case because a refusal empties the tree.
        LoadedShape loaded;
        c.second(*loaded.m_shape);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(loaded.finish()) << c.first;
        EXPECT_EQ(1, capture.countId(Shape::ID_DAMAGED_LOADED_SHAPE)) << c.first;
        // A refused shape must behave as an empty one, with 0xFFFFFFFF as the "no key" result and
        // no children, so that callers iterating over it stop at once.
        EXPECT_EQ(0xFFFFFFFFu, loaded.m_shape->m_tree.getFirstKey());
        EXPECT_EQ(0, loaded.m_shape->getNumChildShapes());
    }

    // Palettes whose indices all fit are kept.
    LoadedShape fits;
    fits.m_shape->m_hasPerPrimitiveCollisionFilterInfo = true;
    // 0x45 entries cover indices 0 to 0x44, which is enough for each filter index the encoder
    // writes.
    for (int i = 0; i < 0x45; ++i)
        fits.m_shape->m_collisionFilterInfoPalette.pushBack(zvUint32(i));
    EXPECT_TRUE(fits.finish());

    // A flat section (zero scale on an axis) and a tree without sections are sound.
    LoadedShape flat;
    zvcdStaticMeshTreeBase::Section& s0 = flat.m_shape->m_tree.m_sections[0];
    // Parameters 0 to 2 are the offsets and 3 to 5 the scales for x, y and z, so index 4 is the y
    // scale. Collapsing the domain on y to match shows that the checks refuse a negative scale and
    // min above max, but allow zero and equality.
    s0.m_codecParms[4] = 0.0f;
    s0.m_domain.m_max.setComponent<1>(s0.m_domain.m_min.getComponent<1>());
    EXPECT_TRUE(flat.finish());
    LoadedShape none(1);
    none.m_shape->m_tree.clear();
    zvTest::MessageCapture capture;
    // The hook is called directly because finish() would return false for a tree without sections.
    // Acceptance shows in isBuilt() and the absence of a damage report instead.
    zvpBvCompressedMeshShape_finishCtor(none.m_shape, 1);
    EXPECT_TRUE(none.m_shape->isBuilt());
    EXPECT_EQ(0, capture.countId(Shape::ID_DAMAGED_LOADED_SHAPE));
}

TEST(zvpBvCompressedMeshShape, DestructorFreesOnlyWhatTheShapeOwns)
{
    // Arrays in the file's memory next to owned ones; the checking memory system
    // reports any free of memory it did not hand out.
    static zvUint32 fileFilterInfos[2] = {3, 4};
    static zvpBvCompressedMeshShapeTreeDataRun fileRuns[1];
    static char fileText[] = "file";
    static zvStringPtr fileStrings[1];
    new (&fileStrings[0]) zvStringPtr();
    // Makes the string refer to fileText without owning it, as a string inside a loaded file
    // would.
    fileStrings[0].setPointerAligned(fileText);
    {
        LoadedShape loaded(1);
        Shape& s = *loaded.m_shape;
        // setDataUserFree marks the storage as belonging to someone else, so the array may use it
        // but must not free it.
        s.m_collisionFilterInfoPalette.setDataUserFree(fileFilterInfos, 2, 2);
        s.m_userStringPalette.setDataUserFree(fileStrings, 1, 1);
        // An owned palette beside the borrowed ones: ownership has to be decided per array, not
        // once for the shape.
        s.m_userDataPalette.pushBack(5);
        // Releases whatever storage the encoder gave this array before pointing it at fileRuns;
        // otherwise that allocation would be lost.
        s.m_tree.m_primitiveDataRuns.clearAndDeallocate();
        // Size 0 with capacity 1 covers a borrowed array that has no elements but still has
        // storage behind it.
        s.m_tree.m_primitiveDataRuns.setDataUserFree(fileRuns, 0, 1);
    }
    EXPECT_EQ(3u, fileFilterInfos[0]);
    EXPECT_STREQ("file", fileText);

    // Owned strings are freed with the shape.
    zvTest::MessageCapture capture;
    {
        // The shape lives in an inner scope while the capture is outside it, so anything reported
        // during cleanup is caught before the check below.
        LoadedShape loaded(1);
        zvArray<zvStringPtr>& strings = loaded.m_shape->m_userStringPalette;
        strings.expandBy(2);
        new (&strings[0]) zvStringPtr("one");
        new (&strings[1]) zvStringPtr("two");
    }
    EXPECT_EQ("", capture.text());
}

TEST(zvpBvCompressedMeshShape, RecordsDescribeTheStoredLayout)
{
    typedef zvClassMember M;
    // Each row gives a record, its name, its parent, a number, the size and the members it
    // declares itself, separated by spaces. Long names are split into adjacent literals that the
    // compiler joins, so a split inside a name must not contain a space. The tree adds no members,
    // hence its size equals that of its parent.
    const zvTest::RecordRow rows[] = {
        {zvpBvCompressedMeshShapeTree_staticClass(), "zvpBvCompressedMeshShapeTree",
         "zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDa"
         "taRun",
         0, int(sizeof(zvpBvCompressedMeshShapeTree)), ""},
        {zvpBvCompressedMeshShapeTreeDataRun_staticClass(), "zvpBvCompressedMeshShapeTreeDataRun",
         "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint", 0, 8, ""},
        {zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint_staticClass(),
         "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint", nullptr, 0, 8, "value index count"},
        {zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDataRun_staticClass(),
         "zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121zvpBvCompressedMeshShapeTreeDa"
         "taRun",
         "zvcdStaticMeshTreeBase", 0, int(sizeof(zvpBvCompressedMeshShapeTree)),
         "packedVertices sharedVertices primitiveDataRuns"},
        {zvpBvCompressedMeshShape_staticClass(), "zvpBvCompressedMeshShape", "zvpBvTreeShape", 2, int(sizeof(Shape)),
         "convexRadius weldingType hasPerPrimitiveCollisionFilterInfo hasPerPrimitiveUserData "
         "collisionFilterInfoPalette userDataPalette userStringPalette tree"},
    };
    zvTest::expectRecordRows(rows, ZV_COUNT_OF(rows));
    zvTest::expectRecordsInStaticLists(rows, ZV_COUNT_OF(rows),
                                       "zvcdStaticMeshTreeBasePrimitiveDataRunBaseunsignedint "
                                       "zvcdStaticMeshTreezvcdStaticMeshTreeCommonConfigunsignedintunsignedlonglong1121"
                                       "zvpBvCompressedMeshShapeTreeDataRun "
                                       "zvpBvCompressedMeshShape");

    const zvClass& shape = zvpBvCompressedMeshShapeClass;
    EXPECT_EQ(3, shape.getNumDeclaredEnums());
    const zvClassMember* welding = shape.getDeclaredMemberByName("weldingType");
    ASSERT_NE(nullptr, welding);
    EXPECT_EQ(M::TYPE_ENUM, welding->getType());
    EXPECT_EQ(M::TYPE_UINT8, welding->getSubType());
    EXPECT_EQ(&zvpWeldingUtilityEnums[0], welding->getEnumClass());
    // Checks that weldingType has a declared default and that no other member does.
    for (int i = 0; i < shape.getNumDeclaredMembers(); ++i)
    {
        const char* name = shape.getDeclaredMember(i).getName();
        EXPECT_EQ(std::strcmp(name, "weldingType") == 0, shape.hasDeclaredDefault(i)) << name;
    }
    // Matches the member order in the row above, where convexRadius is 0 and weldingType is 1.
    // Reordering the members means changing this index.
    const int weldingIndex = 1;
    ASSERT_TRUE(shape.hasDeclaredDefault(weldingIndex));
    // The default is read as one byte because the enum is stored with the subtype TYPE_UINT8.
    EXPECT_EQ(6, *static_cast<const zvUint8*>(shape.getDeclaredDefault(weldingIndex)));
    const zvClassMember* tree = shape.getDeclaredMemberByName("tree");
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(&zvpBvCompressedMeshShapeTreeClass, tree->getClass());
    // Pins the stored offset, so adding or enlarging a member ahead of the tree shows up here.
    EXPECT_EQ(96, tree->getOffset());

    zvTest::expectRegistriesFind({"zvpBvCompressedMeshShape"}, {"zvpBvCompressedMeshShapeTree"});
}
