/*
 * Answers the display-handler calls a test provokes and keeps what the test may want to look at.
 * An override passes its name, id and tag to record, which appends a Call to m_calls; the override
 * then fills in points, colour, count or text through the returned reference and answers m_result.
 * Tests read m_calls directly or ask calls for the entries of one operation, and set m_onCall,
 * m_result and m_failUpdateAt beforehand to steer what happens during a call. The secondary
 * display operations are answered without being recorded.
 */
#pragma once

// A display handler that records every call it receives, for tests of code
// that draws: each call becomes one Call with its operation name, points,
// colour, ids and tag. Header only, so that test support itself does not
// link the visualisation library.

#include <Common/Visualize/zvDebugDisplayHandler.h>

#include <functional>
#include <string>
#include <vector>

namespace zvTest
{
    class RecordingDisplayHandler : public zvDebugDisplayHandler
    {
    public:
        struct Call
        {
            std::string m_op;
            std::vector<zvVector4f> m_points;
            zvUint32 m_color = 0;
            zvUlong m_id = 0;
            int m_tag = 0;
            // Depends on the operation: number of geometries, number of bytes in sendDataBlock, or
            // the packed pair of skinGeometry.
            int m_count = 0;
            /// The text of displayText and display3dText.
            std::string m_text;
        };

        std::vector<Call> m_calls;
        /// Runs at the start of every recorded call (to add or remove handlers meanwhile).
        std::function<void()> m_onCall;
        /// Result of the operations that return one.
        zvResult m_result = ZV_SUCCESS;
        /// updateGeometry fails from this call on (counting from 0); -1: never.
        int m_failUpdateAt = -1;

        // Gives copies in the order the calls came, so the result stays as it is when more calls
        // are recorded.
        std::vector<Call> calls(const char* op) const
        {
            std::vector<Call> out;
            for (const Call& c : m_calls)
                if (c.m_op == op)
                    out.push_back(c);
            return out;
        }

