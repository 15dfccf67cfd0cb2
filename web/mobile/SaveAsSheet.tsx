// "Save As": a new name and a destination (the app's folder or a picked one).
import { useState } from "react";
import { Sheet } from "./Sheet";

export type Destination = { root: string; label: string };

export interface SaveAsSheetProps {
  initialName: string;
  destinations: readonly Destination[];
  /** Picks a folder; answers its root, or null. */
  onChoose(): Promise<string | null>;
  onSave(name: string, root: string): Promise<void>;
  onClose(): void;
}

export function SaveAsSheet(p: SaveAsSheetProps) {
  const [name, setName] = useState(p.initialName);
  const [dest, setDest] = useState(p.destinations[0]?.root ?? "");
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (!name.trim() || busy) return;
    setBusy(true);
    try {
      await p.onSave(name, dest);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Sheet title="Save As" onClose={p.onClose}>
      <input
        className="mobile-sheet-field"
        value={name}
        placeholder="File name"
        aria-label="File name"
        autoCapitalize="off"
        autoCorrect="off"
        spellCheck={false}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && void save()}
      />
      <div className="mobile-sheet-row">
        <select className="mobile-sheet-field" aria-label="Destination folder" value={dest} onChange={(e) => setDest(e.target.value)}>
          {p.destinations.map((d) => (
            <option key={d.root} value={d.root}>
              {d.label}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => void p.onChoose().then((root) => root && setDest(root))}>
          Choose…
        </button>
      </div>
      <p className="mobile-sheet-note">
        <b>Choose…</b> picks a folder from Files and keeps it in this list for next time. The app folder is reachable from
        Files ▸ On My iPhone/iPad ▸ Zudoze.
      </p>
      <div className="mobile-sheet-buttons">
        <button type="button" onClick={p.onClose}>
          Cancel
        </button>
        <button type="button" className="mobile-primary" disabled={!name.trim() || busy} onClick={() => void save()}>
          {busy ? "Saving…" : "Save"}
        </button>
      </div>
    </Sheet>
  );
}
