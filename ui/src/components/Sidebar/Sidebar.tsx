import { canStartJob, canStopGenerate, canStopScan } from '../../rules/busyRule';
import type { UiState } from '../../rules/uiState';
import type { Actions } from '../../actions/actions';
import { InertBehind } from '../InertBehind';
import { FolderList } from './FolderList';
import { ResetButton } from './ResetButton';
import styles from './Sidebar.module.css';
import { StatusBanner } from './StatusBanner';

interface Props {
  state: UiState;
  busy: boolean;
  actions: Actions;
  /** Out of reach of keys and pointer while the preview is open. */
  inert: boolean;
}

/** Folders and the long jobs: add, scan, thumbnails, reset. */
export function Sidebar({ state, busy, actions, inert }: Props) {
  return (
    // Focus waits here while a focused job or folder button is disabled with
    // nowhere enabled to go; the region is out of the Tab order.
    <aside class={styles.sidebar} aria-label="Folders and jobs" tabIndex={-1} data-focus-park>
      <InertBehind inert={inert}>
        <h1 class={styles.title}>Shelvora</h1>
        <StatusBanner message={state.statusMessage} />
        {/* Where focus goes when a focused job button disables itself: to the
            button that stops what it started, or back once that has ended. */}
        <button
          type="button"
          id="add-folder"
          class={styles.addFolder}
          disabled={busy}
          data-refocus="stop-scan"
          onClick={actions.addFolder}
        >
          Add Folder
        </button>
        <button
          type="button"
          id="stop-scan"
          class={styles.stop}
          disabled={!canStopScan(state)}
          data-refocus="add-folder"
          onClick={actions.stopScan}
        >
          Stop Scan
        </button>
        <hr />
        <button
          type="button"
          id="generate-thumbnails"
          class={styles.generate}
          disabled={!canStartJob(state)}
          data-refocus="stop-generate stop-scan"
          onClick={actions.generateThumbnails}
        >
          {state.thumbnailsRunning ? 'Generating...' : 'Generate Thumbnails'}
        </button>
        <button
          type="button"
          id="stop-generate"
          class={`${styles.stop} ${styles.stopGenerate}`}
          disabled={!canStopGenerate(state)}
          data-refocus="generate-thumbnails"
          onClick={actions.stopGenerate}
        >
          Stop Generate
        </button>
        <hr />
        <p class={styles.note}>Reset Index may take several minutes.</p>
        <ResetButton state={state} onPress={actions.pressResetButton} />
        <h2 class={styles.heading}>Indexed Folders</h2>
        <FolderList
          folders={state.folderList}
          busy={busy}
          onRescan={actions.rescanFolder}
          onRemove={actions.removeFolder}
        />
      </InertBehind>
    </aside>
  );
}
