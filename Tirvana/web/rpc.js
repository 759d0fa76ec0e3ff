// A JSON-RPC 2.0 client over one WebSocket: calls by name with named params, and the
// server's notifications handed to whoever listens for their method.

export class RpcError extends Error {
  constructor(code, message, data) {
    super(message);
    this.code = code;
    this.data = data;
  }
}

// The code a call fails with when the connection goes away under it.
export const CONNECTION_LOST = -32099;

export class Rpc {
  constructor(url) {
    this.url = url;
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
        const lost = new RpcError(CONNECTION_LOST, event.reason || 'connection closed');
        for (const { reject: fail } of this.pending.values())
          fail(lost);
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

  call(method, params = {}) {
    if (!this.isOpen)
      return Promise.reject(new RpcError(CONNECTION_LOST, 'not connected'));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ jsonrpc: '2.0', id, method, params }));
    });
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
      const waiting = this.pending.get(item.id);
      if (!waiting) {
        // An answer to no request of ours (id null): the server refused the connection
        // itself, e.g. at a limit; it closes it next and the close reason tells the rest.
        continue;
      }
      this.pending.delete(item.id);
      if (item.error)
        waiting.reject(new RpcError(item.error.code, item.error.message, item.error.data));
      else
        waiting.resolve(item.result);
    }
  }
}
