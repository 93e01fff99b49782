/*
 * Cuts one nav-mesh face by the silhouettes of a list of generators and records the outcome in a
 * results object. The task's process function checks its inputs, obtains a cutter through the
 * hooks, feeds it the face loop and then each silhouette whose generator's grown box overlaps the
 * face, and finally asks it for the convex decomposition. Silhouettes and boxes come through two
 * static function slots shared by all tasks. The inputs must be set before processing, because a
 * freshly constructed task has no results object to write to.
 */
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutterInterface.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>

namespace
{
    // The slots hold plain function pointers, which cannot point at a member function, so this and
    // the next function forward to the generator.
    void generateWithGenerator(const zvaiSilhouetteGenerator* generator, const zvQTransformf& transform,
                               const zvaiSilhouetteGenerationParameters& params, zvArrayBase<zvVector4f>& verticesOut,
                               zvArrayBase<int>& sizesOut)
    {
        generator->generateSilhouettes(transform, params, verticesOut, sizesOut);
    }

    void aabbWithGenerator(const zvaiSilhouetteGenerator* generator, const zvQTransformf& transform, zvAabb& aabbOut)
    {
        generator->getAabb(transform, aabbOut);
    }

    /// The triangles (0, k - 1, k) of the face loop, whose last entry repeats the first.
    bool aabbOverlapsFaceFan(const zvAabb& box, const zvArray<zvVector4f>& loop)
    {
        // A closed square loop a, b, c, d, a has five entries and gives (a, b, c), (a, c, d) and
        // the degenerate (a, d, a). A loop of fewer than three entries overlaps nothing.
        for (int k = 2; k < loop.getSize(); ++k)
        {
            if (zvcdIntersectAabbTriangle(box, loop[0], loop[k - 1], loop[k]) != 0)
            {
                return true;
            }
        }
        return false;
    }

    /// Reports a failed cutter call; false after a failure.
    bool checkCutterCall(bool ok)
    {
        ZV_ASSERT(0x7CCBCA2C, ok, "Out of memory on PPU/CPU during nav mesh cutting.");
        return ok;
    }
} // namespace

zvaiSilhouetteGenerationFunction zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = &generateWithGenerator;
zvaiSilhouetteAabbFunction zvaiNavMeshCutFaceTask::s_silhouetteAabbFunction = &aabbWithGenerator;

zvaiNavMeshCutFaceTask::zvaiNavMeshCutFaceTask()
    : m_meshInstance(ZV_NULL), m_faceKey(ZVAI_INVALID_PACKED_KEY), m_generatorContexts(ZV_NULL),
      m_numGeneratorContexts(-1), m_firstPaintingIndex(-1), m_cellExtrusion(0.0f), m_silhouetteExpansion(0.0f),
      m_erosionRadius(0.0f), m_domainQuantum(0.0f), m_isClimbing(false), m_useNewCutter(false), m_results(ZV_NULL),
      m_generationParams(ZV_NULL)
{
    m_up.setZero();
}

