import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../../host";
import type { Transport } from "../../host/transport";
import { dataUriChipsOf } from "./dataUriChips";
import {
  applyReplacements,
  copyImagesForMove,
  dataUriBytes,
  extractEmbeddedImages,
  imageRefs,
  isRelativeImage,
} from "./embeddedImages";
import { markdownSupport } from "../syntax/markdownSupport";
import { imageDataUri, imageFolder, resolveImagePath } from "./imagePaths";
import { imageAt, lineImageDecorations, updateWrappedStarts, wrappedImageDecorations, wrappedImageStarts } from "./imageWidget";
import { extFromMime, fetchImageData, linkDestination, localizeImages } from "./pasteImages";

/** A native side that records its calls and answers the two file commands. */
function fakeNative(answer: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: [string, Record<string, unknown>][] = [];
  const t: Transport = {
    kind: "bridge",
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      return answer(cmd, args);
    },
    fileUrl: (p) => ({ url: `http://127.0.0.1:1/asset${p}`, init: {} }),
    subscribe: async () => () => undefined,
  };
  setTransportForTests(t);
  return calls;
}

afterEach(() =>
  setTransportForTests({
    kind: "none",
    invoke: async () => undefined,
    fileUrl: () => null,
    subscribe: async () => () => undefined,
  }),
);

describe("resolving an image source against its note", () => {
  it.each([
    ["./assets/a.png", "/n/notes/x.md", "/n/notes/assets/a.png"],
    ["assets/my pic.png", "/n/notes/x.md", "/n/notes/assets/my pic.png"],
    ["assets/my%20pic.png", "/n/notes/x.md", "/n/notes/assets/my pic.png"],
    ["../a.png", "/n/notes/x.md", "/n/a.png"],
    ["assets\\b.png", "C:\\n\\x.md", "C:/n/assets/b.png"],
    ["../../a.png", "/n/notes/x.md", null],
    ["a//b.png", "/n/notes/x.md", null],
    ["a/./b.png", "/n/notes/x.md", null],
    ["/a.png", "/n/notes/x.md", null],
    ["C:/a.png", "/n/notes/x.md", null],
    ["", "/n/notes/x.md", null],
    ["a.png", "", null],
    // Percent-encoded and backslash forms are read as the file system would read them.
    ["%2E%2E/%2E%2E/private/id_rsa", "/n/notes/x.md", null],
    ["%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/n/notes/x.md", null],
    ["../%2E%2E/id_rsa", "/n/notes/x.md", null],
    ["assets/%2E%2E/%2E%2E/%2E%2E/id_rsa", "/n/notes/x.md", null],
    ["assets%2F..%2F..%2F..%2Fid_rsa", "/n/notes/x.md", null],
    ["assets%5C..%5C..%5C..%5Cid_rsa", "/n/notes/x.md", null],
    ["%2Fetc%2Fpasswd", "/n/notes/x.md", null],
    ["C%3A%5Cx.png", "/n/notes/x.md", null],
    ["a%2F%2Fb.png", "/n/notes/x.md", null],
    ["a/%2E/b.png", "/n/notes/x.md", null],
    ["a%00.png", "/n/notes/x.md", null],
    ["%2E%2E/a.png", "/n/notes/x.md", "/n/a.png"],
    ["assets%2Fa.png", "/n/notes/x.md", "/n/notes/assets/a.png"],
    ["100%.png", "/n/notes/x.md", "/n/notes/100%.png"],
    ["../a.png", "/x.md", null],
    ["../a.png", "x.md", null],
  ])("%s from %s", (src, note, want) => {
    expect(resolveImagePath(src, note)).toBe(want);
  });

  it.each([
    ["/n/notes/x.md", "/n/notes/assets"],
    ["C:\\n\\x.md", "C:\\n/assets"],
    ["x.md", "/assets"],
  ])("image folder of %s", (note, want) => expect(imageFolder(note)).toBe(want));
});

