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

  bridge.adoptStyle([
    "html, body { margin: 0; background: rgb(32, 37, 43); color: rgb(236, 239, 242);",
    "  font-family: 'DejaVu Sans', sans-serif; }",
    "main { padding: 24px; } h1 { font-size: 20px; margin: 0 0 16px 0; }",
    ".panel { background: rgb(46, 111, 158); border-radius: 8px; padding: 16px 20px; max-width: 480px; }",
    "dl { display: grid; grid-template-columns: 80px 1fr; gap: 6px 12px; margin: 0; }",
    "dt { opacity: 0.8; } dd { margin: 0; } button { font: inherit; padding: 4px 14px; }"
  ].join("\n"));

  function send(widgetId, operation, value) {
    var command = { serviceId: SYSTEM, widgetId: widgetId, entityId: TOOL, operation: operation };
    if (value !== undefined) {
      command.value = value;
    }
    return bridge.send(command);
  }

  function succeeded(answer) {
    return !answer.error || answer.error.code === 0;
  }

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
