// Records as the server's data packets carry them. No page state here.

// A packet's rows as objects by field name, in the packet's order.
export function packetObjects(packet) {
  const names = (packet?.metadata?.fields ?? []).map((f) => f.name);
  return (packet?.rows ?? []).map((row) => Object.fromEntries(names.map((n, i) => [n, row[i]])));
}

// A field as the store spells its name, found without regard to case (PostgreSQL folds
// names to lower case); null when the record has no such field.
export function field(record, name) {
  if (record === null || record === undefined)
    return null;
  if (name in record)
    return record[name];
  const lower = name.toLowerCase();
  const key = Object.keys(record).find((k) => k.toLowerCase() === lower);
  return key === undefined ? null : record[key];
}

// A seat record as the seat map reads it; `original` is the record as read, which a change
// or a deletion names it by.
export function seatRecord(record) {
  return {
    Tarih: field(record, 'Tarih'),
    Durum: field(record, 'Durum'),
    Cins: field(record, 'Cins'),
    Koltuk: field(record, 'Koltuk'),
    holder: String(field(record, 'Alindigi_yer') ?? '').trim(),
    original: record,
  };
}

// "HH:MM" of a stored time, '' when there is none.
export function timeText(value) {
  return typeof value === 'string' ? value.slice(0, 5) : '';
}
