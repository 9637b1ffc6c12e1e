// Every entry point the host calls (the plug-in's lifecycle, event and notification callbacks,
// popup and menu handlers, IDC functions, chooser callbacks) runs its body through these.
// An exception thrown below (an allocation that failed, a host call that threw) must not
// unwind through the host's frames: it ends the call with the entry point's "nothing done"
// answer instead, and the host goes on.
#pragma once

template <class result_t, class body_t>
result_t guarded(result_t nothing_done, body_t &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return nothing_done;
  }
}

template <class body_t>
void guarded(body_t &&body) noexcept {
  try {
    body();
  } catch (...) {}
}
