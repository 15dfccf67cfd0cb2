import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../host";
import { cellImageUrl } from "../editor";
import { copyKbEntryImages } from "./entries";

function fakeNative() {
  const calls: [string, Record<string, unknown>][] = [];
  setTransportForTests({
    kind: "bridge",
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      if (cmd === "copy_file_into" || cmd === "save_image_bytes") return "copied.png";
      if (cmd === "ext_vault_read_bytes") return "AAAA";
      return null;
    },
    fileUrl: (p) => ({ url: `http://127.0.0.1:1/asset${p}`, init: {} }),
    subscribe: async () => () => undefined,
  });
  return calls;
}

afterEach(() =>
  setTransportForTests({ kind: "none", invoke: async () => undefined, fileUrl: () => null, subscribe: async () => () => undefined }),
);

const ESCAPES = [
  "assets/../../private/id_rsa",
  "assets/%2E%2E/%2E%2E/private/id_rsa",
  "assets%2F..%2F..%2Fprivate%2Fid_rsa",
  "assets/..%5C..%5Cprivate%5Cid_rsa",
];

describe("pictures that would leave the note's folder", () => {
  it.each([
    ["/n/notes/x.md", "copy_file_into", { src: "/n/notes/assets/a.png", destDir: "/kb/assets", root: "/n" }],
    ["zudoze-vault://bm/notes/x.md", "ext_vault_read_bytes", { bookmarkId: "bm", relPath: "notes/assets/a.png" }],
    ["zudoze-vault://bm/x.md", "ext_vault_read_bytes", { bookmarkId: "bm", relPath: "assets/a.png" }],
  ])("a Knowledge Base entry from %s copies only the picture inside its folder", async (note, command, args) => {
    const calls = fakeNative();
    const body = ["![a](assets/a.png)", ...ESCAPES.map((e) => `![k](${e})`)].join("\n");
    const out = await copyKbEntryImages(body, note, "/kb");
    expect(calls.filter(([c]) => c !== "save_image_bytes")).toEqual([[command, args]]);
    expect(out.split("\n")).toEqual(["![a](assets/copied.png)", ...ESCAPES.map((e) => `![k](${e})`)]);
  });

  it.each([
    ["assets/a.png", "http://127.0.0.1:1/asset/n/notes/assets/a.png"],
    ["./assets/a%20b.png", "http://127.0.0.1:1/asset/n/notes/assets/a b.png"],
    ["../up.png", "http://127.0.0.1:1/asset/n/up.png"],
    ["/home/me/.ssh/id_rsa", null],
    ["../../private/id_rsa", null],
    ["%2E%2E/%2E%2E/private/id_rsa", null],
    ["assets/../../../id_rsa", null],
    ["C:\\Users\\me\\id_rsa", null],
    ["https://example.org/a.png", "https://example.org/a.png"],
  ])("a table cell's picture %s", (src, want) => {
    fakeNative();
    expect(cellImageUrl(src, "/n/notes/x.md")).toBe(want);
  });
});
