// The Knowledge Base as a new user meets it: choose a folder, add an entry,
// find it, edit it and see it saved by itself, delete it; and capture links.
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test } from "./fixtures";

const entryFiles = (root: string) => readdirSync(root).filter((n) => n.endsWith(".md"));

test("a new user sets up a Knowledge Base and adds, finds, edits and deletes an entry", async ({ page, bridge }) => {
  const root = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  await page.getByRole("button", { name: "Knowledge Base" }).click();
  await expect(page.getByRole("main").getByText("Choose a folder to store your Knowledge Base.")).toBeVisible();
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Choose folder…" }).click();
  await expect(page.getByText("No entries yet.")).toBeVisible();

  await page.getByRole("button", { name: "New", exact: true }).click();
  await expect(page.getByTestId("status-message")).toHaveText("New KB entry");
  const title = page.getByRole("textbox", { name: "Title" });
  await title.fill("Fix the printer");
  await page.locator(".kb-view-body .cm-content").click();
  await page.keyboard.type("Turn it off and on again.");
  const tag = page.getByRole("combobox", { name: "Add tag" });
  await tag.fill("home office");
  await tag.press("Enter");
  await expect(page.getByRole("button", { name: "Remove home-office" })).toBeVisible();
  // The field still shows itself after the first tag, and the end of its row takes the next one.
  await expect(tag).toHaveAttribute("placeholder", "Add tag…");
  const row = (await page.locator(".kb-tags").boundingBox())!;
  await page.mouse.click(row.x + row.width - 2, row.y + row.height / 2);
  await expect(tag).toBeFocused();
  await page.keyboard.type("desk");
  await page.keyboard.press("Enter");
  await expect(page.getByRole("button", { name: "Remove desk" })).toBeVisible();
  await page.getByRole("button", { name: "Remove desk" }).click();

  // Saved by itself a moment after the last edit, under a name made from the title.
  await expect.poll(() => entryFiles(root)).toHaveLength(1);
  const [file] = entryFiles(root);
  expect(file).toMatch(/^\d{4}-\d{2}-\d{2}-\d{4}-fix-the-printer\.md$/);
  await expect.poll(() => readFileSync(join(root, file), "utf8")).toContain("tags: [home-office]");
  const text = readFileSync(join(root, file), "utf8");
  expect(text).toMatch(/^---\ntitle: Fix the printer\n/);
  expect(text).toContain("status: curated");
  expect(text).toContain("Turn it off and on again.");

  // The list shows it; a search finds it; a search for something else does not.
  const list = page.locator(".kb-panel-list");
  await expect(list.getByRole("listitem")).toHaveCount(1);
  const search = page.getByRole("searchbox", { name: "Search knowledge base" });
  await search.fill("printer");
  await expect(list.getByRole("listitem", { name: /Fix the printer/ })).toBeVisible();
  await search.fill("zebra");
  await expect(list.getByText("No matches.")).toBeVisible();
  await search.fill("");

  // An edit of the body is saved again.
  await page.locator(".kb-view-body .cm-content").click();
  await page.keyboard.press("End");
  await page.keyboard.type(" Twice.");
  await expect.poll(() => readFileSync(join(root, file), "utf8")).toContain("again. Twice.");

  // Delete from the entry's menu: the file goes to the trash and the editor closes.
  await list.getByRole("listitem").first().click({ button: "right" });
  await page.getByRole("menuitem", { name: "Delete" }).click();
  await expect.poll(() => entryFiles(root)).toHaveLength(0);
  await expect(page.getByText("Select an entry on the left")).toBeVisible();
  await expect(list.getByText("No entries yet.")).toBeVisible();
});

