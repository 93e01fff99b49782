#pragma once

// One Detour tile and a query over it, as the navigation benchmarks build
// their peer: the caller fills the creation parameters, the tile owns its
// data. Include only where ZV_BENCH_HAVE_DETOUR is set.

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

namespace zvBench
{
    struct DetourTile
    {
        /// m_ok is false when Detour refuses the parameters.
        DetourTile(dtNavMeshCreateParams params, int maxQueryNodes)
        {
            params.walkableHeight = params.walkableHeight > 0.0f ? params.walkableHeight : 2.0f;
            params.buildBvTree = true;
            unsigned char* data = nullptr;
            int size = 0;
            m_mesh = dtAllocNavMesh();
            m_query = dtAllocNavMeshQuery();
            m_ok = dtCreateNavMeshData(&params, &data, &size) &&
                   dtStatusSucceed(m_mesh->init(data, size, DT_TILE_FREE_DATA)) &&
                   dtStatusSucceed(m_query->init(m_mesh, maxQueryNodes));
            m_base = m_ok ? m_mesh->getPolyRefBase(m_mesh->getTileAt(0, 0, 0)) : 0;
        }
        ~DetourTile()
        {
            dtFreeNavMeshQuery(m_query);
            dtFreeNavMesh(m_mesh);
        }
        DetourTile(const DetourTile&) = delete;
        DetourTile& operator=(const DetourTile&) = delete;

        dtNavMesh* m_mesh;
        dtNavMeshQuery* m_query;
        dtQueryFilter m_filter;
        dtPolyRef m_base;
        bool m_ok;
    };
} // namespace zvBench
