/*
 * Turns an entity with a mesh into an animated character that walks and turns. InitFunction finds
 * the sequences, then sets up the capsule controller and the state machine, and it may run again
 * after the mesh has been exchanged. From then on setState is the gate to the animation: it acts
 * only while m_bModelValid is true and a state machine exists. The keyboard class maps its keys,
 * reads them in ThinkFunction and turns them into states and rotation.
 */
#include "TransitionBarbarian.h"

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Mesh/VDynamicMesh.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <cmath>

V_IMPLEMENT_TYPE(TransitionBarbarian_cl, OrvBaseEntity_cl, Orvex::GetEngineModule());
V_IMPLEMENT_TYPE(KeyControlledTransitionBarbarian_cl, TransitionBarbarian_cl, Orvex::GetEngineModule());
V_REGISTER_CLASS(TransitionBarbarian_cl);
V_REGISTER_CLASS(KeyControlledTransitionBarbarian_cl);
VARIABLE_LIST(TransitionBarbarian_cl, "Animated transition character for the samples", 1, "",
              &OrvBaseEntity_cl::OrvBaseEntity_cl_BuildVarList);
VARIABLE_LIST(KeyControlledTransitionBarbarian_cl, "An animated character that can be controlled with the keyboard", 1,
              "", &OrvBaseEntity_cl::OrvBaseEntity_cl_BuildVarList);

namespace
{
    const char* const kSource = "TransitionBarbarian";
    const char* const kTransitionTable = "Models/Barbarian/Barbarian.vTransition";

    /// A value that is not a number counts as held.
    bool held(int trigger)
    {
        return VAppImpl::GetInputMap()->GetTrigger(trigger) != 0.0f;
    }
} // namespace

// Without a mesh, or with one of the three sequences missing, it returns before any controller or
// state machine is made.
void TransitionBarbarian_cl::InitFunction()
{
    if (!HasMesh())
    {
        return;
    }
    SetCastShadows(true);
    FindSequences();
    if (!m_bModelValid)
    {
        return;
    }
    VDynamicMesh* model = GetMesh();
    // The controller is made once and kept on later calls, whereas the state machine is built anew
    // each time.
    if (!m_pCharacterController)
    {
        m_pCharacterController = new vZentovCharacterController;
        m_pCharacterController->Initialize();
        zvvVec3 boxMin, boxMax;
        model->GetBoundingBox(boxMin, boxMax);
        // Half the box width is the radius, and both end points move inwards by it so that the
        // round caps end at the box. A box from -30 to 30 in x and 0 to 180 in z gives radius 30,
        // top 150 and bottom 30.
        const float radius = (boxMax.x - boxMin.x) * 0.5f;
        m_pCharacterController->Capsule_Radius = radius;
        m_pCharacterController->Character_Top = {0.0f, 0.0f, boxMax.z - radius};
        m_pCharacterController->Character_Bottom = {0.0f, 0.0f, boxMin.z + radius};
        m_pCharacterController->Max_Slope = 75.0f;
        AddComponent(m_pCharacterController);
    }
    if (!model)
    {
        VAssert(kSource, 74, "pModel");
    }
    VTransitionTable* table = VTransitionManager::GlobalManager().LoadTransitionTable(model, kTransitionTable);
    // The machine made by an earlier call goes first, so that one machine drives the mesh.
    disposeStateMachine();
    if (!table || !table->IsLoaded())
    {
        VAssert(kSource, 78, "pTable && pTable->IsLoaded()");
        return;
    }
    m_pStateMachine = new VTransitionStateMachine;
    m_pStateMachine->SetTransitionTable(table);
    AddComponent(m_pStateMachine);
    SetIdleState();
}

void TransitionBarbarian_cl::DeInitFunction()
{
    disposeStateMachine();
}

// The member is cleared even if disposal had already begun elsewhere, so no later call reaches the
// old machine.
void TransitionBarbarian_cl::disposeStateMachine()
{
    if (m_pStateMachine && !m_pStateMachine->IsObjectFlagSet(VOBJECTFLAG_DISPOSED))
    {
        m_pStateMachine->DisposeObject();
    }
    m_pStateMachine = nullptr;
}