        zvResult addGeometry(const zvArrayBase<zvDisplayGeometry*>& g, const zvTransformf& t, zvDisplayId id, int tag,
                             zvUlong, zvGeometry::GeometryType) override
        {
            Call& c = record("addGeometry", id, tag);
            c.m_count = g.getSize();
            c.m_points.push_back(t.getTranslation());
            return m_result;
        }
        // Of the two ids only the second is recorded; the first is not kept.
        zvResult addGeometryInstance(zvDisplayId, const zvTransformf&, zvDisplayId id, int tag, zvUlong) override
        {
            // The comma operator runs record first and reads m_result afterwards, so a result that
            // m_onCall sets counts for this very call.
            return record("addGeometryInstance", id, tag), m_result;
        }
        zvResult setGeometryPickable(bool, zvDisplayId id, int tag) override
        {
            return record("setGeometryPickable", id, tag), m_result;
        }
        zvResult setGeometryProperty(zvUint32, zvUint32, zvUint32, zvUint32) override
        {
            return record("setGeometryProperty", 0, 0), m_result;
        }
        zvResult setGeometryColor(Color color, zvDisplayId id, int tag) override
        {
            record("setGeometryColor", id, tag).m_color = color;
            return m_result;
        }
        zvResult setGeometryTransparency(float, zvDisplayId id, int tag) override
        {
            return record("setGeometryTransparency", id, tag), m_result;
        }
        zvResult updateGeometryMatrix(const zvMatrix4f& m, zvDisplayId id, int tag) override
        {
            record("updateGeometryMatrix", id, tag).m_points.push_back(m.getColumn<3>());
            return m_result;
        }
        zvResult updateGeometry(const zvTransformf& t, zvDisplayId id, int tag) override
        {
            // Counts the updates already in m_calls before this one is added. With m_failUpdateAt
            // = 1 the first call has n = 0 and answers m_result, the second has n = 1 and fails,
            // as do later ones. Emptying m_calls starts the count again.
            const int n = int(calls("updateGeometry").size());
            record("updateGeometry", id, tag).m_points.push_back(t.getTranslation());
            return (m_failUpdateAt >= 0 && n >= m_failUpdateAt) ? zvResult(ZV_FAILURE) : m_result;
        }
        zvResult skinGeometry(const zvDisplayId*, int numIds, const zvMatrix4f*, int numPoses, const zvMatrix4f&,
                              int tag) override
        {
            // Packs both numbers into one: 3 ids and 12 poses give 3012. The two can be told apart
            // as long as numPoses stays below 1000.
            record("skinGeometry", 0, tag).m_count = numIds * 1000 + numPoses;
            return m_result;
        }
        zvResult removeGeometry(zvDisplayId id, int tag, zvUlong) override
        {
            return record("removeGeometry", id, tag), m_result;
        }
        zvResult updateCamera(const zvVector4f& from, const zvVector4f& to, const zvVector4f& up, float, float, float,
                              const char*) override
        {
            record("updateCamera", 0, 0).m_points = {from, to, up};
            return m_result;
        }
        zvResult displayPoint(const zvVector4f& p, Color color, int id, int tag) override
        {
            Call& c = record("displayPoint", zvUlong(id), tag);
            c.m_points = {p};
            c.m_color = color;
            return m_result;
        }
        zvResult displayLine(const zvVector4f& a, const zvVector4f& b, Color color, int id, int tag) override
        {
            Call& c = record("displayLine", zvUlong(id), tag);
            c.m_points = {a, b};
            c.m_color = color;
            return m_result;
        }
        zvResult displayTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& cc, Color color, int id,
                                 int tag) override
        {
            Call& c = record("displayTriangle", zvUlong(id), tag);
            c.m_points = {a, b, cc};
            c.m_color = color;
            return m_result;
        }
        zvResult displayText(const char* text, Color color, int id, int tag) override
        {
            Call& c = record("displayText", zvUlong(id), tag);
            c.m_color = color;
            // A null text is stored as an empty string, because a std::string must not be assigned
            // from a null pointer.
            c.m_text = text ? text : "";
            return m_result;
        }
        zvResult display3dText(const char* text, const zvVector4f& p, Color color, int id, int tag) override
        {
            Call& c = record("display3dText", zvUlong(id), tag);
            c.m_points = {p};
            c.m_color = color;
            c.m_text = text ? text : "";
            return m_result;
        }
        // These do not go through record, so m_calls stays as it is and m_onCall does not run.
        zvResult displaySecondaryPoint(zvUint32, zvUint32, zvUint32, zvUint32) override { return m_result; }
        zvResult displaySecondaryLine(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override { return m_result; }
        zvResult displaySecondaryTriangle(zvUint32, zvUint32, zvUint32, zvUint32, zvUint32, zvUint32) override
        {
            return m_result;
        }
        zvResult displaySecondaryText(zvUint32, zvUint32, float, zvUint32, zvUint32, zvUint32) override
        {
            return m_result;
        }
        zvResult displayGeometry(const zvArrayBase<zvDisplayGeometry*>& g, Color color, int id, int tag) override
        {
            Call& c = record("displayGeometry", zvUlong(id), tag);
            c.m_count = g.getSize();
            c.m_color = color;
            return m_result;
        }
        zvResult displayGeometryWithTransform(const zvArrayBase<zvDisplayGeometry*>& g, const zvTransformf&,
                                              Color color, int id, int tag) override
        {
            Call& c = record("displayGeometryWithTransform", zvUlong(id), tag);
            c.m_count = g.getSize();
            c.m_color = color;
            return m_result;
        }
        zvResult sendDataBlock(const void*, int length) override
        {
            record("sendDataBlock", 0, 0).m_count = length;
            return m_result;
        }
        zvResult sendMarker() override { return record("sendMarker", 0, 0), m_result; }

    private:
        // The reference points to the last element of m_calls and is good only until the next
        // entry is added, since the vector may move its elements. Callers fill in the rest at
        // once.
        Call& record(const char* op, zvUlong id, int tag)
        {
            // Runs before the new entry exists. Calls that the callback itself provokes are
            // therefore recorded ahead of this one and cannot invalidate the reference returned
            // below. The handler must still be alive when the callback returns, because m_calls is
            // used next.
            if (m_onCall)
                m_onCall();
            Call c;
            c.m_op = op;
            c.m_id = id;
            c.m_tag = tag;
            m_calls.push_back(c);
            return m_calls.back();
        }
    };
} // namespace zvTest
