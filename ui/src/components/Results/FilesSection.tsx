import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { FileSearchResult } from '../../records';
import { hasQuery } from '../../rules/query';
import type { LayoutMode, SortMode, TypeFilter, UiState } from '../../rules/uiState';
import type { Actions } from '../../actions/actions';
import styles from './FilesSection.module.css';
import { ResultCard } from './ResultCard';
import { useThumbnailFill } from './useThumbnailFill';

interface Props {
  state: UiState;
  /** The file hits after the type filter and the sort. */
  visible: FileSearchResult[];
  actions: Actions;
}

const SORT_OPTIONS: [SortMode, string][] = [
  ['newest', 'Newest'],
  ['largest', 'Largest'],
  ['name', 'Name'],
];
const TYPE_OPTIONS: [TypeFilter, string][] = [
  ['all', 'All'],
  ['images', 'Images'],
  ['videos', 'Videos'],
];
const LAYOUTS: [LayoutMode, string][] = [
  ['grid', 'Grid'],
  ['compact', 'Compact'],
];

/** At least as many cards as the window shows at once: columns are 320 px wide or more, cards 250 px high or more. */
function cardsOnScreen(): number {
  return Math.ceil(window.innerWidth / 320) * Math.ceil(window.innerHeight / 250);
}

/** Whether the results' scrolling area shows anything but its top. */
function isScrolledDown(grid: HTMLElement | null): boolean {
  return (grid?.closest('main')?.scrollTop ?? 0) > 0;
}

export function FilesSection({ state, visible, actions }: Props) {
  const gridRef = useRef<HTMLDivElement>(null);
  const { selectedPath } = state;

  // A new answer is drawn a screenful first and whole in the frame after that
  // screenful is painted, so the first cards do not wait for all 250. A list is
  // drawn whole at once when it is the same answer sorted or filtered (its cards
  // only move), or when the list is scrolled down (a search repeated at a job's
  // end): shortened for a frame, it would lose the view.
  const answer = state.fileResults;
  const [drawn, setDrawn] = useState<{ answer: FileSearchResult[]; visible: FileSearchResult[] } | null>(null);
  const firstCount = cardsOnScreen();
  const atOnce =
    drawn !== null &&
    drawn.visible !== visible &&
    visible.length > firstCount &&
    (drawn.answer === answer || isScrolledDown(gridRef.current));
  if (atOnce) setDrawn({ answer, visible });
  const whole = atOnce || drawn?.visible === visible || visible.length <= firstCount;
  useEffect(() => {
    if (whole) return;
    // The rest follows once the screenful's thumbnails are decoded and that frame
    // is painted: their decoding would otherwise wait behind the long list.
    let cancelled = false;
    let frame = 0;
    let timer = 0;
    const pictures = Array.from(gridRef.current?.querySelectorAll('img[src]') ?? []) as HTMLImageElement[];
    void Promise.allSettled(pictures.map((picture) => picture.decode())).then(() => {
      if (cancelled) return;
      frame = requestAnimationFrame(() => {
        timer = window.setTimeout(() => setDrawn({ answer, visible }));
      });
    });
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [answer, visible, whole]);

  const showsThumbnail = useThumbnailFill(answer, visible, firstCount, whole);

  // The same card vnodes while only other fields change, so typing in the
  // search box does not re-diff up to 250 cards.
  const cards = useMemo(
    () =>
      (whole ? visible : visible.slice(0, firstCount)).map((file, index) => (
        <ResultCard
          key={file.path}
          file={file}
          selected={file.path === selectedPath}
          showThumbnail={showsThumbnail(file, index)}
          actions={actions}
        />
      )),
    [visible, whole, firstCount, selectedPath, showsThumbnail, actions],
  );

  // The selected card is brought into view with the least movement when the
  // selection or the list of cards changes (including the frame that completes
  // it); not on other redraws (a typed letter, a scan's progress), which would
  // fight the user's own scrolling.
  useEffect(() => {
    if (selectedPath === null || !gridRef.current) return;
    for (const card of Array.from(gridRef.current.children) as HTMLElement[]) {
      if (card.dataset.path === selectedPath) {
        card.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
        return;
      }
    }
  }, [selectedPath, visible]);

  return (
    <section class={styles.section} aria-label="Files">
      <div class={styles.controls}>
        <select
          class={styles.select}
          aria-label="Sort"
          value={state.sortMode}
          onChange={(e) => actions.setSortMode(e.currentTarget.value as SortMode)}
        >
          {SORT_OPTIONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select
          class={styles.select}
          aria-label="Type"
          value={state.typeFilter}
          onChange={(e) => actions.setTypeFilter(e.currentTarget.value as TypeFilter)}
        >
          {TYPE_OPTIONS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        {LAYOUTS.map(([mode, label]) => (
          <button
            key={mode}
            type="button"
            class={mode === state.layoutMode ? `${styles.layoutButton} ${styles.current}` : styles.layoutButton}
            aria-pressed={mode === state.layoutMode}
            onClick={() => actions.setLayoutMode(mode)}
          >
            {label}
          </button>
        ))}
      </div>
      <h2 class={styles.heading}>Files</h2>
      {hasQuery(state) && visible.length === 0 && (
        <div class={styles.note} data-testid="no-file-results">
          No file results. Try another query or scan a folder.
        </div>
      )}
      {/* An empty list is no list to a screen reader. */}
      <div
        class={styles.grid}
        ref={gridRef}
        data-testid="file-grid"
        data-layout={state.layoutMode}
        data-refocus-list="search-box"
        role={visible.length > 0 ? 'list' : undefined}
      >
        {cards}
      </div>
    </section>
  );
}
