// The studio's chat panel of the system page: the room's lines (own ones and the linked room's marked),
// the input, and the room connection: invitations with Accept and Decline, inviting a room by its id,
// leaving and ejecting. Every text that came from the core or a member is shown through textContent only.
(function () {
  "use strict";

  var bridge = window.veltranoBridge;
  var STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
  var W = {
    clientIds: 8, nickname: 13, isRoomConnection: 17, invitations: 18, invite: 19, accept: 21, decline: 22,
    connectionId: 23, leave: 24, send: 25, list: 26, eject: 27
  };
  var linkedClient = "";

  bridge.adoptStyle([
    ".chatList { max-height: 240px; overflow-y: auto; background: rgb(24, 66, 97); border-radius: 6px;",
    "  padding: 6px 10px; }",
    ".chatList li { display: flex; gap: 8px; } .chatList .chatName { font-weight: bold; }",
    ".chatList li.mine .chatName { color: rgb(255, 214, 120); }",
    ".chatList li.linked .chatName::after { content: ' (linked room)'; font-weight: normal; opacity: 0.8; }",
    "#chatInput { width: 360px; } #chatConnection, #chatLinkedConsole { word-break: break-all; }"
  ].join("\n"));

  function element(id) {
    return document.getElementById(id);
  }

  function read(widgetId, entityId) {
    return bridge.send({ serviceId: STUDIO, widgetId: widgetId, entityId: entityId || "", operation: 0 });
  }

  function act(widgetId, entityId, value) {
    var command = { serviceId: STUDIO, widgetId: widgetId, entityId: entityId || "", operation: 2 };
    if (value !== undefined) {
      command.value = value;
    }
    return bridge.send(command);
  }

  function parsedValue(answer, key) {
    try {
      var parsed = answer && typeof answer.value === "string" && answer.value !== "" ? JSON.parse(answer.value) : null;
      return parsed && Array.isArray(parsed[key]) ? parsed[key] : [];
    } catch (ignored) {
      return [];
    }
  }

  function countUp(node, name) {
    bridge.countUp(node, name);
  }

  function clear(node) {
    while (node.firstChild) {
      node.removeChild(node.firstChild);
    }
  }

  // Every text of a line came from another member: it reaches the page as text only.
  function readList() {
    read(W.list).then(function (answer) {
      var list = element("chatList");
      clear(list);
      parsedValue(answer, "messages").forEach(function (message) {
        var item = document.createElement("li");
        item.dataset.id = String(message.id);
        if (message.isMyMessage === true) {
          item.classList.add("mine");
        }
        if (message.isRoomConnection === true) {
          item.classList.add("linked");
        }
        var name = document.createElement("span");
        name.className = "chatName";
        name.textContent = typeof message.userName === "string" && message.userName !== "" ?
          message.userName : String(message.userId || "");
        var text = document.createElement("span");
        text.className = "chatText";
        text.textContent = String(message.message);
        item.appendChild(name);
        item.appendChild(text);
        list.appendChild(item);
      });
      list.scrollTop = list.scrollHeight;
      countUp(list, "reads");
    });
  }

  function send() {
    var input = element("chatInput");
    var text = input.value;
    if (text.trim() === "") {
      return;
    }
    input.value = "";
    act(W.send, "", text);
  }

  element("chatSend").addEventListener("click", send);
  element("chatInput").addEventListener("keydown", function (event) {
    if (event.key === "Enter" && !event.isComposing) {
      send();
    }
  });

  function readInvitations() {
    read(W.invitations).then(function (answer) {
      var list = element("chatInvitations");
      clear(list);
      parsedValue(answer, "invitations").forEach(function (invitation) {
        var item = document.createElement("li");
        item.dataset.link = String(invitation.linkRoomId);
        var from = document.createElement("span");
        from.className = "chatInviter";
        from.textContent = "Invited by " + String(invitation.inviterRoomId);
        item.appendChild(from);
        [["Accept", W.accept, "chatAccept"], ["Decline", W.decline, "chatDecline"]].forEach(function (choice) {
          var button = document.createElement("button");
          button.type = "button";
          button.className = choice[2];
          button.textContent = choice[0];
          button.addEventListener("click", function () {
            act(choice[1], String(invitation.linkRoomId));
          });
          item.appendChild(button);
        });
        list.appendChild(item);
      });
      countUp(list, "reads");
    });
  }

  element("chatInvite").addEventListener("click", function () {
    var room = element("chatInviteRoom").value.trim();
    if (room !== "") {
      act(W.invite, room);
    }
  });
  element("chatLeave").addEventListener("click", function () {
    act(W.leave);
  });
  element("chatEject").addEventListener("click", function () {
    if (linkedClient !== "") {
      act(W.eject, linkedClient);
    }
  });

  function readConnection() {
    read(W.connectionId).then(function (answer) {
      var id = typeof answer.value === "string" ? answer.value : "";
      element("chatConnection").textContent = id === "" ? "-" : id;
      element("chatLeave").disabled = id === "";
    });
  }

  // The linked room's console: the one client the studio marks as the room connection.
  function readLinkedConsole() {
    read(W.clientIds).then(function (answer) {
      var ids = Array.isArray(answer.value) ? answer.value : [];
      return Promise.all(ids.map(function (id) {
        return read(W.isRoomConnection, String(id)).then(function (linked) {
          return linked.value === true ? String(id) : "";
        });
      }));
    }).then(function (marked) {
      linkedClient = marked.filter(function (id) { return id !== ""; })[0] || "";
      return linkedClient === "" ? null : read(W.nickname, linkedClient);
    }).then(function (nickname) {
      var shown = nickname && typeof nickname.value === "string" && nickname.value !== "" ? nickname.value : linkedClient;
      var node = element("chatLinkedConsole");
      node.textContent = linkedClient === "" ? "-" : shown;
      node.dataset.client = linkedClient;
      element("chatEject").disabled = linkedClient === "";
      countUp(node, "reads");
    });
  }

  var readers = {};
  readers[W.list] = readList;
  readers[W.invitations] = readInvitations;
  readers[W.connectionId] = readConnection;
  readers[W.clientIds] = readLinkedConsole;
  readers[W.isRoomConnection] = readLinkedConsole;
  readers[W.nickname] = readLinkedConsole;
  bridge.onChange(STUDIO, -1, function (notification) {
    var reader = readers[notification.widgetId];
    if (reader) {
      reader();
    }
  });
  readList();
  readInvitations();
  readConnection();
  readLinkedConsole();
})();
