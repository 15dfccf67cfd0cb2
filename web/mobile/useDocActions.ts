// What the editor screen's bar does with the open document: back to the
// lists, a Knowledge Base entry from it, Save As and Export.
import { useState } from "react";
import { editorKindForPath, fileExtension } from "../editor";
import { loadShareExport, type ShareFormat } from "../export";
import { fileNameOf } from "../common/paths";
import { failureText } from "../common/errors";
import { createMobileFile, writeMobileText } from "./files";
import { stemOf } from "./filesModel";
import { mobileText, type useMobileDoc } from "./useMobileDoc";

/** After "Back", a sync waits this long so the last save lands first. */
const SYNC_AFTER_BACK_MS = 1200;

export function useDocActions(o: {
  docs: ReturnType<typeof useMobileDoc>;
  syncSoon(): void;
  makeKbEntry(text: string, notePath: string | null): Promise<void>;
  reloadList(): void;
  setMessage(text: string): void;
}) {
  const { docs, setMessage } = o;
  const { docRef } = docs;
  const [sheet, setSheet] = useState<"saveAs" | "export" | null>(null);

  const back = async () => {
    await docs.close();
    setTimeout(o.syncSoon, SYNC_AFTER_BACK_MS);
  };
  const kbFromOpenNote = async () => {
    await docs.flush();
    const d = docRef.current;
    if (d) await o.makeKbEntry(mobileText(d), d.path);
  };
  const saveAs = async (name: string, dest: string) => {
    const d = docRef.current;
    if (!d) return;
    const ext = fileExtension(d.path) || "md";
    try {
      await docs.flush();
      const path = await createMobileFile(dest, name, ext);
      await writeMobileText(path, mobileText(docRef.current ?? d));
      setSheet(null);
      docs.moveTo(path);
      o.reloadList();
      setMessage(`Saved as ${name}.${ext}`);
    } catch (e) {
      setMessage(failureText("Save as failed", e));
    }
  };
  const exportAs = async (format: ShareFormat) => {
    setSheet(null);
    await docs.flush();
    const d = docRef.current;
    if (!d) return;
    setMessage(format === "pdf" ? "Building PDF…" : format === "docx" ? "Building Word file…" : "Embedding images…");
    const kind = editorKindForPath(d.path ?? "entry.md") === "text" ? "text" : "markdown";
    try {
      const { shareExport } = await loadShareExport();
      await shareExport(format, mobileText(d), d.path, d.path ? stemOf(fileNameOf(d.path)) : "Document", kind);
      setMessage("");
    } catch (e) {
      setMessage(failureText("Export failed", e));
    }
  };

  return { sheet, setSheet, back, kbFromOpenNote, saveAs, exportAs };
}
