// Navora's scene, built in code: the engine stand-in has no scene files.
// Engine units are centimetres, z is up, the floor's top is at z = 0.
//
// A 30 x 30 m floor inside 2 m walls, an inner wall at x = -7 m with a
// 1.5 m doorway, and an 8 x 8 m deck 1 m high in the +x -y corner, reached
// from the west by a 14 degree ramp and from the north by five 0.2 m steps.
// Three walkers stand on both sides of the inner wall. Every static is a
// box of one 1 m cube model, scaled and placed; its entity carries a fixed
// rigid body, which makes it a static for the AI module's generation.

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Engine/VStreamingZone.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/vZentov/vZentovAi.h>
#include <Orvex/vZentov/vZentovPhysics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

void NavoraAddScene();

namespace
{
    const char* const BLOCK_MODEL = "Models/Navora/Block.model";
    const char* const AMMO_BOX_MODEL = "Models/AmmoBox/ammobox3.model";
    const char* const SCENE = "Scenes/Navora.vscene";
    const char* const STREAMING_SCENE = "Scenes/NavoraStreaming.vscene";
    const char* const NAV_MESH = "Scenes/Navora.NavMeshData/navmesh_0.zvt";

    constexpr float HALF_FLOOR = 1500.0f;
    constexpr float WALL_HEIGHT = 200.0f;
    constexpr float WALL_THICKNESS = 20.0f;
    constexpr float INNER_WALL_X = -700.0f;
    constexpr float DOORWAY = 150.0f;
    constexpr float DECK_HEIGHT = 100.0f;
    constexpr float DECK_WEST = 700.0f, DECK_NORTH = -700.0f;
    constexpr float RAMP_DEGREES = 14.0f;
    constexpr float RAMP_WIDTH = 200.0f, RAMP_THICKNESS = 20.0f, RAMP_Y = -1100.0f;
    constexpr int NUM_STEPS = 5;
    constexpr float STEP_RISE = 20.0f, STEP_DEPTH = 30.0f, STAIRS_WEST = 1000.0f, STAIRS_WIDTH = 200.0f;

    /// A static box with the given extents (engine units) whose centre is at the point.
    OrvBaseEntity_cl* addBlock(const char* key, const zvvVec3& centre, const zvvVec3& size)
    {
        OrvBaseEntity_cl* e = Orvex::Game.CreateEntity("OrvBaseEntity_cl", centre, BLOCK_MODEL);
        e->SetEntityKey(key);
        e->SetScaling({size.x / 100.0f, size.y / 100.0f, size.z / 100.0f});
        auto* body = new vZentovRigidBody(0);
        body->Motion_Type = vZentovRigidBody::MOTION_FIXED;
        e->AddComponent(body);
        return e;
    }

    /// A box standing on the floor from x0 to x1 and y0 to y1, top at height.
    OrvBaseEntity_cl* addStanding(const char* key, float x0, float x1, float y0, float y1, float height)
    {
        return addBlock(key, {0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f * height}, {x1 - x0, y1 - y0, height});
    }

    void addWalker(const char* key, const zvvVec3& position)
    {
        OrvBaseEntity_cl* e = Orvex::Game.CreateEntity("OrvBaseEntity_cl", position);
        e->SetEntityKey(key);
        e->AddComponent(new vZentovAiCharacter());
    }

