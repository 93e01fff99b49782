#pragma once

// Writes one data object and every object it reaches as a version 5 binary
// tagfile, in three passes over a forward-only stream: the header; discovery,
// which numbers the objects, computes every presence bit field and writes the
// class declarations as classes are met; and the objects in number order.

#include <Common/Serialize/Tagfile/zvTagfileWriter.h>

class zvBinaryTagfileWriter : public zvTagfileWriter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBinaryTagfileWriter)

    /// Stateless between calls. A failed consistency check is reported, the
    /// writing goes on, and the result is ZV_FAILURE (the bytes written stay).
    zvResult save(const zvDataObject& object, zvStreamWriter* stream, AddDataObjectListener* listener,
                  const Options& options) override;
};
