import { describe, expect, it } from 'vitest';
import { fileHit } from '../test/files';
import { previewName, visibleFiles } from './results';
import type { SortMode, TypeFilter } from './uiState';

const files = [
  fileHit({ path: '/a/photo.PNG' }),
  fileHit({ path: '/a/scan.Jpeg' }),
  fileHit({ path: '/a/clip.mov' }),
  fileHit({ path: '/a/README' }),
  fileHit({ path: '/a/empty.', extension: '' }),
  fileHit({ path: '/a/movie.MKV' }),
  fileHit({ path: '/a/shot.webp' }),
  fileHit({ path: '/a/doc.pdf' }),
];

describe('visibleFiles filter', () => {
  it.each<[TypeFilter, string[]]>([
    ['all', ['photo.PNG', 'scan.Jpeg', 'clip.mov', 'README', 'empty.', 'movie.MKV', 'shot.webp', 'doc.pdf']],
    ['images', ['photo.PNG', 'scan.Jpeg', 'shot.webp']],
    ['videos', ['clip.mov', 'movie.MKV']],
  ])('%s keeps %j, comparing extensions in lower case', (filter, expected) => {
    expect(visibleFiles(files, filter, 'name').map((f) => f.filename).sort()).toEqual([...expected].sort());
  });
});

describe('visibleFiles sort', () => {
  // Equal keys on purpose: the back end's order must survive among them.
  const hits = [
    fileHit({ path: '/x/b9.txt', filename: 'b9.txt', size_bytes: 10, modified_at: 300 }),
    fileHit({ path: '/x/a.txt', filename: 'a.txt', size_bytes: 50, modified_at: 100 }),
    fileHit({ path: '/x/b10.txt', filename: 'b10.txt', size_bytes: 10, modified_at: 300 }),
    fileHit({ path: '/y/a.txt', filename: 'a.txt', size_bytes: 20, modified_at: 200 }),
  ];

  it.each<[SortMode, string[]]>([
    ['newest', ['/x/b9.txt', '/x/b10.txt', '/y/a.txt', '/x/a.txt']],
    ['largest', ['/x/a.txt', '/y/a.txt', '/x/b9.txt', '/x/b10.txt']],
    // Digits compare as characters: b10 before b9.
    ['name', ['/x/a.txt', '/y/a.txt', '/x/b10.txt', '/x/b9.txt']],
  ])('%s gives %j, stably', (sort, expected) => {
    expect(visibleFiles(hits, 'all', sort).map((f) => f.path)).toEqual(expected);
  });

  it('never reorders the list it was given', () => {
    const before = hits.map((f) => f.path);
    visibleFiles(hits, 'all', 'largest');
    expect(hits.map((f) => f.path)).toEqual(before);
  });
});

describe('previewName', () => {
  const thumb = (n: number) => `data:image/jpeg;base64,${n}`;
  // Two copies of one picture share a thumbnail.
  const fileResults = [
    fileHit({ path: '/a/copy-1.png', thumbnail_path: thumb(1) }),
    fileHit({ path: '/b/copy-2.png', thumbnail_path: thumb(1) }),
    fileHit({ path: '/a/other.png', thumbnail_path: thumb(2) }),
  ];
  it.each<[string, string | null, string | null, string | null]>([
    ['the selected file it shows', '/b/copy-2.png', thumb(1), 'copy-2.png'],
    ['the first file with the thumbnail when the selection shows another', '/a/other.png', thumb(1), 'copy-1.png'],
    ['no name once no listed file has it', '/a/other.png', thumb(9), null],
    ['no name without a preview', '/a/other.png', null, null],
  ])('%s', (_case, selectedPath, previewImage, name) => {
    expect(previewName({ fileResults, selectedPath, previewImage })).toBe(name);
  });
});
