/*
 * Upgrades two physics shape classes and registers the set's record table from the included .inl.
 * One conversion packs three integers into a single flag word; the other splits a 4x4 matrix into
 * translation, quaternion and a closing row of ones. Both check their members first and write to
 * the object at the end.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

using zvPatchUtil::check;

void zvpExtendedMeshShapeSubpart_2_to_3(zvDataObject& obj)
{
    if (!check(obj, "zvpExtendedMeshShapeSubpart_2_to_3",
               {{"type", zvPatchUtil::KIND_INT, 0},
                {"materialIndexStridingType", zvPatchUtil::KIND_INT, 0},
                {"numMaterials", zvPatchUtil::KIND_INT, 0},
                {"typeAndFlags", zvPatchUtil::KIND_INT, 0},
                {"shapeInfo", zvPatchUtil::KIND_INT, 0}}))
    {
        return;
    }
    const zvUint32 t = zvUint32(obj["type"].asInt());
    const zvUint32 s = zvUint32(obj["materialIndexStridingType"].asInt());
    const zvUint32 n = zvUint32(obj["numMaterials"].asInt());
    // Bit 0 holds the type, bits 1 and 2 the striding type, and the 13 bits above them the
    // material count. Type 1, striding 2 and 5 materials give 40 + 4 + 1 = 45.
    obj["typeAndFlags"].setInt(zvInt32(((n << 3) | ((s & 3) << 1) | (t & 1)) & 0xFFFF));
    obj["shapeInfo"].setInt(0);
}

void zvpConvexTransformShape_0_to_1(zvDataObject& obj)
{
    if (!check(obj, "zvpConvexTransformShape_0_to_1",
               {{"transform", zvPatchUtil::KIND_REALS, 16}, {"newTransform", zvPatchUtil::KIND_REALS, 12}}))
    {
        return;
    }
    const zvReal* stored = obj["transform"].asVec16();
    zvReal t[16] = {};
    for (int i = 0; stored && i < 16; i++)
    {
        t[i] = stored[i];
    }
    // Four columns of four: m(r, c) is row r of column c.
    auto m = [&t](int r, int c) { return t[c * 4 + r]; };
    zvReal q[4]; // x, y, z, w
    const zvReal trace = m(0, 0) + m(1, 1) + m(2, 2);
    // With a positive trace s is above 1, so the division is well conditioned. The identity has
    // trace 3, which gives s = 2 and w = 1, with x, y and z at 0.
    if (trace > 0.0f)
    {
        const zvReal s = std::sqrt(trace + 1.0f);
        const zvReal f = 0.5f / s;
        q[3] = s * 0.5f;
        q[0] = (m(2, 1) - m(1, 2)) * f;
        q[1] = (m(0, 2) - m(2, 0)) * f;
        q[2] = (m(1, 0) - m(0, 1)) * f;
    }
    else
    {
        // Otherwise the largest diagonal element picks the component to take the root for, which
        // keeps s away from zero for a rotation. A half turn about x has the diagonal 1, -1, -1: i
        // is 0, s is 2, x becomes 1 and w 0.
        int i = m(1, 1) > m(0, 0) ? 1 : 0;
        if (m(2, 2) > m(i, i))
        {
            i = 2;
        }
        // j and k follow i in cyclic order, which keeps the signs of the differences right: i = 2
        // gives j = 0 and k = 1.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const zvReal s = std::sqrt(m(i, i) - (m(j, j) + m(k, k)) + 1.0f);
        const zvReal f = 0.5f / s;
        q[i] = s * 0.5f;
        q[3] = (m(k, j) - m(j, k)) * f;
        q[j] = (m(i, j) + m(j, i)) * f;
        q[k] = (m(k, i) + m(i, k)) * f;
    }
    const zvReal len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    zvReal inv = 1.0f / std::sqrt(len2);
    // One Newton step sharpens the reciprocal square root before it scales the quaternion.
    inv = inv * (1.5f - 0.5f * len2 * inv * inv);
    for (zvReal& c : q)
    {
        c *= inv;
    }
    const zvReal n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const bool nan = std::isnan(q[0]) || std::isnan(q[1]) || std::isnan(q[2]) || std::isnan(q[3]);
    // The comparison is negated so that an unordered result also counts as bad.
    if (nan || !(std::fabs(n2 - 1.0f) < 0.001f))
    {
        // Reported, then used as it is: the stored matrix was no rotation.
        ZV_ASSERT(0x70DC41CC, false, "zvRotationf used for zvQuaternionf construction is invalid.");
    }
    // Lanes 0 to 3 take the matrix's fourth column, 4 to 7 the quaternion, and 8 to 11 are ones.
    const zvReal out[12] = {t[12], t[13], t[14], t[15], q[0], q[1], q[2], q[3], 1.0f, 1.0f, 1.0f, 1.0f};
    obj["newTransform"].setVec(out, 12);
}

#include <Common/Compat/Patches/7/zvpPatches_7.inl>

void registerPhysicsPatchesSet07(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_7Records::patches);
}
