#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

namespace
{
    /// Array of k-real tuples `from` into the array of reals `to`, element after element.
    void flattenVectors(zvDataObject& obj, const char* fn, const char* from, const char* to, int k)
    {
        if (!check(obj, fn, {{from, zvPatchUtil::KIND_ARRAY, 0}, {to, zvPatchUtil::KIND_ARRAY, 0}}))
        {
            return;
        }
        const zvDataArray src = obj[from].asArray();
        const zvDataArray dst = obj[to].asArray();
        if (!zvPatchUtil::checkElements(src, fn, from, zvPatchUtil::KIND_REALS, k) ||
            !zvPatchUtil::checkElements(dst, fn, to, zvPatchUtil::KIND_REAL))
        {
            return;
        }
        const int n = src.getSize();
        if (!zvPatchUtil::checkSize(zvInt64(n) * k, fn, to, zvPatchUtil::MAX_INDEXED))
        {
            return;
        }
        dst.setSize(n * k);
        for (int i = 0; i < n; i++)
        {
            const zvReal* v = src[i].asVec();
            for (int j = 0; v && j < k; j++)
            {
                dst[k * i + j].setReal(v[j]);
            }
        }
    }
} // namespace

void zvxVertexBufferVertexData_0_to_1(zvDataObject& obj)
{
    flattenVectors(obj, "zvxVertexBufferVertexData_0_to_1", "old_vectorData", "vectorData", 4);
}

void zvxVertexVectorDataChannel_1_to_2(zvDataObject& obj)
{
    flattenVectors(obj, "zvxVertexVectorDataChannel_1_to_2", "old_perVertexVectors", "perVertexVectors", 4);
}

void zvxAnimatedVector_1_to_2(zvDataObject& obj)
{
    flattenVectors(obj, "zvxAnimatedVector_1_to_2", "old_vectors", "vectors", 4);
}

void zvxAnimatedQuaternion_1_to_2(zvDataObject& obj)
{
    flattenVectors(obj, "zvxAnimatedQuaternion_1_to_2", "old_quaternions", "quaternions", 4);
}

void zvxAnimatedMatrix_1_to_2(zvDataObject& obj)
{
    flattenVectors(obj, "zvxAnimatedMatrix_1_to_2", "old_matrices", "matrices", 16);
}

