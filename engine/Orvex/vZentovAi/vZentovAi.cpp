/*
 * Generates navigation meshes from the boxes of fixed bodies, loads them into an AI world, cuts
 * them each frame with the silhouettes of movable bodies, and moves walkers and searches paths on
 * the result. A Build turns geometry into a Section, the module's list takes that record over, and
 * setLoaded moves it in and out of the world. A revision count, raised by loads, unloads and cuts,
 * tells the path search when its remembered answer is stale. The plug-in object steps the module
 * after each scene update and destroys it before the physics module goes.
 */
#include <Orvex/vZentovAi/vZentovAi.h>

#include <Orvex/Engine/OrvEngine.h>
#include <Orvex/Engine/VStreamingZone.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VRunState.h>
#include <Orvex/Run/VScriptedRun.h>
#include <Orvex/vZentov/vZentovPhysics.h>
#include <Orvex/vZentovAi/vZentovAiDisplay.h>
#include <Orvex/vZentovAi/vZentovAiWalkers.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/Graph/zvaiGraphUtils.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/Hierarchy/zvaiHierarchyUtils.h>
#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>
#include <Ai/PhysicsBridge/World/zvaiRigidsimWorldListener.h>
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>

V_IMPLEMENT_TYPE(vZentovAiCharacter, IOrvObjectComponent, Orvex::GetEngineModule());
V_REGISTER_CLASS(vZentovAiCharacter);

namespace
{
    // Engine centimetres times this give kit metres: 150 becomes 1.5. Names with TO_KIT beside
    // them are engine units; the constants below are already metres and must not be scaled again.
    constexpr float TO_KIT = vZentovConversionUtils::m_cachedOrvex2ZentovScale;
    /// Silhouettes of movable bodies reach this far (metres) up and down.
    constexpr float SILHOUETTE_EXTRUSION = 1.5f;
    /// Metres a body moves before its silhouette is made again, and by which the silhouette grows.
    constexpr float SILHOUETTE_RECOMPUTE_THRESHOLD = 0.002f;
    /// Character height of the generation, metres.
    constexpr float CHARACTER_HEIGHT = 1.5f;
    /// The walkers' width, metres: the generated mesh is eroded by half of it, the walkers' radius, so
    /// that every point left on it is that far from a wall or a drop.
    constexpr float CHARACTER_WIDTH = 0.4f;
    /// How far apart (metres) two sections' boxes and two meeting boundary edges may lie at a seam.
    constexpr float SEAM_TOLERANCE = 0.05f;
    /// Connections across seams under VAI_DEBUG_STREAMING_ZONES.
    constexpr unsigned SEAM_COLOUR = 0xFFFFFFFFu;
    constexpr unsigned LABEL_COLOUR = 0xFF141414u;

    // Scales and nothing else: the axes stay as they are, with z up on both sides.
    zvVector4f toKit(const zvvVec3& v)
    {
        return zvVector4f(v.x * TO_KIT, v.y * TO_KIT, v.z * TO_KIT);
    }

    bool isFinite(const zvvVec3& v)
    {
        // One NaN or infinite component makes the whole vector unusable. Callers test first,
        // because a single such corner would spoil the bounds that the generation of all the other
        // statics works in.
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    // Made by initPlugin and reset by the plug-in's release, so GetInstance answers null outside
    // that span and the callbacks test it before use.
    std::unique_ptr<vZentovAiModule> s_instance;

    /// A static: an entity with a mesh and a fixed rigid body.
    bool isStatic(const OrvBaseEntity_cl& entity)
    {
        const vZentovRigidBody* body = entity.GetComponentOfType<vZentovRigidBody>();
        // Dynamic and keyframed bodies are left out on purpose: they are no part of the generated
        // mesh and reach it as silhouettes through the physics bridge instead.
        return entity.GetMesh() && body && body->Motion_Type == vZentovRigidBody::MOTION_FIXED;
    }

    /// Appends the entity's mesh box, placed by its position, rotation and scaling, as 12 outward triangles.
    void addBox(const OrvBaseEntity_cl& entity, zvGeometry& geometry)
    {
        // The entity must have a mesh, which holds for callers that asked isStatic first.
        zvvVec3 lo, hi;
        entity.GetMesh()->GetBoundingBox(lo, hi);
        const zvvVec3& s = entity.GetScaling();
        const zvvMat3 m = entity.GetRotationMatrix();
        const zvvVec3 p = entity.GetPosition();
        // Indices count from the vertices already present, so many entities can share one
        // geometry. For a second box base is 8 and its triangles use vertices 8 to 15.
        const int base = geometry.m_vertices.getSize();
        for (int corner = 0; corner < 8; ++corner)
        {
            // Corner 5 is binary 101, so it takes hi.x, lo.y and hi.z. Scaling is applied here, in
            // the mesh's own axes, before the rotation.
            const float local[3] = {((corner & 1) ? hi.x : lo.x) * s.x, ((corner & 2) ? hi.y : lo.y) * s.y,
                                    ((corner & 4) ? hi.z : lo.z) * s.z};
            zvvVec3 w;
            for (int row = 0; row < 3; ++row)
            {
                // Matrix row times local corner, plus the position. The sum is still in engine
                // units; toKit converts the finished point.
                w[row] = p[row] + m.m[row][0] * local[0] + m.m[row][1] * local[1] + m.m[row][2] * local[2];
            }
            geometry.m_vertices.pushBack(toKit(w));
        }
        // Corner bits: 1 = +x, 2 = +y, 4 = +z; each face counter-clockwise seen from outside.
        static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces)
        {
            zvGeometry::Triangle t;
            // The quad is cut along the diagonal from its first to its third corner, which keeps
            // the winding in both halves: the bottom face 0, 2, 3, 1 becomes 0, 2, 3 and 0, 3, 1.
            t.set(base + f[0], base + f[1], base + f[2], 0);
            geometry.m_triangles.pushBack(t);
            t.set(base + f[0], base + f[2], base + f[3], 0);
            geometry.m_triangles.pushBack(t);
        }
    }

    const char* generationMessage(zvaiNavMeshGenerationResult result)
    {
        switch (result)
        {
        case GENERATION_EMPTY:
            return "the generation found nothing walkable (GENERATION_EMPTY)";
        case GENERATION_OUT_OF_RESOURCES:
            return "the generation ran out of memory (GENERATION_OUT_OF_RESOURCES)";
        case GENERATION_ABORTED:
            return "the generation was aborted (GENERATION_ABORTED)";
        // Catches the remaining failures. Success does not get here, as run asks for a message
        // when the result is something else.
        default:
            return "the generation failed";
        }
    }

