// The page: files in (chosen or dropped), the sound card in and out, and what the worker sends
// back drawn as a table, a picture and links to download. The engine itself runs in worker.js,
// which says what each file is and reads the recordings; takes.js keeps the takes recorded,
// access.js the keyboard's ways in.
'use strict';

const $ = (id) => document.getElementById(id);
const STATUS_COLOURS = { good: '#4caf50', repaired: '#e6b800', bad: '#d32f2f', truncated: '#f57c00' };
// Pixels of the picture's strips of block statuses (top) and unread stretches (bottom).
const STRIP = 12;
// How long typing in the rate field pauses before the WAVE is remade.
const RATE_PAUSE_MS = 300;
// Rows of the table shown at a time. Every block keeps its row, but the browser lays out tens of
// KiB for each row it shows, so a long recording's table is shown a page at a time and a row's
// cells are made only when its page is first shown.
const PAGE_ROWS = 250;
// How long the sound card may take to start and then to move its clock before Play or Record
// says there is none (a busy machine may take seconds), and how often its clock is looked at.
const SOUND_START_MS = 5000;
const SOUND_LOOK_MS = 20;

let worker = null;
let workerFresh = false;  // started and given nothing to do yet
let busy = false;
let tapeLoaded = false;
let tapeBlocks = 0;
let tapeTitle = '';
let tapeStem = '';  // the tape's file name without its extension, for the WAVE's name
let waveRequest = 0;
let workStart = 0;  // when the files were chosen, for the time the status reports
let player = null;
let recorder = null;
const links = new Map();  // id -> object URL
let shownRows = [];  // the rows the table shows as they came while decoding
let rowFillers = [];  // for each row of the table, in order: makes its cells
let rowPage = 0;  // the page of rows shown
let decodedMessage = null;  // what was decoded, drawn, until its report comes
let kindsAsked = null;  // { resolve, reject } while the worker says what the files are
// Each piece of work the user starts (files chosen, a Record, Cancel) begins a generation; a
// result that arrives for an earlier one is dropped wherever it arrives.
let generation = 0;

function newGeneration() {
  generation += 1;
  return generation;
}

