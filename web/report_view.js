// The report as the command-line tool writes it, read back into rows for the table and charts.

const bands = [
    { label: "Probably null", low: 1.9, key: "probably-null" },
    { label: "Maybe null", low: 1.5, key: "maybe-null" },
    { label: "Questionable null", low: 1.3, key: "questionable-null" },
    { label: "Probably not null", low: 0.8, key: "probably-not-null" },
    { label: "definitely not null", low: 0, key: "definitely-not-null" },
];

// "    c   (0xhh)   d.dddddd   " comes before each row's label.
const row_label_offset = 28;

// The report's bytes as a string of the code points 0 to 255, one per byte.
function bytes_as_text(bytes) {
    let text = "";
    for (let start = 0; start < bytes.length; start += 8192) {
        text += String.fromCharCode(...bytes.subarray(start, start + 8192));
    }
    return text;
}

// The rows of a report: {symbol, hex, score, label}. A row's symbol byte may be a newline, so
// rows are read by their fixed layout, never split at line ends.
function report_rows(bytes) {
    const text = bytes_as_text(bytes);
    const rows = [];
    // The header line and the rule line hold no raw byte: the rows start after their line ends.
    for (let at = text.indexOf("\n", text.indexOf("\n") + 1) + 1; at < text.length;) {
        const end = text.indexOf("\n", at + row_label_offset);
        rows.push({
            symbol: text.charCodeAt(at + 4),
            hex: text.slice(at + 11, at + 13),
            score: text.slice(at + 17, at + 25),
            label: text.slice(at + row_label_offset, end),
        });
        at = end + 1;
    }
    return rows;
}

function band_of_label(label) {
    return bands.find((band) => band.label === label);
}

// A byte as something visible: separators as the Unicode control pictures, DEL as its picture,
// the C1 controls and the no-break space, which show nothing, as a dotted box.
function visible_byte(byte) {
    if (byte <= 0x20) {
        return String.fromCharCode(0x2400 + byte);
    }
    if (byte === 0x7f) {
        return "\u2421";
    }
    if (byte >= 0x80 && byte <= 0xa0) {
        return "\u2b1a";
    }
    return String.fromCharCode(byte);
}

// How a symbol is named on the page: its token in token mode, else its visible byte.
function symbol_name(byte, tokens) {
    if (tokens) {
        return tokens[byte - first_token_byte] ?? visible_byte(byte);
    }
    return visible_byte(byte);
}

function element(tag, properties = {}, children = []) {
    const made = document.createElement(tag);
    Object.assign(made, properties);
    for (const child of children) {
        made.append(child);
    }
    return made;
}

function fill_report_table(table, rows, tokens) {
    const titles = ["C", "Hex", "Score", "Assessment"];
    if (tokens) {
        titles.splice(1, 0, "Token");
    }
    const head = element("tr", {}, titles.map((title) => element("th", {
        scope: "col", textContent: title,
    })));
    table.tHead.replaceChildren(head);
    const body = table.tBodies[0];
    body.replaceChildren(...rows.map((row) => {
        const band = band_of_label(row.label);
        const cells = [
            element("td", { className: "symbol", textContent: visible_byte(row.symbol) }),
            element("td", { className: "hex", textContent: `0x${row.hex}` }),
            element("td", { className: "score", textContent: row.score }),
            element("td", {}, [element("span", {
                className: `verdict ${band.key}`, textContent: row.label,
            })]),
        ];
        if (tokens) {
            cells.splice(1, 0, element("td", {
                className: "token", textContent: symbol_name(row.symbol, tokens),
            }));
        }
        return element("tr", {}, cells);
    }));
}
