// WAV, W64 and AIFF read by the page itself, from a File in slices (Blob.slice), so a recording
// of any length is never held whole. Their headers are read here; the samples go to the engine
// as bytes with their layout, and it scales them as libsndfile does (web/SampleLayout). The
// bytes are read in units: a frame, or for IMA ADPCM a block of frames, never cut.
'use strict';

const WAVE_FORMAT_PCM = 1;
const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_ALAW = 6;
const WAVE_FORMAT_MULAW = 7;
const WAVE_FORMAT_IMA_ADPCM = 0x11;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
const MIN_RATE = 8000;
const MAX_RATE = 384000;
const MAX_CHANNELS = 8;
// Slices being read, or read and waiting, while none is decoded; one fewer while one is.
const READ_AHEAD = 4;
// The first slice read is a whole one shifted right this far (a sixteenth); the next ones double
// up to a whole one.
const FIRST_SLICE_SHIFT = 4;

// W64's chunks are named by GUIDs: the four letters of the RIFF name, then these twelve bytes.
const W64_SUFFIX = [0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a];
const W64_RIFF = [0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04,
                  0xc1, 0x00, 0x00];
const W64_WAVE = [0x77, 0x61, 0x76, 0x65, ...W64_SUFFIX];
const W64_HEADER_BYTES = 40;  // the riff GUID, its size, the wave GUID
const W64_CHUNK_HEAD_BYTES = 24;  // a GUID and a 64-bit size that counts the head too
const W64_ALIGN = 8;
// An IMA ADPCM block: each channel's header of four bytes, then four bytes a channel at a time.
const IMA_HEADER_BYTES = 4;
const IMA_GROUP_BYTES = 4;
const IMA_GROUP_FRAMES = 8;
const IMA_MAX_CHANNELS = 2;
// Its format chunk's extension gives the frames of a block, here.
const IMA_FRAMES_AT = 18;
const IMA_FMT_BYTES = 20;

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

// The companded codings, a byte a sample, named as libsndfile names them.
const COMPANDED = {
  ulaw: { coding: 'ulaw', bytes: 1, littleEndian: true, encoding: 'U-Law' },
  alaw: { coding: 'alaw', bytes: 1, littleEndian: true, encoding: 'A-Law' },
};

