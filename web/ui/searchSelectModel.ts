// What the searchable dropdown lists and where its popup goes: plain functions,
// so the rules are tested without a page.
import type { CSSProperties } from "react";

export type SelectValue = string | number;

export type SelectOption<V extends SelectValue = SelectValue> = {
  value: V;
  label: string;
  note?: string;
  style?: CSSProperties;
  quiet?: boolean;
};

/** Options shown for a search text; the custom entry comes last while nothing matches a label exactly. */
export function visibleOptions<V extends SelectValue>(
  options: readonly SelectOption<V>[],
  search: string,
  customOption?: (text: string) => SelectOption<V>,
): SelectOption<V>[] {
  const trimmed = search.trim();
  const needle = trimmed.toLowerCase();
  if (!needle) return [...options];
  const shown = options.filter((o) => !o.quiet && o.label.toLowerCase().includes(needle));
  if (customOption && !options.some((o) => o.label.toLowerCase() === needle)) shown.push(customOption(trimmed));
  return shown;
}

export type Rect = { top: number; bottom: number; left: number; width: number };

export type Placement = {
  left: number;
  top?: number;
  bottom?: number;
  minWidth: number;
  maxWidth: number;
  maxHeight: number;
  upward: boolean;
};

/** Below the trigger unless the room there is short (under 260 px) and the room above is larger. */
export function placePopup(trigger: Rect, windowHeight: number, searchable: boolean): Placement {
  const below = windowHeight - trigger.bottom;
  const above = trigger.top;
  const upward = below < 260 && above > below;
  const room = upward ? above : below;
  const base = {
    left: trigger.left,
    minWidth: trigger.width,
    maxWidth: Math.max(trigger.width, 360),
    maxHeight: Math.min(searchable ? 344 : 300, room - 12),
    upward,
  };
  return upward ? { ...base, bottom: windowHeight - trigger.top + 4 } : { ...base, top: trigger.bottom + 4 };
}

/** The highlight on opening: the current value's place, else the first entry. */
export function initialHighlight<V extends SelectValue>(options: readonly SelectOption<V>[], value: V): number {
  const at = options.findIndex((o) => o.value === value);
  return at < 0 ? 0 : at;
}

export function moveHighlight(at: number, delta: number, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, at + delta));
}
