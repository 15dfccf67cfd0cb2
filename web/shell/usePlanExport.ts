// The plan formats of the export menu: the plan view's current mode, the column dialog, and the run with
// its status texts. The exporters load only when one runs.
import { defaultExportPath } from "../common/exportPaths";
import { createElement, useCallback, useRef, useState, type ReactNode } from "react";
import { loadPlanExports, parsePlanDocument, PlanExportDialog, type PlanMode, type PlanZoom } from "../plan";
import type { Tab } from "./tabs";

export type PlanExportFormat = "plan-excel" | "plan-html";

export const isPlanExportFormat = (format: string): format is PlanExportFormat => format === "plan-excel" || format === "plan-html";

type Request = { format: PlanExportFormat; mode: PlanMode; text: string; baseName: string; defaultZoom: PlanZoom; sourcePath: string | null };

/** The tab's name without its last extension, or "Document" when that leaves nothing. */
export function exportBaseName(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : dot === 0 ? "" : name) || "Document";
}

export function planExportStatus(result: string, req: { format: PlanExportFormat; mode: PlanMode; baseName: string }): string {
  if (result === "ok") return "Exported " + req.baseName + (req.mode === "resources" ? "-resources" : "") + (req.format === "plan-excel" ? ".xlsx" : ".html");
  if (result === "cancelled") return "Export cancelled";
  return "This file has no zudoze-plan block";
}

export function usePlanExport(setStatus: (text: string) => void, showError: (message: string) => void) {
  // Each plan tab has its own mode, and a hidden tab's view stays alive: one shared value would export a
  // plan in the mode of whichever view reported last.
  const modes = useRef(new Map<string, PlanMode>());
  const [dialog, setDialog] = useState<{ req: Request; extras: { key: string; label: string }[]; hidden: string[] } | null>(null);

  const run = useCallback(
    async (req: Request, columns: string[] | null, zoom: PlanZoom) => {
      setStatus(req.format === "plan-excel" ? "Exporting plan to Excel…" : "Exporting plan to HTML…");
      try {
        const ex = await loadPlanExports();
        const options = { mode: req.mode, columns, zoom, sourcePath: req.sourcePath, exportPath: defaultExportPath };
        const result =
          req.format === "plan-excel"
            ? await ex.exportPlanExcel(req.text, req.baseName, options)
            : await ex.exportPlanHtml(req.text, req.baseName, options);
        setStatus(planExportStatus(result, req));
      } catch (e) {
        setStatus("Export failed");
        showError(e instanceof Error ? e.message : String(e));
      }
    },
    [setStatus, showError],
  );

  const start = useCallback(
    (format: PlanExportFormat, tab: Tab, text: string) => {
      const doc = parsePlanDocument(text);
      const req: Request = {
        format,
        mode: modes.current.get(tab.id) ?? "tasks",
        text,
        baseName: exportBaseName(tab.name),
        defaultZoom: doc.ok ? doc.config.view.zoom : "week",
        sourcePath: tab.path,
      };
      if (req.mode === "resources") return void run(req, null, req.defaultZoom);
      setDialog({
        req,
        extras: doc.ok ? doc.extraColumns.filter((c) => c.shown).map((c) => ({ key: c.key, label: c.name })) : [],
        hidden: doc.ok ? (doc.config.view.hidden ?? []) : [],
      });
    },
    [run],
  );

  const view: ReactNode = dialog
    ? createElement(PlanExportDialog, {
        format: dialog.req.format,
        defaultZoom: dialog.req.defaultZoom,
        extraColumns: dialog.extras,
        hidden: dialog.hidden,
        onCancel: () => setDialog(null),
        onConfirm: (columns, zoom) => {
          setDialog(null);
          void run(dialog.req, columns, zoom);
        },
      })
    : null;

  const setMode = useCallback((tabId: string, m: PlanMode) => {
    modes.current.set(tabId, m);
  }, []);
  // A tab's view is built again when the editor area comes back (after the Knowledge Base or a settings
  // page): it opens in the mode this tab last reported rather than falling back to "tasks".
  const modeOf = useCallback((tabId: string): PlanMode => modes.current.get(tabId) ?? "tasks", []);
  return { setMode, modeOf, start, dialog: view };
}
