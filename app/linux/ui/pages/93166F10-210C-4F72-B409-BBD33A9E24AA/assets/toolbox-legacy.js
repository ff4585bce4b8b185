// The system page's toolbox section: the tools of the core's catalog (Toolbox widget 2), each with
// whether its window is open (5) and pinned (6), and an "Open" button that makes the tool float (7) and
// asks the navigator to present it (Navigation widget 6 with the tool id), which opens its window beside
// the main window. Every change the core reports for the toolbox reads the list again. Catalog texts are
// shown through textContent only.
(function () {
  "use strict";

  var TOOLBOX = "87527A9D-3C17-4153-BE5B-402A03ABACA9";
  var NAVIGATION = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
  var CATALOG = 2;
  var PRESENTED = 5;
  var PINNED = 6;
  var FLOATING = 7;
  var PRESENT_TOOL = 6;
  var bridge = window.veltranoBridge;
  var list = document.getElementById("toolboxList");

  var succeeded = bridge.succeeded;

  function flagOf(widgetId, toolId) {
    return bridge.send({ serviceId: TOOLBOX, widgetId: widgetId, entityId: toolId, operation: 0 }).then(
      function (answer) {
        return succeeded(answer) && answer.value === true;
      });
  }

  function tools(text) {
    try {
      var parsed = JSON.parse(text);
      return parsed && Array.isArray(parsed.catalog) ? parsed.catalog : [];
    } catch (e) {
      return [];
    }
  }

  function open(toolId) {
    bridge.send({ serviceId: TOOLBOX, widgetId: FLOATING, entityId: toolId, operation: 2, value: true })
      .then(function () {
        return bridge.send({ serviceId: NAVIGATION, widgetId: PRESENT_TOOL, entityId: toolId, operation: 2 });
      })
      .then(function (answer) {
        document.getElementById("toolboxStatus").textContent = succeeded(answer) ? "asked" : "error " + answer.error.code;
      });
  }

  function entry(tool) {
    var id = String(tool.id);
    var item = document.createElement("li");
    item.id = "tool-" + id;
    var name = document.createElement("span");
    name.textContent = typeof tool.name === "string" && tool.name !== "" ? tool.name : id;
    var state = document.createElement("span");
    state.className = "toolState";
    state.textContent = " -";
    var button = document.createElement("button");
    button.type = "button";
    button.className = "toolOpen";
    button.textContent = "Open";
    button.addEventListener("click", function () {
      open(id);
    });
    item.appendChild(name);
    item.appendChild(state);
    item.appendChild(button);
    Promise.all([flagOf(PRESENTED, id), flagOf(PINNED, id)]).then(function (flags) {
      state.textContent = " " + (flags[0] ? "open" : "closed") + (flags[1] ? ", pinned" : "");
      item.dataset.presented = flags[0] ? "1" : "0";
      item.dataset.pinned = flags[1] ? "1" : "0";
    });
    return item;
  }

  function readCatalog() {
    bridge.send({ serviceId: TOOLBOX, widgetId: CATALOG, operation: 0 }).then(function (answer) {
      while (list.firstChild) {
        list.removeChild(list.firstChild);
      }
      if (!succeeded(answer) || typeof answer.value !== "string") {
        document.getElementById("toolboxStatus").textContent = "error " + (answer.error ? answer.error.code : "?");
        return;
      }
      tools(answer.value).forEach(function (tool) {
        if (tool && typeof tool.id === "string") {
          list.appendChild(entry(tool));
        }
      });
      list.dataset.reads = String(parseInt(list.dataset.reads || "0", 10) + 1);
    });
  }

  bridge.onChange(TOOLBOX, -1, function () {
    readCatalog();
  });
  readCatalog();
})();