// True, and counted for the tests to see, when work of generation mine was overtaken.
function overtaken(mine) {
  if (mine === generation) return false;
  document.body.dataset.lateResults = String(Number(document.body.dataset.lateResults || 0) + 1);
  return true;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether the sound card runs for context: some browsers without one never resume, others
// resume a clock that stands still.
async function soundCardAnswers(context) {
  const deadline = performance.now() + SOUND_START_MS;
  await Promise.race([context.resume(), sleep(SOUND_START_MS)]);
  if (context.state !== 'running') return false;
  const before = context.currentTime;
  while (context.currentTime === before) {
    if (performance.now() > deadline) return false;
    await sleep(SOUND_LOOK_MS);
  }
  return true;
}

// verdict: the engine's word for a decoding that ended ("whole", "incomplete"); a failure is
// "failed", and any other state has none.
function setStatus(state, text, verdict) {
  const status = $('status');
  delete status.dataset.seconds;
  status.dataset.state = state;
  if (state === 'failed') status.dataset.verdict = 'failed';
  else if (verdict) status.dataset.verdict = verdict;
  else delete status.dataset.verdict;
  status.textContent = text;
}

function setWorking(working) {
  busy = working;
  $('cancel').disabled = !working;
  if (working) $('work').hidden = false;
}

// The downloads, the table and (for recordings) the picture, or the line saying what comes there.
function showResults(shown) {
  $('results-shown').hidden = !shown;
  $('results-empty').hidden = shown;
}

function setLink(id, blob, name) {
  const link = $(id);
  if (links.has(id)) URL.revokeObjectURL(links.get(id));
  if (!blob) {
    links.delete(id);
    link.removeAttribute('href');
    return;
  }
  const url = URL.createObjectURL(blob);
  links.set(id, url);
  link.href = url;
  link.download = name;
}

function clearResults() {
  for (const id of ['download-m5', 'download-cas', 'download-report', 'download-labels',
                    'download-wav']) setLink(id, null);
  $('more-labels').replaceChildren();
  clearRows();
  shownRows = [];
  decodedMessage = null;
  $('unread').replaceChildren();
  $('unread-none').hidden = true;
  $('unread-section').hidden = true;
  $('tape-controls').hidden = true;
  tapeLoaded = false;
  const canvas = $('picture');
  canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  canvas.hidden = true;
  $('downloads').hidden = true;
  showResults(false);
}

function startWorker() {
  if (worker) worker.terminate();
  const started = new Worker('worker.js');
  // What a worker replaced since sends is dropped.
  started.onmessage = (event) => {
    if (started === worker) onWorkerMessage(event.data);
  };
  started.onerror = (event) => {
    if (started !== worker) return;
    setWorking(false);
    setStatus('failed', `The page's worker failed: ${event.message}`);
  };
  worker = started;
  workerFresh = true;
}

// A worker with nothing in it: the one started ahead, whose engine is ready by now, if it has
// been given nothing yet.
function freshWorker() {
  if (!workerFresh) startWorker();
  workerFresh = false;
}

function onWorkerMessage(message) {
  if (message.type === 'progress') {
    $('work-progress').value = message.fraction;
    appendRows(message.rows, message.take);
  } else if (message.type === 'decoded') {
    decoded(message);
  } else if (message.type === 'reported') {
    reported(message);
  } else if (message.type === 'tape') {
    tapeOpened(message);
  } else if (message.type === 'wave') {
    waveMade(message);
  } else if (message.type === 'wave-refused') {
    waveRefused(message);
  } else if (message.type === 'play') {
    startPlaying(message);
  } else if (message.type === 'kinds') {
    const asked = kindsAsked;
    kindsAsked = null;
    if (asked) asked.resolve(message.kinds);
  } else if (message.type === 'live-busy') {
    // The recording's decoding so far, so that "Done in" counts it and not the recording.
    workStart = performance.now() - message.seconds * 1000;
  } else if (message.type === 'failed') {
    if (kindsAsked) kindsAsked.reject(new Error(message.message));
    kindsAsked = null;
    setWorking(false);
    stopRecording(false);
    setStatus('failed', message.message);
  }
}

function cell(row, text) {
  const td = document.createElement('td');
  td.textContent = text;
  row.append(td);
  return td;
}

function clearRows() {
  $('blocks').tBodies[0].replaceChildren();
  rowFillers = [];
  rowPage = 0;
  showPager();
}

// A row of the table with its status, its cells made by fill once its page is shown.
function addRow(status, fill) {
  const row = document.createElement('tr');
  row.dataset.status = status;
  const index = rowFillers.length;
  const filled = (r) => {
    fill(r);
    Access.rowFilled(r);
  };
  rowFillers.push(filled);
  if (Math.floor(index / PAGE_ROWS) === rowPage) {
    filled(row);
  } else {
    row.hidden = true;
  }
  $('blocks').tBodies[0].append(row);
  return row;
}

function showPager() {
  const count = rowFillers.length;
  const first = rowPage * PAGE_ROWS;
  const last = Math.min(count, first + PAGE_ROWS);
  $('row-pages').hidden = count <= PAGE_ROWS;
  $('rows-shown').textContent = `rows ${first + 1}-${last} of ${count}`;
  $('rows-previous').disabled = rowPage === 0;
  $('rows-next').disabled = last >= count;
  Access.rowsShown($('blocks').tBodies[0].rows[first]);
  if (count > 0) showResults(true);
}

function showRowPage(page) {
  const rows = $('blocks').tBodies[0].rows;
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_ROWS));
  const shown = Math.min(Math.max(0, page), pages - 1);
  const end = (p) => Math.min(rows.length, (p + 1) * PAGE_ROWS);
  for (let k = rowPage * PAGE_ROWS; k < end(rowPage); ++k) rows[k].hidden = true;
  for (let k = shown * PAGE_ROWS; k < end(shown); ++k) {
    if (!rows[k].firstChild) rowFillers[k](rows[k]);
    rows[k].hidden = false;
  }
  rowPage = shown;
  showPager();
}

// Rows shown while decoding: the take being decoded, replaced by the tape's rows at the end.
function appendRows(rows, take) {
  for (const block of rows) {
    const row = addRow(block.status, (r) => fillRow(r, block));
    row.dataset.take = String(take + 1);
    shownRows.push(block);
  }
  showPager();
}

