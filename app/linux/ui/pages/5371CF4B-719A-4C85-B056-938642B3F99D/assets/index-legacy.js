// The chat tool: the room's lines through the Studio service, newest last, the user's own lines and the
// linked room's marked, with a line under the last one read; the input keeps its unsent text as the
// studio's draft, so it survives the window closing, and the read position goes back as the user scrolls.
// Every text of a line came from another member: it reaches the page through textContent only.
(function () {
  "use strict";

  var STUDIO = "5021EF14-B2BC-41AE-B3E3-CA5478D41E05";
  var PROPERTY = 3;
  var SEND = 25;
  var LIST = 26;
  var DRAFT = 31;
  var READ_CONTEXT = 32;
  var bridge = window.veltranoBridge;

  bridge.adoptStyle([
    "html, body { margin: 0; background: rgb(32, 37, 43); color: rgb(236, 239, 242);",
    "  font-family: 'DejaVu Sans', sans-serif; }",
    "main { padding: 16px 24px; display: flex; flex-direction: column; height: 100vh; box-sizing: border-box; }",
    "h1 { font-size: 20px; margin: 0 0 8px 0; }",
    "#chatState { opacity: 0.8; margin: 0 0 8px 0; }",
    ".chatList { list-style: none; margin: 0; padding: 6px 10px; flex: 1; overflow-y: auto;",
    "  background: rgb(24, 66, 97); border-radius: 6px; }",
    ".chatList li { padding: 3px 0; display: flex; gap: 8px; }",
    ".chatList .chatName { font-weight: bold; }",
    ".chatList li.mine .chatName { color: rgb(255, 214, 120); }",
    ".chatList li.linked .chatName::after { content: ' (linked room)'; font-weight: normal; opacity: 0.8; }",
    ".chatList li.lastRead { border-bottom: 1px solid rgb(255, 214, 120); }",
    ".chatInputRow { display: flex; gap: 8px; margin: 8px 0 0 0; } #chatInput { flex: 1; font: inherit; }",
    "button { font: inherit; padding: 4px 14px; }"
  ].join("\n"));

  var list = document.getElementById("chatList");
  var input = document.getElementById("chatInput");
  var readItemId = null;

  function read(widgetId) {
    return bridge.send({ serviceId: STUDIO, widgetId: widgetId, operation: 0 });
  }

  function act(widgetId, value) {
    return bridge.send({ serviceId: STUDIO, widgetId: widgetId, operation: 2, value: value });
  }

  function parsed(answer) {
    try {
      return answer && typeof answer.value === "string" && answer.value !== "" ? JSON.parse(answer.value) : null;
    } catch (ignored) {
      return null;
    }
  }

  function countUp(node, name) {
    node.dataset[name] = String(parseInt(node.dataset[name] || "0", 10) + 1);
  }

  function markRead() {
    var items = list.children;
    for (var i = 0; i < items.length; i++) {
      items[i].classList.toggle("lastRead", readItemId !== null && items[i].dataset.id === String(readItemId) &&
        i + 1 < items.length);
    }
  }

  function readList() {
    read(LIST).then(function (answer) {
      var content = parsed(answer);
      var messages = content && Array.isArray(content.messages) ? content.messages : [];
      while (list.firstChild) {
        list.removeChild(list.firstChild);
      }
      messages.forEach(function (message) {
        var item = document.createElement("li");
        item.dataset.id = String(message.id);
        item.classList.toggle("mine", message.isMyMessage === true);
        item.classList.toggle("linked", message.isRoomConnection === true);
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
      markRead();
      if (list.scrollHeight - list.scrollTop - list.clientHeight < 48 || readItemId === null) {
        list.scrollTop = list.scrollHeight;
        saveReadPosition();
      }
      countUp(list, "reads");
    });
  }

  // The newest line wholly in view is the one read; the first line in view and its offset put the list
  // back where it was.
  function saveReadPosition() {
    var items = list.children;
    if (items.length === 0) {
      return;
    }
    var box = list.getBoundingClientRect();
    var first = null;
    var last = null;
    for (var i = 0; i < items.length; i++) {
      var rect = items[i].getBoundingClientRect();
      if (rect.bottom > box.top && first === null) {
        first = items[i];
      }
      if (rect.bottom <= box.bottom + 1) {
        last = items[i];
      }
    }
    var context = {};
    if (last !== null) {
      context.readItemId = parseInt(last.dataset.id, 10);
      if (readItemId === null || context.readItemId > readItemId) {
        readItemId = context.readItemId;
      }
      context.readItemId = readItemId;
    }
    if (first !== null) {
      context.firstVisibleItemId = parseInt(first.dataset.id, 10);
      context.visibleItemTopOffset = first.getBoundingClientRect().top - box.top;
    }
    act(READ_CONTEXT, JSON.stringify(context));
  }

  var scrollSaving = null;
  list.addEventListener("scroll", function () {
    if (scrollSaving !== null) {
      window.clearTimeout(scrollSaving);
    }
    scrollSaving = window.setTimeout(function () {
      scrollSaving = null;
      saveReadPosition();
      markRead();
    }, 200);
  });

  function readReadContext() {
    read(READ_CONTEXT).then(function (answer) {
      var context = parsed(answer);
      readItemId = context && typeof context.readItemId === "number" ? context.readItemId : null;
      markRead();
    });
  }

  function readDraft() {
    read(DRAFT).then(function (answer) {
      // The user's typing wins over an older draft.
      if (document.activeElement !== input) {
        input.value = typeof answer.value === "string" ? answer.value : "";
      }
    });
  }

  function readRoom() {
    read(PROPERTY).then(function (answer) {
      var room = parsed(answer);
      var name = room && room.parameter && typeof room.parameter.name === "string" ? room.parameter.name : "";
      document.getElementById("chatState").textContent = room ? "In " + (name || String(room.id)) : "Not in a room";
    });
  }

  function send() {
    var text = input.value;
    if (text.trim() === "") {
      return;
    }
    input.value = "";
    act(DRAFT, "");
    act(SEND, text);
  }

  input.addEventListener("input", function () {
    act(DRAFT, input.value);
  });
  input.addEventListener("keydown", function (event) {
    if (event.key === "Enter" && !event.isComposing) {
      send();
    }
  });
  document.getElementById("chatSend").addEventListener("click", send);

  var readers = {};
  readers[PROPERTY] = readRoom;
  readers[LIST] = readList;
  readers[DRAFT] = readDraft;
  readers[READ_CONTEXT] = readReadContext;
  bridge.onChange(STUDIO, -1, function (notification) {
    var reader = readers[notification.widgetId];
    if (reader) {
      reader();
    }
  });
  readRoom();
  readReadContext();
  readDraft();
  readList();
})();
