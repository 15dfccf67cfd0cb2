// "Export as": PDF, Word or Markdown with its pictures inside, handed to the
// system's share sheet.
import type { ShareFormat } from "../export";
import { Sheet } from "./Sheet";

export function ExportSheet(p: { isText: boolean; isMarkdown: boolean; onPick(format: ShareFormat): void; onClose(): void }) {
  return (
    <Sheet title="Export as" onClose={p.onClose}>
      <div className="mobile-sheet-buttons mobile-sheet-stack">
        <button type="button" onClick={() => p.onPick("pdf")}>
          PDF
        </button>
        <button type="button" disabled={p.isText} onClick={() => p.onPick("docx")}>
          Word
        </button>
        <button type="button" disabled={!p.isMarkdown} onClick={() => p.onPick("md-embedded")}>
          Markdown + images
        </button>
      </div>
      <p className="mobile-sheet-note">Choose where it goes on the next screen, including Save to Files.</p>
    </Sheet>
  );
}
