#pragma once

// Reads a binary tagfile of version 0 or 2 to 5 into a dictionary data world:
// declares every class of the file, creates and fills every object and array
// through the world, and hands back the contents. Any inconsistency, short
// read or input-driven excess (over-long varints, counts the file cannot
// back, nesting past a fixed depth) ends the load with null and a report.

#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfile.h>
#include <Common/Serialize/Tagfile/zvTagfileReader.h>

class zvBinaryTagfileReader : public zvTagfileReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBinaryTagfileReader)

    /// Objects read in place and structs held by value nest at most this deep.
    static constexpr int MAX_NESTING_DEPTH = 64;

    zvDataObjectImpl* load(zvStreamReader* stream, zvDataWorld& world) override;

    /// Reads only the magics (either byte order) and the file-info fields.
    static zvResult readHeader(zvStreamReader* stream, zvBinaryTagfile::Header& header);
    /// Looks at the first 16 bytes without consuming them.
    static FormatType detectFormat(zvStreamReader* stream);
};
