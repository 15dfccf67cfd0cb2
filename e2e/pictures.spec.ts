// Pictures and diagrams against the test bridge: web content pasted with a
// picture served by a loopback server lands in "assets" beside the note and
// still shows after Save As into another folder; a mermaid diagram renders
// and opens in the viewer; a broken one shows its error.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

// A 1 × 1 red PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);

const activeEditor = (page: Page) => page.locator(".editor-pane:not([hidden]) .cm-content");
const status = (page: Page) => page.getByTestId("status-message");

function makeFolder(bridge: Bridge, files: Record<string, string>): string {
  const root = join(bridge.home, "notes");
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(root, name, ".."), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  return root;
}

async function openNote(page: Page, bridge: Bridge, root: string, path: string) {
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  await expect(page.getByTestId("status-path")).toHaveText(path);
}

async function pasteHtml(page: Page, html: string) {
  await activeEditor(page).evaluate((el, markup) => {
    const data = new DataTransfer();
    data.setData("text/html", markup);
    data.setData("text/plain", "plain");
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, html);
}

// What WebKitGTK hands the page for a picture copied in another program: nothing.
async function pasteEmpty(page: Page) {
  await activeEditor(page).evaluate((el) => {
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true }));
  });
}

let server: Server;
let port = 0;
const served: string[] = [];

test.beforeAll(async () => {
  server = createServer((req, res) => {
    served.push(req.url ?? "");
    if (req.url === "/pic.png") {
      res.writeHead(200, { "Content-Type": "image/png", "Content-Length": PNG.length });
      res.end(PNG);
    } else if (req.url === "/page.png") {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end("<script>alert(1)</script>");
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  port = (server.address() as AddressInfo).port;
});

test.afterAll(() => new Promise<void>((r) => server.close(() => r())));

test("pasted web content keeps its picture in assets, also after Save As into another folder", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "a/note.md": "# Note\n\n", "b/.keep": "" });
  const note = join(root, "a", "note.md");
  await openNote(page, bridge, root, note);
  await activeEditor(page).click();
  await page.keyboard.press("Control+End");
  await pasteHtml(
    page,
    `<p>Hello <b>web</b></p><img src="http://127.0.0.1:${port}/pic.png" alt="red dot"><img src="http://127.0.0.1:${port}/page.png" alt="not a picture">`,
  );
  await expect(status(page)).toHaveText("Pasted web content, 1 image(s) saved, 1 failed");
  expect(readFileSync(join(root, "a", "assets", "pasted.png"))).toEqual(PNG);
  expect(existsSync(join(root, "a", "assets", "pasted-1.png"))).toBe(false);
  await expect(activeEditor(page)).toContainText("Hello web");

  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved note.md");
  const saved = readFileSync(note, "utf8");
  expect(saved).toContain("Hello **web**");
  expect(saved).toContain("![red dot](assets/pasted.png)");
  expect(saved).toContain(`![not a picture](http://127.0.0.1:${port}/page.png)`);

  const moved = join(root, "b", "moved.md");
  await bridge.queueDialog(moved);
  await page.keyboard.press("Control+Shift+s");
  await expect(status(page)).toHaveText("Saved moved.md. 1 image(s) copied to ./assets");
  expect(readFileSync(join(root, "b", "assets", "pasted.png"))).toEqual(PNG);
  expect(readFileSync(moved, "utf8")).toContain("![red dot](assets/pasted.png)");

  // The picture shows in the moved note, loaded from its new folder.
  await page.keyboard.press("Control+Home");
  const img = page.locator(".editor-pane:not([hidden]) .cm-md-image img[alt=\"red dot\"]");
  await expect(img).toHaveAttribute("src", /\/b\/assets\/pasted\.png(\?root=[^/]*)?$/);
  await expect.poll(() => img.evaluate((el: HTMLImageElement) => el.naturalWidth)).toBe(1);
});

test("a picture the paste event does not carry is read from the desktop clipboard into assets", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "note.md": "Start\n" });
  const note = join(root, "note.md");
  await openNote(page, bridge, root, note);
  await activeEditor(page).click();
  await page.keyboard.press("Control+End");
  await pasteEmpty(page);
  await expect(status(page)).toHaveText("Nothing to paste");
  const res = await bridge.post("/test/clipboard", JSON.stringify({ image: { mime: "image/png", base64: PNG.toString("base64") } }));
  expect(res.ok).toBe(true);
  await pasteEmpty(page);
  await expect(status(page)).toHaveText("Pasted image into ./assets");
  expect(readFileSync(join(root, "assets", "pasted.png"))).toEqual(PNG);
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved note.md");
  expect(readFileSync(note, "utf8")).toBe("Start\n![](assets/pasted.png)");
});

test("a picture pasted into a note without a file waits inside it and moves to assets at the first save", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "keep.md": "" });
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.keyboard.press("Control+n");
  await activeEditor(page).click();
  await pasteHtml(page, `<div><img src="data:image/png;base64,${PNG.toString("base64")}"></div>`);
  await expect(status(page)).toHaveText("Image embedded. It moves to ./assets when you save");
  const path = join(root, "first.md");
  await bridge.queueDialog(path);
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved first.md. 1 image(s) saved to ./assets");
  expect(readFileSync(path, "utf8")).toBe("![](assets/image.png)");
  expect(readFileSync(join(root, "assets", "image.png"))).toEqual(PNG);
});

