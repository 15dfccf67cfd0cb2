// One 30 px icon button of the editor toolbars. A press never takes the focus
// from the editor, so the selection stays where the format applies.
import type { ReactNode } from "react";

export const TABLE_CELL_SUFFIX = " (not available in a table cell)";

export interface ToolbarButtonProps {
  label: string;
  onClick(): void;
  children: ReactNode;
  disabled?: boolean;
  pressed?: boolean;
  className?: string;
  outlineToggle?: boolean;
}

export function ToolbarButton({ label, onClick, children, disabled, pressed, className, outlineToggle }: ToolbarButtonProps) {
  return (
    <button
      type="button"
      className={`tb-btn${pressed ? " is-pressed" : ""}${className ? " " + className : ""}`}
      title={label}
      aria-label={label}
      aria-pressed={pressed === undefined ? undefined : pressed}
      disabled={disabled}
      data-outline-toggle={outlineToggle ? "" : undefined}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function ToolbarDivider() {
  return <span className="tb-divider" aria-hidden="true" />;
}
