#pragma once

// The visualisation library's registration table: it reflects no class, so
// the table is its tracker layouts (the form of Support/zvRecordsGolden.h).
// Rows of types the kit does not have yet are listed too.

inline const char zvVisualizeRecordsGolden[] = R"golden(
layouts zvVisualize
  zvDebugCommand plain
  zvEmptyDebugCommand plain
  zvDebugLineCommand plain
  zvDebugCommandProcessor
  zvDebugDisplayProcess : zvReferencedObject base
  zvInspectProcess
  zvInspectProcess::ObjectPair
  zvMemorySnapshotProcess : zvReferencedObject base
  zvRemoteObjectServerSideListener
  zvRemoteObjectClientSideListener
  zvRemoteObjectProcess
  zvRemoteObjectProcess::SendObjectType plain
  zvStatisticsProcess
  zvDisplaySerializeIStream : zvIArchive base
  zvDisplaySerializeOStream : zvOArchive base
  zvObjectSerializationManager
  zvObjectSerialize plain
  zvObjectSerialize::LocalFixup plain
  zvObjectSerialize::GlobalFixup plain
  zvObjectSerializeRegistry
  zvDisplayAABB : zvDisplayGeometry base
  zvDisplayBox : zvDisplayGeometry base
  zvDisplayCapsule : zvDisplayGeometry base
  zvDisplayCone : zvDisplayGeometry base
  zvDisplayConvex : zvDisplayGeometry base
  zvDisplayCylinder : zvDisplayCapsule base
  zvDisplayGeometry : zvReferencedObject base
  zvDisplayGeometryType plain
  zvDisplayMesh
  zvForwardingDisplayGeometryBuilder
  zvDisplayPlane : zvDisplayGeometry base
  zvDisplaySemiCircle : zvDisplayGeometry base
  zvDisplaySphere : zvDisplayGeometry base
  zvDisplayTaperedCapsule : zvDisplayGeometry base
  zvDisplayWireframe : zvDisplayGeometry base
  zvKeyboard plain
  zvKeyboardCommand plain
  zvCommandRouter : zvReferencedObject base
  debugRenderNowCallbacks
  debugRenderNow
  zvDebugDisplay : zvReferencedObject base
  zvDisplayGeometryBuilder : zvReferencedObject base
  zvDrawUtil
  zvDrawUtil::DebugDisplayGeometrySettings plain
  zvProcess
  zvProcess::ProcessType plain
  zvProcessContext
  zvProcessFactory : zvReferencedObject base
  zvProcessFactory::ProcessIdPair
  zvProcessRegisterUtil plain
  zvServerDebugDisplayHandler : zvReferencedObject base
  zvServerDebugDisplayHandler::UnbuiltGeometryInfo
  zvServerProcessHandler : zvReferencedObject base
  zvVersionReporter plain
  zvVirtualFramebufferProtocol::Version plain
  zvVirtualFramebufferProtocol::Commands plain
  zvVirtualFramebufferProtocol::FramebufferCommands plain
  zvVirtualFramebufferProtocol::FramebufferFormat plain
  zvVirtualFramebufferRelativeRect plain
  zvVirtualFramebuffer
  zvVirtualFramebuffer::DataType plain
  zvVirtualFramebuffer::RowOrder plain
  zvVirtualFramebuffer::DisplayRotation plain
  zvVirtualGamepad plain
  zvVirtualGamepad::Button plain
  zvVirtualGamepad::Stick plain
  zvVirtualGamepad::Trigger plain
  zvVirtualKeyEvent plain
  zvVirtualMouse plain
  zvVirtualFileDrop
  zvVirtualFramebufferServerClient
  zvVirtualFramebufferServerClient::RuntimeOptions plain
  zvVirtualFramebufferServer
  zvVisualDebuggerClient
  zvVisualDebuggerTrackedObject
  zvVdbChunk plain
  zvVisualDebugger : zvReferencedObject base
  zvVisualDebuggerProtocol::ServerToClientCommands plain
  zvVisualDebuggerProtocol::BidirectionalCommands plain
  zvVisualDebuggerProtocol::ClientToServerCommands plain
)golden";
