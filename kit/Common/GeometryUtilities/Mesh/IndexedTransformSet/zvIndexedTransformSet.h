#pragma once

// Maps a section's blend indices to the transforms they refer to.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvMeshBoneIndexMapping
{
    zvMeshBoneIndexMapping() {}
    zvMeshBoneIndexMapping(const zvMeshBoneIndexMapping& other) : m_mapping(other.m_mapping) {}
    zvMeshBoneIndexMapping& operator=(const zvMeshBoneIndexMapping& other)
    {
        m_mapping = other.m_mapping;
        return *this;
    }
    explicit zvMeshBoneIndexMapping(zvFinishFlag) {}

    /// Entry i: the index of the transform that blend index i refers to.
    zvArray<zvInt16> m_mapping;
};
