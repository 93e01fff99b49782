/*
 * Tests the patch tables of sets 12 to 14, which move members into base classes, gather them in
 * structs, wrap them in new objects or change their number format. The usual path is to declare
 * old classes, fill objects, patch, and read the same handles again. Several tests also check that
 * an Old-suffixed member name is gone afterwards. Where pointers are involved, the objects'
 * implementations are compared, so a copy would not pass for the original. Some patch functions
 * are also called directly, on a patched object or on a holder class made for the purpose.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchFunctions.h>
#include <Common/Compat/Patches/zvPatchSets.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

using zvTest::PatchTestWorld;

TEST(zvPatchSet12To14Test, BitFieldsMoveTheirWordsIntoTheInheritedStorage)
{
    PatchTestWorld w;
    w.addClass("zvBitField", 0, ZV_NULL, {{"words", "array:int"}, {"numBits", "int"}});
    zvDataObject bits = w.newObject("zvBitField");
    // 70 bits need three 32-bit words: two full ones and 6 bits of the third, which is why the
    // last word is 0x3F.
    bits["numBits"].setInt(70);
    const zvDataArray words = bits["words"].asArray();
    words.setSize(3);
    words[0].setInt(-1);
    words[1].setInt(0x12345678);
    words[2].setInt(0x3F);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet12}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_STREQ("zvBitField", bits.getClass().getName());
    EXPECT_EQ(2, bits.getClass().getVersion());
    // The patch inserts this base class, and the test finds it by its exact name, so the spelling
    // is part of what is checked.
    EXPECT_STREQ("zvBitFieldBasezvBitFieldStoragezvArrayunsignedintzvContainerHeapAllocator",
                 bits.getClass().getParent().getName());
    // storage belongs to the new base class and is reached through inheritance. The checks below
    // use the declared index, which looks at zvBitField's own members, to show that words and
    // numBits were moved and not duplicated.
    const zvDataObject storage = bits["storage"].asObject();
    EXPECT_EQ(70, storage["numBits"].asInt());
    // 0x12345678 is 305419896 in decimal and 0x3F is 63; the -1 shows that a word with its top bit
    // set passes through unchanged.
    EXPECT_EQ("-1,305419896,63", zvTest::ints(storage["words"].asArray()));
    EXPECT_EQ(-1, bits.getClass().getDeclaredMemberIndexByName("words"));
    EXPECT_EQ(-1, bits.getClass().getDeclaredMemberIndexByName("numBits"));
}

TEST(zvPatchSet12To14Test, PathSearchLimitsMoveIntoBufferSizeStructs)
{
    struct Row
    {
        const char* cls;
        int version;
        // Tells whether the old class stored separate hierarchy limits. If it did, the two extra
        // members are added to the class before an object is created.
        bool hierarchy;
    };
    const Row rows[] = {{"zvaiNavMeshPathSearchParameters", 9, true},
                        {"zvaiNavVolumePathSearchParameters", 3, false},
                        {"zvaiGraphPathSearchParameters", 1, false}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        PatchTestWorld w;
        zvDataClass cls =
            w.addClass(r.cls, r.version, ZV_NULL, {{"maxOpenSetSizeBytes", "int"}, {"maxSearchStateSizeBytes", "int"}});
        if (r.hierarchy)
        {
            w.m_world->addClassMember(cls, "maxHierarchyOpenSetSizeBytes", w.type("int"), ZV_NULL);
            w.m_world->addClassMember(cls, "maxHierarchySearchStateSizeBytes", w.type("int"), ZV_NULL);
        }
        zvDataObject obj = w.newObject(r.cls);
        // Four different numbers are used across the limits, so a value that lands in the wrong
        // struct or the wrong member is noticed.
        obj["maxOpenSetSizeBytes"].setInt(1000);
        obj["maxSearchStateSizeBytes"].setInt(2000);
        if (r.hierarchy)
        {
            obj["maxHierarchyOpenSetSizeBytes"].setInt(300);
            obj["maxHierarchySearchStateSizeBytes"].setInt(400);
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet12}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(1000, obj["bufferSizes"].asObject()["maxOpenSetSizeBytes"].asInt());
        EXPECT_EQ(2000, obj["bufferSizes"].asObject()["maxSearchStateSizeBytes"].asInt());
        // The version number identifies the row here: 3 is the nav volume class, for which no
        // hierarchy struct is expected.
        if (r.version != 3)
        {
            const zvDataObject h = obj["hierarchyBufferSizes"].asObject();
            // The graph class gets the struct without having had old limits, so both of its
            // entries have to read 0.
            EXPECT_EQ(r.hierarchy ? 300 : 0, h["maxOpenSetSizeBytes"].asInt());
            EXPECT_EQ(r.hierarchy ? 400 : 0, h["maxSearchStateSizeBytes"].asInt());
        }
        // Version 1 is the graph class, and this flag gets its 1 from the patch, since the test
        // does not set it.
        if (r.version == 1)
        {
            EXPECT_EQ(1, obj["useHierarchicalHeuristic"].asInt());
        }
        EXPECT_FALSE(obj.hasMember("maxOpenSetSizeBytes"));
    }
}

TEST(zvPatchSet12To14Test, StreamingGraphConnectionsGetAnUnsetEdgeCost)
{
    PatchTestWorld w;
    w.addClass("zvaiStreamingSetGraphConnection", 2, ZV_NULL, {{"nodeIndex", "int"}, {"edgeData", "int"}});
    std::vector<zvDataObject> conns;
    // Several objects of one class are made, to show that the new default reaches every instance
    // and not just the first.
    for (int i = 0; i < 3; i++)
    {
        conns.push_back(w.newObject("zvaiStreamingSetGraphConnection"));
        conns.back()["nodeIndex"].setInt(i);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet12}, reports)) << reports;
    EXPECT_EQ("", reports);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(3, conns[i].getClass().getVersion());
        // The cost is not stored in the old data, so -1 comes from the patch. The node index
        // beside it must still tell the three objects apart.
        EXPECT_EQ(-1.0f, conns[i]["edgeCost"].asReal());
        EXPECT_EQ(i, conns[i]["nodeIndex"].asInt());
    }
}

TEST(zvPatchSet12To14Test, HalfAabbsWidenToEightIntegersAndQuadsReadBack)
{
    PatchTestWorld w;
    // Six plus two ints become one array of eight. The extras 7 and 8 have to follow the first six
    // values, at indexes 6 and 7.
    w.addClass("zvAabbHalf", 0, ZV_NULL, {{"data", "int[6]"}, {"extras", "int[2]"}});
    zvDataObject box = w.newObject("zvAabbHalf");
    for (int i = 0; i < 6; i++)
    {
        box["data"].asArray()[i].setInt(i + 1);
    }
    box["extras"].asArray()[0].setInt(7);
    box["extras"].asArray()[1].setInt(8);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet13}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(1, box.getClass().getVersion());
    EXPECT_EQ("1,2,3,4,5,6,7,8", zvTest::ints(box["data"].asArray()));
    EXPECT_FALSE(box.hasMember("extras"));

    // Writes the quad over the first four ints of the patched array and reads it back. The sample
    // includes a negative number and the largest 32-bit one, and the last four ints must remain 5
    // to 8.
    const zvInt32 quad[4] = {-5, 0, 9, 0x7FFFFFFF};
    writeDataQuad(box, quad);
    zvInt32 back[4];
    readDataQuad(box, back);
    // The arrays are copied into vectors because comparing the raw arrays would compare their
    // addresses.
    EXPECT_EQ(std::vector<zvInt32>(quad, quad + 4), std::vector<zvInt32>(back, back + 4));
    EXPECT_EQ("-5,0,9,2147483647,5,6,7,8", zvTest::ints(box["data"].asArray()));
}

TEST(zvPatchSet12To14Test, WrappedConstraintsMoveIntoTheInheritedMember)
{
    for (const char* cls : {"zvpBreakableConstraintData", "zvpMalleableConstraintData"})
    {
        // The wrapped pointer is tried both set and null, since the move has to carry over an
        // empty pointer as well.
        for (bool null : {false, true})
        {
            SCOPED_TRACE(std::string(cls) + (null ? " null" : ""));
            PatchTestWorld w;
            w.addClass("zvpConstraintData", 0, ZV_NULL, {{"userData", "int"}});
            // This base class has a member with the same name as the one in the derived class. The
            // patch makes it the parent, so the pointer has to move from the derived member to the
            // inherited one before the former disappears.
            w.addClass("zvpWrappedConstraintData", 0, "zvpConstraintData",
                       {{"constraintData", "pointer:zvpConstraintData"}});
            w.addClass(cls, 0, "zvpConstraintData",
                       {{"constraintData", "pointer:zvpConstraintData"}, {"threshold", "real"}});
            zvDataObject wrapped = w.newObject("zvpConstraintData");
            zvDataObject obj = w.newObject(cls);
            obj["userData"].setInt(5);
            obj["threshold"].setReal(2.0f);
            if (!null)
            {
                obj["constraintData"].setObject(wrapped);
            }
            std::string reports;
            ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet13b}, reports)) << reports;
            EXPECT_EQ("", reports);
            EXPECT_STREQ("zvpWrappedConstraintData", obj.getClass().getParent().getName());
            // Comparing implementations proves that the pointer still leads to the same object; in
            // the null case there must be no implementation at all.
            EXPECT_EQ(null ? ZV_NULL : wrapped.getImplementation(),
                      obj["constraintData"].asObject().getImplementation());
            EXPECT_EQ(2.0f, obj["threshold"].asReal());
            EXPECT_FALSE(obj.hasMember("constraintDataOld"));
        }
    }
}

TEST(zvPatchSet12To14Test, NavVolumePathLengthDefaultsToTheStoredLargeReal)
{
    PatchTestWorld w;
    w.addClass("zvaiNavVolumePathSearchParameters", 4, ZV_NULL, {{"heuristicWeight", "real"}});
    zvDataObject params = w.newObject("zvaiNavVolumePathSearchParameters");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet13}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The default is compared by its bits because it lies just below the largest finite float,
    // 0x7F7FFFFF, and printed decimals could hide the difference.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(params["maximumPathLength"].asReal()));
}

TEST(zvPatchSet12To14Test, VertexBufferFloatsKeepTheirBitsAsIntegers)
{
    PatchTestWorld w;
    w.addClass("zvxVertexBufferVertexData", 1, ZV_NULL, {{"floatData", "array:real"}, {"vectorData", "array:real"}});
    zvDataObject data = w.newObject("zvxVertexBufferVertexData");
    const zvReal floats[] = {1.0f, -2.5f, 0.0f};
    const zvDataArray f = data["floatData"].asArray();
    f.setSize(3);
    for (int i = 0; i < 3; i++)
    {
        f[i].setReal(floats[i]);
    }
    data["vectorData"].asArray().setSize(1);
    data["vectorData"].asArray()[0].setReal(0.5f);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet14}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The bits are kept and not the numeric values: 1.0f is 0x3F800000, which reads as 1065353216,
    // and -2.5f is 0xC0200000, which is negative as a signed int. A numeric conversion would have
    // given 1, -2 and 0.
    EXPECT_EQ("1065353216,-1071644672,0", zvTest::ints(data["floatData"].asArray()));
    EXPECT_EQ("1056964608", zvTest::ints(data["vectorData"].asArray()));
}

TEST(zvPatchSet12To14Test, UpAxesUnpackFromSixteenBitValues)
{
    struct Row
    {
        zvInt32 v[3];
        const char* up;
    };
    // A component decodes as (value - 32768) / 30000, so 62768 gives 1 and 2768 gives -1. The
    // subtraction keeps just the low 16 bits, read as signed: 32768 + 65536 leaves 0, and
    // 0x7FFFFFFF leaves 32767, which gives 1.09223. The fourth lane is 0.
    const Row rows[] = {
        {{32768, 32768, 62768}, "0,0,1,0"},
        {{2768, 32768, 32768}, "-1,0,0,0"},
        {{32768 + 15000, 32768, 32768 - 30000}, "0.5,0,-1,0"},
        // Outside 16 bits the shift wraps in 32 bits instead of overflowing.
        {{32768 + 65536, -0x7FFFFFFF, 0x7FFFFFFF}, "0,-1.09223,1.09223,0"},
    };
    for (const char* cls : {"zvaiNavMeshPathSearchParameters", "zvaiNavVolumePathSearchParameters"})
    {
        for (const Row& r : rows)
        {
            SCOPED_TRACE(std::string(cls) + " " + r.up);
            PatchTestWorld w;
            // The two classes reach this step at different versions, so the name decides whether
            // the world starts at 10 or at 5.
            const bool mesh = std::strstr(cls, "NavMesh") != ZV_NULL;
            w.addClass(cls, mesh ? 10 : 5, ZV_NULL, {{"up", "int[3]"}, {"weight", "real"}});
            zvDataObject params = w.newObject(cls);
            for (int i = 0; i < 3; i++)
            {
                params["up"].asArray()[i].setInt(r.v[i]);
            }
            std::string reports;
            ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet14}, reports)) << reports;
            EXPECT_EQ("", reports);
            // up keeps its name while changing from three ints to a vector, so the old ints can't
            // stay in the class under that name.
            EXPECT_EQ(r.up, zvTest::reals(params["up"].asVec4(), 4));
            EXPECT_FALSE(params.hasMember("upOld"));
        }
    }
}

TEST(zvPatchSet12To14Test, CarvingVolumesAreWrappedInNewCarvers)
{
    struct Row
    {
        const char* cls;
        int version;
    };
    const Row rows[] = {{"zvaiNavMeshGenerationSettings", 26},
                        {"zvaiNavVolumeGenerationSettings", 10},
                        {"zvaiNavMeshSimplificationSnapshot", 0}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        PatchTestWorld w;
        // The volume's base classes are declared from the root downwards, since each class names
        // its parent. The zvaiCarver class is not declared here, so it has to come from the patch.
        w.addClass("zvBaseObject", 0, ZV_NULL, {});
        w.addClass("zvReferencedObject", 0, "zvBaseObject", {});
        w.addClass("zvaiVolume", 0, "zvReferencedObject", {{"size", "real"}});
        zvDataClass cls = w.addClass(r.cls, r.version, ZV_NULL, {{"carvers", "array:pointer:zvaiVolume"}});
        if (r.version == 26)
        {
            // Members whose defaults the later steps of the same set change.
            for (const char* m : {"degenerateAreaThreshold", "convexThreshold", "weldThreshold", "quantizationGridSize",
                                  "degenerateWidthThreshold"})
            {
                w.m_world->addClassMember(cls, m, w.type("real"), ZV_NULL);
            }
        }
        zvDataObject settings = w.newObject(r.cls);
        zvDataObject volumes[2] = {w.newObject("zvaiVolume"), w.newObject("zvaiVolume")};
        const zvDataArray carvers = settings["carvers"].asArray();
        carvers.setSize(2);
        for (int i = 0; i < 2; i++)
        {
            // The volumes get different sizes and are kept in an array, so the check below can
            // tell that the wrappers follow the original order.
            volumes[i]["size"].setReal(zvReal(i + 1));
            carvers[i].setObject(volumes[i]);
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet14}, reports)) << reports;
        EXPECT_EQ("", reports);
        const zvDataArray wrapped = settings["carvers"].asArray();
        ASSERT_EQ(2, wrapped.getSize());
        for (int i = 0; i < 2; i++)
        {
            const zvDataObject carver = wrapped[i].asObject();
            ASSERT_FALSE(carver.isNull());
            // The array now holds new carver objects that point at the volumes instead of the
            // volumes themselves.
            EXPECT_STREQ("zvaiCarver", carver.getClass().getName());
            EXPECT_EQ(1, carver["flags"].asInt());
            // The wrapper has to refer to the original volume, not to a copy of it.
            EXPECT_EQ(volumes[i].getImplementation(), carver["volume"].asObject().getImplementation());
        }
        EXPECT_FALSE(settings.hasMember("carversOld"));
    }
}

TEST(zvPatchSet12To14Test, SilhouetteTransformsMoveToTheNewTransformClass)
{
    PatchTestWorld w;
    w.addClass("zvQTransformf", 0, ZV_NULL, {{"translation", "vec4"}, {"rotation", "vec4"}});
    w.addClass("zvaiSilhouetteGenerator", 2, ZV_NULL, {{"type", "byte"}, {"transform", "struct:zvQTransformf"}});
    // The two generators differ in type because the patch rewrites one value and not the other: 3
    // becomes 5, while 4 stays 4.
    zvDataObject gens[2] = {w.newObject("zvaiSilhouetteGenerator"), w.newObject("zvaiSilhouetteGenerator")};
    gens[0]["type"].setInt(3);
    gens[1]["type"].setInt(4);
    const zvReal t[4] = {1, 2, 3, 0}, q[4] = {0, 0, 0, 1};
    gens[0]["transform"].asObject()["translation"].setVec(t, 4);
    gens[0]["transform"].asObject()["rotation"].setVec(q, 4);
    std::string reports;
    // Both tables go into one run. The test declares no zvQTransform itself, yet the AI class has
    // to end up with a transform of that class.
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet14, registerAiPatchesSet14}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(5, gens[0]["type"].asInt());
    EXPECT_EQ(4, gens[1]["type"].asInt());
    const zvDataObject moved = gens[0]["transform"].asObject();
    // The class name is checked as well as the numbers, because both transform classes have the
    // same two members and the values alone would not show the change.
    EXPECT_STREQ("zvQTransform", moved.getClass().getName());
    EXPECT_EQ("1,2,3,0", zvTest::reals(moved["translation"].asVec4(), 4));
    EXPECT_EQ("0,0,0,1", zvTest::reals(moved["rotation"].asVec4(), 4));
}

TEST(zvPatchSet12To14Test, AVersionOnlyPatchChangesNothingButTheVersion)
{
    PatchTestWorld w;
    w.addClass("zvpSetupStabilizationAtom", 2, ZV_NULL, {{"type", "int"}, {"enabled", "byte"}, {"maxAngle", "real"}});
    zvDataObject atom = w.newObject("zvpSetupStabilizationAtom");
    atom["type"].setInt(23);
    atom["enabled"].setInt(1);
    atom["maxAngle"].setReal(0.25f);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet14}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(3, atom.getClass().getVersion());
    // Counting the members catches one that was added or dropped by mistake, which the value
    // checks below would miss.
    EXPECT_EQ(3, atom.getClass().getNumMembers());
    EXPECT_EQ(23, atom["type"].asInt());
    EXPECT_EQ(1, atom["enabled"].asInt());
    EXPECT_EQ(0.25f, atom["maxAngle"].asReal());
}

TEST(zvPatchSet12To14Test, TransformArraysCopyElementByElement)
{
    PatchTestWorld w;
    w.addClass("zvQTransformf", 0, ZV_NULL, {{"translation", "vec4"}, {"rotation", "vec4"}});
    w.addClass("zvQTransform", 2, ZV_NULL, {{"translation", "vec4"}, {"rotation", "vec4"}});
    // The holder has both arrays at once, one per transform class, so the copy function can be
    // tested without a patch run.
    w.addClass("Holder", 0, ZV_NULL,
               {{"transforms", "array:struct:zvQTransform"}, {"transformsOld", "array:struct:zvQTransformf"}});
    zvDataObject holder = w.newObject("Holder");
    const zvDataArray old = holder["transformsOld"].asArray();
    old.setSize(3);
    for (int i = 0; i < 3; i++)
    {
        const zvReal t[4] = {zvReal(i), 0, 0, 0}, q[4] = {0, 0, zvReal(i), 1};
        old[i].asObject()["translation"].setVec(t, 4);
        old[i].asObject()["rotation"].setVec(q, 4);
    }
    // The destination is named first and the source second. The destination array has not been
    // sized here, so the function has to give it the source's three elements.
    copyQTransformArray(holder, "transforms", "transformsOld");
    const zvDataArray copied = holder["transforms"].asArray();
    ASSERT_EQ(3, copied.getSize());
    for (int i = 0; i < 3; i++)
    {
        // The source is read again for the comparison, and the index is part of each translation
        // and rotation, so a shifted or repeated element would fail.
        EXPECT_EQ(zvTest::reals(old[i].asObject()["translation"].asVec4(), 4),
                  zvTest::reals(copied[i].asObject()["translation"].asVec4(), 4));
        EXPECT_EQ(zvTest::reals(old[i].asObject()["rotation"].asVec4(), 4),
                  zvTest::reals(copied[i].asObject()["rotation"].asVec4(), 4));
    }
}
