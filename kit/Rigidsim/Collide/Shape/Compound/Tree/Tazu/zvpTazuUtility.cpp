/*
 * Turns build settings into a configured compiler run and returns the code it produces.
 * buildTazuCode picks a mediator for the container, passes it to buildTazuCodeWithMediator and
 * then stamps the build type on the result. The second function sets cost, assembler and splitter
 * parameters, sizes and allocates a scratch block, compiles, and cleans up. Chunk subdivision
 * overrides key coherence and interleaving even when the caller asks for them.
 */
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>

#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompiler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/Shape/zvpTazuShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/CachedShape/zvpTazuCachedShapeMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

// Chunk subdivision is off by default, so a code built from untouched settings is turned down by
// zvpTazuBvTreeShape::calcSizeForSpu.
zvpTazuCompilerInput::zvpTazuCompilerInput()
    : m_absoluteFitToleranceOfThinAxes(0.05f, 0.05f, 0.05f, 0.0f), m_relativeFitToleranceOfInternalNodes(0.4f),
      m_absoluteFitToleranceOfInternalNodes(0.1f), m_absoluteFitToleranceOfTriangles(0.3f), m_enableKeyCoherence(true),
      m_allowPrimitiveSplits(true), m_enableChunkSubdivision(false), m_interleaveAssembly(true),
      m_cachePrimitiveExtents(false)
{
}

zvpTazuCode* zvpTazuUtility::buildTazuCode(const zvpShapeContainer* container, const zvpTazuCompilerInput& input,
                                           zvArray<zvpTazuCodeReindexedTerminal>* reindexOut)
{
    zvMath::checkFlushDenormals();
    zvpTazuCode* code;
    if (input.m_cachePrimitiveExtents)
    {
        // The mediator lives on the stack for this one build, so the finished code must not depend
        // on it.
        zvpTazuCachedShapeMediator mediator(container);
        code = buildTazuCodeWithMediator(&mediator, input, reindexOut);
    }
    else
    {
        zvpTazuShapeMediator mediator(container);
        code = buildTazuCodeWithMediator(&mediator, input, reindexOut);
    }
    // calcSizeForSpu relies on this mark. It is set here and not in buildTazuCodeWithMediator, so
    // whoever calls that function directly has to see to the type.
    if (code)
        code->m_buildType = input.m_enableChunkSubdivision ? zvpTazuCode::BUILT_WITH_CHUNK_SUBDIVISION
                                                           : zvpTazuCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
    return code;
}

zvpTazuCode* zvpTazuUtility::buildTazuCodeWithMediator(zvpTazuMediator* mediator, const zvpTazuCompilerInput& input,
                                                       zvArray<zvpTazuCodeReindexedTerminal>* reindexOut)
{
    ZV_WARN(0x6E8D163B, "Building TAZU code at runtime can be slow. TAZU code \nis a platform independent byte "
                        "code. It can be preprocessed \nand saved on PC and loaded on the required platform at "
                        "runtime. \n");

    zvpTazuCompiler compiler(0);

    zvpTazuCostFunction::zvpTazuSplitCostParams cost;
    cost.m_weightSplitCount = 1.0f;
    // The key range weight keeps its default only with coherence on and chunks off. With both
    // switched on it becomes 0, and key ranges no longer affect the choice of a split.
    if (!(input.m_enableKeyCoherence && !input.m_enableChunkSubdivision))
        cost.m_weightKeyRange = 0.0f;
    compiler.setCostParams(cost);

    // Shared by the assembler and the splitter below, which must agree: nodes are released after
    // writing only when building and writing alternate.
    const bool interleave = input.m_interleaveAssembly && !input.m_enableChunkSubdivision;

    zvpTazuAssembler::zvpTazuAssemblerParams ap;
    ap.m_relativeFitToleranceOfInternalNodes = input.m_relativeFitToleranceOfInternalNodes;
    ap.m_absoluteFitToleranceOfInternalNodes = input.m_absoluteFitToleranceOfInternalNodes;
    ap.m_absoluteFitToleranceOfTriangles = input.m_absoluteFitToleranceOfTriangles;
    ap.m_absoluteFitToleranceOfThinAxes = input.m_absoluteFitToleranceOfThinAxes;
    ap.m_assemblyDepthStep = 5;
    ap.m_releaseEmittedNodes = interleave;
    compiler.setAssemblerParams(ap);

    zvpTazuSplitter::zvpTazuSplitParams sp;
    // Has to come first, since the lines below replace some of the defaults. With splits allowed,
    // the total limit stays at its default and only the limit per node is set.
    sp.setDefaults(0);
    if (input.m_allowPrimitiveSplits)
        sp.m_maxPrimitiveSplitsPerNode = 50;
    else
    {
        sp.m_maxTotalPrimitiveSplits = 0;
        sp.m_maxPrimitiveSplitsPerNode = 0;
    }
    sp.m_splitCountSearchWidth = 5;
    sp.m_interleavedBuilding = interleave;
    compiler.setSplitParams(sp);

    // Asked for after all the parameters are set, so that the size belongs to the settings compile
    // will use.
    const int scratchSize = compiler.calcScratchSize(mediator);
    zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
    void* scratch = temp.allocateBlock(scratchSize);

    zvpTazuCompilerChunkInfo chunkInfo;
    // Without chunks chunkInfo stays empty, so reindexOut receives nothing.
    if (input.m_enableChunkSubdivision)
        compiler.m_chunkInfo = &chunkInfo;

    // If the allocation was refused, the compiler is told so by a size of 0 and not promised
    // memory it lacks. The result may be null and is passed on as it is.
    zvpTazuCode* code = compiler.compile(mediator, scratch, scratch ? scratchSize : 0);

    if (reindexOut && chunkInfo.m_reindexInfo.getSize())
        reindexOut->spliceInto(0, 0, chunkInfo.m_reindexInfo.begin(), chunkInfo.m_reindexInfo.getSize());

    if (scratch)
        temp.freeBlock(scratch, scratchSize);
    // The tree lived in the scratch block just freed.
    compiler.m_debugRootNode = ZV_NULL;
    return code;
}
