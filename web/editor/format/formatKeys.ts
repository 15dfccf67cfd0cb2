// The bold and italic keys, bound above CodeMirror's defaults.
import { Prec } from "@codemirror/state";
import { keymap } from "@codemirror/view";
import { formatKeyCommand } from "./formatCommands";

/** Ctrl/Cmd+B and Ctrl/Cmd+I, ahead of the default keys. */
export const formatKeys = Prec.high(
  keymap.of([
    { key: "Mod-b", run: formatKeyCommand("bold") },
    { key: "Mod-i", run: formatKeyCommand("italic") },
  ]),
);
