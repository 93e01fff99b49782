"""The table of scripts/bench: each kit benchmark's time per item over its peer's.

    benchtable.py RESULTS_DIR CMAKE_CACHE [--markdown FILE --load LOAD --command COMMAND]

RESULTS_DIR holds one Google Benchmark JSON file per program (zvBench<Program>.json). The table goes to
standard output; with --markdown the same rows are also written as a page, grouped by topic, whose header
gives COMMAND, the command line that made it, and LOAD, the load average when the benchmarks began, beside the
one at the end.
"""
import datetime, glob, json, os, re, sys

# (program, kit benchmark pattern, peer name from its groups, peer)
PAIRS = [
    ("Jobs", r"BM_EmptyJobs/(.*)", r"BM_Tbb_EmptyJobs/\1", "TBB"),
    ("Jobs", r"BM_FanOutJobs/(.*)", r"BM_Tbb_FanOutJobs/\1", "TBB"),
    ("Jobs", r"BM_TaskGraph/(.*)", r"BM_Tbb_TaskGraph/\1", "TBB"),
    ("Tazu", r"BM_TazuBuild/(\d+)/1", r"BM_BulletBvhBuild/\1", "Bullet"),
    ("StaticCompound", r"BM_KitBake", "BM_BulletBuild", "Bullet"),
    ("StaticCompound", r"BM_Kit(ClosestRay|QueryAabb)", r"BM_Bullet\1", "Bullet"),
    ("Tazu", r"BM_TazuBoxQuery", "BM_BulletProcessAllTriangles", "Bullet"),
    ("Tazu", r"BM_TazuRay", "BM_BulletRaycast", "Bullet"),
    ("TazuMesh", r"BM_TazuMeshRay", "BM_BulletBvhMeshRay", "Bullet"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshBuild/(\d+)/(\d+)", r"BM_BulletBvhMeshBuild/\1/\2", "Bullet"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshBuild/(\d+)/0", r"BM_TazuExtendedMeshBuild/\1", "Tazu extended mesh"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshRay/(\d+)", r"BM_BulletBvhMeshRay/\1", "Bullet"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshRay/(\d+)", r"BM_TazuExtendedMeshRay/\1", "Tazu extended mesh"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshAabb/(\d+)/(\d+)", r"BM_BulletBvhMeshAabb/\1/\2", "Bullet"),
    ("BvCompressedMesh", r"BM_BvCompressedMeshAabb/(\d+)/(\d+)", r"BM_TazuExtendedMeshAabb/\1/\2", "Tazu extended mesh"),
    ("Welding", r"BM_ZvSlidingBox/0/([01])", r"BM_BulletSlidingBox/\1", "Bullet"),
    ("Welding", r"BM_ZvComputeWelding/(\d+)", r"BM_BulletGenerateInternalEdgeInfo/\1", "Bullet"),
    ("BroadPhase", r"BM_Sweep(Update|Churn|Rays)", r"BM_Bullet\1/dbvt:0", "Bullet"),
    ("TreeBroadPhase", r"BM_(Update|Rays)/kind:[13]/boxes:(\d+)(/single:0)?", r"BM_Bullet\1/dbvt:1/boxes:\2", "Bullet"),
    ("TreeBroadPhase", r"BM_Frustum/kind:[13]/(boxes:\d+)", r"BM_BulletFrustum/\1", "Bullet"),
    ("GeometryTrees", r"zv(\w+)/(\d+)", r"bt\1/\2", "Bullet"),
    ("GeometryGsk", r"BM_GskPenetration/(\d+)", r"BM_CcdPenetrationEpa/\1", "libccd"),
    ("GskPhysics", r"BM_ClosestPointsWarm", "BM_BulletClosestPoints", "Bullet"),
    ("GskPhysics", r"BM_Penetration", "BM_BulletPenetrationEpa", "Bullet"),
    ("GskPhysics", r"BM_Penetration", "BM_CcdPenetrationEpa", "libccd"),
    ("GskPhysics", r"BM_TimeOfImpact", "BM_BulletTimeOfImpact", "Bullet"),
    ("Shapes", r"BM_(Box|Cylinder)Support_Kit", r"BM_\1Support_Scalar", "own scalar loop"),
    ("Shapes", r"BM_(Box|Cylinder)Support_Kit", r"BM_\1Support_Bullet", "Bullet"),
    ("Shapes", r"BM_(Box|Cylinder)Support_Kit", r"BM_\1Support_BulletBatched", "Bullet"),
    ("Shapes", r"BM_RayCast_Kit/(\d+)", r"BM_RayCast_Scalar/\1", "own scalar loop"),
    ("Shapes", r"BM_RayCastMany_Kit/(\d+)", r"BM_RayCastMany_Scalar/\1", "own scalar loop"),
    ("ShapesConvexVertices", r"BM_Support(Single|Batched)_Zv/(\d+)", r"BM_Support\1_Bullet/\2", "Bullet"),
    ("ShapesConvexVertices", r"BM_TriangleCastRay", "BM_TriangleCastRayScalarReference", "own scalar loop"),
    ("HeightField", r"BM_(Ray|Sphere)Cast_Dda", r"BM_\1Cast_Bullet", "Bullet"),
    ("NarrowPhase", r"BM_Kit(FindAgent|CreateDestroyAgent)", r"BM_Bullet\1", "Bullet"),
    ("Physics", r"BM_Scenes", "BM_BulletScenes", "Bullet"),
    ("Algorithms", r"BM_RadixSort32/(\d+)", r"BM_StdSort/\1", "C++ library"),
    ("Algorithms", r"BM_ZvMT19937", "BM_StdMT19937", "C++ library"),
    ("Containers", r"BM_ZvArrayPushBack/(\d+)", r"BM_StdVectorPushBack/\1", "C++ library"),
    ("Containers", r"BM_ZvPointerMap(Insert|Find)/(\d+)", r"BM_StdUnorderedMap\1/\2", "C++ library"),
    ("GeometryProcessing", r"BM_ZvHashTable(Insert|Find)", r"BM_StdUnorderedMultimap\1", "C++ library"),
    ("GeometryProcessing", r"BM_ZvSortedTreeQueue", "BM_StdMultisetQueue", "C++ library"),
    ("GeometryProcessing", r"BM_ZvGetSupportingVertex/(\d+)", r"BM_ZvcdSupportingVertexPoints4/\1", "four-lane vertex scan"),
    ("GeometryProcessing", r"BM_ZvgpJobQueue/(.*)", r"BM_TbbFlowGraph/\1", "TBB"),
    ("ConvexHull", r"BM_ZvConvexHull/(kind:\d+/points:\d+)/unsorted:[01]", r"BM_Qhull/\1", "qhull"),
    ("ConvexHull", r"BM_ZvConvexHull/(kind:\d+/points:\d+)/unsorted:[01]", r"BM_BulletConvexHullComputer/\1", "Bullet"),
    ("ConvexHull", r"BM_ZvBuildFrom(Bounded)?Planes/(planes:\d+)", r"BM_QhullHalfspaces/\2", "qhull"),
    ("ConvexHull", r"BM_ZvHull(Support|CastRay)", r"BM_BulletHull\1", "Bullet"),
    ("Triangulator", r"BM_ZvTriangulator(Points|Runs|Crossing)/(.*)", r"BM_Cgal\1/\2", "CGAL"),
    ("Triangulator", r"BM_ZvTriangulatorPoints/(.*)", r"BM_CgalPointsSorted/\1", "CGAL sorted range"),
    ("Triangulator", r"BM_ZvTriangulatorPointsBulk/(.*)", r"BM_CgalPointsSorted/\1", "CGAL sorted range"),
    ("GeometryUtils", r"BM_WeldVertices", "BM_MeshoptGenerateVertexRemap", "meshoptimizer"),
    ("ProcessingMesh", r"BM_ZvWeldingAppend/(\d+)", r"BM_MeshoptVertexRemap/\1", "meshoptimizer"),
    ("ProcessingMesh", r"BM_ZvLocate/triangles:(10{4,})", "BM_ZvLocate/triangles:1000", "10^3-triangle mesh"),
    ("CollisionGeometryOptimizer", r"BM_ZvCgo/(\d+)/iterations:1", r"BM_MeshoptSimplify/\1", "meshoptimizer"),
    ("CollisionGeometryOptimizer", r"BM_ZvCgoUpdate/boxed:1", "BM_ZvCgoUpdate/boxed:0", "inline update"),
    ("CollisionGeometryOptimizer", r"BM_ZvVerticesFromPlanes/(planes:\d+)", r"BM_QhullHalfspaces/\1", "qhull"),
    ("CollisionGeometryOptimizer", r"BM_ZvCgoHalf/(kind:\d+/triangles:\d+)/iterations:1", r"BM_MeshoptHalf/\1", "meshoptimizer"),
    ("CollisionGeometryOptimizer", r"BM_ZvConcaveEdges/threads:[248]/real_time", "BM_ZvConcaveEdges/threads:1/real_time", "one thread"),
    ("IndexedMesh", r"BM_ZvIndexedMeshAppend/(\d+)", r"BM_CgalSoupToSurfaceMesh/\1", "CGAL"),
    ("IndexedMesh", r"BM_ZvBuildStrips/(\d+)", r"BM_MeshoptStripify/\1", "meshoptimizer"),
    ("IndexedMesh", r"BM_ZvJobQueue(Independent|Chain)/(\d+)(/real_time)?", r"BM_TbbTaskGroup\1/\2\3", "TBB"),
    ("Strings", r"BM_ZvStringMap(Lookup|Miss)/(\d+)", r"BM_StdUnorderedMap\1/\2", "C++ library"),
    ("Strings", r"BM_ZvStringParseReal", "BM_Strtod", "C++ library"),
    ("Streams", r"BM_ZvIstreamParseDoubles", "BM_StrtodParseDoubles", "C++ library"),
    ("Streams", r"BM_ZvFile(Write|Read)Buffered/(\d+)", r"BM_StdioFile\1/\2", "C++ library"),
    ("Memory", r"BM_LifoStackOrder/(\d+)", r"BM_MallocStackOrder/\1", "C++ library"),
    ("PlanarPrimitives", r"BM_BlockStore/(\d+)", r"BM_Malloc/\1", "C++ library"),
    ("PlanarPrimitives", r"BM_(ShiftRightS64|Increment)_Simd", r"BM_\1_Scalar", "own scalar loop"),
    ("PlanarPrimitives", r"BM_QuickSortUint32/(\d+)", r"BM_StdSortUint32/\1", "C++ library"),
    ("PlanarPlanes", r"BM_(SetMulInt128|SetDot3|ExactRatioToReal)_Zv", r"BM_\1_Gmp", "GMP"),
    ("PlanarPredicates", r"BM_Orientation_Zv/(grid|gridNear)_(no)?cache", r"BM_Orientation_CgalEpick/\1", "CGAL"),
    ("PlanarPredicates", r"BM_Orientation_Zv/(general|generalNear)_(no)?cache", r"BM_Orientation_CgalExact/\1", "CGAL"),
    ("EdgeRaycast", r"BM_ZvCastSegment/extruded:([01])", "BM_CgalFirstIntersection", "CGAL"),
    ("EdgeRaycast", r"BM_ZvRayBundleAnyHit/extruded:([01])", "BM_CgalDoIntersect", "CGAL"),
    ("PlanarSplit", r"BM_ClipBounds_Zv", "BM_ClipBounds_Clipper", "polygon clipper"),
    ("PlanarSolid", r"BM_Kit/body:(\d+)", r"BM_CgalNef/body:\1/iterations:2", "CGAL"),
    ("PlanarClassify", r"BM_ClipToInside_Kit/iterations:3", "BM_ClipToInside_CgalClip/iterations:3", "CGAL"),
    ("PlanarBoolean", r"BM_KitUnion(Incremental|Pairwise)/(\d+)", r"BM_CgalCorefineUnion/\2", "CGAL"),
    ("PlanarBoolean", r"BM_KitUnion(Incremental|Pairwise)/(\d+)", r"BM_CgalNefUnion/\2/iterations:1", "CGAL"),
    ("PlanarBoolean", r"BM_KitSlabMinusGrid", "BM_CgalNefSlabMinusGrid/iterations:1", "CGAL"),
    ("PlanarVertexGeometry", r"BM_CompareFractions_Zv/(\d+/\d+)", r"BM_CompareFractions_Gmp/\1", "GMP"),
    ("PlanarVertexGeometry", r"BM_ProjectedOrientation_Zv(Exact|Approx)/(\d+)", r"BM_ProjectedOrientation_CgalExact/\2", "CGAL"),
    ("PlanarVertexGeometry", r"BM_VertexLines_Swept/(\d+)", r"BM_VertexLines_Scan/\1", "full box scan"),
    ("EdgeGeometry", r"BM_ConvertFlatGrid_Zv", "BM_ConvertFlatGrid_Clipper", "polygon clipper"),
    ("EdgeBoolean", r"BM_EdgeBoolean_Zv/(\d+)", r"BM_EdgeBoolean_Clipper/\1", "polygon clipper"),
    ("SegmentCasting", r"BM_PartitionSet_Zv/(op:\d/intervals:\d+)", r"BM_PartitionSet_Icl/\1", "Boost.ICL"),
    ("SegmentCasters", r"BM_SweepFromFace_Kit", "BM_SweepRaycasts16_Detour", "Detour"),
    ("TraversalAnalysis", r"BM_FindPairs_Direct/(edges:\d+)", r"BM_FindPairs_AllPairs/\1", "all-pairs loop"),
    ("Math", r"BM_(\w+)_Simd", r"BM_\1_Scalar", "own scalar loop"),
    ("MeshBuffers", r"BM_(Convert|ReadVectors)_Kit/(\d+)", r"BM_\1_Scalar/\2", "own scalar loop"),
    ("Sockets", r"BM_SocketAdapters/(\d+)(/real_time)?", r"BM_RawSendRecv/\1\2", "POSIX sockets"),
    ("Xml", r"BM_XmlStreamParserTokens", "BM_PugixmlLoadBuffer", "pugixml"),
    ("Tagfile", r"BM_Tagfile(Save|Load)(Graph|Structs)", r"BM_Cereal\1\2", "cereal"),
    ("Xml", r"BM_XmlStreamParserTokens", "BM_PlainRead", "plain read"),
    ("Xml", r"BM_XmlTagfileLoad", "BM_PugixmlTagfileWalk", "pugixml"),
    ("Xml", r"BM_XmlTagfileSave", "BM_PugixmlTagfileWalk", "pugixml"),
    # Whole scenes, as users step them: the box piles with the access checks off and on (as in a program
    # that starts the base system), the spheres on a mesh, the convex hulls on a terrain with the ray batch
    # over them at rest, the multithreaded pile against the peer's one-thread world, the ray batch over
    # scattered bodies and over the resting hulls (vertical and slanted) and the cars' world step.
    ("World", r"BM_KitPile/boxes:(\d+)/checks:[01](/manual_time)?", r"BM_BulletPile/\1/0", "Bullet"),
    ("World", r"BM_KitSpheresOnMesh(/manual_time)?", r"BM_BulletSpheresOnMesh/0", "Bullet"),
    ("World", r"BM_KitHullsOnTerrain/broadphase:[02](/manual_time)?", r"BM_BulletHullsOnTerrain/0", "Bullet"),
    ("WorldMt", r"BM_KitMtPile/boxes:(\d+)/threads:\d+/checks:[01](/manual_time)?", r"BM_Bullet/\1/0", "Bullet"),
    # The multithreaded step's access checks: the pile with them on over the same pile with them off.
    ("WorldMt", r"BM_KitMtPile/boxes:(\d+)/threads:(\d+)/checks:1(/manual_time)?",
     r"BM_KitMtPile/boxes:\1/threads:\2/checks:0\3", "access checks off"),
    ("WorldCasts", r"BM_Rays/0", "BM_Bullet_Rays", "Bullet"),
    ("WorldCasts", r"BM_TerrainRays/broadphase:[01]/slanted:(\d)", r"BM_Bullet_TerrainRays/slanted:\1", "Bullet"),
    ("Vehicle", r"BM_KitVehiclesWorldStep/(cars:\d+/field:\d+)", r"BM_BulletVehiclesWorldStep/\1", "Bullet"),
    # The terrain scene: the compressed mesh against the Tazu mesh, and both against the peer's quantised tree.
    ("TerrainWorld", r"BM_TerrainCompressedMesh(/manual_time)?", "BM_TerrainTazuMesh/manual_time", "Tazu extended mesh"),
    ("TerrainWorld", r"BM_TerrainCompressedMesh(/manual_time)?", "BM_TerrainBullet/manual_time", "Bullet"),
    ("TerrainWorld", r"BM_TerrainTazuMesh(/manual_time)?", "BM_TerrainBullet/manual_time", "Bullet"),
    ("TerrainWorld", r"BM_TerrainRestingQueriesCompressedMesh", "BM_TerrainRestingQueriesTazuMesh", "Tazu extended mesh"),
    ("NavMeshQueries", r"BM_KitClosestPointStatic/(\d+)", r"BM_DetourFindNearestPolyOneTile/\1", "Detour"),
    ("NavMeshQueries", r"BM_KitClosestPointDynamic/(\d+)", r"BM_DetourFindNearestPoly16Tiles/\1", "Detour"),
    ("NavMeshQueries", r"BM_KitQueryAabb/(\d+)", r"BM_DetourQueryPolygons/\1", "Detour"),
    ("NavMeshQueries", r"BM_KitSetupQueryMediator/(\d+)", r"BM_DetourCreateAndInit/\1", "Detour"),
    ("AiAvoidance", r"BM_KitSolveSingleAgent/(\d+)", r"BM_DetourSampleVelocityAdaptive/\1", "Detour"),
    ("NavMeshLineOfSight", r"BM_KitLineOfSight/(\d+)", r"BM_DetourRaycast/\1", "Detour"),
    ("AiPathfinding", r"BM_KitFindPath/(\d+)", r"BM_DetourFindPath/\1", "Detour"),
    ("AiPathfinding", r"BM_KitStringPull/(\d+)", r"BM_DetourStraightPath/\1", "Detour"),
    ("NavMeshEdgeConnection", r"BM_KitMatchEdgePairMesh", "BM_KitMatchEdgePairInstance", "instance form"),
    ("NavMeshGeneration", r"BM_KitTriangulateFaces/(\d+)", r"BM_CgalTriangulateFaces/\1", "CGAL"),
    ("NavMeshSimplification", r"BM_KitSimplifySteps12To15/(\d+)(/manual_time)?", r"BM_RecastBuildRegions/\1", "Recast"),
    ("NavMeshSimplification", r"BM_KitSimplifyNavMesh/(\d+)/(\d+)/manual_time", r"BM_RecastContoursToPolyMesh/\1/\2/13",
     "Recast"),
    ("NavMeshGeneration", r"BM_KitNavoraScene", r"BM_RecastNavoraScene", "Recast"),
    ("NavMeshGeneration", r"BM_DriverScene/older/scene:(\d)/tris:(\d+)", r"BM_DriverScene/main/scene:\1/tris:\2",
     "main driver"),
    ("NavMeshGeneration", r"BM_DriverScene/older/scene:(\d)/tris:(\d+)",
     r"BM_RecastWholePipelineScene/scene:\1/tris:\2", "Recast's whole pipeline"),
    ("NavMeshGeneration", r"BM_DriverScene/main/scene:(\d)/tris:(\d+)",
     r"BM_RecastWholePipelineScene/scene:\1/tris:\2", "Recast's whole pipeline"),
    # The AI module's step in Navora's 600 frames (manual time: the AI steps' wall clock) on more threads.
    ("NavMeshGeneration", r"BM_NavoraAiFrame/threads:([248])/manual_time", "BM_NavoraAiFrame/threads:1/manual_time",
     "its own one thread"),
    ("NavMeshSimplificationSegments", r"BM_KitSimplifySegments/(\d+)/[01]/manual_time",
     r"BM_RecastBuildContours/\1/manual_time", "Recast"),
    ("NavMeshErosion", r"BM_KitErodeNavMesh/(\d+)", r"BM_ClipperOffset/\1", "polygon clipper"),
    ("NavMeshErosion", r"BM_KitErodeNavMesh/(\d+)", r"BM_RecastErodeWalkableArea/\1", "Recast"),
    ("NavMeshErosion", r"BM_KitErodeNavMeshWallClimbing/(\d+)", r"BM_KitErodeNavMesh/\1", "ordinary erosion"),
    ("NavMeshCutting", r"BM_KitSilhouetteFromPointCloud/(\d+)", r"BM_CgalHullClipperOffset/\1", "CGAL and polygon clipper"),
    ("NavMeshCutting", r"BM_KitPointCloudGenerateSilhouettes/(\d+)", r"BM_CgalHullClipperOffset/\1", "CGAL and polygon clipper"),
    ("NavMeshCutting", r"BM_KitCutPerStep/obstacles:(\d+)/workers:[128]/budget:(-?\d+)", r"BM_KitCutPerStep/obstacles:\1/workers:0/budget:\2", "own one-thread step"),
    ("NavMeshCutting", r"BM_KitCutPerStep/obstacles:(\d+)/workers:\d+/budget:-?\d+", r"BM_DetourTileCacheStep/obstacles:\1", "Detour tile cache"),
    ("NavMeshCutting", r"BM_KitCutPerStep/obstacles:(\d+)/workers:0/budget:-1/cutter:\d", r"BM_DetourTileCacheStep/obstacles:\1", "Detour tile cache"),
    ("NavMeshCutting", r"BM_KitCutPerStep/obstacles:(\d+)/workers:0/budget:-1/cutter:1", r"BM_KitCutPerStep/obstacles:\1/workers:0/budget:-1/cutter:0", "reference face cutter"),
    ("NavMeshCutting", r"BM_KitFaceCut/(edges:\d+/silhouettes:\d+/painters:\d)", r"BM_ClipperFaceCut/\1", "polygon clipper"),
    ("NavMeshCutting", r"BM_KitTriangulatingFaceCut/(edges:\d+/silhouettes:\d+/painters:\d)", r"BM_ClipperFaceCut/\1", "polygon clipper"),
    ("NavMeshCutting", r"BM_KitTriangulatingFaceCut/(edges:\d+/silhouettes:\d+/painters:\d)", r"BM_KitFaceCut/\1", "sweep-line face cutter"),
    ("NavMeshCutting", r"BM_KitCutPerStep/obstacles:(\d+)/workers:0/budget:-1/cutter:2", r"BM_KitCutPerStep/obstacles:\1/workers:0/budget:-1/cutter:1", "sweep-line face cutter"),
    ("NavMeshCutting", r"BM_KitCutFixedSteps/(obstacles:\d+/iterations:\d+)", r"BM_DetourTileCacheFixedSteps/\1",
     "Detour tile cache, same steps"),
    ("NavMeshCutting", r"BM_KitRepathAcrossCutFloor/obstacles:(\d+)", r"BM_DetourRepathAcrossTileCache/obstacles:\1", "Detour tile cache"),
    ("NavMeshCutting", r"BM_KitBodySilhouetteStep/boxes:(\d+)/resting:(\d)", r"BM_DetourTileCacheBodies/boxes:\1/resting:\2", "Detour tile cache"),
    ("NavMeshGenerationServices", r"BM_ComputeChunkAabbs/scene:(\d)/maxSplits:\d", r"BM_UniformChunkAabbs/scene:\1",
     "uniform grid"),
    ("NavMeshGenerationServices", r"BM_MergeSections/(\d+)", r"BM_CopySectionArrays/\1", "plain array copy"),
    ("NavMeshGenerationServices", r"BM_KitFixOverlap", r"BM_ClipperUnionTriangles", "Clipper union"),
    ("NavMeshGenerationInputs", r"BM_NearbyCuttingGeometry/(seed:\d)", r"BM_NearbyCuttingGeometryScan/\1", "own scan of every triangle"),
    ("NavMeshGenerationDriver", r"BM_KitGenerateNavMesh/(\d+)", r"BM_RecastGenerateNavMesh/\1/1", "Recast at cell size 0.1 m"),
    ("NavMeshGenerationDriver", r"BM_KitGenerateNavMesh/(\d+)", r"BM_RecastGenerateNavMesh/\1/3", "Recast at cell size 0.3 m"),
    ("NavMeshSplitGeneration", r"BM_KitSplitGeneration/scene:(\d+)/threads:([1248])/real_time",
     r"BM_RecastTiledGeneration/scene:\1/threads:\2/cs:1/real_time", "Recast tiled on TBB at cell size 0.1 m"),
    ("NavMeshSplitGeneration", r"BM_KitSplitGeneration/scene:(\d+)/threads:([1248])/real_time",
     r"BM_RecastTiledGeneration/scene:\1/threads:\2/cs:3/real_time", "Recast tiled on TBB at cell size 0.3 m"),
    ("NavMeshSplitGeneration", r"BM_KitSplitGeneration/scene:(\d+)/threads:([248])/real_time",
     r"BM_KitSplitGeneration/scene:\1/threads:1/real_time", "its own one thread"),
    ("NavMeshSplitGeneration", r"BM_KitSplitGeneration/scene:(\d+)/threads:1/real_time",
     r"BM_KitSplitGeneration/scene:\1/threads:0/real_time", "calling-thread driver"),
    ("NavMeshRepair", r"BM_KitRetriangulateGroup/(.*)", r"BM_CgalRetriangulateGroup/\1", "CGAL"),
    ("AiPathTasks", r"BM_KitPathTasks/workers:(\d+)/real_time", r"BM_DetourPathThreads/workers:\1/real_time", "Detour"),
    ("AiWorld", r"BM_KitWorldStep/real_time", "BM_DetourWorldRequests/real_time", "Detour"),
    ("AiWorld", r"BM_KitWorldStepMT/workers:(\d+)/real_time", "BM_DetourWorldRequests/real_time", "Detour"),
    ("AiCrowd", r"BM_KitCrowd/(\d+)/real_time", r"BM_DetourCrowd/\1/real_time", "Detour"),
    ("AiCrowd", r"BM_KitCrowdTasks/agents:(\d+)/workers:\d+/real_time", r"BM_DetourCrowd/\1/real_time", "Detour"),
    # The whole run over the peer's whole run, which goes on to 3,000 steps when not all arrive: read the
    # stepMs row. Route 0 walks the characters straight to their goals, 1 along the one-way round.
    ("AiCrowdScene", r"BM_KitCrowdScene/(\d)/real_time", r"BM_DetourCrowdScene/\1/real_time", "Detour"),
    ("AiClustering", r"BM_KitFindPathPlain", "BM_DetourFindPathStraight", "Detour"),
    ("AiClustering", r"BM_KitFindPathHierarchical", "BM_DetourFindPathStraight", "Detour"),
    ("AiDebugDraw", r"BM_KitShowStreamingCollection", "BM_PlainFaceWalk", "plain face walk"),
    ("NavMeshLineOfSight", r"BM_KitLineOfSightWithRadius/(\d+)", r"BM_KitLineOfSight/\1", "radius 0"),
    ("NavMeshLineOfSight", r"BM_KitFaceCrossingCold/(\d+)", r"BM_KitFaceCrossingWarm/\1", "warm caches"),
    ("NavMeshLineOfSight", r"BM_KitBulkVertexClearances/(\d+)", r"BM_KitFloodVertexClearances/\1", "per-vertex flood"),
    ("DeepCopy", r"BM_DeepCopy", "BM_PlainCopy", "plain copy of the bytes"),
    ("AiSearchState", r"BM_KitExpansion/(\d+)", r"BM_StdExpansion/\1", "C++ library"),
    ("AiGraph", r"BM_RunTaskGraphEmpty/(\d+)(/real_time)?", r"BM_Tbb_TaskGroupEmpty/\1", "TBB"),
    ("AiGraph", r"BM_RunTaskGraph10us/(\d+)(/real_time)?", r"BM_Tbb_TaskGroup10us/\1", "TBB"),
    ("Packfile", r"BM_PackfileLoadInPlace", "BM_PackfilePlainRead", "plain read of the bytes"),
    ("Packfile", r"BM_PackfileLoad", "BM_PackfilePlainRead", "plain read of the bytes"),
    ("Packfile", r"BM_PackfileVerifiedLoadInPlace", "BM_PackfilePlainRead", "plain read of the bytes"),
    ("Packfile", r"BM_PackfileLoadInPlace", "BM_CerealLoad", "cereal"),
    ("Packfile", r"BM_PackfileVerifiedLoadInPlace", "BM_CerealLoad", "cereal"),
    ("Packfile", r"BM_PackfileSave", "BM_CerealSave", "cereal"),
    ("Packfile", r"BM_PackfileLoadInPlace", "BM_FlatBuffersVerifyAndWalk", "FlatBuffers"),
    ("Packfile", r"BM_PackfileVerifiedLoadInPlace", "BM_FlatBuffersVerifyAndWalk", "FlatBuffers"),
    ("Packfile", r"BM_PackfileVerifiedLoad", "BM_PackfilePlainRead", "plain read of the bytes"),
    ("Packfile", r"BM_PackfileVerifiedLoad", "BM_FlatBuffersVerifyAndWalk", "FlatBuffers"),
]
# Scene rows also compare these counters (milliseconds per step of a window, or per ray batch) when both
# sides report them.
WINDOWS = ("fall_ms", "settle_ms", "ray_batch_ms", "rest_ms", "build_ms", "stepMs")
# Counters printed beside a scene row's ratio and its windows' ratios, the kit's and then the peer's where it has
# one.
NOTES = ("sleep_step", "active_end", "mean_speed_end", "fell_through", "off_mesh", "state_hash", "reports", "conflicts",
         "load/mg", "terrain_bytes", "ray_hits", "arrived", "lastArrival", "columns_upright_end", "max_lean_end",
         "ground_depth_end", "path_hash", "velocity_hash", "sight_hash", "tri_hash", "tri_set_hash", "hull_hash",
         "mesh_hash", "out_hash", "locate_hash", "bytes_hash", "hash")
# Those of them that are reals, not counts.
REAL_NOTES = ("load/mg", "mean_speed_end", "max_lean_end", "ground_depth_end")
INSTALL = {"Bullet": "libbullet-dev", "libccd": "libccd-dev", "TBB": "libtbb-dev", "pugixml": "libpugixml-dev", "qhull": "libqhull-dev",
           "meshoptimizer": "libmeshoptimizer-dev", "GMP": "libgmp-dev", "Detour": "librecast-dev",
           "CGAL": "libcgal-dev"}
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

def base(name):
    """The name without the run settings Google Benchmark appends."""
    return re.sub(r"/(iterations:\d+|min_time:[\d.]+s?|repeats:\d+)", "", name)

def per_item(b):
    """Wall time of one item (one iteration where no item count is set), ns."""
    if b.get("items_per_second"):
        return 1e9 / b["items_per_second"]
    return b["real_time"] * SCALE.get(b.get("time_unit", "ns"), 1.0)

def fmt(ns):
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return "%.3g %s" % (ns / f, unit)
    return "%.3g ns" % ns

def median_run(repetitions):
    """The repetition of median time per item: one busy moment of the host moves a single run."""
    return sorted(repetitions, key=per_item)[len(repetitions) // 2]

def notes(b, p):
    """The scene counters of a row: kit value, and the peer's after a slash where it has the counter."""
    out = []
    for key in NOTES:
        if key not in b:
            continue
        text = "%s %s" % (key, "%.3f" % b[key] if key in REAL_NOTES else "%d" % b[key])
        # A peer's hash is its own, except a triangle set both sides hash alike.
        if p is not None and key in p and (not key.endswith("hash") or key == "tri_set_hash"):
            text += " / %s" % ("%.3f" % p[key] if key in REAL_NOTES else "%d" % p[key])
        out.append(text)
    return ", ".join(out)

# The page's topics, in its order: a title, a sentence on what is compared, the programs whose rows stand
# under it, and figures that no row gives (read from a program's output or from a benchmark without a peer,
# and kept by hand). Every program of PAIRS belongs to exactly one topic.
TOPICS = [
    ("Base system",
     "The kit's jobs, containers, strings, streams, allocators, SIMD math, sockets and vertex buffers against "
     "TBB, the C++ standard library, plain POSIX calls and the same loops written without SIMD.",
     ["Jobs", "Algorithms", "Containers", "Strings", "Streams", "Memory", "Math", "MeshBuffers", "Sockets"], []),
    ("Collision geometry",
     "Building and querying the kit's bounding-volume trees, meshes and height fields, shape support and ray "
     "casts, and triangle welding, against Bullet's trees, meshes and shapes (and the compressed mesh against the "
     "extended mesh under a Tazu tree).",
     ["Tazu", "TazuMesh", "StaticCompound", "BvCompressedMesh", "GeometryTrees", "Shapes", "ShapesConvexVertices",
      "HeightField", "Welding"],
     ["A box sliding over a flat welded grid sees contact normals up to 16 degrees off at triangle edges on the "
      "extended mesh and 3 degrees on the compressed mesh; Bullet's adjusted normals are exact there."]),
    ("Collision detection",
     "Closest points, penetration depth and time of impact of convex pairs, the broadphases and the collision "
     "agents' bookkeeping, against Bullet and libccd.",
     ["GeometryGsk", "GskPhysics", "BroadPhase", "TreeBroadPhase", "NarrowPhase"], []),
    ("Physics scenes",
     "Whole worlds stepped as a user steps them: box piles (one thread and several), spheres on a mesh, hulls on "
     "a terrain, ray batches, cars and the million-triangle terrain, against Bullet's world on the same scene. "
     "The bracketed rows compare the named windows of a run (falling, settling, at rest, the ray batch).",
     ["Physics", "World", "WorldMt", "WorldCasts", "Vehicle", "TerrainWorld"],
     ["The multithreaded step against the kit's own one-thread step (BM_KitMtPile at several thread counts): a "
      "10,000-box pile takes about 0.26 of its one-thread time on 8 threads and 0.21 on 12 (0.22 and 0.18 once it "
      "settles), the 1,000-box pile about 0.7 on 12 threads.",
      "At the default four solver iterations a 10,000-box pile dropped as a lattice has 9,954 bodies awake after "
      "600 steps (the Bullet pile at 4 iterations is no different): its 25-box columns meet at up to 15 m/s, overlap "
      "by up to 0.4 m and fall; the same lattice stacked at rest sleeps at step 193 (BM_KitPileRest). The 1,000-box "
      "pile sleeps at step 121.",
      "Serving BoxPile to loopback viewers (BM_PileServed of the VisualDebugger program, the stepping thread's "
      "CPU time): about 14 % of a falling 1,000-box step and 13 % of a falling 10,000-box one with one viewer, "
      "23-37 % and 24-32 % with four, about 3 % of the 10,000-box heap that does not sleep, and 0.02-0.05 ms a "
      "step when every body sleeps. The moved boxes are found and packed once a step for every viewer; what "
      "remains is mostly the socket: each step's write hands the bytes to the loopback and wakes the viewer, "
      "and the lock step's read of its batch."]),
    ("Serialisation",
     "Saving and loading tagfiles, XML and packfiles, and deep copies, against cereal, pugixml, FlatBuffers and "
     "a plain read or copy of the same bytes.",
     ["Tagfile", "Xml", "Packfile", "DeepCopy"],
     ["The packfile rows load 256 MB; the verified rows check every slot through the class records as they "
      "patch it, in place or into a buffer as the front door does."]),
    ("Navigation AI",
     "Nav-mesh queries, line of sight, path finding and string pulling, cutting around obstacles, avoidance, the "
     "AI world's step, crowds and the hierarchical search, against Detour, its tile cache and DetourCrowd on the "
     "same meshes and agents.",
     ["NavMeshQueries", "NavMeshLineOfSight", "AiPathfinding", "AiClustering", "AiSearchState", "AiPathTasks",
      "NavMeshCutting", "NavMeshGeneration", "NavMeshGenerationDriver", "AiAvoidance", "AiWorld", "AiCrowd", "AiCrowdScene", "AiGraph",
      "AiDebugDraw"],
     ["The first searches over an instance fill its vertex clearances by a flood from each vertex and take 1.2 to "
      "1.9 ms a path; the path-finding rows are measured with warm clearance caches.",
      "Applying and restoring 100 four-piece face-cut records on a 10^4-face grid takes about 3.3 ms (1,000 "
      "records: 95 ms). Cutting under a single moving box is dominated by a fixed pass over the faces, and workers "
      "do not make the cut faster yet.",
      "Clustering gives a mesh its cluster graph in about 120 to 170 microseconds a face.",
      "The kit's characters steer straight to their goals; in the crowd scene DetourCrowd lets agents overlap by up "
      "to 0.7 m.",
      "The AI geometry viewer builds a 10^5-face instance in about 19 ms and spends about 0.9 ms a step at rest "
      "(the user-edge walk).",
      "Generation makes a nav mesh of 1,000 convex faces from 10^4 triangles in groups of ten in about 1.6 ms "
      "(BM_KitCreateNavMesh)."]),
    ("Nav-mesh generation inputs",
     "The cutting geometry gathered near each walkable triangle of a 10^5-triangle terrain with 100 boxes, through "
     "the triangle tree, against the same prism and box tests over every triangle.",
     ["NavMeshGenerationInputs"],
     ["On the same terrain (two seeds) the head-room rays of 10^4 walkable triangles against their nearby cutting "
      "geometry take about 1.6 ms, the removal pass over those triangles (single, bundle and carver tests against "
      "the whole cutting geometry) about 8 ms, and region pruning before triangulation over all 10^5 walkable "
      "triangles about 70 ms."]),
    ("Nav-mesh simplification",
     "Steps 12 to 15 of the simplification (vertex clean-up, boundary edge filter, partitioning, border tracing) "
     "on unwelded floors of 10^4 to 10^6 triangles with holes and terraces, against Recast's watershed regions "
     "(rcBuildRegions) on the same floor rasterised at cell size 0.1; and the whole simplification "
     "(simplifyNavMesh, default settings) of the unsimplified meshes of four scenes (a floor with boxes, stairs "
     "and ramps, a terrain of 10^4 to 10^6 triangles, a three-storey building) against Recast's rcBuildContours, "
     "rcBuildPolyMesh and rcBuildPolyMeshDetail of its regions of the same scenes at cell size 0.1.",
     ["NavMeshSimplification"],
     ["Partitioning takes about two thirds of the kit's time, most of it in the boundary tree queries of the "
      "growth test; the clean-up takes about a quarter.",
      "In the whole simplification the kit's time per 10^4 input faces stays near 12 ms from 10^4 to 10^6 "
      "terrain faces, half of it partitioning; Recast's rows cost the same at every terrain size, as its grid "
      "does not change. Both keep the walkable area within 0.5 % of the exact figure; without height "
      "partitioning, the default, the kit flattens the rolling terrain to a handful of faces."]),
    ("Nav-mesh segment simplification",
     "Step 16 of the simplification (twins, hole boxes, convex and concave vertex removal) on the borders steps 12 "
     "to 15 trace from the same floors, with and without notch filling (second argument 1, 0), against Recast's "
     "contours (rcBuildContours) of its watershed regions at cell size 0.1, with maxError equal to the kit's "
     "maxBorderDistanceError (0.13 m); items are border vertices, each border counted once per side.",
     ["NavMeshSimplificationSegments"],
     ["Recast rasterises, so its raw contours hold about ten times the kit's traced vertices; it keeps about 15 % "
      "of them, the kit 60 to 75 % (86 % without notch filling), about half as many vertices as Recast in all. "
      "The largest distance of a traced vertex from its simplified border stays within 0.13 m without notch "
      "filling (0.11 m); filling notches, which measures no distance, reaches 0.75 m on internal borders and "
      "0.25 m on the mesh boundary. Recast refines only walls, which stay on their raw contour, and reaches "
      "0.98 m on borders between regions.",
      "About four fifths of the kit's pass is its per-segment gathering and boxing of the neighbouring borders, "
      "repeated for every segment of a partition, so its time per vertex grows with the partition's border."]),
    ("Nav-mesh erosion",
     "Erosion by r 0.5 of floors of 10^3 to 10^5 unit quads with 2 % one-cell holes (bands, corner wedges, the cut "
     "through a temporary AI world, collapse and welds), against the polygon clipper's round inward offset of the "
     "same outline and Recast's rcErodeWalkableArea on a compact heightfield of the floor at cell size r / 4.",
     ["NavMeshErosion"],
     ["The walkable areas left agree within 0.5 % between the three. The cut through the AI world's face cutter "
      "takes about half of the kit's time, making the cutters under a tenth. After its erosion Recast takes about "
      "8 ms, 0.1 s and 1.6 s more to reach a polygon mesh (distance field, regions, contours, "
      "BM_RecastRegionsToPolyMesh).",
      "Eroded as a mesh that climbs walls (BM_KitErodeNavMeshWallClimbing) the same floors leave the same area "
      "within 0.01 m^2 in about the same time; making the cutters, with one unfolded copy of each piece per face "
      "it reaches, takes about 1.3 to 1.6 times as long as in ordinary mode."]),
    ("Nav-mesh repair",
     "Overlapping-triangle groups of 2 to 1,000 retriangulated in their own integer domain, against CGAL's "
     "constrained Delaunay triangulation (exact predicates and intersections) of the same quantised sides; the "
     "vertex weld and the sliver collapse have no peer and are listed for their times.",
     ["NavMeshRepair"],
     []),
    ("Nav-mesh generation services",
     "Split generation's chunk boxes of 10^6 triangles (adaptive, every box examined counting every triangle), on a "
     "terrain and on a terrain with a dense town in one corner swept over maxSplits, and the merge of 16 loaded "
     "sections of 10^4 faces into one nav mesh; no peer has these steps. The overlapping-triangle fixer on a floor of "
     "100,352 triangles modelled twice 0.0005 apart, beside Clipper's union of the same 200,704 triangles.",
     ["NavMeshGenerationServices"],
     ["On the town the adaptive method gives 4, 7, 19, 19 and 19 chunks for maxSplits 0 to 4: boxes stop splitting "
      "once they hold 100,000 triangles or fewer, so deeper limits only cost the counting of the boxes examined."]),
    ("Split generation",
     "Split generation of a 10^5- and a 10^6-triangle rolling terrain and a three-storey building with ramps, walls "
     "and pillars (scene 0, 34,954 triangles) in 4 x 4 chunks, the multithreaded driver on 1, 2, 4 and 8 threads "
     "(the calling thread and 0, 1, 3 or 7 pool workers) and the calling-thread driver (threads:0), without "
     "simplification, against Recast's tiled build of the same scene in tiles of the chunks' size "
     "(rcRasterizeTriangles to rcBuildPolyMeshDetail, the tiles on a TBB arena of as many threads, each added with "
     "dtNavMesh::addTile) at cell sizes 0.1 and 0.3 m.",
     ["NavMeshSplitGeneration"],
     ["On a host loaded by other work (load 4 to 15): the kit takes 0.36, 1.29 and 13.9 s on one thread for the "
      "building, the 10^5 and the 10^6 terrain (103, 130 and 139 ms per 10^4 triangles, so 1.07 times as much per "
      "triangle at 10^6 as at 10^5) and 0.12, 0.39 and 3.96 s on 8 (2.5 to 3.5 times faster); the calling-thread "
      "driver takes as long as one thread. Recast at cell size 0.1 takes 0.21, 0.76 and 0.87 s on one thread and "
      "0.044, 0.21 and 0.24 s on 8.",
      "Walkable areas in the ground plane: the terrains 10,000 m^2 in both (Recast at 0.3 m: 10,040), the building "
      "10,616 m^2 in the kit against 10,562 in Recast at 0.1 m (0.5 % less) and 10,472 at 0.3 m. Without "
      "simplification every input triangle of the terrain stays a face (102,141 and 1,008,188 faces); Recast "
      "merges the terrain into 38 polygons and the building into 435."]),
    ("Nav-mesh edge connection",
     "The edge-pair test over a generated mesh against the same test read through an instance, as the run-time "
     "cutter and streaming call it; no peer has these steps.",
     ["NavMeshEdgeConnection"],
     ["One connectEdges pass over a 10^5-triangle terrain, every triangle a face (BM_KitConnectEdges): about 86 ms "
      "for the first pass over welded faces (150,080 exact pairs), 0.87 s for a later pass over unwelded faces "
      "(4.9 million pairs tested a second) and 1.2 s with the traversal checks against the terrain (3.6 million a "
      "second).",
      "Merging the 301,056 vertices of the unwelded terrain into 50,625 takes about 27 ms (BM_KitMergeVertices)."]),
    ("Geometry processing",
     "Convex hulls, triangulation, mesh welding and simplification, strips and the job queue, against qhull, "
     "Bullet, CGAL, meshoptimizer and TBB.",
     ["GeometryProcessing", "ConvexHull", "Triangulator", "GeometryUtils", "ProcessingMesh",
      "CollisionGeometryOptimizer", "IndexedMesh"],
     ["Halving spheres and noisy terrains leaves the input 0.013 to 0.021 from the kit's result against 0.004 to "
      "0.015 from meshoptimizer's: the kit's surface only grows outwards, and the optimiser keeps every sampled "
      "input vertex inside the closed output, which meshoptimizer does not.",
      "Hulls from planes clip a box by the planes and test only the triples of planes near each corner of that "
      "region against the planes near that corner; a set whose region the search cannot vouch for (unbounded, "
      "empty, nearly coincident planes, or a corner near more than 24 planes) takes the loop over every triple, "
      "cubic in the planes. At 1,000 planes the point hull of about 2,000 corners (its insertions: new fan "
      "triangles and their links) is about 40 % of the time, clipping the region about 30 % and the faces about "
      "13 %; part of the corners row's time at 1,000 planes (about an eighth, a quarter before the element pool "
      "handed released slots out again) is the kernel faulting in the heap that each build returns to the system.",
      "The sorted point build orders up to 262,144 points by one radix sort of the packed quantised positions "
      "when they are all distinct (equal positions, and larger sets, keep the comparison sort and its order).",
      "Locating a point on a 10^5-triangle mesh visits about 156 tree nodes and 49 triangles for points in a shell "
      "about a sphere, 9 to 14 microseconds each, most of it waiting on memory."]),
    ("Segment casting",
     "Interval partitions as the segment casters and traversal analyses use them: intersecting, subtracting and "
     "joining domains (op 0, 1, 2) against Boost.ICL's interval set, and envelopes and sliding-window minima; "
     "the geometry caster's casts (cast 0 down, 1 down with extrusion, 2 against the edge walls, 3 turned, "
     "4 the extremal profile) of 2 m segments over terrains of 10^4 to 10^6 triangles, and a 2 m segment swept "
     "3 m across a nav mesh of 10^5 quads against 16 Detour raycasts sampling the same sweep.",
     ["SegmentCasting", "SegmentCasters"],
     ["The sweep walks the faces the swept region crosses, without a tree, so its time does not grow with the "
      "mesh; Detour's 16 rays run over a tile of the cells around the sweep, since one tile cannot hold 10^5 "
      "quads and a raycast from its start polygon visits only the polygons it crosses."]),
    ("Traversal analysis",
     "The paired edge finder's direct search against testing every pair of boundary edges, a run of the "
     "traversal analysis with no analyzers over 1 to 64 sections (build time, bytes per section), and the five "
     "analyzers alone and together over a seeded level of 1 to 64 sections of blocks, gaps, walls, ledges and "
     "beams (time per section pair, annotations, mean shortening of 100 seeded paths); no peer annotates "
     "traversals.",
     ["TraversalAnalysis"],
     ["Analyzer 0 to 4 are jump, drop-down, climb-up, vault and duck-under, 5 all five; each run builds the "
      "sections' acceleration data anew, so one analyzer's time per pair includes that build."]),
    ("Exact planar geometry",
     "Wide integers, exact predicates, polygon splitting, planar solids and their booleans, and edge geometries, "
     "against GMP, CGAL and the polygon clipper.",
     ["PlanarPrimitives", "PlanarPlanes", "PlanarPredicates", "PlanarVertexGeometry", "PlanarSplit",
      "PlanarClassify", "PlanarSolid", "PlanarBoolean", "EdgeGeometry", "EdgeBoolean", "EdgeRaycast"],
     ["A planar solid of a convex body of many faces is slow against CGAL's Nef polyhedron: each plane is scored "
      "against every face left, and every split reclassifies the inner cell's faces."]),
]


def topic_of(program):
    """The title of the program's topic; a program without one is a fault of this table."""
    for title, _, programs, _ in TOPICS:
        if program in programs:
            return title
    raise KeyError("bench program %s has no topic in scripts/benchtable.py" % program)


def load_runs(out):
    """Program -> benchmark name -> the median repetition, from RESULTS_DIR's JSON files."""
    runs = {}
    for path in sorted(glob.glob(os.path.join(out, "zvBench*.json"))):
        program = os.path.basename(path)[len("zvBench"):-len(".json")]
        with open(path) as f:
            data = json.load(f)
        by_name = {}
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "aggregate":
                by_name.setdefault(base(b["name"]), []).append(b)
        runs[program] = {name: median_run(bs) for name, bs in by_name.items()}
    return runs


def peers_found(cache):
    """Peer -> whether the benchmark build found it, from the build's CMake cache."""
    cached = open(cache).read() if os.path.exists(cache) else ""

    def cached_path(name, kind="FILEPATH"):
        return re.search(r"^%s:%s=(?!.*NOTFOUND)" % (name, kind), cached, re.M) is not None

    found = {"Bullet": "ZV_BULLET_FOUND:INTERNAL=1" in cached, "libccd": cached_path("ZV_LIBCCD"),
             "TBB": cached_path("TBB_DIR", "PATH"), "pugixml": cached_path("ZV_PUGIXML"),
             "qhull": cached_path("ZV_QHULL"), "meshoptimizer": cached_path("ZV_MESHOPTIMIZER"),
             "GMP": cached_path("ZV_GMP"), "Detour": cached_path("ZV_DETOUR"),
             "CGAL": cached_path("ZV_CGAL_INCLUDE", "PATH")}
    found["CGAL and polygon clipper"] = found["CGAL"] and cached_path("ZV_CLIPPER")
    found["Detour tile cache"] = found["Detour"] and cached_path("ZV_DETOUR_TILE_CACHE") and cached_path("ZV_RECAST")
    for cs in ("0.1", "0.3"):
        found["Recast tiled on TBB at cell size %s m" % cs] = found["Detour"] and found["TBB"] and cached_path("ZV_RECAST")
    return found


# Every peer's Debian package, cereal and FlatBuffers (header-only) among them.
PEER_PACKAGES = ("libbullet-dev libccd-dev libtbb-dev libpugixml-dev libqhull-dev libmeshoptimizer-dev libgmp-dev "
                 "libcereal-dev libflatbuffers-dev librecast-dev libcgal-dev libpolyclipping-dev")
INSTALL["CGAL and polygon clipper"] = "libcgal-dev libpolyclipping-dev"
INSTALL["Detour tile cache"] = "librecast-dev"
for cs in ("0.1", "0.3"):
    INSTALL["Recast tiled on TBB at cell size %s m" % cs] = "librecast-dev libtbb-dev"


def make_rows(runs, found):
    """(program, kit benchmark, kit/item, peer benchmark, peer/item, kit/peer, notes, peer) per compared item."""
    rows = []
    for program, pattern, peer_fmt, peer in PAIRS:
        for name, b in runs.get(program, {}).items():
            m = re.fullmatch(pattern, name)
            if not m:
                continue
            peer_name = m.expand(peer_fmt)
            p = runs[program].get(peer_name)
            if p is None:
                p = next((v for k, v in runs[program].items() if k.startswith(peer_name + "/")), None)
            if p is not None:
                rows.append((program, name, fmt(per_item(b)), peer_name, fmt(per_item(p)),
                             "%.2f" % (per_item(b) / per_item(p)), notes(b, p), peer))
                for w in WINDOWS:
                    if b.get(w) and p.get(w):
                        rows.append((program, name + " [" + w + "]", fmt(b[w] * 1e6), peer_name, fmt(p[w] * 1e6),
                                     "%.2f" % (b[w] / p[w]), notes(b, p), peer))
            elif not found.get(peer, True):
                rows.append((program, name, fmt(per_item(b)), peer + " not installed", "-", "-", notes(b, None),
                             peer))
    return rows


def print_table(rows, found):
    head = ("program", "kit benchmark", "kit/item", "peer benchmark", "peer/item", "kit/peer", "notes")
    table = [head] + [r[:7] for r in rows]
    w = [max(len(r[i]) for r in table) for i in range(len(head))]
    for r in table:
        print("  ".join(c.ljust(w[i]) if i != 5 else c.rjust(w[i]) for i, c in enumerate(r)).rstrip())
    missing = [p for p, ok in found.items() if not ok]
    if missing:
        print("\nPeers not installed: %s (apt-get install %s)" %
              (", ".join(missing), " ".join(INSTALL[p] for p in missing)))
    print("\nWall-clock figures; on a loaded machine they vary from run to run.")


def cell(text):
    return text.replace("|", "\\|")


def markdown(rows, found, cores, loads, date, command="scripts/bench --markdown docs/benchmarks.md"):
    """The benchmarks page: a header line, then per topic its sentence and its rows."""
    by_topic = {}
    for r in rows:
        by_topic.setdefault(topic_of(r[0]), []).append(r)
    # The benchmarks themselves keep about one core busy; more than half the cores busy is other work.
    shared = max(loads) > cores / 2
    lines = ["# Benchmarks", "",
             "Generated by `%s` on %s, on a machine of %d cores with a load average of %.1f when the run began and "
             "%.1f when it ended%s." %
             (command, date, cores, loads[0], loads[1],
              " (shared with other work, so the figures are noisier than on an idle machine)" if shared else ""),
             "",
             "Each row divides the kit's wall-clock time per item by its peer's on the same input: below 1 the kit "
             "is faster. `kit/item` and `peer/item` are the median of the repetitions; the notes give a scene's "
             "counters, the kit's and then the peer's after a slash. Run `scripts/bench` for the same table in the "
             "terminal, or `scripts/bench Program...` (the program names below) for a few programs. The peers are "
             "Debian packages: `apt-get install %s`." % PEER_PACKAGES]
    missing = [p for p, ok in found.items() if not ok]
    if missing:
        lines += ["", "Peers not installed for this run, so their rows only give the kit's time: %s (`apt-get install "
                  "%s`)." % (", ".join(missing), " ".join(INSTALL[p] for p in missing))]
    for title, sentence, _, figures in TOPICS:
        if title not in by_topic:
            continue
        lines += ["", "## " + title, "", sentence, "",
                  "| program | kit benchmark | kit/item | peer | peer benchmark | peer/item | kit/peer | notes |",
                  "| --- | --- | ---: | --- | --- | ---: | ---: | --- |"]
        for program, name, kit, peer_name, peer_time, ratio, note, peer in by_topic[title]:
            lines.append("| %s |" % " | ".join(cell(c) for c in (program, "`%s`" % name, kit, peer, "`%s`" % peer_name,
                                                                  peer_time, ratio, note)))
        if figures:
            lines += ["", "Figures no row gives, read from the programs and from benchmarks without a peer (kept by "
                      "hand, not measured by this run):", ""] + ["- " + f for f in figures]
    return "\n".join(lines) + "\n"


def main(argv):
    args = argv[1:]
    options = {}
    for key in ("--markdown", "--load", "--command"):
        if key in args:
            at = args.index(key)
            options[key] = args[at + 1]
            del args[at:at + 2]
    out, cache = args
    page = options.get("--markdown")
    found = peers_found(cache)
    rows = make_rows(load_runs(out), found)
    print_table(rows, found)
    if page:
        cores = os.cpu_count() or 1
        loads = (float(options.get("--load", os.getloadavg()[0])), os.getloadavg()[0])
        with open(page, "w") as f:
            f.write(markdown(rows, found, cores, loads, datetime.date.today().isoformat(),
                             options.get("--command", "scripts/bench --markdown " + page)))


if __name__ == "__main__":
    main(sys.argv)
