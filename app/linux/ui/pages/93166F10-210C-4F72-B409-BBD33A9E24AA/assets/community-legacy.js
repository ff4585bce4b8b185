// The system page's community section (Community service): searching users by keyword 24 at a time with
// "more" until the last page, the recommended users, the favourite and blocked users, favour and block
// toggles on every user shown, and a report dialog whose reason and details the core validates. Every
// text that came from the core or the web service is shown through textContent.
(function () {
  "use strict";

  var COMMUNITY = "984F751D-1386-46EC-9691-08400952BB52";
  var LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
  var LOGIN_STATE = 2;
  var LOGGED_IN = 1;
  var REASONS = ["sexualContent", "violenceIllegalActs", "defamation", "harassment", "privacyViolation",
                 "impersonation", "other"];
  var bridge = window.veltranoBridge;
  var signedIn = false;
  var reported = null;

  bridge.adoptStyle([
    ".communityList li { display: flex; gap: 8px; align-items: center; }",
    ".communityList .nickname { min-width: 160px; }",
    ".communityList button[aria-pressed='true'] { background: rgb(255, 214, 120); }",
    "#communityReportDialog { background: rgb(24, 66, 97); border-radius: 8px; padding: 12px 16px; }"
  ].join("\n"));

  function element(id) {
    return document.getElementById(id);
  }

  function read(widgetId, entityId) {
    return bridge.send({ serviceId: COMMUNITY, widgetId: widgetId, entityId: entityId || "", operation: 0 });
  }

  function act(widgetId, value, entityId) {
    var command = { serviceId: COMMUNITY, widgetId: widgetId, entityId: entityId || "", operation: 2 };
    if (value !== undefined) {
      command.value = value;
    }
    return bridge.send(command);
  }

  function parsed(answer) {
    return bridge.parseJson(bridge.answerText(answer));
  }

  function countUp(node, name) {
    bridge.countUp(node, name);
  }

  function toggle(label, pressed, onClick) {
    var button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    button.setAttribute("aria-pressed", pressed ? "true" : "false");
    button.addEventListener("click", onClick);
    return button;
  }

  function userEntry(user) {
    var property = user.property || {};
    var parameter = property.parameter || {};
    var id = String(property.userId || "");
    var entry = document.createElement("li");
    entry.dataset.id = id;
    entry.dataset.loading = user.isLoading ? "1" : "0";
    var name = document.createElement("span");
    name.className = "nickname";
    name.textContent = typeof parameter.nickname === "string" && parameter.nickname !== "" ? parameter.nickname : id;
    entry.appendChild(name);
    var favored = property.isFavoredByMe === true;
    var blocked = property.isBlockedByMe === true;
    var favor = toggle("Favourite", favored, function () {
      act(13, !favored, id);
    });
    favor.className = "favor";
    var block = toggle("Block", blocked, function () {
      act(14, !blocked, id);
    });
    block.className = "block";
    var report = toggle("Report", false, function () {
      openReport(id, name.textContent);
    });
    report.className = "report";
    entry.appendChild(favor);
    entry.appendChild(block);
    entry.appendChild(report);
    return entry;
  }

  function showCatalog(listId, catalog) {
    var list = element(listId);
    while (list.firstChild) {
      list.removeChild(list.firstChild);
    }
    ((catalog && catalog.users) || []).forEach(function (user) {
      list.appendChild(userEntry(user));
    });
    countUp(list, "reads");
  }

  function readCatalog(widgetId, listId) {
    read(widgetId).then(function (answer) {
      var catalog = parsed(answer);
      showCatalog(listId, catalog);
      if (widgetId === 6) {
        var meta = (catalog && catalog.meta) || {};
        var more = element("communityMore");
        more.disabled = !(typeof meta.page === "number" && meta.page < meta.totalPages);
        element("communityPage").textContent =
          typeof meta.page === "number" ? meta.page + " / " + meta.totalPages : "-";
      }
    });
  }

  function readStatus(widgetId, id) {
    read(widgetId).then(function (answer) {
      element(id).textContent = answer.value === 1 ? "loading" : "idle";
    });
  }

  // Reports -------------------------------------------------------------------------------------------

  var reasonSelect = element("communityReportReason");
  REASONS.forEach(function (key) {
    var option = document.createElement("option");
    option.value = key;
    option.textContent = key;
    reasonSelect.appendChild(option);
  });

  function openReport(id, nickname) {
    reported = id;
    element("communityReportUser").textContent = nickname;
    element("communityReportAnswer").textContent = "";
    element("communityReportDialog").hidden = false;
    act(16, reasonSelect.value);
    act(17, element("communityReportDetails").value);
  }

  function readValidation(widgetId, id) {
    read(widgetId).then(function (answer) {
      element(id).textContent = typeof answer.value === "number" ? String(answer.value) : "-";
    });
  }

  function readCanReport() {
    read(18).then(function (answer) {
      element("communityReportSend").disabled = answer.value !== true;
    });
  }

  reasonSelect.addEventListener("change", function () {
    act(16, reasonSelect.value);
  });
  element("communityReportDetails").addEventListener("input", function () {
    act(17, element("communityReportDetails").value);
  });
  element("communityReportSend").addEventListener("click", function () {
    if (reported === null) {
      return;
    }
    act(15, JSON.stringify({ userId: reported, reason: reasonSelect.value,
                             details: element("communityReportDetails").value }));
  });
  element("communityReportCancel").addEventListener("click", function () {
    reported = null;
    element("communityReportDialog").hidden = true;
  });

  // Search and the lists --------------------------------------------------------------------------------

  element("communitySearchButton").addEventListener("click", function () {
    act(1, element("communitySearch").value).then(function () {
      act(3);
    });
  });
  element("communitySearch").addEventListener("keydown", function (event) {
    if (event.key === "Enter") {
      element("communitySearchButton").click();
    }
  });
  element("communityMore").addEventListener("click", function () {
    act(4);
  });
  element("communityFavoritesReload").addEventListener("click", function () {
    act(9);
  });
  element("communityBlockedReload").addEventListener("click", function () {
    act(11);
  });

  var readers = {
    3: function () { readStatus(3, "communitySearchStatus"); },
    6: function () { readCatalog(6, "communitySearched"); },
    8: function () { readCatalog(8, "communityRecommended"); },
    9: function () { readStatus(9, "communityFavoritesStatus"); },
    10: function () { readCatalog(10, "communityFavorites"); },
    11: function () { readStatus(11, "communityBlockedStatus"); },
    12: function () { readCatalog(12, "communityBlocked"); },
    16: function () { readValidation(16, "communityReasonResult"); },
    17: function () { readValidation(17, "communityDetailsResult"); },
    18: readCanReport
  };

  bridge.onChange(COMMUNITY, -1, function (notification) {
    var reader = readers[notification.widgetId];
    if (reader) {
      reader();
    }
    // A favour or block the service took shows in its list once the own profile was read again.
    if (notification.widgetId === 13) {
      act(9);
    } else if (notification.widgetId === 14) {
      act(11);
    } else if (notification.widgetId === 15) {
      element("communityReportAnswer").textContent = "Report sent";
      countUp(element("communityReportAnswer"), "sent");
    }
  });

  // The lists need the signed-in user's token: they are asked for once signed in.
  function readSignedIn() {
    bridge.send({ serviceId: LIFECYCLE, widgetId: LOGIN_STATE, operation: 0 }).then(function (answer) {
      var now = answer.value === LOGGED_IN;
      if (now && !signedIn) {
        // The login's downloads come among the core's own: each is asked until the core took it (a
        // status widget's catalog is the widget after it).
        [7, 9, 11].forEach(function (widgetId) {
          bridge.fetchUntilTaken(COMMUNITY, widgetId, undefined, widgetId + 1);
        });
      }
      signedIn = now;
    });
  }
  bridge.onChange(LIFECYCLE, LOGIN_STATE, readSignedIn);

  Object.keys(readers).forEach(function (widgetId) {
    readers[widgetId]();
  });
  readSignedIn();
})();
