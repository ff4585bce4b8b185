// The system page: the application's, login's and session's states (Lifecycle), signing in (the
// Navigation service raises the login window), the audio driver with its buffer size (AudioDevice), and
// the news, ads and promotions with their registration and mission progress (News), and the settings of
// the zoom factor and of asking before external links open (Navigation). Every text that came
// from the core or the web service is shown through textContent; links open through the navigator, never
// in the page.
(function () {
  "use strict";

  var LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
  var AUDIO_DEVICE = "6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B";
  var NAVIGATION = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
  var PRESENT_LOGIN = 1;
  var LOGIN_STATE = 2;
  var LOGGED_IN = 1;
  var NEWS = "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D";
  var OPEN_URI_WIDGET = 12;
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
    "button { font: inherit; padding: 4px 14px; }",
    ".items { list-style: none; margin: 0 0 12px 0; padding: 0; }",
    ".items li { padding: 4px 0; } .items a { color: rgb(255, 214, 120); cursor: pointer; }",
    ".items button { margin-left: 8px; } .mission { opacity: 0.9; font-size: 13px; margin-left: 16px; }"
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

  var onSignedIn = function () {};

  function readLifecycle(widgetId) {
    bridge.send({ serviceId: LIFECYCLE, widgetId: widgetId, operation: 0 }).then(function (answer) {
      show(lifecycleFields[widgetId], valueText(answer));
      if (widgetId === LOGIN_STATE) {
        showSignIn(answer);
        if (answer.value === LOGGED_IN) {
          onSignedIn();
        }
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

  // News, ads and promotions ------------------------------------------------------------------------

  // The page's language (the shell's "lang" parameter) first, then English, then whatever the entry has.
  var pageLanguage = (new URLSearchParams(window.location.search).get("lang") || "en").split("-")[0];

  function translated(translation) {
    var texts = (translation && translation.dictionary) || {};
    var language = pageLanguage;
    if (typeof texts[language] === "string") {
      return texts[language];
    }
    if (typeof texts.en === "string") {
      return texts.en;
    }
    for (var key in texts) {
      if (Object.prototype.hasOwnProperty.call(texts, key) && typeof texts[key] === "string") {
        return texts[key];
      }
    }
    return "";
  }

  function parsedItems(text) {
    try {
      var parsed = JSON.parse(text);
      return parsed && Array.isArray(parsed.items) ? parsed.items : [];
    } catch (ignored) {
      return [];
    }
  }

  function clear(list) {
    while (list.firstChild) {
      list.removeChild(list.firstChild);
    }
  }

  // A link the navigator opens (it opens http, https and mailto only); the page itself never navigates.
  function linkTo(text, address) {
    var link = document.createElement("a");
    link.textContent = text;
    link.addEventListener("click", function (event) {
      event.preventDefault();
      bridge.send({ serviceId: NAVIGATION, widgetId: OPEN_URI_WIDGET, entityId: String(address), operation: 2,
                    value: true });
    });
    return link;
  }

  function readNews(widgetId, listId) {
    bridge.send({ serviceId: NEWS, widgetId: widgetId, operation: 0 }).then(function (answer) {
      var list = document.getElementById(listId);
      clear(list);
      parsedItems(typeof answer.value === "string" ? answer.value : "").forEach(function (item) {
        var entry = document.createElement("li");
        entry.dataset.id = String(item.id);
        var title = translated(item.title);
        entry.appendChild(item.link ? linkTo(title, item.link) : document.createTextNode(title));
        list.appendChild(entry);
      });
      list.dataset.reads = String(parseInt(list.dataset.reads || "0", 10) + 1);
    });
  }

  var registered = [];
  var promotionList = document.getElementById("promotionList");

  function promotionEntry(id) {
    var entries = promotionList.children;
    for (var i = 0; i < entries.length; i++) {
      if (entries[i].dataset.id === id) {
        return entries[i];
      }
    }
    return null;
  }

  function readMissions(id) {
    bridge.send({ serviceId: NEWS, widgetId: 13, entityId: id, operation: 0 }).then(function (answer) {
      var entry = promotionEntry(id);
      if (!entry || typeof answer.value !== "string" || answer.value === "") {
        return;
      }
      var status;
      try {
        status = JSON.parse(answer.value);
      } catch (ignored) {
        return;
      }
      var missions = entry.querySelector(".missions");
      clear(missions);
      (status.missionProgressionItems || []).forEach(function (mission) {
        (mission.tasks || []).forEach(function (task) {
          var line = document.createElement("div");
          line.className = "mission";
          var data = task.progressionData || {};
          line.textContent = String(mission.id) + " / " + String(task.id) + ": " + String(data.progress) +
            " of " + String(data.goal) + (task.isCompleted ? " (done)" : "");
          missions.appendChild(line);
        });
      });
      entry.dataset.missionsLoading = status.isLoading ? "1" : "0";
    });
  }

  function showRegistration(entry) {
    var isRegistered = registered.indexOf(entry.dataset.id) >= 0;
    entry.dataset.registered = isRegistered ? "1" : "0";
    entry.querySelector("button").textContent = isRegistered ? "Registered" : "Register";
    entry.querySelector("button").disabled = isRegistered;
  }

  function readPromotions() {
    bridge.send({ serviceId: NEWS, widgetId: 6, operation: 0 }).then(function (answer) {
      clear(promotionList);
      parsedItems(typeof answer.value === "string" ? answer.value : "").forEach(function (item) {
        var id = String(item.id);
        var entry = document.createElement("li");
        entry.dataset.id = id;
        var title = document.createElement("span");
        title.textContent = translated(item.title) + " (" + String(item.status) + ")";
        entry.appendChild(title);
        var button = document.createElement("button");
        button.addEventListener("click", function () {
          bridge.send({ serviceId: NEWS, widgetId: 11, operation: 2, value: id });
        });
        entry.appendChild(button);
        var missions = document.createElement("div");
        missions.className = "missions";
        entry.appendChild(missions);
        promotionList.appendChild(entry);
        showRegistration(entry);
        bridge.send({ serviceId: NEWS, widgetId: 12, entityId: id, operation: 2, value: false });
      });
      promotionList.dataset.reads = String(parseInt(promotionList.dataset.reads || "0", 10) + 1);
    });
  }

  function readRegistered() {
    bridge.send({ serviceId: NEWS, widgetId: 8, operation: 0 }).then(function (answer) {
      registered = Array.isArray(answer.value) ? answer.value.map(String) : [];
      for (var i = 0; i < promotionList.children.length; i++) {
        showRegistration(promotionList.children[i]);
      }
    });
  }

  bridge.onChange(NEWS, -1, function (notification) {
    switch (notification.widgetId) {
      case 2: readNews(2, "newsList"); break;
      case 4: readNews(4, "adsList"); break;
      case 6: readPromotions(); break;
      case 8: readRegistered(); break;
      case 13: readMissions(String(notification.entityId)); break;
      case 14:
        // A registration went through: its progress is asked for again.
        bridge.send({ serviceId: NEWS, widgetId: 12, entityId: String(notification.entityId), operation: 2,
                      value: true });
        break;
      default: break;
    }
  });

  // The downloads need the signed-in user's token: they are asked for (fresh ones are only announced)
  // once the login state reads "logged in", never before.
  onSignedIn = function () {
    [1, 3, 5, 7].forEach(function (widgetId) {
      bridge.send({ serviceId: NEWS, widgetId: widgetId, operation: 2, value: false });
    });
  };
  readNews(2, "newsList");
  readNews(4, "adsList");
  readPromotions();
  readRegistered();

  // Settings ---------------------------------------------------------------------------------------

  // The zoom factor (Navigation widget 21) and "ask before opening external links" (widget 20): the
  // page asks for a value and shows what the core then holds, never its own request.
  var ZOOM_FACTOR = 21;
  var ALERT_EXTERNAL_LINK = 20;
  var zoomInput = document.getElementById("zoomFactor");
  var alertInput = document.getElementById("alertExternalLink");

  function readZoomFactor() {
    bridge.send({ serviceId: NAVIGATION, widgetId: ZOOM_FACTOR, operation: 0 }).then(function (answer) {
      if (typeof answer.value === "number") {
        zoomInput.value = String(answer.value);
        show("zoomFactorValue", String(answer.value));
      }
      zoomInput.dataset.reads = String(parseInt(zoomInput.dataset.reads || "0", 10) + 1);
    });
  }

  function readAlertExternalLink() {
    bridge.send({ serviceId: NAVIGATION, widgetId: ALERT_EXTERNAL_LINK, operation: 0 }).then(function (answer) {
      if (typeof answer.value === "boolean") {
        alertInput.checked = answer.value;
      }
      alertInput.dataset.reads = String(parseInt(alertInput.dataset.reads || "0", 10) + 1);
    });
  }

  zoomInput.addEventListener("change", function () {
    bridge.send({ serviceId: NAVIGATION, widgetId: ZOOM_FACTOR, operation: 2,
                  value: parseInt(zoomInput.value, 10) }).then(readZoomFactor);
  });
  alertInput.addEventListener("change", function () {
    bridge.send({ serviceId: NAVIGATION, widgetId: ALERT_EXTERNAL_LINK, operation: 2,
                  value: alertInput.checked }).then(readAlertExternalLink);
  });
  bridge.onChange(NAVIGATION, -1, function (notification) {
    if (notification.widgetId === ZOOM_FACTOR || notification.widgetId === -1) {
      readZoomFactor();
    }
    if (notification.widgetId === ALERT_EXTERNAL_LINK || notification.widgetId === -1) {
      readAlertExternalLink();
    }
  });
  readZoomFactor();
  readAlertExternalLink();

  readLifecycle(1);
  readLifecycle(2);
  readLifecycle(5);
  readDriver();
  readBufferSize();
})();
