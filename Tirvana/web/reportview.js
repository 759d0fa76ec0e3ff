// The report view's part of the document: its forms, the sales tables and the occupancy
// chart, drawn by Chart.js (loaded by index.html as a classic script) with the numbers beside
// it in a table. Once drawn, <body> says so for anyone who waits on it: data-sales,
// data-occupancy "shown".

export class ReportView {
  constructor(document) {
    this.document = document;
    this.$ = (id) => document.getElementById(id);
  }

  // handlers: sales(from, to), salesCsv(from, to), occupancy(line, from, to),
  // occupancyCsv(line, from, to).
  bind(handlers) {
    const range = (prefix) => [this.$(`${prefix}From`).value, this.$(`${prefix}To`).value];
    this.$('salesForm').addEventListener('submit', (event) => {
      event.preventDefault();
      handlers.sales(...range('sales'));
    });
    this.$('salesCsv').addEventListener('click', () => handlers.salesCsv(...range('sales')));
    const line = () => Number(this.$('occupancyLine').value);
    this.$('occupancyForm').addEventListener('submit', (event) => {
      event.preventDefault();
      handlers.occupancy(line(), ...range('occupancy'));
    });
    this.$('occupancyCsv').addEventListener('click',
      () => handlers.occupancyCsv(line(), ...range('occupancy')));
  }

  // options: [{ value, label }] of the lines.
  fillLines(options) {
    const select = this.$('occupancyLine');
    select.replaceChildren(...options.map(({ value, label }) => new Option(label, value)));
  }

  get linesFilled() {
    return this.$('occupancyLine').options.length > 0;
  }

  setRange(from, to) {
    for (const prefix of ['sales', 'occupancy']) {
      this.$(`${prefix}From`).value = from;
      this.$(`${prefix}To`).value = to;
    }
  }

  focus() {
    this.$('salesFrom').focus();
  }

  say(text, kind = 'error') {
    this.$('reportMessage').textContent = text;
    this.$('reportMessage').dataset.kind = kind;
  }

  // tables: reports.js salesTables().
  showSales(tables) {
    this.fillTable(this.$('salesByBranch'), tables.byBranch);
    this.fillTable(this.$('salesByLine'), tables.byLine);
    this.$('salesResult').hidden = false;
    this.document.body.dataset.sales = 'shown';
  }

  fillTable(table, { head, rows, foot }) {
    const caption = table.querySelector('caption');
    const row = (cells, tag, scope) => {
      const tr = this.document.createElement('tr');
      cells.forEach((text, i) => {
        const cell = this.document.createElement(i === 0 && scope ? 'th' : tag);
        if (i === 0 && scope)
          cell.scope = scope;
        else if (tag === 'th')
          cell.scope = 'col';
        cell.textContent = text;
        tr.append(cell);
      });
      return tr;
    };
    const thead = this.document.createElement('thead');
    thead.append(row(head, 'th', 'col'));
    const tbody = this.document.createElement('tbody');
    tbody.append(...rows.map((cells) => row(cells, 'td', 'row')));
    const tfoot = this.document.createElement('tfoot');
    tfoot.append(row(foot, 'td', 'row'));
    table.replaceChildren(caption, thead, tbody, tfoot);
  }

  // chart: reports.js occupancyChart(). The canvas is one image to a screen reader, named as
  // the caption names it; the table under it says each bar's number.
  showOccupancy(chart) {
    this.$('occupancyCaption').textContent = chart.caption;
    // Shown before drawing: the chart takes its size from its box.
    this.$('occupancyResult').hidden = false;
    this.drawBars(chart);

    const table = this.$('occupancyTable');
    const head = this.document.createElement('tr');
    for (const text of ['Gün ve saat', 'Sefer', 'Dolu koltuk']) {
      const th = this.document.createElement('th');
      th.scope = 'col';
      th.textContent = text;
      head.append(th);
    }
    const rows = chart.bars.map((bar) => {
      const tr = this.document.createElement('tr');
      for (const text of [bar.label, String(bar.trip), `${bar.taken} / ${chart.seats}`]) {
        const td = this.document.createElement('td');
        td.textContent = text;
        tr.append(td);
      }
      return tr;
    });
    const thead = this.document.createElement('thead');
    thead.append(head);
    const tbody = this.document.createElement('tbody');
    tbody.append(...rows);
    table.replaceChildren(thead, tbody);
    this.document.body.dataset.occupancy = 'shown';
  }

  drawBars(chart) {
    const canvas = this.$('occupancyCanvas');
    canvas.setAttribute('aria-label', chart.caption);
    const { Chart } = globalThis;
    Chart.getChart(canvas)?.destroy();
    const style = getComputedStyle(canvas);
    const colour = (name) => style.getPropertyValue(name).trim();
    const font = { family: style.fontFamily, size: 12 };
    const ticks = { color: colour('--text'), font };
    new Chart(canvas, {
      type: 'bar',
      data: {
        // Two lines under each bar: the day, then the departure.
        labels: chart.bars.map((bar) => [bar.short, bar.label.split(' ')[1] ?? '']),
        datasets: [{ data: chart.bars.map((bar) => bar.taken), backgroundColor: colour('--blue'),
          maxBarThickness: 48 }],
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        plugins: {
          legend: { display: false },
          tooltip: {
            callbacks: { title: () => '', label: (item) => chart.bars[item.dataIndex].text },
          },
        },
        scales: {
          x: { grid: { display: false }, ticks: { ...ticks, maxRotation: 0, autoSkip: true } },
          y: {
            min: 0,
            max: chart.seats,
            // A full bus and its quarters, not Chart.js's round steps that miss the top.
            afterBuildTicks: (axis) => {
              axis.ticks = chart.ticks.map(({ value }) => ({ value }));
            },
            ticks,
            title: { display: true, text: 'Dolu koltuk', color: colour('--text'), font },
          },
        },
      },
    });
  }
}
