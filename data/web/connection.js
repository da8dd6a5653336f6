// The link to the card: one WebSocket to the service that served this page,
// joined again by itself when it is lost. Values arrive by address, as the
// card's OSC names them; the laws to show them come with the card.

const kRetryMs = [250, 500, 1000, 2000];
const kNeedsToken = 4001;

// The pairing token comes in the address's fragment (never sent over HTTP)
// and is kept for the next visit.
function pairingToken() {
  const given = new URLSearchParams(location.hash.slice(1)).get('token');
  if (given) {
    localStorage.setItem('vrxToken', given);
    history.replaceState(null, '', location.pathname);
  }
  return localStorage.getItem('vrxToken') || '';
}

export class Connection {
  constructor({ onCard, onValues, onMeters, onStatus }) {
    Object.assign(this, { onCard, onValues, onMeters, onStatus });
    this.token = pairingToken();
    this.tries = 0;
    this.open();
  }

  open() {
    const url = new URL('ws', location.href);
    url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    if (this.token) url.searchParams.set('token', this.token);
    const ws = new WebSocket(url);
    this.ws = ws;
    ws.onopen = () => {
      this.tries = 0;
      this.send({ op: 'subscribe' });
      this.send({ op: 'meters', on: true });
    };
    ws.onmessage = (event) => this.receive(JSON.parse(event.data));
    ws.onclose = (event) => {
      if (this.ws !== ws) return;
      const refusedToken = event.code === kNeedsToken;
      this.onStatus(false, refusedToken
        ? 'This remote needs its pairing token: open the address vrxctl web prints.'
        : 'Lost the card; joining again…');
      // A refused token is not retried quickly: the person must open the address again.
      const wait = refusedToken ? 5000 : kRetryMs[Math.min(this.tries++, kRetryMs.length - 1)];
      setTimeout(() => this.open(), wait);
    };
  }

  receive(message) {
    switch (message.op) {
      case 'card': this.onCard(message); this.onStatus(true, 'Connected'); break;
      case 'values': this.onValues(message.values); break;
      case 'value': this.onValues({ [message.address]: message.value }); break;
      case 'meters': this.onMeters(message.points); break;
      case 'error': console.warn(message.reason); break;
    }
  }

  send(message) {
    if (this.ws && this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(message));
  }

  set(address, value) { this.send({ op: 'set', address, value }); }
}
