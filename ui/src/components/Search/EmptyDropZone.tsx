import styles from './EmptyDropZone.module.css';

interface Props {
  busy: boolean;
  dragHover: boolean;
  onPick: () => void;
}

/** Invites a first folder; a click opens the folder dialog unless something runs. */
export function EmptyDropZone({ busy, dragHover, onPick }: Props) {
  const classes = [styles.zone, dragHover && styles.hover, busy && styles.busy].filter(Boolean).join(' ');
  const pick = () => {
    if (!busy) onPick();
  };
  return (
    <div
      class={classes}
      data-testid="drop-zone"
      role="button"
      tabIndex={0}
      aria-disabled={busy}
      onClick={pick}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          pick();
        }
      }}
    >
      <div class={styles.title}>Drop a folder here</div>
      <div class={styles.text}>Scan local folders and retrieve files, thumbnails, and archive entries.</div>
    </div>
  );
}
