// The takes recorded from the sound card: every Record adds one, with its own download, and it
// stays until the user removes it, so that a bad take can be merged with the next. page.js adds
// them and is told when the user asks to merge them.
'use strict';

const Takes = (() => {
  const kept = [];  // { number, name, blob, url, seconds, downloaded }
  let numbered = 0;  // takes ever added: a take keeps its number when others are removed
  let locked = false;  // while a recording runs, its takes cannot be merged
  let onMerge = () => {};

  const list = () => document.getElementById('take-list');
  const mergeButton = () => document.getElementById('merge-takes');

  function show() {
    document.getElementById('takes').hidden = kept.length === 0;
    mergeButton().disabled = locked || kept.length < 2;
  }

  function remove(take) {
    kept.splice(kept.indexOf(take), 1);
    URL.revokeObjectURL(take.url);
    take.item.remove();
    show();
  }

  function item(take) {
    const li = document.createElement('li');
    li.dataset.seconds = take.seconds.toFixed(3);
    const what = document.createElement('span');
    what.textContent = `${take.name}, ${take.seconds.toFixed(1)} s `;
    const link = document.createElement('a');
    link.className = 'button';
    link.id = `download-take-${take.number}`;
    link.href = take.url;
    link.download = take.name;
    link.textContent = `Download take ${take.number}`;
    link.addEventListener('click', () => {
      take.downloaded = true;
      li.dataset.downloaded = 'true';
    });
    const drop = document.createElement('button');
    drop.type = 'button';
    drop.textContent = 'Remove';
    drop.setAttribute('aria-label', `Remove take ${take.number}`);
    drop.addEventListener('click', () => remove(take));
    li.append(what, link, ' ', drop);
    return li;
  }

  return {
    // blob: the take as a WAV file named name, seconds long.
    add(blob, name, seconds) {
      numbered += 1;
      const take = { number: numbered, name, blob, url: URL.createObjectURL(blob), seconds,
                     downloaded: false };
      take.item = item(take);
      kept.push(take);
      list().append(take.item);
      show();
    },
    // Takes the user would lose by leaving: kept and never downloaded.
    undownloaded() {
      return kept.filter((take) => !take.downloaded).length;
    },
    lock(on) {
      locked = on;
      show();
    },
    // merge(files) is called with the takes kept, in the order recorded, as files.
    onMerge(merge) {
      onMerge = merge;
    },
    start() {
      mergeButton().addEventListener('click', () => {
        if (locked || kept.length < 2) return;
        onMerge(kept.map((take) => new File([take.blob], take.name, { type: 'audio/wav' })));
      });
      show();
    },
  };
})();