function fillRow(row, block) {
  cell(row, block.index);
  cell(row, block.type);
  cell(row, block.name);
  cell(row, `${block.length} bytes`);
  cell(row, block.status);
  cell(row, block.time);
  const details = [];
  if (block.take !== undefined) {
    details.push(`take ${block.take} [${block.inTakes.map((s) => s || '-').join(' ')}]`);
  }
  if (block.damage) details.push(block.damage);
  // How hard it was to read: told where the streams' first reading was not enough.
  if (block.readBy !== 'first' && block.readBy !== 'followed') details.push(`read: ${block.readBy}`);
  cell(row, details.join('; '));
}

// The table, unread stretches and picture; the links and the status once the report comes.
// One recording's table is the one shown while decoding; merged takes have rows of their own.
function decoded(message) {
  const body = $('blocks').tBodies[0];
  if (!message.rows) {
    message.rows = shownRows;
    for (const row of body.rows) delete row.dataset.take;
  } else {
    clearRows();
    for (const block of message.rows) addRow(block.status, (row) => fillRow(row, block));
    showPager();
  }
  const unread = $('unread');
  unread.replaceChildren();
  message.unread.forEach((stretches, take) => {
    for (const stretch of stretches) {
      const item = document.createElement('li');
      const where = message.unread.length > 1 ? `take ${take + 1}: ` : '';
      item.textContent = `${where}${stretch.time}`;
      unread.append(item);
    }
  });
  $('unread-none').hidden = unread.childElementCount > 0;
  $('unread-section').hidden = false;
  $('picture').hidden = false;
  showResults(true);
  drawPicture(message.overviews[0], message.rows, message.unread[0] || [],
              message.overviews.length > 1);
  decodedMessage = message;
}

function reported({ report, labels }) {
  const message = decodedMessage;
  decodedMessage = null;
  if (!message) return;
  setWorking(false);
  $('downloads').hidden = false;
  setLink('download-m5', new Blob([message.m5]), `${message.name}.m5`);
  setLink('download-cas', new Blob([message.cas]), `${message.name}.cas`);
  setLink('download-report', report, `${message.name}.json`);
  setLink('download-labels', labels[0], `${message.name}.txt`);
  const more = $('more-labels');
  more.replaceChildren();
  labels.slice(1).forEach((blob, k) => {
    const link = document.createElement('a');
    link.className = 'button';
    link.id = `download-labels-${k + 2}`;
    link.textContent = `Labels of take ${k + 2}`;
    link.href = URL.createObjectURL(blob);
    link.download = `${message.name}-take${k + 2}.txt`;
    more.append(link);
  });
  const { verdict, summary, tapeNote } = message.outcome;
  const elapsed = (performance.now() - workStart) / 1000;
  setStatus('done', `Done in ${elapsed.toFixed(2)} s. ${summary}.${tapeNote ? ` ${tapeNote}` : ''}`,
            verdict);
  $('status').dataset.seconds = elapsed.toFixed(3);
}

// The recording's level, with each block's span coloured by its status and unread stretches
// grey below. With several takes it shows the first take, the merged blocks only as the strip.
function drawPicture(overview, rows, unread, merged) {
  const canvas = $('picture');
  const g = canvas.getContext('2d');
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  const total = overview.frames / overview.sampleRate;
  if (!(total > 0)) return;
  const x = (time) => (time / total) * width;
  const span = (block, top, h) =>
    g.fillRect(x(block.start), top, Math.max(2, x(block.end) - x(block.start)), h);
  if (!merged) {
    g.globalAlpha = 0.3;
    for (const block of rows) {
      g.fillStyle = STATUS_COLOURS[block.status];
      span(block, 0, height);
    }
  }
  g.globalAlpha = 0.6;
  g.fillStyle = getComputedStyle(canvas).getPropertyValue('--picture-ink').trim() || '#26343a';
  const bins = overview.bins.length / 2;
  const middle = height / 2;
  const scale = middle - STRIP;
  for (let i = 0; i < bins; ++i) {
    const left = (i * overview.framesPerBin / overview.frames) * width;
    const right =
      (Math.min((i + 1) * overview.framesPerBin, overview.frames) / overview.frames) * width;
    const low = overview.bins[2 * i];
    const high = overview.bins[2 * i + 1];
    g.fillRect(left, middle - high * scale, Math.max(1, right - left),
               Math.max(1, (high - low) * scale));
  }
  g.globalAlpha = 1;
  for (const block of rows) {
    g.fillStyle = STATUS_COLOURS[block.status];
    span(block, 0, STRIP);
  }
  g.fillStyle = '#8a8a8a';
  for (const stretch of unread) span(stretch, height - STRIP, STRIP);
}

