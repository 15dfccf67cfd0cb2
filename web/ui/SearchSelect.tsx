// A dropdown in place of the browser's select box: options with notes and their
// own style, an optional search field and an entry made from the typed text.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { IconCheck, IconChevronDown } from "@tabler/icons-react";
import {
  initialHighlight,
  moveHighlight,
  placePopup,
  visibleOptions,
  type Placement,
  type SelectOption,
  type SelectValue,
} from "./searchSelectModel";

export type SearchSelectProps<V extends SelectValue> = {
  value: V;
  options: readonly SelectOption<V>[];
  onChange(value: V): void;
  ariaLabel: string;
  disabled?: boolean;
  searchable?: boolean;
  searchPlaceholder?: string;
  customOption?: (text: string) => SelectOption<V>;
  display?: string;
  className?: string;
};

export function SearchSelect<V extends SelectValue>(p: SearchSelectProps<V>) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const popupRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const shown = visibleOptions(p.options, search, p.customOption);

  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    setSearch("");
    if (refocus) triggerRef.current?.focus();
  }, []);

  const openPopup = () => {
    if (p.disabled || !triggerRef.current) return;
    const r = triggerRef.current.getBoundingClientRect();
    setPlacement(placePopup({ top: r.top, bottom: r.bottom, left: r.left, width: r.width }, window.innerHeight, !!p.searchable));
    setHighlight(initialHighlight(p.options, p.value));
    setOpen(true);
  };

  const choose = (option: SelectOption<V> | undefined) => {
    if (!option) return;
    p.onChange(option.value);
    close(true);
  };

  // Focus goes to the search field, or to the list itself.
  useEffect(() => {
    if (!open) return;
    (p.searchable ? searchRef.current : popupRef.current)?.focus();
  }, [open, p.searchable]);

  // Outside presses, scrolling elsewhere and resizing close the popup without moving the focus.
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (popupRef.current?.contains(t) || triggerRef.current?.contains(t)) return;
      close(false);
    };
    const onScroll = (e: Event) => {
      if (popupRef.current?.contains(e.target as Node)) return;
      close(false);
    };
    const onResize = () => close(false);
    document.addEventListener("mousedown", onDown, true);
    window.addEventListener("scroll", onScroll, true);
    window.addEventListener("resize", onResize);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("scroll", onScroll, true);
      window.removeEventListener("resize", onResize);
    };
  }, [open, close]);

  useLayoutEffect(() => {
    if (!open) return;
    popupRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView({ block: "nearest" });
  }, [open, highlight]);

  const onPopupKey = (e: KeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setHighlight((h) => moveHighlight(h, e.key === "ArrowDown" ? 1 : -1, shown.length));
    } else if (e.key === "Enter") {
      e.preventDefault();
      choose(shown[highlight]);
    } else if (e.key === "Tab") {
      close(false);
    } else if (e.key === "Escape") {
      // Only the dropdown closes: a dialog around it must not see this key.
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      close(true);
    }
  };

  const chosen = p.options.find((o) => o.value === p.value);
  const triggerLabel =
    p.display !== undefined ? (
      <span className="ss-label">{p.display}</span>
    ) : chosen ? (
      <span className={chosen.quiet ? "ss-label ss-quiet" : "ss-label"} style={chosen.style}>
        {chosen.label}
      </span>
    ) : (
      <span className="ss-label">{String(p.value)}</span>
    );

  return (
    <>
      <button
        type="button"
        ref={triggerRef}
        className={`ss-trigger${p.className ? ` ${p.className}` : ""}`}
        aria-label={p.ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={p.disabled}
        onClick={() => (open ? close(false) : openPopup())}
        onKeyDown={(e) => {
          if (!open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            e.preventDefault();
            openPopup();
          }
        }}
      >
        {triggerLabel}
        <IconChevronDown size={14} stroke={1.75} aria-hidden="true" className="ss-chevron" />
      </button>
      {open &&
        placement &&
        createPortal(
          <div
            ref={popupRef}
            className="ss-popup"
            role="listbox"
            aria-label={p.ariaLabel}
            tabIndex={-1}
            onKeyDown={onPopupKey}
            onMouseDown={(e) => e.stopPropagation()}
            style={{
              position: "fixed",
              zIndex: 2000,
              left: placement.left,
              top: placement.top,
              bottom: placement.bottom,
              minWidth: placement.minWidth,
              maxWidth: placement.maxWidth,
              maxHeight: placement.maxHeight,
            }}
          >
            {p.searchable && (
              <input
                ref={searchRef}
                className="ss-search"
                type="text"
                value={search}
                placeholder={p.searchPlaceholder ?? "Search"}
                aria-label={p.searchPlaceholder ?? "Search"}
                onChange={(e) => {
                  setSearch(e.target.value);
                  setHighlight(0);
                }}
              />
            )}
            <div className="ss-list">
              {shown.length === 0 && <div className="ss-empty">Nothing matches</div>}
              {shown.map((o, i) => {
                const selected = o.value === p.value;
                return (
                  <div
                    key={`${String(o.value)}-${i}`}
                    data-index={i}
                    role="option"
                    aria-selected={selected}
                    className={`ss-option${i === highlight ? " ss-highlight" : ""}${selected ? " ss-selected" : ""}${o.quiet ? " ss-quiet" : ""}`}
                    onMouseEnter={() => setHighlight(i)}
                    onClick={() => choose(o)}
                  >
                    <span className="ss-check">{selected && <IconCheck size={14} stroke={2} aria-hidden="true" />}</span>
                    <span className="ss-option-label" style={o.style}>
                      {o.label}
                    </span>
                    {o.note && (
                      <span className="ss-note" style={o.style}>
                        {o.note}
                      </span>
                    )}
                  </div>
                );
              })}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
