// The text a search is made for: the box's text without its leading and
// trailing white space. A box of only spaces counts as empty everywhere.

import type { UiState } from './uiState';

export const searchText = (state: Pick<UiState, 'queryText'>): string => state.queryText.trim();

export const hasQuery = (state: Pick<UiState, 'queryText'>): boolean => searchText(state) !== '';