test("a paste into an HTML file is cleaned of scripts and keeps its picture inside", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "page.html": "" });
  await openNote(page, bridge, root, join(root, "page.html"));
  await page.getByRole("button", { name: /Source/ }).first().click().catch(() => undefined);
  await activeEditor(page).click();
  await pasteHtml(page, `<p onclick="x()">Hi</p><script>alert(1)</script><img src="http://127.0.0.1:${port}/pic.png">`);
  await expect(status(page)).toHaveText("Pasted HTML, 1 image(s) embedded");
  const text = await activeEditor(page).textContent();
  expect(text).toContain("<p>Hi</p>");
  expect(text).not.toContain("script");
  expect(text).not.toContain("onclick");
});

test("a mermaid diagram renders and opens in the viewer; a broken one shows its error", async ({ page, bridge }) => {
  const root = makeFolder(bridge, {
    "d.md": "# Flow\n\n```mermaid\nflowchart LR\n  A --> B\n```\n\n```mermaid\nflowchart LR\n  A -->\n```\n",
  });
  await openNote(page, bridge, root, join(root, "d.md"));
  const diagram = page.locator(".cm-md-mermaid-box svg");
  await expect(diagram).toHaveCount(1);
  await expect(page.locator(".cm-md-mermaid-error")).toContainText("⚠ Mermaid: ");
  await page.locator(".cm-md-mermaid").first().hover();
  await page.getByRole("button", { name: "⤢ Zoom" }).first().click();
  const viewer = page.getByRole("dialog", { name: "Flow" });
  await expect(viewer.locator(".dv-layer svg")).toBeVisible();
  await expect(viewer.locator(".dv-group").first()).toBeHidden();
  await page.keyboard.press("+");
  await expect(viewer.locator(".dv-pct")).not.toHaveText("400%");
  await page.keyboard.press("Escape");
  await expect(viewer).toHaveCount(0);
});

test("a picture dropped on the window goes into the note's assets and is linked at the caret", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "n.md": "start\n" });
  const picture = join(bridge.home, "drop me.png");
  writeFileSync(picture, PNG);
  await openNote(page, bridge, root, join(root, "n.md"));
  await activeEditor(page).click();
  await page.keyboard.press("Control+End");
  await bridge.emit("zudoze://drag-drop", { paths: [picture] });
  await expect(status(page)).toHaveText("Added 1 image(s) to ./assets");
  await expect(activeEditor(page)).toContainText("![](assets/img.png)");
  expect(readFileSync(join(root, "assets", "img.png"))).toEqual(PNG);
});

test("an embedded picture moves to assets from its bar, and Edit alt rewrites its text", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "n.md": `# N\n\n![dot](data:image/png;base64,${PNG.toString("base64")})\n\nend\n` });
  await openNote(page, bridge, root, join(root, "n.md"));
  const picture = page.locator(".editor-pane:not([hidden]) .cm-md-image");
  await picture.click();
  const bar = page.locator(".cm-md-image-bar");
  await expect(bar.locator(".cm-md-image-bar-name")).toHaveText("(embedded image)");
  await bar.getByRole("button", { name: "Move to ./assets" }).click();
  // The picture is drawn anew from its file, and the bar left with the old one.
  await expect(picture.locator("img")).toHaveAttribute("src", /\/assets\/image\.png(\?root=[^/]*)?$/);
  const source = async (want: string) => {
    await page.locator(".mode-switch button", { hasText: "Source" }).click();
    await expect(activeEditor(page)).toContainText(want);
    await page.locator(".mode-switch button", { hasText: "Live" }).click();
  };
  await source("![dot](assets/image.png)");
  expect(readFileSync(join(root, "assets", "image.png"))).toEqual(PNG);
  await expect(bar).toHaveCount(0);

  await picture.click();
  await expect(bar.locator(".cm-md-image-bar-name")).toHaveText("image.png");
  await bar.getByRole("button", { name: "Edit alt" }).click();
  await bar.locator("input").fill("a [red] dot");
  await page.keyboard.press("Enter");
  await source("![a red dot](assets/image.png)");
});

test("Edit alt keeps a destination in angle brackets and the title, so the picture stays a picture", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "n.md": '# N\n\n![dot](<pics/My Photo.png> "A dot")\n\nend\n' });
  mkdirSync(join(root, "pics"), { recursive: true });
  writeFileSync(join(root, "pics", "My Photo.png"), PNG);
  await openNote(page, bridge, root, join(root, "n.md"));
  const picture = page.locator(".editor-pane:not([hidden]) .cm-md-image");
  await picture.click();
  const bar = page.locator(".cm-md-image-bar");
  await expect(bar.locator(".cm-md-image-bar-name")).toHaveText("My Photo.png");
  await bar.getByRole("button", { name: "Edit alt" }).click();
  await bar.locator("input").fill("a red dot");
  await page.keyboard.press("Enter");
  await expect(picture.locator("img")).toHaveAttribute("alt", "a red dot");
  await page.locator(".mode-switch button", { hasText: "Source" }).click();
  await expect(activeEditor(page)).toContainText('![a red dot](<pics/My Photo.png> "A dot")');
});
