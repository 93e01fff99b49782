/*
 * Builds small worlds of old-version classes and objects, runs patch functions over them and
 * checks the members, values, class versions and messages that come out. A test registers classes
 * first, then creates objects and fills them, and only then patches. The objects are changed in
 * place, so a handle taken before the patch is used to read the result after it. The status and
 * the report text are checked separately, because a patch can succeed and still report a problem.
 * Two tests skip the tables and call one patch function directly, and the vertex buffer tests
 * share a fixture that numbers its data so that a moved value can be traced to its source.
 */
#include "zvPatchTestWorld.h"

#include <Common/Compat/Patches/zvPatchSets.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using zvTest::PatchTestWorld;

// Reached through their records in the running program; called directly
// where a test looks at an intermediate state or a world the tables cannot
// produce.
void zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1(zvDataObject& obj);
void zvaiCharacter_4_to_5(zvDataObject& obj);

namespace
{
    /// Objects of one class at one version, each with one int member set.
    std::vector<int> patchInts(const char* cls, int version, const char* member, const std::vector<int>& values,
                               PatchTestWorld::Registration table, std::string& reports)
    {
        PatchTestWorld w;
        w.addBaseClasses();
        w.addClass(cls, version, ZV_NULL, {{member, "int"}});
        // These handles outlive the patch: the values are read back below through the same
        // objects, so the results come out in the order of the inputs.
        std::vector<zvDataObject> objects;
        for (int v : values)
        {
            objects.push_back(w.newObject(cls));
            objects.back()[member].setInt(v);
        }
        std::vector<int> out;
        // A failed patch returns an empty vector. The caller's comparison with its expected list
        // then fails and prints the reports, so no separate status is needed.
        if (w.patch({table}, reports) != ZV_SUCCESS)
        {
            return out;
        }
        for (const zvDataObject& o : objects)
        {
            out.push_back(int(o[member].asInt()));
        }
        return out;
    }
} // namespace

TEST(zvPatchSet1To2Test, RenumberedEnumerationsSkipTheValuesThatCameOrWent)
{
    struct Row
    {
        const char* cls;
        int version;
        const char* member;
        // The two lists are parallel: before[i] is the stored value and after[i] is what it must
        // read as once patched.
        std::vector<int> before, after;
    };
    // Each class starts at the version whose next step renumbers the member. A priority of 2
    // becomes 3 and 4 becomes 5, while 0 and 1 stay. In stridingType 1 and 2 move up by one and -1
    // is left alone. The motion types shrink instead: 2 and 3 both become 2, 4 and 5 both become
    // 3, and from 6 on each value drops by two, so 9 becomes 7.
    const Row rows[] = {
        {"zvpConstraintInstance", 0, "priority", {0, 1, 2, 4}, {0, 1, 3, 5}},
        {"zvpExtendedMeshShapeTrianglesSubpart", 1, "stridingType", {0, 1, 2, -1}, {0, 2, 3, -1}},
        {"zvpMotion", 2, "type", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 2, 3, 3, 4, 5, 6, 7}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cls);
        std::string reports;
        EXPECT_EQ(r.after, patchInts(r.cls, r.version, r.member, r.before, registerPhysicsPatchesSet01, reports))
            << reports;
        // Values the renumbering leaves unchanged must pass silently too, so any text here fails
        // the test.
        EXPECT_EQ("", reports);
    }
}

TEST(zvPatchSet1To2Test, WheelsGetEightContactKeysAndMassFactorsFillEveryLane)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvpVehicleInstanceWheelInfo", 0, ZV_NULL, {{"contactShapeKey", "int"}});
    w.addClass("zvpModifierConstraintAtom", 0, ZV_NULL, {});
    w.addClass("zvpMassChangerModifierConstraintAtom", 0, ZV_NULL, {{"factorA", "real"}, {"factorB", "real"}});
    zvDataObject wheel = w.newObject("zvpVehicleInstanceWheelInfo");
    // A value other than 0 or -1, so that the carried-over key can be told from the filler in the
    // other slots.
    wheel["contactShapeKey"].setInt(17);
    zvDataObject atom = w.newObject("zvpMassChangerModifierConstraintAtom");
    atom["factorA"].setReal(0.5f);
    atom["factorB"].setReal(-2.0f);

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerPhysicsPatchesSet01}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The single key turns into an array of eight: the old key goes to slot 0 and the seven new
    // slots hold -1.
    EXPECT_EQ("17,-1,-1,-1,-1,-1,-1,-1", zvTest::ints(wheel["contactShapeKey"].asArray()));
    // The old value is parked under this name while the member changes type, and the temporary
    // member must be gone at the end.
    EXPECT_FALSE(wheel.hasMember("old_contactShapeKey"));
    // The scalar is copied to all four lanes, the last one included. Both factors are exact in
    // binary, so the printed text can be compared literally.
    EXPECT_EQ("0.5,0.5,0.5,0.5", zvTest::reals(atom["factorA"].asVec(4), 4));
    EXPECT_EQ("-2,-2,-2,-2", zvTest::reals(atom["factorB"].asVec(4), 4));
}

