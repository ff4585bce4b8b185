// The system page's profile section: the signed-in person's own profile (Profile service) with its
// avatar from the catalogs, the favourite genres and products and the played part picked from the
// dictionaries' options, and the session history; editing through the ProfileEditor service, which
// answers each typed text with its validation code and tells whether the profile may be saved; saving
// the profile and the part; linking and unlinking the social account. Every text that came from the core
// or the web service is shown through textContent.
(function () {
  "use strict";

  var PROFILE = "DACA6771-F9B1-45A1-8251-747EBE10E6B6";
  var EDITOR = "B245D9A1-D161-4B49-A508-60ADB768D795";
  var LIFECYCLE = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
  var LOGIN_STATE = 2;
  var LOGGED_IN = 1;
  var HAS_NO_VALUE = 9;
  var CUSTOM_PART = "custom";
  var bridge = window.veltranoBridge;

  var codeTexts = { 0: "ok", 1: "too short", 2: "too long", 3: "not valid", 4: "no range", 5: "cannot check" };
  // Editor widgets 1 to 5 and the inputs whose texts they check.
  var fields = {
    1: document.getElementById("profileNickname"),
    2: document.getElementById("profileIntroduction"),
    3: document.getElementById("profileTwitterName"),
    4: document.getElementById("profileInstagramName"),
    5: document.getElementById("profileFacebookUri")
  };
  var resultIds = { 1: "profileNicknameResult", 2: "profileIntroductionResult", 3: "profileTwitterNameResult",
                    4: "profileInstagramNameResult", 5: "profileFacebookUriResult", 6: "profilePartResult" };
  var saveButton = document.getElementById("profileSave");
  var partSelect = document.getElementById("profilePart");
  var customPart = document.getElementById("profileCustomPart");
  var dictionaries = { genres: {}, products: {}, parts: {} };

  function show(id, text) {
    document.getElementById(id).textContent = text;
  }

  function textOf(value) {
    return typeof value === "string" ? value : "";
  }

  function count(element, name) {
    element.dataset[name] = String(parseInt(element.dataset[name] || "0", 10) + 1);
  }

  function clear(element) {
    while (element.firstChild) {
      element.removeChild(element.firstChild);
    }
  }

  function profileValue(widgetId) {
    return bridge.send({ serviceId: PROFILE, widgetId: widgetId, operation: 0 });
  }

  function parsed(text) {
    try {
      return JSON.parse(textOf(text) || "null");
    } catch (ignored) {
      return null;
    }
  }

  // A dictionary item's text: the English one where it has it, else any, else its key.
  function itemText(item) {
    var holder = (item && item.translation) || {};
    var texts = holder.dictionary || holder;
    if (typeof texts.en === "string") {
      return texts.en;
    }
    for (var key in texts) {
      if (Object.prototype.hasOwnProperty.call(texts, key) && typeof texts[key] === "string") {
        return texts[key];
      }
    }
    return textOf(item && item.key);
  }

  function readDictionary(widgetId, name) {
    return profileValue(widgetId).then(function (answer) {
      var dictionary = parsed(answer.value);
      var texts = {};
      (dictionary && Array.isArray(dictionary.dictionary) ? dictionary.dictionary : []).forEach(function (item) {
        texts[textOf(item.key)] = itemText(item);
      });
      dictionaries[name] = texts;
    });
  }

  // The options of a picker (appendix 13, 14 or 25), shown with the dictionary's texts.
  function fillPicker(select, widgetId, name, chosen) {
    return bridge.send({ serviceId: PROFILE, widgetId: widgetId, operation: 1 }).then(function (answer) {
      clear(select);
      (Array.isArray(answer.options) ? answer.options : []).forEach(function (key) {
        var option = document.createElement("option");
        option.value = String(key);
        option.textContent = dictionaries[name][key] || String(key);
        option.selected = chosen.indexOf(String(key)) >= 0;
        select.appendChild(option);
      });
    });
  }

  function chosenOf(select) {
    return Array.prototype.filter.call(select.options, function (o) { return o.selected; })
      .map(function (o) { return o.value; });
  }

  // The avatar as the catalogs name it: the shape's and colour's texts, and the colour's image when
  // it is one the page may show.
  function showAvatar(avatarJson, catalogJson) {
    var avatar = parsed(avatarJson) || {};
    var catalog = parsed(catalogJson) || {};
    var preset = avatar.preset || {};
    var find = function (list, key) {
      return (Array.isArray(list) ? list : []).filter(function (item) { return item.key === key; })[0];
    };
    var shape = find(catalog.shapeKeys, preset.shapeKey);
    var color = find(catalog.colorCodes, preset.colorCode);
    var name = document.getElementById("profileAvatarName");
    name.textContent = shape || color ? [itemText(shape), itemText(color)].join(" ").trim() : "-";
    name.dataset.shape = textOf(preset.shapeKey);
    name.dataset.color = textOf(preset.colorCode);
    var image = document.getElementById("profileAvatarImage");
    var url = textOf(color && color.url);
    if (/^(https:|data:)/.test(url)) {
      image.src = url;
      image.hidden = false;
    } else {
      image.hidden = true;
    }
  }

  function showHistory(json) {
    var list = document.getElementById("profileHistory");
    clear(list);
    var history = parsed(json);
    (history && Array.isArray(history.records) ? history.records : []).forEach(function (record) {
      var entry = document.createElement("li");
      var users = Array.isArray(record.userIds) ? record.userIds.map(String) : [];
      entry.textContent = textOf(record.roomName) + ": " + users.join(", ");
      list.appendChild(entry);
    });
  }

  function showLink(linked, name) {
    var account = document.getElementById("profileLinkedAccount");
    account.textContent = linked ? "linked" + (name ? " as " + name : "") : "not linked";
    account.dataset.linked = linked ? "1" : "0";
    document.getElementById("profileLink").disabled = linked;
    document.getElementById("profileUnlink").disabled = !linked;
  }

  // Reads the whole profile and fills the form (the person's own edits are replaced by what came).
  function readProfile() {
    var widgets = [1, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 24, 25, 26];
    Promise.all([readDictionary(4, "genres"), readDictionary(5, "products"), readDictionary(3, "parts")])
      .then(function () {
        return Promise.all(widgets.map(profileValue));
      })
      .then(function (answers) {
        var value = {};
        widgets.forEach(function (widgetId, i) {
          value[widgetId] = answers[i].value;
        });
        fields[1].value = textOf(value[10]);
        fields[2].value = textOf(value[11]);
        fields[3].value = textOf(value[20]);
        fields[4].value = textOf(value[21]);
        fields[5].value = textOf(value[22]);
        show("profileShownNickname", textOf(value[10]) || "-");
        document.getElementById("profileVisibility").value = value[9] === "hidden" ? "hidden" : "open";
        document.getElementById("profileBeginner").checked = value[12] === true;
        showAvatar(value[15], value[1]);
        showLink(value[16] === true, textOf(value[20]));
        showHistory(value[24]);
        customPart.value = textOf(value[26]);
        var genres = Array.isArray(value[13]) ? value[13].map(String) : [];
        var products = Array.isArray(value[14]) ? value[14].map(String) : [];
        return Promise.all([
          fillPicker(document.getElementById("profileGenres"), 13, "genres", genres),
          fillPicker(document.getElementById("profileProducts"), 14, "products", products),
          fillPicker(partSelect, 25, "parts", [textOf(value[25])])
        ]);
      })
      .then(function () {
        for (var widgetId = 1; widgetId <= 5; widgetId++) {
          validate(widgetId);
        }
        validatePart();
        count(document.getElementById("profile"), "reads");
      });
  }

  function validate(widgetId) {
    bridge.send({ serviceId: EDITOR, widgetId: widgetId, operation: 2, value: fields[widgetId].value });
  }

  function validatePart() {
    bridge.send({ serviceId: EDITOR, widgetId: 6, entityId: partSelect.value, operation: 2, value: customPart.value });
  }

  function readCode(widgetId) {
    bridge.send({ serviceId: EDITOR, widgetId: widgetId, operation: 0 }).then(function (answer) {
      var result = document.getElementById(resultIds[widgetId]);
      var code = typeof answer.value === "number" ? answer.value : -1;
      result.dataset.code = String(code);
      result.textContent = code in codeTexts ? codeTexts[code] : "-";
    });
  }

  function readCanSave() {
    bridge.send({ serviceId: EDITOR, widgetId: 7, operation: 0 }).then(function (answer) {
      saveButton.disabled = answer.value !== true;
    });
  }

  function showAnswer(text) {
    var answer = document.getElementById("profileAnswer");
    answer.textContent = text;
    count(answer, "count");
  }

  Object.keys(fields).forEach(function (key) {
    var widgetId = parseInt(key, 10);
    fields[widgetId].addEventListener("input", function () { validate(widgetId); });
  });
  partSelect.addEventListener("change", validatePart);
  customPart.addEventListener("input", validatePart);

  saveButton.addEventListener("click", function () {
    if (saveButton.disabled) {
      return;
    }
    var profile = {
      nickname: fields[1].value,
      introduction: fields[2].value,
      visibility: document.getElementById("profileVisibility").value,
      isBeginner: document.getElementById("profileBeginner").checked,
      socialLinks: { twitter: fields[3].value, instagram: fields[4].value, facebook: fields[5].value },
      favoriteGenres: chosenOf(document.getElementById("profileGenres")),
      favoriteProducts: chosenOf(document.getElementById("profileProducts"))
    };
    bridge.send({ serviceId: EDITOR, widgetId: 8, operation: 2, value: JSON.stringify(profile) });
  });
  document.getElementById("profilePartSave").addEventListener("click", function () {
    var part = { part: partSelect.value };
    if (partSelect.value === CUSTOM_PART) {
      part.customPart = customPart.value;
    }
    bridge.send({ serviceId: EDITOR, widgetId: 9, operation: 2, value: JSON.stringify(part) });
  });
  document.getElementById("profileLink").addEventListener("click", function () {
    bridge.send({ serviceId: EDITOR, widgetId: 10, operation: 2, value: true });
  });
  document.getElementById("profileUnlink").addEventListener("click", function () {
    bridge.send({ serviceId: EDITOR, widgetId: 11, operation: 2, value: true });
  });

  document.getElementById("profileReload").addEventListener("click", function () {
    bridge.send({ serviceId: PROFILE, widgetId: 6, operation: 2, value: true });
  });

  var outcomeNames = { 8: "profile saved", 9: "part saved", 10: "link", 11: "unlinked" };
  bridge.onChange(EDITOR, -1, function (notification) {
    var widgetId = notification.widgetId;
    if (outcomeNames[widgetId]) {
      // The outcomes of saving and linking: none or a failure; these widgets have no value to read.
      var code = notification.error ? notification.error.code : 0;
      if (code !== HAS_NO_VALUE) {
        showAnswer(code === 0 ? outcomeNames[widgetId] : outcomeNames[widgetId] + " failed (" + code + ")");
      }
      return;
    }
    if (resultIds[widgetId]) {
      readCode(widgetId);
    }
    if (widgetId === 7 || widgetId === -1) {
      readCanSave();
    }
  });

  // A replaced profile is read whole again, once per burst of announcements; the download status alone
  // (widget 6, also announced by a download that brought nothing newer) leaves the person's edits.
  var pending = false;
  bridge.onChange(PROFILE, -1, function (notification) {
    if (pending || notification.widgetId === 6) {
      return;
    }
    pending = true;
    setTimeout(function () {
      pending = false;
      readProfile();
    }, 0);
  });

  function readSignedIn() {
    bridge.send({ serviceId: LIFECYCLE, widgetId: LOGIN_STATE, operation: 0 }).then(function (answer) {
      if (answer.value === LOGGED_IN) {
        readProfile();
      }
    });
  }
  bridge.onChange(LIFECYCLE, LOGIN_STATE, function (notification) {
    if (notification.widgetId === LOGIN_STATE) {
      readSignedIn();
    }
  });
  readSignedIn();
})();
