// The calculator page: every text and figure comes from the service's API;
// the page only lays out the catalogue, keeps the entry fields digits-only and
// shows what the service answers. The figures on screen are always those of
// the fields on screen: a change clears them and asks again, and an answer to
// an older request is dropped.
"use strict";

const memo = document.getElementById("memo");
const orderLink = document.getElementById("order");
const offerButton = document.getElementById("offer");
const resultBox = document.getElementById("result");
const products = [];  // {spec, tab, panel, inputs}
let catalog = null;
let prices = null;  // the price list in force: its VAT terms
let calculation = 0;  // every request and every change takes the next number; older answers are dropped
let answered = null;  // the order whose figures are shown (its JSON), or null while none are
let offerOrder = null;  // that order as an object, which the offer button makes the offer of
// What the memo holds: "quote" (the shown order's summary), "asked" (a hint,
// description or information a click asked for, which a recalculation after
// a change leaves in place) or "service" (anything else).
let memoHolds = "service";
let withTable = false;  // whether the table of price breaks was asked for and follows changes
let recalculation = null;  // the timer of the recalculation after a change

// Typing waits this long after the last key before asking for a price, so
// that "1000" is one request rather than four.
const RecalculateDelay = 300;

function element(tag, attributes = {}, text = "") {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    node.setAttribute(name, value);
  }
  if (text) {
    node.textContent = text;
  }
  return node;
}

// The memo shows the window's texts, whose line breaks are CR LF.
function showMemo(text, holds = "service") {
  memo.textContent = text.replace(/\r\n/g, "\n");
  memoHolds = holds;
}

// A refusal as the memo shows it: the report of the failed checks as the
// service wrote it (asked for with ?report=1), else the one message.
function showRefusal(body, status) {
  showMemo(typeof body.report === "string" ? body.report
                                           : (body.error || catalog.texts.service_error + status) + "\r\n");
}

function showNoConnection(error) {
  showMemo(catalog.texts.no_connection + error.message);
}

async function requestJson(path, options = {}) {
  const response = await fetch(path, options);
  return {status: response.status, body: await response.json()};
}

function postJson(path, object) {
  return requestJson(path, {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(object)});
}

// Digits only, no leading zeros, never empty; the caret moves left by what
// was removed and stays inside the text, so it stays after what was typed or
// pasted. Counts UTF-16 units, as the window's fields do. The same table of
// edits tests this and the window's filter.
function filteredEntry(text, caret) {
  let digits = "";
  for (let i = 0; i < text.length; ++i) {
    if (text[i] >= "0" && text[i] <= "9") {
      digits += text[i];
    }
  }
  digits = digits.replace(/^0+(?=.)/, "");
  const removed = text.length - digits.length;
  if (digits === "") {
    digits = "0";
  }
  return {text: digits, caret: Math.min(Math.max(caret - removed, 0), digits.length)};
}

function filterEntry(input) {
  const caret = input.selectionStart === null ? input.value.length : input.selectionStart;
  const filtered = filteredEntry(input.value, caret);
  if (filtered.text !== input.value) {
    input.value = filtered.text;
  }
  if (document.activeElement === input) {
    input.setSelectionRange(filtered.caret, filtered.caret);
  }
}

function fieldId(product, field) {
  return product.name + "-" + field.name;
}

function numberEntry(product, field, readOnly) {
  const box = element("div", {class: "entry"});
  const id = fieldId(product, field);
  box.append(element("label", {for: id}, field.caption));
  const input = element("input", {id: id, type: "text", inputmode: "numeric", autocomplete: "off",
                                  spellcheck: "false"});
  input.value = field.initial;
  if (readOnly) {
    input.readOnly = true;
  } else {
    input.maxLength = field.entry_limit;
  }
  // The field's hint on a click into it, not when the keyboard moves in.
  input.addEventListener("click", () => showMemo(field.hint, "asked"));
  box.append(input);
  return {box, input};
}

