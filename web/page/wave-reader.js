// WAV and AIFF read by the page itself, from a File in slices (Blob.slice), so a recording of any
// length is never held whole. Their headers are read here; the samples go to the engine as
// bytes with their layout, and it scales them as libsndfile does (web/SampleLayout).
'use strict';

const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
const MIN_RATE = 8000;
const MAX_RATE = 384000;
const MAX_CHANNELS = 8;
// Slices being read, or read and waiting, while none is decoded; one fewer while one is.
const READ_AHEAD = 4;
// The first slice read is a whole one shifted right this far (a sixteenth); the next ones double
// up to a whole one.
const FIRST_SLICE_SHIFT = 4;

class RecordingError extends Error {}

async function readBytes(file, start, end) {
  return new DataView(await file.slice(start, Math.min(end, file.size)).arrayBuffer());
}

function fourCC(view, at) {
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2),
                             view.getUint8(at + 3));
}

// An AIFF rate: an 80-bit IEEE extended float, big-endian.
function extendedFloat(view, at) {
  const exponent = view.getUint16(at) & 0x7fff;
  const sign = view.getUint16(at) & 0x8000 ? -1 : 1;
  const high = view.getUint32(at + 2);
  const low = view.getUint32(at + 6);
  if (exponent === 0 && high === 0 && low === 0) return 0;
  return sign * (high * 2 ** (exponent - 16383 - 31) + low * 2 ** (exponent - 16383 - 63));
}

function encodingName(kind, bits) {
  if (kind === 'float') return bits === 64 ? 'double' : 'float';
  return `PCM ${bits}-bit`;
}

// How the samples lie, in the engine's words (SampleLayout), and what the reports call them.
function layout(kind, bits, littleEndian, unsigned8) {
  const coding = kind === 'float' ? `float${bits}` : bits === 8 ? (unsigned8 ? 'u8' : 's8')
    : `int${bits}`;
  return { coding, bytes: bits / 8, littleEndian, encoding: encodingName(kind, bits) };
}

async function walkChunks(file, first, littleEndian, visit) {
  let at = first;
  while (at + 8 <= file.size) {
    const head = await readBytes(file, at, at + 8);
    const id = fourCC(head, 0);
    const size = head.getUint32(4, littleEndian);
    if (await visit(id, at + 8, size)) return;
    at += 8 + size + (size & 1);
  }
}

async function openWave(file, head) {
  const container = { name: 'WAV' };
  let format = null;
  let data = null;
  await walkChunks(file, 12, true, async (id, start, size) => {
    if (id === 'fmt ') {
      const fmt = await readBytes(file, start, start + Math.min(size, 64));
      if (fmt.byteLength < 16) throw new RecordingError('Its format chunk is cut short');
      let tag = fmt.getUint16(0, true);
      const channels = fmt.getUint16(2, true);
      const rate = fmt.getUint32(4, true);
      const blockAlign = fmt.getUint16(12, true);
      const bits = fmt.getUint16(14, true);
      if (tag === WAVE_FORMAT_EXTENSIBLE && fmt.byteLength >= 26) {
        container.name = 'WAV (extensible)';
        tag = fmt.getUint16(24, true);
      }
      format = { tag, channels, rate, blockAlign, bits };
    } else if (id === 'data') {
      // A size beyond the file (a recording cut short, or one written to a pipe) runs to its end.
      const available = file.size - start;
      data = { start, size: size === 0 || size > available ? available : size };
      return true;
    }
    return false;
  });
  if (!format) throw new RecordingError('It has no format chunk');
  if (!data) throw new RecordingError('It has no data chunk');
  let sample;
  if (format.tag === WAVE_FORMAT_PCM && [8, 16, 24, 32].includes(format.bits)) {
    sample = layout('int', format.bits, true, format.bits === 8);
  } else if (format.tag === WAVE_FORMAT_IEEE_FLOAT && [32, 64].includes(format.bits)) {
    sample = layout('float', format.bits, true, false);
  } else {
    throw new RecordingError(`Its encoding (format ${format.tag}, ${format.bits} bits) is not ` +
                             'one the page reads: PCM 8 to 32 bits, float or double');
  }
  return finish(container.name, sample, format.rate, format.channels, data);
}

