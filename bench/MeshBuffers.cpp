// Element conversion and vector reads over 10^6 vertices of memory vertex
// buffers (position, normal, colour and texture coordinates interleaved),
// against a plain scalar loop doing the same per-vertex work on the same
// bytes. Cases: 0 FLOAT32 x3 -> VECTOR4, 1 UINT8 x4 -> FLOAT32 x4,
// 2 FLOAT32 x4 -> ARGB32; readElementVectors of the FLOAT32 x3 position.
// Whole-buffer work with no peer: decoding a 4096 x 4096 run-length TGA,
// concatenating 100 buffers of 10^4 vertices, transforming 10^6 vertices.

#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/GeometryUtilities/Decoders/Tga/zvTgaImageDecoder.h>
#include <Common/GeometryUtilities/Image/zvImage.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/zvMeshSystem.h>
#include <Common/GeometryUtilities/Mesh/Utils/VertexBufferUtil/zvMeshVertexBufferUtil.h>
#include <Support/BenchSupport.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Times the library's vertex-buffer and image routines, with hand-written scalar loops as the
    // yardstick for element conversion and vector reads. Data builds a seeded interleaved buffer
    // and keeps it locked for its lifetime, so a library benchmark and its scalar twin work on
    // equal bytes through the same start-and-stride views. The case number passed as benchmark
    // argument selects both the element types and the scalar branch. The last three benchmarks
    // have no twin and report time for one whole picture or buffer set. Setup stays outside the
    // timed loops, while releasing a result made in the loop is timed with it.
    typedef zvVertexFormat VF;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;

    constexpr int NUM_VERTICES = 1000000;

    /// Source and destination elements of each case, in two interleaved buffers.
    struct Case
    {
        VF::ComponentType srcType;
        int srcValues;
        VF::ComponentType dstType;
        int dstValues;
    };
    // The benchmark argument indexes this table, and the same number picks the branch in
    // scalarConvert. A reordered or added row therefore needs its branch and the registered
    // DenseRange changed with it.
    constexpr Case s_cases[] = {{VF::TYPE_FLOAT32, 3, VF::TYPE_VECTOR4, 1},
                                {VF::TYPE_UINT8, 4, VF::TYPE_FLOAT32, 4},
                                {VF::TYPE_FLOAT32, 4, VF::TYPE_ARGB32, 1}};

    /// A buffer of NUM_VERTICES vertices whose USER element has the type, beside a position, normal and texture
    /// coordinates, filled with seeded values.
    struct Data
    {
        Data(VF::ComponentType type, int numValues)
        {
            VF f;
            f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
            f.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
            f.addElement(VF::USAGE_TEX_COORD, VF::TYPE_FLOAT32, 2);
            // Added last, so it is the fourth element and user() finds it at index 3. The position
            // is element 0, which the read benchmarks rely on.
            f.addElement(VF::USAGE_USER, type, numValues);
            m_buffer = new zvMemoryMeshVertexBuffer(f, NUM_VERTICES);
            std::mt19937 rng(13);
            std::uniform_real_distribution<float> real(0.0f, 1.0f);
            zvUint8* p = m_buffer->getVertexData();
            // Each whole 4-byte slot gets a float in [0, 1), whatever element lies there. A UINT8
            // x4 user element thus reads the four bytes of one float.
            for (int i = 0; i < m_buffer->m_memory.getSize() / 4; ++i)
            {
                const float v = real(rng);
                std::memcpy(p + 4 * i, &v, 4);
            }
            // The lock is held until the destructor, because user() hands out views whose start
            // pointers come from it.
            m_buffer->lock(zvMeshVertexBuffer::LockInput(), m_locked);
        }
        ~Data()
        {
            // Unlock comes before the release, which may destroy the buffer the lock refers to.
            m_buffer->unlock(m_locked);
            m_buffer->removeReference();
        }
        const Buffer& user() const { return m_locked.m_buffers[3]; }

        zvMemoryMeshVertexBuffer* m_buffer;
        zvMeshVertexBuffer::LockedVertices m_locked;
    };

    void BM_Convert_Kit(benchmark::State& state)
    {
        zvBench::init();
        const Case& c = s_cases[state.range(0)];
        Data src(c.srcType, c.srcValues);
        Data dst(c.dstType, c.dstValues);
        for (auto _ : state)
        {
            zvMeshVertexBufferUtil::convert(src.user(), dst.user(), NUM_VERTICES);
            // Tells the compiler the output is observed, so it cannot drop the conversion or merge
            // repeated passes over unchanged input.
            benchmark::DoNotOptimize(dst.m_buffer->getVertexData());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
    }

    // Handles one vertex per step, moving each pointer by its own buffer's stride since the two
    // vertex layouts differ in size. Any value of which other than 0 and 1 takes the last branch.
    void scalarConvert(int which, const Buffer& s, const Buffer& d, int n)
    {
        // The float nearest 1/255, given by its bits: byte 51 becomes about 0.2 and byte 255 about
        // 1.
        const float inv255 = std::bit_cast<float>(0x3B808081u);
        const char* sp = static_cast<const char*>(s.m_start);
        char* dp = static_cast<char*>(d.m_start);
        for (int i = 0; i < n; ++i, sp += s.m_stride, dp += d.m_stride)
        {
            if (which == 0)
            {
                float v[4];
                std::memcpy(v, sp, 12);
                // The source has three floats, so the fourth component is set to 0 before all 16
                // bytes are written.
                v[3] = 0.0f;
                std::memcpy(dp, v, 16);
            }
            else if (which == 1)
            {
                float v[4];
                // The cast to zvUint8 matters where char is signed: byte 200 would otherwise
                // convert as -56.
                for (int k = 0; k < 4; ++k)
                    v[k] = float(zvUint8(sp[k])) * inv255;
                std::memcpy(dp, v, 16);
            }
            else
            {
                float v[4];
                std::memcpy(v, sp, 16);
                for (int k = 0; k < 4; ++k)
                {
                    float x = v[k] * 255.0f;
                    // Clamped to 0 to 255 before the rounding step, which keeps only the low 8
                    // bits and would wrap larger values. The comparison also turns a NaN into 0.
                    x = x > 0.0f ? x : 0.0f;
                    x = x < 255.0f ? x : 255.0f;
                    // Adding 2^23 leaves no mantissa bits for a fraction, so the sum rounds to a
                    // whole number that sits in the low bits. For 0.5, x is 127.5, the tie rounds
                    // to even, the bits are 0x4B000080 and the byte stored is 128.
                    dp[k] = char(std::bit_cast<zvUint32>(x + 8388608.0f) & 0xFF);
                }
            }
        }
    }

    void BM_Convert_Scalar(benchmark::State& state)
    {
        zvBench::init();
        const int which = int(state.range(0));
        const Case& c = s_cases[which];
        // Data seeds its generator with a constant, so this source holds the same bytes as the one
        // in BM_Convert_Kit.
        Data src(c.srcType, c.srcValues);
        Data dst(c.dstType, c.dstValues);
        for (auto _ : state)
        {
            scalarConvert(which, src.user(), dst.user(), NUM_VERTICES);
            benchmark::DoNotOptimize(dst.m_buffer->getVertexData());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
    }

    void BM_ReadVectors_Kit(benchmark::State& state)
    {
        zvBench::init();
        // The single-float user element only fills out the vertex here; the position is what gets
        // read.
        Data src(VF::TYPE_FLOAT32, 1);
        std::vector<zvVector4f> out(NUM_VERTICES);
        for (auto _ : state)
        {
            zvMeshVertexBufferUtil::readElementVectors(src.m_locked, 0, out.data());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
    }

    void BM_ReadVectors_Scalar(benchmark::State& state)
    {
        zvBench::init();
        Data src(VF::TYPE_FLOAT32, 1);
        std::vector<zvVector4f> out(NUM_VERTICES);
        const Buffer& b = src.m_locked.m_buffers[0];
        for (auto _ : state)
        {
            const char* p = static_cast<const char*>(b.m_start);
            float* o = reinterpret_cast<float*>(out.data());
            for (int i = 0; i < NUM_VERTICES; ++i, p += b.m_stride, o += 4)
            {
                // Copies just the 12 bytes of the position, as the bytes after it belong to the
                // normal.
                std::memcpy(o, p, 12);
                o[3] = 0.0f;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
    }
} // namespace

BENCHMARK(BM_Convert_Kit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_Scalar)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVectors_Kit)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVectors_Scalar)->Arg(0)->Unit(benchmark::kMillisecond);

namespace
{
    /// A 4096 x 4096 32-bit picture of runs of 1 to 128 pixels mixed with raw packets, seeded.
    std::vector<zvUint8> makeRunLengthTga()
    {
        const int side = 4096;
        // An 18-byte TGA header, zero except for type 10 (run-length true colour), the two sizes
        // and 32 bits per pixel.
        std::vector<zvUint8> file(18, 0);
        file[2] = 10;
        // Sizes are stored low byte first: 4096 is 0x1000, giving 0x00 then 0x10.
        file[12] = zvUint8(side & 0xFF);
        file[13] = zvUint8(side >> 8);
        file[14] = zvUint8(side & 0xFF);
        file[15] = zvUint8(side >> 8);
        file[16] = 32;
        std::mt19937 rng(4096);
        for (long long done = 0; done < 1ll * side * side;)
        {
            const int count = 1 + int(rng() % 128);
            const bool run = rng() % 2 == 0;
            // The top bit marks a run and the low seven bits hold the count less one. A run of 128
            // is 0xFF plus one 4-byte pixel; a raw packet of 3 is 0x02 plus 12 bytes.
            file.push_back(zvUint8((run ? 0x80 : 0) | (count - 1)));
            for (int i = 0; i < (run ? 1 : count) * 4; ++i)
                file.push_back(zvUint8(rng()));
            done += count;
        }
        return file;
    }

    zvVertexFormat wholeFormat()
    {
        zvVertexFormat f;
        f.addElement(VF::USAGE_POSITION, VF::TYPE_FLOAT32, 3);
        f.addElement(VF::USAGE_NORMAL, VF::TYPE_FLOAT32, 3);
        f.addElement(VF::USAGE_COLOR, VF::TYPE_ARGB32, 1);
        return f;
    }
} // namespace

static void BM_DecodeTga(benchmark::State& state)
{
    const std::vector<zvUint8> file = makeRunLengthTga();
    for (auto _ : state)
    {
        // A new stream for each pass, because decoding consumes the bytes from the start.
        zvIstream stream(file.data(), int(file.size()));
        zvDefaultImage* image = zvTgaImageDecoder::decode(stream);
        benchmark::DoNotOptimize(image);
        image->removeReference();
    }
}

static void BM_ConcatBuffers(benchmark::State& state)
{
    zvMeshSystem system;
    std::vector<zvMeshVertexBuffer*> buffers;
    for (int i = 0; i < 100; ++i)
        buffers.push_back(new zvMemoryMeshVertexBuffer(wholeFormat(), 10000));
    for (auto _ : state)
    {
        zvMeshVertexBuffer* all = zvMeshVertexBufferUtil::concatVertexBuffers(&system, buffers.data(), 100);
        benchmark::DoNotOptimize(all);
        // Released inside the loop, so merged buffers do not pile up; the 100 sources live until
        // the loop ends.
        all->removeReference();
    }
    for (zvMeshVertexBuffer* b : buffers)
        b->removeReference();
}

static void BM_TransformBuffer(benchmark::State& state)
{
    zvMemoryMeshVertexBuffer* buffer = new zvMemoryMeshVertexBuffer(wholeFormat(), NUM_VERTICES);
    // Columns of a quarter turn about z followed by a move of (1, 2, 3): point (1, 0, 0) goes to
    // (1, 3, 3).
    const float c[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    zvMatrix4f m;
    m.set4x4ColumnMajor(c);
    // Each pass transforms the previous result in place. Four quarter turns bring x and y back to
    // where they were, so only z drifts, by 3 a pass.
    for (auto _ : state)
        zvMeshVertexBufferUtil::transform(buffer, m, zvMeshVertexBufferUtil::TRANSFORM_NORMALIZE);
    buffer->removeReference();
}

BENCHMARK(BM_DecodeTga)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcatBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformBuffer)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
