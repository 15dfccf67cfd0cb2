// The outline panel: the headings of the open document as rows indented by
// level, foldable, with the reading heading marked. Floating over the editor's
// right edge (closing after a jump) or docked beside it with a width to drag.
import { IconChevronDown, IconChevronRight, IconPin, IconPinnedOff, IconX } from "@tabler/icons-react";
import { useEffect, useLayoutEffect, useMemo, useRef, type KeyboardEvent, type PointerEvent } from "react";
import type { OutlineHeading } from "./outlineHeadings";
import { buildOutlineRows, currentOutlineRow, foldedIndexes, headingKeys, OUTLINE_MIN_WIDTH } from "./outlineModel";
import { requestFocus } from "../../ui/focusOwner";

export interface OutlinePanelProps {
  headings: readonly Pick<OutlineHeading, "level" | "text">[];
  reading: number;
  depth: number;
  onDepth(depth: number): void;
  pinned: boolean;
  onTogglePin(): void;
  canPin?: boolean;
  onClose(): void;
  onJump(index: number): void;
  folded: ReadonlySet<string>;
  onFolded(folded: Set<string>): void;
  focusOnOpen?: boolean;
  width: number;
  onWidth?(width: number): void;
  variant?: "panel" | "sheet";
}

const DEPTHS = [1, 2, 3, 4, 5, 6];

