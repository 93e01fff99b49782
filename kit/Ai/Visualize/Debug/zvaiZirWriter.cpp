/*
 * Streams an XML document straight to a file: the constructor writes the header, every add call
 * appends one finished element, and the destructor closes the open tags, so the document is
 * complete only after destruction. The one list that links elements is the list of registered
 * names: an element's index there is what the add calls return, and segments and polygons look
 * their points up by it. Points therefore have to be added before whatever refers to them.
 */
#include <Ai/Visualize/Debug/zvaiZirWriter.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

namespace
{
    // Indexed by the enum values, so the order here must follow Shape, and that of the next table
    // Stroke.
    const char* const s_shapes[] = {"square", "circle", "cross", "diamond", "dot", "dcross"};
    const char* const s_strokes[] = {"normal", "thick", "thin"};

    const char* shapeText(zvaiZirWriter::Shape s)
    {
        // The unsigned cast turns a negative value into a huge one, so a single comparison sends
        // both out-of-range sides to entry 0.
        return unsigned(s) < 6 ? s_shapes[s] : s_shapes[0];
    }
    const char* strokeText(zvaiZirWriter::Stroke s)
    {
        return unsigned(s) < 3 ? s_strokes[s] : s_strokes[0];
    }
} // namespace

// The window arrives as two corners but is written as a corner and a size: x from -10 to 30 gives
// x=-10, w=40.
zvaiZirWriter::zvaiZirWriter(const char* filePath, const Window& window) : m_out(new zvOstream(filePath))
{
    zvStringBuf head;
    head.printf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CaR>\n<Construction>\n<Window x=\"%f\" y=\"%f\" "
                "w=\"%f\" h=\"%f\"/><Objects>\n",
                double(window.m_minX), double(window.m_minY), double(window.m_maxX - window.m_minX),
                double(window.m_maxY - window.m_minY));
    write(head.cString());
}

zvaiZirWriter::~zvaiZirWriter()
{
    write("</Objects>\n</Construction>\n</CaR>\n");
    if (isOk())
        m_out->flush();
    m_out->removeReference();
}

bool zvaiZirWriter::isOk() const
{
    return m_out && m_out->isOk();
}

void zvaiZirWriter::write(const char* text)
{
    // Nothing goes to a file that did not open.
    if (isOk())
        m_out->write(text, zvString::strLen(text));
}

void zvaiZirWriter::writeEscaped(const char* text)
{
    if (!text)
        return;
    const char* run = text;
    // Plain characters are gathered into runs and written in one go: a<b goes out as a, then the
    // entity, then b. The terminating zero takes the same branch as a special character, so the
    // last run is written before returning.
    for (const char* c = text;; ++c)
    {
        const char* entity = ZV_NULL;
        switch (*c)
        {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            break;
        }
        if (entity || *c == 0)
        {
            if (isOk() && c > run)
                m_out->write(run, int(c - run));
            if (*c == 0)
                return;
            write(entity);
            run = c + 1;
        }
    }
}

int zvaiZirWriter::nextNumber(const char* prefix)
{
    const zvInt32 v = m_prefixCounters.getWithDefault(prefix, 0) + 1;
    m_prefixCounters.insert(prefix, v);
    return v;
}

zvStringPtr zvaiZirWriter::makeUniqueName(const NamePattern& pattern)
{
    // An explicit number leaves the prefix's counter alone, so a later automatic number can meet a
    // name already taken.
    const int n = pattern.m_number == -1 ? nextNumber(pattern.m_prefix) : pattern.m_number;
    zvStringBuf name;
    name.printf("%s%d%s", pattern.m_prefix ? pattern.m_prefix : "", n, pattern.m_suffix ? pattern.m_suffix : "");
    // With P1 registered through an explicit 1, the first automatic P also yields P1 and becomes
    // P1'. Each pass lengthens the name, so the loop ends.
    while (zvStringPtr::indexOf(m_existingNames.begin(), m_existingNames.getSize(), zvStringPtr(name.cString())) != -1)
        name.append("'");
    return zvStringPtr(name.cString());
}

