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
