/*
 * Checks the engine's object layer: types and casts, entity lifetime and attachment, rotations,
 * mesh merging, state machines, dialogs, input and callbacks. Two small classes registered with
 * the type system count the hooks the engine calls, so tests can create them by name and read the
 * counts afterwards. The fixture records log output, assertions and fatal errors, and empties the
 * world after a test. Managers, the keyboard and callback lists are process-wide, so tests compare
 * relative counts or clear up what they changed there.
 */
#include <Orvex/Camera/VOrbitCamera.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Gui/VGUI.h>
#include <Orvex/Input/VInput.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Kept outside the entity so the count does not depend on the object's lifetime. The test that
    // reads it sets it to 0 first.
    int g_deInits = 0;

    class CountingEntity : public OrvBaseEntity_cl
    {
        V_DECLARE_TYPE(CountingEntity)
    public:
        void DeInitFunction() override { ++g_deInits; }
    };
    V_IMPLEMENT_TYPE(CountingEntity, OrvBaseEntity_cl, Orvex::GetEngineModule());
    // Registration is what lets the tests reach the class through its name, in VType::FindType and
    // Game.CreateEntity.
    V_REGISTER_CLASS(CountingEntity);
    VARIABLE_LIST(CountingEntity, "Counts its de-inits", 1, "", &OrvBaseEntity_cl::OrvBaseEntity_cl_BuildVarList);

    /// A dialog class that counts what its hooks saw.
    class CountingDialog : public VDialog
    {
        V_DECLARE_TYPE(CountingDialog)
    public:
        void OnInitDialog() override { ++inits; }
        void OnActivate() override
        {
            // The base class runs first, so the dialog's own activation still happens; the counter
            // is an addition to it.
            VDialog::OnActivate();
            ++activations;
        }
        void OnDeactivate() override
        {
            VDialog::OnDeactivate();
            ++deactivations;
        }
        void OnItemClicked(VMenuEventDataObject* event) override
        {
            const auto* box = vdynamic_cast<VCheckBox*>(event->m_pItem);
            // Notes the state the hook sees: "+" for a checked box, "-" for an unchecked one and
            // also for a control that is not a check box, where the cast gives null.
            clicks.push_back(event->m_pItem->GetName() + (box && box->IsChecked() ? "+" : "-"));
        }
        int inits = 0, activations = 0, deactivations = 0;
        std::vector<std::string> clicks;
    };
    V_IMPLEMENT_TYPE(CountingDialog, VDialog, &VGUIManager::GUIModule());
    V_REGISTER_CLASS(CountingDialog);

    /// Records reports instead of ending the process.
    class Engine : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_previous = zvvLog::SetRecorder(&m_log);
            VCallLog::Clear();
        }
        void TearDown() override
        {
            // The world goes while m_log still listens, so reports made during the clean-up land
            // there and not in the previous recorder.
            Orvex::DeInitWorld();
            zvvLog::SetRecorder(m_previous);
        }
        zvvLogRecorder m_log;
        zvvLogRecorder* m_previous = nullptr;
    };
} // namespace

