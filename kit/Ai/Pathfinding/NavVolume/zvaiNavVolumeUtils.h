#pragma once

// Helpers over navigation volumes: validation of the neighbour structure,
// the per-volume mediator, cell geometry, cell removal and region counting.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>

class zvaiNavVolumeInstance;
class zvaiAabbTreeNavVolumeMediator;
class zvPseudoRandomGenerator;

class zvaiNavVolumeUtils
{
public:
    /// Whether every cell's edge run lies within the edges, every internal edge names a cell of the
    /// volume and every internal neighbour lists the cell back exactly once ("Asymetric neighbors in
    /// nav volume"). A loader refuses a volume that fails.
    static bool validateNavVolume(const zvaiNavVolume& volume);
    static bool validateVolumeInstance(const zvaiNavVolumeInstance& instance);

    /// A new mediator built for the volume (the caller owns the reference); null when out of memory.
    static zvaiAabbTreeNavVolumeMediator* createAabbTreeMediator(zvaiNavVolume* volume);

    /// The point itself when inside the cell's local box (bounds included), else clamped to it; w kept.
    static void getClosestPointInCell(const zvaiNavVolume& volume, const zvVector4f& point, int cell,
                                      zvVector4f& pointOut);
    /// A point of the cell's world box drawn from the generator.
    static void getRandomPointInCell(const zvaiNavVolumeInstance& instance, int cell, zvPseudoRandomGenerator& random,
                                     zvVector4f& pointOut);
    /// The product of the cell box's extents, in all four lanes.
    static zvVector4f calcCellVolume(const zvaiNavVolume& volume, int cell);
    static zvVector4f calcCellVolume(const zvaiNavVolumeInstance& instance, int cell);

    /// Removes the listed cells and every edge into them; the later cells move down and every
    /// opposite cell is renumbered. Bounds, quantisation and streaming sets stay.
    static zvResult removeCells(zvaiNavVolume& volume, const zvArray<int>& cellsToRemove);

    /// Labels each cell with its connected region (regionsOut holds one entry per cell) and returns
    /// the number of regions, or -1 without working memory.
    static int computeRegionCount(const zvaiNavVolume& volume, zvArray<int>& regionsOut);
};
