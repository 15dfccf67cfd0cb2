import { describe, expect, it } from "vitest";
import { editorKindForPath, fileExtension, isEmailPath, isHtmlPath, isNoteTextPath } from "../../common/fileTypes";
import { OPEN_FILE_FILTERS, SYNTAX_LANGUAGE_NAMES, loadSyntaxLanguage, syntaxLanguageForPath } from "./languages";

describe("file kinds", () => {
  it.each([
    ["/n/a.md", true],
    ["/n/a.MARKDOWN", true],
    ["/n/a.txt", true],
    ["/n/photo.png", false],
    ["/n/mail.eml", false],
    ["/n/page.html", false],
    ["/n/noext", false],
  ])("%s is a note a Knowledge Base entry can be made from: %s", (path, want) => expect(isNoteTextPath(path)).toBe(want));

  it.each([
    ["/n/a.md", "md", "markdown", false, false],
    ["/n/README.MD", "md", "markdown", false, false],
    ["C:\\notes\\x.Markdown", "markdown", "markdown", false, false],
    ["/n/a.mkd", "mkd", "markdown", false, false],
    ["/n/.hidden", "", "text", false, false],
    ["/n/Makefile", "", "text", false, false],
    ["/n.d/file", "", "text", false, false],
    ["/n/page.HTM", "htm", "text", true, false],
    ["/n/page.html", "html", "text", true, false],
    ["/n/mail.eml", "eml", "text", false, true],
    ["/n/mail.MSG", "msg", "text", false, true],
    ["/n/archive.tar.gz", "gz", "text", false, false],
    ["", "", "markdown", false, false],
  ])("%j: extension %j, kind %j, html %j, email %j", (path, ext, kind, html, email) => {
    expect(fileExtension(path)).toBe(ext);
    expect(editorKindForPath(path)).toBe(kind);
    expect(isHtmlPath(path)).toBe(html);
    expect(isEmailPath(path)).toBe(email);
  });

  it("treats a missing path as a new note", () => {
    expect(editorKindForPath(null)).toBe("markdown");
    expect(isHtmlPath(null)).toBe(false);
    expect(isEmailPath(undefined)).toBe(false);
  });
});

describe("syntax languages", () => {
  it.each([
    ["/n/schema.dbml", "DBML"],
    ["/n/page.astro", "Astro"],
    ["/n/x.unknownext", "Plain Text"],
    ["/n/script.py", "Python"],
    ["/n/SCRIPT.PY", "Plain Text"],
    ["/n/Dockerfile", "Dockerfile"],
    ["C:\\w\\app.ts", "TypeScript"],
    [null, "Plain Text"],
  ])("%j gets %j", (path, lang) => {
    expect(syntaxLanguageForPath(path)).toBe(lang);
  });

  it("lists Plain Text first, then distinct sorted names, DBML and Astro included", () => {
    expect(SYNTAX_LANGUAGE_NAMES[0]).toBe("Plain Text");
    const rest = SYNTAX_LANGUAGE_NAMES.slice(1);
    expect([...rest].sort((a, b) => a.localeCompare(b))).toEqual(rest);
    expect(new Set(rest).size).toBe(rest.length);
    expect(rest).toContain("DBML");
    expect(rest).toContain("Astro");
  });

  it("starts the open filters with the fixed four and has no dotted extensions", () => {
    expect(OPEN_FILE_FILTERS.slice(0, 4).map((f) => f.name)).toEqual([
      "All files",
      "Markdown",
      "Plain text",
      "Email (.eml, .msg)",
    ]);
    expect(OPEN_FILE_FILTERS.flatMap((f) => f.extensions).some((e) => e.startsWith("."))).toBe(false);
  });

  it("loads nothing for Plain Text or an unknown name, and a language once", async () => {
    expect(await loadSyntaxLanguage("Plain Text")).toEqual([]);
    expect(await loadSyntaxLanguage("Nope")).toEqual([]);
    expect(await loadSyntaxLanguage("DBML")).not.toEqual([]); // the grammar chunk loads on first use
    const a = await loadSyntaxLanguage("JSON");
    expect(a).not.toEqual([]);
    expect(await loadSyntaxLanguage("JSON")).toBe(a);
  });
});