void zvMotionState_2_to_3(zvDataObject& obj)
{
    const char* fn = "zvMotionState_2_to_3";
    if (!check(obj, fn,
               {{"sweptTransform_old", zvPatchUtil::KIND_STRUCT, 0}, {"sweptTransform", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    static const char* const parts[5] = {"centerOfMass0", "centerOfMass1", "rotation0", "rotation1",
                                         "centerOfMassLocal"};
    const zvDataObject old = obj["sweptTransform_old"].asObject();
    const zvDataArray rows = obj["sweptTransform"].asArray();
    if (!check(old, fn,
               {{parts[0], zvPatchUtil::KIND_REALS, 4},
                {parts[1], zvPatchUtil::KIND_REALS, 4},
                {parts[2], zvPatchUtil::KIND_REALS, 4},
                {parts[3], zvPatchUtil::KIND_REALS, 4},
                {parts[4], zvPatchUtil::KIND_REALS, 4}}) ||
        !zvPatchUtil::checkElements(rows, fn, "sweptTransform", zvPatchUtil::KIND_REALS, 4) || rows.getSize() < 5)
    {
        return;
    }
    for (int i = 0; i < 5; i++)
    {
        if (const zvReal* p = old[parts[i]].asVec4())
        {
            rows[i].setVec(p);
        }
    }
}

void zvSkinnedRefMeshShape_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvSkinnedRefMeshShape_0_to_1";
    if (!check(obj, fn,
               {{"localFromRootTransforms_old", zvPatchUtil::KIND_ARRAY, 0},
                {"localFromRootTransforms", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray src = obj["localFromRootTransforms_old"].asArray();
    const zvDataArray dst = obj["localFromRootTransforms"].asArray();
    if (!zvPatchUtil::checkElements(src, fn, "localFromRootTransforms_old", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(dst, fn, "localFromRootTransforms", zvPatchUtil::KIND_REALS, 4))
    {
        return;
    }
    const int n = src.getSize();
    if (!zvPatchUtil::checkSize(2 * zvInt64(n), fn, "localFromRootTransforms", zvPatchUtil::MAX_INDEXED))
    {
        return;
    }
    for (int i = 0; i < n; i++)
    {
        if (!check(src[i].asObject(), fn,
                   {{"rotation", zvPatchUtil::KIND_REALS, 4}, {"translation", zvPatchUtil::KIND_REALS, 4}}))
        {
            return;
        }
    }
    dst.setSize(2 * n);
    for (int i = 0; i < n; i++)
    {
        const zvDataObject t = src[i].asObject();
        dst[2 * i].setVec(t["rotation"].asVec4());
        dst[2 * i + 1].setVec(t["translation"].asVec4());
    }
}

void zvSkinnedMeshShapePart_0_to_1(zvDataObject& obj)
{
    if (check(obj, "zvSkinnedMeshShapePart_0_to_1",
              {{"boneIndex", zvPatchUtil::KIND_INT, 0}, {"boneSetId", zvPatchUtil::KIND_INT, 0}}))
    {
        obj["boneSetId"].setInt(zvInt32(obj["boneIndex"].asInt()));
    }
}

void zvSkinnedMeshShapeBoneSection_0_to_1(zvDataObject& obj)
{
    if (check(obj, "zvSkinnedMeshShapeBoneSection_0_to_1",
              {{"startBoneIndex", zvPatchUtil::KIND_INT, 0},
               {"numBones", zvPatchUtil::KIND_INT, 0},
               {"startBoneSetId", zvPatchUtil::KIND_INT, 0},
               {"numBoneSets", zvPatchUtil::KIND_INT, 0}}))
    {
        const zvInt64 start = obj["startBoneIndex"].asInt();
        const zvInt64 count = obj["numBones"].asInt();
        obj["startBoneSetId"].setInt(zvInt32(start));
        obj["numBoneSets"].setInt(zvInt32(count));
    }
}

void zvStorageSkinnedMeshShape_0_to_1(zvDataObject& obj)
{
    const char* fn = "zvStorageSkinnedMeshShape_0_to_1";
    if (!check(obj, fn,
               {{"boneSections", zvPatchUtil::KIND_ARRAY, 0},
                {"bonesBuffer", zvPatchUtil::KIND_ARRAY, 0},
                {"boneSets", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray sections = obj["boneSections"].asArray();
    const zvDataArray buffer = obj["bonesBuffer"].asArray();
    const zvDataArray sets = obj["boneSets"].asArray();
    if (!zvPatchUtil::checkElements(sections, fn, "boneSections", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(buffer, fn, "bonesBuffer", zvPatchUtil::KIND_INT) ||
        !zvPatchUtil::checkElements(sets, fn, "boneSets", zvPatchUtil::KIND_OBJECT))
    {
        return;
    }
    // The stored starts and counts size two arrays: sums are formed in 64
    // bits, negative sections are skipped and a total above the cap refused.
    zvInt64 m = 0;
    for (int i = sections.getSize() - 1; i >= 0; i--)
    {
        const zvDataObject s = sections[i].asObject();
        if (s.isNull())
        {
            continue;
        }
        const char* startName = s.hasMember("startBoneIndex") ? "startBoneIndex" : "startBoneSetId";
        const char* countName = s.hasMember("numBones") ? "numBones" : "numBoneSets";
        if (!check(s, fn, {{startName, zvPatchUtil::KIND_INT, 0}, {countName, zvPatchUtil::KIND_INT, 0}}))
        {
            return;
        }
        const zvInt64 start = s[startName].asInt();
        const zvInt64 count = s[countName].asInt();
        if (start < 0 || count < 0)
        {
            zvPatchUtil::reportBadValue(fn, "a bone section", "has a negative start or count and is skipped");
            continue;
        }
        if (start > zvPatchUtil::MAX_ELEMENTS || count > zvPatchUtil::MAX_ELEMENTS)
        {
            m = zvPatchUtil::MAX_ELEMENTS + 1;
            break;
        }
        m = start + count > m ? start + count : m;
    }
    if (!zvPatchUtil::checkSize(m, fn, "bonesBuffer", zvPatchUtil::MAX_ELEMENTS))
    {
        return;
    }
    const int n = int(m);
    buffer.setSize(n);
    sets.setSize(n);
    for (int i = 0; i < n; i++)
    {
        buffer[i].setInt(i);
        const zvDataObject set = sets[i].asObject();
        if (check(set, fn, {{"boneBufferOffset", zvPatchUtil::KIND_INT, 0}, {"numBones", zvPatchUtil::KIND_INT, 0}}))
        {
            set["boneBufferOffset"].setInt(i);
            set["numBones"].setInt(1);
            sets[i].setObject(set);
        }
    }
    obj["bonesBuffer"].setArray(buffer);
    obj["boneSets"].setArray(sets);
}

#include <Common/Compat/Patches/11/zvPatches_11.inl>

void registerCommonPatchesSet11(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_11Records::patches);
}
