// PDF and printing. The native PDF export answers with an event that names its
// output file; a wait that timed out leaves that file's next event to the
// export that asked for it, so a late answer never settles a newer export.
// While it works it reports each step with the time it allows itself for the
// next one, and the wait runs from the last step for longer than that: the
// page never gives up on an export the native side will still finish.
import { cmd, HOST_EVENTS, listen, saveDialog } from "../host";
import { defaultExportPath } from "../common/exportPaths";
import { buildPrintDocument, buildPrintHtml, type SourceKind } from "./printDocument";

// Until the first step arrives; afterwards, the native side's own limit plus
// this margin, from the last step.
export const PDF_TIMEOUT_MS = 150_000;
const STEP_MARGIN_MS = 30_000;
const PRINT_FRAME_LIFETIME_MS = 120_000;

export type PdfExportDone = { ok: boolean; error?: string; outputPath?: string };
export type PdfExportStep = { outputPath?: string; step?: string; printed?: number; views?: number; limitSeconds?: number };

/** The status line's text for a step of a running export. */
export function pdfStepText(s: PdfExportStep): string {
  const views = s.views ?? 1;
  if (s.step === "merging") return "Exporting PDF… joining the pages";
  if (s.step === "printing again") return "Exporting PDF… the parts did not match, printing again";
  if (s.step === "printed" && views > 1) return `Exporting PDF… ${s.printed ?? 0} of ${views} parts printed`;
  return "Exporting PDF… printing";
}

/** Opens the system print dialog on the print document, in a frame that runs none of the note's scripts. */
export async function exportToPdf(text: string, path: string | null, title: string, style = "live", kind: SourceKind = "markdown") {
  const html = await buildPrintHtml(text, path, title, style, kind);
  const frame = document.createElement("iframe");
  frame.setAttribute("aria-hidden", "true");
  frame.setAttribute("sandbox", "allow-same-origin allow-modals");
  Object.assign(frame.style, { position: "fixed", right: "0", bottom: "0", width: "0", height: "0", border: "0", visibility: "hidden" });
  const loaded = new Promise<void>((resolve) => frame.addEventListener("load", () => resolve(), { once: true }));
  frame.srcdoc = html;
  document.body.appendChild(frame);
  await loaded;
  const win = frame.contentWindow;
  const doc = frame.contentDocument;
  if (!win || !doc) {
    frame.remove();
    throw new Error("Could not prepare the print document.");
  }
  try {
    await doc.fonts.ready;
  } catch {
    // Printing with the fonts that did load is better than not printing.
  }
  await Promise.all(
    Array.from(doc.images).map((img) =>
      img.complete ? undefined : new Promise<void>((r) => {
        img.addEventListener("load", () => r(), { once: true });
        img.addEventListener("error", () => r(), { once: true });
      }),
    ),
  );
  const remove = () => frame.remove();
  win.addEventListener("afterprint", () => setTimeout(remove, 100), { once: true });
  setTimeout(remove, PRINT_FRAME_LIFETIME_MS);
  win.focus();
  win.print();
}

export async function printNative(text: string, path: string | null, title: string, style = "live", kind: SourceKind = "markdown") {
  const html = await buildPrintHtml(text, path, title, style, kind);
  await cmd.printNative({ html });
}

// Late answers still owed to exports that timed out, by output path.
const owedLate = new Map<string, number>();
let pdfRunning = false;

/**
 * Settles with the answer for `outputPath`, skipping answers still owed to
 * earlier exports of the same file. Gives up `timeoutMs` after the start, or
 * after the export's last step its own limit and a margin later.
 */
export function waitForPdfDone(outputPath: string, timeoutMs = PDF_TIMEOUT_MS, onStep?: (s: PdfExportStep) => void) {
  let settle: (d: PdfExportDone) => void = () => undefined;
  const done = new Promise<PdfExportDone>((r) => (settle = r));
  let finished = false;
  let timer: ReturnType<typeof setTimeout>;
  const giveUp = () => {
    if (finished) return;
    finished = true;
    owedLate.set(outputPath, (owedLate.get(outputPath) ?? 0) + 1);
    settle({ ok: false, error: "PDF export timed out" });
  };
  const wait = (ms: number) => {
    clearTimeout(timer);
    timer = setTimeout(giveUp, ms);
  };
  const stopSteps = listen<PdfExportStep>(HOST_EVENTS.pdfExportProgress, (e) => {
    const s = e.payload ?? {};
    if (finished || s.outputPath !== outputPath || (owedLate.get(outputPath) ?? 0) > 0) return;
    if (typeof s.limitSeconds === "number" && s.limitSeconds > 0) wait(s.limitSeconds * 1000 + STEP_MARGIN_MS);
    onStep?.(s);
  });
  const stop = listen<PdfExportDone>(HOST_EVENTS.pdfExportDone, (e) => {
    const p = e.payload ?? { ok: false };
    const at = p.outputPath ?? "";
    const owed = owedLate.get(at) ?? 0;
    if (owed > 0) {
      if (owed === 1) owedLate.delete(at);
      else owedLate.set(at, owed - 1);
      return;
    }
    if (finished || at !== outputPath) return;
    finished = true;
    settle(p);
  });
  wait(timeoutMs);
  const cancel = () => {
    finished = true;
    clearTimeout(timer);
    void stop.then((f) => f());
    void stopSteps.then((f) => f());
  };
  return {
    ready: Promise.all([stop, stopSteps]).then(() => undefined),
    done: done.finally(cancel),
    cancel,
  };
}

// Where an export's time goes, for the export bench: marks on the page's
// performance timeline, which nothing else reads.
function stage(name: string) {
  globalThis.performance?.mark?.(`pdf-export: ${name}`);
}

/** Asks for a file name and writes the note as a PDF; "unsupported" when this system has no native PDF. */
export async function exportPdfNative(
  text: string,
  path: string | null,
  title: string,
  _style = "live",
  kind: SourceKind = "markdown",
  onStep?: (s: PdfExportStep) => void,
): Promise<"ok" | "cancelled" | "unsupported"> {
  if (pdfRunning) throw new Error("A PDF export is still running. Wait for it to finish.");
  pdfRunning = true;
  try {
    // The document is built while the file name is being chosen. The pictures
    // stay files: the native view reads them itself, rather than the document
    // carrying them through the bridge as text.
    stage("start");
    const building = buildPrintDocument(text, path, title, kind, "refer");
    building.catch(() => undefined); // a cancelled export drops it, whatever became of it
    const outputPath = await saveDialog({
      defaultPath: defaultExportPath(path, `${title || "Document"}.pdf`),
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
    if (!outputPath) return "cancelled";
    const { html, pictures, links } = await building;
    stage("document built");
    const wait = waitForPdfDone(outputPath, PDF_TIMEOUT_MS, onStep);
    await wait.ready;
    try {
      await cmd.exportPdfNative({ html, outputPath, notePath: path ?? undefined, pictures, links });
      stage("views started");
    } catch (e) {
      wait.cancel();
      const message = e instanceof Error ? e.message : String(e);
      if (message.includes("isn't implemented on this OS")) return "unsupported";
      throw new Error(message, { cause: e });
    }
    const result = await wait.done;
    if (!result.ok) throw new Error(result.error || "PDF export failed");
    return "ok";
  } finally {
    pdfRunning = false;
  }
}
