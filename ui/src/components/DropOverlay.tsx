import styles from './DropOverlay.module.css';

/** Shown while folders are dragged over the window; takes no pointer events. */
export function DropOverlay() {
  return (
    <div class={styles.layer} data-testid="drop-overlay" aria-hidden="true">
      <div class={styles.box}>
        <div class={styles.title}>Drop Folder</div>
        <div class={styles.subtitle}>Scan your local archive</div>
      </div>
    </div>
  );
}
