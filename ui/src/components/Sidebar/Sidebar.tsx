import { canStartJob, canStopGenerate, canStopScan } from '../../rules/busyRule';
import type { UiState } from '../../rules/uiState';
import type { Actions } from '../../actions/actions';
import { FolderList } from './FolderList';
import { ResetButton } from './ResetButton';
import styles from './Sidebar.module.css';
import { StatusBanner } from './StatusBanner';

interface Props {
  state: UiState;
  busy: boolean;
  actions: Actions;
}

/** Folders and the long jobs: add, scan, thumbnails, reset. */
export function Sidebar({ state, busy, actions }: Props) {
  return (
    <aside class={styles.sidebar} aria-label="Folders and jobs">
      <h1 class={styles.title}>Shelvora</h1>
      {state.statusMessage !== '' && <StatusBanner message={state.statusMessage} />}
      <button type="button" class={styles.addFolder} disabled={busy} onClick={actions.addFolder}>
        Add Folder
      </button>
      <button type="button" class={styles.stop} disabled={!canStopScan(state)} onClick={actions.stopScan}>
        Stop Scan
      </button>
      <hr />
      <button
        type="button"
        class={styles.generate}
        disabled={!canStartJob(state)}
        onClick={actions.generateThumbnails}
      >
        {state.thumbnailsRunning ? 'Generating...' : 'Generate Thumbnails'}
      </button>
      <button
        type="button"
        class={`${styles.stop} ${styles.stopGenerate}`}
        disabled={!canStopGenerate(state)}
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
    </aside>
  );
}
