/*
 * Moves dictionary worlds to and from XML text in memory. A save runs a new writer over an array
 * stream and copies the bytes into a string, while a load or a header read hands a string's bytes
 * to the reader. The two short saveXml forms go through the first one and return just the text, so
 * a test that cares about the result calls the long form.
 */
#pragma once

// Saving dictionary worlds as XML tagfiles to strings and loading strings back.

#include "../Binary/zvBinaryTagfileTestUtil.h"

#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>

#include <string>

namespace zvXmlTagfileTest
{
    inline zvResult saveXml(const zvDataObject& obj, std::string& out,
                            zvTagfileWriter::AddDataObjectListener* listener = nullptr,
                            const zvTagfileWriter::Options& options = zvTagfileWriter::Options())
    {
        zvArrayStreamWriter::ByteArray buf;
        zvArrayStreamWriter* w = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
        zvXmlTagfileWriter* writer = new zvXmlTagfileWriter();
        // Either object's block may be refused under a refusing heap.
        const zvResult r = w && writer ? writer->save(obj, w, listener, options) : zvResult(ZV_FAILURE);
        // Reached on the skipped path too, where either pointer may be null.
        zvTagfileTest::releaseBoth(writer, w);
        // Copied after a failed save as well, which lets a caller check that a refused world left
        // no text.
        out.assign(reinterpret_cast<const char*>(buf.begin()), size_t(buf.getSize()));
        return r;
    }

    inline std::string saveXml(const zvDataObject& obj, const zvTagfileWriter::Options& options)
    {
        std::string out;
        saveXml(obj, out, nullptr, options);
        return out;
    }

    inline std::string saveXml(const zvDataObject& obj)
    {
        return saveXml(obj, zvTagfileWriter::Options());
    }

    /// The loaded contents, or a null handle.
    inline zvDataObject loadXml(const std::string& text, zvDataWorld& world)
    {
        return zvTagfileTest::loadWith(new zvXmlTagfileReader(), text.data(), int(text.size()), world);
    }

    inline zvResult readXmlHeader(const std::string& text, zvXmlTagfile::Header& header)
    {
        // The length is passed with the pointer, so the text needs no terminator.
        zvMemoryStreamReader* r =
            new zvMemoryStreamReader(text.data(), int(text.size()), zvMemoryStreamReader::MEMORY_INPLACE);
        const zvResult res = zvXmlTagfileReader::readStreamHeader(r, header);
        r->removeReference();
        return res;
    }
} // namespace zvXmlTagfileTest
