// The binary tagfile reader over outside bytes, into a fresh dictionary
// world. A world that loads is written again and the writer's file must load
// too. The first byte chooses the stream: even values give a memory reader
// with lookahead, odd ones a reader without peek that hands out a few bytes
// per read, so both input paths see every record boundary. Every loaded world
// is then run through the whole version patch catalogue, its stored classes
// standing in for the current ones, so the patch functions meet stored values
// of any shape; seeds hold old versions of the
// classes the oldest sets' functions convert.

#include "../zvFuzzTarget.h"
#include "zvFuzzPieceReader.h"

#include <Common/Compat/zvCompat.h>

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>

#include <Support/zvPatchEndClasses.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    typedef zvTypeManager::Type Type;

    zvDataObjectImpl* load(zvStreamReader* stream, zvDataWorld& world)
    {
        zvBinaryTagfileReader* reader = new zvBinaryTagfileReader();
        zvDataObjectImpl* contents = reader->load(stream, world);
        reader->removeReference();
        return contents;
    }

    /// The whole catalogue, registered and ordered once for the process.
    zvVersionPatchManager& catalogue()
    {
        static zvVersionPatchManager* s_manager = []
        {
            zvVersionPatchManager* man = new zvVersionPatchManager();
            zvCompatRegisterVersionPatches(*man, true);
            return man;
        }();
        return *s_manager;
    }

    void patch(zvDataWorldDict& world)
    {
        zvTest::PatchEndClasses current(catalogue(), world);
        catalogue().applyPatches(world, &current);
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const int mode = in.u8();
        // An exact-size copy, so a read past the input is caught.
        zvFuzz::Bytes exact;
        zvStreamReader* stream = zvFuzz::openPieces(in, mode, exact);
        zvDataWorldDict* world = new zvDataWorldDict();
        zvDataObjectImpl* contents = load(stream, *world);
        stream->removeReference();
        if (contents)
        {
            zvArrayStreamWriter::ByteArray buf;
            zvArrayStreamWriter* out = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
            zvBinaryTagfileWriter* writer = new zvBinaryTagfileWriter();
            const zvResult saved = writer->save(zvDataObject(contents), out, ZV_NULL, zvTagfileWriter::Options());
            writer->removeReference();
            out->removeReference();
            contents->removeExternalReference();
            if (saved.isSuccess())
            {
                zvMemoryStreamReader* again =
                    new zvMemoryStreamReader(buf.begin(), buf.getSize(), zvMemoryStreamReader::MEMORY_INPLACE);
                zvDataWorldDict* second = new zvDataWorldDict();
                zvDataObjectImpl* reloaded = load(again, *second);
                zvFuzz::require(reloaded != ZV_NULL, "a file the writer made from a loaded world loads");
                reloaded->removeExternalReference();
                second->removeReference();
                again->removeReference();
            }
            patch(*world);
        }
        world->removeReference();
    }

    zvFuzz::Bytes saveWorld(const zvDataObject& obj)
    {
        zvArrayStreamWriter::ByteArray buf;
        zvArrayStreamWriter* out = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
        zvBinaryTagfileWriter* writer = new zvBinaryTagfileWriter();
        writer->save(obj, out, ZV_NULL, zvTagfileWriter::Options());
        writer->removeReference();
        out->removeReference();
        // Mode byte 0: the memory reader with lookahead.
        zvFuzz::Bytes b(std::size_t(buf.getSize()) + 1, 0);
        std::memcpy(b.data() + 1, buf.begin(), std::size_t(buf.getSize()));
        return b;
    }

    /// A world type from the spelling of the patch tables ("int",
    /// "array:struct:zvAabb", "int[8]", ...).
    Type* typeOf(zvDataWorld& world, std::string s)
    {
        static const char* const names[] = {"void",  "byte",  "int",     "real",   "vec4",  "vec8",
                                            "vec12", "vec16", "pointer", "struct", "string"};
        int flags = 0;
        if (s.rfind("array:", 0) == 0)
        {
            flags |= LEGACY_TYPE_ARRAY;
            s = s.substr(6);
        }
        int tuples = 0;
        const std::size_t bracket = s.find('[');
        if (bracket != std::string::npos)
        {
            flags |= LEGACY_TYPE_TUPLE;
            tuples = std::stoi(s.substr(bracket + 1));
            s = s.substr(0, bracket);
        }
        const std::size_t colon = s.find(':');
        const std::string cls = colon == std::string::npos ? std::string() : s.substr(colon + 1);
        const std::string basic = s.substr(0, colon);
        int code = 0;
        for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++)
        {
            code = basic == names[i] ? i : code;
        }
        return world.getTypeManager().getTypeFromLegacyCode(code | flags, cls.empty() ? ZV_NULL : cls.c_str(), tuples);
    }

    struct OldClass
    {
        const char* name;
        int version;
        const char* parent;
        std::vector<std::pair<const char*, const char*>> members;
    };

    /// Fills every member of an object with a value of its type: the values
    /// the patch functions read, arrays of two, structs and pointed objects
    /// one level deep.
    void fill(zvDataWorldDict& world, const zvDataObject& obj, int depth)
    {
        const zvDataClass cls = obj.getClass();
        for (int i = 0; i < cls.getNumMembers(); i++)
        {
            zvDataClass::MemberInfo info;
            cls.getMemberInfo(i, info);
            const Type* t = info.m_type;
            const zvDataObject::Value v = obj[info.m_name];
            if (t->isInt() || t->isByte())
            {
                v.setInt(5 + i);
            }
            else if (t->isReal())
            {
                v.setReal(1.5f + zvReal(i));
            }
            else if (t->isCstring())
            {
                v.setString(info.m_name);
            }
            else if (t->isTuple() && t->getParent() && t->getParent()->isReal())
            {
                zvReal values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
                v.setVec(values, t->getTupleSize() < 16 ? t->getTupleSize() : 16);
            }
            else if (t->isPointer() && depth > 0 && t->getParent() && t->getParent()->getTypeName() &&
                     world.findClass(t->getParent()->getTypeName()))
            {
                zvDataObject target(
                    world.newObject(zvDataClass(world.findClass(t->getParent()->getTypeName())), false));
                fill(world, target, depth - 1);
                v.setObject(target);
            }
            else if (t->isClass() && depth > 0)
            {
                fill(world, v.asObject(), depth - 1);
            }
            else if (t->isArray())
            {
                zvDataObject self = obj;
                const zvDataArray a(world.newArray(self, v.m_handle, info));
                a.setSize(2);
                const Type* e = t->getParent();
                for (int k = 0; k < 2; k++)
                {
                    if (e->isInt() || e->isByte())
                    {
                        a[k].setInt(k ? 9 : 5);
                    }
                    else if (e->isReal())
                    {
                        a[k].setReal(zvReal(k) - 0.5f);
                    }
                    else if (e->isCstring())
                    {
                        a[k].setString(k ? "second" : "first");
                    }
                    else if (e->isTuple() && e->getParent() && e->getParent()->isReal())
                    {
                        zvReal values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, zvReal(k), 3, 4, 1};
                        a[k].setVec(values);
                    }
                    else if (e->isClass() && depth > 0)
                    {
                        fill(world, a[k].asObject(), depth - 1);
                    }
                    else if (e->isPointer() && depth > 0 && e->getParent() && e->getParent()->getTypeName() &&
                             world.findClass(e->getParent()->getTypeName()))
                    {
                        zvDataObject target(
                            world.newObject(zvDataClass(world.findClass(e->getParent()->getTypeName())), false));
                        fill(world, target, depth - 1);
                        a[k].setObject(target);
                    }
                }
            }
        }
    }

    /// One file per set of old objects: a root holding one object of each
    /// class whose patch function the set runs.
    void oldVersionSeeds(std::vector<zvFuzz::Bytes>& out)
    {
        const std::vector<std::vector<OldClass>> sets = {
            // Set 1: renumbering, wheel keys, mass factors, materials, motions.
            {{"zvBaseObject", 0, ZV_NULL, {}},
             {"zvReferencedObject", 0, "zvBaseObject", {{"memSizeAndFlags", "int"}}},
             {"zvpConstraintInstance", 0, ZV_NULL, {{"priority", "int"}}},
             {"zvpVehicleInstanceWheelInfo", 0, ZV_NULL, {{"contactShapeKey", "int"}}},
             {"zvpModifierConstraintAtom", 0, ZV_NULL, {}},
             {"zvpMassChangerModifierConstraintAtom", 0, ZV_NULL, {{"factorA", "real"}, {"factorB", "real"}}},
             {"zvpMeshMaterial", 0, ZV_NULL, {{"filterInfo", "int"}}},
             {"zvpStorageExtendedMeshShapeMeshSubpartStorage", 0, ZV_NULL, {{"materials", "array:int"}}},
             {"zvpStorageExtendedMeshShapeShapeSubpartStorage", 0, ZV_NULL, {{"materials", "array:int"}}},
             {"zvpExtendedMeshShapeTrianglesSubpart", 1, ZV_NULL, {{"stridingType", "int"}}},
             {"zvpKeyframedRigidMotion", 0, ZV_NULL, {}},
             {"zvpMaxSizeMotion", 0, "zvpKeyframedRigidMotion", {}},
             {"zvpMotion", 0, ZV_NULL, {{"type", "int"}, {"savedMotion", "pointer:zvpMaxSizeMotion"}}},
             {"zvpEntity", 0, ZV_NULL, {{"motion", "struct:zvpMaxSizeMotion"}}}},
            // Set 2: vertex buffers, animated strings, nav-mesh boxes, characters.
            {{"zvBaseObject", 0, ZV_NULL, {}},
             {"zvReferencedObject", 0, "zvBaseObject", {{"memSizeAndFlags", "int"}}},
             {"zvxVertexP4N4C1T2",
              1,
              ZV_NULL,
              {{"position", "vec4"},
               {"normal", "vec4"},
               {"diffuseA", "int"},
               {"u", "real"},
               {"v", "real"},
               {"diffuseB", "int"}}},
             {"zvxVertexDescriptionElementDecl",
              0,
              ZV_NULL,
              {{"type", "int"}, {"usage", "int"}, {"byteOffset", "int"}}},
             {"zvxVertexDescription",
              0,
              ZV_NULL,
              {{"stride", "int"}, {"decls", "array:struct:zvxVertexDescriptionElementDecl"}}},
             {"zvxVertexBuffer",
              0,
              ZV_NULL,
              {{"vertexData", "array:struct:zvxVertexP4N4C1T2"}, {"vertexDesc", "pointer:zvxVertexDescription"}}},
             {"zvxSparselyAnimatedStringStringType", 0, ZV_NULL, {{"string", "string"}}},
             {"zvxSparselyAnimatedString",
              0,
              ZV_NULL,
              {{"strings", "array:struct:zvxSparselyAnimatedStringStringType"}}},
             {"zvaiNavMeshQueryMediator", 0, "zvReferencedObject", {}},
             {"zvaiNavMesh",
              1,
              "zvReferencedObject",
              {{"vertices", "array:vec4"}, {"queryMediator", "pointer:zvaiNavMeshQueryMediator"}}},
             {"zvaiPathFollowingProperties", 0, ZV_NULL, {{"searchPathLimit", "real"}}},
             {"zvaiAvoidanceSolverAvoidanceProperties",
              2,
              "zvReferencedObject",
              {{"radius", "real"},
               {"weight", "real"},
               {"cosViewAngle", "real"},
               {"agentPenaltyWeight", "real"},
               {"boundaryPenaltyWeight", "real"}}},
             {"zvaiCharacter",
              4,
              "zvReferencedObject",
              {{"goalPosition", "vec4"},
               {"angularVelocity", "real"},
               {"startNode", "int"},
               {"goalNode", "int"},
               {"debugDisplayEnabled", "byte"},
               {"potentialGoalPositions", "array:vec4"},
               {"goalPositionSet", "byte"},
               {"repathDelay", "int"},
               {"pathFollowingProperties", "struct:zvaiPathFollowingProperties"},
               {"avoidanceProperties", "pointer:zvaiAvoidanceSolverAvoidanceProperties"}}}},
            // Set 3: skin bindings and edge flags.
            {{"zvBaseObject", 0, ZV_NULL, {}},
             {"zvReferencedObject", 0, "zvBaseObject", {{"memSizeAndFlags", "int"}}},
             {"zvxNode", 0, ZV_NULL, {{"name", "string"}}},
             {"zvxSkinBinding", 1, "zvReferencedObject", {{"mapping", "array:pointer:zvxNode"}}},
             {"zvaiNavMeshEdge", 2, ZV_NULL, {{"a", "int"}, {"flags", "int"}}}},
            // Set 4: fixed AI values, mesh transforms and scaling.
            {{"zvBaseObject", 0, ZV_NULL, {}},
             {"zvReferencedObject", 0, "zvBaseObject", {{"memSizeAndFlags", "int"}}},
             {"zvaiNavMeshFace", 1, ZV_NULL, {{"numEdges", "int"}}},
             {"zvaiNavMeshCostModifier", 0, ZV_NULL, {}},
             {"zvaiNavMeshSimplificationUtilsSettings", 1, ZV_NULL, {{"holeReplacementArea", "real"}}},
             {"zvaiNavMeshGenerationSettings",
              9,
              ZV_NULL,
              {{"simplificationSettings", "struct:zvaiNavMeshSimplificationUtilsSettings"}}},
             {"zvpCompressedMeshShape", 8, ZV_NULL, {{"transforms", "array:vec16"}}},
             {"zvpExtendedMeshShapeTrianglesSubpart", 2, ZV_NULL, {{"userData", "int"}}},
             {"zvpExtendedMeshShape",
              2,
              ZV_NULL,
              {{"scaling", "vec4"}, {"trianglesSubparts", "array:struct:zvpExtendedMeshShapeTrianglesSubpart"}}}},
            // Set 5: motion states, declaration types, contact infos, world records.
            {{"zvMotionState", 0, ZV_NULL, {{"objectRadius", "real"}}},
             {"zvxVertexDescriptionElementDecl",
              1,
              ZV_NULL,
              {{"type", "int"}, {"usage", "int"}, {"byteOffset", "int"}, {"byteStride", "int"}}},
             {"zvpSimpleContactConstraintDataInfo", 0, ZV_NULL, {{"data", "int[7]"}}},
             {"zvpWorldCinfo",
              8,
              ZV_NULL,
              {{"maxSectorsPerCollideTask", "int"}, {"maxEntriesPerToiCollideTask", "int"}}}},
        };
        for (const std::vector<OldClass>& set : sets)
        {
            zvDataWorldDict* world = new zvDataWorldDict();
            {
                for (const OldClass& c : set)
                {
                    zvDataClass::Cinfo ci;
                    ci.name = c.name;
                    ci.version = c.version;
                    ci.parent = c.parent;
                    for (const auto& m : c.members)
                    {
                        ci.members.pushBack({m.first, typeOf(*world, m.second), ZV_NULL});
                    }
                    world->newClass(ci);
                }
                zvDataClass::Cinfo root;
                root.name = "zvFuzzOldObjects";
                root.version = 0;
                root.members.pushBack({"objects", typeOf(*world, "array:pointer"), ZV_NULL});
                zvDataObject holder(world->newObject(zvDataClass(world->newClass(root)), false));
                const zvDataObject::Value v = holder["objects"];
                zvDataClass::MemberInfo info;
                v.m_impl->getMemberInfo(v.m_handle, info);
                const zvDataArray objects(world->newArray(holder, v.m_handle, info));
                objects.setSize(int(set.size()));
                for (int i = 0; i < int(set.size()); i++)
                {
                    zvDataObject obj(world->newObject(zvDataClass(world->findClass(set[i].name)), false));
                    fill(*world, obj, 1);
                    objects[i].setObject(obj);
                }
                out.push_back(saveWorld(holder));
            }
            world->removeReference();
        }
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        zvTypeManager& t = world->m_typeManager;
        auto declare = [&](const char* name, std::initializer_list<zvDataClass::Cinfo::Member> members)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = 1;
            for (const zvDataClass::Cinfo::Member& m : members)
            {
                ci.members.pushBack(m);
            }
            return zvDataClass(world->newClass(ci));
        };
        Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
        declare("Foo", {{"value", intType, ZV_NULL}});
        declare("S", {{"x", intType, ZV_NULL},
                      {"v", t.makeTuple(t.getTerminalType(zvTypeManager::SUB_TYPE_REAL), 4), ZV_NULL},
                      {"names", t.makeArray(t.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING)), ZV_NULL}});
        declare("P", {{"name", t.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING), ZV_NULL},
                      {"b", t.getTerminalType(zvTypeManager::SUB_TYPE_BYTE), ZV_NULL},
                      {"s", t.getClassType("S"), ZV_NULL},
                      {"ss", t.makeArray(t.getClassType("S")), ZV_NULL},
                      {"ints", t.makeArray(intType), ZV_NULL},
                      {"vecs", t.makeArray(t.makeTuple(t.getTerminalType(zvTypeManager::SUB_TYPE_REAL), 4)), ZV_NULL},
                      {"next", t.makeClassPointer("P"), ZV_NULL},
                      {"all", t.makeArray(t.makeClassPointer("P")), ZV_NULL}});
        {
            // Handles into the world end before the world does.
            zvDataObject foo(world->newObject(zvDataClass(world->findClass("Foo")), false));
            foo["value"].setInt(5);
            out.push_back(saveWorld(foo));

            zvDataObject p(world->newObject(zvDataClass(world->findClass("P")), false));
            zvDataObject q(world->newObject(zvDataClass(world->findClass("P")), false));
            p["name"].setString("first");
            p["b"].setInt(0xFF);
            p["s"].asObject()["x"].setInt(-300);
            auto newArray = [&](zvDataObject& obj, const char* member)
            {
                const zvDataObject::Value v = obj[member];
                zvDataClass::MemberInfo info;
                v.m_impl->getMemberInfo(v.m_handle, info);
                return zvDataArray(world->newArray(obj, v.m_handle, info));
            };
            const zvDataArray ss = newArray(p, "ss");
            ss.setSize(2);
            ss.getMemberColumn("x")[1].setInt(6);
            const zvInt32 values[] = {1, -2, 1 << 30};
            newArray(p, "ints").getImplementation()->setAll(values, 3);
            const zvDataArray vecs = newArray(p, "vecs");
            vecs.setSize(2);
            const zvReal v[4] = {1, 2, 3, 4};
            vecs[1].setVec(v);
            p["next"].setObject(q);
            q["next"].setObject(p);
            const zvDataArray all = newArray(q, "all");
            all.setSize(3);
            all[0].setObject(p);
            all[2].setObject(q);
            zvFuzz::Bytes rich = saveWorld(p);
            out.push_back(rich);
            rich[0] = 7;
            out.push_back(rich);
        }
        world->removeReference();

        oldVersionSeeds(out);

        // A version 0 file with objects in place and a back reference.
        zvFuzz::SeedWriter w;
        w.u8(0).u32(0xCAB00D1Eu).u32(0xD011FACEu).u8(0x02).u8(0x00);
        w.u8(0x04).u8(0x02).bytes("A", 1).u8(0).u8(0).u8(0x04);
        w.u8(0x02).bytes("n", 1).u8(0x04).u8(0x08).bytes("next", 4).u8(0x10).u8(0x05);
        w.u8(0x08).u8(0x02).u8(0x03).u8(0x0A).u8(0x08).u8(0x02).u8(0x03).u8(0x0E).u8(0x0A).u8(0x00);
        out.push_back(w.m_bytes);
    }
} // namespace

ZV_FUZZ_TARGET(binaryTagfile, run, seeds);
