// What a stop shows: scopes (Registers with the PSW flags and the bank,
// SFRs read only when expanded), evaluate, setVariable seen by the program,
// readMemory and writeMemory (code refused), and the disassembly around the
// PC.
'use strict';
const assert = require('assert');
const s = require('./session');

describe('values and memory', function () {
  let dc;
  beforeEach(async () => {
    dc = s.newClient();
    await dc.start();
    await s.start(dc, {}, async () => {
      await dc.setBreakpointsRequest({ source: { path: s.nestedSource },
                                       breakpoints: [{ line: s.lineOf('return (unsigned char)(r + 3);') }] });
    });
    await s.continueToStop(dc);
  });
  afterEach(async () => {
    await dc.stop();
  });

  it('writes a global with setVariable and the program goes on from it', async () => {
    const scopes = await dc.scopesRequest({ frameId: 0 });
    const globals = scopes.body.scopes.find((scope) => scope.name === 'Globals');
    const set = await dc.setVariableRequest({ variablesReference: globals.variablesReference, name: 'rounds',
                                              value: '7' });
    assert.strictEqual(s.numberOf(set.body.value), 7);
    await s.continueToStop(dc);
    // rounds++ made 8: leaf(8) stored 8 in trail[0], outer got middle(8) = 18.
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Locals'), 'r')), 18);
    const trail = await dc.evaluateRequest({ expression: 'trail', context: 'watch' });
    assert.match(trail.body.memoryReference, /^xdata:0x[0-9a-f]{4}$/);
    const read = await dc.customRequest('readMemory', { memoryReference: trail.body.memoryReference, count: 8 });
    const bytes = Buffer.from(read.body.data, 'base64');
    assert.strictEqual(bytes.length, 8);
    assert.strictEqual(bytes[0], 8);
    assert.strictEqual(bytes[1], 1, 'the first round stored 1 in trail[1]');
    assert.ok(trail.body.variablesReference > 0);
    const elements = await dc.variablesRequest({ variablesReference: trail.body.variablesReference });
    assert.strictEqual(s.numberOf(s.valueOf(elements.body.variables, '[0]')), 8);
  });

  it('writes a local with setVariable and the program returns it', async () => {
    const scopes = await dc.scopesRequest({ frameId: 0 });
    const locals = scopes.body.scopes.find((scope) => scope.name === 'Locals');
    const set = await dc.setVariableRequest({ variablesReference: locals.variablesReference, name: 'r', value: '10' });
    assert.strictEqual(s.numberOf(set.body.value), 10);
    await s.stepAndStop(dc, 'stepOutRequest');
    await s.stepAndStop(dc, 'nextRequest');
    const p1 = await dc.evaluateRequest({ expression: 'P1', context: 'watch' });
    assert.strictEqual(s.numberOf(p1.body.result), 13, 'outer returned r + 3');
  });

  it('writes external RAM and refuses to write code', async () => {
    const trail = await dc.evaluateRequest({ expression: 'trail', context: 'hover' });
    await dc.customRequest('writeMemory', { memoryReference: trail.body.memoryReference, offset: 2,
                                  data: Buffer.from([0xa5]).toString('base64') });
    const value = await dc.evaluateRequest({ expression: 'trail[2]', context: 'repl' });
    assert.strictEqual(s.numberOf(value.body.result), 0xa5);
    await assert.rejects(dc.customRequest('writeMemory', { memoryReference: 'code:0x0000', data: 'AA==' }),
                         /code cannot be written/);
    // A view that runs past the end of external RAM's window gets what lies
    // inside it and the rest as unreadable.
    const edge = await dc.customRequest('readMemory', { memoryReference: 'xdata:0x0ff8', count: 16 });
    assert.strictEqual(Buffer.from(edge.body.data, 'base64').length, 8);
    assert.strictEqual(edge.body.unreadableBytes, 8);
  });

  it('fails an expression that names nothing, with the reason', async () => {
    await assert.rejects(dc.evaluateRequest({ expression: 'no_such_name', context: 'watch' }), /no_such_name/);
  });

  it('shows the registers with the PSW flags and the bank, and the SFRs', async () => {
    const scopes = (await dc.scopesRequest({ frameId: 0 })).body.scopes;
    assert.deepStrictEqual(scopes.map((scope) => scope.name), ['Locals', 'Globals', 'Registers', 'SFRs']);
    assert.strictEqual(scopes[3].expensive, true);
    const registers = await s.scopeVariables(dc, 'Registers');
    assert.strictEqual(s.valueOf(registers, 'pc'), (await s.topFrames(dc))[0].instructionPointerReference);
    assert.match(s.valueOf(registers, 'bank'), /^0 /);
    const psw = registers.find((r) => r.name === 'psw');
    const flags = await dc.variablesRequest({ variablesReference: psw.variablesReference });
    assert.deepStrictEqual(flags.body.variables.map((f) => f.name).sort(), ['ac', 'cy', 'f0', 'f1', 'ov', 'p', 'rs']);
    // A register set through the Registers scope is what the next read shows.
    const registersScope = scopes.find((scope) => scope.name === 'Registers');
    const set = await dc.setVariableRequest({ variablesReference: registersScope.variablesReference, name: 'b',
                                              value: '0x5a' });
    assert.strictEqual(s.numberOf(set.body.value), 0x5a);
    assert.strictEqual(s.numberOf(s.valueOf(await s.scopeVariables(dc, 'Registers'), 'b')), 0x5a);
    await assert.rejects(dc.setVariableRequest({ variablesReference: registersScope.variablesReference, name: 'pc',
                                                 value: '0' }), /cannot be set/);
    // The SFR scope reads the same stack pointer the register pane shows.
    const sfrs = await s.scopeVariables(dc, 'SFRs');
    assert.strictEqual(s.valueOf(sfrs, 'SP'), s.valueOf(registers, 'sp'));
    assert.strictEqual(s.valueOf(sfrs, 'P1').length, 4);
  });

  it('disassembles around the PC', async () => {
    const pc = (await s.topFrames(dc))[0].instructionPointerReference;
    const code = await dc.disassembleRequest({ memoryReference: pc, instructionOffset: -4, instructionCount: 10,
                                              resolveSymbols: true });
    const instructions = code.body.instructions;
    assert.strictEqual(instructions.length, 10);
    assert.strictEqual(instructions[4].address, pc);
    const addresses = instructions.map((i) => parseInt(i.address, 16));
    for (let i = 1; i < addresses.length; ++i) assert.ok(addresses[i] > addresses[i - 1], 'addresses ascend');
    for (let i = 0; i + 1 < instructions.length; ++i) {
      const length = instructions[i].instructionBytes.split(' ').length;
      assert.strictEqual(addresses[i] + length, addresses[i + 1], `${instructions[i].instruction} is ${length} bytes`);
    }
    assert.strictEqual(instructions[4].line, s.lineOf('return (unsigned char)(r + 3);'));
    const main = await dc.disassembleRequest({ memoryReference: '0x0000', instructionCount: 400 });
    assert.ok(main.body.instructions.some((i) => i.instruction === 'LCALL outer'));
    assert.ok(main.body.instructions.some((i) => i.symbol === 'leaf'));
  });
});
