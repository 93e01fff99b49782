#pragma once

// The dialog through which the user picks the two ends of the drawn path: it
// covers the screen while Alt is held, and a click casts a ray from the
// camera through the mouse onto the AI world's navigation mesh.

#include <Orvex/Gui/VGUI.h>

class zvaiWorld;

class PathPickDlg : public VDialog
{
    V_DECLARE_TYPE(PathPickDlg)
public:
    /// How far from the camera a click looks for the mesh, engine units.
    static constexpr float PICK_RANGE = 10000.0f;

    PathPickDlg();
    ~PathPickDlg() override;

    /// Takes the dialog's cursor from the GUI manager.
    void OnSetFocus(bool focus) override;
    /// Bit 0 of the button mask moves the start to the hit point, any other
    /// button the end; a click that misses the mesh changes nothing.
    void OnClick(VMenuEventDataObject* event) override;
    VCursor* GetCurrentCursor(VGUIUserInfo_t& user) override;

    const zvvVec3& GetStartPoint() const { return m_vStartPoint; }
    const zvvVec3& GetEndPoint() const { return m_vEndPoint; }
    /// Clicks the dialog took, and of them those that hit the mesh.
    int GetClickCount() const { return m_iClicks; }
    int GetPickCount() const { return m_iPicks; }

    /// Where clicks find the AI world; the AI module's unless replaced (null puts it back).
    typedef zvaiWorld* (*WorldSource)();
    static void setWorldSource(WorldSource source);

private:
    VSmartPtr<VCursor> m_spCursor;
    zvvVec3 m_vStartPoint;
    zvvVec3 m_vEndPoint;
    int m_iClicks = 0;
    int m_iPicks = 0;
};