TEST(zvPatchSet1To2Test, FilterIntegersBecomeMaterialsWithHalfThenRealRestitutionAndFriction)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvpMeshMaterial", 0, ZV_NULL, {{"filterInfo", "int"}});
    w.addClass("zvpStorageExtendedMeshShapeMeshSubpartStorage", 0, ZV_NULL, {{"materials", "array:int"}});
    zvDataObject storage = w.newObject("zvpStorageExtendedMeshShapeMeshSubpartStorage");
    // Its materials array is left empty, to check that the conversion also handles zero rows.
    zvDataObject empty = w.newObject("zvpStorageExtendedMeshShapeMeshSubpartStorage");
    const zvDataArray ints = storage["materials"].asArray();
    ints.setSize(2);
    ints[0].setInt(5);
    ints[1].setInt(9);

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet01, registerPhysicsPatchesSet01}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The storage goes through two steps in one patch. The first turns the integers into material
    // structs with half-precision members, and the second leaves those members as reals, so the
    // halves cannot be seen from here. The next test calls the first step directly for that
    // reason.
    EXPECT_EQ(2, storage.getClass().getVersion());
    // The array is fetched again because the member now holds structs; the earlier handle was
    // taken when it held integers.
    const zvDataArray materials = storage["materials"].asArray();
    ASSERT_EQ(2, materials.getSize());
    EXPECT_STREQ("zvpStorageExtendedMeshShapeMaterial", materials.getClass().getName());
    for (int i = 0; i < 2; i++)
    {
        const zvDataObject m = materials[i].asObject();
        EXPECT_EQ(i ? 9 : 5, m["filterInfo"].asInt());
        EXPECT_EQ(0, m["userData"].asInt());
        EXPECT_EQ(0.0f, m["restitution"].asReal());
        EXPECT_EQ(1.0f, m["friction"].asReal());
    }
    EXPECT_EQ(0, empty["materials"].asArray().getSize());
    EXPECT_FALSE(storage.hasMember("int_materials"));
}

