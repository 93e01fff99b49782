// What the sample programs load, built in code: the engine has no data files.

#include <Orvex/Engine/Orvex.h>
#include <Orvex/Run/VCatalogue.h>

namespace
{
    // Each registered file name is also a lookup text: entries that refer to one another repeat it
    // letter for letter, so a rename has to reach all of them.
    void addMeshfoldContent()
    {
        // The character's parts as boxes on one skeleton, in engine units (cm).
        struct Part
        {
            const char* name;
            zvvVec3 min, max;
        };
        const Part parts[] = {
            {"Body", {-30, -25, 0}, {30, 25, 180}},       {"Arm", {-40, -10, 110}, {40, 10, 140}},
            {"Shoulder", {-35, -20, 140}, {35, 20, 160}}, {"Legs", {-25, -15, 0}, {25, 15, 90}},
            {"Knee", {-22, -12, 40}, {22, 12, 55}},       {"Accessoire", {-10, -30, 90}, {10, -20, 130}},
            {"Belt", {-28, -22, 85}, {28, 22, 95}},       {"Cloth", {-30, -24, 60}, {30, 24, 100}},
            {"Beard", {-8, 10, 150}, {8, 20, 170}},       {"Axe", {30, -5, 60}, {45, 5, 160}},
            {"Sword", {30, -3, 50}, {38, 3, 170}},
        };
        for (const Part& p : parts)
        {
            VModelDesc model;
            // For the part "Axe" this gives "Models/Barbarian/Barbarian_Axe.model".
            model.file = std::string("Models/Barbarian/Barbarian_") + p.name + ".model";
            model.boxMin = p.min;
            model.boxMax = p.max;
            model.skeleton = "Barbarian";
            // Only the body lists the animation file; the other parts share its skeleton name
            // instead. The path pushed here must stay equal to the one given to AddAnimationSet
            // below.
            if (std::string(p.name) == "Body")
            {
                model.animations.push_back("Models/Barbarian/Barbarian_Body.anim");
            }
            VCatalogue::AddModel(model);
        }
        VCatalogue::AddAnimationSet(
            {"Models/Barbarian/Barbarian_Body.anim", {{"Idle", 0.0f}, {"Walk", 150.0f}, {"Run", 450.0f}}});
        VCatalogue::AddTransitionTable("Models/Barbarian/Barbarian.vTransition");
        VCatalogue::AddGuiResource("Meshfold/GUI/MenuSystem.xml");

        VDialogDesc menu;
        menu.file = "Meshfold/GUI/MainMenu.xml";
        menu.className = "MergeModelsMainMenu";
        menu.width = 220;
        menu.height = 420;
        const char* boxes[] = {"CHECKBOX_ARM",        "CHECKBOX_SHOULDER", "CHECKBOX_LEGS",  "CHECKBOX_KNEE",
                               "CHECKBOX_ACCESSOIRE", "CHECKBOX_BELT",     "CHECKBOX_CLOTH", "CHECKBOX_BEARD",
                               "CHECKBOX_AXE",        "CHECKBOX_SWORD"};
        // Ten boxes of height 28 at a step of 36 leave gaps of 8. The last one starts at 20 + 9 *
        // 36 = 344 and ends at 372, inside the menu's height of 420; a longer list needs a taller
        // menu.
        float y = 20;
        for (const char* name : boxes)
        {
            menu.controls.push_back({name, "VCheckBox", 10, y, 200, 28, std::string(name) == "CHECKBOX_AXE"});
            y += 36;
        }
        VCatalogue::AddDialog(menu);

        // The top of the ground box is at z = 0, where the Body and Legs boxes begin.
        VCatalogue::AddModel({"Models/Ground/Ground.model", {-2000, -2000, -10}, {2000, 2000, 0}, "", {}});
        // The function captures nothing, so it stays valid after this one returns. It names the
        // ground model registered just above.
        VCatalogue::AddScene("ground_mobile.vscene",
                             []
                             {
                                 OrvBaseEntity_cl* ground =
                                     Orvex::Game.CreateEntity("OrvBaseEntity_cl", {}, "Models/Ground/Ground.model");
                                 ground->SetEntityKey("Ground");
                             });
    }
} // namespace

void VAddStandardContent()
{
    addMeshfoldContent();
}
