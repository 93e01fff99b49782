/*
 * Builds dialogs and their controls from catalogue descriptions, keeps the open dialogs in a list
 * and routes clicks to them. ShowDialog creates the object, lets InitDialog fill it and then
 * appends it to m_open; clicks and the cursor lookup start at the back of that list, so the dialog
 * shown last is the topmost. Click and ClickControl differ in how they find the control, and both
 * end in the private click, which sets the mouse state before it runs the hooks. Controls are
 * looked up by the number GetID gives their name.
 */
#include <Orvex/Engine/Orvex.h>
#include <Orvex/Gui/VGUI.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

#include <algorithm>
#include <map>

V_IMPLEMENT_TYPE(VWindowBase, OrvTypedEngineObject_cl, &VGUIManager::GUIModule());
V_IMPLEMENT_TYPE(VDlgControlBase, VWindowBase, &VGUIManager::GUIModule());
V_IMPLEMENT_TYPE(VCheckBox, VDlgControlBase, &VGUIManager::GUIModule());
V_IMPLEMENT_TYPE(VPushButton, VDlgControlBase, &VGUIManager::GUIModule());
V_IMPLEMENT_TYPE(VDialog, VWindowBase, &VGUIManager::GUIModule());
V_REGISTER_CLASS(VCheckBox);
V_REGISTER_CLASS(VPushButton);
V_REGISTER_CLASS(VDialog);

void VWindowBase::SetName(const char* name)
{
    m_name = name ? name : "";
    // The ID follows the name, so a lookup by either finds the same control. Until the first call
    // it is 0, which GetID does not hand out.
    m_iID = VGUIManager::GetID(m_name.c_str());
}

VDlgControlBase* VMenuItemCollection::FindItem(int id) const
{
    for (VDlgControlBase* item : m_items)
    {
        if (item->GetID() == id)
        {
            return item;
        }
    }
    return nullptr;
}

VDlgControlBase* VMenuItemCollection::FindItem(const char* name) const
{
    // A name not seen before gets a number through this lookup and then matches no control. A null
    // name counts as the empty one.
    return FindItem(VGUIManager::GetID(name));
}

VDlgControlBase* VMenuItemCollection::HitTest(float x, float y) const
{
    // Runs backwards so that, where controls overlap, the one added last takes the hit. The point
    // is relative to the dialog, as the control positions are.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
    {
        if ((*it)->Contains(x, y))
        {
            return *it;
        }
    }
    return nullptr;
}

void VDialog::InitDialog(VGUIMainContext* context, const char* resource, VDialog* parent, int)
{
    m_pContext = context;
    m_pParent = parent;
    if (!resource)
    {
        SetPosition(0.0f, 0.0f);
        SetSize(float(Orvex::Video.GetXRes()), float(Orvex::Video.GetYRes()));
    }
    else if (const VDialogDesc* desc = VCatalogue::FindDialog(resource))
    {
        SetSize(desc->width, desc->height);
        for (const VControlDesc& c : desc->controls)
        {
            auto* item = vdynamic_cast<VDlgControlBase*>(VType::CreateObject(c.className.c_str()));
            // An entry whose class yields no control becomes a plain button, so its name and area
            // can still be clicked.
            if (!item)
            {
                item = new VPushButton;
            }
            item->SetName(c.name.c_str());
            item->SetPosition(c.x, c.y);
            item->SetSize(c.width, c.height);
            if (auto* box = vdynamic_cast<VCheckBox*>(item))
            {
                box->SetChecked(c.checked);
            }
            m_items.Add(item);
        }
    }
    // Runs in each case, also for a resource the catalogue does not know; the dialog then has no
    // controls from it.
    OnInitDialog();
}

void VDialog::OnItemClicked(VMenuEventDataObject*) {}

VGUIMainContext* VDialog::GetContext() const
{
    return m_pContext ? m_pContext : m_pParent ? m_pParent->GetContext() : nullptr;
}

VGUIManager* VDialog::GetMenuManager() const
{
    return &VGUIManager::GlobalManager();
}

VGUIMainContext::~VGUIMainContext()
{
    // Drops the dialogs without calling OnDeactivate; CloseAll is the way to close them with it.
    m_open.clear();
}

VDialog* VGUIMainContext::ShowDialog(const char* file)
{
    const VDialogDesc* desc = file ? VCatalogue::FindDialog(file) : nullptr;
    if (!desc)
    {
        zvvLog::Warning((std::string("Unknown dialog ") + (file ? file : "(null)")).c_str());
        return nullptr;
    }
    VTypedObject* object = VType::CreateObject(desc->className.c_str());
    auto* dialog = vdynamic_cast<VDialog*>(object);
    if (!dialog)
    {
        // Not a dialog class: the GUI falls back on a plain dialog.
        delete object;
        dialog = new VDialog;
    }
    // Keeps a reference while InitDialog runs, because the open list takes its own only in the
    // call after it.
    VSmartPtr<VDialog> hold(dialog);
    dialog->InitDialog(this, file, nullptr, 0);
    ShowDialog(dialog);
    return dialog;
}

void VGUIMainContext::ShowDialog(VDialog* dialog)
{
    if (!dialog || IsDialogOpen(dialog))
    {
        return;
    }
    // Listed before the hooks run, so OnActivate already finds the dialog open, and showing it
    // again from there does nothing.
    m_open.emplace_back(dialog);
    dialog->OnActivate();
    dialog->OnSetFocus(true);
}

