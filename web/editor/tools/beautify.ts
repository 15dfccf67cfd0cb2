// Beautify for JSON and XML text documents. JSON is re-indented token by token
// rather than parsed and written again, so numbers keep their digits (1.50,
// integers past 2^53), strings keep their escapes and repeated keys stay: the
// user's data never changes, only the white space between tokens.

export type BeautifyKind = "json" | "xml";

export const BEAUTIFY_LABELS: Readonly<Record<BeautifyKind, string>> = Object.freeze({ json: "JSON", xml: "XML" });

const EXTENSION_KINDS: Readonly<Record<string, BeautifyKind>> = Object.freeze({
  json: "json",
  json5: "json",
  jsonc: "json",
  xml: "xml",
  svg: "xml",
  xsd: "xml",
  xsl: "xml",
  xslt: "xml",
  rss: "xml",
  atom: "xml",
  plist: "xml",
  xaml: "xml",
  csproj: "xml",
  wsdl: "xml",
});

function extensionOf(pathOrName: string): string | null {
  const name = pathOrName.split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  return name.slice(dot + 1).toLowerCase();
}

/** The chosen syntax language decides first, then the file's extension. */
export function beautifyKindFor(pathOrName: string | null | undefined, language: string | null | undefined): BeautifyKind | null {
  const lang = language?.toLowerCase();
  if (lang === "json" || lang === "json5") return "json";
  if (lang === "xml") return "xml";
  const ext = pathOrName ? extensionOf(pathOrName) : null;
  return (ext && EXTENSION_KINDS[ext]) || null;
}

const INDENT = "  ";

/**
 * Two-space indentation of valid JSON, in the layout of the usual
 * stringify-with-indent (empty containers stay "{}" and "[]"), with every
 * scalar copied as written.
 */
export function formatJson(text: string): string {
  JSON.parse(text); // refuses anything that is not JSON, with the parser's own message
  let out = "";
  let depth = 0;
  const newline = () => "\n" + INDENT.repeat(depth);
  let i = 0;
  const n = text.length;
  const nextSignificant = (from: number) => {
    let j = from;
    while (j < n && /\s/.test(text[j])) j++;
    return text[j];
  };
  while (i < n) {
    const c = text[i];
    if (c === '"') {
      let j = i + 1;
      while (j < n && text[j] !== '"') j += text[j] === "\\" ? 2 : 1;
      out += text.slice(i, j + 1);
      i = j + 1;
    } else if (c === "{" || c === "[") {
      const close = c === "{" ? "}" : "]";
      if (nextSignificant(i + 1) === close) {
        out += c + close;
        i = text.indexOf(close, i + 1) + 1;
      } else {
        depth++;
        out += c + newline();
        i++;
      }
    } else if (c === "}" || c === "]") {
      depth--;
      out += newline() + c;
      i++;
    } else if (c === ",") {
      out += "," + newline();
      i++;
    } else if (c === ":") {
      out += ": ";
      i++;
    } else if (c === " " || c === "\t" || c === "\n" || c === "\r") {
      i++;
    } else {
      let j = i;
      while (j < n && !/[\s,:{}[\]"]/.test(text[j])) j++;
      out += text.slice(i, j);
      i = j;
    }
  }
  return out + "\n";
}

export async function beautifyText(text: string, kind: BeautifyKind): Promise<string> {
  if (kind === "json") return formatJson(text);
  const { default: formatXml } = await import("xml-formatter");
  const formatted = formatXml(text, { indentation: INDENT, collapseContent: true, lineSeparator: "\n" });
  // The formatter quietly completes unclosed elements and rewrites what it
  // cannot read; beyond white space and attribute quotes nothing may differ,
  // or the user's text would change unseen.
  if (comparable(formatted) !== comparable(text)) {
    throw new Error("it would change the text, not only its layout (is every element closed?)");
  }
  return formatted;
}

function comparable(text: string): string {
  return text.replace(/\s+/g, "").replace(/'/g, '"');
}
