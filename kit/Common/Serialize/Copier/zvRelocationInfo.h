#pragma once

// The pointer fixups of objects copied into a byte stream, as offsets into
// that stream: the stream has no address yet when the objects are written.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/StringMap/zvStorageStringMap.h>

class zvClass;

class zvRelocationInfo
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvRelocationInfo)

    /// A pointer to another place in the same output.
    struct Local
    {
        zvInt32 m_sourceOffset;
        zvInt32 m_targetOffset;
    };

    /// A pointer to a live object that is not in the output.
    struct Global
    {
        zvInt32 m_sourceOffset;
        void* m_toAddress;
        /// The target's class, null when the member names none.
        const zvClass* m_toClass;
        /// 1 for the element-class pointer of a homogeneous array.
        zvInt32 m_isArrayClass;
    };

    /// An object to finish by class name when it is loaded.
    struct Finish
    {
        zvInt32 m_sourceOffset;
        /// Belongs to the class record.
        const char* m_className;
    };

    /// A pointer to an external object known by name.
    struct Import
    {
        zvInt32 m_sourceOffset;
        /// Owned by the record's pool.
        const char* m_identifier;
    };

    typedef zvStorageStringMap<zvInt32> Pool;

    zvRelocationInfo() : m_pool(ZV_NULL) {}
    ~zvRelocationInfo();
    zvRelocationInfo(const zvRelocationInfo&) = delete;
    zvRelocationInfo& operator=(const zvRelocationInfo&) = delete;

    void recordLocal(int sourceOffset, int targetOffset);
    void recordGlobal(int sourceOffset, void* address, const zvClass* klass, int isArrayClass);
    void recordFinish(int sourceOffset, const char* className);
    /// Equal identifiers share one pooled copy that lives as long as the record.
    void recordImport(int sourceOffset, const char* identifier);

    /// Writes the Local and Global pointers into a buffer that holds the
    /// output from offset 0.
    void resolve(void* buffer) const;

    zvArray<Local> m_local;
    zvArray<Global> m_global;
    zvArray<Finish> m_finish;
    zvArray<Import> m_imports;
    Pool* m_pool;
};