// The valid flag drops first and returns only when all three sequences are found. If Walk is
// missing, entry 1 becomes null, Run is not looked up, and the flag stays false, which keeps
// setState away from the list.
void TransitionBarbarian_cl::FindSequences()
{
    m_bModelValid = false;
    VDynamicMesh* model = GetMesh();
    if (!model)
    {
        VAssert(kSource, 112, "0 && (pModel)");
        return;
    }
    struct Slot
    {
        const char* name;
        // Line and expression are what VAssert reports when this sequence is missing.
        int line;
        const char* expression;
    };
    // The order fixes the indices that setState expects: 0 for Idle, 1 for Walk, 2 for Run.
    static const Slot slots[3] = {{"Idle", 115, "0 && (m_pSkeletalSequenceList[0])"},
                                  {"Walk", 118, "0 && (m_pSkeletalSequenceList[1])"},
                                  {"Run", 121, "0 && (m_pSkeletalSequenceList[2])"}};
    for (int i = 0; i < 3; ++i)
    {
        m_pSkeletalSequenceList[i] =
            model->GetSequenceSetCollection().GetSequence(slots[i].name, VIS_MODELANIM_SKELETAL);
        if (!m_pSkeletalSequenceList[i])
        {
            VAssert(kSource, slots[i].line, slots[i].expression);
            return;
        }
    }
    m_bModelValid = true;
}

void TransitionBarbarian_cl::setState(int state)
{
    // Without a state machine (no transition table) there is nothing to ask.
    if (m_bModelValid && m_pStateMachine)
    {
        m_pStateMachine->SetState(m_pSkeletalSequenceList[state]);
    }
}

// Scaling by the frame time makes the turn independent of the frame rate: 90 degrees per second
// over a frame of 0.02 seconds adds 1.8 degrees of yaw.
void TransitionBarbarian_cl::rotate(float degreesPerSecond)
{
    IncOrientation({degreesPerSecond * Orvex::GetTimer()->GetTimeDifference(), 0.0f, 0.0f});
}

void KeyControlledTransitionBarbarian_cl::InitFunction()
{
    struct Key
    {
        int trigger, code;
    };
    // Each trigger appears with two codes, and either key sets it; forward, for example, answers
    // to 157 and 216.
    static const Key keys[] = {{MESHFOLD_TRIGGER_FORWARD, 157},    {MESHFOLD_TRIGGER_TURN_LEFT, 159},
                               {MESHFOLD_TRIGGER_TURN_RIGHT, 160}, {MESHFOLD_TRIGGER_FORWARD, 216},
                               {MESHFOLD_TRIGGER_TURN_LEFT, 194},  {MESHFOLD_TRIGGER_TURN_RIGHT, 197},
                               {MESHFOLD_TRIGGER_RUN, 131},        {MESHFOLD_TRIGGER_RUN, 132}};
    VInputMap* map = VAppImpl::GetInputMap();
    for (const Key& k : keys)
    {
        map->MapTrigger(k.trigger, VInputManagerPC::GetKeyboard(), k.code, VInputMap::DEFAULT_INPUT_OPTIONS);
    }
    // Keys and flag are set before the base class runs, so they are in place even if that returns
    // early for want of a mesh or sequence.
    m_bKeyControl = true;
    TransitionBarbarian_cl::InitFunction();
}

void KeyControlledTransitionBarbarian_cl::ThinkFunction()
{
    if (m_bKeyControl)
    {
        // Input comes before the base class's think step, so that step already sees the state and
        // heading chosen in this frame.
        HandleKeyInput();
    }
    TransitionBarbarian_cl::ThinkFunction();
}

// Forward decides between walk and run, and the run key without forward has no effect. Idle is set
// only when forward, left and right are all up, so turning on the spot is not overwritten with
// idle here. When left and right are held together, left wins.
void KeyControlledTransitionBarbarian_cl::HandleKeyInput()
{
    const bool forward = held(MESHFOLD_TRIGGER_FORWARD);
    const bool left = held(MESHFOLD_TRIGGER_TURN_LEFT);
    const bool right = held(MESHFOLD_TRIGGER_TURN_RIGHT);
    if (forward)
    {
        held(MESHFOLD_TRIGGER_RUN) ? SetRunState() : SetWalkState();
    }
    else if (!left && !right)
    {
        SetIdleState();
    }
    if (left)
    {
        RotateLeft();
    }
    else if (right)
    {
        RotateRight();
    }
}

VArchive& operator>>(VArchive& archive, TransitionBarbarian_cl*& object)
{
    return MeshfoldReadObject(archive, object);
}

// Asks for the derived class, so an archived object that is a plain TransitionBarbarian_cl gives
// null here.
VArchive& operator>>(VArchive& archive, KeyControlledTransitionBarbarian_cl*& object)
{
    return MeshfoldReadObject(archive, object);
}
