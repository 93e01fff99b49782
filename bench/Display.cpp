// Debug display costs: encoding a transform, a box addition (size and
// parameters) and a transform update the way a viewer stream carries them,
// and one line fanned out through the process-wide display to 0, 1 or 4
// handlers that draw nothing.

#include <Support/BenchSupport.h>

#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>
#include <Common/Visualize/zvDebugDisplay.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <benchmark/benchmark.h>

namespace
{
    // Measures two halves of debug display: writing into a serialising stream, and passing a call
    // on to registered handlers. The stream benchmarks share encodeLoop, which owns the stream and
    // a sink and runs the caller's lambda once per iteration. Sink and handlers do next to
    // nothing, so the time left is that of encoding or of dispatch. All of the transforms written
    // come from this one function, whose rotation axis has unit length: 0.36 + 0.64 = 1.
    zvTransformf placement()
    {
        zvTransformf t;
        t.getRotation().setAxisAngle(zvVector4f(0.0f, 0.6f, 0.8f), 0.7f);
        t.setTranslation(zvVector4f(1.0f, 2.0f, 3.0f));
        return t;
    }

    /// Stands for a socket: takes every byte, so the stream writes through its 8192-byte buffer.
    class SinkWriter : public zvStreamWriter
    {
    public:
        bool isOk() const override { return true; }
        // Reports every byte as taken, so the stream has no short write to deal with. The buffer
        // address goes through DoNotOptimize and the contents are not looked at.
        int write(const void* buf, int nbytes) override
        {
            benchmark::DoNotOptimize(buf);
            return nbytes;
        }
    };

    // Takes the body as a template parameter, so the lambda can be inlined and no indirect call is
    // added to each iteration. One stream serves the whole loop: most writes only fill its buffer,
    // and the cost of passing a full buffer on is spread over them.
    template <typename F> void encodeLoop(benchmark::State& state, F&& write)
    {
        zvBench::init();
        SinkWriter* sink = new SinkWriter();
        {
            // The inner scope ends the stream before the sink's reference is dropped, so anything
            // the stream still does with its writer on destruction finds the sink alive.
            zvDisplaySerializeOStream out(sink);
            for (auto _ : state)
                write(out);
        }
        sink->removeReference();
    }

    void BM_WriteTransform(benchmark::State& state)
    {
        const zvTransformf t = placement();
        encodeLoop(state, [&](zvDisplaySerializeOStream& out) { out.writeTransform(t); });
    }

    // Sends what a viewer needs to create a shape, in this order: the size of the geometry, the
    // 64-bit key, then the geometry itself.
    void BM_BoxAdd(benchmark::State& state)
    {
        // Called here although encodeLoop calls it again, because the box is made before
        // encodeLoop runs.
        zvBench::init();
        zvDisplayBox box(zvVector4f(1.0f, 2.0f, 3.0f));
        box.setTransform(placement());
        const zvUint64 id = 0x1234;
        encodeLoop(state,
                   [&](zvDisplaySerializeOStream& out)
                   {
                       // The size comes first in the message, so it has to be worked out before
                       // the geometry is written. It is computed again in each iteration and is
                       // part of the measured cost.
                       out.write32(zvDisplaySerializeOStream::computeDisplayGeometrySize(&box));
                       out.writeKey64(id);
                       out.writeDisplayGeometry(&box);
                   });
    }

    // Moving an existing shape takes only its key and the new transform, with no size and no
    // geometry, so set against BM_BoxAdd it shows what resending the shape would add.
    void BM_TransformUpdate(benchmark::State& state)
    {
        const zvTransformf t = placement();
        const zvUint64 id = 0x1234;
        encodeLoop(state,
                   [&](zvDisplaySerializeOStream& out)
                   {
                       out.writeKey64(id);
                       out.writeTransform(t);
                   });
    }

