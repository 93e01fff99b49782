/*
 * Turns the float arrays of a vertex buffer into integer arrays that hold the same bits, and adds
 * the set 14 common table to the manager.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <cstring>

using zvPatchUtil::check;

void zvxVertexBufferVertexData_1_to_2(zvDataObject& obj)
{
    const char* fn = "zvxVertexBufferVertexData_1_to_2";
    static const char* const pairs[2][2] = {{"floatDataOld", "floatData"}, {"vectorDataOld", "vectorData"}};
    // The pairs are handled in turn, so a failure in the vector pair leaves the float pair already
    // converted.
    for (const auto& p : pairs)
    {
        if (!check(obj, fn, {{p[0], zvPatchUtil::KIND_ARRAY, 0}, {p[1], zvPatchUtil::KIND_ARRAY, 0}}))
        {
            return;
        }
        const zvDataArray from = obj[p[0]].asArray();
        const zvDataArray to = obj[p[1]].asArray();
        if (!zvPatchUtil::checkElements(from, fn, p[0], zvPatchUtil::KIND_REAL) ||
            !zvPatchUtil::checkElements(to, fn, p[1], zvPatchUtil::KIND_INT))
        {
            return;
        }
        const int n = from.getSize();
        to.setSize(n);
        for (int i = n - 1; i >= 0; i--)
        {
            // The words keep the floats' bits, not their values.
            const zvReal f = from[i].asReal();
            zvInt32 bits;
            // A value cast would turn 1.0f into 1; copying the bytes gives 0x3F800000, stored as
            // 1065353216.
            std::memcpy(&bits, &f, sizeof(bits));
            to[i].setInt(bits);
        }
    }
}

#include <Common/Compat/Patches/14/zvPatches_14.inl>

void registerCommonPatchesSet14(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvPatches_14Records::patches);
}
