// A full-window view of pictures with previous and next. The editor's
// picture and diagram viewer will take its place once it exists; the e-mail
// viewer only needs to look at attached pictures.
import { useEffect, useState } from "react";
import { IconChevronLeft, IconChevronRight, IconX } from "@tabler/icons-react";

export type PictureItem = { title: string; src: string };

export function PictureViewer({ items, start, onClose }: { items: PictureItem[]; start: number; onClose: () => void }) {
  const [index, setIndex] = useState(Math.min(Math.max(0, start), items.length - 1));
  const step = (d: number) => setIndex((i) => (i + d + items.length) % items.length);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
      else if (e.key === "ArrowLeft") step(-1);
      else if (e.key === "ArrowRight") step(1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  const item = items[index];
  if (!item) return null;
  return (
    <div className="picture-viewer" role="dialog" aria-label={item.title} onClick={onClose}>
      <div className="picture-viewer-bar" onClick={(e) => e.stopPropagation()}>
        <span>{item.title}</span>
        <span className="email-muted">
          {index + 1} / {items.length}
        </span>
        <span style={{ flex: 1 }} />
        {items.length > 1 && (
          <>
            <button type="button" className="html-act icon-only" aria-label="Previous picture" onClick={() => step(-1)}>
              <IconChevronLeft size={16} stroke={2} />
            </button>
            <button type="button" className="html-act icon-only" aria-label="Next picture" onClick={() => step(1)}>
              <IconChevronRight size={16} stroke={2} />
            </button>
          </>
        )}
        <button type="button" className="html-act icon-only" aria-label="Close" onClick={onClose}>
          <IconX size={16} stroke={2} />
        </button>
      </div>
      <img src={item.src} alt={item.title} onClick={(e) => e.stopPropagation()} />
    </div>
  );
}
