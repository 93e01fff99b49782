/*
 * Checks the set 11 patch tables, most of which change how vectors, transforms and keys are laid
 * out while keeping their numbers. Each test fills objects of an old class version in a
 * PatchTestWorld, patches them, and compares the result as text. The two helpers turn patched
 * arrays into strings, so order, grouping and length are all checked by one comparison. Stored
 * numbers are mostly consecutive, which makes a swapped or lost element visible. The bone set test
 * also feeds in out-of-range counts, where a report is expected although the patch run succeeds.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchSets.h>

#include <gtest/gtest.h>

using zvTest::PatchTestWorld;

namespace
{
    // Passes the elements to zvTest::reals one at a time and puts commas between them, so the
    // reals 1 and 2 give "1,2" and an empty array gives an empty string.
    std::string realArray(const zvDataArray& a)
    {
        std::string s;
        for (int i = 0; i < a.getSize(); i++)
        {
            const zvReal r = a[i].asReal();
            s += (i ? "," : "") + zvTest::reals(&r, 1);
        }
        return s;
    }

    // Takes the first n reals of each element and separates elements with a bar, so two four-real
    // vectors read "0,1,2,3|4,5,6,7". n may not exceed the element's width, since asVec hands over
    // a bare pointer with no length.
    std::string vecArray(const zvDataArray& a, int n)
    {
        std::string s;
        for (int i = 0; i < a.getSize(); i++)
        {
            s += (i ? "|" : "") + zvTest::reals(a[i].asVec(), n);
        }
        return s;
    }
} // namespace

TEST(zvPatchSet11Test, VectorArraysFlattenIntoReals)
{
    struct Row
    {
        const char* cls;
        int version;
        const char* member;
        // Number of reals in one stored element. The type name below is chosen from it, and any
        // value other than 4 is treated as a vec16.
        int k;
    };
    const Row rows[] = {{"zvxVertexBufferVertexData", 0, "vectorData", 4},
                        {"zvxAnimatedQuaternion", 1, "quaternions", 4},
                        {"zvxAnimatedMatrix", 1, "matrices", 16},
                        {"zvxVertexVectorDataChannel", 1, "perVertexVectors", 4},
                        {"zvxAnimatedVector", 1, "vectors", 4}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        PatchTestWorld w;
        // Kept in a named string because the member list takes a raw pointer from c_str, which has
        // to stay valid during the addClass call.
        const std::string type = std::string("array:") + (r.k == 4 ? "vec4" : "vec16");
        w.addClass(r.cls, r.version, ZV_NULL, {{r.member, type.c_str()}, {"count", "int"}});
        zvDataObject obj = w.newObject(r.cls);
        const zvDataArray old = obj[r.member].asArray();
        old.setSize(2);
        std::string expected;
        for (int i = 0; i < 2; i++)
        {
            // Sized for the widest row. With k equal to 4 the remaining entries are left unset,
            // because the vec4 elements hold four reals.
            zvReal v[16];
            for (int j = 0; j < r.k; j++)
            {
                // The values run on from 1 without a gap: with k = 4, i = 1 and j = 2 the real is
                // 7. The expected text is built in the same loop, so the two can't drift apart.
                v[j] = zvReal(1 + r.k * i + j);
                expected += (expected.empty() ? "" : ",") + std::to_string(1 + r.k * i + j);
            }
            old[i].setVec(v);
        }
        obj["count"].setInt(2);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet11}, reports)) << reports;
        EXPECT_EQ("", reports);
        // The member keeps its name but now holds plain reals: two vec4 elements become 8 of them
        // and two matrices become 32.
        EXPECT_EQ(expected, realArray(obj[r.member].asArray()));
        EXPECT_EQ(2, obj["count"].asInt());
    }
}

TEST(zvPatchSet11Test, SweptTransformsAndReferenceTransformsBecomeVectors)
{
    PatchTestWorld w;
    w.addClass("zvSweptTransform", 0, ZV_NULL,
               {{"centerOfMass0", "vec4"},
                {"centerOfMass1", "vec4"},
                {"rotation0", "vec4"},
                {"rotation1", "vec4"},
                {"centerOfMassLocal", "vec4"}});
    w.addClass("zvQTransform", 0, ZV_NULL, {{"translation", "vec4"}, {"rotation", "vec4"}});
    w.addClass("zvMotionState", 2, ZV_NULL, {{"sweptTransform", "struct:zvSweptTransform"}});
    w.addClass("zvSkinnedRefMeshShape", 0, ZV_NULL, {{"localFromRootTransforms", "array:struct:zvQTransform"}});
    zvDataObject motion = w.newObject("zvMotionState");
    const zvDataObject swept = motion["sweptTransform"].asObject();
    // This order is also the order in which the parts must appear in the patched array. Part i
    // holds 4i to 4i + 3, so rotation0, at index 2, holds 8 to 11.
    const char* parts[] = {"centerOfMass0", "centerOfMass1", "rotation0", "rotation1", "centerOfMassLocal"};
    for (int i = 0; i < 5; i++)
    {
        const zvReal v[4] = {zvReal(4 * i), zvReal(4 * i + 1), zvReal(4 * i + 2), zvReal(4 * i + 3)};
        swept[parts[i]].setVec(v, 4);
    }
    zvDataObject shape = w.newObject("zvSkinnedRefMeshShape");
    const zvDataArray transforms = shape["localFromRootTransforms"].asArray();
    transforms.setSize(2);
    for (int i = 0; i < 2; i++)
    {
        // The translation uses the first lane and the rotation the last, with 10 added, so it is
        // clear from the text which of the two a vector came from.
        const zvReal t[4] = {zvReal(i), 0, 0, 0};
        const zvReal q[4] = {0, 0, 0, zvReal(10 + i)};
        transforms[i].asObject()["translation"].setVec(t, 4);
        transforms[i].asObject()["rotation"].setVec(q, 4);
    }
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet11}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ("0,1,2,3|4,5,6,7|8,9,10,11|12,13,14,15|16,17,18,19", vecArray(motion["sweptTransform"].asArray(), 4));
    // The struct class has to be found under its new name, with its version still at 0.
    EXPECT_STREQ("zvSweptTransformf", w.m_world->findClass("zvSweptTransformf")->getName());
    EXPECT_EQ(0, w.m_world->findClass("zvSweptTransformf")->getVersion());
    // Rotation before translation.
    EXPECT_EQ("0,0,0,10|0,0,0,0|0,0,0,11|1,0,0,0", vecArray(shape["localFromRootTransforms"].asArray(), 4));
}

TEST(zvPatchSet11Test, SkinnedShapesGetOneBoneSetPerBone)
{
    struct Section
    {
        zvInt64 start;
        zvInt64 count;
    };
    struct Row
    {
        std::vector<Section> sections;
        // Expected number of bones, which is the highest end of the accepted sections. {0, 3} ends
        // at 3 and {5, 2} at 7, giving 7; the gap at bones 3 and 4 is filled as well.
        int m;
        bool refused;
    };
    // In the row with three sections just {1, 2} counts, giving 3. Adding 0x7FFFFFF0 to itself in
    // signed 32 bits would wrap to -32 and look like a small total, so that row needs a wider sum.
    // (1 << 20) + 1 is 1048577, a plain total that is still refused.
    const Row rows[] = {
        {{{0, 3}, {5, 2}}, 7, false},
        {{}, 0, false},
        // Stored values out of range: negative sections are skipped, a
        // total above the cap leaves both arrays as they were.
        {{{-4, 3}, {2, -1}, {1, 2}}, 3, false},
        {{{0x7FFFFFF0, 0x7FFFFFF0}}, 0, true},
        {{{0, (1 << 20) + 1}}, 0, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.m);
        PatchTestWorld w;
        w.addClass("zvSkinnedMeshShapeBoneSection", 0, ZV_NULL, {{"startBoneIndex", "int"}, {"numBones", "int"}});
        w.addClass("zvSkinnedMeshShapePart", 0, ZV_NULL, {{"boneIndex", "int"}});
        w.addClass("zvStorageSkinnedMeshShape", 0, ZV_NULL,
                   {{"boneSections", "array:struct:zvSkinnedMeshShapeBoneSection"},
                    {"parts", "array:struct:zvSkinnedMeshShapePart"}});
        zvDataObject shape = w.newObject("zvStorageSkinnedMeshShape");
        const zvDataArray sections = shape["boneSections"].asArray();
        sections.setSize(int(r.sections.size()));
        for (int i = 0; i < int(r.sections.size()); i++)
        {
            sections[i].asObject()["startBoneIndex"].setInt64(r.sections[i].start);
            sections[i].asObject()["numBones"].setInt64(r.sections[i].count);
        }
        const zvDataArray parts = shape["parts"].asArray();
        parts.setSize(1);
        parts[0].asObject()["boneIndex"].setInt(4);

        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet11}, reports)) << reports;
        // The patch succeeds in every row, but it has to report the refused totals and the
        // negative sections. The row with negative sections is recognised by its three entries.
        EXPECT_EQ(r.refused || r.sections.size() == 3, !reports.empty()) << reports;
        // The buffer is expected to list the bones in order, so m = 3 gives "0,1,2", and a refused
        // row gives an empty buffer.
        std::string expected;
        for (int i = 0; i < r.m; i++)
        {
            expected += (i ? "," : "") + std::to_string(i);
        }
        EXPECT_EQ(expected, zvTest::ints(shape["bonesBuffer"].asArray()));
        const zvDataArray sets = shape["boneSets"].asArray();
        ASSERT_EQ(r.m, sets.getSize());
        for (int i = 0; i < r.m; i++)
        {
            // Set i holds one bone and starts at offset i, which makes set numbers equal to bone
            // numbers. That equality is what lets the old bone indexes below be reused as set ids.
            EXPECT_EQ(i, sets[i].asObject()["boneBufferOffset"].asInt());
            EXPECT_EQ(1, sets[i].asObject()["numBones"].asInt());
        }
        // The part's index 4 carries over in all rows, including those that end up with fewer than
        // five sets.
        EXPECT_EQ(4, shape["parts"].asArray()[0].asObject()["boneSetId"].asInt());
        for (int i = 0; i < int(r.sections.size()); i++)
        {
            const zvDataObject s = shape["boneSections"].asArray()[i].asObject();
            // Section values move to their new names unchanged, even when they were skipped or
            // refused while counting bones.
            EXPECT_EQ(zvInt32(r.sections[i].start), s["startBoneSetId"].asInt());
            EXPECT_EQ(zvInt32(r.sections[i].count), s["numBoneSets"].asInt());
        }
    }
}

TEST(zvPatchSet11Test, EdgePathEdgesTakeEdgeKeysBuiltOnTheirFaceKeys)
{
    PatchTestWorld w;
    w.addClass("zvaiPersistentFaceKey", 0, ZV_NULL, {{"key", "int"}, {"offset", "int"}});
    w.addClass("zvaiEdgePathEdge", 1, ZV_NULL, {{"face", "struct:zvaiPersistentFaceKey"}, {"flags", "byte"}});
    zvDataObject edge = w.newObject("zvaiEdgePathEdge");
    edge["face"].asObject()["key"].setInt(12);
    edge["face"].asObject()["offset"].setInt(3);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet11}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(2, edge.getClass().getVersion());
    // The old face key is now nested one level deeper, inside the edge key. Its 12 and 3 must
    // arrive there, while edgeOffset has no stored source and gets -1.
    const zvDataObject key = edge["edge"].asObject();
    EXPECT_EQ(12, key["faceKey"].asObject()["key"].asInt());
    EXPECT_EQ(3, key["faceKey"].asObject()["offset"].asInt());
    EXPECT_EQ(-1, key["edgeOffset"].asInt());
    EXPECT_FALSE(edge.hasMember("face"));
}

TEST(zvPatchSet11Test, DeformableStrengthsSplitIntoDiagonalAndOffDiagonal)
{
    for (const char* cls : {"zvpDeformableLinConstraintAtom", "zvpDeformableAngConstraintAtom"})
    {
        SCOPED_TRACE(cls);
        PatchTestWorld w;
        w.addClass("zvSymmetricMatrix3", 0, ZV_NULL, {{"diag", "vec4"}, {"offDiag", "vec4"}});
        w.addClass(cls, 0, ZV_NULL,
                   {{"yieldStrength", "struct:zvSymmetricMatrix3"}, {"ultimateStrength", "struct:zvSymmetricMatrix3"}});
        zvDataObject atom = w.newObject(cls);
        // The four vectors together hold 1 to 16, so mixing up yield with ultimate or diagonal
        // with off-diagonal changes the text.
        const zvReal a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, c[4] = {9, 10, 11, 12}, d[4] = {13, 14, 15, 16};
        atom["yieldStrength"].asObject()["diag"].setVec(a, 4);
        atom["yieldStrength"].asObject()["offDiag"].setVec(b, 4);
        atom["ultimateStrength"].asObject()["diag"].setVec(c, 4);
        atom["ultimateStrength"].asObject()["offDiag"].setVec(d, 4);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet11}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ("1,2,3,4", zvTest::reals(atom["yieldStrengthDiag"].asVec4(), 4));
        EXPECT_EQ("5,6,7,8", zvTest::reals(atom["yieldStrengthOffDiag"].asVec4(), 4));
        EXPECT_EQ("9,10,11,12", zvTest::reals(atom["ultimateStrengthDiag"].asVec4(), 4));
        EXPECT_EQ("13,14,15,16", zvTest::reals(atom["ultimateStrengthOffDiag"].asVec4(), 4));
        EXPECT_FALSE(atom.hasMember("yieldStrength"));
    }
}

TEST(zvPatchSet11Test, ConvexRotatedVerticesGoThroughRealsIntoTwelveRealRows)
{
    {
        // Starts at version 4 and has to pass through both steps in one run: structs of three vec4
        // become plain reals, and these become rows of twelve, ending at version 6.
        PatchTestWorld w;
        w.addClass("zvFourTransposedPointsf", 0, ZV_NULL, {{"vertices", "vec4[3]"}});
        w.addClass("zvpConvexVerticesShape", 4, ZV_NULL, {{"rotatedVertices", "array:struct:zvFourTransposedPointsf"}});
        zvDataObject shape = w.newObject("zvpConvexVerticesShape");
        const zvDataArray old = shape["rotatedVertices"].asArray();
        old.setSize(2);
        for (int i = 0; i < 2; i++)
        {
            // The vertices member is a fixed array of three, so it is filled without being resized
            // first.
            const zvDataArray rows = old[i].asObject()["vertices"].asArray();
            for (int r = 0; r < 3; r++)
            {
                // Lane l of row r in struct i holds 12i + 4r + l, so the last row of the second
                // struct holds 20 to 23.
                const zvReal v[4] = {zvReal(12 * i + 4 * r), zvReal(12 * i + 4 * r + 1), zvReal(12 * i + 4 * r + 2),
                                     zvReal(12 * i + 4 * r + 3)};
                rows[r].setVec(v);
            }
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet11}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(6, shape.getClass().getVersion());
        EXPECT_EQ("0,1,2,3,4,5,6,7,8,9,10,11|12,13,14,15,16,17,18,19,20,21,22,23",
                  vecArray(shape["rotatedVertices"].asArray(), 12));
    }
    {
        PatchTestWorld w;
        // Here the data already has the intermediate form of version 5, so the second step is
        // tested alone.
        w.addClass("zvpConvexVerticesShape", 5, ZV_NULL, {{"rotatedVertices", "array:real"}});
        zvDataObject shape = w.newObject("zvpConvexVerticesShape");
        const zvDataArray old = shape["rotatedVertices"].asArray();
        // 25 reals fill two rows of twelve and leave one over. The expected text ends at 23, so
        // the incomplete third row is dropped.
        old.setSize(25);
        for (int i = 0; i < 25; i++)
        {
            old[i].setReal(zvReal(i));
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet11}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ("0,1,2,3,4,5,6,7,8,9,10,11|12,13,14,15,16,17,18,19,20,21,22,23",
                  vecArray(shape["rotatedVertices"].asArray(), 12));
    }
}

TEST(zvPatchSet11Test, LargeStoredArraysFlattenWhole)
{
    // Sizes taken from stored arrays are bounded by the data, not by the cap
    // on sizes read from stored counts.
    const int n = 300000;
    PatchTestWorld w;
    w.addClass("zvxAnimatedVector", 1, ZV_NULL, {{"vectors", "array:vec4"}});
    zvDataObject obj = w.newObject("zvxAnimatedVector");
    const zvDataArray old = obj["vectors"].asArray();
    old.setSize(n);
    const zvReal last[4] = {1, 2, 3, 4};
    // Only the last element is written. After flattening, its 4 must be the very last real, and
    // the untouched first element must still read 0.
    old[n - 1].setVec(last);
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet11}, reports)) << reports;
    EXPECT_EQ("", reports);
    const zvDataArray flat = obj["vectors"].asArray();
    // 4 * 300000 is 1200000 reals, more than the 1048577 that the bone set test expects to be
    // refused as a stored count.
    ASSERT_EQ(4 * n, flat.getSize());
    EXPECT_EQ(4.0f, flat[4 * n - 1].asReal());
    EXPECT_EQ(0.0f, flat[0].asReal());
}
