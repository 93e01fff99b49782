#pragma once

// Writes single reflected objects and raw bytes to a stream, reporting the
// pointers the objects hold as relocations: what packfile writers call for
// every object and header.

#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvRelocationInfo;
class zvStreamWriter;

class zvObjectWriter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvObjectWriter)

    virtual zvResult writeObject(zvStreamWriter* writer, const void* data, const zvClass& klass,
                                 zvRelocationInfo& reloc) = 0;
    virtual zvResult writeRaw(zvStreamWriter* writer, const void* data, int numBytes) = 0;
};
