#!/usr/bin/env python3
"""The page in a real browser against the command line.

For each design of the table below, runs the command-line program with its
options and every output, then drives headless Chromium over the DevTools
protocol (on a pipe: no port, no extra package): it opens the page from its
file, and the page's own checks (page_test.js, evaluated in the page) open
the address that holds each design and compare the report, warnings, marked
fields, command line and downloads with what the program printed and wrote,
and the address with the one opened. Then screenshots at a desktop and a
phone width.

usage: browser_test.py PROGRAM PAGE_DIR SCREENSHOT_DIR
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

PAGE = 'bandpass-designer.html'
SCRIPT = 'bandpass-designer.js'
LIVE_OUTPUTS = ['spice', 'circuit', 'plot']
ON_DEMAND_OUTPUTS = ['csv']

# name, the design options (in the order of the option table, as the page
# writes them), and for a refused design the field it is about.
CASES = [
    ('butterworth, total gain, E24',
     ['--family', 'butterworth', '--order', '3', '--centre', '1000', '--bandwidth', '200',
      '--gbw', '1', '--total-gain', '5', '--c1', '10000', '--series', 'E24'], None),
    ('chebyshev, stage gains, centred',
     ['--family', 'chebyshev', '--order', '4', '--ripple', '0.5', '--centre', '10000',
      '--bandwidth', '2000', '--correct-centre', '--gbw', '10', '--stage-gain', '2,3,2,3',
      '--c1', '2200', '--series', 'E96'], None),
    ('chebyshev 3 dB band, total gain',
     ['--family', 'chebyshev', '--order', '2', '--ripple', '1', '--bandwidth-type', '3db',
      '--centre', '455000', '--bandwidth', '10000', '--gbw', '100', '--total-gain', '1',
      '--c1', '100'], None),
    ('bessel, one stage gain, C1 each',
     ['--family', 'bessel', '--order', '5', '--centre', '50', '--bandwidth', '20', '--gbw', '1',
      '--stage-gain', '2', '--c1', '100000,100000,47000,47000,22000', '--series', 'E12'], None),
    ('typed poles, total gain',
     ['--family', 'poles', '--order', '3', '--pole', '0.5,0.866', '--pole', '1,0',
      '--centre', '2000', '--bandwidth', '500', '--gbw', '3', '--total-gain', '2',
      '--c1', '4700'], None),
    ('negative resistor: cannot be built',
     ['--order', '2', '--centre', '1000', '--bandwidth', '1500', '--gbw', '1', '--total-gain', '1',
      '--c1', '1', '--series', 'E6'], None),
    ('eight sections',
     ['--family', 'chebyshev', '--order', '8', '--ripple', '0.5', '--centre', '10000',
      '--bandwidth', '2000', '--gbw', '10', '--total-gain', '10', '--c1', '2200',
      '--series', 'E96'], None),
    ('eight sections, designed values',
     ['--family', 'chebyshev', '--order', '8', '--ripple', '0.5', '--centre', '10k',
      '--bandwidth', '2000', '--gbw', '10', '--total-gain', '10', '--c1', '2200'], None),
    ('tolerance runs, capacitors to a series',
     ['--family', 'chebyshev', '--order', '3', '--ripple', '0.5', '--centre', '5k',
      '--bandwidth', '1k', '--gbw', '3', '--total-gain', '4', '--c1', '3300', '--series', 'E24',
      '--capacitor-series', 'E12', '--tolerance', '1,5', '--runs', '200', '--seed', '7',
      '--yield-db', '0.5'], None),
    ('order from a stopband, each resistor rounded alone',
     ['--family', 'butterworth', '--centre', '10k', '--bandwidth', '1000', '--gbw', '10',
      '--total-gain', '2', '--c1', '1000', '--series', 'E48', '--series-per-part',
      '--stopband', '20k,40', '--stopband', '4k,30'], None),
    ('warnings: a slow op-amp, standard values off',
     ['--order', '2', '--centre', '10000', '--bandwidth', '1000', '--gbw', '1',
      '--total-gain', '1', '--c1', '2200', '--series', 'E12'], None),
    ('warnings: impractical resistors, the gain split equally, sensitivities',
     ['--family', 'chebyshev', '--order', '3', '--ripple', '1', '--centre', '1000',
      '--bandwidth', '100', '--gbw', '1', '--total-gain', '8', '--c1', '1', '--refine',
      '--sensitivity', '--gain-split', 'equal'], None),
    ('refused order',
     ['--order', '9', '--centre', '1000', '--bandwidth', '100', '--gbw', '1', '--total-gain', '1',
      '--c1', '1000'], 'order'),
    ('refused capacitor',
     ['--order', '2', '--centre', '1000', '--bandwidth', '100', '--gbw', '1', '--total-gain', '1',
      '--c1', '0'], 'c1'),
    ('formulas fail',
     ['--order', '1', '--centre', '1e30', '--bandwidth', '1e30', '--gbw', '1e-30',
      '--total-gain', '1e30', '--c1', '1e-30'], None),
]
# Designs the command line makes but fails: formulas that cannot compute
# it, and a design with a negative resistor (its warnings, no file).
FAILING = {'formulas fail', 'negative resistor: cannot be built'}
# Tolerance runs that take minutes: the page must drop them for the next.
LONG_RUN = ['--order', '8', '--centre', '1000', '--bandwidth', '100', '--gbw', '1',
            '--total-gain', '1', '--c1', '1000', '--tolerance', '1', '--runs', '1000000']
TIMED = {'eight sections', 'eight sections, designed values'}
SCREENSHOT_CASE = 'chebyshev, stage gains, centred'


def pairs(arguments):
    """The options as (name, value) pairs; a switch's value is None."""
    result = []
    i = 0
    while i < len(arguments):
        name = arguments[i][2:]
        if i + 1 < len(arguments) and not arguments[i + 1].startswith('--'):
            result.append((name, arguments[i + 1]))
            i += 2
        else:
            result.append((name, None))
            i += 1
    return result


