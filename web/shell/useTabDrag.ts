// Reordering tabs by dragging them. A press that moves less than a few
// pixels is a click and shows the tab; past that, the tab under the pointer
// is the drop target and letting go moves the dragged tab before it.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";

const DRAG_THRESHOLD = 5;

interface DragState {
  id: string;
  x: number;
  y: number;
  dragging: boolean;
  pointerId: number;
}

export function useTabDrag(onActivate: (id: string) => void, onReorder: (draggedId: string, targetId: string) => void) {
  const [drag, setDrag] = useState<DragState | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragRef = useRef<DragState | null>(null);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>, id: string) => {
    if (e.button !== 0) return;
    if ((e.target as HTMLElement).closest(".tab-close")) return;
    const d = { id, x: e.clientX, y: e.clientY, dragging: false, pointerId: e.pointerId };
    dragRef.current = d;
    setDrag(d);
    e.currentTarget.setPointerCapture(e.pointerId);
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = dragRef.current;
    if (!d) return;
    if (!d.dragging) {
      if (Math.hypot(e.clientX - d.x, e.clientY - d.y) < DRAG_THRESHOLD) return;
      d.dragging = true;
      setDrag({ ...d });
    }
    const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("[data-tab-id]");
    const target = under?.dataset.tabId ?? null;
    setDropTarget(target && target !== d.id ? target : null);
  };

  const endDrag = (e: ReactPointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const d = dragRef.current;
    if (!d) return;
    if (!cancelled) {
      if (d.dragging) {
        if (dropTarget) onReorder(d.id, dropTarget);
      } else {
        onActivate(d.id);
      }
    }
    if (e.currentTarget.hasPointerCapture(d.pointerId)) e.currentTarget.releasePointerCapture(d.pointerId);
    dragRef.current = null;
    setDrag(null);
    setDropTarget(null);
  };

  /** Forgets a press in progress (a context menu opened over the tab). */
  const cancel = () => {
    dragRef.current = null;
    setDrag(null);
    setDropTarget(null);
  };

  return {
    /** The tab being dragged, once it has moved far enough. */
    draggingId: drag?.dragging ? drag.id : null,
    dropTarget,
    onPointerDown,
    onPointerMove,
    endDrag,
    cancel,
  };
}