void zvaiNavMeshCutFaceTask::process()
{
    ZV_ASSERT(0x3FD0D210, s_silhouetteGenerationFunction, "Silhouette Generation Functions not registered.");
    ZV_ASSERT(0x3FD0D210, s_silhouetteAabbFunction, "AABB Functions not registered.");
    // An unset slot falls back on the generator's own operations rather than calling null.
    const zvaiSilhouetteGenerationFunction generate =
        s_silhouetteGenerationFunction ? s_silhouetteGenerationFunction : &generateWithGenerator;
    const zvaiSilhouetteAabbFunction aabbOf = s_silhouetteAabbFunction ? s_silhouetteAabbFunction : &aabbWithGenerator;

    ZV_TIMER_BEGIN_LIST("LtCutFaceTask", "Stinit");
    const bool valid = m_faceKey != ZVAI_INVALID_PACKED_KEY;
    ZV_ASSERT(0x583F16BC, valid, "key != ZVAI_INVALID_PACKED_KEY");
    // The order of the tests matters: the key is decoded only if valid, and the instance is read
    // only if not null. Only original faces match, so with 10 of them index 9 passes and index 10
    // does not.
    const bool matches = valid && m_meshInstance &&
                         int(zvaiGetRuntimeIdFromPacked(m_faceKey)) == m_meshInstance->getRuntimeId() &&
                         int(zvaiGetIndexFromPacked(m_faceKey)) < m_meshInstance->getNumOriginalFaces();
    // An invalid key was already reported above, so it is let through here and not reported twice.
    ZV_ASSERT(0x3E20789C, !valid || matches, "Instance/faceKey mismatch");
    // A missing creation hook leaves the face whole without the failure bit, whereas a hook that
    // returns null sets that bit below.
    if (m_results == ZV_NULL || m_generationParams == ZV_NULL || !matches || zvaiFaceCutterHooks::s_create == ZV_NULL)
    {
        // Nothing can be read for this face: it stays whole.
        if (m_results)
        {
            m_results->m_faceKey = m_faceKey;
            m_results->m_resultBits = zvaiFaceCutResults::NO_CUTS;
        }
        incrementCounter();
        ZV_TIMER_END_LIST();
        return;
    }
    zvaiFaceCutterInterface* cutter = zvaiFaceCutterHooks::s_create(m_useNewCutter);
    if (cutter == ZV_NULL)
    {
        // The heap refused the face cutter: the face fails as it would on running out part-way.
        checkCutterCall(false);
        m_results->releaseData();
        m_results->m_faceKey = m_faceKey;
        m_results->m_resultBits = zvaiFaceCutResults::NO_CUTS | zvaiFaceCutResults::CUT_FAILED;
        incrementCounter();
        ZV_TIMER_END_LIST();
        return;
    }
    if (m_domainQuantum > 0.0f)
    {
        cutter->setDomainQuantum(m_domainQuantum);
    }
    // A private copy, since the frame and expansion are changed below for this face while the task
    // only points at the original.
    zvaiSilhouetteGenerationParameters params = *m_generationParams;
    const zvaiNavMesh::Face& face = m_meshInstance->getFace(int(zvaiGetIndexFromPacked(m_faceKey)));
    zvArray<zvVector4f> loop;
    zvArray<zvInt32> remap;
    loop.reserve(face.m_numEdges + 1);
    remap.reserve(face.m_numEdges);

    bool ok = true;
    // With no generators the loop and remap stay empty and the cutter gets just the face key; the
    // decomposition below still runs.
    if (m_numGeneratorContexts < 1)
    {
        cutter->reset(m_faceKey);
    }
    else
    {
        const zvReal s = params.m_maxSilhouetteSize;
        ok = checkCutterCall(
            cutter->addFaceLoop(*m_meshInstance, m_up, m_isClimbing, m_faceKey, zvVector4f(s, s, s, s), loop, remap));
        const zvVector4f& cutterUp = cutter->getUp();
        // Silhouettes must be generated in the cutter's own frame, so the frame is rebuilt when
        // its up vector differs from the cutter's.
        if (!cutterUp.equal(params.m_referenceFrame.m_up).allAreSet())
        {
            params.m_referenceFrame.set(cutterUp, zvaiSilhouetteReferenceFrame::perpendicularAxis(cutterUp));
        }
        // Added once, before the loop over generators, so each silhouette gets the same erosion
        // margin.
        params.m_extraExpansion += m_erosionRadius;
    }

    for (int i = 0; i < m_numGeneratorContexts; ++i)
    {
        zvInplaceArray<zvVector4f, 64> vertices;
        zvInplaceArray<int, 16> sizes;
        vertices.reserve(2048);
        ZV_TIMER_SPLIT_LIST("StgatherSilhouettes");
        const zvaiSilhouetteGeneratorSectionContext* context = m_generatorContexts[i];
        if (context == ZV_NULL || !context->m_generatingThisFrame || context->m_generator == ZV_NULL)
        {
            continue;
        }
        const zvaiSilhouetteGenerator* generator = context->m_generator;
        zvAabb box;
        aabbOf(generator, context->m_lastRelativeTransform, box);
        zvAabb grown;
        // The grown box serves only to reject generators that miss the face; the fallback
        // silhouette below starts from the ungrown box.
        zvaiSilhouetteGenerator::expandAabb(
            box, grown, m_up, zvSimdReal(m_cellExtrusion),
            zvSimdReal(m_silhouetteExpansion + generator->m_lazyRecomputeDisplacementThreshold),
            zvaiSilhouetteGenerator::AABB_EXTRUDE_DOWN | zvaiSilhouetteGenerator::AABB_EXPAND_PLANAR);
        if (!aabbOverlapsFaceFan(grown, loop))
        {
            continue;
        }
        generate(generator, context->m_lastRelativeTransform, params, vertices, sizes);
        ZV_TIMER_SPLIT_LIST("StaddToCutter");
        // With a first painting index of 2, generators 0 and 1 pass -1 and generator 2 onwards
        // pass their own material. A negative index makes each one pass its own.
        const zvInt32 material = (m_firstPaintingIndex >= 0 && i < m_firstPaintingIndex) ? -1 : generator->m_materialId;
        int offset = 0;
        const int numSilhouettes = sizes.getSize();
        for (int j = 0; j < numSilhouettes; ++j)
        {
            int size = sizes[j];
            int start = offset;
            // A size of zero asks for a silhouette made from the box, appended after the generated
            // vertices. With sizes 4, 0, 3 and 7 vertices, the second starts at 7 and the third
            // still starts at 4, because the offset advances by the listed size and not by the
            // appended one.
            if (size == 0)
            {
                start = vertices.getSize();
                zvaiConvex2dUtils::getSilhouetteFromAabb(
                    params, box, zvSimdReal(generator->m_lazyRecomputeDisplacementThreshold), vertices);
                size = vertices.getSize() - start;
            }
            if (size > 0 && start + size <= vertices.getSize())
            {
                // The call stands before "&& ok" so that it runs even after an earlier failure,
                // while that failure still sticks.
                ok = checkCutterCall(cutter->addSilLoop(vertices.begin() + start, size, material)) && ok;
            }
            offset += sizes[j];
        }
    }

    ZV_TIMER_SPLIT_LIST("Stconvexify");
    ok = checkCutterCall(cutter->computeCxDecompOfCutFace(*m_results, loop, remap)) && ok;
    if (!ok)
    {
        // A partial record would be applied as if whole; the cutter re-queues the face.
        m_results->releaseData();
        m_results->m_faceKey = m_faceKey;
        m_results->m_resultBits = zvaiFaceCutResults::NO_CUTS | zvaiFaceCutResults::CUT_FAILED;
    }
    // Reached once on every path through the function, after any results have been written.
    incrementCounter();
    zvaiFaceCutterHooks::s_destroy(cutter);
    ZV_TIMER_END_LIST();
}
