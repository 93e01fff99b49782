#pragma once

// Stored adaptive distance field: the sampled domain with its quantisation
// (origin, scale, value range), the cell tree's node words and the voxel
// samples. Records are laid out as they are in files.
//
// Layout (64-bit): accuracy 0, domain 16, origin 48, scale 64, range 80,
// nodes 88, voxels 104; 128 bytes.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

class zvcdAdf
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvcdAdf)

    zvcdAdf();
    /// Frees, when owned, voxels, then nodes.
    ~zvcdAdf();

    zvcdAdf(const zvcdAdf&) = delete;
    zvcdAdf& operator=(const zvcdAdf&) = delete;

    zvReal m_accuracy;
    zvAabb m_domain;
    zvVector4f m_origin;
    zvVector4f m_scale;
    zvReal m_range[2];
    zvArray<zvUint32> m_nodes;
    zvArray<zvUint16> m_voxels;
};

static_assert(sizeof(zvcdAdf) == 128, "arrays at 88 and 104 (64-bit)");
