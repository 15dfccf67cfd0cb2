// The page's only door to the native side. Native commands are the typed
// functions of `cmd` (one per row of the program's command table), framework
// commands have wrappers of their own, and events are heard through `listen`
// with the names in HOST_EVENTS. No view passes a command name as a string.
export type { EventHandler, HostEvent, UnlistenFn, TransportKind } from "./transport";
export { NOT_IN_DESKTOP_APP } from "./transport";
export { fetchLocalFile, isDesktopRuntime, listen, localFileUrl, setTransportForTests, transportKind } from "./channel";
export * as cmd from "./commands";
export type {
  BackupFile,
  BackupInfo,
  BackupWritten,
  ExtVaultEntry,
  ExtVaultPick,
  InitialFile,
  KbListEntry,
  MobileDirEntry,
  MobileRoots,
  NativeFileStat,
  TrashItem,
  VaultTreeNode,
} from "./commands";
export * from "./framework";
export * from "./events";
export { globalShortcutsUnavailable, registerGlobalShortcut } from "./globalShortcuts";
