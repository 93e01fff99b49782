#pragma once

// The one entry point through which the kit saves and loads reflected
// objects: recognises the format of a stream (binary or XML tagfile, binary
// packfile), loads any of them into native objects owned by a resource, and
// saves an object graph as a binary or XML tagfile or a binary packfile.
// Every load takes an optional error record that keeps the first error of
// the call.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Serialize/Packfile/zvPackfileWriter.h>
#include <Common/Serialize/Tagfile/zvTagfileWriter.h>

class zvClass;
class zvClassNameRegistry;
class zvDataWorld;
class zvDataWorldDict;
class zvDataWorldNative;
class zvObjectResource;
class zvResource;
class zvStreamWriter;
class zvTypeInfoRegistry;
class zvVersionPatchManager;

class zvSerializeUtil
{
public:
    enum FormatType
    {
        FORMAT_UNDETECTED = 0,
        FORMAT_BINARY_PACKFILE = 2,
        /// Only ever recognised through the deprecated packfile support.
        FORMAT_XML_PACKFILE = 3,
        FORMAT_BINARY_TAGFILE = 4,
        FORMAT_XML_TAGFILE = 5
    };

    /// What detection found.
    struct FormatDetails
    {
        FormatDetails() : m_formatType(FORMAT_UNDETECTED), m_formatVersion(0), m_maxPredicate(0)
        {
            m_layoutRules[0] = m_layoutRules[1] = m_layoutRules[2] = m_layoutRules[3] = 0;
        }

        /// -1 when the file cannot tell (the id is not below m_maxPredicate), 1 when it held, else 0.
        int checkPredicate(zvUint16 id) const;
        bool isPredicateKnown(zvUint16 id) const { return id < m_maxPredicate; }

        FormatType m_formatType;
        /// The packfile file version or the tagfile version.
        zvInt32 m_formatVersion;
        /// The kit version text the file records (owned copy).
        zvStringPtr m_version;
        /// Binary packfiles only: bytes in a pointer, little-endian, reuse padding, empty base class.
        zvUint8 m_layoutRules[4];
        /// Ids below this were known to the writer of the file; 0 when it records none.
        zvUint16 m_maxPredicate;
        zvArray<zvUint16> m_truePredicates;
    };

    /// The first error raised during one call.
    struct ErrorDetails
    {
        enum ErrorID
        {
            ERROR_NONE = 0,
            ERROR_STREAM = 1,
            ERROR_UNKNOWN_FORMAT = 2,
            ERROR_WRONG_PLATFORM = 3,
            ERROR_VERSIONING = 4,
            /// The data was read but cannot become native objects (a reference cycle of counted objects, a
            /// class or member the kit cannot build).
            ERROR_CONVERSION = 5,
            ERROR_NOT_LINKED = 7
        };

        ErrorDetails() : id(ERROR_NONE) {}

        /// Keeps only the first error: later ones are dropped.
        void raiseError(ErrorID errorId, const char* message);

        ErrorID id;
        zvStringPtr defaultMessage;
    };

    enum LoadOptionBits
    {
        LOAD_DEFAULT = 0,
        /// A binary packfile that is not current fails instead of going to deprecated versioning.
        LOAD_NO_VERSIONING = 1,
        /// loadOnHeap converts a tagfile's objects even when reading or patching failed.
        LOAD_KEEP_UNPATCHED = 2
    };

    enum SaveOptionBits
    {
        SAVE_DEFAULT = 0,
        /// An XML tagfile instead of a binary one (savePackfile writes binary anyway).
        SAVE_XML = 1,
        /// Also members flagged SERIALIZE_IGNORED.
        SAVE_IGNORED_MEMBERS = 2,
        /// No decimal comments beside exact floats in XML.
        SAVE_NO_COMMENTS = 8
    };

