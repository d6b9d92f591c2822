import { describe, expect, it, vi } from 'vitest';
import { createBridge } from '../bridge';
import { FakeHost, settle } from '../test/fakeHost';
import { connectHost } from './connectHost';

function actionsSpy() {
  return { handleEvent: vi.fn(), handleDragDrop: vi.fn(), closePreview: vi.fn(), showError: vi.fn() };
}

describe('connectHost', () => {
  it('subscribes once to the four events and the drops, and removes them all on teardown', async () => {
    const host = new FakeHost();
    const teardown = connectHost(createBridge(host), actionsSpy(), new EventTarget());
    await settle();
    expect(host.subscribeCalls).toBe(5);
    expect(host.listenerCount()).toBe(5);
    teardown();
    expect(host.listenerCount()).toBe(0);
    expect(host.unsubscribeCalls).toBe(5);
  });

  it('removes a subscription that resolves after teardown as soon as it resolves', async () => {
    const host = new FakeHost();
    host.holdSubscriptions = true;
    const actions = actionsSpy();
    const teardown = connectHost(createBridge(host), actions, new EventTarget());
    teardown();
    host.emit('scan-status', { running: false }); // registered but given up: ignored
    host.releaseSubscriptions();
    await settle();
    expect(host.listenerCount()).toBe(0);
    expect(actions.handleEvent).not.toHaveBeenCalled();
  });

  it('reports a failed subscription', async () => {
    const host = new FakeHost();
    host.subscribeWindowDragDrop = () => Promise.reject('drag-and-drop unavailable');
    const actions = actionsSpy();
    connectHost(createBridge(host), actions, new EventTarget());
    await settle();
    expect(actions.showError).toHaveBeenCalledWith('drag-and-drop unavailable');
  });

  it('Escape closes the preview; other keys do nothing', () => {
    const keys = new EventTarget();
    const actions = actionsSpy();
    connectHost(createBridge(new FakeHost()), actions, keys);
    keys.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Enter' }));
    expect(actions.closePreview).not.toHaveBeenCalled();
    keys.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Escape' }));
    expect(actions.closePreview).toHaveBeenCalledTimes(1);
  });
});