describe("image links", () => {
  it("finds inline images, angle-bracket destinations without the brackets, and skips reference images", () => {
    const md = "![a](x.png) text ![b](<my pic (1).png> \"t\") ![c][ref]\n\n[ref]: r.png\n";
    expect(imageRefs(md).map((r) => r.url)).toEqual(["x.png", "my pic (1).png"]);
    const second = imageRefs(md)[1];
    expect(md.slice(second.from, second.to)).toBe("my pic (1).png");
  });

  it.each([
    ["assets/a.png", "assets/a.png"],
    ["assets/my pic.png", "<assets/my pic.png>"],
    ["assets/a(1).png", "<assets/a(1).png>"],
    ["assets/[x].png", "<assets/[x].png>"],
  ])("a destination for %s stays one image", (path, want) => {
    const dest = linkDestination(path);
    expect(dest).toBe(want);
    expect(imageRefs(`![](${dest})`).map((r) => r.url)).toEqual([path]);
  });

  it.each([
    ["assets/a.png", true],
    ["../a.png", true],
    ["https://x/a.png", false],
    ["data:image/png;base64,AA", false],
    ["/abs.png", false],
    ["#frag", false],
    ["", false],
  ])("%s is relative: %s", (url, want) => expect(isRelativeImage(url)).toBe(want));

  it.each([
    ["![one](<assets/photo (1).png>)", "one", "assets/photo (1).png"],
    ["![two](assets/photo(2).png \"t\")", "two", "assets/photo(2).png"],
    ["![](x.png)", "", "x.png"],
    ["![second](http://127.0.0.1/my%20pic%20\\(1\\).png)", "second", "http://127.0.0.1/my%20pic%20(1).png"],
    ["![amp](a&amp;b.png)", "amp", "a&b.png"],
  ])("%s is drawn as a picture of %j from %j", (md, alt, source) => {
    const state = EditorState.create({ doc: md, extensions: markdownSupport([]) });
    const tree = ensureSyntaxTree(state, state.doc.length, 5000)!;
    let found: unknown = null;
    tree.iterate({ enter: (n) => (n.name === "Image" ? ((found = imageAt(state, n.node)), false) : undefined) });
    expect(found).toEqual({ from: 0, to: md.length, alt, source });
  });

  it("applies replacements in any order", () => {
    expect(
      applyReplacements("abcdef", [
        { from: 4, to: 5, insert: "E" },
        { from: 0, to: 1, insert: "AA" },
      ]),
    ).toBe("AAbcdEf");
  });
});