    // Ties the module's life to the plug-in and to the frame: loading makes it, a loaded scene
    // gives it its zone sections, each scene update steps it, and either the unloading or the
    // physics module's unsync destroys it.
    class AiPlugin final : public IOrvPlugin_cl, public IOrvCallbackHandler_cl
    {
    public:
        // Runs while the static s_plugin is constructed, before any module exists, so it does no
        // more than hand over its address.
        AiPlugin() { OrvEngine::SetAiPlugin(this); }
        void initPlugin() override
        {
            // The AI module sits on the physics module and its kit.
            Orvex::Plugins.LoadEnginePlugin("vZentov");
            s_instance = std::make_unique<vZentovAiModule>();
            Orvex::Callbacks.OnUpdateSceneFinished.RegisterCallback(this);
            Orvex::Callbacks.OnAfterSceneLoaded.RegisterCallback(this);
            // The physics module stops the kit when it goes; the AI world goes first.
            vZentovPhysicsModule::OnUnsyncStatics.RegisterCallback(this);
            VCallLog::Record("vZentovAi init");
        }
        void deInitPlugin() override
        {
            release();
            VCallLog::Record("vZentovAi deinit");
        }
        const char* getPluginName() override { return "vZentovAi"; }

        void OnHandleCallback(OrvCallbackDataObject_cl* data) override
        {
            // One handler serves three callbacks and tells them apart by the sender's address.
            // Whatever is neither the unsync nor a loaded scene, null data included, counts as a
            // scene update and steps the module.
            if (data && data->m_pSender == &vZentovPhysicsModule::OnUnsyncStatics)
            {
                release();
            }
            else if (data && data->m_pSender == &Orvex::Callbacks.OnAfterSceneLoaded)
            {
                if (s_instance)
                {
                    s_instance->BuildZoneSections();
                }
            }
            else if (s_instance)
            {
                // A time difference of 0 still streams sections, steps the silhouettes and writes
                // the trace; the walkers alone stand still.
                s_instance->Step(Orvex::GetTimer()->GetTimeDifference());
            }
        }

    private:
        void release()
        {
            // The callbacks are taken off first, so that none of them can reach the module while
            // it is being destroyed.
            Orvex::Callbacks.OnUpdateSceneFinished.DeregisterCallback(this);
            Orvex::Callbacks.OnAfterSceneLoaded.DeregisterCallback(this);
            vZentovPhysicsModule::OnUnsyncStatics.DeregisterCallback(this);
            // On a null pointer this does nothing, which is the case when deInitPlugin follows an
            // unsync that already destroyed the module.
            s_instance.reset();
        }
    };

    AiPlugin s_plugin;
} // namespace

/// Pulled in by every program that links zvEngineAi (see engine/CMakeLists.txt), so that the plug-in registers.
extern "C"
{
    // C linkage keeps the name unmangled, so that a build script can name it. A linker leaves out
    // a static library's object file that nothing refers to, and s_plugin would then not be
    // constructed.
    int zvEngineAiLinked = 1;
}

namespace
{
    double millisecondsSince(std::chrono::steady_clock::time_point began)
    {
        // The steady clock does not jump when the system time is set, so a span cannot come out
        // negative.
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    }
} // namespace

// Owns the AI world and everything put into it. The world holds the address of meshListener, and
// meshListener refers to sections, so an Impl must stay where it was made; the module keeps it
// behind a pointer.
struct vZentovAiModule::Impl
{
    /// A generated section: its mesh, mediator and cluster graph, and while it is loaded its instances.
    struct Section
    {
        // The requested name for a mesh that load made, "zone" and the uid for a zone's section.
        // load compares it to recognise a mesh it already has.
        std::string name;
        // For a mesh made by load, its index in the list; for a zone's section, the zone's uid, by
        // which stream finds the schedule again.
        zvUint32 uid = 0;
        // These pointers own a reference each, but copying the record takes no new ones. Whoever
        // copies a Section must empty the source with Section(), as load and buildZoneSections do,
        // or the same references would be dropped twice.
        zvaiNavMesh* mesh = nullptr;
        zvaiStaticTreeNavMeshQueryMediator* mediator = nullptr;
        zvaiDirectedGraphExplicitCost* graph = nullptr;
        zvaiNavMeshInstance* instance = nullptr; ///< null while not loaded
        // Set and cleared together with instance; setLoaded judges by instance alone whether the
        // section is loaded.
        zvaiDirectedGraphInstance* graphInstance = nullptr;
        /// The jumps and drop-downs the traversal analysis found within the section, added at each load.
        std::vector<zvaiUserEdgeUtils::UserEdgePair> userEdges;
        // The time of generateNavMeshOnly alone, without the tagfile round trip, the traversal
        // analysis and the clustering.
        double generationMs = 0.0;
    };

    /// One generation: the statics' geometry and settings in, the section's mesh, mediator and graph out
    /// (or an error). The same road for the scene's one mesh and for each zone's section; a zone's runs as
    /// a task on the pool, touching nothing but its own record.
    struct Build
    {
        zvGeometry* geometry = nullptr;
        zvaiNavMeshGenerationSettings settings;
        Section section;
        // Holds the reason after run has answered false.
        std::string error;

        Build() : geometry(new zvGeometry()) {}
        ~Build()
        {
            geometry->removeReference();
            // Frees what run made and nobody took over. After the hand-over the record is empty
            // and this has nothing to do, so each early return in load can simply leave its Build
            // behind.
            release(section);
        }
        Build(const Build&) = delete;
        Build& operator=(const Build&) = delete;

        /// Generates, passes the mesh through a binary tagfile in memory, and clusters it; false with the error.
        bool run()
        {
            zvaiNavMesh* generated = new zvaiNavMesh();
            const auto began = std::chrono::steady_clock::now();
            const zvaiNavMeshGenerationResult result =
                zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *geometry, *generated, ZV_NULL);
            // Taken before the result is looked at, so a generation that failed has its time
            // recorded too.
            section.generationMs = millisecondsSince(began);
            if (result != GENERATION_SUCCESS)
            {
                generated->removeReference();
                error = generationMessage(result);
                return false;
            }
            // From here on the copy that was read back is used and the generated mesh is dropped,
            // so the module works on exactly what the tagfile preserves.
            zvaiNavMesh* mesh = roundTrip(*generated, error);
            generated->removeReference();
            if (!mesh)
            {
                return false;
            }
            // Stored before the next steps because analyseTraversals reads it from the section,
            // and because release then frees it when the clustering fails.
            section.mesh = mesh;
            analyseTraversals();
            section.graph = new zvaiDirectedGraphExplicitCost();
            section.mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
            // A null mediator skips the clustering, and both cases share one message. The graph
            // must exist beforehand, since clusterNavMesh fills it.
            if (!section.mediator || zvaiHierarchyUtils::clusterNavMesh(*mesh, *section.graph).isFailure())
            {
                error = "the mesh could not be clustered";
                release(section);
                return false;
            }
            return true;
        }