// What each file is, in the engine's words (web/PageJson's FileKindJson), from the worker.
function fileKinds(files) {
  return new Promise((resolve, reject) => {
    kindsAsked = { resolve, reject };
    worker.postMessage({ type: 'kinds', files });
  });
}

async function handleFiles(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0 || !served) return;
  const mine = newGeneration();
  workStart = performance.now();
  if (recorder) await stopRecording(false);
  stopPlaying();
  clearResults();
  freshWorker();
  // Its own worker: another choice meanwhile starts another, and this one's results go nowhere.
  const decoder = worker;
  setWorking(true);
  $('work-progress').value = 0;
  // What the files are is asked of the worker, whose engine may still be starting: meanwhile the
  // status is no longer the last work's.
  setStatus('working', files.length === 1 ? `Opening "${files[0].name}"...`
                                          : `Opening ${files.length} files...`);
  try {
    const kinds = await fileKinds(files);
    if (overtaken(mine)) return;
    const tapes = files.filter((file, k) => kinds[k].tape);
    if (tapes.length > 0) {
      if (files.length > 1) throw new Error('Drop one tape alone, or recordings without a tape');
      setStatus('working', `Reading the tape "${tapes[0].name}"...`);
      decoder.postMessage({ type: 'tape', file: tapes[0] });
      return;
    }
    setStatus('working', files.length === 1 ? `Decoding "${files[0].name}"...`
                                            : `Decoding ${files.length} takes...`);
    // The worker reads every recording itself, in slices, by its kind.
    const takes = files.map((file, k) => ({ name: file.name, file, kind: kinds[k] }));
    decoder.postMessage({ type: 'decode', takes });
  } catch (error) {
    if (overtaken(mine)) return;
    setWorking(false);
    setStatus('failed', error.message);
  }
}

function tapeOpened(message) {
  setWorking(false);
  $('work-progress').value = 1;
  tapeLoaded = true;
  tapeBlocks = message.blocks.length;
  clearRows();
  for (const block of message.blocks) {
    addRow(block.status, (row) => {
      cell(row, block.index);
      cell(row, block.type);
      cell(row, block.name || '');
      cell(row, `${block.length} bytes`);
      cell(row, block.status);
      cell(row, '');
      cell(row, block.header || '');
    });
  }
  showPager();
  showResults(true);
  $('tape-controls').hidden = false;
  $('play-from').max = String(tapeBlocks);
  $('progress').max = tapeBlocks;
  $('progress').value = 0;
  tapeStem = message.name;
  tapeTitle = `Tape "${message.name}"${message.cas ? ' (.cas)' : ''}: ${tapeBlocks} blocks`;
  setStatus('done', `${tapeTitle}.`);
  setLink('download-wav', null);
  requestWave();
}

// What the WAVE link was made from: the rate field's text and the force box.
function rateAsked() {
  return `${$('rate').value.trim()}${$('rate-force').checked ? ' force' : ''}`;
}

// The WAVE link always holds the signal at the rate in the field; it is remade when that
// changes, and a click while it is being remade downloads once it is ready.
let downloadWhenReady = false;
function requestWave() {
  if (!tapeLoaded) return;
  waveRequest += 1;
  $('download-wav').dataset.rate = '';
  const text = $('rate').value.trim();
  setStatus('working', `Making the WAVE at ${text} samples per second...`);
  // The engine says whether the rate may be written, as the command line does.
  worker.postMessage({ type: 'wave', text, force: $('rate-force').checked, id: waveRequest });
}

// The rate refused before any work, in the command line's words.
function waveRefused(message) {
  if (message.id !== waveRequest) return;
  downloadWhenReady = false;
  setLink('download-wav', null);
  $('download-wav').dataset.rate = '';
  setStatus('failed', message.refusal);
}

