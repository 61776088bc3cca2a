// The few W3C WebDriver commands the harness asks of WebKitWebDriver, over
// fetch: a session, navigation, scripts, actions, window sizes, screenshots.
export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  send(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  // A script's value, a promise's once it settles (as the standard asks).
  execute(script, args = []) {
    return this.send('POST', '/execute/sync', { script, args });
  }

  actions(actions) {
    return this.send('POST', '/actions', { actions });
  }

  delete() {
    return this.send('DELETE', '');
  }
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({ value: { error: `HTTP ${response.status}` } }));
  if (!response.ok || (answer.value && answer.value.error)) {
    const v = answer.value || {};
    throw new WebDriverError(`${method} ${path}: ${v.error}: ${v.message || ''}`.trim());
  }
  return answer.value;
}

// WebDriver's key codes for the keys the cases press.
export const KEYS = {
  Return: '\uE006', Enter: '\uE006', Tab: '\uE004', Escape: '\uE00C', ArrowLeft: '\uE012', ArrowUp: '\uE013',
  ArrowRight: '\uE014', ArrowDown: '\uE015', F5: '\uE035', F11: '\uE03B', Control: '\uE009', Shift: '\uE008',
};