function sizeFieldset(caption, entries) {
  const fieldset = element("fieldset");
  fieldset.append(element("legend", {}, caption.trim()));
  const row = element("div", {class: "entries"});
  for (const entry of entries) {
    row.append(entry.box);
  }
  fieldset.append(row);
  return fieldset;
}

function currentValue(item, field) {
  if (field.kind === "number") {
    return item.inputs[field.name].value;
  }
  if (field.kind === "choice") {
    return Number(item.inputs[field.name].find((radio) => radio.checked).value);
  }
  return item.inputs[field.name].checked;
}

// What picking a choice or ticking a box shows, from the catalogue's tables.
function showSelection(item, fieldName) {
  for (const selection of item.spec.selections) {
    if (!selection.on.includes(fieldName)) {
      continue;
    }
    const key = selection.reads.map((name) => {
      const field = item.spec.fields.find((candidate) => candidate.name === name);
      const value = currentValue(item, field);
      return typeof value === "boolean" ? (value ? "1" : "0") : String(value);
    }).join(",");
    if (key in selection.texts) {
      showMemo(selection.texts[key], "asked");
    }
  }
}

let stencilRequest = 0;
async function deriveSizes(item) {
  const request = ++stencilRequest;
  const query = new URLSearchParams({picture_width: item.inputs.picture_width.value,
                                     picture_height: item.inputs.picture_height.value});
  try {
    const answer = await requestJson("/api/v1/stencil-size?" + query.toString());
    if (request === stencilRequest && answer.status === 200) {
      for (const field of item.spec.derived_fields) {
        item.inputs[field.name].value = answer.body[field.name];
      }
    }
  } catch (error) {
    showNoConnection(error);
  }
}

function order(item) {
  const object = {product: item.spec.name};
  for (const field of item.spec.fields) {
    object[field.name] = currentValue(item, field);
  }
  return object;
}

function hideBreaks() {
  const box = document.getElementById("breaks");
  box.replaceChildren();
  box.hidden = true;
}

// No figures and nothing to order or offer: what the page shows while the
// fields differ from the last answer, and after a failed check.
function clearFigures() {
  for (const result of catalog.results) {
    document.getElementById("result-" + result.key).value = "";
  }
  hideBreaks();
  if (memoHolds === "quote") {
    showMemo("");
  }
  answered = null;
  offerOrder = null;
  orderLink.removeAttribute("href");
  orderLink.setAttribute("aria-disabled", "true");
  offerButton.setAttribute("aria-disabled", "true");
}

// The table of price breaks as the window's "Тиражи" shows it: the quote's
// rows with the catalogue's columns, the entered quantity's row marked, and
// the quote's max-discount line under it.
function showBreaks(item, object, quote) {
  hideBreaks();
  const spec = catalog.breaks.products[item.spec.name];
  if (!spec || !Array.isArray(quote.breaks)) {
    return;
  }
  const box = document.getElementById("breaks");
  const table = element("table");
  table.append(element("caption", {}, catalog.breaks.caption));
  const head = element("tr");
  for (const column of spec.columns) {
    head.append(element("th", {scope: "col"}, column.caption));
  }
  head.append(element("td", {class: "mark"}));
  table.append(head);
  const entered = String(object[spec.field]);
  for (const row of quote.breaks) {
    const line = element("tr");
    for (const column of spec.columns) {
      line.append(element("td", {}, row[column.key]));
    }
    const mark = element("td", {class: "mark", "aria-hidden": "true"});
    if (row.quantity === entered) {
      line.classList.add("entered");
      line.setAttribute("aria-current", "true");
      mark.textContent = catalog.breaks.entered_mark;
    }
    line.append(mark);
    table.append(line);
  }
  box.append(table);
  if (typeof quote.max_discount_line === "string") {
    box.append(element("p", {id: "max-discount"}, quote.max_discount_line));
  }
  box.hidden = false;
}

