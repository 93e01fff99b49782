#pragma once

// Writes a construction document of an outside interactive-geometry program:
// an XML file of named points, segments and polygons in a window, every name
// unique. Texts are escaped for XML; a file that cannot be opened gets
// nothing written while every element still gets its index.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

class zvOstream;

class zvaiZirWriter
{
public:
    typedef zvInt32 Color;

    enum Shape
    {
        SHAPE_SQUARE = 0,
        SHAPE_CIRCLE = 1,
        SHAPE_CROSS = 2,
        SHAPE_DIAMOND = 3,
        SHAPE_DOT = 4,
        SHAPE_DCROSS = 5
    };

    enum Stroke
    {
        STROKE_NORMAL = 0,
        STROKE_THICK = 1,
        STROKE_THIN = 2
    };

    struct Window
    {
        zvFloat32 m_minX, m_minY, m_maxX, m_maxY;
    };

    struct NamePattern
    {
        /// Must outlive the writer: the counters keep the text, not a copy.
        const char* m_prefix;
        /// -1: the next number of the prefix, starting at 1.
        zvInt32 m_number;
        const char* m_suffix;
    };

    struct PointStyle
    {
        Color m_color;
        Shape m_shape;
        Stroke m_stroke;
        bool m_hidden;
    };

    struct SegmentStyle
    {
        Color m_color;
        Stroke m_stroke;
        bool m_arrow;
        bool m_hidden;
    };

    struct PolygonStyle
    {
        Color m_color;
        Stroke m_stroke;
        bool m_filled;
        bool m_transparent;
        bool m_hidden;
    };

    zvaiZirWriter(const char* filePath, const Window& window);
    ~zvaiZirWriter();

    zvaiZirWriter(const zvaiZirWriter&) = delete;
    zvaiZirWriter& operator=(const zvaiZirWriter&) = delete;

    int addPoint(zvFloat32 x, zvFloat32 y, const PointStyle& style, const NamePattern& pattern, const char* label);
    /// A null label names both points.
    int addSegment(int pointA, int pointB, const SegmentStyle& style, const NamePattern& pattern, const char* label);
    int addPolygon(const zvArrayBase<int>& points, const PolygonStyle& style, const NamePattern& pattern,
                   const char* label);

    /// The name of element index.
    const char* getName(int index) const;
    /// False when the file could not be opened.
    bool isOk() const;

private:
    friend struct zvAiVisualizeTrackerLayouts;
    zvStringPtr makeUniqueName(const NamePattern& pattern);
    int registerName(const char* name);
    int nextNumber(const char* prefix);
    void write(const char* text);
    /// The element's tag, its hidden attribute when hidden and the start of its name attribute.
    void openElement(const char* tag, bool hidden, int index);
    /// Writes text with &, <, > and " replaced by their entities.
    void writeEscaped(const char* text);

    zvOstream* m_out;
    zvStringMap<zvInt32> m_prefixCounters;
    zvArray<zvStringPtr> m_existingNames;
};
