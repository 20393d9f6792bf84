#!/usr/bin/env python3
"""Prices random orders with an exact model of the calculators' arithmetic and
checks that markcalc-cli shows the same texts.

The model works on exact rationals and rounds explicitly after every
operation: working values to a 64-bit significand (x87 extended), kept values
to a 53-bit one (double), both to nearest with ties to even. It shares no code
with the program, so a fault in either shows up as a disagreement.

Usage: cli_arithmetic_model.py MARKCALC_CLI [COUNT_PER_PRODUCT]
"""

import json
import random
import subprocess
import sys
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

    def discount(self, quantity, unit, cap):
        percent = round_half_even(self.op(self.op(quantity * unit) / 5000))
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

LABEL_FILMS = [  # price per m², charge per label, weight per m², summary word
    (1000, 5, "0.25", "пленка, "),
    (1300, 10, "0.4", "СО-пленка, "),
    (4500, 5, "0.75", "ФЛ-пленка, "),
]


def price_label(m, o):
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
    rate, charge, weight_rate, word = LABEL_FILMS[o["material"]]
    laminate = o["laminate"]
    area = m.store(m.op(m.op(Fraction(w * h) / 1000000) * q))
    fee = m.store(layouts * 30)
    material = m.store(m.op(area * rate))
    if laminate:
        material = m.store(m.op(m.op(area * 500) + material))
    pieces = m.store(q * charge)
    if laminate:
        pieces = m.store(m.op(pieces + 2))
    unit = m.store(m.op(m.op(m.op(fee + material) + pieces) / q))
    discounted = m.discount(q, unit, 50)
    weight_per_square_metre = m.double(weight_rate)
    if laminate:
        weight_per_square_metre = m.store(m.op(m.constant("0.15") + weight_per_square_metre))
    summary = ("Заказная маркировка (" + word + ("ламинат, " if laminate else "") + o["width"] + "х" + o["height"]
               + "мм) - " + o["quantity"] + " шт. (" + o["layouts"] + " макет" + count_suffix(o["layouts"]) + ")")
    return quote(m, unit, discounted, m.op(q * discounted), m.op(weight_per_square_metre * area),
                 "ЗАКАЗ МАРКИРОВКИ", summary)


TAPE_FILMS = [  # price per m² plain and with image, weight per m², summary word
    (500, 1000, "0.25", "пленка, "),
    (800, 1300, "0.4", "СО-пленка, "),
    (4500, 5500, "0.75", "ФЛ-пленка, "),
]


def price_tape(m, o):
    w, length = int(o["width"]), int(o["length"])
    errors = []
    if w < 10:
        errors.append("Ширина ленты не должна быть менее 10мм")
    if length < 1:
        errors.append("Укажите длину ленты")
    if errors:
        return {"errors": errors}
    plain, image, weight_rate, word = TAPE_FILMS[o["material"]]
    price = image if o["background"] == 1 else plain
    image_charge = 50 if o["background"] == 1 else 0
    area = m.store(m.op(Fraction(w * length) / 1000))
    per_metre = m.op(m.op(w * price) / 1000)
    single = m.store(m.op(m.op(per_metre + image_charge) + 10))
    unit = m.store(m.op(m.op(m.op(m.op(per_metre * length) + image_charge) + m.op(length * 10)) / length))
    discounted = m.discount(length, unit, 40)
    summary = "Заказная маркировочная лента (" + word + o["width"] + "мм) - " + o["length"] + " метр" + count_suffix(
        o["length"])
    return quote(m, single, discounted, m.op(length * discounted), m.op(m.double(weight_rate) * area),
                 "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ", summary)


TAG_SHEETS = [  # price per m² without and with image, weight per m², summary word
    (700, 1200, "1.1", "ПЭТ 0.8мм, "),
    (700, 1200, "0.5", "пластик 0.3мм, "),
    (800, 1400, "0.7", "пластик 0.5мм, "),
    (900, 1600, "0.75", "пластик 1мм, "),
    (1200, 1800, "1.25", "пластик 2мм, "),
    (1800, 2400, "2.5", "пластик 4мм, "),
]


