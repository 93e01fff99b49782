#pragma once

// The Navora application: loads the AI module and the scene with its
// navigation mesh, opens the path-pick dialog while Alt is held, places the
// free camera, keeps dropping boxes and has the AI module draw the mesh and
// the path between the picked points every frame.

#include "NavoraSpinRandom.h"
#include "PathPickDlg.h"

#include <Orvex/App/VAppImpl.h>
#include <Orvex/Run/VScriptedRun.h>

#include <array>
#include <utility>
#include <vector>

class OrvBaseEntity_cl;
class VFreeCamera;
class vZentovAiModule;

/// Trigger of the Alt keys in the application's input map.
constexpr int NAVORA_TRIGGER_ALT = 16;

class NavoraApp : public VAppImpl
{
public:
    static constexpr int BOX_COUNT = 20;

    NavoraApp();
    ~NavoraApp() override;

    void PreloadPlugins() override { loadPlugins(); }
    void AfterEngineInit() override;
    void Init() override;
    void AfterSceneLoaded(bool loaded) override;
    bool Run() override;
    void DeInit() override { deInit(); }
    void EngineDeInit() override;

    bool IsStreaming() const { return m_bStreaming; }
    PathPickDlg* GetDialog() const { return m_spDialog; }
    bool IsCursorShown() const { return m_bCursorShown; }
    VFreeCamera* GetCamera() const { return m_pCamera; }
    OrvBaseEntity_cl* GetBox(int slot) const { return m_boxes[std::size_t(slot)]; }
    int GetDropCount() const { return m_iDrops; }

    /// The ring slot the next drop uses and the timer value of the last drop:
    /// one of each for the whole process.
    static int GetBoxIndex();
    static float GetLastDropTime();

private:
    void loadPlugins();
    void deInit();
    void setupHelpTexts();
    void mapAltTrigger();
    void dropBox(float now);
    void traceFrame() const;
    /// Hands the module's drawing and the picked points to the run's picture.
    void drawPlan(const vZentovAiModule& ai) const;
    /// Adds this frame's walker positions to their tracks.
    void recordTracks();

    bool m_bStreaming = false;
    VSmartPtr<PathPickDlg> m_spDialog;
    bool m_bCursorShown = false;
    VFreeCamera* m_pCamera = nullptr;
    std::array<OrvBaseEntity_cl*, BOX_COUNT> m_boxes{};
    NavoraSpinRandom m_spins; ///< the boxes' spins, seeded at Init
    /// Each walker's positions (engine units), a point whenever it moved 5 units, in the entities' order.
    std::vector<std::vector<std::pair<float, float>>> m_tracks;
    int m_iDrops = 0;
    int m_iMostCut = 0; ///< the most cut pieces the mesh showed in one frame
    /// The statics' faces and legend row, collected once the scene loaded: they never move.
    VTopView::Plan m_statics;
};

/// The program's usage text: what it shows, its switch, keys, clicks, trace and picture.
VProgramUsage NavoraUsage();
