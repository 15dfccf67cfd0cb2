// A sheet that rises from the bottom edge over a backdrop; a tap on the
// backdrop closes it.
import type { ReactNode } from "react";

export function Sheet(p: { title: string; onClose(): void; children: ReactNode }) {
  return (
    <div className="mobile-sheet-layer">
      <div className="mobile-sheet-backdrop" onClick={p.onClose} />
      <div className="mobile-sheet" role="dialog" aria-modal="true" aria-label={p.title}>
        <h2 className="mobile-sheet-title">{p.title}</h2>
        {p.children}
      </div>
    </div>
  );
}
