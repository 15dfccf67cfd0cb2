// The bar above a text file: its syntax language, Beautify for JSON and XML,
// and the token generator.
import { IconSparkles } from "@tabler/icons-react";
import { beautifyKindFor, SYNTAX_LANGUAGE_NAMES, TokenGenerator } from "../editor";
import { beautify } from "./editorActions";

export interface TextFileBarProps {
  name: string;
  language: string;
  onLanguage(name: string): void;
  text(): string;
  replace(text: string): void;
  onToken(token: string): void;
  setMessage(text: string): void;
}

export function TextFileBar(p: TextFileBarProps) {
  const canBeautify = beautifyKindFor(p.name, p.language) !== null;
  return (
    <nav className="mobile-language-bar tb-row" aria-label="Syntax language">
      <span className="tb-label">Syntax</span>
      <select aria-label="Syntax highlighting language" value={p.language} onChange={(e) => p.onLanguage(e.target.value)}>
        {SYNTAX_LANGUAGE_NAMES.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </select>
      {canBeautify && (
        <button
          type="button"
          className="tb-text-btn"
          onClick={() => void beautify(p.name, p.language, p.text(), p.replace).then(p.setMessage)}
        >
          <IconSparkles size={18} stroke={1.8} aria-hidden="true" />
          <span> Beautify</span>
        </button>
      )}
      <TokenGenerator onGenerate={p.onToken} />
    </nav>
  );
}