        /// The jumps and drop-downs a walker can take within the section, from the analyzers at their
        /// defaults with the walkers' height and radius, against the statics' boxes.
        void analyseTraversals()
        {
            // A temporary instance with the same uid as the one setLoaded makes later, to which
            // the pairs found here are added. Both callers therefore set section.uid before run.
            zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
            instance->init(section.mesh, section.uid, false);
            zvaiTraversalAnalysis* analysis = new zvaiTraversalAnalysis();
            analysis->m_settings = new zvaiTraversalAnalysisSettings();
            analysis->m_settings->m_up = settings.m_up;
            analysis->m_settings->m_characterHeight = CHARACTER_HEIGHT;
            analysis->m_settings->m_characterRadius = 0.5f * CHARACTER_WIDTH;
            analysis->m_input = new zvaiTraversalAnalysisInput();
            // The Section is constructed in the new slot by the placement new on the next line,
            // before set fills it.
            zvaiTraversalAnalysisInput::Section* input = analysis->m_input->m_sections.expandBy(1);
            ::new (static_cast<void*>(input)) zvaiTraversalAnalysisInput::Section();
            input->set(instance, geometry);
            const int triangles = geometry->m_triangles.getSize();
            // One entry per triangle, all set, so no triangle is left out of either field: two
            // boxes give 24 entries. The geometry must be complete by now, as the count is taken
            // from it.
            input->m_walkableBitfield.setSizeAndFill(triangles, 1);
            input->m_cuttingBitfield.setSizeAndFill(triangles, 1);
            analysis->m_analyzers.pushBack(new zvaiJumpAnalyzer());
            analysis->m_analyzers.pushBack(new zvaiDropDownAnalyzer());
            analysis->run();
            // Without an output userEdges stays empty and the build goes on: a section with no
            // jumps or drop-downs is a valid one.
            if (analysis->m_output)
            {
                for (const zvaiTraversalAnalysisOutput::Section& out : analysis->m_output->m_sections)
                {
                    const zvArray<zvaiUserEdgeUtils::UserEdgePair>& pairs = out.m_annotationLibrary->getUserEdgePairs();
                    // Copied into the section, because the pairs belong to the analysis, which is
                    // let go below.
                    section.userEdges.insert(section.userEdges.end(), pairs.begin(), pairs.end());
                }
            }
            analysis->removeReference();
            instance->removeReference();
        }
    };

    // Runs one Build, on a pool thread or by a direct call. It holds a reference, not a copy, so
    // the Build must outlive it and keep its address; buildZoneSections holds each behind a
    // unique_ptr, so that a growing vector does not move it.
    class BuildTask final : public zvTask
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(vZentovAiModule::Impl::BuildTask)
        explicit BuildTask(Build& build) : m_build(build) {}
        void process() override { m_ok = m_build.run(); }
        bool ok() const { return m_ok; }

    private:
        Build& m_build;
        // Written by the thread that runs process and read after the whole batch is done, so it
        // has no lock.
        bool m_ok = false;
    };

    static void release(Section& s)
    {
        // Instances first, then what they were made from. Null pointers are skipped, so a
        // half-built section can be released too. A section still loaded must be unloaded from the
        // world before this.
        for (zvReferencedObject* o :
             std::initializer_list<zvReferencedObject*>{s.instance, s.graphInstance, s.mediator, s.graph, s.mesh})
        {
            if (o)
            {
                o->removeReference();
            }
        }
        // The emptied record makes a second release of the same section do nothing.
        s = Section();
    }

    /// Counts changes of the mesh, so that a path is searched again only after one, and gives the faces
    /// that were cut or restored their jumps and drop-downs again.
    struct MeshListener final : public zvaiWorld::Listener
    {
        // Keeps a reference to the list, so sections added later are seen without telling the
        // listener.
        explicit MeshListener(const std::vector<Section>& s) : sections(s) {}
        void dynamicNavMeshModifiedCallback(zvaiWorld::NavMeshModifiedCallbackContext& context) override
        {
            // Raised on every callback, even one with no cut or restored faces. The worst that
            // brings is one more path search.
            ++revision;
            reapplyUserEdges(*context.m_world, *context.m_cutFaceKeys, *context.m_uncutFaceKeys);
        }
        /// The cutter drops the user edges of the faces it cuts, and those of the pieces it removes when it
        /// restores a face: the loaded sections' pairs on those faces go on over the pieces, or on the face
        /// as it was.
        void reapplyUserEdges(zvaiWorld& w, const zvArray<zvaiPackedKey>& cut, const zvArray<zvaiPackedKey>& uncut)
        {
            // Without a cutter, or with both key lists empty, there is no face to give pairs back
            // to, and the pass over all sections is spared.
            if (w.m_cutter == ZV_NULL || (cut.isEmpty() && uncut.isEmpty()))
            {
                return;
            }
            zvArray<zvaiUserEdgeUtils::UserEdgePair> pairs;
            for (const Section& s : sections)
            {
                // Pairs of a section that is not loaded have no instance to go on; setLoaded adds
                // them when the section comes back.
                if (s.instance)
                {
                    for (const zvaiUserEdgeUtils::UserEdgePair& pair : s.userEdges)
                    {
                        pairs.pushBack(pair);
                    }
                }
            }
            if (!pairs.isEmpty())
            {
                // The pairs of all loaded sections are handed over; the cut and uncut keys say
                // which faces are concerned.
                zvaiUserEdgeUtils::addUserEdgePairsForCutFaces(*w.m_streamingCollection, pairs, *w.m_cutter, cut, uncut,
                                                               zvaiUserEdgeUtils::CutMeshUpdateParameters());
            }
        }
        const std::vector<Section>& sections;
        // Compared for equality and otherwise meaningless. It starts at 0 and grows, so the
        // initial lastRevision of -1 matches no state of the mesh.
        long long revision = 0;
    };

    zvaiWorld* world = nullptr;
    std::vector<Section> sections;
    // Once set it stays set. Step then follows the zones' schedules, and the trace lists the uids
    // of loaded sections instead of their number.
    bool streaming = false; ///< the sections are the scene's zones'
    // Null while there is no connection to the physics world.
    zvaiRigidsimWorldListener* bridge = nullptr;
    zvTaskQueue* queue = nullptr;
    MeshListener meshListener{sections};
    vZentovAiWalkers* walkers = nullptr;
    vZentovAiDisplay display;
    // Summed over the builds, so a static that reaches into two zones counts in both: its 12
    // triangles add 24.
    int staticTriangles = 0;
    double generationMs = 0.0, stepMs = 0.0;
    int steps = 0;

    // The last search of ComputeAndDrawPath and what it was for.
    bool searched = false;
    zvvVec3 lastStart, lastEnd;
    float lastRadius = 0.0f, lastHeight = 0.0f;
    long long lastRevision = -1;
    bool lastFound = false;
    // Metres, or -1 while no path is known.
    float lastLength = -1.0f;
    // Owned, and non-null exactly when lastFound is true.
    zvaiPath* lastPath = nullptr;
    int numSearches = 0;

    Impl()
    {
        zvaiWorld::Cinfo info;
        info.m_up = zvVector4f(0, 0, 1);
        info.m_silhouetteExtrusion = SILHOUETTE_EXTRUSION;
        world = new zvaiWorld(info);
        // The world gets the address of a member, not an object it could own, so the destructor
        // has to take the listener off again.
        world->addListener(&meshListener);
        queue = new zvTaskQueue();
        walkers = new vZentovAiWalkers(world);
    }

    ~Impl()
    {
        // The walkers and the bridge were made on the world, so they go before it.
        walkers->removeReference();
        if (bridge)
        {
            bridge->removeReference();
        }
        if (lastPath)
        {
            lastPath->removeReference();
        }
        for (Section& s : sections)
        {
            if (s.instance)
            {
                // A loaded section leaves the world before its references are dropped. The mesh,
                // mediator and graph belong to the section and are freed by release.
                world->unloadNavMeshInstance(s.instance, s.graphInstance);
            }
            release(s);
        }
        // Dropping a reference destroys the world when no one else holds it. If someone does, it
        // must no longer call a listener that dies with this object.
        world->removeListener(&meshListener);
        queue->removeReference();
        world->removeReference();
    }

    /// The pool of the physics module when it has more than one thread; null runs on this thread.
    static zvCpuThreadPool* pool()
    {
        vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
        zvCpuThreadPool* p = physics ? physics->GetThreadPool() : nullptr;
        return p && p->getNumThreads() > 1 ? p : nullptr;
    }

    /// The mesh written as a binary tagfile and read back as the file would be; null with a message on failure.
    static zvaiNavMesh* roundTrip(const zvaiNavMesh& mesh, std::string& error)
    {
        zvArrayStreamWriter::ByteArray bytes;
        {
            // The inner scope ends the writer before the bytes are read. The array is lent to it
            // and stays this function's.
            zvArrayStreamWriter stream(&bytes, zvArrayStreamWriter::ARRAY_BORROW);
            if (zvSerializeUtil::saveTagfile(&mesh, zvaiNavMeshClass, &stream).isFailure())
            {
                error = "could not write the tagfile";
                return nullptr;
            }
        }
        zvSerializeUtil::ErrorDetails details;
        zvObjectResource* resource = zvSerializeUtil::loadFromBuffer(bytes.begin(), bytes.getSize(), &details);
        if (!resource)
        {
            // The library's message can be null, and adding a null pointer to a std::string is
            // undefined, hence the substitute text.
            error = std::string("could not read the tagfile back: ") +
                    (details.defaultMessage.cString() ? details.defaultMessage.cString() : "no message");
            return nullptr;
        }
        // Takes the mesh out of the resource, so that it survives the resource's release on the
        // next line. The reference passes to the caller.
        zvaiNavMesh* loaded = static_cast<zvaiNavMesh*>(resource->stealContentsPointer(
            zvaiNavMeshClass.getName(), zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        resource->removeReference();
        if (!loaded)
        {
            error = "the tagfile holds no nav mesh";
        }
        return loaded;
    }

    bool load(const std::string& name, std::vector<zvaiNavMeshInstance*>* created)
    {
        // A name already present is a success without work. Nothing is appended to created then,
        // so a caller cannot count on getting an instance whenever the answer is true.
        for (const Section& s : sections)
        {
            if (s.name == name)
            {
                return true;
            }
        }
        // Every failure takes this way out: it fails the run with the name and, when there is one,
        // the reason, and gives the false that load returns.
        const auto fail = [&name](const std::string& why)
        {
            OrvEngine::FailRun("Could not load nav mesh " + name + (why.empty() ? "" : ": " + why));
            return false;
        };
        // The catalogue just says whether the name is known. The mesh itself does not come from
        // there: it is generated below from the scene's statics.
        if (!VCatalogue::HasNavMesh(name))
        {
            return fail("");
        }
        Build build;
        if (!vZentovAiModule::CollectStatics(*build.geometry, build.settings))
        {
            return fail("the scene has no statics");
        }
        staticTriangles += build.geometry->m_triangles.getSize();
        // The index the section will have: 0 for the first, 1 for the second. It must be set
        // before run, which passes it on to the traversal analysis.
        build.section.uid = zvUint32(sections.size());
        const bool built = build.run();
        generationMs += build.section.generationMs;
        if (!built)
        {
            return fail(build.error);
        }
        build.section.name = name;
        // Loaded before it joins the list, so a refused mesh never appears in sections, and the
        // Build's destructor frees it.
        if (!setLoaded(build.section, true))
        {
            return fail("the AI world refused the mesh");
        }
        sections.push_back(build.section);
        // Emptied after the copy: the list owns the references now, and the Build must not drop
        // them as well.
        build.section = Section();
        if (created)
        {
            // Handed out without a reference of its own. The pointer holds until the section is
            // unloaded or the module goes, unless the receiver adds one.
            created->push_back(sections.back().instance);
        }
        ++meshListener.revision;
        return true;
    }

    /// Loads the section into the world with new instances, or unloads it and drops them; false when the
    /// world refuses it.
    bool setLoaded(Section& s, bool loaded)
    {
        // Already in the wanted state, so nothing is done and the revision stays. This lets stream
        // ask on every frame without forcing a new path search.
        if (loaded == (s.instance != nullptr))
        {
            return true;
        }
        if (!loaded)
        {
            // The world lets go first, then this section drops its own references. The mesh,
            // mediator and graph are kept, so the next load needs no generation.
            world->unloadNavMeshInstance(s.instance, s.graphInstance);
            s.instance->removeReference();
            s.graphInstance->removeReference();
            s.instance = nullptr;
            s.graphInstance = nullptr;
            ++meshListener.revision;
            return true;
        }
        s.instance = new zvaiNavMeshInstance();
        s.instance->init(s.mesh, s.uid, true);
        s.graphInstance = new zvaiDirectedGraphInstance();
        s.graphInstance->init(s.graph, s.uid);
        // On refusal the new instances are dropped and the pointers cleared, so the section is as
        // it was before and a later call can try again.
        if (!world->loadNavMeshInstance(s.instance, s.mediator, s.graphInstance))
        {
            s.instance->removeReference();
            s.graphInstance->removeReference();
            s.instance = nullptr;
            s.graphInstance = nullptr;
            return false;
        }
        if (!s.userEdges.empty())
        {
            zvArray<zvaiUserEdgeUtils::UserEdgePair> pairs;
            for (const zvaiUserEdgeUtils::UserEdgePair& pair : s.userEdges)
            {
                pairs.pushBack(pair);
            }
            zvaiUserEdgeUtils::addUserEdgePairs(*world->m_streamingCollection, pairs,
                                                zvaiUserEdgeUtils::UpdateParameters());
        }
        ++meshListener.revision;
        return true;
    }

    /// A section per zone of the loaded scene, generated from the zone's statics within its box as a task
    /// per zone on the pool, then joined to its neighbours across the seams; none is loaded yet. A zone
    /// without statics gets none and says so; a failed generation fails the run, as does a scene whose zones
    /// gave none.
    void buildZoneSections()
    {
        const std::vector<std::unique_ptr<VStreamingZone>>& zones = VStreamingZones::GetAll();
        // A scene without zones leaves streaming false; its one mesh comes through load instead.
        if (zones.empty())
        {
            return;
        }
        streaming = true;
        std::vector<std::unique_ptr<Build>> builds;
        for (const std::unique_ptr<VStreamingZone>& zone : zones)
        {
            auto build = std::make_unique<Build>();
            const std::string name = "zone " + std::to_string(zone->GetUid());
            zvAabb box;
            box.m_min = toKit(zone->GetBoxMin());
            box.m_max = toKit(zone->GetBoxMax());
            // The zone must have a static of its own; one that merely reaches in from a neighbour
            // does not earn it a section. Once it has one, the neighbours' statics near its box
            // join the geometry as well.
            if (!hasStatic(zone->GetEntities()) ||
                !vZentovAiModule::CollectStatics(staticsReaching(zones, box), *build->geometry, build->settings))
            {
                zvvLog::Warning(("vZentovAi: " + name + " has no statics; it gets no section").c_str());
                continue;
            }
            // CollectStatics has set the bounds to the extent of the statics plus a margin. They
            // are replaced here by the zone's box, so this line must follow that call.
            build->settings.m_boundsAabb = box;
            build->section.name = name;
            build->section.uid = zone->GetUid();
            staticTriangles += build->geometry->m_triangles.getSize();
            builds.push_back(std::move(build));
        }
        std::vector<BuildTask*> tasks;
        zvArray<zvTask*> taskList;
        for (const std::unique_ptr<Build>& build : builds)
        {
            // One task per build in the same order, so index i means the same zone in both lists
            // below.
            tasks.push_back(new BuildTask(*build));
            taskList.pushBack(tasks.back());
        }
        const auto began = std::chrono::steady_clock::now();
        if (zvCpuThreadPool* p = pool())
        {
            // The results are read straight after this call, so the tasks must have finished when
            // it returns. The empty dependency array says that no zone waits for another.
            zvaiGraphUtils::buildTaskGraph(taskList, zvArray<zvaiGraphUtils::TaskDependency>(), queue, p);
        }
        else
        {
            for (BuildTask* task : tasks)
            {
                task->process();
            }
        }
        // The wall time of the whole batch, round trips and clustering included. With several
        // workers it can be less than the sections' own times added up; load adds the bare
        // generation time instead.
        generationMs += millisecondsSince(began);
        const std::size_t first = sections.size();
        for (std::size_t i = 0; i < builds.size(); ++i)
        {
            Build& build = *builds[i];
            if (!tasks[i]->ok())
            {
                OrvEngine::FailRun("Could not generate the section of " + build.section.name + ": " + build.error);
            }
            else
            {
                // Copied into the list and emptied in the Build on the next line, so the
                // references have one owner.
                sections.push_back(build.section);
                build.section = Section();
            }
            tasks[i]->removeReference();
        }
        // Nothing was added: no zone had statics, or every generation failed. Without sections
        // there is nothing to join.
        if (sections.size() == first)
        {
            OrvEngine::FailRun("vZentovAi: no zone of the scene gave a nav-mesh section");
            return;
        }
        // Joined before stream loads any of them, so each section enters the world with its seam
        // connections already recorded.
        joinSections(first);
    }

    static bool hasStatic(const std::vector<OrvBaseEntity_cl*>& entities)
    {
        return std::any_of(entities.begin(), entities.end(), [](OrvBaseEntity_cl* e) { return isStatic(*e); });
    }

    /// The statics of every zone that reach into the box grown by the erosion radius: the mesh is cut off
    /// there and eroded back to the box, so a floor that goes on into the neighbour's zone leaves the seam
    /// where it is instead of eroding it as a drop.
    static std::vector<OrvBaseEntity_cl*> staticsReaching(const std::vector<std::unique_ptr<VStreamingZone>>& zones,
                                                          const zvAabb& box)
    {
        zvAabb grown = box;
        // Half of 0.4 m is 0.2 m, so a box from 0 to 10 m along an axis is asked about from -0.2
        // to 10.2 m.
        const zvVector4f r(0.5f * CHARACTER_WIDTH, 0.5f * CHARACTER_WIDTH, 0.5f * CHARACTER_WIDTH, 0.0f);
        grown.m_min.sub(r);
        grown.m_max.add(r);
        std::vector<OrvBaseEntity_cl*> reaching;
        for (const std::unique_ptr<VStreamingZone>& zone : zones)
        {
            for (OrvBaseEntity_cl* e : zone->GetEntities())
            {
                // An entity listed by more than one zone is taken once, otherwise its triangles
                // would be in the geometry twice.
                if (!isStatic(*e) || std::find(reaching.begin(), reaching.end(), e) != reaching.end())
                {
                    continue;
                }
                // The eight placed corners give an extent that holds for a rotated box too, in
                // metres like the zone's box.
                zvGeometry corners;
                addBox(*e, corners);
                zvAabb extent;
                extent.setEmpty();
                for (int v = 0; v < corners.m_vertices.getSize(); ++v)
                {
                    extent.includePoint(corners.m_vertices[v]);
                }
                // Compares axis-aligned extents, so a rotated static may be taken although it just
                // misses the box. That costs 12 triangles; the bounds still limit the mesh.
                if (extent.overlaps(grown))
                {
                    reaching.push_back(e);
                }
            }
        }
        return reaching;
    }

    /// Records in the sections from the first on which boundary edges meet across their seams.
    void joinSections(std::size_t first)
    {
        zvArray<zvaiStreamingUtils::SectionAabbInfo> boxes;
        for (std::size_t i = first; i < sections.size(); ++i)
        {
            boxes.expandBy(1)->setFromMesh(*sections[i].mesh, 1u);
        }
        zvArray<zvaiStreamingUtils::IndexPair> pairs;
        zvaiStreamingUtils::findDependencies(boxes, pairs, SEAM_TOLERANCE);
        // Default settings, used for their edge-matching parameters. CollectStatics leaves those
        // at their defaults too, so edges across a seam are matched by the same rules as within a
        // section.
        zvaiNavMeshGenerationSettings settings;
        for (const zvaiStreamingUtils::IndexPair& pair : pairs)
        {
            // The pair's indices count within boxes, which begins at first. With first 2, the pair
            // 0 and 1 means sections 2 and 3.
            Section& a = sections[first + std::size_t(pair.m_indexA)];
            Section& b = sections[first + std::size_t(pair.m_indexB)];
            zvaiStreamingUtils::FindEdgeOverlapsInput input;
            input.m_meshA = a.mesh;
            input.m_meshB = b.mesh;
            input.m_uidA = a.uid;
            input.m_uidB = b.uid;
            input.m_mediatorA = a.mediator;
            input.m_mediatorB = b.mediator;
            input.m_clusterGraphA = a.graph;
            input.m_clusterGraphB = b.graph;
            input.m_edgeMatchTolerance = SEAM_TOLERANCE;
            input.m_up = zvVector4f(0, 0, 1);
            input.m_edgeMatchingParams = settings.m_edgeMatchingParams;
            zvaiStreamingUtils::setupStreaming(input);
        }
    }

    /// The zones' sections come and go by their zones' schedules.
    void stream(int frame)
    {
        for (Section& s : sections)
        {
            for (const std::unique_ptr<VStreamingZone>& zone : VStreamingZones::GetAll())
            {
                // setLoaded does nothing while the state is unchanged, so the mesh is touched on
                // the frames where residency switches. A refused section stays unloaded and is
                // tried again on the next frame.
                if (zone->GetUid() == s.uid && !setLoaded(s, zone->IsResidentAt(frame)))
                {
                    OrvEngine::FailRun("vZentovAi: the AI world refused the section of " + s.name);
                }
            }
        }
    }

    /// The instance's visible edges joined to another section, as lines the offset above them.
    void drawSeams(const zvaiNavMeshInstance& instance, float displayOffset, VAiDrawing& drawing) const
    {
        for (int f = 0; f < instance.getNumFaces(); ++f)
        {
            // A hidden face is not part of the walkable surface at the moment, so its edges would
            // show connections that cannot be used.
            if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            const zvaiNavMesh::Face& face = instance.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.m_startEdgeIndex + face.m_numEdges; ++e)
            {
                const zvaiNavMesh::Edge& edge = instance.getEdge(e);
                // An edge within the section has an opposite but is not external, and one at a
                // wall or a drop has no opposite; neither is a seam.
                if (!edge.hasOpposite() || !edge.isExternal())
                {
                    continue;
                }
                zvVector4f a, b;
                instance.getEdgePointsWorld(e, a, b);
                // In engine units, as the points are converted before it is added. DebugRender
                // scales the same offset to metres for the kit's own drawing.
                const zvvVec3 lift = {0.0f, 0.0f, displayOffset};
                drawing.lines.push_back({vZentovAiToEngine(a) + lift, vZentovAiToEngine(b) + lift, SEAM_COLOUR});
            }
        }
    }

    /// The visible face under the point (metres) and the point on it, or an invalid key; through the
    /// world's dynamic mediator, which knows the cut pieces.
    zvaiPackedKey faceFor(const zvVector4f& point, float radius, zvVector4f& onMesh) const
    {
        zvaiNavMeshQueryMediator::QueryInputBase query;
        zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
        settings.m_characterRadius = radius;
        // The point in onMesh means something with a valid key, so search tests both keys before
        // it uses the points.
        return zvaiCharacterUtil::getFaceForPath(*world->m_streamingCollection, point, world->m_up,
                                                 *world->getDynamicQueryMediator(), query, settings, onMesh);
    }

    /// Searches again when the ends, the size or the mesh changed; answers whether a path is known.
    bool search(const zvvVec3& start, const zvvVec3& end, float radius, float height)
    {
        // Compares exactly, so the smallest change of an end searches again. A failed search is
        // remembered as well and is not repeated until something changes.
        if (searched && start == lastStart && end == lastEnd && radius == lastRadius && height == lastHeight &&
            lastRevision == meshListener.revision)
        {
            return lastFound;
        }
        searched = true;
        lastStart = start;
        lastEnd = end;
        lastRadius = radius;
        lastHeight = height;
        lastRevision = meshListener.revision;
        // Reset before the faces are looked up, so the early return below leaves "no path" as the
        // remembered answer for these arguments.
        lastFound = false;
        lastLength = -1.0f;
        ++numSearches;
        if (lastPath)
        {
            // The old path goes even when the new search fails, so a path for other ends is never
            // drawn.
            lastPath->removeReference();
            lastPath = nullptr;
        }
        const float r = radius * TO_KIT;
        zvVector4f a, b;
        const zvaiPackedKey startFace = faceFor(toKit(start), r, a);
        const zvaiPackedKey endFace = faceFor(toKit(end), r, b);
        if (startFace == ZVAI_INVALID_PACKED_KEY || endFace == ZVAI_INVALID_PACKED_KEY)
        {
            return false;
        }
        zvaiPathfindingUtil::FindPathInput* input = new zvaiPathfindingUtil::FindPathInput();
        zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
        input->m_searchParameters.m_up = world->m_up;
        // The clearance is a radius in metres and the agent takes a diameter, hence the doubling.
        input->m_agentInfo.m_diameter = 2.0f * vZentovAiClearance(*world, startFace, r);
        input->m_startPoint = a;
        input->m_startFaceKey = startFace;
        input->m_goalPoints.pushBack(b);
        input->m_goalFaceKeys.pushBack(endFace);
        zvaiPathfindingUtil::findPath(*world->m_streamingCollection, *input, *output);
        // A successful search can give a single point, which has no length to draw or follow; it
        // counts as no path.
        lastFound = output->m_outputParameters.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED &&
                    output->m_pathOut.getSize() > 1;
        if (lastFound)
        {
            lastPath = new zvaiPath();
            for (int i = 0; i < output->m_pathOut.getSize(); ++i)
            {
                lastPath->appendPoint(output->m_pathOut[i]);
            }
            // Each point's w becomes its distance along the path; the drawing ignores w.
            lastPath->calculatePointDistances();
            // Component 3 is w, so the last point holds the whole length in metres. Legs of 3 m
            // and 4 m give the distances 0, 3 and 7, and 7 is kept.
            lastLength = lastPath->m_points.back().m_position.getComponent<3>();
            // The walkers get the goal from a fresh search that found a path. A remembered answer
            // returns earlier and leaves their goal alone.
            walkers->setGoal(b);
        }
        input->removeReference();
        output->removeReference();
        return lastFound;
    }
};