// The figures, the table, the memo and both actions of one answer, together;
// `keepAsked` leaves a text the user asked for in the memo.
function showQuote(item, object, quote, mailto, keepAsked) {
  for (const result of catalog.results) {
    document.getElementById("result-" + result.key).value = quote[result.key];
  }
  if (!(keepAsked && memoHolds === "asked")) {
    showMemo(quote.memo, "quote");
  }
  showBreaks(item, object, quote);
  answered = JSON.stringify(object);
  offerOrder = object;
  offerButton.removeAttribute("aria-disabled");
  if (mailto) {
    orderLink.href = mailto;
    orderLink.removeAttribute("aria-disabled");
  }
}

// Prices the tab's order; with `withBreaks` also at the usual steps of a
// price list, shown as the table of price breaks. Only the answer to the
// latest request is shown. A recalculation after a change (`afterChange`)
// keeps a hint or description the user is reading.
async function calculate(item, withBreaks = false, afterChange = false) {
  clearTimeout(recalculation);
  const request = ++calculation;
  resultBox.setAttribute("aria-busy", "true");
  if (item.spec.derived_fields) {
    await deriveSizes(item);
  }
  const current = () => request === calculation;
  if (!current()) {
    return;
  }
  const object = order(item);
  if (answered !== JSON.stringify(object)) {
    clearFigures();
  }
  try {
    const answer = await postJson("/api/v1/quote?report=1", withBreaks ? {...object, breaks: true} : object);
    if (!current()) {
      return;
    }
    if (answer.status === 200) {
      const mail = await postJson("/api/v1/order-mail", {subject: answer.body.subject, summary: answer.body.summary});
      if (!current()) {
        return;
      }
      showQuote(item, object, answer.body, mail.status === 200 ? mail.body.mailto : null, afterChange);
    } else {
      clearFigures();
      showRefusal(answer.body, answer.status);
    }
  } catch (error) {
    if (current()) {
      clearFigures();
      showNoConnection(error);
    }
  }
  if (current()) {
    resultBox.setAttribute("aria-busy", "false");
  }
}

// A field of the tab changed: unless it still holds the order shown, the
// figures go at once and the order is priced again once typing pauses.
function fieldsChanged(item) {
  if (answered !== null && answered === JSON.stringify(order(item))) {
    return;  // a filtered key press that changed nothing
  }
  ++calculation;  // whatever is on its way answers fields that are gone
  resultBox.setAttribute("aria-busy", "true");
  clearFigures();
  clearTimeout(recalculation);
  recalculation = setTimeout(() => calculate(item, withTable, true), RecalculateDelay);
}

// The buyer's details the offer carries: those given, or none.
function customerDetails() {
  const details = {};
  for (const input of document.querySelectorAll("#customer input")) {
    const value = input.value.trim();
    if (value !== "") {
      details[input.dataset.key] = value;
    }
  }
  return Object.keys(details).length > 0 ? details : null;
}

const CustomerStorageKey = "markcalc.customer";

// The form of the buyer's details; what is typed is kept for the browser's
// session, so that a second offer needs no retyping.
function buildCustomerForm() {
  const spec = catalog.texts.customer;
  const form = document.getElementById("customer");
  let saved = {};
  try {
    saved = JSON.parse(sessionStorage.getItem(CustomerStorageKey) || "{}");
  } catch (error) {
    saved = {};  // storage refused or spoilt: start empty
  }
  const summary = document.getElementById("customer-caption");
  summary.textContent = spec.caption;
  summary.title = spec.tooltip;
  const fields = document.getElementById("customer-fields");
  for (const field of spec.fields) {
    const box = element("div", {class: "entry"});
    const id = "customer-" + field.key;
    box.append(element("label", {for: id}, field.caption));
    const input = element("input", {id: id, type: "text", title: field.tooltip, "data-key": field.key,
                                    spellcheck: "false"});
    // The offer counts characters, the field UTF-16 units (one or two a
    // character): nothing the field takes is too long for the offer.
    input.maxLength = field.entry_limit;
    input.value = typeof saved[field.key] === "string" ? saved[field.key] : "";
    input.addEventListener("input", () => {
      const values = {};
      for (const other of fields.querySelectorAll("input")) {
        values[other.dataset.key] = other.value;
      }
      try {
        sessionStorage.setItem(CustomerStorageKey, JSON.stringify(values));
      } catch (error) {
        // Without storage the details last until the page is left.
      }
    });
    box.append(input);
    fields.append(box);
  }
  form.hidden = false;
}

