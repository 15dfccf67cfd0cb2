// The dialog an export that failed shows, with its error to copy.
import { useEffect, useRef, useState } from "react";
import { clipboardWriteText } from "../host";

/** A failure the user can copy and send back. */
export function ExportErrorDialog(p: { message: string; onClose: () => void; title?: string }) {
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const [copied, setCopied] = useState(false);
  const { onClose } = p;

  useEffect(() => {
    areaRef.current?.select();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);

  const copy = async () => {
    try {
      await clipboardWriteText(p.message);
      setCopied(true);
    } catch {
      areaRef.current?.select();
    }
  };

  return (
    <div className="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="dialog export-error" role="dialog" aria-modal="true" aria-label={p.title ?? "Export failed"}>
        <button type="button" className="dialog-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <h2 className="dialog-title export-error-title">{p.title ?? "Export failed"}</h2>
        <p className="prompt-detail">Copy this and send it back so the issue can be fixed:</p>
        <textarea ref={areaRef} className="export-error-text" readOnly rows={6} value={p.message} />
        <div className="dialog-actions">
          <button type="button" onClick={() => void copy()}>
            {copied ? "Copied ✓" : "Copy error"}
          </button>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
