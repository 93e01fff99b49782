#pragma once

// Writes one data object and every object it reaches as a version 2 XML
// tagfile. Everything is collected first (objects numbered depth-first in
// member order, classes listed parents first), then written. A world whose
// names or member types the format cannot carry is refused before anything
// is written, so the writer never produces a document its reader rejects.

#include <Common/Serialize/Tagfile/zvTagfileWriter.h>

class zvXmlTagfileWriter : public zvTagfileWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvXmlTagfileWriter)

    /// Structs held by value nest at most this deep.
    static constexpr int MAX_STRUCT_DEPTH = 64;

    /// Stateless between calls. ZV_FAILURE when the world was refused (with a
    /// report, nothing written) or the stream is not ok after the flush.
    zvResult save(const zvDataObject& object, zvStreamWriter* stream, AddDataObjectListener* listener,
                  const Options& options) override;
};
