/*
 * Folds a built mesh tree into one 32-bit figure by feeding its fields, in a fixed order, through
 * a few lambdas that all end in bytes() and share h. Tree-wide values come first, then the
 * sections, the shared arrays and the data runs. Moving, adding or leaving out a field changes the
 * figure for every mesh.
 */
#pragma once

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape.h>

#include <cstddef>

namespace zvBench
{
    /// FNV-1a over every stored field of the built tree, field by field so padding never counts: equal
    /// figures mean the same stored mesh.
    inline zvUint32 compressedMeshHash(const zvpBvCompressedMeshShapeTree& tree)
    {
        zvUint32 h = 2166136261u;
        auto bytes = [&h](const void* p, size_t n)
        {
            const unsigned char* b = static_cast<const unsigned char*>(p);
            // The xor comes before the multiplication, which is what makes this the 1a form. Bytes
            // are taken in memory order, so figures compare only between machines of the same byte
            // order.
            for (size_t i = 0; i < n; ++i)
                h = (h ^ b[i]) * 16777619u;
        };
        auto value = [&bytes](const auto& v) { bytes(&v, sizeof(v)); };
        auto box = [&bytes](const zvAabb& b)
        {
            // Copies just x, y and z of each corner, so nothing else stored in the box reaches the
            // hash.
            float f[6] = {b.m_min.getComponent<0>(), b.m_min.getComponent<1>(), b.m_min.getComponent<2>(),
                          b.m_max.getComponent<0>(), b.m_max.getComponent<1>(), b.m_max.getComponent<2>()};
            bytes(f, sizeof(f));
        };
        auto array = [&bytes](const auto& a)
        {
            // An empty array adds nothing, not even its length, and begin() is not read.
            if (a.getSize() > 0)
                bytes(a.begin(), sizeof(*a.begin()) * size_t(a.getSize()));
        };
        value(tree.m_numPrimitiveKeys);
        value(tree.m_bitsPerKey);
        value(tree.m_maxKeyValue);
        box(tree.m_domain);
        array(tree.m_nodes);
        for (const zvpBvCompressedMeshShapeTree::Section& s : tree.m_sections)
        {
            box(s.m_domain);
            array(s.m_nodes);
            bytes(s.m_codecParms, sizeof(s.m_codecParms));
            value(s.m_firstPackedVertex);
            value(s.m_sharedVertices.m_data);
            value(s.m_primitives.m_data);
            value(s.m_dataRuns.m_data);
            value(s.m_numPackedVertices);
            value(s.m_numSharedIndices);
            value(s.m_leafIndex);
            value(s.m_page);
            value(s.m_flags);
            value(s.m_layerData);
        }
        array(tree.m_primitives);
        array(tree.m_sharedVerticesIndex);
        array(tree.m_packedVertices);
        array(tree.m_sharedVertices);
        for (const zvpBvCompressedMeshShapeTreeDataRun& r : tree.m_primitiveDataRuns)
        {
            value(r.m_value);
            value(r.m_index);
            value(r.m_count);
        }
        return h;
    }
} // namespace zvBench
