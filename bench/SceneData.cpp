// Scene mesh to triangle soup: zvxMesh::addToGeometry over a strip grid of
// about 10^6 triangles in four sections sharing two materials. No peer
// library offers this conversion, so there is no side-by-side figure.

#include <Support/BenchSupport.h>

#include <Common/SceneData/Material/zvxMaterial.h>
#include <Common/SceneData/Mesh/zvxMesh.h>

#include <benchmark/benchmark.h>

namespace
{
    typedef zvxVertexDescription D;

    /// A grid section of side x side quads as one strip per row: 2 * side triangles per row.
    zvxMeshSection* gridSection(int side, zvxMaterial* material)
    {
        D format;
        format.m_decls.pushBack(D::ElementDecl());
        format.m_decls.back().m_type = D::ZVX_DT_FLOAT;
        format.m_decls.back().m_usage = D::ZVX_DU_POSITION;
        format.m_decls.back().m_numElements = 4;
        zvxMeshSection* s = new zvxMeshSection();
        s->m_vertexBuffer = new zvxVertexBuffer();
        const int n = (side + 1) * (side + 1);
        s->m_vertexBuffer->setVertexCountAndFormat(n, format);
        float* p = static_cast<float*>(s->m_vertexBuffer->getVertexDataPtr(s->m_vertexBuffer->m_desc.m_decls[0]));
        for (int i = 0; i < n; ++i)
        {
            p[4 * i] = float(i % (side + 1));
            p[4 * i + 1] = float(i / (side + 1));
            p[4 * i + 2] = p[4 * i + 3] = 0.0f;
        }
        for (int row = 0; row < side; ++row)
        {
            zvxIndexBuffer* ib = new zvxIndexBuffer();
            ib->m_indexType = zvxIndexBuffer::INDEX_TYPE_TRI_STRIP;
            for (int c = 0; c <= side; ++c)
            {
                ib->m_indices32.pushBack(zvUint32(row * (side + 1) + c));
                ib->m_indices32.pushBack(zvUint32((row + 1) * (side + 1) + c));
            }
            s->m_indexBuffers.pushBack(ib);
        }
        zvxSetReference(s->m_material, material);
        return s;
    }

    void BM_MeshAddToGeometry(benchmark::State& state)
    {
        const int side = int(state.range(0));
        zvxMaterial* materials[2] = {new zvxMaterial(), new zvxMaterial()};
        zvxMesh* mesh = new zvxMesh();
        for (int i = 0; i < 4; ++i)
            mesh->m_sections.pushBack(gridSection(side, materials[i & 1]));
        zvInt64 triangles = 0;
        for (auto _ : state)
        {
            zvGeometry g;
            zvArray<zvxMaterial*> used;
            mesh->addToGeometry(g, &used);
            triangles = g.m_triangles.getSize();
            benchmark::DoNotOptimize(g.m_triangles.begin());
        }
        state.counters["triangles"] = double(triangles);
        state.SetItemsProcessed(state.iterations() * triangles);
        mesh->removeReference();
        materials[0]->removeReference();
        materials[1]->removeReference();
    }
    // 4 sections of 2 * 354^2 triangles: 1 002 528.
    BENCHMARK(BM_MeshAddToGeometry)->Arg(354)->Unit(benchmark::kMillisecond);
} // namespace

ZV_BENCHMARK_MAIN();