bool vZentovAiModule::CollectStatics(zvGeometry& geometry, zvaiNavMeshGenerationSettings& settings)
{
    return CollectStatics(Orvex::Game.GetEntities(), geometry, settings);
}

bool vZentovAiModule::CollectStatics(const std::vector<OrvBaseEntity_cl*>& entities, zvGeometry& geometry,
                                     zvaiNavMeshGenerationSettings& settings)
{
    zvAabb bounds;
    // Starts from an empty box, so the first corner sets both ends. From a box at the origin the
    // bounds would reach there even when no static does.
    bounds.setEmpty();
    for (OrvBaseEntity_cl* entity : entities)
    {
        if (!isStatic(*entity))
        {
            continue;
        }
        zvvVec3 lo, hi;
        entity->GetMesh()->GetBoundingBox(lo, hi);
        // A bad static is left out with a warning and the rest are still collected, since one NaN
        // corner would make the common bounds useless.
        if (!isFinite(entity->GetPosition()) || !isFinite(entity->GetOrientation()) ||
            !isFinite(entity->GetScaling()) || !isFinite(lo) || !isFinite(hi))
        {
            zvvLog::Warning(("vZentovAi: static " + entity->GetEntityKey() +
                             " skipped, its place, rotation, scaling or box is not finite")
                                .c_str());
            continue;
        }
        // Marks where this entity's corners start, so that earlier ones are not added to the
        // bounds again.
        const int first = geometry.m_vertices.getSize();
        addBox(*entity, geometry);
        for (int v = first; v < geometry.m_vertices.getSize(); ++v)
        {
            bounds.includePoint(geometry.m_vertices[v]);
        }
    }
    settings.m_up = zvVector4f(0, 0, 1);
    settings.m_characterHeight = CHARACTER_HEIGHT;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH;
    settings.m_minCharacterWidth = CHARACTER_WIDTH;
    // One metre of margin on each side, so that outer surfaces do not lie exactly on the edge of
    // the bounds: a floor from 0 to 10 m gets bounds from -1 to 11 m.
    const zvVector4f grow(1.0f, 1.0f, 1.0f, 0.0f);
    bounds.m_min.sub(grow);
    bounds.m_max.add(grow);
    settings.m_boundsAabb = bounds;
    // Looks at everything the geometry holds, so the answer is about these entities when the
    // geometry came in empty, as it does from a new Build. On false the bounds are not usable.
    return geometry.m_triangles.getSize() > 0;
}

