// Messages a client should not send, and an ICE that goes away: each bad
// message gets an error response and the session goes on; a lost ICE ends
// the session with an output message, exited and terminated.
'use strict';
const assert = require('assert');
const s = require('./session');

describe('protocol', function () {
  let dc;
  beforeEach(async () => {
    dc = s.newClient();
    await dc.start();
  });
  afterEach(async () => {
    await dc.stop();
  });

  // Waits for the error response to a message the client wrote itself.
  function errorAfter(write) {
    const before = dc.received.length;
    write();
    return new Promise((resolve, reject) => {
      const started = Date.now();
      const poll = () => {
        const answer = dc.received.slice(before).find((m) => m.type === 'response' && !m.success);
        if (answer) return resolve(answer);
        if (Date.now() - started > 5000) return reject(new Error('no error response'));
        setTimeout(poll, 20);
      };
      poll();
    });
  }
  const raw = (bytes) => () => dc.outputStream.write(bytes);
  const framed = (body) => raw(`Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`);

  const malformed = [
    { name: 'a body that is not JSON', write: framed('{"seq": 90, "type": "request", "command": '), message: /not JSON/ },
    { name: 'a Content-Length shorter than the body',
      write: raw('Content-Length: 10\r\n\r\n{"seq": 91, "type": "request", "command": "threads"}'), message: /JSON|outside/ },
    { name: 'a header without Content-Length', write: raw('Content-Type: json\r\n\r\n'), message: /Content-Length/ },
    { name: 'a Content-Length that is no number', write: raw('Content-Length: ten\r\n\r\n'), message: /Content-Length/ },
    { name: 'a message that is no object', write: framed('[1, 2]'), message: /object/ },
    { name: 'a request without a command', write: framed('{"seq": 92, "type": "request"}'), message: /command/ },
  ];
  for (const bad of malformed) {
    it(`answers ${bad.name} with an error and goes on`, async () => {
      await dc.initializeRequest();
      const answer = await errorAfter(bad.write);
      assert.match(answer.message, bad.message);
      const threads = await dc.threadsRequest();
      assert.strictEqual(threads.body.threads[0].id, 1);
    });
  }

  const refused = [
    { name: 'an unknown command', send: () => dc.customRequest('fly', {}), message: /unknown request 'fly'/ },
    { name: 'a missing argument', send: () => dc.customRequest('stackTrace', {}), message: /threadId/ },
    { name: 'an argument of the wrong type', send: () => dc.customRequest('scopes', { frameId: 'top' }),
      message: /frameId/ },
    { name: 'a request before launch', send: () => dc.stackTraceRequest({ threadId: 1 }), message: /launch or attach/ },
  ];
  for (const bad of refused) {
    it(`refuses ${bad.name} and goes on`, async () => {
      await dc.initializeRequest();
      await assert.rejects(bad.send(), bad.message);
      assert.strictEqual((await dc.threadsRequest()).body.threads.length, 1);
    });
  }

  it('keeps a stopped session working after bad requests', async () => {
    await s.start(dc);
    await assert.rejects(dc.customRequest('readMemory', { memoryReference: 'flash:0', count: 1 }), /space/);
    await assert.rejects(dc.variablesRequest({ variablesReference: 9999 }), /no variables/);
    await errorAfter(framed('not json'));
    assert.strictEqual((await s.topFrames(dc))[0].name, 'main');
  });

  it('ends the session when the ICE goes away', async () => {
    const terminated = dc.waitForEvent('terminated', 20000);
    await s.start(dc, { sim: 'unplug_after=400', stopOnEntry: false }, async () => {}, false);
    await terminated;
    const said = dc.received.filter((m) => m.event === 'output').map((m) => m.body.output).join('');
    assert.match(said, /the ICE is gone/);
    const exited = dc.received.find((m) => m.event === 'exited');
    assert.strictEqual(exited.body.exitCode, 1);
    await assert.rejects(dc.stackTraceRequest({ threadId: 1 }), /ended/);
  });
});
