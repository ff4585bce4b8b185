// The page's bridge to the core. Commands go out as Base64 of their UTF-8 JSON through the "veltrano"
// script-message channel; the shell calls the global callWeb with the Base64 of one service
// notification. Answers find their command by transactionId; -1 marks a widget's change, on which the
// page reads the widget again. Nothing here evaluates text it receives.
(function () {
  "use strict";

  function utf8ToBase64(text) {
    var bytes = new TextEncoder().encode(text);
    var binary = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function base64ToUtf8(b64) {
    var binary = atob(b64);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  }

  var nextTransaction = 1;
  var pending = {};
  var changeListeners = [];
  var counters = { sent: 0, received: 0, dropped: 0 };
  // The last notifications' addresses, for whoever inspects the page (tests, a developer's console).
  var recent = [];

  function post(b64) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.veltrano) {
      handlers.veltrano.postMessage(b64);
    }
  }

  /** Sends one command; the promise settles with the notification that answers it. */
  function send(command) {
    var transactionId = nextTransaction++;
    var full = {
      serviceId: command.serviceId,
      widgetId: command.widgetId,
      entityId: command.entityId || "",
      transactionId: transactionId,
      operation: command.operation || 0
    };
    if (command.value !== undefined) {
      full.value = command.value;
    }
    // The value's type when its JSON alone does not say it (a whole fraction reads as an integer).
    if (command.typeHint !== undefined) {
      full.typeHint = command.typeHint;
    }
    return new Promise(function (resolve) {
      pending[transactionId] = resolve;
      counters.sent++;
      post(utf8ToBase64(JSON.stringify(full)));
    });
  }

  function callWeb(b64) {
    if (typeof b64 !== "string" || b64 === "") {
      return;
    }
    var notification;
    try {
      notification = JSON.parse(base64ToUtf8(b64));
    } catch (e) {
      counters.dropped++;
      return;
    }
    if (notification === null || typeof notification !== "object") {
      counters.dropped++;
      return;
    }
    counters.received++;
    recent.push({ serviceId: notification.serviceId, widgetId: notification.widgetId, transactionId: notification.transactionId });
    if (recent.length > 64) {
      recent.shift();
    }
    var id = notification.transactionId;
    if (id !== -1 && Object.prototype.hasOwnProperty.call(pending, id)) {
      var resolve = pending[id];
      delete pending[id];
      resolve(notification);
      return;
    }
    if (id === -1) {
      for (var i = 0; i < changeListeners.length; i++) {
        changeListeners[i](notification);
      }
    }
  }

  /** Calls `listener` for every change (transactionId -1) of the widget, or of every widget of the
   *  service when widgetId is -1. */
  function onChange(serviceId, widgetId, listener) {
    changeListeners.push(function (notification) {
      if (notification.serviceId === serviceId &&
          (widgetId === -1 || notification.widgetId === widgetId || notification.widgetId === -1)) {
        listener(notification);
      }
    });
  }

  /** Applies a style sheet written in the page's script (the policy forbids inline style). */
  function adoptStyle(cssText) {
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(cssText);
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  }

  /** `send` for one service and entity: sender(widgetId, operation, value) with the value optional. */
  function sender(serviceId, entityId) {
    return function (widgetId, operation, value) {
      var command = { serviceId: serviceId, widgetId: widgetId, entityId: entityId || "", operation: operation };
      if (value !== undefined) {
        command.value = value;
      }
      return send(command);
    };
  }

  /** Whether an answer carries no error. */
  function succeeded(answer) {
    return !answer.error || answer.error.code === 0;
  }

  /** An answer's text value; "" when it has none. */
  function answerText(answer) {
    return answer && typeof answer.value === "string" ? answer.value : "";
  }

  /** The JSON a text holds; null for "" and for anything that does not parse. */
  function parseJson(text) {
    try {
      return text === "" ? null : JSON.parse(text);
    } catch (ignored) {
      return null;
    }
  }

  /** Counts a read or an update on a node, for the window tests to wait on. */
  function countUp(node, name) {
    node.dataset[name] = String(parseInt(node.dataset[name] || "0", 10) + 1);
  }

  /**
   * Asks a service for a download (operation 2 on `widgetId`, with `value` when given) until the core has
   * taken it. At a login the core queues a burst of downloads of its own, and its web client turns away,
   * without a word, what comes beyond its limit of waiting requests. The download was taken once the
   * widget's status reads loading (1) or `catalogWidgetId` holds a catalog. It is asked again a few
   * times, further apart each time, so that a service that keeps failing is not pressed.
   */
  function fetchUntilTaken(serviceId, widgetId, value, catalogWidgetId) {
    var ask = sender(serviceId);
    var retryDelaysMs = [250, 500, 1000, 2000, 4000, 8000];
    function attempt(index) {
      ask(widgetId, 2, value).then(function () {
        return Promise.all([ask(widgetId, 0), ask(catalogWidgetId, 0)]);
      }).then(function (answers) {
        var taken = answers[0].value === 1 || answerText(answers[1]) !== "";
        if (!taken && index < retryDelaysMs.length) {
          setTimeout(function () { attempt(index + 1); }, retryDelaysMs[index]);
        }
      });
    }
    attempt(0);
  }

  /** The page's colours and type, with the page's own rules after them. */
  function adoptToolStyle(rules) {
    adoptStyle([
      "html, body { margin: 0; background: rgb(32, 37, 43); color: rgb(236, 239, 242);",
      "  font-family: 'DejaVu Sans', sans-serif; }",
      "main { padding: 24px; } h1 { font-size: 20px; margin: 0 0 16px 0; }",
      ".panel { background: rgb(46, 111, 158); border-radius: 8px; padding: 16px 20px; max-width: 480px; }",
      "dl { display: grid; grid-template-columns: 80px 1fr; gap: 6px 12px; margin: 0 0 8px 0; }",
      "dt { opacity: 0.8; } dd { margin: 0; } button { font: inherit; padding: 4px 14px; }"
    ].concat(rules || []).join("\n"));
  }

  window.veltranoBridge = {
    send: send,
    sender: sender,
    succeeded: succeeded,
    answerText: answerText,
    parseJson: parseJson,
    countUp: countUp,
    fetchUntilTaken: fetchUntilTaken,
    adoptToolStyle: adoptToolStyle,
    callWeb: callWeb,
    onChange: onChange,
    counters: counters,
    recent: recent,
    utf8ToBase64: utf8ToBase64,
    base64ToUtf8: base64ToUtf8,
    adoptStyle: adoptStyle
  };
  window.callWeb = callWeb;
})();
