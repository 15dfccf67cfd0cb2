// What a Ctrl/Cmd+click on a link in a note does: "#fragment" jumps to the
// heading, web addresses open outside the app.
import { syntaxTree } from "@codemirror/language";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { linkTarget } from "./linkParts";

/** The anchor a heading answers to: lower case, letters, digits and dashes. */
export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s-]/gu, "")
    .replace(/\s+/g, "-");
}

function headingTitle(lineText: string): string {
  return lineText.replace(/^\s*#+\s*/, "").replace(/[ #]+$/, "").trim();
}

/** Moves the caret to the first ATX heading whose slug matches the fragment. */
export function jumpToHeading(view: EditorView, fragment: string): boolean {
  let wanted: string;
  try {
    wanted = decodeURIComponent(fragment);
  } catch {
    wanted = fragment;
  }
  const slug = headingSlug(wanted);
  let target = -1;
  syntaxTree(view.state).iterate({
    enter(node) {
      if (target >= 0) return false;
      if (/^ATXHeading[1-6]$/.test(node.name)) {
        const line = view.state.doc.lineAt(node.from);
        if (headingSlug(headingTitle(line.text)) === slug) target = line.from;
        return false;
      }
      return undefined;
    },
  });
  if (target < 0) return false;
  view.dispatch({
    selection: EditorSelection.cursor(target),
    effects: EditorView.scrollIntoView(target, { y: "start", yMargin: 48 }),
  });
  view.focus();
  return true;
}

function linkUrlAt(view: EditorView, pos: number): string | null {
  let node = syntaxTree(view.state).resolveInner(pos, 1) as ReturnType<ReturnType<typeof syntaxTree>["resolveInner"]> | null;
  while (node && node.name !== "Link") node = node.parent;
  if (!node) return null;
  return linkTarget(view.state, node);
}

/**
 * Ctrl/Cmd+click on a Markdown link: "#fragment" jumps to the heading, web
 * addresses open outside; everything else is left to a plain caret placement.
 */
export function linkClickHandler(openExternal: (url: string) => void) {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0 || !(event.ctrlKey || event.metaKey)) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos == null) return false;
      const url = linkUrlAt(view, pos);
      if (!url) return false;
      if (url.startsWith("#")) {
        if (jumpToHeading(view, url.slice(1))) {
          event.preventDefault();
          return true;
        }
        return false;
      }
      if (/^https?:/i.test(url)) {
        event.preventDefault();
        openExternal(url);
        return true;
      }
      return false;
    },
  });
}
