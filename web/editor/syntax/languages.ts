// Syntax languages of text files and the open dialog's filters, built on
// CodeMirror's language list plus two entries of our own.
import { LanguageDescription, type LanguageSupport } from "@codemirror/language";
import { languages as languageData } from "@codemirror/language-data";
import type { Extension } from "@codemirror/state";
import type { DialogFilter } from "../../host";
import { baseName } from "../../common/fileTypes";

export const PLAIN_TEXT = "Plain Text";

type SupportLoader = () => Promise<LanguageSupport>;

let dbmlLoader: SupportLoader | null = null;

/**
 * The DBML grammar lives in a chunk of its own; its module registers the
 * loader here so this list does not pull it in.
 */
export function registerDbmlSupport(loader: SupportLoader): void {
  dbmlLoader = loader;
}

export const EDITOR_LANGUAGES: readonly LanguageDescription[] = [
  ...languageData,
  LanguageDescription.of({
    name: "Astro",
    extensions: ["astro"],
    load: () => import("@codemirror/lang-html").then((m) => m.html({ selfClosingTags: true })),
  }),
  LanguageDescription.of({
    name: "DBML",
    extensions: ["dbml"],
    load: () => (dbmlLoader ? dbmlLoader() : import("./dbml").then((m) => m.dbml())),
  }),
];

export const SYNTAX_LANGUAGE_NAMES: readonly string[] = [
  PLAIN_TEXT,
  ...[...new Set(EDITOR_LANGUAGES.map((l) => l.name))].sort((a, b) => a.localeCompare(b)),
];

export const OPEN_FILE_FILTERS: readonly DialogFilter[] = [
  { name: "All files", extensions: ["*"] },
  { name: "Markdown", extensions: ["md", "markdown", "mdown", "mkd"] },
  { name: "Plain text", extensions: ["txt", "text", "log"] },
  { name: "Email (.eml, .msg)", extensions: ["eml", "msg"] },
  ...EDITOR_LANGUAGES.filter((l) => l.extensions.length > 0)
    .map((l) => ({ name: l.name, extensions: l.extensions.map((e) => e.replace(/^\./, "")) }))
    .sort((a, b) => a.name.localeCompare(b.name)),
];

/** The language a text file gets by its name; extensions compare case-sensitively. */
export function syntaxLanguageForPath(path: string | null | undefined): string {
  if (!path) return PLAIN_TEXT;
  const match = LanguageDescription.matchFilename(EDITOR_LANGUAGES, baseName(path));
  return match ? match.name : PLAIN_TEXT;
}

/** The editor support of a language, loaded once; [] when none or on failure. */
export async function loadSyntaxLanguage(name: string | null | undefined): Promise<Extension> {
  if (!name || name === PLAIN_TEXT) return [];
  const desc = EDITOR_LANGUAGES.find((l) => l.name === name);
  if (!desc) return [];
  try {
    return await desc.load();
  } catch {
    return [];
  }
}
