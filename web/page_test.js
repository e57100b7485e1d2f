// The page's checks, evaluated inside the page by browser_test.py, which
// first sets `expected_cases`: for each design, the address to open and
// what the command line printed and wrote for the same options. The value
// is a promise of the results, a line each.
(function () {
  'use strict';
  const lines = [];
  const $ = (id) => document.getElementById(id);

  function check(name, condition, detail) {
    lines.push((condition ? 'PASS ' : 'FAIL ') + name + (condition ? '' : ': ' + detail));
  }

  function first_difference(got, wanted) {
    let i = 0;
    while (i < got.length && i < wanted.length && got[i] === wanted[i]) ++i;
    return 'differs at character ' + i + ': got ' + JSON.stringify(got.slice(i, i + 60)) +
           ', wanted ' + JSON.stringify(wanted.slice(i, i + 60));
  }

  function same(name, got, wanted) {
    check(name, got === wanted, got === wanted ? '' : first_difference(String(got), wanted));
  }

  function open(address) {
    return new Promise((resolve) => {
      window.addEventListener('hashchange', () => window.designer_page.settled().then(resolve),
                              {once: true});
      location.hash = address;
    });
  }

  async function run_case(test) {
    const previous_report = $('report').textContent;
    await open(test.address);
    const name = test.name;
    same(name + ': address', location.hash, test.address);
    same(name + ': command line', $('command').textContent, test.command);
    if (test.status === 0) {
      same(name + ': report', $('report').textContent, test.stdout);
      same(name + ': warnings', $('warnings').textContent, test.stderr.trimEnd());
      check(name + ': not greyed', !$('report').classList.contains('stale'), 'report greyed');
      for (const [output, content] of Object.entries(test.files)) {
        same(name + ': ' + output, await window.designer_page.output_file(output), content);
      }
      const svg = $('plot').querySelector('svg');
      check(name + ': inline picture', svg !== null, 'no svg in #plot');
    } else {
      const message = test.stderr.split('\n')[0];
      check(name + ': greyed', $('report').classList.contains('stale'), 'report not greyed');
      same(name + ': last good report kept', $('report').textContent, previous_report);
      if (test.field) {
        const field = $('option-' + test.field);
        same(name + ': field marked', field.getAttribute('aria-invalid'), 'true');
        same(name + ': message at the field', $('option-' + test.field + '-error').textContent,
             message);
      } else {
        same(name + ': messages', $('warnings').textContent, test.stderr.trimEnd());
      }
    }
    if (test.timed) {
      // The time of a redesign once the browser has compiled the engine
      // fully: the median of a few.
      const times = [];
      for (let i = 0; i < 9; ++i) {
        await window.designer_page.redesign();
        times.push(Number($('timing').dataset.ms));
      }
      times.sort((a, b) => a - b);
      lines.push('TIME ' + name + ': ' + times[4].toFixed(1) + ' ms (median of 9 redesigns)');
    }
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // A design that would run for minutes, then a change: the page drops the
  // long run and shows the new design.
  async function long_run_abandoned() {
    const test = window.expected_cases[0];
    location.hash = window.long_run_address;
    await sleep(1000);
    const started = performance.now();
    await open(test.address);
    const took = performance.now() - started;
    same('long run abandoned: the next design shown', $('report').textContent, test.stdout);
    check('long run abandoned: within 10 s', took < 10000, took + ' ms');
  }

  // Every field has a label tied to it, and a help line it points to.
  function labels_tied() {
    for (const field of document.querySelectorAll('#design input, #design select')) {
      const label = document.querySelector('label[for="' + field.id + '"]');
      check('label of ' + field.id, label !== null && label.textContent.startsWith(field.name),
            'no label');
      const help = document.getElementById(field.id + '-help');
      check('help of ' + field.id, help !== null &&
            field.getAttribute('aria-describedby').includes(help.id), 'no help');
    }
  }

  // Every field sits in a group of the form under its legend.
  function fields_grouped() {
    for (const field of document.querySelectorAll('#design .field')) {
      const group = field.closest('fieldset');
      const legend = group && group.querySelector(':scope > legend');
      check('group of ' + field.dataset.option, legend !== null && legend.textContent !== '',
            'not in a fieldset with a legend');
    }
  }

  async function run_all() {
    while (document.body.dataset.ready !== '1') await sleep(10);
    same('engine in a worker', document.body.dataset.engine, 'worker');
    labels_tied();
    fields_grouped();
    for (const test of window.expected_cases) {
      try {
        await run_case(test);
      } catch (error) {
        check(test.name, false, String(error));
      }
    }
    await long_run_abandoned();
    lines.push('DONE');
    return lines.join('\n');
  }

  return run_all();
})();
