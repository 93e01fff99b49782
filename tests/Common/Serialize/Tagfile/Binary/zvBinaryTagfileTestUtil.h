/*
 * Gives tagfile tests a way to turn an object into bytes and back in memory, worlds to hold the
 * objects, and a builder that writes file bytes piece by piece. A test normally declares classes
 * and fills objects through a dictionary builder, saves them to a byte vector, and loads that
 * vector into a second, separate world. Worlds are reference counted and released by their owner's
 * destructor, so handles have to be declared after the owner. The last helper repeats a save under
 * a heap that refuses one chosen block per round, and relies on the allocator's running block
 * count to know when to stop.
 */
#pragma once

// Saving to and loading from byte vectors, small dictionary worlds, and a
// byte builder for hand-assembled files.

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace zvTagfileTest
{
    typedef std::vector<std::uint8_t> Bytes;
    typedef zvTypeManager::Type Type;

    /// Drops a writer and its stream, either of which may be null.
    inline void releaseBoth(zvReferencedObject* writer, zvReferencedObject* stream)
    {
        // Null entries are skipped because an allocation under a refusing heap can leave one
        // object made and the other not.
        for (zvReferencedObject* o : {writer, stream})
        {
            if (o)
            {
                o->removeReference();
            }
        }
    }

    // Replaces the contents of out with whatever reached the buffer, also when the save fails, so
    // callers have to look at the result before they trust the bytes. The listener and options go
    // to the writer unchanged.
    inline zvResult save(const zvDataObject& obj, Bytes& out,
                         zvTagfileWriter::AddDataObjectListener* listener = nullptr,
                         const zvTagfileWriter::Options& options = zvTagfileWriter::Options())
    {
        zvArrayStreamWriter::ByteArray buf;
        // The stream writes into buf, which stays owned by this function. That is why buf is
        // declared first and can still be read after the stream has been released.
        zvArrayStreamWriter* w = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
        zvBinaryTagfileWriter* writer = new zvBinaryTagfileWriter();
        // Either object's block may be refused under a refusing heap.
        const zvResult r = w && writer ? writer->save(obj, w, listener, options) : zvResult(ZV_FAILURE);
        releaseBoth(writer, w);
        out.assign(reinterpret_cast<const std::uint8_t*>(buf.begin()),
                   reinterpret_cast<const std::uint8_t*>(buf.begin()) + buf.getSize());
        return r;
    }

    inline Bytes save(const zvDataObject& obj)
    {
        Bytes out;
        // The result is dropped here, so a failed save shows up only as short or empty bytes.
        // Tests that care about failure use the overload that returns a result.
        save(obj, out);
        return out;
    }

    /// What the reader loads from the bytes (the reader's external reference is
    /// handed to the handle), or a null handle; the reader is released.
    inline zvDataObject loadWith(zvTagfileReader* reader, const void* data, int size, zvDataWorld& world)
    {
        // The stream is given the caller's memory in place, so data has to stay valid until load
        // returns. The stream is released before this function ends, so nothing here needs the
        // bytes afterwards.
        zvMemoryStreamReader* r = new zvMemoryStreamReader(data, size, zvMemoryStreamReader::MEMORY_INPLACE);
        zvDataObjectImpl* impl = reader->load(r, world);
        reader->removeReference();
        r->removeReference();
        // The handle is made before the external reference is dropped. In the other order the
        // object could lose its last reference while it is still about to be returned.
        zvDataObject obj(impl);
        if (impl)
        {
            impl->removeExternalReference();
        }
        return obj;
    }

    inline zvDataObject load(const Bytes& bytes, zvDataWorld& world)
    {
        // The new reader is not kept here, because loadWith releases it. The size is narrowed to
        // int, so the vector has to be smaller than 2 GB.
        return loadWith(new zvBinaryTagfileReader(), bytes.data(), int(bytes.size()), world);
    }

    /// Owns a dictionary world; declare it before the handles into it, so
    /// they are released before the world is torn down.
    class DictWorld
    {
    public:
        DictWorld() : m_world(new zvDataWorldDict()) {}
        ~DictWorld() { m_world->removeReference(); }
        DictWorld(const DictWorld&) = delete;
        DictWorld& operator=(const DictWorld&) = delete;
        zvDataWorldDict& operator*() const { return *m_world; }
        zvDataWorldDict* operator->() const { return m_world; }

        zvDataWorldDict* m_world;
    };

    /// A dictionary world with short ways to declare classes and make objects.
    class DictBuilder
    {
    public:
        struct Member
        {
            const char* name;
            Type* type;
        };

        DictBuilder() : m_world(new zvDataWorldDict()) {}
        // Handles from make and array point into this world, so they have to be gone before the
        // builder is. A function that returns such a handle therefore takes the builder by
        // reference, as smallChain does.
        ~DictBuilder() { m_world->removeReference(); }
        DictBuilder(const DictBuilder&) = delete;
        DictBuilder& operator=(const DictBuilder&) = delete;

        // Types belong to the type manager of this world. The Type pointers given to declare
        // should come from the same builder that declares the class.
        zvTypeManager& types() { return m_world->m_typeManager; }
        Type* basic(zvTypeManager::SubType s) { return types().getTerminalType(s); }
        Type* intType() { return basic(zvTypeManager::SUB_TYPE_INT); }
        Type* realType() { return basic(zvTypeManager::SUB_TYPE_REAL); }
        Type* byteType() { return basic(zvTypeManager::SUB_TYPE_BYTE); }
        Type* stringType() { return basic(zvTypeManager::SUB_TYPE_CSTRING); }
        Type* pointerTo(const char* cls) { return types().makeClassPointer(cls); }
        Type* structOf(const char* cls) { return types().getClassType(cls); }
        Type* arrayOf(Type* t) { return types().makeArray(t); }
        // A vector is a tuple of n reals here, so vec(4) and makeTuple(realType(), 4) ask for the
        // same thing.
        Type* vec(int n) { return types().makeTuple(realType(), n); }

        // Copies the short member list into a class description and registers it with the world.
        // The parent is given by name, and null means no parent.
        zvDataClass declare(const char* name, std::initializer_list<Member> members, int version = 0,
                            const char* parent = nullptr)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = version;
            ci.parent = parent;
            for (const Member& m : members)
            {
                zvDataClass::Cinfo::Member cm = {m.name, m.type, nullptr};
                ci.members.pushBack(cm);
            }
            return zvDataClass(m_world->newClass(ci));
        }
        zvDataObject make(const char* cls)
        {
            // The class is looked up by name at the time of the call, so declare has to run first.
            return zvDataObject(m_world->newObject(zvDataClass(m_world->findClass(cls)), false));
        }
        zvDataArray array(zvDataObject& obj, const char* member)
        {
            // The member is looked up only to get its handle and type information. The new array
            // is then made for that member of obj, and the caller sizes and fills it through the
            // returned handle.
            const zvDataObject::Value v = obj[member];
            zvDataClass::MemberInfo info;
            v.m_impl->getMemberInfo(v.m_handle, info);
            return zvDataArray(m_world->newArray(obj, v.m_handle, info));
        }

        zvDataWorldDict* m_world;
    };

    /// Appends the pieces of a hand-assembled file.
    class FileBuilder
    {
    public:
        FileBuilder& magics() { return raw({0x1E, 0x0D, 0xB0, 0xCA, 0xCE, 0xFA, 0x11, 0xD0}); }
        FileBuilder& raw(std::initializer_list<std::uint8_t> b)
        {
            m_bytes.insert(m_bytes.end(), b.begin(), b.end());
            return *this;
        }
        FileBuilder& varint(zvInt64 v)
        {
            zvUint8 b[zvBinaryTagfile::MAX_VARINT_BYTES];
            // The encoder returns how many bytes it used, and only those are appended. The buffer
            // has room for the longest encoding.
            const int n = zvBinaryTagfile::encodeVarint(v, b);
            m_bytes.insert(m_bytes.end(), b, b + n);
            return *this;
        }
        /// A string written in full.
        FileBuilder& text(const char* s)
        {
            const std::string t(s);
            // The length goes first and no terminator follows, so an empty string adds only the
            // encoded 0.
            varint(zvInt64(t.size()));
            m_bytes.insert(m_bytes.end(), t.begin(), t.end());
            return *this;
        }
        FileBuilder& real(float f)
        {
            std::uint8_t b[4];
            // The four bytes are copied in the byte order of the machine that runs the test.
            std::memcpy(b, &f, 4);
            m_bytes.insert(m_bytes.end(), b, b + 4);
            return *this;
        }
        /// A class declaration: name, version, parent index, members (name, code, class name or null).
        struct Decl
        {
            const char* name;
            int code;
            const char* className;
        };
        FileBuilder& declare(const char* name, int version, int parent, std::initializer_list<Decl> members)
        {
            varint(zvBinaryTagfile::TAG_METADATA).text(name).varint(version).varint(parent);
            varint(zvInt64(members.size()));
            for (const Decl& d : members)
            {
                text(d.name).varint(d.code);
                // The mask drops the other bits of the code, so an array of structs is followed by
                // a class name just as a single struct is.
                const int basic = d.code & LEGACY_TYPE_MASK_BASIC;
                if (basic == LEGACY_TYPE_OBJECT || basic == LEGACY_TYPE_STRUCT)
                {
                    if (d.className)
                    {
                        text(d.className);
                    }
                    else
                    {
                        // A null class name still takes a place in the stream, as -1 where the
                        // length would stand. Leaving it out would shift everything after it.
                        varint(-1);
                    }
                }
            }
            return *this;
        }
        Bytes m_bytes;
    };

    inline std::string hex(const Bytes& b)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string s;
        for (std::uint8_t c : b)
        {
            // The separator goes in front of each byte but the first, so bytes 1E 0D give "1E 0D"
            // and an empty vector gives an empty string.
            if (!s.empty())
            {
                s += ' ';
            }
            s += digits[c >> 4];
            s += digits[c & 15];
        }
        return s;
    }
    /// A small graph: a chain of three nodes with names, values, reals and arrays, the root returned.
    inline zvDataObject smallChain(DictBuilder& d)
    {
        d.declare("Node", {{"value", d.intType()},
                           {"name", d.stringType()},
                           {"items", d.arrayOf(d.intType())},
                           {"next", d.pointerTo("Node")},
                           {"weight", d.realType()}});
        // Node i gets value 100 * (i + 1) and 4 + i items of k * 7 - i. The last node therefore
        // has value 300 and items -2, 5, 12, 19, 26, 33, which mixes negative and positive
        // numbers.
        zvDataObject nodes[3] = {d.make("Node"), d.make("Node"), d.make("Node")};
        for (int i = 0; i < 3; i++)
        {
            nodes[i]["value"].setInt(100 * (i + 1));
            nodes[i]["weight"].setReal(0.1f + float(i));
            nodes[i]["name"].setString(i == 0 ? "first" : i == 1 ? "second" : "third");
            zvDataArray items = d.array(nodes[i], "items");
            items.setSize(4 + i);
            for (int k = 0; k < 4 + i; k++)
            {
                items[k].setInt(k * 7 - i);
            }
            if (i > 0)
            {
                // Links run from the earlier node to the later one, so the root reaches the whole
                // chain and the last node's next stays null.
                nodes[i - 1]["next"].setObject(nodes[i]);
            }
        }
        return nodes[0];
    }

    /// Saves with each heap block refused in turn until a save asks for no more; every save either
    /// reports failure or gives the bytes of a save that was refused nothing, and none keeps a block.
    template <typename Save> void expectEachRefusalFailsOrSavesWhole(const Bytes& whole, Save save)
    {
        zvTest::FailingAllocator counting;
        zvTest::RefuseOneAllocator refusing(counting);
        zvTest::ScopedHeap heap(refusing);
        int failures = 0;
        bool refusedPastTheEnd = false;
        for (int refuse = 0; !refusedPastTheEnd; ++refuse)
        {
            zvTest::MessageCapture capture;
            const int inUse = counting.getNumBlocksInUse();
            Bytes bytes;
            // The refusal is set relative to the blocks already counted. With a count of 40 and
            // refuse at 3, the target is 43. A save that leaves the count at 43 or less ended
            // before reaching it, so the sweep is over.
            refusing.m_refuse = refusing.m_count + refuse;
            const zvResult r = save(bytes);
            refusedPastTheEnd = refusing.m_count <= refusing.m_refuse;
            // Refusing is switched off before the checks, so that their own allocations are not
            // hit.
            refusing.m_refuse = -1;
            if (r.isSuccess())
            {
                EXPECT_EQ(hex(bytes), hex(whole)) << "refusing block " << refuse;
            }
            else
            {
                failures++;
            }
            EXPECT_EQ(counting.getNumBlocksInUse(), inUse) << "refusing block " << refuse;
        }
        // Without this the sweep could pass with nothing tested, for instance if the save took no
        // blocks from this heap.
        EXPECT_GT(failures, 0) << "no refusal reached the save";
    }
} // namespace zvTagfileTest
