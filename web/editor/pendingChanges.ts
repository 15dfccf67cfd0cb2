/**
 * Editors of large notes hand their text to the host a moment after typing
 * stops, so a keystroke never waits for a copy of megabytes. Anything that
 * needs the newest text (a save, the session written at unload) flushes first.
 */
const flushers = new Set<() => void>();

export function registerFlusher(flush: () => void): () => void {
  flushers.add(flush);
  return () => {
    flushers.delete(flush);
  };
}

export function flushPendingEditorChanges(): void {
  for (const flush of [...flushers]) flush();
}
