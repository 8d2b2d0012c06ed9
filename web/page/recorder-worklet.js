// The sound card's input, gathered into chunks of a few thousand frames (one message per render
// quantum would flood the page) and handed on interleaved.
'use strict';

const CHUNK_FRAMES = 4096;

class Recorder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.channels = 0;
    this.chunk = null;
    this.used = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'flush') this.flush();
    };
  }

  flush() {
    if (this.used > 0) {
      const data = this.chunk.slice(0, this.used * this.channels);
      this.port.postMessage({ channels: this.channels, data }, [data.buffer]);
    }
    this.used = 0;
    this.port.postMessage({ flushed: true });
  }

  process(inputs) {
    const input = inputs[0];
    if (!input || input.length === 0) return true;
    if (this.channels === 0) {
      this.channels = input.length;
      this.chunk = new Float32Array(CHUNK_FRAMES * this.channels);
    }
    const frames = input[0].length;
    for (let i = 0; i < frames; ++i) {
      for (let c = 0; c < this.channels; ++c) {
        this.chunk[(this.used + i) * this.channels + c] = (input[c] || input[0])[i];
      }
      if (this.used + i + 1 === CHUNK_FRAMES) {
        const data = this.chunk;
        this.port.postMessage({ channels: this.channels, data }, [data.buffer]);
        this.chunk = new Float32Array(CHUNK_FRAMES * this.channels);
        this.used = -(i + 1);
      }
    }
    this.used += frames;
    return true;
  }
}

registerProcessor('recorder', Recorder);