// The file name a Content-Disposition header gives (its UTF-8 form).
function dispositionName(header) {
  const found = /filename\*=UTF-8''([^;]+)/i.exec(header || "");
  return found ? decodeURIComponent(found[1]) : "offer.pdf";
}

// Asks the service for the offer of the order shown and hands the PDF to the
// browser as a download.
async function downloadOffer() {
  if (offerOrder === null) {
    return;
  }
  const request = {items: [offerOrder]};
  const customer = customerDetails();
  if (customer !== null) {
    request.customer = customer;
  }
  let response;
  try {
    response = await fetch("/api/v1/offer?report=1", {method: "POST",
                                                      headers: {"Content-Type": "application/json"},
                                                      body: JSON.stringify(request)});
  } catch (error) {
    showNoConnection(error);
    return;
  }
  if (!response.ok) {
    const body = await response.json();
    showRefusal(body, response.status);
    return;
  }
  const link = element("a", {href: URL.createObjectURL(await response.blob()),
                             download: dispositionName(response.headers.get("Content-Disposition"))});
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function buildPanel(spec) {
  const item = {spec, inputs: {}};
  const panel = element("div", {id: "panel-" + spec.name, role: "tabpanel", "aria-labelledby": "tab-" + spec.name});
  panel.hidden = true;

  const numbers = spec.fields.filter((field) => field.kind === "number")
                            .map((field) => ({field, ...numberEntry(spec, field, false)}));
  for (const entry of numbers) {
    item.inputs[entry.field.name] = entry.input;
    entry.input.addEventListener("input", () => {
      filterEntry(entry.input);
      if (spec.derived_fields) {
        deriveSizes(item);
      }
      fieldsChanged(item);
    });
  }
  panel.append(sizeFieldset(spec.size_caption, numbers));
  if (spec.derived_fields) {
    const derived = spec.derived_fields.map((field) => ({field, ...numberEntry(spec, field, true)}));
    for (const entry of derived) {
      item.inputs[entry.field.name] = entry.input;
    }
    panel.append(sizeFieldset(spec.derived_caption, derived));
  }

  let flags = null;
  for (const field of spec.fields) {
    if (field.kind === "choice") {
      const fieldset = element("fieldset");
      fieldset.append(element("legend", {}, field.caption.trim()));
      item.inputs[field.name] = field.items.map((choice, index) => {
        const id = fieldId(spec, field) + "-" + index;
        const row = element("div", {class: "choice"});
        const radio = element("input", {type: "radio", id: id, name: fieldId(spec, field), value: String(index)});
        radio.checked = index === field.initial;
        radio.addEventListener("change", () => {
          fieldsChanged(item);
          showSelection(item, field.name);
        });
        row.append(radio, element("label", {for: id}, choice.caption));
        fieldset.append(row);
        return radio;
      });
      panel.append(fieldset);
    } else if (field.kind === "flag") {
      if (flags === null) {
        flags = element("fieldset", {class: "flags"});
        flags.append(element("legend", {}, catalog.texts.options));
        panel.append(flags);
      }
      const id = fieldId(spec, field);
      const row = element("div", {class: "choice"});
      const box = element("input", {type: "checkbox", id: id});
      box.checked = field.initial;
      box.addEventListener("change", () => {
        fieldsChanged(item);
        showSelection(item, field.name);
      });
      row.append(box, element("label", {for: id}, field.caption));
      flags.append(row);
      item.inputs[field.name] = box;
    }
  }
  // Enter in any field prices the order at once.
  panel.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target instanceof HTMLInputElement) {
      event.preventDefault();
      calculate(item, withTable);
    }
  });

  const buttons = element("div", {class: "buttons"});
  const info = element("button", {type: "button"}, catalog.captions.info);
  info.addEventListener("click", () => showMemo(spec.info, "asked"));
  const run = element("button", {type: "button", class: "calculate"}, catalog.captions.calculate);
  run.addEventListener("click", () => {
    withTable = false;
    calculate(item);
  });
  buttons.append(info, run);
  if (catalog.breaks.products[spec.name]) {
    const breaks = element("button", {type: "button", class: "breaks", title: catalog.breaks.tooltip},
                           catalog.breaks.caption);
    breaks.addEventListener("click", () => {
      withTable = true;
      calculate(item, true);
    });
    buttons.append(breaks);
  }
  panel.append(buttons);
  item.panel = panel;
  return item;
}

