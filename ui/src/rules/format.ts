// Texts the result view and the banners show.

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

/** "1.5 KB". The unit is chosen first, then the value rounded to one decimal. */
export function formatSize(sizeBytes: number): string {
  if (!(sizeBytes > 0)) return '0 B';
  let value = sizeBytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  // toFixed picks the nearer tenth of the exact value, the larger one on a tie.
  return `${value.toFixed(1)} ${SIZE_UNITS[unit]}`;
}

// The options toLocaleString() uses when given none. One formatter for all cards:
// toLocaleString builds a new one per call, which costs about a millisecond each.
const DATE_AND_TIME: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
};
let dateAndTime: Intl.DateTimeFormat | null = null;

/** Date and time in the default locale and the local time zone; 0 means unknown. */
export function formatDate(modifiedAt: number): string {
  if (modifiedAt === 0) return '-';
  const moment = new Date(modifiedAt * 1000);
  // Out of the Date range: the formatter would throw where toLocaleString says "Invalid Date".
  if (Number.isNaN(moment.getTime())) return moment.toLocaleString();
  dateAndTime ??= new Intl.DateTimeFormat(undefined, DATE_AND_TIME);
  return dateAndTime.format(moment);
}

export const PATH_KEEP = 70;

/** Paths longer than 70 UTF-16 code units keep their last 70 behind "...". */
export function shortenPath(path: string): string {
  return path.length > PATH_KEEP ? '...' + path.slice(-PATH_KEEP) : path;
}

export function extensionLabel(extension: string | null): string {
  return extension ? extension : 'unknown';
}

export function countsLine(fileCount: number, archiveCount: number): string {
  return `${fileCount} file results \u00b7 ${archiveCount} archive results`;
}

/** The status banner turns green for any message that reports something complete. */
export function isCompleteMessage(message: string): boolean {
  return message.toLowerCase().includes('complete');
}

/** A rejection's text unchanged; anything else in its ordinary text form. */
export function errorText(failure: unknown): string {
  return typeof failure === 'string' ? failure : String(failure);
}
