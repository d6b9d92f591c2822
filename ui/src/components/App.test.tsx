// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from '../bridge';
import { FakeHost, deferred, settle } from '../test/fakeHost';
import { fileHit } from '../test/files';
import { App } from './App';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function renderApp(host = new FakeHost(), now: () => number = () => 0) {
  const view = render(<App bridge={createBridge(host)} now={now} />);
  await act(settle);
  return { host, ...view };
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const searchBox = () => screen.getByRole('textbox', { name: 'Search' }) as HTMLInputElement;
const type = (text: string) => fireEvent.input(searchBox(), { target: { value: text } });
const emit = (host: FakeHost, name: string, payload: unknown) => act(() => host.emit(name, payload));

describe('busy rule on screen', () => {
  const folderHost = () => new FakeHost().answer('get_folders', () => [{ id: 1, path: '/photos' }]);
  // Labels change with the jobs, so the job buttons are found by what stays put.
  const generate = () =>
    (screen.queryByRole('button', { name: 'Generate Thumbnails' }) ?? button('Generating...')) as HTMLButtonElement;
  const reset = () => document.getElementById('reset-button') as HTMLButtonElement;
  const disabledStates = () =>
    [button('Add Folder'), button('Re-Scan /photos'), button('Remove /photos'), generate(), reset(), button('Stop Scan'),
      button('Stop Generate'), button('Search')].map((b) => b.disabled);

  // Add Folder, Re-Scan, Remove, Generate, Reset, Stop Scan, Stop Generate, Search
  it.each([
    ['nothing', null, [false, false, false, false, false, true, true, false]],
    ['a scan', 'scan-status', [true, true, true, true, true, false, true, false]],
    ['thumbnails', 'thumbnail-status', [true, true, true, true, true, true, false, false]],
    ['a reset', 'reset-status', [true, true, true, true, true, true, true, false]],
  ])('while %s runs, disabled: %j', async (_name, event, disabled) => {
    const { host } = await renderApp(folderHost());
    if (event) await emit(host, event, { running: true });
    expect(disabledStates()).toEqual(disabled);
  });

  it.each([
    ['thumbnail-status', 'Generating...', 'Reset-DB'],
    ['reset-status', 'Generate Thumbnails', 'RESETTING...'],
  ])('%s running relabels the job buttons', async (event, generateLabel, resetText) => {
    const { host } = await renderApp();
    await emit(host, event, { running: true });
    expect([generate().textContent, reset().textContent]).toEqual([generateLabel, resetText]);
  });

  it('the drop zone ignores clicks while busy and opens the dialog otherwise', async () => {
    const { host } = await renderApp();
    await emit(host, 'scan-status', { running: true });
    const zone = screen.getByTestId('drop-zone');
    expect(zone.dataset.busy).toBe('true');
    await act(() => {
      fireEvent.click(zone);
    });
    expect(host.callsOf('pick_folder')).toEqual([]);
    await emit(host, 'scan-status', { running: false });
    await act(() => {
      fireEvent.click(screen.getByTestId('drop-zone'));
    });
    expect(host.callsOf('pick_folder')).toEqual([{}]);
  });

  it('a running search disables Search and folder work but not the jobs or the box', async () => {
    const host = folderHost();
    const answer = deferred<unknown>();
    host.answer('search_files', () => answer.promise);
    await renderApp(host);
    type('cat');
    await act(() => {
      fireEvent.click(button('Search'));
    });
    expect(button('Searching...').disabled).toBe(true);
    expect([button('Add Folder'), button('Re-Scan /photos'), button('Remove /photos')].every((b) => b.disabled)).toBe(true);
    expect([button('Generate Thumbnails'), button('Reset-DB'), button('Clear')].some((b) => b.disabled)).toBe(false);
    expect(searchBox().disabled).toBe(false);
    answer.resolve([]);
    await act(settle);
    expect(button('Search').disabled).toBe(false);
  });
});

describe('results view', () => {
  it('counts the files left after the type filter and the archive hits', async () => {
    const host = new FakeHost()
      .answer('search_files', () => [
        fileHit({ path: '/a/one.PNG' }),
        fileHit({ path: '/a/two.txt' }),
        fileHit({ path: '/a/three.mov' }),
      ])
      .answer('search_archives', () => [{ archive_path: '/z.zip', entry_path: 'one.png' }]);
    await renderApp(host);
    expect(screen.getByTestId('counts').textContent).toBe('0 file results \u00b7 0 archive results');
    type('one');
    await act(async () => {
      fireEvent.keyDown(searchBox(), { key: 'Enter' });
      await settle();
    });
    expect(screen.getByTestId('counts').textContent).toBe('3 file results \u00b7 1 archive results');
    fireEvent.change(screen.getByRole('combobox', { name: 'Type' }), { target: { value: 'images' } });
    await act(settle);
    expect(screen.getByTestId('counts').textContent).toBe('1 file results \u00b7 1 archive results');
    expect(screen.getAllByTestId('file-card').map((c) => c.dataset.path)).toEqual(['/a/one.PNG']);
  });

  it.each([
    [70, false],
    [71, true],
  ])('a path of %d units is shortened: %s', async (length, shortened) => {
    const path = '/' + 'p'.repeat(length - 9) + '/end.txt';
    const host = new FakeHost().answer('search_files', () => [fileHit({ path })]);
    await renderApp(host);
    type('end');
    await act(async () => {
      fireEvent.click(button('Search'));
      await settle();
    });
    const card = screen.getByTestId('file-card');
    expect(card.dataset.path).toBe(path);
    expect(card.querySelector('[data-testid="file-path"]')!.textContent).toBe(
      shortened ? '...' + path.slice(-70) : path,
    );
  });

  it('Open and Folder leave the selection alone; a double-click opens and selects', async () => {
    const host = new FakeHost()
      .answer('search_files', () => [fileHit({ path: '/a/one.txt' }), fileHit({ path: '/a/two.txt' })])
      .fail('show_in_folder', 'The system cannot find the file specified. (os error 2)');
    await renderApp(host);
    type('a');
    await act(async () => {
      fireEvent.click(button('Search'));
      await settle();
    });
    const [one, two] = screen.getAllByTestId('file-card');
    const within = (card: HTMLElement, name: string) =>
      [...card.querySelectorAll('button')].find((b) => b.textContent === name)!;
    await act(async () => {
      fireEvent.click(within(one, 'Open'));
      fireEvent.click(within(one, 'Folder'));
      await settle();
    });
    expect(one.dataset.selected).toBe('false');
    expect(screen.getByTestId('error-banner').textContent).toBe('The system cannot find the file specified. (os error 2)');
    await act(async () => {
      fireEvent.click(two);
      fireEvent.click(two);
      fireEvent.dblClick(two);
      await settle();
    });
    expect(two.dataset.selected).toBe('true');
    expect(host.calls.filter((c) => c.name !== 'get_folders' && !c.name.startsWith('search_'))).toEqual([
      { name: 'open_in_explorer', args: { path: '/a/one.txt' } },
      { name: 'show_in_folder', args: { path: '/a/one.txt' } },
      { name: 'open_in_explorer', args: { path: '/a/two.txt' } },
    ]);
  });

  it('brings the selected card into view when the selection or the list changes, not on other redraws', async () => {
    const scrolledTo: string[] = [];
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: HTMLElement) {
      scrolledTo.push(this.dataset.path ?? '');
    };
    try {
      const host = new FakeHost().answer('search_files', () => [
        fileHit({ path: '/a/one.txt' }),
        fileHit({ path: '/a/two.txt' }),
      ]);
      await renderApp(host);
      type('a');
      await act(async () => {
        fireEvent.click(button('Search'));
        await settle();
      });
      await act(() => {
        fireEvent.click(screen.getAllByTestId('file-card')[1]);
      });
      expect(scrolledTo).toEqual(['/a/two.txt']);

      // A typed letter and a scan's progress redraw the screen but leave the scrolling to the user.
      type('ab');
      await emit(host, 'scan-progress', 'Found 10 files');
      await act(settle);
      expect(scrolledTo).toEqual(['/a/two.txt']);

      // A new list of results: the selected card is found again.
      await act(async () => {
        fireEvent.click(button('Search'));
        await settle();
      });
      expect(scrolledTo).toEqual(['/a/two.txt', '/a/two.txt']);
    } finally {
      Element.prototype.scrollIntoView = original;
    }
  });

  it('right-click selects, previews a thumbnail, and Escape closes the preview', async () => {
    const thumb = 'data:image/jpeg;base64,AA==';
    const host = new FakeHost().answer('search_files', () => [
      fileHit({ path: '/a/pic.png', thumbnail_path: thumb }),
      fileHit({ path: '/a/doc.txt' }),
    ]);
    await renderApp(host);
    type('a');
    await act(async () => {
      fireEvent.click(button('Search'));
      await settle();
    });
    const [pic, doc] = screen.getAllByTestId('file-card');
    const img = pic.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(thumb);
    expect(doc.textContent).toContain('No Preview');

    expect(fireEvent.contextMenu(doc)).toBe(false); // the webview's menu is suppressed
    await act(settle);
    expect(doc.dataset.selected).toBe('true');
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.contextMenu(img);
    await act(settle);
    expect(pic.dataset.selected).toBe('true');
    expect(screen.getByRole('dialog').getAttribute('aria-modal')).toBe('true');
    await act(() => {
      fireEvent.keyDown(window, { key: 'Escape' });
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('250 results', () => {
  // Pictures and documents alternating, each newer than the next, sizes unrelated to the order.
  const hits = Array.from({ length: 250 }, (_, i) =>
    fileHit({
      path: `/big/file-${String(i).padStart(3, '0')}.${i % 2 ? 'txt' : 'png'}`,
      modified_at: 10_000 - i,
      size_bytes: (i * 7919) % 1000,
      thumbnail_path: i % 2 ? null : `data:image/jpeg;base64,${i}`,
    }),
  );
  const shownPaths = () => screen.getAllByTestId('file-card').map((c) => c.dataset.path);
  const thumbnailOf = new Map(hits.map((h) => [h.path, h.thumbnail_path]));
  /** Each card's picture source: its own thumbnail once handed out, none before, and no picture without one. */
  const pictures = (cards = screen.getAllByTestId('file-card')) =>
    cards.map((c) => {
      const img = c.querySelector('img');
      return img ? (img.getAttribute('src') ?? 'waiting') : 'none';
    });
  const ownThumbnails = (cards = screen.getAllByTestId('file-card')) =>
    cards.map((c) => thumbnailOf.get(c.dataset.path!) ?? 'none');
  const allDrawn = (count: number) =>
    vi.waitFor(() => {
      expect(screen.getAllByTestId('file-card')).toHaveLength(count);
    });

  it('draws a screenful at once and the whole list next; filters and sorts act on all of them', async () => {
    const scrolled: string[] = [];
    vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (this: HTMLElement) {
      scrolled.push(this.dataset.path ?? '');
    });
    await renderApp(new FakeHost().answer('search_files', () => hits));
    type('file');
    await act(async () => {
      fireEvent.keyDown(searchBox(), { key: 'Enter' });
      await settle();
    });
    expect(screen.getByTestId('counts').textContent).toBe('250 file results \u00b7 0 archive results');
    const first = shownPaths();
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(250);
    expect(first).toEqual(hits.slice(0, first.length).map((h) => h.path));
    expect(pictures()).toEqual(ownThumbnails()); // the first screenful has its thumbnails at once
    await allDrawn(250);
    expect(shownPaths()).toEqual(hits.map((h) => h.path));
    // The others follow a few at a time, each card with its own.
    await vi.waitFor(() => expect(pictures()).toEqual(ownThumbnails()));

    // A card far down the list, selected, stays selected and in view across a new sort.
    const far = hits[241].path;
    await act(() => {
      fireEvent.click(screen.getAllByTestId('file-card')[241]);
    });
    expect(scrolled.at(-1)).toBe(far);
    fireEvent.change(screen.getByRole('combobox', { name: 'Sort' }), { target: { value: 'largest' } });
    await act(settle);
    await allDrawn(250);
    const bySize = [...hits].sort((a, b) => b.size_bytes - a.size_bytes).map((h) => h.path);
    expect(shownPaths()).toEqual(bySize);
    expect(pictures()).toEqual(ownThumbnails()); // kept across a sort of the same answer
    expect(scrolled.at(-1)).toBe(far);
    expect(screen.getAllByTestId('file-card').filter((c) => c.dataset.selected === 'true').map((c) => c.dataset.path))
      .toEqual([far]);

    fireEvent.change(screen.getByRole('combobox', { name: 'Type' }), { target: { value: 'images' } });
    await act(settle);
    await allDrawn(125);
    expect(screen.getByTestId('counts').textContent).toBe('125 file results \u00b7 0 archive results');
    expect(shownPaths()).toEqual(bySize.filter((p) => p.endsWith('.png')));
    expect(pictures()).toEqual(ownThumbnails());
  });
  it('a search repeated while the list is scrolled down keeps the whole list and its thumbnails', async () => {
    // Each answer is a fresh copy, as from the bridge.
    const host = new FakeHost().answer('search_files', () => hits.map((h) => ({ ...h })));
    await renderApp(host);
    type('file');
    await act(async () => {
      fireEvent.keyDown(searchBox(), { key: 'Enter' });
      await settle();
    });
    await allDrawn(250);
    await vi.waitFor(() => expect(pictures()).toEqual(ownThumbnails()));

    document.querySelector('main')!.scrollTop = 4000;
    await emit(host, 'thumbnail-status', { running: false }); // the end of a job repeats the search
    await act(settle);
    expect(host.calls.filter((c) => c.name === 'search_files')).toHaveLength(2);
    expect(shownPaths()).toEqual(hits.map((h) => h.path));
    expect(pictures()).toEqual(ownThumbnails());
  });
});

describe('reset button on screen', () => {
  it('counts down from the first press with the 250 ms clock', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    await renderApp(new FakeHost(), Date.now);
    const reset = () => document.getElementById('reset-button') as HTMLButtonElement;
    const advance = (ms: number) =>
      act(() => {
        vi.advanceTimersByTime(ms);
      });

    await act(() => {
      fireEvent.click(reset());
    });
    expect([reset().textContent, reset().dataset.armed]).toEqual(['WAIT 2s', 'true']);
    await advance(1000);
    expect(reset().textContent).toBe('WAIT 1s');
    await advance(1000);
    expect(reset().textContent).toBe('CONFIRM INDEX RESET (28s)');
    await advance(27000);
    expect(reset().textContent).toBe('CONFIRM INDEX RESET (1s)');
    await advance(1000);
    expect([reset().textContent, reset().dataset.armed]).toEqual(['Reset-DB', 'false']);
  });
});

describe('subscriptions', () => {
  // Renewing the subscriptions on every change of the text or of busy left a
  // gap in which an event was lost, and a lost "scan-status" false left the
  // page busy for good. They are now made once, at start.
  it('loses no event while the text changes, and searches for the text in the box', async () => {
    const host = new FakeHost()
      .answer('get_folders', () => [{ id: 1, path: '/photos' }])
      .answer('search_files', () => [fileHit({ path: '/photos/holiday.png' })]);
    await renderApp(host);
    await emit(host, 'scan-status', { running: true });
    for (const [text, progress] of [
      ['h', 'Scanning /photos'],
      ['ho', 'Found 3 files'],
      ['holiday', 'Indexed 3/3'],
    ]) {
      type(text);
      await emit(host, 'scan-progress', progress);
      expect(screen.getByTestId('status-banner').textContent).toBe(progress);
    }
    expect(button('Add Folder').disabled).toBe(true);
    await emit(host, 'scan-progress', 'Scan complete');
    await emit(host, 'scan-status', { running: false });
    await act(settle);

    expect(host.subscribeCalls).toBe(5);
    expect(host.unsubscribeCalls).toBe(0);
    expect(button('Add Folder').disabled).toBe(false);
    expect(screen.getByTestId('status-banner').dataset.tone).toBe('complete');
    expect(host.callsOf('search_files')).toEqual([{ query: 'holiday' }]);
    expect(host.callsOf('get_folders')).toHaveLength(2);
    expect(screen.getAllByTestId('file-card').map((c) => c.dataset.path)).toEqual(['/photos/holiday.png']);
  });

  it('the drop handler sees the current busy state', async () => {
    const { host } = await renderApp();
    const position = { x: 0, y: 0 };
    await emit(host, 'scan-status', { running: true });
    await act(() => host.dragDrop({ type: 'enter', paths: ['/a'], position }));
    expect(screen.getByTestId('drop-overlay')).toBeTruthy();
    await act(async () => {
      host.dragDrop({ type: 'drop', paths: ['/a'], position });
      await settle();
    });
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
    expect(host.callsOf('scan_folder')).toEqual([]);

    await emit(host, 'scan-status', { running: false });
    await act(async () => {
      host.dragDrop({ type: 'drop', paths: ['/a'], position });
      await settle();
    });
    expect(host.callsOf('scan_folder')).toEqual([{ path: '/a' }]);
  });

  it('unmounting removes every subscription, also one that resolves later', async () => {
    const host = new FakeHost();
    host.holdSubscriptions = true;
    const { unmount } = await renderApp(host);
    unmount();
    host.releaseSubscriptions();
    await settle();
    expect(host.listenerCount()).toBe(0);
    expect(host.unsubscribeCalls).toBe(5);
  });
});
