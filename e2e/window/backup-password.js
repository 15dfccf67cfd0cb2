// Runs inside the real window for scripts/window-backup-password.sh: a wrong
// or unkept backup password met while the settings dialog is open is said in
// the dialog (the prompt, or the Backup page), on top, and stays there after
// the status line behind the dialog has cleared.
(async () => {
  try {
    const settings = () => document.querySelector('[role="dialog"][aria-label="Settings"]');
    const prompt = () => document.querySelector(".prompt-dialog");
    const notice = () => settings()?.querySelector(".backup-notice .settings-warn");
    const status = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
    const statusCleared = () => ["", "Ready"].includes(status());
    // Scrolled into the dialog's sight first, so that the script's click lands on it.
    const place = (name, el) => {
      el?.scrollIntoView({ block: "center" });
      where(name, el);
    };
    // Seen by the user: the middle of the element is the element itself, not something laid over it.
    const onTop = (el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return !!hit && el.contains(hit);
    };
    await until(() => byLabel("Settings"), 30000);
    const folder = localStorage.getItem("zudoze.autobackup.folder");
    // A protected backup made with a password the user no longer has.
    const made = await door({
      cmd: "backup_write",
      args: { target: `${folder}/zudoze-backup-20260101-090000.zudoze`, manifest: "{}", kbRoot: null, password: "right horse", keep: null },
    });
    report(`made ${made}`);
    byLabel("Settings").click();
    await until(settings);
    (await until(() => [...settings().querySelectorAll("button")].find((b) => b.textContent.trim() === "Backup & Restore"))).click();
    const restore = await until(() => buttonNamed("Restore…"));
    place("restore", restore);

    // 1. Restoring from the list with a wrong password (typed by the script).
    const ask = await until(prompt);
    report(`prompt-open ${ask ? ask.getAttribute("aria-label") : "none"}`);
    const err = await until(() => prompt()?.querySelector('[role="alert"]'));
    report(`restore-wrong [${err?.textContent ?? ""}] on-top=${!!err && onTop(err)} settings-open=${!!settings()}`);
    await until(() => !prompt());
    report(`restore-closed settings-open=${!!settings()}`);

    // 2. Back up now with no automatic password: the password prompt is cancelled.
    place("backup-now", buttonNamed("Back up now"));
    await until(() => prompt()?.getAttribute("aria-label") === "Password to protect this backup:");
    report("ask-open");
    let n = await until(notice);
    report(`backup-now [${n?.textContent ?? ""}] on-top=${!!n && onTop(n)}`);
    // The status line behind the dialog clears; the dialog keeps saying it.
    await until(statusCleared, 30000);
    report(`backup-now-later [${notice()?.textContent ?? ""}] status-cleared=${statusCleared()}`);
    place("dismiss", buttonNamed("Dismiss"));
    await until(() => !notice());
    report("dismissed");

    // 3. Changing the automatic password while the keyring is locked.
    place("password", byLabel("Automatic backup password"));
    n = await until(notice, 30000);
    report(`password-kept [${n?.textContent ?? ""}] on-top=${!!n && onTop(n)}`);
    await until(statusCleared, 30000);
    report(`password-later [${notice()?.textContent ?? ""}]`);
    report("done");
  } catch (e) {
    report(`error ${e}`);
  }
})();