    void buildScene()
    {
        addBlock("Floor", {0, 0, -10}, {2 * HALF_FLOOR, 2 * HALF_FLOOR, 20});
        // The outer walls stand round the floor's edge, from the floor's bottom up.
        const float outer = HALF_FLOOR + 0.5f * WALL_THICKNESS, length = 2 * HALF_FLOOR + 2 * WALL_THICKNESS;
        const float z = 0.5f * (WALL_HEIGHT - 20.0f), height = WALL_HEIGHT + 20.0f;
        addBlock("WallNorth", {0, outer, z}, {length, WALL_THICKNESS, height});
        addBlock("WallSouth", {0, -outer, z}, {length, WALL_THICKNESS, height});
        addBlock("WallEast", {outer, 0, z}, {WALL_THICKNESS, 2 * HALF_FLOOR, height});
        addBlock("WallWest", {-outer, 0, z}, {WALL_THICKNESS, 2 * HALF_FLOOR, height});

        const float wx0 = INNER_WALL_X - 0.5f * WALL_THICKNESS, wx1 = INNER_WALL_X + 0.5f * WALL_THICKNESS;
        addStanding("InnerWallSouth", wx0, wx1, -HALF_FLOOR, -0.5f * DOORWAY, WALL_HEIGHT);
        addStanding("InnerWallNorth", wx0, wx1, 0.5f * DOORWAY, HALF_FLOOR, WALL_HEIGHT);

        addStanding("Deck", DECK_WEST, HALF_FLOOR, -HALF_FLOOR, DECK_NORTH, DECK_HEIGHT);

        // The ramp's top runs from the floor to the deck's west edge; the box hangs below it.
        const float a = RAMP_DEGREES * 3.14159265358979f / 180.0f;
        const float slope = DECK_HEIGHT / std::sin(a), run = DECK_HEIGHT / std::tan(a);
        const zvvVec3 topCentre = {DECK_WEST - 0.5f * run, RAMP_Y, 0.5f * DECK_HEIGHT};
        const float half = 0.5f * RAMP_THICKNESS;
        OrvBaseEntity_cl* ramp =
            addBlock("Ramp", {topCentre.x + half * std::sin(a), topCentre.y, topCentre.z - half * std::cos(a)},
                     {slope, RAMP_WIDTH, RAMP_THICKNESS});
        // Pitch turns +x down for positive angles: the ramp rises towards +x.
        ramp->SetOrientation({0.0f, -RAMP_DEGREES, 0.0f});

        // Steps down northwards from the deck's north edge, the top one level with the deck.
        const char* const steps[NUM_STEPS] = {"Step1", "Step2", "Step3", "Step4", "Step5"};
        for (int i = 0; i < NUM_STEPS; ++i)
        {
            const float y0 = DECK_NORTH + float(NUM_STEPS - 1 - i) * STEP_DEPTH;
            addStanding(steps[i], STAIRS_WEST, STAIRS_WEST + STAIRS_WIDTH, y0, y0 + STEP_DEPTH,
                        float(i + 1) * STEP_RISE);
        }

        addWalker("Walker0", {-1200.0f, 800.0f, 0.0f});
        addWalker("Walker1", {-1200.0f, -800.0f, 0.0f});
        addWalker("Walker2", {300.0f, 1000.0f, 0.0f});
    }

    // The streaming scene: four 20 m zones in a 40 m square about the origin (1 and 2 at -y, 1 and 3 at
    // -x). Each zone has its floor tile, walls along the square's outer edges, a 4 x 4 m deck 1 m high in
    // its outer corner reached from the square's middle by a ramp (zones 1 and 4) or five steps (2 and 3), and
    // a walker; nothing crosses a seam. Zone k's section comes at frame 30k - 29; zone 4's leaves at 900 and
    // returns at 1500.
    constexpr float ZONE_SIZE = 2000.0f;
    constexpr float ZONE_BOTTOM = -100.0f, ZONE_TOP = 500.0f;
    /// The deck's x and y from the zone's centre, outwards: in the tile's outer corner.
    constexpr float ZONE_DECK_NEAR = 600.0f, ZONE_DECK_FAR = 1000.0f;
    constexpr int ZONE4_LEAVES = 900, ZONE4_RETURNS = 1500;

    /// A zone's centre and outward signs: places given from the centre, outwards positive.
    struct ZoneFrame
    {
        float cx, cy, sx, sy;
        float x(float outward) const { return cx + sx * outward; }
        float y(float outward) const { return cy + sy * outward; }
    };