vZentovAiCharacter::~vZentovAiCharacter()
{
    vZentovAiWalkers::Forget(this);
}

void vZentovAiCharacter::SetOwner(OrvObject3D_cl* owner)
{
    // Setting the same owner again keeps what the walkers know of this character. On a change they
    // forget it first, while the old owner is still in place.
    if (owner != GetOwner())
    {
        vZentovAiWalkers::Forget(this);
    }
    IOrvObjectComponent::SetOwner(owner);
}

const char* vZentovAiCharacter::GetStateName(State state)
{
    static const char* const names[] = {"idle", "walk", "arrived", "nopath", "offmesh"};
    // Indexed by the enum's value, so the names must keep the order and the number of the states.
    return names[state];
}

vZentovAiModule* vZentovAiModule::GetInstance()
{
    return s_instance.get();
}

vZentovAiModule::vZentovAiModule() : m_impl(std::make_unique<Impl>()) {}

// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl.
vZentovAiModule::~vZentovAiModule() = default;

void vZentovAiModule::BuildZoneSections()
{
    m_impl->buildZoneSections();
}

std::vector<vZentovAiModule::SectionInfo> vZentovAiModule::GetSections() const
{
    std::vector<SectionInfo> out;
    for (const Impl::Section& s : m_impl->sections)
    {
        out.push_back({s.uid, s.instance != nullptr, s.generationMs});
    }
    return out;
}

