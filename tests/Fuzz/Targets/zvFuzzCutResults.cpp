// Face-cut records made of any bytes, handed to applyCuts over two streamed
// sections whose seam faces are cut as a world keeps them: counts, flags,
// face keys and data blocks of any size and contents. Nothing may read
// outside a block, and afterwards the cutter's bookkeeping, both instances
// and the collection must be valid; restoring every face must be too.

#include "../zvFuzzTarget.h"

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvaiNavMeshCutterFixture.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMeshCutter Cutter;

    // The order of the reads is the input format that the first seed spells out by hand: key,
    // flag, three counts, 16-bit size, then the data. A changed order gives that seed another
    // meaning.
    zvaiFaceCutResults readRecord(zvFuzz::Input& in)
    {
        zvaiFaceCutResults res;
        const zvUint8 k = in.u8();
        // Mostly section 0 or 1 and a face from 0 to 5; k = 9 gives section 1, face 4, which is
        // past the four faces that run() looks at. From 230 on, the key is any 32-bit value.
        res.m_faceKey = k < 230 ? zvaiGetPackedKey(k & 1, (k >> 1) % 6) : in.u32();
        // The flag is drawn apart from the counts, so a record can say NO_CUTS and still carry
        // pieces and data.
        res.m_resultBits = zvUint8(in.u8() < 40 ? zvaiFaceCutResults::NO_CUTS : 0);
        // Mostly small counts, now and then any 16-bit value.
        const auto count = [&in](int limit)
        {
            // With limit 5, c = 249 gives 4, while c = 252 reads two more bytes, where 0xFFFF
            // becomes -1. Negative counts are therefore possible.
            const zvUint8 c = in.u8();
            return zvInt16(c < 250 ? c % limit : zvInt16(in.u16()));
        };
        res.m_numFaces = count(5);
        res.m_numEdges = count(24);
        res.m_numVertices = count(16);
        const int size = in.u16() % 1024;
        if (size > 0)
        {
            // Exactly the stated size, so that a read past it leaves the block.
            res.m_data = static_cast<zvUint8*>(zvMemoryRouter::getInstance().heap().allocateBlock(size));
            res.m_dataSize = size;
            std::size_t got = 0;
            const std::uint8_t* bytes = in.take(std::size_t(size), got);
            // Fewer than size bytes may be left in the input. Zeroing first gives the rest of the
            // block a defined value, so that a run can be repeated exactly.
            std::memset(res.m_data, 0, std::size_t(size));
            std::memcpy(res.m_data, bytes, got);
        }
        return res;
    }

    void expectValid(zvaiTest::TwoSectionWorld& world)
    {
        zvFuzz::require(world.m_cutter->isValid(), "the cutter's bookkeeping stays valid");
        for (int m = 0; m < 2; ++m)
        {
            zvFuzz::require(zvaiNavMeshUtils::validateInstance(*world.m_instances[m], false, false),
                            "the instances stay valid");
        }
        zvFuzz::require(zvaiStreamingCollection::validateCollection(*world.m_collection, false, false),
                        "the collection stays valid");
    }

    // keys[i] must belong to results[i], and both sections are always named. The results are used
    // up: the array is empty on return, which lets run() fill it again for the second batch.
    void apply(zvaiTest::TwoSectionWorld& world, zvArray<zvaiFaceCutResults>& results)
    {
        zvArray<zvUint32> keys;
        for (int i = 0; i < results.getSize(); ++i)
        {
            keys.pushBack(results[i].m_faceKey);
        }
        zvArray<zvInt32> sections;
        sections.pushBack(0);
        sections.pushBack(1);
        world.m_cutter->applyCuts(sections, results, keys);
        keys.clearAndDeallocate();
        sections.clearAndDeallocate();
        results.clearAndDeallocate();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        zvaiTest::TwoSectionWorld world;
        world.load(0, false);
        world.load(1, false);
        zvArray<zvaiFaceCutResults> results;
        for (int m = 0; m < 2; ++m)
        {
            for (int f = 0; f < 4; ++f)
            {
                // The streaming faces get a NO_CUTS record without data, applied before any record
                // from the input, so the later steps start from faces that have already been
                // through applyCuts().
                if (world.m_instances[m]->getFaceFlags(f) & zvaiNavMesh::FACE_STREAMING)
                {
                    zvaiFaceCutResults seam;
                    seam.m_faceKey = world.faceKey(m, f);
                    seam.m_resultBits = zvaiFaceCutResults::NO_CUTS;
                    results.pushBack(seam);
                }
            }
        }
        apply(world, results);

        const int numRecords = in.below(6);
        for (int r = 0; r < numRecords; ++r)
        {
            results.pushBack(readRecord(in));
        }
        // A record for a cut face is dropped; restore those first, as a cutting step does.
        zvArray<zvUint32> restore;
        for (int i = 0; i < results.getSize(); ++i)
        {
            const zvUint32 key = results[i].m_faceKey;
            const int section = int(zvaiGetRuntimeIdFromPacked(key));
            const int f = int(zvaiGetIndexFromPacked(key));
            // The range tests must come before the lookup, because the key may be any value and
            // would index outside m_meshInfos or m_magic. A byte is read only for keys that pass
            // them; from 200 on the face stays cut, so its record meets a cut face.
            if (key != ZVAI_INVALID_PACKED_KEY && section < 2 && f < 4 && in.u8() < 200 &&
                world.m_cutter->m_meshInfos[section].m_magic[f] != Cutter::FACE_NOT_CUT)
            {
                restore.pushBack(key);
            }
        }
        // Several records may name the same face, so duplicates are removed. Sorting also puts
        // keys of one section side by side, which the loop that collects the sections relies on.
        std::sort(restore.begin(), restore.end());
        restore.setSize(int(std::unique(restore.begin(), restore.end()) - restore.begin()));
        if (!restore.isEmpty())
        {
            Cutter::SavedConnectivity changed;
            zvArray<zvUint32> extra;
            // This comes before uncutFaces(), and what it leaves in changed is put into the
            // cutter's own table afterwards.
            world.m_cutter->prepareUncut(restore, restore, changed, extra);
            zvArray<zvInt32> sections;
            for (int i = 0; i < restore.getSize(); ++i)
            {
                const int s = int(zvaiGetRuntimeIdFromPacked(restore[i]));
                // Comparing with the last entry is enough in sorted order: faces 2 and 3 of
                // section 0 and face 0 of section 1 give the list 0, 1.
                if (sections.isEmpty() || sections.back() != s)
                {
                    sections.pushBack(s);
                }
            }
            world.m_cutter->uncutFaces(sections, restore, false);
            for (int i = 0; i < changed.m_storage.getCapacity(); ++i)
            {
                // The storage is walked slot by slot up to its capacity, and unused slots hold no
                // entry to insert.
                if (changed.m_storage.isSlotUsed(i))
                {
                    world.m_cutter->m_connectivityInfo.m_storage.insert(changed.m_storage.m_elem[i]);
                }
            }
            changed.m_storage.clearAndDeallocate();
            extra.clearAndDeallocate();
            sections.clearAndDeallocate();
        }
        restore.clearAndDeallocate();
        apply(world, results);
        expectValid(world);
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // One record of one quad piece over face 0 of the first section.
        zvFuzz::Bytes one = {1, 0, 0, 0, 1, 4, 4, 112, 0};
        // The head gives 1 face, 4 edges, 4 vertices and a size of 112, low byte first. These ten
        // words take 40 bytes, the next eight bytes make 48, and four corners of four floats add
        // 64, which is 112. Change one part and the size must follow.
        const zvInt32 words[] = {4, -1, 0, 1, 2, 3, 0, 1, 2, 3};
        const zvUint8* w = reinterpret_cast<const zvUint8*>(words);
        one.insert(one.end(), w, w + sizeof(words));
        one.insert(one.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
        const float corners[16] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0};
        const zvUint8* c = reinterpret_cast<const zvUint8*>(corners);
        one.insert(one.end(), c, c + sizeof(corners));
        out.push_back(one);
        // The multiplier is odd, so the 32 products differ and each seed starts from its own
        // number.
        for (int s = 0; s < 32; ++s)
        {
            out.push_back(zvFuzz::pseudoRandomBytes(0x85EBCA6Bu * zvUint32(s + 1), 400));
        }
    }
} // namespace

ZV_FUZZ_TARGET(cutResults, run, seeds);