TEST_F(Engine, TypesAreCreatedByNameAndCastsCheckTheClass)
{
    EXPECT_EQ(VType::FindType("CountingEntity"), CountingEntity::GetClassTypeId());
    EXPECT_EQ(VType::FindType("zvNoSuchClass"), nullptr);
    EXPECT_EQ(VType::CreateObject("zvNoSuchClass"), nullptr);
    EXPECT_TRUE(CountingEntity::GetClassTypeId()->IsDerivedFrom(OrvObject3D_cl::GetClassTypeId()));
    const OrvVariableList* variables = CountingEntity::GetClassTypeId()->m_pVarList;
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->m_description, "Counts its de-inits");
    EXPECT_EQ(variables->m_variables.size(), 2u);

    // CreateObject returns a more general pointer, hence the cast; the smart pointer then holds
    // the reference that keeps the object alive.
    VSmartPtr<OrvTypedEngineObject_cl> object = static_cast<OrvTypedEngineObject_cl*>(VType::CreateObject("VDialog"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(vdynamic_cast<VDialog*>(object.GetPtr()), object.GetPtr());
    // vdynamic_cast answers a wrong class with null and no report. vchecked_cast below also gives
    // null but records an assertion as well.
    EXPECT_EQ(vdynamic_cast<CountingDialog*>(object.GetPtr()), nullptr);
    EXPECT_TRUE(m_log.m_assertions.empty());
    EXPECT_EQ(vchecked_cast<CountingDialog*>(object.GetPtr()), nullptr);
    EXPECT_EQ(m_log.m_assertions,
              std::vector<std::string>{"pResult == vdynamic_cast<TargetTypePointer>(pObject)|Invalid type conversion"});
    // Null is a valid input to a checked cast: the result is null and the number of assertions
    // stays at 1.
    EXPECT_EQ(vchecked_cast<CountingDialog*>(nullptr), nullptr);
    EXPECT_EQ(m_log.m_assertions.size(), 1u);
}

TEST_F(Engine, FatalErrorIsRecordedWhenATestListensAndEndsTheProcessOtherwise)
{
    zvvLog::FatalError("Could not load vZentov.vPlugin(D)");
    EXPECT_EQ(m_log.m_fatalErrors, std::vector<std::string>{"Could not load vZentov.vPlugin(D)"});
    zvvLog::SetRecorder(nullptr);
    // The death test runs the statement in a child process, so this one survives the exit. No
    // recorder is installed from here on until TearDown restores the previous one.
    EXPECT_EXIT(zvvLog::FatalError("gone"), ::testing::ExitedWithCode(1), "gone");
}

TEST_F(Engine, DisposalRunsDeInitOnceSetsTheFlagAndLetsGoOfTheEntity)
{
    g_deInits = 0;
    OrvBaseEntity_cl* entity = Orvex::Game.CreateEntity("CountingEntity", {1, 2, 3});
    ASSERT_NE(entity, nullptr);
    // Disposal makes the game let go of the entity, so this reference is needed for the flags to
    // be readable afterwards.
    VSmartPtr<OrvBaseEntity_cl> hold(entity);
    auto* camera = new VOrbitCamera(0);
    entity->AddComponent(camera);
    EXPECT_EQ(entity->GetComponentOfType<VOrbitCamera>(), camera);
    EXPECT_EQ(Orvex::Game.GetEntities().size(), 1u);

    entity->DisposeObject();
    EXPECT_TRUE(entity->IsObjectFlagSet(VOBJECTFLAG_DISPOSED));
    // Pins the numeric value of the flag in addition to its name, which the line above checks.
    EXPECT_EQ(entity->GetObjectFlags() & 0x40u, 0x40u);
    EXPECT_EQ(g_deInits, 1);
    EXPECT_TRUE(Orvex::Game.GetEntities().empty());
    EXPECT_TRUE(entity->Components().empty());
    // Disposing twice is allowed, and the de-init hook must not run a second time.
    entity->DisposeObject();
    EXPECT_EQ(g_deInits, 1);

    EXPECT_EQ(Orvex::Game.CreateEntity("VOrbitCamera", {}), nullptr); // not an entity class
    EXPECT_EQ(Orvex::Game.CreateEntity("zvNoSuchClass", {}), nullptr);
}

TEST_F(Engine, AttachedObjectFollowsItsParentAndKeepsItsPlaceWhenDetached)
{
    OrvBaseEntity_cl* parent = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0, 0, -20});
    OrvBaseEntity_cl* child = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0, 0, 100});
    child->AttachToParent(parent);
    // Attaching keeps the world position; the child merely remembers that it is 120 above its
    // parent.
    EXPECT_EQ(child->GetPosition(), zvvVec3(0, 0, 100));
    parent->SetPosition({50, 0, -20});
    parent->SetOrientation({90, 0, 0});
    // The parent's yaw turns about z, and the child's offset (0, 0, 120) lies on that axis, so it
    // does not swing. The child ends at (50, 0, -20 + 120) = (50, 0, 100) and takes over the yaw
    // of 90.
    const zvvVec3 moved = child->GetPosition();
    EXPECT_NEAR(moved.x, 50, 1e-4);
    EXPECT_NEAR(moved.z, 100, 1e-4);
    EXPECT_FLOAT_EQ(child->GetActualOrientation().x, 90.0f);
    parent->AttachToParent(child); // a cycle is refused
    EXPECT_EQ(parent->GetParent(), nullptr);
    child->DetachFromParent();
    EXPECT_EQ(child->GetParent(), nullptr);
    // Detaching leaves the child where it was in the world instead of returning it to a position
    // relative to the parent.
    EXPECT_NEAR(child->GetPosition().x, 50, 1e-4);
    parent->DisposeObject();
    EXPECT_EQ(child->GetParent(), nullptr);
}

