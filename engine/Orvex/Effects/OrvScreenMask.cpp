/*
 * Sets up a screen mask from the texture catalogue, taking its initial size from the texture, and
 * handles unloading and blend state.
 */
#include <Orvex/Effects/OrvScreenMask.h>
#include <Orvex/Run/VCatalogue.h>
#include <Orvex/Run/VScriptedRun.h>

OrvScreenMask_cl::OrvScreenMask_cl(const char* textureFile, int) : m_file(textureFile ? textureFile : "")
{
    VCallLog::Record("screen mask " + m_file);
    if (const VTextureDesc* texture = VCatalogue::FindTexture(m_file))
    {
        m_bLoaded = true;
        m_fWidth = float(texture->width);
        m_fHeight = float(texture->height);
    }
    else
    {
        zvvLog::Warning(("Could not load texture " + m_file).c_str());
    }
}

OrvScreenMask_cl::~OrvScreenMask_cl() = default;

void OrvScreenMask_cl::Unload()
{
    if (m_bLoaded)
    {
        VCallLog::Record("screen mask unload " + m_file);
    }
    // A second Unload records nothing; the file name and size stay as they were.
    m_bLoaded = false;
}

void OrvScreenMask_cl::SetTransparency(int type)
{
    m_iTransparency = type;
    if (type == TRANSP_ALPHA || type == TRANSP_ADDITIVE)
    {
        // Clears just this bit: the initial flags 8 | 16 = 24 become 8.
        m_iStateFlags &= ~unsigned(STATE_DEPTH_TEST);
    }
}
