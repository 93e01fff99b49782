#pragma once

// The base of the tagfile readers: loads a stream into a data world and
// hands back the contents object.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Serialize/Data/zvDataObject.h>

class zvStreamReader;
class zvDataWorld;

class zvTagfileReader : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTagfileReader)

    enum FormatType
    {
        /// Too few bytes to tell.
        FORMAT_ERROR = 0,
        FORMAT_UNKNOWN = 1,
        FORMAT_BINARY = 2
    };

    /// The contents with one external reference for the caller, or null when
    /// the stream cannot be read. What was created before a failure stays in the world.
    virtual zvDataObjectImpl* load(zvStreamReader* stream, zvDataWorld& world) = 0;
};
