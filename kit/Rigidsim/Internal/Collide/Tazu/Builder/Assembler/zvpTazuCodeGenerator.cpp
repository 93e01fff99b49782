/*
 * Stores byte code in a temp-allocator block that fills from its high end, so an instruction's
 * operands are pushed first and its opcode last. The common byte takes the inline path;
 * pushByteChecked handles a missing, nearly full or refused block by allocating, doubling or
 * merely counting. After a refusal the size keeps advancing without storage and getCode gives
 * null. getCode copies the finished bytes into a zvpTazuCode and frees the block, so a later push
 * starts over with four bytes.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuCodeGenerator.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>

#include <cstring>

zvpTazuCodeGenerator::zvpTazuCodeGenerator(int initialCapacity)
    : m_capacity(zvMax2(initialCapacity, 4)), m_size(0), m_code(ZV_NULL)
{
    m_code = static_cast<zvUint8*>(zvMemoryRouter::getInstance().temp().allocateBlock(m_capacity));
}

zvpTazuCodeGenerator::~zvpTazuCodeGenerator()
{
    if (m_code)
        zvMemoryRouter::getInstance().temp().freeBlock(m_code, m_capacity);
}

// The block has to be freed before m_capacity becomes the sentinel, because freeBlock needs the
// real size.
void zvpTazuCodeGenerator::refuse()
{
    if (m_code)
        zvMemoryRouter::getInstance().temp().freeBlock(m_code, m_capacity);
    m_code = ZV_NULL;
    m_capacity = REFUSED;
}

// Runs when the block is exactly full, so all of it is live code. The old bytes land in the upper
// half: growing from 4 to 8 moves bytes 0..3 to 4..7, and each keeps its distance from the end.
void zvpTazuCodeGenerator::grow()
{
    zvMemoryAllocator& temp = zvMemoryRouter::getInstance().temp();
    // Past 1 GiB the doubled capacity is not an int: refused without asking.
    const zvInt64 newCapacity = zvInt64(m_capacity) * 2;
    zvUint8* bigger =
        newCapacity <= ZV_INT32_MAX ? static_cast<zvUint8*>(temp.allocateBlock(int(newCapacity))) : ZV_NULL;
    if (!bigger)
    {
        refuse();
        return;
    }
    std::memset(bigger, 0xCD, m_capacity);
    std::memcpy(bigger + m_capacity, m_code, m_capacity);
    temp.freeBlock(m_code, m_capacity);
    m_code = bigger;
    m_capacity = int(newCapacity);
}

void zvpTazuCodeGenerator::pushByteChecked(int code)
{
    ZV_ASSERT(0x69EDCA5D, code >= 0, "code >= 0");
    ZV_ASSERT(0x1577CB51, code < 0x100, "code < 0x100");
    if (isRefused())
    {
        // Only counted, so that the writer's positions and jumps stay as they would be.
        ++m_size;
        return;
    }
    // Either the constructor got no block or getCode has freed it.
    if (!m_code)
    {
        m_capacity = 4;
        m_size = 0;
        m_code = static_cast<zvUint8*>(zvMemoryRouter::getInstance().temp().allocateBlock(m_capacity));
        if (!m_code)
        {
            refuse();
            ++m_size;
            return;
        }
    }
    m_code[m_capacity - m_size - 1] = zvUint8(code);
    ++m_size;
    // Growing as soon as the last free byte is used keeps m_size below m_capacity, so the next
    // push has room.
    if (m_size == m_capacity)
        grow();
}

// The operand shares the opcode's byte, which is why it must stay below 32.
void zvpTazuCodeGenerator::pushOpcodeParam5(int opcode, int param)
{
    ZV_ASSERT(0x5B08B857, param >= 0 && param < 0x20, "param >=0 && param < 0x20");
    pushByte(opcode + param);
}

void zvpTazuCodeGenerator::pushOpcodeParam8(int opcode, int param)
{
    ZV_ASSERT(0x601E552E, param >= 0 && param < 0x100, "param >=0 && param < 0x100");
    pushByte(param & 0xFF);
    pushByte(opcode);
}

// Pushed low byte first, the operand reads high byte first: 0x1234 ends up as opcode, 0x12, 0x34.
// The wider variants follow the same order.
void zvpTazuCodeGenerator::pushOpcodeParam16(int opcode, int param)
{
    ZV_ASSERT(0x19EE5A3F, param >= 0 && param < 0x10000, "param >=0 && param < 0x10000");
    pushByte(param & 0xFF);
    pushByte((param >> 8) & 0xFF);
    pushByte(opcode);
}

void zvpTazuCodeGenerator::pushOpcodeParam24(int opcode, int param)
{
    ZV_ASSERT(0x707EB4DB, param >= 0 && param < 0x1000000, "param >=0 && param < 0x1000000");
    pushByte(param & 0xFF);
    pushByte((param >> 8) & 0xFF);
    pushByte((param >> 16) & 0xFF);
    pushByte(opcode);
}

void zvpTazuCodeGenerator::pushParam24(int param)
{
    ZV_ASSERT(0x424AD75B, param >= 0 && param < 0x1000000, "param >=0 && param < 0x1000000");
    pushByte(param & 0xFF);
    pushByte((param >> 8) & 0xFF);
    pushByte((param >> 16) & 0xFF);
}

void zvpTazuCodeGenerator::pushOpcodeParam32(int opcode, zvUint32 param)
{
    pushByte(int(param & 0xFF));
    pushByte(int((param >> 8) & 0xFF));
    pushByte(int((param >> 16) & 0xFF));
    pushByte(int((param >> 24) & 0xFF));
    pushByte(opcode);
}

void zvpTazuCodeGenerator::pushPadding(int count)
{
    for (int i = 0; i < count; ++i)
        pushByte(0xCD);
}

bool zvpTazuCodeGenerator::checkJumpCommands() const
{
    bool ok = true;
    for (int i = 0; i < m_jumpCommands.getSize(); ++i)
    {
        const JumpCommandInfo& jc = m_jumpCommands[i];
        // The position was taken right after the opcode was pushed, so the opcode is the byte at
        // that distance from the end. Zero or anything beyond the size cannot name one.
        const bool inside = m_code && !isRefused() && jc.m_position > 0 && jc.m_position <= m_size;
        const bool isJump = inside && m_code[m_capacity - jc.m_position] == ZV_TAZU_JUMP_CHUNK32;
        ZV_ASSERT(0x7584CD60, isJump, "m_code[ getSize() - jc.m_position] == ZV_TAZU_JUMP_CHUNK32");
        ok = ok && isJump;
    }
    return ok;
}

zvpTazuCode* zvpTazuCodeGenerator::getCode()
{
    if (isRefused())
        return ZV_NULL;
    checkJumpCommands();
    zvpTazuCode* code = new zvpTazuCode();
    if (!code)
        return ZV_NULL;
    if (code->m_data.reserveExactly(m_size + 3).isFailure())
    {
        code->removeReference();
        return ZV_NULL;
    }
    code->m_data.setSize(m_size + 3);
    if (m_size && m_code)
        std::memcpy(code->m_data.begin(), m_code + (m_capacity - m_size), m_size);
    for (int i = 0; i < 3; ++i)
        code->m_data[m_size + i] = 0xCD;
    if (m_code)
        zvMemoryRouter::getInstance().temp().freeBlock(m_code, m_capacity);
    m_code = ZV_NULL;
    // The null m_code sends the next push to pushByteChecked, which sets the capacity anew; a size
    // can never equal REFUSED.
    m_capacity = m_size;
    m_size = 0;
    return code;
}