    /// Flag operations shared by both option records.
    template <typename BITS> struct Flags
    {
        explicit Flags(zvUint32 bits = 0) : m_bits(bits) {}
        ZV_FORCE_INLINE zvUint32 get(zvUint32 mask = 0xFFFFFFFFu) const { return m_bits & mask; }
        ZV_FORCE_INLINE void set(zvUint32 mask) { m_bits |= mask; }
        ZV_FORCE_INLINE void clear(zvUint32 mask) { m_bits &= ~mask; }
        ZV_FORCE_INLINE bool allAreSet(zvUint32 mask) const { return (m_bits & mask) == mask; }
        ZV_FORCE_INLINE bool operator==(const Flags& other) const { return m_bits == other.m_bits; }
        zvUint32 m_bits;
    };

    struct LoadOptions : public Flags<LoadOptionBits>
    {
        LoadOptions(zvUint32 bits = LOAD_DEFAULT)
            : Flags<LoadOptionBits>(bits), m_classNameReg(ZV_NULL), m_typeInfoReg(ZV_NULL)
        {
        }
        LoadOptions& useClassNameRegistry(const zvClassNameRegistry* reg)
        {
            m_classNameReg = reg;
            return *this;
        }
        LoadOptions& useTypeInfoRegistry(const zvTypeInfoRegistry* reg)
        {
            m_typeInfoReg = reg;
            return *this;
        }
        /// The member, or the built-in registry when it is null.
        const zvClassNameRegistry* getClassNameRegistry() const;
        const zvTypeInfoRegistry* getTypeInfoRegistry() const;

        const zvClassNameRegistry* m_classNameReg;
        const zvTypeInfoRegistry* m_typeInfoReg;
    };

    struct SaveOptions : public Flags<SaveOptionBits>
    {
        SaveOptions(zvUint32 bits = SAVE_DEFAULT) : Flags<SaveOptionBits>(bits) {}
    };

    // Detection. None of them consumes the stream: a load right after reads from its first byte.

    static void detectFormat(zvStreamReader* stream, FormatDetails& detailsOut, ErrorDetails* errors = ZV_NULL);
    static FormatType detectFormatType(zvStreamReader* stream, ErrorDetails* errors = ZV_NULL);
    static void detectFormatFromFile(const char* fileName, FormatDetails& detailsOut, ErrorDetails* errors = ZV_NULL);
    /// True for binary tagfiles and current binary packfiles of the host's layout; false for XML tagfiles.
    static bool isLoadable(zvStreamReader* stream);

    // Loading. The caller owns the returned resource (one reference); null on failure.

    /// Every object a separate heap object owned by the resource.
    static zvObjectResource* loadFromStream(zvStreamReader* stream, ErrorDetails* errors = ZV_NULL,
                                            const LoadOptions& options = LoadOptions());
    static zvObjectResource* loadFromFile(const char* fileName, ErrorDetails* errors = ZV_NULL,
                                          const LoadOptions& options = LoadOptions());
    static zvObjectResource* loadFromBuffer(const void* buffer, int bufferSize, ErrorDetails* errors = ZV_NULL,
                                            const LoadOptions& options = LoadOptions());
    /// Tagfiles become packfile data, binary packfiles a native resource holding one buffer.
    static zvResource* loadOnHeap(zvStreamReader* stream, ErrorDetails* errors = ZV_NULL,
                                  const LoadOptions& options = LoadOptions());
    static zvResource* loadOnHeapFromFile(const char* fileName, ErrorDetails* errors = ZV_NULL,
                                          const LoadOptions& options = LoadOptions());
    /// A current packfile is loaded straight from the block (which is only read), leaving the error
    /// record untouched; anything else goes through loadOnHeap.
    static zvResource* loadOnHeapFromBuffer(const void* buffer, int bufferSize, ErrorDetails* errors = ZV_NULL,
                                            const LoadOptions& options = LoadOptions());

    // Saving.

