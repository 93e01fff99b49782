/*
 * Rewrites the transforms of two physics mesh shapes and registers the table from the .inl. Both
 * patches use the same layout of twelve reals: translation in 0 to 3, rotation in 4 to 7, scale in
 * 8 to 11. One builds it from 4x4 matrices, the other replaces only its scale part. Both finish
 * their checks before they write.
 */
#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>

using zvPatchUtil::check;

void zvpCompressedMeshShape_8_to_9(zvDataObject& obj)
{
    const char* fn = "zvpCompressedMeshShape_8_to_9";
    // An object without the old member has nothing to convert and leaves quietly; a null object
    // goes on to check instead.
    if (!obj.isNull() && !obj.hasMember("transforms"))
    {
        return;
    }
    if (!check(obj, fn, {{"transforms", zvPatchUtil::KIND_ARRAY, 0}, {"newtransforms", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray matrices = obj["transforms"].asArray();
    const zvDataArray transforms = obj["newtransforms"].asArray();
    if (matrices.isNull() || matrices.getSize() == 0)
    {
        return;
    }
    if (!zvPatchUtil::checkElements(matrices, fn, "transforms", zvPatchUtil::KIND_REALS, 16) ||
        !zvPatchUtil::checkElements(transforms, fn, "newtransforms", zvPatchUtil::KIND_REALS, 12))
    {
        return;
    }
    const int n = matrices.getSize();
    // The target is sized to match first, so that matrix i and transform i share an index in the
    // loop.
    transforms.setSize(n);
    for (int i = 0; i < n; i++)
    {
        zvQsTransformf t;
        // A matrix with skew still gets the decomposition's best answer.
        (void)t.setFromMatrix4(matrices[i].asVec());
        zvReal out[12];
        t.getTranslation().store<4>(out);
        t.getRotation().m_vec.store<4>(out + 4);
        t.getScale().store<4>(out + 8);
        transforms[i].setVec(out);
    }
}

void zvpExtendedMeshShape_2_to_3(zvDataObject& obj)
{
    const char* fn = "zvpExtendedMeshShape_2_to_3";
    if (!check(obj, fn, {{"scaling", zvPatchUtil::KIND_REALS, 4}, {"trianglesSubparts", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray subparts = obj["trianglesSubparts"].asArray();
    if (!zvPatchUtil::checkElements(subparts, fn, "trianglesSubparts", zvPatchUtil::KIND_OBJECT))
    {
        return;
    }
    const int n = subparts.getSize();
    // This loop only checks. Writing waits for the second loop, so a bad last subpart cannot leave
    // earlier ones rescaled.
    for (int i = 0; i < n; i++)
    {
        const zvDataObject e = subparts[i].asObject();
        if (!check(e, fn, {{"transform", zvPatchUtil::KIND_REALS, 12}}))
        {
            return;
        }
    }
    zvReal scale[4];
    const zvReal* s = obj["scaling"].asVec(4);
    for (int j = 0; j < 4; j++)
    {
        // A null vector counts as zero scale, not as one.
        scale[j] = s ? s[j] : 0.0f;
    }
    // The shape-wide scale becomes the scale part of every subpart's transform.
    for (int i = 0; i < n; i++)
    {
        const zvDataObject e = subparts[i].asObject();
        zvReal transform[12] = {};
        const zvReal* old = e["transform"].asVec(12);
        // Only the first eight reals, translation and rotation, are carried over; without an old
        // transform they stay zero from the initializer.
        for (int j = 0; old && j < 8; j++)
        {
            transform[j] = old[j];
        }
        for (int j = 0; j < 4; j++)
        {
            transform[8 + j] = scale[j];
        }
        e["transform"].setVec(transform, 12);
    }
}

#include <Common/Compat/Patches/4/zvpPatches_4.inl>

void registerPhysicsPatchesSet04(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_4Records::patches);
}
