// The plan exports, loaded only when one runs: each builds its file, asks where to save it and writes it.
import { cmd, saveDialog } from "../../host";
import { bytesToBase64 } from "../../common/bytes";
import { todayIso } from "../dates";
import type { PlanZoom } from "../types";
import { buildPlanHtml } from "./html";
import { exportFileName, type PlanExportMode } from "./planData";
import { buildPlanWorkbookBytes } from "./workbook";

export type PlanExportResult = "ok" | "cancelled" | "no-plan" | "error";

export interface PlanExportRequest {
  mode: PlanExportMode;
  columns: readonly string[] | null;
  zoom: PlanZoom | null;
  sourcePath: string | null;
  /** Where an export of the source is suggested (the shell's rule). */
  exportPath: (source: string | null, fileName: string) => string;
}

export async function exportPlanHtml(text: string, baseName: string, req: PlanExportRequest): Promise<PlanExportResult> {
  const page = buildPlanHtml(text, baseName, todayIso(), req);
  if (page === null) return "no-plan";
  const path = await saveDialog({
    defaultPath: req.exportPath(req.sourcePath, exportFileName(baseName, req.mode, "html")),
    filters: [{ name: "HTML", extensions: ["html"] }],
  });
  if (!path) return "cancelled";
  await cmd.writeTextFile({ path, content: page });
  return "ok";
}

export async function exportPlanExcel(text: string, baseName: string, req: PlanExportRequest): Promise<PlanExportResult> {
  const bytes = await buildPlanWorkbookBytes(text, baseName, { mode: req.mode, columns: req.columns, zoom: req.zoom, today: todayIso() });
  if (bytes === null) return "error";
  const path = await saveDialog({
    defaultPath: req.exportPath(req.sourcePath, exportFileName(baseName, req.mode, "xlsx")),
    filters: [{ name: "Excel", extensions: ["xlsx"] }],
  });
  if (!path) return "cancelled";
  await cmd.writeBinaryFile({ path, dataBase64: bytesToBase64(bytes) });
  return "ok";
}
