// A tiny observable holder for `UiState`. Handlers that live as long as the
// page (events, drag-and-drop, keys) read the current state from here, so
// they never need to be renewed when the state changes.

import { useEffect, useState } from 'preact/hooks';
import type { UiState } from '../rules/uiState';

export type Patch = Partial<UiState> | ((s: UiState) => Partial<UiState>);

export interface Store {
  get(): UiState;
  update(patch: Patch): void;
  subscribe(listener: () => void): () => void;
}

export function createStore(initial: UiState): Store {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    update(patch) {
      const change = typeof patch === 'function' ? patch(state) : patch;
      const keys = Object.keys(change) as (keyof UiState)[];
      if (keys.every((k) => Object.is(state[k], change[k]))) return;
      state = { ...state, ...change };
      for (const listener of listeners) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The store's current state, redrawing the caller whenever it changes. */
export function useStoreState(store: Store): UiState {
  const [state, setState] = useState(store.get);
  useEffect(() => {
    // Catch a change made between the first draw and this subscription.
    setState(store.get());
    return store.subscribe(() => setState(store.get()));
  }, [store]);
  return state;
}
