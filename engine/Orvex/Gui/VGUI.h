#pragma once

// Dialogs built from the engine's GUI files, their controls and clicks.

#include <Orvex/Engine/OrvEntity.h>

#include <string>
#include <vector>

class VDialog;
class VGUIMainContext;
class VGUIManager;
class VMenuEventDataObject;

/// Status flag of a check box that reads checked.
constexpr int ITEMSTATUS_CHECKED = 0x20;

/// A GUI element with a place on the screen.
class VWindowBase : public OrvTypedEngineObject_cl
{
    V_DECLARE_TYPE(VWindowBase)
public:
    void SetPosition(float x, float y) { m_fX = x, m_fY = y; }
    void SetSize(float width, float height) { m_fWidth = width, m_fHeight = height; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    bool Contains(float x, float y) const
    {
        return x >= m_fX && y >= m_fY && x < m_fX + m_fWidth && y < m_fY + m_fHeight;
    }
    int GetStatus() const { return m_iStatus; }
    void SetStatus(int flag, bool on) { m_iStatus = on ? (m_iStatus | flag) : (m_iStatus & ~flag); }
    int GetID() const { return m_iID; }
    const std::string& GetName() const { return m_name; }
    void SetName(const char* name);

    /// A click on the element; the event holds the button mask and the mouse position.
    virtual void OnClick(VMenuEventDataObject* /*event*/) {}
    /// Called with true when the element's dialog is shown.
    virtual void OnSetFocus(bool /*focus*/) {}

private:
    float m_fX = 0, m_fY = 0, m_fWidth = 0, m_fHeight = 0;
    int m_iStatus = 0;
    int m_iID = 0;
    std::string m_name;
};

class VDlgControlBase : public VWindowBase
{
    V_DECLARE_TYPE(VDlgControlBase)
};

class VCheckBox : public VDlgControlBase
{
    V_DECLARE_TYPE(VCheckBox)
public:
    bool IsChecked() const { return (GetStatus() & ITEMSTATUS_CHECKED) != 0; }
    void SetChecked(bool checked) { SetStatus(ITEMSTATUS_CHECKED, checked); }
    /// A click flips the box.
    void OnClick(VMenuEventDataObject*) override { SetChecked(!IsChecked()); }
};

class VPushButton : public VDlgControlBase
{
    V_DECLARE_TYPE(VPushButton)
};

/// The controls of a dialog; the collection holds a reference on each.
class VMenuItemCollection
{
public:
    void Add(VDlgControlBase* item) { m_items.emplace_back(item); }
    VDlgControlBase* FindItem(int id) const;
    VDlgControlBase* FindItem(const char* name) const;
    int Count() const { return int(m_items.size()); }
    VDlgControlBase* GetAt(int i) const { return m_items[std::size_t(i)]; }
    VDlgControlBase* HitTest(float x, float y) const;

private:
    std::vector<VSmartPtr<VDlgControlBase>> m_items;
};

/// What the click and item-clicked hooks get; m_pItem is null for a click on
/// no control of the dialog.
class VMenuEventDataObject
{
public:
    VDialog* m_pDialog = nullptr;
    VDlgControlBase* m_pItem = nullptr;
    int m_iButtons = 0; ///< bit 0 left, bit 1 right, bit 2 middle
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
};

class VCursor : public VRefCounter
{
public:
    explicit VCursor(std::string file) : m_file(std::move(file)) {}
    std::string m_file;
};

/// A user of the GUI: where the mouse is and which buttons are down.
struct VGUIUserInfo_t
{
    int m_iID = 0;
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
    int m_iButtons = 0;
};

class VDialog : public VWindowBase
{
    V_DECLARE_TYPE(VDialog)
public:
    /// Builds the dialog's controls from a dialog resource, then calls
    /// OnInitDialog. Without a resource the dialog covers the screen.
    virtual void InitDialog(VGUIMainContext* context, const char* resource, VDialog* parent, int flags);
    virtual void OnInitDialog() {}
    virtual void OnActivate() { m_bActive = true; }
    virtual void OnDeactivate() { m_bActive = false; }
    virtual void OnItemClicked(VMenuEventDataObject* event);
    /// The cursor shown over the dialog for the user.
    virtual VCursor* GetCurrentCursor(VGUIUserInfo_t& /*user*/) { return m_spCursor; }
    /// Mouse state the context saw last.
    virtual void OnMouse(float x, float y, int buttonMask) { m_fMouseX = x, m_fMouseY = y, m_iButtonMask = buttonMask; }

