// Paths inside a folder the user picked from the device's file provider:
// "zudoze-vault://" + the folder's bookmark id, then "/" + the item's path
// inside the folder ("/" separators); the folder itself has nothing after the id.

export const VAULT_SCHEME = "zudoze-vault://";

export function vaultUri(bookmarkId: string, relPath = ""): string {
  const rel = relPath.replace(/^[/\\]+/, "");
  return rel ? `${VAULT_SCHEME}${bookmarkId}/${rel}` : `${VAULT_SCHEME}${bookmarkId}`;
}

export function isVaultUri(path: string | null | undefined): boolean {
  return !!path && path.startsWith(VAULT_SCHEME);
}

export function parseVaultUri(uri: string): { bookmarkId: string; relPath: string } {
  const rest = uri.slice(VAULT_SCHEME.length);
  const slash = rest.indexOf("/");
  return slash < 0
    ? { bookmarkId: rest, relPath: "" }
    : { bookmarkId: rest.slice(0, slash), relPath: rest.slice(slash + 1) };
}

/** A folder as the name rule reads it: its key, its own name and its path. */
export interface NamedFolder {
  id: string;
  name: string;
  path: string;
}

function segments(path: string): string[] {
  return path
    .replace(/\\/g, "/")
    .replace(/\/+$/, "")
    .split("/")
    .filter((s) => s !== "");
}

/**
 * The names shown for the sidebar's folders. Folders that share a last segment
 * get as many parent segments in brackets as it takes to tell them apart:
 * /work/notes and /home/notes show as "notes (work)" and "notes (home)".
 */
export function vaultDisplayNames(folders: readonly NamedFolder[]): Map<string, string> {
  const out = new Map<string, string>();
  const groups = new Map<string, { folder: NamedFolder; segs: string[] }[]>();
  for (const folder of folders) {
    const segs = segments(folder.path);
    const last = segs.length > 0 ? segs[segs.length - 1] : folder.name;
    const key = last.toLowerCase();
    const group = groups.get(key) ?? [];
    group.push({ folder, segs });
    groups.set(key, group);
  }
  for (const group of groups.values()) {
    if (group.length === 1) {
      const { folder, segs } = group[0];
      out.set(folder.id, segs.length > 0 ? segs[segs.length - 1] : folder.name);
      continue;
    }
    for (const { folder, segs } of group) {
      if (segs.length === 0) {
        out.set(folder.id, folder.name);
        continue;
      }
      const tail = (n: number, s: string[]) => s.slice(Math.max(0, s.length - n)).join("/").toLowerCase();
      let k = 1;
      while (k < segs.length) {
        const mine = tail(k, segs);
        const shared = group.some((o) => o.folder !== folder && tail(k, o.segs) === mine);
        if (!shared) break;
        k += 1;
      }
      const last = segs[segs.length - 1];
      out.set(folder.id, k > 1 ? `${last} (${segs.slice(segs.length - k, segs.length - 1).join("/")})` : last);
    }
  }
  return out;
}
