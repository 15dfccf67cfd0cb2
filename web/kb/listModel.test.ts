import { describe, expect, it } from "vitest";
import type { KbListEntry } from "./entries";
import { addTag, allTags, backupNameLabel, conflictCopyNote, draftCount, draftLabel, dragWidth, normaliseTag, shownEntries, typeLabel } from "./listModel";

const e = (path: string, type: string, status: string, createdMs: number, updatedMs: number, tags: string[] = []): KbListEntry => ({
  path,
  filename: path,
  title: path,
  tags,
  type,
  status,
  createdMs,
  updatedMs,
});
// kb_list's own order: update time, newest first.
const listed = [e("a", "work", "inbox", 1, 40), e("b", "personal", "curated", 3, 30), e("c", "work", "curated", 2, 20), e("d", "idea", "inbox", 3, 10)];
const paths = (x: KbListEntry[]) => x.map((y) => y.path);

describe("the list", () => {
  it.each([
    ["creation order, equal times keep the listed order", { sort: "created" }, ["b", "d", "c", "a"]],
    ["update order", { sort: "updated" }, ["a", "b", "c", "d"]],
    ["a search keeps the native order", { search: "x", sort: "updated", entries: [listed[3], listed[0]] }, ["d", "a"]],
    ["a type filter", { types: ["work"] }, ["c", "a"]],
    ["drafts of one type", { types: ["work"], draftsOnly: true }, ["a"]],
    ["drafts of any type", { draftsOnly: true }, ["d", "a"]],
  ] as const)("%s", (_name, o, expected) => {
    const opts = { search: "", types: [] as string[], draftsOnly: false, sort: "created" as const, ...o };
    expect(paths(shownEntries("entries" in o ? o.entries : listed, { ...opts, types: [...opts.types] }))).toEqual(expected);
  });

  it("labels its buttons", () => {
    expect(draftLabel(draftCount(listed))).toBe("Draft 2");
    expect(draftLabel(0)).toBe("Draft");
    expect(typeLabel(0)).toBe("Type");
    expect(typeLabel(2)).toBe("Type (2)");
  });

  it("collects every tag once, in code-unit order", () => {
    expect(allTags([e("x", "w", "c", 0, 0, ["b", "a"]), e("y", "w", "c", 0, 0, ["a", "B", "é"])])).toEqual(["B", "a", "b", "é"]);
  });
});

describe("entry editor and settings texts", () => {
  it.each([
    [" my tag ", "my-tag"],
    ["a,, b", "a-b"],
    [",,x,", "x"],
    [" , ", ""],
  ])("tag %j becomes %j", (text, tag) => {
    expect(normaliseTag(text)).toBe(tag);
  });

  it("adds a tag once", () => {
    expect(addTag(["a"], "b c")).toEqual(["a", "b-c"]);
    expect(addTag(["a"], " a ")).toEqual(["a"]);
    expect(addTag(["a"], ",")).toEqual(["a"]);
  });

  it.each([
    ["zudoze-kb-backup-20260302-090512.zip", "2026-03-02 09:05"],
    ["zudoze-kb-backup-manual.zip", "zudoze-kb-backup-manual.zip"],
  ])("backup %s reads %s", (name, label) => {
    expect(backupNameLabel(name)).toBe(label);
  });

  it("keeps the panel between 180 and 480 pixels", () => {
    expect(dragWidth(260, 40.6)).toBe(301);
    expect(dragWidth(200, -100)).toBe(180);
    expect(dragWidth(400, 200)).toBe(480);
  });
});

describe("conflict copies", () => {
  const at = new Date(2026, 11, 17, 9, 5).getTime() / 1000;
  it.each([
    [`Idea (conflict laptop ${at}).md`, "Conflict copy from laptop, 2026-12-17 09:05"],
    [`Idea (conflict Work PC ${at}) 2.md`, "Conflict copy from Work PC, 2026-12-17 09:05"],
    ["Idea.md", null],
    ["Idea (conflict of ideas).md", null],
  ])("%s", (name, note) => {
    expect(conflictCopyNote(name)).toBe(note);
  });
});