    VMenuItemCollection& Items() { return m_items; }
    /// The dialog's own context, else its parent's.
    VGUIMainContext* GetContext() const;
    VDialog* GetParent() const { return m_pParent; }
    VGUIManager* GetMenuManager() const;
    bool IsActive() const { return m_bActive; }
    float GetMouseX() const { return m_fMouseX; }
    float GetMouseY() const { return m_fMouseY; }
    int GetButtonMask() const { return m_iButtonMask; }
    void SetCursor(VCursor* cursor) { m_spCursor = cursor; }

private:
    VMenuItemCollection m_items;
    VGUIMainContext* m_pContext = nullptr;
    VDialog* m_pParent = nullptr;
    VSmartPtr<VCursor> m_spCursor;
    bool m_bActive = false;
    float m_fMouseX = 0, m_fMouseY = 0;
    int m_iButtonMask = 0;
};

/// The application's GUI context: the dialogs shown, in the order shown.
class VGUIMainContext : public VRefCounter
{
public:
    ~VGUIMainContext() override;
    /// Builds the dialog of a dialog file and shows it; null when the file is unknown.
    VDialog* ShowDialog(const char* file);
    /// Shows a dialog (takes a reference), activates it and gives it the
    /// focus; already open: nothing.
    void ShowDialog(VDialog* dialog);
    /// Deactivates the dialog and drops it from the open list.
    void CloseDialog(VDialog* dialog);
    bool IsDialogOpen(const VDialog* dialog) const;
    const std::vector<VSmartPtr<VDialog>>& GetOpenDialogs() const { return m_open; }

    /// A mouse click at a screen position: the topmost open dialog that holds
    /// the point gets it, on the control there or else on the dialog itself.
    /// Answers false when no open dialog holds the point.
    bool Click(float x, float y, int buttonMask);
    /// A click on the control of that name in the topmost open dialog that has one.
    bool ClickControl(const char* name, int buttonMask = 1);
    void CloseAll();
    /// The users of the context; the first holds the mouse of the run's clicks.
    VGUIUserInfo_t& GetUser(int index) { return m_users[std::size_t(index)]; }
    /// The cursor the topmost open dialog shows to the first user; null when none.
    VCursor* GetCurrentCursor();

private:
    bool click(VDialog* dialog, VDlgControlBase* item, float x, float y, int buttonMask);
    std::vector<VSmartPtr<VDialog>> m_open;
    VGUIUserInfo_t m_users[1];
};

class VGUIManager
{
public:
    static VGUIManager& GlobalManager();
    static VModule& GUIModule();
    /// Loads a GUI resource file the engine knows; answers false otherwise.
    bool LoadResourceFile(const char* file);
    bool IsResourceLoaded(const char* file) const;
    /// The identifier of a control name; the same name always gives the same one.
    static int GetID(const char* name);
    void PurgeAll()
    {
        m_loaded.clear();
        m_cursors.clear();
    }
    /// The cursor of an image file, with an optional second image; the same
    /// names give the same cursor. Null for a null file name.
    VCursor* LoadCursorResource(const char* file, const char* second = nullptr);

private:
    std::vector<std::string> m_loaded;
    std::vector<std::pair<std::string, VSmartPtr<VCursor>>> m_cursors;
};

/// An in-memory archive of object references.
class VArchive
{
public:
    void WriteObject(VTypedObject* object) { m_objects.push_back(object); }
    /// The next object written, whatever its class (the reader checks it); null at the end.
    VTypedObject* ReadObject(const VType* type, unsigned* objectId = nullptr);

private:
    std::vector<VTypedObject*> m_objects;
    std::size_t m_iRead = 0;
};
