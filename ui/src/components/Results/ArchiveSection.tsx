import type { ArchiveSearchResult } from '../../records';
import styles from './ArchiveSection.module.css';

interface Props {
  archives: ArchiveSearchResult[];
  hasQuery: boolean;
}

/** Entries inside archives, in the order received; neither filtered nor sorted. */
export function ArchiveSection({ archives, hasQuery }: Props) {
  return (
    <section aria-label="Archive Entries">
      <h2 class={styles.heading}>Archive Entries</h2>
      {hasQuery && archives.length === 0 && (
        <div class={styles.note} data-testid="no-archive-results">
          No archive results.
        </div>
      )}
      <div class={styles.list} role={archives.length > 0 ? 'list' : undefined}>
        {archives.map((a) => (
          <div
            class={styles.entry}
            key={`${a.archive_path}:${a.entry_path}`}
            role="listitem"
            data-testid="archive-entry"
          >
            <div class={styles.entryPath}>{a.entry_path}</div>
            <div class={styles.archivePath}>{a.archive_path}</div>
          </div>
        ))}
      </div>
    </section>
  );
}
