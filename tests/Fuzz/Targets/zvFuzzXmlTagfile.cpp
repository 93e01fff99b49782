// The XML tagfile reader over outside bytes, into a fresh dictionary world.
// A world that loads is written again and, when the writer takes it, its
// document must load too. The first byte chooses the stream: even values give
// a memory reader, odd ones a reader that hands out a few bytes per read.

#include "../zvFuzzTarget.h"
#include "zvFuzzPieceReader.h"

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>

#include <algorithm>
#include <cstring>

namespace
{
    // Loads XML tagfiles into a dictionary world and checks that what the writer makes of a loaded
    // world can be loaded again. The run entry passes its stream to load, writes the world's
    // contents with save into a memory buffer, and loads that buffer into a second world. The
    // seeds go the other way: classes and objects are built in a world and saved by the same
    // writer, with a mode byte in front. Handles and streams are released before the world or
    // buffer they refer to.
    typedef zvTypeManager::Type Type;

    // Reports only whether loading gave contents. The external reference that comes with them is
    // dropped at once; run gets the contents again from the world.
    bool load(zvStreamReader* stream, zvDataWorld& world)
    {
        zvXmlTagfileReader* reader = new zvXmlTagfileReader();
        zvDataObjectImpl* contents = reader->load(stream, world);
        reader->removeReference();
        if (contents)
        {
            contents->removeExternalReference();
        }
        return contents != ZV_NULL;
    }

    // The stream borrows buf, so the bytes stay with the caller after the stream is released. Buf
    // must outlive the call's stream, which it does because the stream ends here.
    zvResult save(const zvDataObject& obj, zvArrayStreamWriter::ByteArray& buf, const zvTagfileWriter::Options& options)
    {
        zvArrayStreamWriter* out = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
        zvXmlTagfileWriter* writer = new zvXmlTagfileWriter();
        const zvResult saved = writer->save(obj, out, ZV_NULL, options);
        writer->removeReference();
        out->removeReference();
        return saved;
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const int mode = in.u8();
        // An exact-size copy, so a read past the input is caught.
        zvFuzz::Bytes exact;
        // The buffer is declared before the stream is opened and outlives it, as the stream may
        // read from it.
        zvStreamReader* stream = zvFuzz::openPieces(in, mode, exact);
        zvDataWorldDict* world = new zvDataWorldDict();
        const bool loaded = load(stream, *world);
        // Released before the world is written again, so the loaded data has to stand without its
        // source.
        stream->removeReference();
        if (loaded)
        {
            zvArrayStreamWriter::ByteArray buf;
            zvTagfileWriter::Options options;
            // Bit 1 of the mode is independent of the parity that picks the stream: 7 means small
            // pieces and exact floats, 0 means neither.
            options.m_writeExactFloats = zvUint8(mode & 2 ? 1 : 0);
            const zvDataObject contents = world->getContents();
            // Missing contents or a writer that declines are accepted; only a document that was
            // written successfully has to load.
            if (!contents.isNull() && save(contents, buf, options).isSuccess())
            {
                // Reads buf in place, without a copy, so buf must stay unchanged until this reader
                // is released.
                zvMemoryStreamReader* again =
                    new zvMemoryStreamReader(buf.begin(), buf.getSize(), zvMemoryStreamReader::MEMORY_INPLACE);
                // A fresh world, so no class or object of the first one can help the second load.
                zvDataWorldDict* second = new zvDataWorldDict();
                zvFuzz::require(load(again, *second), "a document the writer made from a loaded world loads");
                second->removeReference();
                again->removeReference();
            }
        }
        world->removeReference();
    }

