// SDL's sound and timers call the runtime's dynCall and autoResumeAudioContext (which
// resumes the page's sound on the first key or click, as browsers require) from inline
// script, which does not pull them into the program by itself: this function, called when
// the host starts, does.
mergeInto(LibraryManager.library, {
  zx81_page_runtime__deps: ['$dynCall', '$autoResumeAudioContext'],
  zx81_page_runtime: function() {},
});
