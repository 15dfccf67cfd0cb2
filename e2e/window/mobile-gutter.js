// Runs inside the real window for scripts/window-mobile-gutter.sh: the phone
// layout with a note open; reports where the next control is for the script
// to click, and how far the line numbers sit from their lines after the text
// size changed, in the narrow layout and in the wide one beside the settings.
(async () => {
  try {
    // Only the controls inside the window, scrolled into view first, so a click never misses.
    const place = (name, el) => {
      if (!el) return report(`missing ${name}`);
      el.scrollIntoView({ block: "center" });
      where(name, el);
    };
    const button = (name, scope = document) => [...scope.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || b.textContent.trim() === name);
    const noteRow = () => [...document.querySelectorAll(".mobile-row")].find((r) => r.textContent.includes("idea.md"));
    const size = () => document.querySelector(".mobile-textsize-value")?.textContent ?? "";
    // The largest distance between a line's top and its number's top, in pixels.
    const drift = () => {
      const lines = [...document.querySelectorAll(".cm-content > .cm-line")];
      const numbers = [...document.querySelectorAll(".cm-lineNumbers .cm-gutterElement")].filter((g) => /^\d+$/.test(g.textContent));
      if (lines.length === 0 || numbers.length === 0) return "none";
      let worst = 0;
      for (const g of numbers) {
        const line = lines[Number(g.textContent) - 1];
        if (line) worst = Math.max(worst, Math.abs(line.getBoundingClientRect().top - g.getBoundingClientRect().top));
      }
      return Math.round(worst);
    };
    // The editor has drawn: lines and numbers in place, then two frames more.
    const settled = async () => {
      await until(() => document.querySelector(".cm-content > .cm-line") && document.querySelector(".cm-lineNumbers .cm-gutterElement"));
      await sleep(800);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    };
    const tab = (name) => {
      const bar = document.querySelector(".mobile-tabbar");
      return bar && button(name, bar);
    };
    const larger = async (want, tabName) => {
      place(tabName, await until(() => tab("Settings")));
      await until(() => document.querySelector(".mobile-textsize-value"));
      for (let s = size(); s !== want; s = size()) {
        place("larger", await until(() => button("Larger text")));
        await until(() => size() !== s);
      }
      report(`size ${size()}`);
    };

    await until(() => document.querySelector(".mobile-tabbar"), 30000);
    report("ready");
    await until(() => window.innerWidth < 500);
    await sleep(500);
    place("note", await until(noteRow));
    await settled();
    report(`drift-open ${drift()} size=${getComputedStyle(document.querySelector(".cm-content")).fontSize}`);

    // Narrow: back to the lists, a larger text size in Settings, the note again.
    place("back", button("Back"));
    await larger("120%", "settings-tab");
    place("files-tab", await until(() => tab("Files")));
    place("note", await until(noteRow));
    await until(() => document.querySelector(".cm-content"));
    await settled();
    report(`drift-narrow ${drift()} size=${getComputedStyle(document.querySelector(".cm-content")).fontSize}`);
    report("narrow-done");

    // Wide: the settings beside the open note, which changes size while it shows.
    await until(() => window.innerWidth >= 700, 30000);
    await sleep(800);
    await larger("140%", "settings-tab-wide");
    await settled();
    report(`drift-wide ${drift()} size=${getComputedStyle(document.querySelector(".cm-content")).fontSize}`);
    report("done");
  } catch (e) {
    report(`error ${e}`);
  }
})();
