// The metronome: start and stop, tempo, tone and volume, all the engine's main-panel widgets through
// the System service (acting on one of them selects the metronome as the engine's source and stops a
// playing backing track). The page reads each widget again after every answer, so it always shows what
// the engine holds.
(function () {
  "use strict";

  var SYSTEM = "DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5";
  var TOOL = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607";
  var TEMPO = 63;
  var RUN = 64;
  var VOLUME = 65;
  var TONE = 74;
  var bridge = window.veltranoBridge;

  bridge.adoptToolStyle();
  var send = bridge.sender(SYSTEM, TOOL);
  var succeeded = bridge.succeeded;

  function show(id, text) {
    document.getElementById(id).textContent = text;
  }

  var runButton = document.getElementById("metronomeRun");

  function readRun() {
    send(RUN, 0).then(function (answer) {
      var running = succeeded(answer) && answer.value === true;
      runButton.textContent = running ? "Stop" : "Start";
      show("metronomeState", succeeded(answer) ? (running ? "running" : "stopped") : "error " + answer.error.code);
      runButton.dataset.running = running ? "1" : "0";
    });
  }

  /** A slider over an integer widget: its range from the appendix, its value read back after each move. */
  function integerSlider(widgetId, inputId, valueId) {
    var input = document.getElementById(inputId);
    function read() {
      send(widgetId, 0).then(function (answer) {
        if (succeeded(answer) && typeof answer.value === "number") {
          input.value = String(answer.value);
          show(valueId, String(answer.value));
        } else {
          show(valueId, "-");
        }
      });
    }
    send(widgetId, 1).then(function (answer) {
      if (answer.range && typeof answer.range.lowerBound === "number" && typeof answer.range.upperBound === "number") {
        input.min = String(answer.range.lowerBound);
        input.max = String(answer.range.upperBound);
      }
      read();
    });
    input.addEventListener("change", function () {
      send(widgetId, 2, parseInt(input.value, 10)).then(function (answer) {
        show("metronomeAnswer", succeeded(answer) ? "" : "error " + answer.error.code);
        read();
      });
    });
  }

  var volume = document.getElementById("metronomeVolume");

  function readVolume() {
    send(VOLUME, 0).then(function (answer) {
      if (succeeded(answer) && typeof answer.value === "number") {
        volume.value = String(answer.value);
        show("metronomeVolumeValue", Math.round(answer.value * 100) + " %");
      }
    });
  }

  volume.addEventListener("change", function () {
    send(VOLUME, 2, parseFloat(volume.value)).then(function () {
      readVolume();
    });
  });

  runButton.addEventListener("click", function () {
    send(RUN, 2).then(function (answer) {
      show("metronomeAnswer", succeeded(answer) ? "" : "error " + answer.error.code);
      readRun();
    });
  });

  integerSlider(TEMPO, "metronomeTempo", "metronomeTempoValue");
  integerSlider(TONE, "metronomeTone", "metronomeToneValue");
  readVolume();
  readRun();
})();
