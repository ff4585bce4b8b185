// A tool page that is not built yet: its title on the application's colours.
(function () {
  "use strict";
  window.veltranoBridge.adoptStyle(
    "html, body { margin: 0; background: rgb(32, 37, 43); color: rgb(236, 239, 242);" +
    " font-family: 'DejaVu Sans', sans-serif; } main { padding: 24px; } h1 { font-size: 20px; }");
})();
