// Nav volumes as outside bytes give them: any cells (corners, runs), opposite
// cells, external flags and quantisation, with an instance that gains and
// loses owned edges. Validation either refuses the volume, or a volume path
// search and a straight-line walk between byte-chosen cells must stay inside
// the loaded cells, and every listed cell must be one of them.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeUtils.h>
#include <Ai/Pathfinding/NavVolume/zvaiAabbTreeNavVolumeMediator.h>
#include <Ai/Pathfinding/Utilities/LineOfSight/zvaiVolumeLineOfSightUtil.h>
#include <Ai/Pathfinding/Utilities/zvaiVolumePathfindingUtil.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <vector>

namespace
{
    /// Cells with neighbour pairs listed both ways (so that validation can pass), then, now and then,
    /// a spoilt run, opposite cell or flag.
    zvaiNavVolume* readVolume(zvFuzz::Input& in)
    {
        // Neighbour lists are collected first and written out afterwards, cell by cell, because a
        // cell describes its edges as one run with a start index and a count. The caller owns the
        // returned reference and has to release it.
        zvaiNavVolume* v = new zvaiNavVolume();
        const int n = 1 + in.below(32);
        std::vector<std::vector<int>> neighbours(static_cast<size_t>(n));
        for (int p = in.below(3 * n); p > 0; --p)
        {
            const int i = in.below(n);
            const int j = in.below(n);
            std::vector<int>& ni = neighbours[size_t(i)];
            // Starting from i == j rules out a cell linked to itself. Searching i's list alone is
            // enough to catch a repeated pair, since every pair is entered in both lists.
            bool known = i == j;
            for (int k : ni)
            {
                known = known || k == j;
            }
            if (!known)
            {
                ni.push_back(j);
                neighbours[size_t(j)].push_back(i);
            }
        }
        for (int i = 0; i < n; ++i)
        {
            zvaiNavVolume::Cell cell;
            for (int a = 0; a < 3; ++a)
            {
                const zvUint8 lo = in.u8();
                // Below 250 the minimum is 0 to 15 and the maximum one to three more, so the cell
                // has a positive size. Otherwise both are raw 16-bit values and the maximum may be
                // under the minimum. Boxes ignore the neighbour lists, so linked cells can lie
                // apart.
                cell.m_min[a] = lo < 250 ? zvUint16(lo % 16) : in.u16();
                cell.m_max[a] = lo < 250 ? zvUint16(cell.m_min[a] + 1 + in.below(3)) : in.u16();
            }
            // The current edge count is where this cell's run begins, so it must be read before
            // the loop below adds edges. A cell without neighbours gets an empty run.
            cell.m_startEdgeIndex = v->m_edges.getSize();
            cell.m_numEdges = zvInt16(neighbours[size_t(i)].size());
            cell.m_data = 0;
            for (int j : neighbours[size_t(i)])
            {
                zvaiNavVolume::Edge edge = {0, zvUint32(j)};
                v->m_edges.pushBack(edge);
            }
            v->m_cells.pushBack(cell);
        }
        // About one input in ten gets one to three spoils, which leaves most volumes consistent.
        for (int spoil = in.u8() >= 230 ? 1 + in.below(3) : 0; spoil > 0; --spoil)
        {
            const zvUint8 k = in.u8();
            zvaiNavVolume::Cell& cell = v->m_cells[in.below(n)];
            if (k < 64)
            {
                cell.m_startEdgeIndex = int(in.u32());
            }
            else if (k < 128)
            {
                cell.m_numEdges = zvInt16(in.u16());
            }
            else if (!v->m_edges.isEmpty())
            {
                // Reached with k from 128 up, and only when there are edges to pick from. The
                // matching edge in the other cell is left alone, so a changed opposite makes the
                // link one-sided.
                zvaiNavVolume::Edge& edge = v->m_edges[in.below(v->m_edges.getSize())];
                if (k < 192)
                {
                    edge.m_oppositeCell = in.u32();
                }
                else
                {
                    edge.m_flags = in.u8();
                }
            }
        }
        zvAabb aabb;
        aabb.m_min.setZero();
        aabb.m_max = zvVector4f(16.0f, 16.0f, 16.0f);
        v->setAabb(aabb, false);
        if (in.u8() >= 250)
        {
            // Raw floats can be zero, negative, infinite or NaN. The usual branch varies x alone,
            // from 0.5 to 3.5.
            v->m_quantizationScale = zvVector4f(in.f32(), in.f32(), in.f32(), 0.0f);
        }
        else
        {
            v->m_quantizationScale = zvVector4f(0.5f + zvReal(in.below(4)), 1.0f, 1.0f, 0.0f);
        }
        return v;
    }

