// Runs inside the real window for scripts/window-plan.sh: waits for the plan view, reports where its
// controls are, then every change of the rows, the bars, the focused field and the first row's percent.
const focusName = (el) => (el?.classList?.contains("plan-pred-input") ? "pred" : el?.dataset?.col ?? el?.tagName);

(async () => {
  const view = () => document.querySelector(".plan-view");
  try {
    for (let i = 0; i < 200 && !view()?.querySelector(".plan-trow"); i++) await sleep(100);
    if (!view()) return report("error no plan view");
    const add = [...view().querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Add task");
    report(`at add ${at(add)}`);
    // In a plan of sixteen tasks: task 7's number, and task 14's name (where task 15 sits once 7 is gone).
    const row7 = view().querySelector('.plan-trow[data-task-id="7"] .plan-row-num span');
    if (row7) {
      report(`at row7 ${at(row7)}`);
      report(`at task14 ${at(view().querySelector('.plan-trow[data-task-id="14"] input[data-col="task"]'))}`);
    } else {
      // The Resource column lies beyond the task pane's width: scroll the pane to it first.
      const resource = view().querySelector('.plan-trow[data-task-id="2"] input[data-col="resource"]');
      resource.scrollIntoView({ block: "nearest", inline: "nearest" });
      await sleep(200);
      report(`at resource ${at(resource)}`);
      report(`at row2 ${at(view().querySelector('.plan-trow[data-task-id="2"] .plan-row-num span'))}`);
      report(`at pct1 ${at(view().querySelector('.plan-trow[data-task-id="1"] .plan-cell-pct'))}`);
      report(`at pred1 ${at(view().querySelector('.plan-trow[data-task-id="1"] .plan-pred-btn'))}`);
    }
    let last = "";
    setInterval(() => {
      const v = view();
      const icons = [...(v?.querySelectorAll(".plan-toolbar svg") ?? [])].filter((s) => s.getBoundingClientRect().width >= 14).length;
      const line = `state rows=${v?.querySelectorAll(".plan-trow").length} bars=${v?.querySelectorAll(".plan-bar").length} icons-drawn=${icons >= 10} months=[${[
        ...(v?.querySelectorAll(".plan-axis-month") ?? []),
      ]
        .map((m) => m.textContent)
        .join(",")}] focus=${focusName(document.activeElement)} value=[${document.activeElement?.value ?? ""}] pct1=[${
        v?.querySelector('.plan-trow[data-task-id="1"] .plan-col-percent')?.textContent ?? ""
      }] task14=[${v?.querySelector('.plan-trow[data-task-id="14"] input[data-col="task"]')?.value ?? ""}]`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
