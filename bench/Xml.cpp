// The XML stream parser tokenising a 50 MB generated tagfile-like document,
// against a plain read of the same bytes through the same reader and, when
// it is installed, pugixml parsing the same bytes into its DOM.

#include <Support/BenchSupport.h>

#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>

#include <benchmark/benchmark.h>

#if defined(ZV_BENCH_HAVE_PUGIXML)
#include <pugixml.hpp>
#endif

#include <string>

namespace
{
    const size_t DOCUMENT_BYTES = 50u << 20;

    /// Objects of a few members each, holding names, integers, reals, vectors
    /// and exact float texts, as the XML tagfile writer lays them out.
    const std::string& document()
    {
        static const std::string s_doc = []
        {
            std::string d;
            d.reserve(DOCUMENT_BYTES + 4096);
            d += "<?xml version=\"1.0\" encoding=\"ascii\"?>\n"
                 "<zvpackfile classversion=\"11\" contentsversion=\"zv_2014.1.0-r1\" toplevelobject=\"#0001\">\n"
                 "\t<zvsection name=\"__data__\">\n";
            char line[1024];
            for (int i = 1; d.size() < DOCUMENT_BYTES; ++i)
            {
                const float x = float(i % 1000) * 0.125f;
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
            d += "\t</zvsection>\n</zvpackfile>\n";
            return d;
        }();
        return s_doc;
    }

    void BM_XmlStreamParserTokens(benchmark::State& state)
    {
        const std::string& doc = document();
        zvInt64 tokens = 0;
        for (auto _ : state)
        {
            zvMemoryStreamReader* reader =
                new zvMemoryStreamReader(doc.data(), int(doc.size()), zvMemoryStreamReader::MEMORY_INPLACE);
            zvXmlStreamParser* parser = new zvXmlStreamParser(reader);
            reader->removeReference();
            zvInt64 n = 0;
            zvXmlStreamParser::Token t;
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
            benchmark::DoNotOptimize(n);
        }
        state.counters["tokens"] = double(tokens);
        state.SetItemsProcessed(state.iterations() * zvInt64(doc.size()));
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }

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
                sum += zvUint8(buf[got - 1]);
            }
            reader->removeReference();
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(doc.size()));
        state.SetBytesProcessed(state.iterations() * zvInt64(doc.size()));
    }

#if defined(ZV_BENCH_HAVE_PUGIXML)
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

    BENCHMARK(BM_XmlStreamParserTokens)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
