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
    <div class={styles.list} role="list" aria-label="Indexed folders">
      {folders.map((folder) => (
        <div class={styles.folder} key={folder.id} role="listitem" data-testid="folder-row" data-folder-id={folder.id}>
          <div class={styles.path}>{folder.path}</div>
          <div class={styles.buttons}>
            <button type="button" disabled={busy} onClick={() => onRescan(folder)}>
              Re-Scan
            </button>
            <button type="button" disabled={busy} onClick={() => onRemove(folder)}>
              Remove
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
