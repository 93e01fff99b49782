#pragma once

// A textured rectangle drawn over the screen, in pixels. Headless nothing is
// drawn: the mask keeps its settings for the program and its tests.

#include <Orvex/Base/VBase.h>

#include <string>

class OrvScreenMask_cl : public VRefCounter
{
public:
    /// Transparency types.
    enum
    {
        TRANSP_NONE = 0,
        TRANSP_MULTIPLICATIVE = 1,
        TRANSP_ALPHA = 2,
        TRANSP_ADDITIVE = 3
    };
    /// State flags; both are set on a new mask.
    enum : unsigned
    {
        STATE_DEPTH_WRITE = 8,
        STATE_DEPTH_TEST = 16
    };

    /// Loads the texture (recorded); an unknown texture leaves the mask
    /// unloaded, 0 by 0 pixels, with a warning.
    OrvScreenMask_cl(const char* textureFile, int flags = 1);
    /// Defined in the engine, so that a mask outlives the plug-in that made it.
    ~OrvScreenMask_cl() override;

    const std::string& GetFilename() const { return m_file; }
    bool IsLoaded() const { return m_bLoaded; }
    /// Drops the texture (recorded).
    void Unload();

    /// Blended masks do not test depth: alpha and additive clear STATE_DEPTH_TEST.
    void SetTransparency(int type);
    int GetTransparency() const { return m_iTransparency; }
    unsigned GetStateFlags() const { return m_iStateFlags; }
    void SetStateFlags(unsigned flags) { m_iStateFlags = flags; }
    void SetFiltering(bool on) { m_bFiltering = on; }
    bool GetFiltering() const { return m_bFiltering; }
    /// Lower orders are drawn later, over higher ones.
    void SetOrder(int order) { m_iOrder = order; }
    int GetOrder() const { return m_iOrder; }
    /// The size on screen; the texture's own until set.
    void GetTargetSize(float& width, float& height) const
    {
        width = m_fWidth;
        height = m_fHeight;
    }
    void SetTargetSize(float width, float height)
    {
        m_fWidth = width;
        m_fHeight = height;
    }
    /// Pixels from the mask's top left corner.
    void SetRotationCenter(float x, float y)
    {
        m_fCenterX = x;
        m_fCenterY = y;
    }
    void GetRotationCenter(float& x, float& y) const
    {
        x = m_fCenterX;
        y = m_fCenterY;
    }
    /// Degrees; 360 is a full turn. Used while the rotation is switched on.
    void SetRotationAngle(float degrees) { m_fAngle = degrees; }
    float GetRotationAngle() const { return m_fAngle; }
    void SetUseRotation(bool on) { m_bRotation = on; }
    bool GetUseRotation() const { return m_bRotation; }
    /// The top left corner on screen, in pixels.
    void SetPos(float x, float y)
    {
        m_fX = x;
        m_fY = y;
    }
    void GetPos(float& x, float& y) const
    {
        x = m_fX;
        y = m_fY;
    }

private:
    std::string m_file;
    bool m_bLoaded = false;
    int m_iTransparency = TRANSP_NONE;
    unsigned m_iStateFlags = STATE_DEPTH_WRITE | STATE_DEPTH_TEST;
    bool m_bFiltering = false;
    int m_iOrder = 0;
    float m_fWidth = 0.0f, m_fHeight = 0.0f;
    float m_fCenterX = 0.0f, m_fCenterY = 0.0f;
    float m_fAngle = 0.0f;
    bool m_bRotation = false;
    float m_fX = 0.0f, m_fY = 0.0f;
};
