// The page's side of a run: settings from the page's address, sound started by the first touch
// and held while the tab is hidden, a replay to play fetched before the game starts, a recording
// offered for download, and messages on the page when something keeps the game from starting.
// Loaded after the page defines Module and before the game's script.
//
// Settings, in the query: seed=N, autoplay (or autoplay=random), retry, seconds=S, frames=N,
// replay=URL (a file next to the page, or any URL the page may fetch), record (or record=NAME),
// analytics-url=URL, msaa=N, headless. The signing key for analytics goes after the #
// (hmac-user=NAME, hmac-secret=KEY), which the browser never sends to a server; the page takes it
// out of the address once read.
(function () {
  'use strict';
  var M = window.Module = window.Module || {};
  var messages = [];  // the game's own error lines ("voltwing: ..."), for the page to show

  // A box over the canvas for what the player must know; the loading line is the page's own.
  function show(text, extra) {
    var box = document.getElementById('message');
    if (!box) {
      box = document.createElement('div');
      box.id = 'message';
      box.setAttribute('role', 'alert');
      box.style.cssText = 'position:fixed;left:8%;right:8%;top:30%;padding:16px;' +
        'background:rgba(0,0,0,0.85);color:#eee;font:16px sans-serif;text-align:center;' +
        'border:1px solid #666;border-radius:8px;white-space:pre-line;z-index:10';
      document.body.appendChild(box);
    }
    box.textContent = text;
    if (extra) {
      box.appendChild(document.createElement('br'));
      box.appendChild(extra);
    }
    var loading = document.getElementById('status');
    if (loading) loading.textContent = '';
  }
  M.showMessage = show;

  // --- Settings from the address ---
  var query = new URLSearchParams(location.search);
  var secrets = new URLSearchParams(location.hash.replace(/^#/, ''));
  var args = [];
  var summary = [];
  var replayUrl = null;
  var replayPath = null;
  var recordName = null;
  var flags = { autoplay: '--autoplay', retry: '--retry', headless: '--headless' };
  var values = { seed: '--seed', seconds: '--seconds', frames: '--frames',
    'analytics-url': '--analytics-url', msaa: '--msaa' };
  query.forEach(function (value, name) {
    if (flags[name]) {
      args.push(flags[name]);
      if (name === 'autoplay' && value && value !== '1' && value !== 'true') args.push(value);
      summary.push(name);
    } else if (values[name]) {
      args.push(values[name], value);
      summary.push(name + ' ' + value);
    } else if (name === 'replay') {
      replayUrl = new URL(value, location.href).href;
      var base = replayUrl.split(/[?#]/)[0].split('/').pop() || 'replay.jsonl';
      replayPath = '/replay/' + base.replace(/[^\w.-]/g, '_');
      args.push('--replay', replayPath);
      summary.push('replay ' + replayUrl);
    } else if (name === 'record') {
      recordName = (value || 'voltwing-replay.jsonl').replace(/[^\w.-]/g, '_');
      args.push('--replay-record', '/recording/' + recordName);
      summary.push('recording to ' + recordName);
    } else {
      console.warn('Voltwing: the page has no setting "' + name + '"; it is ignored');
    }
  });
  if (!query.has('analytics-url')) summary.push('analytics: no collector (analytics-url=URL)');
  M.arguments = args;
  if (secrets.has('hmac-secret') || secrets.has('hmac-user')) {
    // Out of the address bar and the history entry, so the key is not shown or kept there.
    history.replaceState(null, '', location.pathname + location.search);
  }
  console.info('Voltwing: ' + (summary.length ? summary.join(', ') : 'no settings in the address'));

  M.preRun = [].concat(M.preRun || [], function () {
    var env = M.ENV || window.ENV;
    if (secrets.has('hmac-user')) env.VOLTWING_HMAC_USER = secrets.get('hmac-user');
    if (secrets.has('hmac-secret')) env.VOLTWING_HMAC_SECRET = secrets.get('hmac-secret');
    var fs = M.FS || window.FS;
    if (recordName) fs.mkdir('/recording');
    if (!replayUrl) return;
    // The game starts once the replay is in its file system, and not at all without it.
    var addDependency = M.addRunDependency || window.addRunDependency;
    var removeDependency = M.removeRunDependency || window.removeRunDependency;
    addDependency('replay');
    fetch(replayUrl).then(function (response) {
      if (!response.ok) {
        throw new Error('the server answered ' + response.status +
          (response.statusText ? ' ' + response.statusText : ''));
      }
      return response.arrayBuffer();
    }).then(function (bytes) {
      fs.mkdir('/replay');
      fs.writeFile(replayPath, new Uint8Array(bytes));
      removeDependency('replay');
    }).catch(function (error) {
      show('The replay ' + replayUrl + ' cannot be loaded: ' + error.message +
        '.\nNothing was started.');
    });
  });

  // --- The game's own messages and how a run ended ---
  var printErr = M.printErr || function (text) { console.error(text); };
  M.printErr = function (text) {
    if (/^voltwing: /.test(text)) {
      messages.push(replayPath ? text.split(replayPath).join(replayUrl) : text);
    }
    printErr(text);
  };
  var stopButton = null;
  M.onGameEvent = function (event, detail) {
    if (event === 'recorded') {
      var data = M.FS.readFile(detail);
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([data], { type: 'application/x-ndjson' }));
      link.download = recordName;
      link.textContent = 'Download the replay (' + recordName + ')';
      link.style.color = '#8cf';
      show('The run is over and its replay is saved.', link);
      link.click();
    } else if (event === 'ended') {
      if (stopButton) stopButton.remove();
      if (detail !== '0') {
        show(messages.length ? messages.join('\n') : 'The game stopped (status ' + detail + ').');
      } else if (!recordName) {
        show('The run is over: reload the page to play again.');
      }
    }
  };
  if (recordName) {
    // A recording ends where the player says, as closing the window does natively.
    M.onRuntimeInitialized = (function (before) {
      return function () {
        if (before) before.apply(this, arguments);
        stopButton = document.createElement('button');
        stopButton.textContent = 'Stop and save the replay';
        stopButton.style.cssText = 'position:fixed;left:50%;transform:translateX(-50%);' +
          'top:calc(env(safe-area-inset-top, 0px) + 4px);z-index:5;font:14px sans-serif;' +
          'opacity:0.8';
        stopButton.addEventListener('click', function () { M._voltwing_stop(); });
        document.body.appendChild(stopButton);
      };
    })(M.onRuntimeInitialized);
  }

  // --- Sound: browsers start it only inside a touch, a click or a key press ---
  var unlocked = false;
  function context() { return M.voltwingAudio ? M.voltwingAudio.context : null; }
  function resume() {
    var c = context();
    if (c && c.state !== 'running' && document.visibilityState === 'visible') {
      c.resume().catch(function () {});
    }
  }
  ['pointerup', 'touchend', 'click', 'keydown'].forEach(function (type) {
    document.addEventListener(type, function () { unlocked = true; resume(); }, true);
  });
  // Some browsers let a page start sound on its own (a site played often, a desktop's settings):
  // held here all the same, the sound starts with the first touch everywhere.
  M.onAudioReady = function () {
    var c = context();
    if (unlocked) resume();
    else if (c && c.state === 'running') c.suspend();
  };
  document.addEventListener('visibilitychange', function () {
    var c = context();
    if (document.visibilityState === 'hidden') {
      if (c && c.state === 'running') c.suspend();
      // Perhaps the last chance: the events still waiting go to the collector now.
      if (M.calledRun && M._voltwing_page_hidden) M._voltwing_page_hidden();
    } else if (unlocked) {
      resume();
    }
  });

  // --- A browser without WebGL 2 cannot draw the game ---
  var probe = document.createElement('canvas').getContext('webgl2');
  if (probe) {
    var lose = probe.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  } else {
    M.noInitialRun = true;
    show('Voltwing needs WebGL 2, which this browser does not offer (or has turned off).\n' +
      'Try a current Chrome, Firefox or Safari, or turn on hardware acceleration.');
  }
})();
