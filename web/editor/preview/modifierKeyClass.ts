// Shows links as clickable while the modifier key that follows them is held.
import { ViewPlugin, type EditorView } from "@codemirror/view";

/** Marks the editor with "cm-mod-down" while Ctrl or Cmd is held, so links can show they are clickable. */
export const modifierKeyClass = ViewPlugin.fromClass(
  class {
    private readonly onKey: (e: KeyboardEvent) => void;
    private readonly onBlur: () => void;
    constructor(private readonly view: EditorView) {
      const win = view.dom.ownerDocument.defaultView ?? window;
      this.onKey = (e) => this.set(e.ctrlKey || e.metaKey);
      this.onBlur = () => this.set(false);
      win.addEventListener("keydown", this.onKey);
      win.addEventListener("keyup", this.onKey);
      win.addEventListener("blur", this.onBlur);
    }
    private set(on: boolean) {
      this.view.dom.classList.toggle("cm-mod-down", on);
    }
    destroy() {
      const win = this.view.dom.ownerDocument.defaultView ?? window;
      win.removeEventListener("keydown", this.onKey);
      win.removeEventListener("keyup", this.onKey);
      win.removeEventListener("blur", this.onBlur);
    }
  },
);
