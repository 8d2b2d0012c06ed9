// The page from the keyboard and a screen reader, and on a first visit: the file chooser from a
// button and from the drop zone, the table's rows reached and opened from the keyboard, and the
// one line a page opened as a file shows instead of failing.
'use strict';

const Access = (() => {
  const OPEN_KEYS = new Set(['Enter', ' ']);
  // The column under whose name an opened row shows the columns left out.
  const NAME_COLUMN = 2;
  let current = null;  // the row of the table in the Tab order

  function chooseFiles() {
    document.getElementById('files').click();
  }

  function wireChooser() {
    document.getElementById('choose').addEventListener('click', chooseFiles);
    const drop = document.getElementById('drop');
    drop.addEventListener('keydown', (event) => {
      if (event.target !== drop || !OPEN_KEYS.has(event.key)) return;
      event.preventDefault();  // Space would scroll the page
      chooseFiles();
    });
    drop.addEventListener('click', chooseFiles);
  }

  // The row's name when it has focus, "#: 3, Type: D, ...", and where the table leaves
  // columns out (narrow screens), those columns under its name when it is opened.
  function addDetails(row) {
    const headers = document.getElementById('blocks').tHead.rows[0].cells;
    const more = document.createElement('div');
    more.className = 'more';
    const said = [];
    for (let k = 0; k < row.cells.length; ++k) {
      const text = row.cells[k].textContent;
      if (text === '') continue;
      said.push(`${headers[k].textContent}: ${text}`);
      if (!headers[k].classList.contains('narrow-hidden')) continue;
      const line = document.createElement('div');
      line.textContent = said[said.length - 1];
      more.append(line);
    }
    row.setAttribute('aria-label', said.join(', '));
    if (more.childElementCount > 0) row.cells[NAME_COLUMN].append(more);
  }

  function focusRow(row) {
    if (!row) return;
    if (current && current !== row) current.tabIndex = -1;
    current = row;
    row.tabIndex = 0;
    row.focus();
  }

  function toggle(row) {
    row.setAttribute('aria-expanded', String(row.getAttribute('aria-expanded') !== 'true'));
  }

  // The next row shown from row, in the direction step (+1 or -1).
  function shownFrom(row, step) {
    const after = (r) => (step > 0 ? r.nextElementSibling : r.previousElementSibling);
    let next = after(row);
    while (next && next.hidden) next = after(next);
    return next;
  }

  function onRowKey(event) {
    const row = event.target.closest('tr');
    if (!row || row.parentElement !== event.currentTarget) return;
    const body = event.currentTarget;
    const shown = () => [...body.rows].filter((r) => !r.hidden);
    if (OPEN_KEYS.has(event.key)) {
      toggle(row);
    } else if (event.key === 'ArrowDown') {
      focusRow(shownFrom(row, 1));
    } else if (event.key === 'ArrowUp') {
      focusRow(shownFrom(row, -1));
    } else if (event.key === 'Home') {
      focusRow(shown()[0]);
    } else if (event.key === 'End') {
      focusRow(shown().pop());
    } else {
      return;
    }
    event.preventDefault();
  }

  return {
    // False, with the one line saying how to serve the page, when it was opened as a file.
    served() {
      const note = document.getElementById('served-note');
      if (location.protocol === 'file:') {
        note.hidden = false;
        for (const control of document.querySelectorAll('button, input')) control.disabled = true;
        document.getElementById('drop').setAttribute('aria-disabled', 'true');
        return false;
      }
      note.hidden = true;
      return true;
    },
    start() {
      wireChooser();
      const body = document.getElementById('blocks').tBodies[0];
      body.addEventListener('keydown', onRowKey);
      body.addEventListener('click', (event) => {
        const row = event.target.closest('tr');
        if (row && row.parentElement === body) {
          focusRow(row);
          toggle(row);
        }
      });
    },
    // A row of the table, its cells just made: reachable from the keyboard and openable.
    rowFilled(row) {
      row.tabIndex = -1;
      row.setAttribute('aria-expanded', 'false');
      addDetails(row);
    },
    // The rows changed or another page of them is shown: the first shown row is the one in
    // the Tab order unless the row there still is.
    rowsShown(first) {
      if (current && current.isConnected && !current.hidden) return;
      current = null;
      if (first && first.firstChild) {
        current = first;
        first.tabIndex = 0;
      }
    },
  };
})();
