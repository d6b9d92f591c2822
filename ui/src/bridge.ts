// The page's only door to the native window. The window injects a frozen
// `window.shelvora` before any page script runs; nothing else in the page may
// touch that global, so every call goes through the typed wrappers below and
// a misspelt command or event name is a compile error.

import type { ArchiveSearchResult, FileSearchResult, FolderRecord, JobStatus } from './records';

type NoArgs = Record<string, never>;

export interface Commands {
  get_folders: { args: NoArgs; result: FolderRecord[] };
  remove_folder: { args: { id: number }; result: null };
  scan_folder: { args: { path: string }; result: null };
  stop_scan: { args: NoArgs; result: null };
  search_files: { args: { query: string }; result: FileSearchResult[] };
  search_archives: { args: { query: string }; result: ArchiveSearchResult[] };
  generate_image_thumbnails: { args: NoArgs; result: null };
  stop_thumbnail_generation: { args: NoArgs; result: null };
  reset_database: { args: NoArgs; result: null };
  pick_folder: { args: NoArgs; result: string | null };
  open_in_explorer: { args: { path: string }; result: null };
  show_in_folder: { args: { path: string }; result: null };
}

/** The back end's events, in the order the page subscribes to them. */
export const EVENT_NAMES = ['scan-progress', 'scan-status', 'reset-status', 'thumbnail-status'] as const;

export type CommandName = keyof Commands;
export type EventName = (typeof EVENT_NAMES)[number];

/** Each event's payload: the progress event carries a text, the others whether their job runs. */
export type Events = { [K in EventName]: K extends 'scan-progress' ? string : JobStatus };

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: { x: number; y: number } }
  | { type: 'over'; position: { x: number; y: number } }
  | { type: 'drop'; paths: string[]; position: { x: number; y: number } }
  | { type: 'leave' };

export type Unsubscribe = () => void;

/** The shape of the global the window injects; untyped by design. */
export interface ShelvoraHost {
  callCommand(name: string, args: object): Promise<unknown>;
  subscribeEvent(
    name: string,
    handler: (e: { event: string; payload: unknown }) => void,
  ): Promise<Unsubscribe>;
  subscribeWindowDragDrop(handler: (e: DragDropEvent) => void): Promise<Unsubscribe>;
}

/** What the rest of the page uses: the host's three operations, typed. */
export interface Bridge {
  callCommand<K extends CommandName>(name: K, args: Commands[K]['args']): Promise<Commands[K]['result']>;
  subscribeEvent<K extends EventName>(name: K, handler: (payload: Events[K]) => void): Promise<Unsubscribe>;
  subscribeWindowDragDrop(handler: (e: DragDropEvent) => void): Promise<Unsubscribe>;
}

export const MISSING_HOST_TEXT =
  'The Shelvora window bridge is not available: this page must be opened inside the Shelvora program.';

/**
 * Wraps a host object. Without one (the page opened in an ordinary browser)
 * every operation rejects with a readable text instead of throwing at load.
 */
export function createBridge(host: ShelvoraHost | undefined): Bridge {
  if (!host) {
    const missing = () => Promise.reject(MISSING_HOST_TEXT);
    return { callCommand: missing, subscribeEvent: missing, subscribeWindowDragDrop: missing };
  }
  return {
    callCommand: (name, args) => host.callCommand(name, args) as Promise<never>,
    // Listeners read only the payload; the envelope's name is known already.
    subscribeEvent: (name, handler) =>
      host.subscribeEvent(name, (e) => handler(e.payload as Events[typeof name])),
    subscribeWindowDragDrop: (handler) => host.subscribeWindowDragDrop(handler),
  };
}

/** The bridge of the window this page runs in. */
export function windowBridge(): Bridge {
  const host = (globalThis as { shelvora?: ShelvoraHost }).shelvora;
  return createBridge(host);
}