test("a Knowledge Base link adds an inbox entry; capture links open a new note with their text", async ({ page, bridge }) => {
  const root = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), root);
  await page.reload();
  await expect(page.getByRole("button", { name: "Settings" })).toBeVisible();

  await bridge.emit("capture-url", "zudoze://new?content=Hello%20from%20a%20link");
  await expect(page.getByRole("tab", { name: /new-\d+\.md/ })).toBeVisible();
  await expect(page.locator(".editor-pane:not([hidden]) .cm-content")).toHaveText("Hello from a link");
  // The captured text exists nowhere else, so closing its note asks first.
  await page.keyboard.press("Control+w");
  const confirm = page.getByRole("dialog", { name: "Unsaved changes" });
  await expect(confirm).toContainText("has unsaved changes");
  await confirm.getByRole("button", { name: "Cancel" }).click();

  await bridge.emit("capture-url", "zudoze://append?content=more");
  await expect(page.locator(".editor-pane:not([hidden]) .cm-content")).toContainText("more");


  // Text arrives as text: markup in a link is never turned into anything else.
  await bridge.emit("capture-url", "zudoze://kb?text=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E&type=Snippet&tags=a,,b");
  await expect.poll(() => entryFiles(root)).toHaveLength(1);
  const text = readFileSync(join(root, entryFiles(root)[0]), "utf8");
  expect(text).toContain("type: snippet");
  expect(text).toContain("tags: [a, b]");
  expect(text).toContain("status: inbox");
  expect(text.endsWith("<img src=x onerror=alert(1)>")).toBe(true);

  // With links switched off nothing happens.
  await page.evaluate(() => localStorage.setItem("zudoze.capture.urlSchemeEnabled", "false"));
  await page.reload();
  await expect(page.getByRole("button", { name: "Settings" })).toBeVisible();
  await bridge.emit("capture-url", "zudoze://kb?content=ignored");
  await page.waitForTimeout(500);
  expect(entryFiles(root)).toHaveLength(1);
});

test("an entry written by another program is read again when the list refreshes", async ({ page }) => {
  const root = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  writeFileSync(join(root, "2026-01-01-0900-old.md"), "---\ntitle: Old\ntags: []\ntype: work\nstatus: inbox\n---\nFirst text\n");
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), root);
  await page.reload();
  await page.getByRole("button", { name: "Knowledge Base" }).click();
  await page.locator(".kb-panel-list").getByRole("listitem", { name: /Old/ }).click();
  await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("Old");
  await expect(page.getByRole("combobox", { name: "Type" })).toHaveValue("work");
  await expect(page.locator(".kb-view-body .cm-content")).toContainText("First text");
});

// The first autosave gives a new entry its file; the editor stays as it was, so
// what is typed on after it lands where the caret and the focus are.
test("typing on across a new entry's first autosave keeps the text in order and in its field", async ({ page }) => {
  const root = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), root);
  await page.reload();
  await page.getByRole("button", { name: "Knowledge Base" }).click();
  const list = page.locator(".kb-panel-list");
  const body = page.locator(".kb-view-body .cm-content");
  const saved = (text: string) =>
    expect.poll(() => entryFiles(root).some((f) => readFileSync(join(root, f), "utf8").includes(text))).toBe(true);
  const cases: { name: string; field: () => ReturnType<typeof page.locator>; first: string; rest: string; check: () => Promise<void> }[] = [
    {
      name: "body",
      field: () => body,
      first: "Hello",
      rest: " world",
      check: async () => {
        await expect(body).toHaveText("Hello world");
        await saved("\nHello world");
      },
    },
    {
      name: "title",
      field: () => page.getByRole("textbox", { name: "Title" }),
      first: "Fix",
      rest: " the printer",
      check: async () => {
        await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("Fix the printer");
        await saved("title: Fix the printer\n");
      },
    },
    {
      name: "tag",
      field: () => page.getByRole("combobox", { name: "Add tag" }),
      first: "ho",
      rest: "me",
      check: async () => {
        await page.keyboard.press("Enter");
        await expect(page.getByRole("button", { name: "Remove home" })).toBeVisible();
        await saved("tags: [home]");
      },
    },
  ];
  for (const [i, c] of cases.entries()) {
    await test.step(c.name, async () => {
      await page.getByRole("button", { name: "New", exact: true }).click();
      await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("Untitled");
      await expect(body).toHaveText("");
      if (c.name === "tag") {
        // A tag alone is no reason to write the entry: a word of body starts the autosave.
        await body.click();
        await page.keyboard.type("Note");
      }
      const field = c.field();
      await field.click();
      if (c.name === "title") await field.fill("");
      await page.keyboard.type(c.first);
      // The entry is written and listed: it has its path now.
      await expect.poll(() => entryFiles(root).length).toBe(i + 1);
      await expect(list.getByRole("listitem")).toHaveCount(i + 1);
      await page.keyboard.type(c.rest);
      await c.check();
    });
  }
});