    void requireKnownCells(const zvArray<zvaiPackedKey>& cells, int numCells, const char* what)
    {
        for (zvaiPackedKey key : cells)
        {
            // The section bits must be zero and the low 22 bits a cell index. With 6 cells, key 5
            // passes, while key 6 and key (1 << 22) | 5 fail.
            zvFuzz::require((key >> 22) == 0 && int(key & 0x3FFFFF) < numCells, what);
        }
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiNavVolume* volume = readVolume(in);
        zvaiNavVolumeInstance* instance = new zvaiNavVolumeInstance();
        instance->init(volume, 1);
        const int n = volume->getNumCells();
        const int numOps = in.below(8);
        for (int i = 0; i < numOps; ++i)
        {
            // The range includes n, one past the last cell, so the instance is also asked about a
            // cell that does not exist. That is why the returned edge is tested for null below.
            const int cell = in.below(n + 1);
            const zvUint8 k = in.u8();
            if (k < 160)
            {
                if (zvaiNavVolume::Edge* e = instance->addOwnedEdgeToCell(cell))
                {
                    // A local neighbour, or one in section 1, which holds no volume.
                    e->m_oppositeCell = k < 140 ? zvUint32(in.below(n)) : (1u << 22) | in.u8();
                    // Values under 140 make a plain local edge; 140 to 159 set the external flag
                    // to match the section put in the key.
                    e->m_flags = k < 140 ? 0 : zvUint8(zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE);
                }
            }
            else
            {
                const zvaiNavVolumeInstance::CellInstance run = instance->getOwnedEdgeRun(cell);
                // An empty run has no edge to remove. Otherwise the pick stays in the run: start
                // 12 with count 3 gives 12, 13 or 14.
                if (run.m_numEdges > 0)
                {
                    instance->removeOwnedEdge(cell, run.m_startEdgeIndex + in.below(run.m_numEdges));
                }
            }
        }
        // Checked after the edge changes, so the verdict covers owned edges as well as the volume.
        // A refusal skips the searches and goes straight to the releases.
        if (zvaiNavVolumeUtils::validateVolumeInstance(*instance))
        {
            zvaiAabbTreeNavVolumeMediator* mediator = zvaiNavVolumeUtils::createAabbTreeMediator(volume);
            zvaiStreamingCollection* collection = new zvaiStreamingCollection();
            collection->addVolume(instance, mediator);
            // Both are real cells, as a volume has at least one, and they may be the same cell.
            const int a = in.below(n);
            const int b = in.below(n);
            // Seeding from the input makes the same bytes give the same points again.
            zvPseudoRandomGenerator random(in.u32());
            zvaiVolumePathfindingUtil::FindPathInput* input = new zvaiVolumePathfindingUtil::FindPathInput(1);
            input->m_searchParameters.m_up = zvVector4f(0.0f, 0.0f, 1.0f);
            input->m_searchParameters.m_lineOfSightFlags = in.u8() & 5;
            // Between 0 and 199, so a search may run out before it reaches the goal. The check on
            // the path below asks for points only when the search succeeded.
            input->m_maxNumberOfIterations = in.below(200);
            zvaiNavVolumeUtils::getRandomPointInCell(*instance, a, random, input->m_startPoint);
            zvaiNavVolumeUtils::getRandomPointInCell(*instance, b, random, input->m_goalPoints[0]);
            // A bare cell index is a full key in section 0. It names the cell its point was drawn
            // from, so point and key agree.
            input->m_startCellKey = zvaiPackedKey(a);
            input->m_goalCellKeys[0] = zvaiPackedKey(b);
            zvaiVolumePathfindingUtil::FindPathOutput* output = new zvaiVolumePathfindingUtil::FindPathOutput();
            zvaiVolumePathfindingUtil::findPath(*collection, *input, *output);
            requireKnownCells(output->m_visitedCells, n, "the path lists cells of the volume");
            zvFuzz::require(output->m_outputParameters.m_status != zvaiAstarOutputParameters::SEARCH_SUCCEEDED ||
                                !output->m_pathOut.isEmpty(),
                            "a found path has points");

            zvaiVolumeLineOfSightUtil::LineOfSightInput sight;
            // The line uses the same ends as the path search, so both are tried on one pair of
            // points.
            sight.m_startPoint = input->m_startPoint;
            sight.m_endPoint = input->m_goalPoints[0];
            sight.m_startCellKey = zvaiPackedKey(a);
            sight.m_endCellKey = zvaiPackedKey(b);
            sight.m_maxNumberOfIterations = in.below(64);
            zvArray<zvaiPackedKey> cells;
            int steps = 0;
            const bool clear = zvaiVolumeLineOfSightUtil::checkLineOfSight(collection->m_instances, sight, &cells,
                                                                           false, &steps, ZV_NULL);
            requireKnownCells(cells, n, "the line lists cells of the volume");
            // A clear line lists the start cell and then one cell per step, so 3 steps mean 4
            // cells. A blocked line is not held to a count.
            zvFuzz::require(!clear || cells.getSize() == steps + 1, "a clear line lists each step's cell");
            zvFuzz::require(steps <= sight.m_maxNumberOfIterations, "the line keeps to its iterations");

            output->removeReference();
            input->removeReference();
            // The instance leaves the collection before either is released.
            collection->removeVolume(instance);
            collection->removeReference();
            // The mediator may be null, so its release is guarded.
            if (mediator)
            {
                mediator->removeReference();
            }
        }
        instance->removeReference();
        volume->removeReference();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int s = 0; s < 48; ++s)
        {
            zvFuzz::Bytes b;
            zvUint32 state = 0x85EBCA6Bu * zvUint32(s + 1);
            for (int i = 0; i < 500; ++i)
            {
                // A linear congruential generator modulo 2^32 has weak low bits, so the top byte
                // is used. Two seeds in three reduce it modulo 200, which keeps single-byte reads
                // below the thresholds of 230 and 250: no spoils, raw corners or raw scales. The
                // others, such as s = 0 and s = 3, use the full byte range.
                state = state * 1664525u + 1013904223u;
                // Mostly small bytes: valid runs and local neighbours, so that validation often passes.
                b.push_back(zvUint8((state >> 24) % (s % 3 ? 200 : 256)));
            }
            out.push_back(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(navVolume, run, seeds);
