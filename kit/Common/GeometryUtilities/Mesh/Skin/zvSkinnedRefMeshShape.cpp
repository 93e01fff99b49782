/*
 * Pairs a skinned mesh shape with a bone list and a flat array of vectors, two for each bone, so
 * bone b reads entries 2b and 2b + 1. The constructors fill both arrays in step, finishLoaded
 * restores that match for loaded data, and getLocalFromRootTransform relies on it. createCombined
 * reads its inputs through the same accessor and writes a new shape in the same layout.
 */
#include <Common/GeometryUtilities/Mesh/Skin/zvSkinnedRefMeshShape.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

zvSkinnedRefMeshShape::zvSkinnedRefMeshShape(zvSkinnedMeshShape* skinnedMeshShape)
    : m_skinnedMeshShape(skinnedMeshShape)
{
    // Null is accepted. The reference taken here is given back by the destructor, which makes the
    // same test.
    if (m_skinnedMeshShape != ZV_NULL)
        m_skinnedMeshShape->addReference();
}

zvSkinnedRefMeshShape::zvSkinnedRefMeshShape(zvSkinnedMeshShape* skinnedMeshShape, const zvInt16* bones,
                                             const zvQTransformf* localFromRootTransforms, int numBones)
    : zvSkinnedRefMeshShape(skinnedMeshShape)
{
    m_bones.append(bones, numBones);
    m_localFromRootTransforms.reserve(2 * numBones);
    for (int i = 0; i < numBones; ++i)
    {
        m_localFromRootTransforms.pushBack(localFromRootTransforms[i].getRotation().m_vec);
        m_localFromRootTransforms.pushBack(localFromRootTransforms[i].getTranslation());
    }
}

zvSkinnedRefMeshShape::~zvSkinnedRefMeshShape()
{
    if (m_skinnedMeshShape != ZV_NULL)
        m_skinnedMeshShape->removeReference();
}

void zvSkinnedRefMeshShape::lockSection(int /*sectionIndex*/, int /*accessFlags*/, zvMeshSection& /*sectionOut*/) const
{
    ZV_ASSERT(0x1B11DAB5, false, "false");
}

void zvSkinnedRefMeshShape::unlockSection(const zvMeshSection& /*section*/)
{
    ZV_ASSERT(0x1B11DAB5, false, "false");
}

void zvSkinnedRefMeshShape::finishLoaded(zvSkinnedRefMeshShape& shape, int finishFlag)
{
    // Integer division drops an unpaired vector: 7 vectors with 4 bones count as 3 transforms, so
    // the bone list is cut to 3.
    const int withTransforms = shape.m_localFromRootTransforms.getSize() / 2;
    if (finishFlag == 0 || shape.m_bones.getSize() <= withTransforms)
        return;
    ZV_WARN(0x293DFAF2,
            "Loaded zvSkinnedRefMeshShape has fewer transforms than bones; it keeps the bones that have them");
    shape.m_bones.setSize(withTransforms);
}

// The index is not checked here, so bone must be in 0 to getNumBones() - 1.
zvQTransformf zvSkinnedRefMeshShape::getLocalFromRootTransform(int bone) const
{
    zvQuaternionf q;
    q.m_vec = m_localFromRootTransforms[2 * bone];
    return zvQTransformf(q, m_localFromRootTransforms[2 * bone + 1]);
}

zvSkinnedRefMeshShape* zvSkinnedRefMeshShape::createCombined(const zvSkinnedRefMeshShape* const* shapes,
                                                             const zvQTransformf* transforms, int numShapes)
{
    // Starts false for an empty list, so zero shapes are refused too. The loop stops at the first
    // mismatch, and the null test comes before the members are read.
    bool same = numShapes > 0;
    for (int i = 0; i < numShapes && same; ++i)
        same = shapes[i] != ZV_NULL && zvSkinnedRefMeshShapeClass.equals(shapes[i]->getReflectedClass()) &&
               shapes[i]->m_skinnedMeshShape == shapes[0]->m_skinnedMeshShape;
    if (!same)
    {
        ZV_ASSERT(0x293DFAF1, false, "false");
        return ZV_NULL;
    }
    zvSkinnedRefMeshShape* combined = new zvSkinnedRefMeshShape(shapes[0]->m_skinnedMeshShape);
    for (int i = 0; i < numShapes; ++i)
    {
        const zvSkinnedRefMeshShape* s = shapes[i];
        // Bones are appended without merging duplicates. With inputs of 2 and 3 bones, bone 0 of
        // the second becomes bone 2 of the result and its transform lands at vectors 4 and 5.
        combined->m_bones.append(s->m_bones.begin(), s->m_bones.getSize());
        for (int b = 0; b < s->getNumBones(); ++b)
        {
            zvQTransformf t;
            t.setMul(transforms[i], s->getLocalFromRootTransform(b));
            combined->m_localFromRootTransforms.pushBack(t.getRotation().m_vec);
            combined->m_localFromRootTransforms.pushBack(t.getTranslation());
        }
    }
    return combined;
}
