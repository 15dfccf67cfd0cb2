// Runs inside the real window for scripts/window-plan-resources.sh: waits for the plan view, reports where
// its Resources button is, then every change of the resource view's groups, overlap marks and hatching.
(async () => {
  const view = () => document.querySelector(".plan-view");
  try {
    for (let i = 0; i < 200 && !view()?.querySelector(".plan-trow"); i++) await sleep(100);
    if (!view()) return report("error no plan view");
    const button = [...view().querySelectorAll("button")].find((b) => b.textContent.trim() === "Resources");
    report(`at resources ${at(button)}`);
    let last = "";
    setInterval(() => {
      const v = view();
      const groups = [...(v?.querySelectorAll(".plan-rsrc-row.group") ?? [])].map(
        (g) => `${g.querySelector(".plan-rsrc-gname")?.textContent} ${g.querySelector(".plan-rsrc-gstat")?.textContent}`,
      );
      const line = `state groups=[${groups.join(" | ")}] rows=${v?.querySelectorAll(".plan-rsrc-row").length ?? 0} hatches=${
        v?.querySelectorAll(".plan-conflict-rect").length ?? 0
      }`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
