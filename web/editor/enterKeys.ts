// Enter in a note, ahead of the Markdown keymap's list continuation: the cases
// it gets wrong for notes.
import { Prec, type StateCommand } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { endEmptyTaskItem } from "./lists/emptyTaskItem";

export const noteEnter: StateCommand = (target) => endEmptyTaskItem(target);

export const noteEnterKeys = [Prec.highest(keymap.of([{ key: "Enter", run: (view) => noteEnter(view) }]))];
