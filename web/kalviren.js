"use strict";
// The pupil's page: draws the program's text screen as a PC's VGA shows it
// (the window front end's font, palette, blink and cursor) from the records of
// docs/web-protocol.md, and sends keys and clicks back as the program's own codes.
(function () {
  // Unicode for every CP437 byte, as the program shows it in a terminal
  // (the glyphs of 01h-1Fh and 7Fh included; NUL is a blank).
  // cp437-table-begin
  const CP437 = [
  0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
  0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
  0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
  0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
  0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
  0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
  0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
  0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
  0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
  0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
  0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
  0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
  0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
  0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
  0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
  0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
  0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
  0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
  0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
  0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
  0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
  0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
  0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
  0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
  0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
  0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
  ];
  // cp437-table-end

  // Typed characters back to CP437: the first byte of the upper half wins, the
  // control glyphs map to their bytes, ASCII to itself.
  const FROM_UNICODE = new Map();
  for (let b = 255; b >= 0x80; --b) FROM_UNICODE.set(CP437[b], b);
  for (let b = 1; b < 0x20; ++b) FROM_UNICODE.set(CP437[b], b);
  FROM_UNICODE.set(0x2302, 0x7f);

  function unicodeToCp437(cp) {
    if (cp < 0x80) return cp;
    const b = FROM_UNICODE.get(cp);
    return b === undefined ? -1 : b;
  }

  const TAG = {
    mode: 0x01, screen: 0x02, cursor: 0x03, run: 0x04, beep: 0x05, printout: 0x06, pixels: 0x07,
    key: 0x10, extendedKey: 0x11, mouse: 0x12, wholeScreen: 0x13, notice: 0xf0,
  };

  // Scan codes of the keys whose DOS key string is NUL + scan code.
  const SCAN = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
    ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
  };
  const ALT_SCAN = {
    q: 16, w: 17, e: 18, r: 19, t: 20, y: 21, u: 22, i: 23, o: 24, p: 25,
    a: 30, s: 31, d: 32, f: 33, g: 34, h: 35, j: 36, k: 37, l: 38,
    z: 44, x: 45, c: 46, v: 47, b: 48, n: 49, m: 50,
  };
  const CHAR_KEYS = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  // The key bar's names for the keyboard's.
  const BAR_KEYS = {
    Esc: "Escape", Tab: "Tab", Enter: "Enter", PgUp: "PageUp", PgDn: "PageDown",
    Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight",
  };

  // The record a key sends, from the key's name (KeyboardEvent.key) and
  // whether Alt is held: [tag, code], or null for a key the program lacks.
  function keyRecord(key, alt, code) {
    if (alt) {
      let letter = /^[a-zA-Z]$/.test(key) ? key.toLowerCase() : "";
      if (!letter && code && /^Key[A-Z]$/.test(code)) letter = code.slice(3).toLowerCase();
      if (letter) return [TAG.extendedKey, ALT_SCAN[letter]];
    }
    if (key in CHAR_KEYS) return [TAG.key, CHAR_KEYS[key]];
    if (key in SCAN) return [TAG.extendedKey, SCAN[key]];
    const cp = key.codePointAt(0);
    if (cp === undefined || key.length !== String.fromCodePoint(cp).length) return null;
    const b = unicodeToCp437(cp);
    return b >= 0x20 ? [TAG.key, b] : null;
  }

  // The window's text page and its blink: 8 x 16 cells, 80 of them to a row or
  // 40 drawn twice as wide; blink and cursor change phase every 0.27 s.
  const PAGE_WIDTH = 640, PAGE_HEIGHT = 400, ROWS = 25, GLYPH_HEIGHT = 16;
  const BLINK_HALF_PERIOD = 0.27;
  const CURSOR_FIRST_LINE = GLYPH_HEIGHT - 2;
  // The screen saver's modes: size, how many page pixels a mode pixel takes,
  // and how its colour numbers show.
  const GRAPHICS = {
    1: { width: 320, height: 200, scale: 2, colour: (v) => [0, 11, 13, 15][v & 3] },
    3: { width: 720, height: 348, scale: 1, colour: (v) => (v ? 7 : 0) },
    10: { width: 640, height: 350, scale: 1, colour: (v) => (v ? 7 : 0) },
  };

  const api = { CP437, unicodeToCp437, keyRecord, TAG, SCAN, ALT_SCAN, BLINK_HALF_PERIOD };
  if (typeof module === "object" && module.exports) module.exports = api;
  if (typeof document === "undefined") return;

  const root = document.getElementById("kalviren");
  const screenBox = document.getElementById("kalviren-screen");
  const canvas = document.getElementById("kalviren-canvas");
  const noticeBox = document.getElementById("kalviren-notice");
  const noticeText = document.getElementById("kalviren-notice-text");
  const reloadButton = document.getElementById("kalviren-reload");
  const input = document.getElementById("kalviren-input");
  const textBox = document.getElementById("kalviren-text");
  const downloadBox = document.getElementById("kalviren-download");
  const downloadLink = document.getElementById("kalviren-download-link");
  const altButton = document.querySelector('#kalviren-keys button[data-key="Alt"]');

  const textRows = [];
  for (let r = 0; r < ROWS; ++r) {
    const row = document.createElement("div");
    row.textContent = "";
    textBox.appendChild(row);
    textRows.push(row);
  }

  // --- What the program shows --------------------------------------------------

  const font = new Uint8Array(256 * GLYPH_HEIGHT);
  const palette = new Uint32Array(16);  // as ImageData's bytes R, G, B, A in memory
  const screen = {
    columns: 80,
    graphics: 0,
    cells: new Uint8Array(80 * ROWS * 2),
    cursor: 0,
    cursorVisible: false,
    pixels: null,
  };
  let pageWidth = PAGE_WIDTH, pageHeight = PAGE_HEIGHT;
  const page = document.createElement("canvas");
  let pageContext = null, image = null, image32 = null;
  let blinkOn = true, blinkTimer = 0;
  let dirty = null;  // page rectangle to copy to the canvas
  const dirtyRows = new Set();

  function now() {
    return performance.now() / 1000;
  }

  function blinkPhaseAt(t) {
    return t % (2 * BLINK_HALF_PERIOD) < BLINK_HALF_PERIOD;
  }

  function markDirty(x, y, w, h) {
    if (!dirty) {
      dirty = { x0: x, y0: y, x1: x + w, y1: y + h };
      return;
    }
    dirty.x0 = Math.min(dirty.x0, x);
    dirty.y0 = Math.min(dirty.y0, y);
    dirty.x1 = Math.max(dirty.x1, x + w);
    dirty.y1 = Math.max(dirty.y1, y + h);
  }

  function newPage(width, height) {
    pageWidth = width;
    pageHeight = height;
    page.width = width;
    page.height = height;
    pageContext = page.getContext("2d");
    image = pageContext.createImageData(width, height);
    image32 = new Uint32Array(image.data.buffer);
    image32.fill(palette[0]);
    markDirty(0, 0, width, height);
    layout();
  }

  function cellCount() {
    return screen.columns * ROWS;
  }

  function drawCell(index) {
    if (screen.graphics || index < 0 || index >= cellCount()) return;
    const character = screen.cells[index * 2], attribute = screen.cells[index * 2 + 1];
    const fg = palette[attribute & 0x0f], bg = palette[(attribute >> 4) & 0x07];
    const showForeground = blinkOn || !(attribute & 0x80);
    const cursor = blinkOn && screen.cursorVisible && screen.cursor === index;
    const scale = PAGE_WIDTH / (screen.columns * 8);
    const x0 = (index % screen.columns) * 8 * scale, y0 = Math.floor(index / screen.columns) * GLYPH_HEIGHT;
    for (let r = 0; r < GLYPH_HEIGHT; ++r) {
      let bits = showForeground ? font[character * GLYPH_HEIGHT + r] : 0;
      if (cursor && r >= CURSOR_FIRST_LINE) bits = 0xff;
      let at = (y0 + r) * PAGE_WIDTH + x0;
      for (let px = 0; px < 8; ++px) {
        const colour = bits & (0x80 >> px) ? fg : bg;
        for (let s = 0; s < scale; ++s) image32[at++] = colour;
      }
    }
    markDirty(x0, y0, 8 * scale, GLYPH_HEIGHT);
  }

  function drawAllCells() {
    for (let i = 0; i < cellCount(); ++i) drawCell(i);
  }

  function drawPixels(first, count) {
    const mode = GRAPHICS[screen.graphics];
    const s = mode.scale;
    for (let i = first; i < first + count; ++i) {
      const colour = palette[mode.colour(screen.pixels[i])];
      const x = (i % mode.width) * s, y = Math.floor(i / mode.width) * s;
      for (let dy = 0; dy < s; ++dy) image32.fill(colour, (y + dy) * pageWidth + x, (y + dy) * pageWidth + x + s);
    }
    const y0 = Math.floor(first / mode.width) * s;
    const y1 = (Math.floor((first + count - 1) / mode.width) + 1) * s;
    markDirty(0, y0, pageWidth, y1 - y0);
  }

  function textRow(row) {
    let text = "";
    for (let c = 0; c < screen.columns; ++c)
      text += String.fromCodePoint(CP437[screen.cells[(row * screen.columns + c) * 2]]);
    return text;
  }

  function markRows(first, count) {
    const columns = screen.columns;
    for (let i = first; i < first + count && i < cellCount(); i += columns - (i % columns))
      dirtyRows.add(Math.floor(i / columns));
  }

  // Copies what changed to the canvas and the text rows.
  function flush() {
    if (dirty && image) {
      const x = Math.max(0, dirty.x0), y = Math.max(0, dirty.y0);
      const w = Math.min(pageWidth, dirty.x1) - x, h = Math.min(pageHeight, dirty.y1) - y;
      if (w > 0 && h > 0) {
        pageContext.putImageData(image, 0, 0, x, y, w, h);
        const s = canvas.width / pageWidth;
        context.drawImage(page, x, y, w, h, x * s, y * s, w * s, h * s);
      }
      dirty = null;
    }
    for (const row of dirtyRows) {
      const text = screen.graphics ? "" : textRow(row);
      if (textRows[row].textContent !== text) textRows[row].textContent = text;
    }
    dirtyRows.clear();
    scheduleBlink();
  }

  function frameBlinks() {
    if (screen.graphics) return false;
    if (screen.cursorVisible && screen.cursor < cellCount()) return true;
    for (let i = 0; i < cellCount(); ++i) if (screen.cells[i * 2 + 1] & 0x80) return true;
    return false;
  }

  function scheduleBlink() {
    if (blinkTimer || !frameBlinks()) return;
    const t = now();
    const next = (Math.floor(t / BLINK_HALF_PERIOD) + 1) * BLINK_HALF_PERIOD;
    blinkTimer = setTimeout(() => {
      blinkTimer = 0;
      const phase = blinkPhaseAt(now());
      if (phase !== blinkOn) {
        blinkOn = phase;
        for (let i = 0; i < cellCount(); ++i)
          if (screen.cells[i * 2 + 1] & 0x80 || (i === screen.cursor && screen.cursorVisible)) drawCell(i);
      }
      flush();
    }, Math.max(1, (next - t) * 1000 + 1));
  }

  function setCursor(index, visible) {
    const before = screen.cursor, wasVisible = screen.cursorVisible;
    screen.cursor = index;
    screen.cursorVisible = visible;
    if (before !== index || wasVisible !== visible) {
      drawCell(before);
      drawCell(index);
    }
  }

  function setMode(version, columns, graphics) {
    screen.columns = columns === 40 ? 40 : 80;
    screen.cells = new Uint8Array(screen.columns * ROWS * 2);
    screen.cursor = 0;
    screen.cursorVisible = false;
    screen.graphics = GRAPHICS[graphics] ? graphics : 0;
    const mode = GRAPHICS[screen.graphics];
    screen.pixels = mode ? new Uint8Array(mode.width * mode.height) : null;
    newPage(mode ? mode.width * mode.scale : PAGE_WIDTH, mode ? mode.height * mode.scale : PAGE_HEIGHT);
    markRows(0, ROWS * screen.columns);
  }

  function putCells(first, bytes, from, count) {
    const total = cellCount();
    for (let i = 0; i < count && first + i < total; ++i) {
      const at = (first + i) * 2;
      screen.cells[at] = bytes[from + i * 2];
      screen.cells[at + 1] = bytes[from + i * 2 + 1];
      drawCell(first + i);
    }
    markRows(first, count);
  }

  const utf8 = new TextDecoder("utf-8");

  // One message: records until the first this page does not know.
  function receive(bytes) {
    const u16 = (at) => bytes[at] | (bytes[at + 1] << 8);
    let at = 0;
    while (at < bytes.length) {
      const tag = bytes[at];
      const left = bytes.length - at;
      if (tag === TAG.mode && left >= 4) {
        setMode(bytes[at + 1], bytes[at + 2], bytes[at + 3]);
        at += 4;
      } else if (tag === TAG.screen && left >= 1 + cellCount() * 2) {
        putCells(0, bytes, at + 1, cellCount());
        at += 1 + cellCount() * 2;
      } else if (tag === TAG.cursor && left >= 3) {
        const value = u16(at + 1);
        setCursor(value & 0x7fff, (value & 0x8000) !== 0);
        at += 3;
      } else if (tag >= 0x40 && tag <= 0x7f && left >= 3 + ((tag & 0x1f) + 1) * 2) {
        const count = (tag & 0x1f) + 1, first = u16(at + 1);
        putCells(first, bytes, at + 3, count);
        if (tag & 0x20) setCursor(first + count, screen.cursorVisible);
        at += 3 + count * 2;
      } else if (tag === TAG.run && left >= 5 && left >= 5 + u16(at + 3) * 2) {
        const first = u16(at + 1), count = u16(at + 3);
        putCells(first, bytes, at + 5, count);
        at += 5 + count * 2;
      } else if (tag === TAG.beep && left >= 5) {
        beep(u16(at + 1), u16(at + 3));
        at += 5;
      } else if (tag === TAG.printout && left >= 2 && left >= 2 + bytes[at + 1]) {
        offerPrintout(utf8.decode(bytes.subarray(at + 2, at + 2 + bytes[at + 1])));
        at += 2 + bytes[at + 1];
      } else if (tag === TAG.pixels && left >= 7 && screen.pixels) {
        const first = (u16(at + 1) | (u16(at + 3) << 16)) >>> 0, count = u16(at + 5);
        if (left < 7 + count) break;
        const n = Math.max(0, Math.min(count, screen.pixels.length - first));
        screen.pixels.set(bytes.subarray(at + 7, at + 7 + n), first);
        if (n > 0) drawPixels(first, n);
        at += 7 + count;
      } else if (tag === TAG.notice && left >= 2) {
        showNotice(utf8.decode(bytes.subarray(at + 2)), bytes[at + 1]);
        at = bytes.length;
      } else {
        break;
      }
    }
    flush();
  }

  // --- The canvas at a whole factor --------------------------------------------

  const context = canvas.getContext("2d", { alpha: false });

  // The page at the largest whole factor of device pixels that fits the
  // visual viewport (less the key bar), so that every page pixel is the same
  // square; black margins around it.
  function layout() {
    const viewport = window.visualViewport;
    const width = viewport ? viewport.width : window.innerWidth;
    const height = viewport ? viewport.height : window.innerHeight;
    root.style.width = width + "px";
    root.style.height = height + "px";
    root.style.left = (viewport ? viewport.offsetLeft : 0) + "px";
    root.style.top = (viewport ? viewport.offsetTop : 0) + "px";
    const ratio = window.devicePixelRatio || 1;
    const deviceWidth = Math.floor(screenBox.clientWidth * ratio);
    const deviceHeight = Math.floor(screenBox.clientHeight * ratio);
    const scale = Math.floor(Math.min(deviceWidth / pageWidth, deviceHeight / pageHeight));
    let backingWidth = pageWidth, backingHeight = pageHeight;
    let cssWidth, cssHeight;
    if (scale >= 1) {
      backingWidth = pageWidth * scale;
      backingHeight = pageHeight * scale;
      cssWidth = backingWidth / ratio;
      cssHeight = backingHeight / ratio;
    } else {
      // Smaller than the page: shrunk to fit, keeping its shape.
      const fit = Math.min(screenBox.clientWidth / pageWidth, screenBox.clientHeight / pageHeight);
      cssWidth = Math.max(1, pageWidth * fit);
      cssHeight = Math.max(1, pageHeight * fit);
    }
    if (canvas.width !== backingWidth || canvas.height !== backingHeight) {
      canvas.width = backingWidth;
      canvas.height = backingHeight;
    }
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
    context.imageSmoothingEnabled = false;
    markDirty(0, 0, pageWidth, pageHeight);
    if (image) flush();
  }

  // --- Sending -------------------------------------------------------------------

  let socket = null;

  function send(...bytes) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(Uint8Array.from(bytes));
  }

  let altArmed = false;

  function setAlt(armed) {
    altArmed = armed;
    altButton.setAttribute("aria-pressed", armed ? "true" : "false");
  }

  // Sends the key; true when the program has such a key.
  function sendKey(key, alt, code) {
    const armed = altArmed;
    if (armed) setAlt(false);
    const record = keyRecord(key, alt || armed, code);
    if (!record) return false;
    unlockAudio();
    send(record[0], record[1]);
    return true;
  }

  function sendText(text) {
    for (const ch of text) {
      if (ch === "\n" || ch === "\r") sendKey("Enter", false);
      else sendKey(ch, false);
    }
  }

  function noticeShown() {
    return !noticeBox.hidden;
  }

  document.addEventListener("keydown", (e) => {
    if (e.isComposing || e.keyCode === 229 || e.key === "Unidentified" || e.key === "Process" || e.key === "Dead") return;
    if (noticeShown() && e.target instanceof HTMLButtonElement) return;
    const altGraph = e.getModifierState && e.getModifierState("AltGraph");
    const alt = e.altKey && !e.ctrlKey && !altGraph;
    // Ctrl and Meta combinations stay the browser's (copy, new tab, ...).
    if ((e.ctrlKey && !altGraph && !e.altKey) || e.metaKey) return;
    if (e.key === "Alt" || e.key === "AltGraph" || e.key === "Shift" || e.key === "Control") {
      if (e.key === "Alt") e.preventDefault();
      return;
    }
    if (sendKey(e.key, alt, e.code)) {
      e.preventDefault();
    } else if (alt || /^F\d+$/.test(e.key) && Number(e.key.slice(1)) <= 10) {
      e.preventDefault();
    }
  });
  // F1 opens a browser's help in some browsers without a keydown to prevent.
  window.addEventListener("help", (e) => e.preventDefault());

  // An on-screen keyboard types into the hidden input, often as a composition
  // that it changes word by word: what it shows is sent as it changes, a
  // shortening as Backspaces, and the field is emptied when nothing composes.
  let composing = false;
  let sentText = "";

  function syncInput() {
    const value = input.value;
    let common = 0;
    while (common < sentText.length && common < value.length && sentText[common] === value[common]) ++common;
    for (let i = [...sentText.slice(common)].length; i > 0; --i) sendKey("Backspace", false);
    sendText(value.slice(common));
    sentText = value;
    if (!composing) {
      input.value = "";
      sentText = "";
    }
  }

  input.addEventListener("compositionstart", () => {
    composing = true;
  });
  input.addEventListener("compositionend", () => {
    composing = false;
    syncInput();
  });
  input.addEventListener("beforeinput", (e) => {
    // Nothing left in the field to delete: the key still means Backspace.
    if (e.inputType === "deleteContentBackward" && input.value === "") {
      e.preventDefault();
      sendKey("Backspace", false);
    } else if (e.inputType === "insertLineBreak") {
      e.preventDefault();
      sendKey("Enter", false);
    }
  });
  input.addEventListener("input", () => {
    syncInput();
  });

  function focusInput() {
    if (document.activeElement !== input) input.focus({ preventScroll: true });
  }

  // --- The key bar ----------------------------------------------------------------

  for (const button of document.querySelectorAll("#kalviren-keys button[data-key]")) {
    // Keeps the focus (and a tablet's keyboard) on the input.
    button.addEventListener("pointerdown", (e) => e.preventDefault());
    button.addEventListener("mousedown", (e) => e.preventDefault());
    button.addEventListener("click", () => {
      const name = button.dataset.key;
      if (name === "Alt") {
        setAlt(!altArmed);
        return;
      }
      sendKey(BAR_KEYS[name] || name, false);
    });
  }

  // --- The mouse --------------------------------------------------------------------

  let mouseButtons = 0, mouseColumn = -1, mouseRow = -1;

  // The mouse cell under a point: 80 mouse columns and 25 rows over the page,
  // whatever its text mode.
  function mouseCell(e) {
    const box = canvas.getBoundingClientRect();
    const column = Math.floor(((e.clientX - box.left) / box.width) * 80);
    const row = Math.floor(((e.clientY - box.top) / box.height) * 25);
    return [Math.min(79, Math.max(0, column)), Math.min(24, Math.max(0, row))];
  }

  function sendMouse(e, buttons) {
    [mouseColumn, mouseRow] = mouseCell(e);
    mouseButtons = buttons;
    send(TAG.mouse, buttons, mouseColumn, mouseRow);
  }

  canvas.addEventListener("pointerdown", (e) => {
    if (e.pointerType !== "mouse") e.preventDefault();
    focusInput();
    unlockAudio();
    if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
    sendMouse(e, e.pointerType === "mouse" ? e.buttons & 7 : 1);
  });
  canvas.addEventListener("pointermove", (e) => {
    if (!mouseButtons) return;
    const [column, row] = mouseCell(e);
    if (column !== mouseColumn || row !== mouseRow) sendMouse(e, mouseButtons);
  });
  const release = (e) => {
    if (!mouseButtons) return;
    sendMouse(e, e.pointerType === "mouse" ? e.buttons & 7 : 0);
  };
  canvas.addEventListener("pointerup", release);
  canvas.addEventListener("pointercancel", (e) => {
    if (mouseButtons) sendMouse(e, 0);
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  screenBox.addEventListener("pointerdown", (e) => {
    if (e.target === screenBox) focusInput();
  });

  // --- Sound and printouts ---------------------------------------------------------

  let audio = null;

  // Browsers start sound only after the user has done something on the page.
  function unlockAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (!audio) audio = new Context();
    if (audio.state === "suspended") audio.resume();
  }

  function beep(frequency, milliseconds) {
    if (!audio || frequency <= 0 || milliseconds <= 0) return;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = frequency;
    gain.gain.value = 0.1;
    oscillator.connect(gain).connect(audio.destination);
    const start = audio.currentTime;
    oscillator.start(start);
    oscillator.stop(start + milliseconds / 1000);
  }

  function offerPrintout(name) {
    const url = new URL("ausdruck/" + encodeURIComponent(name), location.href).href;
    downloadLink.href = url;
    downloadLink.download = name;
    downloadBox.hidden = false;
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // --- The connection -----------------------------------------------------------------

  const NOTICE_TAKEN_OVER = 1;
  let ended = false;  // a notice said the session is over here: no new attempts
  let attempts = 0;
  let reconnectTimer = 0;

  function showNotice(text, reason) {
    noticeText.textContent = text;
    noticeBox.hidden = false;
    reloadButton.hidden = reason === NOTICE_TAKEN_OVER || reason === 0;
    if (reason) ended = true;
  }

  function hideNotice() {
    noticeBox.hidden = true;
  }

  reloadButton.addEventListener("click", () => location.reload());

  function scheduleReconnect() {
    if (ended || reconnectTimer) return;
    const delay = Math.min(10000, 500 * 2 ** attempts);
    ++attempts;
    showNotice("Die Verbindung ist unterbrochen. Sie wird wieder aufgebaut \u2026", 0);
    reconnectTimer = setTimeout(() => {
      reconnectTimer = 0;
      connect();
    }, delay);
  }

  // A socket that never opened: the server may be full, which its room check says in German.
  function checkRoom() {
    fetch("platz", { cache: "no-store" })
      .then((response) => {
        if (response.status !== 503) return scheduleReconnect();
        return response.text().then((text) => {
          showNotice(text.trim(), 5);
        });
      })
      .catch(() => scheduleReconnect());
  }

  function connect() {
    const url = new URL("ws", location.href);
    url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
    let opened = false;
    socket = new WebSocket(url.href);
    socket.binaryType = "arraybuffer";
    socket.addEventListener("open", () => {
      opened = true;
      attempts = 0;
      if (!ended) hideNotice();
      send(TAG.wholeScreen);
    });
    socket.addEventListener("message", (e) => {
      if (e.data instanceof ArrayBuffer) receive(new Uint8Array(e.data));
    });
    socket.addEventListener("close", () => {
      socket = null;
      if (ended) return;
      if (opened) scheduleReconnect();
      else checkRoom();
    });
  }

  function loadBytes(name, size) {
    return fetch(name, { cache: "no-store" })
      .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(name))))
      .then((buffer) => {
        if (buffer.byteLength < size) throw new Error(name);
        return new Uint8Array(buffer);
      });
  }

  function start() {
    if (window.visualViewport) window.visualViewport.addEventListener("resize", layout);
    window.addEventListener("resize", layout);
    newPage(PAGE_WIDTH, PAGE_HEIGHT);
    focusInput();
    Promise.all([loadBytes("schrift.bin", 4096), loadBytes("palette.bin", 48)])
      .then(([glyphs, colours]) => {
        font.set(glyphs.subarray(0, 4096));
        const bytes = new Uint8Array(palette.buffer);
        for (let i = 0; i < 16; ++i) bytes.set([colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2], 255], i * 4);
        image32.fill(palette[0]);
        markDirty(0, 0, pageWidth, pageHeight);
        flush();
        connect();
      })
      .catch(() => {
        showNotice("Die Schrift oder die Farben des Bildschirms konnten nicht geladen werden. Bitte neu laden.", 2);
      });
  }

  start();
})();
