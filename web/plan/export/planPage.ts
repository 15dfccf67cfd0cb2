// The script inside an exported plan page. It is embedded as its own source text, so it must stand alone:
// no imports, no outside names, only the DOM. Every text from the note goes in as a text node or an
// attribute value, never as markup.
import type { PlanPageData } from "./htmlData";

export function renderPlanPage(P: PlanPageData, doc: Document): void {
  const SVG = "http://www.w3.org/2000/svg";
  const DPD: Record<string, number> = { day: 30, week: 16, month: 5 };
  const RANGE: Record<string, number[]> = { day: [3, 10, 35], week: [7, 21, 90], month: [14, 62, 200] };
  const ROW = 32;
  const HEAD = 46;
  // Large plans draw only the rows in view, with this many to spare either side.
  const OVERSCAN = 12;
  // A date typed far off (year 9999) must not make the chart draw millions of days.
  const REACH_DAYS = 3660;
  const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
  const LABELS: Record<string, string> = { task: "Task", start: "Start", end: "End", days: "Days", percent: "%", predecessor: "Pred.", resource: "Resource", notes: "Notes" };
  const HL = ["orange", "pink", "purple", "blue", "teal", "green"];
  const STATUSES = ["milestone", "done", "overdue", "lateStart", "notStarted", "inProgress"];
  let zoom = P.zoom;
  const collapsed = new Set(P.collapsed);
  let selected: number | null = null;
  const byId = (id: string) => doc.getElementById(id) as HTMLElement;
  const paneTask = byId("paneTask");
  const paneGantt = byId("paneGantt");
  const leftInner = byId("leftInner");
  const ganttWrap = byId("ganttWrap");

  const dayNum = (iso: string) => {
    const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(iso || "");
    return m ? Math.round(Date.UTC(+m[1], +m[2] - 1, +m[3]) / 86400000) : NaN;
  };
  const isoOf = (n: number) => new Date(n * 86400000).toISOString().slice(0, 10);
  const workdays = new Set(P.workdays);
  const holidays = new Set(P.holidays);
  const isWork = (n: number) => workdays.has((((n + 4) % 7) + 7) % 7) && !holidays.has(isoOf(n));
  const today = dayNum(P.today);

  function el(tag: string, cls?: string, text?: string): HTMLElement {
    const e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svg(tag: string, attrs: Record<string, string | number>, parent?: Element): SVGElement {
    const e = doc.createElementNS(SVG, tag) as SVGElement;
    for (const k of Object.keys(attrs)) e.setAttribute(k, String(attrs[k]));
    if (parent) parent.appendChild(e);
    return e;
  }
  function icon(d: string[]): SVGElement {
    const s = svg("svg", { width: 14, height: 14, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": 2, "stroke-linecap": "round", "stroke-linejoin": "round" });
    for (const p of d) svg("path", { d: p }, s);
    return s;
  }
  const CALENDAR = ["M4 7a2 2 0 0 1 2 -2h12a2 2 0 0 1 2 2v12a2 2 0 0 1 -2 2h-12a2 2 0 0 1 -2 -2v-12z", "M16 3v4", "M8 3v4", "M4 11h16"];

  function visibleRows() {
    if (P.mode === "resources") return P.tasks;
    const out = [];
    let hideDeeper = -1;
    for (const t of P.tasks) {
      if (hideDeeper >= 0 && t.depth > hideDeeper) continue;
      hideDeeper = t.isSummary && collapsed.has(t.id) ? t.depth : -1;
      out.push(t);
    }
    return out;
  }

  function timeline() {
    const [lead, tail, min] = RANGE[zoom];
    const startDay = Number.isFinite(dayNum(P.configStart)) ? dayNum(P.configStart) : today;
    const near = (d: number) => Number.isFinite(d) && Math.abs(d - startDay) <= REACH_DAYS;
    let first = Math.min(startDay, today);
    let last = Math.max(startDay, today);
    for (const t of P.tasks) {
      const s = dayNum(t.cs);
      const e = dayNum(t.ce);
      if (near(s)) first = Math.min(first, s);
      if (near(e)) last = Math.max(last, e);
    }
    first -= lead;
    return { first, total: Math.max(min, tail + last - first) };
  }

  /** The rows the chart pane shows now, with some to spare. */
  function rowWindow(count: number) {
    const height = paneGantt.clientHeight || 1600;
    const first = Math.max(0, Math.floor(paneGantt.scrollTop / ROW) - OVERSCAN);
    const last = Math.min(count, Math.ceil((paneGantt.scrollTop + height) / ROW) + OVERSCAN);
    return { first, last: Math.max(first, last) };
  }

  /** An empty block as tall as `n` rows, standing in for rows that are not drawn. */
  function spacer(n: number) {
    const s = el("div");
    s.style.height = n * ROW + "px";
    return s;
  }

  function renderTable(rows: PlanPageData["tasks"], win: { first: number; last: number }) {
    const keys = P.colOrder;
    const width = (k: string) => Math.max(20, Number(P.cols[k]) || 120);
    const table = el("div", "plan-table");
    // The number column is as wide as the longest number needs (12px digits and the cell's padding):
    // a width saved for short ids would cut the first digits of 1000 and above.
    const longestId = String(rows.reduce((m, t) => Math.max(m, t.id), 0)).length;
    const idWidth = Math.max(width("id"), 18 + 8 * longestId);
    table.style.minWidth = idWidth + keys.reduce((a, k) => a + width(k), 0) + 16 + "px";
    const head = el("div", "plan-thead");
    const idHead = el("div", "plan-th-id", "#");
    idHead.style.width = idWidth + "px";
    head.appendChild(idHead);
    for (const k of keys) {
      const known = k in LABELS;
      const cell = el("div", "plan-th-cell " + (known ? "plan-col-" + k : "plan-col-extra"), known ? LABELS[k] : (P.extraLabels[k] ?? ""));
      cell.style.width = width(k) + "px";
      head.appendChild(cell);
    }
    table.appendChild(head);
    table.appendChild(spacer(win.first));
    for (const t of rows.slice(win.first, win.last)) {
      const colour = P.colors[t.id];
      const cls = ["plan-trow"];
      if (t.isSummary) cls.push("summary");
      if (t.isMilestone) cls.push("milestone");
      if (HL.includes(colour)) cls.push("hl-" + colour);
      if (selected === t.id) cls.push("selected");
      if (STATUSES.includes(t.status)) cls.push("status-" + t.status);
      const row = el("div", cls.join(" "));
      row.setAttribute("data-row", String(t.id));
      const num = el("div", "plan-row-num", String(t.id));
      num.style.width = idWidth + "px";
      num.style.justifyContent = "flex-end";
      num.style.paddingRight = "6px";
      num.style.boxSizing = "border-box";
      row.appendChild(num);
      for (const k of keys) {
        const td = el("div", "plan-td");
        td.style.width = width(k) + "px";
        if (k === "task") {
          const box = el("div", "plan-cell-task");
          box.style.paddingLeft = 4 + 13 * Math.min(6, t.depth) + "px";
          if (t.isSummary) {
            const closed = collapsed.has(t.id);
            const b = el("button", "plan-icon-btn plan-chevron");
            b.setAttribute("type", "button");
            b.setAttribute("data-collapse", String(t.id));
            b.title = closed ? "Expand" : "Collapse";
            b.appendChild(icon([closed ? "M9 6l6 6l-6 6" : "M6 9l6 6l6 -6"]));
            box.appendChild(b);
          } else box.appendChild(el("span", "plan-chevron-spacer"));
          const name = el("span", "plan-name plan-name-cell", t.name);
          name.title = t.name;
          box.appendChild(name);
          if (t.status === "overdue" || t.status === "lateStart") {
            const late = t.status === "lateStart";
            const s = el("span", "plan-status-icon " + (late ? "late" : "overdue"));
            s.title = late ? "Should have started: past Start and still 0%" : "Overdue: past End and not 100%";
            s.appendChild(icon(late ? [...CALENDAR.slice(1), "M18 16.5v1.5l.5 .5", "M14 18a4 4 0 1 0 8 0a4 4 0 1 0 -8 0"] : [...CALENDAR, "M10 16l4 -4", "M10 12l4 4"]));
            box.appendChild(s);
          }
          td.appendChild(box);
        } else {
          const text =
            k === "start" ? t.startDisp : k === "end" ? t.endDisp : k === "days" ? t.dispDays : k === "percent" ? t.dispPercent + "%"
              : k === "predecessor" ? t.predText : k === "resource" ? t.resource : k === "notes" ? t.notes : (t.extra[k] ?? "");
          const span = el("span", "plan-cell-ro", text);
          span.style.textAlign = k === "days" ? "right" : k === "percent" ? "center" : "left";
          span.style.color = "inherit";
          if (text.length > 8) span.title = text;
          td.appendChild(span);
        }
        row.appendChild(td);
      }
      table.appendChild(row);
    }
    table.appendChild(spacer(rows.length - win.last));
    return table;
  }

  function renderResources(rows: PlanPageData["tasks"], win: { first: number; last: number }) {
    const box = el("div", "plan-rsrc-left");
    const head = el("div", "plan-rsrc-head", "Resource / Task");
    head.style.height = HEAD + "px";
    box.appendChild(head);
    box.appendChild(spacer(win.first));
    rows.forEach((t, i) => {
      if (i < win.first || i >= win.last) return;
      const label = P.labels[i];
      const row = el("div", "plan-rsrc-row" + (label && label.kind === "group" ? " group" : "") + (selected === t.id ? " selected" : ""));
      row.setAttribute("data-row", String(t.id));
      if (label && label.kind === "group") {
        row.appendChild(el("span", "plan-rsrc-gname", label.name));
        row.appendChild(el("span", "plan-rsrc-gstat", label.days + "d · " + label.count + (label.conflict ? " · ⚠" : "")));
      } else if (label) {
        if (label.parent) row.appendChild(el("span", "plan-rsrc-parent", label.parent + " › "));
        row.appendChild(doc.createTextNode((label.milestone ? "◆ " : "") + label.name));
        row.title = label.parent ? label.parent + " › " + label.name : label.name;
      }
      box.appendChild(row);
    });
    box.appendChild(spacer(rows.length - win.last));
    return box;
  }

  function linkPath(a: number, o: number, c: number, d: number, toLeft: boolean): string {
    const f = d > o ? d - 16 : d + 16;
    let pts: number[][];
    if ((toLeft && c >= a) || (!toLeft && c <= a)) pts = [[a, o], [a, d], [c, d]];
    else if (toLeft) pts = [[a, o], [a + 9, o], [a + 9, f], [c - 9, f], [c - 9, d], [c, d]];
    else pts = [[a, o], [a - 9, o], [a - 9, f], [c + 9, f], [c + 9, d], [c, d]];
    pts = pts.filter((p, i) => i === 0 || p[0] !== pts[i - 1][0] || p[1] !== pts[i - 1][1]);
    const fmt = (p: number[]) => Math.round(p[0] * 100) / 100 + "," + Math.round(p[1] * 100) / 100;
    if (pts.length < 3) return "M" + fmt(pts[0]) + " L" + fmt(pts[pts.length - 1]);
    const dist = (p: number[], q: number[]) => Math.hypot(q[0] - p[0], q[1] - p[1]);
    const toward = (from: number[], to: number[], r: number) => {
      const len = dist(from, to) || 1;
      return [from[0] + ((to[0] - from[0]) * r) / len, from[1] + ((to[1] - from[1]) * r) / len];
    };
    let path = "M" + fmt(pts[0]);
    for (let i = 1; i < pts.length - 1; i++) {
      const r = Math.min(5, dist(pts[i - 1], pts[i]) / 2, dist(pts[i], pts[i + 1]) / 2);
      path += " L" + fmt(toward(pts[i], pts[i - 1], r)) + " Q" + fmt(pts[i]) + " " + fmt(toward(pts[i], pts[i + 1], r));
    }
    return path + " L" + fmt(pts[pts.length - 1]);
  }

  function renderChart(rows: PlanPageData["tasks"], tl: { first: number; total: number }): SVGElement {
    const dw = DPD[zoom];
    const W = tl.total * dw;
    const H = Math.max(ROW, rows.length * ROW);
    const x = (n: number) => (n - tl.first) * dw;
    const wrap = ganttWrap;
    wrap.replaceChildren();
    wrap.style.width = W + "px";
    const head = svg("svg", { class: "plan-gantt-header", width: W, height: HEAD });
    const body = svg("svg", { class: "plan-gantt-body", width: W, height: H });
    const defs = svg("defs", {}, body);
    const grad = svg("linearGradient", { id: "planFillGrad", x1: 0, x2: 1, y1: 0, y2: 0 }, defs);
    svg("stop", { offset: "0%", "stop-color": "#5BA0E8" }, grad);
    svg("stop", { offset: "100%", "stop-color": "#0C447C" }, grad);
    for (const [id, size] of [["planDepArrow", 7], ["planDepArrowA", 8]] as [string, number][]) {
      const m = svg("marker", { id, class: id === "planDepArrow" ? "plan-dep-arrow" : "plan-dep-arrow-a", markerWidth: size, markerHeight: size, refX: 5, refY: 3, orient: "auto" }, defs);
      svg("path", { d: "M0,0 L5,3 L0,6 Z" }, m);
    }
    const pat = svg("pattern", { id: "planConflict", width: 6, height: 6, patternUnits: "userSpaceOnUse", patternTransform: "rotate(45)" }, defs);
    svg("rect", { width: 6, height: 6, fill: "rgba(226,80,74,0.18)" }, pat);
    svg("line", { x1: 0, y1: 0, x2: 0, y2: 6, stroke: "#E2504A", "stroke-width": 1.4 }, pat);

    const rowLayer = svg("g", { class: "plan-row-layer" }, body);

    // Axis: month segments, ticks and off days.
    let month = "";
    let segX = 0;
    let segLabel = "";
    const closeSeg = () => {
      if (!month) return;
      svg("line", { class: "plan-grid strong", x1: segX, x2: segX, y1: 0, y2: HEAD }, head);
      svg("line", { class: "plan-grid strong", x1: segX, x2: segX, y1: 0, y2: H }, body);
      const label = svg("text", { class: "plan-axis-month", x: segX + 6, y: zoom === "month" ? 28 : 15 }, head);
      label.textContent = segLabel;
    };
    for (let d = 0; d < tl.total; d++) {
      const n = tl.first + d;
      const iso = isoOf(n);
      const px = d * dw;
      if (iso.slice(0, 7) !== month) {
        closeSeg();
        month = iso.slice(0, 7);
        segX = px;
        segLabel = MONTHS[+iso.slice(5, 7) - 1] + " " + iso.slice(0, 4);
      }
      const weekday = (((n + 4) % 7) + 7) % 7;
      if (zoom === "day" || (zoom === "week" && (weekday === 1 || d === 0))) {
        const t = svg("text", { class: "plan-axis-tick", x: px + 3, y: 39 }, head);
        t.textContent = String(+iso.slice(8, 10));
        svg("line", { class: "plan-grid", x1: px, x2: px, y1: 0, y2: H }, body);
      }
      if (zoom !== "month") {
        const kind = holidays.has(iso) ? "plan-holiday" : !isWork(n) ? "plan-weekend" : "";
        if (kind) {
          svg("rect", { class: kind, x: px, y: 23, width: dw, height: 23 }, head);
          svg("rect", { class: kind, x: px, y: 0, width: dw, height: H }, body);
        }
      }
    }
    closeSeg();
    svg("line", { class: "plan-grid", x1: 0, x2: W, y1: 45.5, y2: 45.5 }, head);
    const tx = x(today);
    if (tx >= 0 && tx <= W) {
      svg("line", { class: "plan-today-line", x1: tx, x2: tx, y1: 0, y2: H }, body);
      svg("path", { class: "plan-today-mark", d: `M${tx - 4},45 L${tx + 4},45 L${tx},40 Z` }, head);
    }
    wrap.appendChild(head);
    wrap.appendChild(body);
    return rowLayer;
  }

  /** Bars, links, the selection and resource overlaps of the rows in the window; the rest are not drawn. */
  function renderRows(layer: SVGElement, rows: PlanPageData["tasks"], tl: { first: number; total: number }, win: { first: number; last: number }) {
    const dw = DPD[zoom];
    const W = tl.total * dw;
    const x = (n: number) => (n - tl.first) * dw;
    const body = svg("g", {});
    const index = new Map<number, number>();
    rows.forEach((t, i) => index.set(t.id, i));
    if (selected !== null && index.has(selected)) svg("rect", { class: "plan-row-selected", x: 0, y: index.get(selected)! * ROW, width: W, height: ROW }, body);

    const ends = new Map<number, { l: number; r: number; y: number }>();
    const drawn = (i: number) => i >= win.first && i < win.last;
    rows.forEach((t, i) => {
      const y = i * ROW + 16;
      const s = dayNum(t.cs);
      const e = Math.max(s, dayNum(t.ce));
      if (!Number.isFinite(s)) return;
      const left = x(s);
      const right = x(e + 1);
      if (!drawn(i)) {
        // Only where its links start and end; the bar itself is off screen.
        const cx = left + dw / 2;
        ends.set(t.id, t.isMilestone ? { l: cx - 7, r: cx + 7, y } : { l: left, r: Math.max(right, left + dw), y });
        return;
      }
      let tip = t.name + "\n" + (t.startDisp || t.cs) + " → " + (t.endDisp || t.ce);
      let shape: SVGElement;
      if (t.isMilestone) {
        const cx = left + dw / 2;
        shape = svg("path", { class: "plan-milestone", d: `M${cx},${y - 7} L${cx + 7},${y} L${cx},${y + 7} L${cx - 7},${y} Z` }, body);
        ends.set(t.id, { l: cx - 7, r: cx + 7, y });
      } else if (t.isSummary) {
        const r = Math.max(right, left + dw);
        const top = y - 3;
        shape = svg("path", { class: "plan-summary", d: `M${left},${top} H${r} V${top + 8} L${r - 5},${top + 6} H${left + 5} L${left},${top + 8} Z` }, body);
        ends.set(t.id, { l: left, r, y });
      } else {
        const r = Math.max(right, left + dw);
        const g = svg("g", { class: "plan-bar-g" }, body);
        const st = STATUSES.includes(t.status) ? t.status : "notStarted";
        shape = svg("rect", { class: "plan-bar plan-bar-" + st, x: left, y: y - 8, width: r - left, height: 16, rx: 4 }, g);
        const pct = Math.max(0, Math.min(100, t.percent));
        const fill = Math.round(((r - left) * pct) / 100);
        if (fill > 0) svg("rect", { class: "plan-bar-fill", x: left, y: y - 8, width: fill, height: 16, rx: 4, fill: "url(#planFillGrad)" }, g);
        const showPct = P.showPct && pct > 0 && pct < 100;
        if (showPct) svg("text", { class: "plan-bar-label", x: r + 6, y: y + 4 }, g).textContent = pct + "%";
        if (P.mode === "tasks" && P.showRes && t.resource) svg("text", { class: "plan-bar-res", x: r + (showPct ? 36 : 6), y: y + 4 }, g).textContent = t.resource;
        tip += "\n" + t.dispDays + "d · " + t.percent + "%";
        ends.set(t.id, { l: left, r, y });
      }
      if (t.resource) tip += "\n" + t.resource;
      shape.setAttribute("data-row", String(t.id));
      svg("title", {}, shape).textContent = tip;
    });

    if (P.mode === "tasks" && P.showLinks) {
      const g = svg("g", { class: "plan-deps" }, body);
      const later: [string, boolean][] = [];
      for (const t of rows) {
        for (const dep of t.deps) {
          const p = ends.get(dep.on);
          const s = ends.get(t.id);
          if (!p || !s) continue;
          const rowA = index.get(dep.on)!;
          const rowB = index.get(t.id)!;
          if (Math.max(rowA, rowB) < win.first || Math.min(rowA, rowB) >= win.last) continue;
          const fromRight = dep.type === "FS" || dep.type === "FF";
          const toLeft = dep.type === "FS" || dep.type === "SS";
          const d = linkPath(fromRight ? p.r : p.l, p.y, toLeft ? s.l : s.r, s.y, toLeft);
          later.push([d, selected === t.id || selected === dep.on]);
        }
      }
      for (const [d, active] of [...later.filter((l) => !l[1]), ...later.filter((l) => l[1])]) {
        svg("path", { class: "plan-dep-link" + (active ? " active" : ""), d, "marker-end": active ? "url(#planDepArrowA)" : "url(#planDepArrow)" }, g);
      }
    }
    for (const c of P.conflictRanges) {
      if (!drawn(c.row)) continue;
      const s = dayNum(c.s);
      const e = dayNum(c.e);
      svg("rect", { class: "plan-conflict-rect", x: x(s), y: c.row * ROW + 7, width: (e - s + 1) * dw, height: 18, fill: "url(#planConflict)" }, body);
    }
    layer.replaceChildren(body);
  }

  let tl = timeline();
  let rows = visibleRows();
  let win = { first: 0, last: 0 };
  let rowLayer: SVGElement | null = null;
  function drawWindow() {
    leftInner.replaceChildren(P.mode === "resources" ? renderResources(rows, win) : renderTable(rows, win));
    if (rowLayer) renderRows(rowLayer, rows, tl, win);
  }
  function redraw() {
    rows = visibleRows();
    tl = timeline();
    rowLayer = renderChart(rows, tl);
    win = rowWindow(rows.length);
    drawWindow();
  }
  // Scrolling draws the rows that come into view, once a frame at most.
  let queued = 0;
  const followWindow = () => {
    if (queued) return;
    queued = requestAnimationFrame(() => {
      queued = 0;
      const next = rowWindow(rows.length);
      if (next.first === win.first && next.last === win.last) return;
      win = next;
      drawWindow();
    });
  };
  function scrollToToday() {
    const px = (today - tl.first) * DPD[zoom];
    paneGantt.scrollLeft = Math.max(0, px - paneGantt.clientWidth * 0.35);
  }

  doc.addEventListener("click", (ev) => {
    const target = ev.target as Element | null;
    if (!target || !target.closest) return;
    const fold = target.closest("[data-collapse]");
    if (fold) {
      const id = Number(fold.getAttribute("data-collapse"));
      if (collapsed.has(id)) collapsed.delete(id);
      else collapsed.add(id);
      redraw();
      return;
    }
    const zoomBtn = target.closest("[data-zoom]");
    if (zoomBtn) {
      const z = zoomBtn.getAttribute("data-zoom");
      if (z && z in DPD) {
        zoom = z as PlanPageData["zoom"];
        doc.querySelectorAll("[data-zoom]").forEach((b) => b.classList.toggle("active", b === zoomBtn));
        redraw();
        scrollToToday();
      }
      return;
    }
    if (target.closest("#btnToday")) {
      scrollToToday();
      return;
    }
    const row = target.closest("[data-row]");
    if (row) {
      const id = Number(row.getAttribute("data-row"));
      selected = selected === id ? null : id;
      redraw();
    }
  });

  const divider = doc.querySelector(".plan-divider") as HTMLElement | null;
  divider?.addEventListener("pointerdown", (ev) => {
    const startX = ev.clientX;
    const startW = paneTask.getBoundingClientRect().width;
    const move = (e: PointerEvent) => {
      paneTask.style.width = Math.max(160, Math.min(900, startW + e.clientX - startX)) + "px";
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    ev.preventDefault();
  });

  // Each pane follows the other's vertical scroll; the echo of a set offset is ignored once.
  let echo: Element | null = null;
  const follow = (from: HTMLElement, to: HTMLElement) => () => {
    if (echo === from) {
      echo = null;
      return;
    }
    if (to.scrollTop !== from.scrollTop) {
      echo = to;
      to.scrollTop = from.scrollTop;
    }
  };
  paneTask.addEventListener("scroll", follow(paneTask, paneGantt));
  paneGantt.addEventListener("scroll", follow(paneGantt, paneTask));
  paneGantt.addEventListener("scroll", followWindow, { passive: true });
  window.addEventListener("resize", followWindow);
  paneTask.addEventListener(
    "wheel",
    (ev) => {
      if (ev.deltaY === 0) return;
      paneGantt.scrollTop += ev.deltaY;
      ev.preventDefault();
    },
    { passive: false },
  );

  paneTask.style.width = Math.max(160, Math.min(900, P.taskW)) + "px";
  redraw();
  scrollToToday();
}
