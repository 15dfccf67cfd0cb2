// The forgiving value syntax of the plan block: bare words, quoted text, lists and records, no escapes.

export type LenientValue = null | boolean | number | string | LenientValue[] | { [key: string]: LenientValue };

export function isRecord(v: LenientValue | undefined): v is { [key: string]: LenientValue } {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

class Reader {
  pos = 0;
  constructor(readonly text: string) {}

  skipSpace() {
    while (this.pos < this.text.length && /\s/.test(this.text[this.pos])) this.pos++;
  }

  quoted(): string {
    const q = this.text[this.pos++];
    const end = this.text.indexOf(q, this.pos);
    const stop = end < 0 ? this.text.length : end;
    const out = this.text.slice(this.pos, stop);
    this.pos = end < 0 ? stop : stop + 1;
    return out;
  }

  upTo(stops: string): string {
    const from = this.pos;
    while (this.pos < this.text.length && !stops.includes(this.text[this.pos])) this.pos++;
    return this.text.slice(from, this.pos);
  }

  value(): LenientValue {
    this.skipSpace();
    const c = this.text[this.pos];
    if (c === "{") return this.record();
    if (c === "[") return this.list();
    if (c === '"' || c === "'") return this.quoted();
    return bareWord(this.upTo(",}]").trim());
  }

  record(): LenientValue {
    this.pos++;
    const out: { [key: string]: LenientValue } = {};
    this.skipSpace();
    if (this.text[this.pos] === "}") {
      this.pos++;
      return out;
    }
    while (this.pos < this.text.length) {
      this.skipSpace();
      const c = this.text[this.pos];
      const key = c === '"' || c === "'" ? this.quoted() : this.upTo(":,}").trim();
      this.skipSpace();
      if (this.text[this.pos] === ":") this.pos++;
      out[key] = this.value();
      this.skipSpace();
      if (this.text[this.pos] === ",") {
        this.pos++;
        continue;
      }
      if (this.text[this.pos] === "}") this.pos++;
      break;
    }
    return out;
  }

  list(): LenientValue {
    this.pos++;
    const out: LenientValue[] = [];
    this.skipSpace();
    if (this.text[this.pos] === "]") {
      this.pos++;
      return out;
    }
    while (this.pos < this.text.length) {
      out.push(this.value());
      this.skipSpace();
      if (this.text[this.pos] === ",") {
        this.pos++;
        continue;
      }
      if (this.text[this.pos] === "]") this.pos++;
      break;
    }
    return out;
  }
}

function bareWord(word: string): LenientValue {
  if (word === "") return null;
  if (word === "true") return true;
  if (word === "false") return false;
  if (/^-?\d+$/.test(word) || /^-?\d*\.\d+$/.test(word)) return Number(word);
  return word;
}

export function parseLenientValue(text: string): LenientValue {
  return new Reader(text).value();
}

export function toIntOrNull(v: LenientValue | undefined): number | null {
  if (typeof v === "number") return v;
  if (typeof v === "string" && /^-?\d+$/.test(v.trim())) return Number(v.trim());
  return null;
}
