// One tab's failure stays in that tab. When its view throws while drawing, or
// its editor reports an error it caught, the tab shows the note's text in a
// plain read-only field with the error; the other tabs, the sidebar and the
// note's text (still in the tab, so Save keeps working) go on.
import { Component, createRef, type ReactNode } from "react";
import { EDITOR_FAILED_EVENT, type EditorFailure } from "../editor";

export interface TabErrorBoundaryProps {
  /** The tab's text as the shell holds it; a function is asked only when the text is shown (a long note is not copied on each render). */
  text: string | (() => string);
  /** Set when the view is not to be tried at all (the last start stopped while opening tabs). */
  plainReason?: string | null;
  /** A newer text the failing editor still held, for the tab to keep. */
  onText(text: string): void;
  /** The user asks for the real view again. */
  onRetry?(): void;
  children: ReactNode;
}

interface State {
  error: unknown;
}

function message(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export class TabErrorBoundary extends Component<TabErrorBoundaryProps, State> {
  state: State = { error: null };
  private box = createRef<HTMLDivElement>();

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error("Unknown error") };
  }

  componentDidCatch(error: unknown) {
    console.error("A tab's view failed:", error);
  }

  private onFailed = (event: Event) => {
    const detail = (event as CustomEvent<EditorFailure>).detail;
    event.stopPropagation();
    if (detail.text !== "" && detail.text !== this.text()) this.props.onText(detail.text);
    this.setState({ error: detail.error ?? new Error("Unknown error") });
  };

  componentDidMount() {
    this.box.current?.addEventListener(EDITOR_FAILED_EVENT, this.onFailed);
  }

  componentWillUnmount() {
    this.box.current?.removeEventListener(EDITOR_FAILED_EVENT, this.onFailed);
  }

  private text(): string {
    const t = this.props.text;
    return typeof t === "function" ? t() : t;
  }

  private retry = () => {
    this.setState({ error: null });
    this.props.onRetry?.();
  };

  render() {
    const { plainReason } = this.props;
    const failed = this.state.error !== null;
    return (
      <div className="tab-guard" ref={this.box}>
        {failed || plainReason ? (
          <div className="tab-plain" role="alert">
            <div className="tab-plain-message">
              <span>
                {failed
                  ? `This note could not be shown in the editor (${message(this.state.error)}). Its text is below, unchanged, and is still saved with Save.`
                  : plainReason}
              </span>
              <button type="button" onClick={this.retry}>
                Open in the editor
              </button>
            </div>
            <textarea className="tab-plain-text" readOnly value={this.text()} spellCheck={false} aria-label="Note text" />
          </div>
        ) : (
          this.props.children
        )}
      </div>
    );
  }
}
