// A short-lived message over the plan.
import { useCallback, useEffect, useState } from "react";

const TOAST_MS = 2200;

export interface Toast {
  text: string;
  /** Counts the messages, so the same text said twice shows afresh. */
  n: number;
}

/** A short message over the plan that goes away by itself. */
export function useToast(): { toast: Toast | null; say: (text: string) => void } {
  const [toast, setToast] = useState<Toast | null>(null);
  const say = useCallback((text: string) => setToast((t) => ({ text, n: (t?.n ?? 0) + 1 })), []);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
  return { toast, say };
}