export function OutlinePanel(p: OutlinePanelProps) {
  const { canPin = true, variant = "panel" } = p;
  const layout = variant === "sheet" ? "sheet" : p.pinned && canPin ? "docked" : "floating";
  const keys = useMemo(() => headingKeys(p.headings), [p.headings]);
  const foldedIdx = useMemo(() => foldedIndexes(keys, p.folded), [keys, p.folded]);
  const { rows, foldedAway, tooDeep } = useMemo(
    () => buildOutlineRows(p.headings, p.depth, foldedIdx),
    [p.headings, p.depth, foldedIdx],
  );
  const marked = currentOutlineRow(p.headings, rows, p.reading);
  const tabStop = marked ?? rows[0]?.index ?? null;
  const listRef = useRef<HTMLDivElement>(null);
  const asideRef = useRef<HTMLElement>(null);

  const rowButton = (index: number) =>
    listRef.current?.querySelector<HTMLButtonElement>(`[data-index="${index}"]`) ?? null;

  useEffect(() => {
    if (marked !== null) rowButton(marked)?.scrollIntoView?.({ block: "nearest" });
  }, [marked]);

  // The headings may arrive a moment after the panel opens: the first row takes
  // the focus once there is one, unless the user has moved the focus meanwhile.
  const focusedOnce = useRef(false);
  const focusAtOpen = useRef<Element | null>(null);
  useLayoutEffect(() => {
    if (!p.focusOnOpen || focusedOnce.current) return;
    const now = document.activeElement;
    focusAtOpen.current ??= now;
    const target = (tabStop !== null ? rowButton(tabStop) : null) ?? listRef.current?.querySelector("button");
    if (!target) return;
    focusedOnce.current = true;
    const moved = now !== focusAtOpen.current && now !== document.body && !asideRef.current?.contains(now);
    if (!moved) (target as HTMLElement).focus();
  });

  const toggleFold = (index: number, refocus: boolean) => {
    const next = new Set(p.folded);
    const key = keys[index];
    if (next.has(key)) next.delete(key);
    else next.add(key);
    p.onFolded(next);
    if (refocus) requestFocus({ run: () => rowButton(index)?.focus(), target: () => rowButton(index) });
  };

  const onListKey = (e: KeyboardEvent) => {
    const at = rows.findIndex((r) => r.index === Number((e.target as HTMLElement).dataset.index));
    if (at < 0) return;
    const row = rows[at];
    const go = (k: number) => rowButton(rows[Math.max(0, Math.min(rows.length - 1, k))].index)?.focus();
    switch (e.key) {
      case "ArrowDown": go(at + 1); break;
      case "ArrowUp": go(at - 1); break;
      case "Home": go(0); break;
      case "End": go(rows.length - 1); break;
      case "ArrowRight":
        if (row.hasChildren && row.collapsed) toggleFold(row.index, true);
        break;
      case "ArrowLeft":
        if (row.hasChildren && !row.collapsed) toggleFold(row.index, true);
        else if (row.parent >= 0) rowButton(row.parent)?.focus();
        break;
      case "Enter":
      case " ":
        p.onJump(row.index);
        break;
      default:
        return;
    }
    e.preventDefault();
  };

  const startResize = (e: PointerEvent<HTMLDivElement>) => {
    if (!p.onWidth) return;
    e.preventDefault();
    const handle = e.currentTarget;
    handle.setPointerCapture(e.pointerId);
    const startX = e.clientX;
    const startWidth = p.width;
    const container = asideRef.current?.parentElement?.getBoundingClientRect().width || 1200;
    const move = (ev: globalThis.PointerEvent) => {
      const w = Math.round(startWidth + (startX - ev.clientX));
      p.onWidth?.(Math.max(OUTLINE_MIN_WIDTH, Math.min(w, Math.floor(container * 0.45))));
    };
    const up = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", up);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", up);
  };

  const hidden = tooDeep + foldedAway;
  return (
    <aside
      ref={asideRef}
      aria-label="Outline"
      className={`outline-panel outline-panel--${layout}`}
      style={layout === "sheet" ? undefined : { width: p.width }}
      onKeyDown={(e) => {
        if (e.key === "Escape" && layout !== "docked") {
          e.stopPropagation();
          p.onClose();
        }
      }}
    >
      {layout === "docked" && p.onWidth && (
        <div className="outline-resize" role="separator" aria-label="Resize outline" onPointerDown={startResize} />
      )}
      <div className="outline-head">
        <span className="outline-title">Outline</span>
        <select
          aria-label="How deep the outline goes"
          value={p.depth}
          onChange={(e) => p.onDepth(Number(e.target.value))}
        >
          {DEPTHS.map((d) => (
            <option key={d} value={d}>
              {d === 1 ? "H1 only" : `Up to H${d}`}
            </option>
          ))}
        </select>
        {canPin && variant !== "sheet" && (
          <button
            type="button"
            className="outline-icon"
            aria-pressed={p.pinned}
            title={p.pinned ? "Unpin: hide after choosing a heading" : "Pin: keep the outline open"}
            aria-label={p.pinned ? "Unpin: hide after choosing a heading" : "Pin: keep the outline open"}
            onClick={p.onTogglePin}
          >
            {p.pinned ? <IconPinnedOff size={16} /> : <IconPin size={16} />}
          </button>
        )}
        <button
          type="button"
          className="outline-icon"
          title={layout === "docked" ? "Close" : "Close (Esc)"}
          aria-label={layout === "docked" ? "Close" : "Close (Esc)"}
          onClick={p.onClose}
        >
          <IconX size={16} />
        </button>
      </div>
      <div className="outline-body" ref={listRef} onKeyDown={onListKey}>
        {p.headings.length === 0 ? (
          <p className="outline-empty">No headings yet. Lines that start with # appear here.</p>
        ) : rows.length === 0 ? (
          <p className="outline-empty">Nothing at this depth. Try a deeper level.</p>
        ) : (
          rows.map((r) => (
            <button
              key={r.index}
              type="button"
              data-index={r.index}
              className={`outline-row outline-row-l${r.level}`}
              style={{ paddingLeft: 4 + 14 * r.indent }}
              title={r.text}
              aria-current={r.index === marked ? "location" : undefined}
              tabIndex={r.index === tabStop ? 0 : -1}
              onClick={() => p.onJump(r.index)}
            >
              <span
                className="outline-chevron"
                hidden={!r.hasChildren}
                role="button"
                aria-label={r.collapsed ? "Expand" : "Collapse"}
                onClick={(e) => {
                  e.stopPropagation();
                  toggleFold(r.index, false);
                }}
              >
                {r.collapsed ? <IconChevronRight size={14} /> : <IconChevronDown size={14} />}
              </span>
              <span className="outline-label">{r.text}</span>
              <span className="outline-level">H{r.level}</span>
            </button>
          ))
        )}
      </div>
      {p.headings.length > 0 && (
        <div className="outline-foot">
          <span>
            {p.headings.length} headings{hidden > 0 ? ` · ${hidden} hidden` : ""}
          </span>
          {variant !== "sheet" && (
            <span className="outline-keys">
              <kbd>↑</kbd> <kbd>↓</kbd> <kbd>Enter</kbd>
            </span>
          )}
        </div>
      )}
    </aside>
  );
}
