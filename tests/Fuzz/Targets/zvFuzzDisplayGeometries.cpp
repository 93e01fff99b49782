// Display geometries read from the input as a viewer stream carries them;
// each one that comes back has its triangles and its outline built.

#include "../zvFuzzTarget.h"

#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeIStream.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

namespace
{
    /// Segment and side counts come from the stream unchecked; building millions of them is
    /// the caller's choice, not a reader fault, so larger ones are only read.
    constexpr int MAX_BUILT_COUNT = 1024;

    // Decides from counts alone whether a geometry is cheap enough for run to build. The type tag
    // picks the cast, so each case may only read getters of the class behind that tag; types not
    // listed are built whatever their contents.
    bool buildable(const zvDisplayGeometry* g)
    {
        switch (g->getType())
        {
        case ZV_DISPLAY_SPHERE:
            // Depth has its own limit of 4 and is not measured against MAX_BUILT_COUNT.
            return static_cast<const zvDisplaySphere*>(g)->getDepth() <= 4;
        case ZV_DISPLAY_CONE:
            return static_cast<const zvDisplayCone*>(g)->getNumSegments() <= MAX_BUILT_COUNT;
        case ZV_DISPLAY_SEMICIRCLE:
            return static_cast<const zvDisplaySemiCircle*>(g)->getNumSegments() <= MAX_BUILT_COUNT;
        case ZV_DISPLAY_CAPSULE:
        // Cylinders are read through the capsule class, which holds only while a cylinder object
        // is also a zvDisplayCapsule.
        case ZV_DISPLAY_CYLINDER:
        {
            const zvDisplayCapsule* c = static_cast<const zvDisplayCapsule*>(g);
            // Widened before multiplying: 65536 sides by 65536 height segments would overflow a
            // 32-bit int, while the 64-bit product is simply over the limit.
            return zvInt64(c->getNumSides()) * c->getNumHeightSegments() <= MAX_BUILT_COUNT;
        }
        case ZV_DISPLAY_TAPERED_CAPSULE:
        {
            const zvDisplayTaperedCapsule* c = static_cast<const zvDisplayTaperedCapsule*>(g);
            return zvInt64(c->getNumSides()) * c->getNumHeightSegments() <= MAX_BUILT_COUNT;
        }
        default:
            return true;
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvMemoryStreamReader* reader = new zvMemoryStreamReader(data, int(size), zvMemoryStreamReader::MEMORY_COPY);
        zvDisplaySerializeIStream in(reader);
        // The stream must hold its own reference to the reader, because the loop below still reads
        // through it.
        reader->removeReference();
        for (int i = 0; i < 16 && in.isOk(); ++i)
        {
            // Reset each round, so a read that yields nothing shows as null and ends the loop.
            zvDisplayGeometry* g = ZV_NULL;
            in.readDisplayGeometry(g);
            if (g == ZV_NULL)
                break;
            if (buildable(g))
            {
                g->buildGeometry();
                zvArray<zvVector4f> lines;
                g->getWireframeGeometry(lines, zvArray<zvVector4f>::getAllocator());
                // The array was filled through an allocator passed by hand, so its storage is
                // given back by hand too.
                lines.clearAndDeallocate();
            }
            // The read leaves one reference with this loop; it is dropped whether or not the
            // geometry was built.
            g->removeReference();
        }
    }

    // Produces a single seed with six geometries back to back, so one input takes the loop in run
    // through several types.
    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvDisplaySphere sphere(zvVector4f(1, 2, 3, 1), 1);
        zvDisplayBox box(zvVector4f(1, 2, 3));
        zvDisplayCone cone(0.5f, 2.0f, 8, zvVector4f(0, 0, 1), zvVector4f(0, 0, 0));
        zvDisplayCapsule capsule(zvVector4f(0, 0, 0), zvVector4f(0, 0, 1), 0.5f, 6, 1);
        zvDisplayWireframe wire;
        wire.m_lines.pushBack(zvVector4f(0, 0, 0));
        wire.m_lines.pushBack(zvVector4f(1, 1, 1));
        zvGeometry* geom = new zvGeometry();
        geom->m_vertices.pushBack(zvVector4f(0, 0, 0));
        geom->m_vertices.pushBack(zvVector4f(1, 0, 0));
        geom->m_vertices.pushBack(zvVector4f(0, 1, 0));
        zvGeometry::Triangle t;
        t.set(0, 1, 2);
        geom->m_triangles.pushBack(t);
        zvDisplayConvex convex(geom);
        const zvDisplayGeometry* all[] = {&sphere, &box, &cone, &capsule, &wire, &convex};
        zvArray<char> bytes;
        {
            // The inner scope destroys the output stream before its bytes are copied into the
            // seed.
            zvDisplaySerializeOStream os(bytes);
            for (const zvDisplayGeometry* g : all)
                os.writeDisplayGeometry(g);
        }
        out.emplace_back(bytes.begin(), bytes.end());
        bytes.clearAndDeallocate();
    }
} // namespace

ZV_FUZZ_TARGET(displayGeometries, run, seeds);
