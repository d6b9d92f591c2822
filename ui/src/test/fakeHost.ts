// FakeHost stands in for the native window's injected global, which exists
// only inside the real program. It records command calls, answers them from
// scripted handlers, delivers events to the registered listeners, and can
// hold subscriptions back to check what happens when they resolve late.

import type { DragDropEvent, ShelvoraHost, Unsubscribe } from '../bridge';

type Envelope = { event: string; payload: unknown };
type Answer = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeHost implements ShelvoraHost {
  readonly calls: { name: string; args: Record<string, unknown> }[] = [];
  subscribeCalls = 0;
  unsubscribeCalls = 0;
  /** While set, subscriptions are registered but their promises wait for `releaseSubscriptions`. */
  holdSubscriptions = false;

  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<(e: Envelope) => void>>();
  private readonly dragListeners = new Set<(e: DragDropEvent) => void>();
  private readonly held: (() => void)[] = [];

  /** Scripts a command: the function's value (or promise) answers it; a throw rejects it. */
  answer(name: string, fn: Answer): this {
    this.answers.set(name, fn);
    return this;
  }

  /** Makes a command fail with the back end's plain text. */
  fail(name: string, text: string): this {
    return this.answer(name, () => Promise.reject(text));
  }

  callCommand(name: string, args: object): Promise<unknown> {
    this.calls.push({ name, args: args as Record<string, unknown> });
    const answer = this.answers.get(name);
    if (!answer) return Promise.resolve(name === 'get_folders' || name.startsWith('search_') ? [] : null);
    try {
      return Promise.resolve(answer(args as Record<string, unknown>));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  subscribeEvent(name: string, handler: (e: Envelope) => void): Promise<Unsubscribe> {
    let set = this.listeners.get(name);
    if (!set) this.listeners.set(name, (set = new Set()));
    set.add(handler);
    return this.subscription(() => set.delete(handler));
  }

  subscribeWindowDragDrop(handler: (e: DragDropEvent) => void): Promise<Unsubscribe> {
    this.dragListeners.add(handler);
    return this.subscription(() => this.dragListeners.delete(handler));
  }

  emit(name: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(name) ?? [])]) handler({ event: name, payload });
  }

  dragDrop(e: DragDropEvent): void {
    for (const handler of [...this.dragListeners]) handler(e);
  }

  listenerCount(): number {
    let count = this.dragListeners.size;
    for (const set of this.listeners.values()) count += set.size;
    return count;
  }

  releaseSubscriptions(): void {
    for (const release of this.held.splice(0)) release();
  }

  commandNames(): string[] {
    return this.calls.map((c) => c.name);
  }

  callsOf(name: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.name === name).map((c) => c.args);
  }

  private subscription(remove: () => void): Promise<Unsubscribe> {
    this.subscribeCalls += 1;
    const unsubscribe = () => {
      this.unsubscribeCalls += 1;
      remove();
    };
    if (!this.holdSubscriptions) return Promise.resolve(unsubscribe);
    return new Promise((resolve) => this.held.push(() => resolve(unsubscribe)));
  }
}

/** Lets every pending promise callback run, without touching any timer. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}