function selectTab(index, focus) {
  products.forEach((item, i) => {
    const selected = i === index;
    item.tab.setAttribute("aria-selected", selected ? "true" : "false");
    item.tab.tabIndex = selected ? 0 : -1;
    item.panel.hidden = !selected;
  });
  if (focus) {
    products[index].tab.focus();
  }
  // Selecting a tab prices its order, as the window does.
  withTable = false;
  calculate(products[index]);
}

function buildResults() {
  document.getElementById("result-caption").textContent = catalog.captions.result.trim();
  document.getElementById("memo-caption").textContent = catalog.captions.description;
  const amounts = document.getElementById("amounts");
  for (const result of catalog.results) {
    const box = element("div", {class: "entry"});
    const id = "result-" + result.key;
    box.append(element("label", {for: id}, result.caption));
    const output = element("input", {id: id, type: "text", title: result.tooltip});
    output.readOnly = true;
    box.append(output);
    amounts.append(box);
  }
  if (typeof prices.vat_terms === "string" && prices.vat_terms !== "") {
    const terms = document.getElementById("vat-terms");
    terms.textContent = prices.vat_terms;
    terms.hidden = false;
  }
  orderLink.textContent = catalog.captions.order;
  if (catalog.captions.offer) {
    offerButton.textContent = catalog.captions.offer;
    offerButton.hidden = false;
    offerButton.addEventListener("click", downloadOffer);
    if (catalog.texts.customer) {
      buildCustomerForm();
    }
  }
  orderLink.addEventListener("click", (event) => {
    if (orderLink.getAttribute("aria-disabled") === "true") {
      event.preventDefault();  // nothing to order without figures on screen
    }
  });
}

async function start() {
  try {
    const answers = await Promise.all([requestJson("/api/v1/catalog"), requestJson("/api/v1/prices")]);
    catalog = answers[0].body;
    prices = answers[1].body;
  } catch (error) {
    // Without the catalogue the page has no text of the service's to say so.
    document.getElementById("unreachable").hidden = false;
    return;
  }
  document.title = catalog.window_caption;
  buildResults();
  const tabs = document.getElementById("tabs");
  const panels = document.getElementById("panels");
  catalog.products.forEach((spec, index) => {
    const item = buildPanel(spec);
    item.tab = element("button", {type: "button", role: "tab", id: "tab-" + spec.name,
                                  "aria-controls": "panel-" + spec.name}, spec.caption);
    item.tab.addEventListener("click", () => selectTab(index, false));
    item.tab.addEventListener("keydown", (event) => {
      const moves = {ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: products.length - 1};
      if (event.key in moves) {
        event.preventDefault();
        selectTab((moves[event.key] + products.length) % products.length, true);
      }
    });
    tabs.append(item.tab);
    panels.append(item.panel);
    products.push(item);
  });
  products.forEach((item, i) => {
    item.tab.setAttribute("aria-selected", i === 0 ? "true" : "false");
    item.tab.tabIndex = i === 0 ? 0 : -1;
    item.panel.hidden = i !== 0;
  });
  showMemo(catalog.welcome);
  resultBox.setAttribute("aria-busy", "false");
  document.getElementById("calculator").setAttribute("aria-busy", "false");
}

start();
