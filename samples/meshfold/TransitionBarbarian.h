#pragma once

// The character: idle, walk and run through a transition state machine on a
// character controller, and the variant the keyboard drives.

#include "MeshfoldCommon.h"

#include <Orvex/Engine/OrvEntity.h>

class OrvAnimSequence;
class VTransitionStateMachine;
class vZentovCharacterController;

/// Trigger numbers of the character's keys in the application's input map.
enum MeshfoldCharacterTrigger
{
    MESHFOLD_TRIGGER_FORWARD = 16,
    MESHFOLD_TRIGGER_TURN_LEFT = 17,
    MESHFOLD_TRIGGER_TURN_RIGHT = 18,
    MESHFOLD_TRIGGER_RUN = 19,
};

class TransitionBarbarian_cl : public OrvBaseEntity_cl
{
    V_DECLARE_TYPE(TransitionBarbarian_cl)
    MESHFOLD_ENGINE_ALLOCATED
public:
    /// Engine messages are ignored.
    void MessageFunction(int, std::intptr_t, std::intptr_t) override {}
    void InitFunction() override;
    void DeInitFunction() override;
    void ThinkFunction() override {}

    /// Fills the Idle, Walk and Run slots from the mesh; valid only with all three.
    void FindSequences();
    void SetIdleState() { setState(0); }
    void SetWalkState() { setState(1); }
    void SetRunState() { setState(2); }
    void RotateLeft() { rotate(180.0f); }
    void RotateRight() { rotate(-180.0f); }

    bool IsModelValid() const { return m_bModelValid; }
    OrvAnimSequence* GetSequence(int state) const { return m_pSkeletalSequenceList[state]; }
    vZentovCharacterController* GetCharacterController() const { return m_pCharacterController; }
    VTransitionStateMachine* GetStateMachine() const { return m_pStateMachine; }

private:
    void setState(int state);
    void rotate(float degreesPerSecond);
    void disposeStateMachine();

    bool m_bModelValid = false;
    OrvAnimSequence* m_pSkeletalSequenceList[3] = {};
    vZentovCharacterController* m_pCharacterController = nullptr;
    VTransitionStateMachine* m_pStateMachine = nullptr;
};

class KeyControlledTransitionBarbarian_cl : public TransitionBarbarian_cl
{
    V_DECLARE_TYPE(KeyControlledTransitionBarbarian_cl)
    MESHFOLD_ENGINE_ALLOCATED
public:
    void InitFunction() override;
    void ThinkFunction() override;

    void SetKeyControlled(bool on) { m_bKeyControl = on; }
    bool IsKeyControlled() const { return m_bKeyControl; }
    /// Requests Idle, Walk or Run from the keys held, then turns.
    void HandleKeyInput();

private:
    bool m_bKeyControl = false;
};

VArchive& operator>>(VArchive& archive, TransitionBarbarian_cl*& object);
VArchive& operator>>(VArchive& archive, KeyControlledTransitionBarbarian_cl*& object);
