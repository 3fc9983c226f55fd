// Starts `morvid dap` for each debug session of type morvid: the executable
// named by the setting morvid.path speaks the Debug Adapter Protocol on its
// standard input and output.
'use strict';
const vscode = require('vscode');

function activate(context) {
  const factory = {
    createDebugAdapterDescriptor() {
      const path = vscode.workspace.getConfiguration('morvid').get('path') || 'morvid';
      return new vscode.DebugAdapterExecutable(path, ['dap']);
    },
  };
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('morvid', factory));
}

function deactivate() {}

module.exports = { activate, deactivate };
