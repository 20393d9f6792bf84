// The calculator page: every text and figure comes from the service's API;
// the page only lays out the catalogue, keeps the entry fields digits-only and
// shows what the service answers.
"use strict";

const memo = document.getElementById("memo");
const orderLink = document.getElementById("order");
const offerButton = document.getElementById("offer");
let offerOrder = null;  // the order last priced, which "КП (PDF)" makes the offer of
const products = [];  // {spec, tab, panel, inputs}
let catalog = null;
let prices = null;  // the price list in force, for the discount caps
let calculation = 0;  // answers to older requests are dropped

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
function showMemo(text) {
  memo.textContent = text.replace(/\r\n/g, "\n");
}

async function requestJson(path, options = {}) {
  const response = await fetch(path, options);
  return {status: response.status, body: await response.json()};
}

function postJson(path, object) {
  return requestJson(path, {method: "POST", headers: {"Content-Type": "application/json"}, body: JSON.stringify(object)});
}

// Digits only, no leading zeros, never empty; the caret stays after what was
// typed or pasted. Counts UTF-16 units, as the window's fields do.
function filterEntry(input) {
  const text = input.value;
  const caret = input.selectionStart === null ? text.length : input.selectionStart;
  let digits = "";
  let removed = 0;
  for (let i = 0; i < text.length; ++i) {
    if (text[i] >= "0" && text[i] <= "9") {
      digits += text[i];
    } else {
      ++removed;
    }
  }
  while (digits.length > 1 && digits[0] === "0") {
    digits = digits.slice(1);
    ++removed;
  }
  if (digits === "") {
    digits = "0";
  }
  if (digits !== text) {
    input.value = digits;
  }
  const position = Math.max(0, caret - removed);
  if (document.activeElement === input) {
    input.setSelectionRange(position, position);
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
  input.addEventListener("click", () => showMemo(field.hint));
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
      showMemo(selection.texts[key]);
    }
  }
}

