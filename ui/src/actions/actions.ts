// Everything the screen does: the operations shared by the views, the
// handlers of the back end's events, and each control's action. Every action
// reads the state as it stands when it runs, and checks its own busy rule
// again, so a press that reaches a disabled control does nothing.

import type { Bridge, DragDropEvent, EventName, Events } from '../bridge';
import type { FileSearchResult, FolderRecord } from '../records';
import { canStartFolderWork, canStartJob, canStopGenerate, canStopScan } from '../rules/busyRule';
import { reduceDragDrop, reduceEvent } from '../rules/events';
import { errorText } from '../rules/format';
import { hasQuery, searchText } from '../rules/query';
import { DISARMED, pressReset, tickReset } from '../rules/resetConfirm';
import type { LayoutMode, SortMode, TypeFilter } from '../rules/uiState';
import type { Store } from './store';

export interface ActionDeps {
  /** The clock, in milliseconds. */
  now: () => number;
  /** Where failures are written besides the banner. */
  logError: (failure: unknown) => void;
}

export type Actions = ReturnType<typeof createActions>;

export function createActions(store: Store, bridge: Bridge, deps: ActionDeps) {
  const get = store.get;
  const update = store.update;

  function showError(failure: unknown): void {
    deps.logError(failure);
    update({ errorMessage: errorText(failure) });
  }

  /** Rejects on failure: its caller decides where the failure goes. */
  async function refreshFolders(): Promise<void> {
    const folders = await bridge.callCommand('get_folders', {});
    update({ folderList: folders });
  }

  async function runSearch(): Promise<void> {
    const query = searchText(get());
    if (query === '') {
      update({ fileResults: [], archiveResults: [] });
      return;
    }
    update({ searching: true, errorMessage: null });
    try {
      const [files, archives] = await Promise.all([
        bridge.callCommand('search_files', { query }),
        bridge.callCommand('search_archives', { query }),
      ]);
      update({ fileResults: files, archiveResults: archives });
    } catch (failure) {
      showError(failure);
    } finally {
      update({ searching: false });
    }
  }

  async function addFolder(): Promise<void> {
    if (!canStartFolderWork(get())) return;
    try {
      const path = await bridge.callCommand('pick_folder', {});
      if (!path) return;
      update({ errorMessage: null });
      await bridge.callCommand('scan_folder', { path });
      await refreshFolders();
    } catch (failure) {
      showError(failure);
    }
  }

  /**
   * Sends the paths one after another. A later path is scanned only if the
   * scan before it has already ended; otherwise the back end answers it with
   * "Scan already running", which is not a failure.
   */
  async function scanDroppedFolders(paths: readonly string[]): Promise<void> {
    update({ dragHover: false });
    if (!canStartFolderWork(get()) || paths.length === 0) return;
    update({ errorMessage: null });
    try {
      for (const path of paths) await bridge.callCommand('scan_folder', { path });
      await refreshFolders();
    } catch (failure) {
      showError(failure);
    }
  }

  async function stopScan(): Promise<void> {
    if (!canStopScan(get())) return;
    await bridge.callCommand('stop_scan', {}).catch(showError);
  }

  async function generateThumbnails(): Promise<void> {
    if (!canStartJob(get())) return;
    update({ errorMessage: null });
    try {
      await bridge.callCommand('generate_image_thumbnails', {});
    } catch (failure) {
      showError(failure);
      // No job started, so no status event will clear the flag.
      update({ thumbnailsRunning: false });
    }
  }

  async function stopGenerate(): Promise<void> {
    if (!canStopGenerate(get())) return;
    await bridge.callCommand('stop_thumbnail_generation', {}).catch(showError);
  }

  /** The folder list is fetched when the scan ends, not here. */
  async function rescanFolder(folder: FolderRecord): Promise<void> {
    if (!canStartFolderWork(get())) return;
    update({ errorMessage: null });
    await bridge.callCommand('scan_folder', { path: folder.path }).catch(showError);
  }

  async function removeFolder(folder: FolderRecord): Promise<void> {
    if (!canStartFolderWork(get())) return;
    // Counting the removal as a search disables everything under the busy rule.
    update({ searching: true, errorMessage: null });
    try {
      await bridge.callCommand('remove_folder', { id: folder.id });
      await refreshFolders();
      if (hasQuery(get())) await runSearch();
    } catch (failure) {
      showError(failure);
    } finally {
      update({ searching: false });
    }
  }

  async function pressResetButton(): Promise<void> {
    const press = pressReset(get(), deps.now());
    if (press.kind === 'ignored') return;
    if (press.kind !== 'confirmed') {
      update(press.patch);
      return;
    }
    update({ errorMessage: null });
    try {
      await bridge.callCommand('reset_database', {});
      update({
        fileResults: [],
        archiveResults: [],
        folderList: [],
        selectedPath: null,
        previewImage: null,
        ...DISARMED,
      });
    } catch (failure) {
      // The confirmation stays armed and lapses as usual.
      showError(failure);
    }
  }

  function tickResetClock(): void {
    update((s) => tickReset(s, deps.now()));
  }

  function handleEvent<K extends EventName>(name: K, payload: Events[K]): void {
    const { patch, followUps } = reduceEvent(get(), name, payload);
    update(patch);
    for (const followUp of followUps) {
      if (followUp === 'refreshFolders') refreshFolders().catch(showError);
      else void runSearch();
    }
  }

  function handleDragDrop(e: DragDropEvent): void {
    const { patch, dropped } = reduceDragDrop(e);
    update(patch);
    if (dropped) void scanDroppedFolders(dropped);
  }

  async function openFile(path: string): Promise<void> {
    await bridge.callCommand('open_in_explorer', { path }).catch(showError);
  }

  async function showFileInFolder(path: string): Promise<void> {
    await bridge.callCommand('show_in_folder', { path }).catch(showError);
  }

  return {
    showError,
    refreshFolders,
    runSearch,
    addFolder,
    scanDroppedFolders,
    stopScan,
    generateThumbnails,
    stopGenerate,
    rescanFolder,
    removeFolder,
    pressResetButton,
    tickResetClock,
    handleEvent,
    handleDragDrop,
    openFile,
    showFileInFolder,
    setQueryText: (queryText: string) => update({ queryText }),
    /** Leaves the error banner as it is. */
    clearSearch: () =>
      update({ queryText: '', fileResults: [], archiveResults: [], selectedPath: null, previewImage: null }),
    setSortMode: (sortMode: SortMode) => update({ sortMode }),
    setTypeFilter: (typeFilter: TypeFilter) => update({ typeFilter }),
    setLayoutMode: (layoutMode: LayoutMode) => update({ layoutMode }),
    selectFile: (path: string) => update({ selectedPath: path }),
    /** Right-click: selects, and previews when there is a thumbnail. */
    previewFile: (file: FileSearchResult) =>
      update(file.thumbnail_path ? { selectedPath: file.path, previewImage: file.thumbnail_path } : { selectedPath: file.path }),
    closePreview: () => update({ previewImage: null }),
    dismissError: () => update({ errorMessage: null }),
  };
}
