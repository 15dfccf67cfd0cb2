import { describe, expect, it } from "vitest";
import { beautifyDocument, copyQrCode, insertGeneratedToken, insertQrCode } from "./toolActions";

describe("Beautify action", () => {
  const run = async (name: string, language: string | null, text: string) => {
    let written: string | null = null;
    const status = await beautifyDocument({ name, language, text, replaceDocument: (t) => (written = t) });
    return [status, written];
  };
  it.each<[string, string | null, string, string, string | null]>([
    ["a.json", null, '{"a":1.50}', "Formatted as JSON", '{\n  "a": 1.50\n}\n'],
    ["a.jsonc", null, '{"a":1 // c\n}', "JSON format failed: ", null],
    ["a.txt", null, "x", "Beautify currently supports JSON and XML files.", null],
    ["data.xml", "JSON", '{"a":[]}', "Formatted as JSON", '{\n  "a": []\n}\n'],
    ["a.xml", null, "<a><b>t</b></a>", "Formatted as XML", "<a>\n  <b>t</b>\n</a>"],
    ["a.xml", null, "<a><b></a>", "XML format failed: ", null],
  ])("%s (%s)", async (name, lang, text, status, written) => {
    const [s, w] = await run(name, lang, text);
    expect(s).toContain(status);
    expect(w).toBe(written);
  });
});

describe("token insertion", () => {
  it.each<[boolean, boolean, string]>([
    [true, true, "Generated, inserted and copied"],
    [true, false, "Generated and inserted (could not copy it)"],
    [false, true, "Generated and copied to the clipboard"],
    [false, false, "Could not copy"],
  ])("inserted %s, copied %s", async (inserted, copied, status) => {
    const copy = async () => {
      if (!copied) throw new Error("no clipboard");
    };
    expect(await insertGeneratedToken("t", { insert: () => inserted, copy })).toBe(status);
  });
});

describe("QR insertion", () => {
  it("a saved note gets the picture in assets, an unsaved one a data URI, and brackets never break the link", async () => {
    const inserted: string[] = [];
    const saved: string[] = [];
    const content = { kind: "text" as const, text: "see [x]](y)" };
    const base = { insertText: (t: string) => inserted.push(t) };
    const saveImage = async (folder: string, _img: unknown, stem: string) => {
      saved.push(`${folder}|${stem}`);
      return stem + ".png";
    };
    expect(await insertQrCode(content, { ...base, imageFolder: "/n/assets", saveImage })).toBe("Inserted QR code into ./assets");
    expect(await insertQrCode(content, { ...base, imageFolder: null, saveImage })).toBe(
      "QR code added. It moves to ./assets when you save",
    );
    expect(saved).toEqual(["/n/assets|qr-see-x-y"]);
    expect(inserted[0]).toBe("![QR: see \\[x\\]\\](y)](assets/qr-see-x-y.png)");
    expect(inserted[1]).toMatch(/^!\[QR: see \\\[x\\\]\\\]\(y\)\]\(data:image\/png;base64,[A-Za-z0-9+/=]+\)$/);
  });

  it("failures keep their PromptPay message or say what to do", async () => {
    const bad = { kind: "promptpay" as const, target: "12" };
    await expect(copyQrCode(bad, async () => undefined)).rejects.toThrow("Not a PromptPay id");
    await expect(copyQrCode({ kind: "text", text: "x" }, async () => Promise.reject(new Error("denied")))).rejects.toThrow(
      "Could not copy the image. Insert it into the note instead",
    );
  });
});
