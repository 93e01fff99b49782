// The game's scene, built in code: the engine stand-in has no scene files.
// Engine units are centimetres, z is up and the car faces +x.

#include "DunerigApp.h"

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <cstdio>

namespace
{
    const char* const GROUND_MODEL = "Models/Dunerig/Ground.model";
    const char* const CHASSIS_MODEL = "Models/Dunerig/Cruiser.model";
    const char* const WHEEL_MODEL = "Models/Dunerig/CruiserWheel.model";
    const char* const BOX_MODEL = "Models/Dunerig/Box.model";

    OrvBaseEntity_cl* addEntity(const char* key, const zvvVec3& position, const char* model = nullptr)
    {
        OrvBaseEntity_cl* entity = Orvex::Game.CreateEntity("OrvBaseEntity_cl", position, model);
        entity->SetEntityKey(key);
        return entity;
    }

    /// A box body of the physics module on the entity; half extents in engine units, mass 0 for fixed.
    void addRigidBody(OrvBaseEntity_cl* entity, const zvvVec3& halfExtents, float mass)
    {
        vZentovRigidBody* body = new vZentovRigidBody();
        body->Shape_HalfExtents = halfExtents;
        body->Mass = mass;
        body->Motion_Type = mass > 0.0f ? vZentovRigidBody::MOTION_DYNAMIC : vZentovRigidBody::MOTION_FIXED;
        entity->AddComponent(body);
    }

    void buildScene()
    {
        addRigidBody(addEntity("Ground", {0.0f, 0.0f, -50.0f}, GROUND_MODEL), {30000.0f, 10000.0f, 50.0f}, 0.0f);
        // The wheels' rays hold the chassis about 3 cm above the ground: its box is a flat slab.
        addRigidBody(addEntity("Cruiser", {0.0f, 0.0f, 15.0f}, CHASSIS_MODEL), {200.0f, 85.0f, 1.0f}, 1000.0f);
        for (int i = 0; i < 4; ++i)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "CruiserWheel%d", i);
            addEntity(key, {0.0f, 0.0f, 36.0f}, WHEEL_MODEL);
        }
        addEntity("Camera", {0.0f, 0.0f, 15.0f});
        OrvBaseEntity_cl* light = addEntity("CruiserShadow", {0.0f, 0.0f, 2500.0f});
        light->SetOrientation({30.0f, -60.0f, 0.0f});
        // Six loose boxes beside the track.
        for (int i = 0; i < 6; ++i)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "Box%d", i);
            addRigidBody(addEntity(key, {600.0f + 500.0f * float(i), 500.0f, 50.0f}, BOX_MODEL), {50.0f, 50.0f, 50.0f},
                         50.0f);
        }
        Orvex::Game.CreateEntity("DunerigPluginPlaceholder", {0.0f, 0.0f, 0.0f});
    }
} // namespace

void DunerigAddScene()
{
    VCatalogue::AddModel({GROUND_MODEL, {-30000.0f, -10000.0f, -50.0f}, {30000.0f, 10000.0f, 50.0f}, "", {}});
    VCatalogue::AddModel({CHASSIS_MODEL, {-200.0f, -85.0f, -1.0f}, {200.0f, 85.0f, 1.0f}, "", {}});
    VCatalogue::AddModel({WHEEL_MODEL, {-36.0f, -10.0f, -36.0f}, {36.0f, 10.0f, 36.0f}, "", {}});
    VCatalogue::AddModel({BOX_MODEL, {-50.0f, -50.0f, -50.0f}, {50.0f, 50.0f, 50.0f}, "", {}});
    VCatalogue::AddParticleEffect("Particles\\Car_DustTrail_Sand_SingleTire.xml");
    VCatalogue::AddParticleEffect("Particles\\Car_Tyremark_Sand.xml");
    VCatalogue::AddTexture({"Textures\\Speed.tga", 128, 128});
    VCatalogue::AddTexture({"Textures\\SpeedArrow.tga", 128, 128});
    VCatalogue::AddScene("Scenes/Dunerig.vscene", &buildScene);
}