TEST_F(Engine, RotationMatrixSetsTheOrientationThatGivesItBack)
{
    OrvBaseEntity_cl* parent = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {});
    OrvBaseEntity_cl* entity = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {});
    // yaw, pitch, roll in degrees; pitch within +-90
    const zvvVec3 cases[] = {{0, 0, 0}, {30, 10, 20}, {-170, 80, -45}, {179, -60, 135}, {90, 0, 0}};
    // The second pass repeats the cases under a parent turned by 20 degrees. The matrix given is
    // in world space, so for a yaw of 90 the entity must end up turned 70 against its parent and
    // still report 90.
    for (bool attached : {false, true})
    {
        if (attached)
        {
            parent->SetOrientation({20, 0, 0});
            entity->AttachToParent(parent);
        }
        // Yaws of -170 and 179 sit near the wrap at 180, and rolls reach past a quarter turn.
        // Pitch stays clear of exactly +-90, where yaw and roll can no longer be told apart.
        for (const zvvVec3& angles : cases)
        {
            zvvMat3 r;
            r.setRotationMatrix(angles.x, angles.y, angles.z);
            entity->SetRotationMatrix(r);
            const zvvVec3 actual = entity->GetActualOrientation();
            EXPECT_NEAR(actual.x, angles.x, 1e-3) << attached << " " << angles.x;
            EXPECT_NEAR(actual.y, angles.y, 1e-3) << attached << " " << angles.x;
            EXPECT_NEAR(actual.z, angles.z, 1e-3) << attached << " " << angles.x;
        }
    }
    // About an axis: a quarter turn about z is a yaw of 90, half a turn about x a roll of 180.
    const struct
    {
        zvvVec3 axis;
        float angle;
        zvvVec3 angles;
    } axisCases[] = {{{0, 0, 1}, 90, {90, 0, 0}}, {{1, 0, 0}, 180, {0, 0, 180}}, {{0, 1, 0}, -30, {0, -30, 0}}};
    for (const auto& c : axisCases)
    {
        zvvMat3 byAxis, byAngles;
        byAxis.setRotationMatrix(c.axis, c.angle);
        byAngles.setRotationMatrix(c.angles.x, c.angles.y, c.angles.z);
        // Compares the nine elements one by one, row i / 3 and column i % 3; i = 5 is row 1,
        // column 2. Matrices are compared because different angle triples can describe one
        // rotation.
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_NEAR(byAngles.m[i / 3][i % 3], byAxis.m[i / 3][i % 3], 1e-6f) << c.angle << " " << i;
        }
    }
}