int zvaiZirWriter::registerName(const char* name)
{
    ZV_ASSERT(0x4A1B2C3D,
              zvStringPtr::indexOf(m_existingNames.begin(), m_existingNames.getSize(), zvStringPtr(name)) == -1,
              "m_existingNames.indexOf(zvStringPtr(name)) == -1");
    // Names are only appended, so an index handed out stays valid for the writer's lifetime.
    const int index = m_existingNames.getSize();
    m_existingNames.pushBack(zvStringPtr(name));
    return index;
}

const char* zvaiZirWriter::getName(int index) const
{
    return m_existingNames[index].cString();
}

void zvaiZirWriter::openElement(const char* tag, bool hidden, int index)
{
    write(tag);
    if (hidden)
        write("hidden=\"true\" ");
    // The attribute's quote is left open; the caller's next text has to begin with the closing
    // quote.
    write("name=\"");
    writeEscaped(getName(index));
}

int zvaiZirWriter::addPoint(zvFloat32 x, zvFloat32 y, const PointStyle& style, const NamePattern& pattern,
                            const char* label)
{
    const int index = registerName(makeUniqueName(pattern).cString());
    zvStringBuf text;
    openElement("<Point ", style.m_hidden, index);
    text.printf("\" color=\"%d\" type=\"%s\" x=\"%f\" y=\"%f\" shape=\"%s\" fixed=\"true\">", int(style.m_color),
                strokeText(style.m_stroke), double(x), double(y), shapeText(style.m_shape));
    write(text.cString());
    writeEscaped(label);
    write(" </Point>\n");
    return index;
}

int zvaiZirWriter::addSegment(int pointA, int pointB, const SegmentStyle& style, const NamePattern& pattern,
                              const char* label)
{
    const int index = registerName(makeUniqueName(pattern).cString());
    // Declared outside the branch because label may point into it until the element is written.
    zvStringBuf defaultLabel;
    if (!label)
    {
        defaultLabel.printf("Line segment from %s to %s", getName(pointA), getName(pointB));
        label = defaultLabel.cString();
    }
    zvStringBuf text;
    openElement("<Segment ", style.m_hidden, index);
    text.printf("\" color=\"%d\" type=\"%s\" ", int(style.m_color), strokeText(style.m_stroke));
    write(text.cString());
    if (style.m_arrow)
        write("arrow=\"true\" ");
    write("from=\"");
    // Escaped just as in the point's own name attribute, so the reference matches it once parsed.
    writeEscaped(getName(pointA));
    write("\" to=\"");
    writeEscaped(getName(pointB));
    write("\">");
    writeEscaped(label);
    write(" </Segment>\n");
    return index;
}

int zvaiZirWriter::addPolygon(const zvArrayBase<int>& points, const PolygonStyle& style, const NamePattern& pattern,
                              const char* label)
{
    const int index = registerName(makeUniqueName(pattern).cString());
    zvStringBuf text;
    openElement("<Polygon ", style.m_hidden, index);
    text.printf("\" color=\"%d\" type=\"%s\" background=\"true\" ", int(style.m_color), strokeText(style.m_stroke));
    write(text.cString());
    if (!style.m_filled)
        write("filled=\"false\" ");
    if (!style.m_transparent)
        write("solid=\"true\" ");
    // Attributes count from 1: indices {4, 7} give point1 the name of element 4 and point2 that of
    // element 7.
    for (int k = 0; k < points.getSize(); ++k)
    {
        text.printf("point%d=\"", k + 1);
        write(text.cString());
        writeEscaped(getName(points[k]));
        write("\" ");
    }
    write(">");
    writeEscaped(label);
    write(" </Polygon>\n");
    return index;
}