def address(arguments):
    return '#' + urllib.parse.urlencode([(n, '1' if v is None else v) for n, v in pairs(arguments)])


def run_with_outputs(program, arguments, folder, names):
    paths = {name: os.path.join(folder, name) for name in names}
    outputs = [word for name in names for word in ('--' + name, paths[name])]
    run = subprocess.run([program] + arguments + outputs, capture_output=True, timeout=60)
    files = {}
    for name, path in paths.items():
        if os.path.exists(path):
            with open(path, encoding='utf-8') as file:
                files[name] = file.read()
            os.remove(path)
    return run.returncode, run.stdout.decode(), run.stderr.decode(), files


def run_program(program, arguments, folder):
    """What the page shows and downloads for these options: the run with
    the outputs the page writes on every change, then the files it makes
    only when downloaded."""
    status, stdout, stderr, files = run_with_outputs(program, arguments, folder, LIVE_OUTPUTS)
    if status == 0:
        later = ON_DEMAND_OUTPUTS + (['runs-csv'] if '--tolerance' in arguments else [])
        files.update(run_with_outputs(program, arguments, folder, later)[3])
    return status, stdout, stderr, files


def expected_cases(program):
    cases = []
    with tempfile.TemporaryDirectory() as folder:
        for name, arguments, field in CASES:
            status, stdout, stderr, files = run_program(program, arguments, folder)
            if (status != 0) != (field is not None or name in FAILING):
                sys.exit(f'{name}: the command line exits {status}: {stderr}')
            if name.startswith('warnings') and not stderr:
                sys.exit(f'{name}: the command line gives no warning')
            cases.append({'name': name, 'address': address(arguments),
                          'command': ' '.join(['bandpass-designer'] + arguments),
                          'status': status, 'stdout': stdout, 'stderr': stderr, 'files': files,
                          'field': field, 'timed': name in TIMED})
    return cases


