/*
 * Runs the dialog whose check boxes switch the parts of a character model on and off. OnInitDialog
 * binds the boxes by name; afterwards each click is passed to the model factory as a part toggle.
 * Activating the dialog asks the factory for the preview, deactivating it asks for the merge. The
 * factory must be assigned from outside after initialisation, and without one these requests are
 * skipped.
 */
#include "MergeModelsMainMenu.h"
#include "MergedModelFactory.h"

#include <Orvex/Engine/Orvex.h>

V_IMPLEMENT_TYPE(MergeModelsMainMenu, VDialog, &VGUIManager::GUIModule());
V_REGISTER_CLASS(MergeModelsMainMenu);

namespace
{
    struct Control
    {
        const char* name;
        const char* member;
        int line;
    };
    // Row order matters twice: row i describes the member at s_checkBoxes[i], and rows 0 to 7
    // stand for the part MESHFOLD_PART_ARM + i.
    const Control kControls[MergeModelsMainMenu::CHECKBOX_COUNT] = {{"CHECKBOX_ARM", "m_pArmArmorCB", 38},
                                                                    {"CHECKBOX_SHOULDER", "m_pShoulderArmorCB", 39},
                                                                    {"CHECKBOX_LEGS", "m_pLegsArmorCB", 40},
                                                                    {"CHECKBOX_KNEE", "m_pKneeArmorCB", 41},
                                                                    {"CHECKBOX_ACCESSOIRE", "m_pAccessoireCB", 42},
                                                                    {"CHECKBOX_BELT", "m_pBeltCB", 43},
                                                                    {"CHECKBOX_CLOTH", "m_pClothCB", 44},
                                                                    {"CHECKBOX_BEARD", "m_pBeardCB", 45},
                                                                    {"CHECKBOX_AXE", "m_pAxeCB", 46},
                                                                    {"CHECKBOX_SWORD", "m_pSwordCB", 47}};
    // Also the number of rows before the weapons, and so the end of the loop over plain parts.
    constexpr int kAxe = 8;
    constexpr int kSword = 9;

    void setChecked(VCheckBox* box, bool checked)
    {
        if (box)
        {
            box->SetChecked(checked);
        }
    }
} // namespace

VCheckBox* MergeModelsMainMenu::*const MergeModelsMainMenu::s_checkBoxes[CHECKBOX_COUNT] = {
    &MergeModelsMainMenu::m_pArmArmorCB,   &MergeModelsMainMenu::m_pShoulderArmorCB,
    &MergeModelsMainMenu::m_pLegsArmorCB,  &MergeModelsMainMenu::m_pKneeArmorCB,
    &MergeModelsMainMenu::m_pAccessoireCB, &MergeModelsMainMenu::m_pBeltCB,
    &MergeModelsMainMenu::m_pClothCB,      &MergeModelsMainMenu::m_pBeardCB,
    &MergeModelsMainMenu::m_pAxeCB,        &MergeModelsMainMenu::m_pSwordCB};

void MergeModelsMainMenu::OnInitDialog()
{
    // Docks the dialog at the right edge over the full height: on a 1280 wide screen a width of
    // 300 gives x = 980.
    SetPosition(float(Orvex::Video.GetXRes()) - GetWidth(), 0.0f);
    SetSize(GetWidth(), float(Orvex::Video.GetYRes()));
    for (int i = 0; i < CHECKBOX_COUNT; ++i)
    {
        // Becomes null when the item is absent or is no check box.
        this->*s_checkBoxes[i] = vdynamic_cast<VCheckBox*>(Items().FindItem(VGUIManager::GetID(kControls[i].name)));
    }
    for (int i = 0; i < CHECKBOX_COUNT; ++i)
    {
        if (!(this->*s_checkBoxes[i]))
        {
            // Number and member name come from the table, so boxes sharing this one call still
            // give distinct reports.
            VAssert("GUI\\MenuSystem", kControls[i].line, kControls[i].member);
        }
    }
    m_pModelFactory = nullptr;
}

void MergeModelsMainMenu::OnActivate()
{
    if (m_pModelFactory)
    {
        m_pModelFactory->PreviewModel();
        VDialog::OnActivate();
    }
}

void MergeModelsMainMenu::OnDeactivate()
{
    if (m_pModelFactory)
    {
        m_pModelFactory->MergeModel();
        VDialog::OnDeactivate();
    }
}

void MergeModelsMainMenu::OnItemClicked(VMenuEventDataObject* event)
{
    VDialog::OnItemClicked(event);
    if (!event || !event->m_pItem)
    {
        return;
    }
    const int id = event->m_pItem->GetID();
    for (int i = 0; i < kAxe; ++i)
    {
        // For example, CHECKBOX_KNEE is row 3 and toggles MESHFOLD_PART_ARM + 3.
        if (id == VGUIManager::GetID(kControls[i].name) && m_pModelFactory)
        {
            m_pModelFactory->TogglePart(MESHFOLD_PART_ARM + i);
        }
    }
    VCheckBox* axe = m_pAxeCB;
    VCheckBox* sword = m_pSwordCB;
    // The two weapon boxes act as a pair of radio buttons; a missing one is skipped.
    if (id == VGUIManager::GetID(kControls[kAxe].name))
    {
        // The test must come before the setChecked calls, which would make it true every time.
        // Whatever the box held, the pair ends with axe on and sword off, so clicking the chosen
        // weapon again cannot clear both.
        if (axe && axe->IsChecked() && m_pModelFactory)
        {
            m_pModelFactory->TogglePart(MESHFOLD_PART_WEAPON);
        }
        setChecked(axe, true);
        setChecked(sword, false);
    }
    if (id == VGUIManager::GetID(kControls[kSword].name))
    {
        if (sword && sword->IsChecked() && m_pModelFactory)
        {
            m_pModelFactory->TogglePart(MESHFOLD_PART_WEAPON);
        }
        setChecked(axe, false);
        setChecked(sword, true);
    }
}

VArchive& operator>>(VArchive& archive, MergeModelsMainMenu*& object)
{
    return MeshfoldReadObject(archive, object);
}