TEST(zvPatchSet1To2Test, MaterialConversionWritesHalvesAndStopsWhereAClassIsMissing)
{
    // The function is run once in a world that has the half class and once in a world that lacks
    // it, to cover both the full conversion and the early stop.
    for (bool withHalf : {true, false})
    {
        SCOPED_TRACE(withHalf ? "with zvHalf" : "without zvHalf");
        PatchTestWorld w;
        if (withHalf)
        {
            w.addClass("zvHalf", 0, ZV_NULL, {{"value", "int"}});
        }
        w.addClass("zvpStorageExtendedMeshShapeMaterial", 0, ZV_NULL,
                   {{"filterInfo", "int"},
                    {"restitution", withHalf ? "struct:zvHalf" : "int"},
                    {"friction", withHalf ? "struct:zvHalf" : "int"},
                    {"userData", "int"}});
        // This is the state in the middle of the step: the old integers already sit under
        // int_materials and the new struct array exists beside them. The function only has to move
        // the data from one to the other.
        w.addClass("zvpStorageExtendedMeshShapeMeshSubpartStorage", 0, ZV_NULL,
                   {{"int_materials", "array:int"}, {"materials", "array:struct:zvpStorageExtendedMeshShapeMaterial"}});
        zvDataObject storage = w.newObject("zvpStorageExtendedMeshShapeMeshSubpartStorage");
        const zvDataArray ints = storage["int_materials"].asArray();
        ints.setSize(2);
        ints[0].setInt(5);
        ints[1].setInt(9);
        // A target that already holds rows is reported and overwritten.
        storage["materials"].asArray().setSize(1);

        // The capture starts after the world is built, so the counts below cover only what the
        // conversion itself reports.
        zvTest::MessageCapture cap;
        zvpStorageExtendedMeshShapeMeshSubpartStorage_0_to_1(storage);
        // Expected in both rounds, since the target was given one row beforehand and that is
        // noticed before the half class matters.
        EXPECT_EQ(1, cap.countId(0x650FE9D6)) << cap.text();
        const zvDataArray materials = storage["materials"].asArray();
        ASSERT_EQ(2, materials.getSize());
        if (!withHalf)
        {
            // The missing class is reported once, not once per row. The target already has its two
            // rows by then, but they are not filled in, so the second filterInfo still reads 0 and
            // not 9.
            EXPECT_EQ(1, cap.countId(0x3BCDE0CE)) << cap.text();
            EXPECT_EQ(0, materials[1].asObject()["filterInfo"].asInt());
            continue;
        }
        EXPECT_FALSE(cap.hasId(0x35D75156) || cap.hasId(0x3BCDE0CE)) << cap.text();
        for (int i = 0; i < 2; i++)
        {
            const zvDataObject m = materials[i].asObject();
            EXPECT_EQ(i ? 9 : 5, m["filterInfo"].asInt());
            EXPECT_EQ(0, m["userData"].asInt());
            EXPECT_EQ(0, m["restitution"].asObject()["value"].asInt());
            // The half keeps the upper 16 bits of a 32-bit float: 1.0 is 0x3F800000, which leaves
            // 0x3F80. This is not the IEEE half format, where 1.0 would be 0x3C00.
            EXPECT_EQ(0x3F80, m["friction"].asObject()["value"].asInt());
        }
    }
}

TEST(zvPatchSet1To2Test, OldMotionsGetARealGravityFactorAndEntitiesKeepTheirMotion)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvpKeyframedRigidMotion", 0, ZV_NULL, {});
    w.addClass("zvpMaxSizeMotion", 0, "zvpKeyframedRigidMotion", {});
    w.addClass("zvpMotion", 0, ZV_NULL, {{"type", "int"}, {"savedMotion", "pointer:zvpMaxSizeMotion"}});
    w.addClass("zvpEntity", 0, ZV_NULL, {{"motion", "struct:zvpMaxSizeMotion"}});
    zvDataObject saved = w.newObject("zvpMaxSizeMotion");
    zvDataObject motion = w.newObject("zvpMotion");
    // The motion starts at version 0, so this type passes through the earlier steps before the
    // renumbering that turns 4 into 3.
    motion["type"].setInt(4);
    motion["savedMotion"].setObject(saved);
    zvDataObject entity = w.newObject("zvpEntity");
    // Taken before the patch, so that the identity of the embedded motion can be compared
    // afterwards.
    const zvDataObject entityMotion = entity["motion"].asObject();

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet01, registerPhysicsPatchesSet01}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(3, motion.getClass().getVersion());
    EXPECT_EQ(0.0f, motion["gravityFactor"].asReal());
    // The type is checked as well as the value, because a zero alone would not show that the
    // member ended up as a real.
    EXPECT_TRUE(motion["gravityFactor"].getType()->isReal());
    EXPECT_EQ(3, motion["type"].asInt());
    // Implementation pointers are compared, not contents: the saved motion must be the same
    // object, and a copy with equal values would fail. The same holds for the embedded motion of
    // the entity.
    EXPECT_EQ(saved.getImplementation(), motion["savedMotion"].asObject().getImplementation());
    EXPECT_EQ(entityMotion.getImplementation(), entity["motion"].asObject().getImplementation());
    // No temporary name may be left on the entity after its motion member has been converted.
    EXPECT_FALSE(entity.hasMember("max_motion"));
}

