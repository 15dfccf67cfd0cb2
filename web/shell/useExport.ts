// The export commands of the active tab: each runs from the menu choice to a
// result in the status line; a failure opens the "Export failed" dialog.
import { useCallback, useState } from "react";
import { getSetting } from "../common/settings";
import { loadDocxExport, loadMarkdownEmbeddedExport, loadPdfExport } from "../export";
import { exportBaseName, exportKindOf } from "./exportRules";
import type { Tab } from "./tabs";

type Runner = (tab: Tab, text: string, name: string, progress: (text: string) => void) => Promise<string>;

const isMac = () => /mac/i.test(navigator.userAgent);
const pdfStyle = () => getSetting("export.pdfStyle", "live");

const RUNNERS: Record<string, { progress: string; run: Runner }> = {
  print: {
    progress: "Opening print dialog…",
    run: async (tab, text, name) => {
      const pdf = await loadPdfExport();
      const print = isMac() ? pdf.printNative : pdf.exportToPdf;
      await print(text, tab.path, name, pdfStyle(), exportKindOf(tab));
      return "Print dialog opened";
    },
  },
  pdf: {
    progress: "Exporting PDF…",
    run: async (tab, text, name, progress) => {
      const { exportPdfNative, pdfStepText } = await loadPdfExport();
      const r = await exportPdfNative(text, tab.path, name, pdfStyle(), exportKindOf(tab), (s) => progress(pdfStepText(s)));
      if (r === "ok") return `Exported ${name}.pdf`;
      return r === "cancelled" ? "Export cancelled" : "Native PDF isn't supported on this OS yet.";
    },
  },
  docx: {
    progress: "Exporting DOCX…",
    run: async (tab, text, name) => {
      const { exportDocx } = await loadDocxExport();
      const r = await exportDocx(text, tab.path, name, getSetting("export.docxStyle", "sarabun-th"));
      if (r.status === "cancelled") return "Export cancelled";
      const tail = r.missing > 0 ? `, ${r.missing} picture(s) could not be loaded` : "";
      return `Exported ${name}.docx${tail}`;
    },
  },
  "md-embedded": {
    progress: "Exporting Markdown with images…",
    run: async (tab, text, name) => {
      const { exportMarkdownEmbedded } = await loadMarkdownEmbeddedExport();
      const r = await exportMarkdownEmbedded(text, tab.path, name);
      if (r.status === "cancelled") return "Export cancelled";
      if (r.status === "same-file") return "Not exported: that name is the note itself. Pick another name";
      const tail = r.failed > 0 ? `, ${r.failed} could not be read` : "";
      return `Exported with ${r.embedded} image(s) embedded (${r.size})${tail}`;
    },
  },
};

/** `currentTab` gives the active tab with its document's newest text. */
export function useExport(currentTab: () => { tab: Tab; text: string } | null, setStatus: (text: string) => void) {
  const [error, setError] = useState<string | null>(null);
  const runExport = useCallback(
    async (format: string) => {
      const current = currentTab();
      const runner = RUNNERS[format];
      if (!current || !runner) return;
      const { tab, text } = current;
      setStatus(runner.progress);
      try {
        setStatus(await runner.run(tab, text, exportBaseName(tab.name), setStatus));
      } catch (e) {
        setStatus("Export failed");
        setError(e instanceof Error ? e.message : String(e));
      }
    },
    [currentTab, setStatus],
  );
  return { runExport, error, closeError: () => setError(null) };
}
