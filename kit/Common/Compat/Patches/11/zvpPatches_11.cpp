#include <Common/Compat/Patches/zvPatchSets.h>
#include <Common/Compat/Patches/zvPatchUtil.h>

using zvPatchUtil::check;

namespace
{
    /// The eight reals of a strength matrix split into its diagonal and
    /// off-diagonal halves. Stored files hold the matrix as eight reals or
    /// as a struct of its two halves (`diag`, `offDiag`).
    void splitStrengths(zvDataObject& obj, const char* fn)
    {
        static const char* const names[2][3] = {
            {"yieldStrength", "yieldStrengthDiag", "yieldStrengthOffDiag"},
            {"ultimateStrength", "ultimateStrengthDiag", "ultimateStrengthOffDiag"}};
        zvReal v[2][8];
        for (int k = 0; k < 2; k++)
        {
            const char* const* n = names[k];
            if (!check(obj, fn, {{n[1], zvPatchUtil::KIND_REALS, 4}, {n[2], zvPatchUtil::KIND_REALS, 4}}))
            {
                return;
            }
            const zvDataObject::Value old = obj[n[0]];
            const zvTypeManager::Type* t = old.isNull() ? ZV_NULL : old.getType();
            const zvReal* lo = ZV_NULL;
            const zvReal* hi = ZV_NULL;
            zvDataObject matrix;
            if (t && t->isTuple())
            {
                lo = old.asVec(8);
                hi = lo ? lo + 4 : ZV_NULL;
            }
            else if (t && t->isClass())
            {
                matrix = old.asObject();
                if (check(matrix, fn, {{"diag", zvPatchUtil::KIND_REALS, 4}, {"offDiag", zvPatchUtil::KIND_REALS, 4}}))
                {
                    lo = matrix["diag"].asVec4();
                    hi = matrix["offDiag"].asVec4();
                }
            }
            if (!lo || !hi)
            {
                zvPatchUtil::reportBadValue(fn, n[0], "holds no eight reals");
                return;
            }
            for (int j = 0; j < 4; j++)
            {
                v[k][j] = lo[j];
                v[k][4 + j] = hi[j];
            }
        }
        for (int k = 0; k < 2; k++)
        {
            obj[names[k][1]].setVec(v[k], 4);
            obj[names[k][2]].setVec(v[k] + 4, 4);
        }
    }
} // namespace

void zvpDeformableLinConstraintAtom_0_to_1(zvDataObject& obj)
{
    splitStrengths(obj, "zvpDeformableLinConstraintAtom_0_to_1");
}

void zvpDeformableAngConstraintAtom_0_to_1(zvDataObject& obj)
{
    splitStrengths(obj, "zvpDeformableAngConstraintAtom_0_to_1");
}

void zvpConvexVerticesShape_4_to_5(zvDataObject& obj)
{
    const char* fn = "zvpConvexVerticesShape_4_to_5";
    if (!check(obj, fn,
               {{"rotatedVertices_old", zvPatchUtil::KIND_ARRAY, 0}, {"rotatedVertices", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray src = obj["rotatedVertices_old"].asArray();
    const zvDataArray dst = obj["rotatedVertices"].asArray();
    if (!zvPatchUtil::checkElements(src, fn, "rotatedVertices_old", zvPatchUtil::KIND_OBJECT) ||
        !zvPatchUtil::checkElements(dst, fn, "rotatedVertices", zvPatchUtil::KIND_REAL))
    {
        return;
    }
    const int n = src.getSize();
    if (!zvPatchUtil::checkSize(12 * zvInt64(n), fn, "rotatedVertices", zvPatchUtil::MAX_INDEXED))
    {
        return;
    }
    // Every element is checked before the new array changes.
    for (int i = 0; i < n; i++)
    {
        const zvDataObject points = src[i].asObject();
        if (!check(points, fn, {{"vertices", zvPatchUtil::KIND_ARRAY, 0}}))
        {
            return;
        }
        const zvDataArray rows = points["vertices"].asArray();
        if (!zvPatchUtil::checkElements(rows, fn, "vertices", zvPatchUtil::KIND_REALS, 4))
        {
            return;
        }
        if (rows.getSize() < 3)
        {
            zvPatchUtil::reportBadValue(fn, "vertices", "holds fewer than three rows");
            return;
        }
    }
    dst.setSize(12 * n);
    for (int i = 0; i < n; i++)
    {
        const zvDataArray rows = src[i].asObject()["vertices"].asArray();
        for (int r = 0; r < 3; r++)
        {
            const zvReal* v = rows[r].asVec();
            for (int j = 0; v && j < 4; j++)
            {
                dst[12 * i + 4 * r + j].setReal(v[j]);
            }
        }
    }
}

void zvpConvexVerticesShape_5_to_6(zvDataObject& obj)
{
    const char* fn = "zvpConvexVerticesShape_5_to_6";
    if (!check(obj, fn,
               {{"rotatedVertices_old", zvPatchUtil::KIND_ARRAY, 0}, {"rotatedVertices", zvPatchUtil::KIND_ARRAY, 0}}))
    {
        return;
    }
    const zvDataArray src = obj["rotatedVertices_old"].asArray();
    const zvDataArray dst = obj["rotatedVertices"].asArray();
    if (!zvPatchUtil::checkElements(src, fn, "rotatedVertices_old", zvPatchUtil::KIND_REAL) ||
        !zvPatchUtil::checkElements(dst, fn, "rotatedVertices", zvPatchUtil::KIND_REALS, 12))
    {
        return;
    }
    const int n = src.getSize() / 12;
    dst.setSize(n);
    for (int i = 0; i < n; i++)
    {
        zvReal v[12];
        for (int j = 0; j < 12; j++)
        {
            v[j] = src[12 * i + j].asReal();
        }
        dst[i].setVec(v);
    }
}

#include <Common/Compat/Patches/11/zvpPatches_11.inl>

void registerPhysicsPatchesSet11(zvVersionPatchManager& man)
{
    zvAddPatchTable(man, zvpPatches_11Records::patches);
}
