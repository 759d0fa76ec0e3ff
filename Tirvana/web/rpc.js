// A JSON-RPC 2.0 client over one WebSocket: calls by name with named params, each answered
// within a bound or failed with NoAnswer, and the server's notifications handed to whoever
// listens for their method.

// The server's answer was an error; `code` is one of ErrorCode (errorcodes.js).
export class RpcError extends Error {
  constructor(code, message, data) {
    super(message);
    this.code = code;
    this.data = data;
  }
}

// The connection went away, or was never there, before the answer came.
export class ConnectionLost extends Error {}

// No answer came within the bound. The server may still carry the request out later.
export class NoAnswer extends Error {
  constructor(method, seconds) {
    super(`${method}: no answer within ${seconds} s`);
    this.seconds = seconds;
  }
}

export class Rpc {
  // answerWithin: seconds a call waits for its answer.
  constructor(url, answerWithin) {
    this.url = url;
    this.answerWithin = answerWithin;
    this.socket = null;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Map();
    this.closeHandlers = [];
  }

  open() {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(this.url);
      this.socket = socket;
      let opened = false;
      socket.addEventListener('open', () => {
        opened = true;
        resolve();
      });
      socket.addEventListener('message', (event) => this.receive(event.data));
      socket.addEventListener('close', (event) => {
        const lost = new ConnectionLost(event.reason || 'connection closed');
        for (const waiting of this.pending.values()) {
          clearTimeout(waiting.timer);
          waiting.reject(lost);
        }
        this.pending.clear();
        if (!opened)
          reject(lost);
        else
          for (const handler of this.closeHandlers)
            handler(event);
      });
    });
  }

  get isOpen() {
    return this.socket !== null && this.socket.readyState === WebSocket.OPEN;
  }

  // answerWithin: this call's own bound, in seconds.
  call(method, params = {}, answerWithin = this.answerWithin) {
    return this.batch([[method, params]], answerWithin).then(([result]) => result);
  }

  // Several calls in one message; the results in their order, or the first call's error.
  batch(calls, answerWithin = this.answerWithin) {
    if (!this.isOpen)
      return Promise.reject(new ConnectionLost('not connected'));
    const answers = calls.map(([method, params]) =>
      this.expect(method, params ?? {}, answerWithin));
    const messages = answers.map((a) => a.message);
    this.socket.send(JSON.stringify(messages.length === 1 ? messages[0] : messages));
    return Promise.all(answers.map((a) => a.promise));
  }

  expect(method, params, answerWithin) {
    const id = this.nextId++;
    const message = { jsonrpc: '2.0', id, method, params };
    const promise = new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new NoAnswer(method, answerWithin));
      }, answerWithin * 1000);
      this.pending.set(id, { resolve, reject, timer });
    });
    return { message, promise };
  }

  on(method, handler) {
    if (!this.listeners.has(method))
      this.listeners.set(method, []);
    this.listeners.get(method).push(handler);
  }

  onClose(handler) {
    this.closeHandlers.push(handler);
  }

  close() {
    if (this.socket)
      this.socket.close(1000);
  }

  receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    for (const item of Array.isArray(message) ? message : [message]) {
      if (item === null || typeof item !== 'object')
        continue;
      if (typeof item.method === 'string' && item.id === undefined) {
        for (const handler of this.listeners.get(item.method) ?? [])
          handler(item.params ?? {});
        continue;
      }
      // An answer to no request of ours: one that came after its bound, or (id null) the
      // server refusing the connection itself at a limit, which it closes next.
      const waiting = this.pending.get(item.id);
      if (!waiting)
        continue;
      this.pending.delete(item.id);
      clearTimeout(waiting.timer);
      if (item.error)
        waiting.reject(new RpcError(item.error.code, item.error.message, item.error.data));
      else
        waiting.resolve(item.result);
    }
  }
}