def price_tag(m, o):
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
    plain_price, image_price, weight_rate, word = TAG_SHEETS[k]
    area = m.store(m.op(Fraction(w * h) / 1000000))
    perimeter = m.store(2 * (w + h))
    fixed = m.store(100)
    material = m.store(m.op(area * (image_price if image else plain_price)))
    if grommet:
        material = m.store(m.op(material + 5))
    processing = m.store(m.op(m.op(perimeter / 50) + 4) if k == 5 else m.op(m.op(perimeter / 100) + 2))
    if image:
        processing = m.store(m.op(m.op(m.op(area * 300) + processing) + 2))
    single = m.store(m.op(m.op(fixed + material) + processing))
    unit = m.store(m.op(m.op(m.op(m.op(n * material) + fixed) + m.op(n * processing)) / n))
    discounted = m.discount(n, unit, 50)
    weight = m.store(m.op(m.op(m.double(weight_rate) * area) * n))
    if grommet:
        weight = m.store(m.op(m.op(n * m.constant("0.002")) + weight))
    summary = ("Бирка (" + word + o["width"] + "х" + o["height"] + "мм" + (", текст" if image else "")
               + (", люверс" if grommet else "") + ") - " + o["quantity"] + " шт.")
    return quote(m, single, discounted, m.op(n * discounted), weight, "ЗАКАЗ БИРОК", summary)


STENCIL_SHEETS = [  # per m² of stencil, per m² of picture, weight per m², summary word
    (300, 1000, "0.5", "пластик 0.5мм, "),
    (500, 1000, "0.8", "ПЭТ 0.8 мм, "),
    (1000, 1500, "1.0", "пластик 2мм, "),
]


def price_stencil(m, o):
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
    sheet_rate, picture_rate, weight_rate, word = STENCIL_SHEETS[o["material"]]
    picture_area = m.store(m.op(Fraction(picture_width * picture_height) / 1000000))
    stencil_area = m.store(m.op(Fraction(stencil_width * stencil_height) / 1000000))
    sheet = m.store(m.op(sheet_rate * stencil_area))
    picture = m.store(m.op(m.op(picture_rate * picture_area) + 50))
    price = m.store(m.op(m.op(100 + sheet) + picture))
    weight = m.store(m.op(m.double(weight_rate) * stencil_area))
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


def expected(model, order):
    return PRICERS[order["product"]](model, order)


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
    lines, orders = [], []
    for order, _ in KNOWN:
        lines.append({key: (int(value) if isinstance(value, str) else value) for key, value in order.items()
                      if key != "product"} | {"product": order["product"]})
        orders.append(order)
    for product in PRICERS:
        for _ in range(per_product):
            line, order = random_order(rng, product)
            lines.append(line)
            orders.append({"product": product} | order)

    batch = subprocess.run([cli, "batch", "--decimal-separator", SEPARATOR],
                           input="\n".join(json.dumps(line, ensure_ascii=False) for line in lines) + "\n",
                           capture_output=True, text=True, encoding="utf-8", check=False)
    if batch.returncode != 0:
        failures.append(f"batch exited with {batch.returncode}: {batch.stderr}")
    results = batch.stdout.splitlines()
    if len(results) != len(lines):
        failures.append(f"{len(lines)} orders gave {len(results)} result lines")

    compared = ("price1", "price2", "price3", "weight", "subject", "summary")
    double_differs = 0
    quoted = 0
    for line, order, result in zip(lines, orders, results):
        shown = json.loads(result)
        want = expected(extended, order)
        if "errors" in want:
            if shown != want:
                failures.append(f"{json.dumps(line, ensure_ascii=False)}: program {shown}, model {want}")
            continue
        quoted += 1
        got = {key: shown.get(key) for key in compared}
        if got != want:
            failures.append(f"{json.dumps(line, ensure_ascii=False)}:\n  program {got}\n  model   {want}")
        if expected(doubles, order) != want:
            double_differs += 1

    print(f"{len(lines)} orders, {quoted} quoted; plain doubles would show other texts for {double_differs}")
    if double_differs == 0:
        failures.append("no order tells extended from double arithmetic; the comparison would miss that fault")
    for failure in failures[:20]:
        print(failure)
    if failures:
        print(f"{len(failures)} disagreements")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
