#pragma once

// The geometry-processing library's registration table: it reflects no class,
// so the table is its tracker layouts under the library's three scopes (the
// form of Support/zvRecordsGolden.h). Rows of types the kit does not have yet
// are listed too.

inline const char zvGeometryProcessingRecordsGolden[] = R"golden(
layouts zvInternal
  zvGeometryUtility plain
  zvGeomConvexHullMode plain
  zvGeomObbMode plain
  zvPlaneEquationUtil plain
  zvPlaneEquationUtil::IntersectionPoint plain
  zvPlaneEquationUtil::VisitedEdge
  zvPlaneEquationUtil::zvpPlaneEqnIndexPair plain
  zvgpConvexHull : zvReferencedObject base
  zvgpConvexHull::Inputs plain
  zvgpConvexHull::Side plain
  zvgpConvexHull::BuildConfig plain
  zvgpConvexHull::SimplifyConfig plain
  zvgpConvexHull::AbsoluteScaleConfig plain
  zvgpJobQueue
  zvgpTopology plain
  zvgpVertexTriangleTopologyBase
  zvgpVertexTriangleTopologyBase::CheckFlag plain
  zvgpVertexTriangleTopologyBase::Triangle plain
  zvgpVertexTriangleTopologyBase::Edge
  zvQemMutableMesh
  zvQemMutableMesh::Face plain
  zvQemMutableMesh::Vertex plain
  zvQemPairContraction
  zvQemVertexPair plain
  zvQemQuadric plain
  zvQemMeshSimplifier
  zvQemMeshSimplifier::SimplificationStatus plain
  zvQemMeshSimplifier::Parameters plain
  zvQemMeshSimplifier::Contraction plain
  zvQemMeshSimplifier::HeapEntry plain
  zvSystemDate plain
  zvSimpleSimplexSolverInput plain
  zvSimpleSimplexPlaneInteraction plain
  zvSimpleSimplexSolverOutput
  zvSurfaceConstraintInfo plain
  zvSimplexSolverInput plain
  zvSurfaceConstraintInteraction plain
  zvSimplexSolverOutput
layouts zvInternalInternal
  zvgpCgoInternal
  zvgpCgoInternal::HTriangle
  zvgpCgoInternal::VertexInfo
  zvgpCgoInternal::Action plain
  zvgpCgoInternal::Set plain
  zvgpCgoInternal::EdgeInfo
  zvgpCgoInternal::TriangleInfo
  zvgpCgoInternal::ICollapse : zvgpIndexedMesh::IEdgeCollapse
  zvgpCgoInternal::ProcessConfig
  zvgpCgoInternal::UpdateJob
  zvgpCgoInternal::ErrorCollector
  zvgpCgoInternal::ProcessedVertex plain
  zvgpCgoInternal::ICustomMetric
  zvgpParameterization::Chart plain
  zvgpParameterization::UvGeometry
  zvgpParameterization::Size plain
  zvgpParameterization::Region plain
  zvgpParameterization::IRenderer
  zvgpParameterization::IProgress
  zvgpReebGraph
  zvgpReebGraph::SosValue plain
  zvgpReebGraph::IFunction
  zvgpReebGraph::DefaultFunction
  zvgpReebGraph::Vertex
  zvgpReebGraph::Face
  zvgpReebGraph::Face::Element plain
  zvgpReebGraph::Node
  zvgpReebGraph::Arc plain
  zvgpReebGraph::Component
  zvgpReebGraph::DualNode
  zvgpReebGraph::DualGraph
  zvgpTriangleTopology
  zvgpTriangleTopology::CheckFlag plain
  zvgpTriangleTopology::Triangle plain
  zvgpTriangleTopology::Edge
  zvgpTriangulatorBase : zvReferencedObject base
layouts zvInternalClient
  zvpGeomConvexHullConfig plain
  zvGeomConvexHullBuilder plain
  zvGeomConvexHullBuilder::VisitedEdgeInfo plain
  zvGeomConvexHullBuilder::WeightedLine
  zvGeomConvexHullBuilder::WrappingLine
  zvGeomConvexHullBuilder::WeightedNeighbour
  zvGeomConvexHullBuilder::PlaneAndPoints
  zvGeomConvexHullTester plain
  zvGeomConvexHullTolerances plain
  zvGeomEdge plain
  zvGeomHull
  zvGeomHull::WrappingEdge plain
  neighbourDirection plain
  zvgpBoolean plain
  zvgpBoolean::Operator plain
  zvgpBoolean::Operand
  zvgpBoolean::Operand::eType plain
  zvgpBoolean::ErrorType plain
  zvgpBoolean::Error plain
  zvgpBoolean::Config plain
  zvgpBoolean::Infos
  zvgpBoolean::Evaluator
  zvgpCgo plain
  zvgpCgo::Tracker
  zvgpCgo::Config
  zvgpCgo::Config::VertexSemantic plain
  zvgpCgo::Config::VertexCombinator plain
  zvgpCgo::Config::SolverAccuracy plain
  zvgpCgo::IProgress
  zvgpCgo::ClusterData plain
  zvgpIndexedMeshDefinitions plain
  zvgpIndexedMeshDefinitions::Vertex plain
  zvgpIndexedMeshDefinitions::Triangle plain
  zvgpIndexedMeshDefinitions::Edge plain
  zvgpIndexedMesh : zvReferencedObject base
  zvgpIndexedMesh::Flags plain
  zvgpIndexedMesh::EdgeMatch
  zvgpIndexedMesh::StripConfig plain
  zvgpIndexedMesh::SetInfos
  zvgpIndexedMesh::EdgeBarrier
  zvgpIndexedMesh::IVertexRemoval
  zvgpIndexedMesh::ITriangleRemoval : zvgpIndexedMesh::IVertexRemoval
  zvgpIndexedMesh::IEdgeCollapse : zvgpIndexedMesh::ITriangleRemoval
  zvgpMeshBase plain
  zvgpMeshBase::Vertex plain
  zvgpMeshBase::Triangle plain
  zvgpMeshBase::Edge plain
  zvgpMesh : zvReferencedObject base
  zvgpMesh::eHollows plain
  zvgpMesh::TrianglePair
  zvgpMesh::SingleEdge
  zvgpMesh::FloodPolicy plain
  zvgpMesh::FloodFillDetachedPartsPolicy plain
  zvgpMesh::FloodFillDetachedOrMaterialBoundariesPartsPolicy plain
  zvgpMesh::CollapseEdgePolicy
  zvgpMesh::FanEdgeCollector
  zvgpMesh::CollapseMetric
  zvgpMesh::SimplifyConfig plain
  zvgpMesh::SurfaceSamplingConfig plain
  zvgpMesh::HoleFillingConfig plain
  zvgpMesh::PointShape
  zvgpMesh::LineShape
  zvgpMesh::ExtrudeShape
  zvgpMesh::TriangleShape
  zvgpMesh::ExternShape
  zvgpMesh::ConvexHullShape
  zvgpMesh::SortByArea plain
  zvgpMesh::Location
  zvgpMesh::Location::Region
  zvgpMesh::Location::Region::eType plain
)golden";