let stencilRequest = 0;
async function deriveStencilSize(item) {
  const request = ++stencilRequest;
  const query = new URLSearchParams({picture_width: item.inputs.picture_width.value,
                                     picture_height: item.inputs.picture_height.value});
  try {
    const answer = await requestJson("/api/v1/stencil-size?" + query.toString());
    if (request === stencilRequest && answer.status === 200) {
      item.inputs.stencil_width.value = answer.body.stencil_width;
      item.inputs.stencil_height.value = answer.body.stencil_height;
    }
  } catch (error) {
    showMemo("Нет связи с сервисом расчета: " + error.message);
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

// The table of price breaks as the window's "Тиражи" shows it: the quote's
// rows with the catalogue's columns, the entered quantity's row marked, and
// the max-discount line under it.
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
  const percent = prices && prices.max_discount_percent[item.spec.name];
  if (typeof quote.max_discount_from === "string" && percent !== undefined) {
    const line = spec.max_discount.replace("{percent}", String(percent)).replace("{from}", quote.max_discount_from);
    box.append(element("p", {id: "max-discount"}, line));
  }
  box.hidden = false;
}

// Prices the tab's order; with `withBreaks` also at the usual steps of a
// price list, shown as the table of price breaks.
async function calculate(item, withBreaks = false) {
  const request = ++calculation;
  if (item.spec.name === "stencil") {
    await deriveStencilSize(item);
  }
  let answer;
  const object = order(item);
  try {
    answer = await postJson("/api/v1/quote", withBreaks ? {...object, breaks: true} : object);
  } catch (error) {
    showMemo("Нет связи с сервисом расчета: " + error.message);
    return;
  }
  if (request !== calculation) {
    return;
  }
  if (answer.status === 200) {
    for (const result of catalog.results) {
      document.getElementById("result-" + result.key).value = answer.body[result.key];
    }
    showMemo(answer.body.memo);
    showBreaks(item, object, answer.body);
    offerOrder = object;
    offerButton.removeAttribute("aria-disabled");
    updateOrderLink(answer.body.subject, answer.body.summary);
  } else if (answer.status === 422) {
    // As the window: the report in the memo, everything else as it was.
    hideBreaks();
    showMemo(answer.body.errors.map((message) => message + "\r\n").join(""));
  } else {
    hideBreaks();
    showMemo(answer.body.error || "Ошибка " + answer.status);
  }
}

// The file name a Content-Disposition header gives (its UTF-8 form).
function dispositionName(header) {
  const found = /filename\*=UTF-8''([^;]+)/i.exec(header || "");
  return found ? decodeURIComponent(found[1]) : "offer.pdf";
}

// Asks the service for the offer of the order last priced and hands the PDF
// to the browser as a download.
async function downloadOffer() {
  if (offerOrder === null) {
    return;
  }
  let response;
  try {
    response = await fetch("/api/v1/offer", {method: "POST", headers: {"Content-Type": "application/json"},
                                             body: JSON.stringify({items: [offerOrder]})});
  } catch (error) {
    showMemo("Нет связи с сервисом расчета: " + error.message);
    return;
  }
  if (!response.ok) {
    const body = await response.json();
    const messages = Array.isArray(body.errors) ? body.errors.flatMap((item) => item.messages) : [body.error];
    showMemo(messages.map((message) => message + "\r\n").join(""));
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

async function updateOrderLink(subject, summary) {
  const answer = await postJson("/api/v1/order-mail", {subject, summary});
  if (answer.status === 200) {
    orderLink.href = answer.body.mailto;
    orderLink.removeAttribute("aria-disabled");
  }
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
        deriveStencilSize(item);
      }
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
        radio.addEventListener("change", () => showSelection(item, field.name));
        row.append(radio, element("label", {for: id}, choice.caption));
        fieldset.append(row);
        return radio;
      });
      panel.append(fieldset);
    } else if (field.kind === "flag") {
      if (flags === null) {
        flags = element("fieldset", {class: "flags"});
        flags.append(element("legend", {}, "Опции"));
        panel.append(flags);
      }
      const id = fieldId(spec, field);
      const row = element("div", {class: "choice"});
      const box = element("input", {type: "checkbox", id: id});
      box.checked = field.initial;
      box.addEventListener("change", () => showSelection(item, field.name));
      row.append(box, element("label", {for: id}, field.caption));
      flags.append(row);
      item.inputs[field.name] = box;
    }
  }

  const buttons = element("div", {class: "buttons"});
  const info = element("button", {type: "button"}, catalog.captions.info);
  info.addEventListener("click", () => showMemo(spec.info));
  const run = element("button", {type: "button", class: "calculate"}, catalog.captions.calculate);
  run.addEventListener("click", () => calculate(item));
  buttons.append(info, run);
  if (catalog.breaks.products[spec.name]) {
    const breaks = element("button", {type: "button", class: "breaks", title: catalog.breaks.tooltip},
                           catalog.breaks.caption);
    breaks.addEventListener("click", () => calculate(item, true));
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
  orderLink.textContent = catalog.captions.order;
  if (catalog.captions.offer) {
    offerButton.textContent = catalog.captions.offer;
    offerButton.hidden = false;
    offerButton.addEventListener("click", downloadOffer);
  }
  orderLink.addEventListener("click", (event) => {
    if (orderLink.getAttribute("aria-disabled") === "true") {
      event.preventDefault();  // nothing to order before a successful calculation
    }
  });
}

async function start() {
  try {
    const answers = await Promise.all([requestJson("/api/v1/catalog"), requestJson("/api/v1/prices")]);
    catalog = answers[0].body;
    prices = answers[1].body;
  } catch (error) {
    showMemo("Нет связи с сервисом расчета: " + error.message);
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
  document.getElementById("calculator").setAttribute("aria-busy", "false");
}

start();
