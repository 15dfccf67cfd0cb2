// "Create a QR code": a text or link, or a PromptPay number with an optional
// amount; a live preview at the chosen size and level; insert or copy.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { loadQrPrefs, saveQrPrefs, type QrPrefs } from "./qrPrefs";
import { parseAmountField, parsePromptPayId, PROMPTPAY_LABELS, qrAlt, qrPayload, type QrContent } from "./qrPayload";
import { effectiveQrWidth, printedCentimetres, QR_SIZES, renderQrDataUrl, type QrLevel, type QrSize } from "./qrRender";

export interface QrDialogProps {
  onInsert?(content: QrContent): void;
  onCopy(content: QrContent): void;
  onCancel(): void;
}

const BAD_TARGET = "Enter a 10-digit mobile number, a 13-digit ID number or a 15-digit e-Wallet ID";
const LEVELS: [QrLevel, string][] = [
  ["L", "L: lowest (fewest dots)"],
  ["M", "M: normal"],
  ["Q", "Q: high"],
  ["H", "H: highest (most dots)"],
];
const SIZES: [QrSize, string][] = [
  ["small", "Small"],
  ["medium", "Medium"],
  ["large", "Large"],
];

export function QrDialog({ onInsert, onCopy, onCancel }: QrDialogProps) {
  const [prefs, setPrefs] = useState<QrPrefs>(loadQrPrefs);
  const [text, setText] = useState("");
  const [target, setTarget] = useState(prefs.promptPayTarget);
  const [amountText, setAmountText] = useState("");
  const [preview, setPreview] = useState<{ url: string; width: number } | null>(null);
  const boxRef = useRef<HTMLFormElement>(null);
  const firstFieldRef = useRef<HTMLInputElement>(null);
  const latest = useRef(0);

  const update = (over: Partial<QrPrefs>) =>
    setPrefs((p) => {
      const next = { ...p, ...over };
      saveQrPrefs(next);
      return next;
    });

  useEffect(() => firstFieldRef.current?.focus(), [prefs.tab]);

  const parsedTarget = parsePromptPayId(target);
  let content: QrContent | null = null;
  let error = "";
  if (prefs.tab === "promptpay") {
    if (target.trim()) {
      if (parsedTarget) content = { kind: "promptpay", target, amount: parseAmountField(amountText) };
      else error = BAD_TARGET;
    }
  } else if (text.trim()) content = { kind: "text", text };

  const contentKey = JSON.stringify(content);
  useEffect(() => {
    const request = ++latest.current;
    if (!content) {
      setPreview(null);
      return;
    }
    const options = { size: prefs.size, ecc: prefs.ecc };
    (async () => {
      const payload = qrPayload(content);
      const [url, width] = await Promise.all([renderQrDataUrl(payload, options), effectiveQrWidth(payload, options)]);
      if (request === latest.current) setPreview({ url, width });
    })().catch(() => {
      if (request === latest.current) setPreview(null);
    });
    // contentKey stands for the content's value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [contentKey, prefs.size, prefs.ecc]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!content) return;
    if (content.kind === "promptpay") update({ promptPayTarget: target });
    if (onInsert) onInsert(content);
    else onCopy(content);
  };

  const width = preview?.width ?? null;
  return (
    <div
      className="dialog-backdrop modal-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label="Create a QR code"
      onMouseDown={(e) => {
        if (boxRef.current && !boxRef.current.contains(e.target as Node)) onCancel();
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          onCancel();
        }
      }}
    >
      <form className="dialog modal qr-modal" ref={boxRef} onSubmit={submit}>
        <div className="dialog-title">Create a QR code</div>
        <div className="qr-tabs" role="tablist">
          {(["text", "promptpay"] as const).map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={prefs.tab === tab}
              className={`qr-tab${prefs.tab === tab ? " active" : ""}`}
              onClick={() => update({ tab })}
            >
              {tab === "text" ? "Text or link" : "PromptPay"}
            </button>
          ))}
        </div>
        {prefs.tab === "text" ? (
          <label className="modal-field">
            Text or URL
            <input ref={firstFieldRef} value={text} placeholder="https://example.com" onChange={(e) => setText(e.target.value)} />
          </label>
        ) : (
          <>
            <label className="modal-field">
              PromptPay number {parsedTarget ? `(${PROMPTPAY_LABELS[parsedTarget.kind]})` : ""}
              <input
                ref={firstFieldRef}
                value={target}
                placeholder="089-999-9999"
                inputMode="tel"
                onChange={(e) => setTarget(e.target.value)}
              />
            </label>
            <label className="modal-field">
              Amount in baht (optional, the payer can type it instead)
              <input
                value={amountText}
                placeholder="e.g. 1250.00"
                inputMode="decimal"
                onChange={(e) => setAmountText(e.target.value)}
              />
            </label>
          </>
        )}
        <div className="qr-preview" aria-live="polite">
          {preview && content ? (
            <img src={preview.url} alt={qrAlt(content)} />
          ) : (
            <p className="qr-preview-empty">{error || "Fill in the details to see a preview"}</p>
          )}
        </div>
        {error && <p className="qr-error">{error}</p>}
        {width !== null && (
          <p className="qr-measure">
            {width}px, about {printedCentimetres(width)} cm when printed
            {width > QR_SIZES[prefs.size] ? " (made bigger automatically to fit this much data, so it still scans)" : ""}
          </p>
        )}
        <div className="modal-field">
          Size
          <div className="qr-sizes">
            {SIZES.map(([size, label]) => (
              <button
                key={size}
                type="button"
                className={`qr-size${prefs.size === size ? " active" : ""}`}
                aria-pressed={prefs.size === size}
                onClick={() => update({ size })}
              >
                {label}
                <small>{QR_SIZES[size]}px</small>
              </button>
            ))}
          </div>
        </div>
        <label className="modal-field">
          Error correction
          <select className="qr-select" value={prefs.ecc} onChange={(e) => update({ ecc: e.target.value as QrLevel })}>
            {LEVELS.map(([level, label]) => (
              <option key={level} value={level}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {prefs.ecc === "H" && <p className="modal-hint">Level H packs the dots closer together, so a small print can be hard to scan.</p>}
        <div className="dialog-actions">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" disabled={!content} onClick={() => content && onCopy(content)}>
            Copy image
          </button>
          {onInsert && (
            <button type="submit" className="btn-primary modal-primary" disabled={!content}>
              Insert into note
            </button>
          )}
        </div>
      </form>
    </div>
  );
}