std::string vZentovAiModule::loadedUids() const
{
    std::vector<zvUint32> uids;
    for (const Impl::Section& s : m_impl->sections)
    {
        if (s.instance)
        {
            uids.push_back(s.uid);
        }
    }
    // Sorted, so the text depends on which sections are loaded and not on their order in the list:
    // uids 3 and 1 give "1,3".
    std::sort(uids.begin(), uids.end());
    std::string text;
    for (zvUint32 uid : uids)
    {
        text += (text.empty() ? "" : ",") + std::to_string(uid);
    }
    return text.empty() ? "none" : text;
}

bool vZentovAiModule::LoadNavMeshDeprecated(const char* file, std::vector<zvaiNavMeshInstance*>* createdInstances)
{
    VCallLog::Record(std::string("LoadNavMeshDeprecated ") + (file ? file : "(null)"));
    // Tested before load, which takes a std::string; making one from a null pointer is undefined.
    if (!file)
    {
        OrvEngine::FailRun("Could not load nav mesh (null)");
        return false;
    }
    return m_impl->load(file, createdInstances);
}

void vZentovAiModule::SetConnectToPhysicsWorld(bool connect, bool bidirectional)
{
    VCallLog::Record(std::string("SetConnectToPhysicsWorld ") + (connect ? "1 " : "0 ") + (bidirectional ? "1" : "0"));
    Impl& m = *m_impl;
    // Refused before anything is touched, so an existing one-way connection stays. Disconnecting
    // works whatever bidirectional says.
    if (connect && bidirectional)
    {
        zvvLog::Warning("vZentovAi: a bidirectional connection to the physics world is not supported; not connected");
        return;
    }
    if (!connect)
    {
        if (m.bridge)
        {
            m.bridge->removeReference();
            m.bridge = nullptr;
        }
        return;
    }
    vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
    zvpWorld* physicsWorld = physics ? physics->GetPhysicsWorld() : nullptr;
    // A second connect changes nothing, and without a physics world the call does nothing; a later
    // call may then connect.
    if (m.bridge || !physicsWorld)
    {
        return;
    }
    // Held until the bodies already present have been added, so the world does not change between
    // the making of the listener and the end of the loop.
    physicsWorld->markForWrite();
    m.bridge = new zvaiRigidsimWorldListener(physicsWorld, m.world);
    // The listener hears only of bodies added after it; those already there come in entity order.
    for (OrvBaseEntity_cl* entity : Orvex::Game.GetEntities())
    {
        const vZentovRigidBody* component = entity->GetComponentOfType<vZentovRigidBody>();
        zvpRigidBody* body = component ? component->GetZvRigidBody() : nullptr;
        // Fixed bodies are already part of the generated mesh. A body not yet in this world is
        // skipped, as the listener hears of it when it enters.
        if (body && !body->isFixed() && body->getWorld() == physicsWorld)
        {
            m.bridge->addBody(body);
        }
    }
    physicsWorld->unmarkForWrite();
}

