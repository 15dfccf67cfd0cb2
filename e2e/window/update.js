// Runs inside the real window for scripts/package-test.sh: reports where the
// ribbon's About button is, then the About dialog's update button (its text
// and where it is) and its message whenever they change.
(async () => {
  try {
    await until(() => byLabel("About Zudoze"));
    where("about", byLabel("About Zudoze"));
    report("ready");
    let last = "";
    setInterval(() => {
      const about = document.querySelector('[role="dialog"][aria-label="About Zudoze"]');
      const button = about?.querySelector("button.about-primary");
      const line = `update about=${!!about} button=[${button?.textContent ?? ""}] msg=[${
        about?.querySelector(".about-updatemsg")?.textContent ?? ""
      }]`;
      if (line === last) return;
      last = line;
      if (button) where("primary", button);
      report(line);
    }, 100);
  } catch (e) {
    report(`error ${e}`);
  }
})();