TEST_F(Engine, MeshesMergeIntoANewMeshAndTheMergeIsRecorded)
{
    VMeshManager& meshes = VDynamicMesh::GetResourceManager();
    VDynamicMesh* body = Orvex::Game.LoadDynamicMesh("Models/Barbarian/Barbarian_Body.model", true, true);
    VDynamicMesh* axe = Orvex::Game.LoadDynamicMesh("Models/Barbarian/Barbarian_Axe.model", true, true);
    ASSERT_TRUE(body && axe);
    // The manager keeps meshes by file name, so a second load yields the same object.
    EXPECT_EQ(Orvex::Game.LoadDynamicMesh("Models/Barbarian/Barbarian_Body.model"), body);
    EXPECT_EQ(Orvex::Game.LoadDynamicMesh("Models/zvMissing.model"), nullptr);
    ASSERT_NE(body->GetSequenceSetCollection().GetSequence("Walk", VIS_MODELANIM_SKELETAL), nullptr);
    // A sequence is found by name and type together; the right name with another type gives null.
    EXPECT_EQ(body->GetSequenceSetCollection().GetSequence("Walk", 1), nullptr);

    MeshMergeInfo_t infos[32];
    infos[0].m_pMesh = body;
    infos[1].m_pMesh = axe;
    // The count, 2, decides how many of the 32 entries are read. The merged mesh lists its sources
    // in entry order and uses the skeleton of the first one.
    VDynamicMesh* merged = meshes.MergeDynamicMeshes("MergedModel", infos, 2, nullptr, zvvGlobalLog::GetInstance());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->m_sourceFiles, (std::vector<std::string>{"Models/Barbarian/Barbarian_Body.model",
                                                               "Models/Barbarian/Barbarian_Axe.model"}));
    EXPECT_EQ(merged->GetSkeleton(), body->GetSkeleton());
    EXPECT_EQ(merged->m_vBoxMax.x, 45.0f);
    // Sequences are not carried over from the sources, although the body has a "Walk".
    EXPECT_EQ(merged->GetSequenceSetCollection().Count(), 0);
    EXPECT_EQ(VCallLog::Entries(),
              std::vector<std::string>{"MergeDynamicMeshes MergedModel 2 Models/Barbarian/Barbarian_Body.model "
                                       "Models/Barbarian/Barbarian_Axe.model no-skeleton"});
    // A count of 3 takes in an entry whose mesh was not set, and the merge is refused as a whole.
    EXPECT_EQ(meshes.MergeDynamicMeshes("MergedModel", infos, 3, nullptr, zvvGlobalLog::GetInstance()), nullptr);
    // Counted over the whole test: the missing model and the refused merge together leave one
    // message.
    EXPECT_EQ(m_log.m_messages.size(), 1u);

    // The manager is shared, and meshes from other tests may still be in it, so the test checks
    // the difference and not a fixed number.
    const int count = meshes.GetResourceCount();
    EXPECT_TRUE(meshes.RemoveResource(merged));
    EXPECT_FALSE(meshes.RemoveResource(merged));
    EXPECT_EQ(meshes.GetResourceCount(), count - 1);
}

TEST_F(Engine, StateMachineNeedsATableAndMovesItsOwnerWithTheSequence)
{
    OrvBaseEntity_cl* entity =
        Orvex::Game.CreateEntity("OrvBaseEntity_cl", {0, 0, 0}, "Models/Barbarian/Barbarian_Body.model");
    auto& sequences = entity->GetMesh()->GetSequenceSetCollection();
    auto* machine = new VTransitionStateMachine;
    entity->AddComponent(machine);
    // Without a transition table the machine refuses a state, even for a sequence that exists.
    EXPECT_FALSE(machine->SetState(sequences.GetSequence("Walk", 2)));
    EXPECT_EQ(VTransitionManager::GlobalManager().LoadTransitionTable(entity->GetMesh(), "zvMissing.vTransition"),
              nullptr);
    VTransitionTable* table = VTransitionManager::GlobalManager().LoadTransitionTable(
        entity->GetMesh(), "Models/Barbarian/Barbarian.vTransition");
    ASSERT_TRUE(table && table->IsLoaded());
    machine->SetTransitionTable(table);
    EXPECT_TRUE(machine->SetState(sequences.GetSequence("Walk", 2)));
    // Asking for the current state succeeds but is not a change. Three calls, one of them refused
    // and one repeated, leave the count at 1.
    EXPECT_TRUE(machine->SetState(sequences.GetSequence("Walk", 2)));
    EXPECT_EQ(machine->GetStateChangeCount(), 1);
    entity->SetOrientation({90, 0, 0});
    // One second of "Walk" moves the owner 150 units along its own forward direction. The yaw of
    // 90 set just before turns that from +x to +y.
    machine->OnTick(1.0f);
    EXPECT_NEAR(entity->GetPosition().y, 150.0f, 1e-3);
    EXPECT_NEAR(entity->GetPosition().x, 0.0f, 1e-3);
}

