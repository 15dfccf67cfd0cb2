// The token generator of the toolbars: one button inserts a fresh token with
// the last options, the caret beside it opens the options with a sample.
import { IconChevronDown, IconKey } from "@tabler/icons-react";
import { useEffect, useRef, useState } from "react";
import {
  generateToken,
  loadTokenPrefs,
  saveTokenPrefs,
  tokenCharacterSets,
  tokenEntropyBits,
  tokenStrength,
  type TokenKind,
  type TokenPrefs,
} from "./tokens";
import { ToolbarButton } from "../format/ToolbarButton";
import { useDismiss } from "../../ui/useDismiss";

const KINDS: [TokenKind, string][] = [
  ["password", "Password"],
  ["hex", "Hex"],
  ["base64url", "Base64"],
  ["uuid", "UUID"],
];

const SETS: [keyof TokenPrefs, string][] = [
  ["lower", "a-z"],
  ["upper", "A-Z"],
  ["digits", "0-9"],
  ["symbols", "!@#"],
];

const POPOVER_WIDTH = 300;

function tryGenerate(prefs: TokenPrefs): string {
  try {
    return generateToken(prefs);
  } catch {
    return "";
  }
}

export function TokenGenerator({ onGenerate }: { onGenerate(token: string): void }) {
  const [prefs, setPrefs] = useState<TokenPrefs>(loadTokenPrefs);
  const [open, setOpen] = useState(false);
  const [sample, setSample] = useState("");
  // Right-aligned under the buttons, unless that would pass the toolbar's left edge (the panel clips there).
  const [alignLeft, setAlignLeft] = useState(false);
  const groupRef = useRef<HTMLDivElement>(null);
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    saveTokenPrefs(prefs);
  }, [prefs]);

  useEffect(() => {
    if (open) setSample(tryGenerate(prefs));
  }, [open, prefs]);

  useDismiss(open, [groupRef], () => setOpen(false));

  const noSet = prefs.kind === "password" && tokenCharacterSets(prefs).length === 0;
  const bits = Math.round(tokenEntropyBits(prefs));
  const strength = tokenStrength(bits);
  const update = (over: Partial<TokenPrefs>) => setPrefs((p) => ({ ...p, ...over }));
  const insert = () => {
    try {
      onGenerate(generateToken(prefs));
    } catch {
      /* no set chosen: the options say so */
    }
    setOpen(false);
  };
  const length = Number.isFinite(Number(prefs.length)) ? Number(prefs.length) : 32;

  return (
    <div className="tb-token" ref={groupRef}>
      <ToolbarButton label="Generate password / token (Ctrl+Shift+G)" onClick={insert}>
        <IconKey size={17} />
      </ToolbarButton>
      <ToolbarButton
        label="Generator options"
        className="tb-caret"
        pressed={open}
        onClick={() => {
          const group = groupRef.current;
          const edge = group?.closest(".tb-row")?.getBoundingClientRect().left ?? 0;
          setAlignLeft(!!group && group.getBoundingClientRect().right - POPOVER_WIDTH < edge + 8);
          setOpen((o) => !o);
        }}
      >
        <IconChevronDown size={13} />
      </ToolbarButton>
      {open && (
        <div className={`token-pop${alignLeft ? " token-pop--left" : ""}`} role="dialog" aria-label="Password generator">
          <div className="token-kinds">
            {KINDS.map(([kind, label]) => (
              <button
                key={kind}
                type="button"
                className={prefs.kind === kind ? "active" : ""}
                aria-pressed={prefs.kind === kind}
                onClick={() => update({ kind })}
              >
                {label}
              </button>
            ))}
          </div>
          {prefs.kind !== "uuid" && (
            <label className="token-length">
              Length
              <input
                type="range"
                min={4}
                max={64}
                value={Math.min(64, length)}
                onChange={(e) => update({ length: Number(e.target.value) })}
              />
              <input
                type="number"
                min={4}
                max={256}
                value={length}
                onChange={(e) => update({ length: Number(e.target.value) })}
              />
            </label>
          )}
          {prefs.kind === "password" && (
            <div className="token-sets">
              {SETS.map(([key, label]) => (
                <label key={key}>
                  <input type="checkbox" checked={Boolean(prefs[key])} onChange={(e) => update({ [key]: e.target.checked })} />{" "}
                  {label}
                </label>
              ))}
              <label className="token-ambiguous">
                <input
                  type="checkbox"
                  checked={prefs.excludeAmbiguous}
                  onChange={(e) => update({ excludeAmbiguous: e.target.checked })}
                />{" "}
                Avoid look-alikes (0 O 1 l I)
              </label>
            </div>
          )}
          <div className="token-preview">
            <code>{noSet ? "Select at least one set" : sample}</code>
            <button type="button" disabled={noSet} onClick={() => setSample(tryGenerate(prefs))}>
              Regenerate sample
            </button>
          </div>
          <div className="token-foot">
            <span className={`token-strength is-${noSet ? "none" : strength}`}>
              {noSet ? "Choose at least one set" : `≈ ${bits} bits · ${strength}`}
            </span>
            <button type="button" className="btn-primary" disabled={noSet} onClick={insert}>
              Insert &amp; copy
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
