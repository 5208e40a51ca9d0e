// The ids of the document's elements that the scripts reach, by one name each.
// el() takes these names; index.html holds each id exactly once.

export const ids = Object.freeze({
  app: 'app',
  addFiles: 'btn-add-files',
  addFolder: 'btn-add-folder',
  removeSelected: 'btn-remove-selected',
  clear: 'btn-clear',
  profileSelect: 'profile-select',
  outputFolder: 'btn-output-folder',
  openOutputFolder: 'btn-open-output-folder',
  clean: 'btn-clean',
  cancel: 'btn-cancel',
  settings: 'btn-settings',

  customCategories: 'custom-categories',
  categoryBoxes: 'category-boxes',
  cleanHint: 'clean-hint',

  dropZone: 'drop-zone',
  queueSummary: 'queue-summary',
  queueSpaceBefore: 'queue-space-before',
  queueGrid: 'queue-grid',
  selectAll: 'select-all',
  queueBody: 'queue-body',
  queueSpaceAfter: 'queue-space-after',
  dropHint: 'drop-hint',

  inspectorTitle: 'inspector-title',
  exportCsv: 'btn-export-csv',
  exportJson: 'btn-export-json',
  metadataSearch: 'metadata-search',
  inspectorBody: 'inspector-body',

  progressTrack: 'progress-track',
  progressFill: 'progress-fill',
  progressCount: 'progress-count',
  statusText: 'status-text',
  statusAction: 'btn-status-action',
  engineStatus: 'engine-status',

  settingsModal: 'settings-modal',
  setDefaultProfile: 'set-default-profile',
  setSuffix: 'set-suffix',
  setPreserveTimestamps: 'set-preserve-timestamps',
  setReplaceOriginal: 'set-replace-original',
  replaceWarning: 'replace-warning',
  setKeepBackups: 'set-keep-backups',
  settingsCancel: 'btn-settings-cancel',
  settingsSave: 'btn-settings-save',

  clearModal: 'clear-modal',
  clearText: 'clear-text',
  clearCancel: 'btn-clear-cancel',
  clearProceed: 'btn-clear-proceed',

  confirmModal: 'confirm-modal',
  confirmHeading: 'confirm-heading',
  confirmText: 'confirm-text',
  confirmCancel: 'btn-confirm-cancel',
  confirmProceed: 'btn-confirm-proceed',
});
