import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect } from "./fixtures";

// The workspace commands answer through the bridge exactly as through the
// window: values, and the handlers' own texts unchanged.
test("file commands answer with their values and exact texts", async ({ bridge }) => {
  const dir = join(bridge.home, "notes");
  mkdirSync(dir);
  const note = join(dir, "a.md");
  expect(await bridge.invoke("write_text_file", { path: note, content: "# A\n" })).toEqual({ ok: null });
  expect(readFileSync(note, "utf8")).toBe("# A\n");
  expect(await bridge.invoke("read_text_file", { path: note })).toEqual({ ok: "# A\n" });
  expect(await bridge.invoke("read_text_file", { path: dir })).toEqual({ error: `Not a file: ${dir}` });
  writeFileSync(join(dir, "b.bin"), Buffer.from([0x89, 0x50, 0x00, 0x01]));
  expect(await bridge.invoke("read_text_file", { path: join(dir, "b.bin") })).toEqual({
    error: "This looks like a binary file and can't be edited as text.",
  });
  expect(await bridge.invoke("file_stat", { path: join(dir, "missing.md") })).toEqual({ ok: null });
  expect(await bridge.invoke("path_is_dir", { path: dir })).toEqual({ ok: true });
  expect(await bridge.invoke("read_text_file", {})).toEqual({
    error: "invalid args `path` for command `read_text_file`: command read_text_file missing required key path",
  });
});

test("Knowledge Base commands list, search and create entries", async ({ bridge }) => {
  const kb = join(bridge.home, "kb");
  mkdirSync(kb);
  const created = await bridge.invoke("kb_create", {
    root: kb,
    filename: "first-entry.md",
    content: "---\ntitle: First entry\ntags: [alpha]\n---\nThe quokka note.\n",
  });
  expect(typeof created.ok).toBe("string");
  const list = (await bridge.invoke("kb_list", { root: kb })).ok as { title?: string }[];
  expect(list.map((e) => e.title)).toEqual(["First entry"]);
  const found = (await bridge.invoke("kb_search", { root: kb, query: "quokka" })).ok as { snippet?: string }[];
  expect(found).toHaveLength(1);
  expect(found[0].snippet).toContain("quokka");
  expect(await bridge.invoke("kb_list", { root: join(kb, "nope") })).toEqual({
    error: `KB folder not found: ${join(kb, "nope")}`,
  });
});

test("session and the device name", async ({ bridge }) => {
  expect(await bridge.invoke("load_session")).toEqual({ ok: null });
  expect(await bridge.invoke("save_session", { payload: '{"version":2}' })).toEqual({ ok: null });
  expect(await bridge.invoke("load_session")).toEqual({ ok: '{"version":2}' });
  const name = await bridge.invoke("device_default_name");
  expect(typeof name.ok).toBe("string");
  expect(await bridge.invoke("ocr_provider")).toEqual({ ok: null });
});
