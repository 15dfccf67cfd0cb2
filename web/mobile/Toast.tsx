// The one status message (it stays until tapped) and, on the list screens,
// the undo of the last deletion in its place.

export type UndoRecord = { trashedName: string; name: string; root: string };

export const UNDO_LIFETIME_MS = 6000;

export function Toast(p: { message: string; onDismiss(): void; undo?: UndoRecord | null; onUndo?: () => void }) {
  if (p.undo && p.onUndo) {
    return (
      <div className="mobile-toast" role="status">
        <span>Deleted “{p.undo.name}”</span>
        <button type="button" className="mobile-toast-undo" onClick={p.onUndo}>
          Undo
        </button>
      </div>
    );
  }
  if (!p.message) return null;
  return (
    <div className="mobile-toast" role="status" onClick={p.onDismiss}>
      {p.message}
    </div>
  );
}
