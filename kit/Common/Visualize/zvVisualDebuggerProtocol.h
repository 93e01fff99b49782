#pragma once

// Command bytes of the visual-debugger stream. Server to client: a uint32
// length L, then L bytes (the command byte and its payload). Client to
// server: the command byte and its payload, no length; a batch ends with
// COMMAND_STEP_DONE. Host byte order throughout (little-endian here).

#include <Common/Base/Types/zvBaseTypes.h>

namespace zvVisualDebuggerProtocol
{
    enum ServerToClientCommands
    {
        SERVER_STEP = 0x00,
        ADD_GEOMETRY = 0x01,
        UPDATE_TRANSFORM = 0x02,
        SET_COLOR_GEOMETRY = 0x03,
        REMOVE_GEOMETRY = 0x04,
        DISPLAY_GEOMETRY_WITH_TRANSFORM = 0x05,
        DISPLAY_GEOMETRY = 0x06,
        DISPLAY_POINT = 0x07,
        DISPLAY_LINE = 0x08,
        DISPLAY_TEXT = 0x09,
        SEND_MARKER = 0x0B,
        UPDATE_CAMERA = 0x0D,
        SEND_DATA_BLOCK = 0x0F,
        INSTANCE_GEOMETRY = 0x10,
        DISPLAY_TEXT_3D = 0x11,
        SET_PICKABLE = 0x12,
        DISPLAY_NOTE = 0x14,
        UPDATE_MATRIX = 0x17,
        SKIN_GEOMETRY = 0x18,
        ADD_GEOMETRY_PART = 0x19,
        ADD_GEOMETRY_FINAL_PART = 0x1A,
        GEOMETRY_ON_REQUEST = 0x1B,
        REQUESTED_GEOMETRY_PART = 0x1C,
        REQUESTED_GEOMETRY_FINAL_PART = 0x1D,
        DISPLAY_ORIENTED_SEGMENT = 0x1E,
        SET_TRANSPARENCY = 0x1F,
        INSPECT_CLASSES = 0x20,
        INSPECT_ADD_TRACKED = 0x21,
        INSPECT_REMOVE_TRACKED = 0x22,
        INSPECT_OBJECT_DATA = 0x24,
        VERSION_INFORMATION = 0x90,
        LAYOUT_INFORMATION = 0x91,
        PROCESS_REGISTERED = 0xC0,
        PROCESS_SELECTED = 0xC1,
        MEMORY_SNAPSHOT_CHUNK = 0xD1,
        ADD_GEOMETRY_DYNAMIC = 0xD2,
        UPDATE_VERTICES = 0xD3,
        STATISTICS = 0xD4
    };

    enum ClientToServerCommands
    {
        INSPECT_OBJECT = 0x23,
        INSPECT_SET_MEMBER = 0x25,
        GEOMETRY_REQUESTED = 0x30,
        GEOMETRY_NOT_REQUESTED = 0x31,
        GEOMETRY_REQUEST_SETTINGS = 0x32,
        /// A vector and a 64-bit value; nothing here consumes it.
        UNHANDLED_PICK = 0xB0,
        /// A vector; nothing here consumes it.
        UNHANDLED_POINT = 0xB1,
        CREATE_PROCESS = 0xC2,
        DELETE_PROCESS = 0xC3,
        COMMAND_STEP_DONE = 0xF0
    };

    enum BidirectionalCommands
    {
        OBJECT_PACKET = 0x40
    };

    /// Version packet values: the protocol, its second number, and this host's texts. The platform
    /// text names the operating system and word size ("LINUX_X64" here); the compiler text is the
    /// compiler's name and major version, "GCC:12" or "CLANG:15" (zvVisualDebugger::getCompilerText).
    constexpr zvInt32 PROTOCOL_VERSION = 10200;
    constexpr zvInt32 PROTOCOL_MINOR_VERSION = 2300;
    /// Below this protocol version a version packet carries no compiler text.
    constexpr zvInt32 COMPILER_TEXT_VERSION = 7001;
    constexpr const char* PLATFORM_TEXT = "LINUX_X64";
    /// Texts are cut to this many bytes.
    constexpr int MAX_STRING_LENGTH = 65535;
} // namespace zvVisualDebuggerProtocol
