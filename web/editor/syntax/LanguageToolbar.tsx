// The strip above a text file: its syntax language, word wrap, Beautify for
// JSON and XML, and the token generator. It reports; the host acts.
import { IconTextWrap, IconWand } from "@tabler/icons-react";
import type { ReactNode } from "react";
import { SYNTAX_LANGUAGE_NAMES } from "./languages";
import { TokenGenerator } from "../tools/TokenGenerator";
import { ToolbarDivider } from "../format/ToolbarButton";

export interface LanguageToolbarProps {
  value: string;
  onChange(name: string): void;
  wrap: boolean;
  onToggleWrap(): void;
  canBeautify: boolean;
  onBeautify(): void;
  leading?: ReactNode;
  onInsertToken?(token: string): void;
}

export function LanguageToolbar(p: LanguageToolbarProps) {
  const keep = (e: { preventDefault(): void }) => e.preventDefault();
  return (
    <nav className="editor-language-toolbar tb-row" aria-label="Syntax language">
      {p.leading}
      <ToolbarDivider />
      <span className="tb-label">Syntax</span>
      <select aria-label="Syntax highlighting language" value={p.value} onChange={(e) => p.onChange(e.target.value)}>
        {SYNTAX_LANGUAGE_NAMES.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
      <button
        type="button"
        className={`tb-text-btn${p.wrap ? " is-pressed" : ""}`}
        aria-pressed={p.wrap}
        title={p.wrap ? "Word wrap is on. Click to keep each line on one row" : "Word wrap is off. Click to wrap long lines"}
        onMouseDown={keep}
        onClick={p.onToggleWrap}
      >
        <IconTextWrap size={15} /> Wrap
      </button>
      {p.canBeautify && (
        <button
          type="button"
          className="tb-text-btn"
          title="Beautify / format this file (Shift+Alt+F)"
          onMouseDown={keep}
          onClick={p.onBeautify}
        >
          <IconWand size={15} /> Beautify
        </button>
      )}
      {p.onInsertToken && (
        <>
          <ToolbarDivider />
          <TokenGenerator onGenerate={p.onInsertToken} />
        </>
      )}
    </nav>
  );
}
