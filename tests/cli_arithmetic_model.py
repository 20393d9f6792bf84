#!/usr/bin/env python3
"""Prices random orders with an exact model of the calculators' arithmetic and
checks that markcalc-cli shows the same texts.

The model works on exact rationals and rounds explicitly after every
operation: working values to a 64-bit significand (x87 extended), kept values
to a 53-bit one (double), both to nearest with ties to even. It shares no code
with the program, so a fault in either shows up as a disagreement.

The constants come from a price list written as the price file gives them
(decimal texts): first the built-in list, then price files that change one
constant of each kind, and one that changes them all, each passed to the
program with --prices. The list the program writes with `prices` must price
exactly as the file it was written from.

Usage: cli_arithmetic_model.py MARKCALC_CLI [COUNT_PER_PRODUCT]
"""

import json
import os
import random
import subprocess
import sys
import tempfile
from decimal import ROUND_HALF_EVEN, Decimal, localcontext
from fractions import Fraction

SEPARATOR = ","


def round_to_bits(value, bits):
    """The binary floating-point number with a `bits`-bit significand nearest
    to `value`, ties to the even significand (no exponent range limits)."""
    value = Fraction(value)
    if value == 0:
        return value
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length() - bits
    while magnitude / Fraction(2) ** exponent >= 2 ** bits:
        exponent += 1
    while magnitude / Fraction(2) ** exponent < 2 ** (bits - 1):
        exponent -= 1
    return sign * round_half_even(magnitude / Fraction(2) ** exponent) * Fraction(2) ** exponent


def round_half_even(value):
    value = Fraction(value)
    whole, rest = divmod(value.numerator, value.denominator)
    twice = 2 * rest
    if twice > value.denominator or (twice == value.denominator and whole % 2 == 1):
        whole += 1
    return whole


class Arithmetic:
    """One model of the arithmetic: `working_bits` is the significand of the
    values between operations (64 for the program, 53 for plain doubles)."""

    def __init__(self, working_bits=64):
        self.working_bits = working_bits
        self.cent = self.constant("0.01")

    def op(self, exact):
        """The result of one operation, as the working precision holds it."""
        return round_to_bits(exact, self.working_bits)

    def constant(self, decimal):
        """A decimal constant taken at working precision."""
        return self.op(Fraction(decimal))

    @staticmethod
    def store(value):
        return round_to_bits(value, 53)

    @staticmethod
    def double(decimal):
        return round_to_bits(Fraction(decimal), 53)

    def discount(self, quantity, unit, cap, step):
        percent = round_half_even(self.op(self.op(quantity * unit) / step))
        percent = min(percent, cap)
        return self.store(self.op(unit - self.op(self.op(percent * unit) / 100)))

    def amount(self, value):
        """What a result field shows: hundredths, ties to even, written by the
        general 15-significant-digit conversion."""
        hundredths = round_half_even(self.op(value * 100))
        shown = self.op(hundredths * self.cent)
        return general_format(shown)


