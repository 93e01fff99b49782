// Converting a dictionary world of 10^5 objects into native objects, as live
// counted objects held by an object resource and as blocks owned by packfile
// data. Each object holds integers, a real, a string and a small array; the
// top object holds them all through an array of owning pointers.

#include <Support/BenchSupport.h>

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/Registry/zvDefaultClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <new>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Times two conversions of one shared dictionary world. The reflection tables describe the two
    // native classes by member offset, and the type infos add the functions that set an object's
    // vtable or destroy it. The fixture registers both, then builds the world once, before any
    // timing starts. Each benchmark then converts the same top object again and again and releases
    // the result with the clock stopped. The count includes the holder, so there are 99999 items.
    const int NUM_OBJECTS = 100000;

    // The members must agree in type and offset with s_itemMembers; a new one needs an entry there
    // and a higher count in s_itemClass.
    class Item : public zvReferencedObject
    {
    public:
        zvInt32 m_id = 0;
        zvInt64 m_key = 0;
        zvReal m_weight = 0;
        zvStringPtr m_name;
        zvArray<zvInt32> m_links;
    };
    class Holder : public zvReferencedObject
    {
    public:
        // The holder owns one reference to each item, so dropping the holder is enough to let go
        // of the items as well. The array itself only stores pointers and would not do this.
        ~Holder() override
        {
            for (Item* item : m_items)
            {
                item->removeReference();
            }
        }
        zvArray<Item*> m_items;
    };

    // The offsets are taken from the real class, so they follow a change in the order of its
    // members. For the array, the second type names the element type.
    const zvClassMember s_itemMembers[] = {
        ZV_REFLECT_MEMBER("id", ZV_NULL, ZV_NULL, TYPE_INT32, TYPE_VOID, 0, 0, offsetof(Item, m_id)),
        ZV_REFLECT_MEMBER("key", ZV_NULL, ZV_NULL, TYPE_INT64, TYPE_VOID, 0, 0, offsetof(Item, m_key)),
        ZV_REFLECT_MEMBER("weight", ZV_NULL, ZV_NULL, TYPE_REAL, TYPE_VOID, 0, 0, offsetof(Item, m_weight)),
        ZV_REFLECT_MEMBER("name", ZV_NULL, ZV_NULL, TYPE_STRINGPTR, TYPE_VOID, 0, 0, offsetof(Item, m_name)),
        ZV_REFLECT_MEMBER("links", ZV_NULL, ZV_NULL, TYPE_ARRAY, TYPE_INT32, 0, 0, offsetof(Item, m_links))};
    // The 5 is the length of s_itemMembers, written by hand, and has to change with the table.
    const zvClass s_itemClass("zvBenchItem", &zvReferencedObjectClass, sizeof(Item), ZV_NULL, 0, ZV_NULL, 0,
                              s_itemMembers, 5, ZV_NULL, ZV_NULL, 0, 0);
    // An array of pointers needs the class pointed at, so s_itemClass is named here and has to be
    // declared first.
    const zvClassMember s_holderMembers[] = {
        ZV_REFLECT_MEMBER("items", &s_itemClass, ZV_NULL, TYPE_ARRAY, TYPE_POINTER, 0, 0, offsetof(Holder, m_items))};
    const zvClass s_holderClass("zvBenchHolder", &zvReferencedObjectClass, sizeof(Holder), ZV_NULL, 0, ZV_NULL, 0,
                                s_holderMembers, 1, ZV_NULL, ZV_NULL, 0, 0);

    // Makes a throwaway object in stack storage and reads its first word, where the common C++
    // ABIs keep the vtable pointer of such a class. The pointer stays good after the object is
    // destroyed, because vtables belong to the program and not to the object.
    template <typename T> const void* vtableOf()
    {
        alignas(T) unsigned char storage[sizeof(T)];
        T* t = new (storage) T();
        const void* vtable = *reinterpret_cast<const void* const*>(t);
        t->~T();
        return vtable;
    }
    // Writes only the first word of the object at p. No constructor runs, so member values already
    // stored in the block are kept, which constructing an object in place would overwrite. Each T
    // has its own static, looked up once.
    template <typename T> void finish(void* p, int)
    {
        static const void* s_vtable = vtableOf<T>();
        std::memcpy(p, &s_vtable, sizeof(s_vtable));
    }
    // Runs the destructor and leaves the memory alone. For a Holder this also releases the
    // references to its items.
    template <typename T> void cleanup(void* p)
    {
        static_cast<T*>(p)->~T();
    }

    // The vtable is left null here and filled in by the Fixture constructor before the type is
    // registered.
    zvTypeInfo s_itemInfo("zvBenchItem", ZV_NULL, &finish<Item>, &cleanup<Item>, ZV_NULL, sizeof(Item));
    zvTypeInfo s_holderInfo("zvBenchHolder", ZV_NULL, &finish<Holder>, &cleanup<Holder>, ZV_NULL, sizeof(Holder));

    /// Registries holding the two classes, and a world of one holder and its items.
    struct Fixture
    {
        Fixture()
        {
            zvBench::init();
            // New registries go in before addType is called, so the two classes land in the
            // instances the benchmarks later ask for.
            zvDefaultClassNameRegistry::replaceInstance(new zvDefaultClassNameRegistry());
            zvTypeInfoRegistry::replaceInstance(new zvTypeInfoRegistry(1, 1));
            zvVtableClassRegistry::replaceInstance(new zvVtableClassRegistry());
            zvBuiltinTypeRegistry::replaceInstance(new zvDefaultBuiltinTypeRegistry());
            s_itemInfo.m_vtable = vtableOf<Item>();
            s_holderInfo.m_vtable = vtableOf<Holder>();
            zvBuiltinTypeRegistry::getInstance().addType(&s_itemInfo, &s_itemClass);
            zvBuiltinTypeRegistry::getInstance().addType(&s_holderInfo, &s_holderClass);

            world = new zvDataWorldDict();
            // Both classes have to be known to the world before findClass can return them by name
            // below.
            world->wrapClass(s_holderClass);
            world->wrapClass(s_itemClass);
            top = zvDataObject(world->newObject(zvDataClass(world->findClass("zvBenchHolder")), false));
            zvDataArray items = top["items"].asArray();
            // One slot short of NUM_OBJECTS, because the holder itself is counted as an object.
            items.setSize(NUM_OBJECTS - 1);
            const zvDataClass itemClass(world->findClass("zvBenchItem"));
            char name[32];
            for (int i = 0; i < NUM_OBJECTS - 1; i++)
            {
                zvDataObject item(world->newObject(itemClass, false));
                item["id"].setInt(i);
                // The shift moves the value past 32 bits, so the full width of the member is used:
                // item 1 gets 8589934592.
                item["key"].setInt64(zvInt64(i) << 33);
                // Repeats every 100 items and stays on halves, which a float holds exactly: item
                // 101 gets 0.5 and item 99 gets 49.5.
                item["weight"].setReal(0.5f * zvReal(i % 100));
                std::snprintf(name, sizeof(name), "item%d", i);
                item["name"].setString(name);
                zvDataArray links = item["links"].asArray();
                links.setSize(4);
                for (int j = 0; j < 4; j++)
                {
                    links[j].setInt(i + j);
                }
                items[i].setObject(item);
            }
        }

        zvDataWorldDict* world;
        zvDataObject top;
    };

    // Built on the first call, before the caller enters its timed loop, and then shared, so both
    // benchmarks convert the same world.
    Fixture& fixture()
    {
        static Fixture s_fixture;
        return s_fixture;
    }

    void BM_ToObjectResource(benchmark::State& state)
    {
        Fixture& f = fixture();
        zvBuiltinTypeRegistry& reg = zvBuiltinTypeRegistry::getInstance();
        for (auto _ : state)
        {
            zvObjectResource* res =
                zvDataObjectUtil::toObjectResource(f.top, reg.getClassNameRegistry(), reg.getTypeInfoRegistry());
            if (!res)
            {
                state.SkipWithError("conversion failed");
                break;
            }
            benchmark::DoNotOptimize(res->getContentsPointer(ZV_NULL, ZV_NULL));
            // Freeing the objects would otherwise count as conversion time. It still has to happen
            // in each iteration, or the results would pile up in memory.
            state.PauseTiming();
            res->removeReference();
            state.ResumeTiming();
        }
        // The two flags make the library divide elapsed time by iterations times this value. At 10
        // ms per iteration that is 0.01 / (100000 * 1e-9) = 100, which reads as nanoseconds per
        // object.
        state.counters["ns_per_object"] = benchmark::Counter(
            double(NUM_OBJECTS) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_ToObjectResource)->Unit(benchmark::kMillisecond);

    // Works like BM_ToObjectResource on the same top object, but this conversion is handed only
    // the class name registry. Pausing around the release keeps the two times comparable.
    void BM_ToPackfileData(benchmark::State& state)
    {
        Fixture& f = fixture();
        zvBuiltinTypeRegistry& reg = zvBuiltinTypeRegistry::getInstance();
        for (auto _ : state)
        {
            zvPackfileData* data = zvDataObjectUtil::toPackfileData(f.top, reg.getClassNameRegistry());
            if (!data)
            {
                state.SkipWithError("conversion failed");
                break;
            }
            benchmark::DoNotOptimize(data->getContentsTypeName());
            state.PauseTiming();
            data->removeReference();
            state.ResumeTiming();
        }
        state.counters["ns_per_object"] = benchmark::Counter(
            double(NUM_OBJECTS) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    BENCHMARK(BM_ToPackfileData)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