unsigned vZentovAiModule::GetSectionColour(unsigned uid)
{
    static const unsigned colours[] = {0xFFE8A33Cu, 0xFF4FA3E0u, 0xFF6CC36Cu, 0xFFC77DDBu, 0xFFE0D050u, 0xFF50D0C8u};
    // Uid 1 gets the first colour, uid 6 the last and uid 7 the first again. Adding 5 instead of
    // subtracting 1 keeps the unsigned sum from wrapping at uid 0, which gets the last colour.
    return colours[(uid + 5u) % 6u];
}

void vZentovAiModule::DebugRender(float displayOffset, bool showConnections)
{
    // Adds to the drawing and does not clear it. Step does that, so a call belongs after the
    // frame's Step.
    Impl& m = *m_impl;
    if (m.sections.empty())
    {
        return;
    }
    zvaiNavMeshDebugUtils::DebugInfo settings;
    settings.m_displayOffset = zvVector4f(0, 0, displayOffset * TO_KIT);
    settings.m_showEdgeConnections = showConnections;
    settings.m_labelFaces = false;
    settings.m_labelEdges = false;
    settings.m_labelVertices = false;
    // Without the flag all loaded sections are drawn alike in one call. With it each is drawn
    // alone, to get its own colour, and the zones' outlines and the seams are added.
    if ((Orvex::Profiling.GetDebugRenderFlags() & VAI_DEBUG_STREAMING_ZONES) == 0)
    {
        zvaiNavMeshDebugUtils::showStreamingCollection(&m.display, 0, settings, *m.world->m_streamingCollection);
        return;
    }
    VAiDrawing& drawing = m.display.m_drawing;
    for (const Impl::Section& s : m.sections)
    {
        if (s.instance)
        {
            settings.m_faceColor = GetSectionColour(s.uid);
            zvaiNavMeshDebugUtils::showNavMeshInstance(&m.display, 0, settings, *s.instance);
        }
    }
    for (const std::unique_ptr<VStreamingZone>& zone : VStreamingZones::GetAll())
    {
        const zvvVec3& lo = zone->GetBoxMin();
        const zvvVec3& hi = zone->GetBoxMax();
        // The four upper corners in order around the box; the remainder in the loop below joins
        // the last one to the first.
        const zvvVec3 corners[4] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const unsigned colour = GetSectionColour(zone->GetUid());
        for (int k = 0; k < 4; ++k)
        {
            drawing.lines.push_back({corners[k], corners[(k + 1) % 4], colour});
        }
        // Dark, about the zone's middle, over the section's colour.
        drawing.labels.push_back({{0.5f * (lo.x + hi.x) - 150.0f, 0.5f * (lo.y + hi.y) + 50.0f, hi.z},
                                  "zone " + std::to_string(zone->GetUid()),
                                  LABEL_COLOUR});
    }
    // Last, over the outlines that run along them.
    for (const Impl::Section& s : m.sections)
    {
        if (s.instance)
        {
            m.drawSeams(*s.instance, displayOffset, drawing);
        }
    }
}

