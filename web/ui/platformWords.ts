// The desktop's own words for what the system does with files, so a Linux
// user reads "Show in Files" and "Trash" rather than another system's names.

function browserPlatform(): string {
  return typeof navigator === "undefined" ? "" : (navigator.platform ?? "");
}

export const isLinuxPlatform = (platform: string = browserPlatform()) => /linux|x11|bsd/i.test(platform);

/** The menu entry that shows an item in the file manager. */
export function revealLabel(platform?: string): string {
  return isLinuxPlatform(platform) ? "Show in Files" : "Reveal in Explorer";
}

/** The name of the place deleted items go to. */
export function trashName(platform?: string): string {
  return isLinuxPlatform(platform) ? "Trash" : "Recycle Bin";
}