def general_format(value):
    if value == 0:
        return "0"
    with localcontext() as context:
        context.prec = 400
        exact = Decimal(value.numerator) / Decimal(value.denominator)
        digits = exact.quantize(Decimal(1).scaleb(exact.adjusted() - 14), rounding=ROUND_HALF_EVEN)
    assert -4 <= digits.adjusted() < 15, f"amount {value} would be written with an exponent"
    text = format(digits, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text.replace(".", SEPARATOR)


def count_suffix(count):
    if len(count) == 2:
        return "ов"
    last = count[-1:]
    return {"1": "", "2": "а", "3": "а", "4": "а"}.get(last, "ов" if last in "056789" and last else "")


# ---- The four calculators ----------------------------------------------------

# ---- The price list ----------------------------------------------------------------

def film(price, fee, weight):
    return {"price_per_m2": price, "fee_per_piece": fee, "weight_per_m2": weight}


BUILT_IN = {
    "discount": {"roubles_per_percent": "5000"},
    "label": {"layout_fee": "30", "lamination_price_per_m2": "500", "lamination_fee": "2",
              "lamination_weight_per_m2": "0.15", "max_discount_percent": "50",
              "material": {"self-adhesive": film("1000", "5", "0.25"), "reflective": film("1300", "10", "0.4"),
                           "photoluminescent": film("4500", "5", "0.75")}},
    "tape": {"fee_per_metre": "10", "image_fee": "50", "max_discount_percent": "40",
             "material": {name: {"price_per_m2": plain, "price_per_m2_with_image": image, "weight_per_m2": weight}
                          for name, plain, image, weight in [("self-adhesive", "500", "1000", "0.25"),
                                                             ("reflective", "800", "1300", "0.4"),
                                                             ("photoluminescent", "4500", "5500", "0.75")]}},
    "tag": {"order_fee": "100", "grommet_price": "5", "grommet_weight": "0.002", "print_price_per_m2": "300",
            "print_fee": "2", "max_discount_percent": "50",
            "material": {name: {"price_per_m2": plain, "price_per_m2_with_image": image, "weight_per_m2": weight,
                                "cutting_mm_per_rouble": cut, "cutting_fee": fee}
                         for name, plain, image, weight, cut, fee in [
                             ("pet", "700", "1200", "1.1", "100", "2"), ("pvc-0.3", "700", "1200", "0.5", "100", "2"),
                             ("pvc-0.5", "800", "1400", "0.7", "100", "2"), ("pvc-1", "900", "1600", "0.75", "100", "2"),
                             ("pvc-2", "1200", "1800", "1.25", "100", "2"), ("pvc-4", "1800", "2400", "2.5", "50", "4")]}},
    "stencil": {"order_fee": "100", "picture_fee": "50",
                "material": {name: {"sheet_price_per_m2": sheet, "picture_price_per_m2": picture, "weight_per_m2": weight}
                             for name, sheet, picture, weight in [("pvc-0.5", "300", "1000", "0.5"),
                                                                  ("pet", "500", "1000", "0.8"),
                                                                  ("pvc-2", "1000", "1500", "1.0")]}},
}

# The kind the arithmetic gives each constant: an exact whole number, the
# double or the extended value nearest to the decimal, or a whole percentage.
# Every key not named here is a double.
WHOLE, DOUBLE, EXTENDED, PERCENT = "whole", "double", "extended", "percent"
KINDS = {
    ("discount", "roubles_per_percent"): WHOLE,
    ("label", "layout_fee"): WHOLE, ("label", "lamination_price_per_m2"): WHOLE, ("label", "lamination_fee"): WHOLE,
    ("label", "lamination_weight_per_m2"): EXTENDED, ("label", "max_discount_percent"): PERCENT,
    ("label.material", "price_per_m2"): WHOLE, ("label.material", "fee_per_piece"): WHOLE,
    ("tape", "max_discount_percent"): PERCENT,
    ("tag", "grommet_price"): WHOLE, ("tag", "grommet_weight"): EXTENDED, ("tag", "print_price_per_m2"): WHOLE,
    ("tag", "print_fee"): WHOLE, ("tag", "max_discount_percent"): PERCENT,
    ("tag.material", "cutting_mm_per_rouble"): WHOLE, ("tag.material", "cutting_fee"): WHOLE,
    ("stencil", "order_fee"): WHOLE, ("stencil", "picture_fee"): WHOLE,
}
DIVISORS = {("discount", "roubles_per_percent"), ("tag.material", "cutting_mm_per_rouble")}


def kind(section, key):
    return KINDS.get((section, key), DOUBLE)


class Prices:
    """A price list as the model's constants."""

    def __init__(self, model, texts):
        self.m, self.texts = model, texts

    def __call__(self, section, key, material=None):
        table = self.texts[section] if material is None else self.texts[section]["material"][material]
        text = table[key]
        constant_kind = kind(section if material is None else section + ".material", key)
        if constant_kind in (WHOLE, PERCENT):
            return int(text)
        if constant_kind == EXTENDED:
            return self.m.constant(text)
        return self.m.double(text)

    def discount(self, quantity, unit, product):
        return self.m.discount(quantity, unit, self(product, "max_discount_percent"),
                               self("discount", "roubles_per_percent"))


def constants(texts):
    """(section path, key, material or None) of every constant of a list."""
    for section, table in texts.items():
        for key in table:
            if key == "material":
                for material, values in table["material"].items():
                    for material_key in values:
                        yield section, material_key, material
            else:
                yield section, key, None


def with_constant(texts, section, key, material, text):
    changed = json.loads(json.dumps(texts))
    table = changed[section] if material is None else changed[section]["material"][material]
    table[key] = text
    return changed


def random_constant(rng, section, key, material):
    """A value of the constant's kind that a price file may hold."""
    constant_kind = kind(section if material is None else section + ".material", key)
    if constant_kind == PERCENT:
        return str(rng.randrange(0, 101))
    if constant_kind == WHOLE:
        low = 1 if (section if material is None else section + ".material", key) in DIVISORS else 0
        return str(rng.choice([rng.randrange(low, 20), rng.randrange(low, 6000)]))
    whole = rng.choice([0, rng.randrange(0, 10), rng.randrange(0, 5000)])
    return f"{whole}.{rng.randrange(0, 10 ** rng.randrange(1, 8))}"


def price_file(texts):
    lines = []
    for section, table in texts.items():
        lines.append(f"[{section}]")
        lines += [f"{key} = {value}" for key, value in table.items() if key != "material"]
        for material, values in table.get("material", {}).items():
            lines.append(f'[{section}.material."{material}"]')
            lines += [f"{key} = {value}" for key, value in values.items()]
    return "\n".join(lines) + "\n"


# ---- The four calculators ----------------------------------------------------

LABEL_FILMS = ["пленка, ", "СО-пленка, ", "ФЛ-пленка, "]


def price_label(m, p, o):
    w, h, q, layouts = (int(o[k]) for k in ("width", "height", "quantity", "layouts"))
    errors = []
    if w < 10:
        errors.append("Ширина маркировочного щитка не должна быть менее 10мм!")
    if h < 10:
        errors.append("Высота маркировочного щитка не должна быть менее 10мм!")
    if q == 0:
        errors.append("Укажите количество маркировки")
    if layouts == 0:
        errors.append("Укажите количество макетов")
    if layouts > q:
        errors.append("Количество макетов не должно быть меньше общего количества маркировки")
    if errors:
        return {"errors": errors}
    name = MATERIAL_NAMES["label"][o["material"]]
    word = LABEL_FILMS[o["material"]]
    laminate = o["laminate"]
    area = m.store(m.op(m.op(Fraction(w * h) / 1000000) * q))
    fee = m.store(layouts * p("label", "layout_fee"))
    material = m.store(m.op(area * p("label", "price_per_m2", name)))
    if laminate:
        material = m.store(m.op(m.op(area * p("label", "lamination_price_per_m2")) + material))
    pieces = m.store(q * p("label", "fee_per_piece", name))
    if laminate:
        pieces = m.store(m.op(pieces + p("label", "lamination_fee")))
    unit = m.store(m.op(m.op(m.op(fee + material) + pieces) / q))
    discounted = p.discount(q, unit, "label")
    weight_per_square_metre = p("label", "weight_per_m2", name)
    if laminate:
        weight_per_square_metre = m.store(m.op(p("label", "lamination_weight_per_m2") + weight_per_square_metre))
    summary = ("Заказная маркировка (" + word + ("ламинат, " if laminate else "") + o["width"] + "х" + o["height"]
               + "мм) - " + o["quantity"] + " шт. (" + o["layouts"] + " макет" + count_suffix(o["layouts"]) + ")")
    return quote(m, unit, discounted, m.op(q * discounted), m.op(weight_per_square_metre * area),
                 "ЗАКАЗ МАРКИРОВКИ", summary)


def price_tape(m, p, o):
    w, length = int(o["width"]), int(o["length"])
    errors = []
    if w < 10:
        errors.append("Ширина ленты не должна быть менее 10мм")
    if length < 1:
        errors.append("Укажите длину ленты")
    if errors:
        return {"errors": errors}
    name = MATERIAL_NAMES["tape"][o["material"]]
    word = LABEL_FILMS[o["material"]]
    price = p("tape", "price_per_m2_with_image" if o["background"] == 1 else "price_per_m2", name)
    image_charge = p("tape", "image_fee") if o["background"] == 1 else 0
    metre_fee = p("tape", "fee_per_metre")
    weight_rate = p("tape", "weight_per_m2", name)
    area = m.store(m.op(Fraction(w * length) / 1000))
    per_metre = m.op(m.op(w * price) / 1000)
    single = m.store(m.op(m.op(per_metre + image_charge) + metre_fee))
    unit = m.store(m.op(m.op(m.op(m.op(per_metre * length) + image_charge) + m.op(length * metre_fee)) / length))
    discounted = p.discount(length, unit, "tape")
    summary = "Заказная маркировочная лента (" + word + o["width"] + "мм) - " + o["length"] + " метр" + count_suffix(
        o["length"])
    return quote(m, single, discounted, m.op(length * discounted), m.op(weight_rate * area),
                 "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ", summary)


TAG_SHEETS = ["ПЭТ 0.8мм, ", "пластик 0.3мм, ", "пластик 0.5мм, ", "пластик 1мм, ", "пластик 2мм, ", "пластик 4мм, "]


def price_tag(m, p, o):
    w, h, n = int(o["width"]), int(o["height"]), int(o["quantity"])
    errors = []
    if w < 10:
        errors.append("Ширина бирки не должна быть менее 10мм")
    if h < 10:
        errors.append("Высота бирки не должна быть менее 10мм")
    if n == 0:
        errors.append("Укажите количество бирок")
    if errors:
        return {"errors": errors}
    k, image, grommet = o["material"], o["image"], o["grommet"]
    name = MATERIAL_NAMES["tag"][k]
    word = TAG_SHEETS[k]
    area = m.store(m.op(Fraction(w * h) / 1000000))
    perimeter = m.store(2 * (w + h))
    fixed = m.store(p("tag", "order_fee"))
    material = m.store(m.op(area * p("tag", "price_per_m2_with_image" if image else "price_per_m2", name)))
    if grommet:
        material = m.store(m.op(material + p("tag", "grommet_price")))
    processing = m.store(m.op(m.op(perimeter / p("tag", "cutting_mm_per_rouble", name)) + p("tag", "cutting_fee", name)))
    if image:
        processing = m.store(m.op(m.op(m.op(area * p("tag", "print_price_per_m2")) + processing) + p("tag", "print_fee")))
    single = m.store(m.op(m.op(fixed + material) + processing))
    unit = m.store(m.op(m.op(m.op(m.op(n * material) + fixed) + m.op(n * processing)) / n))
    discounted = p.discount(n, unit, "tag")
    weight = m.store(m.op(m.op(p("tag", "weight_per_m2", name) * area) * n))
    if grommet:
        weight = m.store(m.op(m.op(n * p("tag", "grommet_weight")) + weight))
    summary = ("Бирка (" + word + o["width"] + "х" + o["height"] + "мм" + (", текст" if image else "")
               + (", люверс" if grommet else "") + ") - " + o["quantity"] + " шт.")
    return quote(m, single, discounted, m.op(n * discounted), weight, "ЗАКАЗ БИРОК", summary)


STENCIL_SHEETS = ["пластик 0.5мм, ", "ПЭТ 0.8 мм, ", "пластик 2мм, "]


def price_stencil(m, p, o):
    picture_width, picture_height = int(o["picture_width"]), int(o["picture_height"])
    stencil_width = round_half_even(m.op(picture_width * Fraction(5, 4)))
    stencil_height = round_half_even(m.op(picture_height * Fraction(5, 4)))
    errors = []
    if stencil_width < 100 or stencil_height < 100:
        errors.append("сторона трафарета должна быть не менее 100мм")
    if stencil_width > 750 or stencil_height > 750 or (stencil_width > 500 and stencil_height > 500):
        errors.append("габариты трафарета должны быть не более 750 х 500 мм")
    if errors:
        return {"errors": errors}
    name = MATERIAL_NAMES["stencil"][o["material"]]
    word = STENCIL_SHEETS[o["material"]]
    picture_area = m.store(m.op(Fraction(picture_width * picture_height) / 1000000))
    stencil_area = m.store(m.op(Fraction(stencil_width * stencil_height) / 1000000))
    sheet = m.store(m.op(p("stencil", "sheet_price_per_m2", name) * stencil_area))
    picture = m.store(m.op(m.op(p("stencil", "picture_price_per_m2", name) * picture_area) + p("stencil", "picture_fee")))
    price = m.store(m.op(m.op(p("stencil", "order_fee") + sheet) + picture))
    weight = m.store(m.op(p("stencil", "weight_per_m2", name) * stencil_area))
    summary = ("Заказной трафарет (" + word + str(stencil_width) + "х" + str(stencil_height) + "мм, изображение = "
               + o["picture_width"] + "х" + o["picture_height"] + "мм)")
    return quote(m, price, price, price, weight, "ЗАКАЗ ТРАФАРЕТОВ", summary)


def quote(m, price1, price2, price3, weight, subject, summary):
    return {"price1": m.amount(price1), "price2": m.amount(price2), "price3": m.amount(price3),
            "weight": m.amount(weight), "subject": subject, "summary": summary}


PRICERS = {"label": price_label, "tape": price_tape, "tag": price_tag, "stencil": price_stencil}
MATERIAL_NAMES = {
    "label": ["self-adhesive", "reflective", "photoluminescent"],
    "tape": ["self-adhesive", "reflective", "photoluminescent"],
    "tag": ["pet", "pvc-0.3", "pvc-0.5", "pvc-1", "pvc-2", "pvc-4"],
    "stencil": ["pvc-0.5", "pet", "pvc-2"],
}

# ---- Random orders -------------------------------------------------------------


def number(rng, limit, typical):
    """A field value: mostly typical sizes, sometimes anything the field takes."""
    roll = rng.random()
    if roll < 0.1:
        return rng.randrange(0, 10 ** limit)
    if roll < 0.15:
        return rng.choice([0, 1, 9, 10, 10 ** limit - 1])
    low, high = typical
    return min(10 ** limit - 1, int(round(low * (high / low) ** rng.random())))


def random_order(rng, product):
    """The batch line (as a dict) and the order as the window holds it."""
    fields = {
        "label": {"width": (4, (10, 3000)), "height": (4, (10, 3000)), "quantity": (5, (1, 20000)),
                  "layouts": (5, (1, 30))},
        "tape": {"width": (4, (10, 1000)), "length": (6, (1, 5000))},
        "tag": {"width": (4, (10, 600)), "height": (4, (10, 600)), "quantity": (5, (1, 30000))},
        "stencil": {"picture_width": (4, (60, 700)), "picture_height": (4, (60, 700))},
    }[product]
    line, order = {"product": product}, {}
    for key, (limit, typical) in fields.items():
        value = number(rng, limit, typical)
        order[key] = str(value)
        # The same value as a JSON integer, as digits, or with the leading
        # zeros a window field drops.
        form = rng.random()
        if form < 0.5:
            line[key] = value
        else:
            line[key] = "0" * rng.choice([0, 0, 1, 3]) + str(value)
    names = MATERIAL_NAMES[product]
    order["material"] = rng.randrange(len(names))
    line["material"] = rng.choice([order["material"], names[order["material"]]])
    for flag in {"label": ["laminate"], "tag": ["image", "grommet"]}.get(product, []):
        order[flag] = rng.random() < 0.5
        line[flag] = order[flag]
    if product == "tape":
        order["background"] = rng.randrange(2)
        line["background"] = rng.choice([order["background"], ["plain", "image"][order["background"]]])
    return line, order


# Orders whose results the program is known to show; the first one's total
# differs in its last kopeck under plain double arithmetic.
KNOWN = [
    ({"product": "label", "width": "289", "height": "343", "quantity": "1534", "layouts": "17", "material": 2,
      "laminate": True}, {"price1": "500,97", "price2": "250,48", "price3": "384243,05", "weight": "136,85"}),
    ({"product": "label", "width": "300", "height": "200", "quantity": "500", "layouts": "3", "material": 1,
      "laminate": True}, {"price1": "118,18", "price2": "104", "price3": "52000,96", "weight": "16,5"}),
    ({"product": "tape", "width": "100", "length": "200", "material": 1, "background": 1},
     {"price1": "190", "price2": "131,84", "price3": "26367", "weight": "8"}),
    ({"product": "tag", "width": "300", "height": "200", "quantity": "50", "material": 5, "image": True,
      "grommet": True}, {"price1": "293", "price2": "191,1", "price3": "9555", "weight": "7,6"}),
    ({"product": "stencil", "picture_width": "300", "picture_height": "150", "material": 0},
     {"price1": "216,15", "price2": "216,15", "price3": "216,15", "weight": "0,04"}),
]


def expected(model, order, texts=None):
    return PRICERS[order["product"]](model, Prices(model, texts or BUILT_IN), order)


def run_batch(cli, lines, *arguments):
    batch = subprocess.run([cli, "batch", "--decimal-separator", SEPARATOR, *arguments],
                           input="\n".join(json.dumps(line, ensure_ascii=False) for line in lines) + "\n",
                           capture_output=True, text=True, encoding="utf-8", check=False)
    return batch.returncode, batch.stdout, batch.stderr


COMPARED = ("price1", "price2", "price3", "weight", "subject", "summary")


def compare(model, lines, orders, output, texts, failures, label):
    """The program's answers against the model's; gives the model's answers."""
    results = output.splitlines()
    if len(results) != len(lines):
        failures.append(f"{label}: {len(lines)} orders gave {len(results)} result lines")
    wanted = []
    for line, order, result in zip(lines, orders, results):
        shown = json.loads(result)
        want = expected(model, order, texts)
        wanted.append(want)
        got = shown if "errors" in want else {key: shown.get(key) for key in COMPARED}
        if got != want:
            failures.append(f"{label}: {json.dumps(line, ensure_ascii=False)}:\n  program {got}\n  model   {want}")
    return wanted


def random_orders(rng, per_product, known=()):
    lines, orders = [], []
    for order in known:
        lines.append({key: (int(value) if isinstance(value, str) else value) for key, value in order.items()
                      if key != "product"} | {"product": order["product"]})
        orders.append(order)
    for product in PRICERS:
        for _ in range(per_product):
            line, order = random_order(rng, product)
            lines.append(line)
            orders.append({"product": product} | order)
    return lines, orders


def check_price_files(cli, extended, rng, per_product, failures, folder):
    """Price files changing one constant of each kind, and one changing them
    all: the program prices by each as the model does, and the list it writes
    back prices the same."""
    lines, orders = random_orders(rng, per_product)
    built_in = [expected(extended, order) for order in orders]
    all_constants = list(constants(BUILT_IN))
    files = []
    for wanted_kind in (WHOLE, DOUBLE, EXTENDED, PERCENT):
        choices = [c for c in all_constants if kind(c[0] if c[2] is None else c[0] + ".material", c[1]) == wanted_kind]
        section, key, material = rng.choice(choices)
        files.append((f"{wanted_kind} {section}.{material or ''}.{key}",
                      with_constant(BUILT_IN, section, key, material, random_constant(rng, section, key, material))))
    everything = BUILT_IN
    for section, key, material in all_constants:
        everything = with_constant(everything, section, key, material, random_constant(rng, section, key, material))
    files.append(("every constant", everything))

    for number, (label, texts) in enumerate(files):
        path = os.path.join(folder, f"changed-{number}.toml")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write(price_file(texts))
        status, output, errors = run_batch(cli, lines, "--prices", path)
        if status != 0:
            failures.append(f"{label}: batch exited with {status}: {errors}")
            continue
        wanted = compare(extended, lines, orders, output, texts, failures, label)
        if wanted == built_in:
            failures.append(f"{label}: changes no figure of {len(lines)} orders; the check would miss a fault")

        written = subprocess.run([cli, "prices", "--prices", path], capture_output=True, check=False)
        rewritten = os.path.join(folder, f"written-{number}.toml")
        with open(rewritten, "wb") as stream:
            stream.write(written.stdout)
        again = run_batch(cli, lines, "--prices", rewritten)
        if written.returncode != 0 or again != (0, output, f"prices: {rewritten}\n"):
            failures.append(f"{label}: the list written by `prices` prices differently: {again[2]}")
    print(f"{len(files)} changed price lists, {len(lines)} orders each")


def main():
    cli = sys.argv[1]
    per_product = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    extended, doubles = Arithmetic(64), Arithmetic(53)
    failures = []

    # The model itself: it gives the known results, and it is fine enough to
    # tell the program's arithmetic from plain doubles.
    for order, shown in KNOWN:
        got = expected(extended, order)
        for key, text in shown.items():
            if got[key] != text:
                failures.append(f"model: {order} {key} is {got[key]}, known to be {text}")
    if expected(doubles, KNOWN[0][0])["price3"] != "384243,04":
        failures.append("model: plain doubles should give 384243,04 for the first known order")

    rng = random.Random(20261215)
    lines, orders = random_orders(rng, per_product, [order for order, _ in KNOWN])
    status, output, errors = run_batch(cli, lines)
    if status != 0:
        failures.append(f"batch exited with {status}: {errors}")
    wanted = compare(extended, lines, orders, output, None, failures, "built-in")
    quoted = sum(1 for want in wanted if "errors" not in want)
    double_differs = sum(1 for order, want in zip(orders, wanted) if "errors" not in want
                         and expected(doubles, order) != want)

    print(f"{len(lines)} orders, {quoted} quoted; plain doubles would show other texts for {double_differs}")
    if double_differs == 0:
        failures.append("no order tells extended from double arithmetic; the comparison would miss that fault")

    with tempfile.TemporaryDirectory() as folder:
        # The built-in list as `prices` writes it prices exactly as no file.
        written = subprocess.run([cli, "prices"], capture_output=True, check=False)
        path = os.path.join(folder, "built-in.toml")
        with open(path, "wb") as stream:
            stream.write(written.stdout)
        if run_batch(cli, lines, "--prices", path) != (0, output, f"prices: {path}\n"):
            failures.append("the built-in list written by `prices` prices differently")
        check_price_files(cli, extended, rng, max(per_product // 5, 20), failures, folder)

    for failure in failures[:20]:
        print(failure)
    if failures:
        print(f"{len(failures)} disagreements")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
