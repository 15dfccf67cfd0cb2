// Runs inside the real window for scripts/window-sync.sh. First load: turns on
// automatic backups into the folder the script names (__BACKUP_DIR__) and
// reloads. Then it reports where to click and what the backup section shows.
(async () => {
  try {
    if (localStorage.getItem("zudoze.autobackup.folder") !== "__BACKUP_DIR__") {
      localStorage.setItem("zudoze.autobackup.enabled", "true");
      localStorage.setItem("zudoze.autobackup.folder", "__BACKUP_DIR__");
      localStorage.setItem("zudoze.autobackup.encrypt", "true");
      report("seeded");
      location.reload();
      return;
    }
    for (let i = 0; i < 200 && !byLabel("Settings"); i++) await sleep(100);
    where("settings", byLabel("Settings"));
    report("ready");
    let last = "";
    setInterval(() => {
      const dialog = document.querySelector('[role="dialog"][aria-label="Settings"]');
      const pw = byLabel("Automatic backup password");
      const rows = [...document.querySelectorAll(".backup-row")];
      const stored = Object.keys(localStorage).filter((k) => k.includes("passphrase")).length;
      const line = `state dialog=${!!dialog} heading=[${dialog?.querySelector("h3")?.textContent ?? ""}] pwlen=${pw?.value.length ?? -1} rows=${
        rows.length
      } tags=[${rows.map((r) => r.querySelector(".backup-tag")?.textContent ?? "-").join(",")}] stored=${stored} status=[${
        document.querySelector('[data-testid="status-message"]')?.textContent ?? ""
      }] focus=${document.activeElement === pw}`;
      if (line !== last) {
        report((last = line));
        if (dialog) {
          // The section scrolls inside the dialog: bring the password field into view first.
          if (pw) pw.scrollIntoView({ block: "center" });
          where("backup", buttonNamed("Backup & Restore"));
          where("password", pw);
          where("backupnow", buttonNamed("Back up now"));
        }
      }
    }, 100);
  } catch (e) {
    report(`error ${e}`);
  }
})();