    void addZone(unsigned uid, float cx, float cy, bool ramp)
    {
        const float half = 0.5f * ZONE_SIZE;
        // The box holds the outer walls, which stand round the tile's outer edges as Navora's do.
        const float outerX = cx > 0.0f ? WALL_THICKNESS : 0.0f, outerY = cy > 0.0f ? WALL_THICKNESS : 0.0f;
        VStreamingZone* zone = VStreamingZones::Create(
            uid, {cx - half - (WALL_THICKNESS - outerX), cy - half - (WALL_THICKNESS - outerY), ZONE_BOTTOM},
            {cx + half + outerX, cy + half + outerY, ZONE_TOP});
        if (!zone)
        {
            return;
        }
        const ZoneFrame f = {cx, cy, cx > 0.0f ? 1.0f : -1.0f, cy > 0.0f ? 1.0f : -1.0f};
        const std::string name = "Zone" + std::to_string(uid);
        const auto standing = [&](const std::string& key, float xa, float xb, float ya, float yb, float height)
        {
            zone->AddEntity(addStanding(key.c_str(), std::min(xa, xb), std::max(xa, xb), std::min(ya, yb),
                                        std::max(ya, yb), height));
        };
        zone->AddEntity(addBlock((name + "Floor").c_str(), {cx, cy, -10.0f}, {ZONE_SIZE, ZONE_SIZE, 20.0f}));
        // From the tile's bottom up, along its outer edges; the one along x takes the corner.
        const float wallZ = 0.5f * (WALL_HEIGHT - 20.0f), wallHeight = WALL_HEIGHT + 20.0f;
        const float wallOut = half + 0.5f * WALL_THICKNESS;
        zone->AddEntity(addBlock((name + "WallX").c_str(), {f.x(wallOut), f.y(0.5f * WALL_THICKNESS), wallZ},
                                 {WALL_THICKNESS, ZONE_SIZE + WALL_THICKNESS, wallHeight}));
        zone->AddEntity(
            addBlock((name + "WallY").c_str(), {cx, f.y(wallOut), wallZ}, {ZONE_SIZE, WALL_THICKNESS, wallHeight}));
        standing(name + "Deck", f.x(ZONE_DECK_NEAR), f.x(ZONE_DECK_FAR), f.y(ZONE_DECK_NEAR), f.y(ZONE_DECK_FAR),
                 DECK_HEIGHT);
        const float wayY = 0.5f * (ZONE_DECK_NEAR + ZONE_DECK_FAR);
        if (ramp)
        {
            // The ramp's top runs from the floor up outwards to the deck's near edge; the box hangs below it.
            const float a = RAMP_DEGREES * 3.14159265358979f / 180.0f;
            const float slope = DECK_HEIGHT / std::sin(a), run = DECK_HEIGHT / std::tan(a);
            const float topX = f.x(ZONE_DECK_NEAR - 0.5f * run), t = 0.5f * RAMP_THICKNESS;
            OrvBaseEntity_cl* e =
                addBlock((name + "Ramp").c_str(),
                         {topX + f.sx * t * std::sin(a), f.y(wayY), 0.5f * DECK_HEIGHT - t * std::cos(a)},
                         {slope, RAMP_WIDTH, RAMP_THICKNESS});
            e->SetOrientation({0.0f, -f.sx * RAMP_DEGREES, 0.0f});
            zone->AddEntity(e);
        }
        else
        {
            // Steps down inwards from the deck's near edge, the first level with the deck.
            for (int i = 0; i < NUM_STEPS; ++i)
            {
                const float near = ZONE_DECK_NEAR - float(i + 1) * STEP_DEPTH;
                standing(name + "Step" + std::to_string(i + 1), f.x(near), f.x(near + STEP_DEPTH),
                         f.y(wayY - 0.5f * STAIRS_WIDTH), f.y(wayY + 0.5f * STAIRS_WIDTH),
                         float(NUM_STEPS - i) * STEP_RISE);
            }
        }
        OrvBaseEntity_cl* walker = Orvex::Game.CreateEntity("OrvBaseEntity_cl", {f.x(-300.0f), f.y(300.0f), 0.0f});
        walker->SetEntityKey(("Walker" + std::to_string(uid)).c_str());
        walker->AddComponent(new vZentovAiCharacter());
        zone->AddEntity(walker);
        zone->AddScheduleEntry(30 * int(uid) - 29, true);
    }

    void buildStreamingScene()
    {
        const float half = 0.5f * ZONE_SIZE;
        addZone(1, -half, -half, true);
        addZone(2, half, -half, false);
        addZone(3, -half, half, false);
        addZone(4, half, half, true);
        for (const std::unique_ptr<VStreamingZone>& zone : VStreamingZones::GetAll())
        {
            if (zone->GetUid() == 4)
            {
                zone->AddScheduleEntry(ZONE4_LEAVES, false);
                zone->AddScheduleEntry(ZONE4_RETURNS, true);
            }
        }
    }
} // namespace

/// Catalogues the scenes, their models and the first one's nav mesh.
void NavoraAddScene()
{
    VCatalogue::AddModel({BLOCK_MODEL, {-50.0f, -50.0f, -50.0f}, {50.0f, 50.0f, 50.0f}, "", {}});
    VCatalogue::AddModel({AMMO_BOX_MODEL, {-25.0f, -15.0f, -15.0f}, {25.0f, 15.0f, 15.0f}, "", {}});
    VCatalogue::AddScene(SCENE, &buildScene);
    VCatalogue::AddScene(STREAMING_SCENE, &buildStreamingScene);
    VCatalogue::AddNavMesh(NAV_MESH);
}
