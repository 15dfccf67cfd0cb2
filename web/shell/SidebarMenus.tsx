// The popup menu the sidebar, the tabs and the file tree share, and its items.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { clampMenuPosition } from "./SidebarModel";
import { useDismiss } from "../ui/useDismiss";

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

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPos(clampMenuPosition(x, y, r.width, r.height, window.innerWidth, window.innerHeight));
  }, [x, y]);

  useDismiss(true, [ref, ignore], onClose);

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