TEST(zvPatchSet1To2Test, OldScalarsAndDefaultsOfTheFirstSet)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvxVertexP4N4C1T2", 0, ZV_NULL,
               {{"position", "vec4"}, {"diffuse", "int"}, {"padding", "real"}, {"u", "real"}, {"v", "real"}});
    w.addClass("zvaiAvoidanceSolverMovementProperties", 0, ZV_NULL, {{"minVelocity", "real"}});
    w.addClass("zvaiAvoidanceSolverAvoidanceProperties", 0, "zvReferencedObject",
               {{"movementProperties", "struct:zvaiAvoidanceSolverMovementProperties"}, {"radius", "real"}});
    zvDataObject vertex = w.newObject("zvxVertexP4N4C1T2");
    // The top bit is clear, so the colour fits a signed int and compares equal without any
    // conversion of sign.
    vertex["diffuse"].setInt(0x7F00FF00);
    zvDataObject avoidance = w.newObject("zvaiAvoidanceSolverAvoidanceProperties");

    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet01, registerAiPatchesSet01}, reports)) << reports;
    EXPECT_EQ("", reports);
    // The old colour moves to diffuseA under its new name, and the second colour, which has no
    // source, starts at 0.
    EXPECT_EQ(0x7F00FF00, vertex["diffuseA"].asInt());
    EXPECT_EQ(0, vertex["diffuseB"].asInt());
    EXPECT_FALSE(vertex.hasMember("padding"));
    EXPECT_EQ(2, avoidance.getClass().getVersion());
    for (const char* m : {"limitObstacleDistance", "limitObstacleVelocity", "limitBoundaryDistance"})
    {
        // None of these members exists in the old class, so the values come from the patch. 1.5 is
        // exact in binary, which makes the direct comparison valid.
        EXPECT_EQ(1.5f, avoidance[m].asReal()) << m;
    }
}

namespace
{
    // One column declaration of the vertex description. In the tests below type 7 gives a stride
    // of 16 bytes, type 5 gives 8, and types 3 and 1 give 4. The usage picks the vertex columns: 1
    // is the position, 4 the normal, 2 the colour, 32 a texture coordinate pair, 64 the weights
    // and 128 the indices.
    struct Decl
    {
        int type, usage;
    };

    /// A version-0 vertex buffer of n vertices of one old vertex class with
    /// the given columns, and its description.
    class VertexBufferWorld
    {
    public:
        VertexBufferWorld(const char* vertexClass, std::initializer_list<PatchTestWorld::Member> columns, int n,
                          const std::vector<Decl>& decls, int classVersion = 1)
        {
            w.addBaseClasses();
            w.addClass(vertexClass, classVersion, ZV_NULL, columns);
            w.addClass("zvxVertexDescriptionElementDecl", 0, ZV_NULL,
                       {{"type", "int"}, {"usage", "int"}, {"byteOffset", "int"}});
            w.addClass("zvxVertexDescription", 0, ZV_NULL,
                       {{"stride", "int"}, {"decls", "array:struct:zvxVertexDescriptionElementDecl"}});
            // The concatenated type name is a temporary that lives until this call returns, so
            // addClass may read the pointer during the call but must not keep it.
            w.addClass("zvxVertexBuffer", 0, ZV_NULL,
                       {{"vertexData", (std::string("array:struct:") + vertexClass).c_str()},
                        {"vertexDesc", "pointer:zvxVertexDescription"}});
            buffer = w.newObject("zvxVertexBuffer");
            const zvDataArray verts = buffer["vertexData"].asArray();
            verts.setSize(n);
            for (int i = 0; i < n; i++)
            {
                const zvDataObject v = verts[i].asObject();
                int c = 0;
                for (const PatchTestWorld::Member& m : columns)
                {
                    // Every column gets a value that names the vertex and the column.
                    const zvReal value = zvReal(100 * (i + 1) + c++);
                    if (std::strcmp(m.second, "vec4") == 0)
                    {
                        // Lane 0 carries the number and the next two lanes add fractions to it, so
                        // truncating lane 0 to an int still identifies the source. Vertex 1,
                        // column 2 gives 202.
                        const zvReal vec[4] = {value, value + 0.25f, value + 0.5f, 1.0f};
                        v[m.first].setVec(vec, 4);
                    }
                    else if (std::strcmp(m.second, "real") == 0)
                    {
                        v[m.first].setReal(value);
                    }
                    else
                    {
                        // Serves the byte columns too. The largest byte written in these tests is
                        // 207, for vertex 1 and column 7; a third vertex would start at 300 and no
                        // longer fit a byte.
                        v[m.first].setInt(zvInt32(value));
                    }
                }
            }
            zvDataObject desc = w.newObject("zvxVertexDescription");
            const zvDataArray d = desc["decls"].asArray();
            d.setSize(int(decls.size()));
            for (int k = 0; k < int(decls.size()); k++)
            {
                // Only type and usage are filled in. The byte offset is left unset because working
                // it out is the job of the patch.
                d[k].asObject()["type"].setInt(decls[k].type);
                d[k].asObject()["usage"].setInt(decls[k].usage);
            }
            buffer["vertexDesc"].setObject(desc);
        }

