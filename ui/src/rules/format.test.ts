import { describe, expect, it } from 'vitest';
import {
  countsLine,
  errorText,
  extensionLabel,
  formatDate,
  formatSize,
  isCompleteMessage,
  shortenPath,
} from './format';

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [1, '1.0 B'],
    [500, '500.0 B'],
    [1023, '1023.0 B'],
    [1024, '1.0 KB'],
    [1280, '1.3 KB'], // exactly 1.25: the tie goes to the larger tenth
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'], // rounded after the unit was chosen
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
    [2048 * 1024 ** 4, '2048.0 TB'],
  ])('%d bytes -> %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('shortenPath', () => {
  const seventy = 'C:/' + 'x'.repeat(67);
  it.each([
    ['', ''],
    [seventy, seventy],
    ['a' + seventy, '...' + seventy],
    ['start/' + 'y'.repeat(100) + seventy, '...' + seventy],
  ])('%s', (path, shown) => {
    expect(shortenPath(path)).toBe(shown);
  });

  it('counts UTF-16 code units, so a surrogate pair counts twice', () => {
    const path = '\u{1F600}'.repeat(36); // 72 units
    expect(shortenPath(path)).toBe('...' + path.slice(2));
  });
});

describe('formatDate', () => {
  it('shows "-" for 0', () => {
    expect(formatDate(0)).toBe('-');
  });

  it('shows date and time of the local moment for other values', () => {
    const text = formatDate(1700000000); // 2023-11-14 22:13:20 UTC
    expect(text).toMatch(/2023/);
    expect(text).toMatch(/\d{1,2}:\d{2}/);
  });

  it.each([1, -1, 1700000000, 1700000000.5, 4102444800, -2208988800, 8.64e12, 9e12])(
    'writes %d as toLocaleString() does',
    (seconds) => {
      expect(formatDate(seconds)).toBe(new Date(seconds * 1000).toLocaleString());
    },
  );
});

describe('small texts', () => {
  it.each([
    [null, 'unknown'],
    ['', 'unknown'],
    ['PNG', 'PNG'],
  ])('extension %j shows %s', (ext, label) => {
    expect(extensionLabel(ext)).toBe(label);
  });

  it('writes the counts line with a middle dot and no singular', () => {
    expect(countsLine(1, 0)).toBe('1 file results \u00b7 0 archive results');
  });

  it.each([
    ['Scan complete', true],
    ['Database reset complete', true],
    ['Thumbnail generation complete', true],
    ['INCOMPLETE scan', true],
    ['Indexed 500/1200 files', false],
    ['Generated 20 thumbnails', false],
    ['Scan stopped', false],
  ])('%s is green: %s', (message, green) => {
    expect(isCompleteMessage(message)).toBe(green);
  });

  it.each<[unknown, string]>([
    ['disk on fire: "x" (os error 5)', 'disk on fire: "x" (os error 5)'],
    [new Error('boom'), 'Error: boom'],
    [42, '42'],
  ])('error %j reads %s', (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
