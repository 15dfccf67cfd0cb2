// The live preview of an HTML file. The page runs in a frame sandboxed
// without "allow-same-origin": it gets an opaque origin, so its scripts can
// reach neither this page, nor its storage, nor the native commands, and it
// talks to us only through the checked messages of previewMessages.ts.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { FRAME_SCRIPT } from "./frameScript";
import { readFrameMessage, type Heading } from "./previewMessages";

export type PreviewOutlineFeed = {
  onHeadings: (headings: Heading[]) => void;
  onActive: (index: number) => void;
  onUserScroll: () => void;
};

export type HtmlPreviewProps = {
  content: string;
  autoUpdate: boolean;
  refreshKey: number;
  zoom: number;
  onZoomGesture: (dir: 1 | -1 | 0) => void;
  outline: PreviewOutlineFeed | null;
  /** A link the user clicked in the preview; nothing opens it unless this does. */
  onLink?: (href: string, text: string) => Promise<void>;
};

export type HtmlPreviewHandle = { outlineJump: (index: number) => void };

export const HTML_PREVIEW_SANDBOX = "allow-scripts allow-popups allow-modals allow-forms";

export const HtmlPreview = forwardRef<HtmlPreviewHandle, HtmlPreviewProps>(function HtmlPreview(props, ref) {
  const { content, autoUpdate, refreshKey, zoom, onZoomGesture, outline, onLink } = props;
  const frameRef = useRef<HTMLIFrameElement>(null);
  const [shown, setShown] = useState(content);
  const live = useRef({ zoom, onZoomGesture, outline, content, onLink });
  live.current = { zoom, onZoomGesture, outline, content, onLink };
  // One question at a time: the page's own scripts can send links too.
  const asking = useRef(false);

  const post = (msg: unknown) => frameRef.current?.contentWindow?.postMessage(msg, "*");

  useImperativeHandle(ref, () => ({ outlineJump: (index: number) => post({ type: "zudoze-outline-jump", index }) }), []);

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      const frame = frameRef.current;
      if (!frame || e.source !== frame.contentWindow) return;
      const msg = readFrameMessage(e.data);
      if (!msg) return;
      const { outline: feed } = live.current;
      switch (msg.type) {
        case "ready":
          post({ type: "zudoze-zoom", zoom: live.current.zoom });
          if (feed) post({ type: "zudoze-outline-on", on: true });
          break;
        case "gesture":
          live.current.onZoomGesture(msg.dir);
          break;
        case "headings":
          feed?.onHeadings(msg.headings);
          break;
        case "active":
          feed?.onActive(msg.index);
          break;
        case "user":
          feed?.onUserScroll();
          break;
        case "link": {
          const ask = live.current.onLink;
          if (!ask || asking.current) break;
          asking.current = true;
          void ask(msg.href, msg.text).finally(() => {
            asking.current = false;
          });
          break;
        }
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);

  useEffect(() => {
    post({ type: "zudoze-zoom", zoom });
  }, [zoom]);

  const feedPresent = outline !== null;
  const firstFeed = useRef(true);
  useEffect(() => {
    if (firstFeed.current) {
      firstFeed.current = false;
      return;
    }
    post({ type: "zudoze-outline-on", on: feedPresent });
  }, [feedPresent]);

  useEffect(() => {
    if (!autoUpdate) return;
    const t = setTimeout(() => setShown(live.current.content), 300);
    return () => clearTimeout(t);
  }, [content, autoUpdate]);

  const firstRefresh = useRef(true);
  useEffect(() => {
    if (firstRefresh.current) {
      firstRefresh.current = false;
      return;
    }
    setShown(live.current.content);
  }, [refreshKey]);

  return (
    <div className="html-preview">
      <iframe
        ref={frameRef}
        title="HTML preview"
        className="html-preview-frame"
        sandbox={HTML_PREVIEW_SANDBOX}
        srcDoc={shown + FRAME_SCRIPT}
      />
    </div>
  );
});