    // Implements the handler interface with methods that return success and do no work.
    // displayLine alone keeps a count, so a call that reaches the handler leaves a trace the
    // benchmark can read.
    class NullHandler : public zvDebugDisplayHandler
    {
    public:
        int m_lines = 0;
        zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, zvDisplayId, int, zvUlong,
                             zvGeometry::GeometryType) override
        {
            return ZV_SUCCESS;
        }
        zvResult addGeometryInstance(zvDisplayId, const zvTransformf&, zvDisplayId, int, zvUlong) override
        {
            return ZV_SUCCESS;
        }
        zvResult setGeometryPickable(bool, zvDisplayId, int) override { return ZV_SUCCESS; }
        zvResult setGeometryProperty(zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
        zvResult setGeometryColor(Color, zvDisplayId, int) override { return ZV_SUCCESS; }
        zvResult setGeometryTransparency(float, zvDisplayId, int) override { return ZV_SUCCESS; }
        zvResult updateGeometryMatrix(const zvMatrix4f&, zvDisplayId, int) override { return ZV_SUCCESS; }
        zvResult updateGeometry(const zvTransformf&, zvDisplayId, int) override { return ZV_SUCCESS; }
        zvResult skinGeometry(const zvDisplayId*, int, const zvMatrix4f*, int, const zvMatrix4f&, int) override
        {
            return ZV_SUCCESS;
        }
        zvResult removeGeometry(zvDisplayId, int, zvUlong) override { return ZV_SUCCESS; }
        zvResult updateCamera(const zvVector4f&, const zvVector4f&, const zvVector4f&, float, float, float,
                              const char*) override
        {
            return ZV_SUCCESS;
        }
        zvResult displayPoint(const zvVector4f&, Color, int, int) override { return ZV_SUCCESS; }
        zvResult displayLine(const zvVector4f&, const zvVector4f&, Color, int, int) override
        {
            // A plain increment is enough, as the lines are sent from a single loop and each
            // handler counts for itself.
            ++m_lines;
            return ZV_SUCCESS;
        }
        zvResult displayTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&, Color, int, int) override
        {
            return ZV_SUCCESS;
        }
        zvResult displayText(const char*, Color, int, int) override { return ZV_SUCCESS; }
        zvResult display3dText(const char*, const zvVector4f&, Color, int, int) override { return ZV_SUCCESS; }
        zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
        zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override { return ZV_SUCCESS; }
        zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override
        {
            return ZV_SUCCESS;
        }
        zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) override
        {
            return ZV_SUCCESS;
        }
        zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>&, Color, int, int) override
        {
            return ZV_SUCCESS;
        }
        zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>&, const zvTransformf&, Color, int,
                                              int) override
        {
            return ZV_SUCCESS;
        }
        zvResult sendDataBlock(const void*, int) override { return ZV_SUCCESS; }
        zvResult sendMarker() override { return ZV_SUCCESS; }
    };

    // Sends the same line through the display in each iteration, so the difference between the
    // runs with 0, 1 and 4 handlers is the cost of passing the call on.
    void BM_FanOutLine(benchmark::State& state)
    {
        zvBench::init();
        zvDebugDisplay* display = static_cast<zvDebugDisplay*>(zvDebugDisplay::create());
        // Four is the largest argument registered below; a larger one needs a larger array,
        // because the loop that follows indexes it up to range(0). Handlers beyond that number are
        // made but not added.
        NullHandler handlers[4];
        for (int i = 0; i < int(state.range(0)); ++i)
            display->addDebugDisplayHandler(&handlers[i]);
        const zvVector4f a(0.0f, 0.0f, 0.0f), b(1.0f, 2.0f, 3.0f);
        for (auto _ : state)
            display->displayLine(a, b, 0xFFFFFFFFu, 0, 0);
        // Reading a count after the loop keeps the handler's work observable. With argument 0 no
        // handler was added and the count is still 0.
        benchmark::DoNotOptimize(handlers[0].m_lines);
        // The handlers are locals and live until the function returns, so the display is released
        // while the pointers it was given are still good.
        display->removeReference();
    }
} // namespace

BENCHMARK(BM_WriteTransform);
BENCHMARK(BM_BoxAdd);
BENCHMARK(BM_TransformUpdate);
// The run with 0 gives the base cost of a call that nobody receives; 1 and 4 then show how the
// cost grows with the number of handlers.
BENCHMARK(BM_FanOutLine)->Arg(0)->Arg(1)->Arg(4);

ZV_BENCHMARK_MAIN();
