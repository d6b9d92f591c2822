import styles from './EmptyDropZone.module.css';

interface Props {
  busy: boolean;
  dragHover: boolean;
  onPick: () => void;
}

/**
 * Invites a first folder; a click opens the folder dialog unless something
 * runs. It is no button: Add Folder is the keyboard's way to the same dialog.
 */
export function EmptyDropZone({ busy, dragHover, onPick }: Props) {
  const classes = [styles.zone, dragHover && styles.hover, busy && styles.busy].filter(Boolean).join(' ');
  return (
    <div
      class={classes}
      data-testid="drop-zone"
      data-busy={busy ? 'true' : 'false'}
      onClick={() => {
        if (!busy) onPick();
      }}
    >
      <div class={styles.title}>Drop a folder here</div>
      <div class={styles.text}>Scan local folders and retrieve files, thumbnails, and archive entries.</div>
    </div>
  );
}