describe("pictures after a save", () => {
  const note = "![one](assets/a.png) ![same](assets/a.png) ![up](../b.png) ![web](https://x/c.png) ![far](../../d.png)";

  it("copies relative pictures beside a note saved under another folder and links the copies", async () => {
    const calls = fakeNative((cmd, args) => (cmd === "copy_file_into" ? String(args.src).replace(/^.*\//, "") : null));
    const r = await copyImagesForMove(note, "/n/old/x.md", "/n/new/deep/x.md");
    expect(calls).toEqual([
      ["copy_file_into", { src: "/n/old/assets/a.png", destDir: "/n/new/deep/assets", root: "/n" }],
      ["copy_file_into", { src: "/n/b.png", destDir: "/n/new/deep/assets", root: "/n" }],
    ]);
    expect(r.done).toBe(2);
    expect(applyReplacements(note, r.replacements)).toBe(
      "![one](assets/a.png) ![same](assets/a.png) ![up](assets/b.png) ![web](https://x/c.png) ![far](../../d.png)",
    );
  });

  it("leaves a link that still reaches the same file, and copies a name with blanks into an angle-bracket link", async () => {
    fakeNative(() => "my pic.png");
    const md = "![](../shared.png) ![](<assets/my pic.png>)";
    const r = await copyImagesForMove(md, "/n/a/x.md", "/n/b/x.md");
    expect(applyReplacements(md, r.replacements)).toBe("![](../shared.png) ![](<assets/my pic.png>)");
    expect(r.done).toBe(1);
  });

  it.each([
    ["same folder", "/n/a/x.md", "/n/a/y.md", 0],
    ["folders that differ only in case are two folders", "/n/Notes/x.md", "/n/notes/x.md", 1],
  ])("%s", async (_, from, to, copies) => {
    const calls = fakeNative(() => "a.png");
    await copyImagesForMove("![](assets/a.png)", from, to);
    expect(calls.length).toBe(copies);
  });

  it("copies nothing that an escaped source would reach outside the note's folder", async () => {
    const calls = fakeNative(() => "id_rsa");
    const md = "![k](%2E%2E/%2E%2E/private/id_rsa) ![k](assets/%2E%2E/%2E%2E/%2E%2E/id_rsa) ![k](assets%5C..%5C..%5C..%5Cid_rsa)";
    const r = await copyImagesForMove(md, "/n/a/x.md", "/n/b/x.md");
    expect(calls).toEqual([]);
    expect(r).toEqual({ replacements: [], done: 0, failed: 0 });
  });

  it("a failed copy is counted and its link left alone", async () => {
    fakeNative(() => {
      throw "No such file";
    });
    const r = await copyImagesForMove("![](assets/a.png)", "/n/a/x.md", "/n/b/x.md");
    expect(r).toEqual({ replacements: [], done: 0, failed: 1 });
  });

  it("saves embedded pictures as files named image and links each repeat", async () => {
    const saved: string[] = [];
    const calls = fakeNative((cmd, args) => {
      const name = `image${saved.length ? `-${saved.length}` : ""}.${String(args.ext)}`;
      saved.push(name);
      return name;
    });
    const png = "data:image/png;base64,iVBORw0KGgo=";
    const md = `![a](${png}) ![b](${png}) ![c](data:image/jpeg;base64,/9j/)`;
    const r = await extractEmbeddedImages(md, "/n/x.md");
    expect(calls.map(([cmd, a]) => [cmd, a.destDir, a.stem, a.ext])).toEqual([
      ["save_image_bytes", "/n/assets", "image", "png"],
      ["save_image_bytes", "/n/assets", "image", "jpg"],
    ]);
    expect(applyReplacements(md, r.replacements)).toBe("![a](assets/image.png) ![b](assets/image.png) ![c](assets/image-1.jpg)");
  });
});

describe("image bytes", () => {
  it.each([
    ["data:image/png;base64,AAAA", { ext: "png", bytes: 3 }],
    ["data:image/svg+xml,%3Csvg%2F%3E", { ext: "svg", bytes: 6 }],
    ["data:,abc", null],
    ["data:text/html;base64,PHNjcmlwdD4=", null],
    ["data:image/png;base64", null],
    ["ftp://x/a.png", null],
  ])("%s", async (src, want) => {
    const got = await fetchImageData(src);
    expect(got === null ? null : { ext: got.ext, bytes: got.bytes }).toEqual(want);
  });

  it.each([
    ["image/x-icon", "ico"],
    ["image/svg+xml", "svg"],
    ["image/JPEG", "jpg"],
    ["text/plain", "png"],
  ])("extension of %s", (mime, ext) => expect(extFromMime(mime)).toBe(ext));

  it.each([
    [{ ext: "jpg", base64: "AA" }, "data:image/jpeg;base64,AA"],
    [{ ext: "svg", base64: "AA" }, "data:image/svg+xml;base64,AA"],
    [{ ext: "png", base64: "AA" }, "data:image/png;base64,AA"],
  ])("data URI of %o", (img, want) => expect(imageDataUri(img)).toBe(want));

  it.each([
    ["data:x;base64,AA==", 1],
    ["data:x;base64,AAA=", 2],
    ["data:x;base64,AAAA", 3],
    ["no comma", 0],
  ])("decoded size of %s", (uri, n) => expect(dataUriBytes(uri)).toBe(n));
});

describe("pasted Markdown's pictures saved beside the note", () => {
  it("saves each distinct picture once, in order, and counts what failed", async () => {
    fakeNative((_, a) => `pasted-${String(a.ext)}.${String(a.ext)}`);
    const fetcher = async (src: string) => (src.includes("bad") || !src.startsWith("http") ? null : { base64: "AA", ext: src.endsWith(".gif") ? "gif" : "png", bytes: 1 });
    const md = '![a](https://x/1.png "t") ![b](https://x/1.png) ![c](https://x/bad.png) ![d](assets/k.png) ![e](local.png) ![f](<https://x/2.gif>)';
    const r = await localizeImages(md, "/n/assets", fetcher);
    expect(r).toEqual({
      markdown:
        '![a](assets/pasted-png.png "t") ![b](assets/pasted-png.png) ![c](https://x/bad.png) ![d](assets/k.png) ![e](local.png) ![f](assets/pasted-gif.gif)',
      saved: 2,
      failed: 1,
    });
  });
});

describe("an escaped destination is read as the address it stands for", () => {
  it("fetches the unescaped address and links the saved copy", async () => {
    fakeNative(() => "pasted.png");
    const asked: string[] = [];
    const fetcher = async (src: string) => (asked.push(src), { base64: "AA", ext: "png", bytes: 1 });
    const md = "![second](http://127.0.0.1/my%20pic%20\\(1\\).png) and ![third](<http://127.0.0.1/b c.png>)";
    const r = await localizeImages(md, "/n/assets", fetcher);
    expect(asked).toEqual(["http://127.0.0.1/my%20pic%20(1).png", "http://127.0.0.1/b c.png"]);
    expect(r.markdown).toBe("![second](assets/pasted.png) and ![third](assets/pasted.png)");
  });

  it.each([
    ["![a](x\\_y.png)", "x_y.png"],
    ["![a](<p \\<q\\>.png>)", "p <q>.png"],
    ["![a](&#65;.png)", "A.png"],
  ])("%s reads as %s", (md, url) => expect(imageRefs(md).map((r) => r.url)).toEqual([url]));
});

describe("data-URI chips", () => {
  const payload = (n: number) => "A".repeat(n);
  const pad = (s: string) => s + " ".repeat(Math.max(0, 200 - s.length));
  it.each([
    ["a long PNG on a long line", `![](data:image/png;base64,${payload(300)})`, ["PNG · 225 B"]],
    ["SVG drops +xml", pad(`data:image/svg+xml;base64,${payload(200)}`), ["SVG · 150 B"]],
    ["not an image", pad(`data:application/pdf;base64,${payload(200)}`), ["data · 150 B"]],
    ["a URI of 199 characters stays", pad(`data:image/png;base64,${payload(199 - 22)}`), []],
    ["a URI of 200 characters folds", `data:image/png;base64,${payload(200 - 22)}`, ["PNG · 133 B"]],
    ["a short line is skipped", `data:image/png;base64,${payload(150)}`, []],
  ])("%s", (_, line, labels) => {
    expect(dataUriChipsOf(line).map((c) => c.label)).toEqual(labels);
  });
});

describe("image decorations", () => {
  const state = (doc: string, caret: number) => {
    const s = EditorState.create({ doc, selection: { anchor: caret }, extensions: [markdownSupport([])] });
    ensureSyntaxTree(s, s.doc.length, 5000);
    return s.update({}).state;
  };
  const spans = (set: import("@codemirror/view").DecorationSet) => {
    const out: [number, number][] = [];
    set.between(0, 1e9, (from, to) => void out.push([from, to]));
    return out;
  };
  it.each([
    // name, note, caret, pictures drawn per line, pictures drawn by the field
    ["one line", "a\n\n![x](p.png)\n", 0, [[3, 14]], []],
    ["alt text over two lines", "a\n\n![Build\nStatus](b.svg)\n", 0, [], [[3, 25]]],
    ["a linked badge over two lines", "[![a\nb](b.svg)](u)\n", 19, [], [[1, 14]]],
    ["caret on the wrapped picture's second line shows its markup", "a\n\n![Build\nStatus](b.svg)\n", 12, [], []],
  ])("%s", (_n, doc, caret, perLine, wrapped) => {
    const s = state(doc, caret);
    const line = spans(lineImageDecorations(s, [{ from: 0, to: s.doc.length }], null));
    expect(line).toEqual(perLine);
    // What a view plugin draws never covers a line break.
    for (const [from, to] of line) expect(s.sliceDoc(from, to)).not.toContain("\n");
    expect(spans(wrappedImageDecorations(s, null))).toEqual(wrapped);
  });

  it("keeps the wrapped pictures' candidates up to date through edits, as a fresh reading of the note finds them", () => {
    // Typing must not read the whole note; the kept list has to stay what a full scan would give.
    let s = EditorState.create({ doc: "intro\n\n![Build\nStatus](b.svg)\n\ntext ![one](a.png) and more\n" });
    let starts = wrappedImageStarts(s.doc);
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 48271) % 2147483647) % n);
    const pieces = ["![", "]", "\n", "x", "](p.png)", "![Wrapped\nalt](w.png)", ""];
    for (let i = 0; i < 400; i++) {
      const from = rand(s.doc.length + 1);
      const to = Math.min(s.doc.length, from + rand(4));
      const tr = s.update({ changes: { from, to, insert: pieces[rand(pieces.length)] } });
      starts = updateWrappedStarts(starts, tr);
      s = tr.state;
      expect(starts).toEqual(wrappedImageStarts(s.doc));
    }
  });
});
