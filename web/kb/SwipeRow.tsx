// A list row that slides sideways to uncover its actions: delete behind the
// right edge, an optional second action behind the left one. Pointer events
// carry mouse, pen and touch alike; vertical drags are left to the browser so
// the list still scrolls.
import { useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { IconBookmarkPlus, IconTrash } from "@tabler/icons-react";
import { dragOffset, settleSide, sideOffset, swipeDirection, type SwipeSide } from "./swipeGesture";

export type { SwipeSide } from "./swipeGesture";

export type SwipeRowProps = {
  reveal: SwipeSide;
  onReveal(side: SwipeSide): void;
  onOpen(): void;
  onDelete(): void;
  onSecondary?: () => void;
  secondaryIcon?: ReactNode;
  secondaryLabel?: string;
  frontClassName?: string;
  children?: ReactNode;
};

type Gesture = { id: number; x: number; y: number; dir: "h" | "v" | null };

export function SwipeRow(p: SwipeRowProps) {
  const hasSecondary = !!p.onSecondary;
  const secondaryLabel = p.secondaryLabel ?? "New KB entry";
  const [drag, setDrag] = useState<number | null>(null);
  const gesture = useRef<Gesture | null>(null);
  const offset = useRef(0);
  // The click that follows a swipe's release must not open the row.
  const swiped = useRef(false);

  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    swiped.current = false;
    gesture.current = { id: e.pointerId, x: e.clientX, y: e.clientY, dir: null };
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.id !== e.pointerId) return;
    const dx = e.clientX - g.x;
    if (g.dir === null) {
      g.dir = swipeDirection(dx, e.clientY - g.y);
      if (g.dir === "h") {
        try {
          e.currentTarget.setPointerCapture?.(e.pointerId);
        } catch {
          // A pointer the browser no longer tracks cannot be captured; the drag still works.
        }
      }
    }
    if (g.dir !== "h") return;
    offset.current = dragOffset(p.reveal, dx, hasSecondary);
    setDrag(offset.current);
  };
  const up = (e: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.id !== e.pointerId) return;
    gesture.current = null;
    if (g.dir !== "h") return;
    swiped.current = true;
    setDrag(null);
    p.onReveal(settleSide(offset.current, hasSecondary));
  };
  const cancel = () => {
    gesture.current = null;
    setDrag(null);
  };
  const activate = () => {
    if (swiped.current) {
      swiped.current = false;
      return;
    }
    if (p.reveal !== "none") p.onReveal("none");
    else p.onOpen();
  };
  const key = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    activate();
  };

  const shift = drag ?? sideOffset(p.reveal);
  return (
    <div className={drag === null ? "mobile-swipe" : "mobile-swipe mobile-swipe-dragging"}>
      {hasSecondary && (
        <button
          type="button"
          className="mobile-swipe-action mobile-swipe-secondary"
          aria-label={secondaryLabel}
          title={secondaryLabel}
          tabIndex={p.reveal === "right" ? 0 : -1}
          onClick={p.onSecondary}
        >
          {p.secondaryIcon ?? <IconBookmarkPlus size={20} stroke={1.8} aria-hidden="true" />}
        </button>
      )}
      <button type="button" className="mobile-swipe-action mobile-swipe-delete" aria-label="Delete" title="Delete" tabIndex={p.reveal === "left" ? 0 : -1} onClick={p.onDelete}>
        <IconTrash size={20} stroke={1.8} aria-hidden="true" />
      </button>
      <div
        className={p.frontClassName ? `mobile-swipe-front ${p.frontClassName}` : "mobile-swipe-front"}
        role="button"
        tabIndex={0}
        style={{ transform: `translateX(${shift}px)` }}
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onPointerCancel={cancel}
        onClick={activate}
        onKeyDown={key}
      >
        {p.children}
      </div>
    </div>
  );
}
