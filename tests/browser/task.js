"use strict";
// A task read off the exercise screen, solved as a pupil writes it: the two
// calculation lines of the rule of three, then the answer.

// The operands a / b * c of a task's two text lines; null for a text this
// solver does not know.
function operandsOf(line1, line2) {
  const n = "([0-9.]+)", u = " (?:DM|kg|cm|m²|km)";
  const both = (r1, r2) => {
    const m1 = new RegExp("^" + r1 + "$").exec(line1), m2 = new RegExp("^" + r2 + "$").exec(line2);
    return m1 && m2 ? [m1, m2] : null;
  };
  let m;
  if ((m = both(n + u + " sind 100 %", "Wieviel" + u + " sind " + n + " %")))
    return { a: +m[0][1], b: 100, c: +m[1][1], rate: false };
  if ((m = both(n + u + " sind " + n + " %", "Wieviel" + u + " sind 100 %")))
    return { a: +m[0][1], b: +m[0][2], c: 100, rate: false };
  if ((m = both("100 % sind " + n + u, "Wieviel % sind " + n + u)))
    return { a: 100, b: +m[0][1], c: +m[1][1], rate: true };
  if ((m = both(n + " % sind " + n + u, "Wieviel % sind " + n + u)))
    return { a: +m[0][1], b: +m[0][2], c: +m[1][1], rate: true };
  if ((m = both("", "Berechne " + n + " % von " + n + u)))
    return { a: +m[1][2], b: 100, c: +m[1][1], rate: false };
  if ((m = both("Das Kapital beträgt " + n + " DM", "Wieviel DM sind " + n + " % Zinsen")))
    return { a: +m[0][1], b: 100, c: +m[1][1], rate: false };
  if ((m = both(n + " % Zinsen sind " + n + " DM", "Wie hoch ist das Kapital")))
    return { a: +m[0][2], b: +m[0][1], c: 100, rate: false };
  return null;
}

function decimalText(value, decimals) {
  const scale = 10 ** decimals;
  let s = (Math.round(value * scale) / scale).toFixed(decimals);
  if (s.includes(".")) s = s.replace(/0+$/, "").replace(/\.$/, "");
  return s;
}

const numberText = (value) => decimalText(value, 4);
const round4 = (value) => Math.round(value * 10000) / 10000;

// The lines and the answer for the task whose text rows (40 columns: rows 9
// and 10, the text before the labels that start in column 31) are given.
function solve(row9, row10) {
  const line1 = row9.slice(0, 30).trim(), line2 = row10.slice(0, 30).trim();
  const o = operandsOf(line1, line2);
  if (!o) throw new Error(`unknown task: '${line1}' / '${line2}'`);
  const q = round4(o.a / o.b), product = round4(q * o.c);
  return {
    first: `${numberText(o.a)}/${numberText(o.b)}=${numberText(q)}`,
    second: `${numberText(q)}*${numberText(o.c)}=${numberText(product)}`,
    answer: decimalText(product, o.rate ? 1 : 2),
  };
}

module.exports = { operandsOf, decimalText, solve };