        // Usable only after the patch, which replaces vertexData and vertexDesc with data and
        // desc. The same goes for decl and layout.
        zvDataArray data(const char* member) const { return buffer["data"].asObject()[member].asArray(); }
        zvDataObject decl(int k) const { return buffer["desc"].asObject()["decls"].asArray()[k].asObject(); }

        /// "offset/stride" of every declaration.
        std::string layout() const
        {
            std::string s;
            const int n = buffer["desc"].asObject()["decls"].asArray().getSize();
            for (int k = 0; k < n; k++)
            {
                const zvDataObject d = decl(k);
                // An offset that was never set prints as a dash, which keeps it apart from a real
                // offset of 0.
                s += (k ? " " : "") + (d["byteOffset"].isSet() ? std::to_string(d["byteOffset"].asInt()) : "-") + "/" +
                     std::to_string(d["byteStride"].asInt());
            }
            return s;
        }

        PatchTestWorld w;
        zvDataObject buffer;
    };

    std::string realsOf(const zvDataArray& a)
    {
        std::string s;
        for (int i = 0; i < a.getSize(); i++)
        {
            char buf[32];
            // The %g format drops trailing zeros, so 103.0 prints as 103 and the expected strings
            // can be written as whole numbers.
            std::snprintf(buf, sizeof(buf), "%s%g", i ? "," : "", double(a[i].asReal()));
            s += buf;
        }
        return s;
    }

    std::string firstLanes(const zvDataArray& a)
    {
        std::string s;
        for (int i = 0; i < a.getSize(); i++)
        {
            // Lane 0 is enough to tell which vertex and column a vector came from, so the other
            // lanes are not printed.
            s += (i ? "," : "") + std::to_string(int(a[i].asVec()[0]));
        }
        return s;
    }
} // namespace

TEST(zvPatchSet1To2Test, VertexBuffersSplitTheirColumnsIntoTypedArrays)
{
    VertexBufferWorld b("zvxVertexP4N4C1T2",
                        {{"position", "vec4"},
                         {"normal", "vec4"},
                         {"diffuseA", "int"},
                         {"u", "real"},
                         {"v", "real"},
                         {"diffuseB", "int"}},
                        3, {{7, 1}, {7, 4}, {3, 2}, {5, 32}});
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, b.w.patch({registerCommonPatchesSet02}, reports)) << reports;
    EXPECT_EQ("", reports);
    EXPECT_EQ(1, b.buffer.getClass().getVersion());
    EXPECT_EQ(3, b.buffer["data"].asObject()["numVerts"].asInt());
    // Columns are stored one after the other: the positions of all three vertices, then all three
    // normals.
    EXPECT_EQ("100,200,300,101,201,301", firstLanes(b.data("vectorData")));
    // Only diffuseA is moved. There is a single colour declaration, so the values of diffuseB,
    // 105, 205 and 305, do not appear.
    EXPECT_EQ("102,202,302", zvTest::ints(b.data("uint32Data")));
    // The two reals of a texture pair stay together for each vertex, which is why their stride is
    // 8 and not 4.
    EXPECT_EQ("103,104,203,204,303,304", realsOf(b.data("floatData")));
    EXPECT_EQ(0, b.data("uint8Data").getSize());
    EXPECT_EQ(0, b.data("uint16Data").getSize());
    // Offsets count bytes inside the array that receives the column. The normals start at 48,
    // after 3 positions of 16 bytes, while the colour and the texture pair each start at 0 because
    // they go to arrays of their own.
    EXPECT_EQ("0/16 48/16 0/4 0/8", b.layout());
    EXPECT_EQ(32, b.decl(3)["usage"].asInt());
    EXPECT_EQ(5, b.decl(3)["type"].asInt());
    EXPECT_FALSE(b.buffer.hasMember("vertexData"));
    // Once its data has moved out, the old vertex class itself must be gone from the world.
    EXPECT_EQ(ZV_NULL, b.w.m_world->findClass("zvxVertexP4N4C1T2"));
}

