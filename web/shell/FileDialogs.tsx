// The window's dialogs and menus about files: the tree's context menu, recent
// files, and the questions before a delete, a close, or over a change on disk.
import { isNoteTextPath } from "../editor";
import { setBoolSetting } from "../common/settings";
import { CloseConfirmDialog, DeleteConfirmDialog, ExternalChangeDialog } from "./AppDialogs";
import { RecentFilesDialog, TreeContextMenu } from "./Sidebar";
import type { ExternalChange } from "./tabs";
import type { DiskChanges } from "./useDiskChanges";
import type { Documents } from "./useDocuments";
import type { TabsStore } from "./useTabsStore";
import type { TreeActions } from "./useTreeActions";

export function FileDialogs({
  store,
  docs,
  disk,
  queue,
  treeActions,
  recent,
}: {
  store: TabsStore;
  docs: Documents;
  disk: DiskChanges;
  queue: readonly ExternalChange[];
  treeActions: TreeActions;
  recent: { open: boolean; set(open: boolean): void };
}) {
  const { tabs } = store.state;
  const pendingChange = queue.find((c) => tabs.some((t) => t.id === c.tabId)) ?? null;
  const pendingChangeTab = pendingChange ? tabs.find((t) => t.id === pendingChange.tabId)! : null;
  const closeRequest = docs.closeRequest;
  const closeTabsList = closeRequest ? tabs.filter((t) => closeRequest.ids.includes(t.id)) : [];
  return (
    <>
      {treeActions.menu && (
        <TreeContextMenu
          target={treeActions.menu.target}
          x={treeActions.menu.x}
          y={treeActions.menu.y}
          canCreateKb={isNoteTextPath(treeActions.menu.target.path)}
          onAction={(a, t) => void treeActions.run(a, t)}
          onClose={treeActions.closeMenu}
        />
      )}
      {recent.open && (
        <RecentFilesDialog
          files={store.state.recentFiles}
          onPick={(p) => void docs.openPath(p)}
          onClose={() => recent.set(false)}
        />
      )}
      {treeActions.deleteRequest && (
        <DeleteConfirmDialog
          name={treeActions.deleteRequest.name}
          isFolder={treeActions.deleteRequest.isFolder}
          onCancel={() => treeActions.setDeleteRequest(null)}
          onDelete={(skip) => {
            if (skip) setBoolSetting("skipDeleteConfirm", true);
            const p = treeActions.deleteRequest!.path;
            treeActions.setDeleteRequest(null);
            void treeActions.deleteFile(p);
          }}
        />
      )}
      {closeRequest && closeTabsList.length > 0 && (
        <CloseConfirmDialog tabs={closeTabsList} onChoose={(c) => void docs.answerClose(c)} />
      )}
      {pendingChange && pendingChangeTab && !closeRequest && (
        <ExternalChangeDialog change={pendingChange} tab={pendingChangeTab} onChoose={(c) => disk.answer(pendingChange, c)} />
      )}
    </>
  );
}
