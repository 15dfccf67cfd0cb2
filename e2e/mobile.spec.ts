// The phone layout against the real native commands (the test bridge), and in
// a plain page with the browser mock.
import { createServer, type Server } from "node:http";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { devices, type Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const phone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, userAgent: devices["iPhone 13"].userAgent };

test.describe("phone layout on the native side", () => {
  test.use(phone);

  async function notesRoot(bridge: Bridge): Promise<string> {
    const roots = (await bridge.invoke("mobile_roots")).ok as { notesRoot: string };
    return roots.notesRoot;
  }

  async function start(page: Page, bridge: Bridge, files: Record<string, string>): Promise<string> {
    const root = await notesRoot(bridge);
    for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
    await page.reload();
    await expect(page.getByRole("navigation", { name: "Sections" })).toBeVisible();
    return root;
  }

  test("browses, opens, edits and saves a note by itself", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "alpha.md": "# Alpha\n\nfirst\n", "beta.txt": "plain" });
    await bridge.invoke("folder_create", { path: join(root, "inner") });
    await page.reload();
    const list = page.getByRole("list");
    await expect(list.getByText("alpha.md")).toBeVisible();
    await expect(list.getByText("beta.txt")).toBeVisible();
    await expect(list.getByText("inner")).toBeVisible();

    await page.getByRole("textbox", { name: "Filter this folder…" }).fill("ALP");
    await expect(list.getByText("beta.txt")).toHaveCount(0);
    await page.getByRole("textbox", { name: "Filter this folder…" }).fill("zzz");
    await expect(page.getByText("No files match “zzz”.")).toBeVisible();
    await page.getByRole("button", { name: "Clear filter" }).click();

    // Into a folder and back up.
    await list.getByText("inner").click();
    await expect(page.getByText("Empty. Tap “New” below to create a file.")).toBeVisible();
    await page.getByRole("button", { name: "Up" }).click();
    await expect(list.getByText("alpha.md")).toBeVisible();
    await expect(page.getByRole("button", { name: "Up" })).toHaveCount(0);

    // Open read-only, switch to editing, type: the file on disk follows.
    await list.getByText("alpha.md").click();
    await expect(page.getByRole("heading", { name: "alpha.md" })).toBeVisible();
    await page.getByRole("button", { name: "Edit" }).click();
    const editor = page.locator(".mobile-editor-body .cm-content");
    await editor.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("typed on a phone");
    await expect(page.getByText("Saved")).toBeVisible();
    await expect.poll(() => readFileSync(join(root, "alpha.md"), "utf8")).toContain("typed on a phone");
    await page.getByRole("button", { name: "Back" }).click();
    await expect(list.getByText("alpha.md")).toBeVisible();
  });

  test("a new note, deleted and brought back by the undo toast and from the trash", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "keep.md": "keep\n" });
    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("menuitem", { name: "Markdown" }).click();
    const editor = page.locator(".mobile-editor-body .cm-content");
    await editor.click();
    await page.keyboard.type("fresh words");
    await page.getByRole("button", { name: "Back" }).click();
    const created = () => readdirSync(root).filter((n) => /^note-\d{8}-\d{6}\.md$/.test(n));
    await expect.poll(created).toHaveLength(1);
    const name = created()[0];
    // The file exists from "New" on; "Back" writes what was typed.
    await expect.poll(() => readFileSync(join(root, name), "utf8")).toBe("fresh words");

    // Swipe left to reveal the delete action; it acts at once.
    const row = page.locator(".mobile-row", { hasText: name });
    await swipe(page, row, -120);
    await page.locator(".mobile-swipe", { hasText: name }).getByRole("button", { name: "Delete" }).click();
    await expect(page.getByText(`Deleted “${name}”`)).toBeVisible();
    expect(existsSync(join(root, name))).toBe(false);
    await page.getByRole("button", { name: "Undo" }).click();
    await expect(row).toBeVisible();
    expect(readFileSync(join(root, name), "utf8")).toBe("fresh words");

    // Deleted again, it waits in the trash until restored from Settings.
    await swipe(page, row, -120);
    await page.locator(".mobile-swipe", { hasText: name }).getByRole("button", { name: "Delete" }).click();
    await expect(row).toHaveCount(0);
    const trash = (await bridge.invoke("mobile_list_trash", { root })).ok as { name: string }[];
    expect(trash.map((t) => t.name)).toEqual([name]);
    await page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Settings" }).click();
    await page.locator(".mobile-settings-link").click();
    await page.locator(".mobile-trash-row", { hasText: name }).getByRole("button", { name: "Restore" }).click();
    await expect(page.getByText("Trash is empty.", { exact: false })).toBeVisible();
    expect(readFileSync(join(root, name), "utf8")).toBe("fresh words");
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "Files" }).click();
    await expect(row).toBeVisible();
  });

  test("deleting two files in a row leaves only the second one undoable", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "one.md": "1", "two.md": "2" });
    for (const name of ["one.md", "two.md"]) {
      await swipe(page, page.locator(".mobile-row", { hasText: name }), -120);
      await page.locator(".mobile-swipe", { hasText: name }).getByRole("button", { name: "Delete" }).click();
      await expect(page.getByText(`Deleted “${name}”`)).toBeVisible();
    }
    await page.getByRole("button", { name: "Undo" }).click();
    await expect(page.locator(".mobile-row", { hasText: "two.md" })).toBeVisible();
    expect(existsSync(join(root, "one.md"))).toBe(false);
    expect(existsSync(join(root, "two.md"))).toBe(true);
  });

  test("a Knowledge Base entry is created on its first save, and its deletion can be undone", async ({ page, bridge }) => {
    await start(page, bridge, {});
    const kbRoot = ((await bridge.invoke("mobile_roots")).ok as { kbRoot: string }).kbRoot;
    await page.getByRole("navigation", { name: "Sections" }).getByRole("button", { name: "KB" }).click();
    // Sync is off until Settings turns it on.
    await page.getByRole("button", { name: "Sync now" }).click();
    await expect(page.locator(".mobile-toast")).toHaveText("Turn on Knowledge Base sync in Settings first.");
    await page.locator(".mobile-toast").click();
    await page.locator(".kb-new").click();
    await page.getByRole("textbox", { name: "Title" }).fill("Phone idea");
    await expect(page.getByText("Saved")).toBeVisible();
    await page.getByRole("button", { name: "Back" }).click();
    const entries = () => readdirSync(kbRoot).filter((n) => n.endsWith(".md"));
    await expect.poll(entries).toHaveLength(1);
    expect(readFileSync(join(kbRoot, entries()[0]), "utf8")).toContain("title: Phone idea");

    const row = page.locator(".kb-entry", { hasText: "Phone idea" });
    await swipe(page, row, -120);
    await page.locator(".mobile-swipe", { hasText: "Phone idea" }).getByRole("button", { name: "Delete" }).click();
    await expect(page.getByText("Deleted “Phone idea”")).toBeVisible();
    expect(entries()).toHaveLength(0);
    await page.getByRole("button", { name: "Undo" }).click();
    await expect(row).toBeVisible();
    expect(entries()).toHaveLength(1);
  });

  test("a wide screen shows the lists and the editor side by side, following the window", async ({ page, bridge }) => {
    await start(page, bridge, { "side.md": "# Side\n" });
    await page.setViewportSize({ width: 700, height: 499 });
    await expect(page.locator(".mobile-wide")).toHaveCount(0);
    await page.setViewportSize({ width: 700, height: 500 });
    await expect(page.getByText("Select a file to start editing")).toBeVisible();
    await page.getByRole("list").getByText("side.md").click();
    await expect(page.locator(".mobile-pane-right .mobile-editor-screen")).toContainText("Side");
    await expect(page.locator(".mobile-pane-left").getByText("side.md")).toBeVisible();
  });

  test("on a wide screen, deleting the open file closes its editor first, and Undo brings back one copy", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "open.md": "# Open\n" });
    await page.setViewportSize({ width: 1000, height: 700 });
    const list = page.locator(".mobile-pane-left");
    await list.getByText("open.md").click();
    await page.getByRole("button", { name: "Edit" }).click();
    await page.locator(".mobile-editor-body .cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" typed");
    // Deleted while the typing still waits to be saved.
    await swipe(page, list.locator(".mobile-row", { hasText: "open.md" }), -120);
    await list.locator(".mobile-swipe", { hasText: "open.md" }).getByRole("button", { name: "Delete" }).click();
    await expect(page.getByText("Deleted “open.md”")).toBeVisible();
    await expect(page.getByText("Select a file to start editing")).toBeVisible();
    expect(readdirSync(root).filter((n) => n.endsWith(".md"))).toEqual([]);
    await page.getByRole("button", { name: "Undo" }).click();
    await expect(list.locator(".mobile-row")).toHaveCount(1);
    expect(readdirSync(root).filter((n) => n.endsWith(".md"))).toEqual(["open.md"]);
    expect(readFileSync(join(root, "open.md"), "utf8")).toContain("typed");
  });

  test("a picture from the phone is scaled, saved beside the note and linked", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "pic.md": "# Pic\n" });
    await page.getByRole("list").getByText("pic.md").click();
    await page.getByRole("button", { name: "Edit" }).click();
    await page.locator(".mobile-editor-body .cm-content").click();
    await page.locator('.mobile-editor-screen input[type="file"]').setInputFiles({
      name: "red.png",
      mimeType: "image/png",
      buffer: Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==", "base64"),
    });
    await expect(page.locator(".mobile-toast")).toHaveText("Image added");
    const saved = readdirSync(join(root, "assets"));
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatch(/^img.*\.jpg$/);
    await expect.poll(() => readFileSync(join(root, "pic.md"), "utf8")).toContain(`![](assets/${saved[0]})`);
  });

  test("Save As writes a new file and moves the editor there; a taken name leaves it where it was", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "a.md": "alpha\n", "b.md": "beta\n" });
    await page.getByRole("list").getByText("a.md").click();
    const saveAs = async (name: string) => {
      await page.getByRole("button", { name: "More actions" }).click();
      await page.getByRole("menuitem", { name: "Save As…" }).click();
      await page.getByRole("textbox", { name: "File name" }).fill(name);
      await page.getByRole("dialog", { name: "Save As" }).getByRole("button", { name: "Save", exact: true }).click();
    };
    await saveAs("b");
    await expect(page.locator(".mobile-toast")).toContainText("Save as failed: ");
    await expect(page.getByRole("heading", { name: "a.md" })).toBeVisible();
    expect(readFileSync(join(root, "b.md"), "utf8")).toBe("beta\n");
    await page.getByRole("button", { name: "Cancel" }).click();
    await saveAs("copy");
    await expect(page.locator(".mobile-toast")).toHaveText("Saved as copy.md");
    await expect(page.getByRole("heading", { name: "copy.md" })).toBeVisible();
    expect(readFileSync(join(root, "copy.md"), "utf8")).toBe("alpha\n");
    expect(readFileSync(join(root, "a.md"), "utf8")).toBe("alpha\n");
  });

  test("the outline sheet jumps to a heading and closes; Beautify formats a JSON file", async ({ page, bridge }) => {
    const root = await start(page, bridge, { "long.md": `# Top\n\n${"line\n\n".repeat(60)}## Far down\n\nend\n`, "data.json": '{"a":1,"b":[2,3]}' });
    await page.getByRole("list").getByText("long.md").click();
    await page.getByRole("button", { name: "Outline", exact: true }).click();
    const sheet = page.locator(".mobile-outline-sheet");
    await sheet.getByText("Far down").click();
    await expect(sheet).toHaveCount(0);
    await expect(page.locator(".mobile-editor-body").getByText("Far down")).toBeInViewport();
    await page.getByRole("button", { name: "Back" }).click();

    await page.getByRole("list").getByText("data.json").click();
    await expect(page.locator(".mobile-reader-text")).toHaveText('{"a":1,"b":[2,3]}');
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByRole("button", { name: "Beautify" }).click();
    await expect(page.locator(".mobile-toast")).toHaveText("Formatted as JSON");
    await expect.poll(() => readFileSync(join(root, "data.json"), "utf8")).toContain('\n  "a": 1');
  });

  test("new folders are made in the current folder", async ({ page, bridge }) => {
    const root = await start(page, bridge, {});
    await page.getByRole("button", { name: "New", exact: true }).click();
    await page.getByRole("menuitem", { name: "Folder" }).click();
    const field = page.getByRole("textbox", { name: "Folder name" });
    await expect(page.getByRole("button", { name: "Create" })).toBeDisabled();
    await field.fill("a:b*c");
    await field.press("Enter");
    await expect(page.getByRole("list").getByText("abc")).toBeVisible();
    expect(existsSync(join(root, "abc"))).toBe(true);
  });

  test("picking a folder from the device reports that this platform has none", async ({ page, bridge }) => {
    await start(page, bridge, {});
    await page.locator(".mobile-root-title").click();
    await page.getByRole("menuitem", { name: "Open folder from Files…" }).click();
    await expect(page.locator(".mobile-toast")).toContainText("only available");
  });
});