void VGUIMainContext::CloseDialog(VDialog* dialog)
{
    auto it = std::find(m_open.begin(), m_open.end(), dialog);
    if (it == m_open.end())
    {
        return;
    }
    // The list may hold the last reference; this one keeps the dialog alive through OnDeactivate.
    // Since the erase comes first, a hook that closes the same dialog again returns early.
    VSmartPtr<VDialog> hold(dialog);
    m_open.erase(it);
    dialog->OnDeactivate();
}

bool VGUIMainContext::IsDialogOpen(const VDialog* dialog) const
{
    return std::find(m_open.begin(), m_open.end(), dialog) != m_open.end();
}

bool VGUIMainContext::click(VDialog* dialog, VDlgControlBase* item, float x, float y, int buttonMask)
{
    // A hook may close the dialog. This reference keeps it, and with it the control its collection
    // holds, until the last hook has returned.
    VSmartPtr<VDialog> hold(dialog);
    m_users[0].m_fMouseX = x, m_users[0].m_fMouseY = y, m_users[0].m_iButtons = buttonMask;
    dialog->OnMouse(x, y, buttonMask);
    VMenuEventDataObject event;
    event.m_pDialog = dialog;
    event.m_pItem = item;
    event.m_iButtons = buttonMask;
    event.m_fMouseX = x;
    event.m_fMouseY = y;
    if (!item)
    {
        dialog->OnClick(&event);
        return true;
    }
    VCallLog::Record("click " + item->GetName());
    // The control acts before the dialog is told, so OnItemClicked sees the outcome: a check box
    // has already flipped.
    item->OnClick(&event);
    dialog->OnItemClicked(&event);
    return true;
}

bool VGUIMainContext::Click(float x, float y, int buttonMask)
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
    {
        VDialog* dialog = *it;
        if (!dialog->Contains(x, y))
        {
            continue;
        }
        // The hit test wants dialog coordinates: with the dialog at (100, 50), a click at (130,
        // 70) tests (30, 20). The first dialog that holds the point takes the click even where it
        // has no control, and those beneath it get nothing.
        return click(dialog, dialog->Items().HitTest(x - dialog->GetX(), y - dialog->GetY()), x, y, buttonMask);
    }
    return false;
}

bool VGUIMainContext::ClickControl(const char* name, int buttonMask)
{
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
    {
        VDialog* dialog = *it;
        if (VDlgControlBase* item = dialog->Items().FindItem(name))
        {
            // Aims at the control's centre in screen coordinates: dialog x 100, control x 20 and
            // width 40 give 140. No hit test follows, so a covered control is reached too.
            const float x = dialog->GetX() + item->GetX() + item->GetWidth() * 0.5f;
            const float y = dialog->GetY() + item->GetY() + item->GetHeight() * 0.5f;
            return click(dialog, item, x, y, buttonMask);
        }
    }
    return false;
}

VCursor* VGUIMainContext::GetCurrentCursor()
{
    return m_open.empty() ? nullptr : m_open.back()->GetCurrentCursor(m_users[0]);
}

void VGUIMainContext::CloseAll()
{
    // Takes the topmost dialog afresh in each round, because an OnDeactivate hook may itself
    // change the list.
    while (!m_open.empty())
    {
        CloseDialog(m_open.back());
    }
}

VGUIManager& VGUIManager::GlobalManager()
{
    static VGUIManager manager;
    return manager;
}

VModule& VGUIManager::GUIModule()
{
    static VModule module = {1, "GUI", "", nullptr};
    return module;
}

bool VGUIManager::LoadResourceFile(const char* file)
{
    if (!file || !VCatalogue::HasGuiResource(file))
    {
        return false;
    }
    if (!IsResourceLoaded(file))
    {
        m_loaded.emplace_back(file);
    }
    return true;
}

bool VGUIManager::IsResourceLoaded(const char* file) const
{
    return file && std::find(m_loaded.begin(), m_loaded.end(), file) != m_loaded.end();
}

int VGUIManager::GetID(const char* name)
{
    // Never destroyed: controls may ask while other statics go away.
    static auto* ids = new std::map<std::string, int>;
    const std::string key = name ? name : "";
    auto it = ids->find(key);
    if (it == ids->end())
    {
        // The first name gets 1000, the next 1001. Entries are not removed, so the size always
        // leads to an unused number.
        it = ids->emplace(key, int(ids->size()) + 1000).first;
    }
    return it->second;
}

VCursor* VGUIManager::LoadCursorResource(const char* file, const char* second)
{
    if (!file)
    {
        return nullptr;
    }
    // The second image is part of the key, so a file with it and the same file without it are two
    // cursors.
    const std::string key = std::string(file) + (second ? std::string("|") + second : std::string());
    for (const auto& [name, cursor] : m_cursors)
    {
        if (name == key)
        {
            return cursor;
        }
    }
    VCallLog::Record("LoadCursorResource " + key);
    return m_cursors.emplace_back(key, new VCursor(file)).second;
}

VTypedObject* VArchive::ReadObject(const VType*, unsigned* objectId)
{
    if (m_iRead >= m_objects.size())
    {
        return nullptr;
    }
    // The ID is the object's position in writing order, from 0; at the end of the archive it is
    // left untouched.
    if (objectId)
    {
        *objectId = unsigned(m_iRead);
    }
    return m_objects[m_iRead++];
}
