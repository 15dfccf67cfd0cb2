// What a restore brought back, with the choice to reload now or later.
import { useEffect } from "react";
import type { RestoreSummary } from "./backupModel";

export function RestoreSummaryDialog(p: { summary: RestoreSummary; onReload(): void; onClose(): void }) {
  const s = p.summary;
  const { onClose } = p;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  const needsReload = s.settings || s.session;
  return (
    <div className="modal-backdrop dialog-backdrop" role="dialog" aria-modal="true" aria-label="Backup restored" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal restore-modal dialog">
        <button type="button" className="about-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <h3 className="restore-title">Backup restored</h3>
        <ul className="restore-list">
          {s.settings && (
            <li>
              <b>{s.prefs}</b> settings
            </li>
          )}
          {s.session && (
            <>
              <li>
                <b>{s.vaultsKept}</b> folders in the sidebar
                {s.vaultsMissing > 0 && <span className="restore-warn">, {s.vaultsMissing} not on this computer and skipped</span>}
              </li>
              <li>
                <b>{s.tabsKept}</b> tabs with saved files
                {s.tabsMissing > 0 && <span className="restore-warn">, {s.tabsMissing} files missing, kept as unsaved notes</span>}
              </li>
              <li>
                <b>{s.unsaved}</b> unsaved notes
              </li>
            </>
          )}
          {s.kb && (
            <li>
              <b>{s.kb.files}</b> Knowledge Base files, in {s.kb.folder}
              {s.kb.adopted && " (now your Knowledge Base)"}
            </li>
          )}
        </ul>
        {needsReload ? (
          <>
            <p className="restore-hint">
              Reload to start using what was restored.
              {s.session && (
                <>
                  {" "}
                  If you choose <b>Later</b>, it takes effect the next time Zudoze opens, and tabs and folders you open until then are not
                  remembered.
                </>
              )}
            </p>
            <div className="restore-actions">
              <button type="button" className="restore-later" onClick={onClose}>
                Later
              </button>
              <button type="button" className="modal-primary" onClick={p.onReload}>
                Reload now
              </button>
            </div>
          </>
        ) : (
          <div className="restore-actions">
            <button type="button" className="modal-primary" onClick={onClose}>
              Done
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
