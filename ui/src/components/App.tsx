import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Bridge } from '../bridge';
import { createActions } from '../actions/actions';
import { connectHost } from '../actions/connectHost';
import { createStore, useStoreState } from '../actions/store';
import { isBusy } from '../rules/busyRule';
import { hasQuery } from '../rules/query';
import { RESET_TICK_MS } from '../rules/resetConfirm';
import { previewName, visibleFiles } from '../rules/results';
import { initialUiState } from '../rules/uiState';
import styles from './App.module.css';
import { DropOverlay } from './DropOverlay';
import { InertBehind } from './InertBehind';
import { keepFocus } from './keepFocus';
import { ArchiveSection } from './Results/ArchiveSection';
import { FilesSection } from './Results/FilesSection';
import { PreviewOverlay } from './Results/PreviewOverlay';
import { useScrollMarginBelowHeader } from './scrollMargin';
import { EmptyDropZone } from './Search/EmptyDropZone';
import { SearchHeader } from './Search/SearchHeader';
import { Sidebar } from './Sidebar/Sidebar';

interface Props {
  bridge: Bridge;
  /** The clock in milliseconds; the reset confirmation reads it. */
  now: () => number;
}

export function App({ bridge, now }: Props) {
  const [store] = useState(() => createStore(initialUiState(now())));
  const [actions] = useState(() =>
    createActions(store, bridge, { now, logError: (failure) => console.error(failure) }),
  );
  const state = useStoreState(store);
  const mainRef = useRef<HTMLElement>(null);
  useScrollMarginBelowHeader(mainRef);

  useEffect(() => {
    actions.refreshFolders().catch(actions.showError);
    return connectHost(bridge, actions, window);
  }, [bridge, actions]);

  useEffect(() => keepFocus(), []);

  // The reset countdown's clock runs only while the confirmation is armed.
  useEffect(() => {
    if (!state.resetArmed) return;
    const timer = setInterval(actions.tickResetClock, RESET_TICK_MS);
    return () => clearInterval(timer);
  }, [state.resetArmed, actions]);

  // Recomputed only when the list, the filter or the sort changes, not on every redraw.
  const visible = useMemo(
    () => visibleFiles(state.fileResults, state.typeFilter, state.sortMode),
    [state.fileResults, state.typeFilter, state.sortMode],
  );
  const busy = isBusy(state);
  const queried = hasQuery(state);
  const previewing = state.previewImage !== null;

  return (
    <div class={styles.screen}>
      {/* While the preview is open the rest of the screen is inert, so Tab stays in the dialog. */}
      <Sidebar state={state} busy={busy} actions={actions} inert={previewing} />
      {state.dragHover && <DropOverlay />}
      <main class={styles.main} ref={mainRef}>
        <InertBehind inert={previewing}>
          <SearchHeader state={state} visibleCount={visible.length} actions={actions} />
          {!queried && visible.length === 0 && (
            <EmptyDropZone busy={busy} dragHover={state.dragHover} onPick={actions.addFolder} />
          )}
          <FilesSection state={state} visible={visible} actions={actions} />
          <ArchiveSection archives={state.archiveResults} hasQuery={queried} />
        </InertBehind>
        {/* In the results' scrolling area, which so keeps something Tab reaches while the rest is inert. */}
        {state.previewImage !== null && (
          <PreviewOverlay image={state.previewImage} name={previewName(state)} onClose={actions.closePreview} />
        )}
      </main>
    </div>
  );
}
