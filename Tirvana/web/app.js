// The branch workstation: log in as a branch, choose a line, a trip and a date, and sell,
// reserve, confirm or release seats on the seat map, which follows every writer's changes.
// Here the parts are made and joined: the store talks to the server, the view owns the
// document, the controller leads from one to the other.

import { Controller } from './controller.js';
import { readSettings } from './settings.js';
import { Store } from './store.js';
import { View } from './view.js';

const settings = readSettings(location.search);
const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
const store = new Store({ url: `${scheme}${location.host}/`, answerWithin: settings.answerWithin,
  loginWithin: settings.loginWithin, storage: sessionStorage });
new Controller(store, new View(document), settings).start();
