// The XML stream parser tokenising a 50 MB generated tagfile-like document,
// against a plain read of the same bytes through the same reader and, when
// it is installed, pugixml parsing the same bytes into its DOM. Then the XML
// tagfile of 10^5 objects: its load into a dictionary world against
// pugixml's parse of the same bytes with a walk over every element and
// attribute, and its save beside them (with the hash of the file it writes).

#include <Support/BenchSupport.h>

#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>

#include <benchmark/benchmark.h>

#if defined(ZV_BENCH_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

#include <cstring>
#include <string>

namespace
{
    // 50u << 20 is 52,428,800 bytes, well below the 2,147,483,647 limit of an int, which the
    // int(doc.size()) casts handed to the memory reader depend on.
    const size_t DOCUMENT_BYTES = 50u << 20;

    /// Objects of a few members each, holding names, integers, reals, vectors
    /// and exact float texts, as the XML tagfile writer lays them out.
    const std::string& document()
    {
        // The lambda runs once, on the first call, and later callers share the finished string.
        // Benchmarks call this before their timed loop, so the building is never part of a
        // measurement.
        static const std::string s_doc = []
        {
            std::string d;
            // The loop below stops at the first record that reaches the limit, so the text
            // overshoots by less than one 1024 byte record plus the closing tags. The extra 4096
            // bytes cover that without a reallocation.
            d.reserve(DOCUMENT_BYTES + 4096);
            d += "<?xml version=\"1.0\" encoding=\"ascii\"?>\n"
                 "<zvpackfile classversion=\"11\" contentsversion=\"zv_2014.1.0-r1\" toplevelobject=\"#0001\">\n"
                 "\t<zvsection name=\"__data__\">\n";
            // snprintf cuts a record off at 1023 characters, which would drop its closing tags, so
            // a longer record layout needs a larger buffer.
            char line[1024];
            // The size decides the number of records, not a count. Numbering starts at 1 so that
            // the first record is the #0001 the header names as its top level object.
            for (int i = 1; d.size() < DOCUMENT_BYTES; ++i)
            {
                // Steps of one eighth are exact in a float and repeat after 1000 records. For i =
                // 999 the values are 124.875, -124.875 and, tripled, 374.625, each within the six
                // significant digits %g prints.
                const float x = float(i % 1000) * 0.125f;
                // The unsigned product wraps modulo 2^32 and spreads the signatures: i = 1 gives
                // 0x9e3779b1 and i = 2 gives 0x3c6ef362. The mass runs from 1 to 17. The &amp; in
                // the name makes each record hold an entity, and the empty shape element adds a
                // self-closing tag.
                std::snprintf(line, sizeof(line),
                              "\t\t<zvobject name=\"#%04d\" class=\"zvpRigidBody\" signature=\"0x%08x\">\n"
                              "\t\t\t<!-- memSizeAndFlags SERIALIZE_IGNORED -->\n"
                              "\t\t\t<zvparam name=\"name\">body_%d &amp; friends</zvparam>\n"
                              "\t\t\t<zvparam name=\"collidable\">#%04d</zvparam>\n"
                              "\t\t\t<zvparam name=\"mass\">%g</zvparam>\n"
                              "\t\t\t<zvparam name=\"position\">(%g %g %g 1.0)</zvparam>\n"
                              "\t\t\t<zvparam name=\"rotation\">(x3f800000 x00000000 x00000000 x3f3504f3)</zvparam>\n"
                              "\t\t\t<zvparam name=\"flags\" numelements=\"3\">%d %d -%d</zvparam>\n"
                              "\t\t\t<zvparam name=\"shape\"/>\n"
                              "\t\t</zvobject>\n",
                              i, unsigned(i * 2654435761u), i, i + 1, 1.0 + i % 17, double(x), double(-x),
                              double(x * 3.0f), i % 255, i % 7, i % 13);
                d += line;
            }
            // Closes the two elements opened before the loop, so the document is well formed
            // however many records were written.
            d += "\t</zvsection>\n</zvpackfile>\n";
            return d;
        }();
        return s_doc;
    }

