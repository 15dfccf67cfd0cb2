// Runs inside the real window for scripts/window-about.sh: reports where the
// ribbon's About and Tips buttons are, then what the About dialog and the tour show.
(async () => {
  try {
    for (let i = 0; i < 200 && !byLabel("About Zudoze"); i++) await sleep(100);
    report(`at about ${at(byLabel("About Zudoze"))}`);
    report(`at tips ${at(byLabel("Tips"))}`);
    report("ready");
    let last = "";
    setInterval(() => {
      const about = document.querySelector('[role="dialog"][aria-label="About Zudoze"]');
      const tour = document.querySelector('[role="dialog"][aria-label="Tips"]');
      const logo = about?.querySelector("img.about-logo");
      const line = `state about=${!!about} version=[${about?.querySelector(".about-version")?.textContent ?? ""}] logo=${
        logo ? logo.complete && logo.naturalWidth > 0 : "none"
      } msg=[${about?.querySelector(".about-updatemsg")?.textContent ?? ""}] tour=${!!tour} card=[${
        tour?.querySelector(".tips-text h3")?.textContent ?? ""
      }] icon=${tour ? !!tour.querySelector(".tips-picture svg") : "none"}`;
      if (line !== last) {
        report((last = line));
        const check = about && [...about.querySelectorAll("button")].find((b) => b.textContent === "Check for updates");
        if (check) report(`at check ${at(check)}`);
      }
    }, 100);
  } catch (e) {
    report(`error ${e}`);
  }
})();
