// The audio player: the backing-track file (chosen through the shell's importer, which the Navigation
// service opens for this tool, or dropped on the window), play, stop, repeat and volume, the engine's
// main-panel widgets through the System service (acting on one of them selects the player as the
// engine's source and stops the metronome). Each widget is read again after every answer. The file's
// name comes from the engine and is shown through textContent only.
(function () {
  "use strict";

  var SYSTEM = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5";
  var NAVIGATION = "B658ACA5-8B4A-4532-8B68-838ABF0CB461";
  var TOOL = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6";
  var VOLUME = 9;
  var FILE = 10;
  var STOP = 11;
  var PLAY = 12;
  var REPEAT = 13;
  var FILE_IMPORTER = 9;
  var bridge = window.veltranoBridge;

  bridge.adoptToolStyle(["dd { overflow-wrap: anywhere; }"]);
  var send = bridge.sender(SYSTEM, TOOL);
  var succeeded = bridge.succeeded;

  function show(id, text) {
    document.getElementById(id).textContent = text;
  }

  function answered(answer) {
    show("playerAnswer", succeeded(answer) ? "" : "error " + answer.error.code);
    readAll();
  }

  var repeat = document.getElementById("playerRepeat");
  var volume = document.getElementById("playerVolume");

  function readAll() {
    send(FILE, 0).then(function (answer) {
      var name = succeeded(answer) && typeof answer.value === "string" && answer.value !== "" ? answer.value : "-";
      show("playerFile", name.split("/").pop());
    });
    send(PLAY, 0).then(function (answer) {
      show("playerState", succeeded(answer) ? (answer.value === true ? "playing" : "stopped") : "-");
    });
    send(REPEAT, 0).then(function (answer) {
      repeat.checked = succeeded(answer) && answer.value === true;
    });
    send(VOLUME, 0).then(function (answer) {
      if (succeeded(answer) && typeof answer.value === "number") {
        volume.value = String(answer.value);
        show("playerVolumeValue", Math.round(answer.value * 100) + " %");
      }
    });
  }

  document.getElementById("playerChoose").addEventListener("click", function () {
    bridge.send({ serviceId: NAVIGATION, widgetId: FILE_IMPORTER, entityId: TOOL, operation: 2 }).then(answered);
  });
  document.getElementById("playerPlay").addEventListener("click", function () {
    send(PLAY, 2).then(answered);
  });
  document.getElementById("playerStop").addEventListener("click", function () {
    send(STOP, 2).then(answered);
  });
  repeat.addEventListener("change", function () {
    send(REPEAT, 2).then(answered);
  });
  volume.addEventListener("change", function () {
    send(VOLUME, 2, parseFloat(volume.value)).then(answered);
  });
  // A file chosen or dropped elsewhere reaches the engine meanwhile: the whole page reads again.
  bridge.onChange(SYSTEM, -1, function () {
    readAll();
  });

  readAll();
})();