TEST(zvPatchSet1To2Test, VertexColumnNamesFollowTheClass)
{
    struct Row
    {
        const char* name;
        const char* cls;
        // An initializer_list does not own its elements. Brace-initialising the table in place
        // keeps the backing arrays alive as long as the table, but a Row copied out of it would
        // not extend their life.
        std::initializer_list<PatchTestWorld::Member> columns;
        std::vector<Decl> decls;
        const char* member;
        const char* values;
        const char* layout;
        int classVersion;
    };
    // With two vertices, the second texture set starts at 2 times 8, or 16, and the indices start
    // at 2 times 4, or 8, after the weights. The two texture declarations are identical, so only
    // their order tells u0 and v0 from u1 and v1.
    const Row rows[] = {
        {"a single colour under its old name",
         "zvxVertexTestDiffuse",
         {{"diffuse", "int"}},
         {{3, 2}},
         "uint32Data",
         "100,200",
         "0/4",
         0},
        {"two texture sets, the second after the first",
         "zvxVertexTestT4",
         {{"u0", "real"}, {"v0", "real"}, {"u1", "real"}, {"v1", "real"}},
         {{5, 32}, {5, 32}},
         "floatData",
         "100,101,200,201,102,103,202,203",
         "0/8 16/8",
         0},
        {"weights then indices in one byte array",
         "zvxVertexTestW4I4",
         {{"w0", "byte"},
          {"w1", "byte"},
          {"w2", "byte"},
          {"w3", "byte"},
          {"i0", "byte"},
          {"i1", "byte"},
          {"i2", "byte"},
          {"i3", "byte"}},
         {{1, 64}, {1, 128}},
         "uint8Data",
         "100,101,102,103,200,201,202,203,104,105,106,107,204,205,206,207",
         "0/4 8/4",
         0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        VertexBufferWorld b(r.cls, r.columns, 2, r.decls, r.classVersion);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, b.w.patch({registerCommonPatchesSet02}, reports)) << reports;
        EXPECT_EQ("", reports);
        // The strcmp is nonzero for every member but floatData, so integer arrays are printed as
        // ints and floatData as reals.
        EXPECT_EQ(r.values,
                  std::strcmp(r.member, "floatData") ? zvTest::ints(b.data(r.member)) : realsOf(b.data(r.member)));
        EXPECT_EQ(r.layout, b.layout());
    }
}

TEST(zvPatchSet1To2Test, VertexDeclarationsThatCannotBeMovedAreReportedAndGetNoOffset)
{
    struct Row
    {
        const char* name;
        std::vector<Decl> decls;
        // The message id expected in the reports, or 0 when the row should not cause one.
        zvUint32 id;
        const char* layout;
    };
    const Row rows[] = {
        // User data has no channel.
        {"user data", {{7, 1}, {1, 256}}, 0x5BCA7458, "0/16 0/4"},
        // The class has no tangent column: the channel is skipped, not read through null.
        {"a missing column", {{7, 1}, {7, 8}}, 0x6C0A1001, "0/16 0/16"},
        // A type code past the stride table writes the table's "none".
        {"an unknown type code", {{12, 1}}, 0, "0/-1"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        VertexBufferWorld b("zvxVertexTestP4", {{"position", "vec4"}}, 2, r.decls);
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, b.w.patch({registerCommonPatchesSet02}, reports)) << reports;
        // The reports are searched as text, so the id is written with eight uppercase hex digits
        // to match.
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08X", r.id);
        EXPECT_EQ(r.id ? 1 : 0, zvTest::occurrences(reports, id)) << reports;
        EXPECT_EQ(r.layout, b.layout());
        // The position must arrive whatever happens to the other declaration. It even arrives in
        // the row with type 12, so the source column is chosen by usage and not by type.
        EXPECT_EQ("100,200", firstLanes(b.data("vectorData")));
    }
}

