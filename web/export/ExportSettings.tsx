// The Export section of the settings: fonts of PDF and Word files, the Word
// preset, and a preview of the unsaved choice.
import { useEffect, useState } from "react";
import type { CaptureSettings } from "../common/settings";
import { SearchSelect } from "../ui/SearchSelect";
import type { SelectOption } from "../ui/searchSelectModel";
import { isFontInstalled, systemFontList } from "./fonts";
import { buildFontStacks, docxPresetFonts, DOCX_STYLE_OPTIONS } from "./typography";
import "./ExportSettings.css";

type Draft = Pick<
  CaptureSettings,
  "docxStyle" | "docxFontLatin" | "docxFontComplex" | "docxFontEastAsian" | "pdfFontLatin" | "pdfFontThai" | "pdfFontMono"
>;

export type ExportSettingsProps = {
  draft: Draft;
  onDraft(fields: Partial<Draft>): void;
  dirty: boolean;
  onSave(): void;
  onCancel(): void;
  onReset(): void;
};

const SAMPLE = {
  heading: "Monthly report รายงานประจำเดือน",
  body: "Sales grew 12% this month. ยอดขายเดือนนี้เติบโต 12% จากเดือนก่อน",
  code: "total = 1,020,000",
};

type FieldProps = {
  label: string;
  note: string;
  sample: string;
  value: string;
  fallback: string;
  fonts: readonly string[];
  onChange(value: string): void;
  missingNote: string;
};

export function ExportFontField(p: FieldProps) {
  const missing = !isFontInstalled(p.value, p.fonts);
  const inList = p.fonts.some((f) => f.toLowerCase() === p.value.trim().toLowerCase());
  const options: SelectOption<string>[] = [
    { value: "", label: `Default (${p.fallback})`, quiet: true },
    ...p.fonts.map((f) => ({ value: f, label: f, note: p.sample, style: { fontFamily: `"${f}"` } })),
    ...(p.value && !inList ? [{ value: p.value, label: p.value, note: "not installed" }] : []),
  ];
  return (
    <div className="export-font-field">
      <div className="export-font-row">
        <span className="export-font-label">{p.label}</span>
        <SearchSelect
          value={p.value}
          options={options}
          onChange={p.onChange}
          ariaLabel={p.label}
          searchable
          searchPlaceholder="Search fonts, or type a name"
          customOption={(text) => ({ value: text, label: `Use "${text}"`, note: "not in the list" })}
          className={missing ? "export-font-missing" : undefined}
        />
      </div>
      <p className={`export-font-note${missing ? " missing" : ""}`}>{missing ? p.missingNote : p.note}</p>
    </div>
  );
}

