// Reads a recording's sample data from its File in slices and hands each over (transferred, not
// copied) to the worker that decodes, never more slices than it has asked for ahead: reading runs
// beside the decoding instead of before it. The slices asked for are read side by side and
// handed over in order: read one at a time, Firefox's reads of a chosen file cannot keep up with
// the decoder. The first slices are smaller, each twice the one before, so that the decoder
// begins before a whole slice is read. The decoder hands each slice's buffer back with its ask
// for more, and the next slices are read into those buffers where the browser can (a byte
// stream), so the reading makes no garbage: fresh buffers of several MiB each, collected only
// now and then, once took the page's memory up and down by a hundred MiB and more.
'use strict';

let job = null;
let credit = 0;
let unit = 0;
let size = 0;  // units of the next slice read
const reads = [];  // in the file's order: { units, bytes }, bytes a promise of the slice's bytes
let handing = false;
let ended = false;
const spare = [];  // buffers handed back, to read into
let intoSpare = true;  // false once the browser cannot read a file into a buffer given

function startReads() {
  const { recording } = job;
  while (credit > 0 && unit < recording.units) {
    credit -= 1;
    const units = Math.min(size, recording.units - unit);
    size = Math.min(2 * size, job.sliceUnits);
    const start = recording.dataStart + unit * recording.unitBytes;
    const end = start + units * recording.unitBytes;
    const bytes = readBytes(job.file.slice(start, end));
    bytes.catch(() => {});  // a read left behind by an error or a shrunk file fails unheard
    reads.push({ units, bytes });
    unit += units;
  }
}

// A slice's bytes: { buffer, bytes }, its first bytes bytes read, into a spare buffer if one
// is big enough.
async function readBytes(blob) {
  const k = intoSpare ? spare.findIndex((buffer) => buffer.byteLength >= blob.size) : -1;
  if (k >= 0) {
    let reader = null;
    try {
      reader = blob.stream().getReader({ mode: 'byob' });
    } catch (error) {
      intoSpare = false;  // not a byte stream here
    }
    if (reader) {
      let [buffer] = spare.splice(k, 1);
      let filled = 0;
      while (filled < blob.size) {
        const { done, value } = await reader.read(new Uint8Array(buffer, filled,
                                                                  blob.size - filled));
        buffer = value.buffer;
        if (done) break;
        filled += value.byteLength;
      }
      reader.releaseLock();
      return { buffer, bytes: filled };
    }
  }
  const buffer = await blob.arrayBuffer();
  return { buffer, bytes: buffer.byteLength };
}

async function handOver() {
  if (handing) return;
  handing = true;
  try {
    const { recording } = job;
    while (reads.length > 0) {
      const { buffer, bytes } = await reads[0].bytes;
      const { units } = reads.shift();
      // A file that shrank while being read ends at its last whole unit.
      const whole = Math.floor(bytes / recording.unitBytes);
      if (whole < units) {
        unit = recording.units;
        reads.length = 0;
      }
      postMessage({ units: whole, buffer }, [buffer]);
    }
    if (unit >= recording.units && !ended) {
      ended = true;
      postMessage({ end: true });
    }
  } catch (error) {
    reads.length = 0;
    unit = job.recording.units;
    ended = true;
    postMessage({ error: error.message || String(error) });
  } finally {
    handing = false;
  }
}

onmessage = (event) => {
  if (event.data.more) {
    credit += 1;
    if (event.data.buffer) spare.push(event.data.buffer);
  } else {
    job = event.data;
    credit = job.ahead;
    unit = 0;
    size = job.firstUnits;
    ended = false;
  }
  startReads();
  handOver();
};