function waveMade(message) {
  if (message.id !== waveRequest) return;
  setLink('download-wav', message.blob, `${tapeStem}-${message.rate}.wav`);
  $('download-wav').dataset.rate = String(message.rate);
  $('download-wav').dataset.asked = `${message.text}${message.force ? ' force' : ''}`;
  setStatus('done', `${tapeTitle}; the WAVE at ${message.rate} samples per second is ready` +
            ` (${message.blob.size} bytes).`);
  if (downloadWhenReady) {
    downloadWhenReady = false;
    $('download-wav').click();
  }
}

// Playing: the tape synthesised at the sound card's rate from the chosen block, a buffer per
// block scheduled back to back through one gain (the level).
async function play() {
  if (!tapeLoaded) return;
  stopPlaying();
  const mine = generation;
  const from = Math.min(Math.max(1, Math.floor(Number($('play-from').value) || 1)), tapeBlocks);
  let context;
  try {
    context = new AudioContext();
  } catch (error) {
    setStatus('failed', `Cannot play: the browser gives no sound output (${error.message})`);
    return;
  }
  setStatus('working', 'Starting the sound card...');
  const answers = await soundCardAnswers(context);
  if (overtaken(mine) || !tapeLoaded || player) {
    context.close();
    return;
  }
  if (!answers) {
    context.close();
    setStatus('failed', 'Cannot play: no sound card answers. Connect one, or download the ' +
              'WAVE and play it elsewhere');
    return;
  }
  player = { context, from, sources: [], ends: [], started: 0, timer: 0, gain: null };
  worker.postMessage({ type: 'play', rate: context.sampleRate, first: from - 1 });
  setStatus('working', `Preparing block ${from} on...`);
}

