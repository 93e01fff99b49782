// The spatial-analysis library's entries of the module's static class list
// and static type-info list, in link order, from the library's record list.

#ifndef ZV_AI_SPATIAL_ANALYSIS_STATIC_LIST_DECLARATIONS
#define ZV_AI_SPATIAL_ANALYSIS_STATIC_LIST_DECLARATIONS
#include <Ai/SpatialAnalysis/Registration/zvAiSpatialAnalysisClassRecords.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisReflection.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#endif

#ifdef ZV_STATIC_LIST_ENTRY
// Stands outside the include guard, so an inclusion with ZV_STATIC_LIST_ENTRY defined expands the
// records again, while one without it yields just the declarations, as in the registration unit.
// The rows follow the record list, so a class is added or moved there and not here; its header
// must also be included above for its names to be declared.
ZVAI_SPATIAL_ANALYSIS_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
