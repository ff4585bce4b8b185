// The system page: the application's, login's and session's states (Lifecycle), signing in (the
// Navigation service raises the login window), the audio driver with its buffer size (AudioDevice), and
// the news, ads and promotions with their registration and mission progress (News), the person's own
// rooms (RoomEditor), the lobby's room lists with the reception dialog (Lobby), the room's chat and the
// room connection (Studio), and the settings of the zoom factor and of asking before external links open
// (Navigation). Every text that came from the core or the web service is shown through textContent; links
// open through the navigator, never in the page.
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

  // Signing out (Account widget 1): the core asks the shell for a restart, and this page loads again.
  var signOutButton = document.getElementById("signOutButton");
  signOutButton.addEventListener("click", function () {
    bridge.send({ serviceId: "C0595DA3-F028-4E34-9C9D-EAF82588C406", widgetId: 1, operation: 2 })
      .then(function (answer) {
        signOutButton.dataset.answer = answer.error ? String(answer.error.code) : "0";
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

  // Own rooms -----------------------------------------------------------------------------------------
  // The rooms the signed-in person owns (RoomEditor): the list with each room's shareable link, the
  // form that creates a room or changes one, validated while typing, and removal. The editor announces
  // every change on its own widgets; the engine's message line (System widget 38) tells why a creation
  // was refused. Names, descriptions and tags are shown through textContent only.
  (function ownRooms() {
    var ROOM_EDITOR = "53206180-4F08-45BF-AA04-98220F33A30C";
    var SYSTEM = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5";
    var MESSAGE_LINE = 38;
    var LOADING = 1;
    var HAS_NO_VALUE = 9;
    var results = { 5: "roomNameResult", 6: "roomDescriptionResult", 7: "roomPasswordResult", 8: "roomTagResult" };
    var resultTexts = { 0: "ok", 1: "required", 2: "too long", 4: "invalid" };
    var messageTexts = {
      48: "The room could not be created.",
      49: "You already own as many rooms as you may.",
      50: "The room service rejected the change."
    };
    var fields = {
      name: document.getElementById("roomName"),
      description: document.getElementById("roomDescription"),
      password: document.getElementById("roomPassword"),
      tag: document.getElementById("roomTag"),
      capacity: document.getElementById("roomCapacity"),
      visibility: document.getElementById("roomVisibility")
    };
    var list = document.getElementById("ownRoomList");
    var commitButton = document.getElementById("roomCommit");
    var editing = "";  // the id of the room the form changes; empty: the form creates one

    bridge.adoptStyle([
      "#ownRooms input, #ownRooms textarea, #ownRooms select { font: inherit; width: 220px; }",
      "#ownRooms .result { font-size: 13px; margin-left: 6px; } #ownRooms .answer { margin: 4px 0; }",
      "#ownRoomList .link { display: block; font-size: 12px; opacity: 0.85; word-break: break-all; }",
      "#ownRoomList .about { display: block; font-size: 13px; opacity: 0.9; }"
    ].join("\n"));

    for (var count = 2; count <= 10; count++) {
      var option = document.createElement("option");
      option.value = String(count);
      option.textContent = String(count);
      fields.capacity.appendChild(option);
    }
    fields.capacity.value = "6";

    function send(widgetId, operation, value, entityId) {
      var command = { serviceId: ROOM_EDITOR, widgetId: widgetId, operation: operation, entityId: entityId || "" };
      if (value !== undefined) {
        command.value = value;
      }
      return bridge.send(command);
    }

    function readResult(widgetId) {
      send(widgetId, 0).then(function (answer) {
        var element = document.getElementById(results[widgetId]);
        var code = typeof answer.value === "number" ? answer.value : -1;
        element.textContent = code in resultTexts ? resultTexts[code] : "-";
        element.dataset.code = String(code);
      });
    }

    function readCanCommit() {
      send(10, 0).then(function (answer) {
        commitButton.disabled = answer.value !== true;
        commitButton.dataset.reads = String(parseInt(commitButton.dataset.reads || "0", 10) + 1);
      });
    }

    function validate(widgetId, field) {
      send(widgetId, 2, field.value);
    }

    [[5, fields.name], [6, fields.description], [7, fields.password], [8, fields.tag]].forEach(function (pair) {
      pair[1].addEventListener("input", function () {
        validate(pair[0], pair[1]);
      });
    });

    function textOf(value) {
      return typeof value === "string" ? value : "";
    }

    function startForm(room) {
      var parameter = (room && room.parameter) || {};
      editing = room ? String(room.id) : "";
      fields.name.value = textOf(parameter.name);
      fields.description.value = textOf(parameter.description);
      fields.password.value = "";
      fields.tag.value = textOf(parameter.originalTag);
      fields.capacity.value = String(typeof parameter.capacity === "number" ? parameter.capacity : 6);
      fields.visibility.value = parameter.visibility === "private" ? "private" : "public";
      show("roomFormTitle", editing ? "Room settings" : "New room");
      commitButton.textContent = editing ? "Save" : "Create";
      commitButton.dataset.editing = editing;
      validate(5, fields.name);
      validate(6, fields.description);
      validate(7, fields.password);
      validate(8, fields.tag);
    }

    function formJson() {
      var parameter = {
        name: fields.name.value,
        description: fields.description.value,
        capacity: parseInt(fields.capacity.value, 10),
        visibility: fields.visibility.value
      };
      // A room being changed keeps its password unless a new one is typed.
      if (fields.password.value !== "" || !editing) {
        parameter.password = fields.password.value;
      }
      if (fields.tag.value !== "") {
        parameter.originalTag = fields.tag.value;
      }
      return JSON.stringify(parameter);
    }

    function showAnswer(text) {
      var answer = document.getElementById("roomAnswer");
      answer.textContent = text;
      answer.dataset.count = String(parseInt(answer.dataset.count || "0", 10) + 1);
    }

    commitButton.addEventListener("click", function () {
      if (commitButton.disabled) {
        return;
      }
      show("roomMessage", "");
      send(11, 2, formJson(), editing).then(function (answer) {
        if (answer.error && answer.error.code !== 0) {
          showAnswer("error " + answer.error.code);
        }
      });
    });

    document.getElementById("roomNew").addEventListener("click", function () {
      startForm(null);
    });
    document.getElementById("ownRoomsReload").addEventListener("click", function () {
      send(1, 2, true);
    });

    // The link is read with the list, so that copying it happens in the click itself.
    function readLink(entry) {
      send(14, 0, undefined, entry.dataset.id).then(function (answer) {
        entry.dataset.link = textOf(answer.value);
        entry.querySelector(".link").textContent = textOf(answer.value);
      });
    }

    function copyLink(entry) {
      var holder = document.createElement("textarea");
      holder.value = entry.dataset.link || "";
      document.body.appendChild(holder);
      holder.select();
      var copied = false;
      try {
        copied = entry.dataset.link !== "" && document.execCommand("copy");
      } catch (ignored) {
        copied = false;
      }
      document.body.removeChild(holder);
      entry.dataset.copied = copied ? "1" : "0";
    }

    function button(text, name, action) {
      var element = document.createElement("button");
      element.type = "button";
      element.className = name;
      element.textContent = text;
      element.addEventListener("click", action);
      return element;
    }

    function roomEntry(room) {
      var parameter = room.parameter || {};
      var entry = document.createElement("li");
      entry.dataset.id = String(room.id);
      var name = document.createElement("span");
      name.className = "name";
      name.textContent = textOf(parameter.name) + (room.isLocked ? " (locked)" : "");
      entry.appendChild(name);
      entry.appendChild(button("Copy link", "copy", function () { copyLink(entry); }));
      entry.appendChild(button("Edit", "edit", function () { startForm(room); }));
      entry.appendChild(button("Remove", "remove", function () {
        send(12, 2, true, String(room.id));
      }));
      var about = document.createElement("span");
      about.className = "about";
      var tags = (parameter.presetTags || []).concat(parameter.originalTag ? [parameter.originalTag] : []);
      about.textContent = textOf(parameter.description) + (tags.length ? " [" + tags.map(String).join(", ") + "]" : "");
      entry.appendChild(about);
      var link = document.createElement("span");
      link.className = "link";
      entry.appendChild(link);
      return entry;
    }

    function readCatalog() {
      send(2, 0).then(function (answer) {
        var rooms = [];
        try {
          var catalog = JSON.parse(textOf(answer.value) || "{}");
          rooms = catalog && Array.isArray(catalog.properties) ? catalog.properties : [];
        } catch (ignored) {
          rooms = [];
        }
        clear(list);
        rooms.forEach(function (room) {
          var entry = roomEntry(room);
          list.appendChild(entry);
          readLink(entry);
        });
        list.dataset.reads = String(parseInt(list.dataset.reads || "0", 10) + 1);
      });
    }

    function readStatus() {
      send(1, 0).then(function (answer) {
        var status = document.getElementById("ownRoomsStatus");
        status.textContent = answer.value === LOADING ? "loading" : "ready";
        status.dataset.status = String(answer.value);
      });
    }

    bridge.onChange(ROOM_EDITOR, -1, function (notification) {
      var widgetId = notification.widgetId;
      // Widgets 11 and 12 have no value: their announcements carry "hasNoValue"; any other error is a
      // failure the editor reports.
      if (notification.error && notification.error.code !== 0 && notification.error.code !== HAS_NO_VALUE) {
        var reason = notification.error.message ? ": " + notification.error.message : "";
        showAnswer("error " + notification.error.code + reason);
        return;
      }
      if (widgetId === 1 || widgetId === -1) {
        readStatus();
      }
      if (widgetId === 2 || widgetId === -1) {
        readCatalog();
      }
      if (results[widgetId]) {
        readResult(widgetId);
      }
      if (widgetId === 10 || widgetId === -1) {
        readCanCommit();
      }
      if (widgetId === 11 && notification.entityId) {
        showAnswer((editing ? "saved " : "created ") + notification.entityId);
        startForm(null);
      }
      if (widgetId === 12 && notification.entityId) {
        showAnswer("removed " + notification.entityId);
        if (editing === notification.entityId) {
          startForm(null);
        }
      }
    });

    bridge.onChange(SYSTEM, MESSAGE_LINE, function (notification) {
      if (notification.widgetId !== MESSAGE_LINE || typeof notification.value !== "number") {
        return;
      }
      var message = document.getElementById("roomMessage");
      message.dataset.message = String(notification.value);
      message.textContent = notification.value in messageTexts ? messageTexts[notification.value] : "";
    });

    // The own rooms are the signed-in person's: they are downloaded once the login state reads "logged in".
    function readLogin() {
      bridge.send({ serviceId: LIFECYCLE, widgetId: LOGIN_STATE, operation: 0 }).then(function (answer) {
        if (answer.value === LOGGED_IN) {
          send(1, 2, true);
        }
      });
    }
    bridge.onChange(LIFECYCLE, LOGIN_STATE, function (notification) {
      if (notification.widgetId === LOGIN_STATE) {
        readLogin();
      }
    });

    // The drafts fill a fresh form; every field is validated so that the results show from the start.
    send(3, 0).then(function (answer) {
      var draft = {};
      try {
        draft = JSON.parse(textOf(answer.value) || "{}") || {};
      } catch (ignored) {
        draft = {};
      }
      startForm(null);
      fields.name.value = textOf(draft.name);
      fields.description.value = textOf(draft.description);
      validate(5, fields.name);
      validate(6, fields.description);
    });
    readStatus();
    readCatalog();
    readCanCommit();
    readLogin();
  })();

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

  // Lobby: the room catalogs, the filter and search, the link of a room and the reception dialog ---------

  (function lobbySection() {
    var LOBBY = "97B4E1E2-7C17-418B-A381-176F204E8DB2";
    var STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
    var STUDIO_ENTER = 1;
    var tabs = {
      online: { fetch: 2, catalog: 9, list: 11, button: "lobbyOnlineTab", element: "lobbyOnlineList" },
      offline: { fetch: 3, catalog: 10, list: 12, button: "lobbyOfflineTab", element: "lobbyOfflineList" }
    };
    var shown = "online";
    var signedIn = false;
    var tagLabels = {};
    var hasNominee = false;

    bridge.adoptStyle([
      ".lobbyTabs button.tab[aria-pressed='true'] { background: rgb(255, 214, 120); }",
      ".lobbyList li { display: flex; gap: 8px; align-items: center; }",
      ".lobbyList .roomName { cursor: pointer; text-decoration: underline; }",
      ".lobbyList .roomTags { opacity: 0.8; font-size: 13px; }",
      ".dialog { background: rgb(24, 66, 97); border-radius: 8px; padding: 12px 16px; margin-top: 12px; }",
      "#lobbyFilterChoices label { margin-right: 10px; }"
    ].join("\n"));

    function element(id) {
      return document.getElementById(id);
    }

    function read(widgetId, entityId) {
      return bridge.send({ serviceId: LOBBY, widgetId: widgetId, entityId: entityId || "", operation: 0 });
    }

    function act(widgetId, value, entityId) {
      var command = { serviceId: LOBBY, widgetId: widgetId, entityId: entityId || "", operation: 2 };
      if (value !== undefined) {
        command.value = value;
      }
      return bridge.send(command);
    }

    function textOf(answer) {
      return bridge.answerText(answer);
    }

    function parsed(text) {
      return bridge.parseJson(text);
    }

    function countUp(node, name) {
      bridge.countUp(node, name);
    }

    function tagText(keys) {
      return (keys || []).map(function (key) {
        return tagLabels[key] || String(key);
      }).join(", ");
    }

    function nominate(id) {
      act(13, JSON.stringify({ id: String(id), mode: 0, flow: 0 }));
    }

    // The link goes to the clipboard from the click itself, then the copy is logged for its target.
    function copyLink(id, button) {
      read(21, id).then(function (answer) {
        var link = textOf(answer);
        button.dataset.link = link;
        var holder = document.createElement("textarea");
        holder.value = link;
        document.body.appendChild(holder);
        holder.select();
        var copied = false;
        try {
          copied = document.execCommand("copy");
        } catch (ignored) {
          copied = false;
        }
        document.body.removeChild(holder);
        button.dataset.copied = copied ? "1" : "0";
        if (link !== "") {
          act(22, "clipboard", id);
        }
      });
    }

    function roomEntry(room) {
      var entry = document.createElement("li");
      entry.dataset.id = String(room.id);
      var parameter = room.parameter || {};
      var name = document.createElement("span");
      name.className = "roomName";
      name.textContent = typeof parameter.name === "string" ? parameter.name : String(room.id);
      name.addEventListener("click", function () {
        nominate(room.id);
      });
      entry.appendChild(name);
      var tags = document.createElement("span");
      tags.className = "roomTags";
      tags.textContent = tagText(parameter.presetTags);
      entry.appendChild(tags);
      var link = document.createElement("button");
      link.type = "button";
      link.className = "roomLink";
      link.textContent = "Link";
      link.addEventListener("click", function () {
        copyLink(String(room.id), link);
      });
      entry.appendChild(link);
      return entry;
    }

    function readList(which) {
      var tab = tabs[which];
      read(tab.list).then(function (answer) {
        var list = element(tab.element);
        clear(list);
        var catalog = parsed(textOf(answer));
        ((catalog && catalog.properties) || []).forEach(function (room) {
          list.appendChild(roomEntry(room));
        });
        countUp(list, "reads");
      });
    }

    function show(which, force) {
      shown = which;
      Object.keys(tabs).forEach(function (key) {
        element(tabs[key].button).setAttribute("aria-pressed", key === which ? "true" : "false");
        element(tabs[key].element).hidden = key !== which;
      });
      if (signedIn) {
        act(tabs[which].fetch, force);
      }
    }

    element("lobbyOnlineTab").addEventListener("click", function () { show("online", false); });
    element("lobbyOfflineTab").addEventListener("click", function () { show("offline", false); });
    element("lobbyReload").addEventListener("click", function () { show(shown, true); });
    element("lobbySearch").addEventListener("input", function () {
      act(8, element("lobbySearch").value);
    });
    element("lobbyFilter").addEventListener("change", function () {
      act(4, element("lobbyFilter").checked);
    });

    // One checkbox per choice; a change sends the whole set as {"keys": [...]}.
    function choices(containerId, widgetId, keys, labelOf, selectedKeys) {
      var container = element(containerId);
      clear(container);
      keys.forEach(function (key) {
        var label = document.createElement("label");
        var box = document.createElement("input");
        box.type = "checkbox";
        box.value = key;
        box.checked = selectedKeys.indexOf(key) >= 0;
        box.addEventListener("change", function () {
          var chosen = [];
          container.querySelectorAll("input").forEach(function (each) {
            if (each.checked) {
              chosen.push(each.value);
            }
          });
          act(widgetId, JSON.stringify({ keys: chosen }));
        });
        label.appendChild(box);
        label.appendChild(document.createTextNode(" " + labelOf(key)));
        container.appendChild(label);
      });
    }

    function selected(widgetId, then) {
      read(widgetId).then(function (answer) {
        var value = parsed(textOf(answer));
        then(value && Array.isArray(value.keys) ? value.keys.map(String) : []);
      });
    }

    function readCountries() {
      selected(5, function (keys) {
        choices("lobbyCountries", 5, ["JP", "KR"], String, keys);
      });
    }

    function readLocks() {
      selected(6, function (keys) {
        choices("lobbyLocks", 6, ["unlocked", "locked"], String, keys);
      });
    }

    function readTags() {
      Promise.all([read(1), read(7)]).then(function (answers) {
        var dictionary = parsed(textOf(answers[0]));
        var items = (dictionary && dictionary.dictionary) || [];
        tagLabels = {};
        items.forEach(function (item) {
          tagLabels[String(item.key)] = translated(item);
        });
        var chosen = parsed(textOf(answers[1]));
        choices("lobbyTags", 7, items.map(function (item) { return String(item.key); }),
                function (key) { return tagLabels[key] || key; },
                chosen && Array.isArray(chosen.keys) ? chosen.keys.map(String) : []);
      });
    }

    function readFilterSwitch() {
      read(4).then(function (answer) {
        element("lobbyFilter").checked = answer.value === true;
      });
    }

    function readQuery() {
      read(8).then(function (answer) {
        if (document.activeElement !== element("lobbySearch")) {
          element("lobbySearch").value = textOf(answer);
        }
      });
    }

    // The reception dialog -------------------------------------------------------------------------

    var dialog = element("receptionDialog");
    var password = element("receptionPassword");

    function readNominee() {
      read(16).then(function (answer) {
        var room = parsed(textOf(answer));
        hasNominee = room !== null;
        dialog.hidden = !hasNominee;
        var parameter = (room && room.parameter) || {};
        element("receptionRoom").textContent = room ?
          (typeof parameter.name === "string" ? parameter.name : String(room.id)) : "-";
        var id = room ? String(room.id) : "";
        if (dialog.dataset.id !== id) {
          // Another room: what was being typed belonged to the one before, so the reception's password
          // (its last entry's, or none) is shown whatever has the focus.
          if (document.activeElement === password) {
            password.blur();
          }
          readPassword();
        }
        dialog.dataset.id = id;
        countUp(dialog, "reads");
      });
    }

    function readPassword() {
      read(18).then(function (answer) {
        if (document.activeElement !== password) {
          password.value = textOf(answer);
        }
        countUp(password, "reads");
      });
    }

    function readLastEntry() {
      read(20).then(function (answer) {
        var history = parsed(textOf(answer));
        var last = history && Array.isArray(history.entries) && history.entries.length > 0 ?
          history.entries[history.entries.length - 1] : null;
        element("receptionLastEntry").textContent = last ? String(last.roomId) : "-";
      });
    }

    function readCanEnter() {
      read(19).then(function (answer) {
        element("receptionEnter").disabled = answer.value !== true;
      });
    }

    password.addEventListener("input", function () {
      act(14, password.value);
    });
    element("receptionCancel").addEventListener("click", function () {
      act(15);
    });
    element("receptionEnter").addEventListener("click", function () {
      bridge.send({ serviceId: STUDIO, widgetId: STUDIO_ENTER, operation: 2, value: true });
    });

    var readers = {
      1: readTags, 4: readFilterSwitch, 5: readCountries, 6: readLocks, 7: readTags, 8: readQuery,
      11: function () { readList("online"); }, 12: function () { readList("offline"); },
      16: readNominee, 18: readPassword, 19: readCanEnter, 20: readLastEntry
    };

    bridge.onChange(LOBBY, -1, function (notification) {
      var reader = readers[notification.widgetId];
      if (reader) {
        reader();
      }
    });

    // The catalogs need the signed-in user's token: the shown tab is fetched once signed in.
    function readSignedIn() {
      bridge.send({ serviceId: LIFECYCLE, widgetId: LOGIN_STATE, operation: 0 }).then(function (answer) {
        var now = answer.value === LOGGED_IN;
        if (now && !signedIn) {
          signedIn = true;
          // The login's first download comes among the core's own: asked until the core took it.
          bridge.fetchUntilTaken(LOBBY, tabs[shown].fetch, false, tabs[shown].catalog);
        }
        signedIn = now;
      });
    }
    bridge.onChange(LIFECYCLE, LOGIN_STATE, readSignedIn);

    Object.keys(readers).forEach(function (widgetId) {
      readers[widgetId]();
    });
    show("online", false);
    readSignedIn();
  })();


  readLifecycle(1);
  readLifecycle(2);
  readLifecycle(5);
  readDriver();
  readBufferSize();
})();
