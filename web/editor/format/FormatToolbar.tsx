// The strip above a Markdown note. It only reports what was pressed (a format
// name, undo, redo, the QR code, the outline); the host carries it out.
import {
  IconArrowBackUp,
  IconArrowForwardUp,
  IconBold,
  IconCode,
  IconCornerDownLeft,
  IconH1,
  IconH2,
  IconH3,
  IconH4,
  IconH5,
  IconH6,
  IconHeading,
  IconHighlight,
  IconItalic,
  IconLink,
  IconList,
  IconListCheck,
  IconListDetails,
  IconListNumbers,
  IconListTree,
  IconPhoto,
  IconQrcode,
  IconQuote,
  IconSeparatorHorizontal,
  IconSourceCode,
  IconStrikethrough,
  IconTable,
  type Icon,
} from "@tabler/icons-react";
import { useRef, useState, type ReactNode } from "react";
import { TABLE_CELL_FORMATS, type FormatRequest, type ToolbarActiveFormats } from "./formatRequest";
import { OUTLINE_SHORTCUT_LABEL } from "../outline/outlineModel";
import { TokenGenerator } from "../tools/TokenGenerator";
import { TABLE_CELL_SUFFIX, ToolbarButton, ToolbarDivider } from "./ToolbarButton";
import { useDismiss } from "../../ui/useDismiss";

export interface OutlineToggle {
  open: boolean;
  onToggle(): void;
  shortcut: string;
}

export interface FormatToolbarProps {
  onFormat(format: FormatRequest): void;
  onUndo(): void;
  onRedo(): void;
  leading?: ReactNode;
  onInsertImage?(): void;
  onInsertToken?(token: string): void;
  onInsertQr?(): void;
  outline?: OutlineToggle;
  inTableCell?: boolean;
  onCellLineBreak?(): void;
  active?: ToolbarActiveFormats | null;
}

type Entry = [FormatRequest, string, Icon];

const INLINE: Entry[] = [
  ["bold", "Bold (Ctrl+B)", IconBold],
  ["italic", "Italic (Ctrl+I)", IconItalic],
  ["strike", "Strikethrough", IconStrikethrough],
  ["highlight", "Highlight", IconHighlight],
  ["inlineCode", "Inline code", IconCode],
];
const BLOCKS: Entry[] = [
  ["bulletList", "Bullet list", IconList],
  ["numberedList", "Numbered list", IconListNumbers],
  ["taskList", "Task list", IconListCheck],
  ["blockquote", "Quote", IconQuote],
  ["fixNumbering", "Fix list numbering (whole file)", IconListDetails],
];
const HEADING_ICONS: Icon[] = [IconHeading, IconH1, IconH2, IconH3, IconH4, IconH5, IconH6];
const HEADING_ENTRIES: [FormatRequest, string][] = [
  ["paragraph", "Paragraph"],
  ...([1, 2, 3, 4, 5, 6] as const).map((n): [FormatRequest, string] => [`heading${n}`, `Heading ${n}`]),
];

export function FormatToolbar(p: FormatToolbarProps) {
  const cell = p.inTableCell ?? false;
  const disabledInCell = (f: FormatRequest) => cell && !TABLE_CELL_FORMATS.has(f);
  const label = (text: string, disabled: boolean) => (disabled ? text + TABLE_CELL_SUFFIX : text);
  const pressed = (f: FormatRequest, disabled: boolean) =>
    p.active && f !== "fixNumbering" ? !disabled && p.active.formats.has(f) : undefined;

  const button = ([f, text, Glyph]: Entry) => {
    const disabled = disabledInCell(f);
    return (
      <ToolbarButton key={f} label={label(text, disabled)} disabled={disabled} pressed={pressed(f, disabled)} onClick={() => p.onFormat(f)}>
        <Glyph size={17} />
      </ToolbarButton>
    );
  };

  const imageDisabled = cell && p.onInsertImage !== undefined;
  const qrDisabled = cell;
  return (
    <div className="editor-format-toolbar tb-row" role="toolbar" aria-label="Formatting">
      {p.leading && (
        <>
          {p.leading}
          <ToolbarDivider />
        </>
      )}
      <ToolbarButton label="Undo (Ctrl+Z)" onClick={p.onUndo}>
        <IconArrowBackUp size={17} />
      </ToolbarButton>
      <ToolbarButton label="Redo (Ctrl+Y)" onClick={p.onRedo}>
        <IconArrowForwardUp size={17} />
      </ToolbarButton>
      <ToolbarDivider />
      <HeadingMenu level={cell ? 0 : (p.active?.heading ?? 0)} disabled={cell} onFormat={p.onFormat} />
      <ToolbarDivider />
      {INLINE.map(button)}
      {cell && p.onCellLineBreak && (
        <ToolbarButton label="Line break in cell (Shift+Enter)" onClick={p.onCellLineBreak}>
          <IconCornerDownLeft size={17} />
        </ToolbarButton>
      )}
      <ToolbarDivider />
      {BLOCKS.map(button)}
      <ToolbarDivider />
      {button(["link", "Link", IconLink])}
      <ToolbarButton
        label={label("Image", imageDisabled)}
        disabled={imageDisabled}
        pressed={pressed("image", imageDisabled)}
        onClick={() => (p.onInsertImage && !cell ? p.onInsertImage() : p.onFormat("image"))}
      >
        <IconPhoto size={17} />
      </ToolbarButton>
      {p.onInsertQr && (
        <ToolbarButton label={label("QR code", qrDisabled)} disabled={qrDisabled} onClick={p.onInsertQr}>
          <IconQrcode size={17} />
        </ToolbarButton>
      )}
      {button(["codeBlock", "Code block", IconSourceCode])}
      {button(["table", "Table", IconTable])}
      {button(["horizontalRule", "Horizontal rule", IconSeparatorHorizontal])}
      {p.onInsertToken && (
        <>
          <ToolbarDivider />
          <TokenGenerator onGenerate={p.onInsertToken} />
        </>
      )}
      {p.outline && (
        <span className="tb-end">
          <ToolbarButton
            label={`Outline (${p.outline.shortcut || OUTLINE_SHORTCUT_LABEL})`}
            pressed={p.outline.open}
            outlineToggle
            onClick={p.outline.onToggle}
          >
            <IconListTree size={17} />
          </ToolbarButton>
        </span>
      )}
    </div>
  );
}

function HeadingMenu({ level, disabled, onFormat }: { level: number; disabled: boolean; onFormat(f: FormatRequest): void }) {
  const [open, setOpen] = useState(false);
  const groupRef = useRef<HTMLDivElement>(null);
  useDismiss(open, [groupRef], () => setOpen(false));
  const Glyph = HEADING_ICONS[level] ?? IconHeading;
  const title = "Heading level" + (disabled ? TABLE_CELL_SUFFIX : "");
  return (
    <div className="tb-menu" ref={groupRef}>
      <button
        type="button"
        className="tb-btn tb-heading"
        title={open ? undefined : title}
        aria-label={level ? `Heading level: Heading ${level}` : "Heading level"}
        aria-haspopup="menu"
        aria-expanded={open}
        disabled={disabled}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => setOpen((o) => !o)}
      >
        <Glyph size={17} />
        <span className="tb-arrow" aria-hidden="true">▾</span>
      </button>
      {open && (
        <div className="tb-menu-list" role="menu">
          {HEADING_ENTRIES.map(([f, text], i) => (
            <button
              key={f}
              type="button"
              role="menuitemradio"
              aria-checked={i === level}
              className={i === level ? "is-checked" : ""}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => {
                setOpen(false);
                onFormat(f);
              }}
            >
              {text}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
