// The passenger form of the seat dialog: its values as typed, what it starts with, and a
// refusal shown at the field it is about (the field also names it to a screen reader).

const INPUTS = { name: 'passengerName', id: 'passengerId', nationality: 'nationality',
  phone: 'phone', fare: 'fare' };
const ERRORS = { name: 'passengerNameError', id: 'passengerIdError',
  nationality: 'nationalityError', phone: 'phoneError', fare: 'fareError', sex: 'sexError',
  '': 'saleError' };

export class SaleForm {
  constructor(document) {
    this.$ = (id) => document.getElementById(id);
    this.form = this.$('saleForm');
    this.form.querySelector('#idKind').addEventListener('change', () => this.showIdKind());
    for (const radio of this.form.querySelectorAll('input[name="kind"]'))
      radio.addEventListener('change', () => this.showKind());
  }

  bind(handler) {
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      handler(this.values());
    });
  }

  values() {
    const checked = (name) => this.form.querySelector(`input[name="${name}"]:checked`)?.value;
    return {
      kind: checked('kind') ?? 'sale',
      name: this.$('passengerName').value,
      idKind: this.$('idKind').value,
      id: this.$('passengerId').value,
      nationality: this.$('nationality').value,
      sex: checked('sex') ?? 'erkek',
      phone: this.$('phone').value,
      fare: this.$('fare').value,
    };
  }

  // values: tickets.js formOfTicket()'s shape; kindFixed: only that kind may be chosen (a
  // reservation sold to its passenger).
  reset(values, kindFixed = false) {
    this.clearErrors();
    this.$('passengerName').value = values.name ?? '';
    this.$('idKind').value = values.idKind === 'pasaport' ? 'pasaport' : 'tc';
    this.$('passengerId').value = values.id ?? '';
    this.$('nationality').value = values.nationality ?? '';
    this.$('phone').value = values.phone ?? '';
    this.$('fare').value = String(values.fare ?? '');
    for (const radio of this.form.querySelectorAll('input[name="sex"]'))
      radio.checked = radio.value === (values.sex === 'kadin' ? 'kadin' : 'erkek');
    for (const radio of this.form.querySelectorAll('input[name="kind"]'))
      radio.checked = radio.value === (values.kind === 'reserve' ? 'reserve' : 'sale');
    this.$('kindField').hidden = kindFixed;
    this.showIdKind();
    this.showKind();
  }

  showIdKind() {
    const passport = this.$('idKind').value === 'pasaport';
    this.$('passengerIdLabel').textContent = passport ? 'Pasaport no' : 'T.C. kimlik no';
    this.$('passengerId').inputMode = passport ? 'text' : 'numeric';
    this.$('nationalityField').hidden = !passport;
  }

  showKind() {
    const reserve = this.values().kind === 'reserve';
    this.$('saleSubmit').textContent = reserve ? 'Sipariş al' : 'Sat';
  }

  clearErrors() {
    for (const id of Object.values(ERRORS))
      this.$(id).textContent = '';
    for (const input of this.form.querySelectorAll('[aria-invalid]'))
      input.removeAttribute('aria-invalid');
  }

  // field: '' for a refusal of the sale as a whole.
  showError(field, text) {
    this.clearErrors();
    this.$(ERRORS[field] ?? 'saleError').textContent = text;
    let target = INPUTS[field] ? this.$(INPUTS[field]) : null;
    if (field === 'sex')
      target = this.form.querySelector('input[name="sex"]:checked');
    if (target) {
      target.setAttribute('aria-invalid', 'true');
      target.focus();
    }
  }

  setBusy(busy) {
    this.$('saleSubmit').setAttribute('aria-disabled', String(busy));
  }
}
