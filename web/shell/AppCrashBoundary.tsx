// The last catch of the page: a render that throws shows a screen saying so,
// with the error, and a way to try again instead of an empty window.
import { Component, type ErrorInfo, type ReactNode } from "react";

interface State {
  error: unknown;
  info: ErrorInfo | null;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.stack || error.message || String(error);
  return String(error);
}

/** Shows what went wrong instead of a blank window when rendering throws. */
export class CrashBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, info: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? new Error("Unknown error") };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Zudoze crashed during render:", error, info.componentStack);
    this.setState({ info });
  }

  render() {
    if (this.state.error === null) return this.props.children;
    const stack = this.state.info?.componentStack;
    return (
      <div
        role="alert"
        style={{
          height: "100%",
          overflow: "auto",
          padding: "24px 28px",
          background: "#fff",
          color: "#1f2933",
          fontFamily: "var(--font-ui, system-ui, sans-serif)",
        }}
      >
        <h1>Zudoze hit an error</h1>
        <p>Something went wrong while rendering. Please send this message to the developer.</p>
        <pre style={{ whiteSpace: "pre-wrap" }}>
          {errorText(this.state.error)}
          {stack ? `\n\nComponent stack:${stack}` : ""}
        </pre>
        <button type="button" onClick={() => this.setState({ error: null, info: null })}>
          Try again
        </button>
      </div>
    );
  }
}
