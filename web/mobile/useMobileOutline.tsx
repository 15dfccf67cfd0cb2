// The outline of the open note: a panel beside the editor on a wide screen
// (docked when pinned and there is room), a bottom sheet on a phone.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { editorKindForPath, loadOutlineSettings, OutlinePanel, saveOutlineSettings, useOutline, type MarkdownEditorHandle } from "../editor";
import type { MobileDoc } from "./useMobileDoc";

const PANEL_WIDTH = 290;
/** A pinned panel docks only when the editor keeps at least this much beside it. */
const EDITOR_ROOM = 560;
/** Dragging the sheet's handle further down than this closes it. */
const SHEET_CLOSE_PX = 80;

export const outlineAvailableFor = (doc: MobileDoc | null) =>
  !!doc && doc.kind !== "plan" && editorKindForPath(doc.path ?? "entry.md") === "markdown";

export function useMobileOutline(o: { doc: MobileDoc | null; wide: boolean; editorRef: RefObject<MarkdownEditorHandle | null> }) {
  const outline = useOutline();
  const [settings, setSettings] = useState(loadOutlineSettings);
  const [open, setOpen] = useState(false);
  const [bodyWidth, setBodyWidth] = useState(0);
  const [folded, setFolded] = useState(() => new Map<string, Set<string>>());
  const [drag, setDrag] = useState<{ start: number; dy: number } | null>(null);
  const available = outlineAvailableFor(o.doc);
  const canPin = o.wide && bodyWidth - PANEL_WIDTH >= EDITOR_ROOM;
  const docked = o.wide && settings.pinned && canPin;

  const update = useCallback((over: Partial<typeof settings>) => {
    setSettings((s) => {
      const next = { ...s, ...over };
      saveOutlineSettings(next);
      return next;
    });
  }, []);

  // Another document closes an outline that is not docked.
  const docKey = o.doc ? (o.doc.path ?? "(new)") : "";
  const dockedRef = useRef(docked);
  dockedRef.current = docked;
  const { resetOn } = outline;
  useEffect(() => {
    resetOn(docKey);
    if (!dockedRef.current) setOpen(false);
  }, [docKey, resetOn]);

  // The editor body's width decides whether a pinned panel may dock.
  const observer = useRef<ResizeObserver | null>(null);
  const bodyRef = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    setBodyWidth(el.clientWidth);
    observer.current = new ResizeObserver(() => setBodyWidth(el.clientWidth));
    observer.current.observe(el);
  }, []);

  const shown = available && open;
  const jump = (index: number) => {
    const heading = outline.headingsRef.current[index];
    if (heading?.line) o.editorRef.current?.scrollToLine(heading.line, { flash: true, focus: false });
    outline.holdAt(index);
    if (!docked) setOpen(false);
  };

  const panelProps = {
    headings: outline.headings,
    reading: outline.reading,
    depth: settings.depth,
    onDepth: (depth: number) => update({ depth }),
    pinned: settings.pinned,
    onTogglePin: () => update({ pinned: !settings.pinned }),
    onClose: () => setOpen(false),
    onJump: jump,
    folded: folded.get(docKey) ?? new Set<string>(),
    onFolded: (set: Set<string>) => setFolded((m) => new Map(m).set(docKey, set)),
    width: PANEL_WIDTH,
  };

  const handleDown = (e: ReactPointerEvent) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    setDrag({ start: e.clientY, dy: 0 });
  };
  const handleMove = (e: ReactPointerEvent) => drag && setDrag({ ...drag, dy: Math.max(0, e.clientY - drag.start) });
  const handleUp = () => {
    if (drag && drag.dy > SHEET_CLOSE_PX) setOpen(false);
    setDrag(null);
  };

  let panel = null;
  if (shown && o.wide) {
    panel = <OutlinePanel {...panelProps} canPin={canPin} />;
  } else if (shown) {
    panel = (
      <div className="mobile-sheet-layer">
        <div className="mobile-sheet-backdrop" onClick={() => setOpen(false)} />
        <div className="mobile-sheet mobile-outline-sheet" style={drag ? { transform: `translateY(${drag.dy}px)`, transition: "none" } : undefined}>
          <div className="mobile-sheet-handle" onPointerDown={handleDown} onPointerMove={handleMove} onPointerUp={handleUp} onPointerCancel={handleUp}>
            <span />
          </div>
          <OutlinePanel {...panelProps} variant="sheet" canPin={false} />
        </div>
      </div>
    );
  }

  return {
    toggle: available
      ? {
          open: shown,
          toggle: () => {
            if (!open) outline.releaseHold();
            setOpen(!open);
          },
          feed: shown ? outline.editorFeed : null,
        }
      : null,
    panel,
    docked: shown && docked,
    bodyRef,
  };
}
