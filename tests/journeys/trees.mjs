// Folder trees for the journeys: real files with chosen sizes and times, and
// real PNG and JPEG pictures drawn by ImageMagick.
//
// The trees live in a folder named after the process, not under the test's
// random temporary folder: random letters in a path could match a search.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export const treesRoot = join(tmpdir(), `shelvora-journeys-${process.pid}`);

export function removeTrees() {
  rmSync(treesRoot, { recursive: true, force: true });
}

const DAY = 24 * 3600;
const now = Math.floor(Date.now() / 1000);

// Writes one file `daysAgo` days old. `content` is a byte count (filled with
// text) or a picture: { picture: [width, height], fill } drawn with ImageMagick,
// fill being its canvas (e.g. "gradient:#000-#fff") or a list of arguments.
export function makeFile(path, content, daysAgo = 0) {
  mkdirSync(dirname(path), { recursive: true });
  if (typeof content === 'number') {
    writeFileSync(path, 'x'.repeat(content));
  } else {
    const [width, height] = content.picture;
    execFileSync('convert', ['-size', `${width}x${height}`, ...[content.fill].flat(), path]);
  }
  const time = now - daysAgo * DAY;
  utimesSync(path, time, time);
  return path;
}

// Makes the files of a tree: { relative path: [content, daysAgo] }. Gives the
// tree's folder and a function from a relative path to the absolute one.
export function makeTree(name, files) {
  const folder = join(treesRoot, name);
  mkdirSync(folder, { recursive: true });
  for (const [relative, [content, daysAgo]] of Object.entries(files)) makeFile(join(folder, relative), content, daysAgo);
  return { folder, file: (relative) => join(folder, relative) };
}

export const sizeOf = (path) => statSync(path).size;
