// Tickets as the page reads and writes them: the sale's request from the passenger form, the
// form field a refusal belongs to, what a ticket shows, and its PDF as bytes. No page state.

const STATES = {
  satildi: 'Satıldı', siparis: 'Sipariş', iptal: 'İptal edildi', suresi_doldu: 'Süresi doldu',
};
const SEXES = { erkek: 'Erkek', kadin: 'Kadın' };

export const NO_PASSENGER = 'Yolcu bilgisi yok';
export const FARE_RULE = 'Ücret sıfır ya da pozitif bir tam sayı olmalıdır';

// The form's fields by the server's names for them: a passport is typed where the ID is.
const FIELDS = { name: 'name', id: 'id', passport: 'id', nationality: 'nationality',
  phone: 'phone', sex: 'sex', fare: 'fare' };

export function stateText(state) {
  return STATES[state] ?? state ?? '';
}

// The form field a refusal names, or '' when it is about the sale as a whole.
export function refusalField(error) {
  return FIELDS[error?.data?.field] ?? '';
}

// values: the form's { kind ('sale' | 'reserve'), name, idKind ('tc' | 'pasaport'), id,
// nationality, sex, phone, fare } as typed. Returns { params } for tickets.sell, or
// { field, text } for what the page can tell before asking: a fare that is no whole number.
// seat: { line, trip, date, seat }; extra: together, pnr.
export function saleRequest(seat, values, { together = false, pnr = '' } = {}) {
  const fare = String(values.fare ?? '').trim();
  if (fare !== '' && !/^\d+$/.test(fare))
    return { field: 'fare', text: FARE_RULE };
  const passenger = { name: String(values.name ?? '').trim(), sex: values.sex === 'kadin'
    ? 'kadin' : 'erkek' };
  const id = String(values.id ?? '').trim();
  if (values.idKind === 'pasaport') {
    if (id)
      passenger.passport = id;
    const nationality = String(values.nationality ?? '').trim().toUpperCase();
    if (nationality || id)
      passenger.nationality = nationality;
  } else if (id) {
    passenger.id = id;
  }
  const phone = String(values.phone ?? '').trim();
  if (phone)
    passenger.phone = phone;
  const params = { line: seat.line, trip: seat.trip, date: seat.date, seat: seat.seat,
    passenger };
  if (fare !== '')
    params.fare = Number(fare);
  if (values.kind === 'reserve')
    params.reserve = true;
  if (together)
    params.together = true;
  if (pnr)
    params.pnr = pnr;
  return { params };
}

// What the form starts with when a reservation is sold to its passenger.
export function formOfTicket(ticket) {
  const p = ticket?.passenger ?? {};
  return { kind: 'sale', name: p.name ?? '', idKind: p.idKind === 'pasaport' ? 'pasaport' : 'tc',
    id: ticket?.masked ? '' : p.id ?? '', nationality: p.nationality ?? '',
    sex: p.sex === 'kadin' ? 'kadin' : 'erkek', phone: ticket?.masked ? '' : p.phone ?? '',
    fare: ticket?.fare ?? '' };
}

// "2026-12-21T09:05:00" as "21.12.2026 09:05".
export function timeOfDay(stamp) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(stamp ?? '');
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}:${m[5]}` : '';
}

export function dateText(iso) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso ?? '');
  return m ? `${m[3]}.${m[2]}.${m[1]}` : iso ?? '';
}

// The ticket as label and value pairs, each with a key a test or a style can find it by;
// the ID and phone as the server sent them (masked for a branch that may not see them).
export function ticketFacts(ticket) {
  const p = ticket.passenger ?? {};
  const facts = [['pnr', 'PNR', ticket.pnr], ['state', 'Durum', stateText(ticket.state)],
    ['name', 'Yolcu', p.name ?? '']];
  if (p.id)
    facts.push(['id', p.idKind === 'pasaport' ? `Pasaport (${p.nationality ?? ''})`
      : 'T.C. kimlik no', p.id]);
  if (p.sex)
    facts.push(['sex', 'Cinsiyet', SEXES[p.sex] ?? p.sex]);
  if (p.phone)
    facts.push(['phone', 'Telefon', p.phone]);
  facts.push(['fare', 'Ücret', `${ticket.fare ?? ''} TL`],
    ['branch', 'Satan şube', ticket.branch ?? ''], ['soldAt', 'Satış', timeOfDay(ticket.soldAt)]);
  if (ticket.cancelledAt)
    facts.push(['cancelledAt', 'İptal', `${timeOfDay(ticket.cancelledAt)}`
      + (ticket.cancelledBy ? ` (${ticket.cancelledBy})` : '')]);
  return facts.map(([key, label, value]) => ({ key, label, value: String(value) }));
}

export function isHeld(ticket) {
  return ticket?.state === 'satildi' || ticket?.state === 'siparis';
}

// One line of a search's list.
export function findLabel(ticket) {
  const { pnr, line, trip, seat, state } = ticket;
  return `${pnr} — ${ticket.passenger?.name ?? NO_PASSENGER} — ${dateText(ticket.date)}, `
    + `hat ${line}, sefer ${trip}, koltuk ${seat} (${stateText(state)})`;
}

// The bytes of a document the server sent as base64.
export function base64Bytes(text) {
  const binary = atob(text ?? '');
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i)
    bytes[i] = binary.charCodeAt(i);
  return bytes;
}
