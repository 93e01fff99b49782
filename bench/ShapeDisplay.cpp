// Shape conversion into one triangle geometry: an extended mesh of 10^5
// triangles (through its container), the same grid in a storage mesh (its
// fast path), a static compound of 10^4 box instances and a 512 x 512
// height field. No peer converts physics shapes through display objects:
// the figures stand alone.

#include <Support/BenchGridMesh.h>
#include <Support/BenchSupport.h>

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/StorageExtendedMesh/zvpStorageExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Internal/Collide/StaticCompound/zvpStaticCompoundShape.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    // Shared by the grid mesh and the height field. A sine times a cosine stays within -1 and 1,
    // and the bounds set in BM_HeightField() rely on that. The double literals make the arithmetic
    // run in double before the result is narrowed to zvReal.
    zvReal waves(zvReal x, zvReal z) { return zvReal(std::sin(0.1 * x) * std::cos(0.07 * z)); }

    /// The classes in the registries, as a program's start-up puts them: the storage mesh is
    /// recognised by its exact class.
    void registerClasses()
    {
        // The null test makes a repeated call do nothing, which matters because the benchmark
        // library may enter a benchmark function several times while it settles on an iteration
        // count.
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            // The registries are filled last, after the module registration and the base system
            // singletons are in place.
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    // Borrows the shape: the caller keeps its reference and drops it after this returns.
    void convert(benchmark::State& state, const zvpShape* shape)
    {
        int triangles = 0;
        for (auto _ : state)
        {
            zvGeometry* g = zvpShapeConverter::convertShapeToGeometry(shape);
            triangles = g->m_triangles.getSize();
            benchmark::DoNotOptimize(g);
            // Drops the geometry inside the loop so that results do not pile up over the
            // iterations; the release is therefore part of the measured time. The triangle count
            // is read before this, while the geometry is still held.
            g->removeReference();
        }
        state.counters["triangles"] = triangles;
        state.SetItemsProcessed(state.iterations() * triangles);
    }

    // 224 x 224 quads: 100352 triangles.
    const zvBench::GridMesh& grid()
    {
        // Built on the first call and kept until the program exits, so the raw pointers that
        // gridPart() hands out stay valid for each mesh made from them.
        static const zvBench::GridMesh mesh(224, 224, 1.0f, waves);
        return mesh;
    }

    // Describes the grid by pointer and copies nothing. Both strides are in bytes from one element
    // to the next: 12 for three floats and 12 for three 32-bit indices.
    zvpExtendedMeshShape::TrianglesSubpart gridPart()
    {
        zvpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = grid().numTriangles();
        part.m_vertexBase = grid().m_vertices.data();
        part.m_numVertices = grid().numVertices();
        part.m_vertexStriding = zvUint16(3 * sizeof(zvFloat32));
        part.m_indexBase = grid().m_indices.data();
        part.m_indexStriding = zvUint16(3 * sizeof(zvInt32));
        part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
        return part;
    }

    void BM_ExtendedMesh(benchmark::State& state)
    {
        zvpExtendedMeshShape* mesh = new zvpExtendedMeshShape(0.0f);
        mesh->addTrianglesSubpart(gridPart());
        convert(state, mesh);
        mesh->removeReference();
    }
    BENCHMARK(BM_ExtendedMesh)->Unit(benchmark::kMillisecond);

    void BM_StorageMesh(benchmark::State& state)
    {
        // Done before the mesh is built and outside the timed loop, so registration does not count
        // in the figure.
        registerClasses();
        zvpStorageExtendedMeshShape* mesh = new zvpStorageExtendedMeshShape(0.0f);
        mesh->addTrianglesSubpart(gridPart());
        convert(state, mesh);
        mesh->removeReference();
    }
    BENCHMARK(BM_StorageMesh)->Unit(benchmark::kMillisecond);

    void BM_StaticCompound(benchmark::State& state)
    {
        // One box is shared by the 10000 instances, which differ only in their transform.
        zvpBoxShape* box = new zvpBoxShape(zvVector4f(0.4f, 0.3f, 0.2f, 0.0f), 0.0f);
        zvpStaticCompoundShape* compound = new zvpStaticCompoundShape();
        for (int i = 0; i < 10000; ++i)
        {
            zvQsTransformf t;
            t.setIdentity();
            // Lays the instances out 100 by 100 at a spacing of 1: instance 250 lands at x = 50, z
            // = 2. With half extents of 0.4 and 0.2 along these axes, neighbours do not touch.
            t.m_translation.set(zvReal(i % 100), 0.0f, zvReal(i / 100));
            compound->addInstance(box, t);
        }
        // Comes after the last addInstance() and before the conversion reads the compound.
        compound->bake();
        convert(state, compound);
        compound->removeReference();
        box->removeReference();
    }
    BENCHMARK(BM_StaticCompound)->Unit(benchmark::kMillisecond);

    // Stores no samples: a height is computed by waves() when it is asked for, so the sine and
    // cosine are part of the conversion time.
    class WaveField : public zvpSampledHeightFieldShape
    {
    public:
        explicit WaveField(const zvpSampledHeightFieldBaseCinfo& ci) : zvpSampledHeightFieldShape(ci, HEIGHTFIELD_USER) {}
        zvReal getHeightAtImpl(int x, int z) const override { return waves(zvReal(x), zvReal(z)); }
        bool getTriangleFlipImpl() const override { return false; }
    };

    void BM_HeightField(benchmark::State& state)
    {
        zvpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = 512;
        ci.m_zRes = 512;
        ci.m_minHeight = -1.0f;
        ci.m_maxHeight = 1.0f;
        WaveField* field = new WaveField(ci);
        convert(state, field);
        field->removeReference();
    }
    BENCHMARK(BM_HeightField)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
