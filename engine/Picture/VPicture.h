#pragma once

// The pictures the headless programs write: an RGB raster with lines, boxes
// and text in a small built-in bitmap font, a scale bar and a legend, saved
// as PNG or PPM. It needs no engine and no kit: BoxPile draws with it too.

#include <array>
#include <string>
#include <vector>

using VRgb = std::array<unsigned char, 3>;

class VPicture
{
public:
    /// Glyph cell of the font at scale 1: 5 x 7 pixels and a pixel of space to the right and below.
    static constexpr int GLYPH_WIDTH = 6;
    static constexpr int GLYPH_HEIGHT = 8;

    VPicture(int width, int height, const VRgb& background);

    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    /// Pixels outside the picture are left out.
    void Plot(int x, int y, const VRgb& colour);
    void Line(float x0, float y0, float x1, float y1, const VRgb& colour);
    /// A line of square dots radius pixels to each side.
    void WideLine(float x0, float y0, float x1, float y1, int radius, const VRgb& colour);
    void FillRect(int x, int y, int width, int height, const VRgb& colour);
    void Frame(int x, int y, int width, int height, const VRgb& colour);
    /// Printable ASCII from (x, y), the cell's top left; others show as '?'. Answers the x after the text.
    int Text(int x, int y, const std::string& text, const VRgb& colour, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);
    /// A bar of a round length in metres (1, 2 or 5 times a power of ten) no longer than maxPixels,
    /// with its length written above; answers the bar's length in pixels.
    int ScaleBar(int x, int y, float pixelsPerMetre, int maxPixels, const VRgb& colour);

    /// How a legend row shows its colour.
    enum class Swatch
    {
        LINE,
        BOX,
        OUTLINE,
        DOT,
    };
    struct LegendRow
    {
        VRgb colour;
        Swatch swatch;
        std::string text;
    };
    /// Rows of swatch and text from (x, y) downwards; answers the y below the last row.
    int Legend(int x, int y, const std::vector<LegendRow>& rows, const VRgb& textColour);
    /// A horizontal colour ramp from low to high with its end values written below; answers the y below it.
    int Ramp(int x, int y, int width, const std::vector<VRgb>& stops, const std::string& low, const std::string& high,
             const VRgb& textColour);
    /// Colour at t in [0, 1] along the stops, linearly.
    static VRgb RampColour(const std::vector<VRgb>& stops, float t);

    /// Writes a .png, or a .ppm for any other name; false when the file cannot be written.
    bool Write(const std::string& file) const;

private:
    int m_iWidth;
    int m_iHeight;
    std::vector<unsigned char> m_rgb;
};
