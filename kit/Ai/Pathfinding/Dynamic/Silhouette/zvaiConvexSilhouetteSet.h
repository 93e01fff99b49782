#pragma once

// Silhouettes: closed convex loops around the up axis (the last vertex
// repeats the first), as a generator produced them, and the frame in which
// they are flattened to two dimensions.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/QTransform/zvQTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvClass;
class zvTypeInfo;

/// All loops of one generator in one pool. Silhouette i runs from offset i
/// to offset i + 1, the last one to the end of the pool.
class zvaiConvexSilhouetteSet : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiConvexSilhouetteSet)

    zvaiConvexSilhouetteSet() {}
    explicit zvaiConvexSilhouetteSet(zvFinishFlag) {}
    ~zvaiConvexSilhouetteSet() override {}

    zvaiConvexSilhouetteSet(const zvaiConvexSilhouetteSet&) = delete;
    zvaiConvexSilhouetteSet& operator=(const zvaiConvexSilhouetteSet&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Refills the set; sizes count each loop's closing vertex. Offsets that
    /// would start at or past the end of the pool are reported and left out.
    void set(const zvArrayBase<zvVector4f>& vertices, const zvArrayBase<int>& sizes, const zvQTransformf& transform,
             const zvVector4f& up);

    int getNumSilhouettes() const { return m_silhouetteOffsets.getSize(); }
    /// One past the last vertex of silhouette i.
    int getSilhouetteEnd(int i) const
    {
        return i + 1 < m_silhouetteOffsets.getSize() ? m_silhouetteOffsets[i + 1] : m_vertexPool.getSize();
    }

    zvArray<zvVector4f> m_vertexPool;
    zvArray<zvInt32> m_silhouetteOffsets;
    zvQTransformf m_cachedTransform;
    zvVector4f m_cachedUp;
};

class zvaiConvexSilhouette
{
public:
    /// Reports every broken rule of a closed counter-clockwise loop about up;
    /// false only for an open (or empty) loop.
    static bool validateHull(const zvArrayBase<zvVector4f>& points, const zvVector4f& up);
};

/// Two-dimensional coordinates of a point are its dots with m_referenceAxis and m_orthogonalAxis.
struct zvaiSilhouetteReferenceFrame
{
    zvaiSilhouetteReferenceFrame() {}
    zvaiSilhouetteReferenceFrame(const zvVector4f& up, const zvVector4f& referenceAxis) { set(up, referenceAxis); }

    /// Stores both axes and their cross product; the result of isOk.
    bool set(const zvVector4f& up, const zvVector4f& referenceAxis);
    /// A unit axis perpendicular to up, for frames built around a face normal.
    static zvVector4f perpendicularAxis(const zvVector4f& up);
    /// Reports each axis that has a NaN or is not of unit length.
    bool isOk() const;

    zvVector4f m_up;
    zvVector4f m_referenceAxis;
    zvVector4f m_orthogonalAxis;
};

/// What every generator is given when it is asked for silhouettes.
struct zvaiSilhouetteGenerationParameters
{
    /// Outward growth of every silhouette, metres, >= 0.
    zvReal m_extraExpansion;
    /// Corners whose half-turn cosine is below this are bevelled when growing.
    zvReal m_bevelThreshold;
    /// Size limit the silhouettes' consumers apply.
    zvReal m_maxSilhouetteSize;
    /// Relative tolerance of removing nearly collinear points.
    zvReal m_simplify2dConvexHullThreshold;
    zvaiSilhouetteReferenceFrame m_referenceFrame;
};

extern zvClass zvaiConvexSilhouetteSetClass;
extern zvClass zvaiSilhouetteReferenceFrameClass;
extern zvClass zvaiSilhouetteGenerationParametersClass;
extern zvTypeInfo zvaiConvexSilhouetteSetTypeInfo;
extern const zvTypeInfo zvaiSilhouetteReferenceFrameTypeInfo;
extern const zvTypeInfo zvaiSilhouetteGenerationParametersTypeInfo;
void zvaiConvexSilhouetteSet_finishCtor(void* object, int finishFlag);
void zvaiConvexSilhouetteSet_cleanup(void* object);
const void* zvaiConvexSilhouetteSet_getVtable();
