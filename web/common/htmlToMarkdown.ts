// Web HTML turned into Markdown for paste, capture and mail conversion: turndown
// with the GFM plugin, plus three rules of ours for code blocks, headings and
// table cells, which take precedence over the library's for those elements.
import TurndownService from "turndown";
import { gfm } from "@joplin/turndown-plugin-gfm";

let service: TurndownService | null = null;

const LANGUAGE_CLASS = /(?:^|\s)(?:language|lang|highlight-source)-([\w-]+)/;

function codeLanguage(pre: HTMLElement): string {
  const code = pre.querySelector("code");
  const classes = `${pre.getAttribute("class") ?? ""} ${code?.getAttribute("class") ?? ""}`;
  return LANGUAGE_CLASS.exec(classes)?.[1] ?? "";
}

function longestBacktickRun(text: string): number {
  let longest = 0;
  for (const m of text.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  return longest;
}

const unescapeLeadingNumber = (s: string) => s.replace(/^(\d+)\\\./, "$1.");

function build(): TurndownService {
  const s = new TurndownService({
    headingStyle: "atx",
    codeBlockStyle: "fenced",
    bulletListMarker: "-",
    emDelimiter: "_",
    hr: "---",
  });
  s.use(gfm);
  // Rules added later win over the plugin's for the same elements.
  s.addRule("preCodeBlock", {
    filter: (node) => node.nodeName === "PRE",
    replacement: (_content, node) => {
      const pre = node as HTMLElement;
      const code = (pre.textContent ?? "").replace(/\n+$/, "");
      const fence = "`".repeat(Math.max(3, longestBacktickRun(code) + 1));
      return `\n\n${fence}${codeLanguage(pre)}\n${code}\n${fence}\n\n`;
    },
  });
  s.addRule("headingWithoutListEscape", {
    filter: ["h1", "h2", "h3", "h4", "h5", "h6"],
    replacement: (content, node) => {
      const text = unescapeLeadingNumber(content.trim());
      if (!text) return "";
      return `\n\n${"#".repeat(Number(node.nodeName.charAt(1)))} ${text}\n\n`;
    },
  });
  s.addRule("tableCellOneLine", {
    filter: ["th", "td"],
    replacement: (content, node) => {
      let text = content.replace(/\|/g, "\\|").trim().replace(/[ \t]*(?:\r?\n)+[ \t]*/g, "<br>");
      text = unescapeLeadingNumber(text).replace(/^\\([-+#>])/, "$1");
      const first = node.parentNode?.firstChild === node;
      return first ? `| ${text} |` : ` ${text} |`;
    },
  });
  return s;
}

/**
 * The HTML with its non-breaking spaces made plain outside preformatted text.
 * WebKitGTK hands a paste its own rewrite of the markup, in which every space
 * next to a link or an emphasis is "&nbsp;"; the reader sees spaces, and the
 * note must hold spaces too or searching for the words no longer finds them.
 */
function withPlainSpaces(html: string): string | HTMLElement {
  if (!html.includes("\u00a0") && !/&nbsp;|&#160;|&#x0*a0;/i.test(html)) return html;
  const body = new DOMParser().parseFromString(html, "text/html").body;
  const walker = body.ownerDocument.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement?.closest("pre")) continue;
    const text = node.nodeValue ?? "";
    if (text.includes("\u00a0")) node.nodeValue = text.replace(/\u00a0/g, " ");
  }
  return body;
}

/** Markdown for an HTML text, trimmed. */
export function htmlToMarkdown(html: string): string {
  service ??= build();
  const out = service.turndown(withPlainSpaces(html));
  // Words joined by underscores come through unescaped.
  return out.replace(/(?<=[\p{L}\p{N}])\\_(?=[\p{L}\p{N}])/gu, "_").trim();
}
