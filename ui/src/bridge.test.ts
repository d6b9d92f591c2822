import { describe, expect, it } from 'vitest';
import { createBridge, MISSING_HOST_TEXT } from './bridge';
import { FakeHost } from './test/fakeHost';

describe('bridge', () => {
  it('without the window global, every operation rejects with a readable text', async () => {
    const bridge = createBridge(undefined);
    await expect(bridge.callCommand('get_folders', {})).rejects.toBe(MISSING_HOST_TEXT);
    await expect(bridge.subscribeEvent('scan-status', () => {})).rejects.toBe(MISSING_HOST_TEXT);
    await expect(bridge.subscribeWindowDragDrop(() => {})).rejects.toBe(MISSING_HOST_TEXT);
  });

  it('passes the failure text through unchanged', async () => {
    const host = new FakeHost().fail('remove_folder', 'invalid args `id` for command `remove_folder`: x');
    await expect(createBridge(host).callCommand('remove_folder', { id: 5 })).rejects.toBe(
      'invalid args `id` for command `remove_folder`: x',
    );
    expect(host.calls).toEqual([{ name: 'remove_folder', args: { id: 5 } }]);
  });

  it('hands listeners the payload, not the envelope', async () => {
    const host = new FakeHost();
    const seen: unknown[] = [];
    const unsubscribe = await createBridge(host).subscribeEvent('scan-progress', (p) => seen.push(p));
    host.emit('scan-progress', 'Scan complete');
    unsubscribe();
    host.emit('scan-progress', 'late');
    expect(seen).toEqual(['Scan complete']);
  });
});
