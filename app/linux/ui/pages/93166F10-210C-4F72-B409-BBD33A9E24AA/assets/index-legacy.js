// The system page: the application's, login's and session's states (Lifecycle), signing in (the
// Navigation service raises the login window) and the audio driver with its buffer size (AudioDevice). Every text that came from the core is shown through textContent.
(function () {
  "use strict";

  var LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
  var AUDIO_DEVICE = "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B";
  var NAVIGATION = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
  var PRESENT_LOGIN = 1;
  var LOGIN_STATE = 2;
  var LOGGED_IN = 1;
  var bridge = window.veltranoBridge;

  bridge.adoptStyle([
    "html, body { margin: 0; background: rgb(32, 37, 43); color: rgb(236, 239, 242);",
    "  font-family: 'DejaVu Sans', sans-serif; }",
    "main { padding: 24px; }",
    "h1 { font-size: 20px; margin: 0 0 16px 0; }",
    ".panel { background: rgb(46, 111, 158); border-radius: 8px; padding: 16px 20px; margin: 0 0 16px 0;",
    "  max-width: 560px; }",
    ".panel h2 { font-size: 16px; margin: 0 0 8px 0; }",
    "dl { display: grid; grid-template-columns: 140px 1fr; gap: 6px 12px; margin: 0; }",
    "dt { opacity: 0.8; } dd { margin: 0; }",
    "button { font: inherit; padding: 4px 14px; }"
  ].join("\n"));

  function show(id, text) {
    document.getElementById(id).textContent = text;
  }

  function valueText(notification) {
    if (notification.error && notification.error.code !== 0) {
      return "error " + notification.error.code;
    }
    return notification.value === undefined ? "-" : String(notification.value);
  }

  var lifecycleFields = { 1: "appState", 2: "loginState", 5: "sessionState" };

  function readLifecycle(widgetId) {
    bridge.send({ serviceId: LIFECYCLE, widgetId: widgetId, operation: 0 }).then(function (answer) {
      show(lifecycleFields[widgetId], valueText(answer));
      if (widgetId === LOGIN_STATE) {
        showSignIn(answer);
      }
    });
  }

  var signInButton = document.getElementById("signInButton");

  function showSignIn(answer) {
    var signedIn = !(answer.error && answer.error.code !== 0) && answer.value === LOGGED_IN;
    show("signInState", signedIn ? "yes" : "no");
    signInButton.disabled = signedIn;
  }

  signInButton.addEventListener("click", function () {
    bridge.send({ serviceId: NAVIGATION, widgetId: PRESENT_LOGIN, operation: 2 }).then(function (answer) {
      signInButton.dataset.requests = String(parseInt(signInButton.dataset.requests || "0", 10) + 1);
      signInButton.dataset.answer = answer.error ? String(answer.error.code) : "0";
    });
  });

  function readList(widgetId, apply) {
    Promise.all([
      bridge.send({ serviceId: AUDIO_DEVICE, widgetId: widgetId, operation: 1 }),
      bridge.send({ serviceId: AUDIO_DEVICE, widgetId: widgetId, operation: 0 })
    ]).then(function (answers) {
      apply(answers[0].options || [], answers[1].value);
    });
  }

  function readDriver() {
    readList(1, function (options, selected) {
      var name = typeof selected === "number" && selected >= 0 && selected < options.length ? options[selected] : "-";
      show("driver", String(name));
    });
  }

  var select = document.getElementById("bufferSize");

  function readBufferSize() {
    readList(6, function (options, selected) {
      while (select.firstChild) {
        select.removeChild(select.firstChild);
      }
      for (var i = 0; i < options.length; i++) {
        var option = document.createElement("option");
        option.value = String(i);
        option.textContent = String(options[i]);
        select.appendChild(option);
      }
      if (typeof selected === "number") {
        select.value = String(selected);
      }
      select.dataset.loaded = "1";
      select.dataset.reads = String(parseInt(select.dataset.reads || "0", 10) + 1);
    });
  }

  select.addEventListener("change", function () {
    var index = parseInt(select.value, 10);
    bridge.send({ serviceId: AUDIO_DEVICE, widgetId: 6, operation: 2, value: index }).then(function (answer) {
      show("bufferAnswer", answer.error && answer.error.code === 0 ? "set " + index : "error " + (answer.error ? answer.error.code : "?"));
      readBufferSize();
    });
  });

  var broadcasts = 0;
  bridge.onChange(LIFECYCLE, -1, function (notification) {
    if (lifecycleFields[notification.widgetId]) {
      readLifecycle(notification.widgetId);
    }
  });
  bridge.onChange(AUDIO_DEVICE, -1, function (notification) {
    if (notification.widgetId === 6 || notification.widgetId === -1) {
      broadcasts++;
      show("bufferBroadcasts", String(broadcasts));
      readBufferSize();
    }
    if (notification.widgetId === 1 || notification.widgetId === -1) {
      readDriver();
    }
  });

  readLifecycle(1);
  readLifecycle(2);
  readLifecycle(5);
  readDriver();
  readBufferSize();
})();
