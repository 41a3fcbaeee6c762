// The test programs under node see the environment node was started with (the ROM's
// folder, ZX81_REQUIRE_ROM), as the native ones do.
Module['preRun'] = (Module['preRun'] || []).concat([function() {
  Object.assign(ENV, process.env);
}]);
