// The small widgets of the live preview: bullets, list numbers, task boxes
// and the header of a code block. Widgets act on the mouse press, with the
// default prevented, and change the note through ordinary transactions, so
// undo covers them. Text from the note is set as text, never as markup.
import { EditorSelection } from "@codemirror/state";
import { EditorView, WidgetType } from "@codemirror/view";
import { clipboardWriteText } from "../../host";
import { icon } from "./svgIcon";

function caretTo(view: EditorView, pos: number) {
  view.dispatch({ selection: EditorSelection.cursor(pos), scrollIntoView: true });
  view.focus();
}

// Widgets compare equal by what they show, never by where they stand: typing
// moves every mark below the caret, and a widget that compared by position would
// be drawn again for each of them on every keystroke. Where a press lands is read
// from the page when it happens.
abstract class ListMarkWidget extends WidgetType {
  constructor(readonly pos: number) {
    super();
  }
  protected abstract label(): string;
  protected abstract className(): string;
  toDOM(view: EditorView): HTMLElement {
    const span = document.createElement("span");
    span.className = this.className();
    span.textContent = this.label();
    span.addEventListener("mousedown", (e) => {
      e.preventDefault();
      caretTo(view, view.posAtDOM(span));
    });
    return span;
  }
  ignoreEvent(): boolean {
    return false;
  }
}

export class BulletWidget extends ListMarkWidget {
  protected label() {
    return "•";
  }
  protected className() {
    return "cm-md-bullet";
  }
  eq(): boolean {
    return true;
  }
}

export class ListNumberWidget extends ListMarkWidget {
  constructor(
    readonly text: string,
    pos: number,
  ) {
    super(pos);
  }
  protected label() {
    return this.text;
  }
  protected className() {
    return "cm-md-list-number";
  }
  eq(other: ListNumberWidget): boolean {
    return other.text === this.text;
  }
}

const TASK_MARKER = /^\[\s*([xX]?)\s*\]/;

export class TaskBoxWidget extends WidgetType {
  constructor(
    readonly checked: boolean,
    readonly from: number,
    readonly to: number,
  ) {
    super();
  }
  eq(other: TaskBoxWidget): boolean {
    return other.checked === this.checked;
  }
  toDOM(view: EditorView): HTMLElement {
    const box = document.createElement("span");
    box.className = `cm-md-task ${this.checked ? "cm-md-task-checked" : "cm-md-task-open"}`;
    box.textContent = this.checked ? "☑" : "☐";
    box.title = "Toggle";
    box.addEventListener("mousedown", (e) => {
      e.preventDefault();
      e.stopPropagation();
      // Read the marker where the box stands now; the note may have moved since it was drawn.
      const from = view.posAtDOM(box);
      const marker = TASK_MARKER.exec(view.state.sliceDoc(from, from + 16));
      if (!marker) return;
      view.dispatch({
        changes: { from, to: from + marker[0].length, insert: marker[1] ? "[ ]" : "[x]" },
        userEvent: "input.toggle",
      });
      view.focus();
    });
    return box;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

const COPY_ICON = ["M8 8m0 2a2 2 0 0 1 2 -2h8a2 2 0 0 1 2 2v8a2 2 0 0 1 -2 2h-8a2 2 0 0 1 -2 -2z", "M16 8v-2a2 2 0 0 0 -2 -2h-8a2 2 0 0 0 -2 2v8a2 2 0 0 0 2 2h2"];
const CHECK_ICON = ["M5 12l5 5l10 -10"];
const COPIED_MS = 1500;

export class CodeHeaderWidget extends WidgetType {
  constructor(
    readonly label: string,
    readonly code: string,
  ) {
    super();
  }
  eq(other: CodeHeaderWidget): boolean {
    return other.label === this.label && other.code === this.code;
  }
  toDOM(): HTMLElement {
    const head = document.createElement("span");
    head.className = "cm-md-codehead";
    const lang = document.createElement("span");
    lang.className = "cm-md-codelang";
    lang.textContent = this.label || "text";
    const button = document.createElement("button");
    button.type = "button";
    button.className = "cm-md-codecopy";
    button.title = "Copy code";
    button.setAttribute("aria-label", "Copy code");
    const word = document.createElement("span");
    const show = (copied: boolean) => {
      button.replaceChildren(icon(copied ? CHECK_ICON : COPY_ICON), word);
      word.textContent = copied ? "Copied" : "Copy";
      button.classList.toggle("is-copied", copied);
    };
    show(false);
    let timer: ReturnType<typeof setTimeout> | undefined;
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", () => {
      // The window's own clipboard command first; a plain browser page has only its own clipboard.
      clipboardWriteText(this.code)
        .catch(() => navigator.clipboard.writeText(this.code))
        .then(
          () => {
            show(true);
            clearTimeout(timer);
            timer = setTimeout(() => show(false), COPIED_MS);
          },
          () => undefined,
        );
    });
    head.append(lang, button);
    return head;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

/** A character reference ("&copy;", "&#169;") shown as the character it names. */
export class EntityWidget extends WidgetType {
  constructor(readonly text: string) {
    super();
  }
  eq(other: EntityWidget): boolean {
    return other.text === this.text;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-md-entity";
    span.textContent = this.text;
    return span;
  }
}
