import { canSearch } from '../../rules/busyRule';
import { countsLine } from '../../rules/format';
import type { UiState } from '../../rules/uiState';
import type { Actions } from '../../actions/actions';
import { ErrorBanner } from './ErrorBanner';
import styles from './SearchHeader.module.css';

interface Props {
  state: UiState;
  /** Files left after the type filter. */
  visibleCount: number;
  actions: Actions;
}

/** Stays glued to the top of the main area while it scrolls. */
export function SearchHeader({ state, visibleCount, actions }: Props) {
  return (
    <header class={styles.header}>
      <div class={styles.row}>
        <input
          type="text"
          id="search-box"
          class={styles.search}
          aria-label="Search"
          placeholder="Search files, paths, archives..."
          value={state.queryText}
          onInput={(e) => actions.setQueryText(e.currentTarget.value)}
          onKeyDown={(e) => {
            // Enter searches even while a search runs; the later answer wins.
            if (e.key === 'Enter') void actions.runSearch();
          }}
        />
        <button type="button" class={styles.clear} onClick={actions.clearSearch}>
          Clear
        </button>
        <button
          type="button"
          class={styles.searchButton}
          disabled={!canSearch(state)}
          data-refocus="search-box"
          onClick={() => void actions.runSearch()}
        >
          {state.searching ? 'Searching...' : 'Search'}
        </button>
      </div>
      <div class={styles.counts} data-testid="counts" aria-live="polite">
        {countsLine(visibleCount, state.archiveResults.length)}
      </div>
      <ErrorBanner message={state.errorMessage} onDismiss={actions.dismissError} />
    </header>
  );
}
