// The engine: the analysis library compiled to WebAssembly, loaded from the page itself.

async function load_engine() {
    const { instance } = await WebAssembly.instantiate(decode_base64(engine_base64), {});
    instance.exports._initialize();
    return instance.exports;
}

// One stream's count in the engine: its session, the session's input block and its capacity.
function open_count(engine) {
    const session = engine.nullscore_open_session();
    if (session === 0) {
        throw new Error("The engine ran out of memory.");
    }
    return {
        engine,
        session,
        block: engine.nullscore_block(session),
        capacity: engine.nullscore_block_capacity(),
    };
}

// Counts `bytes` as the stream's next bytes, a block at a time.
function count_bytes(count, bytes) {
    const { engine, session, block, capacity } = count;
    for (let start = 0; start < bytes.length; start += capacity) {
        const piece = bytes.subarray(start, Math.min(start + capacity, bytes.length));
        // A view made now: growing the memory detaches the views made before.
        new Uint8Array(engine.memory.buffer, block, piece.length).set(piece);
        engine.nullscore_count_block(session, piece.length);
    }
}

function copy_counts(engine, address, length) {
    const counts = new BigUint64Array(engine.memory.buffer, address, length);
    // Every count a browser can reach is far below 2^53, so each converts exactly.
    return Float64Array.from(counts, Number);
}

// Ends the stream and returns its report's exact bytes with the tables and scores behind it; the
// session is closed.
function finish_count(count) {
    const { engine, session } = count;
    try {
        const size = engine.nullscore_finish(session);
        const memory = engine.memory.buffer;
        return {
            report: new Uint8Array(memory, engine.nullscore_report(session), size).slice(),
            symbol_counts: copy_counts(engine, engine.nullscore_symbol_counts(session), 256),
            pair_counts: copy_counts(engine, engine.nullscore_pair_counts(session), 256 * 256),
            total_count: Number(engine.nullscore_total_count(session)),
            scores: new Float64Array(memory, engine.nullscore_scores(session), 256).slice(),
        };
    } finally {
        engine.nullscore_close_session(session);
    }
}

function close_count(count) {
    count.engine.nullscore_close_session(count.session);
}
