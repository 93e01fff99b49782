#include <Picture/VPicture.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace
{
    // A 5 x 7 font for ASCII 32..126, a column per byte, the lowest bit at the top.
    const unsigned char s_font[95][5] = {
        {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
        {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
        {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
        {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
        {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
        {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
        {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
        {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
        {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
        {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
        {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
        {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
        {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01},
        {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
        {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
        {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
        {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
        {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
        {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63},
        {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
        {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
        {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
        {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
        {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
        {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
        {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
        {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
        {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
        {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
        {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
        {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
        {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08}};

    bool endsWith(const std::string& s, const char* suffix)
    {
        const std::string t(suffix);
        return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
    }

    std::string metres(float value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), value >= 1.0f ? "%.0f m" : "%.2g m", double(value));
        return buffer;
    }
} // namespace

VPicture::VPicture(int width, int height, const VRgb& background)
    : m_iWidth(std::max(1, width)), m_iHeight(std::max(1, height))
{
    m_rgb.resize(std::size_t(m_iWidth) * std::size_t(m_iHeight) * 3);
    for (std::size_t i = 0; i < m_rgb.size(); i += 3)
    {
        std::copy(background.begin(), background.end(), &m_rgb[i]);
    }
}

void VPicture::Plot(int x, int y, const VRgb& colour)
{
    if (x >= 0 && y >= 0 && x < m_iWidth && y < m_iHeight)
    {
        std::copy(colour.begin(), colour.end(), &m_rgb[(std::size_t(y) * std::size_t(m_iWidth) + std::size_t(x)) * 3]);
    }
}

void VPicture::Line(float x0, float y0, float x1, float y1, const VRgb& colour)
{
    // A far-off end point would make the walk long: lines stay within a few pictures of the frame.
    const float limit = 4.0f * float(std::max(m_iWidth, m_iHeight));
    if (!(std::fabs(x0) < limit && std::fabs(y0) < limit && std::fabs(x1) < limit && std::fabs(y1) < limit))
    {
        return;
    }
    const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = float(i) / float(steps);
        Plot(int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), colour);
    }
}

void VPicture::WideLine(float x0, float y0, float x1, float y1, int radius, const VRgb& colour)
{
    for (int dy = -radius; dy <= radius; ++dy)
    {
        for (int dx = -radius; dx <= radius; ++dx)
        {
            Line(x0 + float(dx), y0 + float(dy), x1 + float(dx), y1 + float(dy), colour);
        }
    }
}

void VPicture::FillRect(int x, int y, int width, int height, const VRgb& colour)
{
    for (int py = std::max(0, y); py < std::min(m_iHeight, y + height); ++py)
    {
        for (int px = std::max(0, x); px < std::min(m_iWidth, x + width); ++px)
        {
            Plot(px, py, colour);
        }
    }
}

void VPicture::Frame(int x, int y, int width, int height, const VRgb& colour)
{
    const float x1 = float(x + width - 1), y1 = float(y + height - 1);
    Line(float(x), float(y), x1, float(y), colour);
    Line(float(x), y1, x1, y1, colour);
    Line(float(x), float(y), float(x), y1, colour);
    Line(x1, float(y), x1, y1, colour);
}

int VPicture::Text(int x, int y, const std::string& text, const VRgb& colour, int scale)
{
    for (const char c : text)
    {
        const int index = c >= 32 && c <= 126 ? c - 32 : '?' - 32;
        for (int column = 0; column < 5; ++column)
        {
            for (int row = 0; row < 7; ++row)
            {
                if (s_font[index][column] & (1 << row))
                {
                    FillRect(x + column * scale, y + row * scale, scale, scale, colour);
                }
            }
        }
        x += GLYPH_WIDTH * scale;
    }
    return x;
}

int VPicture::TextWidth(const std::string& text, int scale)
{
    return int(text.size()) * GLYPH_WIDTH * scale;
}

int VPicture::ScaleBar(int x, int y, float pixelsPerMetre, int maxPixels, const VRgb& colour)
{
    if (!(pixelsPerMetre > 0.0f) || maxPixels < 2)
    {
        return 0;
    }
    float length = std::pow(10.0f, std::floor(std::log10(float(maxPixels) / pixelsPerMetre)));
    for (const float factor : {5.0f, 2.0f})
    {
        if (length * factor * pixelsPerMetre <= float(maxPixels))
        {
            length *= factor;
            break;
        }
    }
    const int pixels = std::max(2, int(std::lround(length * pixelsPerMetre)));
    Text(x, y, metres(length), colour);
    const int bar = y + GLYPH_HEIGHT + 2;
    FillRect(x, bar, pixels, 3, colour);
    FillRect(x, bar - 3, 1, 9, colour);
    FillRect(x + pixels - 1, bar - 3, 1, 9, colour);
    return pixels;
}

int VPicture::Legend(int x, int y, const std::vector<LegendRow>& rows, const VRgb& textColour)
{
    for (const LegendRow& row : rows)
    {
        const int mid = y + 3;
        switch (row.swatch)
        {
        case Swatch::LINE:
            FillRect(x, mid - 1, 14, 2, row.colour);
            break;
        case Swatch::BOX:
            // A grey edge, so that a colour close to the paper's still shows.
            FillRect(x + 2, mid - 4, 10, 9, row.colour);
            Frame(x + 1, mid - 5, 12, 11, {128, 128, 128});
            break;
        case Swatch::OUTLINE:
            Frame(x + 2, mid - 4, 10, 9, row.colour);
            break;
        case Swatch::DOT:
            FillRect(x + 5, mid - 2, 5, 5, row.colour);
            break;
        }
        // A text wider than the picture goes on below, broken after a space where one fits.
        const std::size_t fits = std::size_t(std::max(8, (m_iWidth - x - 20) / GLYPH_WIDTH));
        std::string rest = row.text;
        while (rest.size() > fits)
        {
            const std::size_t space = rest.rfind(' ', fits);
            const std::size_t cut = space != std::string::npos && space > 0 ? space : fits;
            Text(x + 20, y, rest.substr(0, cut), textColour);
            rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
            y += GLYPH_HEIGHT + 2;
        }
        Text(x + 20, y, rest, textColour);
        y += GLYPH_HEIGHT + 4;
    }
    return y;
}

VRgb VPicture::RampColour(const std::vector<VRgb>& stops, float t)
{
    if (stops.empty())
    {
        return {0, 0, 0};
    }
    const float at = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f) * float(stops.size() - 1);
    const std::size_t i = std::min(stops.size() - 1, std::size_t(at));
    const std::size_t j = std::min(stops.size() - 1, i + 1);
    const float f = at - float(i);
    VRgb out;
    for (int c = 0; c < 3; ++c)
    {
        out[std::size_t(c)] = (unsigned char)std::lround(float(stops[i][std::size_t(c)]) * (1.0f - f) +
                                                         float(stops[j][std::size_t(c)]) * f);
    }
    return out;
}

int VPicture::Ramp(int x, int y, int width, const std::vector<VRgb>& stops, const std::string& low,
                   const std::string& high, const VRgb& textColour)
{
    for (int i = 0; i < width; ++i)
    {
        FillRect(x + i, y, 1, 8, RampColour(stops, width > 1 ? float(i) / float(width - 1) : 0.0f));
    }
    Text(x, y + 11, low, textColour);
    Text(x + width - TextWidth(high), y + 11, high, textColour);
    return y + 11 + GLYPH_HEIGHT + 4;
}

bool VPicture::Write(const std::string& file) const
{
    if (!endsWith(file, ".png"))
    {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << m_iWidth << " " << m_iHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(m_rgb.data()), std::streamsize(m_rgb.size()));
        return bool(out);
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
    {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, out);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, png_uint_32(m_iWidth), png_uint_32(m_iHeight), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < m_iHeight; ++y)
        {
            png_write_row(png, &m_rgb[std::size_t(y) * std::size_t(m_iWidth) * 3]);
        }
        png_write_end(png, nullptr);
    }
    else
    {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && ok;
}