async function openAiff(file, head) {
  const aifc = fourCC(head, 8) === 'AIFC';
  let comm = null;
  let data = null;
  await walkChunks(file, 12, false, async (id, start, size) => {
    if (id === 'COMM') {
      const c = await readBytes(file, start, start + Math.min(size, 64));
      if (c.byteLength < 18) throw new RecordingError('Its COMM chunk is cut short');
      comm = {
        channels: c.getUint16(0),
        frames: c.getUint32(2),
        bits: c.getUint16(6),
        rate: extendedFloat(c, 8),
        compression: aifc && c.byteLength >= 22 ? fourCC(c, 18) : 'NONE',
      };
    } else if (id === 'SSND') {
      const s = await readBytes(file, start, start + 8);
      const offset = s.getUint32(0);
      const available = file.size - (start + 8 + offset);
      data = { start: start + 8 + offset, size: Math.min(size - 8 - offset, available) };
    }
    return comm !== null && data !== null;
  });
  if (!comm) throw new RecordingError('It has no COMM chunk');
  if (!data) throw new RecordingError('It has no SSND chunk');
  let sample;
  const compression = comm.compression.toLowerCase();
  if ((compression === 'none' || compression === 'twos') && [8, 16, 24, 32].includes(comm.bits)) {
    sample = layout('int', comm.bits, false, false);
  } else if (compression === 'sowt' && [16, 24, 32].includes(comm.bits)) {
    sample = layout('int', comm.bits, true, false);
  } else if (compression === 'fl32' || compression === 'fl64') {
    sample = layout('float', compression === 'fl32' ? 32 : 64, false, false);
  } else {
    throw new RecordingError(`Its compression "${comm.compression}" is not one the page reads`);
  }
  const recording = finish('AIFF', sample, Math.round(comm.rate), comm.channels, data);
  recording.frames = Math.min(recording.frames, comm.frames);
  return recording;
}

function finish(container, sample, rate, channels, data) {
  if (rate < MIN_RATE || rate > MAX_RATE) {
    throw new RecordingError(`Its sample rate, ${rate} per second, is outside 8000 to 384000`);
  }
  if (channels < 1 || channels > MAX_CHANNELS) {
    throw new RecordingError(`It has ${channels} channels; 1 to 8 can be read`);
  }
  const frameBytes = sample.bytes * channels;
  return {
    container, encoding: sample.encoding, sampleRate: rate, channels, sample, frameBytes,
    dataStart: data.start, frames: Math.floor(Math.max(0, data.size) / frameBytes),
  };
}

// Opens a WAV or AIFF File; throws RecordingError with the reason when it is not one.
async function openRecording(file) {
  if (file.size === 0) throw new RecordingError('The file is empty');
  const head = await readBytes(file, 0, 12);
  if (head.byteLength >= 12 && fourCC(head, 0) === 'RIFF' && fourCC(head, 8) === 'WAVE') {
    return openWave(file, head);
  }
  if (head.byteLength >= 12 && fourCC(head, 0) === 'FORM' &&
      ['AIFF', 'AIFC'].includes(fourCC(head, 8))) {
    return openAiff(file, head);
  }
  throw new RecordingError('Format not recognised');
}

// Reads the recording's frames in slices of sliceFrames, calling each(frames, buffer) in turn
// (the buffer may hold more than frames frames; it is handed back to be read into once each
// returns). A worker of its own, reader (slice-reader.js, ended here), reads them a few slices
// ahead and no more, so the browser's copying of the file's bytes costs the decoding no time and
// memory stays bounded.
async function readSlices(file, recording, sliceFrames, reader, each) {
  const arrived = [];
  let wake = null;
  const deliver = (message) => {
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve(message);
    } else {
      arrived.push(message);
    }
  };
  reader.onmessage = (event) => deliver(event.data);
  reader.onerror = (event) => deliver({ error: event.message || 'the reader failed' });
  const next = () => (arrived.length > 0 ? Promise.resolve(arrived.shift())
                                          : new Promise((resolve) => { wake = resolve; }));
  const firstFrames = Math.max(1, sliceFrames >> FIRST_SLICE_SHIFT);
  reader.postMessage({ file, recording, sliceFrames, firstFrames, ahead: READ_AHEAD });
  try {
    for (;;) {
      const slice = await next();
      if (slice.error) throw new RecordingError(`Cannot read file "${file.name}". ${slice.error}`);
      if (slice.end) return;
      if (slice.frames > 0) await each(slice.frames, slice.buffer);
      reader.postMessage({ more: true, buffer: slice.buffer }, [slice.buffer]);
    }
  } finally {
    reader.terminate();
  }
}
