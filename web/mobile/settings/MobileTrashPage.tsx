// The notes folder's trash, shown in place of the settings: each deleted item
// with Restore and Delete, newest deletion first.
import { IconChevronLeft } from "@tabler/icons-react";
import type { TrashItem } from "../files";
import { newestFirst } from "./settingsModel";

export type MobileTrashPageProps = {
  items: readonly TrashItem[];
  onBack(): void;
  onRestore(item: TrashItem): void;
  onDelete(item: TrashItem): void;
  onEmpty(): void;
};

export function MobileTrashPage(p: MobileTrashPageProps) {
  return (
    <div className="mobile-settings mobile-trash">
      <div className="mobile-topbar mobile-settings-bar">
        <button type="button" className="mobile-settings-back" aria-label="Back" title="Back" onClick={p.onBack}>
          <IconChevronLeft size={22} stroke={1.8} aria-hidden="true" />
        </button>
        <h1 className="mobile-title-text mobile-settings-title">Trash</h1>
        {p.items.length > 0 && (
          <button type="button" className="mobile-settings-btn mobile-settings-btn-danger" onClick={p.onEmpty}>
            Empty
          </button>
        )}
      </div>
      <div className="mobile-settings-body">
        {p.items.length === 0 ? (
          <p className="mobile-settings-hint mobile-trash-empty">Trash is empty. Deleted files land here (kept on this device, not synced).</p>
        ) : (
          <ul className="mobile-trash-list">
            {newestFirst(p.items).map((item) => (
              <li key={item.trashedName} className="mobile-trash-row">
                <span className="mobile-trash-name" title={item.originalPath}>
                  {item.name}
                </span>
                <button type="button" className="mobile-settings-btn" onClick={() => p.onRestore(item)}>
                  Restore
                </button>
                <button type="button" className="mobile-settings-btn mobile-settings-btn-danger" onClick={() => p.onDelete(item)}>
                  Delete
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
