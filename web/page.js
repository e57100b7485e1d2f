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
  const on_demand = new Set(['csv']);
  const file_names = {spice: 'bandpass-spice.cir', circuit: 'bandpass.cir', plot: 'bandpass.svg',
                      csv: 'bandpass.csv'};
  const download_labels = {spice: 'SPICE netlist', circuit: 'Analyser datafile', plot: 'SVG picture',
                           csv: 'CSV table'};

  // What the option table cannot say: the choices of a NAME, which options
  // belong to which family, and the design the page opens with.
  const hints = {
    family: {choices: ['butterworth', 'chebyshev', 'bessel', 'poles']},
    series: {choices: ['E6', 'E12', 'E24', 'E48', 'E96', 'E192']},
    ripple: {when: (form) => form.family === 'chebyshev'},
    'bandwidth-type': {when: (form) => form.family === 'chebyshev'},
    pole: {repeated: true, when: (form) => form.family === 'poles',
           note: 'several poles separated by blanks'},
  };
  const first_design = {family: 'chebyshev', order: '4', ripple: '0.5', centre: '10000',
                        bandwidth: '2000', gbw: '10', 'total-gain': '10', c1: '2200',
                        series: 'E96'};

  let engine = null;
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
    return given;
  }

  function engine_arguments(given, files) {
    const args = given.map(([name, value]) => value === null ? '--' + name : '--' + name + '=' + value);
    for (const name of files) args.push('--' + name + '=' + output_folder + name);
    return args;
  }

  function run(args) {
    // One argument a line: a field cannot hold a line break.
    const text = engine.ccall('designer_run', 'string', ['string'], [args.join('\n')]);
    return JSON.parse(text);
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

  function redesign() {
    const given = given_options();
    const started = performance.now();
    const live = outputs.filter((name) => !on_demand.has(name));
    const result = run(engine_arguments(given, live));
    const took = performance.now() - started;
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
  }

  // The file an output option writes for the last good design, made now if
  // the live design did not make it.
  function output_file(name) {
    if (!last_good) return null;
    if (name in last_good.result.files) return last_good.result.files[name];
    const result = run(engine_arguments(last_good.given, [name]));
    return result.status === 0 ? result.files[name] : null;
  }

  function download(name) {
    const text = output_file(name);
    if (text === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
    link.download = file_names[name] || 'bandpass-' + name + '.txt';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function build_page() {
    const table = JSON.parse(engine.ccall('designer_options', 'string', [], []));
    outputs = table.filter((o) => o.argument === 'PATH').map((o) => o.name);
    options = table.filter((o) => o.argument !== 'PATH');
    const form = $('design');
    for (const option of options) form.append(make_field(option));
    for (const name of outputs) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'download-' + name;
      button.textContent = download_labels[name] || name;
      button.addEventListener('click', () => download(name));
      $('downloads').append(button);
    }
    form.addEventListener('input', redesign);
    form.addEventListener('change', redesign);
    form.addEventListener('submit', (event) => event.preventDefault());
    $('copy').addEventListener('click', () => navigator.clipboard.writeText($('command').textContent));
    window.addEventListener('hashchange', () => {
      if (restore(location.hash)) redesign();
    });
    if (!restore(location.hash)) restore(new URLSearchParams(first_design).toString());
    redesign();
  }

  // For users' own scripts and the page's tests: the running engine.
  window.designer_page = {
    run: (args) => run(args),
    output_file,
    redesign,
  };

  create_designer({stdin: () => null}).then((module) => {
    engine = module;
    build_page();
    document.body.dataset.ready = '1';
  });
})();
