// Binary tagfile save and load of 10^6 small objects in a dictionary world:
// a pointer graph (every node points at an earlier one, all held by one
// root's array of pointers) and one array of 10^6 structs. When it is
// installed, cereal's binary archive saves and loads the same data held in
// std::shared_ptr and std::vector form. The file sizes are reported beside
// the times ("bytes" counter), and a save also the hash of its file ("bytes_hash").

#include <Support/BenchSupport.h>

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>

#include <benchmark/benchmark.h>

#if defined(ZV_BENCH_HAVE_CEREAL)
#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>
#endif

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    const int NUM_OBJECTS = 1000000;

    /// The earlier node that node i points at; node 0 points at nothing.
    int targetOf(int i)
    {
        return i == 0 ? -1 : int((zvUint64(i) * 2654435761u) % zvUint64(i));
    }

    /// A dictionary world holding either the graph or the struct array, built once.
    class Source
    {
    public:
        // Declares the three classes, makes a root, then fills just one of its two arrays; the
        // other member is left unset.
        explicit Source(bool graph) : m_world(new zvDataWorldDict())
        {
            zvTypeManager& t = m_world->m_typeManager;
            Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
            Type* const realType = t.getTerminalType(zvTypeManager::SUB_TYPE_REAL);
            // Node's own pointer type is made from the name alone, so it can be asked for while
            // the class is still being declared.
            declare("Node", {{"id", intType, ZV_NULL},
                             {"weight", realType, ZV_NULL},
                             {"next", t.makeClassPointer("Node"), ZV_NULL}});
            declare("Item", {{"id", intType, ZV_NULL},
                             {"x", realType, ZV_NULL},
                             {"y", realType, ZV_NULL},
                             {"flags", intType, ZV_NULL}});
            declare("Root", {{"nodes", t.makeArray(t.makeClassPointer("Node")), ZV_NULL},
                             {"items", t.makeArray(t.getClassType("Item")), ZV_NULL}});
            m_root = zvDataObject(m_world->newObject(zvDataClass(m_world->findClass("Root")), false));
            const zvDataObject::Value member = m_root[graph ? "nodes" : "items"];
            zvDataClass::MemberInfo info;
            member.m_impl->getMemberInfo(member.m_handle, info);
            // The array is made for the root's own member, through its handle and info, and no
            // later line stores it in the root.
            const zvDataArray a(m_world->newArray(m_root, member.m_handle, info));
            a.setSize(NUM_OBJECTS);
            if (graph)
            {
                const zvDataClass node(m_world->findClass("Node"));
                for (int i = 0; i < NUM_OBJECTS; i++)
                {
                    const zvDataObject n(m_world->newObject(node, false));
                    n["id"].setInt(i);
                    // The weights cycle through 97 multiples of a quarter, 0 to 24, which a float
                    // holds exactly: i = 100 gives 3 * 0.25 = 0.75.
                    n["weight"].setReal(zvReal(i % 97) * 0.25f);
                    // Node 0 keeps its next unset; the test also keeps the -1 of targetOf(0) from
                    // being used as an index.
                    if (i > 0)
                    {
                        // Reads a slot that an earlier pass filled, so the loop has to run upwards
                        // and store node i before it goes on to i + 1.
                        n["next"].setObject(a[targetOf(i)].asObject());
                    }
                    a[i].setObject(n);
                }
            }
            else
            {
                // Takes one column per member up front, so the loop writes by index without
                // looking names up for each item. Item i is spread over slot i of the four
                // columns: for i = 1234 they get 1234, 617, -234 and 210 (1234 & 0xFF).
                const zvDataArray ids = a.getMemberColumn("id");
                const zvDataArray xs = a.getMemberColumn("x");
                const zvDataArray ys = a.getMemberColumn("y");
                const zvDataArray flags = a.getMemberColumn("flags");
                for (int i = 0; i < NUM_OBJECTS; i++)
                {
                    ids[i].setInt(i);
                    xs[i].setReal(zvReal(i) * 0.5f);
                    ys[i].setReal(-zvReal(i % 1000));
                    flags[i].setInt(i & 0xFF);
                }
            }
        }
        ~Source()
        {
            // m_root is emptied by hand because members are destroyed only after this body, by
            // which time the world's reference has been given up.
            m_root = zvDataObject();
            m_world->removeReference();
        }

        zvDataWorldDict* m_world;
        zvDataObject m_root;

    private:
        typedef zvTypeManager::Type Type;
        void declare(const char* name, std::initializer_list<zvDataClass::Cinfo::Member> members)
        {
            zvDataClass::Cinfo ci;
            ci.name = name;
            ci.version = 1;
            for (const zvDataClass::Cinfo::Member& m : members)
            {
                ci.members.pushBack(m);
            }
            m_world->newClass(ci);
        }
    };

    // The first call builds both worlds, whichever is asked for; later calls reuse them. Callers
    // fetch their source before the timed loop, so the building is not measured.
    Source& source(bool graph)
    {
        static Source s_graph(true);
        static Source s_structs(false);
        return graph ? s_graph : s_structs;
    }

    // Writes root as one binary tagfile into out, replacing what was there. The caller's array is
    // borrowed by the stream, so it has to outlive the stream and keeps the bytes after both
    // helpers are released.
    bool saveTagfile(const zvDataObject& root, zvArrayStreamWriter::ByteArray& out)
    {
        out.clear();
        zvArrayStreamWriter* w = new zvArrayStreamWriter(&out, zvArrayStreamWriter::ARRAY_BORROW);
        zvBinaryTagfileWriter* writer = new zvBinaryTagfileWriter();
        const bool ok = writer->save(root, w, ZV_NULL, zvTagfileWriter::Options()).isSuccess();
        writer->removeReference();
        w->removeReference();
        return ok;
    }

    /// Reports the file's size ("bytes") and its FNV-1a hash ("bytes_hash").
    void BM_TagfileSave(benchmark::State& state, bool graph)
    {
        Source& src = source(graph);
        zvArrayStreamWriter::ByteArray bytes;
        for (auto _ : state)
        {
            // Creating and releasing the stream and the writer counts towards the time. After
            // SkipWithError the loop has to be left by hand, hence the return.
            if (!saveTagfile(src.m_root, bytes))
            {
                state.SkipWithError("the save failed");
                return;
            }
            benchmark::DoNotOptimize(bytes.begin());
        }
        state.counters["bytes"] = double(bytes.getSize());
        // FNV-1a over the file, untimed: a faster save must write the same bytes.
        zvUint32 hash = 2166136261u;
        for (int i = 0; i < bytes.getSize(); i++)
        {
            // The cast makes the byte unsigned before it is widened; a signed 0xFF would otherwise
            // flip the upper 24 bits of the hash too.
            hash = (hash ^ zvUint8(bytes[i])) * 16777619u;
        }
        state.counters["bytes_hash"] = double(hash);
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }

    void BM_TagfileLoad(benchmark::State& state, bool graph)
    {
        zvArrayStreamWriter::ByteArray bytes;
        if (!saveTagfile(source(graph).m_root, bytes))
        {
            state.SkipWithError("the save failed");
            return;
        }
        for (auto _ : state)
        {
            zvDataWorldDict* world = new zvDataWorldDict();
            zvMemoryStreamReader* r =
                new zvMemoryStreamReader(bytes.begin(), bytes.getSize(), zvMemoryStreamReader::MEMORY_INPLACE);
            zvBinaryTagfileReader* reader = new zvBinaryTagfileReader();
            zvDataObjectImpl* contents = reader->load(r, *world);
            // Both helpers go before the result is tested, which leaves just the world to release
            // if the load failed.
            reader->removeReference();
            r->removeReference();
            if (!contents)
            {
                state.SkipWithError("the load failed");
                world->removeReference();
                return;
            }
            // The reference load() returned is given up while the world that the contents were
            // loaded into still exists.
            contents->removeExternalReference();
            // The world's teardown is not part of a load.
            state.PauseTiming();
            world->removeReference();
            state.ResumeTiming();
        }
        state.counters["bytes"] = double(bytes.getSize());
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }

    // BENCHMARK registers functions that take only the state, so this and the three below fix the
    // graph flag and give each case its own name.
    void BM_TagfileSaveGraph(benchmark::State& state)
    {
        BM_TagfileSave(state, true);
    }
    void BM_TagfileLoadGraph(benchmark::State& state)
    {
        BM_TagfileLoad(state, true);
    }
    void BM_TagfileSaveStructs(benchmark::State& state)
    {
        BM_TagfileSave(state, false);
    }
    void BM_TagfileLoadStructs(benchmark::State& state)
    {
        BM_TagfileLoad(state, false);
    }
    BENCHMARK(BM_TagfileSaveGraph)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_TagfileLoadGraph)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_TagfileSaveStructs)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_TagfileLoadStructs)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_CEREAL)
    struct Node
    {
        int id = 0;
        float weight = 0;
        std::shared_ptr<Node> next;
        // One template serves saving and loading, so the order here is the file's layout. cereal
        // writes the object behind a shared_ptr once and refers to it by id after that.
        template <class Archive> void serialize(Archive& ar) { ar(id, weight, next); }
    };
    struct Item
    {
        int id = 0;
        float x = 0;
        float y = 0;
        int flags = 0;
        template <class Archive> void serialize(Archive& ar) { ar(id, x, y, flags); }
    };

    std::vector<std::shared_ptr<Node>> makeGraph()
    {
        std::vector<std::shared_ptr<Node>> nodes(NUM_OBJECTS);
        for (int i = 0; i < NUM_OBJECTS; i++)
        {
            nodes[i] = std::make_shared<Node>();
            nodes[i]->id = i;
            nodes[i]->weight = float(i % 97) * 0.25f;
            if (i > 0)
            {
                nodes[i]->next = nodes[targetOf(i)];
            }
        }
        return nodes;
    }

    std::vector<Item> makeItems()
    {
        std::vector<Item> items(NUM_OBJECTS);
        for (int i = 0; i < NUM_OBJECTS; i++)
        {
            // The braces fill the fields in declaration order, with the same formulas as the
            // struct columns in Source.
            items[i] = {i, float(i) * 0.5f, -float(i % 1000), i & 0xFF};
        }
        return items;
    }

    template <typename T> std::string cerealSave(const T& data)
    {
        std::ostringstream os;
        {
            // The inner block destroys the archive before the stream is read; cereal guarantees
            // complete output only from then on.
            cereal::BinaryOutputArchive ar(os);
            ar(data);
        }
        return os.str();
    }

    template <typename T> void BM_CerealSave(benchmark::State& state, const T& data)
    {
        std::string bytes;
        for (auto _ : state)
        {
            // The time includes the copy of the stream's buffer that str() returns.
            bytes = cerealSave(data);
            benchmark::DoNotOptimize(bytes.data());
        }
        state.counters["bytes"] = double(bytes.size());
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }

    template <typename T> void BM_CerealLoad(benchmark::State& state, const T& data)
    {
        const std::string bytes = cerealSave(data);
        for (auto _ : state)
        {
            T loaded;
            {
                // The string stream copies bytes, and that copy is part of the measured time.
                std::istringstream is(bytes);
                cereal::BinaryInputArchive ar(is);
                ar(loaded);
            }
            benchmark::DoNotOptimize(loaded.data());
            state.PauseTiming();
            // Frees the loaded data while the clock is stopped, as the tagfile load does with its
            // world.
            loaded = T();
            state.ResumeTiming();
        }
        state.counters["bytes"] = double(bytes.size());
        state.SetItemsProcessed(state.iterations() * NUM_OBJECTS);
    }

    void BM_CerealSaveGraph(benchmark::State& state)
    {
        // The temporary lives until the call returns and is built before the timed loop; unlike
        // source(), it is rebuilt each time the library calls this function.
        BM_CerealSave(state, makeGraph());
    }
    void BM_CerealLoadGraph(benchmark::State& state)
    {
        BM_CerealLoad(state, makeGraph());
    }
    void BM_CerealSaveStructs(benchmark::State& state)
    {
        BM_CerealSave(state, makeItems());
    }
    void BM_CerealLoadStructs(benchmark::State& state)
    {
        BM_CerealLoad(state, makeItems());
    }
    BENCHMARK(BM_CerealSaveGraph)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_CerealLoadGraph)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_CerealSaveStructs)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_CerealLoadStructs)->Unit(benchmark::kMillisecond);
#endif
} // namespace

// Stands at global scope because it defines main(), which calls init() before a benchmark runs.
ZV_BENCHMARK_MAIN();
