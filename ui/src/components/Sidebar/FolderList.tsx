import type { FolderRecord } from '../../records';
import styles from './FolderList.module.css';

interface Props {
  folders: FolderRecord[];
  busy: boolean;
  onRescan: (folder: FolderRecord) => void;
  onRemove: (folder: FolderRecord) => void;
}

export function FolderList({ folders, busy, onRescan, onRemove }: Props) {
  return (
    // An empty list is no list to a screen reader. A removed row hands focus to the
    // next row's Re-Scan, or to Add Folder once none is left.
    <div
      class={styles.list}
      role={folders.length > 0 ? 'list' : undefined}
      aria-label={folders.length > 0 ? 'Indexed folders' : undefined}
      data-refocus-list="add-folder"
    >
      {folders.map((folder) => (
        <div class={styles.folder} key={folder.id} role="listitem" data-testid="folder-row" data-folder-id={folder.id}>
          <div class={styles.path}>{folder.path}</div>
          <div class={styles.buttons}>
            <button
              type="button"
              disabled={busy}
              aria-label={`Re-Scan ${folder.path}`}
              data-refocus="stop-scan"
              onClick={() => onRescan(folder)}
            >
              Re-Scan
            </button>
            <button type="button" disabled={busy} aria-label={`Remove ${folder.path}`} onClick={() => onRemove(folder)}>
              Remove
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
