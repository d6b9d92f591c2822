import { describe, expect, it } from 'vitest';
import { createBridge } from '../bridge';
import { initialUiState, type UiState } from '../rules/uiState';
import { deferred, FakeHost, settle } from '../test/fakeHost';
import { fileHit } from '../test/files';
import { createActions } from './actions';
import { createStore } from './store';

function setup(state: Partial<UiState> = {}) {
  const host = new FakeHost();
  const store = createStore({ ...initialUiState(0), ...state });
  const clock = { now: 0 };
  const logged: unknown[] = [];
  const actions = createActions(store, createBridge(host), {
    now: () => clock.now,
    logError: (failure) => logged.push(failure),
  });
  return { host, store, actions, clock, logged };
}

const folder = { id: 7, path: '/photos' };

describe('runSearch', () => {
  it('a blank text empties both lists without a call and keeps the banner', async () => {
    const { host, store, actions } = setup({
      queryText: '   ',
      fileResults: [fileHit({ path: '/a.png' })],
      archiveResults: [{ archive_path: '/z.zip', entry_path: 'a' }],
      errorMessage: 'old failure',
    });
    await actions.runSearch();
    expect(host.calls).toEqual([]);
    expect(store.get()).toMatchObject({ fileResults: [], archiveResults: [], errorMessage: 'old failure' });
  });

  it('asks both searches at once with the trimmed text and takes both answers', async () => {
    const { host, store, actions } = setup({ queryText: '  cat ', errorMessage: 'old' });
    const files = deferred<unknown>();
    host.answer('search_files', () => files.promise);
    host.answer('search_archives', () => [{ archive_path: '/z.zip', entry_path: 'cat.txt' }]);
    const search = actions.runSearch();
    expect(store.get()).toMatchObject({ searching: true, errorMessage: null });
    expect(host.calls).toEqual([
      { name: 'search_files', args: { query: 'cat' } },
      { name: 'search_archives', args: { query: 'cat' } },
    ]);
    files.resolve([fileHit({ path: '/cat.png' })]);
    await search;
    expect(store.get().fileResults.map((f) => f.path)).toEqual(['/cat.png']);
    expect(store.get().archiveResults).toHaveLength(1);
    expect(store.get().searching).toBe(false);
  });

  it('a failure of either keeps both lists, shows the text and logs it', async () => {
    const kept = [fileHit({ path: '/kept.png' })];
    const { host, store, actions, logged } = setup({ queryText: 'cat', fileResults: kept });
    host.fail('search_archives', 'database is locked');
    await actions.runSearch();
    expect(store.get()).toMatchObject({ fileResults: kept, errorMessage: 'database is locked', searching: false });
    expect(logged).toEqual(['database is locked']);
  });
});

describe('adding and dropping folders', () => {
  it('addFolder scans the chosen folder, then refreshes the list', async () => {
    const { host, store, actions } = setup({ errorMessage: 'old' });
    host.answer('pick_folder', () => '/photos');
    host.answer('get_folders', () => [folder]);
    await actions.addFolder();
    expect(host.commandNames()).toEqual(['pick_folder', 'scan_folder', 'get_folders']);
    expect(store.get()).toMatchObject({ folderList: [folder], errorMessage: null });
  });

  it.each([
    ['a cancelled dialog', () => null, ['pick_folder'], 'old'],
    ['an empty choice', () => '', ['pick_folder'], 'old'],
  ])('addFolder stops after %s', async (_name, pick, names, error) => {
    const { host, store, actions } = setup({ errorMessage: 'old' });
    host.answer('pick_folder', pick);
    await actions.addFolder();
    expect(host.commandNames()).toEqual(names);
    expect(store.get().errorMessage).toBe(error);
  });

  it('a failed scan_folder skips the refresh and is shown', async () => {
    const { host, store, actions } = setup();
    host.answer('pick_folder', () => '/photos').fail('scan_folder', 'Access is denied. (os error 5)');
    await actions.addFolder();
    expect(host.commandNames()).toEqual(['pick_folder', 'scan_folder']);
    expect(store.get().errorMessage).toBe('Access is denied. (os error 5)');
  });

  it('addFolder does nothing while busy', async () => {
    const { host, actions } = setup({ searching: true });
    await actions.addFolder();
    expect(host.calls).toEqual([]);
  });

  it('dropped paths are scanned one after another, then the list is fetched once', async () => {
    const { host, store, actions } = setup({ dragHover: true, errorMessage: 'old' });
    const first = deferred<null>();
    host.answer('scan_folder', (args) => (args.path === '/a' ? first.promise : null));
    const drop = actions.scanDroppedFolders(['/a', '/b', '/c']);
    await settle();
    // The second path waits for the first call to return.
    expect(host.callsOf('scan_folder')).toEqual([{ path: '/a' }]);
    first.resolve(null);
    await drop;
    expect(host.commandNames()).toEqual(['scan_folder', 'scan_folder', 'scan_folder', 'get_folders']);
    expect(store.get()).toMatchObject({ dragHover: false, errorMessage: null });
  });

  it('the first failed path stops the rest and the refresh', async () => {
    const { host, store, actions } = setup();
    host.answer('scan_folder', (args) => {
      if (args.path === '/b') throw 'The system cannot find the path specified. (os error 3)';
      return null;
    });
    await actions.scanDroppedFolders(['/a', '/b', '/c']);
    expect(host.callsOf('scan_folder')).toEqual([{ path: '/a' }, { path: '/b' }]);
    expect(host.commandNames()).not.toContain('get_folders');
    expect(store.get().errorMessage).toBe('The system cannot find the path specified. (os error 3)');
  });

  it.each([
    ['while busy', { scanRunning: true }, ['/a']],
    ['with no paths', {}, []],
  ])('a drop %s only hides the overlay', async (_name, state, paths) => {
    const { host, store, actions } = setup({ ...state, dragHover: true, errorMessage: 'kept' });
    await actions.scanDroppedFolders(paths);
    expect(host.calls).toEqual([]);
    expect(store.get()).toMatchObject({ dragHover: false, errorMessage: 'kept' });
  });
});

