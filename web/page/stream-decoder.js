// FLAC, MP3, Ogg Vorbis and Opus, decoded in the worker by the WebAssembly decoders the page
// carries (decoders/, from the wasm-audio-decoders packages), fed the file in slices as WAV is:
// memory stays bounded, progress follows the bytes read, and ending the worker stops it at once.
// Their own worker versions are not used: the page's Content-Security-Policy refuses the blob
// workers they start, and this already runs off the page's thread.
'use strict';

// Bytes of the compressed file read and decoded at a time: a slice of MP3 at 128 kbit/s is half
// a minute of sound, its floats a few MiB.
const STREAM_SLICE_BYTES = 1 << 18;
// Bytes at the start of an Ogg stream in which its first packet names the codec.
const OGG_HEAD_BYTES = 512;
// ID3v2: the tag header's bytes, and where its size (four 7-bit bytes) lies.
const ID3_HEADER_BYTES = 10;
const ID3_SIZE_AT = 6;
// MPEG audio frames begin with eleven set bits.
const MPEG_SYNC_MASK = 0xe0;
const MPEG_HEADER_BYTES = 4;

// Each codec: its script, the decoder it makes, what the reports call its container and coding.
const STREAM_CODECS = {
  flac: {
    script: 'decoders/flac-decoder.min.js',
    make: () => new self['flac-decoder'].FLACDecoder(),
    container: 'FLAC',
    encoding: (audio) => `PCM ${audio.bitDepth}-bit`,
  },
  vorbis: {
    script: 'decoders/ogg-vorbis-decoder.min.js',
    make: () => new self['ogg-vorbis-decoder'].OggVorbisDecoder(),
    container: 'Ogg',
    encoding: () => 'Vorbis',
  },
  opus: {
    script: 'decoders/ogg-opus-decoder.min.js',
    make: () => new self['ogg-opus-decoder'].OggOpusDecoder(),
    container: 'Ogg',
    encoding: () => 'Opus',
  },
  mp3: {
    script: 'decoders/mpg123-decoder.min.js',
    make: () => new self['mpg123-decoder'].MPEGDecoder(),
    container: 'MPEG',
    encoding: () => 'MPEG Layer III',
  },
};

function findBytes(bytes, text, limit) {
  outer: for (let i = 0; i + text.length <= Math.min(bytes.length, limit); ++i) {
    for (let j = 0; j < text.length; ++j) {
      if (bytes[i + j] !== text.charCodeAt(j)) continue outer;
    }
    return i;
  }
  return -1;
}

// An MPEG audio frame's channels, from its header's mode: mpg123-decoder gives two channels
// even for one, and the program, as libsndfile, reads one.
const MPEG_MODE_MONO = 3;
function mpegChannels(bytes, at) {
  return bytes[at + 3] >> 6 === MPEG_MODE_MONO ? 1 : 2;
}

function isMpegFrame(bytes, at) {
  if (at + 3 >= bytes.length) return false;
  if (bytes[at] !== 0xff || (bytes[at + 1] & MPEG_SYNC_MASK) !== MPEG_SYNC_MASK) return false;
  const version = (bytes[at + 1] >> 3) & 3;  // 1 is reserved
  const layer = (bytes[at + 1] >> 1) & 3;  // 0 is reserved
  const rate = (bytes[at + 2] >> 2) & 3;  // 3 is reserved
  const bitrate = bytes[at + 2] >> 4;  // 15 is bad
  return version !== 1 && layer !== 0 && rate !== 3 && bitrate !== 15;
}

async function fileBytes(file, start, end) {
  return new Uint8Array(await file.slice(start, end).arrayBuffer());
}

// The kinds of file (the engine's names) streamed here.
const STREAM_KINDS = new Set(['flac', 'ogg', 'mp3']);

// The decoder for file, of kind (one of STREAM_KINDS), and what it needs to know of the file:
// { codec, channels } (channels where the decoder's own count is not the file's). Throws
// RecordingError for an Ogg stream of another codec.
async function streamCodec(file, kind) {
  if (kind === 'flac') return { codec: 'flac' };
  const head = await fileBytes(file, 0, OGG_HEAD_BYTES);
  if (kind === 'ogg') {
    if (findBytes(head, 'OpusHead', OGG_HEAD_BYTES) >= 0) return { codec: 'opus' };
    if (findBytes(head, '\x01vorbis', OGG_HEAD_BYTES) >= 0) return { codec: 'vorbis' };
    throw new RecordingError(`Cannot read recording "${file.name}". Its Ogg stream is neither ` +
                             'Vorbis nor Opus');
  }
  let frame = head;
  if (String.fromCharCode(...head.subarray(0, 3)) === 'ID3' && head.length >= ID3_HEADER_BYTES) {
    let at = ID3_HEADER_BYTES;
    for (let k = 0; k < 4; ++k) at += (head[ID3_SIZE_AT + k] & 0x7f) << (7 * (3 - k));
    frame = await fileBytes(file, at, at + MPEG_HEADER_BYTES);
  }
  return { codec: 'mp3', channels: isMpegFrame(frame, 0) ? mpegChannels(frame, 0) : 0 };
}

// Decodes take.file, of stream (streamCodec's), into the engine's decoder, started once the
// first samples tell the rate and channels. progress(fraction) follows the bytes read.
async function decodeStream(take, stream, decoder, reader, progress) {
  const kind = STREAM_CODECS[stream.codec];
  const cannotRead = `Cannot read recording "${take.name}"`;
  importScripts(kind.script);
  const codec = kind.make();
  try {
    await codec.ready;
    let started = false;
    let channels = 0;
    const feed = (audio) => {
      if (audio.samplesDecoded === 0) return;
      if (!started) {
        channels = stream.channels || audio.channelData.length;
        if (channels > MAX_CHANNELS) {
          throw new RecordingError(`${cannotRead}. It has ${channels} channels; 1 to ` +
                                   `${MAX_CHANNELS} can be read`);
        }
        checked(decoder.start(take.name, kind.container, kind.encoding(audio), audio.sampleRate,
                              channels));
        started = true;
      }
      const planes = audio.channelData;
      for (let at = 0; at < audio.samplesDecoded; at += SLICE_FRAMES) {
        const n = Math.min(SLICE_FRAMES, audio.samplesDecoded - at);
        const input = decoder.input(n);
        for (let c = 0; c < channels; ++c) {
          const plane = planes[c];
          for (let i = 0; i < n; ++i) input[i * channels + c] = plane[at + i];
        }
        checked(decoder.feed(n));
      }
    };
    const bytes = { dataStart: 0, unitBytes: 1, units: take.file.size };
    let done = 0;
    await readSlices(take.file, bytes, STREAM_SLICE_BYTES, reader, async (n, buffer) => {
      // A copy: the decoders may keep the bytes of a frame cut at the slice's end, and the
      // buffer goes back to the reader.
      feed(await codec.decode(new Uint8Array(buffer, 0, n).slice()));
      done += n;
      if (started) progress(done / Math.max(1, bytes.units));
    });
    if (codec.flush) feed(await codec.flush());
    if (!started) throw new RecordingError(`${cannotRead}. It holds no sound that can be decoded`);
  } finally {
    codec.free();
  }
}
