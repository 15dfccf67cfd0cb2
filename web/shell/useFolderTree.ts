// The sidebar's folders and the active folder's tree. The tree is listed in
// the background, never in the way of typing; a newer request makes an older
// answer stale.
import { startTransition, useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { cmd, isDesktopRuntime, openDialog } from "../host";
import { failureMessage } from "../files";
import { samePath } from "../common/paths";
import {
  expandFolders,
  loadExpandedFolders,
  parseTreeNode,
  saveExpandedFolders,
  type ExpandedFolders,
  type ExpandHow,
  type TreeNode,
} from "./SidebarModel";
import { makeVault } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export type FolderTree = {
  tree: TreeNode | null;
  reloadTree: () => void;
  expanded: ExpandedFolders;
  toggleFolder: (path: string, depth: number) => void;
  expandAll: (how: ExpandHow) => void;
  addVault: (path: string) => void;
  openFolder: () => Promise<void>;
  switchVault: (id: string) => void;
  removeVault: (id: string) => void;
};

export function useFolderTree(
  store: TabsStore,
  showSidebar: () => void,
  setStatus: (text: string) => void,
  alive: RefObject<boolean>,
): FolderTree {
  const { ref: stateRef, update } = store;
  const activeVaultId = store.state.activeVaultId;
  const [tree, setTree] = useState<TreeNode | null>(null);
  const [expanded, setExpanded] = useState<ExpandedFolders>(loadExpandedFolders);

  const treeRequest = useRef(0);
  const reloadTree = useCallback(() => {
    const s = stateRef.current;
    const vault = s.vaults.find((v) => v.id === s.activeVaultId) ?? null;
    const request = ++treeRequest.current;
    if (!vault) {
      setTree(null);
      return;
    }
    // Let the current input and paint go first.
    setTimeout(() => {
      if (request !== treeRequest.current) return;
      cmd.vaultListFiles({ path: vault.path }).then(
        (value) => {
          if (request !== treeRequest.current || !alive.current) return;
          const node = parseTreeNode(value);
          startTransition(() => setTree(node));
        },
        (e) => {
          if (request !== treeRequest.current || !alive.current) return;
          setTree(null);
          setStatus(failureMessage(e, "Could not load vault"));
        },
      );
    }, 0);
  }, [alive, setStatus, stateRef]);

  useEffect(() => {
    setTree(null);
    reloadTree();
  }, [activeVaultId, reloadTree]);

  const addVault = useCallback(
    (path: string) => {
      update((s) => {
        const existing = s.vaults.find((v) => samePath(v.path, path));
        const fresh = existing ? { ...existing, addedAt: Date.now() } : makeVault(path);
        const vaults = existing ? s.vaults.map((v) => (v === existing ? fresh : v)) : [fresh, ...s.vaults];
        return { ...s, vaults, activeVaultId: fresh.id };
      });
      showSidebar();
      setStatus(`Opened vault ${path}`);
    },
    [update, showSidebar, setStatus],
  );

  const openFolder = useCallback(async () => {
    try {
      if (!isDesktopRuntime()) return;
      const picked = await openDialog({ directory: true, multiple: false });
      if (typeof picked === "string") addVault(picked);
    } catch (e) {
      setStatus(failureMessage(e, "Could not open vault"));
    }
  }, [addVault, setStatus]);

  const switchVault = useCallback(
    (id: string) => {
      update((s) => ({ ...s, activeVaultId: id }));
      showSidebar();
    },
    [update, showSidebar],
  );

  const removeVault = useCallback(
    (id: string) => {
      const v = stateRef.current.vaults.find((x) => x.id === id);
      if (!v) return;
      update((s) => ({
        ...s,
        vaults: s.vaults.filter((x) => x.id !== id),
        activeVaultId: s.activeVaultId === id ? null : s.activeVaultId,
      }));
      setStatus(`Removed ${v.name} from sidebar (files kept on disk)`);
    },
    [update, setStatus, stateRef],
  );

  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;
  const setFolderExpanded = useCallback((path: string, value: boolean) => {
    setExpanded((e) => {
      const next = { ...e, [path]: value };
      saveExpandedFolders(next);
      return next;
    });
  }, []);
  const toggleFolder = useCallback(
    (path: string, depth: number) => setFolderExpanded(path, !(expandedRef.current[path] ?? depth === 0)),
    [setFolderExpanded],
  );

  const expandAll = useCallback(
    (how: ExpandHow) => {
      setExpanded((e) => {
        const next = expandFolders(tree, e, how);
        saveExpandedFolders(next);
        return next;
      });
    },
    [tree],
  );

  return { tree, reloadTree, expanded, toggleFolder, expandAll, addVault, openFolder, switchVault, removeVault };
}
