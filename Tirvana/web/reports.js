// The company's figures as the report view shows them: the sales tables and the occupancy
// chart's bars. No page state here.

import { dateText } from './tickets.js';

const HEAD = ['Satılan', 'Tutar', 'İptal', 'İptal tutarı'];

function money(value) {
  return `${Number(value ?? 0).toLocaleString('tr-TR')} TL`;
}

function figures(t) {
  return [String(t?.sold ?? 0), money(t?.fares), String(t?.cancelled ?? 0),
    money(t?.cancelledFares)];
}

// sales: reports.sales's answer. Each table: { head, rows, foot } of text cells.
export function salesTables(sales) {
  const total = ['Toplam', ...figures(sales?.total)];
  return {
    byBranch: {
      head: ['Şube', ...HEAD],
      rows: (sales?.byBranch ?? []).map((t) => [t.branch ?? '', ...figures(t)]),
      foot: total,
    },
    byLine: {
      head: ['Hat', ...HEAD],
      rows: (sales?.byLine ?? []).map((t) => [`${t.line} ${t.lineName ?? ''}`.trim(),
        ...figures(t)]),
      foot: total,
    },
  };
}

// occupancy: reports.occupancy's answer. One bar per trip and day, in the order given, with
// its taken seats (never more than the bus holds) and the sentence a screen reader or a
// tooltip says of it; ticks: the values the axis marks.
export function occupancyChart(occupancy) {
  const seats = Number(occupancy?.seats) || 46;
  const bars = (occupancy?.trips ?? []).map((t) => {
    const taken = Math.max(0, Math.min(seats, Number(t.taken) || 0));
    return {
      label: `${dateText(t.date)} ${t.departure ?? ''}`.trim(),
      short: dateText(t.date).slice(0, 5),
      date: t.date,
      trip: t.trip,
      taken,
      text: `${dateText(t.date)}, sefer ${t.trip}${t.departure ? ` (${t.departure})` : ''}: `
        + `${taken} / ${seats} koltuk dolu`,
    };
  });
  const ticks = [0, 0.25, 0.5, 0.75, 1].map((f) => ({ value: Math.round(seats * f) }));
  const caption = `${occupancy?.line ?? ''} ${occupancy?.lineName ?? ''}`.trim()
    + `: ${dateText(occupancy?.from)} – ${dateText(occupancy?.to)}, dolu koltuk (${seats} koltuk)`;
  return { caption, seats, bars, ticks };
}

// The file name a download of the company's figures gets.
export function reportFileName(kind, { from, to, line }) {
  return [kind, line, from, to].filter((p) => p !== undefined && p !== '').join('-') + '.csv';
}
