// The studio section of the system page: the room the person is in (Studio), its link and the leave
// button, the session's state (Lifecycle), the members as the studio lists them, and the twelve consoles
// with each member's nickname, part, state, level, volume, pan and mute (Console). The page holds no
// member data of its own: every change the core announces is read again through the service that owns
// it. Every text that came from the core or a member is shown through textContent only.
(function () {
  "use strict";

  var STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
  var CONSOLE = "738AB7F6-13A2-4526-9111-00D78BCE733D";
  var LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
  var SESSION_STATE = 5;
  var REAL = 3;  // the service protocol's type hint: a fraction that happens to be whole stays a real
  var CONSOLE_COUNT = 12;
  var OWN_CONSOLE = 0;
  var ROOM_CONNECTION_CONSOLE = 11;
  var VOLUME_STEPS = 216;
  var PAN_STEPS = 254;
  var LEVEL_STEPS = 32767;
  var sessionNames = ["none", "preparing", "entering", "joining", "in session", "leaving"];
  var memberStateNames = ["gone", "entering", "connected"];
  var bridge = window.veltranoBridge;

  // Member widgets of the Studio service, each read for one client id.
  var W = { room: 3, link: 4, owner: 5, clients: 8, index: 9, entry: 10, state: 11, userId: 12,
            nickname: 13, part: 15, checkIn: 16, roomConnection: 17, leave: 2, linkCopied: 29 };
  var memberFields = { 9: "index", 10: "entry", 11: "state", 12: "userId", 13: "nickname", 15: "part",
                       16: "checkIn", 17: "roomConnection" };
  // Console widgets: the two peak meters, volume, pan and mute.
  var C = { levelLeft: 4, levelRight: 5, volume: 6, pan: 7, mute: 24 };

  bridge.adoptStyle([
    "#studio .answer { margin: 4px 0; min-height: 1em; }",
    "#studioLink { font-size: 12px; opacity: 0.85; word-break: break-all; }",
    "#studioConsoles { list-style: none; margin: 8px 0 0 0; padding: 0; }",
    "#studioConsoles li { display: grid; grid-template-columns: 110px 1fr; gap: 2px 8px; padding: 6px 8px;",
    "  margin: 0 0 4px 0; border-radius: 6px; background: rgb(36, 88, 126); }",
    "#studioConsoles li[data-client=''] { opacity: 0.55; }",
    "#studioConsoles .slot { font-weight: bold; }",
    "#studioConsoles .controls { grid-column: 2; display: flex; flex-wrap: wrap; gap: 4px 8px;",
    "  align-items: center; }",
    "#studioConsoles .controls[hidden] { display: none; }",
    "#studioConsoles input[type='range'] { width: 90px; }",
    "#studioConsoles .meter { display: inline-block; width: 80px; height: 8px; background: rgb(20, 40, 56); }",
    "#studioConsoles .meter span { display: block; height: 100%; width: 0; background: rgb(120, 220, 140); }",
    "#studioMembers li { font-size: 13px; }"
  ].join("\n"));

  function element(id) {
    return document.getElementById(id);
  }

  function read(service, widgetId, entityId) {
    return bridge.send({ serviceId: service, widgetId: widgetId, entityId: entityId || "", operation: 0 });
  }

  function act(service, widgetId, entityId, value, typeHint) {
    var command = { serviceId: service, widgetId: widgetId, entityId: entityId || "", operation: 2 };
    if (value !== undefined) {
      command.value = value;
    }
    if (typeHint !== undefined) {
      command.typeHint = typeHint;
    }
    return bridge.send(command);
  }

  function failed(answer) {
    return !!(answer && answer.error && answer.error.code !== 0);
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

  function clear(node) {
    while (node.firstChild) {
      node.removeChild(node.firstChild);
    }
  }

  // The studio's view of the room ---------------------------------------------------------------------

  var members = {};  // client id -> the fields of memberFields as last read
  var clientIds = [];
  var inRoom = false;

  function readRoom() {
    read(STUDIO, W.room).then(function (answer) {
      var room = parsed(textOf(answer));
      inRoom = room !== null;
      var parameter = (room && room.parameter) || {};
      element("studioRoom").textContent = room ?
        (typeof parameter.name === "string" && parameter.name !== "" ? parameter.name : String(room.id)) : "-";
      element("studioRoom").dataset.id = room ? String(room.id) : "";
      element("studioLeave").disabled = !inRoom;
      element("studioLinkCopy").disabled = !inRoom;
      countUp(element("studioRoom"), "reads");
      readLink();
    });
  }

  function readOwner() {
    read(STUDIO, W.owner).then(function (answer) {
      element("studioOwner").textContent = answer.value === true ? "yes" : "no";
    });
  }

  function readLink() {
    read(STUDIO, W.link).then(function (answer) {
      element("studioLink").textContent = textOf(answer);
    });
  }

  function readSession() {
    read(LIFECYCLE, SESSION_STATE).then(function (answer) {
      var state = typeof answer.value === "number" ? answer.value : -1;
      var shown = element("studioSession");
      shown.textContent = sessionNames[state] || "-";
      // The states in the order the page saw them, for whoever follows a run (tests, a developer).
      var seen = shown.dataset.seen ? shown.dataset.seen.split(",") : [];
      if (seen[seen.length - 1] !== String(state)) {
        seen.push(String(state));
        shown.dataset.seen = seen.slice(-16).join(",");
      }
      shown.dataset.state = String(state);
    });
  }

  // The link goes to the clipboard from the click itself, then the copy is logged.
  element("studioLinkCopy").addEventListener("click", function () {
    var button = element("studioLinkCopy");
    var link = element("studioLink").textContent;
    var holder = document.createElement("textarea");
    holder.value = link;
    document.body.appendChild(holder);
    holder.select();
    var copied = false;
    try {
      copied = link !== "" && document.execCommand("copy");
    } catch (ignored) {
      copied = false;
    }
    document.body.removeChild(holder);
    button.dataset.copied = copied ? "1" : "0";
    if (copied) {
      act(STUDIO, W.linkCopied);
    }
  });

  element("studioLeave").addEventListener("click", function () {
    act(STUDIO, W.leave).then(function (answer) {
      element("studioAnswer").textContent = failed(answer) ? String(answer.error.message || "Failed to exit.") : "";
    });
  });

  // Members and consoles -------------------------------------------------------------------------------

  var consoles = [];  // index -> {item, parts}

  function slotName(index) {
    if (index === OWN_CONSOLE) {
      return "You";
    }
    return index === ROOM_CONNECTION_CONSOLE ? "Linked room" : "Member " + index;
  }

  // A fader in the engine's steps, 0 to `steps`.
  function fader(className, steps, title) {
    var input = document.createElement("input");
    input.type = "range";
    input.className = className;
    input.min = "0";
    input.max = String(steps);
    input.title = title;
    return input;
  }

  function makeConsole(index) {
    var item = document.createElement("li");
    item.dataset.index = String(index);
    item.dataset.client = "";
    var slot = document.createElement("span");
    slot.className = "slot";
    slot.textContent = slotName(index);
    item.appendChild(slot);
    var who = document.createElement("span");
    who.className = "who";
    item.appendChild(who);
    var controls = document.createElement("div");
    controls.className = "controls";
    controls.hidden = true;
    var part = document.createElement("span");
    part.className = "part";
    var state = document.createElement("span");
    state.className = "state";
    var meter = document.createElement("span");
    meter.className = "meter";
    var bar = document.createElement("span");
    meter.appendChild(bar);
    var volume = fader("volume", VOLUME_STEPS, "Volume");
    var pan = fader("pan", PAN_STEPS, "Pan");
    var muteLabel = document.createElement("label");
    var mute = document.createElement("input");
    mute.type = "checkbox";
    mute.className = "mute";
    muteLabel.appendChild(mute);
    muteLabel.appendChild(document.createTextNode(" Mute"));
    [part, state, meter, volume, pan, muteLabel].forEach(function (node) {
      controls.appendChild(node);
    });
    item.appendChild(controls);
    // A fader's position is asked for in the engine's steps as a fraction; the console then shows
    // what the engine holds, never the request itself.
    volume.addEventListener("change", function () {
      act(CONSOLE, C.volume, item.dataset.client, parseInt(volume.value, 10) / VOLUME_STEPS, REAL)
        .then(function () { readConsole(item.dataset.client, C.volume); });
    });
    pan.addEventListener("change", function () {
      act(CONSOLE, C.pan, item.dataset.client, parseInt(pan.value, 10) / PAN_STEPS, REAL)
        .then(function () { readConsole(item.dataset.client, C.pan); });
    });
    mute.addEventListener("change", function () {
      act(CONSOLE, C.mute, item.dataset.client).then(function () { readConsole(item.dataset.client, C.mute); });
    });
    return { item: item, who: who, controls: controls, part: part, state: state, bar: bar, volume: volume,
             pan: pan, mute: mute, levels: {} };
  }

  function consoleOf(clientId) {
    for (var i = 0; i < consoles.length; i++) {
      if (consoles[i].item.dataset.client === clientId && clientId !== "") {
        return consoles[i];
      }
    }
    return null;
  }

  function partText(json) {
    var part = parsed(json || "");
    if (!part || typeof part !== "object") {
      return "";
    }
    if (part.part === "custom" && typeof part.customPart === "string") {
      return part.customPart;
    }
    return typeof part.part === "string" ? part.part : "";
  }

  function nameOf(member) {
    if (typeof member.nickname === "string" && member.nickname !== "") {
      return member.nickname;
    }
    return typeof member.userId === "string" ? member.userId : "";
  }

  function showMember(clientId) {
    var member = members[clientId];
    var shown = consoleOf(clientId);
    if (member && shown) {
      shown.who.textContent = nameOf(member);
      shown.part.textContent = partText(member.part);
      var state = typeof member.state === "number" ? member.state : -1;
      shown.state.textContent = memberStateNames[state] || "";
      shown.item.dataset.state = String(state);
      shown.item.dataset.userId = typeof member.userId === "string" ? member.userId : "";
    }
    renderMembers();
  }

  // Which console shows which member: the console index the studio reports for each client.
  function placeConsoles() {
    var placed = {};
    clientIds.forEach(function (clientId) {
      var member = members[clientId];
      if (member && typeof member.index === "number" && member.index >= 0 && member.index < CONSOLE_COUNT) {
        placed[member.index] = clientId;
      }
    });
    consoles.forEach(function (shown, index) {
      var clientId = placed[index] || "";
      if (shown.item.dataset.client === clientId) {
        return;
      }
      shown.item.dataset.client = clientId;
      shown.controls.hidden = clientId === "";
      shown.who.textContent = "";
      shown.part.textContent = "";
      shown.state.textContent = "";
      shown.item.dataset.state = "";
      shown.item.dataset.userId = "";
      shown.item.dataset.volume = "";
      shown.item.dataset.pan = "";
      shown.item.dataset.level = "0";
      shown.bar.style.width = "0";
      shown.levels = {};
      if (clientId !== "") {
        showMember(clientId);
        [C.volume, C.pan, C.mute, C.levelLeft, C.levelRight].forEach(function (widgetId) {
          readConsole(clientId, widgetId);
        });
      }
    });
    element("studioConsoles").dataset.placed = String(Object.keys(placed).length);
  }

  function renderMembers() {
    var list = element("studioMembers");
    clear(list);
    clientIds.forEach(function (clientId) {
      var member = members[clientId] || {};
      var entry = document.createElement("li");
      entry.dataset.client = clientId;
      entry.dataset.userId = typeof member.userId === "string" ? member.userId : "";
      var state = typeof member.state === "number" ? memberStateNames[member.state] || "" : "";
      // The order of entering; the own console has none.
      var order = typeof member.entry === "number" && member.entry >= 0 ? " #" + member.entry : "";
      // The check-in time in seconds since 1970, shown as UTC time of day.
      var since = typeof member.checkIn === "number" && member.checkIn > 0 ?
        " since " + new Date(member.checkIn * 1000).toISOString().slice(11, 19) : "";
      entry.textContent = nameOf(member) + order + (state ? " (" + state + ")" : "") + since +
        (member.roomConnection === true ? " [linked room]" : "");
      list.appendChild(entry);
    });
  }

  function readMember(clientId, widgetId) {
    read(STUDIO, widgetId, clientId).then(function (answer) {
      var member = members[clientId];
      if (!member) {
        return;
      }
      member[memberFields[widgetId]] = failed(answer) ? undefined : answer.value;
      if (widgetId === W.index) {
        placeConsoles();
      } else {
        showMember(clientId);
      }
    });
  }

  function readClients() {
    read(STUDIO, W.clients).then(function (answer) {
      var ids = Array.isArray(answer.value) ? answer.value.map(String) : [];
      var known = {};
      ids.forEach(function (clientId) {
        known[clientId] = members[clientId] || {};
      });
      members = known;
      clientIds = ids;
      ids.forEach(function (clientId) {
        Object.keys(memberFields).forEach(function (widgetId) {
          readMember(clientId, parseInt(widgetId, 10));
        });
      });
      placeConsoles();
      renderMembers();
      countUp(element("studioMembers"), "reads");
    });
  }

  // One read in flight per console widget: the meters change at every short cycle.
  function readConsole(clientId, widgetId) {
    var shown = consoleOf(clientId);
    if (!shown) {
      return;
    }
    var key = "w" + widgetId;
    if (shown.levels[key] === "reading") {
      shown.levels[key] = "again";
      return;
    }
    shown.levels[key] = "reading";
    read(CONSOLE, widgetId, clientId).then(function (answer) {
      var again = shown.levels[key] === "again";
      shown.levels[key] = "";
      if (shown.item.dataset.client !== clientId) {
        return;
      }
      if (!failed(answer)) {
        applyConsole(shown, widgetId, answer.value);
      }
      if (again) {
        readConsole(clientId, widgetId);
      }
    });
  }

  function applyConsole(shown, widgetId, value) {
    if (widgetId === C.volume && typeof value === "number") {
      shown.volume.value = String(Math.round(value * VOLUME_STEPS));
      shown.item.dataset.volume = String(value);
    } else if (widgetId === C.pan && typeof value === "number") {
      shown.pan.value = String(Math.round(value * PAN_STEPS));
      shown.item.dataset.pan = String(value);
    } else if (widgetId === C.mute && typeof value === "boolean") {
      shown.mute.checked = value;
      shown.item.dataset.muted = value ? "1" : "0";
    } else if ((widgetId === C.levelLeft || widgetId === C.levelRight) && typeof value === "number") {
      shown.levels["level" + widgetId] = value;
      var level = Math.max(shown.levels["level" + C.levelLeft] || 0, shown.levels["level" + C.levelRight] || 0);
      shown.bar.style.width = String(Math.round(Math.min(1, Math.max(0, level)) * 100)) + "%";
      shown.item.dataset.level = String(level);
    }
  }

  for (var index = 0; index < CONSOLE_COUNT; index++) {
    var made = makeConsole(index);
    consoles.push(made);
    element("studioConsoles").appendChild(made.item);
  }

  bridge.onChange(STUDIO, -1, function (notification) {
    var widgetId = notification.widgetId;
    var clientId = typeof notification.entityId === "string" ? notification.entityId : "";
    if (widgetId === W.room) {
      readRoom();
    } else if (widgetId === W.owner) {
      readOwner();
    } else if (widgetId === W.clients || widgetId === -1) {
      readClients();
    } else if (memberFields[widgetId] && members[clientId]) {
      readMember(clientId, widgetId);
    } else if (memberFields[widgetId] && clientId !== "") {
      // A member the page has not listed yet: the list comes first.
      readClients();
    }
  });

  bridge.onChange(CONSOLE, -1, function (notification) {
    var clientId = typeof notification.entityId === "string" ? notification.entityId : "";
    var widgets = notification.widgetId === -1 ? [C.volume, C.pan, C.mute, C.levelLeft, C.levelRight] :
      [notification.widgetId];
    widgets.forEach(function (widgetId) {
      if (widgetId === C.volume || widgetId === C.pan || widgetId === C.mute || widgetId === C.levelLeft ||
          widgetId === C.levelRight) {
        readConsole(clientId, widgetId);
      }
    });
  });

  bridge.onChange(LIFECYCLE, SESSION_STATE, function (notification) {
    if (notification.widgetId === SESSION_STATE || notification.widgetId === -1) {
      readSession();
    }
  });

  readRoom();
  readOwner();
  readClients();
  readSession();
})();
