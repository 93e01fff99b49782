#pragma once

// Turns the bytes of a binary packfile for the host layout into live objects:
// in place, patching the caller's buffer, or into a separate output buffer
// that holds only the data, exports and imports. Every offset read from the
// file is checked against the buffer before anything is written, so a
// corrupt file is refused with a message instead of being half patched.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>

class zvClassNameRegistry;
class zvTypeInfo;
class zvTypeInfoRegistry;

namespace zvNativePackfileUtils
{
    struct TrackedObject
    {
        const zvTypeInfo* m_typeInfo;
        zvInt32 m_offset;
    };

    enum : zvUint32
    {
        BUFFER_MAGIC = 0xD5109142
    };

    struct BufferHeader
    {
        zvUint32 m_magic;
        zvInt32 m_contentsOffset;
        /// Storage inside the buffer, never freed by the array.
        zvArrayBase<TrackedObject> m_trackedObjects;
        zvArrayBase<zvPackfileSectionHeader> m_sections;
        const zvTypeInfo* m_contentsTypeInfo;
    };
    static_assert(sizeof(BufferHeader) == 48, "buffer header is 48 bytes");
    static_assert(sizeof(TrackedObject) == 16, "tracked entry is 16 bytes");

    /// The header tests; the text says which failed.
    zvResult validatePackfileHeader(const void* packfile, const char** errorOut);
    /// Walks every object the file finishes through its class record
    /// (the built-in class-name registry when none is given) before any
    /// write: every pointer slot must hold zero, a named slot must lead to an
    /// object of a matching class, to a string ending inside its section or
    /// to an array run inside its target section, and every fixup must name
    /// such a slot. Run it before loadInPlace or load on a file from outside.
    zvResult verifyPackfile(const void* packfile, int packfileSize, const zvClassNameRegistry* classes = ZV_NULL,
                            const char** errorOut = ZV_NULL);
    /// Bytes an output buffer needs, or -1 for a packfile that fails its checks.
    int getRequiredBufferSize(const void* packfile, int packfileSize);
    /// Loads into outBuffer (16-byte aligned); null when refused.
    void* load(const void* packfile, int packfileSize, void* outBuffer, int outBufferSize,
               const zvTypeInfoRegistry* registry = ZV_NULL, const char** errorOut = ZV_NULL);
    /// verifyPackfile and load in one walk of the file: each slot is checked and patched into the output
    /// buffer where the walk meets it. Refuses what either refuses (the text may be another of the
    /// failures a file has); a refused load leaves the packfile unchanged and the buffer without objects.
    void* verifyAndLoad(const void* packfile, int packfileSize, void* outBuffer, int outBufferSize,
                        const zvClassNameRegistry* classes, const zvTypeInfoRegistry* registry = ZV_NULL,
                        const char** errorOut = ZV_NULL);
    void unload(void* outBuffer, int outBufferSize);
    void getImportsExports(const void* outBuffer, zvArray<zvResource::Export>& exportsOut,
                           zvArray<zvResource::Import>& importsOut);

    void* loadInPlace(void* packfile, int packfileSize, const zvTypeInfoRegistry* registry = ZV_NULL,
                      const char** errorOut = ZV_NULL);
    /// verifyPackfile and loadInPlace in one walk of the file, as verifyAndLoad; a refused load gives back
    /// every slot it patched as zero, the value each held, so the bytes are those the caller passed.
    void* verifyAndLoadInPlace(void* packfile, int packfileSize, const zvClassNameRegistry* classes,
                               const zvTypeInfoRegistry* registry = ZV_NULL, const char** errorOut = ZV_NULL);
    void unloadInPlace(void* packfile, int packfileSize);
    void getImportsExportsInPlace(const void* packfile, zvArray<zvResource::Export>& exportsOut,
                                  zvArray<zvResource::Import>& importsOut);

    const char* getContentsClassName(const void* packfile, int packfileSize);

    /// A new resource owning an output buffer; null when the packfile is refused.
    zvResource* loadIntoResource(const void* packfile, int packfileSize, const zvTypeInfoRegistry* registry = ZV_NULL);
    /// As loadIntoResource, through verifyAndLoad.
    zvResource* verifyAndLoadIntoResource(const void* packfile, int packfileSize, const zvClassNameRegistry* classes,
                                          const zvTypeInfoRegistry* registry = ZV_NULL,
                                          const char** errorOut = ZV_NULL);
} // namespace zvNativePackfileUtils