    // Counts the tokens of the whole document once per iteration. Reader and parser are made anew
    // each time because both are used up at the end of the stream, so their creation and release
    // are timed as well.
    void BM_XmlStreamParserTokens(benchmark::State& state)
    {
        const std::string& doc = document();
        zvInt64 tokens = 0;
        for (auto _ : state)
        {
            zvMemoryStreamReader* reader =
                new zvMemoryStreamReader(doc.data(), int(doc.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            zvXmlStreamParser* parser = new zvXmlStreamParser(reader);
            // Drops the reference from new, leaving the parser's hold on the reader as the one
            // that keeps it alive through the advance() calls below.
            reader->removeReference();
            zvInt64 n = 0;
            zvXmlStreamParser::Token t;
            // The token is kept outside the loop condition so that the code after it can tell a
            // normal end from an error. Neither of these two final tokens is counted.
            while ((t = parser->advance()) != zvXmlStreamParser::TOKEN_END_OF_STREAM &&
                   t != zvXmlStreamParser::TOKEN_ERROR)
            {
                ++n;
            }
            if (t == zvXmlStreamParser::TOKEN_ERROR)
            {
                state.SkipWithError("the document did not tokenise");
            }
            parser->removeReference();
            tokens = n;
            // Makes the count an observable result, so the compiler can't discard work whose only
            // product is n.
            benchmark::DoNotOptimize(n);
        }
        state.counters["tokens"] = double(tokens);
        // Items are bytes here, not tokens, which keeps the rate comparable with the plain read;
        // the token count has its own counter. The product is taken in 64 bits because 41 passes
        // over 50 MB already exceed an int.
        state.SetItemsProcessed(state.iterations() * zvInt64(doc.size()));
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }

    // Gives the floor for the parser benchmark: the same reader over the same bytes with next to
    // no work per chunk, so the difference between the two is the cost of tokenising.
    void BM_PlainRead(benchmark::State& state)
    {
        // The chunk size the parser's window reads in.
        const std::string& doc = document();
        for (auto _ : state)
        {
            zvMemoryStreamReader* reader =
                new zvMemoryStreamReader(doc.data(), int(doc.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            char buf[256];
            zvUint32 sum = 0;
            int got;
            while ((got = reader->read(buf, int(sizeof(buf)))) > 0)
            {
                // One byte per chunk is enough to make the result depend on what was read. The
                // index uses got because the last chunk can be shorter than the buffer; the loop
                // condition guarantees got is at least 1.
                sum += zvUint8(buf[got - 1]);
            }
            reader->removeReference();
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(doc.size()));
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }

#if defined(ZV_BENCH_HAVE_PUGIXML)
    // Builds and destroys a full DOM in each iteration, since the document object lives inside the
    // loop. load_buffer parses a private copy, so the shared text is unchanged for the next pass.
    void BM_PugixmlLoadBuffer(benchmark::State& state)
    {
        const std::string& doc = document();
        for (auto _ : state)
        {
            pugi::xml_document d;
            const pugi::xml_parse_result r = d.load_buffer(doc.data(), doc.size());
            if (!r)
            {
                state.SkipWithError(r.description());
            }
            benchmark::DoNotOptimize(d.first_child());
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(doc.size()));
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }
    BENCHMARK(BM_PugixmlLoadBuffer)->Unit(benchmark::kMillisecond);
#endif

    // Sizes the generated world and is also reported as the objects counter by the tagfile
    // benchmarks, so the two can't drift apart.
    const int TAGFILE_OBJECTS = 100000;

    /// A chain of objects, each with an int, a real, a string, a vec4, a
    /// small int array and references to the next and to the first.
    class TagfileWorld
    {
    public:
        // Registers the class first and then creates the objects, because newObject needs the
        // finished class. All values derive from the index, so each run builds the same world.
        TagfileWorld() : m_world(new zvDataWorldDict())
        {
            typedef zvTypeManager::Type Type;
            zvTypeManager& t = m_world->m_typeManager;
            Type* const intType = t.getTerminalType(zvTypeManager::SUB_TYPE_INT);
            Type* const realType = t.getTerminalType(zvTypeManager::SUB_TYPE_REAL);
            zvDataClass::Cinfo ci;
            ci.name = "Body";
            ci.version = 3;
            // The two pointer members name their class by text, which lets Body refer to itself
            // before newClass has registered it. The tuple has a fixed length of 4, while the
            // array gets its length per object.
            const zvDataClass::Cinfo::Member members[] = {
                {"id", intType, ZV_NULL},
                {"mass", realType, ZV_NULL},
                {"name", t.getTerminalType(zvTypeManager::SUB_TYPE_CSTRING), ZV_NULL},
                {"position", t.makeTuple(realType, 4), ZV_NULL},
                {"flags", t.makeArray(intType), ZV_NULL},
                {"next", t.makeClassPointer("Body"), ZV_NULL},
                {"first", t.makeClassPointer("Body"), ZV_NULL}};
            for (const zvDataClass::Cinfo::Member& m : members)
            {
                ci.members.pushBack(m);
            }
            const zvDataClass cls(m_world->newClass(ci));
            zvDataObject first;
            zvDataObject prev;
            char name[32];
            for (int i = 0; i < TAGFILE_OBJECTS; i++)
            {
                zvDataObject o(m_world->newObject(cls, false));
                o["id"].setInt(i + 1);
                o["mass"].setReal(1.0f + float(i % 17) * 0.25f);
                std::snprintf(name, sizeof(name), "body_%d", i);
                o["name"].setString(name);
                const zvReal p[4] = {float(i % 1000) * 0.125f, -1.5f, 2.0f, 1.0f};
                o["position"].setVec(p, 4);
                // An array member is filled through a separate array object, and creating that
                // takes the member's handle and type information, both fetched from the value. For
                // i = 20 the stored flags are 20, 6 and -7.
                const zvDataObject::Value v = o["flags"];
                zvDataClass::MemberInfo info;
                v.m_impl->getMemberInfo(v.m_handle, info);
                const zvInt32 flags[3] = {i % 255, i % 7, -(i % 13)};
                m_world->newArray(o, v.m_handle, info)->setAll(flags, 3);
                // A forward link can only be set once its target exists, so each object is linked
                // from its predecessor one step later. With three objects, 0 points to 1 and 1 to
                // 2, while 1 and 2 both refer back to 0. The first object gets no "first" and the
                // last no "next".
                if (first.isNull())
                {
                    first = o;
                }
                else
                {
                    prev["next"].setObject(o);
                    o["first"].setObject(first);
                }
                prev = o;
            }
        }
        // Gives back the reference the constructor got from new.
        ~TagfileWorld() { m_world->removeReference(); }

        zvDataObject contents() const { return m_world->getContents(); }

        zvDataWorldDict* m_world;
    };

    // Built on first use and kept until the program ends, so objects taken from it stay usable in
    // every benchmark.
    const TagfileWorld& tagfileWorld()
    {
        static const TagfileWorld s_world;
        return s_world;
    }

    // Writes into the caller's array, which the stream only borrows, so the bytes remain after
    // both helpers are released. The callers here each pass an empty array.
    zvResult saveTagfile(const zvDataObject& obj, zvArrayStreamWriter::ByteArray& buf)
    {
        zvArrayStreamWriter* out = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
        zvXmlTagfileWriter* writer = new zvXmlTagfileWriter();
        const zvResult r = writer->save(obj, out, ZV_NULL, zvTagfileWriter::Options());
        writer->removeReference();
        out->removeReference();
        return r;
    }

    const std::string& tagfileDocument()
    {
        static const std::string s_doc = []
        {
            zvArrayStreamWriter::ByteArray buf;
            saveTagfile(tagfileWorld().contents(), buf);
            // The length is passed explicitly because the array holds raw bytes and nothing here
            // adds a terminator.
            return std::string(reinterpret_cast<const char*>(buf.begin()), size_t(buf.getSize()));
        }();
        return s_doc;
    }

    // Loads into a fresh world per iteration, so no pass finds classes or objects left by an
    // earlier one. Tearing that world down is part of the measured time.
    void BM_XmlTagfileLoad(benchmark::State& state)
    {
        const std::string& doc = tagfileDocument();
        for (auto _ : state)
        {
            zvMemoryStreamReader* stream =
                new zvMemoryStreamReader(doc.data(), int(doc.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            zvDataWorldDict* world = new zvDataWorldDict();
            zvXmlTagfileReader* reader = new zvXmlTagfileReader();
            zvDataObjectImpl* contents = reader->load(stream, *world);
            if (!contents)
            {
                state.SkipWithError("the tagfile did not load");
            }
            else
            {
                // A successful load hands the caller a reference. It is dropped while the world
                // that holds the object still exists, hence before the releases below.
                contents->removeExternalReference();
            }
            reader->removeReference();
            stream->removeReference();
            world->removeReference();
        }
        state.counters["objects"] = TAGFILE_OBJECTS;
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }

    void BM_XmlTagfileSave(benchmark::State& state)
    {
        const zvDataObject contents = tagfileWorld().contents();
        // Made before the clock runs: the document is itself a save.
        const int expected = int(tagfileDocument().size());
        zvInt64 bytes = 0;
        zvUint32 hash = 2166136261u;
        for (auto _ : state)
        {
            zvArrayStreamWriter::ByteArray buf;
            // With the final size reserved, the loop measures writing and not the repeated growth
            // of the array.
            buf.reserve(expected);
            if (saveTagfile(contents, buf).isFailure())
            {
                state.SkipWithError("the tagfile did not save");
            }
            bytes = buf.getSize();
        }
        // A separate save after the timed loop supplies the bytes to hash, so hashing doesn't add
        // to the save time. The 32 bit result converts to the counter's double without loss.
        zvArrayStreamWriter::ByteArray saved;
        saveTagfile(contents, saved);
        for (int i = 0; i < saved.getSize(); i++)
        {
            hash = (hash ^ zvUint8(saved[i])) * 16777619u;
        }
        state.counters["objects"] = TAGFILE_OBJECTS;
        // FNV-1a of the saved file, to show a faster writer writes the same bytes.
        state.counters["bytes_hash"] = double(hash);
        state.SetBytesProcessed(state.iterations() * bytes);
    }
    BENCHMARK(BM_XmlTagfileLoad)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_XmlTagfileSave)->Unit(benchmark::kMillisecond);

#if defined(ZV_BENCH_HAVE_PUGIXML)
    // Visits the tree in document order without recursion or a stack, using the parent and sibling
    // links of the DOM. Text nodes are visited too, with an empty name.
    void BM_PugixmlTagfileWalk(benchmark::State& state)
    {
        const std::string& doc = tagfileDocument();
        for (auto _ : state)
        {
            pugi::xml_document d;
            const pugi::xml_parse_result r = d.load_buffer(doc.data(), doc.size());
            if (!r)
            {
                state.SkipWithError(r.description());
            }
            // Every element and attribute, as a reader building objects must visit them.
            size_t sum = 0;
            pugi::xml_node n = d.first_child();
            while (n)
            {
                sum += std::strlen(n.name()) + std::strlen(n.value());
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                {
                    sum += std::strlen(a.name()) + std::strlen(a.value());
                }
                // Children come first. The continue skips the climb below, which is meant for
                // leaves only.
                if (n.first_child())
                {
                    n = n.first_child();
                    continue;
                }
                // Climbs until some ancestor has a next sibling. For <a><b/><c/></a> the order is
                // a, b, c; from c it climbs through a to the document node, whose parent is null,
                // and that ends the outer loop.
                while (n && !n.next_sibling())
                {
                    n = n.parent();
                }
                if (n)
                {
                    n = n.next_sibling();
                }
            }
            benchmark::DoNotOptimize(sum);
        }
        state.counters["objects"] = TAGFILE_OBJECTS;
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }
    BENCHMARK(BM_PugixmlTagfileWalk)->Unit(benchmark::kMillisecond);
#endif

    BENCHMARK(BM_XmlStreamParserTokens)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
