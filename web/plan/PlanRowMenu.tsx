// The right-click menu of a plan row.
import { IconClipboard, IconCopy, IconIndentDecrease, IconIndentIncrease, IconPlus, IconRowInsertBottom, IconTrash } from "@tabler/icons-react";
import { useEffect, useRef, useState } from "react";

/** The menu a right click on a row opens. */
export function PlanRowMenu(p: {
  x: number;
  y: number;
  count: number;
  canPaste: boolean;
  onClose: () => void;
  onAbove: () => void;
  onBelow: () => void;
  onIndent: () => void;
  onOutdent: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onDelete: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: p.x, top: p.y });
  const close = useRef(p.onClose);
  close.current = p.onClose;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setPos({
      left: Math.max(8, Math.min(p.x, window.innerWidth - el.offsetWidth - 8)),
      top: Math.max(8, Math.min(p.y, window.innerHeight - el.offsetHeight - 8)),
    });
    const esc = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    window.addEventListener("keydown", esc);
    return () => window.removeEventListener("keydown", esc);
  }, [p.x, p.y]);
  const item = (Icon: typeof IconPlus, label: string, act: () => void, extra: { disabled?: boolean; danger?: boolean } = {}) => (
    <button
      type="button"
      className={"plan-menu-item" + (extra.danger ? " danger" : "")}
      disabled={extra.disabled}
      onClick={() => {
        p.onClose();
        act();
      }}
    >
      <Icon size={14} /> {label}
    </button>
  );
  const suffix = p.count > 1 ? " " + p.count + " rows" : "";
  return (
    <>
      <div
        className="plan-menu-backdrop"
        onPointerDown={p.onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          p.onClose();
        }}
      />
      <div ref={ref} className="plan-menu plan-row-menu" role="menu" style={{ position: "fixed", left: pos.left, top: pos.top }}>
        {item(IconPlus, "Insert above", p.onAbove)}
        {item(IconRowInsertBottom, "Insert below", p.onBelow)}
        <div className="plan-menu-sep" />
        {item(IconIndentIncrease, "Indent", p.onIndent)}
        {item(IconIndentDecrease, "Outdent", p.onOutdent)}
        <div className="plan-menu-sep" />
        {item(IconCopy, "Copy" + suffix, p.onCopy)}
        {item(IconClipboard, "Paste", p.onPaste, { disabled: !p.canPaste })}
        <div className="plan-menu-sep" />
        {item(IconTrash, "Delete" + suffix, p.onDelete, { danger: true })}
      </div>
    </>
  );
}