function startPlaying(message) {
  if (!player) return;
  const { context } = player;
  const gain = context.createGain();
  gain.gain.value = Number($('level').value);
  gain.connect(context.destination);
  const start = context.currentTime + 0.1;
  let previous = 0;
  message.ends.forEach((end) => {
    const length = end - previous;
    if (length > 0) {
      const buffer = context.createBuffer(1, length, context.sampleRate);
      buffer.copyToChannel(message.samples.subarray(previous, end), 0);
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(gain);
      source.start(start + previous / context.sampleRate);
      player.sources.push(source);
    }
    previous = end;
  });
  // The lead-out the synthesiser adds after the last block.
  if (message.samples.length > previous) {
    const buffer = context.createBuffer(1, message.samples.length - previous, context.sampleRate);
    buffer.copyToChannel(message.samples.subarray(previous), 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(gain);
    source.start(start + previous / context.sampleRate);
    player.sources.push(source);
  }
  player.gain = gain;
  player.ends = message.ends.map((end) => start + end / context.sampleRate);
  player.total = message.samples.length;
  player.start = start;
  $('progress').max = tapeBlocks;
  $('progress').value = player.from - 1;
  $('pause').disabled = false;
  $('stop').disabled = false;
  $('pause').textContent = 'Pause';
  player.timer = setInterval(showPlayed, 100);
  setStatus('working', `Playing from block ${player.from}.`);
}

function showPlayed() {
  if (!player || !player.ends.length) return;
  const now = player.context.currentTime;
  const played = player.ends.filter((end) => end <= now).length;
  $('progress').value = player.from - 1 + played;
  const current = player.from + played;
  const rows = $('blocks').tBodies[0].rows;
  for (const row of rows) row.classList.remove('playing');
  if (played < player.ends.length) {
    const page = Math.floor((current - 1) / PAGE_ROWS);
    if (page !== rowPage) showRowPage(page);
    if (rows[current - 1]) rows[current - 1].classList.add('playing');
    $('playing').textContent = `block ${current} of ${tapeBlocks}`;
  } else if (now >= player.start + player.total / player.context.sampleRate) {
    stopPlaying();
    setStatus('done', 'Played to the end of the tape.');
  }
}

async function pause() {
  if (!player) return;
  if (player.context.state === 'running') {
    await player.context.suspend();
    $('pause').textContent = 'Resume';
    setStatus('working', 'Paused.');
  } else {
    await player.context.resume();
    $('pause').textContent = 'Pause';
    setStatus('working', 'Playing.');
  }
}

function stopPlaying() {
  if (!player) return;
  clearInterval(player.timer);
  for (const source of player.sources) {
    try { source.stop(); } catch (error) { /* never started */ }
  }
  player.context.close();
  player = null;
  $('pause').disabled = true;
  $('playing').textContent = '';
  for (const row of $('blocks').tBodies[0].rows) row.classList.remove('playing');
  if (!recorder) $('stop').disabled = true;
}

// Recording: the input with every "improvement" off, as 16-bit samples (so that the WAV kept
// decodes in `tallowin decode` exactly as here), decoded in the worker as it comes.
async function record() {
  const mine = newGeneration();
  stopPlaying();
  clearResults();
  freshWorker();
  const decoder = worker;
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
  } catch (error) {
    if (overtaken(mine)) return;
    setStatus('failed', `Cannot record: the microphone was refused (${error.name})`);
    return;
  }
  let context;
  try {
    context = new AudioContext();
  } catch (error) {
    stream.getTracks().forEach((track) => track.stop());
    if (!overtaken(mine)) {
      setStatus('failed', `Cannot record: the browser gives no sound card (${error.message})`);
    }
    return;
  }
  const abandon = () => {
    stream.getTracks().forEach((track) => track.stop());
    context.close();
  };
  if (overtaken(mine)) {
    abandon();
    return;
  }
  try {
    await context.audioWorklet.addModule('recorder-worklet.js');
  } catch (error) {
    abandon();
    if (!overtaken(mine)) setStatus('failed', `Cannot record: ${error.message}`);
    return;
  }
  if (overtaken(mine)) {
    abandon();
    return;
  }
  const source = context.createMediaStreamSource(stream);
  const node = new AudioWorkletNode(context, 'recorder', { numberOfOutputs: 1 });
  const silence = context.createGain();
  silence.gain.value = 0;
  source.connect(node).connect(silence).connect(context.destination);
  const name = `recording-${new Date().toISOString().replace(/[:.]/g, '-')}.wav`;
  const current = { stream, context, node, worker: decoder, chunks: [], channels: 0, frames: 0,
                    name, flushed: null, closed: false };
  recorder = current;
  node.port.onmessage = (event) => recorded(current, event.data);
  $('record').disabled = true;
  $('stop').disabled = false;
  Takes.lock(true);
  setWorking(true);
  setStatus('working', 'Starting the sound card...');
  const answers = await soundCardAnswers(context);
  if (recorder !== current) return;
  if (!answers) {
    stopRecording(false);
    setWorking(false);
    setStatus('failed', 'Cannot record: no sound card answers');
    return;
  }
  setStatus('working', `Recording at ${context.sampleRate} samples per second...`);
}

// A chunk from current's sound card, or word that it has sent all it holds.
function recorded(current, message) {
  if (message.flushed) {
    if (current.flushed) current.flushed();
    return;
  }
  if (current.closed) return;
  if (current.channels === 0) {
    current.channels = message.channels;
    current.worker.postMessage({ type: 'live-start', name: current.name,
                                 sampleRate: current.context.sampleRate,
                                 channels: message.channels });
  }
  const { data } = message;
  const words = new Int16Array(data.length);
  const samples = new Float32Array(data.length);
  let peak = 0;
  for (let i = 0; i < data.length; ++i) {
    const word = Math.max(-32768, Math.min(32767, Math.round(data[i] * 32768)));
    words[i] = word;
    samples[i] = word / 32768;
    peak = Math.max(peak, Math.abs(samples[i]));
  }
  current.chunks.push(words);
  current.frames += data.length / current.channels;
  $('level-meter').value = peak;
  current.worker.postMessage({ type: 'live-chunk', data: samples }, [samples.buffer]);
  const seconds = current.frames / current.context.sampleRate;
  $('status').textContent = `Recording: ${seconds.toFixed(1)} s.`;
}

