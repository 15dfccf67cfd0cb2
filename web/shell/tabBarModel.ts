// The tab bar's view of the window's tabs: the few fields it reads and the
// actions it reports, so the bar stays free of the shell's tab store (its
// tab type is a view of the record, never a copy of its fields).
import type { NewFileType } from "./Sidebar";
import type { Tab } from "./tabs";

/** The tab fields the bar reads. */
export type TabBarTab = Pick<Tab, "id" | "name" | "path" | "openedText" | "savedContent" | "dirty" | "vaultId" | "pinned" | "ephemeral">;

export interface TabBarVault {
  id: string;
  colorHue: number;
}

export interface TabBarProps {
  tabs: readonly TabBarTab[];
  vaults: readonly TabBarVault[];
  activeTabId: string | null;
  layout?: "single" | "multi";
  maxRows?: number;
  fileTypes: readonly NewFileType[];
  tabTooltip?: (tab: TabBarTab) => string;
  onActivate(id: string): void;
  onClose(id: string): void;
  onNewType(ext: string): void;
  onOpen(): void;
  onReorder(draggedId: string, targetId: string): void;
  onTogglePin(id: string): void;
  onCloseOthers(id: string): void;
  onCloseToRight(id: string): void;
  onReload(id: string): void;
  onRename(id: string): void;
  onCopyPath(id: string): void;
  onReveal(id: string): void;
  /** The neighbours below join the menus when they are part of the window. */
  onNewPlan?: () => void;
  onNewKb?: () => void;
  onCreateKb?: (id: string) => void;
}

export { isDirty } from "./tabs";
