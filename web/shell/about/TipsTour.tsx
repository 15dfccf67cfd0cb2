// The tips tour: a list of every card on the left, the current card on the
// right, Back and Next that wrap around.
import { useEffect, useMemo, useState, type ComponentType } from "react";
import {
  IconBolt,
  IconBulb,
  IconChartDots3,
  IconClipboardText,
  IconColumns,
  IconFileExport,
  IconFolderOpen,
  IconKeyboard,
  IconLayoutList,
  IconMail,
  IconRefresh,
  IconSitemap,
  IconTable,
  IconTimeline,
} from "@tabler/icons-react";
import { tipCards } from "./tips";
import "./about.css";

type IconProps = { size?: number; stroke?: number; "aria-hidden"?: boolean };

const ICONS: Record<string, ComponentType<IconProps>> = {
  bulb: IconBulb,
  "folder-open": IconFolderOpen,
  "clipboard-text": IconClipboardText,
  columns: IconColumns,
  "file-export": IconFileExport,
  bolt: IconBolt,
  sitemap: IconSitemap,
  table: IconTable,
  "layout-list": IconLayoutList,
  timeline: IconTimeline,
  mail: IconMail,
  keyboard: IconKeyboard,
  refresh: IconRefresh,
};

function TipIcon({ name, size }: { name: string; size: number }) {
  const Icon = ICONS[name] ?? IconChartDots3;
  return <Icon size={size} stroke={1.6} aria-hidden={true} />;
}

export function TipsTour({ startId, onClose }: { startId: string; onClose: () => void }) {
  const cards = useMemo(() => tipCards(), []);
  const [index, setIndex] = useState(() => Math.max(0, cards.findIndex((c) => c.id === startId)));
  const step = (by: number) => setIndex((i) => (i + by + cards.length) % cards.length);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
      else if (e.key === "ArrowRight") setIndex((i) => (i + 1) % cards.length);
      else if (e.key === "ArrowLeft") setIndex((i) => (i - 1 + cards.length) % cards.length);
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [cards.length, onClose]);

  const card = cards[index];
  return (
    <div className="tips-backdrop" onMouseDown={onClose}>
      <div className="tips-dialog" role="dialog" aria-modal="true" aria-label="Tips" onMouseDown={(e) => e.stopPropagation()}>
        <button type="button" className="about-close" aria-label="Close" onClick={onClose}>
          ×
        </button>
        <nav className="tips-nav" aria-label="All tips">
          <h2>Tips</h2>
          {cards.map((c, i) => (
            <button
              key={c.id}
              type="button"
              className={i === index ? "tips-item active" : "tips-item"}
              aria-current={i === index ? "true" : undefined}
              onClick={() => setIndex(i)}
            >
              <TipIcon name={c.icon} size={16} />
              <span>{c.title}</span>
            </button>
          ))}
        </nav>
        <section className="tips-card" data-card={card.id}>
          <div className="tips-picture">
            {card.image ? (
              <img src={card.image} alt={card.imageAlt ?? ""} />
            ) : (
              <div className="tips-picture-icon">
                <TipIcon name={card.icon} size={64} />
              </div>
            )}
          </div>
          <div className="tips-text">
            <h3>{card.title}</h3>
            {card.body.map((p) => (
              <p key={p}>{p}</p>
            ))}
            {card.keys && (
              <div className="tips-keys" aria-label={`Shortcut: ${card.keys.join(" ")}`}>
                {card.keys.map((k) => (
                  <kbd key={k}>{k}</kbd>
                ))}
              </div>
            )}
          </div>
          <footer className="tips-footer">
            <span className="tips-counter">
              {index + 1} of {cards.length}
            </span>
            <button type="button" onClick={() => step(-1)}>
              Back
            </button>
            <button type="button" className="about-primary" onClick={() => step(1)}>
              Next
            </button>
          </footer>
        </section>
      </div>
    </div>
  );
}
