// The binary tagfile reader over outside bytes, into a fresh dictionary
// world. A world that loads is written again and the writer's file must load
// too. The first byte chooses the stream: even values give a memory reader
// with lookahead, odd ones a reader without peek that hands out a few bytes
// per read, so both input paths see every record boundary.

#include "../zvFuzzTarget.h"
#include "zvFuzzPieceReader.h"

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>

#include <algorithm>
#include <cstring>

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
