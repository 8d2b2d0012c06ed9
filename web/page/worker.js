// The engine runs here, off the page's thread, so the page stays live while a recording is
// decoded, a tape synthesised or the sound card's input decoded as it comes. Messages in say what
// to do; messages out carry progress, rows as blocks settle, results, or one line of failure.
'use strict';

importScripts('tallowin.js', 'wave-reader.js', 'stream-decoder.js');

// Frames read from a file, or handed over, at a time: a few MiB (4 of 16-bit stereo; smaller
// slices, each read and handed over on its own, keep the reader behind the decoder).
const SLICE_FRAMES = 1 << 20;
// Rows and progress go to the page at most this often while a recording is decoded: each
// message has the page lay out its growing table again, and the decoder settles blocks far
// faster than anyone reads them.
const PROGRESS_MS = 100;
const engine = createTallowin();
// Started with the worker, so that the first recording's reads begin at once.
let spareReader = new Worker('slice-reader.js');
let reported = -Infinity;  // when rows last went to the page
let tape = null;  // the tape dropped last
let live = null;  // the recording being taken from the sound card

function fail(message) {
  postMessage({ type: 'failed', message });
}

function checked(message) {
  if (message) throw new RecordingError(message);
}

function recordingName(name) {
  return `"${name}"`;
}

function tapeName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function copyOf(view) {
  return new Uint8Array(view);
}

function takeReader() {
  const reader = spareReader || new Worker('slice-reader.js');
  spareReader = null;
  return reader;
}

async function decodeWave(take, k, count, decoder) {
  let recording;
  try {
    recording = await openRecording(take.file);
  } catch (error) {
    if (error instanceof RecordingError) {
      throw new RecordingError(`Cannot read recording ${recordingName(take.name)}. ${error.message}`);
    }
    throw error;
  }
  checked(decoder.start(take.name, recording.container, recording.encoding,
                        recording.sampleRate, recording.channels));
  checked(decoder.setLayout(recording.sample.coding, recording.sample.littleEndian));
  const { block } = recording.sample;
  if (block) decoder.setBlock(block.bytes, block.frames);
  // Slices of about SLICE_FRAMES frames, cut between blocks.
  const sliceUnits = Math.max(1, Math.round(SLICE_FRAMES / (block ? block.frames : 1)));
  let done = 0;
  await readSlices(take.file, recording, sliceUnits, takeReader(), async (units, buffer) => {
    const bytes = units * recording.unitBytes;
    decoder.rawInput(bytes).set(new Uint8Array(buffer, 0, bytes));
    checked(decoder.feedRaw(units));
    done += units;
    reportNowAndThen(decoder, k, (k + done / Math.max(1, recording.units)) / count);
  });
}

// The kinds of recording (the engine's names) wave-reader.js reads.
const READ_KINDS = new Set(['wave', 'wave64', 'aiff']);

// A recording by its kind (take.kind, the engine's word on it): read here (WAV, W64, AIFF) or
// streamed through a decoder (FLAC, MP3, Ogg). What is no recording goes to the reader, which
// says what is wrong with it.
async function decodeTake(take, k, count, decoder) {
  const { kind, recording, text } = take.kind;
  if (STREAM_KINDS.has(kind)) {
    const stream = await streamCodec(take.file, kind);
    await decodeStream(take, stream, decoder, takeReader(), (fraction) => {
      reportNowAndThen(decoder, k, (k + fraction) / count);
    });
  } else if (READ_KINDS.has(kind) || !recording) {
    await decodeWave(take, k, count, decoder);
  } else {
    throw new RecordingError(`Cannot read recording ${recordingName(take.name)}. The page reads ` +
                             `WAV, W64, AIFF, FLAC, MP3, Ogg Vorbis and Opus, not ${text}`);
  }
}

function report(decoder, take, fraction) {
  const rows = JSON.parse(decoder.newRows());
  postMessage({ type: 'progress', take, fraction, rows });
  reported = performance.now();
}

// Reports unless the last report was a moment ago; what is held back goes with the next.
function reportNowAndThen(decoder, take, fraction) {
  if (performance.now() - reported >= PROGRESS_MS) report(decoder, take, fraction);
}

// Every download and every table the page shows, from the settled result: first what the page
// draws, then the report and the label tracks, which take longest to write and are written
// while the page draws.
function finished(result, firstName) {
  const name = tapeName(firstName);
  const m5 = copyOf(result.tape('m5'));
  const cas = copyOf(result.tape('cas'));
  const overviews = [];
  for (let k = 0; k < result.takes(); ++k) overviews.push(JSON.parse(result.overview(k)));
  postMessage({
    type: 'decoded',
    // One recording's rows are those sent as its blocks settled, in the same order.
    rows: result.takes() === 1 ? null : JSON.parse(result.rows()),
    unread: JSON.parse(result.unread()),
    outcome: JSON.parse(result.outcome()),
    overviews,
    name,
    m5,
    cas,
  }, [m5.buffer, cas.buffer]);
  const labels = [];
  for (let k = 0; k < result.takes(); ++k) {
    labels.push(new Blob([result.labels(k)], { type: 'text/plain' }));
  }
  const report = new Blob([result.report(`${name}.m5`)], { type: 'application/json' });
  postMessage({ type: 'reported', report, labels });
}

