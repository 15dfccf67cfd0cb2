// Runs inside the real window for scripts/window-plan-modes.sh: reports where the shown plan's Resources
// button and the Knowledge Base button are, then every change of which tab is shown and its plan's mode.
(async () => {
  const shown = () => [...document.querySelectorAll(".plan-view")].find((v) => v.offsetParent !== null);
  const modeOf = (v) => [...(v?.querySelectorAll(".plan-tb-btn.active") ?? [])].map((b) => b.textContent.trim()).find((t) => t === "Tasks" || t === "Resources") ?? "none";
  try {
    if (!(await until(() => shown()?.querySelector(".plan-trow")))) return report("error no plan view");
    const resources = [...shown().querySelectorAll("button")].find((b) => b.textContent.trim() === "Resources");
    report(`at resources ${at(resources)}`);
    where("kb", byLabel("Knowledge Base"));
    let last = "";
    setInterval(() => {
      const tab = document.querySelector('[role="tab"][aria-selected="true"]')?.textContent.replace(/Close.*$/, "").trim();
      const line = `state tab=${tab ?? "none"} mode=${modeOf(shown())}`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
