#pragma once

// Byte buffer that grows towards the front: the assembler writes a node after
// its children, so every byte goes in front of what was written before and
// positions are counted from the end of the code.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpTazuCode;

class zvpTazuCodeGenerator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuCodeGenerator)

    /// A ZV_TAZU_JUMP_CHUNK32 in this buffer.
    struct JumpCommandInfo
    {
        /// Size just after the instruction was written.
        zvInt32 m_position;
        zvInt32 m_chunkIndex;
    };

    /// The buffer comes from the calling thread's temp allocator.
    explicit zvpTazuCodeGenerator(int initialCapacity);
    ~zvpTazuCodeGenerator() override;

    /// Inline: the assembler writes every byte through it; the checks and
    /// the growth stay out of line.
    void pushByte(int code)
    {
        if (ZV_UNLIKELY(zvUint32(code) >= 0x100u || !m_code || m_size + 1 >= m_capacity))
        {
            pushByteChecked(code);
            return;
        }
        m_code[m_capacity - m_size - 1] = zvUint8(code);
        ++m_size;
    }
    void pushOpcodeParam5(int opcode, int param);
    void pushOpcodeParam8(int opcode, int param);
    void pushOpcodeParam16(int opcode, int param);
    void pushOpcodeParam24(int opcode, int param);
    void pushParam24(int param);
    void pushOpcodeParam32(int opcode, zvUint32 param);
    void pushPadding(int count);
    void popBytes(int count) { m_size -= count; }

    /// Asserts that every jump command points at a ZV_TAZU_JUMP_CHUNK32.
    bool checkJumpCommands() const;
    /// A new code holding the bytes and three 0xCD; leaves the generator empty. Null when the heap refuses
    /// the code or the generator was refused a block.
    zvpTazuCode* getCode();
    /// A block was refused: the bytes are lost, only counted from then on, and getCode() gives null.
    ZV_FORCE_INLINE bool isRefused() const { return m_capacity == REFUSED; }

    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE int getCapacity() const { return m_capacity; }
    /// The first code byte.
    ZV_FORCE_INLINE zvUint8* getCodeStart() { return m_code + (m_capacity - m_size); }
    /// The byte at a position (its distance from the end of the code).
    ZV_FORCE_INLINE zvUint8* atPosition(int position) { return m_code + (m_capacity - position); }

    zvInt32 m_capacity;
    zvInt32 m_size;
    zvUint8* m_code;
    zvArray<JumpCommandInfo> m_jumpCommands;

private:
    static constexpr zvInt32 REFUSED = -1;
    void pushByteChecked(int code);
    void grow();
    void refuse();
};