    zvFuzz::Bytes seedOf(const zvDataObject& obj, bool exact)
    {
        zvArrayStreamWriter::ByteArray buf;
        zvTagfileWriter::Options options;
        options.m_writeExactFloats = zvUint8(exact ? 1 : 0);
        options.m_writeFloatComments = 1;
        options.m_truePredicates.pushBack(20);
        save(obj, buf, options);
        // Mode byte 0: the memory reader.
        zvFuzz::Bytes b(std::size_t(buf.getSize()) + 1, 0);
        // The document starts at index 1, behind the mode byte.
        std::memcpy(b.data() + 1, buf.begin(), std::size_t(buf.getSize()));
        return b;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvDataWorldDict* world = new zvDataWorldDict();
        zvTypeManager& t = world->m_typeManager;
        // Registers a class of version 1 in the world; a null parent makes it a base class. S and
        // Base are declared before P, which uses both.
        auto declare =
            [&](const char* name, const char* parent, std::initializer_list<zvDataClass::Cinfo::Member> members)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = 1;
            ci.parent = parent;
            for (const zvDataClass::Cinfo::Member& m : members)
            {
                ci.members.pushBack(m);
            }
            return zvDataClass(world->newClass(ci));
        };
        Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
        Type* const realType = t.getTerminalType(zvTypeManager::SUB_TYPE_REAL);
        Type* const stringType = t.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING);
        declare("Foo", ZV_NULL, {{"value", intType, ZV_NULL}});
        declare("S", ZV_NULL,
                {{"x", intType, ZV_NULL},
                 {"v", t.makeTuple(realType, 4), ZV_NULL},
                 {"tri", t.makeTuple(realType, 3), ZV_NULL},
                 {"names", t.makeArray(stringType), ZV_NULL}});
        declare("Base", ZV_NULL, {{"r", realType, ZV_NULL}});
        // P points to itself through next and all. Those pointer types are made from the name
        // alone, before the class exists. The other members cover a string, a byte, a nested
        // object and arrays of objects, integers and vectors.
        declare("P", "Base",
                {{"name", stringType, ZV_NULL},
                 {"b", t.getTerminalType(zvTypeManager::SUB_TYPE_BYTE), ZV_NULL},
                 {"s", t.getClassType("S"), ZV_NULL},
                 {"ss", t.makeArray(t.getClassType("S")), ZV_NULL},
                 {"ints", t.makeArray(intType), ZV_NULL},
                 {"vecs", t.makeArray(t.makeTuple(realType, 4)), ZV_NULL},
                 {"next", t.makeClassPointer("P"), ZV_NULL},
                 {"all", t.makeArray(t.makeClassPointer("P")), ZV_NULL}});
        {
            // Handles into the world end before the world does.
            zvDataObject foo(world->newObject(zvDataClass(world->findClass("Foo")), false));
            foo["value"].setInt(5);
            out.push_back(seedOf(foo, false));

            zvDataObject p(world->newObject(zvDataClass(world->findClass("P")), false));
            zvDataObject q(world->newObject(zvDataClass(world->findClass("P")), false));
            // Contains characters that XML text or attributes must escape, so the writer and the
            // reader both have to handle entities.
            p["name"].setString("a<b&c>\"");
            p["b"].setInt(0xFF);
            p["r"].setReal(-1.5e-7f);
            p["s"].asObject()["x"].setInt(-300);
            p["s"].asObject()["tri"].asArray()[1].setReal(2.0f);
            // Looks up the member's type information through its handle and has the world create a
            // matching array for it. Callers set the size or the values afterwards.
            auto newArray = [&](zvDataObject& obj, const char* member)
            {
                const zvDataObject::Value v = obj[member];
                zvDataClass::MemberInfo info;
                v.m_impl->getMemberInfo(v.m_handle, info);
                return zvDataArray(world->newArray(obj, v.m_handle, info));
            };
            const zvDataArray ss = newArray(p, "ss");
            ss.setSize(2);
            // Sets x in the second element only; the first keeps what a new element holds.
            ss.getMemberColumn("x")[1].setInt(6);
            const zvInt32 values[] = {1, -2, 1 << 30, 4, 5, 6, 7, 8, 9};
            newArray(p, "ints").getImplementation()->setAll(values, 9);
            const zvDataArray vecs = newArray(p, "vecs");
            vecs.setSize(2);
            const zvReal v[4] = {1, 2, 3, 4};
            vecs[1].setVec(v);
            p["next"].setObject(q);
            // Closes a cycle from p to q and back, so the objects cannot be written as a plain
            // tree.
            q["next"].setObject(p);
            const zvDataArray all = newArray(q, "all");
            all.setSize(3);
            // Element 1 is left unset between two set pointers, and element 2 makes q refer to
            // itself.
            all[0].setObject(p);
            all[2].setObject(q);
            out.push_back(seedOf(p, false));
            zvFuzz::Bytes exactSeed = seedOf(p, true);
            out.push_back(exactSeed);
            // push_back has stored a copy with mode 0, so changing the byte here yields a second
            // seed of the same document, read in small pieces and rewritten with exact floats.
            exactSeed[0] = 7;
            out.push_back(exactSeed);
        }
        world->removeReference();
    }
} // namespace

ZV_FUZZ_TARGET(xmlTagfile, run, seeds);