// IMA ADPCM's blocks as the format chunk gives them; the frames a block holds come from its
// extension, and must fit the block.
function imaLayout(fmt, format) {
  if (fmt.byteLength < IMA_FMT_BYTES) {
    throw new RecordingError('Its IMA ADPCM format chunk is cut short');
  }
  const frames = fmt.getUint16(IMA_FRAMES_AT, true);
  const { channels, blockAlign } = format;
  if (channels < 1 || channels > IMA_MAX_CHANNELS) {
    throw new RecordingError(`It is IMA ADPCM with ${channels} channels; the page reads 1 or 2`);
  }
  const groups = Math.floor(Math.max(0, blockAlign - IMA_HEADER_BYTES * channels) /
                            (IMA_GROUP_BYTES * channels));
  if (frames < 1 || blockAlign < IMA_HEADER_BYTES * channels ||
      frames - 1 > groups * IMA_GROUP_FRAMES) {
    throw new RecordingError(`Its IMA ADPCM blocks (${blockAlign} bytes) cannot hold ` +
                             `${frames} frames`);
  }
  return { coding: 'ima-adpcm', littleEndian: true, encoding: 'IMA ADPCM',
           block: { bytes: blockAlign, frames } };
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

function startsWith(view, at, bytes) {
  return view.byteLength >= at + bytes.length && bytes.every((b, i) => view.getUint8(at + i) === b);
}

// W64's chunks, visited by the RIFF name their GUID stands for ('????' for any other GUID).
async function walkW64Chunks(file, visit) {
  let at = W64_HEADER_BYTES;
  while (at + W64_CHUNK_HEAD_BYTES <= file.size) {
    const head = await readBytes(file, at, at + W64_CHUNK_HEAD_BYTES);
    const id = startsWith(head, 4, W64_SUFFIX) ? fourCC(head, 0) : '????';
    const size = Number(head.getBigUint64(16, true));
    if (size < W64_CHUNK_HEAD_BYTES) throw new RecordingError('Its chunks are malformed');
    if (await visit(id, at + W64_CHUNK_HEAD_BYTES, size - W64_CHUNK_HEAD_BYTES)) return;
    at += Math.ceil(size / W64_ALIGN) * W64_ALIGN;
  }
}

async function openWave(file, w64) {
  const container = { name: w64 ? 'W64' : 'WAV' };
  let format = null;
  let data = null;
  const walk = w64 ? (visit) => walkW64Chunks(file, visit)
                   : (visit) => walkChunks(file, 12, true, visit);
  await walk(async (id, start, size) => {
    if (id === 'fmt ') {
      const fmt = await readBytes(file, start, start + Math.min(size, 64));
      if (fmt.byteLength < 16) throw new RecordingError('Its format chunk is cut short');
      let tag = fmt.getUint16(0, true);
      const channels = fmt.getUint16(2, true);
      const rate = fmt.getUint32(4, true);
      const blockAlign = fmt.getUint16(12, true);
      const bits = fmt.getUint16(14, true);
      if (tag === WAVE_FORMAT_EXTENSIBLE && fmt.byteLength >= 26) {
        if (!w64) container.name = 'WAV (extensible)';
        tag = fmt.getUint16(24, true);
      }
      format = { tag, channels, rate, blockAlign, bits, fmt };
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
  } else if (format.tag === WAVE_FORMAT_MULAW) {
    sample = COMPANDED.ulaw;
  } else if (format.tag === WAVE_FORMAT_ALAW) {
    sample = COMPANDED.alaw;
  } else if (format.tag === WAVE_FORMAT_IMA_ADPCM) {
    sample = imaLayout(format.fmt, format);
  } else {
    throw new RecordingError(`Its encoding (format ${format.tag}, ${format.bits} bits) is not ` +
                             'one the page reads: PCM 8 to 32 bits, float, double, U-Law, ' +
                             'A-Law or IMA ADPCM');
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
  } else if (compression in COMPANDED) {
    sample = COMPANDED[compression];
  } else {
    throw new RecordingError(`Its compression "${comm.compression}" is not one the page reads`);
  }
  const recording = finish('AIFF', sample, Math.round(comm.rate), comm.channels, data);
  recording.units = Math.min(recording.units, comm.frames);
  return recording;
}

// units, unitBytes: how the slices are cut (frames, or blocks of frames).
function finish(container, sample, rate, channels, data) {
  if (rate < MIN_RATE || rate > MAX_RATE) {
    throw new RecordingError(`Its sample rate, ${rate} per second, is outside 8000 to 384000`);
  }
  if (channels < 1 || channels > MAX_CHANNELS) {
    throw new RecordingError(`It has ${channels} channels; 1 to 8 can be read`);
  }
  const unitBytes = sample.block ? sample.block.bytes : sample.bytes * channels;
  return {
    container, encoding: sample.encoding, sampleRate: rate, channels, sample, unitBytes,
    dataStart: data.start, units: Math.floor(Math.max(0, data.size) / unitBytes),
  };
}

function isW64(view) {
  return startsWith(view, 0, W64_RIFF) && startsWith(view, 24, W64_WAVE);
}

// Opens a WAV, W64 or AIFF File; throws RecordingError with the reason when it is not one.
async function openRecording(file) {
  if (file.size === 0) throw new RecordingError('The file is empty');
  const head = await readBytes(file, 0, W64_HEADER_BYTES);
  if (head.byteLength >= 12 && fourCC(head, 0) === 'RIFF' && fourCC(head, 8) === 'WAVE') {
    return openWave(file, false);
  }
  if (isW64(head)) return openWave(file, true);
  if (head.byteLength >= 12 && fourCC(head, 0) === 'FORM' &&
      ['AIFF', 'AIFC'].includes(fourCC(head, 8))) {
    return openAiff(file, head);
  }
  throw new RecordingError('Format not recognised');
}

// Reads the recording's units in slices of sliceUnits, calling each(units, buffer) in turn
// (the buffer may hold more than units units; it is handed back to be read into once each
// returns). A worker of its own, reader (slice-reader.js, ended here), reads them a few slices
// ahead and no more, so the browser's copying of the file's bytes costs the decoding no time and
// memory stays bounded.
async function readSlices(file, recording, sliceUnits, reader, each) {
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
  const firstUnits = Math.max(1, sliceUnits >> FIRST_SLICE_SHIFT);
  reader.postMessage({ file, recording, sliceUnits, firstUnits, ahead: READ_AHEAD });
  try {
    for (;;) {
      const slice = await next();
      if (slice.error) throw new RecordingError(`Cannot read file "${file.name}". ${slice.error}`);
      if (slice.end) return;
      if (slice.units > 0) await each(slice.units, slice.buffer);
      reader.postMessage({ more: true, buffer: slice.buffer }, [slice.buffer]);
    }
  } finally {
    reader.terminate();
  }
}
