// Counting off the page's main thread. Jobs run one after another; a file is read a block at a
// time, so memory does not grow with it, and a cancel message is seen between two blocks.

// Reads of 4 MiB: fewer reads cost less, and four engine blocks stay small beside any file.
const read_size = 4 << 20;
// Progress messages at most this often, in milliseconds.
const progress_interval = 100;

function post_progress(job, done, total, last_post) {
    const now = performance.now();
    if (now - last_post < progress_interval) {
        return last_post;
    }
    self.postMessage({ type: "progress", job, done, total });
    return now;
}

// Calls `consume` with each block of the source, bytes or a file, in order; false once the job
// was cancelled.
async function read_blocks(cancelled, job, source, consume) {
    const total = source instanceof Uint8Array ? source.length : source.size;
    let last_post = -Infinity;
    for (let done = 0; done < total;) {
        if (cancelled.has(job)) {
            return false;
        }
        const end = Math.min(done + read_size, total);
        const bytes = source instanceof Uint8Array ?
            source.subarray(done, end) :
            new Uint8Array(await source.slice(done, end).arrayBuffer());
        if (bytes.length === 0) {
            throw new Error("The file became shorter while it was read.");
        }
        consume(bytes);
        done += bytes.length;
        last_post = post_progress(job, done, total, last_post);
    }
    return !cancelled.has(job);
}

async function count_source({ engine, cancelled }, job, source) {
    const count = open_count(engine);
    let finished = false;
    try {
        if (!(await read_blocks(cancelled, job, source, (bytes) => count_bytes(count, bytes)))) {
            return null;
        }
        finished = true;
        return finish_count(count);
    } finally {
        if (!finished) {
            close_count(count);
        }
    }
}

// Token mode: the source decoded as UTF-8 and transcribed piece by piece into the count.
async function count_tokens({ engine, cancelled }, job, source) {
    const count = open_count(engine);
    let finished = false;
    try {
        const decoder = new TextDecoder();
        const state = new_transcription();
        const transcription = [];
        const take = (bytes) => {
            count_bytes(count, bytes);
            transcription.push(bytes.slice());
        };
        const read = await read_blocks(cancelled, job, source, (bytes) =>
            take(transcribe_piece(state, decoder.decode(bytes, { stream: true }), false)));
        if (!read) {
            return null;
        }
        take(transcribe_piece(state, decoder.decode(), true));
        finished = true;
        return { ...finish_count(count), tokens: state.tokens, transcription };
    } finally {
        if (!finished) {
            close_count(count);
        }
    }
}

async function run_job(context, message) {
    const { job, source, tokens } = message;
    try {
        const result = tokens ? await count_tokens(context, job, source) :
            await count_source(context, job, source);
        if (result === null) {
            self.postMessage({ type: "cancelled", job });
            return;
        }
        const transfer = [result.report.buffer, result.symbol_counts.buffer,
            result.pair_counts.buffer, result.scores.buffer];
        self.postMessage({ type: "done", job, result }, transfer);
    } catch (error) {
        self.postMessage({ type: "failed", job, message: error.message });
    } finally {
        context.cancelled.delete(job);
    }
}

function start_worker() {
    const engine = load_engine();
    // Jobs asked to stop, queued or running.
    const cancelled = new Set();
    let queue = engine.then(
        () => self.postMessage({ type: "ready" }),
        (error) => self.postMessage({ type: "broken", message: String(error) }));
    self.onmessage = ({ data }) => {
        if (data.type === "cancel") {
            cancelled.add(data.job);
        } else if (data.type === "analyse") {
            queue = queue.then(async () => run_job({ engine: await engine, cancelled }, data));
        }
    };
}

start_worker();
