#pragma once

// The menu of check boxes that picks the character's parts: opening it shows
// the preview, each click changes the selection, closing it merges.

#include "MeshfoldCommon.h"

#include <Orvex/Gui/VGUI.h>

class MergedModelFactory;

class MergeModelsMainMenu : public VDialog
{
    V_DECLARE_TYPE(MergeModelsMainMenu)
    MESHFOLD_ENGINE_ALLOCATED
public:
    ~MergeModelsMainMenu() override { m_pModelFactory = nullptr; }

    /// The dialog stores nothing.
    void Serialize(VArchive&) override {}
    void OnActivate() override;
    void OnDeactivate() override;
    void OnInitDialog() override;
    void OnItemClicked(VMenuEventDataObject* event) override;

    void SetModelFactory(MergedModelFactory* factory) { m_pModelFactory = factory; }
    MergedModelFactory* GetModelFactory() const { return m_pModelFactory; }
    /// The box of a control index 0 to 9 (the eight parts, axe, sword); null when missing.
    VCheckBox* GetCheckBox(int index) const { return this->*s_checkBoxes[index]; }

    static constexpr int CHECKBOX_COUNT = 10;

private:
    /// The members of the boxes in control order.
    static VCheckBox* MergeModelsMainMenu::*const s_checkBoxes[CHECKBOX_COUNT];

    VCheckBox* m_pArmArmorCB = nullptr;
    VCheckBox* m_pShoulderArmorCB = nullptr;
    VCheckBox* m_pLegsArmorCB = nullptr;
    VCheckBox* m_pKneeArmorCB = nullptr;
    VCheckBox* m_pAccessoireCB = nullptr;
    VCheckBox* m_pBeltCB = nullptr;
    VCheckBox* m_pClothCB = nullptr;
    VCheckBox* m_pBeardCB = nullptr;
    VCheckBox* m_pAxeCB = nullptr;
    VCheckBox* m_pSwordCB = nullptr;
    MergedModelFactory* m_pModelFactory = nullptr;
};

VArchive& operator>>(VArchive& archive, MergeModelsMainMenu*& object);