async function swipe(page: Page, row: ReturnType<Page["locator"]>, dx: number) {
  const box = (await row.boundingBox())!;
  const y = box.y + box.height / 2;
  const x = box.x + box.width / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(x + (dx * i) / 6, y);
  await page.mouse.up();
}

// ---- the browser mock: the built page served as plain files ----

const dist = resolve(fileURLToPath(new URL(".", import.meta.url)), "..", "dist");
const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml" };

test.describe("browser mock", () => {
  test.use(phone);
  let server: Server;
  let url = "";
  test.beforeAll(async () => {
    server = createServer((req, res) => {
      const path = decodeURIComponent((req.url ?? "/").split("?")[0]);
      const file = join(dist, path === "/" ? "index.html" : path);
      if (!file.startsWith(dist) || !existsSync(file)) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    const addr = server.address();
    url = `http://127.0.0.1:${typeof addr === "object" && addr ? addr.port : 0}/`;
  });
  test.afterAll(() => new Promise<void>((r) => server.close(() => r())));

  test("a plain page shows the mock listing and opens its text", async ({ browser }) => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem("zudoze.mobileMock", "true"));
    await page.goto(url);
    const list = page.getByRole("list");
    await expect(list.getByRole("listitem")).toHaveCount(5);
    await expect(list.getByRole("listitem").first()).toContainText("work");
    await expect(list.locator(".mobile-badge")).toHaveText(["Plan"]);
    await list.getByText("ideas.md").click();
    await expect(page.locator(".mobile-editor-body")).toContainText("Mock content for browser preview.");
    await context.close();
  });
});
