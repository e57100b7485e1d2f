// The page around the designer's command line. The form is made from the
// program's own option table; every change becomes an argument vector that
// the command line runs, and the page shows what the run printed and wrote.
// No design arithmetic happens here.
(function () {
  'use strict';
  if (typeof document === 'undefined') return;  // loaded by node: the engine alone

  const program = 'bandpass-designer';
  // Where the page's outputs go inside the engine's file system; the live
  // design writes all but those named in `on_demand`, which are made when
  // downloaded.
  const output_folder = '/out/';
  const on_demand = new Set(['csv', 'runs-csv']);
  const file_names = {spice: 'bandpass-spice.cir', circuit: 'bandpass.cir', plot: 'bandpass.svg',
                      csv: 'bandpass.csv', 'runs-csv': 'bandpass-runs.csv'};
  const download_labels = {spice: 'SPICE netlist', circuit: 'Analyser datafile', plot: 'SVG picture',
                           csv: 'CSV table', 'runs-csv': 'Tolerance runs CSV'};
  // A run still going after this long is abandoned when the input changes.
  const patience_ms = 300;

  // What the option table cannot say: the choices of a NAME, which options
  // belong to which family, and the design the page opens with.
  const hints = {
    family: {choices: ['butterworth', 'chebyshev', 'bessel', 'poles']},
    series: {choices: ['E6', 'E12', 'E24', 'E48', 'E96', 'E192']},
    ripple: {when: (form) => form.family === 'chebyshev'},
    'bandwidth-type': {when: (form) => form.family === 'chebyshev'},
    pole: {repeated: true, when: (form) => form.family === 'poles',
           note: 'several poles separated by blanks'},
    'capacitor-series': {choices: ['E6', 'E12', 'E24']},
    'series-per-part': {when: (form) => form.series !== ''},
    stopband: {repeated: true, note: 'several separated by blanks'},
    runs: {when: (form) => form.tolerance !== ''},
    seed: {when: (form) => form.tolerance !== ''},
    'yield-db': {when: (form) => form.tolerance !== ''},
    'gain-split': {when: (form) => form['total-gain'] !== ''},
  };
  // The form's groups, each a fieldset under its legend, its options in this
  // order; an option named in none of them goes into the last, so that a new
  // option still appears.
  const groups = [
    ['Prototype', ['family', 'order', 'ripple', 'bandwidth-type', 'pole', 'stopband']],
    ['Band', ['centre', 'bandwidth', 'correct-centre']],
    ['Op-amp and gain', ['gbw', 'total-gain', 'stage-gain', 'gain-split']],
    ['Parts', ['c1', 'series', 'capacitor-series', 'series-per-part', 'refine']],
    ['Tolerance', ['tolerance', 'runs', 'seed', 'yield-db']],
    ['Report', ['sensitivity']],
  ];
  const other_group = 'Other';
  // Outputs some options need: without them the command line refuses them.
  const output_needs = {'runs-csv': (form) => form.tolerance !== ''};
  const first_design = {family: 'chebyshev', order: '4', ripple: '0.5', centre: '10000',
                        bandwidth: '2000', gbw: '10', 'total-gain': '10', c1: '2200',
                        series: 'E96'};

  let engine = null;  // an Engine
  let options = [];  // design options: the table's rows that are not outputs
  let outputs = [];  // the table's PATH options
  let last_good = null;  // the last design made: its arguments and result

  const $ = (id) => document.getElementById(id);

  function field_id(name) { return 'option-' + name; }

  function choices_of(option) {
    const hint = hints[option.name] || {};
    if (hint.choices) return hint.choices;
    return option.argument.includes('|') ? option.argument.split('|') : null;
  }

  function make_field(option) {
    const row = document.createElement('div');
    row.className = 'field';
    row.dataset.option = option.name;
    const id = field_id(option.name);
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = option.name + (option.argument ? ' ' + option.argument : '');
    let input;
    const choices = choices_of(option);
    if (option.argument === '') {
      input = document.createElement('input');
      input.type = 'checkbox';
    } else if (choices) {
      input = document.createElement('select');
      input.add(new Option('(none)', ''));
      for (const choice of choices) input.add(new Option(choice, choice));
    } else {
      input = document.createElement('input');
      input.type = 'text';
      input.spellcheck = false;
      input.autocomplete = 'off';
    }
    input.id = id;
    input.name = option.name;
    const help = document.createElement('small');
    help.id = id + '-help';
    const note = (hints[option.name] || {}).note;
    help.textContent = option.help + (note ? ' (' + note + ')' : '');
    const error = document.createElement('span');
    error.id = id + '-error';
    error.className = 'error';
    error.setAttribute('role', 'alert');
    input.setAttribute('aria-describedby', help.id + ' ' + error.id);
    row.append(label, input, help, error);
    return row;
  }

  // The fieldsets of the form, in the order of `groups`, each holding its
  // options' fields; groups with no option of the table are left out.
  function make_groups(table) {
    const by_name = new Map(table.map((option) => [option.name, option]));
    const placed = new Set();
    const sets = [];
    for (const [legend, names] of groups) {
      const members = names.filter((name) => by_name.has(name));
      members.forEach((name) => placed.add(name));
      sets.push([legend, members.map((name) => by_name.get(name))]);
    }
    sets.push([other_group, table.filter((option) => !placed.has(option.name))]);
    return sets.filter(([, members]) => members.length > 0).map(([legend, members]) => {
      const fieldset = document.createElement('fieldset');
      fieldset.dataset.group = legend;
      const title = document.createElement('legend');
      title.textContent = legend;
      fieldset.append(title, ...members.map(make_field));
      return fieldset;
    });
  }

  // A group is hidden when none of its fields is shown.
  function hide_empty_groups() {
    for (const fieldset of $('design').querySelectorAll('fieldset')) {
      fieldset.hidden = !fieldset.querySelector('.field:not([hidden])');
    }
  }

  function input_of(name) { return $(field_id(name)); }

  function form_values() {
    const values = {};
    for (const option of options) {
      const input = input_of(option.name);
      values[option.name] = input.type === 'checkbox' ? input.checked : input.value.trim();
    }
    return values;
  }

  function relevant(option, values) {
    const hint = hints[option.name] || {};
    return !hint.when || hint.when(values);
  }

  // The design options as given: [name, value] pairs, value null for a switch.
  function given_options() {
    const values = form_values();
    const given = [];
    for (const option of options) {
      const row = input_of(option.name).closest('.field');
      row.hidden = !relevant(option, values);
      if (row.hidden) continue;
      const value = values[option.name];
      if (option.argument === '') {
        if (value) given.push([option.name, null]);
      } else if (value !== '') {
        const repeated = (hints[option.name] || {}).repeated;
        for (const one of repeated ? value.split(/\s+/) : [value]) given.push([option.name, one]);
      }
    }
    hide_empty_groups();
    return given;
  }

  function engine_arguments(given, files) {
    const args = given.map(([name, value]) => value === null ? '--' + name : '--' + name + '=' + value);
    for (const name of files) args.push('--' + name + '=' + output_folder + name);
    return args;
  }

  function run(args) {
    // One argument a line: a field cannot hold a line break.
    return engine.call('designer_run', args.join('\n')).then(JSON.parse);
  }

  function shell_word(text) {
    return /^[A-Za-z0-9_.,:=\/+-]+$/.test(text) ? text : "'" + text.replace(/'/g, "'\\''") + "'";
  }

  // The command line, an option and its value a piece: the box breaks
  // its lines between options, never inside one.
  function command_pieces(given) {
    const pieces = [program];
    for (const [name, value] of given) {
      pieces.push('--' + name + (value === null ? '' : ' ' + shell_word(value)));
    }
    return pieces;
  }

  function show_command(given) {
    const box = $('command');
    box.textContent = '';
    command_pieces(given).forEach((piece, i) => {
      if (i > 0) box.append(' ');
      const span = document.createElement('span');
      span.textContent = piece;
      box.append(span);
    });
  }

  function address_of(given) {
    const params = new URLSearchParams();
    for (const [name, value] of given) params.append(name, value === null ? '1' : value);
    return '#' + params.toString();
  }

  // The form from an address; false when it holds no design.
  function restore(address) {
    const params = new URLSearchParams(address.replace(/^#/, ''));
    if ([...params.keys()].length === 0) return false;
    for (const option of options) {
      const input = input_of(option.name);
      const values = params.getAll(option.name);
      if (input.type === 'checkbox') {
        input.checked = values.length > 0 && values[values.length - 1] !== '0';
      } else {
        input.value = (hints[option.name] || {}).repeated ? values.join(' ')
                                                          : (values[values.length - 1] || '');
      }
    }
    return true;
  }

  function clear_marks() {
    for (const option of options) {
      input_of(option.name).removeAttribute('aria-invalid');
      $(field_id(option.name) + '-error').textContent = '';
    }
  }

  // The option a usage message is about: the first visible field it names.
  function field_named_in(message) {
    for (const match of message.matchAll(/--([a-z0-9-]+)/g)) {
      const input = input_of(match[1]);
      if (input && !input.closest('.field').hidden) return input;
    }
    return null;
  }

  function show_failure(result) {
    const message = result.stderr.split('\n')[0];
    const field = result.status === 2 ? field_named_in(message) : null;
    if (field) {
      field.setAttribute('aria-invalid', 'true');
      $(field.id + '-error').textContent = message;
      // The form scrolls on its own on a wide screen: the marked field is
      // brought into its view.
      field.closest('.field').scrollIntoView({block: 'nearest'});
      $('warnings').textContent = '';
    } else {
      $('warnings').textContent = result.status === 2 ? message : result.stderr.trimEnd();
    }
    $('warnings').classList.toggle('failed', !field);
    for (const id of ['report', 'plot']) $(id).classList.add('stale');
  }

  function show_design(result) {
    $('warnings').textContent = result.stderr.trimEnd();
    $('warnings').classList.remove('failed');
    $('report').textContent = result.stdout;
    const svg = result.files.plot || '';
    $('plot').innerHTML = svg.replace(/^<\?xml[^>]*>\s*/, '');
    for (const id of ['report', 'plot']) $(id).classList.remove('stale');
  }

  // Redesigns run one at a time; changes made meanwhile are gathered into
  // the next. A run that is still going when the input changes, after
  // patience_ms, is abandoned with its engine.
  let wanted = null;  // the options to design next, if any
  let running = null;  // {started} of the run in progress
  const settled_waiters = [];

  function settled() {
    if (!running && !wanted) return Promise.resolve();
    return new Promise((resolve) => settled_waiters.push(resolve));
  }

  function redesign() {
    wanted = given_options();
    if (!running) {
      design_wanted();
    } else if (performance.now() - running.started > patience_ms) {
      engine.restart();
    }
    return settled();
  }

  function show_result(given, result, took) {
    clear_marks();
    show_command(given);
    history.replaceState(null, '', address_of(given));
    if (result.status === 0) {
      last_good = {given, result};
      show_design(result);
    } else {
      show_failure(result);
    }
    $('timing').textContent = 'Designed in ' + took.toFixed(1) + ' ms';
    $('timing').dataset.ms = took.toFixed(3);
    const values = form_values();
    for (const [name, needs] of Object.entries(output_needs)) {
      const button = $('download-' + name);
      if (button) button.hidden = !needs(values);
    }
  }

  async function design_wanted() {
    while (wanted) {
      const given = wanted;
      wanted = null;
      running = {started: performance.now()};
      const slow = setTimeout(() => { $('timing').textContent = 'Designing…'; }, 100);
      try {
        const live = outputs.filter((name) => !on_demand.has(name));
        const result = await run(engine_arguments(given, live));
        show_result(given, result, performance.now() - running.started);
      } catch (error) {
        // An abandoned run was restarted for a newer design; a stopped
        // engine is said so and started again.
        if (error instanceof EngineStopped) {
          $('warnings').textContent = program + ': the engine stopped: ' + error.message;
          $('warnings').classList.add('failed');
          for (const id of ['report', 'plot']) $(id).classList.add('stale');
          engine.restart();
        }
      }
      clearTimeout(slow);
      running = null;
    }
    settled_waiters.splice(0).forEach((resolve) => resolve());
  }

  // The file an output option writes for the last good design, made now if
  // the live design did not make it; null when the design cannot make it.
  async function output_file(name) {
    await settled();
    if (!last_good) return null;
    if (name in last_good.result.files) return last_good.result.files[name];
    const result = await run(engine_arguments(last_good.given, [name]));
    if (result.status !== 0) {
      $('warnings').textContent = result.stderr.split('\n')[0];
      return null;
    }
    return result.files[name];
  }

  async function download(name) {
    const text = await output_file(name);
    if (text === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
    link.download = file_names[name] || 'bandpass-' + name + '.txt';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function build_page(table) {
    outputs = table.filter((o) => o.argument === 'PATH').map((o) => o.name);
    options = table.filter((o) => o.argument !== 'PATH');
    const form = $('design');
    form.append(...make_groups(options));
    for (const name of outputs) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'download-' + name;
      button.textContent = download_labels[name] || name;
      button.addEventListener('click', () => download(name));
      $('downloads').append(button);
    }
    form.addEventListener('input', () => { redesign(); });
    form.addEventListener('change', () => { redesign(); });
    form.addEventListener('submit', (event) => event.preventDefault());
    $('copy').addEventListener('click', () => {
      // Where the clipboard is refused, the command is selected for the
      // keyboard's copy instead.
      const select = () => window.getSelection().selectAllChildren($('command'));
      if (!navigator.clipboard) return select();
      navigator.clipboard.writeText($('command').textContent).catch(select);
    });
    window.addEventListener('hashchange', () => {
      if (restore(location.hash)) redesign();
    });
    if (!restore(location.hash)) restore(new URLSearchParams(first_design).toString());
    redesign();
  }

  // The engine runs in a worker, so that no design can stop the page; the
  // worker is made from this very script's engine (the wasm is inside it),
  // which works from a file too. Where no worker can be made, the engine
  // runs in the page.
  function worker_main() {
    const ready = create_designer({stdin: () => null});
    onmessage = (event) => {
      const {id, name, text} = event.data;
      ready.then((module) => {
        const argument_types = name === 'designer_run' ? ['string'] : [];
        const reply = module.ccall(name, 'string', argument_types, name === 'designer_run' ? [text] : []);
        postMessage({id, reply});
      }).catch((error) => postMessage({id, error: String(error)}));
    };
  }

  // The engine itself failed (a fault in the program, not in the design):
  // it is started afresh.
  class EngineStopped extends Error {}

  function worker_engine() {
    const source = 'var _scriptDir;\nvar create_designer = ' + create_designer.toString() +
                   ';\n(' + worker_main.toString() + ')();\n';
    const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    let worker = null;
    let next_id = 0;
    const pending = new Map();
    const start = () => {
      worker = new Worker(url);
      worker.onmessage = (event) => {
        const waiting = pending.get(event.data.id);
        pending.delete(event.data.id);
        if (!waiting) return;
        if ('error' in event.data) {
          waiting.reject(new EngineStopped(event.data.error));
        } else {
          waiting.resolve(event.data.reply);
        }
      };
    };
    start();
    return {
      call(name, text) {
        const id = ++next_id;
        return new Promise((resolve, reject) => {
          pending.set(id, {resolve, reject});
          worker.postMessage({id, name, text});
        });
      },
      restart() {
        worker.terminate();
        for (const waiting of pending.values()) waiting.reject(new Error('abandoned'));
        pending.clear();
        start();
      },
    };
  }

  async function page_engine() {
    const module = await create_designer({stdin: () => null});
    return {
      call: async (name, text) =>
        module.ccall(name, 'string', name === 'designer_run' ? ['string'] : [],
                     name === 'designer_run' ? [text] : []),
      restart() {},
    };
  }

  async function start_engine() {
    try {
      const worker = worker_engine();
      await worker.call('designer_options', '');
      return {worker: true, engine: worker};
    } catch (error) {
      return page_engine();
    }
  }

  // For users' own scripts and the page's tests: a run of the command line
  // (a promise of its status, standard output, standard error and files),
  // the files of the design shown, a redesign from the form, and a promise
  // that is kept once the page has shown the last change.
  window.designer_page = {run, output_file, redesign, settled};

  start_engine().then(async (started) => {
    engine = started.worker ? started.engine : started;
    document.body.dataset.engine = started.worker ? 'worker' : 'page';
    const table = JSON.parse(await engine.call('designer_options', ''));
    build_page(table);
    document.body.dataset.ready = '1';
  });
})();
