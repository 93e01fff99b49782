// A packfile of about 256 MB: 2.8 million reflected objects (an id, a vector,
// a pointer to an earlier object), all held by one root array. A plain copy of
// the file's bytes against the same copy followed by the load in place, by the
// verifying pass fused with the load in place, and by the load into a separate
// buffer, plain and fused with the verifying pass as the front door loads. The
// same objects through cereal's binary archive (std::vector of
// std::shared_ptr) are the peer, loading and saving; an equivalent FlatBuffers
// buffer (the earlier object as an index) is copied the same way, checked by
// its Verifier and walked once through every field. The file's size is
// reported ("bytes"), and for the loads in place a hash of the loaded objects
// ("load_hash"). A second, smaller file holds objects of two classes in turn
// (each object, then a part it points to), as files of worlds mostly do; it is
// loaded in place, plain and verified ("Mixed" rows, "mixed_hash").

#include <Support/BenchSupport.h>

#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>

#if __has_include(<flatbuffers/flatbuffers.h>)
#include <flatbuffers/flatbuffers.h>
#define ZV_BENCH_HAVE_FLATBUFFERS 1
#endif

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
    // About 92 bytes of packfile per object.
    const int NUM_OBJECTS = 2780000;

    struct Obj
    {
        zvInt32 m_id;
        alignas(16) zvReal m_vec[4];
        Obj* m_earlier;
    };

    struct Root
    {
        Obj** m_objs;
        zvInt32 m_size;
        zvInt32 m_capacityAndFlags;
    };

    zvClass s_objClass;
    zvClass s_rootClass;
    const zvClassMember s_objMembers[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0, offsetof(Obj, m_id),
         ZV_NULL},
        {"vec", ZV_NULL, ZV_NULL, zvClassMember::TYPE_VECTOR4, zvClassMember::TYPE_VOID, 0, 0, offsetof(Obj, m_vec),
         ZV_NULL},
        {"earlier", &s_objClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         offsetof(Obj, m_earlier), ZV_NULL},
    };
    const zvClassMember s_rootMembers[] = {
        {"objs", &s_objClass, ZV_NULL, zvClassMember::TYPE_ARRAY, zvClassMember::TYPE_POINTER, 0, 0,
         offsetof(Root, m_objs), ZV_NULL},
    };

    void noFinish(void*, int) {}
    const zvTypeInfo s_objInfo("BenchPackObj", "!BenchPackObj", noFinish, ZV_NULL, ZV_NULL, int(sizeof(Obj)));
    const zvTypeInfo s_rootInfo("BenchPackRoot", "!BenchPackRoot", noFinish, ZV_NULL, ZV_NULL, int(sizeof(Root)));

    /// Fills a class record the benchmark files are written with.
    template <int N>
    void describe(zvClass& k, const char* name, int size, const zvClassMember (&members)[N])
    {
        k.m_name = name;
        k.m_objectSize = size;
        k.m_declaredMembers = members;
        k.m_numDeclaredMembers = N;
    }

    struct File
    {
        /// Writes root as the file's bytes, without class records (the loads look the classes up by name).
        void write(const void* root, const zvClass& rootClass)
        {
            zvArrayStreamWriter stream(&m_bytes, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            options.m_writeClassMetadata = false;
            zvBinaryPackfileWriter writer(options);
            writer.setContentsWithRegistry(root, rootClass, &m_vtables, ZV_NULL);
            writer.save(&stream, options);
        }

        zvArrayStreamWriter::ByteArray m_bytes;
        zvTypeInfoRegistry m_registry;
        zvDynamicClassNameRegistry m_classes;
        // The objects have no virtual tables; the writer still wants a registry to look them up in.
        zvVtableClassRegistry m_vtables;
        std::vector<Obj> m_objs;
        std::vector<Obj*> m_ptrs;
        Root m_root;
    };

    File& file()
    {
        static File* s_file = ZV_NULL;
        if (s_file == ZV_NULL)
        {
            describe(s_objClass, "BenchPackObj", int(sizeof(Obj)), s_objMembers);
            describe(s_rootClass, "BenchPackRoot", int(sizeof(Root)), s_rootMembers);

            s_file = new File();
            std::vector<Obj>& objs = s_file->m_objs;
            std::vector<Obj*>& ptrs = s_file->m_ptrs;
            objs.resize(NUM_OBJECTS);
            ptrs.resize(NUM_OBJECTS);
            for (int i = 0; i < NUM_OBJECTS; ++i)
            {
                Obj& o = objs[size_t(i)];
                o.m_id = i;
                for (int k = 0; k < 4; ++k)
                {
                    o.m_vec[k] = zvReal(i + k);
                }
                // Earlier objects are scanned already, so the graph scan stays shallow.
                o.m_earlier = i > 0 ? &objs[size_t((zvUint64(i) * 2654435761u) % zvUint64(i))] : ZV_NULL;
                ptrs[size_t(i)] = &o;
            }
            Root& root = s_file->m_root;
            root = Root{ptrs.data(), NUM_OBJECTS, NUM_OBJECTS | int(0x80000000u)};

            s_file->m_classes.registerClass(&s_objClass);
            s_file->m_classes.registerClass(&s_rootClass);
            s_file->m_registry.registerTypeInfo(&s_objInfo);
            s_file->m_registry.registerTypeInfo(&s_rootInfo);
            s_file->write(&root, s_rootClass);
        }
        return *s_file;
    }

    // The mixed file: half a million objects, each followed in the file by the part it points to.
    const int NUM_MIXED = 500000;

    struct Part
    {
        zvInt32 m_id;
        zvReal m_weight;
    };

    struct MixedObj
    {
        zvInt32 m_id;
        MixedObj* m_earlier;
        Part* m_part;
    };

    struct MixedRoot
    {
        MixedObj** m_objs;
        zvInt32 m_size;
        zvInt32 m_capacityAndFlags;
    };

    zvClass s_partClass;
    zvClass s_mixedClass;
    zvClass s_mixedRootClass;
    const zvClassMember s_partMembers[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0, offsetof(Part, m_id),
         ZV_NULL},
        {"weight", ZV_NULL, ZV_NULL, zvClassMember::TYPE_REAL, zvClassMember::TYPE_VOID, 0, 0, offsetof(Part, m_weight),
         ZV_NULL},
    };
    const zvClassMember s_mixedMembers[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0, offsetof(MixedObj, m_id),
         ZV_NULL},
        {"earlier", &s_mixedClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         offsetof(MixedObj, m_earlier), ZV_NULL},
        {"part", &s_partClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         offsetof(MixedObj, m_part), ZV_NULL},
    };
    const zvClassMember s_mixedRootMembers[] = {
        {"objs", &s_mixedClass, ZV_NULL, zvClassMember::TYPE_ARRAY, zvClassMember::TYPE_POINTER, 0, 0,
         offsetof(MixedRoot, m_objs), ZV_NULL},
    };
    const zvTypeInfo s_partInfo("BenchPackPart", "!BenchPackPart", noFinish, ZV_NULL, ZV_NULL, int(sizeof(Part)));
    const zvTypeInfo s_mixedInfo("BenchPackMixed", "!BenchPackMixed", noFinish, ZV_NULL, ZV_NULL,
                                 int(sizeof(MixedObj)));
    const zvTypeInfo s_mixedRootInfo("BenchPackMixedRoot", "!BenchPackMixedRoot", noFinish, ZV_NULL, ZV_NULL,
                                     int(sizeof(MixedRoot)));

    File& mixedFile()
    {
        static File* s_file = ZV_NULL;
        if (s_file == ZV_NULL)
        {
            describe(s_partClass, "BenchPackPart", int(sizeof(Part)), s_partMembers);
            describe(s_mixedClass, "BenchPackMixed", int(sizeof(MixedObj)), s_mixedMembers);
            describe(s_mixedRootClass, "BenchPackMixedRoot", int(sizeof(MixedRoot)), s_mixedRootMembers);

            s_file = new File();
            static std::vector<MixedObj> objs(static_cast<size_t>(NUM_MIXED));
            static std::vector<Part> parts(static_cast<size_t>(NUM_MIXED));
            static std::vector<MixedObj*> ptrs(static_cast<size_t>(NUM_MIXED));
            for (int i = 0; i < NUM_MIXED; ++i)
            {
                parts[size_t(i)] = Part{i, zvReal(i) * 0.5f};
                MixedObj& o = objs[size_t(i)];
                o.m_id = i;
                o.m_earlier = i > 0 ? &objs[size_t((zvUint64(i) * 2654435761u) % zvUint64(i))] : ZV_NULL;
                o.m_part = &parts[size_t(i)];
                ptrs[size_t(i)] = &o;
            }
            static MixedRoot root{ptrs.data(), NUM_MIXED, NUM_MIXED | int(0x80000000u)};

            s_file->m_classes.registerClass(&s_partClass);
            s_file->m_classes.registerClass(&s_mixedClass);
            s_file->m_classes.registerClass(&s_mixedRootClass);
            s_file->m_registry.registerTypeInfo(&s_partInfo);
            s_file->m_registry.registerTypeInfo(&s_mixedInfo);
            s_file->m_registry.registerTypeInfo(&s_mixedRootInfo);
            s_file->write(&root, s_mixedRootClass);
        }
        return *s_file;
    }

    /// The file's bytes copied into an aligned block: what reading the file costs at least.
    struct Buffer
    {
        explicit Buffer(int n) : m_storage(size_t(n) + 16)
        {
            m_data = m_storage.data() + ((16 - (zvUlong(m_storage.data()) & 15)) & 15);
        }
        std::vector<char> m_storage;
        char* m_data;
    };

    void BM_PackfilePlainRead(benchmark::State& state)
    {
        zvBench::init();
        File& f = file();
        Buffer buf(f.m_bytes.getSize());
        for (auto _ : state)
        {
            std::memcpy(buf.m_data, f.m_bytes.begin(), size_t(f.m_bytes.getSize()));
            benchmark::DoNotOptimize(buf.m_data);
            benchmark::ClobberMemory();
        }
        state.counters["bytes"] = f.m_bytes.getSize();
    }
    BENCHMARK(BM_PackfilePlainRead)->Unit(benchmark::kMillisecond);

    /// A hash of the section data of a file loaded in place, an address inside the buffer taken as its
    /// offset: the same for every load of the same file that writes the same objects, wherever the buffer
    /// lies. (The tables after each section's data hold the finisher's records, with addresses in the program.)
    zvUint32 loadedHash(const char* data, int size)
    {
        zvUint64 h = 1469598103934665603ull;
        const zvPackfileHeader& header = *reinterpret_cast<const zvPackfileHeader*>(data);
        for (int i = 0; i < header.m_numSections; ++i)
        {
            const zvPackfileSectionHeader& s = *header.getSectionHeader(i);
            const char* const begin = data + s.m_absoluteDataStart;
            for (int pos = 0; pos + 8 <= s.getDataSize(); pos += 8)
            {
                zvUint64 word;
                std::memcpy(&word, begin + pos, 8);
                if (word >= zvUlong(data) && word < zvUlong(data) + zvUlong(size))
                {
                    word -= zvUlong(data);
                }
                h = (h ^ word) * 1099511628211ull;
            }
        }
        return zvUint32(h ^ (h >> 32));
    }

    /// Copies the file's bytes and loads them with load(file, bytes, out, outSize) each iteration: in place
    /// when 'intoBuffer' is false, else into a separate buffer that is unloaded again, untimed.
    template <typename Load>
    void timeLoads(benchmark::State& state, bool intoBuffer, Load&& load, File& (*which)() = file,
                   const char* hashName = "load_hash")
    {
        zvBench::init();
        File& f = which();
        Buffer buf(f.m_bytes.getSize());
        const int need =
            intoBuffer ? zvNativePackfileUtils::getRequiredBufferSize(f.m_bytes.begin(), f.m_bytes.getSize()) : 0;
        Buffer out(need);
        for (auto _ : state)
        {
            std::memcpy(buf.m_data, f.m_bytes.begin(), size_t(f.m_bytes.getSize()));
            void* root = load(f, buf.m_data, out.m_data, need);
            if (root == ZV_NULL)
            {
                state.SkipWithError("the loader refused the file");
                break;
            }
            benchmark::DoNotOptimize(root);
            benchmark::ClobberMemory();
            // The unload only readies the buffer for the next load: a load is timed alone, as the plain read
            // and the peers' rows time no teardown.
            if (intoBuffer)
            {
                state.PauseTiming();
                zvNativePackfileUtils::unload(out.m_data, need);
                state.ResumeTiming();
            }
        }
        state.counters["bytes"] = f.m_bytes.getSize();
        if (!intoBuffer)
        {
            state.counters[hashName] = loadedHash(buf.m_data, f.m_bytes.getSize());
        }
    }

    void BM_PackfileLoadInPlace(benchmark::State& state)
    {
        timeLoads(state, false,
                  [](File& f, char* in, char*, int)
                  { return zvNativePackfileUtils::loadInPlace(in, f.m_bytes.getSize(), &f.m_registry); });
    }
    BENCHMARK(BM_PackfileLoadInPlace)->Unit(benchmark::kMillisecond);

    void BM_PackfileLoad(benchmark::State& state)
    {
        timeLoads(state, true,
                  [](File& f, char* in, char* out, int need)
                  { return zvNativePackfileUtils::load(in, f.m_bytes.getSize(), out, need, &f.m_registry); });
    }
    BENCHMARK(BM_PackfileLoad)->Unit(benchmark::kMillisecond);

    void BM_PackfileVerifiedLoadInPlace(benchmark::State& state)
    {
        timeLoads(state, false,
                  [](File& f, char* in, char*, int) {
                      return zvNativePackfileUtils::verifyAndLoadInPlace(in, f.m_bytes.getSize(), &f.m_classes,
                                                                         &f.m_registry);
                  });
    }
    BENCHMARK(BM_PackfileVerifiedLoadInPlace)->Unit(benchmark::kMillisecond);

    /// The front door's load: the same fused walk, patching a separate buffer.
    void BM_PackfileVerifiedLoad(benchmark::State& state)
    {
        timeLoads(state, true,
                  [](File& f, char* in, char* out, int need) {
                      return zvNativePackfileUtils::verifyAndLoad(in, f.m_bytes.getSize(), out, need, &f.m_classes,
                                                                  &f.m_registry);
                  });
    }
    BENCHMARK(BM_PackfileVerifiedLoad)->Unit(benchmark::kMillisecond);

    /// The plain read of the mixed file, for its loads' rows.
    void BM_PackfileMixedPlainRead(benchmark::State& state)
    {
        zvBench::init();
        File& f = mixedFile();
        Buffer buf(f.m_bytes.getSize());
        for (auto _ : state)
        {
            std::memcpy(buf.m_data, f.m_bytes.begin(), size_t(f.m_bytes.getSize()));
            benchmark::DoNotOptimize(buf.m_data);
            benchmark::ClobberMemory();
        }
        state.counters["bytes"] = f.m_bytes.getSize();
    }
    BENCHMARK(BM_PackfileMixedPlainRead)->Unit(benchmark::kMillisecond);

    void BM_PackfileMixedLoadInPlace(benchmark::State& state)
    {
        timeLoads(
            state, false,
            [](File& f, char* in, char*, int)
            { return zvNativePackfileUtils::loadInPlace(in, f.m_bytes.getSize(), &f.m_registry); },
            mixedFile, "mixed_hash");
    }
    BENCHMARK(BM_PackfileMixedLoadInPlace)->Unit(benchmark::kMillisecond);

    void BM_PackfileMixedVerifiedLoadInPlace(benchmark::State& state)
    {
        timeLoads(
            state, false,
            [](File& f, char* in, char*, int) {
                return zvNativePackfileUtils::verifyAndLoadInPlace(in, f.m_bytes.getSize(), &f.m_classes,
                                                                   &f.m_registry);
            },
            mixedFile, "mixed_hash");
    }
    BENCHMARK(BM_PackfileMixedVerifiedLoadInPlace)->Unit(benchmark::kMillisecond);

    void BM_PackfileSave(benchmark::State& state)
    {
        zvBench::init();
        File& f = file();
        for (auto _ : state)
        {
            zvArrayStreamWriter::ByteArray bytes;
            zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            options.m_writeClassMetadata = false;
            zvBinaryPackfileWriter writer(options);
            writer.setContentsWithRegistry(&f.m_root, s_rootClass, &f.m_vtables, ZV_NULL);
            benchmark::DoNotOptimize(writer.save(&stream, options));
        }
    }
    BENCHMARK(BM_PackfileSave)->Unit(benchmark::kMillisecond)->Iterations(1);

    /// The same objects as cereal keeps them: shared pointers, the earlier object shared.
    struct CerealObj
    {
        zvInt32 m_id = 0;
        std::array<float, 4> m_vec{};
        std::shared_ptr<CerealObj> m_earlier;

        template <class Archive> void serialize(Archive& ar) { ar(m_id, m_vec, m_earlier); }
    };

    const std::string& cerealBytes()
    {
        static std::string* s_bytes = ZV_NULL;
        if (s_bytes == ZV_NULL)
        {
            File& f = file();
            std::vector<std::shared_ptr<CerealObj>> objs(static_cast<size_t>(NUM_OBJECTS));
            for (int i = 0; i < NUM_OBJECTS; ++i)
            {
                objs[size_t(i)] = std::make_shared<CerealObj>();
            }
            for (int i = 0; i < NUM_OBJECTS; ++i)
            {
                const Obj& o = f.m_objs[size_t(i)];
                CerealObj& c = *objs[size_t(i)];
                c.m_id = o.m_id;
                std::memcpy(c.m_vec.data(), o.m_vec, sizeof(o.m_vec));
                c.m_earlier = o.m_earlier ? objs[size_t(o.m_earlier - f.m_objs.data())] : ZV_NULL;
            }
            std::ostringstream out;
            {
                cereal::BinaryOutputArchive archive(out);
                archive(objs);
            }
            s_bytes = new std::string(out.str());
        }
        return *s_bytes;
    }

    void BM_CerealLoad(benchmark::State& state)
    {
        zvBench::init();
        const std::string& bytes = cerealBytes();
        for (auto _ : state)
        {
            std::istringstream in(bytes);
            std::vector<std::shared_ptr<CerealObj>> objs;
            {
                cereal::BinaryInputArchive archive(in);
                archive(objs);
            }
            benchmark::DoNotOptimize(objs.data());
            // Freeing the objects is their teardown, which the packfile's rows do not time either.
            state.PauseTiming();
            objs = {};
            state.ResumeTiming();
        }
        state.counters["bytes"] = double(bytes.size());
    }
    BENCHMARK(BM_CerealLoad)->Unit(benchmark::kMillisecond);

    void BM_CerealSave(benchmark::State& state)
    {
        zvBench::init();
        const std::string& bytes = cerealBytes();
        std::vector<std::shared_ptr<CerealObj>> objs;
        {
            std::istringstream in(bytes);
            cereal::BinaryInputArchive archive(in);
            archive(objs);
        }
        for (auto _ : state)
        {
            std::ostringstream out;
            {
                cereal::BinaryOutputArchive archive(out);
                archive(objs);
            }
            benchmark::DoNotOptimize(out.tellp());
        }
    }
    BENCHMARK(BM_CerealSave)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_FLATBUFFERS)
    /// The object as a FlatBuffers table, written out as its schema compiler would: the vector is an inline
    /// struct, the earlier object an index plus one (0: none), since the format has no pointers.
    FLATBUFFERS_MANUALLY_ALIGNED_STRUCT(4) FbVec4
    {
        float m_v[4];
    };
    FLATBUFFERS_STRUCT_END(FbVec4, 16);

    struct FbObj : private flatbuffers::Table
    {
        enum : flatbuffers::voffset_t
        {
            VT_ID = 4,
            VT_VEC = 6,
            VT_EARLIER = 8
        };
        zvInt32 id() const { return GetField<zvInt32>(VT_ID, 0); }
        const FbVec4* vec() const { return GetStruct<const FbVec4*>(VT_VEC); }
        zvUint32 earlier() const { return GetField<zvUint32>(VT_EARLIER, 0); }
        bool Verify(flatbuffers::Verifier& v) const
        {
            return VerifyTableStart(v) && VerifyField<zvInt32>(v, VT_ID, 4) && VerifyField<FbVec4>(v, VT_VEC, 4) &&
                   VerifyField<zvUint32>(v, VT_EARLIER, 4) && v.EndTable();
        }
    };

    struct FbRoot : private flatbuffers::Table
    {
        enum : flatbuffers::voffset_t
        {
            VT_OBJS = 4
        };
        const flatbuffers::Vector<flatbuffers::Offset<FbObj>>* objs() const
        {
            return GetPointer<const flatbuffers::Vector<flatbuffers::Offset<FbObj>>*>(VT_OBJS);
        }
        bool Verify(flatbuffers::Verifier& v) const
        {
            return VerifyTableStart(v) && VerifyOffset(v, VT_OBJS) && v.VerifyVector(objs()) &&
                   v.VerifyVectorOfTables(objs()) && v.EndTable();
        }
    };

    const flatbuffers::DetachedBuffer& flatBytes()
    {
        static flatbuffers::DetachedBuffer* s_bytes = ZV_NULL;
        if (s_bytes == ZV_NULL)
        {
            File& f = file();
            flatbuffers::FlatBufferBuilder builder(size_t(NUM_OBJECTS) * 48);
            std::vector<flatbuffers::Offset<FbObj>> offsets(static_cast<size_t>(NUM_OBJECTS));
            for (int i = 0; i < NUM_OBJECTS; ++i)
            {
                const Obj& o = f.m_objs[size_t(i)];
                FbVec4 vec;
                std::memcpy(vec.m_v, o.m_vec, sizeof(vec.m_v));
                const flatbuffers::uoffset_t start = builder.StartTable();
                builder.AddStruct(FbObj::VT_VEC, &vec);
                builder.AddElement<zvInt32>(FbObj::VT_ID, o.m_id, 0);
                builder.AddElement<zvUint32>(FbObj::VT_EARLIER,
                                             o.m_earlier ? zvUint32(o.m_earlier - f.m_objs.data()) + 1 : 0u, 0u);
                offsets[size_t(i)] = flatbuffers::Offset<FbObj>(builder.EndTable(start));
            }
            const auto objs = builder.CreateVector(offsets);
            const flatbuffers::uoffset_t start = builder.StartTable();
            builder.AddOffset(FbRoot::VT_OBJS, objs);
            builder.Finish(flatbuffers::Offset<FbRoot>(builder.EndTable(start)));
            s_bytes = new flatbuffers::DetachedBuffer(builder.Release());
        }
        return *s_bytes;
    }

    void BM_FlatBuffersVerifyAndWalk(benchmark::State& state)
    {
        zvBench::init();
        const flatbuffers::DetachedBuffer& bytes = flatBytes();
        Buffer buf(int(bytes.size()));
        for (auto _ : state)
        {
            std::memcpy(buf.m_data, bytes.data(), bytes.size());
            const zvUint8* data = reinterpret_cast<const zvUint8*>(buf.m_data);
            // The object count is the format's own limit on tables; depth 64 is its default.
            flatbuffers::Verifier verifier(data, bytes.size(), 64, flatbuffers::uoffset_t(NUM_OBJECTS) + 16);
            if (!verifier.VerifyBuffer<FbRoot>(ZV_NULL))
            {
                state.SkipWithError("the verifier refused the buffer");
                break;
            }
            const auto* objs = flatbuffers::GetRoot<FbRoot>(data)->objs();
            zvInt64 sum = 0;
            float vecSum = 0.0f;
            for (flatbuffers::uoffset_t i = 0, n = objs->size(); i < n; ++i)
            {
                const FbObj* o = objs->Get(i);
                sum += o->id();
                const FbVec4* v = o->vec();
                vecSum += v->m_v[0] + v->m_v[1] + v->m_v[2] + v->m_v[3];
                if (const zvUint32 e = o->earlier())
                {
                    sum += objs->Get(e - 1)->id();
                }
            }
            benchmark::DoNotOptimize(sum);
            benchmark::DoNotOptimize(vecSum);
            benchmark::ClobberMemory();
        }
        state.counters["bytes"] = double(bytes.size());
    }
    BENCHMARK(BM_FlatBuffersVerifyAndWalk)->Unit(benchmark::kMillisecond);
#endif
} // namespace

ZV_BENCHMARK_MAIN();
