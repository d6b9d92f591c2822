import type { JSX } from 'preact';
import { memo } from 'preact/compat';
import type { FileSearchResult } from '../../records';
import { extensionLabel, formatDate, formatSize, shortenPath } from '../../rules/format';
import type { Actions } from '../../actions/actions';
import styles from './ResultCard.module.css';

interface Props {
  file: FileSearchResult;
  selected: boolean;
  /** Whether the thumbnail is handed to the picture yet; until then the picture's box stays empty. */
  showThumbnail: boolean;
  actions: Actions;
}

// Pointer-over effects go straight to the element's style: moving the pointer
// must not redraw the screen. Leaving drops the inline colour and shadow so the
// selected or unselected look of the class shows again.
function raiseCard(e: JSX.TargetedPointerEvent<HTMLDivElement>) {
  const style = e.currentTarget.style;
  style.borderColor = '#555';
  style.transform = 'translateY(-2px)';
  style.boxShadow = '0 10px 30px rgba(0,0,0,0.22)';
}

function lowerCard(e: JSX.TargetedPointerEvent<HTMLDivElement>) {
  const style = e.currentTarget.style;
  style.borderColor = '';
  style.boxShadow = '';
  style.transform = 'translateY(0px)';
}

const lightButton = (e: JSX.TargetedPointerEvent<HTMLButtonElement>) => {
  e.currentTarget.style.background = '#2d2d2d';
};
const dimButton = (e: JSX.TargetedPointerEvent<HTMLButtonElement>) => {
  e.currentTarget.style.background = '#222';
};

// A card draws again only when one of its props changes: a new selection or a
// thumbnail handed out redraws one card, not 250.
export const ResultCard = memo(function ResultCard({ file, selected, showThumbnail, actions }: Props) {
  const { path } = file;
  const stop = (e: Event) => e.stopPropagation();
  return (
    <div
      class={selected ? `${styles.card} ${styles.selected}` : styles.card}
      role="listitem"
      data-testid="file-card"
      data-path={path}
      data-selected={selected ? 'true' : 'false'}
      onClick={() => actions.selectFile(path)}
      onDblClick={() => void actions.openFile(path)}
      onContextMenu={(e) => {
        e.preventDefault();
        actions.previewFile(file);
      }}
      onPointerEnter={raiseCard}
      onPointerLeave={lowerCard}
    >
      {file.thumbnail_path ? (
        <img class={styles.image} alt="" src={showThumbnail ? file.thumbnail_path : undefined} />
      ) : (
        <div class={styles.noPreview}>No Preview</div>
      )}
      <div class={styles.body}>
        {/* The keyboard's way to the card: Enter and Space click it, and the click
            (like a double-click or a context-menu request on it) reaches the card. */}
        <button type="button" class={styles.name} aria-current={selected ? 'true' : undefined}>
          {file.filename}
        </button>
        <div class={styles.extension}>{extensionLabel(file.extension)}</div>
        <div class={styles.size}>{formatSize(file.size_bytes)}</div>
        <div class={styles.date}>{formatDate(file.modified_at)}</div>
        <div class={styles.path} data-testid="file-path">
          {shortenPath(path)}
        </div>
        <div class={styles.buttons}>
          <button
            type="button"
            class={styles.button}
            onClick={(e) => {
              stop(e);
              void actions.openFile(path);
            }}
            onDblClick={stop}
            onPointerEnter={lightButton}
            onPointerLeave={dimButton}
            aria-label={`Open ${file.filename}`}
          >
            Open
          </button>
          <button
            type="button"
            class={styles.button}
            onClick={(e) => {
              stop(e);
              void actions.showFileInFolder(path);
            }}
            onDblClick={stop}
            onPointerEnter={lightButton}
            onPointerLeave={dimButton}
            aria-label={`Show ${file.filename} in its folder`}
          >
            Folder
          </button>
        </div>
      </div>
    </div>
  );
});
