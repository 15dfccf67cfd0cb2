// Markdown with its pictures inside: every relative picture of the note becomes
// a data URI, so the file shows its images with nothing beside it.
import { defaultExportPath } from "../common/exportPaths";
import { escapeAltText, pictureRoot, resolveImagePath } from "../editor";
import { cmd, fetchLocalFile, saveDialog } from "../host";
import { bytesToBase64, formatBytes } from "../common/bytes";
import { noteParser } from "./markdownDialect";
import { PICTURE_MIME, sniffPicture } from "../common/pictureBytes";

type Node = { type: string; url?: string; alt?: string | null; title?: string | null; position?: { start: { offset?: number }; end: { offset?: number } }; children?: Node[] };

function collect(node: Node, out: Node[]) {
  if ((node.type === "image" || node.type === "definition") && node.url) out.push(node);
  node.children?.forEach((c) => collect(c, out));
}

/** The file beside the note that a picture reference points to, or null for self-contained or remote pictures. */
export function localImagePath(url: string, notePath: string | null): string | null {
  if (/^(data:|https?:|blob:)/i.test(url) || !notePath) return null;
  return resolveImagePath(url, notePath);
}

const quoteTitle = (t: string | null | undefined) => (t ? ` "${t.replace(/"/g, '\\"')}"` : "");

export type EmbedResult = { text: string; embedded: number; failed: number };

/**
 * The note's text with its local pictures as data URIs. `read` gets each
 * picture's path and the folder it must really lie in (the host refuses a
 * link that leads out of it); bytes that are not a picture are left out, so a
 * file named like one never travels inside the export.
 */
export async function embedImages(
  text: string,
  notePath: string | null,
  read: (path: string, root: string) => Promise<Uint8Array> = fetchLocalFile,
): Promise<EmbedResult> {
  const tree = noteParser().parse(text) as Node;
  const refs: Node[] = [];
  collect(tree, refs);
  const cache = new Map<string, Promise<string | null>>();
  const dataUri = (path: string) => {
    let p = cache.get(path);
    if (!p) {
      p = read(path, notePath ? pictureRoot(notePath) : "").then(
        (bytes) => {
          const kind = sniffPicture(bytes);
          return kind ? `data:${PICTURE_MIME[kind]};base64,${bytesToBase64(bytes)}` : null;
        },
        () => null,
      );
      cache.set(path, p);
    }
    return p;
  };
  const edits: { from: number; to: number; text: string }[] = [];
  let embedded = 0;
  let failed = 0;
  await Promise.all(
    refs.map(async (n) => {
      const from = n.position?.start.offset;
      const to = n.position?.end.offset;
      const path = localImagePath(n.url!, notePath);
      if (path === null || from === undefined || to === undefined) return;
      const uri = await dataUri(path);
      if (!uri) {
        failed++;
        return;
      }
      embedded++;
      const source = text.slice(from, to);
      const label = /^\[[^\]]*\]/.exec(source)?.[0] ?? "";
      edits.push({
        from,
        to,
        text: n.type === "image" ? `![${escapeAltText(n.alt ?? "")}](${uri}${quoteTitle(n.title)})` : `${label}: ${uri}${quoteTitle(n.title)}`,
      });
    }),
  );
  edits.sort((a, b) => b.from - a.from);
  let out = text;
  for (const e of edits) out = out.slice(0, e.from) + e.text + out.slice(e.to);
  return { text: out, embedded, failed };
}

export type MarkdownExportResult =
  | { status: "ok"; embedded: number; failed: number; size: string }
  | { status: "cancelled" }
  | { status: "same-file" };

const samePath = (a: string, b: string) => a.replace(/\\/g, "/").toLowerCase() === b.replace(/\\/g, "/").toLowerCase();

export async function exportMarkdownEmbedded(text: string, path: string | null, baseName: string): Promise<MarkdownExportResult> {
  const target = await saveDialog({
    defaultPath: defaultExportPath(path, `${baseName || "Document"} (images embedded).md`),
    filters: [{ name: "Markdown", extensions: ["md"] }],
  });
  if (!target) return { status: "cancelled" };
  if (path && samePath(path, target)) return { status: "same-file" };
  const result = await embedImages(text, path);
  await cmd.writeTextFile({ path: target, content: result.text });
  return { status: "ok", embedded: result.embedded, failed: result.failed, size: formatBytes(new TextEncoder().encode(result.text).length) };
}
