// The export commands of the active tab: each runs from the menu choice to a
// result in the status line; a failure opens the "Export failed" dialog.
import { useCallback, useState } from "react";
import { getSetting } from "../common/settings";
import { loadDocxExport, loadMarkdownEmbeddedExport, loadPdfExport } from "../export";
import { exportBaseName, exportKindOf } from "./exportRules";
import type { Tab } from "./tabs";

type Runner = (tab: Tab, name: string) => Promise<string>;

const isMac = () => /mac/i.test(navigator.userAgent);
const pdfStyle = () => getSetting("export.pdfStyle", "live");

const RUNNERS: Record<string, { progress: string; run: Runner }> = {
  print: {
    progress: "Opening print dialog…",
    run: async (tab, name) => {
      const pdf = await loadPdfExport();
      const print = isMac() ? pdf.printNative : pdf.exportToPdf;
      await print(tab.content, tab.path, name, pdfStyle(), exportKindOf(tab));
      return "Print dialog opened";
    },
  },
  pdf: {
    progress: "Exporting PDF…",
    run: async (tab, name) => {
      const { exportPdfNative } = await loadPdfExport();
      const r = await exportPdfNative(tab.content, tab.path, name, pdfStyle(), exportKindOf(tab));
      if (r === "ok") return `Exported ${name}.pdf`;
      return r === "cancelled" ? "Export cancelled" : "Native PDF isn't supported on this OS yet.";
    },
  },
  docx: {
    progress: "Exporting DOCX…",
    run: async (tab, name) => {
      const { exportDocx } = await loadDocxExport();
      const r = await exportDocx(tab.content, tab.path, name, getSetting("export.docxStyle", "sarabun-th"));
      if (r.status === "cancelled") return "Export cancelled";
      const tail = r.missing > 0 ? `, ${r.missing} picture(s) could not be loaded` : "";
      return `Exported ${name}.docx${tail}`;
    },
  },
  "md-embedded": {
    progress: "Exporting Markdown with images…",
    run: async (tab, name) => {
      const { exportMarkdownEmbedded } = await loadMarkdownEmbeddedExport();
      const r = await exportMarkdownEmbedded(tab.content, tab.path, name);
      if (r.status === "cancelled") return "Export cancelled";
      if (r.status === "same-file") return "Not exported: that name is the note itself. Pick another name";
      const tail = r.failed > 0 ? `, ${r.failed} could not be read` : "";
      return `Exported with ${r.embedded} image(s) embedded (${r.size})${tail}`;
    },
  },
};

export function useExport(currentTab: () => Tab | null, setStatus: (text: string) => void) {
  const [error, setError] = useState<string | null>(null);
  const runExport = useCallback(
    async (format: string) => {
      const tab = currentTab();
      const runner = RUNNERS[format];
      if (!tab || !runner) return;
      setStatus(runner.progress);
      try {
        setStatus(await runner.run(tab, exportBaseName(tab.name)));
      } catch (e) {
        setStatus("Export failed");
        setError(e instanceof Error ? e.message : String(e));
      }
    },
    [currentTab, setStatus],
  );
  return { runExport, error, closeError: () => setError(null) };
}
