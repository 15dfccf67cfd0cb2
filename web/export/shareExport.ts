// Export for the mobile layout: the file is built here, written by the native
// side into a place of its own and handed to the system's share sheet, where
// the user chooses where it goes.
import { bytesToBase64 } from "../common/bytes";
import { loadCaptureSettings } from "../common/settings";
import { cmd } from "../host";
import { buildDocxBase64 } from "./docx";
import { embedImages } from "./markdownEmbedded";
import { buildPrintHtml, type SourceKind } from "./printDocument";

export type ShareFormat = "pdf" | "docx" | "md-embedded";

export async function shareExport(format: ShareFormat, text: string, path: string | null, baseName: string, kind: SourceKind): Promise<void> {
  const name = baseName || "Document";
  let file: string;
  if (format === "pdf") {
    const html = await buildPrintHtml(text, path, name, "live", kind);
    file = await cmd.mobileExportRenderPdf({ html, fileName: `${name}.pdf` });
  } else if (format === "docx") {
    const base64 = await buildDocxBase64(text, path, loadCaptureSettings().docxStyle);
    file = await cmd.mobileExportWriteFile({ base64, fileName: `${name}.docx` });
  } else {
    const embedded = await embedImages(text, path);
    const base64 = bytesToBase64(new TextEncoder().encode(embedded.text));
    file = await cmd.mobileExportWriteFile({ base64, fileName: `${name} (images embedded).md` });
  }
  await cmd.mobileExportShare({ path: file });
}
