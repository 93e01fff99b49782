#pragma once

// Reads an XML tagfile into a data world: a recursive-descent parser over the
// tokens of the XML stream parser. References may name an object before its
// element; they are bound once the whole document has been read.

#include <Common/Serialize/Tagfile/Xml/zvXmlTagfile.h>
#include <Common/Serialize/Tagfile/zvTagfileReader.h>

class zvXmlTagfileReader : public zvTagfileReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlTagfileReader)

    /// Struct elements nest at most this deep.
    static constexpr int MAX_NESTING_DEPTH = 64;

    /// The object of the last top-level object element, or null with a report.
    zvDataObjectImpl* load(zvStreamReader* stream, zvDataWorld& world) override;

    /// Reads the declaration and the root start tag only.
    static zvResult readStreamHeader(zvStreamReader* stream, zvXmlTagfile::Header& header);
};
