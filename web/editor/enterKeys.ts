// Enter in a note, ahead of the Markdown keymap's list continuation: the cases
// it gets wrong for notes (an empty task item, the line a closing fence goes on).
import { Prec, type StateCommand } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { endEmptyTaskItem } from "./lists/emptyTaskItem";
import { enterAtFenceIndent, fenceToOpeningIndent } from "./syntax/fenceClose";

export const noteEnter: StateCommand = (target) => endEmptyTaskItem(target) || enterAtFenceIndent(target);

export const noteEnterKeys = [
  Prec.highest(keymap.of([{ key: "Enter", run: (view) => noteEnter(view) }])),
  fenceToOpeningIndent,
];
