// Start-up registration of the spatial-analysis library: the virtual tables
// of the type infos of its static lists.

#include <Ai/SpatialAnalysis/Registration/zvAiSpatialAnalysisStaticLists.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

ZV_REGISTRATION_UNIT(zvAiSpatialAnalysisTypeInfos, 100)
{
    ZVAI_SPATIAL_ANALYSIS_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
