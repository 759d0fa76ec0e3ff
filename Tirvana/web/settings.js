// The page's own settings, read from its address (e.g. "/?answerWithin=5"), and the pauses
// between attempts to reach the server again. No page state here.

export const DEFAULTS = Object.freeze({
  // Seconds a request may go unanswered before the page says so.
  answerWithin: 15,
  // The same for a login, which the server answers late on purpose after failed ones.
  loginWithin: 30,
  // Seconds before the first attempt to reconnect; each next pause doubles up to the last.
  reconnectFirst: 1,
  reconnectAtMost: 30,
});

// A setting given as a positive number of seconds replaces its default; anything else is
// ignored, so a mistyped address still gives a working page.
export function readSettings(search) {
  const given = new URLSearchParams(search ?? '');
  const settings = { ...DEFAULTS };
  for (const name of Object.keys(DEFAULTS)) {
    const value = Number(given.get(name) ?? NaN);
    if (Number.isFinite(value) && value > 0)
      settings[name] = value;
  }
  settings.reconnectAtMost = Math.max(settings.reconnectAtMost, settings.reconnectFirst);
  return settings;
}

// The pause before attempt `attempt` (0 for the first), in milliseconds: the doubled pause
// with a random part taken off, so that workstations cut off together do not all come back
// in the same instant. Its upper half lies above the previous pause, so pauses never shrink
// until they reach the limit. `random` is a number in [0, 1).
export function reconnectPause(attempt, settings, random) {
  const full = Math.min(settings.reconnectFirst * 2 ** attempt, settings.reconnectAtMost);
  return Math.round(full * 1000 * (1 - random / 2));
}
