// The editor's own preferences live in page storage beside the shell's
// settings, under the same "zudoze." prefix. Views cannot reach the shell's
// settings module, so this is the editor's door to the same storage: reads
// never fail (a refused storage reads as missing) and failed writes are dropped.

export const PREFS_PREFIX = "zudoze.";

export function readPref(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(PREFS_PREFIX + key) ?? null;
  } catch {
    return null;
  }
}

export function writePref(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(PREFS_PREFIX + key, value);
  } catch {
    /* storage refused or full: the preference is simply not kept */
  }
}

/** A stored JSON record laid over its defaults; anything unreadable gives the defaults. */
export function readRecordPref<T extends object>(key: string, defaults: T): T {
  const raw = readPref(key);
  if (raw === null) return { ...defaults };
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return { ...defaults };
    return { ...defaults, ...(parsed as Partial<T>) };
  } catch {
    return { ...defaults };
  }
}