TEST(zvPatchSet1To2Test, EmptyOrUndescribedBuffersStillGetDataAndDescription)
{
    {
        // With no vertices each column takes up no bytes, so both offsets are 0, but the strides
        // are still filled in.
        VertexBufferWorld b("zvxVertexTestP4C1", {{"position", "vec4"}, {"diffuseA", "int"}}, 0, {{7, 1}, {3, 2}});
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, b.w.patch({registerCommonPatchesSet02}, reports)) << reports;
        EXPECT_EQ("", reports);
        EXPECT_EQ(0, b.buffer["data"].asObject()["numVerts"].asInt());
        EXPECT_EQ("0/16 0/4", b.layout());
    }
    {
        VertexBufferWorld b("zvxVertexTestP4", {{"position", "vec4"}}, 2, {});
        // A default-constructed object stands for null here, which takes away the description the
        // fixture had attached.
        b.buffer["vertexDesc"].setObject(zvDataObject());
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, b.w.patch({registerCommonPatchesSet02}, reports)) << reports;
        EXPECT_EQ(1, zvTest::occurrences(reports, "vertexDesc is null")) << reports;
        // The vertex count comes from the old array, so it stays 2 without a description. No
        // column can be moved, though, and vectorData remains empty. The missing description is
        // reported but does not fail the patch.
        EXPECT_EQ(2, b.buffer["data"].asObject()["numVerts"].asInt());
        EXPECT_FALSE(b.buffer["desc"].asObject().isNull());
        EXPECT_EQ(0, b.data("vectorData").getSize());
    }
}

TEST(zvPatchSet1To2Test, AnimatedStringsBecomePlainStrings)
{
    PatchTestWorld w;
    w.addBaseClasses();
    w.addClass("zvxSparselyAnimatedStringStringType", 0, ZV_NULL, {{"string", "string"}});
    w.addClass("zvxSparselyAnimatedString", 0, ZV_NULL,
               {{"strings", "array:struct:zvxSparselyAnimatedStringStringType"}});
    zvDataObject s = w.newObject("zvxSparselyAnimatedString");
    const zvDataArray a = s["strings"].asArray();
    a.setSize(2);
    a[0].asObject()["string"].setString("first");
    a[1].asObject()["string"].setString("second");
    std::string reports;
    ASSERT_EQ(ZV_SUCCESS, w.patch({registerCommonPatchesSet02}, reports)) << reports;
    EXPECT_EQ("", reports);
    // Fetched again because the element type changes from a struct with one string member to the
    // plain string.
    const zvDataArray strings = s["strings"].asArray();
    ASSERT_EQ(2, strings.getSize());
    EXPECT_TRUE(strings.getType()->isCstring());
    EXPECT_STREQ("first", strings[0].asString());
    EXPECT_STREQ("second", strings[1].asString());
    // The wrapper struct has no use once its strings are unpacked, and its class must be removed.
    EXPECT_EQ(ZV_NULL, w.m_world->findClass("zvxSparselyAnimatedStringStringType"));
}

TEST(zvPatchSet1To2Test, NavMeshesGetTheBoxOfTheirVertices)
{
    struct Row
    {
        std::vector<std::vector<zvReal>> vertices;
        const char* min;
        const char* max;
    };
    // The box is taken lane by lane: x values 1 and -1 give -1 to 1, and y values 2 and 5 give 2
    // to 5. A mesh without vertices keeps the inverted start values, with min huge and max hugely
    // negative, so the first point added to such a box would replace both.
    const Row rows[] = {
        {{{1, 2, 3, 0}, {-1, 5, 0, 0}}, "-1,2,0,0", "1,5,3,0"},
        {{}, "3.40282e+38,3.40282e+38,3.40282e+38,3.40282e+38", "-3.40282e+38,-3.40282e+38,-3.40282e+38,-3.40282e+38"}};
    for (const Row& r : rows)
    {
        PatchTestWorld w;
        w.addBaseClasses();
        w.addClass("zvAabb", 0, ZV_NULL, {{"min", "vec4"}, {"max", "vec4"}});
        w.addClass("zvaiNavMeshQueryMediator", 0, "zvReferencedObject", {});
        w.addClass("zvaiNavMesh", 1, "zvReferencedObject",
                   {{"vertices", "array:vec4"}, {"queryMediator", "pointer:zvaiNavMeshQueryMediator"}});
        zvDataObject mesh = w.newObject("zvaiNavMesh");
        const zvDataArray v = mesh["vertices"].asArray();
        v.setSize(int(r.vertices.size()));
        for (int i = 0; i < int(r.vertices.size()); i++)
        {
            v[i].setVec(r.vertices[i].data());
        }
        std::string reports;
        ASSERT_EQ(ZV_SUCCESS, w.patch({registerAiPatchesSet02}, reports)) << reports;
        EXPECT_EQ("", reports);
        const zvDataObject box = mesh["aabb"].asObject();
        EXPECT_EQ(r.min, zvTest::reals(box["min"].asVec(4), 4));
        EXPECT_EQ(r.max, zvTest::reals(box["max"].asVec(4), 4));
        if (r.vertices.empty())
        {
            // Six printed digits cannot tell this value from the largest float, 0x7F7FFFFF, so the
            // exact bits are checked. The max has the same bits with the sign bit set.
            EXPECT_EQ(0x7F7FFFEEu, zvTest::bitsOf(box["min"].asVec(4)[0]));
            EXPECT_EQ(0xFF7FFFEEu, zvTest::bitsOf(box["max"].asVec(4)[3]));
        }
    }
}

