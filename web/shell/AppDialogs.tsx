// The shell's questions about tabs and files: delete, a file changed on disk,
// and closing tabs with unsaved text.
import { useEffect, useRef, useState } from "react";
import type { ExternalChange, Tab } from "./tabs";
import { closeConfirmText, isDirty } from "./tabs";
import { trashName } from "../ui/platformWords";

export function DeleteConfirmDialog(props: {
  name: string;
  isFolder: boolean;
  onDelete(dontAskAgain: boolean): void;
  onCancel(): void;
}) {
  const [skip, setSkip] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const cancel = useRef(props.onCancel);
  cancel.current = props.onCancel;
  // Escape cancels, as in every other question; a press on the backdrop does
  // nothing, so a stray click never answers a deletion.
  useEffect(() => {
    cancelRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      cancel.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return (
    <div className="dialog-backdrop">
      <div className="dialog" role="dialog" aria-label={`Delete ${props.isFolder ? "folder" : "file"}`}>
        <h2 className="dialog-title">{`Delete ${props.isFolder ? "folder" : "file"}`}</h2>
        <p>
          Are you sure you want to delete <b>{props.name}</b>?
        </p>
        <p className="prompt-detail">It will be moved to your system trash ({trashName()}).</p>
        <div className="dialog-actions dialog-actions-split">
          <label className="dialog-check">
            <input type="checkbox" checked={skip} onChange={(e) => setSkip(e.target.checked)} /> Don't ask again
          </label>
          <span className="dialog-actions-spacer" />
          <button type="button" ref={cancelRef} onClick={props.onCancel}>
            Cancel
          </button>
          <button type="button" className="btn-danger" onClick={() => props.onDelete(skip)}>
            Delete
          </button>
        </div>
      </div>
    </div>
  );
}

export type ExternalChoice = "reload" | "keep" | "keepInEditor" | "close";

export function ExternalChangeDialog(props: { change: ExternalChange; tab: Tab; onChoose(choice: ExternalChoice): void }) {
  const { change, tab } = props;
  // A modal without a close mark: Escape and the backdrop do nothing.
  if (change.kind === "modified") {
    return (
      <div className="dialog-backdrop">
        <div className="dialog" role="dialog" aria-label="File changed on disk">
          <h2 className="dialog-title">File changed on disk</h2>
          <p>
            <b>{tab.name}</b> was modified by another program.
            {isDirty(tab) ? " You have unsaved changes here. Reloading will discard them." : " Reload it from disk?"}
          </p>
          <div className="dialog-actions">
            <button type="button" onClick={() => props.onChoose("keep")}>
              Keep my version
            </button>
            <button type="button" className="btn-primary" onClick={() => props.onChoose("reload")}>
              Reload from disk
            </button>
          </div>
        </div>
      </div>
    );
  }
  return (
    <div className="dialog-backdrop">
      <div className="dialog" role="dialog" aria-label="File no longer on disk">
        <h2 className="dialog-title">File no longer on disk</h2>
        <p>
          <b>{tab.name}</b> was deleted or moved by another program. Keep it open here (saving will recreate it), or
          close the tab?
        </p>
        <div className="dialog-actions">
          <button type="button" onClick={() => props.onChoose("close")}>
            Close tab
          </button>
          <button type="button" className="btn-primary" onClick={() => props.onChoose("keepInEditor")}>
            Keep in editor
          </button>
        </div>
      </div>
    </div>
  );
}

export type CloseChoice = "save" | "discard" | "cancel";

export function CloseConfirmDialog(props: { tabs: readonly Tab[]; onChoose(choice: CloseChoice): void }) {
  const dirty = props.tabs.filter(isDirty);
  const text = closeConfirmText(dirty);
  const saveRef = useRef<HTMLButtonElement>(null);
  const choose = useRef(props.onChoose);
  choose.current = props.onChoose;
  useEffect(() => {
    saveRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      choose.current("cancel");
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  // A save that finished after the close was asked for leaves nothing to ask about.
  const settled = dirty.length === 0;
  useEffect(() => {
    if (settled) choose.current("discard");
  }, [settled]);
  if (settled) return null;
  return (
    <div className="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && props.onChoose("cancel")}>
      <div className="dialog" role="dialog" aria-label={text.title}>
        <h2 className="dialog-title">{text.title}</h2>
        {dirty.length === 1 ? (
          <p>
            <b>{dirty[0].name}</b> has unsaved changes. Do you want to save before closing?
          </p>
        ) : (
          <>
            <p>
              The following <b>{dirty.length}</b> files have unsaved changes:
            </p>
            <ul className="close-confirm-list">
              {text.names.map((n, i) => (
                <li key={i}>{n}</li>
              ))}
            </ul>
          </>
        )}
        <div className="dialog-actions">
          <button ref={saveRef} type="button" className="btn-primary" onClick={() => props.onChoose("save")}>
            Save
          </button>
          <button type="button" onClick={() => props.onChoose("discard")}>
            Don't Save
          </button>
          <button type="button" onClick={() => props.onChoose("cancel")}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
