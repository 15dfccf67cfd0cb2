import { describe, expect, it } from "vitest";
import { noteFoldersFor, relinkPicture } from "./renamedPicture";

describe("a renamed picture's links", () => {
  const note = "/v/notes/a.md";
  const old = "/v/notes/assets/photo.png";
  it.each<[string, string, string, string, number]>([
    ["a plain link follows", "![p](assets/photo.png)", "/v/notes/assets/shot.png", "![p](assets/shot.png)", 1],
    ["a dotted path keeps its dot", "![p](./assets/photo.png 't')", "/v/notes/assets/shot.png", "![p](./assets/shot.png 't')", 1],
    ["a name with blanks goes in angle brackets", "![p](assets/photo.png)", "/v/notes/assets/my shot (1).png", "![p](<assets/my shot (1).png>)", 1],
    ["an escaped old name is found", "![p](assets/photo\\.png) ![q](<assets/photo.png>)", "/v/notes/assets/b.png", "![p](assets/b.png) ![q](assets/b.png)", 2],
    ["a percent-escaped old name is found", "![p](assets/ph%6Fto.png)", "/v/notes/assets/b.png", "![p](assets/b.png)", 1],
    ["another picture stays", "![p](assets/photo2.png) ![w](https://x/assets/photo.png)", "/v/notes/assets/b.png", "![p](assets/photo2.png) ![w](https://x/assets/photo.png)", 0],
  ])("%s", (_n, md, renamed, want, count) => {
    expect(relinkPicture(md, note, old, renamed)).toEqual({ text: want, count });
  });

  it("the notes looked at are the picture's folder and the one above assets", () => {
    expect(noteFoldersFor("/v/notes/assets/photo.png")).toEqual(["/v/notes/assets", "/v/notes"]);
    expect(noteFoldersFor("/v/notes/photo.png")).toEqual(["/v/notes"]);
  });
});