bool vZentovAiModule::ComputeAndDrawPath(IVRenderInterface*, const zvvVec3& start, const zvvVec3& end, float radius,
                                         float height, float displayOffset, unsigned colour)
{
    Impl& m = *m_impl;
    std::string field = "none";
    bool found = false;
    // Unusable arguments skip the search and leave the remembered one untouched, so
    // GetLastPathLength and GetLastPathPoints go on telling of the search before.
    if (!m.sections.empty() && isFinite(start) && isFinite(end) && std::isfinite(radius) && radius >= 0.0f &&
        std::isfinite(height) && height >= 0.0f)
    {
        found = m.search(start, end, radius, height);
    }
    if (found)
    {
        zvaiNavMeshDebugUtils::showPath(*m.lastPath, radius * TO_KIT, m.world->m_up, colour, colour, &m.display, 0,
                                        displayOffset * TO_KIT);
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.2f", double(m.lastLength));
        field = buffer;
    }
    // Written whether or not there is a path, in metres with two decimals such as "7.00", or
    // "none".
    VTrace::AddField("path", field);
    return found;
}

zvaiWorld* vZentovAiModule::GetAiWorld() const
{
    return m_impl->world;
}

void vZentovAiModule::Step(float dt)
{
    Impl& m = *m_impl;
    const auto began = std::chrono::steady_clock::now();
    // The drawing holds one frame's worth; what DebugRender and ComputeAndDrawPath add stays until
    // the next Step.
    m.display.m_drawing.lines.clear();
    m.display.m_drawing.triangles.clear();
    m.display.m_drawing.labels.clear();
    if (m.streaming)
    {
        // Before the silhouettes, so that a section loaded on this frame is already in the world
        // when they are stepped.
        m.stream(OrvEngine::GetCurrentFrame());
    }
    zvCpuThreadPool* pool = Impl::pool();
    vZentovPhysicsModule* physics = vZentovPhysicsModule::GetInstance();
    zvpWorld* physicsWorld = physics ? physics->GetPhysicsWorld() : nullptr;
    if (physicsWorld)
    {
        // The silhouettes are made from physics bodies, so the physics world is held for reading
        // until they are done; the matching unmark must be reached on both ways below.
        physicsWorld->markForRead();
    }
    // A silhouette grows by its generator's recompute threshold; at the default 10 cm a resting box would
    // cut 1.2 x 0.8 m for its 1.0 x 0.6 m footprint.
    for (int i = 0; i < m.world->m_silhouetteGenerators.getSize(); ++i)
    {
        // Set on each step, because bodies added since the last one bring new generators. With
        // 0.002 m the 1.0 x 0.6 m box cuts 1.004 x 0.604 m.
        m.world->m_silhouetteGenerators[i]->m_lazyRecomputeDisplacementThreshold = SILHOUETTE_RECOMPUTE_THRESHOLD;
    }
    if (pool)
    {
        m.world->stepSilhouettes(ZV_NULL, m.queue, pool);
    }
    else
    {
        m.world->stepSilhouettesAllSections(ZV_NULL);
    }
    if (physicsWorld)
    {
        physicsWorld->unmarkForRead();
    }
    if (!m.sections.empty() && dt > 0.0f)
    {
        // After the silhouettes, so the walkers move on the mesh as it was cut on this frame.
        m.walkers->step(dt, m.queue, pool);
    }

    const Counts c = GetCounts();
    VTrace::AddField("sections", m.streaming ? loadedUids() : std::to_string(c.sections));
    VTrace::AddField("faces", std::to_string(c.faces));
    VTrace::AddField("cut", std::to_string(c.cut));
    VTrace::AddField("hidden", std::to_string(c.hidden));
    const std::string walkers = m.walkers->describe();
    if (!walkers.empty())
    {
        VTrace::AddField("walkers", walkers);
    }
    m.stepMs += millisecondsSince(began);
    ++m.steps;
}

int vZentovAiModule::GetStaticTriangleCount() const
{
    return m_impl->staticTriangles;
}

int vZentovAiModule::GetGoalsReached() const
{
    return m_impl->walkers ? m_impl->walkers->getGoalsReached() : 0;
}

long vZentovAiModule::GetPlaceMeshQueries() const
{
    return m_impl->walkers ? m_impl->walkers->getPlaceMeshQueries() : 0;
}

double vZentovAiModule::GetGenerationMs() const
{
    return m_impl->generationMs;
}

double vZentovAiModule::GetStepMs() const
{
    return m_impl->stepMs;
}

int vZentovAiModule::GetNumSteps() const
{
    return m_impl->steps;
}

const VAiDrawing& vZentovAiModule::GetDrawing() const
{
    return m_impl->display.m_drawing;
}

float vZentovAiModule::GetLastPathLength() const
{
    return m_impl->lastLength;
}

std::vector<zvvVec3> vZentovAiModule::GetLastPathPoints() const
{
    std::vector<zvvVec3> points;
    // The points come in engine units, while GetLastPathLength is in metres. Without a path the
    // list is empty.
    if (const zvaiPath* path = m_impl->lastFound ? m_impl->lastPath : nullptr)
    {
        for (int i = 0; i < path->m_points.getSize(); ++i)
        {
            points.push_back(vZentovAiToEngine(path->m_points[i].m_position));
        }
    }
    return points;
}

int vZentovAiModule::GetNumPathSearches() const
{
    return m_impl->numSearches;
}

vZentovAiModule::Counts vZentovAiModule::GetCounts() const
{
    Counts c;
    const zvaiStreamingCollection& collection = *m_impl->world->m_streamingCollection;
    for (int i = 0; i < collection.getNumInstanceInfos(); ++i)
    {
        const zvaiNavMeshInstance* instance = collection.getInstanceAt(i);
        // A place in the collection can be without an instance, as when its section is unloaded.
        if (!instance)
        {
            continue;
        }
        ++c.sections;
        for (int f = 0; f < instance->getNumFaces(); ++f)
        {
            const bool hidden = (instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
            // A hidden original face is one that its cut pieces stand in for. With 10 original
            // faces, one of them cut into 3 pieces, faces is 12, cut is 3 and hidden is 1. Hidden
            // pieces are counted nowhere.
            if (hidden && f < instance->getNumOriginalFaces())
            {
                ++c.hidden;
            }
            else if (!hidden)
            {
                ++c.faces;
                c.cut += f >= instance->getNumOriginalFaces() ? 1 : 0;
            }
        }
    }
    return c;
}

double vZentovAiModule::GetVisibleArea() const
{
    double area = 0.0;
    const zvaiStreamingCollection& collection = *m_impl->world->m_streamingCollection;
    for (int i = 0; i < collection.getNumInstanceInfos(); ++i)
    {
        const zvaiNavMeshInstance* instance = collection.getInstanceAt(i);
        if (!instance)
        {
            continue;
        }
        for (int f = 0; f < instance->getNumFaces(); ++f)
        {
            // Cut pieces cover part of the original face they replace, so counting hidden faces
            // would add the same ground twice.
            if ((instance->getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
            {
                continue;
            }
            zvVector4f normal;
            // The call's return value is the face's area, in square metres; the normal it also
            // gives is not used.
            area += double(zvaiNavMeshUtils::calcFaceNormalWorld(*instance, f, normal).getReal());
        }
    }
    return area;
}
