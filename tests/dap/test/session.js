// Sessions of morvid dap against the simulated ICE, driven by the debug
// adapter test client. The run script names the programs through the
// environment: MORVID (the executable), NESTED_DIR (nested.ihx, .cdb and .c
// built by sdcc --debug) and COUNTER (the example's counter.ihx).
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const morvid = process.env.MORVID;
const nestedDir = process.env.NESTED_DIR;
const nestedProgram = path.join(nestedDir || '', 'nested.ihx');
const nestedSource = path.join(nestedDir || '', 'nested.c');
const counterProgram = process.env.COUNTER;

// The number of the first line of nested.c that contains `text`.
function lineOf(text) {
  const lines = fs.readFileSync(nestedSource, 'utf8').split('\n');
  const index = lines.findIndex((line) => line.includes(text));
  assert.ok(index >= 0, `nested.c has no line with ${text}`);
  return index + 1;
}

function scratchFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'morvid-dap-'));
}

// A client with every event it received kept, in order.
function newClient() {
  const dc = new DebugClient(morvid, 'dap', 'morvid', { env: { ...process.env, MORVID_SIM: '' } });
  dc.defaultTimeout = 20000;
  dc.received = [];
  const dispatch = dc.dispatch.bind(dc);
  dc.dispatch = (body) => {
    dc.received.push(JSON.parse(body));
    dispatch(body);
  };
  return dc;
}

function launchArguments(overrides) {
  return {
    program: nestedProgram,
    chip: 'TK7325',
    sim: '1',
    project: scratchFolder(),
    stopOnEntry: true,
    ...overrides,
  };
}

// initialize, launch, the breakpoints `configure` sets, configurationDone;
// resolves with the first stopped event when `stops`.
async function start(dc, overrides = {}, configure = async () => {}, stops = true) {
  await dc.initializeRequest({ adapterID: 'morvid', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path',
                               supportsProgressReporting: true });
  const initialized = dc.waitForEvent('initialized');
  await dc.launchRequest(launchArguments(overrides));
  await initialized;
  await configure();
  const stopped = stops ? dc.waitForEvent('stopped') : null;
  await dc.configurationDoneRequest();
  return stopped;
}

async function topFrames(dc) {
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames;
}

async function scopeVariables(dc, scopeName, frameId = 0) {
  const scopes = await dc.scopesRequest({ frameId });
  const scope = scopes.body.scopes.find((s) => s.name === scopeName);
  assert.ok(scope, `no scope ${scopeName}`);
  const variables = await dc.variablesRequest({ variablesReference: scope.variablesReference });
  return variables.body.variables;
}

function valueOf(variables, name) {
  const variable = variables.find((v) => v.name === name);
  assert.ok(variable, `no variable ${name} in ${JSON.stringify(variables.map((v) => v.name))}`);
  return variable.value;
}

// The leading number of a value text ("3 '\\003'" is 3).
function numberOf(text) {
  const match = /^(0x[0-9a-f]+|-?\d+)/i.exec(text);
  assert.ok(match, `no number in ${text}`);
  return Number(match[1]);
}

// Steps with `request` and waits for its stopped event.
async function stepAndStop(dc, request, args = {}) {
  const stopped = dc.waitForEvent('stopped');
  await dc[request]({ threadId: 1, ...args });
  return stopped;
}

async function continueToStop(dc) {
  return stepAndStop(dc, 'continueRequest');
}

module.exports = {
  counterProgram, lineOf, morvid, nestedDir, nestedProgram, nestedSource, newClient, numberOf, scopeVariables,
  scratchFolder, start, stepAndStop, continueToStop, topFrames, valueOf,
};
