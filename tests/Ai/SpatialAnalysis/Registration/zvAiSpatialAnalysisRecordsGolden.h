#pragma once

// The spatial-analysis library's registration table: its class records in
// link order with parents, versions, list membership, the full rows of the
// annotation, the analyzers and the analysis settings, and the member fix-up
// to the traversal types, an enum declared by no class (the form of
// Support/zvRecordsGolden.h). The library has no tracker layouts.

inline const char zvAiSpatialAnalysisRecordsGolden[] = R"golden(
zvaiTraversalAnalyzer : zvReferencedObject no type info
  maxPlanarAngle TYPE_REAL TYPE_VOID - 0 0
  maxRelativeSlopeAngle TYPE_REAL TYPE_VOID - 0 0
  userdata TYPE_UINT32 TYPE_VOID - 0 0
  baseCost TYPE_REAL TYPE_VOID - 0 0
  defaults =0x3FBC430E =0x3FC90FDB -1 -1
zvaiTraversalAnnotationLibraryAnnotation scoped !zvaiTraversalAnnotationLibrary::Annotation
  tEquation TYPE_VECTOR4 TYPE_VOID - 0 0
  userdata TYPE_UINT32 TYPE_VOID - 0 0
  firstPartitionIndex TYPE_UINT32 TYPE_VOID - 0 0
  firstVectorIndex TYPE_UINT32 TYPE_VOID - 0 0
  numPartitions TYPE_UINT8 TYPE_VOID - 0 0
  numVectors TYPE_UINT8 TYPE_VOID - 0 0
  traversalType TYPE_ENUM TYPE_UINT8 enum:zvaiTraversalType 0 0
  fix-up traversalType from zvaiTraversalType: ZVAI_TRAVERSAL_TYPE_JUMP=0, ZVAI_TRAVERSAL_TYPE_CLIMB_UP=1, ZVAI_TRAVERSAL_TYPE_VAULT=2, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER=3, ZVAI_TRAVERSAL_TYPE_DROP_DOWN=4, LAST_BUILTIN=127
zvaiTraversalAnnotationLibrary : zvReferencedObject
zvaiTraversalAnalysis : zvReferencedObject
zvaiTraversalAnalysisInputSection
zvaiTraversalAnalysisInput : zvReferencedObject
zvaiTraversalAnalysisOutputSection
zvaiTraversalAnalysisOutput : zvReferencedObject
zvaiIntervalPartitionLibraryPartitionRecord scoped !zvaiIntervalPartitionLibrary::PartitionRecord
zvaiIntervalPartitionLibrary
zvaiVaultAnalyzer : zvaiTraversalAnalyzer version 1
zvaiTraversalAnalysisSettings : zvReferencedObject
  up TYPE_VECTOR4 TYPE_VOID - 0 0
  minEdgeLength TYPE_REAL TYPE_VOID - 0 0
  maxSectionDistance TYPE_REAL TYPE_VOID - 0 0
  characterHeight TYPE_REAL TYPE_VOID - 0 0
  characterRadius TYPE_REAL TYPE_VOID - 0 0
  raiseEdgeHeightLimit TYPE_REAL TYPE_VOID - 0 0
  defaults =0x00000000000000000000803F00000000 =0x3DCCCCCD =0x40A00000 =0x40000000 =0x3E4CCCCD =0x3F800000
zvaiJumpAnalyzer : zvaiTraversalAnalyzer version 1
  maxHorizontalDistance TYPE_REAL TYPE_VOID - 0 0
  maxUpHeight TYPE_REAL TYPE_VOID - 0 0
  maxDownHeight TYPE_REAL TYPE_VOID - 0 0
  verticalApex TYPE_REAL TYPE_VOID - 0 0
  defaults =0x40000000 =0x3F000000 =0x3F800000 -2
zvaiDuckUnderAnalyzer : zvaiTraversalAnalyzer version 1
zvaiDropDownAnalyzer : zvaiTraversalAnalyzer version 2
zvaiClimbUpAnalyzer : zvaiTraversalAnalyzer version 2
)golden";