TEST_F(Engine, DialogsBindTheirControlsAndClicksFlipCheckBoxesBeforeTheHook)
{
    // The boxes lie side by side, ONE from x 0 to 100 and TWO from 100 to 200. ONE starts
    // unchecked and TWO checked.
    VCatalogue::AddDialog({"zvTest/Counting.xml",
                           "CountingDialog",
                           200,
                           100,
                           {{"ONE", "VCheckBox", 0, 0, 100, 50, false}, {"TWO", "VCheckBox", 100, 0, 100, 50, true}}});
    VSmartPtr<VGUIMainContext> context = new VGUIMainContext;
    EXPECT_EQ(context->ShowDialog("zvTest/Unknown.xml"), nullptr);
    auto* dialog = vdynamic_cast<CountingDialog*>(context->ShowDialog("zvTest/Counting.xml"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->inits, 1);
    EXPECT_EQ(dialog->activations, 1);
    EXPECT_TRUE(context->IsDialogOpen(dialog));
    auto* two = vdynamic_cast<VCheckBox*>(dialog->Items().FindItem(VGUIManager::GetID("TWO")));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetStatus() & ITEMSTATUS_CHECKED, ITEMSTATUS_CHECKED);

    EXPECT_TRUE(context->ClickControl("ONE"));
    // The point (150, 25) falls in TWO, while x 500 lies outside the 200 wide dialog. The two
    // misses return false and add nothing to clicks.
    EXPECT_TRUE(context->Click(150, 25, 1));
    EXPECT_FALSE(context->Click(500, 25, 1));
    EXPECT_FALSE(context->ClickControl("THREE"));
    // The boxes have flipped by the time the hook runs, so ONE reads as checked and TWO as
    // unchecked.
    EXPECT_EQ(dialog->clicks, (std::vector<std::string>{"ONE+", "TWO-"}));

    // Keeps the dialog alive after it is closed, so its counters can be read and it can be shown
    // again.
    VSmartPtr<VDialog> hold(dialog);
    context->CloseDialog(dialog);
    context->CloseDialog(dialog);
    EXPECT_EQ(dialog->deactivations, 1);
    EXPECT_FALSE(context->IsDialogOpen(dialog));
    // Showing an existing dialog activates it again but does not initialise it a second time.
    context->ShowDialog(dialog);
    EXPECT_EQ(dialog->activations, 2);
    EXPECT_EQ(dialog->inits, 1);
}

TEST_F(Engine, TriggerReadsTheLargestOfItsKeysAndCallbacksNameTheirSender)
{
    VKeyboard& keyboard = VInputManagerPC::GetKeyboard();
    VInputMap map(8);
    // A map of 8 has triggers 0 to 7, so index 8 is refused with -1.
    EXPECT_EQ(map.MapTrigger(8, keyboard, 1), -1);
    map.MapTrigger(0, keyboard, 10);
    map.MapTrigger(0, keyboard, 11);
    // Only key 11 is down: key 10 gives 0, key 11 gives 1, and the trigger takes the larger.
    // Trigger 1 has no key and reads 0.
    keyboard.BeginFrame({11});
    EXPECT_EQ(map.GetTrigger(0), 1.0f);
    EXPECT_EQ(map.GetTrigger(1), 0.0f);
    // The keyboard is shared, so the key is released again and does not stay down for later tests.
    keyboard.BeginFrame({});

    struct Handler : IOrvCallbackHandler_cl
    {
        VCallback* sender = nullptr;
        void OnHandleCallback(OrvCallbackDataObject_cl* data) override
        {
            sender = data->m_pSender;
            // The handler removes itself while the callbacks are being triggered, so the list has
            // to cope with a change during the call. It also has to be off the list before this
            // local object goes out of scope.
            Orvex::Callbacks.OnEngineInit.DeregisterCallback(this);
        }
    } handler;
    Orvex::Callbacks.OnEngineInit.RegisterCallback(&handler);
    // Registering the same handler twice counts once, so a single deregistration is enough.
    Orvex::Callbacks.OnEngineInit.RegisterCallback(&handler);
    EXPECT_EQ(Orvex::Callbacks.OnEngineInit.GetCallbackCount(), 1);
    Orvex::Callbacks.OnEngineInit.TriggerCallbacks();
    EXPECT_EQ(handler.sender, &Orvex::Callbacks.OnEngineInit);
    EXPECT_EQ(Orvex::Callbacks.OnEngineInit.GetCallbackCount(), 0);
}