describe('folder buttons', () => {
  it('Remove counts as a search, refreshes, and repeats a non-blank search', async () => {
    const { host, store, actions } = setup({ queryText: 'cat', folderList: [folder] });
    const removal = deferred<null>();
    host.answer('remove_folder', () => removal.promise);
    const remove = actions.removeFolder(folder);
    expect(store.get().searching).toBe(true);
    removal.resolve(null);
    await remove;
    expect(host.commandNames()).toEqual(['remove_folder', 'get_folders', 'search_files', 'search_archives']);
    expect(host.callsOf('remove_folder')).toEqual([{ id: 7 }]);
    expect(store.get()).toMatchObject({ searching: false, folderList: [] });
  });

  it('Remove with a blank box does not search', async () => {
    const { host, actions } = setup({ queryText: ' ' });
    await actions.removeFolder(folder);
    expect(host.commandNames()).toEqual(['remove_folder', 'get_folders']);
  });

  it('a failed Remove keeps the list and skips the rest', async () => {
    const { host, store, actions } = setup({ queryText: 'cat', folderList: [folder] });
    host.fail('remove_folder', 'database is locked');
    await actions.removeFolder(folder);
    expect(host.commandNames()).toEqual(['remove_folder']);
    expect(store.get()).toMatchObject({ folderList: [folder], errorMessage: 'database is locked', searching: false });
  });

  it('Re-Scan starts a scan and leaves the list for the scan end to fetch', async () => {
    const { host, actions } = setup();
    await actions.rescanFolder(folder);
    expect(host.calls).toEqual([{ name: 'scan_folder', args: { path: '/photos' } }]);
  });
});

describe('job buttons', () => {
  it('a failed Generate clears thumbnailsRunning so the button is usable again', async () => {
    const { host, store, actions } = setup();
    host.answer('generate_image_thumbnails', () => {
      store.update({ thumbnailsRunning: true }); // the start event came before the failure
      throw 'event broadcast failed';
    });
    await actions.generateThumbnails();
    expect(store.get()).toMatchObject({ thumbnailsRunning: false, errorMessage: 'event broadcast failed' });
  });

  it.each([
    ['Stop Scan without a scan', 'stopScan', {}],
    ['Stop Generate without a job', 'stopGenerate', {}],
    ['Generate during a scan', 'generateThumbnails', { scanRunning: true }],
    ['Re-Scan during a search', 'rescanFolder', { searching: true }],
    ['Remove during a reset', 'removeFolder', { resetRunning: true }],
  ] as const)('%s calls nothing', async (_name, action, state) => {
    const { host, actions } = setup(state);
    await actions[action](folder);
    expect(host.calls).toEqual([]);
  });
});

describe('reset press', () => {
  it('resets on a press 2 s after the first and empties lists and selection, keeping the text', async () => {
    const { host, store, actions, clock } = setup({
      queryText: 'cat',
      statusMessage: 'Scan complete',
      fileResults: [fileHit({ path: '/a.png' })],
      folderList: [folder],
      selectedPath: '/a.png',
      previewImage: 'data:image/jpeg;base64,AA==',
    });
    await actions.pressResetButton();
    clock.now = 1500;
    await actions.pressResetButton();
    expect(host.calls).toEqual([]);
    clock.now = 2000;
    await actions.pressResetButton();
    expect(host.commandNames()).toEqual(['reset_database']);
    expect(store.get()).toMatchObject({
      fileResults: [],
      archiveResults: [],
      folderList: [],
      selectedPath: null,
      previewImage: null,
      resetArmed: false,
      queryText: 'cat',
      statusMessage: 'Scan complete',
    });
  });

  it('a failed reset stays armed and shows the text', async () => {
    const { host, store, actions, clock } = setup({ folderList: [folder] });
    host.fail('reset_database', 'failed to broadcast reset-status');
    await actions.pressResetButton();
    clock.now = 5000;
    await actions.pressResetButton();
    expect(store.get()).toMatchObject({ resetArmed: true, folderList: [folder], errorMessage: 'failed to broadcast reset-status' });
  });
});
