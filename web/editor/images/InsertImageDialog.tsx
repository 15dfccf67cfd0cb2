// Asks for an image's alt text and source; Browse lets the host pick a file.
import { useEffect, useRef, useState, type FormEvent } from "react";

export interface InsertImageDialogProps {
  onBrowse(): Promise<string | null>;
  onInsert(alt: string, source: string): void;
  onCancel(): void;
}

/** The alt text a browsed source suggests: its last "/" part without the extension. */
export function altFromSource(source: string): string {
  if (/^data:/i.test(source)) return "";
  const last = source.split(/[\\/]/).pop() ?? "";
  const dot = last.lastIndexOf(".");
  return dot > 0 ? last.slice(0, dot) : last;
}

export function InsertImageDialog({ onBrowse, onInsert, onCancel }: InsertImageDialogProps) {
  const [alt, setAlt] = useState("");
  const [source, setSource] = useState("image.png");
  const [browsing, setBrowsing] = useState(false);
  const boxRef = useRef<HTMLFormElement>(null);
  const altRef = useRef<HTMLInputElement>(null);

  useEffect(() => altRef.current?.focus(), []);

  const browse = async () => {
    setBrowsing(true);
    try {
      const picked = await onBrowse();
      if (picked) {
        setSource(picked);
        setAlt((a) => (a ? a : altFromSource(picked)));
      }
    } finally {
      setBrowsing(false);
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (source.trim()) onInsert(alt.trim(), source.trim());
  };

  return (
    <div
      className="dialog-backdrop modal-backdrop"
      onMouseDown={(e) => {
        if (boxRef.current && !boxRef.current.contains(e.target as Node)) onCancel();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <form className="dialog modal image-modal" role="dialog" aria-modal="true" aria-label="Insert image" ref={boxRef} onSubmit={submit}>
        <div className="dialog-title">Insert image</div>
        <label className="modal-field">
          Alt text
          <input ref={altRef} value={alt} placeholder="description" onChange={(e) => setAlt(e.target.value)} />
        </label>
        <label className="modal-field">
          Source
          <span className="image-source">
            <input value={source} placeholder="image.png or https://…" onChange={(e) => setSource(e.target.value)} />
            <button type="button" disabled={browsing} onClick={() => void browse()}>
              {browsing ? "…" : "Browse…"}
            </button>
          </span>
        </label>
        <p className="modal-hint">
          Local images must sit in the document's folder (others are copied into <code>./assets/</code>). Web URLs (
          <code>https://</code>) are allowed.
        </p>
        <div className="dialog-actions">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="btn-primary modal-primary" disabled={!source.trim()}>
            Insert
          </button>
        </div>
      </form>
    </div>
  );
}