    static zvResult saveTagfile(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                const SaveOptions& options = SaveOptions());
    static zvResult saveTagfileWithListener(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                            zvPackfileWriter::AddObjectListener* listener,
                                            const SaveOptions& options = SaveOptions());
    /// Saves a tagfile to the named file of the file system, which a failed save leaves as it was: the whole
    /// save is made in memory, written to fileName.partial beside the file and moved over it, and the partial
    /// file is removed when a step fails. A device or a pipe is written straight. ZV_FAILURE when the save or
    /// any step of the file fails.
    static zvResult saveTagfileToFile(const void* object, const zvClass& klass, const char* fileName,
                                      const SaveOptions& options = SaveOptions());
    /// Always binary: SAVE_XML warns and writes a binary packfile. The stream must seek and tell.
    static zvResult savePackfile(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                 const zvPackfileWriter::Options& packfileOptions,
                                 zvPackfileWriter::AddObjectListener* listener = ZV_NULL,
                                 const SaveOptions& options = SaveOptions());

    // Packfile branches.

    static zvResource* loadBinaryPackfile(zvStreamReader* stream, const FormatDetails& details, ErrorDetails* errors,
                                          const zvTypeInfoRegistry* typeReg, const LoadOptions& options);
    static zvObjectResource* loadPackfileAsObjectResource(const zvClassNameRegistry* classReg, zvStreamReader* stream,
                                                          const FormatDetails& details, ErrorDetails* errors,
                                                          const zvTypeInfoRegistry* typeReg,
                                                          const LoadOptions& options);
    /// The packfile's bytes begin with its header; size bounds every entry walked. True when every class of
    /// its "__classnames__" section has its stored signature in the registry.
    static bool areClassSignaturesUpToDate(const void* packfile, int packfileSize, const zvClassNameRegistry* reg);

    // Steps of the tagfile load path.

    static zvResult readBinaryTagfileAndPatch(ErrorDetails* errors, zvStreamReader* stream, zvDataWorldDict& world,
                                              const zvClassNameRegistry* classReg);
    static zvResult readXmlTagfileAndPatch(ErrorDetails* errors, zvStreamReader* stream, zvDataWorldDict& world,
                                           const zvClassNameRegistry* classReg);
    /// Every class of the world is current in the registry or the start of a registered patch.
    static bool checkClassVersionsPatchable(const zvDataWorld& world, zvVersionPatchManager& patches,
                                            ErrorDetails* errors, const zvClassNameRegistry* classReg);

    /// The ids of every registered predicate that holds for the object, in the list's order, appended.
    static void collectTruePredicates(const void* object, const zvClass& klass, zvArray<zvUint16>& idsOut);

    /// A packfile whose layout, contents version and file version are the host's.
    static bool isCurrentPackfile(const FormatDetails& details);

    /// Raised when patching fails.
    static const char* const PATCHING_FAILED_TEXT;

    class PeekStreamReader;
    class ForwardingPackfileListerer;
};

/// A reader over the first bytes of another, copied by peeking and never by
/// reading, so detection leaves the other reader where it was.
class zvSerializeUtil::PeekStreamReader : public zvStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSerializeUtil::PeekStreamReader)

    /// No reference is taken on child.
    explicit PeekStreamReader(zvStreamReader* child);

    bool isOk() const override { return m_position >= 0 && m_child->isOk(); }
    int read(void* buf, int nbytes) override;
    int peek(void* buf, int nbytes) override;

    /// Every attempt of detection starts again at the first byte.
    ZV_FORCE_INLINE void rewind() { m_position = 0; }

private:
    void fill(int n);

    zvStreamReader* m_child;
    zvArray<char> m_buffer;
    zvInt32 m_position;
};

/// Offers each object of a tagfile save to a packfile-style listener.
class zvSerializeUtil::ForwardingPackfileListerer : public zvTagfileWriter::AddDataObjectListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSerializeUtil::ForwardingPackfileListerer)

    ForwardingPackfileListerer(zvPackfileWriter::AddObjectListener* listener, zvDataWorldNative* world,
                               const zvClassNameRegistry* registry)
        : m_listener(listener), m_world(world), m_registry(registry)
    {
    }

    zvDataObject addDataObjectCallback(const zvDataObject& object) override;

    zvPackfileWriter::AddObjectListener* m_listener;
    zvDataWorldNative* m_world;
    const zvClassNameRegistry* m_registry;
};
