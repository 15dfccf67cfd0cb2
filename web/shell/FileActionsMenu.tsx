// The Save, Save As and Export buttons shown first in every file toolbar, and
// the export formats each kind of file offers.
import { IconDeviceFloppy, IconFileExport, IconFileSymlink } from "@tabler/icons-react";
import { useRef, useState, type MouseEvent } from "react";
import { useDismiss } from "../ui/useDismiss";

export type ExportItem = { format: string; label: string };

export const MARKDOWN_EXPORT_ITEMS: readonly ExportItem[] = [
  { format: "print", label: "Print" },
  { format: "pdf", label: "PDF" },
  { format: "docx", label: "Word (.docx)" },
  { format: "md-embedded", label: "Markdown (images embedded)" },
];

export const TEXT_EXPORT_ITEMS: readonly ExportItem[] = [
  { format: "print", label: "Print" },
  { format: "pdf", label: "PDF" },
];

export const PLAN_EXPORT_ITEMS: readonly ExportItem[] = [
  { format: "plan-excel", label: "Excel" },
  { format: "plan-html", label: "HTML" },
];

export type FileActionsMenuProps = {
  canSave: boolean;
  onSave: () => void;
  onSaveAs: () => void;
  canExport: boolean;
  onExport: (format: string) => void;
  exportItems: readonly ExportItem[];
};

const ICON = { size: 17, stroke: 2 } as const;

// A press on these buttons must not take the focus from the editor.
const keepFocus = (e: MouseEvent) => e.preventDefault();

/** Save, Save As and the Export menu, shown at the head of the toolbars. */
export function FileActionsMenu(p: FileActionsMenuProps) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useDismiss(open, [buttonRef, menuRef], () => setOpen(false));

  return (
    <div className="file-actions">
      <button
        type="button"
        className="toolbar-btn"
        title="Save (Ctrl+S)"
        aria-label="Save"
        disabled={!p.canSave}
        onMouseDown={keepFocus}
        onClick={p.onSave}
      >
        <IconDeviceFloppy {...ICON} />
      </button>
      <button
        type="button"
        className="toolbar-btn"
        title="Save As (Ctrl+Shift+S)"
        aria-label="Save As"
        disabled={!p.canSave}
        onMouseDown={keepFocus}
        onClick={p.onSaveAs}
      >
        <IconFileExport {...ICON} />
      </button>
      <button
        type="button"
        ref={buttonRef}
        className={`toolbar-btn${open ? " active" : ""}`}
        title={open ? undefined : "Export"}
        aria-label="Export"
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={!p.canExport}
        onMouseDown={keepFocus}
        onClick={() => setOpen((o) => !o)}
      >
        <IconFileSymlink {...ICON} />
      </button>
      {open && (
        <div className="menu export-menu" role="menu" ref={menuRef}>
          {p.exportItems.map((item) => (
            <button
              key={item.format}
              type="button"
              role="menuitem"
              className="menu-item"
              onMouseDown={keepFocus}
              onClick={() => {
                setOpen(false);
                p.onExport(item.format);
              }}
            >
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