class Browser:
    """Headless Chromium and one page, driven over --remote-debugging-pipe:
    JSON messages ended by a NUL byte, commands on descriptor 3, replies
    and events on descriptor 4."""

    def __init__(self, profile):
        commands_read, self.commands = os.pipe()
        self.replies, replies_write = os.pipe()
        os.set_inheritable(commands_read, True)
        os.set_inheritable(replies_write, True)
        launch = ('exec 3<&{} 4>&{}; exec chromium --headless --no-sandbox --disable-gpu '
                  '--hide-scrollbars --remote-debugging-pipe --user-data-dir={} about:blank'
                  .format(commands_read, replies_write, profile))
        self.process = subprocess.Popen(['sh', '-c', launch], pass_fds=(commands_read, replies_write),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(replies_write)
        self.buffer = b''
        self.next_id = 0
        self.session = None
        target = self.send('Target.createTarget', url='about:blank')['targetId']
        self.session = self.send('Target.attachToTarget', targetId=target, flatten=True)['sessionId']

    def send(self, method, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if self.session:
            message['sessionId'] = self.session
        os.write(self.commands, json.dumps(message).encode() + b'\0')
        while True:
            while b'\0' not in self.buffer:
                chunk = os.read(self.replies, 1 << 20)
                if not chunk:
                    sys.exit('the browser has gone')
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b'\0', 1)
            reply = json.loads(text)
            if reply.get('id') != self.next_id:
                continue
            if 'error' in reply:
                sys.exit(f'{method}: {reply["error"]}')
            return reply['result']

    def evaluate(self, expression):
        result = self.send('Runtime.evaluate', expression=expression, awaitPromise=True,
                           returnByValue=True, timeout=120000)
        if 'exceptionDetails' in result:
            sys.exit('in the page: ' + json.dumps(result['exceptionDetails'])[:2000])
        return result['result'].get('value')

    def open(self, url, width, height):
        self.send('Emulation.setDeviceMetricsOverride', width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 600)
        # A fresh load each time: a new address that differs only after its
        # '#' would otherwise be the same page moving to another design.
        self.send('Page.navigate', url='about:blank')
        self.send('Page.navigate', url=url)
        self.evaluate('new Promise((resolve) => { const wait = () => '
                      'document.body && document.body.dataset.ready === "1" ? '
                      'window.designer_page.settled().then(resolve) : '
                      'setTimeout(wait, 10); wait(); })')

    def key(self, key, code, text=''):
        for kind in ('keyDown', 'keyUp'):
            self.send('Input.dispatchKeyEvent', type=kind, key=key, code=code,
                      windowsVirtualKeyCode={'Tab': 9, 'Backspace': 8}.get(key, 0),
                      text=text if kind == 'keyDown' else '')

    def screenshot(self, path, whole_page=False):
        shot = self.send('Page.captureScreenshot', format='png', captureBeyondViewport=whole_page)
        with open(path, 'wb') as file:
            file.write(base64.b64decode(shot['data']))

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def keyboard_only(browser, page):
    """From the top of the page, Tab to the order field, replace its value by
    typing, and see the report redesigned: the keyboard alone drives it."""
    browser.open(page + address(CASES[0][1]), 1280, 800)
    for _ in range(10):
        browser.key('Tab', 'Tab')
        if browser.evaluate('document.activeElement.id') == 'option-order':
            break
    else:
        return ['FAIL keyboard: Tab never reaches the order field']
    browser.key('Backspace', 'Backspace')
    browser.send('Input.insertText', text='5')
    report = browser.evaluate('window.designer_page.settled().then(() => '
                              'document.getElementById("report").textContent)')
    wanted = 'N= 5'
    return ['PASS keyboard: typed order redesigns' if wanted in report else
            'FAIL keyboard: the report after typing 5 into order: ' + report[:200]]


# Where the page's parts stand once a design is shown: at the desktop width
# the picture and the report begin above the fold and the page itself does
# not scroll (the form scrolls in its column); at a phone width the form is
# one column with the results under it, nothing wider than the screen.
LAYOUT = """(() => {
  const box = (id) => document.getElementById(id).getBoundingClientRect();
  const wide = innerWidth >= 1200;
  const design = box('design'), plot = box('plot'), report = box('report');
  const checks = wide ? [
    ['the picture starts above the fold', plot.top < innerHeight / 3],
    ['the report starts above the fold', report.top < innerHeight / 3],
    ['the report beside the picture', report.left >= plot.right],
    ['the page does not scroll', document.documentElement.scrollHeight <= innerHeight],
    ['the form scrolls on its own', getComputedStyle(document.getElementById('design')).overflowY === 'auto'],
  ] : [
    ['the results under the form', plot.top >= design.bottom && report.top >= plot.bottom],
    ['one column', Math.abs(design.left - plot.left) < 20],
    ['nothing wider than the screen', document.documentElement.scrollWidth <= innerWidth],
  ];
  return checks.map(([name, good]) => (good ? 'PASS ' : 'FAIL ') + 'layout at ' + innerWidth +
                     ': ' + name).join('\\n');
})()"""


def main():
    program, page_dir, screenshot_dir = sys.argv[1:4]
    os.makedirs(screenshot_dir, exist_ok=True)
    cases = expected_cases(program)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, 'page_test.js'), encoding='utf-8') as file:
        checks = file.read()
    page = 'file://' + os.path.abspath(os.path.join(page_dir, PAGE))

    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            browser.open(page, 1280, 800)
            browser.evaluate('window.expected_cases = ' + json.dumps(cases) + ';\n' +
                             'window.long_run_address = ' + json.dumps(address(LONG_RUN)) + '; true')
            results = browser.evaluate(checks)
            results += '\n' + '\n'.join(keyboard_only(browser, page))
            print(results)
            shown = next(address(a) for n, a, _ in CASES if n == SCREENSHOT_CASE)
            for name, width, height, whole in [('desktop-1280x800.png', 1280, 800, False),
                                               ('phone-390x844.png', 390, 844, False),
                                               ('phone-390-whole-page.png', 390, 844, True)]:
                browser.open(page + shown, width, height)
                if not whole:
                    layout = browser.evaluate(LAYOUT)
                    print(layout)
                    results += '\n' + layout
                path = os.path.join(screenshot_dir, name)
                browser.screenshot(path, whole)
                print('screenshot', path)
        finally:
            browser.close()
    failed = [line for line in results.splitlines() if line.startswith('FAIL')]
    if failed or '\nDONE\n' not in results:
        sys.exit(f'{len(failed)} checks failed')


if __name__ == '__main__':
    main()