function waveFile(chunks, rate, channels) {
  const bytes = chunks.reduce((sum, chunk) => sum + chunk.byteLength, 0);
  const header = new DataView(new ArrayBuffer(44));
  const put = (at, text) => [...text].forEach((c, i) => header.setUint8(at + i, c.charCodeAt(0)));
  put(0, 'RIFF');
  header.setUint32(4, 36 + bytes, true);
  put(8, 'WAVE');
  put(12, 'fmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 1, true);
  header.setUint16(22, channels, true);
  header.setUint32(24, rate, true);
  header.setUint32(28, rate * channels * 2, true);
  header.setUint16(32, channels * 2, true);
  header.setUint16(34, 16, true);
  put(36, 'data');
  header.setUint32(40, bytes, true);
  return new Blob([header, ...chunks], { type: 'audio/wav' });
}

// Ends the recording, keeps what it took as a take, and with decode has the worker finish
// decoding it. The page is free for other work at once: the last chunks still come to this take.
async function stopRecording(decode) {
  if (!recorder) return;
  const current = recorder;
  const mine = generation;
  recorder = null;
  $('record').disabled = false;
  if (!player) $('stop').disabled = true;
  $('level-meter').value = 0;
  if (decode) {
    await new Promise((resolve) => {
      current.flushed = resolve;
      current.node.port.postMessage('flush');
    });
  }
  current.closed = true;
  current.stream.getTracks().forEach((track) => track.stop());
  current.node.disconnect();
  current.context.close();
  Takes.lock(recorder !== null);
  if (current.channels > 0) {
    Takes.add(waveFile(current.chunks, current.context.sampleRate, current.channels),
              current.name, current.frames / current.context.sampleRate);
  }
  if (!decode || overtaken(mine)) return;
  if (current.channels === 0) {
    setWorking(false);
    setStatus('failed', 'Nothing was recorded');
    return;
  }
  setStatus('working', 'Decoding the end of the recording...');
  current.worker.postMessage({ type: 'live-stop' });
}

function cancel() {
  if (!busy) return;
  newGeneration();
  if (recorder) stopRecording(false);
  startWorker();
  setWorking(false);
  setStatus('failed', 'Cancelled.');
}

// Leaving loses a recording running and every take never downloaded, so the browser asks first.
function leavingLoses() {
  return recorder !== null || Takes.undownloaded() > 0;
}

$('files').addEventListener('change', (event) => {
  const files = Array.from(event.target.files);
  // Emptied, so that choosing the same file again starts again.
  event.target.value = '';
  handleFiles(files);
});
const drop = document.body;
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  $('drop').classList.add('over');
});
drop.addEventListener('dragleave', () => $('drop').classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  $('drop').classList.remove('over');
  handleFiles(event.dataTransfer.files);
});
$('cancel').addEventListener('click', cancel);
// Remade as the rate is typed, a moment after the last key, and at once when the field is left.
let rateTimer = 0;
$('rate').addEventListener('input', () => {
  clearTimeout(rateTimer);
  rateTimer = setTimeout(requestWave, RATE_PAUSE_MS);
});
$('rate').addEventListener('change', () => {
  clearTimeout(rateTimer);
  if (!$('download-wav').dataset.rate || $('download-wav').dataset.asked !== rateAsked()) {
    requestWave();
  }
});
$('rate-force').addEventListener('change', requestWave);
$('download-wav').addEventListener('click', (event) => {
  if (!$('download-wav').dataset.rate || $('download-wav').dataset.asked !== rateAsked()) {
    event.preventDefault();
    downloadWhenReady = true;
    // Not again while one is being made.
    if ($('download-wav').dataset.rate !== '' || !$('download-wav').href) requestWave();
  }
});
$('play').addEventListener('click', play);
$('rows-previous').addEventListener('click', () => showRowPage(rowPage - 1));
$('rows-next').addEventListener('click', () => showRowPage(rowPage + 1));
$('pause').addEventListener('click', pause);
$('level').addEventListener('input', () => {
  if (player && player.gain) player.gain.gain.value = Number($('level').value);
});
$('record').addEventListener('click', record);
window.addEventListener('beforeunload', (event) => {
  if (!leavingLoses()) return;
  event.preventDefault();
  event.returnValue = '';
});
Takes.onMerge(handleFiles);
$('stop').addEventListener('click', () => {
  if (recorder) stopRecording(true);
  if (player) {
    stopPlaying();
    setStatus('done', `Stopped at block ${$('progress').value + 1}.`);
  }
});
Takes.start();
Access.start();
// Opened as a file, the page cannot start its workers: it says how to serve it instead.
const served = Access.served();
if (served) startWorker();
