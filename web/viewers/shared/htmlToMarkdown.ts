// HTML to Markdown for the viewers. The editor's paste will own the shared
// converter; until it lands this is the one the viewers use, with the same
// choices (ATX headings, fenced code, "-" bullets, "_" emphasis, "---" rules,
// GitHub tables, strikethrough and task items).
import TurndownService from "turndown";
import { gfm } from "@joplin/turndown-plugin-gfm";

let service: TurndownService | null = null;

function converter(): TurndownService {
  if (service) return service;
  const s = new TurndownService({
    headingStyle: "atx",
    codeBlockStyle: "fenced",
    bulletListMarker: "-",
    emDelimiter: "_",
    hr: "---",
  });
  s.use(gfm);
  // Code blocks keep their language and their text exactly, blank lines included.
  s.addRule("fencedWithLanguage", {
    filter: (node) => node.nodeName === "PRE" && node.firstChild?.nodeName === "CODE",
    replacement: (_content, node) => {
      const code = (node as HTMLElement).firstChild as HTMLElement;
      const lang = /(?:^|\s)(?:language|lang)-(\S+)/.exec(code.getAttribute("class") ?? "")?.[1] ?? "";
      const text = (code.textContent ?? "").replace(/\n$/, "");
      const longest = Math.max(2, ...(text.match(/`+/g) ?? []).map((r) => r.length));
      const fence = "`".repeat(longest + 1);
      return `\n\n${fence}${lang}\n${text}\n${fence}\n\n`;
    },
  });
  service = s;
  return s;
}

export function htmlToMarkdown(html: string): string {
  return converter().turndown(html).trim();
}