// No block in any take, or in one of several, fails here as the command line fails.
function settle(M, decoders, names) {
  const result = new M.Result();
  try {
    for (const decoder of decoders) result.addTake(decoder);
    checked(result.settle());
    finished(result, names[0]);
  } finally {
    result.delete();
  }
}

async function decodeTakes(takes) {
  const M = await engine;
  const decoders = [];
  try {
    for (let k = 0; k < takes.length; ++k) {
      const decoder = new M.Decoder();
      decoders.push(decoder);
      await decodeTake(takes[k], k, takes.length, decoder);
      checked(decoder.finish());
      report(decoder, k, (k + 1) / takes.length);
    }
    settle(M, decoders, takes.map((take) => take.name));
  } finally {
    for (const decoder of decoders) decoder.delete();
  }
}

// What each file is, by its name and first bytes: the engine's one answer, as the command line
// and the window get it.
async function fileKinds(files) {
  const M = await engine;
  const kinds = [];
  for (const file of files) {
    const head = new Uint8Array(await file.slice(0, M.fileKindBytes()).arrayBuffer());
    kinds.push(JSON.parse(M.fileKind(file.name, head)));
  }
  postMessage({ type: 'kinds', kinds });
}

async function openTape(file) {
  const M = await engine;
  if (tape) tape.delete();
  tape = new M.Tape();
  const bytes = new Uint8Array(await file.arrayBuffer());
  tape.input(bytes.length).set(bytes);
  const error = tape.open();
  if (error) {
    tape.delete();
    tape = null;
    throw new RecordingError(`Cannot read tape "${file.name}". ${error}`);
  }
  postMessage({ type: 'tape', name: tapeName(file.name), blocks: JSON.parse(tape.blocks()),
                cas: tape.isCas() });
}

// The signal from block first on at rate: its 16-bit samples, a block at a time into parts, and
// the sample each block ends at.
function synthesise(rate, first) {
  checked(tape.begin(rate, first));
  const parts = [];
  const ends = [];
  const take = () => {
    const pending = tape.pending();
    if (pending.length > 0) parts.push(copyOf(pending));
    tape.clearPending();
  };
  for (let step = tape.next(); step !== 'done'; step = tape.next()) {
    if (step !== 'more') throw new RecordingError(step);
    ends.push(tape.samples());
    take();
  }
  take();
  return { parts, ends };
}

// The WAVE at the rate the field's text asks for, or why not, before any work.
function wave(text, force, id) {
  if (!tape) throw new RecordingError('No tape to write');
  const { rate, refusal } = JSON.parse(tape.chooseRate(text, force));
  if (refusal !== undefined) {
    postMessage({ type: 'wave-refused', id, refusal });
    return;
  }
  checked(tape.makeHeader(rate));
  const header = copyOf(tape.header());
  const { parts } = synthesise(rate, 0);
  const blob = new Blob([header, ...parts], { type: 'audio/wav' });
  postMessage({ type: 'wave', rate, text, force, id, blob });
}

function play(rate, first) {
  if (!tape) throw new RecordingError('No tape to play');
  const { parts, ends } = synthesise(rate, first);
  const samples = new Float32Array(tape.samples());
  let at = 0;
  for (const part of parts) {
    const words = new Int16Array(part.buffer, part.byteOffset, part.byteLength / 2);
    for (let i = 0; i < words.length; ++i) samples[at + i] = words[i] / 32768;
    at += words.length;
  }
  postMessage({ type: 'play', first, samples, ends }, [samples.buffer]);
}

async function liveStart(message) {
  const M = await engine;
  const decoder = new M.Decoder();
  checked(decoder.start(message.name, 'WAV', 'PCM 16-bit', message.sampleRate, message.channels));
  live = { decoder, channels: message.channels, name: message.name, busyMs: 0 };
}

function liveChunk(data) {
  if (!live) return;
  const began = performance.now();
  const frames = data.length / live.channels;
  live.decoder.input(frames).set(data);
  checked(live.decoder.feed(frames));
  report(live.decoder, 0, 0);
  live.busyMs += performance.now() - began;
}

async function liveStop() {
  if (!live) return;
  const M = await engine;
  const { decoder, name, busyMs } = live;
  live = null;
  // The time spent decoding while the recording came, to which the page adds the rest.
  postMessage({ type: 'live-busy', seconds: busyMs / 1000 });
  try {
    checked(decoder.finish());
    report(decoder, 0, 1);
    settle(M, [decoder], [name]);
  } finally {
    decoder.delete();
  }
}

// A promise a decoder's script leaves rejected would otherwise leave the work waiting unheard.
self.addEventListener('unhandledrejection', (event) => {
  const { reason } = event;
  fail(reason instanceof RecordingError ? reason.message : `Failed: ${reason?.message || reason}`);
});

onmessage = async (event) => {
  const message = event.data;
  try {
    if (message.type === 'kinds') await fileKinds(message.files);
    else if (message.type === 'decode') await decodeTakes(message.takes);
    else if (message.type === 'tape') await openTape(message.file);
    else if (message.type === 'wave') wave(message.text, message.force, message.id);
    else if (message.type === 'play') play(message.rate, message.first);
    else if (message.type === 'live-start') await liveStart(message);
    else if (message.type === 'live-chunk') liveChunk(message.data);
    else if (message.type === 'live-stop') await liveStop();
  } catch (error) {
    fail(error instanceof RecordingError ? error.message : `Failed: ${error.message || error}`);
  }
};
