// Runs inside the real window for scripts/window-settings.sh: reports where to
// click, then what the settings dialog shows after each step the script takes.
(async () => {
  try {
    for (let i = 0; i < 200 && !byLabel("Settings"); i++) await sleep(100);
    where("settings", byLabel("Settings"));
    report("ready");
    let last = "";
    setInterval(() => {
      const dialog = document.querySelector('[role="dialog"][aria-label="Settings"]');
      const list = document.querySelector('[role="listbox"]');
      const recorder = byLabel("Shortcut for a new note");
      const line = `state dialog=${!!dialog} theme=${document.documentElement.dataset.theme ?? "warm"} list=${!!list} recorder=[${
        recorder?.textContent ?? ""
      }] heading=[${dialog?.querySelector("h3")?.textContent ?? ""}]`;
      if (line !== last) {
        report((last = line));
        if (dialog) {
          // The page may be taller than the dialog at this window size: once the theme is chosen, the
          // dropdown below the theme cards is scrolled to, before any place to click is reported.
          if (document.documentElement.dataset.theme === "nord") byLabel("When there are many tabs")?.scrollIntoView({ block: "nearest" });
          where("appearance", buttonNamed("Appearance"));
          where("capture", buttonNamed("Quick Capture"));
          where("nord", buttonNamed("Nord"));
          where("layout", byLabel("When there are many tabs"));
          where("recorder", recorder);
        }
        if (list) {
          const r = list.getBoundingClientRect();
          report(`list-box ${r.width > 0 && r.height > 0 && r.bottom <= innerHeight ? "visible" : "hidden"}`);
        }
      }
    }, 100);
  } catch (e) {
    report(`error ${e}`);
  }
})();
