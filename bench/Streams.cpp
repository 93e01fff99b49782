// Kit streams against stdio: zvIstream number parsing against strtod over
// the same text, and writing and reading a file through the file system's
// buffered streams against fwrite / fread.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Builds n repeatable numbers with six decimals, a newline after every eighth and a space
    // after the others. i = 1 gives 7919 / 97 = 81.639175, and i = 13 wraps to 2947 / 97 =
    // 30.381443. The product stays within int up to about n = 271000.
    std::string numberText(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
        {
            text += std::to_string((i * 7919 % 100000) / 97.0);
            text += (i % 8 == 7) ? '\n' : ' ';
        }
        return text;
    }

    void BM_ZvIstreamParseDoubles(benchmark::State& state)
    {
        const std::string text = numberText(10000);
        for (auto _ : state)
        {
            // Built anew in each iteration, so parsing starts at the beginning of the text again.
            // The text itself is made outside the timed loop.
            zvIstream is(text.data(), int(text.size()));
            double sum = 0;
            for (int i = 0; i < 10000; ++i)
            {
                double d;
                is >> d;
                sum += d;
            }
            // Keeps the sum, and with it the parsing, from being optimised away.
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * 10000);
        state.SetBytesProcessed(state.iterations() * zvInt64(text.size()));
    }

    void BM_StrtodParseDoubles(benchmark::State& state)
    {
        const std::string text = numberText(10000);
        for (auto _ : state)
        {
            // strtod takes no length and stops at the terminating zero, hence c_str.
            const char* p = text.c_str();
            double sum = 0;
            for (int i = 0; i < 10000; ++i)
            {
                char* end;
                sum += std::strtod(p, &end);
                // strtod skips leading white space, so the next call can start right at the
                // separator after this number.
                p = end;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * 10000);
        state.SetBytesProcessed(state.iterations() * zvInt64(text.size()));
    }

    void BM_ZvIstreamParseInts(benchmark::State& state)
    {
        std::string text;
        // The product is unsigned and wraps modulo 2^32, which is well defined; the remainder is
        // below 1000000 and fits an int. i = 1 gives 435761 and i = 2 gives 904226.
        for (int i = 0; i < 10000; ++i)
            text += std::to_string(i * 2654435761u % 1000000u) + ' ';
        for (auto _ : state)
        {
            zvIstream is(text.data(), int(text.size()));
            long sum = 0;
            for (int i = 0; i < 10000; ++i)
            {
                int v;
                is >> v;
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * 10000);
    }

    /// The file system and a scratch file for the file benchmarks.
    struct FileFixture
    {
        FileFixture()
        {
            // Installs a file system just when there is none yet, so an existing one is left in
            // place.
            if (!zvFileSystem::getInstancePtr())
                zvFileSystem::replaceInstance(new zvPosixFileSystem());
            // mkstemp replaces the X characters in place, so this must be a writable array, and
            // m_path is copied from it after the call. The descriptor is closed because the
            // benchmarks open the file by name.
            char pattern[] = "/tmp/zvBenchStreamsXXXXXX";
            const int fd = ::mkstemp(pattern);
            if (fd >= 0)
                ::close(fd);
            m_path = pattern;
        }
        ~FileFixture() { ::unlink(m_path.c_str()); }
        std::string m_path;
    };

    // Created on first use, so runs without file benchmarks make no scratch file. The file
    // benchmarks share this one path, and it is unlinked at program exit.
    FileFixture& fileFixture()
    {
        static FileFixture f;
        return f;
    }

    // 8388608 bytes. The write loops write whole chunks, so a chunk size must divide this for the
    // reported bytes to be right; 16 gives 524288 calls and 4096 gives 2048.
    constexpr int FILE_BYTES = 8 << 20;

    void BM_ZvFileWriteBuffered(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        const std::vector<char> data(size_t(chunk), 'x');
        const std::string& path = fileFixture().m_path;
        for (auto _ : state)
        {
            // Opening and releasing the writer are inside the loop, so they count towards the
            // time, as fopen and fclose do in the stdio version.
            zvStreamWriter* w = zvFileSystem::getInstance().openWriter(path.c_str(), 3);
            for (int done = 0; done < FILE_BYTES; done += chunk)
                w->write(data.data(), chunk);
            w->removeReference(); // flushes the buffer; no fsync
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(FILE_BYTES));
    }

    void BM_StdioFileWrite(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        const std::vector<char> data(size_t(chunk), 'x');
        const std::string& path = fileFixture().m_path;
        for (auto _ : state)
        {
            // The "wb" mode truncates the file, so the iterations do not make it grow.
            std::FILE* f = std::fopen(path.c_str(), "wb");
            for (int done = 0; done < FILE_BYTES; done += chunk)
                std::fwrite(data.data(), 1, size_t(chunk), f);
            // Flushes the stdio buffer to the system without an fsync, which matches releasing the
            // Kit writer.
            std::fclose(f);
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(FILE_BYTES));
    }

    // Writes the full file in 128 blocks of 64 KiB. Both read benchmarks call it before timing, so
    // they do not depend on a write benchmark having run first.
    void writeBenchFile()
    {
        std::FILE* f = std::fopen(fileFixture().m_path.c_str(), "wb");
        const std::vector<char> data(1 << 16, 'y');
        for (int done = 0; done < FILE_BYTES; done += int(data.size()))
            std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

    void BM_ZvFileReadBuffered(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        std::vector<char> buf(static_cast<size_t>(chunk));
        writeBenchFile();
        const std::string& path = fileFixture().m_path;
        for (auto _ : state)
        {
            zvStreamReader* r = zvFileSystem::getInstance().openReader(path.c_str(), 1);
            long total = 0;
            int n;
            // Ends on zero or a negative result, so a full pass makes one more call than there are
            // chunks.
            while ((n = r->read(buf.data(), chunk)) > 0)
                total += n;
            r->removeReference();
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(FILE_BYTES));
    }

    void BM_StdioFileRead(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        std::vector<char> buf(static_cast<size_t>(chunk));
        writeBenchFile();
        const std::string& path = fileFixture().m_path;
        for (auto _ : state)
        {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            long total = 0;
            size_t n;
            // fread returns an unsigned count and gives 0 at the end of the file, which stops the
            // loop.
            while ((n = std::fread(buf.data(), 1, size_t(chunk), f)) > 0)
                total += long(n);
            std::fclose(f);
            benchmark::DoNotOptimize(total);
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(FILE_BYTES));
    }
} // namespace

BENCHMARK(BM_ZvIstreamParseDoubles);
BENCHMARK(BM_StrtodParseDoubles);
BENCHMARK(BM_ZvIstreamParseInts);
// The four file benchmarks use the same two chunk sizes so that their rows compare directly. With
// 16 bytes the cost per call weighs most, with 4096 the copying and the system calls weigh more.
BENCHMARK(BM_ZvFileWriteBuffered)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioFileWrite)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZvFileReadBuffered)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioFileRead)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