TEST(zvPatchSet1To2Test, CharactersHandTheirPropertiesToANewLocalSteering)
{
    // The world as the character's record finds it when its function runs:
    // the steering class the same set creates, and the character with its
    // new members and the two it is about to lose.
    for (bool withSteering : {true, false})
    {
        SCOPED_TRACE(withSteering ? "with the steering class" : "without it");
        PatchTestWorld w;
        w.addClass("zvaiDefaultLocalSteeringPathFollowingProperties", 0, ZV_NULL, {{"searchPathLimit", "real"}});
        w.addClass("zvaiAvoidanceSolverAvoidanceProperties", 2, ZV_NULL, {{"radius", "real"}});
        w.addClass("zvaiLocalSteering", 0, ZV_NULL, {});
        if (withSteering)
        {
            w.addClass("zvaiDefaultLocalSteering", 0, "zvaiLocalSteering",
                       {{"pathFollowingProperties", "struct:zvaiDefaultLocalSteeringPathFollowingProperties"},
                        {"avoidanceProperties", "pointer:zvaiAvoidanceSolverAvoidanceProperties"}});
        }
        w.addClass("zvaiCharacter", 4, ZV_NULL,
                   {{"desiredVelocity", "vec4"},
                    {"radius", "real"},
                    {"localSteering", "pointer:zvaiLocalSteering"},
                    {"pathFollowingProperties", "struct:zvaiDefaultLocalSteeringPathFollowingProperties"},
                    {"avoidanceProperties", "pointer:zvaiAvoidanceSolverAvoidanceProperties"}});
        zvDataObject avoidance = w.newObject("zvaiAvoidanceSolverAvoidanceProperties");
        zvDataObject c = w.newObject("zvaiCharacter");
        // A marker value that shows the struct's contents were copied into the new steering
        // object.
        c["pathFollowingProperties"].asObject()["searchPathLimit"].setReal(7.0f);
        c["avoidanceProperties"].setObject(avoidance);

        zvTest::MessageCapture cap;
        zvaiCharacter_4_to_5(c);
        const zvDataObject steering = c["localSteering"].asObject();
        if (!withSteering)
        {
            // Without the class nothing can be created: its name is reported once and
            // localSteering stays null.
            EXPECT_EQ(1, cap.count("zvaiDefaultLocalSteering")) << cap.text();
            EXPECT_TRUE(steering.isNull());
            continue;
        }
        EXPECT_TRUE(cap.lines().empty()) << cap.text();
        ASSERT_FALSE(steering.isNull());
        EXPECT_STREQ("zvaiDefaultLocalSteering", steering.getClass().getName());
        EXPECT_EQ(7.0f, steering["pathFollowingProperties"].asObject()["searchPathLimit"].asReal());
        // The avoidance properties are handed over by reference, so the steering must point at the
        // very same object, whereas the path following struct is embedded and is compared by
        // value.
        EXPECT_EQ(avoidance.getImplementation(), steering["avoidanceProperties"].asObject().getImplementation());
        EXPECT_EQ(0.0f, c["radius"].asReal());
    }
}
