// Runs inside the real window for scripts/window-picturerename.sh: a note that
// shows one picture and names one that is not there. Reports how both look,
// opens the note's folder in the sidebar, and tells the test where to click as
// it renames the picture from the tree's menu and agrees to update the links.
(async () => {
  try {
    const statusText = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
    const drawn = (name) => {
      const i = [...document.querySelectorAll(".cm-md-image img")].find((x) => (x.getAttribute("src") ?? "").includes(name));
      return i && i.complete && i.naturalWidth > 0 ? i : null;
    };
    const content = await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"));
    if (!content) return report("error no editor");
    report(`picture-drawn ${(await until(() => drawn("photo.png"), 10000))?.naturalWidth ?? 0}`);
    const missing = await until(() => document.querySelector(".cm-md-image-missing"), 5000);
    report(`missing-shown [${missing?.textContent ?? ""}]`);
    window.__zudozeEvent("zudoze://drag-drop", { paths: [window.SMOKE_FOLDER] });
    const row = (name) => [...document.querySelectorAll(".tree-row")].find((r) => r.querySelector(".tree-name")?.textContent === name);
    const assets = await until(() => row("assets"));
    if (!assets) return report("error no tree");
    // The folder opens expanded or collapsed as remembered; the picture's row is what matters.
    if (!(await until(() => row("photo.png"), 1500))) assets.click();
    const photo = await until(() => row("photo.png"));
    if (!photo) return report("error no picture in the tree");
    where("photo", photo);
    report("photo-ready");
    const rename = await until(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === "Rename"));
    if (!rename) return report("error no menu");
    where("rename", rename);
    report("menu-ready");
    await until(() => document.querySelector(".prompt-input, [role='dialog'] input"));
    await sleep(300);
    report("prompt-ready");
    const update = await until(() => buttonNamed("Update links"));
    if (!update) return report(`error no offer [${statusText()}]`);
    report(`offer [${document.querySelector("[role='dialog']")?.textContent ?? ""}]`);
    where("update", update);
    report("offer-ready");
    const done = await until(() => (statusText().startsWith("Updated links") ? statusText() : null));
    report(`update-status [${done}]`);
    report(`renamed-drawn ${(await until(() => drawn("shot.png"), 10000))?.naturalWidth ?? 0}`);
    report("finished");
  } catch (e) {
    report(`error ${e}`);
  }
})();
