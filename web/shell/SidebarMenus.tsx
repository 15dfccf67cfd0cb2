import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { clampMenuPosition } from "./SidebarModel";

/**
 * A popup menu at a point of the window, kept 8 px inside its edges; a press
 * outside it or Escape closes it.
 */
export function PopupMenu(props: {
  x: number;
  y: number;
  onClose(): void;
  label?: string;
  className?: string;
  children: ReactNode;
  /** Elements whose presses count as inside (the button that toggles the menu). */
  ignore?: React.RefObject<HTMLElement | null>;
}) {
  const { x, y, onClose, label, className, children, ignore } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ x, y });
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPos(clampMenuPosition(x, y, r.width, r.height, window.innerWidth, window.innerHeight));
  }, [x, y]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (ref.current?.contains(t) || ignore?.current?.contains(t)) return;
      closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") closeRef.current();
    };
    window.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [ignore]);

  return (
    <div
      ref={ref}
      className={`menu ${className ?? ""}`}
      role="menu"
      aria-label={label}
      style={{ left: pos.x, top: pos.y }}
    >
      {children}
    </div>
  );
}

export function MenuItem(props: {
  children: ReactNode;
  onSelect(): void;
  disabled?: boolean;
  danger?: boolean;
  className?: string;
  title?: string;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`menu-item ${props.danger ? "danger" : ""} ${props.className ?? ""}`}
      disabled={props.disabled}
      title={props.title}
      onClick={props.onSelect}
    >
      {props.children}
    </button>
  );
}

export function MenuDivider() {
  return <div className="menu-divider" role="separator" />;
}
