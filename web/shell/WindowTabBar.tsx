// The row of tabs and what its menus do to the tabs and their files.
import { clipboardWriteText, cmd } from "../host";
import type { CaptureSettings } from "../common/settings";
import { failureMessage } from "../files";
import type { KnowledgeBase } from "../kb";
import { TabBar } from "./TabBar";
import { NEW_FILE_TYPES, otherTabIds, reorderTab, tabIdsToRight, tabTooltip, togglePin, type Tab } from "./tabs";
import type { DiskChanges } from "./useDiskChanges";
import type { Documents } from "./useDocuments";
import type { TabsStore } from "./useTabsStore";
import type { TreeActions } from "./useTreeActions";

export function WindowTabBar(p: {
  store: TabsStore;
  docs: Documents;
  kb: KnowledgeBase;
  disk: DiskChanges;
  treeActions: TreeActions;
  captureSettings: CaptureSettings;
  onActivate(id: string): void;
  onNewPlan(): void;
  setStatus(text: string): void;
}) {
  const { store, docs, kb, disk, treeActions, setStatus } = p;
  const { tabs, vaults, activeTabId } = store.state;
  const stateRef = store.ref;
  const tabPath = (id: string) => stateRef.current.tabs.find((t) => t.id === id)?.path ?? null;
  return (
    <TabBar
      tabs={tabs}
      vaults={vaults}
      activeTabId={activeTabId}
      layout={p.captureSettings.tabLayout}
      maxRows={p.captureSettings.tabMaxRows}
      fileTypes={NEW_FILE_TYPES}
      tabTooltip={(t) => tabTooltip(t as Tab, vaults)}
      onActivate={p.onActivate}
      onClose={docs.closeTab}
      onNewType={(ext) => docs.newTab(ext)}
      onNewKb={() => void kb.startNew()}
      onCreateKb={(id) => {
        const t = stateRef.current.tabs.find((x) => x.id === id);
        if (t) void kb.addNoteToKb(store.documents.text(t.id), t.name.replace(/\.[^.]*$/, ""), t.path);
      }}
      onNewPlan={p.onNewPlan}
      onOpen={() => void docs.openWithDialog()}
      onReorder={(a, b) => store.update((s) => ({ ...s, tabs: reorderTab(s.tabs, a, b) }))}
      onTogglePin={(id) => store.update((s) => ({ ...s, tabs: togglePin(s.tabs, id) }))}
      onCloseOthers={(id) => docs.requestClose(otherTabIds(stateRef.current, id), id)}
      onCloseToRight={(id) => docs.requestClose(tabIdsToRight(stateRef.current, id), id)}
      onReload={(id) => void disk.reloadTab(id)}
      onRename={(id) => {
        const p = tabPath(id);
        if (p) void treeActions.renameFile(p);
      }}
      onCopyPath={(id) => {
        const t = stateRef.current.tabs.find((x) => x.id === id);
        if (!t?.path) return;
        clipboardWriteText(t.path).then(
          () => setStatus(`Copied path: ${t.name}`),
          () => setStatus("Could not copy path to clipboard"),
        );
      }}
      onReveal={(id) => {
        const p = tabPath(id);
        if (p) cmd.revealInExplorer({ path: p }).catch((e) => setStatus(failureMessage(e, "Could not reveal in Explorer")));
      }}
    />
  );
}
