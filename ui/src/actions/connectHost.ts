// Subscribes once, at start, to the four events, the window's drag-and-drop
// notifications and the Escape key. The handlers read the current state
// through the actions, so nothing is ever renewed: renewing would leave a gap
// in which an event is lost, and a lost "scan-status" false would leave the
// page busy for good.

import { EVENT_NAMES, type Bridge, type Unsubscribe } from '../bridge';
import type { Actions } from './actions';

type HostActions = Pick<Actions, 'handleEvent' | 'handleDragDrop' | 'closePreview' | 'showError'>;

/** Returns the teardown; a subscription that resolves after it is removed as soon as it resolves. */
export function connectHost(bridge: Bridge, actions: HostActions, keyTarget: EventTarget): () => void {
  let connected = true;
  const unsubscribes: Unsubscribe[] = [];

  const keep = (subscription: Promise<Unsubscribe>) =>
    subscription.then(
      (unsubscribe) => {
        if (connected) unsubscribes.push(unsubscribe);
        else unsubscribe();
      },
      (failure) => {
        if (connected) actions.showError(failure);
      },
    );

  for (const name of EVENT_NAMES) {
    keep(
      bridge.subscribeEvent(name, (payload) => {
        if (connected) actions.handleEvent(name, payload);
      }),
    );
  }
  keep(
    bridge.subscribeWindowDragDrop((e) => {
      if (connected) actions.handleDragDrop(e);
    }),
  );

  const onKeyDown = (e: Event) => {
    if ((e as KeyboardEvent).key === 'Escape') actions.closePreview();
  };
  keyTarget.addEventListener('keydown', onKeyDown);

  return () => {
    connected = false;
    keyTarget.removeEventListener('keydown', onKeyDown);
    for (const unsubscribe of unsubscribes.splice(0)) unsubscribe();
  };
}
