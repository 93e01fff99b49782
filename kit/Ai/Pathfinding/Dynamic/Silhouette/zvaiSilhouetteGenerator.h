#pragma once

// An obstacle (or a painted area) that moves over the nav mesh, described
// by the convex silhouettes it casts; the overlap manager keeps one section
// context per generator and section. getAabb and generateSilhouettes are
// called from several threads at once during a step: they only read.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

class zvaiNavMeshInstance;
class zvaiSilhouetteGeneratorSectionContext;

class zvaiSilhouetteGenerator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSilhouetteGenerator)

    enum GeneratorType
    {
        GENERATOR_RIGIDSIM_BODY = 0,
        GENERATOR_POINT_CLOUD = 1,
        GENERATOR_STORAGE_POINT_CLOUD_REMOVED = 2,
        GENERATOR_PHYSICS_BODY_BASE = 3,
        GENERATOR_PHYSICS_BODY = 4,
        GENERATOR_USER_0 = 5,
        GENERATOR_USER_1 = 6,
        GENERATOR_USER_2 = 7,
        GENERATOR_USER_3 = 8,
        GENERATOR_MAX = 9
    };

    /// The material of a silhouette that cuts its area away; any other value paints it.
    static constexpr zvInt32 CUTTING_MATERIAL = -1;

    enum ExpansionFlags
    {
        AABB_EXPAND_NONE = 0,
        AABB_EXTRUDE_DOWN = 1,
        AABB_EXPAND_PLANAR = 2,
        AABB_EXPAND_UNIFORM = 4
    };

    enum ForceGenerateOntoPpuReasons
    {
        FORCE_PPU_USER_REQUEST = 8,
        FORCE_PPU_SILHOUETTE_COMPLEXITY_REQUEST = 16
    };

    explicit zvaiSilhouetteGenerator(GeneratorType type);
    explicit zvaiSilhouetteGenerator(zvFinishFlag) {}
    ~zvaiSilhouetteGenerator() override;

    zvaiSilhouetteGenerator(const zvaiSilhouetteGenerator&) = delete;
    zvaiSilhouetteGenerator& operator=(const zvaiSilhouetteGenerator&) = delete;

    const zvClass* getReflectedClass() const override;

    /// Silhouettes for the placement in section space, reused while isCacheValid holds.
    virtual zvaiConvexSilhouetteSet* getCachedSilhouettes(const zvQTransformf& transform,
                                                          const zvaiSilhouetteGenerationParameters& params) = 0;
    virtual void invalidateCachedSilhouettes() = 0;
    /// Appends the loops' vertices, loop after loop, and one size per loop.
    virtual void generateSilhouettes(const zvQTransformf& transform, const zvaiSilhouetteGenerationParameters& params,
                                     zvArrayBase<zvVector4f>& verticesOut, zvArrayBase<int>& sizesOut) const = 0;
    /// Once per step before any overlap work; latches the change state.
    virtual void update(const zvVector4f& up) = 0;
    /// Box of the placed shape; empty when there is none.
    virtual void getAabb(const zvQTransformf& transform, zvAabb& aabbOut) const = 0;
    virtual void getLocalAabb(zvAabb& aabbOut) const = 0;
    /// Read after update.
    virtual bool hasShapeChanged() const = 0;
    virtual bool isEnabled(const zvaiNavMeshInstance* instance, const zvVector4f& up) const;
    virtual void shiftWorldSpace(const zvVector4f& offset);
    virtual int getGeneratorSize() const = 0;
    /// Refreshes stored members that follow an outside object, before a recording.
    virtual void updateStoredState();

    /// The cache holds silhouettes and was made within the threshold of this placement and up.
    bool isCacheValid(const zvQTransformf& transform, const zvVector4f& up) const;

    zvSimdReal calcLinearDisplacement(const zvQTransformf& oldTransform, const zvQTransformf& newTransform) const;
    /// Rotation angle times the larger corner distance of the local box.
    zvSimdReal calcAngularDisplacement(const zvQTransformf& oldTransform, const zvQTransformf& newTransform) const;
    zvSimdReal calcDisplacement(const zvQTransformf& oldTransform, const zvQTransformf& newTransform) const;
    bool hasMovedMoreThanThreshold(const zvQTransformf& oldTransform, const zvQTransformf& newTransform) const;

    /// Grows the box by radius and extrusion as the ExpansionFlags say.
    static void expandAabb(const zvAabb& aabbIn, zvAabb& aabbOut, const zvVector4f& up, zvSimdReal extrusion,
                           zvSimdReal radius, int flags);

    /// One vertex loop per silhouette of every context's generator, in order, unmerged.
    static void createNonmergedCompoundSilhouettes(zvaiSilhouetteGeneratorSectionContext* const* contexts, int count,
                                                   const zvaiSilhouetteGenerationParameters& params,
                                                   zvArray<zvArray<zvVector4f>>& loopsOut);

    zvUlong m_userData;
    zvReal m_lazyRecomputeDisplacementThreshold;
    zvUint8 m_type;
    zvUint8 m_forceGenerateOntoPpu;
    zvInt32 m_materialId;
    zvaiConvexSilhouetteSet* m_cachedSilhouettes;
    zvQTransformf m_transform;
};

/// One generator in one section, kept by the overlap manager.
class zvaiSilhouetteGeneratorSectionContext
{
public:
    zvaiSilhouetteGeneratorSectionContext()
        : m_generator(ZV_NULL), m_generatorSize(0), m_generatedLastFrame(true), m_generatingThisFrame(true),
          m_refreshRefused(false)
    {
        m_lastRelativeTransform.setIdentity();
    }

    /// inverse(instance transform) x generator transform when the overlaps were last computed.
    zvQTransformf m_lastRelativeTransform;
    zvaiSilhouetteGenerator* m_generator;
    /// getGeneratorSize when the context was made; not stored.
    zvInt32 m_generatorSize;
    bool m_generatedLastFrame;
    bool m_generatingThisFrame;
    /// The heap refused the last refresh of the overlaps: the next step takes it again, whatever
    /// changed since. Not stored; it sits in the padding, so the stored layout is unchanged.
    bool m_refreshRefused;
};

/// How generator boxes are grown; copied whole.
struct zvaiReferenceFrameAndExtrusion
{
    enum UpVectorTransformMethod
    {
        USE_GLOBAL_UP = 0,
        USE_INSTANCE_TRANSFORM = 1,
        USE_FACE_NORMAL = 2
    };

    /// Nothing is set up: the owner fills up and the extrusions (the AI world from its own up and extrusion).
    zvaiReferenceFrameAndExtrusion()
        : m_cellExtrusion(-1.0f), m_silhouetteRadiusExpasion(-1.0f), m_upTransformMethod(USE_GLOBAL_UP)
    {
        m_up.setZero();
    }

    /// World up, unit length once filled in.
    zvVector4f m_up;
    zvReal m_cellExtrusion;
    zvReal m_silhouetteRadiusExpasion;
    zvUint8 m_upTransformMethod;
};

extern zvClass zvaiSilhouetteGeneratorClass;
extern zvClass zvaiSilhouetteGeneratorSectionContextClass;
extern zvClass zvaiReferenceFrameAndExtrusionClass;
extern const zvTypeInfo zvaiSilhouetteGeneratorSectionContextTypeInfo;
extern const zvTypeInfo zvaiReferenceFrameAndExtrusionTypeInfo;
