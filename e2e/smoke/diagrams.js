// Runs inside the real window for scripts/window-diagrams.sh: waits for the
// note's mermaid diagram to be drawn, reports its SVG, opens it in the viewer
// and reports what the viewer shows.
(async () => {
  try {
    let svg = null;
    for (let i = 0; i < 300 && !svg; i++) {
      svg = document.querySelector(".cm-md-mermaid-box svg");
      const err = document.querySelector(".cm-md-mermaid-error");
      if (err) return report(`error ${err.textContent}`);
      if (!svg) await sleep(100);
    }
    if (!svg) return report("error no diagram svg");
    const nodes = svg.querySelectorAll(".node").length;
    report(`diagram svg nodes=${nodes} text=${[...svg.querySelectorAll(".nodeLabel")].map((n) => n.textContent.trim()).join(",")}`);
    const r = svg.getBoundingClientRect();
    report(`diagram size ${r.width > 20 && r.height > 20 ? "visible" : `${r.width}x${r.height}`}`);
    // Time for the window script's screenshot of the note.
    await sleep(4000);
    const zoom = [...document.querySelectorAll(".cm-md-mermaid-tool")].find((b) => b.textContent.includes("Zoom"));
    zoom.click();
    await sleep(300);
    const viewer = document.querySelector(".diagram-viewer");
    report(`viewer ${viewer?.getAttribute("aria-label")} svg=${!!viewer?.querySelector(".dv-layer svg")} pct=${viewer?.querySelector(".dv-pct")?.textContent}`);
    await sleep(2500);
    report("settled");
  } catch (e) {
    report(`error ${e}`);
  }
})();
