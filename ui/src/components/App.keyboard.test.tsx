// @vitest-environment happy-dom
// The screen for a keyboard and a screen reader: native controls where the
// mouse has a target, names that say their object, live regions that are
// there from the start, and focus that never falls back to the top of the page.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { createBridge } from '../bridge';
import { FakeHost, deferred, settle } from '../test/fakeHost';
import { fileHit } from '../test/files';
import { App } from './App';

afterEach(cleanup);

// Lets promise callbacks, the redraw and the focus keeper's observer run.
const flush = () =>
  act(async () => {
    await settle();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await settle();
  });

async function renderApp(host = new FakeHost()) {
  const view = render(<App bridge={createBridge(host)} now={() => 0} />);
  await flush();
  return { host, ...view };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const focused = () => document.activeElement;
const emit = async (host: FakeHost, name: string, payload: unknown) => {
  host.emit(name, payload);
  await flush();
};

async function search(host: FakeHost, text: string) {
  fireEvent.input(screen.getByRole('textbox', { name: 'Search' }), { target: { value: text } });
  fireEvent.click(button('Search'));
  await flush();
  return host;
}

const thumb = 'data:image/jpeg;base64,AA==';
const pictures = () =>
  new FakeHost().answer('search_files', () => [
    fileHit({ path: '/home/ann/Photos/beach.png', thumbnail_path: thumb }),
    fileHit({ path: '/home/ann/Photos/notes.txt' }),
  ]);

describe('names a screen reader hears', () => {
  it('the buttons that repeat carry their object; the look keeps the short label', async () => {
    const host = pictures().answer('get_folders', () => [{ id: 1, path: '/home/ann/Photos' }]);
    await renderApp(host);
    await search(host, 'a');
    for (const [name, label] of [
      ['Open beach.png', 'Open'],
      ['Show beach.png in its folder', 'Folder'],
      ['Re-Scan /home/ann/Photos', 'Re-Scan'],
      ['Remove /home/ann/Photos', 'Remove'],
      ['beach.png', 'beach.png'],
    ]) {
      expect(button(name).textContent).toBe(label);
    }
  });

  it('the preview dialog and its image are named after the file', async () => {
    const host = await search(await renderApp(pictures()).then((v) => v.host), 'a');
    fireEvent.contextMenu(button('beach.png'));
    await flush();
    const dialog = screen.getByRole('dialog', { name: 'Preview of beach.png' });
    expect(dialog.querySelector('img')!.getAttribute('alt')).toBe('beach.png');
    expect(host.calls.map((c) => c.name)).not.toContain('open_in_explorer');
  });

  it('the live regions are in the page, empty, before their first text', async () => {
    const { host } = await renderApp();
    const status = screen.getByRole('status');
    const alert = screen.getByRole('alert');
    expect([status.textContent, alert.textContent]).toEqual(['', '']);
    await emit(host, 'scan-progress', 'Scanning /home/ann/Photos');
    // The same region holds the first message: nothing was swapped in around it.
    expect(screen.getByRole('status')).toBe(status);
    expect(status.textContent).toBe('Scanning /home/ann/Photos');
    // Each message arrives as a new element: WebKit tells the screen reader of an
    // added element, not of a text changed in place.
    const first = screen.getByTestId('status-banner');
    await emit(host, 'scan-progress', 'Found 3 files');
    expect(screen.getByTestId('status-banner')).not.toBe(first);
    expect(status.textContent).toBe('Found 3 files');
  });

  it('empty lists are no lists; filled ones are', async () => {
    const host = pictures().answer('search_archives', () => [{ archive_path: '/z.zip', entry_path: 'a.png' }]);
    await renderApp(host);
    expect(screen.queryAllByRole('list')).toEqual([]);
    host.answer('get_folders', () => [{ id: 1, path: '/home/ann/Photos' }]);
    await search(host, 'a');
    await emit(host, 'scan-status', { running: false });
    expect(screen.getAllByRole('list').map((l) => l.children.length)).toEqual([1, 2, 1]);
  });
});

describe('the keyboard', () => {
  it('a card is selected and previewed through its name, a native button', async () => {
    await search((await renderApp(pictures())).host, 'a');
    const [beach, notes] = screen.getAllByTestId('file-card');
    // Enter and Space click a focused button natively.
    fireEvent.click(button('notes.txt'));
    await flush();
    expect([beach.dataset.selected, notes.dataset.selected]).toEqual(['false', 'true']);
    expect(button('notes.txt').getAttribute('aria-current')).toBe('true');
    // The ContextMenu key on the focused name fires the card's right-click.
    button('beach.png').focus();
    fireEvent.contextMenu(button('beach.png'));
    await flush();
    expect(beach.dataset.selected).toBe('true');
    expect(focused()).toBe(screen.getByRole('dialog'));
  });

  it('the error banner is a button: its click dismisses it and focus goes to the search box', async () => {
    const host = new FakeHost().fail('search_files', 'database is locked');
    await search((await renderApp(host)).host, 'a');
    const banner = button('database is locked');
    expect(banner.getAttribute('aria-describedby')).toBe('error-banner-hint');
    banner.focus();
    fireEvent.click(banner);
    await flush();
    expect(screen.queryByTestId('error-banner')).toBeNull();
    expect(focused()).toBe(screen.getByRole('textbox', { name: 'Search' }));
  });

  it('the drop zone is no control; Add Folder is the way to the dialog', async () => {
    await renderApp();
    const zone = screen.getByTestId('drop-zone');
    expect([zone.getAttribute('role'), zone.getAttribute('tabindex')]).toEqual([null, null]);
  });

  it('Escape with no preview open changes nothing', async () => {
    const host = pictures().fail('show_in_folder', 'No file manager');
    await search((await renderApp(host)).host, 'a');
    fireEvent.click(button('notes.txt'));
    fireEvent.click(button('Show beach.png in its folder'));
    await flush();
    button('notes.txt').focus();
    const before = [document.body.innerHTML, focused()];
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.keyDown(focused()!, { key: 'Escape' });
    await flush();
    expect([document.body.innerHTML, focused()]).toEqual(before);
  });
});

describe('focus never falls to the top of the page', () => {
  it('Generate Thumbnails hands focus to Stop Generate, and back when the job ends', async () => {
    const { host } = await renderApp();
    button('Generate Thumbnails').focus();
    fireEvent.click(button('Generate Thumbnails'));
    await emit(host, 'thumbnail-status', { running: true });
    expect(focused()).toBe(button('Stop Generate'));
    await emit(host, 'thumbnail-status', { running: false });
    expect(focused()).toBe(button('Generate Thumbnails'));
  });

  it('Add Folder and Re-Scan hand focus to Stop Scan while their scan runs', async () => {
    const host = new FakeHost().answer('get_folders', () => [{ id: 1, path: '/p' }]);
    await renderApp(host);
    for (const name of ['Add Folder', 'Re-Scan /p']) {
      button(name).focus();
      await emit(host, 'scan-status', { running: true });
      expect(focused()).toBe(button('Stop Scan'));
      await emit(host, 'scan-status', { running: false });
      expect(focused()).toBe(button('Add Folder'));
    }
  });

  it('with nowhere enabled to go, focus waits in the sidebar and comes back when the control is usable', async () => {
    const { host } = await renderApp();
    const reset = document.getElementById('reset-button') as HTMLButtonElement;
    reset.focus();
    await emit(host, 'reset-status', { running: true });
    expect([reset.disabled, focused()]).toEqual([true, screen.getByRole('complementary', { name: 'Folders and jobs' })]);
    await emit(host, 'reset-status', { running: false });
    expect(focused()).toBe(reset);
  });

  it('Search hands focus to the box while it searches', async () => {
    const host = new FakeHost();
    const answer = deferred<unknown>();
    host.answer('search_files', () => answer.promise);
    await renderApp(host);
    fireEvent.input(screen.getByRole('textbox', { name: 'Search' }), { target: { value: 'cat' } });
    button('Search').focus();
    fireEvent.click(button('Search'));
    await flush();
    expect(focused()).toBe(screen.getByRole('textbox', { name: 'Search' }));
    answer.resolve([]);
    await flush();
  });

  it('Remove hands focus to the next row, to the row before at the end, then to Add Folder', async () => {
    let folders = [
      { id: 1, path: '/a' },
      { id: 2, path: '/b' },
      { id: 3, path: '/c' },
    ];
    const host = new FakeHost().answer('get_folders', () => folders);
    const removal = deferred<null>();
    host.answer('remove_folder', (args) => {
      folders = folders.filter((f) => f.id !== args.id);
      return removal.promise;
    });
    await renderApp(host);
    fireEvent.input(screen.getByRole('textbox', { name: 'Search' }), { target: { value: 'x' } });

    button('Remove /a').focus();
    fireEvent.click(button('Remove /a'));
    await flush();
    // The removal counts as a search: every folder button is disabled, focus waits in the sidebar.
    expect(focused()).toBe(screen.getByRole('complementary', { name: 'Folders and jobs' }));
    removal.resolve(null);
    await flush();
    expect(focused()).toBe(button('Re-Scan /b'));

    for (const [remove, next] of [
      ['Remove /c', 'Re-Scan /b'],
      ['Remove /b', 'Add Folder'],
    ]) {
      button(remove).focus();
      fireEvent.click(button(remove));
      await flush();
      expect(focused()).toBe(button(next));
    }
  });

  it('a focused card that leaves the list hands focus to the card in its place', async () => {
    const host = pictures();
    await search((await renderApp(host)).host, 'a');
    button('Open beach.png').focus();
    host.answer('search_files', () => [fileHit({ path: '/home/ann/Photos/notes.txt' })]);
    fireEvent.click(button('Search'));
    await flush();
    expect(focused()).toBe(button('notes.txt'));
  });
});
