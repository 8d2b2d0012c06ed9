// Reads a recording's sample data from its File in slices and hands each over (transferred, not
// copied) to the worker that decodes, never more slices than it has asked for ahead: reading runs
// beside the decoding instead of before it.
'use strict';

let job = null;
let credit = 0;
let frame = 0;
let reading = false;

async function pump() {
  if (reading) return;
  reading = true;
  try {
    const { recording } = job;
    while (credit > 0 && frame < recording.frames) {
      credit -= 1;
      const frames = Math.min(job.sliceFrames, recording.frames - frame);
      const start = recording.dataStart + frame * recording.frameBytes;
      const end = start + frames * recording.frameBytes;
      const buffer = await job.file.slice(start, end).arrayBuffer();
      // A file that shrank while being read ends at its last whole frame.
      const whole = Math.floor(buffer.byteLength / recording.frameBytes);
      frame = whole < frames ? recording.frames : frame + frames;
      postMessage({ frames: whole, buffer }, [buffer]);
    }
    if (frame >= recording.frames) postMessage({ end: true });
  } catch (error) {
    postMessage({ error: error.message || String(error) });
  } finally {
    reading = false;
  }
}

onmessage = (event) => {
  if (event.data === 'more') {
    credit += 1;
  } else {
    job = event.data;
    credit = job.ahead;
    frame = 0;
  }
  pump();
};
