// Runs inside the real window for scripts/window-savefail.sh: opens the
// Knowledge Base, tells the test where the entries "Alpha" and "Beta" and the
// open entry's body are, and then what it sees: the error shown after a failed
// save, the open entry's text, the question a switch or a close asks.
(async () => {
  const entryRow = (title) => [...document.querySelectorAll(".kb-entry-title")].find((e) => e.textContent.trim() === title);
  const dialogNamed = (name) => document.querySelector(`[role="dialog"][aria-label="${name}"]`);
  const banner = () => document.querySelector(".save-error-banner");
  const body = () => document.querySelector(".kb-view-body .cm-content");
  const answer = (dialog, label) => [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === label).click();
  try {
    const kbButton = await until(() => byLabel("Knowledge Base"));
    if (!kbButton) return report("error no Knowledge Base button");
    kbButton.click();
    const alpha = await until(() => entryRow("Alpha"));
    if (!alpha) return report("error no entry Alpha");
    alpha.click();
    if (!(await until(() => body() && body().textContent.includes("first words")))) return report("error Alpha did not open");
    await sleep(500);
    where("beta", entryRow("Beta"));
    where("body", body());
    report("kb-ready");
    // The test types; the save fails on the full disk.
    const error = await until(() => banner(), 15000);
    report(`error-shown ${error ? error.textContent : "none"}`);
    // Long after a passing status line would be gone, the error is still there.
    await sleep(4000);
    report(`error-still ${!!banner()}`);
    // The test clicks Beta: the app asks, and the answer keeps Alpha.
    const ask = await until(() => dialogNamed("Alpha could not be saved"), 15000);
    report(`switch-asked ${!!ask}`);
    if (!ask) return;
    answer(ask, "Cancel");
    await sleep(800);
    report(`after-switch text=[${body() ? body().textContent : ""}] banner=${!!banner()}`);
    // A close of the window asks too, and the window stays past the host's grace period.
    door({ cmd: "plugin:window|close", args: { label: "main" } });
    const closeAsk = await until(() => dialogNamed("Some text could not be saved"), 15000);
    report(`close-asked ${!!closeAsk}`);
    if (!closeAsk) return;
    await sleep(4500);
    report("still-open");
    answer(closeAsk, "Cancel");
    // The test frees the disk and presses Ctrl+S.
    report("waiting-for-room");
    const cleared = await until(() => !banner(), 20000);
    report(`error-cleared ${!cleared ? "no" : "yes"}`);
  } catch (e) {
    report(`error ${e}`);
  }
})();
