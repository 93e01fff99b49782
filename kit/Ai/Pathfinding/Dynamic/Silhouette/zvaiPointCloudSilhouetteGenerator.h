#pragma once

// An obstacle given as points in its own space: each group of consecutive
// points casts one silhouette; when any group cannot be made into one within
// the room the caller gave, the whole generator casts its grown box instead.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>

class zvaiPointCloudSilhouetteGenerator : public zvaiSilhouetteGenerator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPointCloudSilhouetteGenerator)

    enum DetailLevel
    {
        DETAIL_INVALID = 0,
        /// One silhouette per group.
        DETAIL_FULL = 1,
        /// Always the box silhouette.
        DETAIL_OBB = 2,
        /// One silhouette of all points, groups ignored.
        DETAIL_CONVEX_HULL = 3
    };

    enum PointCloudFlagBits
    {
        LOCAL_POINTS_CHANGED = 1
    };

    /// Room of the vertex buffer getCachedSilhouettes hands to generateSilhouettes.
    static const int MAX_SILHOUETTE_POINTS = 128;

    explicit zvaiPointCloudSilhouetteGenerator(GeneratorType type = GENERATOR_POINT_CLOUD);
    explicit zvaiPointCloudSilhouetteGenerator(zvFinishFlag flag) : zvaiSilhouetteGenerator(flag) {}
    ~zvaiPointCloudSilhouetteGenerator() override;

    const zvClass* getReflectedClass() const override;

    zvaiConvexSilhouetteSet* getCachedSilhouettes(const zvQTransformf& transform,
                                                  const zvaiSilhouetteGenerationParameters& params) override;
    void invalidateCachedSilhouettes() override;
    void generateSilhouettes(const zvQTransformf& transform, const zvaiSilhouetteGenerationParameters& params,
                             zvArrayBase<zvVector4f>& verticesOut, zvArrayBase<int>& sizesOut) const override;
    void update(const zvVector4f& up) override;
    void getAabb(const zvQTransformf& transform, zvAabb& aabbOut) const override;
    void getLocalAabb(zvAabb& aabbOut) const override;
    bool hasShapeChanged() const override;
    bool isEnabled(const zvaiNavMeshInstance* instance, const zvVector4f& up) const override;
    int getGeneratorSize() const override;
    /// Every local point placed by the transform.
    virtual void getTransformedPoints(const zvQTransformf& transform, zvArray<zvVector4f>& pointsOut) const;

    /// New points in groups of the given sizes (none: one group); drops the cache.
    void setLocalPoints(const zvArrayBase<zvVector4f>& points, const zvArrayBase<int>& sizes);
    /// The box's 8 corners as the points; groups and cache are kept.
    void setLocalPointsFromAabb(const zvAabb& aabb);
    int getNumSilhouettes() const;

    zvAabb m_localAabb;
    zvArray<zvVector4f> m_localPoints;
    zvArray<zvInt32> m_silhouetteSizes;
    /// Compared with squared distances when welding.
    zvReal m_weldTolerance;
    zvUint8 m_silhouetteDetailLevel;
    /// Change state latched by update for the current step.
    zvUint8 m_flags;
    bool m_localPointsChanged;
    bool m_isEnabled;
};

extern zvClass zvaiPointCloudSilhouetteGeneratorClass;
extern zvTypeInfo zvaiPointCloudSilhouetteGeneratorTypeInfo;
void zvaiPointCloudSilhouetteGenerator_finishCtor(void* object, int finishFlag);
void zvaiPointCloudSilhouetteGenerator_cleanup(void* object);
const void* zvaiPointCloudSilhouetteGenerator_getVtable();
