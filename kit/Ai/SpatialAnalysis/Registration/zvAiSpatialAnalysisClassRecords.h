#pragma once

// The spatial-analysis library's class records in registration order, each
// TYPE_INFO (classes the loader creates: their type infos' virtual tables are
// filled at start-up), CONSTANT (plain records, cleaned up in place) or NONE
// (the abstract analyzer); the library's static lists are made from it.

#define ZVAI_SPATIAL_ANALYSIS_CLASS_RECORDS(X)                                                                         \
    X(zvaiTraversalAnalyzer, NONE)                                                                                     \
    X(zvaiTraversalAnnotationLibraryAnnotation, CONSTANT)                                                              \
    X(zvaiTraversalAnnotationLibrary, TYPE_INFO)                                                                       \
    X(zvaiTraversalAnalysis, TYPE_INFO)                                                                                \
    X(zvaiTraversalAnalysisInputSection, CONSTANT)                                                                     \
    X(zvaiTraversalAnalysisInput, TYPE_INFO)                                                                           \
    X(zvaiTraversalAnalysisOutputSection, CONSTANT)                                                                    \
    X(zvaiTraversalAnalysisOutput, TYPE_INFO)                                                                          \
    X(zvaiIntervalPartitionLibraryPartitionRecord, CONSTANT)                                                           \
    X(zvaiIntervalPartitionLibrary, CONSTANT)                                                                          \
    X(zvaiVaultAnalyzer, TYPE_INFO)                                                                                    \
    X(zvaiTraversalAnalysisSettings, TYPE_INFO)                                                                        \
    X(zvaiJumpAnalyzer, TYPE_INFO)                                                                                     \
    X(zvaiDuckUnderAnalyzer, TYPE_INFO)                                                                                \
    X(zvaiDropDownAnalyzer, TYPE_INFO)                                                                                 \
    X(zvaiClimbUpAnalyzer, TYPE_INFO)