const quoted = (names: string[]) => names.map((n) => n.replace(/"/g, "")).filter(Boolean).map((n) => `"${n}"`);

export function ExportSettings(p: ExportSettingsProps) {
  const [tab, setTab] = useState<"pdf" | "docx">("pdf");
  const [others, setOthers] = useState(false);
  const [fonts, setFonts] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    void systemFontList().then((f) => live && setFonts(f));
    return () => {
      live = false;
    };
  }, []);

  const d = p.draft;
  const preset = docxPresetFonts(d.docxStyle);
  const pdfMissing = "Not installed on this computer, so the PDF will use the default.";
  const docxMissing = "Not installed on this computer. Word shows it only where it is installed.";
  const stacks = buildFontStacks({ latin: d.pdfFontLatin, thai: d.pdfFontThai, mono: d.pdfFontMono });
  const preview =
    tab === "pdf"
      ? { body: stacks.bodyStack, mono: stacks.monoStack, heading: 17, text: 13 }
      : {
          body: [...quoted([d.docxFontLatin.trim() || preset.latin, d.docxFontComplex.trim() || preset.complex]), "sans-serif"].join(", "),
          mono: "Tahoma, monospace",
          heading: 21,
          text: 16,
        };
  const toggle = (
    <>
      <button type="button" className="export-others" aria-expanded={others} onClick={() => setOthers((o) => !o)}>
        {others ? "▾" : "▸"} Other languages
      </button>
      {others && tab === "pdf" && (
        <p className="settings-hint">
          Chinese, Japanese, Korean, Arabic, Hebrew, Hindi, Khmer, Lao and Myanmar text use the fonts this computer already has for them. Nothing
          to set.
        </p>
      )}
    </>
  );

  return (
    <section className="settings-section export-settings">
      <h3>Export</h3>
      <p className="settings-hint">How your PDF and Word files look. Change what you like, check the preview, then save.</p>
      <div role="tablist" aria-label="Export format" className="export-tabs">
        {(["pdf", "docx"] as const).map((t) => (
          <button key={t} type="button" role="tab" aria-selected={tab === t} className={tab === t ? "active" : ""} onClick={() => setTab(t)}>
            {t === "pdf" ? "PDF" : "Word (.docx)"}
          </button>
        ))}
      </div>
      <div className="export-grid">
        <div className="export-fields">
          {tab === "pdf" ? (
            <>
              <ExportFontField label="English font" sample="Aa 123" note="Also digits and punctuation. A Thai font here sets the English text too."
                value={d.pdfFontLatin} fallback="System font" fonts={fonts} missingNote={pdfMissing} onChange={(v) => p.onDraft({ pdfFontLatin: v })} />
              <ExportFontField label="Thai font" sample="กขค Aa" note="For example Leelawadee UI, or TH Sarabun New for official documents."
                value={d.pdfFontThai} fallback="Tahoma" fonts={fonts} missingNote={pdfMissing} onChange={(v) => p.onDraft({ pdfFontThai: v })} />
              <ExportFontField label="Code font" sample="{ } 0O" note="Code blocks and inline code."
                value={d.pdfFontMono} fallback="Cascadia Code / Consolas" fonts={fonts} missingNote={pdfMissing} onChange={(v) => p.onDraft({ pdfFontMono: v })} />
              {toggle}
            </>
          ) : (
            <>
              <div className="export-font-row">
                <span className="export-font-label">Style</span>
                <SearchSelect
                  value={d.docxStyle}
                  options={DOCX_STYLE_OPTIONS.map((o) => ({ value: o.key, label: o.label }))}
                  onChange={(v) => p.onDraft({ docxStyle: v })}
                  ariaLabel="Style"
                />
              </div>
              <p className="settings-hint">Sets the text sizes and the fonts below. Code blocks use Tahoma 10pt.</p>
              <ExportFontField label="English font" sample="Aa 123" note="Also digits and punctuation."
                value={d.docxFontLatin} fallback={preset.latin || "Word's default"} fonts={fonts} missingNote={docxMissing} onChange={(v) => p.onDraft({ docxFontLatin: v })} />
              <ExportFontField label="Thai font" sample="กขค Aa" note="Also Arabic, Hebrew and Hindi."
                value={d.docxFontComplex} fallback={preset.complex || "Word's default"} fonts={fonts} missingNote={docxMissing} onChange={(v) => p.onDraft({ docxFontComplex: v })} />
              {toggle}
              {others && (
                <ExportFontField label="Chinese, Japanese, Korean" sample="中文 日本 한국" note="Best left on the default: Word picks the right one for each."
                  value={d.docxFontEastAsian} fallback={preset.eastAsian || "Word's default"} fonts={fonts} missingNote={docxMissing} onChange={(v) => p.onDraft({ docxFontEastAsian: v })} />
              )}
              <p className="settings-hint">A Word file stores only font names, so whoever opens it needs the same fonts installed.</p>
            </>
          )}
        </div>
        <figure className="export-preview" aria-label="Preview">
          <figcaption>Preview</figcaption>
          <div style={{ fontFamily: preview.body }}>
            <div style={{ fontSize: preview.heading, fontWeight: 800 }}>{SAMPLE.heading}</div>
            <p style={{ fontSize: preview.text }}>{SAMPLE.body}</p>
          </div>
          <code style={{ fontFamily: preview.mono, fontSize: preview.text }}>{SAMPLE.code}</code>
        </figure>
      </div>
      <div className="export-save-bar">
        <span className={p.dirty ? "export-dirty" : ""}>{p.dirty ? "You have unsaved changes." : "All changes saved."}</span>
        <span className="export-save-spacer" />
        <button type="button" onClick={p.onReset}>Reset to default</button>
        <button type="button" disabled={!p.dirty} onClick={p.onCancel}>Cancel</button>
        <button type="button" disabled={!p.dirty} onClick={p.onSave}>Save</button>
      </div>
    </section>
  );
}
