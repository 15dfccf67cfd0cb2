// Ask the user for a text, a yes or no, or a choice of items from anywhere in
// the page. One host component (PromptHost) shows the requests; without it
// every question answers as cancelled.

export type TextPromptRequest = {
  title: string;
  detail?: string;
  value?: string;
  /** How much of the value is selected from its start when the prompt opens (all of it by default). */
  selectTo?: number;
  password?: boolean;
  confirmLabel?: string;
  /**
   * Tries an answer before the prompt closes: a message keeps the prompt open
   * with the message shown, so the user can correct the text and try again.
   */
  check?: (text: string) => Promise<string | null>;
};

export type ConfirmRequest = {
  title: string;
  detail?: string;
  confirmLabel?: string;
  danger?: boolean;
};

export type ChoiceItem = { id: string; label: string; note?: string; checked?: boolean };

export type ChoiceRequest = {
  title: string;
  detail?: string;
  items: ChoiceItem[];
  confirmLabel?: string;
};

export type OpenPrompt =
  | { kind: "text"; request: TextPromptRequest; answer: (text: string | null) => void }
  | { kind: "confirm"; request: ConfirmRequest; answer: (yes: boolean) => void }
  | { kind: "choice"; request: ChoiceRequest; answer: (ids: string[] | null) => void };

type Receiver = (prompt: OpenPrompt) => void;

let receiver: Receiver | null = null;

/** The host registers itself; returns the function that unregisters it. */
export function setPromptReceiver(r: Receiver): () => void {
  receiver = r;
  return () => {
    if (receiver === r) receiver = null;
  };
}

export function promptText(request: TextPromptRequest): Promise<string | null> {
  return new Promise((resolve) => {
    if (!receiver) {
      console.error("promptText called with no <PromptHost /> mounted");
      resolve(null);
      return;
    }
    receiver({ kind: "text", request, answer: resolve });
  });
}

export function confirmAsk(request: ConfirmRequest): Promise<boolean> {
  return new Promise((resolve) => {
    if (!receiver) {
      console.error("confirmAsk called with no <PromptHost /> mounted");
      resolve(false);
      return;
    }
    receiver({ kind: "confirm", request, answer: resolve });
  });
}

export function chooseItems(request: ChoiceRequest): Promise<string[] | null> {
  return new Promise((resolve) => {
    if (!receiver) {
      console.error("chooseItems called with no <PromptHost /> mounted");
      resolve(null);
      return;
    }
    receiver({ kind: "choice", request, answer: resolve });
  });
}

/** Answers a prompt as cancelled (a question as "no"). */
export function cancelPrompt(p: OpenPrompt): void {
  if (p.kind === "confirm") p.answer(false);
  else p.answer(null);
}

/** The ticked ids after a toggle: added at the end, or removed. */
export function toggleChoice(ticked: readonly string[], id: string): string[] {
  return ticked.includes(id) ? ticked.filter((x) => x !== id) : [...ticked, id];
}

/** The initially ticked ids, in item order. */
export function initialChoice(items: readonly ChoiceItem[]): string[] {
  return items.filter((i) => i.checked).map((i) => i.id);
}

/** Whether the confirm button may be pressed. */
export function canConfirm(p: OpenPrompt, text: string, ticked: readonly string[]): boolean {
  if (p.kind === "text") return text.trim() !== "";
  if (p.kind === "choice") return ticked.length > 0;
  return true;
}
